/*
 * Shows the expenses of a period as one phone column, or as a desk page with a hero, panels, a
 * table and an inline form. ExpensesScreenState holds the answer, the period and the flags of
 * running work; its changed signal leads to rebuild(), which drops the whole content and makes it
 * again from that state. The views therefore keep no data to be synchronised: taps call the state
 * or open the form sheet, and a saved sheet reloads. Two things outlive a rebuild, the inline form
 * and the colours last shown by the hero's pills, and both must be taken from the old content
 * before it is deleted. The painted lists rely on delegates and models agreeing on the row type,
 * and on row heights shared between painting and layout.
 */
#include "screens/expenses/expenses_screen.h"

#include "core/async.h"
#include "core/expense_cats.h"
#include "core/format.h"
#include "core/i18n.h"
#include "screens/expenses/expense_form.h"
#include "shell/tour_keys.h"
#include "ui/anim/decor.h"
#include "ui/anim/glow.h"
#include "ui/anim/kf.h"
#include "ui/anim/motions.h"
#include "ui/common_views.h"
#include "ui/ds_controls.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/glyph.h"
#include "ui/navigator.h"
#include "ui/plain_label.h"
#include "ui/pull_refresh.h"
#include "ui/row_list.h"
#include "ui/sheets.h"
#include "ui/text_fit.h"
#include "ui/theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using namespace expenses_screen;
using namespace std::chrono_literals;

namespace {

// Translation keys must be plain Latin-1 here; texts that hold Cyrillic go through expTx, which
// reads its two literals as UTF-8.
QString expT(const char* key) { return i18n::t(QString::fromLatin1(key)); }
QString expTx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

// Wrapping is chosen by the caller. An unwrapped label keeps its normal size policy, while a
// wrapped one has its width decided by the layout around it.
QLabel* expLabel(const QString& s, qreal size, int weight, const QColor& color, bool wrap = false) {
    QLabel* l = ds::plainLabel(s, DsType::text(size, {.color = color, .weight = weight}), wrap);
    // A row gives its text the room that is left; the text wraps there rather than widening the page.
    l->setMinimumWidth(0);
    // With Ignored the layout disregards the width the text would like, so a wrapped label gets
    // its room from the column or from the stretch factor it is added with. In a row, give such a
    // label a stretch, as the callers do.
    if (wrap) l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return l;
}

// A key that find_ does not know gets the gray tone before any icon is looked up, so the table's
// initials square has a colour for such a category too.
QColor expCatColor(const QString& category, const AppTokens& t) {
    if (!expense_cats::find_(category)) return glyph::toneColor(QStringLiteral("gray"), t.accentStrong);
    return glyph::toneColor(expense_cats::expenseCatIcon(category).first, t.accentStrong);
}

QString expCatGlyph(const QString& category) { return expense_cats::expenseCatIcon(category).second; }

// ---- the narrow day list: headings and records, painted ------------------------------------------

struct ExpDayRow {
    // Tells the two kinds of row apart. A heading fills title and amount and leaves the expense
    // default-made; a record fills expense, first, last and animate and leaves the two texts
    // empty, since the delegate derives its texts from the expense.
    bool heading = false;
    QString title, amount;
    Expense expense;
    // The position of a record within its day, which decides the corners of the card. A day with a
    // single record has both set.
    bool first = false, last = false;
    // Its tile's glyph moves (the first four records of a day).
    bool animate = false;
    // Records are compared by id, not by content: two rows with the same id and flags are equal
    // even if the note or the amount differs. _days() fills a new model each time, so an edit
    // reaches the screen without relying on this comparison.
    bool operator==(const ExpDayRow& o) const {
        return heading == o.heading && title == o.title && amount == o.amount && expense.id() == o.expense.id() &&
               first == o.first && last == o.last && animate == o.animate;
    }
};

// The records of a day whose tile moves.
constexpr int kExpMovingRows = 4;
// The sideways nudge of the transport glyph is played over 5 s.
constexpr std::chrono::milliseconds kExpNudgePeriod{5000};

// These heights are used three times: by sizeHint, by paint, and by _days(), which adds them up to
// size the view and to place the repaint regions. A row height changed in only one of those places
// would shift the regions off the glyphs.
constexpr int kExpHeadH = 44;
constexpr int kExpRowH = 64;

// Paints both kinds of ExpDayRow. The two animation values belong to the delegate, not to a row,
// so all moving glyphs of one kind move together. Setting a value repaints nothing; the loops in
// _days() update the viewport afterwards.
class ExpDayDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The moving glyphs' frames: the utilities glyph's opacity, the transport glyph's shift.
    void setFlick(double opacity) { flick_ = opacity; }
    void setNudge(double dx) { nudge_ = dx; }
    double flick() const { return flick_; }
    double nudge() const { return nudge_; }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        // The cast is unchecked: this delegate works only on a view whose model is a
        // RowListModel<ExpDayRow> itself, not a proxy around one. The same holds in paint().
        const auto* m = static_cast<const RowListModel<ExpDayRow>*>(index.model());
        const ExpDayRow* r = m->at(index.row());
        // The 100 is only a nominal width, since paint() works from the rectangle the view hands
        // it. A missing row is given the height of a record.
        return {100, r && r->heading ? kExpHeadH : kExpRowH};
    }
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
        const auto* m = static_cast<const RowListModel<ExpDayRow>*>(index.model());
        const ExpDayRow* r = m->at(index.row());
        // Leaves before p->save(), so that each save below is matched by a restore on every path
        // out.
        if (!r) return;
        const AppTokens& t = tk();
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(opt.rect);
        if (r->heading) {
            p->setFont(DsType::font(13, 700));
            p->setPen(t.muted);
            // The 14 px taken from the top push the heading towards the records it belongs to: in
            // a 44 px row the text is centred between 14 and 44, at 29.
            const QRectF tr = box.adjusted(4, 14, -4, 0);
            p->drawText(tr, Qt::AlignLeft | Qt::AlignVCenter, r->title.toUpper());
            p->setFont(DsType::font(13, 700, true));
            p->drawText(tr, Qt::AlignRight | Qt::AlignVCenter, r->amount);
            p->restore();
            return;
        }
        // One card per day: rounded at its first and last row, hairlines between.
        QPainterPath card;
        const qreal rad = 18;
        QRectF c = box;
        if (r->first && r->last) card.addRoundedRect(c, rad, rad);
        else if (r->first) {
            // The rounded shape is made 18 px taller than the row and then cut at the row's edge,
            // which leaves only the upper corners round. In a 64 px row the shape reaches to 82,
            // its lower curves begin at 64, and the cut removes exactly those.
            card.addRoundedRect(c.adjusted(0, 0, 0, rad), rad, rad);
            card = card.intersected([&] { QPainterPath q; q.addRect(c); return q; }());
        } else if (r->last) {
            // The mirror of the case above: the shape starts 18 px higher, so the cut removes the
            // upper curves and the lower corners stay round.
            card.addRoundedRect(c.adjusted(0, -rad, 0, 0), rad, rad);
            card = card.intersected([&] { QPainterPath q; q.addRect(c); return q; }());
        } else card.addRect(c);
        p->fillPath(card, t.surface);
        // The hairline begins where the title does: 12 to the tile, 44 of tile and 12 after it
        // make 68. The first row of a day has none, because the card's edge is there.
        if (!r->first) p->fillRect(QRectF(c.left() + 68, c.top(), c.width() - 68, 1), t.line);
        const Expense& e = r->expense;
        // The category tile.
        const QRectF tile(c.left() + 12, c.top() + (kExpRowH - 44) / 2.0, 44, 44);
        QPainterPath tp;
        tp.addRoundedRect(tile, 14, 14);
        p->fillPath(tp, t.accentSoft);
        p->setPen(QPen(theme::withOpacity(t.accent, 0.22), 1));
        p->drawPath(tp);
        {
            // An inner save and restore keeps the faded opacity and the sideways shift to the
            // glyph alone. Without it the amount and the title drawn afterwards would fade or move
            // as well, and the tile's frame is drawn before for the same reason.
            p->save();
            if (r->animate && e.category() == QLatin1String("utilities")) p->setOpacity(flick_);
            if (r->animate && e.category() == QLatin1String("transport")) p->translate(nudge_, 0);
            glyph::paintIcon(*p, tile, glyph::glyphIcon(expCatGlyph(e.category())), 22, t.accentStrong);
            p->restore();
        }
        // The amount at the right.
        const QString amount = minusAmount(e.amount());
        p->setFont(DsType::font(15, 700, true));
        // The amount is measured first and takes the width it needs; the title and note get what
        // is left, so a long category name is cut rather than the sum.
        const qreal aw = QFontMetricsF(p->font()).horizontalAdvance(amount);
        p->setPen(t.text);
        p->drawText(QRectF(c.right() - 14 - aw, c.top(), aw, kExpRowH), Qt::AlignRight | Qt::AlignVCenter, amount);
        // The title, the repeat mark, the note.
        const qreal x = tile.right() + 12;
        // What is left between the tile and the amount. In a row 360 wide with an amount of 90, x
        // is 68 from the left and room is 360 - 14 - 90 - 12 - 68 = 176.
        const qreal room = c.right() - 14 - aw - 12 - x;
        const QString note = e.note().value_or(QString()).trimmed();
        p->setFont(DsType::font(15, 600));
        QFontMetricsF fm(p->font());
        const bool rec = e.isRecurring();
        // A recurring record gives up 20 px for the repeat mark, 4 of gap and 16 of icon, so that
        // the mark placed after the title does not run into the amount.
        const QString title = fm.elidedText(expense_cats::expenseCatLabel(e.category()), Qt::ElideRight, room - (rec ? 20 : 0));
        // Without a note the 22 px title line is centred, at (64 - 22) / 2 = 21. With one the
        // title takes 12 to 34 and the note 34 to 54. A note of blanks only was trimmed to empty
        // above and counts as none.
        const qreal ty = note.isEmpty() ? c.top() + (kExpRowH - 22) / 2.0 : c.top() + 12;
        p->drawText(QRectF(x, ty, room, 22), Qt::AlignLeft | Qt::AlignVCenter, title);
        if (rec) {
            ds::paintIcon(*p, QRectF(x + fm.horizontalAdvance(title) + 4, ty + 3, 16, 16), QStringLiteral("repeat"), t.muted, 15);
        }
        if (!note.isEmpty()) {
            p->setFont(DsType::font(13, 400));
            p->setPen(t.muted);
            p->drawText(QRectF(x, ty + 22, room, 20), Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetricsF(p->font()).elidedText(note, Qt::ElideRight, room));
        }
        p->restore();
    }

private:
    // The resting values, fully opaque and not shifted. A list whose loops are not made keeps them
    // for good.
    double flick_ = 1, nudge_ = 0;
};

// ---- the wide table, painted ----------------------------------------------------------------------

constexpr int kExpTableRow = 52;
// Column widths counted from the right edge; the category column gets the remainder. The header
// painted in _pcTable() uses the same constants, so headings and cells line up only while both do
// the same arithmetic.
constexpr int kExpDateW = 130, kExpWhoW = 130, kExpSumW = 140, kExpInset = 14;

// Paints the rows of the desk table straight from Expense, so its model must be a
// RowListModel<Expense>. The two day strings are fixed when it is made; each rebuild makes another
// delegate with the day strings of that moment.
class ExpTableDelegate : public QStyledItemDelegate {
public:
    ExpTableDelegate(QString today, QString yesterday, QObject* parent)
        : QStyledItemDelegate(parent), today_(std::move(today)), yesterday_(std::move(yesterday)) {}
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {100, kExpTableRow}; }
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
        const auto* m = static_cast<const RowListModel<Expense>*>(index.model());
        const Expense* e = m->at(index.row());
        // As in the day list, a missing row is left before the painter's state is saved.
        if (!e) return;
        const AppTokens& t = tk();
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(opt.rect);
        // Rows 1, 3, 5 and so on get the second surface colour. The band goes by position in the
        // list, not by day.
        if (index.row() % 2 == 1) p->fillRect(r, t.surface2);
        // The columns are laid from the right: in a row 800 wide the sum starts at 660, the author
        // at 530 and the date at 400, and the category has all before that.
        const qreal sumX = r.right() - kExpSumW;
        const qreal whoX = sumX - kExpWhoW;
        const qreal dateX = whoX - kExpDateW;
        // Category: the initials square, the expLabel with its repeat mark, the note.
        const QString cat = e->category();
        const QString name = expense_cats::expenseCatLabel(cat);
        const QColor col = expCatColor(cat, t);
        const QRectF av(r.left() + kExpInset, r.top() + (kExpTableRow - 34) / 2.0, 34, 34);
        QPainterPath ap;
        ap.addRoundedRect(av, 11, 11);
        p->fillPath(ap, theme::withOpacity(col, t.dark ? 0.16 : 0.12));
        p->setFont(DsType::font(12, 700));
        p->setPen(col);
        p->drawText(av, Qt::AlignCenter, _ini(name));
        const qreal x = av.right() + 10;
        // Text room in the category column. The square ends at 14 + 34 = 48 and the text starts at
        // 58, so with dateX at 400 the room is 400 - 14 - 58 = 328.
        const qreal room = dateX - kExpInset - x;
        const QString note = e->note().value_or(QString()).trimmed();
        p->setFont(DsType::font(14, 600));
        QFontMetricsF fm(p->font());
        // The repeat mark here needs 18 px, 4 of gap and 14 of icon. The mark is placed after the
        // elided title, so it follows a short name closely instead of standing at the column's
        // end.
        const QString title = fm.elidedText(name, Qt::ElideRight, room - (e->isRecurring() ? 18 : 0));
        // A lone title is centred at (52 - 20) / 2 = 16. With a note the title takes 7 to 27 and
        // the note 27 to 45.
        const qreal ty = note.isEmpty() ? r.top() + (kExpTableRow - 20) / 2.0 : r.top() + 7;
        p->setPen(t.text);
        p->drawText(QRectF(x, ty, room, 20), Qt::AlignLeft | Qt::AlignVCenter, title);
        if (e->isRecurring())
            ds::paintIcon(*p, QRectF(x + fm.horizontalAdvance(title) + 4, ty + 3, 14, 14), QStringLiteral("repeat"), t.muted, 14);
        if (!note.isEmpty()) {
            p->setFont(DsType::font(12, 400));
            p->setPen(t.muted);
            p->drawText(QRectF(x, ty + 20, room, 18), Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetricsF(p->font()).elidedText(note, Qt::ElideRight, room));
        }
        // Date and author: expMuted, up to two lines.
        p->setFont(DsType::font(13, 400));
        p->setPen(t.muted);
        p->drawText(QRectF(dateX + kExpInset, r.top(), kExpDateW - 2 * kExpInset, kExpTableRow), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                    tableDay(e->spentAt(), today_, yesterday_));
        const QString who = e->createdByName().value_or(QString()).trimmed();
        // A missing or blank author shows as a dash, so the cell is not empty.
        const QString whoShown = who.isEmpty() ? QStringLiteral("\u2014") : who;
        // Word wrap alone would let a long name run to a third line, so the name is first cut to
        // about two column widths: (130 - 28) * 2 - 8 = 196 px, and then wrapped within the 102 px
        // column.
        p->drawText(QRectF(whoX + kExpInset, r.top() + 4, kExpWhoW - 2 * kExpInset, kExpTableRow - 8),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                    QFontMetricsF(p->font()).elidedText(whoShown, Qt::ElideRight, (kExpWhoW - 2 * kExpInset) * 2 - 8));
        // Amount.
        p->setFont(DsType::font(14, 700, true));
        p->setPen(t.text);
        p->drawText(QRectF(sumX, r.top(), kExpSumW - kExpInset, kExpTableRow), Qt::AlignRight | Qt::AlignVCenter, minusAmount(e->amount()));
        p->restore();
    }

private:
    QString today_, yesterday_;
};

// ---- small views ----------------------------------------------------------------------------------

// The share bar: one rounded segment per category, by flex, in the accent's shades,
// revealed from the left on FillReveal's curve. It clips its own painting: the clip
// effect of FillReveal lands off place (the bar vanished) when a parent is drawn through render().
class ExpShareBar : public QWidget {
public:
    // The list's order matters: a segment's index picks its shade, and the category cells pick
    // theirs by the same index, which ties a dot to its segment. The loop gets the bar as its
    // first argument and only writes shown_ and asks for a repaint.
    ExpShareBar(QList<int> flex) : flex_(std::move(flex)) {
        setFixedHeight(10);
        setObjectName(QStringLiteral("expShareBar"));
        loop_ = new anim::Loop(this, 7000ms, [this](double t) {
            // Most of the loop the bar stands whole: nothing to repaint.
            const double f = FillReveal::fractionAt(t);
            if (f == shown_) return;
            shown_ = f;
            update();
        });
    }
    const QList<int>& flex() const { return flex_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The clip cuts the finished picture rather than resizing segments, so proportions stay
        // still while the bar is revealed. At half way a bar of 300 px shows its first 150.
        if (shown_ < 1) p.setClipRect(QRectF(0, 0, width() * shown_, height()));
        int sum = 0;
        for (int f : flex_) sum += f;
        // Guards the division below: an empty list or shares that are all zero draw nothing.
        if (sum <= 0) return;
        const qreal gap = 3;
        // Gaps are taken off before the width is shared. With three parts in 306 px, 306 - 6 = 300
        // is usable; shares of 50, 30 and 20 give 150, 90 and 60 px, starting at 0, 153 and 246.
        const qreal usable = width() - gap * (flex_.size() - 1);
        qreal x = 0;
        for (int i = 0; i < flex_.size(); ++i) {
            // A very small share would round away to nothing, so a segment is at least 2 px wide
            // and its category stays visible.
            const qreal w = std::max(2.0, usable * flex_[i] / sum);
            QPainterPath path;
            path.addRoundedRect(QRectF(x, 0, w, height()), height() / 2.0, height() / 2.0);
            p.fillPath(path, theme::withOpacity(tk(this).accent, shade(i)));
            x += w + gap;
        }
    }

private:
    QList<int> flex_;
    anim::Loop* loop_ = nullptr;
    // Starts whole, so that a paint that comes before the loop's first frame shows the full bar.
    double shown_ = 1;
};

// A big figure with its unit after it, the two shrunk together to the width they
// are given, so that a long total is never cut and never widens the page.
class ExpFigure : public QWidget {
public:
    // An empty unit is allowed and drops both the unit and its gap, as on the hero, where the
    // currency is written elsewhere.
    ExpFigure(QString value, QString unit, qreal size, QColor color, QColor unitColor)
        : value_(std::move(value)), unit_(std::move(unit)), size_(size), color_(std::move(color)),
          unitColor_(std::move(unitColor)) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // Presses go through the figure to the widget beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // The natural, unshrunk width rounded up with 2 px to spare, so that rounding alone does not
    // trigger a shrink when the layout grants the full hint.
    QSize sizeHint() const override { return {int(std::ceil(natural())) + 2, height_()}; }
    // The small minimum is what permits the layout to go below the natural width. With the text's
    // own width here a long total would hold the page wide and the shrinking would not be needed.
    QSize minimumSizeHint() const override { return {40, height_()}; }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        // Begins from the full-size fonts at each resize, so a figure that was narrowed grows back
        // when there is room again. The result is only published as the "scale" property;
        // paintEvent() works it out afresh for itself.
        QFont big = DsType::big(size_).font, unit = unitFont();
        setProperty("scale", text_fit::shrinkToWidth(big, unit, natural(), width()));
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        QFont big = DsType::big(size_).font, unit = unitFont();
        const qreal k = text_fit::shrinkToWidth(big, unit, natural(), width());
        const QFontMetricsF bm(big);
        // Centres the shrunk line within the height kept for the full-size one. With a height of
        // 40, a line height of 30 and a descent of 6 the baseline is 40 - 6 - 5 = 29, leaving 5 px
        // above and below. The unit shares this baseline.
        const qreal base = height() - bm.descent() - (height() - bm.height()) / 2;
        p.setFont(big);
        p.setPen(color_);
        p.drawText(QPointF(0, base), value_);
        if (unit_.isEmpty()) return;
        p.setFont(unit);
        p.setPen(unitColor_);
        // The gap is multiplied by the same factor as the fonts; at its full 8 px it would make
        // the pair wider than the width that was fitted.
        p.drawText(QPointF(bm.horizontalAdvance(value_) + kGap * k, base), unit_);
    }

private:
    static constexpr qreal kGap = 8;
    QFont unitFont() const { return DsType::font(15, 600); }
    // Measured with unshrunk fonts whatever the current width, because it is the size from which
    // shrinkToWidth has to work.
    qreal natural() const {
        const qreal v = QFontMetricsF(DsType::big(size_).font).horizontalAdvance(value_);
        return unit_.isEmpty() ? v : v + kGap + QFontMetricsF(unitFont()).horizontalAdvance(unit_);
    }
    int height_() const { return int(std::ceil(QFontMetricsF(DsType::big(size_).font).height())); }
    QString value_, unit_;
    qreal size_;
    QColor color_, unitColor_;
};

// A grid cell of one category: dot, expLabel, short total; the filtered one stands out.
class ExpCatCell : public DsTappable {
public:
    // The position is the category's index in the list that also feeds ExpShareBar; passing any
    // other number would give the dot a shade that belongs to another segment. The "on" property
    // only mirrors the flag for readers outside.
    ExpCatCell(QString expLabel, QString amount, int position, bool on, DsTap tap)
        : label_(std::move(expLabel)), amount_(std::move(amount)), position_(position), on_(on) {
        setOnTap(std::move(tap));
        setMinimumHeight(28);
        setProperty("on", on);
    }
    QSize sizeHint() const override { return {160, 30}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        applyPress(p);
        const AppTokens& t = tk(this);
        const QRectF r = rect();
        if (on_) {
            QPainterPath path;
            path.addRoundedRect(r, 10, 10);
            p.fillPath(path, t.accentSoft);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(theme::withOpacity(t.accent, shade(position_)));
        p.drawEllipse(QRectF(r.left() + 8, r.center().y() - 4, 8, 8));
        p.setFont(DsType::font(13, 700, true));
        // As in the lists, the amount is measured first and the label takes the rest.
        const qreal aw = QFontMetricsF(p.font()).horizontalAdvance(amount_);
        p.setPen(t.text);
        p.drawText(r.adjusted(0, 0, -8, 0), Qt::AlignRight | Qt::AlignVCenter, amount_);
        p.setFont(DsType::font(13, on_ ? 700 : 500));
        p.setPen(on_ ? t.accentStrong : t.muted);
        // On the left 24 px hold the margin, the 8 px dot and its gap; on the right 16 px are the
        // margin and a gap before the amount. A cell of 160 with an amount of 40 leaves 160 - 24 -
        // 40 - 16 = 80 for the label.
        const qreal room = r.width() - 24 - aw - 16;
        p.drawText(QRectF(r.left() + 24, r.top(), room, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(p.font()).elidedText(label_, Qt::ElideRight, room));
    }

private:
    QString label_, amount_;
    int position_;
    bool on_;
};

// A filled bar on a track: the fraction in a colour.
class ExpFillBar : public QWidget {
public:
    // The fraction is used as given, with no clamping here, so it has to be between 0 and 1;
    // _pcCats() takes it from barFraction. The property makes it readable without painting.
    ExpFillBar(double fraction, QColor color) : fraction_(fraction), color_(std::move(color)) {
        setFixedHeight(10);
        setProperty("fraction", fraction);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath track;
        track.addRoundedRect(QRectF(rect()), 5, 5);
        p.fillPath(track, tk(this).surface2);
        QPainterPath fill;
        fill.addRoundedRect(QRectF(0, 0, width() * fraction_, height()), 5, 5);
        p.fillPath(fill, color_);
    }

private:
    double fraction_;
    QColor color_;
};

// The rows of the desk's category panel: the label column 130 and the totals 110
// wide while the panel has room; beside the rail and the section list the panel
// is narrower, and the two columns give way (the label cut with an ellipsis, the
// totals never below their text) so that the bars keep a width and no total is cut.
class ExpCatRows : public QWidget {
public:
    // Any width: the rows fit themselves to it (see resizeEvent); the height is the rows'.
    QSize minimumSizeHint() const override { return {0, layout() ? layout()->totalMinimumSize().height() : 0}; }
    // Only remembers the two widgets so that resizeEvent() can set their widths. It neither owns
    // them nor puts them in the layout; the caller adds the row itself, and both must live as long
    // as this list.
    void addRow(QWidget* label, QLabel* total) {
        labels_ << label;
        totals_ << total;
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        const int w = width();
        int need = 0;
        // The widest total decides for all rows, so the column stays aligned. The 2 px are spare
        // room for the text.
        for (QLabel* t : totals_) need = std::max(need, t->sizeHint().width() + 2);
        // The total gives way first, then the label. At 300 px with totals needing 90, 300 - 24 -
        // 130 - 80 = 66 is raised to 90; the label then gets 300 - 24 - 90 - 80 = 106 and the bar
        // its 80. At 240 px the label stops at 56 and the bar shrinks to 70. The inner max keeps
        // the upper bound of the clamp from falling below the lower one, which std::clamp
        // requires.
        const int totalW = w >= kFull ? kTotal : std::clamp(w - 2 * kGap - kLabel - kBar, need, std::max(need, kTotal));
        const int labelW = std::clamp(w - 2 * kGap - totalW - kBar, kLabelMin, kLabel);
        for (QWidget* l : labels_) l->setFixedWidth(labelW);
        for (QLabel* t : totals_) t->setFixedWidth(totalW);
    }

private:
    // kLabel, kTotal and kGap repeat the widths and the row spacing that _pcCats() uses when it
    // makes the rows; change them together, or the bar's width is reckoned wrongly. With these
    // values kFull comes to 130 + 110 + 24 + 80 = 344.
    static constexpr int kLabel = 130, kTotal = 110, kGap = 12, kBar = 80, kLabelMin = 56;
    static constexpr int kFull = kLabel + kTotal + 2 * kGap + kBar;
    QList<QWidget*> labels_;
    QList<QLabel*> totals_;
};

// The hero's deep-blue card with its shadow.
class ExpHeroCard : public QWidget {
public:
    ExpHeroCard() { setObjectName(QStringLiteral("expHero")); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The card is drawn smaller than the widget so that its shadow fits: 6 px are left free
        // below, the shadow is moved down by 4, and it ends 2 px above the widget's edge. The
        // larger bottom margin in _pcHeroInner() makes up for this.
        const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -6);
        QPainterPath shadow;
        shadow.addRoundedRect(r.translated(0, 4), 24, 24);
        p.fillPath(shadow, theme::withOpacity(tk(this).accent, 0.18));
        QPainterPath path;
        path.addRoundedRect(r, 24, 24);
        p.fillPath(path, theme::heroGradient(r));
    }
};

// A period pill on the hero: white with accent text when chosen, else see-through
// with white text. A pill made again goes on from the colours its predecessor
// showed, so the change of period moves over 200 ms across the screen's rebuilds.
class ExpHeroPill : public DsTappable {
public:
    // Gives the fill first and the text colour second, the order paintEvent() reads. The clear
    // fill is white with zero alpha, not Qt::transparent, which is black: blending channel by
    // channel from black would pass through gray on the way to white.
    static ColorTween::Colors look(bool on, const AppTokens& t) {
        QColor clear(Qt::white);
        clear.setAlpha(0);
        return on ? ColorTween::Colors{QColor(Qt::white), t.accent} : ColorTween::Colors{clear, QColor(Qt::white)};
    }
    // Without earlier colours the tween starts at its own target, so a pill made for the first
    // time appears in place with nothing to move. With them it starts where the old pill stopped,
    // even halfway through a change.
    ExpHeroPill(QString expLabel, bool on, std::optional<ColorTween::Colors> was, DsTap tap)
        : label_(std::move(expLabel)), on_(on) {
        setOnTap(std::move(tap));
        setProperty("on", on);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        const ColorTween::Colors to = look(on, tk(this));
        colors_ = new ColorTween(200ms, was.value_or(to), [this](const ColorTween::Colors& c) {
            shown_ = c;
            update();
        }, this);
        // rebuild() finds the tweens of the old content by this name, so the name here and the one
        // searched for there must stay the same.
        colors_->setObjectName(QStringLiteral("expHeroPillColors"));
        // Taken before the target is set, so the first paint already has the starting pair.
        shown_ = colors_->shown();
        colors_->setTarget(to);
    }
    const ColorTween* colors() const { return colors_; }
    QSize sizeHint() const override {
        // The 22 px are 11 of padding on each side of the text, and the 28 px height gives fully
        // round ends in paintEvent().
        return {int(std::ceil(QFontMetricsF(DsType::font(12.5, 600)).horizontalAdvance(label_))) + 22, 28};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        // Both entries are read below, so a shorter list paints nothing.
        if (shown_.size() < 2) return;
        if (shown_[0].alpha() > 0) {
            QPainterPath path;
            path.addRoundedRect(r, r.height() / 2, r.height() / 2);
            p.fillPath(path, shown_[0]);
        }
        p.setFont(DsType::font(12.5, 600));
        p.setPen(shown_[1]);
        p.drawText(r, Qt::AlignCenter, label_);
    }

private:
    QString label_;
    bool on_;
    ColorTween* colors_;
    ColorTween::Colors shown_;
};

DsCard* expPlainCard(const char* name, int padding = 16) {
    auto* c = new DsCard;
    c->setObjectName(QString::fromLatin1(name));
    c->setPadding(padding);
    c->setShadow(true);
    return c;
}

// The total's gentle pop every 5 s.
const KfSpec& expA2Pop() {
    // Built at first use and then kept, so the reference handed to Kf stays valid as long as the
    // program runs.
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("a2Pop");
        k.period = 5000ms;
        k.curve = anim::Curve::easeInOut();
        // Times are fractions of the 5 s period: at rest until 3.6 s, up to 1.04 at 3.9 s,
        // slightly under at 4.3 s and back to 1 at the end. First and last values are equal, so
        // the loop repeats without a jump.
        k.scale = anim::Track{{0, 1}, {0.72, 1}, {0.78, 1.04}, {0.86, 0.99}, {1, 1}};
        return k;
    }();
    return s;
}

// Pairs of the period's key, which goes to setPeriod(), and its shown text. The texts are looked
// up anew at each call.
QList<QPair<QString, QString>> expPeriods() {
    return {{QStringLiteral("day"), expT("periodDay")},
            {QStringLiteral("week"), expT("periodWeek")},
            {QStringLiteral("month"), expT("periodMonth")},
            {QStringLiteral("all"), expT("expensePeriodAll")}};
}

QString expPeriodLabel(const QString& p) {
    for (const auto& [v, l] : expPeriods())
        if (v == p) return l;
    // A key outside the list is shown as it is rather than as an empty text.
    return p;
}

} // namespace

// ---- the frame ------------------------------------------------------------------------------------

namespace {
// The header's add button, ringed by its glow: (slot, button).
std::pair<QWidget*, QWidget*> expMakeAdd() {
    // Returns both widgets because each has its own use: the slot, which carries the glow, goes
    // into the page's header and is what gets hidden, while the button takes the tap and the
    // tour's mark.
    auto* btn = new DsButton(expTx("Xarajat", "Расход"));
    btn->setObjectName(QStringLiteral("expensesAddButton"));
    btn->setIcon(QStringLiteral("add"));
    btn->setButtonHeight(44);
    btn->setMaximumWidth(140);
    auto* ping = new GlowPulse(Glows::a2Ping(), btn, GlowPulse::Opts{.radius = 14.0});
    auto* slot = new QWidget;
    auto* lay = new QHBoxLayout(slot);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(ping);
    return {slot, btn};
}
} // namespace

// The slot is needed already for the SubPage base, and the button later for a member. Delegating
// makes the pair once as an argument, so both come from the same call; making it in the
// initialisers would need two calls.
ExpensesScreen::ExpensesScreen(bool load, QWidget* parent) : ExpensesScreen(load, parent, expMakeAdd()) {}

ExpensesScreen::ExpensesScreen(bool load, QWidget* parent, std::pair<QWidget*, QWidget*> add)
    : SubPage({.title = expT("navExpenses"), .actions = {add.first}, .body = new QWidget}, parent),
      state_(new ExpensesScreenState(load, this)), add_(add.second), addSlot_(add.first) {
    setObjectName(QStringLiteral("expensesScreen"));
    // Without focus the page would receive no key presses, and F5 in keyPressEvent() would do
    // nothing.
    setFocusPolicy(Qt::StrongFocus);
    hostLay_ = new QVBoxLayout(body());
    hostLay_->setContentsMargins(0, 0, 0, 0);
    // The callback is handed to two other objects, the button and the tour, so it checks that the
    // screen still exists instead of holding a plain pointer.
    QPointer<ExpensesScreen> self(this);
    auto openNew = [self] {
        if (self) async::detach(self->_openDraft(std::nullopt), QStringLiteral("expense new"));
    };
    // The cast holds because expMakeAdd() makes this widget as a DsButton; a different kind of
    // button there needs a change here.
    static_cast<DsButton*>(add_)->setOnTap(openNew);
    TourTarget::attach(add_, QStringLiteral("expenses-add"), {.onTap = openNew});
    connect(state_, &ExpensesScreenState::changed, this, [this] { rebuild(); });
    // The first content is built at once, whatever state the load is in; later ones follow the
    // changed signal.
    rebuild();
}

// The state is closed while the screen is still whole, before its members and the base go.
ExpensesScreen::~ExpensesScreen() { state_->close(); }

// The one measure for choosing the layout. resizeEvent(), its delayed check and rebuild() all ask
// here, so they cannot disagree about the width.
int ExpensesScreen::bodyWidth() const { return width(); }

// F5 is taken here and not passed on; the reload runs detached, so the key handler returns at
// once. Other keys go to SubPage.
void ExpensesScreen::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_F5) {
        async::detach(state_->_load(), QStringLiteral("expenses refresh"));
        return;
    }
    SubPage::keyPressEvent(e);
}

void ExpensesScreen::resizeEvent(QResizeEvent* e) {
    SubPage::resizeEvent(e);
    // Compares the layout, not the width, so dragging the window within one layout rebuilds
    // nothing.
    if (wide(bodyWidth()) != wide_) {
        QPointer<ExpensesScreen> self(this);
        // Replaced after the resize, outside the layout pass.
        QTimer::singleShot(0, this, [self] {
            // Asked again, because the width may have crossed back before the timer fires. It also
            // settles several queued timers: the first rebuild updates wide_, and those after it
            // find nothing to do.
            if (self && wide(self->bodyWidth()) != self->wide_) self->rebuild();
        });
    }
}

// The order is what makes this work: first decide whether the inline form survives and lift it
// out, then read the pills' colours, then drop the old content, and only then build. Dropping the
// content earlier would take the form and the colours with it.
void ExpensesScreen::rebuild() {
    wide_ = wide(bodyWidth());
    // The inline form lives on while its generation stays, so a reload keeps what is typed.
    if (inline_ && (!wide_ || inlineGenShown_ != state_->_inlineGen)) {
        inline_->hide();
        // Deleted later, not at once, so that a handler of the form that is still running can
        // finish first. The pointer is cleared now, which makes inlinePanel() create a new form.
        inline_->deleteLater();
        inline_ = nullptr;
    }
    if (inline_) {
        // The form is a descendant of the old content and would be deleted with it, so it is moved
        // to the screen for the time in between. inlinePanel() puts it back into a layout and
        // shows it.
        inline_->hide();
        inline_->setParent(this);
    }
    // Only the colours of the content being replaced are of use, so those from an earlier rebuild
    // go first. After the narrow layout, which has no such pills, the map stays empty.
    pillColors_.clear();
    if (content_) {
        // What the hero's pills showed, for the pills made again to go on from.
        for (QObject* o : content_->findChildren<QObject*>(QStringLiteral("expHeroPillColors")))
            if (auto* c = qobject_cast<ColorTween*>(o); c && c->parent())
                pillColors_.insert(c->parent()->objectName().mid(int(qstrlen("expHeroPill-"))), c->shown());
        // The old content exists until the event loop runs again. Hidden, it takes no room in the
        // layout beside its successor.
        content_->hide();
        content_->deleteLater();
    }
    // Pointed into the content just dropped. It stays null while loading, after an error and for
    // an empty list, so users of it have to check.
    records_ = nullptr;
    // On the wide layout the inline form takes new records, so the header's button is not shown
    // there.
    addSlot_->setVisible(!wide_);
    QPointer<ExpensesScreenState> st(state_);
    // Loaded data comes before an error: the error view appears only while there is no data at
    // all, and a reload that fails with data at hand leaves the lists on screen.
    if (!state_->_info) {
        if (state_->_error)
            content_ = new ErrorView(state_->_error, [st] {
                if (st) st->retry();
            });
        else
            content_ = new LoadingView(4);
        if (wide_ && !inline_) {
            // Nothing to keep while no answer is there.
        }
    } else {
        content_ = wide_ ? buildWide() : buildNarrow();
    }
    hostLay_->addWidget(content_);
    content_->show();
}

// The record is copied into the coroutine's parameter here. That matters because the reference may
// point into a list model that a rebuild deletes while the sheet is still open.
void ExpensesScreen::openRecord(const Expense& e) {
    async::detach(_openDraft(e), QStringLiteral("expense open"));
}

// Opens the form for a new record when given nothing, else for changing that one. It waits for the
// sheet to end and reloads after a save; the parameter is taken by value so that it lives in the
// coroutine across the wait.
QCoro::Task<void> ExpensesScreen::_openDraft(std::optional<Expense> expense) {
    // The screen may be gone by the time the sheet closes, so after the wait everything goes
    // through this pointer and not through this.
    QPointer<ExpensesScreen> self(this);
    const bool existing = expense.has_value();
    sheets::SheetOpts opts;
    opts.title = expT(existing ? "expenseEdit" : "expenseAdd");
    auto build = [expense](QWidget* sheet) -> QWidget* {
        // The form gets no onSaved and is not compact: in a sheet it ends through setFinish(),
        // which pops the sheet with true. That value is what the wait below receives.
        auto* form = new ExpenseForm(expense, {}, false);
        QPointer<QWidget> s(sheet);
        form->setFinish([s] {
            if (!s) return;
            if (Navigator* nav = Navigator::of(s)) nav->pop(QVariant(true));
        });
        sheets::pinActions(sheet, form->buttonsRow());
        return form;
    };
    QCoro::Task<std::optional<bool>> showing = sheets::showSheet<bool>(this, build, opts);
    const std::optional<bool> saved = co_await std::move(showing);
    // No value means that the sheet ended without a result, and false that nothing was saved; in
    // both cases the list is still right and no reload is made.
    if (!self || !saved || !*saved) co_return;
    QCoro::Task<void> loading = self->state_->_load();
    co_await std::move(loading);
}

// ---- the narrow layout ----------------------------------------------------------------------------

QWidget* ExpensesScreen::buildNarrow() {
    // Expects _info to be set, which rebuild() ensures; _summary() and _days() read it without
    // asking. Everything sits in one column inside one scroller, so the parts below must not
    // scroll by themselves.
    auto* col = new QWidget;
    auto* lay = ds::column(col, 14, QMargins(16, 8, 16, 24));
    QPointer<ExpensesScreenState> st(state_);
    auto* periodRow = new QWidget;
    auto* pr = ds::rowOf(periodRow, 10);
    auto* seg = new Segmented<QString>(state_->_period, expPeriods(), [st](const QString& v) {
        if (st) st->setPeriod(v);
    });
    seg->setObjectName(QStringLiteral("expensesPeriods"));
    // The track scrolls when its pills are wider than the row (Russian at 390
    // px): the chip row's scroller gives it the mouse wheel and a finger's drag,
    // so the last pill is never out of reach.
    seg->setMinimumWidth(seg->sizeHint().width());
    auto* segScroll = new DsChipRow({seg});
    segScroll->setObjectName(QStringLiteral("expensesPeriodsRow"));
    segScroll->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    pr->addWidget(segScroll, 1);
    // There is nothing to export without records, so the button is left out then, not merely
    // disabled.
    if (state_->_info && state_->_info->count() > 0) {
        auto* exp = new DsIconButton(QStringLiteral("download"));
        exp->setObjectName(QStringLiteral("expensesExport"));
        exp->setTip(expT("expenseExport"));
        QPointer<ExpensesScreen> self(this);
        if (!state_->_exporting)
            exp->setOnTap([self] {
                if (self) async::detach(self->state_->_export(self), QStringLiteral("expenses export"));
            });
        // While an export runs the button is both disabled and without an action, so it cannot
        // start a second one. It works again after the rebuild that finds _exporting false.
        exp->setEnabled(!state_->_exporting);
        pr->addWidget(exp, 0, Qt::AlignVCenter);
    }
    lay->addWidget(periodRow);
    lay->addWidget(_summary());
    // Null stands for no suggestions. Adding an empty widget instead would leave a doubled gap in
    // the column.
    if (QWidget* s = _suggestions()) lay->addWidget(s);
    lay->addWidget(_days());
    lay->addWidget(expLabel(expT("expenseWhy"), 12.5, 400, tk().muted, true));
    lay->addStretch(1);
    QScrollArea* scroll = verticalScroller(nullptr, new Constrained(col, 860));
    scroll->setObjectName(QStringLiteral("expensesScroll"));
    new PullToRefresh(scroll, [st] {
        if (st) async::detach(st->_load(), QStringLiteral("expenses pull"));
    });
    return scroll;
}

// Expects _info to be set. The bar and the grid are made from the same category list in the same
// order, which is what matches each cell's dot to a segment.
QWidget* ExpensesScreen::_summary() {
    const ExpensesInfo& info = *state_->_info;
    DsCard* card = expPlainCard("expensesSummary", 18);
    auto* inner = new QWidget;
    auto* lay = ds::column(inner, 10);
    auto* top = new QWidget;
    auto* tl = ds::rowOf(top, 8);
    tl->addWidget(expLabel(expT("expensesTotal") + QStringLiteral(" · ") + expPeriodLabel(state_->_period), 13, 600, tk().muted, true), 1);
    tl->addWidget(expLabel(i18n::tn(QStringLiteral("expenseCount"), info.count()), 13, 500,
                        tk().muted));
    lay->addWidget(top);
    auto* sumRow = new QWidget;
    auto* sl = ds::rowOf(sumRow, 0);
    auto* total = new ExpFigure(i18n::group(info.total()), expT("currency"), 34, tk().text, tk().muted);
    total->setObjectName(QStringLiteral("expensesTotal"));
    sl->addWidget(new Kf(expA2Pop(), total));
    sl->addStretch(1);
    lay->addWidget(sumRow);
    const QList<JsonView> cats = info.byCategory();
    // Shares are parts of the total, so with a total of zero there is nothing to divide and both
    // the bar and the grid are left out.
    if (!cats.isEmpty() && info.total() > 0) {
        QList<int> flex;
        for (const JsonView& c : cats) flex.append(shareFlex(entryTotal(c), info.total()));
        lay->addWidget(new ExpShareBar(flex));
        auto* grid = new QWidget;
        grid->setObjectName(QStringLiteral("expensesCatGrid"));
        auto* gl = new QGridLayout(grid);
        gl->setContentsMargins(0, 0, 0, 0);
        gl->setHorizontalSpacing(theme::space::sm);
        gl->setVerticalSpacing(theme::space::xxs);
        QPointer<ExpensesScreenState> st(state_);
        for (int i = 0; i < cats.size(); ++i) {
            const QString key = cats[i].s("category");
            const double part = entryTotal(cats[i]);
            auto* cell = new ExpCatCell(expense_cats::expenseCatLabel(key), i18n::fmtShort(part), i, key == state_->_category, [st, key] {
                if (st) st->toggleCategory(key);
            });
            cell->setObjectName(QStringLiteral("expCatCell-") + key);
            // The cell has room only for the short amount, so the percentage of the total is given
            // in the tooltip.
            cell->setToolTip(QString::number(sharePercent(part, info.total())) + QLatin1Char('%'));
            // Fills two columns row by row: the fourth category, with index 3, lands in row 1,
            // column 1.
            gl->addWidget(cell, i / 2, i % 2);
        }
        // Equal stretch on both columns shares the spare width evenly between them.
        gl->setColumnStretch(0, 1);
        gl->setColumnStretch(1, 1);
        lay->addWidget(grid);
    }
    card->setChild(inner);
    return card;
}

QWidget* ExpensesScreen::_suggestions() {
    const QList<JsonView> list = state_->suggestions();
    // The caller tests for null, so an empty list makes no heading and no card.
    if (list.isEmpty()) return nullptr;
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("expensesSuggestions"));
    auto* lay = ds::column(box, 8);
    lay->addWidget(new DsSectionLabel(expT("expenseSuggestTitle")));
    DsCard* card = expPlainCard("expensesSuggestCard", 0);
    auto* inner = new QWidget;
    auto* il = ds::column(inner, 0);
    QPointer<ExpensesScreenState> st(state_);
    for (int i = 0; i < list.size(); ++i) {
        const QString cat = list[i].s("category");
        const double amount = list[i].n("amount");
        auto* row = new QWidget;
        row->setMinimumHeight(64);
        auto* rl = ds::rowOf(row, 12);
        rl->setContentsMargins(theme::space::base, theme::space::sm, theme::space::base, theme::space::sm);
        auto* tile = new PaintedBox([cat](QPainter& p, const QRectF& r) {
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
            p.fillPath(path, tk().accentSoft);
            p.setPen(QPen(theme::withOpacity(tk().accent, 0.22), 1));
            p.drawPath(path);
            glyph::paintIcon(p, r, glyph::glyphIcon(expCatGlyph(cat)), 22, tk().accentStrong);
        });
        tile->setFixedSize(44, 44);
        rl->addWidget(tile);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(theme::space::hair);
        texts->addWidget(expLabel(expense_cats::expenseCatLabel(cat), 15, 600, tk().text, true));
        texts->addWidget(expLabel(i18n::fmt(amount) + QStringLiteral(" · ") + expT("expenseSuggestSub"), 12.5, 400, tk().muted, true));
        rl->addLayout(texts, 1);
        auto* add = new DsButton(expT("expenseSuggestAdd"), {}, DsButtonKind::secondary);
        add->setObjectName(QStringLiteral("expSuggestAdd-") + cat);
        add->setButtonHeight(40);
        add->setMaximumWidth(150);
        // One flag covers all the rows: while a suggestion is being added, none of the buttons has
        // an action, so neither a second tap nor another row can start a further one.
        if (!state_->_adding)
            add->setOnTap([st, cat, amount] {
                if (st) async::detach(st->_addSuggestion(cat, amount), QStringLiteral("expense suggestion"));
            });
        add->setEnabled(!state_->_adding);
        rl->addWidget(add, 0, Qt::AlignVCenter);
        // A line goes before each row but the first, so there is none at the card's top or bottom.
        // It starts 68 px in, like the hairlines of the day list.
        if (i > 0) {
            auto* line = new PaintedBox([](QPainter& p, const QRectF& r) { p.fillRect(r.adjusted(68, 0, 0, 0), tk().line); });
            line->setFixedHeight(1);
            il->addWidget(line);
        }
        il->addWidget(row);
    }
    card->setChild(inner);
    lay->addWidget(card);
    return box;
}

// Turns the records into one flat list of heading and record rows, and in the same pass works out
// the view's height and the places of the moving glyphs. Expects _info to be set.
QWidget* ExpensesScreen::_days() {
    const ExpensesInfo& info = *state_->_info;
    const QList<Expense> items = info.items();
    if (info.count() == 0 || items.isEmpty()) {
        auto* empty = new EmptyState(QStringLiteral("wallet"), expT("expenseEmpty"), expT("expenseEmptySub"));
        empty->setObjectName(QStringLiteral("expensesEmpty"));
        return empty;
    }
    // Read once for the whole list, so all the headings are named against the same day.
    const QString today = format::uzToday();
    const QString yesterday = _yesterday();
    QList<ExpDayRow> rows;
    int height = 0;
    // Where the moving glyphs stand: only their tiles are repainted.
    QRegion flicking, nudging;
    for (const DayGroup& g : groups(items)) {
        rows.append(ExpDayRow{true, sectionTitle(g.day, today, yesterday), minusAmount(g.sum), Expense(), false, false});
        // The running height is also the top of the next row. A day with two records gives a
        // heading at 0, records at 44 and 108, and a height of 172 at the end.
        height += kExpHeadH;
        for (int i = 0; i < g.items.size(); ++i) {
            const bool animate = i < kExpMovingRows;
            rows.append(ExpDayRow{false, {}, {}, g.items[i], i == 0, i == g.items.size() - 1, animate});
            // The tile's place in the view, which must match what ExpDayDelegate paints: 12 from
            // the left and centred in the row, so a record at 44 has its tile from 54 to 98. It is
            // 4 px wider on each side to cover the nudged glyph.
            const QRect tile(12 - 4, height + (kExpRowH - 44) / 2, 44 + 8, 44);
            if (animate && g.items[i].category() == QLatin1String("utilities")) flicking += tile;
            if (animate && g.items[i].category() == QLatin1String("transport")) nudging += tile;
            height += kExpRowH;
        }
    }
    // The display role names a row for tests and the accessibility tree.
    auto* model = new RowListModel<ExpDayRow>([](const ExpDayRow& r, int role) -> QVariant {
        if (role != Qt::DisplayRole) return {};
        if (r.heading) return r.title + QLatin1Char('|') + r.amount;
        return QString::number(r.expense.id()) + QLatin1Char('|') + r.expense.category() + QLatin1Char('|') + minusAmount(r.expense.amount());
    });
    model->setRows(rows);
    // Rows are not uniform because headings are 44 high and records 64; a view that took the first
    // row's height for all would misplace the rest.
    auto* view = new PaintedListView({.uniformRows = false, .pixelScroll = false, .verticalBar = Qt::ScrollBarAlwaysOff,
                                      .focusable = false});
    view->setObjectName(QStringLiteral("expensesDays"));
    // A view does not own its model in Qt. As its child the model is deleted with the view, and
    // the click handler's plain pointer to it stays good for as long as the view can send clicks.
    model->setParent(view);
    view->setModel(model);
    auto* delegate = new ExpDayDelegate(view);
    view->setItemDelegate(delegate);
    // The view is as tall as all its rows, so the page's scroller moves it and it has no scrolling
    // of its own. The repaint regions depend on this: they are in viewport coordinates and would
    // be off after an inner scroll.
    view->setFixedHeight(height + 2);
    QPointer<PaintedListView> v(view);
    // The loop is made only when some tile shows this glyph among the first four records of its
    // day; otherwise no timer runs for it.
    if (!flicking.isEmpty()) {
        auto* loop = new anim::Loop(view, motions::a2Flick().period, [v, delegate, flicking](double t) {
            const double o = motions::a2Flick().at(t).opacity;
            // Frames in which the opacity does not change cost no repaint. The view is checked
            // before the delegate is touched, since the delegate was made with the view as its
            // parent.
            if (!v || o == delegate->flick()) return;
            delegate->setFlick(o);
            v->viewport()->update(flicking);
        });
        loop->setObjectName(QStringLiteral("expensesFlick"));
    }
    if (!nudging.isEmpty()) {
        auto* loop = new anim::Loop(view, kExpNudgePeriod, [v, delegate, nudging](double t) {
            const double dx = motions::a2Nudge().at(t).tx;
            // The same economy for the shift: only a changed offset repaints, and only the
            // transport tiles.
            if (!v || dx == delegate->nudge()) return;
            delegate->setNudge(dx);
            v->viewport()->update(nudging);
        });
        loop->setObjectName(QStringLiteral("expensesNudge"));
    }
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPointer<ExpensesScreen> self(this);
    connect(view, &QListView::clicked, this, [self, model](const QModelIndex& idx) {
        const ExpDayRow* r = model->at(idx.row());
        // Headings are rows of the model as well and report clicks, so they are filtered out here.
        if (self && r && !r->heading) self->openRecord(r->expense);
    });
    records_ = view;
    return view;
}

// ---- the wide layout ------------------------------------------------------------------------------

QWidget* ExpensesScreen::buildWide() {
    // The band on top has a fixed height and the lower part takes the rest. Hero, monthly card and
    // form panel keep fixed widths, so the category panel and the table are what grow and shrink
    // with the window. Expects _info to be set.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("expensesWide"));
    auto* lay = ds::column(page, 16, QMargins(28, 20, 28, 24));
    auto* band = new QWidget;
    band->setFixedHeight(190);
    auto* bl = ds::rowOf(band, 16);
    QWidget* hero = _pcHero();
    hero->setFixedWidth(320);
    bl->addWidget(hero);
    bl->addWidget(_pcCats(), 1);
    QWidget* monthly = _pcMonthly();
    monthly->setFixedWidth(330);
    bl->addWidget(monthly);
    lay->addWidget(band);
    auto* rest = new QWidget;
    auto* rl = ds::rowOf(rest, 16);
    rl->addWidget(_pcTable(), 1);
    // Comes with the form in it, either the one kept from before or a new one.
    QWidget* panel = inlinePanel();
    panel->setFixedWidth(380);
    rl->addWidget(panel);
    lay->addWidget(rest, 1);
    return page;
}

QWidget* ExpensesScreen::_pcHero() {
    auto* hero = new ExpHeroCard;
    // _pcHeroInner() fills the card it is given and returns the same card, so the sheen lies over
    // the finished hero. What goes into the page is the sheen, not the card.
    auto* shine = new Sheen(_pcHeroInner(hero), {.radius = theme::radius::x6l, .period = 5000ms, .alpha = 0.14});
    shine->setObjectName(QStringLiteral("expHeroSheen"));
    return shine;
}

QWidget* ExpensesScreen::_pcHeroInner(QWidget* hero) {
    const ExpensesInfo& info = *state_->_info;
    // The bottom margin is 6 px larger than the top one because the painted card ends 6 px above
    // the widget's edge to leave room for its shadow.
    auto* lay = ds::column(hero, 6, QMargins(22, 20, 22, 26));
    const QColor soft = theme::withOpacity(Qt::white, 0.86);
    auto* top = new QWidget;
    auto* tl = ds::rowOf(top, 6);
    tl->addWidget(expLabel(expTx("Jami xarajat", "Всего расходов"), 13, 600, soft), 1);
    QPointer<ExpensesScreenState> st(state_);
    for (const auto& [v, l] : QList<QPair<QString, QString>>{{QStringLiteral("week"), expTx("Hafta", "Неделя")},
                                                             {QStringLiteral("month"), expTx("Oy", "Месяц")}}) {
        const QString value = v;
        // Looks up what the pill of this period showed before the rebuild. Nothing is found after
        // a loading view or the narrow layout, and the pill then starts in its final colours.
        const auto was = pillColors_.constFind(value);
        auto* pill = new ExpHeroPill(l, state_->_period == value,
                                     was != pillColors_.cend() ? std::optional(*was) : std::nullopt, [st, value] {
            if (st) st->setPeriod(value);
        });
        // rebuild() cuts the prefix off this name to get the key for pillColors_, so the part
        // after the dash must be exactly the period's key.
        pill->setObjectName(QStringLiteral("expHeroPill-") + value);
        tl->addWidget(pill);
    }
    lay->addWidget(top);
    lay->addStretch(1);
    // No unit beside the number: the currency stands in the line below, next to the count.
    auto* total = new ExpFigure(i18n::group(info.total()), QString(), 40, Qt::white, Qt::white);
    total->setObjectName(QStringLiteral("expensesHeroTotal"));
    lay->addWidget(total);
    lay->addStretch(1);
    auto* bottom = new QWidget;
    auto* bo = ds::rowOf(bottom, 6);
    bo->addWidget(expLabel(QString::number(info.count()) + QLatin1Char(' ') + i18n::txn(QStringLiteral("ta yozuv"), QStringLiteral("запись|записи|записей"), info.count()) + QStringLiteral(" · ") + expT("currency"),
                        13, 500, soft),
                  1);
    if (info.count() > 0) {
        // A small white glyph on the hero, not a round button of the page.
        auto* dl = new DsTappable;
        dl->setObjectName(QStringLiteral("expensesExport"));
        dl->setToolTip(expT("expenseExport"));
        dl->setFixedSize(30, 30);
        auto* dlLay = ds::rowOf(dl, 0);
        auto* icon = new DsIcon(QStringLiteral("download"), 18);
        icon->setObjectName(QStringLiteral("expensesExportIcon"));
        icon->setColor(state_->_exporting ? soft : QColor(Qt::white));
        // The icon lies over the tappable widget; letting the mouse through is what makes a press
        // on the glyph reach it.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        dlLay->addWidget(icon, 0, Qt::AlignCenter);
        QPointer<ExpensesScreen> self(this);
        // The same rule as for the export button of the narrow layout; here the dimmed icon colour
        // also tells that an export is running.
        if (!state_->_exporting)
            dl->setOnTap([self] {
                if (self) async::detach(self->state_->_export(self), QStringLiteral("expenses export"));
            });
        dl->setEnabled(!state_->_exporting);
        bo->addWidget(dl);
    }
    lay->addWidget(bottom);
    return hero;
}

QWidget* ExpensesScreen::_pcCard(const QString& title, QWidget* content) {
    auto* card = new DsCard;
    card->setRadius(22);
    card->setShadow(true);
    card->setPadding(QMargins(20, 18, 20, 18));
    auto* inner = new QWidget;
    auto* lay = ds::column(inner, 12);
    lay->addWidget(expLabel(title, 15, 700, tk().text));
    // The content takes all the height under the title, so a scroller inside it gets the card's
    // remaining space.
    lay->addWidget(content, 1);
    card->setChild(inner);
    return card;
}

QWidget* ExpensesScreen::_pcCats() {
    const QList<JsonView> cats = state_->_info->byCategory();
    QWidget* content;
    if (cats.isEmpty()) {
        QLabel* l = expLabel(expT("expenseEmpty"), 13, 400, tk().muted);
        l->setAlignment(Qt::AlignCenter);
        content = l;
    } else {
        auto* list = new ExpCatRows;
        list->setObjectName(QStringLiteral("expPcCatRows"));
        auto* ll = ds::column(list, 9);
        // The rows' fixed columns do not hold the panel wide: the list fits them to its width.
        ll->setSizeConstraint(QLayout::SetNoConstraint);
        // Bars are measured against the largest category, not against the total, so the
        // differences stay visible even if no category has a large share.
        const double max = catMax(cats);
        QPointer<ExpensesScreenState> st(state_);
        for (int i = 0; i < cats.size(); ++i) {
            const QString key = cats[i].s("category");
            const double total = entryTotal(cats[i]);
            auto* row = new DsTappable;
            row->setObjectName(QStringLiteral("expPcCat-") + key);
            row->setOnTap([st, key] {
                if (st) st->toggleCategory(key);
            });
            auto* rl = ds::rowOf(row, 12);
            auto* name = new DsElidedText(expense_cats::expenseCatLabel(key),
                                          DsType::text(13, {.color = key == state_->_category ? tk().accentStrong : tk().text, .weight = 600}));
            name->setObjectName(QStringLiteral("expPcCatLabel"));
            // The widths of this column and of the totals are only the starting ones; ExpCatRows
            // sets both anew on each resize, and addRow() below is what makes the row known to it.
            name->setFixedWidth(130);
            rl->addWidget(name);
            // The role is worked out from the category's place, its sum and the largest sum. It is
            // also kept as a property, so the choice can be read without comparing colours.
            const QString role = barRole(i, total, max);
            const QColor col = role == QLatin1String("warn") ? tk().warn : role == QLatin1String("accent") ? tk().accent : tk().ok;
            auto* bar = new ExpFillBar(barFraction(total, max), col);
            bar->setObjectName(QStringLiteral("expPcBar"));
            bar->setProperty("role", role);
            QWidget* shown = bar;
            // The first eight bars grow one after another, 80 ms apart, the eighth starting at 560
            // ms. Those after them stand at full length from the start, which keeps a long list
            // from trickling in.
            if (i < 8) {
                auto* grow = new GrowX(bar, {.delay = std::chrono::milliseconds(i * 80)});
                grow->setObjectName(QStringLiteral("expPcGrow"));
                shown = grow;
            }
            rl->addWidget(shown, 1, Qt::AlignVCenter);
            QLabel* sum = ds::plainLabel(i18n::group(total), DsType::text(13, {.color = tk().text, .weight = 700}).withTabularFigures());
            sum->setObjectName(QStringLiteral("expPcCatTotal"));
            sum->setFixedWidth(110);
            sum->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            rl->addWidget(sum);
            list->addRow(name, sum);
            ll->addWidget(row);
        }
        ll->addStretch(1);
        QScrollArea* s = verticalScroller(nullptr, list);
        content = s;
    }
    QWidget* card = _pcCard(expTx("Kategoriya bo\u2018yicha", "По категориям"), content);
    card->setObjectName(QStringLiteral("expPcCats"));
    return card;
}

QWidget* ExpensesScreen::_pcMonthly() {
    // The desk's counterpart of _suggestions(). The card has its fixed place in the band, so with
    // nothing to suggest it stays and shows a hint instead of disappearing.
    const QList<JsonView> list = state_->suggestions();
    auto* box = new QWidget;
    auto* lay = ds::column(box, 6);
    auto dot = [](const QColor& c) {
        auto* d = new PaintedBox([c](QPainter& p, const QRectF& r) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawEllipse(r);
        });
        d->setFixedSize(8, 8);
        return d;
    };
    if (list.isEmpty()) {
        auto* row = new QWidget;
        auto* rl = ds::rowOf(row, 8);
        rl->addWidget(dot(tk().ok), 0, Qt::AlignTop);
        rl->addWidget(expLabel(expT("expenseRecurringHint"), 12.5, 400, tk().muted, true), 1);
        lay->addWidget(row);
    } else {
        QPointer<ExpensesScreenState> st(state_);
        for (const JsonView& s : list) {
            const QString cat = s.s("category");
            const double amount = s.n("amount");
            auto* row = new QWidget;
            row->setMinimumHeight(40);
            auto* rl = ds::rowOf(row, 10);
            rl->addWidget(dot(tk().warn), 0, Qt::AlignVCenter);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(0);
            texts->addWidget(expLabel(expense_cats::expenseCatLabel(cat), 13, 600, tk().text, true));
            texts->addWidget(expLabel(i18n::fmtShort(amount) + QStringLiteral(" · ") + expTx("Hali yozilmagan", "Ещё не записан"), 11.5, 400,
                                   tk().muted, true));
            rl->addLayout(texts, 1);
            auto* add = new DsButton(expTx("Bu oyga yozish", "Записать"), {}, DsButtonKind::secondary);
            add->setObjectName(QStringLiteral("expPcSuggestAdd-") + cat);
            add->setButtonHeight(30);
            // Works as in the narrow layout: while one suggestion is being written, the buttons of
            // all rows are without an action.
            if (!state_->_adding)
                add->setOnTap([st, cat, amount] {
                    if (st) async::detach(st->_addSuggestion(cat, amount), QStringLiteral("expense suggestion"));
                });
            add->setEnabled(!state_->_adding);
            rl->addWidget(add, 0, Qt::AlignVCenter);
            lay->addWidget(row);
        }
    }
    lay->addStretch(1);
    QWidget* card = _pcCard(expTx("Har oygi xarajatlar", "Ежемесячные расходы"), verticalScroller(nullptr, box));
    card->setObjectName(QStringLiteral("expPcMonthly"));
    return card;
}

QWidget* ExpensesScreen::_pcTable() {
    auto* card = new DsCard;
    card->setObjectName(QStringLiteral("expPcTable"));
    card->setRadius(22);
    card->setShadow(true);
    card->setPadding(0);
    auto* inner = new QWidget;
    auto* lay = ds::column(inner, 0);
    auto* head = new PaintedBox([](QPainter& p, const QRectF& r) {
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The shape reaches 22 px below the header and is cut at its edge, so only the upper
        // corners are round. They follow the card's radius of 22, which the header would otherwise
        // cover because the card has no padding.
        path.addRoundedRect(r.adjusted(0, 0, 0, 22), 22, 22);
        p.fillPath(path.intersected([&] { QPainterPath q; q.addRect(r); return q; }()), tk().surface2);
        p.fillRect(QRectF(r.left(), r.bottom() - 1, r.width(), 1), tk().line);
        p.setFont(DsType::font(12, 600));
        p.setPen(tk().muted);
        // The same sums as in ExpTableDelegate, over the header's own width, so header and list
        // must be equally wide for the columns to meet.
        const qreal sumX = r.right() - kExpSumW, whoX = sumX - kExpWhoW, dateX = whoX - kExpDateW;
        p.drawText(QRectF(r.left() + kExpInset, r.top(), dateX - kExpInset, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   expTx("Kategoriya", "Категория"));
        p.drawText(QRectF(dateX + kExpInset, r.top(), kExpDateW - kExpInset, r.height()), Qt::AlignLeft | Qt::AlignVCenter, expTx("Sana", "Дата"));
        p.drawText(QRectF(whoX + kExpInset, r.top(), kExpWhoW - kExpInset, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   expTx("Kim yozdi", "Кто записал"));
        p.drawText(QRectF(sumX, r.top(), kExpSumW - kExpInset, r.height()), Qt::AlignRight | Qt::AlignVCenter, expTx("Summa", "Сумма"));
    });
    head->setFixedHeight(44);
    lay->addWidget(head);
    const QList<Expense> items = state_->_info->items();
    if (items.isEmpty()) {
        auto* empty = new EmptyState(QStringLiteral("wallet"), expT("expenseEmpty"), expT("expenseEmptySub"));
        empty->setObjectName(QStringLiteral("expensesEmpty"));
        lay->addWidget(empty, 1);
    } else {
        // The text here is not what is painted; the delegate reads the Expense itself. It names a
        // row as id, category and amount, like the model of the day list.
        auto* model = new RowListModel<Expense>([](const Expense& e, int role) -> QVariant {
            if (role != Qt::DisplayRole) return {};
            return QString::number(e.id()) + QLatin1Char('|') + e.category() + QLatin1Char('|') + minusAmount(e.amount());
        });
        model->setRows(items);
        auto* view = new PaintedListView;
        view->setObjectName(QStringLiteral("expensesTable"));
        // Gives the model an owner, as in _days(): it goes with the view, and the click handler
        // can hold a plain pointer to it.
        model->setParent(view);
        view->setModel(model);
        view->setItemDelegate(new ExpTableDelegate(format::uzToday(), _yesterday(), view));
        QPointer<ExpensesScreen> self(this);
        connect(view, &QListView::clicked, this, [self, model](const QModelIndex& idx) {
            const Expense* e = model->at(idx.row());
            if (self && e) self->openRecord(*e);
        });
        QPointer<ExpensesScreenState> st(state_);
        // Unlike the day list this view fills the space it is given and scrolls by itself, so the
        // pull is attached to the view and not to a scroller around it.
        new PullToRefresh(view, [st] {
            if (st) async::detach(st->_load(), QStringLiteral("expenses pull"));
        });
        records_ = view;
        lay->addWidget(view, 1);
    }
    card->setChild(inner);
    return card;
}

QWidget* ExpensesScreen::inlinePanel() {
    auto* panel = new PaintedBox([](QPainter& p, const QRectF& r) {
        p.setRenderHint(QPainter::Antialiasing);
        // One pixel is kept free on all sides, so that the border drawn on this edge is not cut
        // off by the widget.
        const QRectF b = r.adjusted(1, 1, -1, -1);
        QPainterPath path;
        path.addRoundedRect(b, 24, 24);
        theme::paintShadows(p, b, 24, tk().cardShadow);
        p.fillPath(path, tk().surface);
        p.setPen(QPen(tk().accentSoft, 1));
        p.drawPath(path);
    });
    panel->setObjectName(QStringLiteral("expInlinePanel"));
    auto* col = new QWidget;
    auto* cl = ds::column(col, 14, QMargins(20, 20, 20, 20));
    cl->addWidget(expLabel(expT("expenseAdd"), 17, 700, tk().text));
    // A form left over from the last rebuild is used again with whatever has been typed in it. A
    // new one is made only when rebuild() dropped the old one or there was none yet.
    if (!inline_) {
        QPointer<ExpensesScreenState> st(state_);
        inline_ = new ExpenseForm(std::nullopt, [st] {
            if (st) async::detach(st->_inlineSaved(), QStringLiteral("expense inline saved"));
        }, true);
        inline_->setProperty("key", QStringLiteral("inline-") + QString::number(state_->_inlineGen));
        // Remembers which generation this form belongs to. Once the state's number differs, the
        // next rebuild() throws the form away and an empty one is made here.
        inlineGenShown_ = state_->_inlineGen;
    }
    // Adding it to the layout also moves it from the screen, where rebuild() had parked it, into
    // this panel.
    cl->addWidget(inline_);
    // rebuild() hid a kept form explicitly, and a widget hidden that way does not come back when
    // its parent is shown, so it has to be shown by name.
    inline_->show();
    cl->addStretch(1);
    auto* pl = ds::column(panel, 0);
    pl->addWidget(verticalScroller(nullptr, col));
    return panel;
}

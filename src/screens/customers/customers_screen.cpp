/*
 * Shows the customer list in a phone or a desk layout, chosen by the widget's width, and supplies
 * the add and debt buttons for the header. CustomersState holds the rows, search text, filter and
 * selection; its changed signal leads to rebuild, which makes a new body and carries over the
 * search field and, on the desk, the open side panel. A change of selection repaints the list and
 * refills the panel without a rebuild. Rows are painted by a delegate that takes texts and tones
 * from the screen's static rules. Opening a customer, or saving a new one, ends in a fresh load.
 */
#include "screens/customers/customers_screen.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/async.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/perms.h"
#include "core/session.h"
#include "screens/customers/add_customer_page.h"
#include "screens/customers/customer_detail.h"
#include "ui/due_picker.h"
#include "screens/customers/reminders_screen.h"
#include "shell/nav.h"
#include "ui/anim/decor.h"
#include "ui/anim/kf.h"
#include "ui/common_views.h"
#include "ui/count_chip.h"
#include "ui/ds_bits.h"
#include "ui/ds_icons.h"
#include "ui/frames.h"
#include "ui/inputs/fields.h"
#include "ui/navigator.h"
#include "ui/plain_label.h"
#include "ui/pull_refresh.h"
#include "ui/text_fit.h"
#include "ui/theme.h"
#include "ui/toast.h"
#include "shell/tour_keys.h"
#include "ui/trust_views.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using namespace std::chrono_literals;

namespace {

// The literals are UTF-8 and hold Cyrillic and typographic quotes, so they have to be read with
// fromUtf8.
QString custTx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

// The colour of a token named by a rule's answer.
QColor custToken(const AppTokens& t, const QString& name) {
    // Resolves the names that _note gives. A name outside this list falls back to the plain text
    // colour. _due and _avTone answer with tone names instead, which go through t.tone().
    if (name == QLatin1String("badStrong")) return t.badStrong;
    if (name == QLatin1String("okStrong")) return t.okStrong;
    if (name == QLatin1String("muted")) return t.muted;
    if (name == QLatin1String("accent")) return t.accent;
    return t.text;
}

// A count of people: the Russian word takes its form by n ("one|few|many"); an empty word leaves the bare number.
QString custCount(int n, const char* uz, const char* ru) {
    // For 3 with "mijoz" and its Russian forms the result is "3 mijoz" or "3 клиента". With "ta"
    // and an empty Russian word it is "3 ta" or just "3".
    const QString word = i18n::txn(QString::fromUtf8(uz), QString::fromUtf8(ru), n);
    return word.isEmpty() ? QString::number(n) : QString::number(n) + QLatin1Char(' ') + word;
}

// The amount colour of a row: overdue, another debtor, the rest.
QColor custAmountColor(const AppTokens& t, const Customer& c, const QColor& rest) {
    // Overdue is tested before debtor, so that a late debtor gets the bad colour and not the plain
    // one. The caller chooses the last colour: okStrong on the phone, muted on the desk.
    if (CustomersScreen::_overdue(c)) return t.badStrong;
    if (CustomersScreen::debtor(c)) return t.text;
    return rest;
}

// The thin bar of the summary: the overdue share in bad, the rest in accent,
// revealed from the left on FillReveal's curve. It clips its own painting: the
// clip effect of FillReveal lands off place when a parent is drawn through render().
class CustShareBar : public QWidget {
public:
    // share is in thousandths, as summaryOf computes it: 250 means a quarter of the debt is
    // overdue.
    explicit CustShareBar(int share) : share_(share) {
        loop_ = new anim::Loop(this, 7000ms, [this](double t) {
            // Most of the loop the bar stands full: nothing to repaint.
            const double f = FillReveal::fractionAt(t);
            if (f == fraction_) return;
            fraction_ = f;
            update();
        });
        setObjectName(QStringLiteral("cust-share-bar"));
        setFixedHeight(8);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setProperty("share", share);
    }
    // The segments as (flex, tone) with the gap between them.
    static QList<QPair<int, QString>> segments(int share) {
        // A share of 250 gives (250, bad) and (750, accent). 0 gives one accent segment and 1000
        // one bad segment, so no segment of zero width is drawn.
        QList<QPair<int, QString>> out;
        if (share > 0) out << qMakePair(share, QStringLiteral("bad"));
        if (share < 1000) out << qMakePair(1000 - share, QStringLiteral("accent"));
        return out;
    }
    // The gap of 3 pixels exists only between two segments; a bar of one segment fills the full
    // width.
    static int gap(int share) { return share > 0 && share < 1000 ? 3 : 0; }
    QSize sizeHint() const override { return QSize(240, 8); }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The clip grows while the segments are laid out at full width, so the reveal uncovers
        // them and does not stretch them.
        p.setClipRect(QRectF(0, 0, width() * fraction_, height()));
        const auto segs = segments(share_);
        // The gap is taken off before the split. At a width of 243 and a share of 250 the room is
        // 240: bad covers 0 to 60 and accent 63 to 243, so the bar ends exactly at the right edge.
        const qreal room = width() - gap(share_);
        qreal x = 0;
        for (const auto& [flex, tone] : segs) {
            const qreal w = room * flex / 1000.0;
            p.setBrush(tone == QLatin1String("bad") ? t.bad : t.accent);
            p.drawRoundedRect(QRectF(x, 0, w, height()), height() / 2.0, height() / 2.0);
            x += w + gap(share_);
        }
    }

private:
    int share_;
    // Starts full, so the whole bar is painted until the loop brings another fraction.
    double fraction_ = 1;
    anim::Loop* loop_ = nullptr;
};

// The desk chip: a stadium with the label and the count after it.
class CustPcChip : public DsCountChip {
public:
    CustPcChip(const QString& label, int count, bool selected, DsTap tap)
        : DsCountChip(label, count, selected, std::move(tap),
                      {.height = 38, .pad = 16, .gap = 6, .extra = 38, .idleWeight = 500, .idleMuted = true, .pressScale = 0.98}) {
        setProperty("selected", selected);
        setProperty("count", count);
        setProperty("label", label);
        // Fixed at its own size hint, so the toolbar's layout neither stretches nor squeezes the
        // chip.
        setFixedSize(sizeHint());
    }
};

// The table's header: the four cells over the painted rows' columns (muted, one line, cut with an ellipsis).
class CustTableHead : public QWidget {
public:
    explicit CustTableHead(QStringList labels) : labels_(std::move(labels)) {
        setObjectName(QStringLiteral("cust-table-head"));
        setProperty("labels", labels_);
        setFixedHeight(40);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        // Uses the same column rule as the painted rows, so a change in columns() moves the header
        // and the cells together.
        const CustRowDelegate::Columns c = CustRowDelegate::columns(QRectF(rect()));
        // The name cell stops 12 pixels before the debt column. The order of the cells must match
        // the labels handed to the constructor and the alignment flags below.
        const QRectF cells[] = {QRectF(c.name, 0, c.debt - 12 - c.name, height()),
                                QRectF(c.debt, 0, c.debtW, height()),
                                QRectF(c.due, 0, c.dueW, height()),
                                QRectF(c.last, 0, c.lastW, height())};
        // The debt and last-purchase titles are set to the right, as their figures are in the
        // rows.
        const bool end[] = {false, true, false, true};
        const QFont f = DsType::font(12, 600);
        p.setFont(f);
        p.setPen(t.muted);
        // A column that columns() has dropped has no width, and its title is skipped.
        for (int i = 0; i < 4 && i < labels_.size(); ++i)
            if (cells[i].width() > 0) p.drawText(cells[i], (end[i] ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                       QFontMetricsF(f).elidedText(labels_[i], Qt::ElideRight, qMax(0.0, cells[i].width())));
        p.setPen(QPen(t.line, 1));
        p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
    }

private:
    QStringList labels_;
};

// The big total, scaled down as a whole when the card is too narrow for it.
class CustFitFigure : public QWidget {
public:
    CustFitFigure(const QString& text, const DsTextStyle& style) : text_(text), font_(style.font), color_(style.color) {
        setObjectName(QStringLiteral("cust-sum-total"));
        setProperty("text", text);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    // The natural size of the text, with 2 spare pixels of width. paintEvent compares the real
    // width with it to find the scale.
    QSize sizeHint() const override {
        const QFontMetricsF fm(font_);
        return QSize(int(std::ceil(fm.horizontalAdvance(text_))) + 2, int(std::ceil(fm.height())));
    }
    // A small minimum lets the layout make the figure narrower than its text; without it the
    // scaling would have no occasion to work.
    QSize minimumSizeHint() const override { return QSize(40, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QSize natural = sizeHint();
        // Shrinks but never enlarges: a natural width of 300 in a widget 240 wide gives 0.8, and
        // in one 400 wide it gives 1.
        const qreal k = natural.width() > width() ? qreal(width()) / natural.width() : 1.0;
        // Scaled about the baseline's left end, so the figure keeps sitting on the currency's line.
        p.translate(0, height());
        p.scale(k, k);
        p.translate(0, -height());
        p.setFont(font_);
        p.setPen(color_.value_or(tk(this).text));
        // The text is laid out in its natural width, because the painter's scale brings that width
        // down to the widget's. Using width() here would cut the figure as well as shrink it.
        p.drawText(QRectF(0, 0, natural.width(), height()), Qt::AlignLeft | Qt::AlignVCenter, text_);
    }

private:
    QString text_;
    QFont font_;
    std::optional<QColor> color_;
};

QLabel* custLabel(const QString& text, qreal size, int weight, const QColor& color, QWidget* parent = nullptr) {
    auto* l = ds::plainLabel(text, DsType::text(size, {.color = color, .weight = weight}), false, parent);
    return l;
}

} // namespace

// ---- model ----------------------------------------------------------------------------------

QVariant CustListModel::roleData(const Customer& c, int role) const {
    // Painting takes nothing from these roles, since the delegate reads the Customer from the
    // model directly. They answer the view itself: the name as text, the id as a 64-bit number,
    // and the trust label as the tooltip when the customer has one.
    if (role == Qt::DisplayRole) return c.s("name");
    if (role == Qt::UserRole) return QVariant::fromValue<qlonglong>(c.id());
    if (role == Qt::ToolTipRole) {
        if (const auto tr = c.trust()) return trust::trustLabel(tr->level());
    }
    return {};
}

// ---- delegate -------------------------------------------------------------------------------

QSize CustRowDelegate::sizeHint(const QStyleOptionViewItem& opt, const QModelIndex&) const {
    // The height is a constant for each layout. CustListView::fitRows multiplies the same phone
    // constant, so the two have to stay in step.
    return QSize(opt.rect.width(), desk_ ? kDeskRow : kPhoneRow);
}

void CustRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const {
    // The delegate works with CustListModel alone: under another model, or for a row without a
    // customer, nothing is painted.
    auto* model = qobject_cast<const CustListModel*>(index.model());
    const Customer* c = model ? model->customer(index.row()) : nullptr;
    if (!c) return;
    // The save and restore here enclose both layouts. paintDesk may return early, and the painter
    // is still put back for the next row.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (desk_) paintDesk(p, opt, *c, index.row());
    else paintPhone(p, opt, *c, index.row(), model->rowCount());
    p->restore();
}

void CustRowDelegate::paintPhone(QPainter* p, const QStyleOptionViewItem& opt, const Customer& c, int row, int count) const {
    const AppTokens& t = tk(opt.widget);
    const QRectF card(opt.rect);
    // One card for all rows: the first has its top corners rounded, the last its bottom ones.
    const qreal r = 20;
    const bool first = row == 0, last = row == count - 1;
    // A first or last row starts as a rectangle with all four corners rounded. Rectangles over its
    // upper or lower half then square the corners that touch a neighbour: the first row gets the
    // lower one, the last the upper one, a middle row both, and a single row none. The winding
    // fill and simplified() merge them into one outline.
    QPainterPath cell;
    cell.setFillRule(Qt::WindingFill);
    cell.addRoundedRect(card, (first || last) ? r : 0, (first || last) ? r : 0);
    if (!first) cell.addRect(card.adjusted(0, 0, 0, -card.height() / 2));
    if (!last) cell.addRect(card.adjusted(0, card.height() / 2, 0, 0));
    p->fillPath(cell.simplified(), t.surface);
    // The divider lies on the top edge of each row but the first. It starts at 70 pixels, which is
    // where the name begins: 14 of margin, 44 of avatar and 12 of gap.
    if (!first) {
        p->setPen(QPen(t.line, 1));
        p->drawLine(QPointF(card.left() + 70, card.top() + 0.5), QPointF(card.right() - 14, card.top() + 0.5));
    }
    // Avatar.
    const QRectF av(card.left() + 14, card.center().y() - 22, 44, 44);
    p->setBrush(t.surface2);
    p->setPen(QPen(t.line, 1));
    p->drawEllipse(av.adjusted(0.5, 0.5, -0.5, -0.5));
    p->setFont(DsType::font(0.34 * 44, 700));
    p->setPen(t.text);
    p->drawText(av, Qt::AlignCenter, ds_bits::initialsOf(c.s("name")));
    if (const auto tr = c.trust()) {
        const qreal d = InitialsAvatar::dotSizeFor(44);
        // The dot sits on the avatar's lower right corner and sticks out by one pixel on both
        // sides.
        const QRectF dot(av.right() + 1 - d, av.bottom() + 1 - d, d, d);
        // Five rows must agree with the pulse loop in buildPhone, which looks for dots in the
        // first five rows and repaints just those.
        const bool pulse = row < 5;
        p->save();
        // With the origin moved to the dot's centre, the scaling grows and shrinks it in place.
        // The inner save and restore keep scale and opacity away from the texts painted next.
        p->translate(dot.center());
        if (pulse) {
            p->scale(pulseScale_, pulseScale_);
            p->setOpacity(pulseOpacity_);
        }
        const QRectF local(-d / 2, -d / 2, d, d);
        p->setPen(Qt::NoPen);
        p->setBrush(t.surface);
        // The full circle in the surface colour makes a rim of 3 pixels that parts the coloured
        // dot from the avatar.
        p->drawEllipse(local);
        p->setBrush(t.tone(trust::trustTone(tr->level())).fg);
        p->drawEllipse(local.adjusted(3, 3, -3, -3));
        p->restore();
    }
    // Amount at the end.
    const QString amount = i18n::group(c.n("balance"));
    const QFont amountF = DsType::font(15, 700, true);
    // The amount takes the width it needs, up to 40 percent of the card: at most 144 pixels of
    // 360. A longer figure is cut on its left, which leaves the last digits standing.
    const qreal aw = qMin(card.width() * 0.4, QFontMetricsF(amountF).horizontalAdvance(amount) + 2);
    const QRectF ar(card.right() - 14 - aw, card.top(), aw, card.height());
    p->setFont(amountF);
    p->setPen(custAmountColor(t, c, t.okStrong));
    p->drawText(ar, Qt::AlignRight | Qt::AlignVCenter, QFontMetricsF(amountF).elidedText(amount, Qt::ElideLeft, aw));
    // Name over the note.
    const qreal left = av.right() + 12;
    // The name gets what the amount leaves. On a card 360 wide with an amount of 80, the amount
    // starts at 266 and the name has 266 - 10 - 70 = 186 pixels. The amount must therefore be
    // measured first.
    const qreal w = ar.left() - 10 - left;
    const QFont nameF = DsType::font(15, 600), noteF = DsType::font(13, 400);
    p->setFont(nameF);
    p->setPen(t.text);
    p->drawText(QRectF(left, card.center().y() - 21, w, 21), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetricsF(nameF).elidedText(c.s("name"), Qt::ElideRight, w));
    const CustomersScreen::Toned note = CustomersScreen::_note(c);
    p->setFont(noteF);
    p->setPen(custToken(t, note.color));
    p->drawText(QRectF(left, card.center().y() + 1, w, 19), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetricsF(noteF).elidedText(note.text, Qt::ElideRight, w));
}

void CustRowDelegate::paintDesk(QPainter* p, const QStyleOptionViewItem& opt, const Customer& c, int row) const {
    const AppTokens& t = tk(opt.widget);
    const QRectF rowR(opt.rect);
    // The highlight follows the customer shown in the side panel, as the state reports it. It
    // takes the place of the stripe that odd rows otherwise get.
    const auto panelId = state_->panelCustomerId();
    const bool selected = panelId && *panelId == c.id();
    if (selected) {
        p->fillRect(rowR, t.accentSoft);
        p->fillRect(QRectF(rowR.left(), rowR.top(), 3, rowR.height()), t.accent);
    } else if (row % 2 == 1) {
        p->fillRect(rowR, t.surface2);
    }
    const Columns cols = columns(rowR);
    const QRectF in = rowR.adjusted(cols.name - rowR.left(), 0, -16, 0);
    const qreal lastL = cols.last, dueL = cols.due, debtL = cols.debt;
    const qreal kDueW = cols.dueW, kDebtW = cols.debtW;

    // Customer cell.
    const ToneColors tone = t.tone(CustomersScreen::_avTone(c));
    // The square is 34 wide and the name starts 12 after it. Those 46 pixels are also counted in
    // columns(), so the numbers have to change together.
    const QRectF sq(in.left(), rowR.center().y() - 17, 34, 34);
    p->setPen(Qt::NoPen);
    p->setBrush(tone.soft);
    p->drawRoundedRect(sq, theme::radius::lg, theme::radius::lg);
    p->setFont(DsType::font(13, 700));
    p->setPen(tone.strong);
    p->drawText(sq, Qt::AlignCenter, ds_bits::initialsOf(c.s("name")));
    // Held at zero or more, because in a very narrow table the debt column can come closer than
    // the name's start.
    const qreal nl = sq.right() + 12, nw = qMax(0.0, debtL - 12 - nl);
    const QFont nameF = DsType::font(14, 600), subF = DsType::font(12, 400);
    p->setFont(nameF);
    p->setPen(t.text);
    p->drawText(QRectF(nl, rowR.center().y() - 19, nw, 19), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetricsF(nameF).elidedText(c.s("name"), Qt::ElideRight, nw));
    const QString phone = c.s("phone");
    p->setFont(subF);
    // A missing phone is written out in the bad colour, so that it stands out from real numbers,
    // which are muted.
    p->setPen(phone.isEmpty() ? t.badStrong : t.muted);
    const QString sub = phone.isEmpty() ? i18n::t(QStringLiteral("noPhone")) : format::formatPhoneSoft(phone);
    p->drawText(QRectF(nl, rowR.center().y() + 1, nw, 17), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetricsF(subF).elidedText(sub, Qt::ElideRight, nw));

    // Debt cell.
    const QString debt = CustomersScreen::debtor(c) ? i18n::group(c.n("balance")) : QStringLiteral("—");
    const QFont debtF = DsType::font(14, 700, true);
    p->setFont(debtF);
    p->setPen(custAmountColor(t, c, t.muted));
    p->drawText(QRectF(debtL, rowR.top(), kDebtW, rowR.height()), Qt::AlignRight | Qt::AlignVCenter,
                QFontMetricsF(debtF).elidedText(debt, Qt::ElideLeft, kDebtW));

    // Due pill.
    const CustomersScreen::Toned due = CustomersScreen::_due(c);
    const ToneColors dt = t.tone(due.color);
    // A narrowed column gives a long state ("Просрочено 5 дн.") a smaller step, then two lines in a taller pill.
    const text_fit::Fit dueFit = text_fit::fit(due.text, kDueW - 32, 12, 600, 11);
    // The pill is as wide as its longest line plus 32 pixels, 22 on the left for the dot and 10 on
    // the right, and one more against rounding. It does not grow past its column; in a column of
    // 110 the text has 78 to fit into.
    qreal dueTextW = 0;
    for (const QString& l : dueFit.lines) dueTextW = std::max(dueTextW, QFontMetricsF(dueFit.font).horizontalAdvance(l));
    const qreal pw = qMin<qreal>(kDueW, dueTextW + 32 + 1);
    // One line gets a height of 24. Two lines get their own height plus 6, but at least 6 pixels
    // of the row stay free, so pills of neighbouring rows do not touch.
    const qreal ph = dueFit.lines.size() > 1 ? std::min<qreal>(rowR.height() - 6, text_fit::linesHeight(dueFit) + 6) : 24;
    const QRectF pill(dueL, rowR.center().y() - ph / 2, pw, ph);
    p->setPen(Qt::NoPen);
    p->setBrush(dt.soft);
    p->drawRoundedRect(pill, theme::radius::xl, theme::radius::xl);
    p->setBrush(dt.fg);
    p->drawEllipse(QRectF(pill.left() + 10, pill.center().y() - 3, 6, 6));
    p->setPen(dt.strong);
    text_fit::draw(*p, pill.adjusted(22, 0, -10, 0), dueFit, Qt::AlignLeft | Qt::AlignVCenter);

    // Last purchase.
    if (cols.lastW <= 0) return;
    const QString last = c.s("last_activity");
    p->setFont(DsType::font(13, 400, true));
    p->setPen(t.muted);
    p->drawText(QRectF(lastL, rowR.top(), kLastW, rowR.height()), Qt::AlignRight | Qt::AlignVCenter,
                last.isEmpty() ? QStringLiteral("—") : format::fmtDay(last));
}

// Places the columns from the right edge leftwards and gives the rest to the name, which should
// have 140 pixels. If it has less, room is taken in a fixed order: the last-purchase column is
// dropped if the pill alone cannot give enough, then the pill shrinks, then the amount column.
// Header and rows both call this, so the result must depend on the row's rectangle alone.
CustRowDelegate::Columns CustRowDelegate::columns(const QRectF& row) {
    // The 3-pixel inset of unselected rows is the selected row's stripe: the content stays put.
    Columns c;
    c.name = row.left() + 3 + 16;
    // The room counted below takes off the three columns, 36 for three gaps of 12, and 46 for the
    // avatar square and the gap after it.
    const qreal right = row.right() - 16;
    // A narrow desk gives the name room from the due pill, down to 110 pixels for the pill,
    // and then the last purchase's column: the name is what a row is looked up by.
    qreal nameRoom = right - c.name - (kDebtW + kDueW + kLastW + 36) - 46;
    // Tests whether the name would still miss 140 with the pill at its narrowest. If so, the last
    // column goes and gives its width and the gap beside it to the name.
    if (nameRoom + (kDueW - 110) < 140) {
        c.lastW = 0;
        nameRoom += kLastW + 12;
    }
    // The pill gives exactly what is missing: with 100 pixels for the name it becomes 40 narrower,
    // unless that would take it under 110.
    c.dueW = nameRoom >= 140 ? kDueW : qMax<qreal>(110, kDueW - (140 - nameRoom));
    // Still short: the amount column is wider than its figures need.
    const qreal shortBy = 140 - (nameRoom + (kDueW - c.dueW));
    // The amount column pays what is still short and stops at 100, so in a very narrow row the
    // name can end up with less than 140.
    if (shortBy > 0) c.debtW = qMax<qreal>(100, kDebtW - shortBy);
    // When the last column is gone its position is set 12 past the right edge. The gap subtracted
    // on the next line cancels this, and the pill ends flush with the edge.
    c.last = c.lastW > 0 ? right - c.lastW : right + 12;
    c.due = c.last - 12 - c.dueW;
    c.debt = c.due - 12 - c.debtW;
    return c;
}

// ---- list view ------------------------------------------------------------------------------

CustListView::CustListView(CustomersScreen* screen, bool desk, QWidget* parent)
    : PaintedListView({.verticalBar = desk ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff}, parent), screen_(screen),
      desk_(desk), model_(new CustListModel(this)), delegate_(new CustRowDelegate(screen->state(), desk, this)) {
    // Model and delegate are children of the view, so they are destroyed with it at the next
    // rebuild.
    setModel(model_);
    setItemDelegate(delegate_);
    // The desk table scrolls by itself and gets its own pull to refresh. The phone list does not
    // scroll, and buildPhone attaches the gesture to the page around it.
    if (desk)
        new PullToRefresh(this, [screen] { async::detach(screen->_load(), QStringLiteral("customers refresh")); });
    setCursor(Qt::PointingHandCursor);
    // The tour's tap acts on the first row; with an empty list clickRow finds no customer and does
    // nothing.
    TourTarget::attach(this, QStringLiteral("customers-list-item"), {.onTap = [this] { clickRow(0); }});
}

// Makes the phone list as tall as all its rows, so the page scrolls and not the list. Call it
// after setRows, since it reads the row count. An empty list is hidden and leaves the place to the
// empty view.
void CustListView::fitRows() {
    const int n = model_->rowCount();
    setFixedHeight(n * CustRowDelegate::kPhoneRow);
    setVisible(n > 0);
}

// On the desk a click picks the customer for the side panel; on the phone it opens the customer.
void CustListView::clickRow(int row) {
    const Customer* c = model_->customer(row);
    if (!c) return;
    if (desk_) screen_->state()->select(c->id());
    else async::detach(screen_->_open(c->id()), QStringLiteral("open customer"));
}

// Opens the customer from the desk table. Qt delivers a release before and after the double-click
// event, so the same row also passes through clickRow.
void CustListView::doubleClickRow(int row) {
    const Customer* c = model_->customer(row);
    if (!c) return;
    async::detach(screen_->_open(c->id()), QStringLiteral("open customer"));
}

void CustListView::mouseReleaseEvent(QMouseEvent* e) {
    const QModelIndex idx = indexAt(e->position().toPoint());
    // A left release over a row is handled here in full and does not reach QListView, so the
    // view's own clicked signal is not sent for it. Other buttons and empty space keep the
    // standard handling.
    if (e->button() == Qt::LeftButton && idx.isValid()) {
        e->accept();
        clickRow(idx.row());
        return;
    }
    QListView::mouseReleaseEvent(e);
}

void CustListView::mouseDoubleClickEvent(QMouseEvent* e) {
    const QModelIndex idx = indexAt(e->position().toPoint());
    // Limited to the desk, because on the phone a single tap already opens the customer.
    if (desk_ && e->button() == Qt::LeftButton && idx.isValid()) {
        e->accept();
        doubleClickRow(idx.row());
        return;
    }
    QListView::mouseDoubleClickEvent(e);
}

void CustListView::wheelEvent(QWheelEvent* e) {
    if (!desk_) {
        // The page around the phone list scrolls.
        e->ignore();
        return;
    }
    QListView::wheelEvent(e);
}

// ---- rules ----------------------------------------------------------------------------------

CustomersScreen::Summary CustomersScreen::summaryOf(const QList<Customer>& all) {
    // Adds up debtors alone. The overdue sum is taken from customers who passed the debtor test,
    // so it is a part of the total. The share is in thousandths: 200000 overdue of 800000 gives
    // 250. With a total of zero the share is 0 and no division is made.
    Summary s;
    for (const Customer& c : all) {
        if (!debtor(c)) continue;
        ++s.debtors;
        s.total += c.n("balance");
        if (_overdue(c)) s.overdueSum += c.n("balance");
    }
    // std::round is half away from zero.
    s.share = s.total > 0 ? int(std::round(s.overdueSum / s.total * 1000)) : 0;
    return s;
}

// The first case that fits wins. A debtor 3 days late reads "3 kun kechikdi" in badStrong, and a
// debtor without late days is an active debt. A balance of exactly zero counts as paid if there
// has been some activity; otherwise the phone is shown, or its absence.
CustomersScreen::Toned CustomersScreen::_note(const Customer& c) {
    const int64_t days = overdueDays(c);
    if (debtor(c) && days > 0)
        return {i18n::tx(QString::number(days) + QStringLiteral(" kun kechikdi"),
                         QStringLiteral("Просрочено на ") + QString::number(days) + QStringLiteral(" дн.")),
                QStringLiteral("badStrong")};
    if (debtor(c)) return {custTx("Faol qarz", "Активный долг"), QStringLiteral("muted")};
    if (c.n("balance") == 0 && !c.s("last_activity").isEmpty()) return {i18n::t(QStringLiteral("statusPaid")), QStringLiteral("okStrong")};
    const QString phone = c.s("phone");
    if (!phone.isEmpty()) return {format::formatPhoneSoft(phone), QStringLiteral("muted")};
    return {i18n::t(QStringLiteral("noPhone")), QStringLiteral("badStrong")};
}

// The desk's counterpart of _note; its second value is a tone for the pill and not a colour token.
// Fewer than one late day still counts as an active debt, and 5 days give "Kechikdi · 5 kun" in
// the bad tone.
CustomersScreen::Toned CustomersScreen::_due(const Customer& c) {
    if (c.n("balance") <= 0) return {custTx("Qarz yo‘q", "Нет долга"), QStringLiteral("ok")};
    const int64_t days = overdueDays(c);
    if (days < 1) return {custTx("Faol qarz", "Активный долг"), QStringLiteral("accent")};
    return {i18n::tx(QStringLiteral("Kechikdi · ") + QString::number(days) + QStringLiteral(" kun"),
                     QStringLiteral("Просрочено · ") + QString::number(days) + QStringLiteral(" дн.")),
            QStringLiteral("bad")};
}

// Overdue goes before trust, and trust before the id. The id decides just for customers who have
// neither, so their tone stays the same from one painting to the next.
QString CustomersScreen::_avTone(const Customer& c) {
    if (_overdue(c)) return QStringLiteral("bad");
    if (const auto tr = c.trust()) return trust::trustTone(tr->level());
    static const QString tones[] = {QStringLiteral("accent"), QStringLiteral("ok"), QStringLiteral("warn")};
    // Subtracting as unsigned also works for the smallest 64-bit number, whose negation would
    // overflow as a signed one. An id of -7 counts as 7, and 7 % 3 = 1 picks "ok".
    const int64_t id = c.id();
    // A negative temporary id counts by its absolute value.
    const uint64_t mag = id < 0 ? uint64_t(0) - uint64_t(id) : uint64_t(id);
    return tones[mag % 3];
}

QString CustomersScreen::_filterLabel(Filter f) {
    switch (f) {
    case Filter::all: return i18n::t(QStringLiteral("filterAll"));
    case Filter::overdue: return custTx("Kechikkan", "Просрочено");
    case Filter::active: return custTx("Faol", "Активные");
    case Filter::paid: return custTx("To‘langan", "Оплачено");
    }
    return {};
}

// The desk words the same filters differently: "active" is called debtors here. The toolbar offers
// all, active and overdue; paid has a text although it gets no chip there.
QString CustomersScreen::_pcFilterLabel(Filter f) {
    switch (f) {
    case Filter::all: return custTx("Hammasi", "Все");
    case Filter::active: return custTx("Qarzdorlar", "Должники");
    case Filter::overdue: return custTx("Muddati o‘tgan", "Просрочено");
    case Filter::paid: return custTx("To‘langan", "Оплачено");
    }
    return {};
}

// ---- screen ---------------------------------------------------------------------------------

CustomersScreen::CustomersScreen(const QString& key, QWidget* parent) : CustomersScreen(key, Opts{}, parent) {}

CustomersScreen::CustomersScreen(const QString& key, Opts opts, QWidget* parent)
    : QWidget(parent), key_(key), state_(new CustomersState(this)) {
    setObjectName(QStringLiteral("customersScreen"));
    setProperty("bodyKey", key);
    lay_ = new QVBoxLayout(this);
    lay_->setContentsMargins(0, 0, 0, 0);
    // Made once and moved from body to body, so the typed text and the connection to the state
    // survive a rebuild. It stays hidden until a layout takes it.
    search_ = new SearchField({.hint = custTx("Ism yoki telefon", "Имя или телефон")});
    search_->setParent(this);
    search_->hide();
    // Every change of the text, typed or set, is the state's query.
    connect(search_->edit(), &QLineEdit::textChanged, state_, &CustomersState::setQuery);
    TourTarget::attach(search_, QStringLiteral("customers-search"),
                         {.controller = search_->edit(), .onChanged = [this](const QString& text) { state_->setQuery(text); }});
    connect(state_, &CustomersState::changed, this, &CustomersScreen::rebuild);
    connect(state_, &CustomersState::selectionChanged, this, &CustomersScreen::showSelection);
    connect(state_, &CustomersState::remindBusyChanged, this, [this](bool busy) {
        // Looked up by name at each change, because a rebuild makes a new button. The phone layout
        // has none, and then nothing happens.
        if (auto* b = findChild<DsButton*>(QStringLiteral("cust-remind-all"))) b->setLoading(busy);
    });
    connect(state_, &CustomersState::loaded, this, &CustomersScreen::setDeskTitleSoon);
    connect(state_, &CustomersState::loadFailed, this, [](std::exception_ptr e) { toast::loadFailed(e); });
    desk_ = deskWidth(width());
    // The first body is built before the load starts, so the screen is not empty while it waits.
    rebuild();
    if (opts.autoLoad) start(_load(), "customers load");
}

CustomersScreen::~CustomersScreen() = default;

void CustomersScreen::start(QCoro::Task<void>&& t, const char* what) { async::detach(std::move(t), QString::fromLatin1(what)); }

// The width may have changed since the body was built, so the layout is checked once more on
// showing.
void CustomersScreen::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (deskWidth(width()) != desk_ || (desk_ && narrowDesk(width()) != narrow_)) rebuild();
}

// Rebuilds only when the width crosses the border between phone and desk, or between a narrow and
// a wide desk. Within one kind the layouts follow the size by themselves, and focus, scroll and
// open widgets are left alone.
void CustomersScreen::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (deskWidth(width()) != desk_ || (desk_ && narrowDesk(width()) != narrow_)) rebuild();
}

// Composes a subtitle such as "12 mijoz · 3 qarzdor" from all customers, regardless of search and
// filter. Before the first load there is nothing to count and the title is left alone.
void CustomersScreen::setDeskTitleSoon() {
    const auto& customers = state_->customers();
    if (!customers) return;
    int debtors = 0;
    for (const Customer& c : *customers) debtors += debtor(c) ? 1 : 0;
    const QString sub = custCount(int(customers->size()), "mijoz", "клиент|клиента|клиентов") + QStringLiteral(" · ") +
                        custCount(debtors, "qarzdor", "должник|должника|должников");
    QPointer<CustomersScreen> self(this);
    // Put off to the next turn of the event loop, then checked: a screen that has been destroyed
    // or hidden by then must not write its title over that of the one in view.
    QTimer::singleShot(0, this, [self, sub] {
        if (!self || !self->isVisible()) return;
        Shell::setDeskTitleFrom(self, custTx("Mijozlar", "Клиенты"), sub);
    });
}

void CustomersScreen::showSelection() {
    // Only the highlight and the panel change: the table keeps its scroll and its pointer.
    if (list_) list_->viewport()->update();
    fillPanel();
}

void CustomersScreen::clearBody() {
    // The search field and a kept side panel outlive the body.
    search_->hide();
    // Taken out of the body before the body is deleted, because a Qt parent destroys its children.
    // The panel below is moved out for the same reason.
    search_->setParent(this);
    if (panel_) {
        panel_->hide();
        panel_->setParent(this);
    }
    // These point into the old body, which lives on until deleteLater runs; clearing them keeps
    // later calls off the outgoing widgets.
    list_ = nullptr;
    phoneScroll_ = nullptr;
    pulse_ = nullptr;
    if (body_) {
        body_->hide();
        lay_->removeWidget(body_);
        body_->deleteLater();
        body_ = nullptr;
    }
}

// Replaces the whole body by the one that fits the state and the width: an error with retry, a
// loading view, or the desk or phone list. What the user would miss is read first and put back
// afterwards: the focus of the search field and the scroll position.
void CustomersScreen::rebuild() {
    ++rebuilds_;
    // Both values must be read before clearBody, which hides the search field, costing it the
    // focus, and forgets the scroll area.
    const bool hadFocus = search_->edit()->hasFocus();
    const int scrollY = phoneScroll_ ? phoneScroll_->verticalScrollBar()->value() : 0;
    const bool wasDesk = desk_;
    desk_ = deskWidth(width());
    narrow_ = desk_ && narrowDesk(width());
    clearBody();
    // The phone has no side panel, so a kept one is dropped when the desk layout is left.
    if (!desk_ && panel_) {
        panel_->deleteLater();
        panel_ = nullptr;
    }
    // An error takes the body only while there are no customers. If a later load fails the list
    // stays, and the loadFailed signal brings a toast.
    if (!state_->customers() && state_->error()) {
        QPointer<CustomersState> st(state_);
        body_ = new ErrorView(state_->error(), [this, st] {
            if (st) start(st->retry(), "customers retry");
        });
    } else if (!state_->customers()) {
        body_ = new LoadingView(4);
    } else {
        // Two lists go along: the searched rows serve the chips' counts, and the shown ones,
        // narrowed by the filter as well, fill the list.
        const QList<Customer> searched = state_->searchedRows();
        body_ = desk_ ? buildDesk(searched, state_->shownRows(false)) : buildPhone(searched, state_->shownRows(false));
    }
    lay_->addWidget(body_);
    body_->show();
    // The field is hidden under the error and loading views, and then it cannot take the focus
    // back.
    if (hadFocus && search_->isVisible()) search_->edit()->setFocus(Qt::OtherFocusReason);
    // The position is kept only within the same layout, since a phone offset means nothing on the
    // desk. It is set one event turn later, when the new page has been laid out and its scroll bar
    // has a range; before that the value would be clipped.
    if (phoneScroll_ && wasDesk == desk_) {
        QPointer<QScrollArea> sc(phoneScroll_);
        QTimer::singleShot(0, sc, [sc, scrollY] {
            if (sc) sc->verticalScrollBar()->setValue(scrollY);
        });
    }
    emit rebuilt();
}

QWidget* CustomersScreen::emptyView() {
    QWidget* action = nullptr;
    // The add button is offered when there are no customers at all. If a search or a filter left
    // the list empty, the message stands alone.
    if (state_->customers() && state_->customers()->isEmpty()) {
        auto* b = new DsButton(i18n::t(QStringLiteral("addCustomer")), [this] { start(_addCustomer(), "add customer"); });
        b->setIcon(QStringLiteral("add"));
        b->setObjectName(QStringLiteral("cust-empty-add"));
        action = b;
    }
    auto* e = new EmptyState(QStringLiteral("people"), i18n::t(QStringLiteral("noCustomers")), {}, action);
    TourTarget::attach(e, QStringLiteral("customers-empty"));
    return e;
}

QWidget* CustomersScreen::summaryCard() {
    const AppTokens& t = tk(this);
    // Counts all customers and not the searched ones, so the total does not move while the user
    // types. The customers are read without a check: this is called from buildPhone, which runs
    // when they are loaded.
    const Summary s = summaryOf(*state_->customers());
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::sm);
    auto* first = custLabel(custTx("Sizga qarzdor", "Вам должны") + QStringLiteral(" · ") + custCount(s.debtors, "mijoz", "клиент|клиента|клиентов"),
                            13, 500, t.muted);
    first->setObjectName(QStringLiteral("cust-sum-line"));
    col->addWidget(first);
    auto* row = new QHBoxLayout;
    row->setSpacing(theme::space::xs);
    auto* figure = new CustFitFigure(i18n::group(s.total), DsType::big(30, t.text));
    row->addWidget(new Pop(figure, 6000ms), 0, Qt::AlignBottom);
    auto* cur = custLabel(i18n::t(QStringLiteral("currency")), 14, 600, t.muted);
    row->addWidget(cur, 0, Qt::AlignBottom);
    row->addStretch(1);
    col->addLayout(row);
    // Without a debt there is nothing to divide, so the bar is left out, and the overdue line
    // below appears only when its sum is above zero.
    if (s.total > 0) col->addWidget(new CustShareBar(s.share));
    if (s.overdueSum > 0) {
        auto* line = new QHBoxLayout;
        line->setSpacing(theme::space::sm);
        line->addWidget(new PulseDot(t.bad, 8, 1800ms), 0, Qt::AlignVCenter);
        line->addWidget(custLabel(custTx("Kechikkan", "Просрочено"), 13, 500, t.muted));
        auto* sum = custLabel(ds_bits::shortSum(s.overdueSum), 13, 700, t.badStrong);
        sum->setObjectName(QStringLiteral("cust-sum-overdue"));
        line->addWidget(sum);
        line->addStretch(1);
        col->addLayout(line);
    }
    auto* card = new DsCard(box);
    card->setObjectName(QStringLiteral("cust-summary"));
    card->setShadow(true);
    return card;
}

QWidget* CustomersScreen::chips(const QList<Customer>& searched) {
    QList<QWidget*> list;
    for (Filter f : {Filter::all, Filter::overdue, Filter::active, Filter::paid}) {
        int n = 0;
        // The count is taken from the searched rows before the filter is applied, so each chip
        // tells how many rows a tap on it would bring under the present search.
        for (const Customer& c : searched) n += _passes(c, f) ? 1 : 0;
        const bool selected = f == state_->filter();
        auto* chip = new CountChip(_filterLabel(f), n, selected, [this, f] { state_->setFilter(f); });
        chip->setObjectName(QStringLiteral("cust-chip-%1").arg(int(f)));
        chip->setProperty("selected", selected);
        list << chip;
    }
    return new DsChipRow(list);
}

// Lays summary, search, chips and list in one scrolling page. The list is given its full height
// and the page does the scrolling.
QWidget* CustomersScreen::buildPhone(const QList<Customer>& searched, const QList<Customer>& shown) {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("cust-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    phoneScroll_ = scroll;

    auto* column = new QWidget;
    column->setAttribute(Qt::WA_TranslucentBackground, false);
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(theme::space::xl, theme::space::sm, theme::space::xl, theme::space::page);
    col->setSpacing(theme::space::base);
    col->addWidget(summaryCard());
    search_->setParent(column);
    // The desk's fixed width does not follow it here.
    search_->setMinimumWidth(0);
    search_->setMaximumWidth(QWIDGETSIZE_MAX);
    col->addWidget(search_);
    search_->show();
    col->addWidget(chips(searched));
    if (shown.isEmpty()) col->addWidget(emptyView());
    // The list is made even when there are no rows; fitRows then hides it beneath the empty view.
    list_ = new CustListView(this, false, column);
    list_->rows()->setRows(shown);
    list_->fitRows();
    col->addWidget(list_);
    col->addStretch(1);

    // The status dots of the first five rows pulse together.
    bool dots = false;
    // Without a trust level in the first five rows there is no dot to animate, and the loop is not
    // started.
    for (int i = 0; i < qMin(5, int(shown.size())); ++i) dots = dots || shown[i].trust().has_value();
    if (dots) {
        const KfSpec& spec = customer_motion::a2Pulse();
        QPointer<CustListView> view(list_);
        // The loop is a child of the list and ends with it. The spec is captured by reference, so
        // a2Pulse() has to return one that outlives the loop.
        pulse_ = new anim::Loop(list_, 3000ms, [view, &spec](double t) {
            if (!view) return;
            const KfFrame f = spec.at(t);
            view->rowDelegate()->setPulse(f.scaleX, f.opacity);
            // Repaints just the avatar strip of the first five rows, 70 pixels wide, and spares
            // the names and amounts on each tick.
            view->viewport()->update(QRect(0, 0, 70, 5 * CustRowDelegate::kPhoneRow));
        });
    }

    auto* host = new QWidget;
    auto* hl = new QVBoxLayout(host);
    hl->setContentsMargins(0, 0, 0, 0);
    // Keeps the column at 860 pixels at most; the stretch below holds it at the top when the page
    // is short.
    hl->addWidget(new Constrained(column, 860));
    hl->addStretch(1);
    scroll->setWidget(host);

    new PullToRefresh(scroll, [this] { start(_load(), "customers refresh"); });
    return scroll;
}

// One pass over all customers, untouched by search and filter, fills the four tiles. A customer is
// either a debtor or clear, so these two counts add up to the total number.
QWidget* CustomersScreen::deskTiles() {
    const QList<Customer>& all = *state_->customers();
    int debtors = 0, overdue = 0, clear = 0;
    double total = 0, overdueSum = 0;
    for (const Customer& c : all) {
        if (debtor(c)) {
            ++debtors;
            total += c.n("balance");
        } else {
            ++clear;
        }
        if (_overdue(c)) {
            ++overdue;
            overdueSum += c.n("balance");
        }
    }
    const QString currency = i18n::t(QStringLiteral("currency"));
    auto* row = new QWidget;
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(theme::space::base);
    auto add = [&](const char* name, const QString& icon, const QString& tone, const QString& label, const QString& value,
                   const QString& note) {
        auto* tile = new StatTile(icon, tone, label, value, note, row);
        tile->setObjectName(QString::fromLatin1(name));
        // Value and note are also stored as dynamic properties, next to the object name, so a
        // tile's texts can be read from outside without knowing its inner labels.
        tile->setProperty("value", value);
        tile->setProperty("note", note);
        l->addWidget(tile, 1);
    };
    add("cust-tile-customers", QStringLiteral("people"), QStringLiteral("accent"), custTx("Mijozlar", "Клиенты"),
        custCount(int(all.size()), "ta", ""), custCount(debtors, "tasida qarz bor", "с долгом"));
    add("cust-tile-debt", QStringLiteral("receipt_long"), QStringLiteral("bad"), custTx("Jami qarz", "Всего долг"),
        i18n::group(total) + QLatin1Char(' ') + currency, custCount(debtors, "qarzdor", "должник|должника|должников"));
    add("cust-tile-overdue", QStringLiteral("schedule"), QStringLiteral("warn"), custTx("Muddati o‘tgan", "Просрочено"),
        custCount(overdue, "ta", ""), i18n::group(overdueSum) + QLatin1Char(' ') + currency);
    add("cust-tile-clear", QStringLiteral("trending_up"), QStringLiteral("ok"), custTx("Qarzsiz", "Без долга"),
        custCount(clear, "ta", ""), custTx("to‘liq to‘lagan", "полностью оплатили"));
    return row;
}

QWidget* CustomersScreen::deskToolbar(const QList<Customer>& searched) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("cust-toolbar"));
    // A narrow desk has no room for the chips, the search and both buttons in one row:
    // the search and the buttons go first, the chips under them.
    const bool narrow = narrowDesk(width());
    auto* rows = new QVBoxLayout(row);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(theme::space::md);
    auto* l = new QHBoxLayout;
    l->setSpacing(theme::space::sm);
    // On a wide desk the chips share the first row, and chipRow is that same layout. On a narrow
    // one it is a layout of its own, which belongs to nobody until it is added below the first row
    // at the end.
    auto* chipRow = narrow ? new QHBoxLayout : l;
    chipRow->setSpacing(theme::space::sm);
    // The marked chip comes from the desk's reading of the filter, which can differ from the
    // stored one, because "paid" has no chip here.
    const Filter inUse = state_->deskFilter();
    for (Filter f : {Filter::all, Filter::active, Filter::overdue}) {
        int n = 0;
        for (const Customer& c : searched) n += _passes(c, f) ? 1 : 0;
        auto* chip = new CustPcChip(_pcFilterLabel(f), n, f == inUse, [this, f] { state_->setFilter(f); });
        chip->setObjectName(QStringLiteral("cust-pc-chip-%1").arg(int(f)));
        chipRow->addWidget(chip, 0, Qt::AlignVCenter);
    }
    search_->setParent(row);
    if (narrow) {
        chipRow->addStretch(1);
        // Both limits are set, because the wide layout fixes the field at 240 through minimum and
        // maximum, and the same field is used again here.
        search_->setMinimumWidth(200);
        search_->setMaximumWidth(QWIDGETSIZE_MAX);
        l->addWidget(search_, 1, Qt::AlignVCenter);
    } else {
        l->addStretch(1);
        search_->setFixedWidth(240);
        l->addWidget(search_, 0, Qt::AlignVCenter);
    }
    search_->show();

    auto* remind = new DsButton(custTx("Hammaga eslatma", "Напомнить всем"), [this] { start(state_->remindAll(), "remind all"); },
                                DsButtonKind::outline);
    remind->setObjectName(QStringLiteral("cust-remind-all"));
    remind->setIcon(QStringLiteral("send"));
    remind->setButtonHeight(44);
    // Shows the state's present value at building time; later changes reach the button through
    // remindBusyChanged and its object name.
    remind->setLoading(state_->remindBusy());
    l->addWidget(remind, 0, Qt::AlignVCenter);

    auto* add = new DsButton(custTx("Mijoz qo‘shish", "Добавить клиента"), [this] { start(_addCustomer(), "add customer"); });
    add->setIcon(QStringLiteral("add"));
    add->setButtonHeight(44);
    TourTarget::attach(add, QStringLiteral("customers-add"), {.onTap = [this] { start(_addCustomer(), "add customer"); }});
    l->addWidget(add, 0, Qt::AlignVCenter);
    rows->addLayout(l);
    if (narrow) rows->addLayout(chipRow);
    return row;
}

QWidget* CustomersScreen::tableCard(const QList<Customer>& listed) {
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* head = new CustTableHead({custTx("Mijoz", "Клиент"),
                                    custTx("Qarz", "Долг") + QStringLiteral(", ") + i18n::t(QStringLiteral("currency")),
                                    custTx("Muddati", "Срок"), custTx("Oxirgi xarid", "Посл. покупка")});
    col->addWidget(head);
    // With no rows the empty view stands under the header and list_ stays null, which
    // showSelection allows for.
    if (listed.isEmpty()) {
        col->addWidget(emptyView());
        col->addStretch(1);
    } else {
        list_ = new CustListView(this, true, box);
        list_->rows()->setRows(listed);
        col->addWidget(list_, 1);
    }
    auto* card = new DsCard(box);
    card->setObjectName(QStringLiteral("cust-table"));
    card->setShadow(true);
    card->setPadding(QMargins(0, 4, 0, 8));
    return card;
}

QWidget* CustomersScreen::sidePanel() {
    const AppTokens& t = tk(this);
    auto* card = new DsCard;
    card->setObjectName(QStringLiteral("cust-panel"));
    card->setShadow(true);
    card->setBorder(t.accentSoft, 2);
    card->setPadding(0);
    // The width is fixed here by the screen's width at building time; crossing the narrow border
    // leads to a rebuild and so to a new width.
    card->setFixedWidth(narrowDesk(width()) ? kNarrowPanelW : kPanelW);
    // Must be set before fillPanel, which returns at once without a card.
    panelCard_ = card;
    fillPanel();
    return card;
}

// Puts into the card either the selected customer's page or a hint to choose one. A page already
// open for the same customer is used again, so a rebuild after a load does not reset what is being
// done in it.
void CustomersScreen::fillPanel() {
    if (!panelCard_) return;
    const AppTokens& t = tk(this);
    const auto id = panelCustomerId();
    // The key, such as "cust-42", is stored on the page as a property and tells whether the kept
    // page belongs to the customer now selected.
    const QString key = id ? QStringLiteral("cust-") + QString::number(*id) : QString();
    QWidget* old = panelCard_->child();
    QWidget* next = nullptr;
    if (id && panel_ && panel_->property("cardKey").toString() == key) {
        next = panel_;
    } else if (id) {
        // Another customer gets a fresh card.
        next = new CustomerDetailPage(*id, true);
        next->setProperty("cardKey", key);
    } else {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("cust-panel-none"));
        auto* col = new QVBoxLayout(box);
        col->addStretch(1);
        auto* icon = new DsIcon(QStringLiteral("person_search"), 40);
        icon->setColor(t.muted);
        col->addWidget(icon, 0, Qt::AlignHCenter);
        auto* l = custLabel(custTx("Mijozni tanlang", "Выберите клиента"), 14, 500, t.muted);
        l->setObjectName(QStringLiteral("cust-panel-hint"));
        l->setAlignment(Qt::AlignCenter);
        col->addWidget(l);
        col->addStretch(1);
        next = box;
    }
    // The right page is already in place, so it is neither hidden nor set again.
    if (old == next) return;
    // A page carried over a rebuild hangs on the screen and not in the new card. If another
    // customer is selected by then, no card would dispose of it, so it is deleted here. A page
    // that is the card's own child is left to setChild.
    if (panel_ && panel_ != next && panel_ != old) panel_->deleteLater();
    if (old) old->hide();
    panelCard_->setChild(next);  // the old child goes
    next->show();
    // Only a customer's page is remembered; the hint is made anew when it is needed.
    panel_ = id ? next : nullptr;
}

QWidget* CustomersScreen::buildDesk(const QList<Customer>& searched, const QList<Customer>& shown) {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("cust-desk"));
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(theme::space::xxl, theme::space::xl, theme::space::xxl, theme::space::xl);
    col->setSpacing(theme::space::lg);
    col->addWidget(deskTiles());
    // The chips count the searched rows; which list the table shows is settled apart from that,
    // just below.
    col->addWidget(deskToolbar(searched));
    // With "paid" (which only the phone offers) the desk lists every searched customer.
    const QList<Customer>& listed = state_->deskFilter() != state_->filter() ? searched : shown;
    auto* rowBox = new QWidget;
    rowBox->setObjectName(QStringLiteral("cust-desk-row"));
    // A short window (900 x 720 under the phone's dock) left the list one row and the card a
    // sliver: the list and the card keep a usable height, and the page scrolls instead.
    rowBox->setMinimumHeight(kDeskRowMinH);
    auto* row = new QHBoxLayout(rowBox);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme::space::xl);
    // The table takes the spare width, while the panel keeps its fixed one.
    row->addWidget(tableCard(listed), 1);
    row->addWidget(sidePanel());
    col->addWidget(rowBox, 1);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("cust-desk-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    // Only the height scrolls: the width follows the window as it did without the scroll,
    // and a shown bar stands in the page's right margin rather than taking the names' room.
    w->setMinimumWidth(1);
    scroll->setWidget(w);
    QPointer<QWidget> page(w);
    // When the page starts to scroll, its right margin shrinks by the width of the bar, though not
    // below zero, and it is restored when the range is empty again. The columns thus stay where
    // they were.
    connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, w, [page, scroll](int, int max) {
        if (!page) return;
        const int bar = max > 0 ? scroll->verticalScrollBar()->sizeHint().width() : 0;
        QMargins m = page->layout()->contentsMargins();
        m.setRight(std::max(0, theme::space::xxl - bar));
        // Set only when it differs, since new margins start another layout pass, which can change
        // the range and call this again.
        if (m != page->layout()->contentsMargins()) page->layout()->setContentsMargins(m);
    });
    // The desk page uses the same member as the phone one, so rebuild keeps its scroll position
    // too.
    phoneScroll_ = scroll;
    return scroll;
}

// Waits for the opened customer to finish and then loads again, because something may have been
// changed there; no result is asked for.
QCoro::Task<void> CustomersScreen::_open(int64_t id) {
    QPointer<CustomersScreen> self(this);
    auto opening = customer_detail::openCustomer(this, id);
    co_await std::move(opening);
    // The screen may have been destroyed during the wait, so it is tested before the load is
    // called on it.
    if (!self) co_return;
    co_await self->_load();
}

QCoro::Task<void> CustomersScreen::_addCustomer() {
    Navigator* nav = Navigator::of(this);
    if (!nav) co_return;
    QPointer<CustomersScreen> self(this);
    const auto saved = co_await nav->pushFor<bool>(new AddCustomerPage, QStringLiteral("addCustomer"));
    // A page closed without an answer counts as not saved, and the list is not loaded again.
    if (!self || !saved.value_or(false)) co_return;
    co_await self->_load();
}

// ---- header actions -------------------------------------------------------------------------

namespace customers_screen {

// Returns new widgets for the caller to place. Their taps hold the context through a guard,
// because it may be gone when they run.
QList<QWidget*> customersHeaderActions(QWidget* context) {
    QList<QWidget*> out;
    QPointer<QWidget> ctx(context);
    // The debt button is made only for a user who has the right to add debts; the add button is
    // there in either case.
    if (Perms::can(QStringLiteral("debt_add"))) {
        auto* pill = new DsButton(custTx("Qarz", "Долг"), [ctx] {
            async::detach(Shell::openAddDebt(ctx), QStringLiteral("open add debt"));
        }, DsButtonKind::secondary);
        pill->setObjectName(QStringLiteral("cust-debt-pill"));
        pill->setIcon(QStringLiteral("menu_book"));
        pill->setButtonHeight(40);
        out << pill;
    }
    // One action for the button and for the tour's tap, so both do the same.
    auto open = [ctx] { async::detach(_openAddCustomer(ctx), QStringLiteral("open add customer")); };
    auto* plus = new DsIconButton(QStringLiteral("add"), open);
    plus->setObjectName(QStringLiteral("customersAdd"));
    plus->setFilled(true);
    plus->setTip(i18n::t(QStringLiteral("addCustomer")));
    auto* ring = new PingRing(plus, {.tone = QStringLiteral("accent"), .spread = 12, .period = 2600ms, .active = true});
    TourTarget::attach(ring, QStringLiteral("customers-add"), {.onTap = open});
    // The ring goes into the list and not the button, since it was given the button as its
    // content.
    out << ring;
    return out;
}

// Opens the add page without a customers screen to lean on. The navigator behind the shared key is
// preferred, and the context's one is the second choice; with neither, nothing is opened.
QCoro::Task<void> _openAddCustomer(QWidget* context) {
    Navigator* nav = toast::navigatorKey().currentState();
    if (!nav) nav = Navigator::of(context);
    if (!nav) co_return;
    const auto saved = co_await nav->pushFor<bool>(new AddCustomerPage, QStringLiteral("addCustomer"));
    // There is no screen at hand to reload, so a save is announced through the session. The
    // context is not touched after the wait, as it may have been destroyed.
    if (saved.value_or(false)) Session::bumpData();
}

} // namespace customers_screen

/*
 * Paints the inbox rows with a delegate instead of building a widget per notification, either as
 * centred cards or as table rows. The view puts its rows into the model, the delegate sizes and
 * draws each one, and only the load-more row carries a real button. What a row shows is computed
 * once and kept by entry index, so the kept values must be dropped whenever the entries change,
 * which setRows does before it fills the model. In the list layout a loop hands the delegate a
 * time and repaints the first entries, from which the wiggle, pulse and ping are derived. Clicks
 * are resolved from the pointer position to a row and passed to the screen. The small widgets at
 * the end share the same tile and text helpers.
 */
#include "screens/notifications/notif_rows.h"

#include "core/async.h"
#include "core/format.h"
#include "core/i18n.h"
#include "screens/notifications/notifications_screen.h"
#include "ui/anim/anim.h"
#include "ui/anim/glow.h"
#include "ui/anim/kf.h"
#include "ui/ds_controls.h"
#include "ui/frames.h"
#include "ui/glyph.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

using notifications_screen::Entry;
using notifications_screen::NotifView;

namespace {

constexpr int kNotifListPad = 16;
// The gaps are part of a row's height, not spacing between rows: sizeHint adds them and the
// painting leaves them blank.
constexpr int kNotifCardGap = 8;
constexpr int kNotifTableGap = 6;
constexpr int kNotifDayH = 34;
constexpr int kNotifTableDayH = 30;
constexpr int kNotifMoreListH = 48;
constexpr int kNotifMoreTableH = 44;

// The wiggle of the glyph tile: still for most of its 5 s, then a short shake.
const anim::Track& notifWiggleTrack() {
    // Positions are fractions of kNotifWiggleMs and values are degrees. The key at 0.72 falls at
    // 3.6 s, the swing to -10 at 3.9 s and the one to 7 at 4.3 s.
    static const anim::Track t{{0, 0}, {0.72, 0}, {0.78, -10}, {0.86, 7}, {0.94, 0}, {1, 0}};
    return t;
}
constexpr double kNotifWiggleMs = 5000;


// Used by both sizeHint and paintCard, so the height reserved for badges and the badges drawn stay
// in step. An empty branch name counts as no branch.
bool notifHasBadges(const NotifView& v) { return (v.branch && !v.branch->isEmpty()) || v.pending; }

void notifTile(QPainter* p, const QRectF& box, const NotifView& v, const AppTokens& t, double turn = 0) {
    const auto [fill, fg] = notifications_screen::toneColors(t, v.tone);
    p->save();
    // Rotates about the tile's centre: the origin is moved there, turned and moved back. Without
    // the two moves the tile would swing around the painter's origin.
    if (turn != 0) {
        p->translate(box.center());
        p->rotate(turn);
        p->translate(-box.center());
    }
    p->setPen(Qt::NoPen);
    p->setBrush(fill);
    p->drawRoundedRect(box, box.width() / 3.0, box.width() / 3.0);
    glyph::paintIcon(*p, box, glyph::glyphIcon(v.glyph), box.width() / 2.0, fg);
    p->restore();
}

// A tone pill; returns its width.
qreal notifBadge(QPainter* p, const QPointF& at, const QString& text, const QString& tone, const AppTokens& t,
                 double opacity = 1) {
    const QFont f = DsType::font(12, 600);
    const QFontMetricsF fm(f);
    // The extra 20 leaves 10 on each side of the centred text, and the corner radius of 11 is half
    // the height of 22, which gives round ends.
    const qreal w = fm.horizontalAdvance(text) + 20;
    const QRectF box(at, QSizeF(w, 22));
    const ToneColors c = t.tone(tone);
    p->save();
    p->setOpacity(opacity);
    p->setPen(Qt::NoPen);
    p->setBrush(c.soft);
    p->drawRoundedRect(box, 11, 11);
    p->setFont(f);
    p->setPen(c.strong);
    p->drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
    p->restore();
    return w;
}

// Draws one line, cut with an ellipsis at the box width. The font and pen stay changed on the
// painter afterwards, so callers that need the old ones must save them.
void notifElided(QPainter* p, const QRectF& box, const QString& text, const QFont& f, const QColor& c,
                 Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    p->setFont(f);
    p->setPen(c);
    const QFontMetricsF fm(f);
    p->drawText(box, align | Qt::TextSingleLine, fm.elidedText(text, Qt::ElideRight, box.width()));
}

} // namespace

// ---- model ---------------------------------------------------------------


// ---- delegate ------------------------------------------------------------

struct NotifRowDelegate::Shown {
    NotifView view;
    QString title;
    QString time;
};

// Builds the texts of an entry on first use and keeps them under its index. After the entries
// change an index may mean another notification, so forget() has to run first. The values sit
// behind shared pointers, so a returned reference survives the hash growing when other entries are
// added, but not forget().
const NotifRowDelegate::Shown& NotifRowDelegate::shownOf(int entry) const {
    auto it = shown_.find(entry);
    if (it == shown_.end()) {
        const Entry& e = screen_->entries()[entry];
        auto made = std::make_shared<const Shown>(Shown{notifications_screen::view(e.item, screen_->multi()),
                                                        notifications_screen::title(e.item), format::fmtTime(e.createdAt())});
        it = shown_.insert(entry, std::move(made));
    }
    return **it;
}

// Turns one running time into three independent phases by taking the remainder of each period. At
// 8900 ms the wiggle is at 3900 / 5000 = 0.78, where the -10 key lies, and the pulse is at 1100 /
// 2600, about 0.42.
NotifRowDelegate::Motion NotifRowDelegate::motionAt(double ms) {
    static const KfSpec pulse = Kfs::opacityPulse(QStringLiteral("aBl"), std::chrono::milliseconds(2600), 0.55);
    const double wig = std::fmod(ms, kNotifWiggleMs) / kNotifWiggleMs;
    const double pul = std::fmod(ms, 2600.0) / 2600.0;
    const double pingMs = double(Glows::aNew().period.count());
    Motion m;
    m.turn = anim::keyframes(notifWiggleTrack(), wig, anim::Curve::bezier(0.2, 0.8, 0.2, 1.0));
    m.badge = pulse.at(pul).opacity;
    m.ping = std::fmod(ms, pingMs) / pingMs;
    return m;
}

// Centres the card and caps it at kColumn. A row 1000 wide gives a card of 860 starting 70 in; a
// row 500 wide gives 468 starting 16 in. The gap is taken off the bottom, so it belongs to no
// card.
QRectF NotifRowDelegate::cardRect(const QRect& row) {
    const qreal w = std::min<qreal>(kColumn, row.width() - 2 * kNotifListPad);
    const qreal x = row.left() + (row.width() - w) / 2.0;
    return QRectF(x, row.top(), w, row.height() - kNotifCardGap);
}

// The heights here must match what the paint methods draw, because those place their parts at
// fixed offsets. The index must come from a NotifRowsModel, as the cast is not checked.
QSize NotifRowDelegate::sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& index) const {
    const auto& rows = static_cast<const NotifRowsModel*>(index.model())->rows();
    const NotifRow& r = rows[index.row()];
    const int w = opt.rect.width();
    if (r.kind == NotifRow::Day) return {w, table_ ? kNotifTableDayH : kNotifDayH};
    // The button's height plus the bottom margin that setRows gives its holder: 50 in the table
    // and 56 in the list.
    if (r.kind == NotifRow::More) return {w, table_ ? kNotifMoreTableH + kNotifTableGap : kNotifMoreListH + 8};
    if (table_) return {w, kTableRow + kNotifTableGap};
    const NotifView& v = shownOf(r.entry).view;
    // Padding, title, optional details line, optional badges (a gap of 6 and a pill of 22) and
    // padding. A card with everything is 12 + 20 + 18 + 28 + 12 = 90, or 98 with the gap.
    int h = 12 + 20 + (v.details.isEmpty() ? 0 : 18) + (notifHasBadges(v) ? 28 : 0) + 12;
    // A title alone would need just 44, but the tile takes 12 + 36 + 12 = 60.
    h = std::max(h, 60);
    return {w, h + kNotifCardGap};
}

void NotifRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const {
    const auto& rows = static_cast<const NotifRowsModel*>(index.model())->rows();
    const NotifRow& r = rows[index.row()];
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::TextAntialiasing);
    // Load-more rows are left unpainted, since the button set on them as an index widget covers
    // that space.
    if (r.kind == NotifRow::Day) paintDay(p, opt.rect, r.day);
    else if (r.kind == NotifRow::Item) {
        if (table_) paintTableRow(p, opt.rect, r.entry);
        else paintCard(p, opt.rect, r.entry);
    }
    p->restore();
}

void NotifRowDelegate::paintDay(QPainter* p, const QRect& row, const QString& title) const {
    const AppTokens& t = tk(screen_);
    if (table_) {
        DsTextStyle st = DsType::mono(t.muted, 13, 0.12, 700);
        QRectF box(row.left() + 4, row.top() + 8, row.width() - 8, row.height() - 12);
        notifElided(p, box, title, st.font, t.muted);
        return;
    }
    QFont f = DsType::font(13, 700);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    // Borrows cardRect only for the left edge and width, so that day titles line up with the cards
    // below. The gap is added because cardRect takes it off again.
    const QRectF card = cardRect(QRect(row.left(), row.top(), row.width(), row.height() + kNotifCardGap));
    QRectF box(card.left() + 4, row.top() + 10, card.width() - 8, row.height() - 14);
    notifElided(p, box, title, f, t.muted);
}

void NotifRowDelegate::paintCard(QPainter* p, const QRect& row, int entry) const {
    const AppTokens& t = tk(screen_);
    const Entry& e = screen_->entries()[entry];
    const Shown& shown = shownOf(entry);
    const NotifView& v = shown.view;
    // Only the first kAnimated entries move. The others get the default Motion: no turn, a fully
    // opaque badge and no ping. The loop in NotifListView repaints by the same limit.
    const bool moving = entry < NotificationsScreen::kAnimated;
    const Motion m = moving ? motionAt(motionMs_) : Motion{};
    const QRectF card = cardRect(row);

    p->setPen(QPen(t.line, 1));
    p->setBrush(t.surface);
    // The half-pixel inset keeps the 1 px border inside the card and on whole pixels.
    p->drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::x3l, theme::radius::x3l);

    const QRectF tile(card.left() + 12, card.top() + 12, 36, 36);
    notifTile(p, tile, v, t, m.turn);

    // Right column: amount over time.
    const QFont amountF = DsType::font(14, 800);
    const QFont timeF = DsType::font(13, 400);
    const QString& time = shown.time;
    // The right column is as wide as the longer of time and amount. It is measured first because
    // the title and details get only what is left of it.
    qreal rightW = QFontMetricsF(timeF).horizontalAdvance(time);
    if (v.amount) rightW = std::max(rightW, QFontMetricsF(amountF).horizontalAdvance(*v.amount));
    const qreal rightX = card.right() - 14 - rightW;
    if (v.amount)
        notifElided(p, QRectF(rightX, card.top() + 12, rightW + 1, 20), *v.amount, amountF,
                    notifications_screen::amountColor(t, v.amountTone), Qt::AlignRight | Qt::AlignVCenter);
    // The time moves down to the second line, 12 + 20 = 32, only when an amount takes the first.
    // The extra 1 in the width keeps rounding from eliding text that fits.
    notifElided(p, QRectF(rightX, card.top() + (v.amount ? 32 : 12), rightW + 1, 18), time, timeF, t.muted,
                Qt::AlignRight | Qt::AlignVCenter);

    const qreal x = tile.right() + 12;
    // In a very narrow view the right column can reach the tile, so the width stops at 0 instead
    // of going negative.
    const qreal w = std::max<qreal>(0, rightX - 10 - x);
    qreal y = card.top() + 12;
    notifElided(p, QRectF(x, y, w, 20), shown.title, DsType::font(14, 700), t.text);
    y += 20;
    if (!v.details.isEmpty()) {
        notifElided(p, QRectF(x, y, w, 18), v.details.join(QStringLiteral(" · ")), DsType::font(13, 400),
                    v.shortage ? t.badStrong : t.muted);
        y += 18;
    }
    if (notifHasBadges(v)) {
        y += 6;
        // The pending badge starts after the branch badge and a gap of 6, or at the text's left
        // edge when there is no branch.
        qreal bx = x;
        if (v.branch && !v.branch->isEmpty()) bx += notifBadge(p, QPointF(bx, y), *v.branch, QStringLiteral("accent"), t) + 6;
        if (v.pending)
            notifBadge(p, QPointF(bx, y), i18n::t(QStringLiteral("notifTrPending")), QStringLiteral("warn"), t, m.badge);
    }

    if (e.unread) {
        const QRectF dot(card.left() + 4, card.top() + 4, 8, 8);
        if (moving) {
            p->save();
            // The glow is painted from a size alone, so the origin is first moved to the dot's
            // corner.
            p->translate(dot.topLeft());
            ShadowPainter{Glows::aNew().at(m.ping), 4.0}.paint(*p, dot.size());
            p->restore();
        }
        // The dot comes after the glow so that it lies on top of it.
        p->setPen(Qt::NoPen);
        p->setBrush(t.accent);
        p->drawEllipse(dot);
    }
}

// Draws a table row, which has no motion. The fixed columns are placed from the right edge inward,
// and the title and details take the width that remains.
void NotifRowDelegate::paintTableRow(QPainter* p, const QRect& row, int entry) const {
    const AppTokens& t = tk(screen_);
    const Entry& e = screen_->entries()[entry];
    const Shown& shown = shownOf(entry);
    const NotifView& v = shown.view;
    // The height is kTableRow without the gap that sizeHint added, which leaves the space between
    // rows.
    const QRectF box(row.left() + 1, row.top(), row.width() - 2, kTableRow);
    const std::optional<int> paned = screen_->shown();
    const bool selected = paned && *paned == entry;
    if (selected) {
        p->setPen(QPen(t.accent, 1.5));
        p->setBrush(t.accentSoft);
        // The inset is half of the 1.5 pen, so the selection outline is not drawn outside the
        // row's box.
        p->drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), theme::radius::xl, theme::radius::xl);
    } else {
        p->setPen(Qt::NoPen);
        p->setBrush(t.surface2);
        p->drawRoundedRect(box, theme::radius::xl, theme::radius::xl);
    }
    const QRectF tile(box.left() + 10, box.top() + 10, 32, 32);
    notifTile(p, tile, v, t);

    // From the right: dot, time column, amount.
    const QRectF dot(box.right() - 16, box.center().y() - 3, 6, 6);
    if (e.unread) {
        p->setPen(Qt::NoPen);
        p->setBrush(t.accent);
        p->drawEllipse(dot);
    }
    const QRectF timeBox(dot.left() - 10 - 52, box.top(), 52, box.height());
    notifElided(p, timeBox, shown.time, DsType::font(13, 400), t.muted, Qt::AlignRight | Qt::AlignVCenter);
    // This is 16 + 10 + 52 + 12 = 90 in from the box's right edge. The amount ends here, or the
    // title when there is no amount.
    qreal right = timeBox.left() - 12;
    if (v.amount) {
        const QFont f = DsType::font(14, 800);
        const qreal aw = QFontMetricsF(f).horizontalAdvance(*v.amount) + 1;
        notifElided(p, QRectF(right - aw, box.top(), aw, box.height()), *v.amount, f,
                    notifications_screen::amountColor(t, v.amountTone), Qt::AlignRight | Qt::AlignVCenter);
        right -= aw + 12;
    }
    const qreal x = tile.right() + 12;
    const qreal w = std::max<qreal>(0, right - x);
    QStringList lines = v.details;
    // A table row has no room for a pill, so the pending state is added as the last piece of the
    // details line.
    if (v.pending) lines << i18n::t(QStringLiteral("notifTrPending"));
    // With no second line the title is centred over the full height.
    if (lines.isEmpty()) {
        notifElided(p, QRectF(x, box.top(), w, box.height()), shown.title, DsType::font(14, 700), t.text);
        return;
    }
    // The two lines fill 7 to 27 and 27 to 45 of the 52, leaving 7 above and below.
    notifElided(p, QRectF(x, box.top() + 7, w, 20), shown.title, DsType::font(14, 700), t.text);
    notifElided(p, QRectF(x, box.top() + 27, w, 18), lines.join(QStringLiteral(" · ")), DsType::font(13, 400),
                v.shortage ? t.badStrong : t.muted);
}

// ---- view ----------------------------------------------------------------

NotifListView::NotifListView(NotificationsScreen* screen, bool table, QWidget* parent)
    : PaintedListView({.uniformRows = false, .focusable = false, .hover = true}, parent), screen_(screen), table_(table),
      model_(new NotifRowsModel(this)), delegate_(new NotifRowDelegate(screen, table, this)) {
    setObjectName(table ? QStringLiteral("notifTable") : QStringLiteral("notifList"));
    setModel(model_);
    setItemDelegate(delegate_);
    setResizeMode(QListView::Adjust);
    // The table layout creates no loop, so motion_ stays null there and users of motion() must
    // allow for it.
    if (!table) {
        // One loop for the moving parts of the first rows; it rests (all
        // still) in lite mode and when the platform asks for less motion.
        // Its period is a whole number of each part's period.
        constexpr int64_t kSpan = 780000;
        // The span holds 156 wiggles of 5000 ms and 300 pulses of 2600 ms, so both are back at
        // their start when the loop restarts and nothing jumps.
        motion_ = new anim::Loop(this, std::chrono::milliseconds(kSpan), [this](double t) {
            delegate_->setMotionMs(t * double(kSpan));
            QRect dirty;
            const int n = model_->rowCount();
            for (int i = 0; i < n; ++i) {
                const NotifRow& r = model_->rows()[i];
                if (r.kind != NotifRow::Item) continue;
                // Stopping here relies on item rows following the order of the entries: after the
                // first one past the limit no moving row can follow.
                if (r.entry >= NotificationsScreen::kAnimated) break;
                dirty |= visualRect(model_->index(i));
            }
            // The margin covers the glow, which spreads beyond the dot near the card's corner and
            // may pass the row's edge.
            if (!dirty.isEmpty()) viewport()->update(dirty.adjusted(-16, -16, 16, 16));
        });
    }
}

// Replaces all rows. The scroll position is read before the model changes, and the kept texts are
// dropped before anything can ask for the size of a new row.
void NotifListView::setRows(QList<NotifRow> rows) {
    const int scroll = verticalScrollBar()->value();
    // Cleared first, so moreButton() gives null when the new rows hold no load-more row.
    more_ = nullptr;
    delegate_->forget();
    model_->setRows(std::move(rows));
    for (int i = 0; i < model_->rowCount(); ++i) {
        if (model_->rows()[i].kind != NotifRow::More) continue;
        auto* holder = new QWidget;
        auto* lay = new QHBoxLayout(holder);
        const int bottom = table_ ? kNotifTableGap : 8;
        // The bottom margin equals the extra height in sizeHint, which leaves the button exactly
        // its own 44 or 48.
        lay->setContentsMargins(table_ ? 0 : kNotifListPad, 0, table_ ? 0 : kNotifListPad, bottom);
        QPointer<NotificationsScreen> s(screen_);
        more_ = new DsButton(i18n::t(QStringLiteral("notifMore")),
                             [s] {
                                 if (s) async::detach(s->_loadMore(), QStringLiteral("notifications more"));
                             },
                             DsButtonKind::outline, holder);
        more_->setObjectName(QStringLiteral("notifMore"));
        more_->setButtonHeight(table_ ? kNotifMoreTableH : kNotifMoreListH);
        more_->setExpand(true);
        // While a page is loading the button shows that and gets an empty handler, so a tap cannot
        // start a second load.
        if (screen_->loadingMore()) {
            more_->setLabel(i18n::t(QStringLiteral("loading")));
            more_->setOnTap({});
        }
        // Full width of the column: the cards' 860 in the list, the table's own width.
        lay->addWidget(table_ ? static_cast<QWidget*>(more_) : new Constrained(more_, NotifRowDelegate::kColumn), 1);
        // The view takes ownership of the holder, and the button goes with it as its child.
        setIndexWidget(model_->index(i), holder);
    }
    // Lay the rows out now, so that the old position is still in range.
    doItemsLayout();
    verticalScrollBar()->setValue(scroll);
}

// Day titles shift the rows, so an entry's row has to be searched for. With the rows Day, 0, 1,
// Day, 2, entry 2 is at row 4.
int NotifListView::rowOfEntry(int entry) const {
    for (int i = 0; i < model_->rowCount(); ++i)
        if (model_->rows()[i].kind == NotifRow::Item && model_->rows()[i].entry == entry) return i;
    return -1;
}

void NotifListView::tapRow(int row) {
    if (row < 0 || row >= model_->rowCount()) return;
    const NotifRow& r = model_->rows()[row];
    if (r.kind != NotifRow::Item) return;
    const auto& entries = screen_->entries();
    // The entry is checked against the screen's current list as well, as a row's index may be the
    // default -1 or lie past the end.
    if (r.entry < 0 || r.entry >= entries.size()) return;
    // The table selects by the entry's key, while the list hands the item itself to the screen.
    if (table_) screen_->select(screen_->entryKey(r.entry));
    else screen_->_tap(entries[r.entry].item);
}

// Goes through mouseReleaseEvent, so the hit test applies as for a real click. The row is scrolled
// into view first, because its position in the viewport is used to find it again, and the row's
// centre lies inside the card.
void NotifListView::clickRow(int row) {
    scrollTo(model_->index(row));
    const QRect r = visualRect(model_->index(row));
    QMouseEvent ev(QEvent::MouseButtonRelease, QPointF(r.center()), viewport()->mapToGlobal(QPointF(r.center())),
                   Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    mouseReleaseEvent(&ev);
}

void NotifListView::mouseReleaseEvent(QMouseEvent* e) {
    // Other buttons keep the base behaviour. A left release is handled here alone and does not
    // reach QListView.
    if (e->button() != Qt::LeftButton) return QListView::mouseReleaseEvent(e);
    const QModelIndex idx = indexAt(e->position().toPoint());
    if (!idx.isValid()) return;
    const NotifRow& r = model_->rows()[idx.row()];
    // A list card is tappable only inside its card, not in the gap beside it.
    if (!table_ && r.kind == NotifRow::Item && !NotifRowDelegate::cardRect(visualRect(idx)).contains(e->position()))
        return;
    tapRow(idx.row());
}

// ---- small views -----------------------------------------------------------

NotifTile::NotifTile(QString glyph, QString tone, int size, QWidget* parent)
    : QWidget(parent), glyph_(std::move(glyph)), tone_(std::move(tone)) {
    setFixedSize(size, size);
}

void NotifTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Only the glyph and tone are filled in, which is all that notifTile reads. Its turn keeps the
    // default of 0, so this tile stays still.
    NotifView v;
    v.glyph = glyph_;
    v.tone = tone_;
    notifTile(&p, QRectF(rect()), v, tk(this));
}

NotifChip::NotifChip(QString label, int count, bool current, DsTap tap, QWidget* parent)
    : DsCountChip(std::move(label), count, current, std::move(tap), {.countType = std::pair<qreal, int>(13, 600)}, parent) {}

NotifPaneRow::NotifPaneRow(QString label, QString value, QColor valueColor, QWidget* parent)
    : QWidget(parent), label_(std::move(label)), value_(std::move(value)), color_(std::move(valueColor)) {
    setFixedHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void NotifPaneRow::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont lf = DsType::font(14, 400);
    // The label may take half the width at most, and the value gets the rest after a gap of 12. At
    // a width of 300 a long label is cut at 150, leaving 138 for the value.
    const qreal lw = std::min<qreal>(QFontMetricsF(lf).horizontalAdvance(label_) + 1, width() * 0.5);
    notifElided(&p, QRectF(0, 0, lw, height() - 1), label_, lf, t.muted);
    notifElided(&p, QRectF(lw + 12, 0, std::max<qreal>(0, width() - lw - 12), height() - 1), value_, DsType::font(14, 700),
                color_.isValid() ? color_ : t.text, Qt::AlignRight | Qt::AlignVCenter);
    // The text boxes above stop 1 px short of the bottom to leave room for this line.
    p.fillRect(QRectF(0, height() - 1, width(), 1), t.line);
}

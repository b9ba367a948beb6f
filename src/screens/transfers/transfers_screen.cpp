/*
 * Shows transfers in a tabbed, paged list, with a hero for the pending ones and a card for the one
 * opened. Taps go through callbacks to the state object, which asks the API, stores the answer and
 * emits changed(). The screen then copies the state into its widgets with sync() and creates or
 * drops the card with syncCard(). When the window crosses the desktop width the page is built anew
 * and sync() refills it from the state. The list, the strip and the hero are painted by hand from
 * fixed measures, so their heights and their paint code must be changed together.
 */
#include "screens/transfers/transfers_screen.h"

#include "core/api.h"
#include "core/async.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/json.h"
#include "screens/transfers/transfer_detail.h"
#include "screens/transfers/transfer_util.h"
#include "ui/anim/anim.h"
#include "ui/anim/glow.h"
#include "ui/anim/kf.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/frames.h"
#include "ui/glyph.h"
#include "ui/navigator.h"
#include "ui/pull_refresh.h"
#include "ui/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;

namespace {

QString trlT(const char* key, const i18n::Params& params = {}) { return i18n::t(QString::fromLatin1(key), params); }
// Both texts are read as UTF-8, unlike the keys of trlT: they hold Cyrillic and curved quotes,
// which Latin-1 would garble.
QString trlTx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

// The kit's periodic press of a list card: scale 0.98 at 92 % of 6 s.
const KfSpec& trlPress() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("axPress");
        k.period = 6000ms;
        k.curve = anim::Curve::easeInOut();
        k.scale = anim::Track{{0, 1}, {0.88, 1}, {0.92, 0.98}, {0.96, 1}, {1, 1}};
        return k;
    }();
    return s;
}
// The chevron's nudge: 3 px right at 78 % of 4 s, 1 px back at 86 %.
const KfSpec& trlNudge() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("axNudge");
        k.period = 4000ms;
        k.curve = anim::Curve::easeInOut();
        k.tx = anim::Track{{0, 0}, {0.7, 0}, {0.78, 3}, {0.86, -1}, {1, 0}};
        return k;
    }();
    return s;
}
// The hero's figure: up 3 px at 86 % of 5 s.
const KfSpec& trlBlip() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("axBlip");
        k.period = 5000ms;
        k.curve = anim::Curve::easeInOut();
        k.ty = anim::Track{{0, 0}, {0.82, 0}, {0.86, -3}, {0.92, 1}, {1, 0}};
        return k;
    }();
    return s;
}

// Draws one line of text, cut with an ellipsis at the box's width. The painter keeps this font and
// pen afterwards, so a shape drawn next needs its own setPen(Qt::NoPen) or it gets an outline in
// the text's colour.
void trlElided(QPainter* p, const QRectF& box, const QString& text, const QFont& f, const QColor& c,
               Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    p->setFont(f);
    p->setPen(c);
    p->drawText(box, align | Qt::TextSingleLine, QFontMetricsF(f).elidedText(text, Qt::ElideRight, box.width()));
}

// A tone pill at the right edge of `right`; returns its left edge.
qreal trlBadge(QPainter* p, qreal right, qreal top, const QString& text, const ToneColors& c, qreal maxW) {
    const QFont f = DsType::font(13, 700);
    const QFontMetricsF fm(f);
    // The text plus 10 px on each side, up to maxW: a 60 px text gives an 80 px pill. Past maxW
    // the text is elided inside the same side room.
    const qreal w = std::min(maxW, fm.horizontalAdvance(text) + 20);
    const QRectF box(right - w, top, w, 24);
    p->setPen(Qt::NoPen);
    p->setBrush(c.soft);
    p->drawRoundedRect(box, theme::radius::xl, theme::radius::xl);
    trlElided(p, box.adjusted(10, 0, -10, 0), text, f, c.strong);
    return box.left();
}

// Counted into each row's height by rowHeight(), but outside the card, so a tap there does
// nothing.
constexpr int kTrlGap = 10;
constexpr int kTrlTabH = 44;

} // namespace

// ---- rules ---------------------------------------------------------------------------------

namespace transfers_screen {

// Builds the strings a card shows, so that paint() only has to place them. It runs for a row each
// time that row is painted, so it should stay cheap and free of side effects.
RowTexts rowTexts(const TransferRow& row) {
    RowTexts out;
    out.title = trlTx("O‘tkazma", "Перемещение") + QStringLiteral(" №") + QString::number(row.id());
    out.badge = transfer_util::transferStatusText(row);
    out.tone = transfer_util::transferStatusTone(row);
    out.from = row.fromName();
    out.to = row.toName();
    out.meta = trlT("trLinesN", {{QStringLiteral("n"), QString::number(row.linesCount())}});
    // Without a sender's name the meta text ends after the line count, with no dangling dot. The
    // name is labelled as the sender only on an incoming transfer; otherwise it stands bare.
    const QString sender = row.createdByName().value_or(QString());
    if (!sender.isEmpty()) {
        out.meta += QStringLiteral(" · ");
        out.meta += row.direction() == QLatin1String("in") ? trlTx("Jo‘natdi", "Отправил") + QStringLiteral(": ") + sender : sender;
    }
    out.when = format::fmtWhen(row.createdAt());
    // A missing count reads as 0, and a count on a transfer that is not accepted is ignored. The
    // shortage text then stays empty and paint() leaves its place blank.
    const int64_t shortLines = row.shortageLines().value_or(0);
    if (row.status() == QLatin1String("accepted") && shortLines > 0)
        out.shortage = trlT("trShortN", {{QStringLiteral("n"), QString::number(shortLines)}});
    out.money = i18n::fmt(row.totalSell());
    return out;
}

// Counts and sums only the rows passed in, which are the pages loaded so far, so the figures can
// grow as more pages arrive. With no pending row the result is none, not a hero of zero, and
// sync() hides the hero.
std::optional<PendingHero> pendingHero(const QList<TransferRow>& rows) {
    PendingHero h;
    for (const TransferRow& r : rows) {
        if (r.status() != QLatin1String("pending")) continue;
        ++h.count;
        h.sum += r.totalSell();
    }
    if (h.count == 0) return std::nullopt;
    return h;
}

QString heroLine(int count) {
    return trlTx("Qabul qilinishini kutmoqda", "Ожидают приёма") + QStringLiteral(" · ") + i18n::tx(QStringLiteral("{n} ta"), QStringLiteral("{n}"), {{QStringLiteral("n"), QString::number(count)}});
}

// Until a summary has arrived the counts are 0, and the strip draws a pill only for a count above
// 0, so the tabs first appear without pills. History is given 0 on purpose of the same rule and
// has no pill.
QList<Tab> tabs(const std::optional<TransferSummary>& summary) {
    return {{QStringLiteral("incoming"), trlT("trTabIncoming"), summary ? summary->incomingPending() : 0},
            {QStringLiteral("outgoing"), trlT("trTabOutgoing"), summary ? summary->outgoingPending() : 0},
            {QStringLiteral("history"), trlT("trTabHistory"), 0}};
}

// An unknown box gets the text of the incoming one.
QString emptyKey(const QString& box) {
    if (box == QLatin1String("outgoing")) return QStringLiteral("trEmptyOutgoing");
    if (box == QLatin1String("history")) return QStringLiteral("trEmptyHistory");
    return QStringLiteral("trEmptyIncoming");
}

// Staggers the press of the first cards. The press is deepest at 0.92 of 6000 ms, so card 0
// reaches it at 5520 ms of the loop and card 1 at 5920 ms.
int pressDelayMs(int index) { return index == 1 ? 400 : index == 2 ? 800 : 0; }

} // namespace transfers_screen

// ---- the state -----------------------------------------------------------------------------

TransfersScreenState::TransfersScreenState(std::optional<int64_t> transferId, QObject* parent)
    : QObject(parent), givenId_(transferId) {
    // The given id is remembered even when it is zero or negative, but only a positive one opens a
    // card.
    if (transferId && *transferId > 0) openId_ = transferId;
}

// Loads the first page of the current box. The rows are reset to none, not to an empty list,
// because none is what brings up the skeleton, and the early emit shows it before the request is
// sent. Dropping the cursor as well keeps _more() from continuing the old list.
QCoro::Task<void> TransfersScreenState::_loadList() {
    const int seq = ++loadSeq_;
    const QString box = box_;
    rows_.reset();
    nextBefore_.reset();
    emit changed();
    QCoro::Task<Json> call = Api::transfers(box);
    const async::Attempt<Json> got = co_await async::attempt(this, std::move(call));
    // An answer counts only while its number is the latest. With incoming asked as 1 and outgoing
    // as 2, a late answer 1 finds loadSeq_ at 2 and is dropped, so incoming rows cannot land under
    // the outgoing tab.
    if (got.gone || !open_ || loadSeq_ != seq) co_return;
    if (got.error) {
        // An empty list rather than none: with none the skeleton would stay up after the failure.
        rows_ = QList<TransferRow>{};
        nextBefore_.reset();
        emit changed();
        transfer_util::readFailed(got.error);
        co_return;
    }
    const JsonView page(json::asMap(*got.value));
    rows_ = models::mapList<TransferRow>(page, "items");
    nextBefore_ = json::asInt(page["next_before"]);
    emit changed();
}

// Fetches the page after nextBefore_ and appends it. Without a cursor there is nothing to
// continue, and the loadingMore_ guard keeps a second tap from appending the same page twice. It
// notes loadSeq_ without raising it, since it extends the current list instead of replacing it.
QCoro::Task<void> TransfersScreenState::_more() {
    if (!nextBefore_ || loadingMore_) co_return;
    const int seq = loadSeq_;
    loadingMore_ = true;
    emit changed();
    QCoro::Task<Json> call = Api::transfers(box_, nextBefore_);
    const async::Attempt<Json> got = co_await async::attempt(this, std::move(call));
    if (got.gone || !open_) co_return;
    // If the list was reloaded during the request, this page belongs to rows that are gone, so it
    // is discarded along with any error. The flag below is cleared either way, or further pages
    // would be refused. After a failure the rows and the cursor are unchanged, so the same page
    // can be asked for again.
    if (loadSeq_ == seq) {
        if (got.error) {
            transfer_util::readFailed(got.error);
        } else {
            const JsonView page(json::asMap(*got.value));
            QList<TransferRow> next = rows_.value_or(QList<TransferRow>{});
            next += models::mapList<TransferRow>(page, "items");
            rows_ = std::move(next);
            nextBefore_ = json::asInt(page["next_before"]);
        }
    }
    loadingMore_ = false;
    emit changed();
}

QCoro::Task<void> TransfersScreenState::_loadSum() {
    QCoro::Task<TransferSummary> call = Api::transferSummary();
    const async::Attempt<TransferSummary> got = co_await async::attempt(this, std::move(call));
    // A failed summary raises no toast, and the counts from the last good one stay.
    if (!got.ok() || !open_) co_return;
    summary_ = *got.value;
    emit changed();
}

// Tapping the current tab does not reload it. box_ must be set before the load starts, because
// _loadList() takes its box from there.
void TransfersScreenState::_setTab(const QString& box) {
    if (box == box_) return;
    box_ = box;
    async::detach(_loadList(), QStringLiteral("transfers list"));
}

// The card calls this after a change to its transfer, which can alter both the tab counts and the
// rows, so both are fetched again.
void TransfersScreenState::_changed() {
    if (!open_) return;
    async::detach(_loadSum(), QStringLiteral("transfers summary"));
    async::detach(_loadList(), QStringLiteral("transfers list"));
}

// Only the list is awaited, so the pull's spinner ends with the rows; the summary comes in on its
// own.
QCoro::Task<void> TransfersScreenState::refresh() {
    async::detach(_loadSum(), QStringLiteral("transfers summary"));
    QCoro::Task<void> list = _loadList();
    co_await std::move(list);
}

void TransfersScreenState::open(int64_t id) {
    if (!open_ || id <= 0) return;
    openId_ = id;
    emit changed();
}

void TransfersScreenState::closeCard() {
    if (!open_ || !openId_) return;
    openId_.reset();
    emit changed();
}

// Opens a card only for a positive id that differs from the last one given, so that passing the
// same id again does not reopen a card already closed: 7, none, 7 opens it once. None leaves
// givenId_ as it was, while a zero or negative id replaces it.
void TransfersScreenState::setTransferId(std::optional<int64_t> id) {
    if (!id || *id <= 0 || id == givenId_) {
        if (id) givenId_ = id;
        return;
    }
    givenId_ = id;
    open(*id);
}

// This and the three methods below put data straight into the state without a request. They do not
// raise loadSeq_, so a load still under way would overwrite what they show; a screen built with
// autoLoad off starts none by itself.
void TransfersScreenState::showBox(const QString& box) {
    box_ = box;
    emit changed();
}

void TransfersScreenState::showPage(QList<TransferRow> rows, std::optional<int64_t> nextBefore) {
    rows_ = std::move(rows);
    nextBefore_ = nextBefore;
    emit changed();
}

void TransfersScreenState::showSummary(TransferSummary summary) {
    summary_ = std::move(summary);
    emit changed();
}

// Leaves the same state as a failed _loadList(), without the toast.
void TransfersScreenState::showFailed() {
    rows_ = QList<TransferRow>{};
    nextBefore_.reset();
    emit changed();
}

// ---- the painted list ----------------------------------------------------------------------

QVariant TrRowsModel::roleData(const TransferRow& row, int role) const {
    if (role == Qt::DisplayRole) return transfers_screen::rowTexts(row).title;
    if (role == Qt::UserRole) return QVariant::fromValue<qint64>(row.id());
    return {};
}

namespace {
int trlCardH(bool desk) {
    const int pad = desk ? 12 : 16;
    // Padding, four lines with the gaps 6, 4 and 6 between them, and padding again: 120 px on
    // desk, 130 px otherwise. paint() walks down the card by the same numbers, so a change here
    // must be made there too.
    return pad + (desk ? 20 : 22) + 6 + 20 + 4 + 18 + 6 + 22 + pad;
}
} // namespace

// The shadow's room above, the card and the gap below. The bottom shadow of the last card is not
// included; fit() adds that once for the whole list.
int TrRowDelegate::rowHeight() const { return theme::cardShadowRoom().top() + trlCardH(desk_) + kTrlGap; }

QRectF TrRowDelegate::cardRect(const QRect& row) const {
    const QMargins room = theme::cardShadowRoom();
    return QRectF(row.left() + room.left(), row.top() + room.top(), std::max(0, row.width() - room.left() - room.right()),
                  trlCardH(desk_));
}

QSize TrRowDelegate::sizeHint(const QStyleOptionViewItem& opt, const QModelIndex&) const {
    return {opt.rect.width(), rowHeight()};
}

void TrRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const {
    // The cast is unchecked, so the delegate works only on a view that holds a TrRowsModel
    // directly; a proxy model in between would break it.
    const auto* model = static_cast<const TrRowsModel*>(index.model());
    const TransferRow* row = model->at(index.row());
    if (!row) return;
    const AppTokens& t = tk(host_);
    const transfers_screen::RowTexts x = transfers_screen::rowTexts(*row);
    const int i = index.row();
    const bool moving = i < transfers_screen::kMoving;
    const qreal radius = desk_ ? 16 : 20;
    const int pad = desk_ ? 12 : 16;
    QRectF card = cardRect(opt.rect);

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::TextAntialiasing);
    qreal scale = pressed_ == i ? 0.98 : 1.0;
    double nudge = 0;
    if (moving) {
        const double pressMs = double(trlPress().period.count());
        // Before its delay has passed a card has a negative shifted time and stays at rest, since
        // fmod keeps the sign and would give a position before the track's start. Taking the
        // smaller scale keeps a held card at 0.98 while the animation is at 1.
        const double shifted = motionMs_ - transfers_screen::pressDelayMs(i);
        if (shifted >= 0) scale = std::min(scale, trlPress().at(std::fmod(shifted, pressMs) / pressMs).scaleX);
        const double nudgeMs = double(trlNudge().period.count());
        nudge = trlNudge().at(std::fmod(motionMs_, nudgeMs) / nudgeMs).tx;
    }
    // Scaling works about the origin, so the origin is moved to the card's centre and back;
    // otherwise the card would slide as it shrinks. The shadow and the texts below shrink along
    // with it until restore().
    if (scale != 1.0) {
        p->translate(card.center());
        p->scale(scale, scale);
        p->translate(-card.center());
    }
    theme::paintShadows(*p, card, radius, t.cardShadow);
    p->setPen(Qt::NoPen);
    p->setBrush(t.surface);
    p->drawRoundedRect(card, radius, radius);

    const QRectF in = card.adjusted(pad, pad, -pad, -pad);
    qreal y = in.top();
    // First line: the number and the status.
    const qreal lineH = desk_ ? 20 : 22;
    // The pill comes first because its left edge decides how much room the title has. It may take
    // at most 55 % of the width. At 24 px it is taller than the line, so it starts 1 px above it,
    // or 2 px on desk.
    const qreal badgeLeft = trlBadge(p, in.right(), y + (lineH - 24) / 2, x.badge, t.tone(x.tone), in.width() * 0.55);
    trlElided(p, QRectF(in.left(), y, std::max<qreal>(0, badgeLeft - 8 - in.left()), lineH), x.title,
              DsType::font(desk_ ? 14 : 16, 800), t.text);
    y += lineH + 6;
    // From, a chevron, to.
    {
        const QFont f = DsType::font(14, 600);
        const QFontMetricsF fm(f);
        const qreal chevW = 18;
        const qreal half = (in.width() - chevW - 8) / 2;
        // The two names share the width evenly, but a short second name lends its spare room to
        // the first. With half at 100 px, a second name of 60 px lets the first reach 100 + 39 =
        // 139 px, while one of 150 px holds it at 100. A first name shorter than its limit takes
        // just its own width plus 1, and the second gets the rest.
        const qreal fromW = std::min(fm.horizontalAdvance(x.from) + 1, half + std::max<qreal>(0, half - fm.horizontalAdvance(x.to) - 1));
        trlElided(p, QRectF(in.left(), y, fromW, 20), x.from, f, t.text);
        // The nudge moves the chevron alone: toX below is worked out without it, so the second
        // name stands still.
        const QRectF chev(in.left() + fromW + 4 + nudge, y + 1, chevW, 18);
        glyph::paintIcon(*p, chev, glyph::glyphIcon(QStringLiteral("chevron")), 18, t.muted);
        const qreal toX = in.left() + fromW + 4 + chevW + 4;
        trlElided(p, QRectF(toX, y, std::max<qreal>(0, in.right() - toX), 20), x.to, f, t.text);
    }
    y += 20 + 4;
    // Muted: the lines and the sender, the time at the right.
    {
        const QFont f = DsType::font(13, 400);
        // The time is measured first and gets its full width; the meta text is elided in what
        // remains, less a 10 px gap.
        const qreal whenW = QFontMetricsF(f).horizontalAdvance(x.when) + 1;
        trlElided(p, QRectF(in.right() - whenW, y, whenW, 18), x.when, f, t.muted, Qt::AlignRight | Qt::AlignVCenter);
        trlElided(p, QRectF(in.left(), y, std::max<qreal>(0, in.width() - whenW - 10), 18), x.meta, f, t.muted);
    }
    y += 18 + 6;
    // The shortage, the value at the right.
    {
        const QFont mf = DsType::font(16, 800, true);
        const qreal moneyW = std::min(QFontMetricsF(mf).horizontalAdvance(x.money) + 1, in.width());
        trlElided(p, QRectF(in.right() - moneyW, y, moneyW, 22), x.money, mf, t.text, Qt::AlignRight | Qt::AlignVCenter);
        if (!x.shortage.isEmpty())
            trlElided(p, QRectF(in.left(), y, std::max<qreal>(0, in.width() - moneyW - 10), 22), x.shortage,
                      DsType::font(13, 700), t.badStrong);
    }
    p->restore();
}

// fit() makes the list as tall as all its rows, so it needs no scroll bar and is moved by the
// page's scroller.
TrListView::TrListView(QWidget* parent)
    : PaintedListView({.uniformRows = true, .pixelScroll = false, .verticalBar = Qt::ScrollBarAlwaysOff, .focusable = false},
                      parent),
      model_(new TrRowsModel(this)), delegate_(new TrRowDelegate(this, this)) {
    setObjectName(QStringLiteral("trList"));
    setModel(model_);
    setItemDelegate(delegate_);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // One loop for the first cards' press and nudge; 12 s holds whole periods of both.
    constexpr int64_t kSpan = 12000;
    // The delegate gets the loop's time in milliseconds, and only the area of the moving cards is
    // repainted, not the whole list.
    motion_ = new anim::Loop(this, std::chrono::milliseconds(kSpan), [this](double t) {
        delegate_->setMotionMs(t * double(kSpan));
        QRect dirty;
        const int n = std::min(model_->rowCount(), transfers_screen::kMoving);
        for (int i = 0; i < n; ++i) dirty |= visualRect(model_->index(i));
        if (!dirty.isEmpty()) viewport()->update(dirty);
    });
}

void TrListView::setRows(const QList<TransferRow>& rows) {
    model_->setRows(rows);
    fit();
}

void TrListView::setDesk(bool desk) {
    if (desk == delegate_->desk()) return;
    delegate_->setDesk(desk);
    // Rows of one height: the view measures them again only after a reset.
    model_->setRows(QList<TransferRow>(model_->rows()));
    fit();
}

// Must run after each change of the row count or the row height, or the last cards would be cut
// off or blank space left below them.
void TrListView::fit() { setFixedHeight(model_->rowCount() * delegate_->rowHeight() + theme::cardShadowRoom().bottom()); }

void TrListView::tapRow(int row) {
    const TransferRow* r = model_->at(row);
    if (r && onTap_) onTap_(*r);
}

// The base handler is not called, so a press starts no selection. Accepting the event makes Qt
// deliver the release to this view.
void TrListView::mousePressEvent(QMouseEvent* e) {
    const QModelIndex idx = indexAt(e->position().toPoint());
    if (e->button() == Qt::LeftButton && idx.isValid() && delegate_->cardRect(visualRect(idx)).contains(e->position())) {
        delegate_->setPressed(idx.row());
        viewport()->update(visualRect(idx));
    }
    e->accept();
}

// The pressed card is cleared wherever the release falls, so dragging off a card does not leave it
// shrunk.
void TrListView::mouseReleaseEvent(QMouseEvent* e) {
    delegate_->setPressed(-1);
    viewport()->update();
    const QModelIndex idx = indexAt(e->position().toPoint());
    // A card is tappable inside its card only, not in the gap below it.
    if (e->button() == Qt::LeftButton && idx.isValid() && delegate_->cardRect(visualRect(idx)).contains(e->position())) {
        e->accept();
        tapRow(idx.row());
        return;
    }
    QListView::mouseReleaseEvent(e);
}

void TrListView::wheelEvent(QWheelEvent* e) {
    // The page around the list scrolls.
    e->ignore();
}

// ---- the tab strip -------------------------------------------------------------------------

TrTabs::TrTabs(OnTap onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("trTabs"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The tabs plus 4 px of strip above and below them, the same 4 px that tabRects() adds to its
    // top.
    setFixedHeight(kTrlTabH + 8 + room() * 2);
    setCursor(Qt::PointingHandCursor);
    breath_ = new anim::Loop(this, BreathKf::defaultSpec().period, [this](double t) {
        breathT_ = t;
        // Only the selected tab and its glow change.
        const QList<QRectF> rects = tabRects();
        for (int i = 0; i < rects.size(); ++i)
            if (tabs_[i].value == current_) {
                // The repaint must reach as far as the glow does, or remains of its wider phases
                // would stay around the tab.
                const int b = BreathKf::defaultSpec().bleed();
                update(rects[i].toAlignedRect().adjusted(-b, -b, b, b));
            }
    });
}

int TrTabs::room() {
    // Above and below, the strip's shadow or the selected tab's glow, whichever reaches further;
    // at the sides the cards' shadow room, so that the strip lines up with the cards.
    static const int r = [] {
        const QMargins m = theme::cardShadowRoom();
        // The glow starts at the tab, 4 px inside the strip, so it reaches bleed() - 4 beyond the
        // strip's edge. The result is worked out once and kept for the run.
        return std::max({m.top(), m.bottom(), BreathKf::defaultSpec().bleed() - 4, 0});
    }();
    return r;
}

int TrTabs::side() { return theme::cardShadowRoom().left(); }

QSize TrTabs::sizeHint() const { return {3 * 110 + 2 * side(), kTrlTabH + 8 + 2 * room()}; }

void TrTabs::setTabs(const QString& current, const QList<transfers_screen::Tab>& tabs) {
    current_ = current;
    tabs_ = tabs;
    update();
}

// Splits the strip's inside evenly, with 4 px at each end and between tabs. A strip of 346 px has
// 338 inside, so three tabs get (338 - 8) / 3 = 110 px each and start 4, 118 and 232 px from its
// left edge. Painting and hit tests both use these rectangles, in the order of tabs_.
QList<QRectF> TrTabs::tabRects() const {
    QList<QRectF> out;
    const int n = int(tabs_.size());
    if (!n) return out;
    const qreal r = room(), sx = side();
    const qreal inner = width() - 2 * sx - 8;
    const qreal w = (inner - 4.0 * (n - 1)) / n;
    for (int i = 0; i < n; ++i) out << QRectF(sx + 4 + i * (w + 4), r + 4, w, kTrlTabH);
    return out;
}

void TrTabs::tapTab(const QString& box) {
    if (onTap_) onTap_(box);
}

// Returns straight after the tap: the callback can lead through changed() to setTabs(), which
// replaces tabs_ while this loop is still indexing it.
void TrTabs::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(e);
    const QList<QRectF> rects = tabRects();
    for (int i = 0; i < rects.size(); ++i)
        if (rects[i].contains(e->position())) return tapTab(tabs_[i].value);
}

void TrTabs::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const int r = room();
    const QRectF strip = QRectF(rect()).adjusted(side(), r, -side(), -r);
    theme::paintShadows(p, strip, 16, t.cardShadow);
    p.setPen(Qt::NoPen);
    p.setBrush(t.surface);
    p.drawRoundedRect(strip, theme::radius::card, theme::radius::card);
    const QList<QRectF> rects = tabRects();
    const GlowSpec& spec = BreathKf::defaultSpec();
    for (int i = 0; i < rects.size(); ++i) {
        const transfers_screen::Tab& tab = tabs_[i];
        const bool sel = tab.value == current_;
        const QRectF box = rects[i];
        if (sel) {
            // The glow is painted before the tab's fill, so the fill covers the part of it that
            // lies under the tab.
            const QVector<GlowSpec::Sh> sampled = spec.at(breathT_);
            if (spec.hasOuter()) {
                p.save();
                p.translate(box.topLeft());
                ShadowPainter{sampled, 12.0, false}.paint(p, box.size());
                p.restore();
            }
            p.setPen(Qt::NoPen);
            p.setBrush(t.accent);
            p.drawRoundedRect(box, theme::radius::xl, theme::radius::xl);
        }
        const QColor fg = sel ? QColor(Qt::white) : t.muted;
        const bool pill = tab.count > 0;
        const QString count = QString::number(tab.count);
        const QFont pf = DsType::font(12, 800);
        const qreal pillW = pill ? std::max<qreal>(22, QFontMetricsF(pf).horizontalAdvance(count) + 12) : 0;
        // What the label may use after 6 px at each side and, with a pill, the pill and its 6 px
        // gap. A 110 px tab with a pill of the minimum 22 px leaves 110 - 12 - 28 = 70 px.
        const qreal room = box.width() - 12 - (pill ? pillW + 6 : 0);
        // The next steps of the type scale before an ellipsis.
        QFont lf = DsType::font(14, sel ? 700 : 600);
        // Each step measures the font chosen so far, so 12 is tried only when 13 is still too
        // wide.
        for (int size : {13, 12})
            if (QFontMetricsF(lf).horizontalAdvance(tab.label) > room) lf = DsType::font(size, sel ? 700 : 600);
        const QFontMetricsF lm(lf);
        const QString label = lm.elidedText(tab.label, Qt::ElideRight, std::max<qreal>(0, room));
        const qreal labelW = lm.horizontalAdvance(label);
        const qreal total = labelW + (pill ? 6 + pillW : 0);
        // Label, gap and pill are centred as one block, so a tab's label shifts left when its
        // count appears.
        const qreal x0 = box.left() + (box.width() - total) / 2;
        trlElided(&p, QRectF(x0, box.top(), labelW + 1, box.height()), label, lf, fg);
        if (pill) {
            const QRectF pr(x0 + labelW + 6, box.center().y() - 10, pillW, 20);
            const ToneColors warn = t.tone(QStringLiteral("warn"));
            p.setPen(Qt::NoPen);
            p.setBrush(sel ? QColor(255, 255, 255, 56) : warn.soft);
            p.drawRoundedRect(pr, theme::radius::lg, theme::radius::lg);
            trlElided(&p, pr, count, pf, sel ? QColor(Qt::white) : warn.strong, Qt::AlignCenter);
        }
    }
}

// ---- the pending hero ----------------------------------------------------------------------

TrPendingHero::TrPendingHero(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("trPendingHero"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const QMargins room = theme::cardShadowRoom();
    setFixedHeight(96 + room.top() + room.bottom());
    // The callback only asks for a repaint of the lower part, where the figure is; paintEvent()
    // takes the phase from blip_ itself.
    blip_ = new anim::Loop(this, trlBlip().period, [this](double) {
        update(QRect(0, height() / 2 - 4, width(), height() / 2 + 4));
    });
}

QSize TrPendingHero::sizeHint() const { return {360, height()}; }

void TrPendingHero::setHero(const transfers_screen::PendingHero& hero) {
    hero_ = hero;
    update();
}

QString TrPendingHero::line() const { return transfers_screen::heroLine(hero_.count); }
QString TrPendingHero::money() const { return i18n::fmt(hero_.sum); }

void TrPendingHero::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF card = QRectF(rect()).marginsRemoved(QMarginsF(theme::cardShadowRoom()));
    theme::paintShadows(p, card, 20, t.cardShadow);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::heroGradient(card));
    p.drawRoundedRect(card, theme::radius::x4l, theme::radius::x4l);
    const QRectF tile(card.left() + 16, card.top() + (card.height() - 48) / 2, 48, 48);
    p.setBrush(QColor(255, 255, 255, 46));
    p.drawRoundedRect(tile, theme::radius::xxl, theme::radius::xxl);
    glyph::paintIcon(p, tile, glyph::glyphIcon(QStringLiteral("truck")), 26, Qt::white);
    const qreal x = tile.right() + 14;
    const qreal w = std::max<qreal>(0, card.right() - 16 - x);
    QColor soft(Qt::white);
    soft.setAlphaF(0.85);
    trlElided(&p, QRectF(x, card.top() + 16, w, 20), line(), DsType::font(14, 600), soft);
    // The figure shrinks to fit its room.
    const QString m = money();
    // Goes down in steps of 2 from 28 and stops at 14; a figure still too wide at 14 is elided by
    // trlElided().
    qreal size = 28;
    QFont f = DsType::font(size, 800, true);
    while (size > 14 && QFontMetricsF(f).horizontalAdvance(m) > w) f = DsType::font(size -= 2, 800, true);
    // With the loop stopped the figure rests at its normal height.
    const double ty = blip_->running() ? trlBlip().at(blip_->t()).ty : 0;
    trlElided(&p, QRectF(x, card.top() + 40 + ty, w, 36), m, f, Qt::white);
}

// ---- the screen ----------------------------------------------------------------------------

TransfersScreen::TransfersScreen(std::optional<int64_t> transferId, bool autoLoad, QWidget* parent)
    : QWidget(parent), state_(new TransfersScreenState(transferId, this)), transferId_(transferId) {
    setObjectName(QStringLiteral("transfersScreen"));
    lay_ = new QVBoxLayout(this);
    lay_->setContentsMargins(0, 0, 0, 0);
    lay_->setSpacing(0);
    // Needed before buildPage(), which takes the column's width and the row style from desk_.
    desk_ = transfers_screen::deskWindow(windowWidth());
    buildPage();
    connect(state_, &TransfersScreenState::changed, this, [this] {
        sync();
        syncCard();
    });
    sync();
    syncCard();
    // The loads come last because _loadList() emits changed() before its request, and the page and
    // the connection must exist by then.
    if (autoLoad) {
        async::detach(state_->_loadList(), QStringLiteral("transfers list"));
        async::detach(state_->_loadSum(), QStringLiteral("transfers summary"));
    }
}

// The state is a child object, deleted only by the base destructor, so it can still be marked
// closed here.
TransfersScreen::~TransfersScreen() { state_->markClosed(); }

// The mode follows the whole window, not the space this screen gets in it. Until the screen is
// placed in a window, it is its own window and its own width counts.
int TransfersScreen::windowWidth() const {
    const QWidget* w = window();
    return w && w != this ? w->width() : width();
}

// Depends on the mode alone, not on the exact width, so the column needs a new width only when the
// mode flips.
int TransfersScreen::columnWidth() const { return transfers_screen::columnWidth(desk_ ? transfers_screen::kDeskFrom : 0); }

void TransfersScreen::setTransferId(std::optional<int64_t> id) {
    if (id && *id > 0) transferId_ = id;
    state_->setTransferId(id);
}

// Builds the list page from scratch and replaces the widget pointers with new ones. The old page
// is hidden at once but deleted later, because this also runs inside resize and show events. The
// state is untouched, and the sync() near the end fills the new widgets from it.
void TransfersScreen::buildPage() {
    // Read before the old scroller is replaced; 0 on the first build.
    const int scrolled = scroll_ ? scroll_->verticalScrollBar()->value() : 0;
    if (page_) {
        page_->hide();
        page_->deleteLater();
    }
    const QMargins room = theme::cardShadowRoom();
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("trColumn"));
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::sm);
    // The callbacks hold a guarded pointer, so one that runs after the state is gone does nothing.
    QPointer<TransfersScreenState> st(state_);
    tabs_ = new TrTabs([st](const QString& box) {
        if (st) st->_setTab(box);
    });
    col->addWidget(tabs_);
    hero_ = new TrPendingHero;
    col->addWidget(hero_);
    auto* skeleton = new DsSkeletonList(4, QMargins(room.left(), 0, room.right(), 0));
    skeleton->setObjectName(QStringLiteral("trSkeleton"));
    skeleton_ = skeleton;
    col->addWidget(skeleton_);
    auto* emptyHost = new QWidget;
    emptySlot_ = new QVBoxLayout(emptyHost);
    emptySlot_->setContentsMargins(0, theme::space::x4l, 0, 0);
    // The new slot is empty. With the old value left here, sync() would take the empty state as
    // already built and show a blank area.
    emptyBox_.clear();
    col->addWidget(emptyHost);
    list_ = new TrListView;
    list_->setDesk(desk_);
    list_->setOnTap([st](const TransferRow& r) {
        if (st) st->open(r.id());
    });
    col->addWidget(list_);
    moreHolder_ = new QWidget;
    auto* ml = new QVBoxLayout(moreHolder_);
    ml->setContentsMargins(room.left(), 0, room.right(), 0);
    more_ = new DsButton(trlT("trMore"), [st] {
        if (st) async::detach(st->_more(), QStringLiteral("transfers more"));
    }, DsButtonKind::ghost);
    more_->setObjectName(QStringLiteral("trMore"));
    more_->setButtonHeight(48);
    more_->setExpand(true);
    ml->addWidget(more_);
    col->addWidget(moreHolder_);
    col->addStretch(1);

    auto* padded = new QWidget;
    auto* pl = new QVBoxLayout(padded);
    // The cards' shadow room is taken off the side margins here and added to the column's width
    // below, so the cards themselves, not their shadows, stand at the page's margin.
    pl->setContentsMargins(theme::space::xl - room.left(), theme::space::xs, theme::space::xl - room.right(), theme::space::x4l);
    pl->addWidget(new Constrained(column, columnWidth() + room.left() + room.right()));
    pl->addStretch(1);
    scroll_ = verticalScroller(nullptr, padded);
    scroll_->setObjectName(QStringLiteral("trScroll"));
    // Always scrollable, so that a pull refreshes a short list too.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    PullToRefresh::withSpinner(scroll_, [st]() -> QCoro::Task<void> {
        if (st) co_await st->refresh();
    });
    page_ = new SubPage({.title = trlT("trTitle"), .body = scroll_});
    page_->setObjectName(QStringLiteral("trListPage"));
    lay_->addWidget(page_);
    if (isVisible() && !state_->openId()) page_->show();
    sync();
    scroll_->verticalScrollBar()->setValue(scrolled);
}

// Copies the state into the page and can be called at any time. Rows that are none show the
// skeleton, an empty list shows the empty state, and a filled one shows the list.
void TransfersScreen::sync() {
    if (!page_) return;
    const auto& rows = state_->rows();
    tabs_->setTabs(state_->box(), transfers_screen::tabs(state_->summary()));
    // The hero belongs to the incoming tab and needs loaded rows, so it disappears while a reload
    // is under way.
    const std::optional<transfers_screen::PendingHero> hero =
        rows && state_->box() == QLatin1String("incoming") ? transfers_screen::pendingHero(*rows) : std::nullopt;
    if (hero) hero_->setHero(*hero);
    hero_->setVisible(hero.has_value());
    skeleton_->setVisible(!rows);
    const bool empty = rows && rows->isEmpty();
    // The empty state is rebuilt only when the box differs from the one it was made for, since its
    // text depends on the box; other calls keep the widget.
    if (empty && emptyBox_ != state_->box()) {
        // takeAt() hands over the layout item but not its widget, so each is disposed of
        // separately.
        while (QLayoutItem* it = emptySlot_->takeAt(0)) {
            if (QWidget* w = it->widget()) w->deleteLater();
            delete it;
        }
        // The empty state draws icon-font ligatures, not glyph names: the truck is "local_shipping" there.
        auto* e = new EmptyState(QStringLiteral("local_shipping"), i18n::t(transfers_screen::emptyKey(state_->box())));
        e->setObjectName(QStringLiteral("trEmpty"));
        emptySlot_->addWidget(e);
        emptyBox_ = state_->box();
    }
    emptySlot_->parentWidget()->setVisible(empty);
    if (empty) emptyBox_ = state_->box();
    list_->setRows(rows ? *rows : QList<TransferRow>{});
    list_->setVisible(rows && !rows->isEmpty());
    moreHolder_->setVisible(state_->moreShown());
    more_->setLoading(state_->loadingMore());
}

// Makes the card match openId(): one for another id is dropped and a new one made, while a card
// that already fits is kept with what was typed into it. The list page is hidden under an open
// card, not destroyed, so closing the card brings it back as it was.
void TransfersScreen::syncCard() {
    const std::optional<int64_t> id = state_->openId();
    if (card_ && (!id || card_->transferId() != *id)) {
        card_->hide();
        // Closing starts in the card's own callback, which leads here through changed(), so the
        // card's code may still be running; deleting it at once would pull it away from under that
        // call.
        card_->deleteLater();
        card_ = nullptr;
    }
    if (id && !card_) {
        QPointer<TransfersScreenState> st(state_);
        card_ = new transfer_detail::TransferDetailPage(
            *id, [st] { if (st) st->closeCard(); }, [st] { if (st) st->_changed(); });
        lay_->addWidget(card_);
    }
    // While the screen itself is not visible this hides the page, and showEvent() calls syncCard()
    // again to bring it back.
    if (page_) page_->setVisible(!id && isVisible());
    if (card_ && isVisible()) card_->show();
    if (!id && page_ && isVisible()) page_->show();
}

void TransfersScreen::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const bool desk = transfers_screen::deskWindow(windowWidth());
    // Only a change of mode rebuilds the page; other widths are left to the layouts.
    if (desk == desk_) return;
    desk_ = desk;
    buildPage();
}

void TransfersScreen::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The screen may have been built before it was placed in its window, so the mode is checked
    // again with the real width.
    const bool desk = transfers_screen::deskWindow(windowWidth());
    if (desk != desk_) {
        desk_ = desk;
        buildPage();
    }
    syncCard();
    // The back handler is installed once. If no route is found yet, the flag stays false and the
    // next show tries again.
    if (willPopSet_) return;
    Navigator* nav = Navigator::of(this);
    Route* own = nav ? nav->routeOf(this) : nullptr;
    if (!own) return;
    willPopSet_ = true;
    // A back request with a card open closes the card and keeps the screen.
    QPointer<TransfersScreenState> st(state_);
    own->setWillPop([st] {
        if (!st || !st->openId()) return true;
        st->closeCard();
        return false;
    });
}

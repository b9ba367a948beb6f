/*
 * Draws the monthly employee figures from a KpiScreenState and turns taps, keys and back gestures
 * into calls on it. Nothing is edited in place: when the state emits changed(), rebuild() drops
 * the page and builds one of three layouts (wide, narrow list, narrow detail) from the current
 * answer and selection. What must outlive a page, above all a half-typed plan, sits in
 * detailState_, which detailFor() carries over while the same row stays shown. Callbacks hold the
 * state through a QPointer, since a tap or a reply may come after the screen has gone.
 */
#include "screens/kpi/kpi_screen.h"

#include "core/async.h"
#include "core/i18n.h"
#include "core/session.h"
#include "screens/kpi/kpi_cards.h"
#include "screens/kpi/kpi_detail.h"
#include "ui/ds_controls.h"
#include "ui/ds_icons.h"
#include "ui/glyph.h"
#include "ui/ds_labels.h"
#include "ui/frames.h"
#include "ui/navigator.h"
#include "ui/pull_refresh.h"
#include "ui/text_runs.h"
#include "ui/theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

using kpi_screen::Resp;
using kpi_screen::Row;

namespace {

QString t(const char* key, const i18n::Params& p = {}) { return i18n::t(QString::fromLatin1(key), p); }
// The literals are read as UTF-8 because the Russian text lies outside Latin-1; t() above can use
// Latin-1 since its keys are plain ASCII.
QString tx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

// The label comes back without a parent; the layout it is added to takes it over. The line limit
// is touched only when more than one line is asked for.
DsElidedText* text(const QString& s, qreal size, int weight, const QColor& color, int lines = 1) {
    auto* v = new DsElidedText(s, DsType::text(size, {.color = color, .weight = weight}));
    if (lines > 1) v->setMaxLines(lines);
    return v;
}

QString tr_refresh() { return tx("Yangilash", "Обновить"); }

// False as well when no shop is in the session, so the shop is tested before its flag is read.
bool adminSession() {
    const auto& shop = Session::shop();
    return shop && shop->b("admin_session");
}

// The month bar's square button with its chevron; drawn faded and inert when not allowed.
class MonthButton : public DsTappable {
public:
    // The tap handler is attached only when the step is allowed, so a faded button has nothing to
    // run. The owner makes a new button on each rebuild instead of switching this one.
    MonthButton(bool next, bool allowed, DsTap tap) : next_(next), allowed_(allowed) {
        setFixedSize(44, 44);
        setObjectName(next ? QStringLiteral("kpiMonthNext") : QStringLiteral("kpiMonthPrev"));
        setToolTip(t(next ? "kpiMonthNext" : "kpiMonthPrev"));
        if (allowed) setOnTap(std::move(tap));
        setCursor(allowed ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    bool allowed() const { return allowed_; }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& tok = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(allowed_ ? 1.0 : 0.4);
        applyPress(p);
        p.setPen(Qt::NoPen);
        p.setBrush(tok.surface2);
        p.drawRoundedRect(QRectF(rect()), theme::radius::xxl, theme::radius::xxl);
        QPen pen(tok.text, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // d mirrors the chevron about the centre. At 44 by 44 the next arrow runs (19,16),
        // (25,22), (19,28) and points right; with d = -1 it runs (25,16), (19,22), (25,28) and
        // points left.
        const double cx = width() / 2.0, cy = height() / 2.0, d = next_ ? 1 : -1;
        QPainterPath path;
        path.moveTo(cx - 3 * d, cy - 6);
        path.lineTo(cx + 3 * d, cy);
        path.lineTo(cx - 3 * d, cy + 6);
        p.drawPath(path);
    }

private:
    bool next_, allowed_;
};

QWidget* hintRow(const QString& glyph, const QColor& color, const QString& s) {
    auto* r = new QWidget;
    auto* h = new QHBoxLayout(r);
    h->setContentsMargins(0, 5, 0, 5);
    h->setSpacing(theme::space::md);
    auto* icon = new Glyph(glyph, 16, color);
    // Aligned to the top so the icon stays beside the first line when the hint wraps, which it may
    // do up to five lines.
    h->addWidget(icon, 0, Qt::AlignTop);
    auto* l = new DsElidedText(s, DsType::text(13, {.color = tk().muted, .height = 1.4}));
    l->setMaxLines(5);
    h->addWidget(l, 1);
    return r;
}

// A total of the wide top bar: a tinted icon tile beside the label, the figure and its sub-line.
QWidget* pcTotal(const QString& glyph, const QString& tone, const QString& label, const QString& value,
                 const QString& sub, std::optional<QColor> color, const QString& name) {
    const AppTokens& tok = tk();
    const ToneColors tc = tok.tone(tone);
    auto* body = new QWidget;
    auto* h = new QHBoxLayout(body);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(theme::space::base);
    // The tone is captured by value because the painter runs long after this function has
    // returned.
    auto* tile = new PaintedBox([tc](QPainter& p, const QRectF& r) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tc.soft);
        p.drawRoundedRect(r, theme::radius::xl, theme::radius::xl);
    });
    tile->setFixedSize(40, 40);
    auto* tl = new QVBoxLayout(tile);
    tl->setContentsMargins(0, 0, 0, 0);
    auto* icon = new Glyph(glyph, 20, tc.strong);
    tl->addWidget(icon, 0, Qt::AlignCenter);
    h->addWidget(tile, 0, Qt::AlignVCenter);
    auto* col = new QVBoxLayout;
    col->setSpacing(0);
    // This stretch and the one at the end centre the text block vertically, whether or not it has
    // a sub-line.
    col->addStretch();
    col->addWidget(new DsElidedText(label, DsType::text(13, {.color = tok.muted, .height = 1.25})));
    // Without a colour the figure takes the normal text colour. It may shrink to fit, so a long
    // sum stays whole in a narrow tile.
    auto* v = new TextRuns({TextRun{value, DsType::big(24).font, color.value_or(tok.text)}});
    v->setScaleToFit(true);
    // The inner labels take their object names from the card's: "kpiTotalNet" gives
    // "kpiTotalNetValue" here and "kpiTotalNetSub" below.
    v->setObjectName(name + QStringLiteral("Value"));
    col->addWidget(v);
    if (!sub.isEmpty()) {
        auto* s = text(sub, 12, 500, tok.muted);
        s->setObjectName(name + QStringLiteral("Sub"));
        col->addWidget(s);
    }
    col->addStretch();
    h->addLayout(col, 1);
    auto* card = new DsCard(body);
    card->setRadius(20);
    card->setPadding(QMargins(16, 10, 16, 10));
    card->setShadow(true);
    card->setObjectName(name);
    return card;
}

} // namespace

KpiScreen::KpiScreen(bool load, QWidget* parent) : QWidget(parent), state_(new KpiScreenState(load, this)), load_(load) {
    setObjectName(QStringLiteral("kpiScreen"));
    // Lets the screen itself take focus by click or Tab, so that Escape and F5 can reach
    // keyPressEvent().
    setFocusPolicy(Qt::StrongFocus);
    host_ = new QVBoxLayout(this);
    host_->setContentsMargins(0, 0, 0, 0);
    // The width is provisional before the first layout; resizeEvent() rebuilds if the real one
    // falls on the other side of the limit.
    wide_ = kpi_screen::wide(width());
    // The state may already have emitted changed() from its constructor, before this connection
    // existed. The explicit rebuild() after it draws the first page whatever stage the load has
    // reached.
    connect(state_, &KpiScreenState::changed, this, &KpiScreen::rebuild);
    rebuild();
}

// Closing the state first makes a reply still on its way return early, so it can't emit changed()
// into a screen being torn down.
KpiScreen::~KpiScreen() { state_->close(); }

KpiDetail* KpiScreen::detail() const { return detail_; }

void KpiScreen::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const bool w = kpi_screen::wide(width());
    // Only crossing the limit changes the layout. Resizing within one side leaves the page, its
    // scroll position and its focus alone.
    if (w != wide_) {
        wide_ = w;
        rebuild();
    }
}

void KpiScreen::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The route is looked up on show because the screen may not sit in a navigator while it is
    // being constructed. The flag is set only once a route is found, so a show without one leaves
    // the next show to try again.
    if (willPopSet_) return;
    Navigator* nav = Navigator::of(this);
    Route* own = nav ? nav->routeOf(this) : nullptr;
    if (!own) return;
    willPopSet_ = true;
    QPointer<KpiScreen> self(this);
    // The callback answers whether the route may pop, hence the negation: a back that only closed
    // the narrow detail returns false here and keeps the route. If the screen is gone, popping is
    // allowed.
    own->setWillPop([self] { return !(self && self->handleBack()); });
}

// In the wide layout list and detail stand side by side, so there is no inner page to leave and
// back goes to the caller. Clearing the selection emits changed(), which swaps the detail for the
// list before this returns.
bool KpiScreen::handleBack() {
    if (wide_ || !state_->selectedRow()) return false;
    state_->clearSelection();
    return true;
}

void KpiScreen::keyPressEvent(QKeyEvent* e) {
    // Escape leaves the narrow detail for the list whatever chrome the screen sits in; else it goes on up.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier && handleBack()) {
        e->accept();
        return;
    }
    // Reloads without a reset, so the figures stay up while the request runs. The base class is
    // not called, which ends the key's journey here.
    if (e->key() == Qt::Key_F5) {
        async::detach(state_->_load(false), QStringLiteral("kpi refresh key"));
        return;
    }
    QWidget::keyPressEvent(e);
}

// The mouse's back button follows the same path as Escape; when there is no narrow detail to
// close, the press goes on to the base class.
void KpiScreen::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::BackButton && handleBack()) {
        e->accept();
        return;
    }
    QWidget::mousePressEvent(e);
}

// Builds the pane for a row and records it in detail_. It needs an answer to be present: both
// callers pass a row from selectedRow() or wideRow(), and those give none without one.
QWidget* KpiScreen::detailFor(const Row& row) {
    const Resp resp = *state_->_answer;
    // The same key means the same person, so the state is refreshed and not replaced. A rebuild
    // caused by a reload or by crossing the width limit therefore keeps an open edit and its typed
    // text. Another key gets a fresh state.
    if (detailState_ && detailState_->key() == row.key()) {
        detailState_->update(resp, row, adminSession());
    } else {
        if (detailState_) detailState_->deleteLater();
        // A save can finish after the screen has closed, and the hook still runs then, so it
        // checks the state before reporting to it.
        QPointer<KpiScreenState> st(state_);
        detailState_ = new KpiDetailState(resp, row, adminSession(), [st](bool closed) { if (st) st->_onSaved(closed); }, load_, this);
    }
    detail_ = new KpiDetail(detailState_);
    return detail_;
}

// Replaces the whole page with one built from the current state. It runs on each changed() from
// the state and when the width crosses the limit.
void KpiScreen::rebuild() {
    if (page_) {
        // Out of sight at once: its deletion waits for the event loop.
        page_->hide();
        // Not deleted directly: the tap that led here may come from a card or button inside this
        // very page, whose handler is still running.
        page_->deleteLater();
    }
    // Cleared before building, so that afterwards a null detail_ means the new page has no pane.
    // pull_ belonged to the old page and would otherwise dangle.
    detail_ = nullptr;
    pull_ = nullptr;
    QWidget* next = nullptr;
    const auto sel = state_->selectedRow();
    if (wide_) next = buildWide();
    else if (sel) next = buildNarrowDetail(*sel);
    else next = buildNarrowList();
    // A pane for a row no longer shown lets go of its state.
    if (!detail_ && detailState_) {
        detailState_->deleteLater();
        detailState_ = nullptr;
    }
    page_ = next;
    host_->addWidget(page_);
    // Shown now, not at the layout's queued show: the old page is already out of sight.
    if (isVisible()) page_->show();
}

QWidget* KpiScreen::monthButton(bool next) {
    QPointer<KpiScreenState> st(state_);
    // Both answers are no while there is no answer, so the two buttons stay inert during a month
    // change and each step waits for the month before it to arrive.
    const bool allowed = next ? state_->nextAllowed() : state_->prevAllowed();
    return new MonthButton(next, allowed, [st, next] {
        if (!st) return;
        next ? st->nextMonth() : st->prevMonth();
    });
}

QWidget* KpiScreen::loadFailed() {
    QPointer<KpiScreenState> st(state_);
    // Retries with a reset: that clears the error and shows the loading view at once. Without it
    // the failure notice would stand unchanged until the reply came.
    auto* retry = new DsButton(t("tryAgain"), [st] { if (st) async::detach(st->_load(true), QStringLiteral("kpi retry")); });
    retry->setObjectName(QStringLiteral("kpiRetry"));
    auto* e = new EmptyState(QStringLiteral("chart"), t("loadFailed"), t("loadFailedSub"), retry);
    e->setObjectName(QStringLiteral("kpiLoadFailed"));
    return e;
}

// Builds the one-column page: month bar, totals, a card per employee, the active owner's card and
// the hints. Until there is an answer, only the month bar stands above a loading or failure view.
QWidget* KpiScreen::buildNarrowList() {
    const AppTokens& tok = tk();
    QPointer<KpiScreenState> st(state_);
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(theme::space::xl, theme::space::xs, theme::space::xl, theme::space::x4l);
    col->setSpacing(0);

    auto* barBody = new QWidget;
    auto* bar = new QHBoxLayout(barBody);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->addWidget(monthButton(false));
    auto* mid = new QVBoxLayout;
    mid->setSpacing(0);
    // While a newly chosen month is loading this already names the requested month; once the
    // answer is in, its own month takes over.
    auto* label = text(kpi_screen::monthShown(state_->shownMonth()), 17, 700, tok.text);
    label->setAlignment(Qt::AlignCenter);
    label->setObjectName(QStringLiteral("kpiMonthLabel"));
    mid->addWidget(label);
    if (state_->_answer && state_->_answer->isCurrent()) {
        auto* cur = text(t("kpiCurrentMonth"), 13, 600, tok.ok);
        cur->setAlignment(Qt::AlignCenter);
        cur->setObjectName(QStringLiteral("kpiCurrentMonth"));
        mid->addWidget(cur);
    }
    bar->addLayout(mid, 1);
    bar->addWidget(monthButton(true));
    auto* barCard = new DsCard(barBody);
    barCard->setRadius(20);
    barCard->setPadding(6);
    barCard->setObjectName(QStringLiteral("kpiMonthBar"));
    col->addWidget(barCard);
    col->addSpacing(theme::space::md);

    if (!state_->_answer) {
        // A stored error means a load that had cleared the page failed. A failed refresh keeps its
        // answer and so doesn't come this way.
        col->addWidget(state_->_error ? loadFailed() : new LoadingView(4));
    } else {
        const Resp& a = *state_->_answer;
        const JsonView totals = a.totals();
        const double net = totals.n("net_revenue");
        auto* duo = new DuoPair({t("kpiTotalNet"), i18n::group(net), net < 0 ? std::optional<QColor>(tok.bad) : std::nullopt},
                                {t("kpiTotalBonus"), i18n::group(totals.n("bonus_total")), tok.ok}, true);
        duo->setObjectName(QStringLiteral("kpiTotals"));
        col->addWidget(duo);
        col->addSpacing(theme::space::md);
        const auto emps = state_->employeeRows();
        for (int i = 0; i < emps.size(); ++i) {
            // The key is copied into the tap handler, not the row: the answer that holds the row
            // may have been replaced by the time of the tap, and select() looks the key up again.
            const QString key = emps[i].key();
            col->addWidget(new KpiCard(emps[i], a.isCurrent(), false, [st, key] { if (st) st->select(key); }, i));
        }
        // Judged on employees alone, so an active owner's card may still follow this notice.
        if (emps.isEmpty()) {
            auto* e = new EmptyState(QStringLiteral("employee"), t("noEmployees"), t("kpiNoEmployeesSub"));
            e->setObjectName(QStringLiteral("kpiNoEmployees"));
            col->addWidget(e);
        }
        // The owner stands apart from the sellers, as no plan or bonus is reckoned for that row,
        // and is left out when not active.
        if (const auto owner = state_->ownerRow(); owner && owner->active()) {
            col->addSpacing(theme::space::hair);
            auto* body = new QWidget;
            auto* h = new QHBoxLayout(body);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(theme::space::sm);
            auto* left = new QVBoxLayout;
            left->setSpacing(theme::space::hair);
            left->addWidget(text(t("staffOwner"), 15, 700, tok.text));
            left->addWidget(text(tx("Reja va bonus hisoblanmaydi", "План и бонус не считаются") + QStringLiteral(" · ") +
                                     QString::number(owner->checks()) + QLatin1Char(' ') + i18n::tn(QStringLiteral("staffChecks"), owner->checks()),
                                 13, 400, tok.muted, 2));
            h->addLayout(left, 1);
            const double on = owner->netRevenue();
            h->addWidget(new TextRuns({TextRun{i18n::group(on), DsType::font(16, 800, true), on < 0 ? tok.bad : tok.text}}), 0,
                         Qt::AlignVCenter);
            auto* chev = new Glyph(QStringLiteral("chevron"), 20, tok.muted);
            h->addWidget(chev, 0, Qt::AlignVCenter);
            auto* oc = new DsCard(body);
            oc->setRadius(20);
            oc->setPadding(QMargins(14, 10, 14, 10));
            oc->setShadow(true);
            oc->setObjectName(QStringLiteral("kpiOwnerCard"));
            const QString key = owner->key();
            oc->setOnTap([st, key] { if (st) st->select(key); });
            col->addWidget(oc);
            col->addWidget(kpi_screen::_hint(t("kpiOwnerHint")));
        }
        col->addWidget(kpi_screen::_hint(t("kpiReturnsHint")));
        col->addWidget(kpi_screen::_hint(t("kpiBonusHint")));
    }
    col->addStretch();
    auto* scroll = verticalScroller(nullptr, new Constrained(content, 860));
    scroll->setObjectName(QStringLiteral("kpiList"));
    pull_ = PullToRefresh::withSpinner(scroll, [st]() -> QCoro::Task<void> {
        if (st) co_await st->_load(false);
    });
    // The pull and this button both reload without a reset, so the list stays in view; a failure
    // then shows as a toast over the old figures.
    auto* refresh = new DsIconButton(QStringLiteral("refresh"), [st] {
        if (st) async::detach(st->_load(false), QStringLiteral("kpi refresh"));
    });
    refresh->setTip(tr_refresh());
    refresh->setObjectName(QStringLiteral("kpiRefresh"));
    return new SubPage({.title = t("navKpi"), .actions = {refresh}, .body = scroll});
}

// The detail as a page of its own, titled with the person's name. Its back button clears the
// selection directly; Escape and the route's back reach the same call through handleBack().
QWidget* KpiScreen::buildNarrowDetail(const Row& row) {
    QPointer<KpiScreenState> st(state_);
    auto* back = new DsIconButton(QStringLiteral("arrow_back"), [st] { if (st) st->clearSelection(); });
    back->setTip(QStringLiteral("Back"));
    back->setObjectName(QStringLiteral("kpiDetailBack"));
    return new SubPage({.title = row.displayName(), .leading = back, .body = detailFor(row)});
}

// Builds the top bar of totals, then the card grid beside the detail card. The bar is made even
// without an answer, with "…" for the figures. No pull or refresh button is created here, and
// pull_ stays null; F5 still reloads.
QWidget* KpiScreen::buildWide() {
    const AppTokens& tok = tk();
    QPointer<KpiScreenState> st(state_);
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(theme::space::x3l, theme::space::xl, theme::space::x3l, 0);
    col->setSpacing(theme::space::xl);

    auto* top = new QWidget;
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(0, 0, 0, 0);
    topRow->setSpacing(theme::space::xl);
    auto* monthBody = new QWidget;
    auto* mb = new QHBoxLayout(monthBody);
    mb->setContentsMargins(0, 0, 0, 0);
    mb->addWidget(monthButton(false));
    auto* label = text(kpi_screen::monthShown(state_->shownMonth()), 16, 700, tok.text);
    label->setAlignment(Qt::AlignCenter);
    label->setObjectName(QStringLiteral("kpiMonthLabel"));
    mb->addWidget(label, 1);
    mb->addWidget(monthButton(true));
    auto* monthCard = new DsCard(monthBody);
    monthCard->setRadius(20);
    monthCard->setPadding(QMargins(10, 0, 10, 0));
    // The tiles beside it keep room for their shadows: the same room here lines the four cards up.
    const QMargins room = theme::cardShadowRoom();
    monthCard->setMargin(room);
    monthCard->setFixedWidth(290 + room.left() + room.right());
    monthCard->setObjectName(QStringLiteral("kpiMonthBar"));
    topRow->addWidget(monthCard);

    // May be empty here. The uses of net below are guarded either by a or by checks, which is 0
    // without an answer.
    const auto& a = state_->_answer;
    const JsonView totals = a ? a->totals() : JsonView();
    const double net = totals.n("net_revenue");
    // Keeps the first word of the label in lower case, so a label like "Mart 2025" would give
    // "mart" under the figure.
    const QString monthName = kpi_screen::_monthLabel(state_->shownMonth()).section(QLatin1Char(' '), 0, 0).toLower();
    const QString cur = t("currency");
    topRow->addWidget(pcTotal(QStringLiteral("chart"), QStringLiteral("accent"), t("kpiTotalNet"),
                              a ? i18n::group(net) : QStringLiteral("…"), cur + QStringLiteral(" · ") + monthName,
                              a && net < 0 ? std::optional<QColor>(tok.bad) : std::nullopt, QStringLiteral("kpiTotalNet")),
                      1);
    topRow->addWidget(pcTotal(QStringLiteral("crown"), QStringLiteral("ok"), t("kpiTotalBonus"),
                              a ? i18n::group(totals.n("bonus_total")) : QStringLiteral("…"),
                              cur + QStringLiteral(" · ") + tx("hisob-kitob", "расчёт"), std::nullopt, QStringLiteral("kpiTotalBonus")),
                      1);
    const int64_t checks = a ? a->checksTotal() : 0;
    // At least one check is needed, which also rules out dividing by zero; otherwise the text is
    // empty and pcTotal() leaves the sub-line out. Adding 0.5 before floor rounds to the nearest
    // whole: 1000000 over 3 checks gives 333333.
    const QString avg = checks >= 1 ? tx("o'rtacha chek", "средний чек") + QLatin1Char(' ') +
                                          i18n::group(std::floor(net / double(checks) + 0.5))
                                    : QString();
    topRow->addWidget(pcTotal(QStringLiteral("book"), QStringLiteral("warn"), tx("Cheklar", "Чеки"),
                              a ? i18n::group(double(checks)) : QStringLiteral("…"), avg, std::nullopt, QStringLiteral("kpiTotalChecks")),
                      1);
    // 88 high, or what the tiles need: a short window squeezes the body, never the totals, whose
    // figures would otherwise ride up over their labels.
    top->setFixedHeight(std::max(88, top->sizeHint().height()));
    col->addWidget(top);

    // Returns before anything reads the answer's rows. detail_ stays null on this path, so
    // rebuild() drops the detail state, and with it any plan being typed.
    if (!a) {
        col->addWidget(state_->_error ? loadFailed() : new LoadingView(4), 1);
        return new SubPage({.title = t("navKpi"), .body = content});
    }

    auto* bodyRow = new QHBoxLayout;
    bodyRow->setSpacing(theme::space::xl);
    // The selected row, or the first employee when nothing is selected, so the pane is normally
    // filled without a tap. An owner is shown only once selected: a shop with no employees has the
    // placeholder until then.
    const auto shown = state_->wideRow();
    const QString shownKey = shown ? shown->key() : QString();

    auto* list = new QWidget;
    auto* lc = new QVBoxLayout(list);
    lc->setContentsMargins(0, 0, 0, theme::space::page);
    lc->setSpacing(0);
    QList<Row> cards = state_->employeeRows();
    // Here the owner shares the grid as its last card, so the empty notice appears only when there
    // are neither employees nor an active owner.
    if (const auto owner = state_->ownerRow(); owner && owner->active()) cards.append(*owner);
    if (cards.isEmpty()) {
        auto* e = new EmptyState(QStringLiteral("employee"), t("noEmployees"), t("kpiNoEmployeesSub"));
        e->setObjectName(QStringLiteral("kpiNoEmployees"));
        lc->addWidget(e);
    } else {
        auto* gridBox = new QWidget;
        auto* grid = new QGridLayout(gridBox);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(theme::space::xl);
        for (int i = 0; i < cards.size(); ++i) {
            const QString key = cards[i].key();
            // Cards fill the grid row by row: card 3 lands in row 1, column 1, and card 4 starts
            // row 2. Top alignment keeps a short card from stretching to its neighbour's height.
            grid->addWidget(new PcKpiCard(cards[i], a->isCurrent(), shown && key == shownKey, [st, key] { if (st) st->select(key); }),
                            i / 2, i % 2, Qt::AlignTop);
        }
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 1);
        lc->addWidget(gridBox);
    }
    lc->addSpacing(theme::space::xl);
    auto* hintsBody = new QWidget;
    auto* hl = new QVBoxLayout(hintsBody);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->setSpacing(0);
    if (const auto owner = state_->ownerRow(); owner && owner->active())
        hl->addWidget(hintRow(QStringLiteral("info"), tok.accentStrong, t("kpiOwnerHint")));
    hl->addWidget(hintRow(QStringLiteral("arrowDown"), tok.bad, t("kpiReturnsHint")));
    hl->addWidget(hintRow(QStringLiteral("wallet"), tok.warn, t("kpiBonusHint")));
    auto* hints = new DsCard(hintsBody);
    hints->setRadius(20);
    hints->setPadding(QMargins(16, 10, 16, 10));
    hints->setMargin(theme::cardShadowRoom());
    hints->setObjectName(QStringLiteral("kpiHints"));
    lc->addWidget(hints);
    lc->addStretch();
    // Only the list goes into this scroller; the detail card beside it stays put while the cards
    // move.
    auto* listScroll = verticalScroller(nullptr, list);
    listScroll->setObjectName(QStringLiteral("kpiList"));
    bodyRow->addWidget(listScroll, 1);

    auto* paneBody = new QWidget;
    auto* pl = new QVBoxLayout(paneBody);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->setSpacing(0);
    if (!shown) {
        auto* ph = new QWidget;
        auto* phl = new QVBoxLayout(ph);
        phl->setContentsMargins(theme::space::page, theme::space::page, theme::space::page, theme::space::page);
        phl->setSpacing(0);
        phl->addStretch();
        auto* icon = new Glyph(QStringLiteral("employee"), 40, tok.muted);
        phl->addWidget(icon, 0, Qt::AlignHCenter);
        phl->addSpacing(theme::space::md);
        auto* l1 = text(t("navKpi"), 16, 700, tok.text);
        l1->setAlignment(Qt::AlignCenter);
        phl->addWidget(l1);
        phl->addSpacing(theme::space::xxs);
        auto* l2 = text(t("kpiBonusHint"), 13, 400, tok.muted, 4);
        l2->setAlignment(Qt::AlignCenter);
        phl->addWidget(l2);
        phl->addStretch();
        ph->setObjectName(QStringLiteral("kpiDetailPlaceholder"));
        pl->addWidget(ph);
    } else {
        pl->addWidget(new PcRingHead(*shown, a->isCurrent()));
        // The line colour is looked up at each paint, unlike the tone of the total tiles, which is
        // fixed when they are built.
        auto* d = new PaintedBox([](QPainter& p, const QRectF& r) { p.fillRect(r, tk().line); });
        d->setFixedHeight(1);
        pl->addWidget(d);
        pl->addWidget(detailFor(*shown), 1);
    }
    auto* pane = new DsCard(paneBody);
    pane->setRadius(22);
    pane->setPadding(0);
    // The shadow margins count towards the fixed width and are added on top, so the card itself
    // keeps 420. With 12 on either side the widget would be 444 wide.
    pane->setFixedWidth(420 + room.left() + room.right());
    pane->setMargin(QMargins(room.left(), room.top(), room.right(), 24));
    pane->setObjectName(QStringLiteral("kpiDetailCard"));
    bodyRow->addWidget(pane);
    col->addLayout(bodyRow, 1);
    return new SubPage({.title = t("navKpi"), .body = content});
}

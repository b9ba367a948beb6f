/*
 * Lets the user pick another branch and moves the session to it. The state holds the branch list,
 * the tapped id and two flags, busy and closed; the chosen row, badges and labels are worked out
 * from these on request. Each change emits one signal, on which the dialog replaces its whole body
 * below the heading. The switch itself is a coroutine: it asks the server for a token, and only
 * with one in hand leaves the open screens, resets the shell and gives the token to the session.
 */
#include "screens/pos/pos_branch.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/async.h"
#include "core/carts/carts.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/session.h"
#include "screens/pos/pos_dialog.h"
#include "screens/pos/pos_ui.h"
#include "screens/pos/pos_views.h"
#include "shell/nav.h"
#include "ui/anim/glow.h"
#include "ui/anim/kf.h"
#include "ui/frames.h"
#include "ui/navigator.h"
#include "ui/theme.h"
#include "ui/toast.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

using namespace pos_ui;
using namespace std::chrono_literals;

namespace {

QString btx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

// Hiding takes the widget out of the layout's space at once. Deletion waits for the event loop,
// because refresh() can be running inside a tap on one of this widget's own children.
void retire(QWidget* w) {
    if (!w) return;
    w->hide();
    w->setObjectName(QString());
    w->deleteLater();
}

// "fSlide": the switch button's arrow nudges to the right now and then.
const KfSpec& fSlide() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("fSlide");
        k.period = 4000ms;
        k.curve = anim::Curve::easeInOut();
        // Positions are fractions of the 4000 ms period: at rest until 2480 ms, shifted by 4 at
        // 2640 ms, back at 2880 ms and still for the remainder.
        k.tx = anim::Track{{0, 0}, {0.62, 0}, {0.66, 4}, {0.72, 0}, {1, 0}};
        return k;
    }();
    return s;
}

} // namespace

// ---- the state ------------------------------------------------------------------------------

PosBranchState::PosBranchState(std::optional<BranchesInfo> branches, QObject* parent)
    : QObject(parent), branches_(std::move(branches)) {}

void PosBranchState::notify() {
    // Once closed, the state stays silent, so no refresh reaches a dialog that is being destroyed.
    if (!closed_) emit changed();
}

void PosBranchState::close() { closed_ = true; }

// A list that has not arrived reads as empty; callers that must tell the two apart look at
// branches().
QList<BranchRow> PosBranchState::rows() const { return branches_ ? branches_->shops() : QList<BranchRow>{}; }

bool PosBranchState::here(const BranchRow& row) const {
    // Either sign is enough: the row's own flag or an id equal to the list's current_id. Two
    // absent ids do not count as a match.
    if (row.b("current")) return true;
    const std::optional<int64_t> id = row.iN("id");
    const std::optional<int64_t> cur = branches_ ? branches_->iN("current_id") : std::nullopt;
    return id && cur && *id == *cur;
}

// The rows that cannot be picked: closed, blocked, or the one already in use.
bool PosBranchState::off(const BranchRow& row) const { return row.b("closed") || row.b("blocked") || here(row); }

std::optional<int64_t> PosBranchState::effective() const {
    // Without a tap the first row that can be picked is preselected: with the current shop first,
    // a closed one second and an open one third, the third is chosen. It is worked out anew each
    // time and not stored in selected_.
    if (selected_) return selected_;
    for (const BranchRow& r : rows())
        if (!off(r))
            if (const std::optional<int64_t> id = r.iN("id")) return id;
    return std::nullopt;
}

std::optional<BranchRow> PosBranchState::chosen() const {
    const std::optional<int64_t> want = effective();
    // Past this point the wanted id has a value, so a row without an id cannot match it below.
    if (!want) return std::nullopt;
    for (const BranchRow& r : rows())
        if (r.iN("id") == want) return r;
    return std::nullopt;
}

bool PosBranchState::isChosen(const BranchRow& row) const {
    // Compared by id, since rows() hands out copies.
    const std::optional<BranchRow> c = chosen();
    return c && c->iN("id") == row.iN("id");
}

int PosBranchState::openCarts() { return Carts::openCount(); }

QString PosBranchState::warning() {
    // Counted at the moment of the call; an empty text means there is nothing to warn about.
    const int n = openCarts();
    if (n < 1) return {};
    return i18n::tx(QStringLiteral("Ochiq savatlar (%1 ta) tozalanadi. Davom etilsinmi?").arg(n),
                    QStringLiteral("Открытые корзины (%1) будут очищены. Продолжить?").arg(n));
}

// A row gets one badge and the order decides: the main shop shows "here" when it is the current
// one and "closed" when it is closed. A blocked row has no badge of its own and falls through to
// the last two.
PosBranchState::Badge PosBranchState::badge(const BranchRow& row) const {
    if (here(row)) return Badge::here;
    if (row.b("closed")) return Badge::closed;
    if (row.b("is_main")) return Badge::main;
    return Badge::employees;
}

QString PosBranchState::badgeText(const BranchRow& row) const {
    switch (badge(row)) {
    case Badge::here: return btx("Shu yerdasiz", "Вы здесь");
    case Badge::closed: return btx("Yopilgan", "Закрыт");
    case Badge::main: return btx("Asosiy", "Главный");
    case Badge::employees: return QString::number(row.employees()) + QLatin1Char(' ') + btx("xodim", "сотр.");
    }
    return {};
}

QString PosBranchState::secondLine(const BranchRow& row) {
    const QString address = row.s("address").trimmed();
    if (!address.isEmpty()) return address;
    // Without an address the main shop still gets a second line; other rows leave it empty.
    if (row.b("is_main")) return btx("Asosiy", "Главный");
    return {};
}

// False while the list loads, when no row can be picked and while a switch is running.
bool PosBranchState::canSwitch() const { return chosen().has_value() && !busy_; }

QString PosBranchState::switchLabel() const {
    // Busy comes first, so the label reports the running switch whatever row is chosen.
    if (busy_) return btx("O'tilmoqda…", "Переход…");
    const std::optional<BranchRow> c = chosen();
    if (c && c->b("is_main")) return btx("Asosiy do'konga o'tish", "Перейти в главный");
    return btx("Shu do'konga o'tish", "Перейти в этот магазин");
}

void PosBranchState::tap(const BranchRow& row) {
    // Checked here as well as in refresh(), because a row's callback was made for the state at
    // build time.
    if (closed_ || busy_ || off(row)) return;
    const std::optional<int64_t> id = row.iN("id");
    if (!id) return;
    selected_ = id;
    notify();
}

// The row is taken by value: the coroutine goes on after its caller has returned, when a reference
// could already dangle.
QCoro::Task<void> PosBranchState::go(QWidget* context, BranchRow row) {
    if (busy_ || closed_) co_return;
    // Either object can be deleted while the request is awaited, so both are looked at only
    // through these pointers afterwards.
    QPointer<PosBranchState> self(this);
    QPointer<QWidget> ctx(context);
    // Set before the first await, so a second tap meets the check above and no second request is
    // sent.
    busy_ = true;
    notify();
    try {
        QCoro::Task<Json> asked = Api::switchBranch(row.i("id"));
        const Json answer = co_await std::move(asked);
        QString token;
        // An answer that is no object, a missing token, one that is not text and a blank one all
        // end as an empty string, and so take the same failure path.
        if (answer.is_object() && answer.contains("token")) token = json::asStr(answer["token"]).value_or(QString()).trimmed();
        // Nothing local changes for an answer that cannot move the session.
        if (token.isEmpty()) throw ApiError(i18n::t(QStringLiteral("branchSwitchFailed")));
        // Goes back to the first screen before the session changes, preferring the application's
        // navigator over the one around the context. The dialog may be gone after this.
        if (Navigator* root = toast::navigatorKey().currentState()) root->popToFirst();
        else if (ctx)
            if (Navigator* own = Navigator::of(ctx)) own->popToFirst();
        Shell::reset();
        // The token is a local of this coroutine and so lives until the awaited switch has ended.
        QCoro::Task<void> moved = Session::switchShopToken(token);
        co_await std::move(moved);
    } catch (const std::exception& e) {
        // Reached by a failed request, an unusable answer or a failed session change. The toast
        // does not depend on the dialog, so the error shows even when that is gone.
        toast::actionFailed(e, i18n::t(QStringLiteral("branchSwitchFailed")));
        if (self && !self->closed_) {
            // Only a failure frees the buttons for another try. After a success busy_ stays set,
            // so this state cannot start a second switch.
            self->busy_ = false;
            self->notify();
        }
    }
}

// ---- the dialog -----------------------------------------------------------------------------

PosBranch::PosBranch(PosBranchState* state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("posBranchDialog"));
    // Ownership passes to the dialog, which deletes the state together with its other children.
    state_->setParent(this);
    const AppTokens& t = tk();
    auto* col = posColumn(this, {}, 0);
    col->addWidget(new PosDialogHead(icons::shop, t.accentSoft, t.accentStrong,
                                     btx("Qaysi do'konda ishlaysiz?", "В каком магазине работаете?"),
                                     btx("Har bir filial alohida do'kon kabi ishlaydi: o'z tovarlari, kassasi va hisobotlari bor",
                                         "Каждый филиал работает как отдельный магазин: свои товары, касса и отчёты")));
    col->addSpacing(theme::space::xxl);
    // Holds only the part that refresh() replaces; the heading above it is built once.
    bodyLay_ = new QVBoxLayout;
    bodyLay_->setContentsMargins(0, 0, 0, 0);
    col->addLayout(bodyLay_);
    connect(state_, &PosBranchState::changed, this, [this] { refresh(); });
    refresh();
}

// Runs while the state still exists, as children are deleted later by the base class, and silences
// it for the rest of the teardown.
PosBranch::~PosBranch() { state_->close(); }

void PosBranch::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The open carts are read again each time the dialog shows.
    refresh();
}

PosTap* PosBranch::row(int64_t id) const {
    // Searches the current body only, so a row of a retired body waiting for deletion is not
    // returned. Gives null for an id without a row.
    return body_ ? body_->findChild<PosTap*>(QStringLiteral("posBranchRow-%1").arg(id)) : nullptr;
}

PosTap* PosBranch::switchButton() const {
    auto* b = body_ ? body_->findChild<PosButton*>(QStringLiteral("posBranchSwitch")) : nullptr;
    return b ? b->tapper() : nullptr;
}

PosTap* PosBranch::cancelButton() const {
    auto* b = body_ ? body_->findChild<PosButton*>(QStringLiteral("posBranchCancel")) : nullptr;
    return b ? b->tapper() : nullptr;
}

void PosBranch::refresh() {
    if (state_->closed()) return;
    // Must come before body_ is replaced, or the old body would stay in the layout with nothing
    // left pointing to it.
    retire(body_);
    const AppTokens& t = tk();
    body_ = new QWidget;
    auto* col = posColumn(body_, {}, 10);
    QPointer<PosBranch> self(this);
    const QList<BranchRow> rows = state_->rows();
    // Without a list the spinner stands in for the rows. The buttons are still built, and with no
    // row to choose the switch button gets no action.
    if (!state_->branches()) {
        auto* spin = new PosSpinner(36, 3, t.accent);
        spin->setObjectName(QStringLiteral("posBranchLoading"));
        col->addWidget(spin, 0, Qt::AlignHCenter);
    }
    for (const BranchRow& r : rows) {
        const bool chosen = state_->isChosen(r);
        const bool off = state_->off(r);
        const QColor fill = chosen ? t.accentSoft : t.surface2;
        const QColor border = chosen ? t.accent : QColor(Qt::transparent);
        auto* face = new PaintedBox([fill, border, chosen](QPainter& p, const QRectF& box) {
            posFill(p, box, 18, fill, border, chosen ? 2 : 0);
        });
        face->setMinimumHeight(72);
        auto* fr = posRow(face, QMargins(14, 10, 14, 10), 14);
        const QColor tileFill = chosen ? t.accent : t.surface;
        auto* tile = new PaintedBox([tileFill](QPainter& p, const QRectF& box) { posFill(p, box, 14, tileFill); });
        tile->setFixedSize(44, 44);
        posRow(tile)->addWidget(new PosIcon(icons::shop, 22, chosen ? QColor(Qt::white) : t.muted), 0, Qt::AlignCenter);
        fr->addWidget(tile, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(theme::space::hair);
        auto* name = new PosLabel(r.s("name"), posText(t.text, 17, {.weight = 700}));
        texts->addWidget(name);
        auto* sub = new PosLabel(PosBranchState::secondLine(r), posText(t.muted, 14));
        texts->addWidget(sub);
        fr->addLayout(texts, 1);
        // The ring marks the row being switched to, so it needs both the choice and a running
        // switch.
        if (chosen && state_->busy()) {
            auto* ring = new PaintedBox([soft = t.accentSoft](QPainter& p, const QRectF& box) { posFill(p, box, box.height() / 2, soft); });
            ring->setFixedSize(32, 32);
            posRow(ring)->addWidget(new PosSpinner(22, 2.6, t.accent), 0, Qt::AlignCenter);
            ring->setObjectName(QStringLiteral("posBranchSpin"));
            fr->addWidget(ring, 0, Qt::AlignVCenter);
        }
        const PosBranchState::Badge kind = state_->badge(r);
        // Starts with the colours of the employee count; the other three kinds replace them.
        QColor bFill = t.surface2, bInk = t.muted;
        if (kind == PosBranchState::Badge::here) bFill = t.okSoft, bInk = t.okStrong;
        else if (kind == PosBranchState::Badge::closed) bFill = t.badSoft, bInk = t.badStrong;
        else if (kind == PosBranchState::Badge::main) bFill = t.accentSoft, bInk = t.accentStrong;
        auto* badge = new PaintedBox([bFill](QPainter& p, const QRectF& box) { posFill(p, box, box.height() / 2, bFill); });
        badge->setFixedHeight(28);
        auto* bl = new PosLabel(state_->badgeText(r), posText(bInk, 13, {.weight = 700}));
        bl->setObjectName(QStringLiteral("posBranchBadge-%1").arg(r.i("id")));
        // Keeps the badge text whole: a long shop name has to give way instead.
        bl->setMinimumWidth(bl->sizeHint().width());
        posRow(badge, QMargins(10, 0, 10, 0))->addWidget(bl, 0, Qt::AlignVCenter);
        QWidget* badgeView = badge;
        if (kind == PosBranchState::Badge::here) badgeView = new GlowPulse(PosGlows::fHere(), badge);
        fr->addWidget(badgeView, 0, Qt::AlignVCenter);
        DsTap onTap;
        // A row that cannot be picked, or any row during a switch, gets an empty callback. The row
        // is captured by value because the list it comes from is local to this call.
        if (!off && !state_->busy())
            onTap = [self, r] { if (self) self->state_->tap(r); };
        auto* tap = new PosTap(face, onTap, 0.98);
        tap->setObjectName(QStringLiteral("posBranchRow-%1").arg(r.i("id")));
        tap->setProperty("chosen", chosen);
        tap->setProperty("off", off);
        // Only closed shops are dimmed. The current and blocked rows keep full strength although
        // they take no taps either.
        if (r.b("closed")) {
            auto* dim = new QGraphicsOpacityEffect(tap);
            dim->setOpacity(0.6);
            tap->setGraphicsEffect(dim);
        }
        col->addWidget(tap);
    }
    if (const QString warn = PosBranchState::warning(); !warn.isEmpty()) {
        auto* box = new PaintedBox([soft = t.warnSoft](QPainter& p, const QRectF& b) { posFill(p, b, 16, soft); });
        box->setObjectName(QStringLiteral("posBranchWarn"));
        auto* wr = posRow(box, QMargins(14, 12, 14, 12), 10);
        wr->addWidget(new PosIcon(icons::warning, 22, t.warnStrong), 0, Qt::AlignTop);
        auto* text = new PosLabel(warn, posText(t.warnStrong, 15, {.weight = 600}), 3, Qt::AlignLeft | Qt::AlignVCenter);
        text->setObjectName(QStringLiteral("posBranchWarnText"));
        wr->addWidget(text, 1);
        col->addSpacing(theme::space::xxs);
        col->addWidget(box);
    }
    col->addSpacing(theme::space::md);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(theme::space::base);
    // Closes the route without a value. It stays active during a switch, which is why go() checks
    // its pointers after waiting.
    auto* cancel = new PosButton({.label = i18n::t(QStringLiteral("cancel")), .onTap = [self] {
                                      if (!self) return;
                                      if (Navigator* nav = Navigator::of(self))
                                          if (Route* r = nav->routeOf(self)) nav->close(r);
                                  }});
    cancel->setObjectName(QStringLiteral("posBranchCancel"));
    buttons->addWidget(cancel, 10);
    DsTap go;
    // The action exists only when a switch is possible. Since each state change rebuilds the body,
    // the button follows along without being updated in place.
    if (state_->canSwitch())
        go = [self] {
            if (!self) return;
            // Read again at the tap, so the switch goes to the row chosen now and not to one
            // remembered from the build.
            const std::optional<BranchRow> row = self->state_->chosen();
            if (row) async::detach(self->state_->go(self, *row), QStringLiteral("pos: branch switch"));
        };
    QWidget* arrow = new Kf(fSlide(), new PosIcon(icons::arrowRight, 22, Qt::white));
    // The button's own busy look stays off: a running switch shows in its label and in the ring on
    // the chosen row.
    auto* sw = new PosButton({.label = state_->switchLabel(), .onTap = go, .primary = true, .trailing = arrow, .busy = false});
    sw->setObjectName(QStringLiteral("posBranchSwitch"));
    sw->setProperty("enabled", state_->canSwitch());
    buttons->addWidget(sw, 14);
    col->addLayout(buttons);
    bodyLay_->addWidget(body_);
    // A body built in the constructor appears together with the dialog; one put into a visible
    // dialog has to be shown explicitly.
    if (isVisible()) body_->show();
}

namespace pos_branch {

// Returns when the dialog closes, whatever the reason, and drops the dialog's value: the switch is
// carried out by go() and not by the caller. As the list is given here, a dialog opened this way
// has no loading phase.
QCoro::Task<void> showPosBranch(QWidget* context, BranchesInfo branches) {
    auto build = [branches](QWidget*) -> QWidget* { return new PosBranch(new PosBranchState(branches)); };
    QCoro::Task<QVariant> shown = pos_dialog::showPosDialogValue(context, build, PosBranch::kWidth);
    co_await std::move(shown);
}

} // namespace pos_branch

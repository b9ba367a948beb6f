/*
 * Hosts the two ways to record a debt, by hand and from a sentence, and swaps their views. Below
 * kWideFrom one form shows at a time; from there up both stand in two columns with the recent
 * debtors. A mode change on a narrow screen, or a resize across that width, ends in rebuild(),
 * which replaces the body and emits rebuilt(). Both forms get the same onSaved_ callback.
 * Saved-debt notices live apart from the screen: _savedToast() shows one at once and may queue
 * another in a shared list, which checkLater() empties as notices fall due.
 */
#include "screens/customers/add_debt_screen.h"

#include "core/api_error.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/json.h"
#include "screens/customers/add_debt_parts.h"
#include "ui/debt_rows.h"
#include "ui/ds_controls.h"
#include "ui/frames.h"
#include "ui/toast.h"
#include "shell/tour_keys.h"
#include "ui/theme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace add_debt_parts {

// Rethrowing is the way to learn the type behind an exception_ptr. A null pointer and an exception
// other than ApiError both give nullopt, so a caller comparing the result with a code simply finds
// no match.
std::optional<QString> errorCode(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const ApiError& e) {
        return e.code;
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace add_debt_parts

// ---- the outcome notices ------------------------------------------------------------------------

namespace {

struct AdLaterNotice {
    // On the clock_::monotonicMs() scale, not the time of day.
    int64_t at;
    QString text;
};

std::vector<AdLaterNotice>& adLaterList() {
    static std::vector<AdLaterNotice> list;
    return list;
}

// One timer for all waiting notices; it belongs to the application, not to a
// screen, so a notice still comes after the page has closed.
QPointer<QTimer>& adLaterTimer() {
    static QPointer<QTimer> timer;
    return timer;
}

// Points the shared timer at the earliest waiting notice. It runs after a notice is added and
// after due ones are shown; start() on a running timer replaces its earlier wait.
void adArmLater() {
    auto& list = adLaterList();
    if (list.empty() || clock_::isManual() || !QCoreApplication::instance()) return;
    QPointer<QTimer>& timer = adLaterTimer();
    // The QPointer turns null when the application object deletes its timer, so a dead timer is
    // replaced and not touched.
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, [] { add_debt_screen::checkLater(); });
    }
    int64_t next = list.front().at;
    for (const AdLaterNotice& n : list) next = std::min(next, n.at);
    // An overdue notice gives a negative wait, which is raised to 0: due at 5000 with the clock at
    // 5200 gives -200, so it fires on the next turn of the event loop.
    timer->start(int(std::max<int64_t>(0, next - clock_::monotonicMs())));
}

} // namespace

namespace add_debt_screen {

// Prefers the customer name in the answer and falls back to the typed one when the answer has no
// customer or no readable name.
void _savedToast(const Debt& debt, const QString& name, double amount) {
    std::optional<QString> answered;
    if (const auto customer = debt.m("customer")) {
        const Json& value = (*customer)["name"];
        answered = json::asStr(value);
        // A blank name names nobody: the typed one stands.
        if (answered && answered->trimmed().isEmpty()) answered.reset();
    }
    Toast::success(i18n::t(QStringLiteral("toastDebtSaved")), answered.value_or(name) + QStringLiteral(" · ") + i18n::fmt(amount));
    // The comparison is exact, case included: typed "shop 1" and answered "Shop 1" queues the
    // second notice, while an equal or absent name ends here.
    if (!answered || *answered == name) return;
    adLaterList().push_back({clock_::monotonicMs() + kWentToDelayMs, i18n::t(QStringLiteral("debtWentTo"), {{"name", *answered}})});
    adArmLater();
}

QString _failText(const std::exception_ptr& error) { return debt_rows::failText(error); }

int laterPending() { return int(adLaterList().size()); }

// Due notices leave the list before the first toast is shown, then the timer is armed for the
// rest. With notices at 1000 and 2500 and the clock at 1800, the first shows and the timer waits
// 700 ms.
void checkLater() {
    auto& list = adLaterList();
    const int64_t now = clock_::monotonicMs();
    std::vector<QString> due;
    for (auto it = list.begin(); it != list.end();) {
        if (it->at <= now) {
            due.push_back(it->text);
            it = list.erase(it);
        } else {
            ++it;
        }
    }
    for (const QString& text : due) Toast::info(text);
    adArmLater();
}

// The timer object is stopped but kept, so the next adArmLater() can reuse it.
void resetLater() {
    adLaterList().clear();
    if (QPointer<QTimer>& timer = adLaterTimer()) timer->stop();
}

} // namespace add_debt_screen

// ---- the screen ---------------------------------------------------------------------------------

namespace {

// An invisible cover over one half of the mode tabs: the tour taps it and
// reads whether its mode is on; the pointer goes through to the tabs.
class AdModeCover : public QWidget {
public:
    // As a child of the tabs, the cover lies above them and is deleted with them. The event filter
    // lets it follow their geometry.
    AdModeCover(DsSegTabs* tabs, int index) : QWidget(tabs), tabs_(tabs), index_(index) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        tabs->installEventFilter(this);
        place();
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == tabs_ && (e->type() == QEvent::Resize || e->type() == QEvent::Show)) place();
        return QWidget::eventFilter(o, e);
    }

private:
    void place() {
        const QList<QRectF> rects = tabs_->tabRects();
        // An index beyond the current rectangles leaves the cover where it was.
        if (index_ < rects.size()) setGeometry(rects[index_].toAlignedRect());
    }
    DsSegTabs* tabs_;
    int index_;
};

} // namespace

AddDebtScreen::AddDebtScreen(std::function<void()> onSaved, QWidget* parent) : AddDebtScreen(std::move(onSaved), Opts{}, parent) {}

AddDebtScreen::AddDebtScreen(std::function<void()> onSaved, Opts opts, QWidget* parent)
    : QWidget(parent), onSaved_(std::move(onSaved)), opts_(opts) {
    setObjectName(QStringLiteral("addDebtScreen"));
    lay_ = new QVBoxLayout(this);
    lay_->setContentsMargins(0, 0, 0, 0);
    lay_->setSpacing(0);
    // Set before the first rebuild(), which picks the layout by it.
    wide_ = width() >= kWideFrom;
    rebuild();
}

// Unknown modes are ignored, and choosing the current mode again does not rebuild, so what is
// typed stays.
void AddDebtScreen::setMode(const QString& mode) {
    if (mode != QLatin1String("manual") && mode != QLatin1String("text")) return;
    if (mode == mode_) return;
    mode_ = mode;
    // The wide layout shows both forms whatever the mode.
    if (!wide_) rebuild();
}

void AddDebtScreen::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const bool wide = width() >= kWideFrom;
    // Sizes on the same side of the limit keep the body: 1000 to 950 stops here, 950 to 880
    // rebuilds.
    if (wide == wide_) return;
    wide_ = wide;
    rebuild();
}

void AddDebtScreen::rebuild() {
    if (body_) {
        // A tab's own tap may be what rebuilds: the old views go after it returns.
        body_->hide();
        body_->deleteLater();
    }
    // The old views live until their deferred deletion, so these pointers are cleared by hand;
    // otherwise the accessors would still hand out views of the old body.
    manual_ = nullptr;
    text_ = nullptr;
    recent_ = nullptr;
    tabs_ = nullptr;
    QPointer<AddDebtScreen> self(this);
    if (wide_) {
        body_ = wideLayout();
    } else if (mode_ == QLatin1String("text")) {
        body_ = textLayout();
    } else {
        // This form has no mode tabs, so onVoice is its way into the text mode; the tabs in
        // textLayout() lead back.
        manual_ = new ManualMode_({.onSaved = onSaved_, .onVoice = [self] { if (self) self->setMode(QStringLiteral("text")); }});
        body_ = manual_;
    }
    lay_->addWidget(body_);
    body_->show();
    // Counted before the signal, so a slot on rebuilt() reads the new number.
    ++builds_;
    emit rebuilt();
}

QWidget* AddDebtScreen::wideLayout() {
    const AppTokens& t = tk(this);
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("ad-wide"));
    auto* row = new QHBoxLayout(w);
    // The left column keeps the room of the hero's shadow on its sides; its
    // bodies line up 24 from the edge and 20 from the card.
    const QMargins inset = TextMode_::wideInset();
    // The inset is taken off here because the left column adds it back inside: with an inset of 10
    // the row starts at 14 and the bodies still land at 24.
    row->setContentsMargins(24 - inset.left(), theme::space::sm, theme::space::page, 0);
    row->setSpacing(20 - inset.right());

    auto* left = new QWidget;
    auto* col = new QVBoxLayout(left);
    col->setContentsMargins(0, 0, 0, theme::space::page);
    col->setSpacing(0);
    auto* lead = add_debt_parts::label(add_debt_parts::tx("Mijoz ismi, summa va muddatini ayting — o‘zi to‘ldiriladi",
                                                          "Назовите клиента, сумму и срок — поля заполнятся сами"),
                                       13, 400, t.muted, true);
    lead->setObjectName(QStringLiteral("ad-wide-lead"));
    lead->setContentsMargins(inset);
    col->addWidget(lead);
    // The hero brings its own shadow room on top, so the gap shrinks by it: a room of 5 leaves 7,
    // a room of 15 leaves 0.
    col->addSpacing(qMax(0, 12 - theme::accentShadowRoom().top()));
    text_ = new TextMode_({.onSaved = onSaved_, .wide = true});
    col->addWidget(text_);
    col->addSpacing(theme::space::xl);
    recent_ = new RecentDebtors_({.autoLoad = opts_.autoLoad});
    recent_->setContentsMargins(inset);
    col->addWidget(recent_);
    col->addStretch(1);
    row->addWidget(add_debt_parts::scroller(left), 1);

    manual_ = new ManualMode_({.onSaved = onSaved_, .wide = true});
    auto* card = new DsCard(manual_);
    card->setObjectName(QStringLiteral("ad-manual-card"));
    card->setPadding(QMargins(20, 20, 20, 20));
    // Keeps the card at the height of its content; the stretch below it takes the rest.
    card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* right = new QWidget;
    auto* rcol = new QVBoxLayout(right);
    rcol->setContentsMargins(0, 0, 0, theme::space::page);
    rcol->setSpacing(0);
    rcol->addWidget(card);
    rcol->addStretch(1);
    auto* rightScroll = add_debt_parts::scroller(right);
    rightScroll->setFixedWidth(420);
    row->addWidget(rightScroll);
    return w;
}

QWidget* AddDebtScreen::textLayout() {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("ad-text-layout"));
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, theme::space::xxs, 0, 0);
    col->setSpacing(theme::space::xxs);
    QPointer<AddDebtScreen> self(this);
    auto* tabs = new DsSegTabs(mode_,
                               {{QStringLiteral("manual"), i18n::t(QStringLiteral("byHand"))},
                                {QStringLiteral("text"), add_debt_parts::tx("Ovoz bilan", "Голосом")}},
                               [self](const QString& v) { if (self) self->setMode(v); });
    tabs_ = tabs;
    TourTarget::attach(tabs, QStringLiteral("debt-mode"));
    // The cover's index must match the order of the options given to the tabs: 0 is "manual", 1 is
    // "text".
    auto* manualCover = new AdModeCover(tabs, 0);
    TourTarget::attach(manualCover, QStringLiteral("debt-mode-manual"),
                         {.onTap = [self] { if (self) self->setMode(QStringLiteral("manual")); },
                          .on = [self] { return self && self->mode_ == QLatin1String("manual"); }});
    auto* textCover = new AdModeCover(tabs, 1);
    TourTarget::attach(textCover, QStringLiteral("debt-mode-voice"),
                         {.onTap = [self] { if (self) self->setMode(QStringLiteral("text")); },
                          .on = [self] { return self && self->mode_ == QLatin1String("text"); }});
    auto* tabsBox = new QWidget;
    auto* tl = new QVBoxLayout(tabsBox);
    // The tabs keep room for their glow, so the margin gives it up and the width below adds it
    // twice. With a glow room of 6 the margin is 10 and the width 572, which leaves the visible
    // tabs 16 from the edge and 560 wide.
    tl->setContentsMargins(16 - DsSegTabs::glowRoom(), 0, 16 - DsSegTabs::glowRoom(), 0);
    tl->addWidget(new Constrained(tabs, 560 + 2 * DsSegTabs::glowRoom()));
    col->addWidget(tabsBox);

    text_ = new TextMode_({.onSaved = onSaved_, .wide = false});
    auto* inner = new QWidget;
    auto* il = new QVBoxLayout(inner);
    il->setContentsMargins(theme::space::xl, theme::space::sm, theme::space::xl, theme::space::page);
    il->addWidget(new Constrained(text_, 560));
    il->addStretch(1);
    col->addWidget(add_debt_parts::scroller(inner), 1);
    return w;
}

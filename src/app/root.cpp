/*
 * Chooses what fills the window and swaps it when the state behind the choice changes. ZelmoraApp
 * watches the look and the session, and replaces the whole subtree when rootKey() differs. Inside
 * that subtree Root_ collects the session, terms and till state in recompute(), lets decide() pick
 * a view, and builds a new one only when the decision's key changes. Replaced widgets are deleted
 * later, from the event loop, because they may still be on the call stack. A replaced Root_ is
 * retired first, so that it stops reacting meanwhile.
 */
#include "app/root.h"

#include "app/error_card.h"
#include "core/async.h"
#include "core/i18n.h"
#include "core/session.h"
#include "screens/login/login_screen.h"
#include "screens/onboarding/onb_layer.h"
#include "screens/onboarding/onb_state.h"
#include "screens/pos/pos_prefs.h"
#include "screens/pos/pos_shell.h"
#include "screens/terms/terms_gate.h"
#include "shell/app_shell.h"
#include "shell/nav.h"
#include "ui/appearance.h"
#include "ui/perf.h"
#include "ui/toast.h"

#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace root {

// Two decisions with the same key keep the widget already shown, so whatever must force a new view
// belongs in here. Version "3" with no date and no postponing gives "gate|3|-|". The onboarding
// fields are left out, so a resize does not rebuild the main view.
QString Decision::key() const {
    switch (view) {
    case View::Login: return QStringLiteral("login|") + message;
    case View::TermsOwnerNeeded: return QStringLiteral("owner-needed");
    case View::TermsGate:
        return QStringLiteral("gate|%1|%2|%3").arg(termsVersion, effectiveAt.value_or(QStringLiteral("-")),
                                                   later ? QStringLiteral("later") : QString());
    case View::Pos: return QStringLiteral("pos");
    case View::Main: return QStringLiteral("main");
    }
    return {};
}

// The order of the checks is the priority: login, then terms, then the till, then the main view.
Decision decide(const Inputs& in) {
    Decision d;
    if (!in.authed) {
        d.view = View::Login;
        if (in.expired)
            d.message = in.expiredMessage.isEmpty() ? i18n::t(QStringLiteral("sessionExpired")) : in.expiredMessage;
        return d;
    }
    if (in.shop) {
        if (const auto terms = in.shop->m("terms")) {
            const auto required = terms->sN("required");
            if (required && !terms->b("accepted")) {
                const Json& b = (*terms)["blocking"];
                // A null flag counts as blocking, so terms can be postponed only when the flag is
                // present and false.
                const bool blocking = b.is_null() || terms->b("blocking");
                const bool employee = !(*in.shop)["employee"].is_null();
                if (blocking && employee) {
                    d.view = View::TermsOwnerNeeded;
                    return d;
                }
                // Postponing holds for one version: after "3" was put off, a required "4" shows
                // the gate again. Employees pass when the terms do not block.
                if (!employee && (blocking || in.postponedTermsVersion != *required)) {
                    d.view = View::TermsGate;
                    d.termsVersion = *required;
                    if (!blocking) {
                        d.effectiveAt = terms->sN("effective_at");
                        d.later = true;
                    }
                    return d;
                }
            }
        }
    }
    if (in.posActive || in.posLocked) {
        d.view = View::Pos;
        return d;
    }
    d.view = View::Main;
    if (in.shop) {
        d.startOnb = true;
        d.onbDesk = in.windowSize.width() >= 1000.0;
    }
    return d;
}

// The language, dark and lite values, for example "root-uz-true-false". A change in any of them
// replaces the whole subtree.
QString rootKey() {
    auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    return QStringLiteral("root-") + I18n::lang() + QLatin1Char('-') + flag(Appearance::instance().isDark()) + QLatin1Char('-') +
           flag(Perf::lite());
}

} // namespace root

// Returns a reference, so a caller can install a factory by assignment. While it is empty, or when
// it returns null, build() falls back to the built-in views.
std::function<QWidget*(const root::Decision&)>& Root_::viewFactory() {
    static std::function<QWidget*(const root::Decision&)> f;
    return f;
}

Root_::Root_(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("rootSwitch"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    connect(&Session::instance(), &Session::changed, this, [this] { recompute(); });
    connect(&PosPrefs::instance(), &PosPrefs::enabledChanged, this, [this] { recompute(); });
    connect(&PosPrefs::instance(), &PosPrefs::lockedChanged, this, [this] { recompute(); });
}

void Root_::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The window size feeds the till check, so a resize alone can change the view.
    recompute();
}

void Root_::recompute() {
    if (retired_) return;
    const bool authed = Session::authed();
    // Acts only on the change from signed in to signed out. Clearing comes before the inputs are
    // read, so this very decision no longer sees the old postponement.
    if (wasAuthed_ && !authed) {
        // The postponed version belongs to the session that ended.
        Shell::instance().termsLater.clear();
        // Deferred so that the pages are not popped in the middle of the signal that led here. The
        // timer has no receiver, so it also runs if this Root_ is gone by then.
        QTimer::singleShot(0, [] {
            if (Navigator* nav = toast::navigatorKey().currentState(); nav && nav->canPop()) nav->popToFirst();
            Shell::reset();
        });
    }
    wasAuthed_ = authed;

    root::Inputs in;
    in.authed = authed;
    in.expired = Session::expired();
    in.expiredMessage = Session::expiredMessage();
    in.shop = Session::shop();
    in.postponedTermsVersion = Shell::instance().termsLater;
    in.windowSize = QSizeF(window()->size());
    in.posActive = PosPrefs::active(in.windowSize);
    in.posLocked = PosPrefs::enabled() && PosPrefs::locked();
    decision_ = root::decide(in);

    const QString key = decision_.key();
    if (key != shownKey_ || !current_) {
        // Stored before building, so a view that failed and became the red card is not tried again
        // on each recompute, only once the key changes.
        shownKey_ = key;
        const root::Decision d = decision_;
        QWidget* next = app::guardedBuild([this, d] { return build(d); });
        if (current_) {
            // The old view may be the sender of what brought us here.
            current_->hide();
            layout()->removeWidget(current_);
            current_->deleteLater();
        }
        next->setParent(this);
        layout()->addWidget(next);
        next->show();
        current_ = next;
    }

    // Several recomputes in one turn of the event loop queue a single start. The view is checked
    // again when the timer fires, since it may have changed in between.
    if (decision_.startOnb && !onbQueued_) {
        // At the end of the frame, with the size the window has by then.
        onbQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            onbQueued_ = false;
            if (retired_ || decision_.view != root::View::Main) return;
            if (const auto& shop = Session::shop()) Onb::maybeStart(*shop, window()->width() >= 1000);
        });
    }
}

QWidget* Root_::build(const root::Decision& d) {
    if (auto& f = viewFactory()) {
        if (QWidget* w = f(d)) return w;
    }
    using root::View;
    switch (d.view) {
    case View::Login: return new LoginScreen(d.message);
    case View::TermsOwnerNeeded:
        return new TermsOwnerNeeded([]() -> QCoro::Task<void> { return Session::refreshMe(); });
    case View::TermsGate: {
        std::function<void()> later;
        if (d.later) {
            // The callback can run after this Root_ is deleted, so the pointer is checked both
            // before the timer is set and inside it.
            QPointer<Root_> self(this);
            const QString version = d.termsVersion;
            later = [self, version] {
                // Set before the refresh, so the decision that follows already finds this version
                // postponed.
                Shell::instance().termsLater = version;
                async::detach(Session::refreshMe(), QStringLiteral("terms later refresh"));
                // Decide again even when the refresh cannot reach the service.
                if (self) QTimer::singleShot(0, self, [self] { if (self) self->recompute(); });
            };
        }
        auto accepted = []() -> QCoro::Task<void> {
            // The session is refreshed before the data is bumped, so whoever reacts to the bump
            // finds the accepted terms state.
            co_await Session::refreshMe();
            Session::bumpData();
        };
        return new TermsGate(d.termsVersion, d.effectiveAt, later, accepted);
    }
    case View::Pos: return new PosShell();
    case View::Main: return new AppShell();
    }
    return nullptr;
}

ZelmoraApp::ZelmoraApp(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("zelmoraApp"));
    setWindowTitle(QStringLiteral("Zelmora"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    messenger_ = new Messenger(this);
    toast::messengerKey().attach(messenger_);
    connect(&Session::instance(), &Session::changed, this, [this] { rebuild(); });
    connect(&Appearance::instance(), &Appearance::changed, this, [this] { rebuild(); });
    connect(&Perf::changed(), &PerfNotifier::valueChanged, this, [this] { rebuild(); });
    rebuild();
}

// The children are destroyed after this body, so the root is retired first and does not recompute
// during the teardown.
ZelmoraApp::~ZelmoraApp() {
    if (root_) root_->retire();
}

void ZelmoraApp::rebuild() {
    const QString key = root::rootKey();
    // The session signal arrives for many reasons; an unchanged key keeps the subtree and the
    // pages open in it.
    if (key == key_ && subtree_) return;
    key_ = key;
    if (subtree_) {
        // deleteLater leaves the old root alive and connected until the event loop runs. Without
        // retiring, it would keep building views while hidden.
        if (root_) root_->retire();
        subtree_->hide();
        layout()->removeWidget(subtree_);
        subtree_->deleteLater();
    }
    auto* nav = new Navigator();
    nav->setObjectName(QStringLiteral("rootNavigator"));
    auto* r = new Root_();
    nav->setFirst(r);
    auto* tree = new OnbLayer(nav);
    tree->setProperty("rootKey", key);
    layout()->addWidget(tree);
    subtree_ = tree;
    root_ = r;
    nav_ = nav;
    // The shared key must point at the new navigator before the recompute below, since the old one
    // is about to be deleted.
    toast::navigatorKey().attach(nav);
    ++builds_;
    // Built before it had its place in the window: decide again with the real size.
    r->recompute();
}

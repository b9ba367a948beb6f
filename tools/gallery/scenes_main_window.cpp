// The main window of a signed-in owner against the demo's answers: home, the
// reports page open (a desk page at the desk width, a full page on a phone),
// and the reminders reached from the stock tab through the returns page, whose
// title is the reminders' own while the stock tab reloads under them.
#include "gallery.h"
#include "signed_in.h"

#include "core/api.h"
#include "core/async.h"
#include "core/i18n.h"
#include "core/platform/appearance_source.h"
#include "core/session.h"
#include "screens/inventory/inv_desk.h"
#include "screens/inventory/inventory_screen.h"
#include "screens/shell_screens.h"
#include "shell/app_shell.h"
#include "shell/nav.h"
#include "shell/offline_bar.h"
#include "ui/ds_controls.h"
#include "ui/frames.h"
#include "ui/navigator.h"
#include "shell/tour_keys.h"

#include "support/shown.h"
#include "support/stub_service.h"
#include "support/wait.h"

#include <QTest>

#include <QPointer>

#include <memory>

namespace {

using gallery::Register;
using gallery::Scene;

support::StubService& service() {
    static std::unique_ptr<support::StubService> s = gallery::startedDemoService();
    return *s;
}

void signedIn() {
    gallery::installWindowChrome(service());
    gallery::signInKeepingLanguage({{"id", 1}, {"name", "Baraka do'koni"}, {"owner_name", "Akmal Karimov"}, {"shop_type", "oziq"}});
}

void signedOut() { gallery::removeWindowChrome(); }

// The root view's mount: the main window as the first page of a navigator. It
// opens the page once the window has its width, so the page goes where the
// user's would, and waits until the page is in place: the picture is taken
// right after the window is shown.
class Host : public Navigator {
public:
    explicit Host(bool withPage) : withPage_(withPage) {
        setFirst(shell_);
        // The chrome's loads answer before the picture is taken.
        support::spinUntil([this] { return shell_->shift().has_value() && !shell_->support().empty(); }, 3000);
        support::spinFor(50);
    }

protected:
    void showEvent(QShowEvent* e) override {
        Navigator::showEvent(e);
        if (!withPage_ || opened_) return;
        opened_ = true;
        async::detach(Shell::openSub(shell_, SubScreen::Reports), QStringLiteral("gallery page"));
        QPointer<AppShell> s(shell_);
        QPointer<Navigator> self(this);
        support::spinUntil([&] {
            if (!s || !self) return true;
            Navigator* nav = s->desk() ? s->deskNavigator() : self.data();
            return nav && nav->depth() == 2 && !nav->top()->widget()->graphicsEffect();
        }, 3000);
        // The chrome follows the page on the next turn of the event loop.
        support::spinFor(50);
    }

private:
    AppShell* shell_ = new AppShell;
    bool withPage_;
    bool opened_ = false;
};

// Ombor, then Qaytarish, then Eslatmalar, as a user goes through the rail.
class ChainHost : public Navigator {
public:
    ChainHost() {
        setFirst(shell_);
        support::spinUntil([this] { return shell_->shift().has_value() && !shell_->support().empty(); }, 3000);
        support::spinFor(50);
    }

protected:
    void showEvent(QShowEvent* e) override {
        Navigator::showEvent(e);
        if (opened_) return;
        opened_ = true;
        QPointer<AppShell> s(shell_);
        QPointer<Navigator> self(this);
        Shell::goTab(AppTab::Stock);
        support::spinFor(400);
        auto topIs = [&](int depth) {
            if (!s || !self) return true;
            Navigator* nav = s->desk() ? s->deskNavigator() : self.data();
            return nav && nav->depth() == depth && !nav->top()->widget()->graphicsEffect();
        };
        async::detach(Shell::openSub(shell_, SubScreen::Returns), QStringLiteral("gallery returns"));
        support::spinUntil([&] { return topIs(2); }, 3000);
        support::spinFor(100);
        async::detach(Shell::openSub(shell_, SubScreen::Reminders), QStringLiteral("gallery reminders"));
        // A phone stacks the reminders over the returns; a desk puts them in its place, under its title.
        support::spinUntil([&] { return s && (s->desk() ? topIs(2) && Shell::currentDeskTitle() : topIs(3)); }, 3000);
        // The stock tab made anew by the closed returns page loads under the reminders.
        support::spinFor(600);
    }

private:
    AppShell* shell_ = new AppShell;
    bool opened_ = false;
};

Register home(Scene{QStringLiteral("main-window-home"), [] { return new Host(false); }, 800, signedIn, signedOut});
// The page is pictured in place: it is pushed without its slide.
Register page(Scene{QStringLiteral("main-window-page"), [] { return new Host(true); }, 800,
                    [] {
                        platform::setAppearance(std::make_shared<platform::FixedAppearance>(false, true));
                        signedIn();
                    },
                    [] {
                        signedOut();
                        platform::setAppearance(nullptr);
                    }});

Register chain(Scene{QStringLiteral("main-window-reminders-over-stock"), [] { return new ChainHost; }, 800,
                     [] {
                         platform::setAppearance(std::make_shared<platform::FixedAppearance>(false, true));
                         signedIn();
                     },
                     [] {
                         signedOut();
                         platform::setAppearance(nullptr);
                     }});

// A desk tab as the owner leaves it: the stock list (with its more button beside
// the pills), the product card pushed from it, or the add-customer page pushed
// from the customers list; each pushed page with its back control.
class TabHost : public Navigator {
public:
    enum class Open { Stock, ProductCard, AddCustomer };
    explicit TabHost(Open open) : open_(open) {
        setFirst(shell_);
        support::spinUntil([this] { return shell_->shift().has_value() && !shell_->support().empty(); }, 3000);
        support::spinFor(50);
    }

protected:
    void showEvent(QShowEvent* e) override {
        Navigator::showEvent(e);
        if (opened_) return;
        opened_ = true;
        QPointer<AppShell> s(shell_);
        if (open_ == Open::AddCustomer) {
            Shell::goTab(AppTab::Customers);
            QWidget* add = nullptr;
            support::spinUntil([&] {
                add = TourTargets::widgetOf(QStringLiteral("customers-add"));
                return !s || (add && add->isVisible());
            }, 3000);
            if (s && add) QTest::mouseClick(add, Qt::LeftButton);
        } else {
            Shell::goTab(AppTab::Stock);
            InventoryScreen* inv = nullptr;
            support::spinUntil([&] {
                if (!s) return true;
                inv = support::shownChild<InventoryScreen>(s, QString());
                return inv && inv->loaded() && inv->table() && inv->table()->model() && inv->table()->model()->rowCount() > 0;
            }, 3000);
            support::spinFor(50);
            if (s && inv && open_ == Open::ProductCard) inv->table()->doubleTapRow(0);
        }
        if (open_ != Open::Stock)
            support::spinUntil([&] {
                Navigator* nav = s ? s->deskNavigator() : nullptr;
                return !nav || (nav->depth() == 2 && !nav->top()->widget()->graphicsEffect());
            }, 3000);
        // The chrome follows the page on the next turn of the event loop; pictures load.
        support::spinFor(200);
    }

private:
    AppShell* shell_ = new AppShell;
    Open open_;
    bool opened_ = false;
};

Scene tabScene(const char* name, TabHost::Open open, int width) {
    return Scene{QString::fromLatin1(name), [open] { return new TabHost(open); }, 900, signedIn, signedOut, width};
}

// The more button beside the pills from the narrowest width of the stock page's
// desk layout beside the open side panel up to a wide screen.
Register stock1366(tabScene("desk-stock-more", TabHost::Open::Stock, 1366));
Register stock1920(tabScene("desk-stock-more", TabHost::Open::Stock, 1920));
Register productCard(tabScene("desk-stock-product-card", TabHost::Open::ProductCard, 1440));
Register addCustomer(tabScene("desk-customers-add-page", TabHost::Open::AddCustomer, 1440));

} // namespace

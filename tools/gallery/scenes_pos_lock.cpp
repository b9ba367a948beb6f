// Scenes of the desk's lock screen (the owner's tiles with the shift open, an
// employee's own tile with the shift closed, a refused PIN, a saved cart), of
// the customer display (paying with the card's QR code, without a code, the
// thank-you after a cash sale) and of the branch dialog (a choice, the
// open-carts warning, switching, nothing to choose). One scene per state at
// 1280 x 800; at 900 x 600 only where the layout differs.

#include "gallery.h"
#include "pos_dialog_host.h"
#include "signed_in.h"

#include "core/async.h"
#include "core/carts/carts.h"
#include "core/clock.h"
#include "core/storage.h"
#include "core/platform/appearance_source.h"
#include "screens/pos/pos_branch.h"
#include "screens/pos/pos_controller.h"
#include "screens/pos/pos_customer_display.h"
#include "screens/pos/pos_dialog.h"
#include "screens/pos/pos_lock.h"
#include "screens/pos/pos_prefs.h"
#include "ui/navigator.h"
#include "ui/theme.h"

#include "support/stub_service.h"
#include "support/wait.h"

#include <QApplication>
#include <QDateTime>
#include <QVBoxLayout>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

using gallery::Scene;

// Constructing posLockScenes appends picture descriptions to the gallery's list; nothing is signed
// in or drawn until their functions are called. The lock, display and branch scenes pair a step
// before, which signs a shop in and stores carts, with a build that makes the widget and drives it
// to the wanted state, and a step after that clears the shared state. The build relies on the
// session and the cart store as the step before left them. The flag is shared with the stub
// service: while false, a branch switch stays unanswered.
std::atomic<bool> switchReleased{true};

// One demo stand-in for the whole run; the branch switch of shop 11 waits while a scene shows it busy.
support::StubService& lockService() {
    // Filled on the first call, which comes from a scene's step before, so registering the scenes
    // starts no service.
    static std::unique_ptr<support::StubService> s;
    if (!s) {
        s = gallery::startedDemoService();
        s->on("POST", "/me/branches/11/switch", [](const support::RecordedRequest&) {
            // Upper bound of the hold: if the flag is not set again, the handler still answers
            // after five seconds.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!switchReleased && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // A released request ends as a server error, so the switch is never reported to the
            // desk as done.
            return support::StubReply::json({{"error", "server"}, {"message", "-"}}, 500);
        });
    }
    return *s;
}

// A null employee means the owner is at the desk; otherwise the field becomes an object with its
// own permissions. The card text is passed on as given, so a caller can supply an incomplete
// number.
Json lockShop(bool employee, const char* card = "8600 1234 5678 9012") {
    Json s = {{"id", 1},           {"name", "Baraka do'koni"}, {"phone", "+998901234567"}, {"owner_name", "Akmal Karimov"},
              {"shop_type", "oziq"}, {"card_number", card},     {"employee", nullptr}};
    if (employee)
        s["employee"] = {{"id", 7}, {"name", "Dilnoza Yusupova"}, {"permissions", Json::array({"pos", "pos_debt", "customers"})}};
    return s;
}

// Stock is 30 for each product made here, above every quantity used by the carts and the sale in
// these scenes.
Product good(int64_t id, const char* name, double price, const char* unit = "dona", double discount = 0) {
    return Product(Json{{"id", id}, {"name", name}, {"sell_price", price}, {"unit", unit}, {"discount_percent", discount}, {"stock", 30}});
}

// The desk's active cart for a scene, and one more cart with a line when asked.
void storeCart(const QString& name, bool second = false) {
    if (!Store::isOpen()) Store::initSync();
    CartState cs;
    Cart c(4001, 1);
    c.name = name;
    // At list prices the lines come to 12000 + 24000 + 45000 + 21000 + 28000 = 130000, before the
    // 10 percent off the tea and the 5000 off the cart. They cover whole pieces, a weighed
    // quantity and both kinds of discount.
    c.lines = {CartLine(good(101, "Non", 4000), 3), CartLine(good(102, "Sut 1 l", 12000), 2),
               CartLine(good(104, "Guruch (lazer)", 18000, "kg"), 2.5), CartLine(good(107, "Choy Ahmad 100 g", 21000, "dona", 10), 1),
               CartLine(good(103, "Coca-Cola 1.5 l", 14000), 2)};
    c.discount = 5000;
    cs.carts = {c};
    // The second cart only raises the number of open carts; activeId below still points at the
    // first.
    if (second) {
        Cart d(4002, 2);
        d.lines = {CartLine(good(106, "Tuxum (10 dona)", 16000), 1)};
        cs.carts.push_back(d);
    }
    cs.activeId = c.id;
    Carts::save(cs);
}

void signedIn(const Json& shop) {
    gallery::installWindowChrome(lockService());
    gallery::signInKeepingLanguage(shop);
    // The clock at a fixed afternoon, so that the pictures agree from run to run.
    clock_::setManual(QDateTime(QDate(2026, 12, 17), QTime(14, 32)).toMSecsSinceEpoch());
}

// Takes down what signedIn and storeCart set up, so that a cart, a locked desk or the fixed clock
// does not carry over into the next scene.
void signedOut() {
    clock_::reset();
    Carts::clear();
    PosPrefs::setLocked(false);
    gallery::removeWindowChrome();
}

// A widget that owns a controller for the view it holds.
class ControllerHost : public QWidget {
public:
    // The controller is made in the initializer list because make needs it to build the view. make
    // runs inside this constructor, so whatever it assigns through a captured reference is set
    // once the host exists.
    template <class Make>
    explicit ControllerHost(Make make) : ctl_(new PosController(this)) {
        auto* lay = new QVBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(make(ctl_));
    }
    PosController* controller() const { return ctl_; }

private:
    PosController* ctl_;
};

QWidget* lockScene(bool shift, const std::function<void(PosLock&)>& steps) {
    // Assigned by the lambda while the host is being constructed, hence valid from the next
    // statement on.
    PosLock* lock = nullptr;
    auto* host = new ControllerHost([&lock](PosController* c) {
        lock = new PosLock(c, QStringLiteral("Akmal Karimov"), [] {});
        return lock;
    });
    // Without this load the controller is not asked for the shift here, although the demo service
    // is the same for both cases.
    if (shift) support::await(host->controller()->loadShift());
    // The steps select tiles and press keys, so they have to wait until the lock's state is ready.
    support::spinUntil([lock] { return lock->state()->ready(); }, 3000);
    if (steps) steps(*lock);
    return host;
}

// The lambdas outlive this call, so they capture by value. An empty steps function means the lock
// is shown as it loads.
void registerLock(const QString& name, bool employee, bool shift, bool narrowToo, std::function<void(PosLock&)> steps = {},
                  QString cart = QString()) {
    auto before = [employee, cart] {
        signedIn(lockShop(employee));
        // Tests for null, not for empty: the default QString() stores no cart, while an empty but
        // non-null name would store one.
        if (!cart.isNull()) storeCart(cart);
    };
    auto build = [shift, steps] { return lockScene(shift, steps); };
    gallery::scenes().push_back(Scene{name, build, 800, before, signedOut, 1280});
    // Both sizes share one name and differ only in width and height.
    if (narrowToo) gallery::scenes().push_back(Scene{name, build, 600, before, signedOut, 900});
}

QWidget* displayScene(std::optional<PosSaleResult> result) {
    return new ControllerHost([result](PosController* c) {
        return new PosCustomerDisplay(c, QStringLiteral("Dilnoza Yusupova"), result, [] {});
    });
}

// The sums are written by hand and must follow the lines: 2 x 21000 + 24000 + 4 x 4000 = 82000,
// and 100000 given leaves 18000 change.
PosSaleResult cashSale() {
    PosSaleResult r;
    r.saleId = 5010;
    r.method = QStringLiteral("cash");
    r.lines = {CartLine(good(107, "Choy Ahmad 100 g", 21000), 2), CartLine(good(108, "Kungaboqar yog'i 1 l", 24000), 1),
               CartLine(good(101, "Non", 4000), 4)};
    r.total = 82000;
    r.given = 100000;
    r.change = 18000;
    return r;
}

// Only the card's pointer is captured, so pass a string literal or other text that lives until the
// scene runs. Here a null cart name still stores a cart, unlike in registerLock.
void registerDisplay(const QString& name, const char* card, std::optional<PosSaleResult> result, bool narrowToo) {
    auto before = [card] {
        signedIn(lockShop(false, card));
        storeCart(QString());
    };
    auto build = [result] { return displayScene(result); };
    gallery::scenes().push_back(Scene{name, build, 800, before, signedOut, 1280});
    if (narrowToo) gallery::scenes().push_back(Scene{name, build, 600, before, signedOut, 900});
}

// Shop 1 is the current one and matches the id in lockShop. Shop 12 is closed and shop 13 blocked
// in both variants, so shop 11 alone decides whether there is somewhere to switch to.
BranchesInfo group(bool others) {
    auto row = [](int64_t id, const char* name, const char* address, bool main, int employees, bool closed = false,
                  bool blocked = false) {
        return Json{{"id", id},      {"name", name},     {"address", address ? Json(address) : Json()},
                    {"is_main", main}, {"closed", closed}, {"blocked", blocked}, {"employees", employees}};
    };
    Json shops = Json::array({row(1, "Baraka do'koni", "Toshkent, Chilonzor 9-kvartal, 14-uy", true, 4)});
    shops.push_back(row(11, "Baraka Yunusobod", "Toshkent, Yunusobod 11-mavze, 7-uy", false, 3, false, !others));
    shops.push_back(row(12, "Baraka Sergeli", "Toshkent, Sergeli 5-mavze, 30-uy", false, 0, true));
    shops.push_back(row(13, "Baraka Olmazor", nullptr, false, 1, false, true));
    return BranchesInfo(Json{{"shops", shops}, {"current_id", 1}});
}


// openCarts of 0 stores nothing, 1 stores one cart, and 2 or more stores two. Giving steps also
// marks the scene as held, so a new scene whose steps start no request would be held too.
void registerBranch(const QString& name, bool others, int openCarts, std::function<void(PosBranch&)> steps = {}) {
    auto before = [openCarts] {
        signedIn(lockShop(false));
        if (openCarts > 0) storeCart(QString(), openCarts > 1);
        // Lowered before the view is built, so that a switch started by the steps already finds
        // the answer withheld.
        switchReleased = false;
        gallery::stillMotion();
    };
    auto after = [] {
        // Raised first, so that a waiting handler leaves its loop within about 10 ms and does not
        // sit out its five seconds.
        switchReleased = true;
        platform::setAppearance(nullptr);
        signedOut();
    };
    auto build = [others, steps] {
        const BranchesInfo info = group(others);
        return new gallery::PosDialogHost([info, steps](QWidget*) -> QWidget* {
            auto* view = new PosBranch(new PosBranchState(info));
            if (steps) steps(*view);
            return view;
        }, PosBranch::kWidth);
    };
    Scene scene{name, build, 800, before, after, 1280};
    // A switch in flight: the service holds its answer while the picture is taken.
    scene.held = bool(steps);
    gallery::scenes().push_back(std::move(scene));
}

struct PosLockScenes {
    PosLockScenes() {
        registerLock(QStringLiteral("pos-lock-owner"), false, true, true);
        registerLock(QStringLiteral("pos-lock-employee"), true, false, false);
        // No submit call follows the fourth key; waiting for busy to fall lets the picture show
        // the answer to the PIN and not the check in progress.
        registerLock(QStringLiteral("pos-lock-wrong-pin"), false, true, false, [](PosLock& l) {
            l.state()->select(1);
            for (const char* k : {"1", "4", "7", "0"}) l.state()->key(QString::fromLatin1(k));
            support::spinUntil([&l] { return !l.state()->busy(); }, 3000);
        });
        registerLock(QStringLiteral("pos-lock-typing"), false, true, false, [](PosLock& l) {
            for (const char* k : {"2", "5"}) l.state()->key(QString::fromLatin1(k));
        });
        registerLock(QStringLiteral("pos-lock-saved-cart"), false, true, false, {}, QStringLiteral("Rustam aka"));

        // The owner's tile: the sign-in code half typed.
        gallery::scenes().push_back(Scene{QStringLiteral("pos-lock-owner-code"), [] {
            return new gallery::PosDialogHost([](QWidget*) -> QWidget* {
                auto* code = new PosOwnerCode;
                for (const char* k : {"4", "8", "2"}) code->key(QString::fromLatin1(k));
                return code;
            }, PosOwnerCode::kWidth);
        }, 800, gallery::stillMotion, gallery::liveMotion, 1280});

        registerDisplay(QStringLiteral("pos-display-pay-qr"), "8600 1234 5678 9012", std::nullopt, true);
        // Eight digits make an incomplete card number, which leaves the display without a code to
        // show.
        registerDisplay(QStringLiteral("pos-display-pay-no-qr"), "8600 1234", std::nullopt, false);
        registerDisplay(QStringLiteral("pos-display-thanks"), "8600 1234 5678 9012", cashSale(), true);

        registerBranch(QStringLiteral("pos-branch-choice"), true, 0);
        registerBranch(QStringLiteral("pos-branch-warning"), true, 2);
        // The switch is detached because its answer is withheld until the step after; awaiting it
        // here would stall the build. With no branch chosen, nothing is sent.
        registerBranch(QStringLiteral("pos-branch-busy"), true, 0, [](PosBranch& b) {
            if (const auto row = b.state()->chosen()) async::detach(b.state()->go(&b, *row), QStringLiteral("gallery: branch switch"));
        });
        registerBranch(QStringLiteral("pos-branch-nothing"), false, 0);
    }
} posLockScenes;

} // namespace

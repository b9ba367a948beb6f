// Scenes of the desk's kassa tab at 900 x 600 and 1280 x 800: an empty cart,
// a full cart with a discount and a category picked, eight carts open, the
// catalog loading and its load failed.

#include "gallery.h"
#include "signed_in.h"

#include "core/carts/carts.h"
#include "core/storage.h"
#include "screens/pos/pos_controller.h"
#include "screens/pos/pos_kassa.h"
#include "screens/pos/pos_prefs.h"
#include "screens/pos/pos_shell.h"
#include "ui/navigator.h"

#include "support/demo/demo.h"
#include "support/stub_service.h"
#include "support/wait.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using gallery::Scene;

// The catalog's answer is held while a loading picture is taken, and let go after it.
std::atomic<bool> kassaLoadReleased{true};

// Picks how GET /products is answered: the demo's own way, held back while the scene shows, or
// refused with a 500.
enum class KassaService { demo, loading, failing };

// The three services are function statics, so the first call starts all of them whatever kind is
// asked for, and later calls hand back the same objects. The reference stays good until the
// program exits.
support::StubService& kassaService(KassaService kind) {
    static std::unique_ptr<support::StubService> demo = gallery::startedDemoService();
    static std::unique_ptr<support::StubService> loading = [] {
        auto s = gallery::startedDemoService();
        s->on("GET", "/products", [](const support::RecordedRequest&) {
            // The deadline ends the hold after five seconds even if no scene ever sets the flag,
            // so the handler cannot wait forever.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!kassaLoadReleased && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return support::StubReply::json(Json::array());
        });
        return s;
    }();
    static std::unique_ptr<support::StubService> failing = [] {
        auto s = gallery::startedDemoService();
        s->onJson("GET", "/products",
                  {{"error", "server_error"}, {"message", "Server vaqtincha ishlamayapti. Birozdan keyin urinib ko'ring"}},
                  500);
        return s;
    }();
    switch (kind) {
    case KassaService::loading: return *loading;
    case KassaService::failing: return *failing;
    case KassaService::demo: break;
    }
    return *demo;
}

Json kassaShop() {
    return {{"id", 1}, {"name", "Baraka do'koni"}, {"owner_name", "Dilnoza Karimova"}, {"shop_type", "oziq"}};
}

Json kassaShelfItem(int64_t id) {
    for (const Json& p : support::demo::demoShelf())
        if (p.value("id", int64_t(0)) == id) return p;
    return {{"id", id}, {"name", "?"}};
}

// Each pair is a product id and a quantity. The quantity is a double so that part amounts fit:
// {109, 1.25} becomes one line of 1.25.
Cart kassaCart(int no, const QList<std::pair<int64_t, double>>& lines, const QString& name = {}, int64_t discount = 0) {
    Cart c = carts::newCart(no);
    c.name = name;
    c.discount = discount;
    for (const auto& [id, qty] : lines) c.lines << CartLine(Product(kassaShelfItem(id)), qty);
    return c;
}

// The carts a scene starts with (none: the store's own empty cart).
using KassaCarts = std::function<CartState()>;

CartState kassaFullCart() {
    CartState s;
    s.carts << kassaCart(1, {{101, 2}, {103, 1}, {109, 1.25}, {104, 2.5}, {106, 1}, {127, 3}, {130, 2}}, QString(), 8500);
    // The id is read back from the stored cart, since carts::newCart is what made it.
    s.activeId = s.carts.first().id;
    return s;
}

CartState kassaEightCarts() {
    CartState s;
    s.carts << kassaCart(1, {{101, 1}, {102, 2}});
    s.carts << kassaCart(2, {}, QStringLiteral("Dilshod aka"));
    s.carts << kassaCart(3, {{103, 1}, {107, 1}, {123, 2}});
    s.carts << kassaCart(4, {});
    s.carts << kassaCart(5, {{112, 3.5}});
    // Three spaces are not an empty string, yet leave nothing to read on the cart's label.
    s.carts << kassaCart(6, {}, QStringLiteral("   "));
    s.carts << kassaCart(7, {{130, 4}});
    s.carts << kassaCart(8, {});
    // Index 2 is cart number 3, the one with three lines, so the open cart is neither the first
    // nor an empty one.
    s.activeId = s.carts[2].id;
    return s;
}

// The desk as the root view mounts it, once what the scene shows has arrived.
class KassaDeskHost : public Navigator {
public:
    KassaDeskHost(KassaService kind, const std::function<void(PosShell&)>& then) {
        auto* shell = new PosShell;
        setFirst(shell);
        support::StubService& svc = kassaService(kind);
        PosController* c = shell->controller();
        if (kind == KassaService::loading) {
            // The products answer is being held, so the sign to wait for is that the request has
            // reached the service, not that loading has ended.
            support::spinUntil([&] { return !svc.requestsTo("GET", "/products").empty() && shell->state()->branches(); },
                               3000);
        } else {
            // The failing kind comes here too: the wait asks for loading to be over, not for it to
            // have succeeded.
            support::spinUntil([&] { return !c->loading() && c->shift().has_value() && shell->state()->branches(); },
                               3000);
        }
        if (then) then(*shell);
        support::spinFor(30);
    }
};

void registerKassa(const QString& name, KassaService kind, KassaCarts start = {},
                   std::function<void(PosShell&)> then = {}) {
    auto before = [kind, start] {
        // Has to be lowered before the desk is built, because the desk's own request is what the
        // service must hold.
        if (kind == KassaService::loading) kassaLoadReleased = false;
        gallery::installWindowChrome(kassaService(kind));
        gallery::signInKeepingLanguage(kassaShop());
        // After the sign-in, which may clear what belongs to a shop.
        if (!Store::isOpen()) Store::initSync();
        // Both branches replace whatever carts the scene before left in the store.
        if (start) Carts::save(start());
        else Carts::clear();
    };
    auto after = [] {
        // Lets a handler still waiting see the flag at its next 5 ms check and answer.
        kassaLoadReleased = true;
        Carts::clear();
        gallery::removeWindowChrome();
    };
    for (const auto& [w, h] : {std::pair{900, 600}, std::pair{1280, 800}})
        gallery::scenes().push_back(Scene{name, [kind, then] { return new KassaDeskHost(kind, then); }, h, before, after,
                                          w, kind == KassaService::loading});
}

struct KassaScenes {
    KassaScenes() {
        registerKassa(QStringLiteral("pos-kassa-empty"), KassaService::demo);
        // The cart builder is passed uncalled, so the carts are made when the scene's before step
        // runs, not while the program is starting. The category is picked only after the catalog
        // has loaded.
        registerKassa(QStringLiteral("pos-kassa-full"), KassaService::demo, kassaFullCart, [](PosShell& shell) {
            shell.controller()->pickCategory(QStringLiteral("Ichimliklar"));
        });
        registerKassa(QStringLiteral("pos-kassa-eight-carts"), KassaService::demo, kassaEightCarts);
        registerKassa(QStringLiteral("pos-kassa-loading"), KassaService::loading);
        registerKassa(QStringLiteral("pos-kassa-error"), KassaService::failing);
    }
} kassaScenes;

} // namespace

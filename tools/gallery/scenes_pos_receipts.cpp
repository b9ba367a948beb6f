// Scenes of the desk's receipts tab and its return by scan at 1280 x 800 (and
// 900 x 600 where the narrow desk lays them out differently): a receipt with
// a return selected, the "returned" tab, a search that finds nothing, the
// first load; the scan prompt, a product bought three times, one with nothing
// left to return, and a return being saved.

#include "gallery.h"
#include "signed_in.h"

#include "core/async.h"
#include "screens/pos/pos_prefs.h"
#include "screens/pos/pos_receipts.h"
#include "screens/pos/pos_return.h"
#include "screens/pos/pos_shell.h"
#include "ui/navigator.h"

#include "support/stub_service.h"
#include "support/wait.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

using gallery::Scene;

// Held answers, let go once the picture is taken.
std::atomic<bool> receiptsReleased{true};

void holdThenAnswer(support::StubService& s, const std::string& method, const std::string& path, Json answer, int status) {
    s.on(method, path, [answer, status](const support::RecordedRequest&) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!receiptsReleased && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return support::StubReply::json(answer, status);
    });
}

enum class Svc { demo, slow };

support::StubService& receiptsService(Svc kind) {
    static std::unique_ptr<support::StubService> demo = gallery::startedDemoService();
    static std::unique_ptr<support::StubService> slow = [] {
        auto s = gallery::startedDemoService();
        holdThenAnswer(*s, "GET", "/sales", Json::array(), 200);
        // The save is held and never reaches the demo's book: every picture finds the same sales.
        holdThenAnswer(*s, "POST", "^/sales/526\\d/returns$", {{"total", 24000}}, 201);
        return s;
    }();
    return kind == Svc::slow ? *slow : *demo;
}

Json receiptsShop() {
    return {{"id", 1}, {"name", "Baraka do'koni"}, {"owner_name", "Dilnoza Karimova"}, {"shop_type", "oziq"}};
}

// The desk as the root view mounts it, on the receipts tab or in return mode, then the scene's steps.
class ReceiptsHost : public Navigator {
public:
    ReceiptsHost(Svc kind, bool returnMode, const std::function<void(PosShell&)>& steps) {
        auto* shell = new PosShell;
        setFirst(shell);
        PosController* c = shell->controller();
        support::spinUntil([&] { return !c->loading() && shell->state()->branches(); }, 3000);
        if (returnMode) shell->state()->openReturn();
        else shell->state()->go(PosTab::receipts);
        if (auto* tab = shell->findChild<PosReceipts*>(); tab && kind == Svc::demo)
            support::spinUntil([tab] { return !tab->state()->loading() && tab->state()->detail(); }, 3000);
        if (steps) steps(*shell);
        support::spinFor(30);
    }
};

PosReceipts* tabOf(PosShell& shell) { return shell.findChild<PosReceipts*>(); }
PosReturn* returnOf(PosShell& shell) { return shell.findChild<PosReturn*>(); }

void selectSale(PosShell& shell, int64_t id) {
    PosReceipts* tab = tabOf(shell);
    if (!tab) return;
    auto* st = tab->state();
    for (int i = 0; i < tab->model()->rowCount(); ++i)
        if (const SaleRow* r = tab->model()->rowAt(i); r && r->id() == id) tab->tapRow(i);
    support::spinUntil([st, id] { return st->detail() && st->detail()->id() == id; }, 3000);
}

void scanCode(PosShell& shell, const QString& code) {
    PosReturn* ret = returnOf(shell);
    if (!ret) return;
    shell.deliverCode(code);
    support::spinUntil([ret] { return ret->state()->data() && !ret->state()->looking(); }, 3000);
}

void registerReceipts(const QString& name, Svc kind, bool returnMode, std::function<void(PosShell&)> steps,
                      bool narrowToo = false) {
    auto before = [kind] {
        if (kind == Svc::slow) receiptsReleased = false;
        gallery::installWindowChrome(receiptsService(kind));
        gallery::signInKeepingLanguage(receiptsShop());
    };
    auto after = [] {
        receiptsReleased = true;
        PosPrefs::setLocked(false);
        gallery::removeWindowChrome();
    };
    QList<std::pair<int, int>> sizes{{1280, 800}};
    if (narrowToo) sizes.prepend({900, 600});
    for (const auto& [w, h] : sizes)
        gallery::scenes().push_back(Scene{name, [kind, returnMode, steps] { return new ReceiptsHost(kind, returnMode, steps); },
                                          h, before, after, w});
}

struct ReceiptsScenes {
    ReceiptsScenes() {
        // A sale of today with part of it returned: the red chip, the returned row and the net total.
        registerReceipts(QStringLiteral("pos-receipts-selected"), Svc::demo, false,
                         [](PosShell& s) { selectSale(s, 5264); }, true);
        registerReceipts(QStringLiteral("pos-receipts-returned-tab"), Svc::demo, false, [](PosShell& s) {
            if (PosReceipts* tab = tabOf(s)) {
                tab->state()->tapTab(true);
                support::spinUntil([tab] {
                    const auto& d = tab->state()->detail();
                    return d && !tab->state()->list().isEmpty() && d->id() == tab->state()->list().first().id();
                }, 3000);
            }
        });
        registerReceipts(QStringLiteral("pos-receipts-empty"), Svc::demo, false, [](PosShell& s) {
            if (PosReceipts* tab = tabOf(s)) {
                tab->field()->setText(QStringLiteral("Shampun"));
                const int seq = tab->state()->loadSeq();
                // The typed text waits its 300 ms; the scene asks at once.
                async::detach(tab->state()->load(), QStringLiteral("gallery: receipts search"));
                support::spinUntil([tab, seq] { return tab->state()->loadSeq() > seq && !tab->state()->loading(); }, 3000);
            }
        });
        registerReceipts(QStringLiteral("pos-receipts-loading"), Svc::slow, false, {});
        registerReceipts(QStringLiteral("pos-return-prompt"), Svc::demo, true, {});
        registerReceipts(QStringLiteral("pos-return-three-sales"), Svc::demo, true,
                         [](PosShell& s) { scanCode(s, QStringLiteral("4780050000016")); }, true);
        registerReceipts(QStringLiteral("pos-return-nothing-left"), Svc::demo, true,
                         [](PosShell& s) { scanCode(s, QStringLiteral("4780012340031")); });
        registerReceipts(QStringLiteral("pos-return-saving"), Svc::slow, true, [](PosShell& s) {
            scanCode(s, QStringLiteral("4780050000016"));
            if (PosReturn* ret = returnOf(s)) {
                ret->state()->plus();
                async::detach(ret->state()->submit(), QStringLiteral("gallery: return save"));
            }
        });
    }
} receiptsScenes;

} // namespace

// Scenes of the desk's payment and sale-done screens in the desk frame at
// 900 x 600 and 1280 x 800: paying in cash with change, with cash short, split
// between cash and card, and on debt; after a sale asking for the receipt,
// printed and skipped, for cash and card, and a sale held offline without its
// detail.

#include "gallery.h"
#include "signed_in.h"

#include "core/carts/carts.h"
#include "core/json.h"
#include "core/print_settings.h"
#include "screens/pos/pos_done.h"
#include "screens/pos/pos_pay.h"
#include "screens/pos/pos_prefs.h"
#include "screens/pos/pos_shell.h"
#include "ui/navigator.h"
#include "ui/print/pdf_print.h"

#include "support/recording_prints.h"
#include "support/stub_service.h"
#include "support/wait.h"

#include <functional>
#include <memory>

namespace {

using gallery::Scene;

// Puts a whole desk on a navigator, fills its cart from the demo's products and drives it to the
// payment or the sale-done screen, once per window size. Control runs from a registered scene
// through PpDeskHost, which waits for the desk's loads, into ppPaying or ppDone. The cart has to
// be filled before paying starts, and a finished sale is computed from that cart before it is
// handed to the shell. Printing is redirected to a recorder for the length of a scene.
support::StubService& ppService() {
    static std::unique_ptr<support::StubService> s = gallery::startedDemoService();
    return *s;
}

// Used for the sign-in, the print settings and the sale's detail, so the receipt names the same
// shop and paper width as the session.
Json ppShop() {
    return {{"id", 1},
            {"name", "Baraka do'koni"},
            {"owner_name", "Dilnoza Karimova"},
            {"shop_type", "oziq"},
            {"address", "Toshkent, Chilonzor 9-kvartal, 14-uy"},
            {"phone", "+998901234567"},
            {"receipt_paper_mm", 58}};
}

// The demo's first goods in the active cart: four in pieces, a weighed one by 1.5.
void ppFillCart(PosController& c) {
    int pieces = 0;
    bool weighed = false;
    for (const Product& p : c.products()) {
        // A product without a unit reads as an empty string and so counts as sold in pieces.
        const bool kg = p.sN("unit").value_or(QString()) == QLatin1String("kg");
        if (kg && !weighed) {
            weighed = true;
            support::await(c.add(p, 1.5));
        } else if (!kg && pieces < 4 && p.stock() >= 2) {
            // Stock of at least 2 covers the first product, added twice; the next three go in once
            // each, giving 2 + 1 + 1 + 1 = 5 pieces. Each add is awaited, so it has finished
            // before the next begins.
            support::await(c.add(p, pieces == 0 ? 2 : 1));
            ++pieces;
        }
    }
}

// The desk on the root navigator once its loads answered, then the steps.
class PpDeskHost : public Navigator {
public:
    explicit PpDeskHost(const std::function<void(PosShell&)>& steps) {
        setFirst(shell_);
        // The steps need products and an open shift, so they wait for these loads, for at most
        // three seconds.
        support::spinUntil([this] {
            return !shell_->controller()->loading() && shell_->controller()->shift().has_value() &&
                   shell_->state()->branches().has_value();
        }, 3000);
        if (steps) steps(*shell_);
        support::spinFor(30);
    }

private:
    PosShell* shell_ = new PosShell;
};

// Null until the payment screen is mounted, so callers must check the result.
PosPay* ppPay(PosShell& shell) { return shell.findChild<PosPay*>(QStringLiteral("posScreen-pay")); }

// The short spin lets the screen appear after setPaying. An empty then keeps the amount the screen
// proposes by itself.
void ppPaying(PosShell& shell, const std::function<void(PosPayState&)>& then) {
    ppFillCart(*shell.controller());
    shell.state()->setPaying(true);
    support::spinFor(10);
    if (PosPay* pay = ppPay(shell); pay && then) then(*pay->state());
}

void ppType(PosPayState& s, const QStringList& keys) {
    while (!s.given().isEmpty()) s.key(QStringLiteral("del"));
    // Typing starts from an empty amount, as the loop above deletes any proposed one. A key may
    // hold two digits: "2", "0", "0", "00" gives 20000.
    for (const QString& k : keys) s.key(k);
}

// A sale of the cart's lines as the controller hands it over.
PosSaleResult ppSale(PosShell& shell, const QString& method, bool detail) {
    // Dereferenced without a check, so the desk must have an active cart; ppDone fills it first.
    const Cart& cart = *shell.controller()->active();
    PosSaleResult r;
    // A sale without detail gets a negative id in place of the one the detail carries.
    r.saleId = detail ? 1042 : -3;
    r.total = carts::cartTotal(cart);
    r.discount = carts::cartDiscount(cart);
    r.method = method;
    // Cash is rounded up to the next 10000: a total of 67000 would be paid with 70000 and leave
    // 3000 change. Other methods give the exact total and no change.
    r.given = method == QLatin1String("cash") ? PosPayState::roundUp(r.total, 10000) : r.total;
    r.change = method == QLatin1String("cash") ? r.given - r.total : 0;
    r.lines = cart.lines;
    if (detail) {
        Json items = Json::array();
        for (const CartLine& l : cart.lines)
            items.push_back({{"name", l.product.name().toStdString()}, {"qty", l.qty},
                             {"price", carts::productLinePrice(l.product)},
                             {"unit", l.product.sN("unit").value_or("dona").toStdString()}});
        // The detail carries no "mixed" type: such a sale is written as cash here, while r.method
        // keeps the original word.
        r.detail = SaleDetail(Json{{"id", 1042},
                                   {"created_at", "2026-12-17T10:20:00+05:00"},
                                   {"total", r.total},
                                   {"payment_type", method == QLatin1String("mixed") ? "cash" : method.toStdString()},
                                   {"items", items},
                                   {"shop", ppShop()}});
    }
    return r;
}

// The discount is set before ppSale reads the cart, so total and discount agree with it. Any
// receipt word other than "skip" or "printed", such as "ask", leaves the question open.
void ppDone(PosShell& shell, const QString& method, bool detail, const QString& receipt) {
    ppFillCart(*shell.controller());
    shell.controller()->setDiscount(2000);
    shell.state()->setPaying(true);
    const PosSaleResult r = ppSale(shell, method, detail);
    shell.state()->finishSale(r);
    support::spinFor(10);
    auto* done = shell.findChild<PosDone*>(QStringLiteral("posScreen-done"));
    if (!done) return;
    if (receipt == QLatin1String("skip")) done->state()->skip();
    if (receipt == QLatin1String("printed")) {
        // Awaited so that the picture shows the state after printing has ended.
        support::await(done->state()->print());
    }
}

void ppRegister(const QString& name, std::function<void(PosShell&)> steps) {
    auto before = [] {
        gallery::installWindowChrome(ppService());
        gallery::signInKeepingLanguage(ppShop());
        PrintPrefs::setFromShop(ppShop());
        // Printing in a picture goes nowhere.
        pdf_print::setService(std::make_shared<support::RecordingPrints>());
    };
    auto after = [] {
        // The recorder is installed globally, so it is taken out again before other scenes run.
        pdf_print::setService(nullptr);
        Carts::clear();
        gallery::removeWindowChrome();
    };
    for (const auto& [w, h] : {std::pair{900, 600}, std::pair{1280, 800}})
        gallery::scenes().push_back(Scene{name, [steps] { return new PpDeskHost(steps); }, h, before, after, w});
}

// The order of these calls is the order in which the scenes are appended, each at 900 x 600 first.
struct PosPayScenes {
    PosPayScenes() {
        ppRegister(QStringLiteral("pos-pay-change"), [](PosShell& s) { ppPaying(s, {}); });
        ppRegister(QStringLiteral("pos-pay-short"), [](PosShell& s) {
            ppPaying(s, [](PosPayState& p) { ppType(p, {"5", "0", "0", "0"}); });
        });
        ppRegister(QStringLiteral("pos-pay-mixed"), [](PosShell& s) { ppPaying(s, [](PosPayState& p) { p.flipMixed(); }); });
        ppRegister(QStringLiteral("pos-pay-debt"), [](PosShell& s) {
            ppPaying(s, [](PosPayState& p) {
                // The method is chosen before the amount is typed, so whatever amount that choice
                // proposes is cleared by ppType.
                p.choose(QStringLiteral("debt"));
                ppType(p, {"2", "0", "0", "00"});
            });
        });
        ppRegister(QStringLiteral("pos-done-cash-ask"), [](PosShell& s) { ppDone(s, QStringLiteral("cash"), true, "ask"); });
        ppRegister(QStringLiteral("pos-done-cash-printed"),
                   [](PosShell& s) { ppDone(s, QStringLiteral("cash"), true, "printed"); });
        ppRegister(QStringLiteral("pos-done-card-skip"), [](PosShell& s) { ppDone(s, QStringLiteral("card"), true, "skip"); });
        ppRegister(QStringLiteral("pos-done-offline"), [](PosShell& s) { ppDone(s, QStringLiteral("cash"), false, "ask"); });
    }
} posPayScenes;

} // namespace

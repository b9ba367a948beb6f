// Scenes of the desk's debt-customer picker (nothing typed, a match, over the
// limit, a blocked customer, nine new digits, five digits) and of the bargain
// dialog (fresh, chips lit together, below the purchase cost), each at
// 1280 x 800 and 900 x 600 over the desk.

#include "gallery.h"
#include "pos_dialog_host.h"

#include "core/carts/carts.h"
#include "core/json.h"
#include "core/platform/appearance_source.h"
#include "screens/pos/pos_bargain.h"
#include "screens/pos/pos_debt_customer.h"
#include "screens/pos/pos_dialog.h"
#include "ui/navigator.h"
#include "ui/theme.h"

#include <QApplication>

#include <functional>
#include <memory>

namespace {

using gallery::Scene;

// Prepares the state of a dialog from made-up data and pictures the dialog over the desk.
// debtScene and bargainScene wrap the making of state and view in a build function for
// PosDialogHost, and input is applied to the state before the view is created. registerPosDialog
// adds each scene in two window sizes. The static posDebtScenes object makes those calls at
// program start, so the scene functions keep copies of what they need.
Json posDebtBook() {
    // A null phone is stored as JSON null and not as an empty string; Sardor Aliyev is the
    // customer without one.
    auto row = [](int64_t id, const char* name, const char* phone, double balance, double limit, bool blocked) {
        return Json{{"id", id},           {"name", name},       {"phone", phone ? Json(phone) : Json()},
                    {"balance", balance}, {"credit_limit", limit}, {"is_blocked", blocked}};
    };
    return Json::array({
        row(101, "Dilshod Rahimov", "+998901112233", 1250000, 1500000, false),
        row(105, "Sardor Aliyev", nullptr, 320000, 0, false),
        row(102, "Gulnora Yusupova", "+998935554411", 480000, 1000000, false),
        row(104, "Malika Karimova", "+998909876543", 0, 0, false),
        row(108, "Feruza Nazarova", "+998903334455", 760000, 500000, true),
        row(106, "Nodira Ergasheva", "+998946660077", 95000, 0, false),
        row(103, "Bekzod Toshmatov", "+998977002030", 2350000, 2000000, false),
        row(110, "Zarina Mirzayeva", "+998935550099", 150000, 0, false),
    });
}


// Takes the sale total, the part already paid and the phone as typed; the rest is what would go on
// the debt.
QWidget* debtScene(int64_t total, int64_t paid, const QString& phone) {
    auto build = [=](QWidget*) -> QWidget* {
        auto* st = new PosDebtCustomerState(total, paid, phone);
        st->setCustomers(models::mapList<Customer>(posDebtBook()));
        return new PosDebtCustomerView(st);
    };
    return new gallery::PosDialogHost(build, PosDebtCustomerView::kWidth);
}

Cart bargainSceneCart(const QList<std::tuple<const char*, double, double, double>>& lines) {
    Cart cart = carts::newCart(1);
    int64_t id = 101;
    // Ids count up from 101, so each line is a different product. The tuple order is name, price,
    // quantity, cost.
    for (const auto& [name, price, qty, cost] : lines)
        cart.lines.push_back(CartLine(Product(Json{{"id", id++}, {"name", name}, {"sell_price", price},
                                                   {"cost_price", cost}, {"stock", 50}, {"unit", "dona"}}),
                                      qty));
    return cart;
}

QWidget* bargainScene(const Cart& cart, const std::function<void(PosBargainState*)>& steps) {
    auto build = [cart, steps](QWidget*) -> QWidget* {
        auto* st = new PosBargainState(cart);
        // An empty function leaves the dialog as it opens, which is the fresh scene.
        if (steps) steps(st);
        return new PosBargain(st);
    };
    return new gallery::PosDialogHost(build, PosBargain::kWidth);
}

void registerPosDialog(const QString& name, std::function<QWidget*()> build) {
    // Both entries carry the same name and differ in size; the motion hooks run before and after
    // each.
    for (const auto& [w, h] : {std::pair{900, 600}, std::pair{1280, 800}})
        gallery::scenes().push_back(Scene{name, build, h, gallery::stillMotion, gallery::liveMotion, w});
}

struct PosDebtScenes {
    PosDebtScenes() {
        registerPosDialog(QStringLiteral("pos-debt-nothing-typed"), [] { return debtScene(185000, 0, QString()); });
        // These digits begin two numbers in the book, 935554411 and 935550099.
        registerPosDialog(QStringLiteral("pos-debt-match"), [] { return debtScene(240000, 40000, QStringLiteral("93555")); });
        // Dilshod Rahimov owes 1 250 000 and would add 320 000 − 50 000 = 270 000; the sum of 1
        // 520 000 passes his limit of 1 500 000.
        registerPosDialog(QStringLiteral("pos-debt-over-limit"),
                          [] { return debtScene(320000, 50000, QStringLiteral("901112233")); });
        // Typed with spaces and the country code, this is the number of Feruza Nazarova, who is
        // marked as blocked.
        registerPosDialog(QStringLiteral("pos-debt-blocked"),
                          [] { return debtScene(120000, 0, QStringLiteral("+998 90 333 44 55")); });
        // Nine digits that belong to nobody in the book, though Bekzod Toshmatov's number starts
        // with the same five.
        registerPosDialog(QStringLiteral("pos-debt-new-nine"), [] { return debtScene(96000, 20000, QStringLiteral("977001122")); });
        // Too short for a whole number, and no phone in the book contains it.
        registerPosDialog(QStringLiteral("pos-debt-five-digits"), [] { return debtScene(96000, 0, QStringLiteral("99123")); });

        // Prices add up to 92 000 + 48 000 + 25 000 + 20 000 = 185 000, and costs to 76 000 + 39
        // 000 + 20 500 + 16 000 = 151 500.
        const Cart cart = bargainSceneCart({{"Guruch (lazer) 5 kg", 92000, 1, 76000},
                                            {"Kungaboqar yog'i 1 l", 24000, 2, 19500},
                                            {"Choy Ahmad 250 g", 25000, 1, 20500},
                                            {"Non", 4000, 5, 3200}});
        registerPosDialog(QStringLiteral("pos-bargain-fresh"), [cart] { return bargainScene(cart, {}); });
        registerPosDialog(QStringLiteral("pos-bargain-chips-lit"), [] {
            // 9 800: −3%, −5% and "Yaxlitlash" all give 9 500.
            return bargainScene(bargainSceneCart({{"Qatiq 0.5 l", 5800, 1, 4700}, {"Non", 4000, 1, 3200}}),
                                [](PosBargainState* s) { s->chip(QStringLiteral("5")); });
        });
        registerPosDialog(QStringLiteral("pos-bargain-loss"), [cart] {
            return bargainScene(cart, [](PosBargainState* s) {
                while (!s->val().isEmpty()) s->key(QStringLiteral("del"));
                // The keys spell 130 000, which is 21 500 below the cost of 151 500. The old
                // amount is deleted first, as the digits would otherwise be added to it.
                for (const char* k : {"1", "3", "0", "000"}) s->key(QString::fromLatin1(k));
            });
        });
    }
} posDebtScenes;

} // namespace

// The sale screen's pay page in each of its states (cash, split, debt with an
// empty, unknown and known phone, a bargained cart) and the bargain sheet with
// and without a discount.
#include "gallery.h"

#include "core/api.h"
#include "core/async.h"
#include "core/carts/carts.h"
#include "core/json.h"
#include "core/platform/appearance_source.h"
#include "core/storage.h"
#include "screens/kassa/bargain_sheet.h"
#include "screens/kassa/pay_panel.h"
#include "screens/kassa/sale_mode.h"
#include "shell/nav.h"
#include "ui/navigator.h"

#include <QPointer>

#include <functional>

namespace {

using gallery::Register;
using gallery::Scene;

// Pictures the pay page and the bargain sheet from a cart that is saved first. payCart returns the
// hook that fills the cart store, payPage or bargain then builds a SaleMode inside a Navigator,
// and payTidy clears up afterwards. SaleMode is handed no cart, so what links the two halves is
// the saved state, and the hook has to run before the widget is built. Customer lookups are
// answered by hand through setLookupAnswer_.
Product payGood(int64_t id, const char* name, double price, const char* unit, double discount = 0) {
    return Product(Json{{"id", id}, {"name", name}, {"sell_price", price}, {"stock", 40}, {"unit", unit},
                        {"discount_percent", discount}});
}

// The active cart with five lines (138 500 so'm), as the cashier left it.
std::function<void()> payCart(QString payment, QString phone = {}, QString name = {}, int64_t discount = 0) {
    // Captures by copy, because payCart is called while the Register objects are initialized and
    // has long returned when the hook runs.
    return [=] {
        // Another scene's hook may already have opened the store in this process.
        if (!Store::isOpen()) Store::initSync();
        // Pages and sheets are pictured in place, without their slide.
        platform::setAppearance(std::make_shared<platform::FixedAppearance>(false, true));
        // Nothing answers here: no request leaves the machine.
        Api::setBaseEndpoint(QStringLiteral("http://127.0.0.1:9"));
        // Carts or shell state left by an earlier scene would otherwise show in this picture.
        Carts::clear();
        Shell::resetState();
        CartState st;
        Cart a(176580000000011LL, 1);
        // Price times quantity gives 8 000 + 45 000 + 36 000 + 21 000 + 28 500 = 138 500; the rice
        // is 2.5 kg at 18 000.
        a.lines = {
            CartLine(payGood(101, "Non", 4000, "dona"), 2),
            CartLine(payGood(104, "Guruch (lazer)", 18000, "kg"), 2.5),
            CartLine(payGood(102, "Sut 1 l", 12000, "dona"), 3),
            CartLine(payGood(107, "Choy Ahmad 100 g", 21000, "dona"), 1),
            CartLine(payGood(131, "Paxta yog'i 1 l", 28500, "dona"), 1),
        };
        a.payment = payment;
        a.customerPhone = phone;
        a.customerName = name;
        a.discount = discount;
        Cart b(176580000000012LL, 2);
        b.name = QStringLiteral("Rustam aka");
        // Both carts are copied here, so a later change to a or b would not reach the saved state.
        st.carts = {a, b};
        st.activeId = a.id;
        Carts::save(st);
    };
}

// Undoes the carts, the shell state and the fixed appearance set by payCart, so that they don't
// leak into the next scene.
void payTidy() {
    Carts::clear();
    Shell::resetState();
    platform::setAppearance(nullptr);
}

// The text must be valid JSON, since the parse result is dereferenced directly.
Customer payCustomer(const char* text) { return Customer(*json::parse(QByteArray(text))); }

// The sale screen with its pay page pushed, after the given change of its state.
QWidget* payPage(const std::function<void(PayState*)>& change = {}) {
    auto* nav = new Navigator;
    nav->setAutoFillBackground(true);
    auto* sale = new SaleMode;
    nav->setFirst(sale);
    nav->resize(390, 844);
    // The change comes before the page is opened, so the page is built from the changed state.
    if (change) change(sale->pay());
    // The task is detached rather than awaited, because the builder has to return the navigator at
    // once.
    async::detach(sale->pay()->_openPayPage(), QStringLiteral("gallery"));
    return nav;
}

// The phone ends in the 901112233 that the debtKnown cart carries, so the answer fits the number
// typed.
const char* kDilshod = R"({"id": 41, "name": "Dilshod Karimov", "phone": "+998901112233", "balance": 185000,
    "trust": {"level": "warn", "on_time": 5, "late": 2, "closed": 7, "overdue_days": 0}})";
const char* kGulnora = R"({"id": 42, "name": "Gulnora Rahimova", "phone": "+998935554466", "balance": 640000,
    "trust": {"level": "bad", "on_time": 1, "late": 4, "closed": 5, "overdue_days": 23}})";

Register cash(Scene{QStringLiteral("kassa-pay-cash"), [] { return payPage(); }, 844, payCart("cash"), payTidy});
Register split(Scene{QStringLiteral("kassa-pay-split"),
                     [] {
                         return payPage([](PayState* p) {
                             p->_openSplit();
                             // Taking 100 000 from the total of 138 500 leaves 38 500 for the
                             // other part.
                             p->editSplitAmount(QStringLiteral("100 000"));
                         });
                     },
                     844, payCart("cash"), payTidy});
Register debtEmpty(Scene{QStringLiteral("kassa-pay-debt-phone"), [] { return payPage(); }, 1100, payCart("debt"), payTidy});
// An empty answer means that the lookup found nobody; the phone and name come from the cart.
Register debtNew(Scene{QStringLiteral("kassa-pay-debt-new"),
                       [] { return payPage([](PayState* p) { p->setLookupAnswer_(std::nullopt); }); }, 1100,
                       payCart("debt", QStringLiteral("977654321"), QStringLiteral("Anvar aka")), payTidy});
Register debtKnown(Scene{QStringLiteral("kassa-pay-debt-known"),
                         [] { return payPage([](PayState* p) { p->setLookupAnswer_(payCustomer(kDilshod)); }); }, 1100,
                         payCart("debt", QStringLiteral("901112233")), payTidy});
Register debtSplit(Scene{QStringLiteral("kassa-pay-debt-split"),
                         [] {
                             return payPage([](PayState* p) {
                                 p->setLookupAnswer_(payCustomer(kGulnora));
                                 p->_openSplit();
                                 // With 50 000 split off, 88 500 of the 138 500 remains.
                                 p->editSplitAmount(QStringLiteral("50 000"));
                                 p->editDueDate(QStringLiteral("15.01.2027"));
                             });
                         },
                         1300, payCart("debt", QStringLiteral("935554466")), payTidy});
Register bargained(Scene{QStringLiteral("kassa-pay-bargained"), [] { return payPage(); }, 844,
                         payCart("card", {}, {}, 3500), payTidy});

// The bargain sheet over the sale screen.
QWidget* bargain() {
    auto* nav = new Navigator;
    nav->setAutoFillBackground(true);
    auto* sale = new SaleMode;
    nav->setFirst(sale);
    nav->resize(390, 844);
    // The lambda takes the widget as a parameter instead of capturing it: parameters live in the
    // coroutine frame, while captures would die with the temporary lambda at the end of this
    // statement.
    async::detach([](QPointer<SaleMode> s) -> QCoro::Task<void> {
        if (!s || !s->active()) co_return;
        const Cart cart = *s->active();
        QCoro::Task<std::optional<int64_t>> t =
            bargain_sheet::showBargainSheet(s, carts::cartDiscount(cart), carts::cartFull(cart), carts::cartRows(cart));
        // The amount the sheet returns is dropped, as the scene needs the sheet open and not its
        // result.
        co_await std::move(t);
    }(sale), QStringLiteral("gallery"));
    return nav;
}

Register sheetNone(Scene{QStringLiteral("kassa-bargain"), bargain, 844, payCart("cash"), payTidy});
// A discount of 13 500 brings 138 500 down to 125 000.
Register sheetOff(Scene{QStringLiteral("kassa-bargain-off"), bargain, 844, payCart("cash", {}, {}, 13500), payTidy});

} // namespace

// The kassa tab in each mode, the sale screen with an empty and a filled
// cart, and the sale screen's small parts.
#include "gallery.h"

#include "core/api.h"
#include "core/async.h"
#include "core/carts/carts.h"
#include "core/json.h"
#include "core/storage.h"
#include "screens/kassa/code_not_found_sheet.h"
#include "screens/kassa/kassa_screen.h"
#include "screens/kassa/sale_mode.h"
#include "screens/kassa/sale_views.h"
#include "shell/nav.h"
#include "ui/navigator.h"

#include <QHBoxLayout>

namespace {

using gallery::Register;
using gallery::Scene;

Json product(int64_t id, const char* name, const char* barcode, double price, double stock, const char* unit,
             double discount = 0) {
    return {{"id", id}, {"name", name}, {"barcode", barcode}, {"sell_price", price}, {"stock", stock},
            {"unit", unit}, {"discount_percent", discount}, {"low_stock_threshold", 5}};
}

// Three carts: the active one with four lines, one parked with a name, one empty.
void filledCarts() {
    CartState st;
    Cart a(176580000000001LL, 1);
    a.lines = {
        CartLine(Product(product(101, "Non", "4780000100013", 4000, 60, "dona")), 2),
        CartLine(Product(product(104, "Guruch (lazer)", "4780020000015", 18000, 42.5, "kg")), 1.5),
        CartLine(Product(product(102, "Sut 1 l", "4780012340017", 12000, 24, "dona", 10)), 1),
        CartLine(Product(product(107, "Choy Ahmad 100 g", "054881005470", 21000, 15, "dona")), 1),
    };
    Cart b(176580000000002LL, 2);
    b.name = QStringLiteral("Rustam aka");
    b.lines = {CartLine(Product(product(103, "Coca-Cola 1.5 l", "5449000000996", 14000, 36, "dona")), 3)};
    Cart c(176580000000003LL, 3);
    st.carts = {a, b, c};
    st.activeId = a.id;
    Carts::save(st);
}

// The tab as the shell asks for it, with no service behind it.
std::function<void()> prepare(QString view, bool filled) {
    return [view, filled] {
        if (!Store::isOpen()) Store::initSync();
        // Nothing answers here: the figures stay empty and no request leaves the machine.
        Api::setBaseEndpoint(QStringLiteral("http://127.0.0.1:9"));
        Carts::clear();
        if (filled) filledCarts();
        Shell::resetState();
        if (view != QLatin1String("sale")) Shell::openKassa(view);
    };
}

void tidy() {
    Carts::clear();
    Shell::resetState();
}

QWidget* tab() {
    auto* k = new KassaScreen;
    k->setAutoFillBackground(true);
    return k;
}

Register saleEmpty(Scene{QStringLiteral("kassa-sale-empty"), tab, 844, prepare(QStringLiteral("sale"), false), tidy});
Register saleFilled(Scene{QStringLiteral("kassa-sale-filled"), tab, 844, prepare(QStringLiteral("sale"), true), tidy});
Register intake(Scene{QStringLiteral("kassa-intake"), tab, 844, prepare(QStringLiteral("intake"), true), tidy});
Register history(Scene{QStringLiteral("kassa-history"), tab, 844, prepare(QStringLiteral("history"), true), tidy});

QWidget* row(std::initializer_list<QWidget*> items) {
    auto* w = new QWidget;
    auto* r = new QHBoxLayout(w);
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(6);
    for (QWidget* i : items) r->addWidget(i);
    return w;
}

Register parts("kassa-parts", [] {
    auto* live = new TotalButton;
    live->setTotal(1'257'500, true);
    live->setOnTap([] {});
    auto* dim = new TotalButton;
    dim->setTotal(0, false);
    return gallery::sheet({
        {QStringLiteral("goal line: 74 %"), new GoalLine(1'850'000, 2'500'000)},
        {QStringLiteral("goal line: reached"), new GoalLine(2'730'000, 2'500'000)},
        {QStringLiteral("bottom bar: filled cart"),
         row({new SquareButton(QStringLiteral("qr_code_scanner"), SquareButton::Style::Accent, [] {}),
              new SquareButton(QStringLiteral("search"), SquareButton::Style::Neutral, [] {}), live})},
        {QStringLiteral("bottom bar: empty cart"),
         row({new SquareButton(QStringLiteral("qr_code_scanner"), SquareButton::Style::Accent, [] {}),
              new SquareButton(QStringLiteral("search"), SquareButton::Style::Neutral, [] {}), dim})},
        {QStringLiteral("empty-cart tile"), new ScanTile},
    });
});

} // namespace

namespace {

const char* kOffered[] = {
    R"j({"id": 104, "name": "Guruch (lazer)", "sell_price": 18000, "stock": 42.5, "unit": "kg"})j",
    R"({"id": 121, "name": "Un (oliy nav) 2 kg", "sell_price": 19000, "stock": 26, "unit": "dona"})",
    R"({"id": 122, "name": "Makaron 400 g", "sell_price": 8500, "stock": 40, "unit": "dona", "discount_percent": 15})",
};

SaleMode* waitingCode() {
    auto* sale = new SaleMode;
    QList<Product> offered;
    for (const char* p : kOffered) offered << Product(*json::parse(QByteArray(p)));
    sale->state()->setAttachCode_(QStringLiteral("4601234567893"));
    sale->state()->setResults_(offered);
    return sale;
}

// An unknown code: the banner with the code waiting, and the goods offered under it.
Register attach(Scene{QStringLiteral("kassa-sale-attach"), [] { return waitingCode(); }, 844, prepare(QStringLiteral("sale"), false), tidy});

// The code-not-found sheet over the sale screen.
Register notFound(Scene{QStringLiteral("kassa-code-not-found"),
                        [] {
                            auto* nav = new Navigator;
                            nav->setAutoFillBackground(true);
                            auto* sale = waitingCode();
                            nav->setFirst(sale);
                            nav->resize(390, 844);
                            async::detach([](QPointer<SaleMode> s) -> QCoro::Task<void> {
                                if (!s) co_return;
                                QCoro::Task<std::optional<CodeNotFoundAction>> t =
                                    code_not_found_sheet::showCodeNotFound(s, QStringLiteral("4601234567893"));
                                co_await std::move(t);
                            }(sale), QStringLiteral("gallery"));
                            return nav;
                        },
                        844, prepare(QStringLiteral("sale"), false), tidy});

} // namespace

namespace {

Json galleryItem(int64_t id, const char* name, double price, double stock, const char* unit) {
    return {{"id", id}, {"name", name}, {"sell_price", price}, {"stock", stock}, {"unit", unit}};
}

// Lines that show each part of a tile: a discount badge, a stock warning, a
// PLU, a barcode, a two-line name and a weighed quantity (and, in the lines
// scene, the notice of a changed price).
void linesCarts() {
    Json sut = galleryItem(102, "Sut 1 l", 12000, 24, "dona");
    sut["discount_percent"] = 10;
    sut["barcode"] = "4780012340017";
    Json pomidor = galleryItem(112, "Pomidor", 16000, 2.4, "kg");
    pomidor["plu"] = "00014";
    Json choy = galleryItem(107, "Choy Ahmad Earl Grey qora choy, 100 paketli katta quti", 21000, 1, "dona");
    choy["barcode"] = "054881005470";
    Json guruch = galleryItem(104, "Guruch (lazer)", 18000, 42.5, "kg");
    guruch["price_qty"] = 1;
    guruch["discount_percent"] = 5;
    CartState st;
    Cart a(176580000000011LL, 1);
    a.lines = {CartLine(Product(sut), 2), CartLine(Product(pomidor), 1.235), CartLine(Product(choy), 3),
               CartLine(Product(guruch), 12.5)};
    st.carts = {a};
    st.activeId = a.id;
    Carts::save(st);
}

std::function<void()> prepareLines() {
    return [] {
        prepare(QStringLiteral("sale"), false)();
        linesCarts();
    };
}

// The milk's price was raised while the cart waited: its line tells the price it had.
Register lines(Scene{QStringLiteral("kassa-sale-lines"),
                     [] {
                         auto* sale = new SaleMode;
                         Json sut = galleryItem(102, "Sut 1 l", 12500, 24, "dona");
                         sut["discount_percent"] = 10;
                         sut["barcode"] = "4780012340017";
                         sale->state()->_takeProducts({Product(sut)});
                         return sale;
                     },
                     844, prepareLines(), tidy});

// The last search failed for lack of a connection: the note under the search row.
Register offline(Scene{QStringLiteral("kassa-sale-offline"),
                       [] {
                           auto* sale = new SaleMode;
                           sale->state()->setSearchOpen_(true);
                           sale->state()->setSearchOffline_(true);
                           return sale;
                       },
                       844, prepareLines(), tidy});

// Found goods with each stock colour and a struck price.
Register results(Scene{QStringLiteral("kassa-sale-results"),
                       [] {
                           auto* sale = new SaleMode;
                           Json a = galleryItem(131, "Yog' \"Oltin\" 1 l", 24000, 0, "dona");
                           Json b = galleryItem(132, "Shakar", 14500, 2.5, "kg");
                           Json c = galleryItem(133, "Makaron 400 g", 8500, 40, "dona");
                           c["discount_percent"] = 15;
                           Json d = galleryItem(134, "Tuxum (10 dona)", 19000, 8, "dona");
                           d["low_stock_threshold"] = 10;
                           sale->state()->setSearchOpen_(true);
                           // The typed text, with the clear button at the field's end.
                           sale->searchField()->setText(QStringLiteral("sh"));
                           sale->state()->setResults_({Product(a), Product(b), Product(c), Product(d)});
                           return sale;
                       },
                       844, prepareLines(), tidy});

} // namespace

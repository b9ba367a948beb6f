// The stock screen in its states: loading, failed, empty, filled, narrowed by
// filters and picks, a gold shop's weights, a user who may not see costs.
#include "gallery.h"
#include "ui/image_cache.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/clock.h"
#include "core/session.h"
#include "screens/inventory/inv_common.h"
#include "screens/inventory/inventory_screen.h"
#include "shell/desk_rail.h"
#include "ui/inputs/fields.h"

#include <QHBoxLayout>
#include <QDate>
#include <QPainter>
#include <QRadialGradient>
#include <QTimeZone>

namespace {

using gallery::Register;
using gallery::Scene;

// 2025-12-15 10:00 UTC: the expiry dates below count from here.
constexpr int64_t kNow = 1'765'792'800'000LL;

// Gives the ISO date d days from kNow, counted in UTC so the machine's time zone cannot shift it:
// day(2) is 2025-12-17 and day(-2) is 2025-12-13.
QString day(int d) { return QDateTime::fromMSecsSinceEpoch(kNow, Qt::UTC).date().addDays(d).toString(Qt::ISODate); }

// Builds one product row in the shape the models read. A missing code or category stays in the row
// as a JSON null, while a missing expiry date or photo leaves its key out altogether. In the calls
// below, {} in the expiry place means no date.
Json item(int64_t id, const char* name, const char* code, double sell, double cost, double stock, const char* unit,
          const char* cat, std::optional<int> expiry = std::nullopt, double discount = 0, const char* photo = nullptr,
          bool noCode = false) {
    Json p = {{"id", id},         {"name", name}, {"barcode", code ? Json(code) : Json()}, {"sell_price", sell},
              {"cost_price", cost}, {"stock", stock}, {"unit", unit}, {"category", cat ? Json(cat) : Json()},
              {"discount_percent", discount}, {"no_code", noCode}};
    if (expiry) p["expiry_date"] = day(*expiry).toStdString();
    // The photo name becomes a path such as /img/non.png. shop() puts a drawn picture in the image
    // cache under the matching address, so a new name used here needs an entry there as well.
    if (photo) p["image_url"] = std::string("/img/") + photo + ".png";
    return p;
}

// The shelf most scenes here share, with edge cases on purpose: stock of 0 and -2, a fractional
// 42.5 kg, prices of 0, an expiry date already past, discounts, and two goods without a code.
// Scenes refer to rows by id and by category text, so changing either here changes what they show.
QList<Product> grocery() {
    const Json rows = Json::array({
        item(101, "Non", "4780000100013", 4000, 3000, 60, "dona", "Non mahsulotlari", 2, 0, "non"),
        item(102, "Sut 1 l", "4780012340017", 12000, 10000, 24, "dona", "Sut mahsulotlari", 5),
        item(103, "Coca-Cola 1.5 l", "5449000000996", 14000, 11500, 36, "dona", "Ichimliklar", {}, 0, "cola"),
        item(104, "Guruch (lazer)", "4780020000015", 18000, 15000, 42.5, "kg", "Bakaleya"),
        item(105, "Shakar", "4780030000012", 13000, 11000, 3, "kg", "Bakaleya"),
        item(110, "Banan", "2000000001102", 22000, 17000, 9.2, "kg", "Meva-sabzavot", 3, 10, "olma"),
        item(114, "Qatiq 0.5 l", "4780012340024", 8000, 6500, 10, "dona", "Sut mahsulotlari", -2),
        item(118, "Mol go'shti", nullptr, 95000, 80000, 12, "kg", "Go'sht mahsulotlari", {}, 0, nullptr, true),
        item(122, "Grechka 800 g", "4780030000036", 19000, 16000, -2, "dona", "Bakaleya", {}, 10),
        item(124, "Mosh", nullptr, 0, 14000, 16, "kg", "Bakaleya", {}, 0, nullptr, true),
        item(125, "Loviya qizil", "4780030000050", 0, 0, 9, "kg", "Bakaleya"),
        item(128, "Dinay sharbat 1 l", "4780070000027", 13000, 10500, 4, "dona", "Ichimliklar", 40, 12.5),
        item(130, "Alpen Gold shokolad sutli yong'oqli 90 g", "7622300000015", 15000, 12000, 30, "dona", "Shirinliklar", 90, 20),
        item(132, "Konfet Korovka 1 kg", "4780080000016", 48000, 39000, 0, "kg", "Shirinliklar"),
        item(136, "Kir yuvish kukuni Ariel 3 kg", "8001090000017", 1890000, 1740000, 5, "dona", "Maishiy kimyo"),
    });
    return models::mapList<Product>(rows);
}

// Jewellery rows with fineness and weight. The selling price is the cost plus 20 %, so 2 900 000
// gives 3 480 000, and the barcode is 2000000 followed by the id. A null proba or size becomes a
// JSON null; the last row has neither.
QList<Product> gold() {
    auto g = [](int64_t id, const char* name, const char* proba, double w, double stock, double cost, const char* size) {
        return Json{{"id", id},       {"name", name},     {"proba", proba ? Json(proba) : Json()}, {"weight_g", w},
                    {"stock", stock}, {"unit", "dona"},   {"cost_price", cost},                     {"sell_price", cost * 1.2},
                    {"size", size ? Json(size) : Json()}, {"barcode", "2000000" + std::to_string(id)}, {"category", "Uzuk"}};
    };
    return models::mapList<Product>(Json::array({
        g(1, "Uzuk «Lola»", "585", 3.2, 2, 2900000, "17"),
        g(2, "Sirg'a «Yulduz»", "750", 4.1, 1, 4700000, nullptr),
        g(3, "Zanjir", "585", 12.5, 3, 11000000, "45"),
        g(4, "Bilaguzuk", "999", 250.0, 4, 98000000, nullptr),
        g(5, "Kumush uzuk", "925", 5.0, 6, 350000, "18"),
        g(6, "Marjon", nullptr, 9.0, 1, 1200000, nullptr),
    }));
}

// Draws a shaded ellipse on a pale square. The gradient is centred at (60, 60) while the ellipse
// is centred at (72, 78), which puts the first colour up and to the left like a highlight.
QPixmap photo(QRgb a, QRgb b) {
    QPixmap pm(144, 144);
    pm.fill(QColor(0xFFEDEDE6));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient body(QPointF(60, 60), 70);
    body.setColorAt(0, QColor(a));
    body.setColorAt(1, QColor(b));
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    p.drawEllipse(QPointF(72, 78), 52, 48);
    return pm;
}

// Prepares the session, clock and pictures for one scene; done() undoes all three. The session is
// reset first so that an employee from an earlier scene does not remain. With employeeNoCost the
// user becomes an employee whose single permission is "stock", which is how the scene without
// costs is made.
void shop(const char* type, bool requireBarcode, bool employeeNoCost = false) {
    Session::reset();
    Json s = {{"id", 1}, {"name", "Baraka do'koni"}, {"shop_type", type}, {"require_barcode", requireBarcode}};
    if (employeeNoCost) s["employee"] = {{"id", 7}, {"name", "Dilnoza"}, {"permissions", Json::array({"stock"})}};
    Session::updateShop(s);
    // The clock is held at the moment day() counts from, so a product due in 2 days stays 2 days
    // away whenever the gallery is run.
    clock_::setManual(kNow, 1'000'000);
    auto& c = ImageCache::instance();
    // Cache keys must equal the full addresses the rows resolve to, so the base is taken from
    // Api::imageUrl. Cutting 5 characters removes "x.png" and leaves the address up to and
    // including /img/.
    const QString base = Api::imageUrl(QStringLiteral("/img/x.png")).value_or(QString()).chopped(5);
    c.put(base + QStringLiteral("non.png"), 144, photo(0xFFD7A86E, 0xFF8D5524));
    c.put(base + QStringLiteral("cola.png"), 144, photo(0xFFD32F2F, 0xFF1A1A1A));
    c.put(base + QStringLiteral("olma.png"), 144, photo(0xFFFDD835, 0xFFF57F17));
}

// Releases the held clock and drops the session and the drawn pictures, so a later scene starts
// without them.
void done() {
    clock_::reset();
    Session::reset();
    ImageCache::instance().clear();
}

// Automatic loading is off, so a screen shows only what a scene applies to it and its state does
// not depend on a service.
InventoryScreen* screen() { return new InventoryScreen(QStringLiteral("stock-0"), std::nullopt, {.autoLoad = false}); }

// Wraps a fill step into a full scene: the factory makes a new screen, applies fill and returns
// it, with shop() as setup and done as cleanup. The closures run after this function has returned,
// so they hold copies. For type that copy is just the pointer, so pass a string literal or other
// text that lives as long as the program.
Scene scene(const char* name, std::function<void(InventoryScreen*)> fill, const char* type = "oziq",
            bool requireBarcode = true, bool noCost = false, int height = 1000) {
    return Scene{QString::fromLatin1(name),
                 [fill] {
                     auto* s = screen();
                     fill(s);
                     return s;
                 },
                 height, [type, requireBarcode, noCost] { shop(type, requireBarcode, noCost); }, done};
}

// Nothing is applied, so the screen keeps waiting for its first answer.
Register loading(scene("inventory-loading", [](InventoryScreen*) {}, "oziq", true, false, 760));
Register failed(scene("inventory-error", [](InventoryScreen* s) {
    // The error is marked offline and wrapped in an exception pointer, the form applyError takes,
    // so the screen handles it as a failed load.
    ApiError::Opts o;
    o.offline = true;
    s->applyError(std::make_exception_ptr(ApiError(QStringLiteral("Internet aloqasi yo'q"), o)));
}, "oziq", true, false, 760));
// An answer with no rows, as opposed to the loading scene, where no answer has come.
Register empty(scene("inventory-empty", [](InventoryScreen* s) { s->applyProducts({}); }, "oziq", true, false, 900));
Register filled(scene("inventory-filled", [](InventoryScreen* s) {
    s->applyProducts(grocery());
    s->applySummary(TransferSummary(Json{{"targets", 1}, {"has_any", true}, {"incoming_pending", 2}}));
}));
// The rows carry no low_stock_threshold, so the limit used here is not set by the fixture. The
// stocks near the bottom are -2, 0, 3, 4 and 5.
Register low(scene("inventory-filter-low", [](InventoryScreen* s) {
    s->applyProducts(grocery());
    s->setFilter(QStringLiteral("low"));
}));
// Six rows have a date: 2 days past, then 2, 3, 5, 40 and 90 days ahead. The others have no expiry
// key.
Register expiry(scene("inventory-filter-expiry", [](InventoryScreen* s) {
    s->applyProducts(grocery());
    s->setFilter(QStringLiteral("expiry"));
}));
// The filter's key is "kodsiz", unlike the scene's name. Products 118 and 124 have both a null
// barcode and no_code set.
Register kodsiz(scene("inventory-filter-nocode", [](InventoryScreen* s) {
    s->applyProducts(grocery());
    s->setFilter(QStringLiteral("kodsiz"));
}));
Register searchNone(scene("inventory-search-empty", [](InventoryScreen* s) {
    s->applyProducts(grocery());
    // Typed into the field, as the shopkeeper does: the clear button shows at its end.
    for (SearchField* f : s->findChildren<SearchField*>()) f->setText(QStringLiteral("pista"));
}, "oziq", true, false, 900));
// The text must match the category in grocery(), where five rows have it: 104, 105, 122, 124 and
// 125.
Register category(scene("inventory-category", [](InventoryScreen* s) {
    s->applyProducts(grocery());
    s->setCategory(QStringLiteral("Bakaleya"));
}));
// The last two values are requireBarcode and noCost: the barcode is optional and the user is the
// employee with the stock permission alone.
Register noCost(scene("inventory-no-cost", [](InventoryScreen* s) { s->applyProducts(grocery()); }, "oziq", false, true));
Register goldRows(scene("inventory-gold", [](InventoryScreen* s) { s->applyProducts(gold()); }, "oltin", false));
// Five of the six rows have a fineness, 585 twice and 750, 999 and 925 once each; product 6 has
// none.
Register proba(scene("inventory-gold-proba", [](InventoryScreen* s) {
    s->applyProducts(gold());
    s->setFilter(QStringLiteral("proba"));
}, "oltin", false));

// The desk's table with the panel on a chosen row; the phone width shows the list.
Register deskPanel(scene("inventory-desk-panel", [](InventoryScreen* s) {
    // The goods go in before selectRow, which takes a product id, not a position. Product 110
    // fills the panel well: it has a photo, a 10 % discount (22 000 becomes 19 800) and an expiry
    // date 3 days ahead.
    s->applyProducts(grocery());
    s->applySummary(TransferSummary(Json{{"targets", 2}, {"has_any", true}, {"incoming_pending", 1}}));
    s->selectRow(110);
}));

// The same beside the side panel of a 1366 px desk: the table keeps about 1060 px.
Register deskPanelNarrow(Scene{QStringLiteral("inventory-desk-panel-1366"),
                               [] {
                                   auto* page = new QWidget;
                                   page->setAutoFillBackground(true);
                                   auto* row = new QHBoxLayout(page);
                                   row->setContentsMargins(0, 0, 0, 0);
                                   auto* s = screen();
                                   // The cap applies to the screen, not to the page, so the
                                   // picture can be wider than the table without stretching it.
                                   s->setMaximumWidth(1060);
                                   s->applyProducts(grocery());
                                   s->selectRow(110);
                                   // The screen has the whole stretch factor and grows up to its
                                   // cap; the empty stretch after it takes what is left, which
                                   // keeps the screen at the left edge.
                                   row->addWidget(s, 1);
                                   row->addStretch(0);
                                   return static_cast<QWidget*>(page);
                               },
                               1000, [] { shop("oziq", true); }, done});

// A short window (1366 x 768 under the bars leaves about 560): the table and the edit panel
// keep their height and the page scrolls; the panel's fields stand above its buttons.
Register deskPanelShort(Scene{QStringLiteral("inventory-desk-panel-short"),
                              [] {
                                  // No wrapping page is needed here: the scene's last value, 1060,
                                  // sets the picture's width, and 560 is the short height.
                                  auto* s = screen();
                                  s->applyProducts(grocery());
                                  s->selectRow(110);
                                  return static_cast<QWidget*>(s);
                              },
                              560, [] { shop("oziq", true); }, done, 1060});

// The toolbar where its pills once lost their counts: beside the side panel of a
// 1366 and a 1280 px window, and a 1100 px window without it.
Scene toolbarAt(const char* name, int width) {
    // Same goods, summary and chosen row at each width, so the pictures differ by width alone. The
    // name is used at once, while the setup and factory capture nothing.
    return Scene{QString::fromLatin1(name),
                 [] {
                     auto* s = screen();
                     s->applyProducts(grocery());
                     s->applySummary(TransferSummary(Json{{"targets", 2}, {"has_any", true}, {"incoming_pending", 1}}));
                     s->selectRow(110);
                     return static_cast<QWidget*>(s);
                 },
                 560, [] { shop("oziq", true); }, done, width};
}
// The widths are worked out from the shell's own constants, so the pictures follow if the rail or
// the side panel changes size. The 1100 case subtracts the rail alone, as no side panel stands
// beside it.
Register toolbar1366(toolbarAt("inventory-toolbar-1366-panel", 1366 - DeskRail::kWidth - DeskSidePanel::kWidth));
Register toolbar1280(toolbarAt("inventory-toolbar-1280-panel", 1280 - DeskRail::kWidth - DeskSidePanel::kWidth));
Register toolbar1100(toolbarAt("inventory-toolbar-1100", 1100 - DeskRail::kWidth));

// Phones sold as single pieces: stock is 1, or 0 for product 3, and the IMEI doubles as the
// barcode.
QList<Product> phones() {
    auto ph = [](int64_t id, const char* name, const char* imei, double stock, double cost, double sell) {
        return Json{{"id", id},       {"name", name},       {"imei", imei},         {"barcode", imei},
                    {"stock", stock}, {"unit", "dona"},     {"cost_price", cost},   {"sell_price", sell},
                    {"category", "Smartfonlar"}};
    };
    return models::mapList<Product>(Json::array({
        ph(1, "iPhone 13 128 GB", "356789104512345", 1, 7900000, 8900000),
        ph(2, "Samsung Galaxy A54", "354112098765432", 1, 3900000, 4500000),
        ph(3, "Redmi Note 12", "359876543210987", 0, 2300000, 2700000),
        ph(4, "iPhone 15 Pro 256 GB", "353456789012345", 1, 13500000, 15200000),
    }));
}
Register singlePiece(scene("inventory-single-piece", [](InventoryScreen* s) { s->applyProducts(phones()); },
                           "telefon", false, false, 760));

// Picking for a transfer: a kilogram product with its stepper, a piece, one with nothing to send.
Register picking(scene("inventory-pick", [](InventoryScreen* s) {
    // The goods must be applied before any byId call, since its result is dereferenced directly:
    // 102, 103 and 104 have to remain in grocery(). Selection is started before the first pick.
    s->applyProducts(grocery());
    s->applySummary(TransferSummary(Json{{"targets", 2}}));
    s->startSelect();
    s->togglePick(*s->byId(104));
    // Product 104 is counted in kilograms, so a fractional 1.5 fits it and stays within its stock
    // of 42.5.
    s->addPick(*s->byId(104), 1.5);
    s->togglePick(*s->byId(102));
    s->togglePick(*s->byId(103));
    // This is the path of an amount typed by hand: it is set as text in a PickMap and handed back
    // through commitPicks. The 12 is within product 103's stock of 36.
    inv_pick::PickMap typed = s->pickMap();
    typed.set(103, QStringLiteral("12"));
    s->commitPicks(typed);
}));

// Both numbers end in a correct EAN-13 check digit. For 4780012345677 the digits in odd places sum
// to 24 and those in even places to 23, so 24 + 3 × 23 = 93, and 7 brings it to 100. The third
// text shows what the view does with something that is not a 13-digit code.
Register ean13(gallery::Scene{QStringLiteral("inventory-ean13"), [] {
    return gallery::sheet({{QStringLiteral("4780012345677, bars 60"), new Ean13View(QStringLiteral("4780012345677"), 60)},
                           {QStringLiteral("2000000123455, bars 36"), new Ean13View(QStringLiteral("2000000123455"), 36)},
                           {QStringLiteral("not 13 digits"), new Ean13View(QStringLiteral("PLU-00412"), 60)}});
}});

} // namespace

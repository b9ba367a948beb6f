// The sales history: the list layout (day groups, the empty texts, the
// returns view, loading), the desk layout (tiles, filters, the table and the
// receipt preview) and a short wide window with the table's card form; the
// month's returns list on its own.

#include "gallery.h"

#include "core/clock.h"
#include "screens/history/history_view.h"
#include "ui/returns_list.h"

#include <QDateTime>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
using gallery::Register;
using gallery::Scene;

// Thursday 17 December 2026, 11:40 in the shop.
const QDateTime kNow(QDate(2026, 12, 17), QTime(6, 40), Qt::UTC);
// The clock is pinned to the same kNow that at() counts back from, so the age of a sale is the
// same on whatever day the pictures are taken.
void fixedDay() { clock_::setManual(kNow.toMSecsSinceEpoch()); }
void realDay() { clock_::reset(); }

// kNow is in UTC, so the text ends in Z: at(4) gives 2026-12-17T06:36:00Z, which is 11:36 in the
// shop.
QString at(int minutesAgo) { return kNow.addSecs(-60LL * minutesAgo).toString(Qt::ISODate); }

// One row of the sales list. Customer, seller and pay_methods are left out when null, not sent as
// JSON null, so the rows also exercise absent keys.
Json sale(int64_t id, int minutesAgo, double total, const char* pay, const char* items, const char* customer,
          const char* seller, double returned = 0, const char* methods = nullptr) {
    // items is a summary text, "name × quantity" joined by a comma and a space, with the quantity
    // dropped when it is one. detailOf splits it again, so a product name must not contain ", " or
    // " × ".
    Json j = {{"id", id}, {"created_at", at(minutesAgo).toStdString()}, {"total", total}, {"returned", returned},
              {"payment_type", pay}, {"items", items}};
    if (customer) j["customer_name"] = customer;
    if (seller) {
        j["seller_name"] = seller;
        j["created_by"] = 7;
    }
    if (methods) j["pay_methods"] = methods;
    return j;
}

// Eleven rows, newest first: six from today, three from yesterday and two from three days back.
// Three have returns: 5095 in part (5 000 of 24 000), 5094 in full, and 5079 in part (14 000 of 56
// 000).
QList<SaleRow> sales() {
    // Minutes in a day, the unit at() takes. day + 120 is 1560 minutes back, which is yesterday at
    // 09:40 in the shop.
    const int day = 24 * 60;
    const Json rows = Json::array({
        sale(5099, 4, 19000, "cash", "Non × 3, Qatiq 0.5 l", nullptr, "Dilnoza Yusupova"),
        sale(5098, 11, 60000, "card", "Guruch (lazer) × 2, Kungaboqar yog'i 1 l", "Malika Karimova", nullptr),
        sale(5097, 18, 29000, "debt", "Un 1-nav × 2, Shakar", "Rustam aka", "Jasur Toshmatov"),
        sale(5096, 27, 44000, "mixed", "Coca-Cola 1.5 l × 2, Shokolad Alpen Gold", nullptr, nullptr, 0, "cash,card"),
        sale(5095, 36, 24000, "cash", "Tuxum (10 dona), Non × 2", nullptr, "Dilnoza Yusupova", 5000),
        sale(5094, 48, 34000, "card", "Choy Ahmad 100 g, Shakar", "Bekzod", "Jasur Toshmatov", 34000),
        sale(5089, day + 120, 32000, "cash", "Sut 1 l × 2, Non × 2", nullptr, "Dilnoza Yusupova"),
        sale(5088, day + 200, 138000, "debt", "Kungaboqar yog'i 1 l × 2, Guruch (lazer) × 5", "Bekzod", "Jasur Toshmatov"),
        sale(5087, day + 280, 56000, "card", "Olma (qizil) × 2, Shokolad Alpen Gold × 2", "Malika Karimova", nullptr),
        sale(5079, 3 * day, 56000, "debt", "Un 1-nav × 5, Sut 1 l × 2", "Sherzod", nullptr, 14000),
        sale(5078, 3 * day + 300, 18000, "cash", "Sovun Duru × 3", nullptr, "Sardor Aliyev"),
    });
    QList<SaleRow> out;
    for (const auto& r : rows) out << SaleRow(r);
    return out;
}

// Seller 9 is marked deleted and still has a sale in the list. The scenes below choose sellers by
// these ids, written as text.
QList<SaleSeller> sellers() {
    return {SaleSeller(Json{{"id", 7}, {"name", "Dilnoza Yusupova"}, {"deleted", false}}),
            SaleSeller(Json{{"id", 8}, {"name", "Jasur Toshmatov"}, {"deleted", false}}),
            SaleSeller(Json{{"id", 9}, {"name", "Sardor Aliyev"}, {"deleted", true}})};
}

// Agrees with sales(): the three returns name sales 5094, 5095 and 5079 with the amounts in their
// returned fields, 34 000 + 5 000 + 14 000 = 53 000. Their times fall after the sales: 5094 was
// sold 48 minutes ago and came back 30 minutes ago.
ReturnsInfo returns() {
    return ReturnsInfo(Json{{"count", 3},
                            {"total", 53000},
                            {"items", Json::array({
                                          {{"created_at", at(30).toStdString()}, {"customer_name", "Bekzod"},
                                           {"reason", "Mijoz fikrini o'zgartirdi"}, {"sale_id", 5094},
                                           {"items", "Choy Ahmad 100 g, Shakar"}, {"total", 34000}, {"refund_type", "card"}},
                                          {{"created_at", at(16).toStdString()}, {"reason", "Non qotib qolgan"},
                                           {"sale_id", 5095}, {"items", "Non"}, {"total", 5000}, {"refund_type", "cash"}},
                                          {{"created_at", at(3 * 1440 - 60).toStdString()}, {"customer_name", "Sherzod"},
                                           {"reason", "Un namlangan, qopi yirtilgan, mijoz almashtirishni emas pulini so'radi"},
                                           {"sale_id", 5079}, {"items", "Un 1-nav × 2"}, {"total", 14000}, {"refund_type", "debt"}},
                                      })}});
}

// The paper of a listed sale: its lines parsed back from the row's item summary.
SaleDetail detailOf(int64_t id) {
    // The temporary list lives until the loop ends, so the row reference taken below stays valid
    // through the body.
    for (const SaleRow& r : sales()) {
        if (r.id() != id) continue;
        const Json& row = r.map();
        Json items = Json::array();
        int64_t line = 1;
        const QStringList names = QString::fromStdString(row.value("items", std::string())).split(QStringLiteral(", "));
        // The sale's total is shared equally among the lines, as the summary holds no prices. Sale
        // 5097, 29 000 for "Un 1-nav × 2, Shakar", gives 14 500 a line: two at 7 250 and one at 14
        // 500. The max keeps the divisor at one or more.
        const double each = row.value("total", 0.0) / std::max<qsizetype>(1, names.size());
        for (const QString& n : names) {
            const QStringList parts = n.split(QStringLiteral(" × "));
            const double qty = parts.size() > 1 ? parts[1].toDouble() : 1;
            items.push_back({{"id", line++}, {"name", parts[0].toStdString()}, {"qty", qty}, {"price", each / qty},
                             {"unit", "dona"}, {"returned_qty", 0}});
        }
        // A row without a seller name gives an explicit null here, where the row itself simply has
        // no key.
        Json seller = row.contains("seller_name") ? Json{{"name", row["seller_name"]}} : Json(nullptr);
        return SaleDetail(JsonView(Json{{"id", id}, {"created_at", row["created_at"]}, {"total", row["total"]}, {"discount", 0},
                                        {"payment_type", row["payment_type"]}, {"items", items}, {"returns", Json::array()},
                                        {"customer", nullptr}, {"seller", seller},
                                        {"shop", {{"name", "Baraka do'koni"}, {"address", "Toshkent, Chilonzor 9-kvartal, 14-uy"},
                                                  {"phone", "+998712001122"}}}}));
    }
    // An id that sales() doesn't list gets a detail holding that id and nothing else.
    return SaleDetail(JsonView(Json{{"id", id}}));
}

// What a scene puts into the view. The defaults give the full, loaded history, so a scene names
// just its differences. Designated initialisers must follow the order of the fields, so moving a
// field can stop the scenes below from compiling.
struct Fill {
    bool sales = true;
    bool sellers = true;
    // Empty text means no choice: pay and view are then not applied at all, while query and seller
    // are passed on empty.
    QString query, seller, pay, view;
    bool returnsLoaded = true;
    // Wins over returnsLoaded, which is true by default.
    bool returnsEmpty = false;
    // Sales have arrived but there are none. It has no effect when loaded is false, as then no
    // sales are applied.
    bool empty = false;
    bool loaded = true;
};

// Builds the view with its own loading off, then plays the answers into its state by hand. Sellers
// and filters go in before the sales, so the rows arrive with the choices already made; the
// preview is filled last, as it asks for the selected sale.
QWidget* history(const Fill& f, int width, int height) {
    auto* v = new HistoryView(false, nullptr, HistoryView::Opts{.autoLoad = false});
    // The size decides the layout: 1280 by 820 and 1280 by 440 get the same data below and differ
    // in height alone. It is set before preview() is asked for, which may give null.
    v->resize(width, height);
    HistoryState* st = v->state();
    if (f.sellers) st->applySellers(sellers());
    st->applyQuery(f.query, f.seller);
    if (!f.pay.isEmpty()) st->setPayFilter(f.pay);
    // The count is 2 while the list is empty, so the count and the rows shown can be told apart in
    // the picture.
    if (f.returnsEmpty) st->applyReturns(ReturnsInfo(Json{{"items", Json::array()}, {"count", 2}}));
    else if (f.returnsLoaded) st->applyReturns(returns());
    if (!f.view.isEmpty()) st->setView(f.view);
    if (f.loaded) st->applySales(f.empty ? QList<SaleRow>() : sales());
    // The desk's preview of the selected sale, as its load would give it.
    if (SaleReceiptPreview* pv = v->preview()) pv->state()->applyDetail(detailOf(pv->saleId()));
    return v;
}

// f is copied into the builder, so the temporary Fill of a registration may go away. A width of 0
// would build the view at 390 and leave the scene's own width at 0.
Scene scene(const char* name, Fill f, int width, int height) {
    return Scene{QString::fromLatin1(name), [f, width, height] { return history(f, width ? width : 390, height); }, height,
                 fixedDay, realDay, width};
}

// The list at the phone width, and the same body as the desk width would give it were it too short.
Register listGroups(scene("history-list", {}, 390, 1100));
// Neither sales nor returns are applied; the sellers are.
Register listLoading(scene("history-list-loading", {.returnsLoaded = false, .loaded = false}, 390, 600));
Register listReturns(scene("history-list-returns", {.view = QStringLiteral("returns")}, 390, 760));
Register listReturnsNone(scene("history-list-returns-empty", {.view = QStringLiteral("returns"), .returnsEmpty = true}, 390, 600));
// The query filters nothing here: the empty result is supplied by the fixture, as a search without
// matches would return it.
Register listNoMatch(scene("history-list-nomatch", {.query = QStringLiteral("4780000999999"), .empty = true}, 390, 520));
// Seller 9 is the deleted one from sellers().
Register listNoSeller(scene("history-list-noseller", {.seller = QStringLiteral("9"), .empty = true}, 390, 520));
// No filter is set, so this is a shop without sales, not a search that found none.
Register listNone(scene("history-list-none", {.sellers = false, .returnsLoaded = false, .empty = true}, 390, 520));

// The desk: the tiles, the filters, the table and the preview; a payment filter and a seller; nothing passing.
Register desk(scene("history-desk", {}, 1280, 820));
// The full eleven rows are still handed over, so what is left out of the table is the state's own
// filtering.
Register deskFiltered(scene("history-desk-filtered", {.seller = QStringLiteral("8"), .pay = QStringLiteral("returned")}, 1280, 820));
Register deskEmpty(scene("history-desk-empty", {.query = QStringLiteral("Pepsi"), .empty = true}, 1280, 620));
// Unlike the list's loading scene, the returns are already there and just the sales are awaited.
Register deskLoading(scene("history-desk-loading", {.loaded = false}, 1280, 620));
// A wide window too short for the desk: the list with the table's card form.
Register shortWide(scene("history-short-wide", {}, 1280, 440));
} // namespace

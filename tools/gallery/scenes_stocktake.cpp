// The stocktake: counting with marks, short and over, pending transfers and
// typed counts, and searched; the result; and the restart sheet's two steps.
#include "gallery.h"

#include "core/clock.h"
#include "core/platform/appearance_source.h"
#include "core/session.h"
#include "screens/inventory/stocktake.h"
#include "screens/inventory/stocktake_restart.h"

namespace {

using gallery::Register;
using gallery::Scene;

// Ten products with whole and fractional stock. The sell price is cost plus a quarter, so a cost
// of 10 000 sells at 12 500. Product 124 covers the bare case: no barcode and a zero cost, which
// makes its sell price zero too.
QList<Product> stocktakeShelf() {
    auto p = [](int64_t id, const char* name, const char* code, double stock, const char* unit, const char* cat, double cost) {
        // Both branches have to be Json for the conditional to compile; a missing code becomes a
        // JSON null.
        return Json{{"id", id},         {"name", name}, {"barcode", code ? Json(code) : Json()}, {"stock", stock},
                    {"unit", unit},     {"category", cat}, {"cost_price", cost}, {"sell_price", cost * 1.25}};
    };
    return models::mapList<Product>(Json::array({
        p(101, "Non", "4780000100013", 60, "dona", "Non mahsulotlari", 3000),
        p(102, "Sut 1 l", "4780012340017", 24, "dona", "Sut mahsulotlari", 10000),
        p(103, "Coca-Cola 1.5 l", "5449000000996", 36, "dona", "Ichimliklar", 11500),
        p(104, "Guruch (lazer)", "4780020000015", 42.5, "kg", "Bakaleya", 15000),
        p(105, "Shakar", "4780030000012", 3, "kg", "Bakaleya", 11000),
        p(107, "Choy Ahmad 100 g", "054881005470", 15, "dona", "Ichimliklar", 17500),
        p(109, "Olma (qizil)", "2000000001096", 18.4, "kg", "Meva-sabzavot", 12000),
        p(124, "Mosh", nullptr, 16, "kg", "Bakaleya", 0),
        p(130, "Alpen Gold shokolad sutli yong'oqli 90 g", "7622300000015", 30, "dona", "Shirinliklar", 12000),
        p(136, "Kir yuvish kukuni Ariel 3 kg", "8001090000017", 5, "dona", "Maishiy kimyo", 174000),
    }));
}

// Changes three things shared by the whole program: the Session, the clock and the appearance.
// stocktakeDone() undoes all three, so a scene given this setup needs that teardown as well.
void stocktakeShop() {
    Session::reset();
    Session::updateShop({{"id", 1}, {"name", "Baraka do'koni"}, {"shop_type", "oziq"}});
    clock_::setManual(1'765'792'800'000LL, 1'000'000);
    // The picture's clock stands still, so the ring is shown filled as it is without motion.
    platform::setAppearance(std::make_shared<platform::FixedAppearance>(false, true));
}

void stocktakeDone() {
    platform::setAppearance(nullptr);
    clock_::reset();
    Session::reset();
}

// The common start of the counting scenes. Against the shelf the marks give 101 two short (58 of
// 60), 102 exact (24 of 24), 104 over by 0.5 (43 of 42.5) and 124 one short (15 of 16). The other
// six products have no mark.
StocktakePage* counting() {
    auto* page = new StocktakePage(stocktakeShelf(), 2, false);
    stocktake::Marks m = stocktake::Marks().with(101, 58).with(102, 24).with(104, 43).with(124, 15);
    page->state()->applySession({m, 0});
    // A count typed but not marked, on a product with 3 in stock. It is written with a decimal
    // comma, and it goes in after the session's marks are applied.
    page->state()->setCountText(105, QStringLiteral("2,5"));
    return page;
}

Register countingLeft(Scene{QStringLiteral("stocktake-counting"), [] { return counting(); }, 900, stocktakeShop,
                            stocktakeDone});
Register countingDone(Scene{QStringLiteral("stocktake-counting-done"), [] {
    StocktakePage* page = counting();
    // The same count as the scene above, seen from the other tab, so any change in counting()
    // alters both pictures.
    page->state()->setTab(QStringLiteral("done"));
    return page;
}, 900, stocktakeShop, stocktakeDone});

// The search: a part of a name in capitals, and a code typed as its label prints it, without the leading zero.
Register searchedName(Scene{QStringLiteral("stocktake-searched-name"), [] {
    StocktakePage* page = counting();
    // Ignoring case, this is part of two names on the shelf: "Sut 1 l" (102) and the chocolate
    // "sutli" (130).
    page->state()->setSearch(QStringLiteral("SUT"));
    return page;
}, 900, stocktakeShop, stocktakeDone});
Register searchedCode(Scene{QStringLiteral("stocktake-searched-code"), [] {
    StocktakePage* page = counting();
    // Without its spaces this is 54881005470, and product 107 is stored as 054881005470. The
    // search has to drop the spaces and allow for the leading zero to find it.
    page->state()->setSearch(QStringLiteral("5488 1005 470"));
    return page;
}, 900, stocktakeShop, stocktakeDone});

Register result(Scene{QStringLiteral("stocktake-result"), [] {
    auto* page = new StocktakePage(stocktakeShelf(), 0, false);
    // Goes through the real parser, but each diff is written by hand and has to equal actual less
    // before, as in 43 - 42.5 = 0.5. The first three rows repeat the marks of counting(). Product
    // 102 matched its stock and isn't listed, while 130 is here only, as the larger surplus of 3.
    page->state()->applyResult(stocktake::parseCountResult(Json{
        {"items", Json::array({{{"product_id", 101}, {"name", "Non"}, {"before", 60}, {"actual", 58}, {"diff", -2}},
                               {{"product_id", 104}, {"name", "Guruch (lazer)"}, {"before", 42.5}, {"actual", 43}, {"diff", 0.5}},
                               {{"product_id", 124}, {"name", "Mosh"}, {"before", 16}, {"actual", 15}, {"diff", -1}},
                               {{"product_id", 130}, {"name", "Alpen Gold shokolad sutli yong'oqli 90 g"}, {"before", 30},
                                {"actual", 33}, {"diff", 3}}})}}));
    return page;
}, 900, stocktakeShop, stocktakeDone});

// Needs no shop or clock, so the scene is just a name and a function.
Register restartRequest(Scene{QStringLiteral("stocktake-restart-request"), [] {
    return gallery::onSheetSurface(new StocktakeRestartSheet(4), QMargins(16, 12, 16, 16));
}});
Register restartCode(Scene{QStringLiteral("stocktake-restart-code"), [] {
    auto* sheet = new StocktakeRestartSheet(4);
    // Moves the sheet to its second step before it is put on the surface, so the surface receives
    // it with the code already showing.
    sheet->showCodeStep(QStringLiteral("4821"));
    return gallery::onSheetSurface(sheet, QMargins(16, 12, 16, 16));
}});

} // namespace

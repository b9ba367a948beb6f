// Around a sale on the sale screen: the after-sale sheet of a cash and of a
// debt sale over the next empty cart, and of a split sale that the service
// booked at another total than the one taken, the sell-anyway question, the
// goal line short of and beyond the goal, and the dialog of a saved receipt file.
#include "gallery.h"

#include "core/api.h"
#include "core/carts/carts.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/platform/appearance_source.h"
#include "core/storage.h"
#include "screens/kassa/after_sale_sheet.h"
#include "screens/kassa/sale_mode.h"
#include "screens/kassa/sale_views.h"
#include "screens/kassa/sell_anyway_sheet.h"
#include "shell/nav.h"
#include "ui/navigator.h"
#include "ui/sheets.h"

#include <QDir>
#include <QVBoxLayout>

namespace {

using gallery::Register;
using gallery::Scene;

void afterSaleFixture() {
    if (!Store::isOpen()) Store::initSync();
    // Sheets are pictured in place, without their slide.
    platform::setAppearance(std::make_shared<platform::FixedAppearance>(false, true));
    Api::setBaseEndpoint(QStringLiteral("http://127.0.0.1:9"));
    Carts::clear();
    Shell::resetState();
}

void afterSaleTidy() {
    Carts::clear();
    Shell::resetState();
    platform::setAppearance(nullptr);
}

SaleDetail afterSaleDetail(bool debt) {
    Json d = {{"id", debt ? 5012 : 5011},
              {"created_at", debt ? "2026-12-15T16:42:00+05:00" : "2026-12-15T14:05:00+05:00"},
              {"total", debt ? 1'284'500 : 138'500},
              {"discount", 0},
              {"payment_type", debt ? "debt" : "cash"},
              {"items", Json::array({{{"name", "Guruch (lazer)"}, {"qty", 2.5}, {"price", 18000}, {"unit", "kg"}}})},
              {"customer", debt ? Json{{"name", "Dilshod Karimov"}, {"phone", "+998901112233"}} : Json(nullptr)},
              {"seller", {{"name", "Dilnoza Yusupova"}}},
              {"shop", {{"name", "Baraka do'koni"}}}};
    return SaleDetail(JsonView(std::move(d)));
}

// 12 000 in cash and the rest by card, taken as 32 000; the service booked 32 500.
SaleDetail splitBookedDetail() {
    Json d = {{"id", 5013},
              {"created_at", "2026-12-15T17:20:00+05:00"},
              {"total", 32'500},
              {"discount", 0},
              {"payment_type", "cash"},
              {"payments", Json::array({{{"method", "cash"}, {"amount", 12'000}}, {{"method", "card"}, {"amount", 20'000}}})},
              {"items", Json::array({{{"name", "Non"}, {"qty", 2}, {"price", 4500}, {"unit", "dona"}},
                                     {{"name", "Sut 1 l"}, {"qty", 2}, {"price", 11750}, {"unit", "dona"}}})},
              {"customer", nullptr},
              {"seller", {{"name", "Dilnoza Yusupova"}}},
              {"shop", {{"name", "Baraka do'koni"}}}};
    return SaleDetail(JsonView(std::move(d)));
}

// The sale screen with the sheet over it; collected: the sum taken at the desk.
QWidget* afterSaleScene(const SaleDetail& detail, std::optional<int64_t> collected = std::nullopt) {
    auto* nav = new Navigator;
    nav->setAutoFillBackground(true);
    auto* sale = new SaleMode;
    nav->setFirst(sale);
    nav->resize(390, 844);
    sheets::openSheet(sale, [detail, collected](QWidget* sheet) -> QWidget* {
        return new AfterSaleBody(detail, sheet, collected);
    });
    return nav;
}
QWidget* afterSaleScene(bool debt) { return afterSaleScene(afterSaleDetail(debt)); }

Register cashSheet(Scene{QStringLiteral("kassa-after-sale-cash"), [] { return afterSaleScene(false); }, 844,
                         afterSaleFixture, afterSaleTidy});
Register debtSheet(Scene{QStringLiteral("kassa-after-sale-debt"), [] { return afterSaleScene(true); }, 844,
                         afterSaleFixture, afterSaleTidy});
Register splitBooked(Scene{QStringLiteral("kassa-after-sale-split-booked"),
                           [] { return afterSaleScene(splitBookedDetail(), 32'000); }, 844, afterSaleFixture,
                           afterSaleTidy});

QWidget* goalLines() {
    return gallery::sheet({
        {QStringLiteral("1 850 000 / 2 500 000"), new GoalLine(1'850'000, 2'500'000)},
        {QStringLiteral("0 / 500 000"), new GoalLine(0, 500'000)},
        {QStringLiteral("1 250 000 / 1 000 000"), new GoalLine(1'250'000, 1'000'000)},
    });
}
Register goals(QStringLiteral("kassa-goal-line"), goalLines);

// The sell-anyway question over the sale screen: one product short, one sold out.
QWidget* sellAnywayScene() {
    auto* nav = new Navigator;
    nav->setAutoFillBackground(true);
    auto* sale = new SaleMode;
    nav->setFirst(sale);
    nav->resize(390, 844);
    const QList<Json> rows = {Json{{"product_id", 127}, {"name", "Fanta 1 l"}, {"stock", 1}, {"qty", 3}},
                              Json{{"product_id", 123}, {"name", "Grechka 900 g"}, {"stock", 0}, {"qty", 2}}};
    sheets::openSheet(sale, [rows](QWidget* sheet) -> QWidget* { return new SellAnywayBody(rows, sheet); });
    return nav;
}
Register sellAnyway(Scene{QStringLiteral("kassa-sell-anyway"), sellAnywayScene, 844, afterSaleFixture, afterSaleTidy});

// The saved-file dialog as the download of a receipt shows it.
QWidget* savedDialog() {
    auto* nav = new Navigator;
    nav->setAutoFillBackground(true);
    auto* first = new QWidget;
    nav->setFirst(first);
    nav->resize(390, 844);
    sheets::ConfirmOpts opts;
    opts.message = QDir::toNativeSeparators(QStringLiteral("/home/akmal/Yuklamalar/chek_5011 (2).pdf"));
    opts.okText = i18n::t(QStringLiteral("openFile"));
    opts.cancelText = i18n::t(QStringLiteral("ok"));
    opts.selectableMessage = true;
    sheets::openConfirm(first, i18n::t(QStringLiteral("fileSaved")), opts);
    return nav;
}
Register saved(Scene{QStringLiteral("kassa-receipt-saved"), savedDialog, 844, afterSaleFixture, afterSaleTidy});

} // namespace

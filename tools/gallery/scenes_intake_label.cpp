// The label sheet after an intake: a price label with EAN-13 bars and the
// price, a jewellery tag, and the two ways of having no code to print.
#include "gallery.h"

#include "core/i18n.h"
#include "core/json.h"
#include "core/print_settings.h"
#include "core/session.h"
#include "core/shop_types.h"
#include "core/storage.h"
#include "screens/intake/intake_label.h"
#include "ui/plain_label.h"
#include "ui/theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

using gallery::Register;
using gallery::Scene;

// Draws the label sheet that follows an intake, for a price label, a jewellery tag and products
// without a printable code. labelSheetFixture returns a function that sets the shop type and the
// stored show-price choice. labelSheetScene reads both back while building, so the fixture has to
// run first; the same product comes out differently under another shop type. labelSheetTidy then
// removes the choice and restores the grocery shop.
std::function<void()> labelSheetFixture(const char* type, bool withPrice) {
    return [type, withPrice] {
        // The store must be open before the price choice is written, as that choice is kept in it.
        if (!Store::isOpen()) Store::initSync();
        Session::updateShop({{"id", 1}, {"name", "Baraka do'koni"}, {"shop_type", type}, {"language", I18n::lang().toStdString()}});
        print_settings::setLabelPrice(withPrice);
    };
}

void labelSheetTidy() {
    // The show-price choice is a stored preference: later scenes start without it.
    Store::remove(QStringLiteral("label_price"));
    Session::updateShop({{"id", 1}, {"name", "Baraka do'koni"}, {"shop_type", "oziq"}, {"language", I18n::lang().toStdString()}});
}

// The sheet as it opens: its title and subtitle over the content, on the sheet's surface.
QWidget* labelSheetScene(const Json& product, int count = 1) {
    const Product p(product);
    // Taken from the session, not from the product, and passed on both to the choice of code and
    // to the body.
    const bool gold = shop_types::goldShop();
    auto* column = new QWidget;
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    const AppTokens& t = tk();
    col->addWidget(ds::plainLabel(i18n::t(QStringLiteral("labelPrint")),
                                  DsType::text(22, {.color = t.text, .spacing = -0.2, .weight = 700}), false, column));
    col->addWidget(ds::plainLabel(intake_label::sheetSubtitle_(p), DsType::text(14, {.color = t.muted}), false, column));
    col->addSpacing(14);
    // Shared between this function and the body, so it outlives this call. It starts from the
    // stored setting the fixture wrote.
    auto choice = std::make_shared<intake_label::SheetChoice>();
    choice->withPrice = print_settings::labelPrice();
    auto* body = new intake_label::LabelSheetBody(p, gold, intake_label::labelCodeFor(p, gold), choice, column);
    // Copies to print; set after the body exists and left at one unless a scene asks for more.
    body->setCount(count);
    col->addWidget(body);
    return gallery::onSheetSurface(column, QMargins(16, 16, 16, 20));
}

// The barcode is a valid EAN-13. The odd places add up to 12 and the even ones to 8, times three
// is 24; 36 needs 4 to reach the next ten, and 4 is the last digit. Keep that true if the code is
// changed.
const Json kLabelJuice = {{"id", 31},         {"name", "Olma sharbati «Bog'bon» 1 l"}, {"barcode", "4780000000014"},
                          {"sell_price", 17500}, {"cost_price", 14000},                   {"stock", 24}};

// The product is built inside the lambda, once the fixture has set the shop, and not at
// registration.
Register labelEan13(Scene{QStringLiteral("intake-label-ean13"), [] { return gallery::sheet({{"price label, 4 copies", labelSheetScene(kLabelJuice, 4)}}); }, 0,
                          labelSheetFixture("oziq", true), labelSheetTidy});

// The code has letters and dashes, so it can't be EAN-13, yet it is used here under the gold shop
// type. The price equals 4.6 g at 1 050 000, the 585 price in the intake scenes.
Register labelGold(Scene{QStringLiteral("intake-label-gold"),
                         [] {
                             return gallery::sheet({{"jewellery tag", labelSheetScene({{"id", 77},
                                                     {"name", "Uzuk «Lola» toshli, 585 oltin"},
                                                     {"barcode", "ZRG-585-0042"},
                                                     {"sell_price", 4830000},
                                                     {"proba", "585"},
                                                     {"weight_g", 4.6},
                                                     {"size", "18"},
                                                     {"stone", "fianit"}})}});
                         },
                         0, labelSheetFixture("oltin", true), labelSheetTidy});

// Two different causes in one picture: a barcode with letters in a shop that is not a gold one,
// and a product with no barcode key at all. Both have a sale price, but the show-price choice is
// off here.
Register labelNoCode(Scene{QStringLiteral("intake-label-no-code"),
                           [] {
                               return gallery::sheet({
                                   {"code that cannot be labelled",
                                    labelSheetScene({{"id", 32}, {"name", "Lag'mon uchun un, 2-nav"}, {"barcode", "UN-2NAV-50"},
                                                     {"sell_price", 9000}})},
                                   {"no code", labelSheetScene({{"id", 33}, {"name", "Non «Samarqand»"}, {"sell_price", 5000}})},
                               });
                           },
                           0, labelSheetFixture("oziq", false), labelSheetTidy});

} // namespace

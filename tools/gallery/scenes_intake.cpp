// The goods-intake form: empty, filled by a catalog code, a gold shop with a
// weight and its proposal, and a phone shop with a taken code and a price
// below cost.
#include "gallery.h"

#include "core/api.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/session.h"
#include "core/storage.h"
#include "screens/intake/box_field.h"
#include "screens/intake/intake_view.h"
#include "shell/nav.h"

namespace {

using gallery::Register;
using gallery::Scene;

// Shows the goods-intake form for three kinds of shop, filled the way a user would fill it.
// intakeFixture returns a function that sets up the store, the shell and the shop when the scene
// is run; it keeps the type pointer, so pass a string literal. The builders then create a form
// with intakeNew, optionally give it a barcode lookup, and type into its fields. intakeTidy puts a
// plain grocery shop back afterwards.
std::function<void()> intakeFixture(const char* type, bool requireBarcode) {
    return [type, requireBarcode] {
        // The scenes share one process, so the store may have been opened already by an earlier
        // one.
        if (!Store::isOpen()) Store::initSync();
        // Nothing answers here: the form shows what its fixtures put into it.
        Api::setBaseEndpoint(QStringLiteral("http://127.0.0.1:9"));
        Shell::resetState();
        // gold_prices is a text holding JSON, not a nested object. The language is read when the
        // function runs, so it is the current one, not the one at registration.
        Session::updateShop({{"id", 1},
                             {"name", "Baraka do'koni"},
                             {"shop_type", type},
                             {"gold_prices", R"({"585":1050000,"750":1340000})"},
                             {"require_barcode", requireBarcode},
                             {"language", I18n::lang().toStdString()}});
    };
}

// Replaces the shop without emptying the session, so a gold or phone type doesn't carry over to
// the next scene.
void intakeTidy() {
    // The language stays the picture run's.
    Session::updateShop({{"id", 1}, {"name", "Baraka do'koni"}, {"shop_type", "oziq"}, {"language", I18n::lang().toStdString()}});
    Shell::resetState();
}

IntakeView* intakeNew() {
    auto* v = new IntakeView(std::nullopt, {}, {});
    // Without this Qt would not paint the widget's own background from the palette.
    v->setAutoFillBackground(true);
    return v;
}

// A user's typing, formatters and all.
void intakeType(IntakeBoxField* f, const QString& text) {
    // The text is read back from the field for the signal, because the field may have reformatted
    // it. The signal is sent by hand so that listeners run as for a key press; a bare setText, as
    // used for some gold fields, doesn't go through here.
    f->setText(text);
    emit f->edited(f->text());
}

QWidget* intakeEmpty() { return intakeNew(); }

QWidget* intakeFromLookup() {
    auto* v = intakeNew();
    // The lookup goes first and the typing follows, as with a scanner. The answer has a catalog
    // entry but no product: the code is known, yet not in this shop. It brings no prices, so cost
    // and sale price are typed.
    v->showLookup(QStringLiteral("4600494000010"),
                  BarcodeLookup(Json{{"valid", true},
                                     {"catalog",
                                      {{"id", 5013},
                                       {"name", "Makfa makaron 400 g"},
                                       {"unit", "dona"},
                                       {"barcode", "4600494000010"},
                                       {"category_uz", "Bakaleya"},
                                       {"source", "catalog"}}}}));
    intakeType(v->qtyField(), QStringLiteral("24"));
    intakeType(v->costField(), QStringLiteral("7 500"));
    intakeType(v->sellField(), QStringLiteral("9 000"));
    intakeType(v->expiryField(), QStringLiteral("01.09.2027"));
    return v;
}

// The sale price is left blank to make room for the proposal. For scale, 4.6 g at the shop's 1 050
// 000 for 585 is 4 830 000, well above the typed cost of 3 900 000.
QWidget* intakeGold() {
    auto* v = intakeNew();
    intakeType(v->nameField(), QStringLiteral("Uzuk «Lola» toshli"));
    v->catField()->setText(QStringLiteral("Uzuk"));
    intakeType(v->weightField(), QStringLiteral("4.6"));
    v->sizeField()->setText(QStringLiteral("18"));
    v->stoneField()->setText(QStringLiteral("fianit"));
    intakeType(v->costField(), QStringLiteral("3 900 000"));
    // Category, size and stone were set without the edited signal, so the form is asked to bring
    // itself up to date.
    v->refresh();
    return v;
}

QWidget* intakePhone() {
    auto* v = intakeNew();
    // A product in place of a catalog entry means the code is already taken in this shop. The name
    // typed next is that of a different phone.
    v->showLookup(QStringLiteral("194252707371"),
                  BarcodeLookup(Json{{"product", {{"name", "iPhone 13 128 GB"}, {"unit", "dona"}, {"cost_price", 7800000}}}}));
    intakeType(v->nameField(), QStringLiteral("Samsung Galaxy A15 128 GB"));
    // The number passes the IMEI check: its Luhn sum is 70, a multiple of ten. A made-up
    // replacement should pass too, or the form may show a different state.
    intakeType(v->imeiField(), QStringLiteral("356938035643809"));
    intakeType(v->warrantyField(), QStringLiteral("12"));
    intakeType(v->costField(), QStringLiteral("2 100 000"));
    // 150 000 less than the cost typed above, which is what brings up the below-cost case.
    intakeType(v->sellField(), QStringLiteral("1 950 000"));
    return v;
}

// The one scene of the four with require_barcode on, seen while the code is still blank.
Register intakeEmptyScene(Scene{QStringLiteral("intake-empty"), intakeEmpty, 1000, intakeFixture("oziq", true), intakeTidy});
Register intakeLookupScene(Scene{QStringLiteral("intake-lookup"), intakeFromLookup, 1150, intakeFixture("oziq", false), intakeTidy});
Register intakeGoldScene(Scene{QStringLiteral("intake-gold"), intakeGold, 1680, intakeFixture("oltin", false), intakeTidy});
Register intakePhoneScene(Scene{QStringLiteral("intake-phone"), intakePhone, 1300, intakeFixture("telefon", false), intakeTidy});

} // namespace

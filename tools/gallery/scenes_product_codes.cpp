// The product card's codes: the more block with the barcodes and a scale PLU
// with its sample bars, a product without codes or PLU, a code refused as
// taken while still typed, and the label sheet of a grocery and of a gold shop.
#include "gallery.h"
#include "ui/image_cache.h"

#include "core/api.h"
#include "core/async.h"
#include "core/i18n.h"
#include "core/print_settings.h"
#include "core/session.h"
#include "core/platform/appearance_source.h"
#include "screens/inventory/inv_common.h"
#include "screens/inventory/product_codes.h"
#include "screens/inventory/product_edit.h"
#include "ui/navigator.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>

namespace {

using gallery::Register;
using gallery::Scene;

// Registers gallery scenes of the product card and its label sheet as they look with barcodes,
// without them and with a refused code. Each registration goes through codesCard or codesSheet,
// which store functions and build no widget at that point. A scene is set up by codesShop, then
// its builder makes the product, the page and the changes to it, and codesDone clears up. That
// order matters, because the builder reads a session, an endpoint and an appearance that belong to
// the whole program rather than to the page.
void codesShop(const char* type) {
    Session::reset();
    // gold_prices is a string that holds JSON text, not a nested object. Its "585" key is the one
    // that matches the proba of codesRing.
    Session::updateShop({{"id", 1},
                         {"name", "Baraka do'koni"},
                         {"shop_type", type},
                         {"gold_prices", R"({"585":812000,"750":1040000})"}});
    // The card's loads go nowhere; the gallery hands the lists in.
    Api::setBaseEndpoint(QStringLiteral("http://127.0.0.1:9"));
    // Pairs with setAppearance(nullptr) in codesDone. A scene that used this setup with another
    // teardown would leave the fixed appearance in place for whatever is drawn next.
    platform::setAppearance(std::make_shared<platform::FixedAppearance>(false, true));
}

// Puts back state that outlives a scene's widgets, so that the next scene's picture does not
// depend on which one ran before it.
void codesDone() {
    Session::reset();
    print_settings::setLabelPrice(false);
    platform::setAppearance(nullptr);
    ImageCache::instance().clear();
}

// Keeps the order of the list and any duplicates. An empty list gives an empty result, and each
// entry carries a barcode and no other field.
QList<ProductBarcode> codesOf(const QStringList& list) {
    QList<ProductBarcode> out;
    for (const QString& c : list) out << ProductBarcode(Json{{"barcode", c.toStdString()}});
    return out;
}

Product codesApple(bool plu) {
    Json p{{"id", 109},          {"name", "Olma (qizil) Samarqand navi"},
           {"unit", "kg"},       {"sell_price", 16000},
           {"cost_price", 12000}, {"stock", 18.4},
           {"barcode", "4780012345677"}};
    // The PLU is set as text, not as a number, and the key is left out altogether when it is not
    // asked for.
    if (plu) p["plu"] = "109";
    return Product(p);
}

// The price follows from the shop's rate in codesShop: 812000 for 585 times 3.2 g is 2598400.
// Change the rate, the weight and the price together to keep the picture consistent.
Product codesRing() {
    return Product(Json{{"id", 501},      {"name", "Uzuk «Lola» fianitli"}, {"unit", "dona"},
                        {"sell_price", 2598400}, {"cost_price", 2300000}, {"stock", 2},
                        {"proba", "585"}, {"weight_g", 3.2},            {"size", "17"},
                        {"stone", "fianit"}, {"barcode", "UZ-585/17"}});
}

// The setup lambda keeps the bare type pointer, so callers must pass text that lives as long as
// the scene, as string literals do. The product is made anew at each build, and an empty fill is
// skipped.
Scene codesCard(const char* name, const char* type, std::function<Product()> product,
                std::function<void(ProductEditPage*)> fill, int height) {
    return Scene{QString::fromLatin1(name),
                 [product, fill] {
                     auto* page = new ProductEditPage(product());
                     if (fill) fill(page);
                     return page;
                 },
                 height, [type] { codesShop(type); }, codesDone};
}

// The card under a navigator; its label sheet opens once shown.
class CodesSheetHost : public Navigator {
public:
    // setFirst gets the card here, but fill waits for showEvent, so the card is first on the
    // navigator before anything is changed or opened.
    CodesSheetHost(const Product& p, std::function<void(ProductEditPage*)> fill) : fill_(std::move(fill)) {
        card_ = new ProductEditPage(p);
        setFirst(card_);
    }

protected:
    void showEvent(QShowEvent* e) override {
        Navigator::showEvent(e);
        // Qt sends a show event each time a hidden widget is shown again. The flag is raised
        // before the work below, since processEvents can deliver further events while this handler
        // is still running.
        if (opened_) return;
        opened_ = true;
        // Fill comes before openLabels so that the codes, quantity and price choice are on the
        // card when the sheet is opened from it.
        if (fill_) fill_(card_);
        // An event handler cannot await the task, so it is detached.
        async::detach(card_->openLabels(), QStringLiteral("gallery label sheet"));
        QApplication::processEvents();
    }

private:
    ProductEditPage* card_ = nullptr;
    std::function<void(ProductEditPage*)> fill_;
    bool opened_ = false;
};

Scene codesSheet(const char* name, const char* type, std::function<Product()> product,
                 std::function<void(ProductEditPage*)> fill) {
    return Scene{QString::fromLatin1(name), [product, fill] { return new CodesSheetHost(product(), fill); }, 844,
                 [type] { codesShop(type); }, codesDone};
}

Register moreWithPlu(codesCard("product-codes-plu", "oziq", [] { return codesApple(true); },
                               [](ProductEditPage* p) {
                                   p->setCodes(codesOf({"4780012345677", "2000000001096", "AB-1207/K"}));
                                   p->setMore(true);
                               },
                               2000));
Register moreEmpty(codesCard("product-codes-empty", "oziq",
                             [] {
                                 return Product(Json{{"id", 118}, {"name", "Mol go'shti"}, {"unit", "kg"},
                                                     {"sell_price", 95000}, {"cost_price", 80000}, {"stock", 12}});
                             },
                             [](ProductEditPage* p) {
                                 p->setCodes({});
                                 p->setMore(true);
                             },
                             1700));
// The typed code differs from the one listed, so the picture shows a refused code still in the
// field beside the code the product already has.
Register taken(codesCard("product-codes-taken", "oziq", [] { return codesApple(true); },
                         [](ProductEditPage* p) {
                             p->setCodes(codesOf({"4780012345677"}));
                             p->codeField()->edit()->setText(QStringLiteral("4780050000026"));
                             p->setError(i18n::t(QStringLiteral("barcodeTaken")));
                         },
                         1100));
Register labelSheet(codesSheet("product-label-sheet", "oziq", [] { return codesApple(true); },
                               [](ProductEditPage* p) {
                                   p->setCodes(codesOf({"4780012345677"}));
                                   p->setLabelQty(8);
                                   p->setLabelWithPrice(true);
                               }));
// Leaves the label quantity and price choice untouched, unlike the grocery sheet above.
Register goldSheet(codesSheet("product-label-gold", "oltin", codesRing,
                              [](ProductEditPage* p) { p->setCodes(codesOf({"UZ-585/17"})); }));
Register goldMore(codesCard("product-codes-gold", "oltin", codesRing,
                            [](ProductEditPage* p) {
                                p->setCodes(codesOf({"UZ-585/17", "4780012345677"}));
                                p->setMore(true);
                            },
                            1900));

} // namespace

// The product card: a grocery kg product typed on the 500 g basis, the same
// with the more block open, a clothing item with sizes, a gold item, and the
// banner of a save refused for a changed stock.
#include "gallery.h"
#include "ui/image_cache.h"

#include "core/api.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/session.h"
#include "core/units.h"
#include "screens/inventory/inv_common.h"
#include "screens/inventory/product_edit.h"

#include <QDate>
#include <QPainter>
#include <QRadialGradient>

namespace {

using gallery::Register;
using gallery::Scene;

// Registers gallery scenes of the product card for grocery, clothing and gold shops. cardScene
// ties the parts together: cardShop replaces the session, the builder makes a product and its
// page, hands in the suppliers and then applies the scene's own changes, and cardDone clears the
// session and the image cache. Products are made inside the builder, after the setup, so dates are
// counted from the day of the run and a picture can be cached before its page exists.
void cardShop(const char* type) {
    Session::reset();
    Session::updateShop({{"id", 1},
                         {"name", "Baraka do'koni"},
                         {"shop_type", type},
                         {"gold_prices", R"({"585":812000,"750":1040000,"999":1380000})"}});
    // Nothing to ask: the supplier list is handed in.
    Api::setBaseEndpoint(QStringLiteral("http://127.0.0.1:9"));
}

// The cache is cleared because the clothing scene puts a drawn picture into it, which would
// otherwise stay for later scenes.
void cardDone() {
    Session::reset();
    ImageCache::instance().clear();
}

// Id 4 and its name are repeated in olma as the product's supplier, so keep the two in step.
QList<Supplier> cardSuppliers() {
    return models::mapList<Supplier>(Json::array({{{"id", 1}, {"name", "Toshkent sut kombinati"}},
                                                  {{"id", 4}, {"name", "Farg'ona meva-sabzavot savdo"}},
                                                  {{"id", 5}, {"name", "Baraka ulgurji bazasi"}}}));
}

// Counts from the local date, so the product's expiry stays equally near whenever the gallery
// runs. For example, inDays(2) on 30 January gives 1 February, and a negative count gives a past
// day.
QString inDays(int d) { return QDate::currentDate().addDays(d).toString(Qt::ISODate); }

// Call it from a builder, not from a global's initialiser: QPixmap needs the application object to
// exist. The gradient's centre (90, 90) lies up and left of the ellipse's centre (108, 116), which
// places the highlight there.
QPixmap cardPhoto(QRgb a, QRgb b) {
    QPixmap pm(216, 216);
    pm.fill(QColor(0xFFEDEDE6));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient body(QPointF(90, 90), 105);
    body.setColorAt(0, QColor(a));
    body.setColorAt(1, QColor(b));
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    p.drawEllipse(QPointF(108, 116), 78, 72);
    return pm;
}

Product olma() {
    return Product(Json{{"id", 109},          {"name", "Olma (qizil) Samarqand navi"},
                        {"unit", "kg"},       {"price_qty", 0.5},
                        {"sell_price", 16000}, {"cost_price", 12000},
                        {"stock", 18.4},      {"discount_percent", 10},
                        {"expiry_date", inDays(2).toStdString()},
                        {"supplier_id", 4},   {"supplier_name", "Farg'ona meva-sabzavot savdo"}});
}

// The suppliers are set before fill runs, so a scene's own changes come last. Passing nullptr for
// fill makes an empty function, which the check below skips.
Scene cardScene(const char* name, const char* type, std::function<Product()> product,
                std::function<void(ProductEditPage*)> fill, int height = 1500) {
    return Scene{QString::fromLatin1(name),
                 [product, fill] {
                     auto* page = new ProductEditPage(product());
                     page->setSuppliers(cardSuppliers());
                     if (fill) fill(page);
                     return page;
                 },
                 height, [type] { cardShop(type); }, cardDone};
}

Register kg500(cardScene("product-oziq-kg-500g", "oziq", olma, nullptr, 1100));
Register kgMore(cardScene("product-oziq-more", "oziq", olma, [](ProductEditPage* p) { p->setMore(true); }));
Register clothing(cardScene("product-kiyim", "kiyim", [] {
    // The product is made before the page's constructor runs, so the picture is already cached by
    // then. The path must match image_url below, and 216 is also the side of the pixmap that
    // cardPhoto draws.
    const QString url = Api::imageUrl(QStringLiteral("/img/kurtka.png")).value_or(QString());
    ImageCache::instance().put(url, 216, cardPhoto(0xFF3949AB, 0xFF1A237E));
    return Product(Json{{"id", 301},
                        {"name", "Kurtka qishki erkaklar uchun"},
                        {"unit", "dona"},
                        {"sell_price", 689000},
                        {"cost_price", 520000},
                        {"stock", 7},
                        {"size", "L"},
                        {"image_url", "/img/kurtka.png"}});
}, nullptr, 1100));
// The price is the 585 rate from cardShop times the weight: 812000 × 3.2 = 2598400.
Register goldItem(cardScene("product-oltin", "oltin", [] {
    return Product(Json{{"id", 501},
                        {"name", "Uzuk «Lola» fianitli"},
                        {"unit", "dona"},
                        {"sell_price", 2598400},
                        {"cost_price", 2300000},
                        {"stock", 2},
                        {"proba", "585"},
                        {"weight_g", 3.2},
                        {"size", "17"},
                        {"stone", "fianit"}});
}, nullptr, 1300));
// Three different stocks meet here: the card is opened with 18.4, 20 is typed into the box, and
// the message reports 7 kg.
Register failed(cardScene("product-error", "oziq", olma, [](ProductEditPage* p) {
    p->stockBox()->setText(QStringLiteral("20"));
    p->setMore(true);
    p->setError(i18n::t(QStringLiteral("stockChangedErr"), {{QStringLiteral("n"), units::qtyWithUnit(7, QStringLiteral("kg"))}}));
}));

} // namespace

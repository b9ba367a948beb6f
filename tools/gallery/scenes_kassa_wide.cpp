// The sale screen at a desk (960, 1100 and 1280 wide): the grid with its
// categories and in-cart marks, the cart column and each state of the payment
// panel; and the rename sheet of a cart.
#include "gallery.h"

#include "core/api.h"
#include "core/async.h"
#include "core/carts/carts.h"
#include "core/json.h"
#include "core/storage.h"
#include "core/platform/appearance_source.h"
#include "screens/kassa/pay_panel.h"
#include "screens/kassa/sale_mode.h"
#include "shell/nav.h"
#include "ui/navigator.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>

namespace {

using gallery::Register;
using gallery::Scene;

// A small photo as a data address: the picture shows without a service.
QString widePhoto(QRgb a, QRgb b) {
    QImage img(60, 60, QImage::Format_ARGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 60, 60);
    g.setColorAt(0, QColor(a));
    g.setColorAt(1, QColor(b));
    // A new QImage has undefined pixels, so the gradient covers the whole area before anything
    // else is drawn.
    p.fillRect(img.rect(), g);
    p.setBrush(QColor(255, 255, 255, 150));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(16, 14, 28, 30));
    // Painting has to be finished before the image is encoded below.
    p.end();
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

// Every item warns at a stock of 5, so 103 with 3 and 110 with 4 are low while 106 has run out.
// The image_url key is left out when no photo is given, which gives the grid tiles without a
// picture too.
Json wideItem(int64_t id, const char* name, double price, double stock, const char* unit, const char* category,
              const QString& photo = {}) {
    Json j{{"id", id}, {"name", name}, {"sell_price", price}, {"stock", stock}, {"unit", unit}, {"category", category},
           {"low_stock_threshold", 5}};
    if (!photo.isEmpty()) j["image_url"] = photo.toStdString();
    return j;
}

// Both the grid and the carts are filled from this list. wideCarts takes goods by position (0, 1,
// 3, 4 and 6), so insert new rows at the end or adjust those indexes.
QList<Product> wideShelf() {
    const Json rows = Json::array({
        wideItem(101, "Non", 4000, 60, "dona", "Non mahsulotlari", widePhoto(0xFFE0A060, 0xFFB06A2A)),
        wideItem(102, "Sut 1 l", 12000, 24, "dona", "Sut mahsulotlari", widePhoto(0xFFDCE8F5, 0xFF8AB0D8)),
        wideItem(103, "Qatiq 0.5 l", 9000, 3, "dona", "Sut mahsulotlari"),
        wideItem(104, "Guruch (lazer)", 18000, 42.5, "kg", "Bakaleya"),
        wideItem(105, "Coca-Cola 1.5 l", 14000, 36, "dona", "Ichimliklar", widePhoto(0xFFE53935, 0xFF8E0000)),
        wideItem(106, "Fanta 1 l", 11000, 0, "dona", "Ichimliklar"),
        wideItem(107, "Choy Ahmad 100 g", 21000, 15, "dona", "Bakaleya"),
        wideItem(108, "Paxta yog'i 1 l", 28500, 8, "dona", "Bakaleya"),
        wideItem(109, "Shakar", 13500, 120, "kg", "Bakaleya"),
        wideItem(110, "Tuxum (10 dona)", 16000, 4, "dona", "Sut mahsulotlari"),
        wideItem(111, "Pishloq Gollandiya", 95000, 6.2, "kg", "Sut mahsulotlari"),
    });
    QList<Product> out;
    for (const auto& r : rows) out << Product(r);
    return out;
}

// The desk's carts: the active one with three lines as given, a parked one with a name.
std::function<void()> wideCarts(QString payment, bool filled = true, int64_t discount = 0) {
    // The closure runs after wideCarts has returned, so it copies the payment, the flag and the
    // discount.
    return [=] {
        if (!Store::isOpen()) Store::initSync();
        // The appearance is fixed so the picture does not follow the machine's settings; wideTidy
        // takes the override away again.
        platform::setAppearance(std::make_shared<platform::FixedAppearance>(false, true));
        Api::setBaseEndpoint(QStringLiteral("http://127.0.0.1:9"));
        Carts::clear();
        Shell::resetState();
        const QList<Product> shelf = wideShelf();
        CartState st;
        Cart a(176580000000021LL, 1);
        // By price times quantity the lines come to 2 × 4 000 + 1.5 × 18 000 + 14 000 + 21 000 =
        // 70 000, the sum behind the payment scenes below. Without filled the active cart has no
        // lines, though the parked one still does.
        if (filled)
            a.lines = {CartLine(shelf[0], 2), CartLine(shelf[3], 1.5), CartLine(shelf[4], 1), CartLine(shelf[6], 1)};
        a.payment = payment;
        a.discount = discount;
        // The debt scene alone names a customer on the active cart, so its panel has someone to
        // put the debt on.
        if (payment == QLatin1String("debt")) a.customerName = QStringLiteral("Dilshod Karimov");
        Cart b(176580000000022LL, 2);
        b.name = QStringLiteral("Rustam aka");
        b.lines = {CartLine(shelf[1], 2)};
        Cart c(176580000000023LL, 3);
        st.carts = {a, b, c};
        st.activeId = a.id;
        // The carts reach the sale screen through the Carts store, not as arguments, so this setup
        // has to run before the SaleMode is made.
        Carts::save(st);
    };
}

void wideTidy() {
    Carts::clear();
    Shell::resetState();
    platform::setAppearance(nullptr);
}

// The sale screen at most `width` wide on a page; wider pictures leave the rest of the page empty.
QWidget* wideDesk(int width, const std::function<void(SaleMode*)>& change = {}, bool loaded = true) {
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    auto* nav = new Navigator;
    nav->setMaximumWidth(width);
    auto* sale = new SaleMode;
    nav->setFirst(sale);
    // The goods are set before change runs, so a step such as choosing a category has a full shelf
    // to work on. With loaded false they are never set and the grid stays in its loading state.
    if (loaded) sale->state()->setPcAll_(wideShelf());
    if (change) change(sale);
    row->addWidget(nav, 1);
    row->addStretch(0);
    return page;
}

// With 100 000 given against goods worth 70 000, the difference is 30 000.
Register cash1280(Scene{QStringLiteral("kassa-wide-cash"), [] {
                            return wideDesk(1280, [](SaleMode* s) {
                                s->pay()->editCashGiven(QStringLiteral("100 000"));
                                s->pay()->setPrintAfterSale(true);
                            });
                        }, 820, wideCarts(QStringLiteral("cash")), wideTidy});

// The category keeps four of the eleven goods: 104, 107, 108 and 109. The discount of 5 000 takes
// the 70 000 down to 65 000.
Register card1100(Scene{QStringLiteral("kassa-wide-card"), [] {
                            return wideDesk(1100, [](SaleMode* s) { s->state()->_setPcCategory(QStringLiteral("Bakaleya")); });
                        }, 820, wideCarts(QStringLiteral("card"), true, 5000), wideTidy});

// The split is opened before its amount is entered. Of the 70 000, 50 000 goes into the split and
// 20 000 remains.
Register debt960(Scene{QStringLiteral("kassa-wide-debt-split"), [] {
                           return wideDesk(960, [](SaleMode* s) {
                               s->pay()->_openSplit();
                               s->pay()->editSplitAmount(QStringLiteral("50 000"));
                           });
                       }, 900, wideCarts(QStringLiteral("debt")), wideTidy});

// The split is opened with no amount entered, unlike the debt scene.
Register split1100(Scene{QStringLiteral("kassa-wide-cash-split"), [] {
                             return wideDesk(1100, [](SaleMode* s) { s->pay()->_openSplit(); });
                         }, 820, wideCarts(QStringLiteral("cash")), wideTidy});

// Loading: the grid shows nothing yet, the empty cart its card.
Register empty1280(Scene{QStringLiteral("kassa-wide-empty"), [] { return wideDesk(1280, {}, false); }, 820,
                         wideCarts(QStringLiteral("cash"), false), wideTidy});

// Shows the sheet at phone size over a sale screen. The navigator gets its first page and its size
// before the sheet is opened on it.
QWidget* renameSheet() {
    auto* nav = new Navigator;
    nav->setAutoFillBackground(true);
    auto* sale = new SaleMode;
    nav->setFirst(sale);
    nav->resize(390, 844);
    // The rename task waits for the user, who never answers in a picture. Detaching it lets this
    // function return the navigator at once while the sheet stays open.
    async::detach(sale->state()->_renameCart(), QStringLiteral("gallery"));
    return nav;
}

Register rename(Scene{QStringLiteral("kassa-cart-rename"), renameSheet, 844, wideCarts(QStringLiteral("cash")), wideTidy});

} // namespace

// The receipt designer: the shop's own design with its logo and the saved
// notice, an unsaved edit without a logo, and an employee without the right
// to change it.
#include "gallery.h"

#include "core/api.h"
#include "core/print_settings.h"
#include "core/receipt_logo.h"
#include "core/session.h"
#include "screens/print/receipt_designer.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTimer>

namespace {

using gallery::Scene;

// Registers gallery scenes of the receipt designer: a custom design with a logo, the saved notice,
// an unsaved edit and an employee without the right to change it. designerScene takes three
// switches that designerShop turns into a shop record, then builds the page and runs an optional
// step on it. The logo is drawn in memory and stored under this path, which the shop record also
// names, so the two uses must stay the same. designerDone resets the session, the logo and the
// print preferences.
constexpr const char* kGalleryLogo = "/uploads/logos/baraka.png";

QByteArray galleryLogoPng() {
    QImage img(240, 96, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xFF303030), 7));
    p.drawEllipse(QPointF(48, 48), 34, 34);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF505050));
    p.drawRect(QRectF(100, 30, 120, 14));
    p.drawRect(QRectF(100, 56, 86, 10));
    // Painting must be finished before the image is saved below. The explicit end is needed
    // because the painter would otherwise stay active until the function returns.
    p.end();
    QByteArray png;
    // The buffer writes straight into png through the pointer, so png has to be declared first and
    // outlive it.
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return png;
}

// The array's order is part of the design, so moving an entry changes the layout and not just this
// listing. The seller block is the one with show set to false, which puts a hidden block in the
// picture too.
Json galleryDesign() {
    return {{"blocks", Json::array({{{"id", "logo"}, {"show", true}, {"size", "m"}, {"align", "center"}, {"line", false}},
                                    {{"id", "shop"}, {"show", true}, {"size", "xl"}, {"align", "center"}, {"line", false}},
                                    {{"id", "address"}, {"show", true}, {"size", "s"}, {"align", "center"}, {"line", false}},
                                    {{"id", "phone"}, {"show", true}, {"size", "s"}, {"align", "center"}, {"line", false}},
                                    {{"id", "meta"}, {"show", true}, {"size", "m"}, {"align", "left"}, {"line", true}},
                                    {{"id", "seller"}, {"show", false}, {"size", "m"}, {"align", "left"}, {"line", false}},
                                    {{"id", "items"}, {"show", true}, {"size", "m"}, {"align", "left"}, {"line", true}},
                                    {{"id", "totals"}, {"show", true}, {"size", "l"}, {"align", "left"}, {"line", true}},
                                    {{"id", "customer"}, {"show", true}, {"size", "m"}, {"align", "left"}, {"line", false}},
                                    {{"id", "note"}, {"show", true}, {"size", "s"}, {"align", "center"}, {"line", true}},
                                    {{"id", "thanks"}, {"show", true}, {"size", "m"}, {"align", "center"}, {"line", false}}})},
            {"logoWidth", 55},
            {"note", "Mahsulotni 3 kun ichida chek bilan almashtirish mumkin."},
            {"thanks", "Xaridingiz uchun rahmat! Yana keling."}};
}

// The Chilonzor grocery; logo and design as asked, an employee without settings when asked.
void designerShop(bool logo, bool design, bool employee) {
    Session::reset();
    Api::setBaseEndpoint(QStringLiteral("http://127.0.0.1:9"));
    Json shop = {{"id", 1},
                 {"name", "Baraka do'koni"},
                 {"phone", "+998901234567"},
                 {"address", "Toshkent, Chilonzor 9-kvartal, 14-uy"},
                 {"card_number", "8600123412341234"},
                 {"owner_name", "Aziz Karimov"},
                 {"receipt_paper_mm", 58}};
    // Without a design the key is left out rather than set to null or to an empty layout.
    if (design) shop["receipt_layout"] = galleryDesign();
    if (logo) {
        shop["receipt_logo"] = kGalleryLogo;
        // The picture is stored before updateShop announces the shop that names it, so whatever
        // reacts to the new shop can find it.
        ReceiptLogo::put(QString::fromLatin1(kGalleryLogo), galleryLogoPng());
    }
    // The permissions leave out "settings", and that is what sets this employee apart from one who
    // may change the design.
    if (employee)
        shop["employee"] = {{"id", 4}, {"name", "Dilnoza Yusupova"}, {"permissions", Json::array({"pos", "stock"})}};
    Session::updateShop(shop);
}

void designerDone() {
    Session::reset();
    ReceiptLogo::reset();
    PrintPrefs::reset();
}

// The step in then runs on the finished page before it is handed back. The default is an empty
// function, so the check is needed: calling an empty std::function throws.
Scene designerScene(const char* name, bool logo, bool design, bool employee,
                    std::function<void(ReceiptPrinterPage*)> then = {}) {
    return Scene{QString::fromLatin1(name),
                 [then] {
                     auto* page = new ReceiptPrinterPage;
                     if (then) then(page);
                     return page;
                 },
                 1500, [logo, design, employee] { designerShop(logo, design, employee); }, designerDone};
}

gallery::Register clean(designerScene("receipt-designer-own-design", true, true, false));
gallery::Register saved(designerScene("receipt-designer-saved-notice", true, false, false, [](ReceiptPrinterPage* p) {
    p->showSaved();
    // Stopped after showSaved so that no countdown is left running to take the notice away before
    // the picture is made.
    p->savedTimer()->stop();
}));
gallery::Register dirty(designerScene("receipt-designer-unsaved-no-logo", false, false, false, [](ReceiptPrinterPage* p) {
    // Each call returns a changed copy, so next has to be assigned again at every step and the
    // page's draft stays as it was until edit. This shop has no receipt_layout, so do not read
    // index 9 against the list in galleryDesign.
    ReceiptLayout next = p->draft().move(9, -1);
    next = next.setBlock(QStringLiteral("meta"), [](const ReceiptBlock& b) { return b.copyWith(std::nullopt, true); });
    next = next.setBlock(QStringLiteral("seller"), [](const ReceiptBlock& b) {
        return b.copyWith(std::nullopt, std::nullopt, false);
    });
    next = next.copyWith(std::nullopt, std::nullopt, QStringLiteral("Kafolat: 14 kun, chek bilan."));
    // Hands over the move, both block changes and the new text as one edit.
    p->edit(next);
}));
// Same logo and design as the first scene, so the two pictures differ by the employee alone.
gallery::Register noPerm(designerScene("receipt-designer-no-permission", true, true, true));

} // namespace

// The intake with received lines (the desk's table and totals at desk
// width), a line being typed, and a product photo in its tile.
#include "gallery.h"

#include "core/api.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/session.h"
#include "core/storage.h"
#include "screens/intake/box_field.h"
#include "screens/intake/intake_view.h"
#include "shell/nav.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

namespace {

using gallery::Register;
using gallery::Scene;

// Setup shared by both intake scenes, with linesTidy as its counterpart. The store is opened only
// if it is not open yet, so a second scene in the same process reuses it, and linesTidy leaves it
// open.
void linesFixture() {
    if (!Store::isOpen()) Store::initSync();
    // Nothing answers here: the view shows what its fixtures put into it.
    Api::setBaseEndpoint(QStringLiteral("http://127.0.0.1:9"));
    Shell::resetState();
    // The language is the one I18n uses now, so the shop does not bring another language into the
    // picture. No code is typed for the lines made by linesReceive, and the shop is set not to
    // require one.
    Session::updateShop({{"id", 1},
                         {"name", "Baraka do'koni"},
                         {"shop_type", "oziq"},
                         {"require_barcode", false},
                         {"language", I18n::lang().toStdString()}});
}

// The session keeps a shop with the same id, name and type rather than being cleared. The store
// and the endpoint stay as linesFixture set them.
void linesTidy() {
    Session::updateShop({{"id", 1}, {"name", "Baraka do'koni"}, {"shop_type", "oziq"}, {"language", I18n::lang().toStdString()}});
    Shell::resetState();
}

// Fills a field as if by hand: the text is set first, then edited is emitted explicitly so that
// whatever listens to typing runs. The signal carries f->text(), what the field holds after
// setText, not the raw argument.
void linesType(IntakeBoxField* f, const QString& text) {
    f->setText(text);
    emit f->edited(f->text());
}

// One line typed and saved with the answer in hand.
void linesReceive(IntakeView* v, const char* name, const char* unit, const char* qty, const char* cost, const char* sell,
                  const char* category, bool existing) {
    // The pick or the name comes first, so unit, quantity and prices given below replace whatever
    // a pick filled in. Names hold characters such as « and need fromUtf8; units and amounts are
    // plain ASCII, for which fromLatin1 is enough.
    if (existing) v->pickProduct(Product(JsonView(Json{{"id", 40}, {"name", name}, {"unit", unit}})));
    else linesType(v->nameField(), QString::fromUtf8(name));
    v->pickUnit(QString::fromLatin1(unit));
    linesType(v->qtyField(), QString::fromLatin1(qty));
    linesType(v->costField(), QString::fromLatin1(cost));
    linesType(v->sellField(), QString::fromLatin1(sell));
    // The category is not typed anywhere; it reaches the view only through this answer.
    v->showSaved(Product(JsonView(Json{{"id", 41}, {"name", name}, {"category", category}, {"unit", unit}})));
}

// Saves four lines and leaves a fifth in the form. Each line is finished with showSaved before the
// next is typed, because all of them go through the same fields.
QWidget* intakeWithLines() {
    auto* v = new IntakeView(std::nullopt, {}, {});
    v->setAutoFillBackground(true);
    linesReceive(v, "Coca-Cola 1,5 l", "dona", "24", "11 500", "14 000", "Ichimliklar", false);
    // The empty selling price gives the table a line with a cost alone.
    linesReceive(v, "Guruch lazer", "kg", "50", "16 000", "", "Bakaleya", false);
    linesReceive(v, "Non «Toshkent»", "dona", "30", "3 000", "4 000", "Non mahsulotlari", true);
    // Scanned by its code: the shop's own product, so the line adds to its stock.
    v->showLookup(QStringLiteral("4780012340017"),
                  BarcodeLookup(Json{{"valid", true},
                                     {"product",
                                      {{"id", 102}, {"name", "Sut 1 l"}, {"unit", "dona"}, {"barcode", "4780012340017"},
                                       {"cost_price", 10000}, {"sell_price", 12000}, {"stock", 4}}}}));
    // Only the quantity is typed: the name, unit, cost 10 000 and selling price 12 000 came with
    // the lookup answer above.
    linesType(v->qtyField(), QStringLiteral("20"));
    v->showSaved(Product(JsonView(Json{{"id", 102}, {"name", "Sut 1 l"}, {"category", "Sut mahsulotlari"}, {"unit", "dona"}})));
    // The fifth line has a code and an expiry date but gets no showSaved, so it stays as a line
    // being typed.
    linesType(v->codeField(), QStringLiteral("4780020000015"));
    linesType(v->nameField(), QStringLiteral("Sut «Musaffo» 2,5% 1 l"));
    linesType(v->qtyField(), QStringLiteral("12"));
    linesType(v->costField(), QStringLiteral("10 500"));
    linesType(v->sellField(), QStringLiteral("12 500"));
    linesType(v->expiryField(), QStringLiteral("24.12.2026"));
    return v;
}

QWidget* intakeWithPhoto() {
    auto* v = new IntakeView(std::nullopt, {}, {});
    v->setAutoFillBackground(true);
    QImage img(240, 180, QImage::Format_RGB32);
    img.fill(QColor(0xF4, 0xE3, 0xC1));
    {
        // The inner block ends the painter before the image is encoded below; saving while it is
        // still active could miss drawing.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(0xC0, 0x39, 0x2B));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(70, 30, 100, 130), 18, 18);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(80, 80, 80, 30));
    }
    QByteArray jpeg;
    QBuffer buf(&jpeg);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG", 85);
    // The picture travels inside the address, so no request is needed. The image/jpeg type has to
    // agree with the format given to save.
    v->setImage(QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(jpeg.toBase64()));
    linesType(v->nameField(), QStringLiteral("Nesquik kakao ichimligi 250 g"));
    linesType(v->codeField(), QStringLiteral("7613032970011"));
    v->refresh();
    return v;
}

// The functions are handed over, not called, since these objects are built at program start. The
// third value is the picture's height.
Register intakeLinesScene(Scene{QStringLiteral("intake-lines"), intakeWithLines, 1500, linesFixture, linesTidy});
Register intakePhotoScene(Scene{QStringLiteral("intake-photo"), intakeWithPhoto, 1200, linesFixture, linesTidy});

} // namespace

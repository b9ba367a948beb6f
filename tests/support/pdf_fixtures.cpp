#include "pdf_fixtures.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

namespace support {

Json sampleShop() {
    return {{"name", "Baraka do'koni"},
            {"address", "Toshkent sh., Chilonzor tumani, 9-kvartal, 12-uy"},
            {"phone", "+998 90 123 45 67"},
            {"card_number", "8600 1234 5678 9012"}};
}

ReceiptData sampleReceipt() {
    ReceiptData r;
    r.id = 1042;
    r.createdAt = QStringLiteral("2026-12-15T09:30:00Z");
    r.total = 37500;
    r.paymentType = QStringLiteral("mixed");
    r.payments = Json::array({{{"method", "cash"}, {"amount", 20000}}, {{"method", "debt"}, {"amount", 17500}}});
    r.items = {
        {QStringLiteral("Non (obi non)"), 2, 4000, QStringLiteral("dona"), std::nullopt, std::nullopt},
        {QStringLiteral("Guruch lazer"), 0.75, 12000, QStringLiteral("kg"), std::nullopt, std::nullopt},
        {QStringLiteral("Qo'y go'shti"), 1, 20500, std::nullopt, std::nullopt, std::nullopt},
    };
    r.shop = sampleShop();
    r.customer = Json{{"name", "Jasur Aliyev"}};
    r.seller = Json{{"name", "Dilnoza Karimova"}};
    return r;
}

ReceiptData longReceipt(int lines) {
    ReceiptData r;
    r.id = 2001;
    r.createdAt = QStringLiteral("2026-12-15T12:05:00Z");
    r.paymentType = QStringLiteral("cash");
    r.shop = sampleShop();
    r.seller = Json{{"name", "Dilnoza Karimova"}};
    const char* names[] = {"Coca-Cola 1,5 l", "Non (obi non)", "Sut 1 l, 3,2%", "Tuxum (10 dona)", "Shakar 1 kg",
                           "Choy Ahmad 100 g", "Makaron Makfa", "Kungaboqar yog'i 1 l"};
    for (int i = 0; i < lines; ++i) {
        const double price = 3000 + (i % 8) * 1500;
        r.items.append({QString::fromUtf8(names[i % 8]), double(1 + i % 3), price, QStringLiteral("dona"),
                        std::nullopt, std::nullopt});
        r.total += price * (1 + i % 3);
    }
    return r;
}

QByteArray sampleLogo(int width, int height) {
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(60, 60, 60));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(width * 0.05, height * 0.1, height * 0.8, height * 0.8));
        p.fillRect(QRectF(width * 0.45, height * 0.3, width * 0.5, height * 0.15), QColor(90, 90, 90));
        p.fillRect(QRectF(width * 0.45, height * 0.6, width * 0.35, height * 0.1), QColor(140, 140, 140));
    }
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return bytes;
}

QList<pdf_docs::OrderSheetLine> sampleOrderLines(int n) {
    const char* names[] = {"Coca-Cola 1,5 l (6 dona blok)", "Un oliy nav, 50 kg", "Shakar", "Kungaboqar yog'i 5 l",
                           "Guruch lazer", "Tuxum, C1 toifa"};
    const char* unitsOf[] = {"blok", "qop", "kg", "dona", "kg", "dona"};
    const double qty[] = {12, 3, 25.5, 8, 2.346, 360};
    QList<pdf_docs::OrderSheetLine> out;
    for (int i = 0; i < n; ++i)
        out.append({QString::fromUtf8(names[i % 6]), qty[i % 6], QString::fromLatin1(unitsOf[i % 6])});
    return out;
}

} // namespace support

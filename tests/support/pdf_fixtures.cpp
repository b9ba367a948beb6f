/*
 * Supplies fixed receipts, order lines, labels, tags and a logo as input for printed documents.
 * The data depends on the arguments alone, with no clock and no files, so two calls with the same
 * arguments give equal results. Both receipts take their shop from sampleShop(). The lists mix
 * ordinary entries with awkward ones, such as long names, absent fields and a blank code, so
 * changing an entry can remove a case that a test relies on.
 */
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
    // The two parts add up to the total: 20000 + 17500 = 37500.
    r.payments = Json::array({{{"method", "cash"}, {"amount", 20000}}, {{"method", "debt"}, {"amount", 17500}}});
    // The lines add up to the total as well: 2 * 4000 + 0.75 * 12000 + 1 * 20500 = 37500. The last
    // one has no unit.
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
        // Names and prices repeat every 8 lines and quantities every 3. Line i = 5 costs 3000 + 5
        // * 1500 = 10500 and has quantity 3.
        const double price = 3000 + (i % 8) * 1500;
        r.items.append({QString::fromUtf8(names[i % 8]), double(1 + i % 3), price, QStringLiteral("dona"),
                        std::nullopt, std::nullopt});
        // Keeps the total equal to the sum of the lines, counting on a start at 0: two lines give
        // 3000 + 2 * 4500 = 12000.
        r.total += price * (1 + i % 3);
    }
    return r;
}

QByteArray sampleLogo(int width, int height) {
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        // The painter lives in a block of its own because it must be finished with the image
        // before the image is saved.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(60, 60, 60));
        p.setPen(Qt::NoPen);
        // Shapes scale with the picture. At 200 by 100 this is a circle 80 across from x = 10 to
        // 90, and the bars begin at x = 90; a picture less than twice as wide as high makes them
        // overlap.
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
    // The three arrays are read with the same index i % 6, so they must keep six entries each.
    // With n = 8 the last two lines repeat the first two.
    const char* names[] = {"Coca-Cola 1,5 l (6 dona blok)", "Un oliy nav, 50 kg", "Shakar", "Kungaboqar yog'i 5 l",
                           "Guruch lazer", "Tuxum, C1 toifa"};
    const char* unitsOf[] = {"blok", "qop", "kg", "dona", "kg", "dona"};
    // Whole numbers, one decimal and three decimals, so that the formatting of each is exercised.
    const double qty[] = {12, 3, 25.5, 8, 2.346, 360};
    QList<pdf_docs::OrderSheetLine> out;
    for (int i = 0; i < n; ++i)
        out.append({QString::fromUtf8(names[i % 6]), qty[i % 6], QString::fromLatin1(unitsOf[i % 6])});
    return out;
}

QList<LabelItem> sampleLabels() {
    // Fills only the fields a plain label needs; the size stays absent unless one is given.
    const auto item = [](const char* name, double price, const char* code, std::optional<QString> size = std::nullopt) {
        LabelItem it;
        it.name = QString::fromUtf8(name);
        it.price = price;
        it.code = QString::fromUtf8(code);
        it.size = std::move(size);
        return it;
    };
    // The codes vary in kind: 12, 13 and 14 digits, Latin letters with dashes, and one with
    // Cyrillic letters. Among the names are a long one, a Cyrillic one and one without spaces,
    // which offers no space to wrap at.
    return {
        item("Olma sharbati Bliss 1 l", 17500, "4780000000014"),
        item("Konfet Alpen Gold sutli shokolad yong'oqli 90 gramm", 14000, "4780000000021"),
        item("Coca-Cola 1,5 l", 12000, "036000291452"),
        item("Futbolka paxta, oq", 85000, "SHK-00917", QStringLiteral("XL")),
        item("Сгущённое молоко Рогачёв 380 г", 16500, "4780000000038"),
        item("Krossovka Nike Air", 650000, "NK-AIR-42", QStringLiteral("42")),
        item("Non (obi non)", 4000, "Ноn-1"),
        item("Guruch Devzira", 32000, "22001230200001"),
        item("Juda_uzun_bitta_so'zdan_iborat_mahsulot_nomi", 1250, "4780000000045"),
    };
}

QList<LabelItem> sampleTags() {
    // Name and price are the same for every tag, so the entries differ only in the code and the
    // optional fields.
    const auto tag = [](const char* code, std::optional<QString> proba, std::optional<double> weight,
                        std::optional<QString> size, std::optional<QString> stone) {
        LabelItem it;
        it.name = QStringLiteral("Uzuk");
        it.price = 1850000;
        it.code = QString::fromUtf8(code);
        it.proba = std::move(proba);
        it.weight = weight;
        it.size = std::move(size);
        it.stone = std::move(stone);
        return it;
    };
    // The first two tags have every field set. The later ones lack a size or a stone, have a dash
    // as the stone, a weight of 0 that is present rather than absent, or a code of two spaces.
    return {
        tag("RING-585-0042", QStringLiteral("585"), 2.35, QStringLiteral("18"), QStringLiteral("Fianit")),
        tag("4780000000014", QStringLiteral("750"), 5.1, QStringLiteral("17,5"), QStringLiteral("Brilliant 0,05 ct")),
        tag("ZANJIR-585-0107", QStringLiteral("585"), 12.8, std::nullopt, QStringLiteral("—")),
        tag("SIRGA-375-0003", QStringLiteral("375"), 0, std::nullopt, std::nullopt),
        tag("  ", QStringLiteral("925"), 3.4, QStringLiteral("16"), QStringLiteral("Zumrad")),
    };
}

} // namespace support

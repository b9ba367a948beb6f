// Writes sample receipts, order sheets, price labels and jewellery tags as PDF files and their pages as
// PNG pictures, for looking at: zelmora-pdf-samples [DIR]. The last line
// written is the folder.

#include "fixtures.h"
#include "pdf_fixtures.h"
#include "pdf_read.h"
#include "wait.h"

#include "core/i18n.h"
#include "core/print_settings.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <functional>

namespace {

// The build function runs once for each language, not when the table is made, so it must be
// repeatable.
struct Sample {
    const char* name;
    std::function<QByteArray()> build;
};

// The paper width reaches the builder only through the shop's print preferences, not as an
// argument, so they are set before the build starts. The receipt is taken by value: a caller's
// object stays intact for the next language.
QByteArray receiptOn(int paper, ReceiptData data, pdf::PageFormat format, std::optional<QByteArray> logo,
                     std::optional<ReceiptLayout> layout = std::nullopt) {
    PrintPrefs::setFromShop(Json{{"receipt_paper_mm", paper}});
    return support::await(pdf_docs::buildReceiptPdf(std::move(data), format, std::move(logo), std::move(layout)));
}

// Labels in the given label size (0 x 0: A4 sheets) and calibration.
QByteArray labelsOn(int w, int h, const QList<LabelItem>& items, bool gold, bool withPrice, bool frame = false,
                    Json calibration = Json::object()) {
    // The size is written over the caller's calibration copy, so w and h win over any size keys
    // passed in it.
    calibration["label_w_mm"] = w;
    calibration["label_h_mm"] = h;
    PrintPrefs::setFromShop(calibration);
    return support::await(pdf_docs::buildLabelsPdf(items, gold, withPrice, frame));
}

} // namespace

int main(int argc, char** argv) {
    // Widgets, fonts and pictures need the application object, so it comes before everything else.
    // The temporary home follows and lasts until main returns, and the texts are loaded before any
    // document is built.
    QApplication app(argc, argv);
    support::TempHome home;
    support::await(I18n::load());
    // The folder goes under the first argument, or the current directory without one. Its name
    // carries the time to the second, such as pdf-samples-20261215-093000, so runs started in the
    // same second share a folder.
    const QString out = QDir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath())
                            .filePath(QStringLiteral("pdf-samples-") +
                                      QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    QDir().mkpath(out);
    const pdf::PageFormat a4 = pdf::PageFormat::a4(pdf::Margins::all(pdf::mm(20)));
    // Neither side has a limit and there are no margins, unlike the A4 format above with 20 mm on
    // each side.
    const pdf::PageFormat roll{pdf::kUnbounded, pdf::kUnbounded, {}};

    ReceiptLayout moved = ReceiptLayout().move(1, 6).copyWith(std::nullopt, 40, QStringLiteral("Qarzni 10 kun ichida to'lang.\nRahmat!"),
                                                             QStringLiteral("Yana keling!"));
    // A receipt meant to strain the layout: the first name is 25 characters repeated 8 times, 200
    // in a row without a blank to break at, while the customer's long name does have blanks. It
    // needs at least two items in the sample receipt, as items 0 and 1 are changed in place.
    ReceiptData hostile = support::sampleReceipt();
    hostile.items[0].name = QString(QStringLiteral("Juda_uzun_nomli_mahsulot_")).repeated(8);
    hostile.items[1].imei = QStringLiteral("356938035643809");
    hostile.items[1].warrantyUntil = QStringLiteral("2027-06-15");
    hostile.discount = 2500;
    hostile.returned = 4000;
    hostile.customer = Json{{"name", QString(QStringLiteral("Aliyev Jasur Baxtiyor o'g'li ")).repeated(3).toStdString()}};

    // The builders capture main's locals by reference, so the table may not outlive them. Entries
    // run in this order, and each receipt or label builder sets its own preferences first; a new
    // entry should do the same and not lean on what the one before it left.
    const Sample samples[] = {
        {"receipt-58", [&] { return receiptOn(58, support::sampleReceipt(), a4, support::sampleLogo()); }},
        {"receipt-80", [&] { return receiptOn(80, support::sampleReceipt(), a4, support::sampleLogo()); }},
        {"receipt-58-hostile", [&] { return receiptOn(58, hostile, a4, std::nullopt, moved); }},
        {"receipt-58-sizes",
         [&] {
             // setBlock returns the changed layout, so each result is assigned back; dropping the
             // assignment would lose the change.
             ReceiptLayout l;
             for (const char* id : {"shop", "items", "totals"})
                 l = l.setBlock(QString::fromLatin1(id), [](const ReceiptBlock& b) { return b.copyWith("left", std::nullopt, std::nullopt, "xl"); });
             l = l.setBlock(QStringLiteral("meta"), [](const ReceiptBlock& b) { return b.copyWith(std::nullopt, std::nullopt, std::nullopt, "s"); });
             return receiptOn(58, support::sampleReceipt(), a4, support::sampleLogo(300, 300), l);
         }},
        {"receipt-a4", [&] { return receiptOn(0, support::longReceipt(60), a4, support::sampleLogo()); }},
        {"receipt-roll", [&] { return receiptOn(0, support::sampleReceipt(), roll, std::nullopt); }},
        {"order", [&] {
             return support::await(pdf_docs::buildOrderPdf(QStringLiteral("15.12.2026"), support::sampleOrderLines(6),
                                                           support::sampleShop(), QStringLiteral("Oziq-ovqat savdo MChJ")));
         }},
        {"order-long", [&] {
             // Many lines with a shop that has just a name and an address, and no value for the
             // last argument, against the short order above that fills it.
             return support::await(pdf_docs::buildOrderPdf(QStringLiteral("15.12.2026"), support::sampleOrderLines(45),
                                                           Json{{"name", "Baraka do'koni"}, {"address", "Chilonzor 9"}},
                                                           std::nullopt));
         }},
        {"labels-a4", [&] { return labelsOn(0, 0, support::sampleLabels(), false, true); }},
        {"labels-a4-frame-noprice", [&] { return labelsOn(0, 0, support::sampleLabels(), false, false, true); }},
        {"labels-40x30", [&] { return labelsOn(40, 30, support::sampleLabels().mid(0, 5), false, true, false, {{"label_gap_mm", 2}}); }},
        {"labels-40x24", [&] { return labelsOn(40, 24, support::sampleLabels().mid(3, 2), false, true); }},
        {"labels-58x40-turned",
         [&] {
             // Offsets, a half turn and enlarged type are combined in one sample, so that their
             // effects on each other show in the picture.
             return labelsOn(58, 40, support::sampleLabels().mid(0, 2), false, true, true,
                             {{"label_gap_mm", 3}, {"label_dx_mm", 3}, {"label_dy_mm", 2}, {"label_rot", 180}, {"label_font_pct", 120}});
         }},
        {"labels-20x15", [&] { return labelsOn(20, 15, support::sampleLabels().mid(0, 1), false, true, true); }},
        {"tags-a4", [&] { return labelsOn(0, 0, support::sampleTags(), true, false); }},
        {"tags-58x30", [&] { return labelsOn(58, 30, support::sampleTags().mid(0, 3), true, false, true); }},
        {"tags-30x40", [&] { return labelsOn(30, 40, support::sampleTags().mid(1, 2), true, false, true, {{"label_font_pct", 80}}); }},
    };
    int written = 0;
    // All 17 samples are built for each of the three languages, giving 51 documents.
    for (const QString& lang : {QStringLiteral("uz"), QStringLiteral("uz_cyrl"), QStringLiteral("ru")}) {
        // The language is global state, so it has to be switched before the builders run.
        I18n::setLang(lang);
        for (const Sample& s : samples) {
            // The language ends the base name, and both outputs extend it: receipt-58-uz.pdf and
            // receipt-58-uz-p1.png.
            const QString base = QDir(out).filePath(QStringLiteral("%1-%2").arg(QString::fromLatin1(s.name), lang));
            const QByteArray bytes = s.build();
            QFile f(base + QStringLiteral(".pdf"));
            if (f.open(QIODevice::WriteOnly)) f.write(bytes);
            f.close();
            // The pictures are made from the bytes in memory, not from the file just written.
            // Bytes that do not load have no pages, so the loop below is skipped.
            const support::PdfRead pdf(bytes);
            for (int p = 0; p < pdf.pages(); ++p) {
                // Three pixels per point is 216 dpi: an A4 page of about 595 x 842 points becomes
                // about 1785 x 2526 pixels. Pages count from 0 here and from 1 in the file names.
                pdf.render(p, 3).save(QStringLiteral("%1-p%2.png").arg(base).arg(p + 1));
                ++written;
            }
        }
    }
    std::printf("%d pages written\n%s\n", written, qPrintable(out));
    return 0;
}

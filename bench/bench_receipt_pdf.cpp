// Cost of one receipt PDF: 20 and 40 lines on 58 mm paper with a logo, laid out and
// written, against a baseline that writes one empty page with the same fonts,
// and the same lines drawn straight with QPdfWriter for comparison. Aim: a
// few milliseconds per receipt in a Release build.

#include "core/pdf/pdf_docs.h"
#include "core/platform/platform.h"
#include "core/print_settings.h"
#include "core/storage.h"

#include "ratio.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

namespace {

// Builds one fixed receipt and a PNG logo in memory, then times how long it takes to turn them
// into PDF bytes. Input data, theme and picture are prepared before each timing loop, while the
// document is built anew in every iteration, so construction is part of the measured cost. The
// cases are meant to be read against each other: an empty page, 20 and 40 lines, layout without
// saving, and plain text drawing. The entry point must set the folders, the store and the paper
// width before the benchmarks run.
ReceiptData receiptOf(int lines) {
    ReceiptData r;
    r.id = 1042;
    r.createdAt = QStringLiteral("2026-12-15T09:30:00Z");
    r.paymentType = QStringLiteral("cash");
    r.shop = Json{{"name", "Baraka do'koni"}, {"address", "Toshkent sh., Chilonzor tumani, 9-kvartal"},
                  {"phone", "+998 90 123 45 67"}};
    r.seller = Json{{"name", "Dilnoza Karimova"}};
    for (int i = 0; i < lines; ++i) {
        r.items.append({QStringLiteral("Mahsulot %1, 1 l").arg(i + 1), double(1 + i % 3), 4500.0 + 500 * i,
                        QStringLiteral("dona"), std::nullopt, std::nullopt});
        // Repeats the price and quantity expressions of the item above, so both must change
        // together. Three lines give 4500 × 1 + 5000 × 2 + 5500 × 3 = 31000.
        r.total += (4500.0 + 500 * i) * (1 + i % 3);
    }
    return r;
}

// Returns encoded PNG bytes rather than an image, because the receipt builder is handed the logo
// in that form.
QByteArray logo() {
    QImage img(240, 120, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.fillRect(20, 20, 200, 80, QColor(80, 80, 80));
    // The painter has to let go of the image before it is saved.
    p.end();
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return bytes;
}

void BM_Baseline_EmptyPage(benchmark::State& state) {
    pdf::Theme theme = pdf_docs::pdfTheme_();
    // Needs a theme that is not const, unlike the other cases, which use theirs unchanged.
    theme.allBold = true;
    for (auto _ : state) {
        pdf::Document doc(theme, QStringLiteral("Chek #1042"));
        doc.addPage({pdf::mm(58), pdf::kUnbounded, pdf::Margins::all(pdf::mm(5))}, {});
        benchmark::DoNotOptimize(doc.save());
    }
}

void BM_Receipt58_20Lines_Logo(benchmark::State& state) {
    const pdf::Theme theme = pdf_docs::pdfTheme_();
    const ReceiptData data = receiptOf(20);
    const QByteArray picture = logo();
    for (auto _ : state) {
        const pdf::Document doc = pdf_docs::receiptDocument_(theme, data, pdf::PageFormat::a4(), picture);
        benchmark::DoNotOptimize(doc.save());
    }
}

// The goal's case: a long receipt costs the fixed cost plus its lines.
void BM_Receipt58_40Lines_Logo(benchmark::State& state) {
    const pdf::Theme theme = pdf_docs::pdfTheme_();
    const ReceiptData data = receiptOf(40);
    const QByteArray picture = logo();
    for (auto _ : state) {
        const pdf::Document doc = pdf_docs::receiptDocument_(theme, data, pdf::PageFormat::a4(), picture);
        benchmark::DoNotOptimize(doc.save());
    }
}

void BM_Receipt58_20Lines_LayoutOnly(benchmark::State& state) {
    const pdf::Theme theme = pdf_docs::pdfTheme_();
    const ReceiptData data = receiptOf(20);
    const QByteArray picture = logo();
    for (auto _ : state) {
        // Same inputs as the 20-line case, but stopping at the layout; the gap between the two
        // results approximates the cost of writing the file.
        const pdf::Document doc = pdf_docs::receiptDocument_(theme, data, pdf::PageFormat::a4(), picture);
        benchmark::DoNotOptimize(doc.layout());
    }
}

// The same texts drawn straight with the writer, without measuring or wrapping.
void BM_DirectWriter_20Lines(benchmark::State& state) {
    const pdf::Theme theme = pdf_docs::pdfTheme_();
    const ReceiptData data = receiptOf(20);
    QFont font(theme.family);
    font.setPointSizeF(7.6);
    font.setWeight(QFont::Bold);
    // Keeps Qt from searching other fonts for missing glyphs, which would add time unrelated to
    // drawing.
    font.setStyleStrategy(QFont::NoFontMerging);
    for (auto _ : state) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        {
            QPdfWriter writer(&buffer);
            // 1270 dots per inch is 50 units per millimetre, so the texts start at 5 mm and 40 mm
            // and rows are 6 mm apart. The page, 164 points wide, is about 58 mm.
            writer.setResolution(1270);
            writer.setPageLayout(QPageLayout(QPageSize(QSizeF(164, 700), QPageSize::Point), QPageLayout::Portrait,
                                             QMarginsF(), QPageLayout::Point));
            // Declared after the writer, so it is destroyed first and painting ends while the
            // writer still exists. The closing brace then completes the PDF before the bytes are
            // used.
            QPainter p(&writer);
            p.setFont(font);
            int y = 200;
            for (const ReceiptLine& l : data.items) {
                p.drawText(250, y, l.name);
                p.drawText(2000, y, QString::number(l.price * l.qty));
                y += 300;
            }
        }
        benchmark::DoNotOptimize(bytes);
    }
}

BENCHMARK(BM_Baseline_EmptyPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Receipt58_20Lines_Logo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Receipt58_40Lines_Logo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Receipt58_20Lines_LayoutOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectWriter_20Lines)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Must precede the application object, which picks its platform plugin on construction; a
    // value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Nothing of the user's own preferences is read or written.
    QTemporaryDir home;
    platform::setFolders(platform::foldersUnder(home.path()));
    Store::initSync();
    // The paper width comes from here, not from the A4 format the receipt cases pass.
    PrintPrefs::setFromShop(Json{{"receipt_paper_mm", 58}});
    benchmark::Initialize(&argc, argv);
    // The baseline must match the registered benchmark name exactly. One unit is 1e6 ns, in line
    // with the milliseconds chosen at registration.
    bench::RatioReporter reporter({.baseline = "BM_Baseline_EmptyPage",
                                   .title = "one receipt",
                                   .clock = bench::RatioReporter::Clock::Cpu,
                                   .unitNs = 1e6,
                                   .unitName = "ms"});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

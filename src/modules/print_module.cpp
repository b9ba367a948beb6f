#include "ui/print/print_engine.h"

#include <QBuffer>
#include <QDebug>
#include <QPageLayout>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <cmath>

namespace pdf_print {
namespace {

// Rows of pixels rendered at a time: a page at a printer's resolution can be
// hundreds of megabytes as one picture.
constexpr int kBandRows = 512;
constexpr int kMaxDpi = 1200;

// Keeps the bytes' buffer alive as long as the document reads from it.
struct LoadedPdf {
    QBuffer buffer;
    QPdfDocument doc;

    explicit LoadedPdf(const QByteArray& bytes) {
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        doc.load(&buffer);
    }
    bool ok() const { return doc.status() == QPdfDocument::Status::Ready && doc.pageCount() > 0; }
};

// The part `clip` of the page drawn at `scaled` pixels for the whole page, on white.
QImage renderPdfBand(QPdfDocument& doc, int page, QSize scaled, QRect clip) {
    QPdfDocumentRenderOptions options;
    options.setScaledSize(scaled);
    options.setScaledClipRect(clip);
    const QImage ink = doc.render(page, clip.size(), options);
    QImage out(clip.size(), QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(0, 0, ink);
    return out;
}

QSize pixelsAt(const QSizeF& points, double pixelsPerPoint) {
    return QSize(std::max(1, int(std::lround(points.width() * pixelsPerPoint))),
                 std::max(1, int(std::lround(points.height() * pixelsPerPoint))));
}

// The page layout of a format (sizes in millimetres, so named papers match).
void applyFormat(QPrinter& printer, const pdf::PageFormat& format) {
    const QPageSize size(QSizeF(format.width / pdf::kPtPerMm, format.height / pdf::kPtPerMm),
                         QPageSize::Millimeter);
    const QMarginsF margins(format.margins.left, format.margins.top, format.margins.right, format.margins.bottom);
    const QPageLayout layout(size, QPageLayout::Portrait, margins, QPageLayout::Point);
    // A printer that refuses the margins still takes the paper.
    if (!printer.setPageLayout(layout)) printer.setPageSize(size);
}

// The format of the printer's page layout, in points.
pdf::PageFormat formatOf(const QPrinter& printer) {
    const QPageLayout layout = printer.pageLayout();
    const QRectF full = layout.fullRect(QPageLayout::Point);
    const QMarginsF m = layout.margins(QPageLayout::Point);
    return {full.width(), full.height(), {m.left(), m.top(), m.right(), m.bottom()}};
}

// Draws each page of the PDF onto the printer from its top left, never
// enlarged, narrowed to the paper's width, a page taller than the paper
// going on as many papers as it needs. The job is named by the title.
// Returns whether painting started (pages were handed over).
bool paintPdf(QPrinter& printer, const QByteArray& pdf, const QString& title) {
    LoadedPdf loaded(pdf);
    if (!loaded.ok()) return false;
    printer.setDocName(title);
    printer.setFullPage(true);
    const QRectF paper = printer.paperRect(QPrinter::Point);
    if (paper.width() <= 0 || paper.height() <= 0) return false;
    const int resolution = std::max(1, printer.resolution());
    const int dpi = std::min(resolution, kMaxDpi);
    const double devPerPt = dpi / 72.0;
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    // Pictures are drawn at most at kMaxDpi; a finer printer enlarges them.
    if (resolution > dpi) painter.scale(double(resolution) / dpi, double(resolution) / dpi);
    // From here on pages are on their way: whatever happens, the job went out.
    try {
        bool firstSheet = true;
        for (int page = 0; page < loaded.doc.pageCount(); ++page) {
            const QSizeF pt = loaded.doc.pagePointSize(page);
            if (pt.width() <= 0 || pt.height() <= 0) continue;
            const double scale = std::min(1.0, paper.width() / pt.width());
            const QSize scaled = pixelsAt(pt, scale * devPerPt);
            const int sheetRows = std::max(1, int(std::floor(paper.height() * devPerPt)));
            // The last point or so is the page's rounding, not a sheet of its own.
            const int sheets = std::max(1, int(std::ceil((scaled.height() - devPerPt) / sheetRows)));
            for (int sheet = 0; sheet < sheets; ++sheet) {
                if (!firstSheet && !printer.newPage()) {
                    painter.end();
                    return true;
                }
                firstSheet = false;
                const int top = sheet * sheetRows;
                const int bottom = std::min(scaled.height(), top + sheetRows);
                for (int y = top; y < bottom; y += kBandRows) {
                    const QRect clip(0, y, scaled.width(), std::min(kBandRows, bottom - y));
                    const QImage band = renderPdfBand(loaded.doc, page, scaled, clip);
                    painter.drawImage(QPoint(0, y - top), band);
                }
            }
        }
    } catch (const std::exception& e) {
        qWarning().noquote() << "print: painting stopped:" << e.what();
    }
    painter.end();
    return true;
}

class SystemEngine final : public Engine {
public:
    QList<Printer> printers() override {
        QList<Printer> out;
        const QList<QPrinterInfo> infos = QPrinterInfo::availablePrinters();
        for (const QPrinterInfo& info : infos) {
            const QString id = info.printerName();
            if (id.isEmpty()) continue;
            const QString description = info.description().trimmed();
            out.append({id, description.isEmpty() ? id : description});
        }
        return out;
    }

    bool printTo(const Printer& printer, const Target& target, const pdf::PageFormat& format, const QByteArray& pdf,
                 const QString& title) override {
        QPrinter device(QPrinter::HighResolution);
        if (target) target(device, printer);
        else device.setPrinterName(printer.id);
        if (!device.isValid()) return false;
        device.setFullPage(true);
        applyFormat(device, format);
        return paintPdf(device, pdf, title);
    }

    std::shared_ptr<QPrinter> newPrinter(const pdf::PageFormat& format, const QString& title) override {
        auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
        printer->setFullPage(true);
        applyFormat(*printer, format);
        printer->setDocName(title);
        return printer;
    }

    QDialog* newDialog(QPrinter& printer) override { return new QPrintDialog(&printer, nullptr); }

    pdf::PageFormat formatOf(const QPrinter& printer) override { return pdf_print::formatOf(printer); }

    bool paint(QPrinter& printer, const QByteArray& pdf, const QString& title) override {
        return paintPdf(printer, pdf, title);
    }

    std::optional<QList<QImage>> rasterise(const QByteArray& pdf, const QList<int>& pages, int dpi) override {
        const int at = std::clamp(dpi, 1, kMaxDpi);
        LoadedPdf loaded(pdf);
        if (!loaded.ok()) return std::nullopt;
        QList<QImage> out;
        for (int page : pages) {
            if (page < 0 || page >= loaded.doc.pageCount()) continue;
            const QSize size = pixelsAt(loaded.doc.pagePointSize(page), at / 72.0);
            out.append(renderPdfBand(loaded.doc, page, size, QRect(QPoint(0, 0), size)));
        }
        return out;
    }
};

} // namespace

std::unique_ptr<Engine> newSystemEngine() { return std::make_unique<SystemEngine>(); }

} // namespace pdf_print

#include "ui/print/pdf_print.h"

#include "core/export_file.h"

#include "core/i18n.h"
#include "core/platform/platform.h"
#include "ui/ds_controls.h"
#include "ui/navigator.h"
#include "ui/plain_label.h"
#include "ui/sheets.h"
#include "ui/system_dialog.h"
#include "ui/theme.h"

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

#include <QApplication>
#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPdfDocument>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace pdf_print {
namespace {

std::shared_ptr<Service> g_pdfPrintService;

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

// A dialog's end, or its destruction (a dialog deleted with its parent never finishes).
class PrintDialogGate : public QObject {
    Q_OBJECT
signals:
    void closed();
};


// Writes into a file that did not exist (never over another one); the path, or empty.
QString saveNewFile(const QString& folder, const QString& fileName, const QByteArray& bytes) {
    if (!QDir().mkpath(folder)) return {};
    try {
        return export_file::writeNew(folder, fileName, bytes);
    } catch (const std::exception&) {
        return {};
    }
}

QString notPrintedText() {
    return i18n::tx(QStringLiteral("Printerga yuborib bo'lmadi"), QStringLiteral("Не удалось отправить на принтер"));
}

} // namespace

std::shared_ptr<Service> service() {
    if (!g_pdfPrintService) g_pdfPrintService = std::make_shared<SystemService>();
    return g_pdfPrintService;
}

void setService(std::shared_ptr<Service> s) { g_pdfPrintService = std::move(s); }

QString saveNewFile_(const QString& folder, const QString& fileName, const QByteArray& bytes) {
    return saveNewFile(folder, fileName, bytes);
}

void applyFormat(QPrinter& printer, const pdf::PageFormat& format) {
    const QPageSize size(QSizeF(format.width / pdf::kPtPerMm, format.height / pdf::kPtPerMm),
                         QPageSize::Millimeter);
    const QMarginsF margins(format.margins.left, format.margins.top, format.margins.right, format.margins.bottom);
    const QPageLayout layout(size, QPageLayout::Portrait, margins, QPageLayout::Point);
    // A printer that refuses the margins still takes the paper.
    if (!printer.setPageLayout(layout)) printer.setPageSize(size);
}

pdf::PageFormat formatOf(const QPrinter& printer) {
    const QPageLayout layout = printer.pageLayout();
    const QRectF full = layout.fullRect(QPageLayout::Point);
    const QMarginsF m = layout.margins(QPageLayout::Point);
    return {full.width(), full.height(), {m.left(), m.top(), m.right(), m.bottom()}};
}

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

SystemService::SystemService(Hooks hooks) : hooks_(std::move(hooks)) {}

QList<Printer> SystemService::systemPrinters() {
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

QCoro::Task<bool> SystemService::systemDialog(QPrinter& printer, QWidget* parent) {
    // The toolkit's dialog in its own look and, where it can, in the interface language.
    system_dialog::Scope scope;
    QPointer<QPrintDialog> dialog(new QPrintDialog(&printer, nullptr));
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    scope.adopt(dialog, parent);
    PrintDialogGate gate;
    QObject::connect(dialog.data(), &QDialog::finished, &gate, &PrintDialogGate::closed);
    QObject::connect(dialog.data(), &QObject::destroyed, &gate, &PrintDialogGate::closed);
    auto closing = qCoro(&gate, &PrintDialogGate::closed);
    dialog->open();
    co_await std::move(closing);
    const bool accepted = dialog && dialog->result() == QDialog::Accepted;
    if (dialog) dialog->deleteLater();
    co_return accepted;
}

QCoro::Task<QList<Printer>> SystemService::printers_() {
    auto source = hooks_.printers ? hooks_.printers : std::function<QList<Printer>()>(&SystemService::systemPrinters);
    auto listing = [source]() -> QList<Printer> {
        try {
            return source();
        } catch (const std::exception& e) {
            qWarning().noquote() << "print: printer list:" << e.what();
        } catch (...) {
        }
        return {};
    };
    QFuture<QList<Printer>> job = QtConcurrent::run(std::move(listing));
    QList<Printer> listed = co_await job;
    co_return listed;
}

QCoro::Task<Info> SystemService::info() {
    auto listing = printers_();
    const QList<Printer> listed = co_await std::move(listing);
    co_return Info{!listed.isEmpty()};
}

QWidget* printerChoices(const QList<Printer>& printers, QWidget* sheet) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("printerChoices"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    if (printers.isEmpty()) {
        auto* none = ds::plainLabel(i18n::tx(QStringLiteral("Printer topilmadi"), QStringLiteral("Принтеры не найдены")),
                                    box);
        none->setObjectName(QStringLiteral("printerChoicesEmpty"));
        none->setContentsMargins(theme::space::lg, theme::space::base, theme::space::lg, theme::space::base);
        col->addWidget(none);
    }
    for (int i = 0; i < printers.size(); ++i) {
        DsListRow::Params rp;
        rp.title = printers[i].name;
        if (printers[i].id != printers[i].name) rp.subtitle = printers[i].id;
        rp.glyph = QStringLiteral("printer");
        rp.chevron = false;
        rp.topDivider = i > 0;
        rp.onTap = [panel = QPointer<QWidget>(sheet), i] {
            if (!panel) return;
            if (Navigator* nav = Navigator::of(panel)) nav->pop(i);
        };
        auto* row = new DsListRow(rp, box);
        row->setObjectName(QStringLiteral("printerChoice-%1").arg(i));
        col->addWidget(row);
    }
    return box;
}

QCoro::Task<std::optional<Printer>> SystemService::choosePrinter(QWidget* context, QString title) {
    QPointer<QWidget> ctx(context);
    auto listing = printers_();
    const QList<Printer> listed = co_await std::move(listing);
    if (!ctx) co_return std::nullopt;
    sheets::ContentBuilder content = [listed](QWidget* sheet) { return printerChoices(listed, sheet); };
    sheets::SheetOpts opts;
    opts.title = title;
    auto picking = sheets::showSheet<int>(ctx, std::move(content), std::move(opts));
    const std::optional<int> picked = co_await std::move(picking);
    if (!picked || *picked < 0 || *picked >= listed.size()) co_return std::nullopt;
    co_return listed[*picked];
}

QCoro::Task<bool> SystemService::printDirect(Build build, QString printerId, QString printerName, QString title,
                                             pdf::PageFormat format) {
    auto listing = printers_();
    const QList<Printer> listed = co_await std::move(listing);
    const auto found = std::find_if(listed.begin(), listed.end(), [&](const Printer& p) { return p.id == printerId; });
    if (found == listed.end()) co_return false;
    const Printer printer = *found;
    QByteArray bytes;
    try {
        auto building = build(format);
        bytes = co_await std::move(building);
    } catch (const std::exception& e) {
        qWarning().noquote() << "print: document for" << printerName << "failed:" << e.what();
        co_return false;
    }
    auto target = hooks_.target;
    auto work = [target, printer, format, bytes, title]() -> bool {
        try {
            QPrinter device(QPrinter::HighResolution);
            if (target) target(device, printer);
            else device.setPrinterName(printer.id);
            if (!device.isValid()) return false;
            device.setFullPage(true);
            applyFormat(device, format);
            return paintPdf(device, bytes, title);
        } catch (const std::exception& e) {
            qWarning().noquote() << "print: direct print:" << e.what();
            return false;
        }
    };
    QFuture<bool> job = QtConcurrent::run(std::move(work));
    const bool printed = co_await job;
    co_return printed;
}

QCoro::Task<bool> SystemService::printDialog(Build build, QString title, pdf::PageFormat format) {
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setFullPage(true);
    applyFormat(*printer, format);
    printer->setDocName(title);
    QWidget* parent = QApplication::activeWindow();
    auto dialog = hooks_.dialog ? hooks_.dialog(*printer, parent) : systemDialog(*printer, parent);
    const bool accepted = co_await std::move(dialog);
    if (!accepted) co_return false;
    // The paper chosen in the dialog is what the document is laid out for.
    const pdf::PageFormat chosen = formatOf(*printer);
    auto building = build(chosen);
    const QByteArray bytes = co_await std::move(building);
    auto work = [printer, bytes, title]() -> bool {
        try {
            return paintPdf(*printer, bytes, title);
        } catch (const std::exception& e) {
            qWarning().noquote() << "print: dialog print:" << e.what();
            return false;
        }
    };
    QFuture<bool> job = QtConcurrent::run(std::move(work));
    const bool printed = co_await job;
    if (!printed) throw Error(notPrintedText());
    co_return true;
}

QCoro::Task<void> SystemService::share(QByteArray bytes, QString fileName) {
    const QString folder = platform::folders().downloads();
    if (folder.isEmpty())
        throw Error(i18n::tx(QStringLiteral("Yuklamalar papkasi topilmadi"), QStringLiteral("Папка загрузок не найдена")));
    // Only a name: a title never reaches another folder.
    QString name = QFileInfo(fileName).fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("document.pdf");
    auto saving = [folder, name, bytes]() { return saveNewFile(folder, name, bytes); };
    QFuture<QString> job = QtConcurrent::run(std::move(saving));
    const QString saved = co_await job;
    if (saved.isEmpty())
        throw Error(i18n::tx(QStringLiteral("Faylni saqlab bo'lmadi"), QStringLiteral("Не удалось сохранить файл")));
    if (!platform::urls().open(QUrl::fromLocalFile(saved)))
        qWarning().noquote() << "print: no viewer opened" << saved;
}

QCoro::Task<QList<QImage>> SystemService::rasterise(QByteArray pdf, QList<int> pages, int dpi) {
    const int at = std::clamp(dpi, 1, kMaxDpi);
    auto drawing = [pdf, pages, at]() -> std::optional<QList<QImage>> {
        LoadedPdf loaded(pdf);
        if (!loaded.ok()) return std::nullopt;
        QList<QImage> out;
        for (int page : pages) {
            if (page < 0 || page >= loaded.doc.pageCount()) continue;
            const QSize size = pixelsAt(loaded.doc.pagePointSize(page), at / 72.0);
            out.append(renderPdfBand(loaded.doc, page, size, QRect(QPoint(0, 0), size)));
        }
        return out;
    };
    QFuture<std::optional<QList<QImage>>> job = QtConcurrent::run(std::move(drawing));
    std::optional<QList<QImage>> images = co_await job;
    if (!images)
        throw Error(i18n::tx(QStringLiteral("Hujjatni o'qib bo'lmadi"), QStringLiteral("Не удалось прочитать документ")));
    co_return std::move(*images);
}

} // namespace pdf_print

#include "pdf_print.moc"

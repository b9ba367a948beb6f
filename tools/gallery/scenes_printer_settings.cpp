// The printer settings: the label page with a size and its calibration (the
// real label picture), the label page on the A4 sheet, a label picture that
// failed, and the receipt page with the print steps and a remembered printer.
#include "gallery.h"

#include "core/api.h"
#include "core/print_settings.h"
#include "core/printer_memory.h"
#include "core/receipt_logo.h"
#include "core/session.h"
#include "screens/print/printer_settings.h"
#include "ui/print/pdf_print.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

namespace {

using gallery::Scene;

// The system's drawing of pages, a printer that can be chosen, and a picture that can fail.
class GalleryPrintService final : public pdf_print::SystemService {
public:
    bool failRaster = false;
    QCoro::Task<pdf_print::Info> info() override { co_return pdf_print::Info{true}; }
    QCoro::Task<QList<QImage>> rasterise(QByteArray pdf, QList<int> pages, int dpi) override {
        if (failRaster) throw pdf_print::Error(QStringLiteral("no picture"));
        auto drawing = pdf_print::SystemService::rasterise(std::move(pdf), std::move(pages), dpi);
        co_return co_await std::move(drawing);
    }
};

void printerShop(int w, int h, bool failRaster, bool savedPrinter) {
    Session::reset();
    Api::setBaseEndpoint(QStringLiteral("http://127.0.0.1:9"));
    const Json shop = {{"id", 1},
                       {"name", "Baraka do'koni"},
                       {"phone", "+998901234567"},
                       {"address", "Toshkent, Chilonzor 9-kvartal, 14-uy"},
                       {"owner_name", "Aziz Karimov"},
                       {"receipt_paper_mm", 58},
                       {"label_w_mm", w},
                       {"label_h_mm", h},
                       {"label_gap_mm", 2},
                       {"label_dx_mm", 1},
                       {"label_dy_mm", -2},
                       {"label_rot", 0},
                       {"label_font_pct", 110}};
    Session::updateShop(shop);
    PrintPrefs::setFromShop(shop);
    auto service = std::make_shared<GalleryPrintService>();
    service->failRaster = failRaster;
    pdf_print::setService(service);
    const QString kind = savedPrinter ? QStringLiteral("receipt") : QStringLiteral("label");
    if (savedPrinter) printer_memory::setSavedPrinter(kind, printer_memory::SavedPrinter{"XP-58", "Xprinter XP-58 (USB)"});
}

void printerDone() {
    printer_memory::setSavedPrinter(QStringLiteral("receipt"), std::nullopt);
    pdf_print::setService(nullptr);
    Session::reset();
    ReceiptLogo::reset();
    PrintPrefs::reset();
}

// The page once its picture and the printer question are answered.
QWidget* settledPage(const QString& kind) {
    auto* page = new PrinterSettingsPage(kind);
    QElapsedTimer t;
    t.start();
    const auto settled = [page] {
        auto* adjust = page->adjust();
        return !adjust || adjust->preview()->png() || adjust->preview()->failed();
    };
    // Asleep between events (the tick wakes it), not spinning through the wait.
    QTimer tick;
    tick.start(10);
    while (t.elapsed() < 5000 && !(settled() && t.elapsed() > 200))
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return page;
}

Scene printerScene(const char* name, const char* kind, int w, int h, bool failRaster, bool savedPrinter) {
    const QString k = QString::fromLatin1(kind);
    return Scene{QString::fromLatin1(name), [k] { return settledPage(k); }, 1500,
                 [w, h, failRaster, savedPrinter] { printerShop(w, h, failRaster, savedPrinter); }, printerDone};
}

gallery::Register labelSized(printerScene("printer-settings-label-size", "label", 40, 30, false, false));
gallery::Register labelSheet(printerScene("printer-settings-label-sheet", "label", 0, 0, false, false));
gallery::Register labelFailed(printerScene("printer-settings-label-preview-failed", "label", 58, 40, true, false));
gallery::Register receiptKind(printerScene("printer-settings-receipt", "receipt", 40, 30, false, true));

} // namespace

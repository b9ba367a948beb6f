// The print service's printer chooser: printers listed, and none; the toolkit's
// print dialog as it opens over the app (its own look, Russian where it has it).

#include "gallery.h"

#include "ui/print/pdf_print.h"
#include "ui/system_dialog.h"

#include <QPrintDialog>
#include <QPrinter>

#include <memory>

namespace {
using gallery::Register;
using gallery::sheet;

Register printerChooser("print-printer-chooser", [] {
    const QList<pdf_print::Printer> printers{
        {QStringLiteral("Xprinter_XP_58IIH"), QStringLiteral("Xprinter XP-58 (kassa)")},
        {QStringLiteral("HP_LaserJet_M111w"), QStringLiteral("HP LaserJet M111w, ofis")},
        {QStringLiteral("Godex_G500"), QStringLiteral("Godex_G500")},
    };
    return sheet({
        {"three printers", pdf_print::printerChoices(printers, nullptr)},
        {"no printers", pdf_print::printerChoices({}, nullptr)},
    });
});

std::unique_ptr<system_dialog::Scope>& dialogScope() {
    static std::unique_ptr<system_dialog::Scope> s;
    return s;
}

Register printDialog(gallery::Scene{
    QStringLiteral("print-system-dialog"),
    [] {
        static QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        auto* d = new QPrintDialog(&printer, nullptr);
        dialogScope()->adopt(d, nullptr);
        return static_cast<QWidget*>(d);
    },
    560, [] { dialogScope() = std::make_unique<system_dialog::Scope>(); }, [] { dialogScope().reset(); }});

} // namespace

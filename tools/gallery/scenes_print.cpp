// The print service's printer chooser: printers listed, and none.

#include "gallery.h"

#include "screens/print/pdf_print.h"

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

} // namespace

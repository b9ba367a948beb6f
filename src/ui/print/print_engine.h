#pragma once
// The part of printing that needs the platform's print and PDF libraries,
// built as the print module (src/modules/print_module.cpp) and loaded on the
// first print or page picture: a start of the program maps neither library.
// Everything here blocks; the service runs it off the UI thread where it did.

#include "core/pdf/layout.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QDialog;
class QPrinter;

namespace pdf_print {

struct Printer {
    QString id;    // the queue name; what the printer memory stores as its url
    QString name;  // shown to the user

    bool operator==(const Printer&) const = default;
};

// Points a printer at a listed queue (tests point it at a PDF file).
using Target = std::function<void(QPrinter&, const Printer&)>;

class Engine {
public:
    virtual ~Engine() = default;
    // The queues the system lists.
    virtual QList<Printer> printers() = 0;
    // A job straight to the printer: a high-resolution printer pointed at it
    // (by target when given), laid out for the format, the PDF's pages painted.
    // False while nothing reached the printer.
    virtual bool printTo(const Printer& printer, const Target& target, const pdf::PageFormat& format,
                         const QByteArray& pdf, const QString& title) = 0;
    // A high-resolution printer laid out for the format, its job named by the title.
    virtual std::shared_ptr<QPrinter> newPrinter(const pdf::PageFormat& format, const QString& title) = 0;
    // The system's print dialog for the printer, not shown yet, without a parent.
    virtual QDialog* newDialog(QPrinter& printer) = 0;
    // The format of the printer's page layout, in points.
    virtual pdf::PageFormat formatOf(const QPrinter& printer) = 0;
    // Draws each page of the PDF onto the printer from its top left, never
    // enlarged, narrowed to the paper's width, a page taller than the paper
    // going on as many papers as it needs; the job is named by the title.
    // True once pages were handed over.
    virtual bool paint(QPrinter& printer, const QByteArray& pdf, const QString& title) = 0;
    // The pages (from 0; others are skipped) drawn on white at dpi (clamped to
    // 1..1200); none when the PDF cannot be read.
    virtual std::optional<QList<QImage>> rasterise(const QByteArray& pdf, const QList<int>& pages, int dpi) = 0;
};

// What the print module exports under kEngineEntry: a new engine, owned by the caller.
using MakeEngine = Engine* (*)();
inline constexpr const char* kModule = "zelmora_print";
inline constexpr const char* kEngineEntry = "zelmora_print_engine";

// The module's engine over the system's printers (in the module's sources).
std::unique_ptr<Engine> newSystemEngine();

} // namespace pdf_print

#pragma once
// The platform's PDF printing: whether documents can go straight to a chosen
// printer, a printer chooser, a direct print, the system print dialog, handing
// a PDF file to the user, and page pictures of a PDF. Every print of the
// program goes through service(); tests put a fake in its place.

#include "core/pdf/layout.h"
#include "ui/print/print_engine.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QPrinter;
class QWidget;

namespace pdf_print {

// A document as a build step: it gets the page format to lay out for (the
// requested one, or the paper chosen in the dialog) and gives the PDF bytes.
using Build = std::function<QCoro::Task<QByteArray>(pdf::PageFormat)>;

struct Info {
    bool direct = false;  // documents can go straight to a chosen printer
};

// A failure of printing or sharing, with a text for the user.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& text) : std::runtime_error(text.toStdString()) {}
};

class Service {
public:
    virtual ~Service() = default;
    virtual QCoro::Task<Info> info() = 0;
    // The printer the user picked over the context; none when cancelled.
    virtual QCoro::Task<std::optional<Printer>> choosePrinter(QWidget* context, QString title) = 0;
    // True once pages were handed to the printer, false while nothing reached
    // it (the printer is not listed, painting could not start, the build or
    // the document failed), so a caller never offers a second copy of a job
    // that went out.
    virtual QCoro::Task<bool> printDirect(Build build, QString printerId, QString printerName, QString title,
                                          pdf::PageFormat format) = 0;
    // Completes when the dialog is closed: true when printed, false when
    // cancelled. Fails when the dialog cannot be shown or the build fails.
    virtual QCoro::Task<bool> printDialog(Build build, QString title, pdf::PageFormat format) = 0;
    // Hands the file to the user. Fails when it could not.
    virtual QCoro::Task<void> share(QByteArray bytes, QString fileName) = 0;
    // The pages (from 0; others are skipped) drawn on white at dpi.
    virtual QCoro::Task<QList<QImage>> rasterise(QByteArray pdf, QList<int> pages, int dpi) = 0;
};

// Held by each job for as long as it runs.
std::shared_ptr<Service> service();
// Null puts the system's service back (tests).
void setService(std::shared_ptr<Service> s);

// The system's service. Printers are the queues Qt lists; both printing paths
// paint the document's pages onto a QPrinter. There is no share sheet here:
// the file is saved into the Downloads folder and opened with the desktop's viewer.
// Printing and page pictures go through the print module's engine, loaded on
// first use; without the module nothing is listed, a direct print reaches no
// printer, and the dialog and page pictures fail saying printing is unavailable.
class SystemService : public Service {
public:
    struct Hooks {
        // The printers the system lists (called off the UI thread).
        std::function<QList<Printer>()> printers;
        // Points the printer at a listed queue (off the UI thread); tests point it at a PDF file.
        Target target;
        // Shows the print dialog for the printer; true when accepted. Tests
        // accept by pointing the printer at a PDF file on a paper of their choice.
        std::function<QCoro::Task<bool>(QPrinter&, QWidget* parent)> dialog;
    };

    explicit SystemService(Hooks hooks = {});

    QCoro::Task<Info> info() override;
    QCoro::Task<std::optional<Printer>> choosePrinter(QWidget* context, QString title) override;
    QCoro::Task<bool> printDirect(Build build, QString printerId, QString printerName, QString title,
                                  pdf::PageFormat format) override;
    QCoro::Task<bool> printDialog(Build build, QString title, pdf::PageFormat format) override;
    QCoro::Task<void> share(QByteArray bytes, QString fileName) override;
    QCoro::Task<QList<QImage>> rasterise(QByteArray pdf, QList<int> pages, int dpi) override;

    // The system's own pieces, for hooks that replace only some.
    static QList<Printer> systemPrinters();
    static QCoro::Task<bool> systemDialog(QPrinter& printer, QWidget* parent);

private:
    QCoro::Task<QList<Printer>> printers_();
    Hooks hooks_;
};

// Writes the bytes into the folder (made with its parents) under the name, or
// "name (2).ext", "name (3).ext", ... when taken; never over another file.
// The path written, or empty when nothing could be written. Blocking.
QString saveNewFile_(const QString& folder, const QString& fileName, const QByteArray& bytes);

// The chooser's list: a row per printer; a tap closes the sheet with the row's index.
QWidget* printerChoices(const QList<Printer>& printers, QWidget* sheet);

// The print module's engine, loaded on the first call and then kept; null
// when the module cannot be loaded, with why in *why. Any thread.
std::shared_ptr<Engine> engine(QString* why = nullptr);
// Puts an engine in place of the module's (null: the module's again, looked
// for anew). Tests.
void setEngine_(std::shared_ptr<Engine> e);
// The text for the user when the module is missing.
QString unavailableText();

} // namespace pdf_print

/*
 * Prints, shares and rasterises PDF documents through an engine that is loaded from a separate
 * module when first needed. service() hands out the current Service, by default a SystemService,
 * whose coroutines stay on the caller's side for dialogs and sheets and send listing, loading,
 * painting and file writing to worker threads. Those workers take what they need by value and hold
 * the engine by shared pointer. printDirect reports trouble as false, while printDialog, share and
 * rasterise throw an Error with a text for the user.
 */
#include "ui/print/pdf_print.h"

#include "core/export_file.h"

#include "core/i18n.h"
#include "core/module_loader.h"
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
#include <QDebug>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace pdf_print {
namespace {

// Empty until service() is first called, and again after setService() with null, which makes the
// next service() create a fresh SystemService. No lock guards it, so both functions belong on one
// thread.
std::shared_ptr<Service> g_pdfPrintService;

// The engine is reached from the UI thread and from worker threads, so it is read and replaced
// under the mutex.
struct EngineSlot {
    QMutex mutex;
    std::shared_ptr<Engine> engine;
};

EngineSlot& engineSlot() {
    static EngineSlot slot;
    return slot;
}

// A dialog's end, or its destruction (a dialog deleted with its parent never finishes).
class PrintDialogGate : public QObject {
    Q_OBJECT
signals:
    void closed();
};


// Writes into a file that did not exist (never over another one); the path, or empty.
QString saveNewFile(const QString& folder, const QString& fileName, const QByteArray& bytes) {
    // A folder that cannot be made and a write that throws both end as an empty path, which
    // share() turns into its error.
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

std::shared_ptr<Engine> engine(QString* why) {
    EngineSlot& slot = engineSlot();
    // The lock is held through the whole load, so two threads asking at once get the same engine
    // and the module is not asked for a second one.
    QMutexLocker lock(&slot.mutex);
    if (slot.engine) return slot.engine;
    const module_loader::Entry entry = module_loader::resolve(QLatin1String(kModule), kEngineEntry);
    // A failure is not remembered: the slot stays empty and the next call tries to resolve the
    // module again. The reason goes to the caller when it passed a place for it.
    if (!entry.function) {
        qWarning().noquote() << "print: no print module:" << entry.error;
        if (why) *why = entry.error;
        return nullptr;
    }
    // The module's function returns a plain pointer, which the shared pointer takes over. The cast
    // holds only while the function behind kEngineEntry has the MakeEngine signature.
    slot.engine.reset(reinterpret_cast<MakeEngine>(entry.function)());
    if (!slot.engine && why) *why = QStringLiteral("the print module made no engine");
    return slot.engine;
}

void setEngine_(std::shared_ptr<Engine> e) {
    EngineSlot& slot = engineSlot();
    QMutexLocker lock(&slot.mutex);
    // Null empties the slot, so the next engine() loads from the module again. Work already
    // running keeps the engine it holds.
    slot.engine = std::move(e);
}

namespace {

// The engine, loaded off the UI thread the first time: loading maps the print libraries.
QCoro::Task<std::shared_ptr<Engine>> loadedEngine() {
    {
        // The inner block releases the mutex before the co_await below. Held across the wait, it
        // would block the worker, whose engine() call needs the same mutex.
        EngineSlot& slot = engineSlot();
        QMutexLocker lock(&slot.mutex);
        if (slot.engine) co_return slot.engine;
    }
    QFuture<std::shared_ptr<Engine>> job = QtConcurrent::run([] { return engine(); });
    std::shared_ptr<Engine> loaded = co_await job;
    co_return loaded;
}

} // namespace

QString unavailableText() {
    return i18n::tx(QStringLiteral("Chop etish imkoniyati yo'q: chop etish moduli topilmadi"),
                    QStringLiteral("Печать недоступна: модуль печати не найден"));
}

// A printers or dialog hook replaces systemPrinters or systemDialog, and an empty one leaves the
// system's in use. The target hook is passed to the engine's printTo.
SystemService::SystemService(Hooks hooks) : hooks_(std::move(hooks)) {}

// Runs on a worker thread when called through printers_(), so a first load of the module happens
// there. Without an engine the list is empty.
QList<Printer> SystemService::systemPrinters() {
    const std::shared_ptr<Engine> e = engine();
    return e ? e->printers() : QList<Printer>{};
}

// The dialog works on the caller's printer by reference, so the printer must live until this task
// ends; printDialog keeps it in a shared pointer for that.
QCoro::Task<bool> SystemService::systemDialog(QPrinter& printer, QWidget* parent) {
    // The toolkit's dialog in its own look and, where it can, in the interface language.
    const std::shared_ptr<Engine> e = engine();
    if (!e) throw Error(unavailableText());
    system_dialog::Scope scope;
    QPointer<QDialog> dialog(e->newDialog(printer));
    // The dialog has to survive its own closing, because its result is read after the wait.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    scope.adopt(dialog, parent);
    PrintDialogGate gate;
    QObject::connect(dialog.data(), &QDialog::finished, &gate, &PrintDialogGate::closed);
    QObject::connect(dialog.data(), &QObject::destroyed, &gate, &PrintDialogGate::closed);
    // The wait is made before open(), so it is already in place when the dialog appears.
    auto closing = qCoro(&gate, &PrintDialogGate::closed);
    dialog->open();
    co_await std::move(closing);
    // A dialog destroyed during the wait leaves the pointer null, which counts as not accepted.
    const bool accepted = dialog && dialog->result() == QDialog::Accepted;
    if (dialog) dialog->deleteLater();
    co_return accepted;
}

QCoro::Task<QList<Printer>> SystemService::printers_() {
    // The source is copied into the worker's function, so the worker does not reach back into this
    // object.
    auto source = hooks_.printers ? hooks_.printers : std::function<QList<Printer>()>(&SystemService::systemPrinters);
    auto listing = [source]() -> QList<Printer> {
        // Whatever the source throws ends here as an empty list, so callers cannot tell a failed
        // listing from a system without printers.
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
    // True when at least one printer was listed.
    co_return Info{!listed.isEmpty()};
}

// Builds the rows of the printer sheet. A tap closes the sheet with the row's index as its result,
// which choosePrinter looks up in the same list. The box has no parent yet, so the caller must
// take it over. With no printers there is a text and nothing to tap, and the sheet can only be
// dismissed.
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
        // The id is shown as a second line only when it tells more than the name: a printer whose
        // id and name are both "Office" gets one line.
        if (printers[i].id != printers[i].name) rp.subtitle = printers[i].id;
        rp.glyph = QStringLiteral("printer");
        rp.chevron = false;
        rp.topDivider = i > 0;
        // The row holds the sheet weakly, so a tap that comes after the sheet is gone does
        // nothing. pop() closes the top route, so the sheet has to be the top one.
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
    // The listing takes time, and the widget that asked may be gone by now; there is then nothing
    // to show the sheet over.
    if (!ctx) co_return std::nullopt;
    // The builder keeps its own copy of the list, so row 1 of the sheet is the second printer in
    // listed below.
    sheets::ContentBuilder content = [listed](QWidget* sheet) { return printerChoices(listed, sheet); };
    sheets::SheetOpts opts;
    opts.title = title;
    auto picking = sheets::showSheet<int>(ctx, std::move(content), std::move(opts));
    const std::optional<int> picked = co_await std::move(picking);
    // A dismissed sheet gives no index; one outside the list is treated the same way.
    if (!picked || *picked < 0 || *picked >= listed.size()) co_return std::nullopt;
    co_return listed[*picked];
}

QCoro::Task<bool> SystemService::printDirect(Build build, QString printerId, QString printerName, QString title,
                                             pdf::PageFormat format) {
    auto listing = printers_();
    const QList<Printer> listed = co_await std::move(listing);
    // The printer is looked up by id in a fresh listing, before the document is built, so no
    // document is made for a printer that has gone. The name passed in serves the log only.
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
    auto loading = loadedEngine();
    const std::shared_ptr<Engine> e = co_await std::move(loading);
    if (!e) co_return false;
    // hooks_ is read here after several waits, so the service must still exist at this point; the
    // worker then gets a copy.
    auto target = hooks_.target;
    auto work = [e, target, printer, format, bytes, title]() -> bool {
        try {
            return e->printTo(printer, target, format, bytes, title);
        } catch (const std::exception& ex) {
            qWarning().noquote() << "print: direct print:" << ex.what();
            return false;
        }
    };
    QFuture<bool> job = QtConcurrent::run(std::move(work));
    const bool printed = co_await job;
    co_return printed;
}

QCoro::Task<bool> SystemService::printDialog(Build build, QString title, pdf::PageFormat format) {
    auto loading = loadedEngine();
    const std::shared_ptr<Engine> e = co_await std::move(loading);
    if (!e) throw Error(unavailableText());
    const std::shared_ptr<QPrinter> printer = e->newPrinter(format, title);
    // Read after the engine has loaded, so the dialog belongs to the window that is active then,
    // which may be none.
    QWidget* parent = QApplication::activeWindow();
    auto dialog = hooks_.dialog ? hooks_.dialog(*printer, parent) : systemDialog(*printer, parent);
    const bool accepted = co_await std::move(dialog);
    // False from here means that the user cancelled; a failed print throws below, so a caller can
    // stay silent on false.
    if (!accepted) co_return false;
    // The paper chosen in the dialog is what the document is laid out for.
    const pdf::PageFormat chosen = e->formatOf(*printer);
    // Built only now, after the dialog: if it opened with A4 and the user chose A5, build gets A5.
    // Unlike in printDirect, an exception from build passes to the caller.
    auto building = build(chosen);
    const QByteArray bytes = co_await std::move(building);
    // The worker shares ownership of the printer and the engine, so both last until the painting
    // ends.
    auto work = [e, printer, bytes, title]() -> bool {
        try {
            return e->paint(*printer, bytes, title);
        } catch (const std::exception& ex) {
            qWarning().noquote() << "print: dialog print:" << ex.what();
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
    // "a/b.pdf" has become "b.pdf" by now, while "reports/" leaves an empty name. The two dot
    // names mean folders and not files, so they get the default name as well.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("document.pdf");
    auto saving = [folder, name, bytes]() { return saveNewFile(folder, name, bytes); };
    QFuture<QString> job = QtConcurrent::run(std::move(saving));
    const QString saved = co_await job;
    if (saved.isEmpty())
        throw Error(i18n::tx(QStringLiteral("Faylni saqlab bo'lmadi"), QStringLiteral("Не удалось сохранить файл")));
    // The document is already saved at this point, so a viewer that does not open is logged and
    // does not fail the share.
    if (!platform::urls().open(QUrl::fromLocalFile(saved)))
        qWarning().noquote() << "print: no viewer opened" << saved;
}

QCoro::Task<QList<QImage>> SystemService::rasterise(QByteArray pdf, QList<int> pages, int dpi) {
    auto loading = loadedEngine();
    const std::shared_ptr<Engine> e = co_await std::move(loading);
    if (!e) throw Error(unavailableText());
    auto drawing = [e, pdf, pages, dpi]() { return e->rasterise(pdf, pages, dpi); };
    QFuture<std::optional<QList<QImage>>> job = QtConcurrent::run(std::move(drawing));
    std::optional<QList<QImage>> images = co_await job;
    // No value means the engine could not read the document; an empty list is still an answer and
    // is returned as it is.
    if (!images)
        throw Error(i18n::tx(QStringLiteral("Hujjatni o'qib bo'lmadi"), QStringLiteral("Не удалось прочитать документ")));
    co_return std::move(*images);
}

} // namespace pdf_print

#include "pdf_print.moc"

/*
 * Wraps a receipt, a list of labels or an order sheet in a build function with a page format and
 * sends it through runPrint_, which turns a job away while the shared busy flag is up. An admitted
 * job tries the remembered printer, then the dialog. An error thrown by the dialog leads on to
 * sharing the PDF, while a cancelled dialog ends the job. The build function may run again at each
 * stage, so it owns copies of its data.
 */
#include "ui/print/print_service.h"

#include "core/api_error.h"
#include "core/i18n.h"
#include "core/printer_memory.h"
#include "core/receipt_logo.h"
#include "core/shop_types.h"
#include "ui/toast.h"

#include <QDebug>
#include <QRegularExpression>

#include <algorithm>
#include <exception>

namespace print_service {
namespace {

// Neither atomic nor locked: the check in runPrint_ holds only while its callers share one thread.
bool g_printBusy = false;
LabelsPdf g_labelsPdf;

// Clears the flag however the job ends.
struct PrintBusyGuard {
    PrintBusyGuard() { g_printBusy = true; }
    ~PrintBusyGuard() { g_printBusy = false; }
    PrintBusyGuard(const PrintBusyGuard&) = delete;
    PrintBusyGuard& operator=(const PrintBusyGuard&) = delete;
};

// The builder is chosen at each build, not when the job is set up, so a replacement installed in
// between is used.
QCoro::Task<QByteArray> labelsPdfNow(QList<LabelItem> jobs, bool gold, bool withPrice, bool frame) {
    if (g_labelsPdf) return g_labelsPdf(std::move(jobs), gold, withPrice, frame);
    return pdf_docs::buildLabelsPdf(std::move(jobs), gold, withPrice, frame);
}

// Step by step as the dispatcher decides; every failure is caught here.
QCoro::Task<bool> runPrintJob(pdf_print::Build build, pdf::PageFormat format, QString title, QString kind) {
    // Lives in the coroutine frame, so the flag stays up across each co_await until the job
    // returns, sharing included.
    const PrintBusyGuard guard;
    const std::shared_ptr<pdf_print::Service> svc = pdf_print::service();
    std::exception_ptr first;
    try {
        const std::optional<printer_memory::SavedPrinter> printer =
            kind == kOrder ? std::nullopt : printer_memory::savedPrinter(kind);
        bool printed = false;
        if (printer) {
            // Has its own handlers because a direct print that throws must still lead to the
            // dialog; the outer catch would skip the dialog and go on to sharing.
            try {
                auto asking = svc->info();
                const pdf_print::Info info = co_await std::move(asking);
                if (info.direct) {
                    auto direct = svc->printDirect(build, printer->url, printer->name, title, format);
                    printed = co_await std::move(direct);
                }
            } catch (const std::exception& e) {
                qWarning().noquote() << "print:" << title << "direct:" << e.what();
                printed = false;
            } catch (...) {
                printed = false;
            }
            if (!printed)
                Toast::info(i18n::tx(QStringLiteral("Tanlangan printer topilmadi"),
                                     QStringLiteral("Выбранный принтер не найден")),
                            printer->name);
        }
        if (!printed) {
            auto dialog = svc->printDialog(build, title, format);
            printed = co_await std::move(dialog);
        }
        if (printed) co_return true;
    } catch (...) {
        // Only stored here, as co_await is not allowed inside a catch block and sharing needs it.
        first = std::current_exception();
    }
    // The dialog was cancelled: nothing printed, nothing to tell.
    if (!first) co_return false;
    // Lays out for the format first asked for, as the dialog reports no paper back. If this fails
    // too, the toast shows the earlier error, the one that stopped the printing.
    try {
        auto building = build(format);
        const QByteArray bytes = co_await std::move(building);
        auto sharing = svc->share(bytes, shareName_(title));
        co_await std::move(sharing);
        co_return true;
    } catch (...) {
        qWarning().noquote() << "print:" << title << "share failed too";
        Toast::error(i18n::t(QStringLiteral("error")), api::errorText(first));
    }
    co_return false;
}

} // namespace

bool busy() { return g_printBusy; }

QCoro::Task<bool> runPrint_(pdf_print::Build build, pdf::PageFormat format, QString title, QString kind) {
    // Tested and set with nothing in between: a second tap never starts a second job.
    if (g_printBusy) {
        // Dropped, but not silently: the cashier can print it again.
        Toast::info(i18n::tx(QStringLiteral("Chop etilmadi: boshqa hujjat chop etilmoqda"),
                             QStringLiteral("Не напечатано: идёт другая печать")),
                    title);
        co_return false;
    }
    // The task runs at the call up to its first suspension, so its guard has raised the flag
    // before control comes back here.
    auto job = runPrintJob(std::move(build), std::move(format), std::move(title), std::move(kind));
    co_return co_await std::move(job);
}

// Exact millimetres: QPageSize's A4 (pdf::PageFormat::a4) is rounded to whole points.
pdf::PageFormat a4WithMargins() { return {pdf::mm(210), pdf::mm(297), pdf::Margins::all(pdf::mm(20))}; }

pdf::PageFormat receiptFormat_(int paper, const ReceiptData& data) {
    if (paper < 1) return a4WithMargins();
    // Ten millimetres a line, 70 for the rest and 10 more with a discount: three lines with a
    // discount on 80 mm paper ask for 80 x 110 mm.
    const double heightMm = double(data.items.size()) * 10 + 70 + (data.discount > 0 ? 10 : 0);
    return {pdf::mm(paper), pdf::mm(heightMm), {}};
}

pdf::PageFormat labelFormat_(const PrintSettings& settings) {
    if (settings.labelW < 1 || settings.labelH < 1) return a4WithMargins();
    // The gap counts into the page height: a 58 x 40 label with a gap of 2 asks for 58 x 42 mm.
    return {pdf::mm(settings.labelW), pdf::mm(settings.labelH + settings.labelGap), {}};
}

// Two copies of A, an item with a blank code and B give A, A, B, B. Zero copies count as 1 and 250
// as 100. The list is empty when no item has a code, and printLabels stops on that before a job
// starts.
QList<LabelItem> labelJobs_(const QList<LabelItem>& items, int copies) {
    const int n = std::clamp(copies, 1, 100);
    QList<LabelItem> jobs;
    for (const LabelItem& item : items) {
        if (item.code.trimmed().isEmpty()) continue;
        for (int i = 0; i < n; ++i) jobs.append(item);
    }
    return jobs;
}

// "Receipt #12" becomes "Receipt_12.pdf": the space and the "#" are one run and leave one "_".
QString shareName_(const QString& title) {
    static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9_-]+"));
    QString name = title;
    name.replace(other, QStringLiteral("_"));
    return name + QStringLiteral(".pdf");
}

QCoro::Task<bool> printReceipt(ReceiptData data, std::optional<ReceiptLayout> layout) {
    const PrintSettings settings = PrintPrefs::current();
    auto fetching = ReceiptLogo::ensure(settings.receiptLogo);
    const std::optional<QByteArray> logo = co_await std::move(fetching);
    const pdf::PageFormat format = receiptFormat_(settings.receiptPaper, data);
    const QString title = i18n::t(QStringLiteral("receipt")) + QStringLiteral(" #") + QString::number(data.id);
    // Passes the offered format on, unlike the label and order builds, so paper picked in the
    // dialog reaches the receipt's layout.
    pdf_print::Build build = [data, logo, layout](pdf::PageFormat offered) {
        return pdf_docs::buildReceiptPdf(data, offered, logo, layout);
    };
    auto job = runPrint_(std::move(build), format, title, kReceipt);
    co_return co_await std::move(job);
}

QCoro::Task<bool> printLabels(QList<LabelItem> items, int copies, bool withPrice, bool frame) {
    const bool gold = shop_types::goldShop();
    const QList<LabelItem> jobs = labelJobs_(items, copies);
    if (jobs.isEmpty()) {
        Toast::error(i18n::t(QStringLiteral("noCodeForLabel")));
        co_return false;
    }
    const pdf::PageFormat format = labelFormat_(PrintPrefs::current());
    // The label document makes its own pages and ignores the offered format.
    pdf_print::Build build = [jobs, gold, withPrice, frame](pdf::PageFormat) {
        return labelsPdfNow(jobs, gold, withPrice, frame);
    };
    auto job = runPrint_(std::move(build), format, i18n::t(QStringLiteral("printLabel")), kLabel);
    co_return co_await std::move(job);
}

QCoro::Task<bool> printOrder(QString heading, QList<pdf_docs::OrderSheetLine> lines, std::optional<Json> shop,
                             std::optional<QString> supplierName) {
    const QString title = i18n::t(QStringLiteral("orderDocTitle")) + QLatin1Char(' ') + heading;
    // The order sheet makes its own A4 page and ignores the offered format.
    pdf_print::Build build = [heading, lines, shop, supplierName](pdf::PageFormat) {
        return pdf_docs::buildOrderPdf(heading, lines, shop, supplierName);
    };
    // kOrder skips the printer memory, so this job starts at the dialog.
    auto job = runPrint_(std::move(build), a4WithMargins(), title, kOrder);
    co_return co_await std::move(job);
}

void setLabelsPdf(LabelsPdf f) { g_labelsPdf = std::move(f); }

// Lowers the flag without ending a job. One still waiting would lower it again when its guard
// dies, perhaps under a newer job, so call this between jobs.
void reset() {
    g_printBusy = false;
    g_labelsPdf = nullptr;
    pdf_print::setService(nullptr);
}

} // namespace print_service

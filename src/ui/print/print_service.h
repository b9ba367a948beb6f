#pragma once
// Every document prints through one dispatcher, one job at a time: straight
// to the printer remembered on this device for its kind when the print
// service can, else through the print dialog, else handed over as a PDF file.
// What goes wrong is told by a toast; the entry points never fail because a
// print failed, and they return once the job has ended or was dropped: true
// when the document went to a printer or was handed over as a file, false
// when it was dropped, its dialog cancelled, or it could not be printed.

#include "core/json.h"
#include "core/label_item.h"
#include "core/pdf/layout.h"
#include "core/pdf/pdf_docs.h"
#include "core/print_settings.h"
#include "core/receipt_data.h"
#include "core/receipt_layout.h"
#include "ui/print/pdf_print.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace print_service {

// The document kinds; each but "order" names a printer memory slot.
inline const QString kReceipt = QStringLiteral("receipt");
inline const QString kLabel = QStringLiteral("label");
inline const QString kOrder = QStringLiteral("order");

// One job: build is the document, format the page format asked for, title the
// document's and the job's name, kind the document kind. A call made while
// another job runs is dropped (with a notice that it was not printed).
QCoro::Task<bool> runPrint_(pdf_print::Build build, pdf::PageFormat format, QString title, QString kind);

// One receipt; a layout replaces the shop's (the designer's test print).
QCoro::Task<bool> printReceipt(ReceiptData data, std::optional<ReceiptLayout> layout = std::nullopt);
// Price labels, or jewellery tags in a jewellery shop: copies of each item, in item order.
QCoro::Task<bool> printLabels(QList<LabelItem> items, int copies, bool withPrice, bool frame = false);
// A supplier order sheet; heading is the date shown under its title.
QCoro::Task<bool> printOrder(QString heading, QList<pdf_docs::OrderSheetLine> lines, std::optional<Json> shop,
                             std::optional<QString> supplierName);

// A job is running.
bool busy();

// 210 x 297 mm with 20 mm margins on every side.
pdf::PageFormat a4WithMargins();
// The page a receipt asks for: A4 with margins without a roll, else the
// roll's width and a height that grows with the lines.
pdf::PageFormat receiptFormat_(int paper, const ReceiptData& data);
// One label and its gap, or A4 with margins without a label size.
pdf::PageFormat labelFormat_(const PrintSettings& settings);
// The items with a code, each copies times (clamped to 1..100) in a row.
QList<LabelItem> labelJobs_(const QList<LabelItem>& items, int copies);
// The title as a file name: runs of anything but ASCII letters, digits, "_"
// and "-" become one "_", then ".pdf".
QString shareName_(const QString& title);

// The label document: the job list, jewellery tags or not, the price, the frame.
using LabelsPdf = std::function<QCoro::Task<QByteArray>(QList<LabelItem>, bool gold, bool withPrice, bool frame)>;
// Null puts the label document back (tests record through it).
void setLabelsPdf(LabelsPdf f);

// No job running, the label document and the system's print service back (tests).
void reset();

} // namespace print_service

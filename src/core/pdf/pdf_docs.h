#pragma once
// The PDF documents of printing: the receipt and the supplier order sheet,
// and the document theme (DejaVu Sans from the asset bundle) they share.

#include "core/json.h"
#include "core/pdf/layout.h"
#include "core/receipt_data.h"
#include "core/receipt_layout.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace pdf_docs {

inline const QString kRegularFont = QStringLiteral(":/fonts/DejaVuSans.ttf");
inline const QString kBoldFont = QStringLiteral(":/fonts/DejaVuSans-Bold.ttf");

// Regular face as the base, bold face for bold text. The two font files are
// read on first use and kept for the process. Fails with pdf::Error.
QCoro::Task<pdf::Theme> pdfTheme();
// The same, at once (throws pdf::Error).
pdf::Theme pdfTheme_();

// ---- Receipt

// The page a receipt prints on, its base text size and its column width.
struct ReceiptPage {
    pdf::PageFormat page;
    double base = 8;    // B
    double width = 0;   // W
    bool flow = false;  // as many pages as needed (else one page)
};

// By the receipt paper setting (58, 80, anything else) and the offered format.
ReceiptPage receiptPage_(int paper, const pdf::PageFormat& format);

struct MetaOptions {
    bool bold = false;
    std::optional<double> size;  // replaces the positional size
};
// One label-and-value row: the label at the left, the value right-aligned in the rest.
pdf::ElementPtr meta_(const QString& label, const QString& value, double size, MetaOptions options = {});
// "left", "right", anything else centre: the place of a box, the lines of a text.
pdf::Align boxAlign_(const QString& align);
pdf::Align textAlign_(const QString& align);

// The amount rounded half up, grouped by threes, "-" before a negative one.
QString money_(double amount);
// The payment row's value: method names joined by " + ", or with two or
// more payments each method with its amount, joined by " · ".
QString paymentText_(const ReceiptData& data);

// The receipt's elements in print order (what the page or the flow receives).
QList<pdf::ElementPtr> receiptBody_(const ReceiptData& data, const ReceiptLayout& layout,
                                    const std::optional<QByteArray>& logo, double base, double width);

// The receipt document; no logo and no layout mean those of the current print settings.
pdf::Document receiptDocument_(const pdf::Theme& theme, const ReceiptData& data, const pdf::PageFormat& format,
                               const std::optional<QByteArray>& logo,
                               const std::optional<ReceiptLayout>& layout = std::nullopt);

// The receipt as PDF bytes. Fails with pdf::Error.
QCoro::Task<QByteArray> buildReceiptPdf(ReceiptData data, pdf::PageFormat format, std::optional<QByteArray> logo,
                                        std::optional<ReceiptLayout> layout = std::nullopt);

// ---- Supplier order sheet

struct OrderSheetLine {
    QString name;
    double qty = 0;
    QString unit;  // printed as it is
};

// Rounded half up to two decimals; no decimal part when whole, else the shortest form.
QString orderQty_(double qty);

pdf::Document orderDocument_(const pdf::Theme& theme, const QString& heading, const QList<OrderSheetLine>& lines,
                             const std::optional<Json>& shop, const std::optional<QString>& supplier);

// The order sheet as PDF bytes (A4). Fails with pdf::Error.
QCoro::Task<QByteArray> buildOrderPdf(QString heading, QList<OrderSheetLine> lines, std::optional<Json> shop,
                                      std::optional<QString> supplier);

} // namespace pdf_docs

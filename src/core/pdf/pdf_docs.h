#pragma once
// The PDF documents of printing: the receipt, the supplier order sheet, price
// labels and jewellery tags, and the document theme (DejaVu Sans from the
// asset bundle) they share.

#include "core/json.h"
#include "core/label_item.h"
#include "core/pdf/layout.h"
#include "core/print_settings.h"
#include "core/receipt_data.h"
#include "core/receipt_layout.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace pdf_docs {

// DejaVu Sans under a family of its own (scripts/print-fonts.py): a machine's
// own DejaVu never stands in for it.
inline const QString kRegularFont = QStringLiteral(":/fonts/PrintSans.ttf");
inline const QString kBoldFont = QStringLiteral(":/fonts/PrintSans-Bold.ttf");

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

// ---- Price labels and jewellery tags

// The box decoration of a label cell: a line of that width and colour along its edges.
struct LabelBorder {
    double width = 0;
    QColor color;
    bool operator==(const LabelBorder&) const = default;
};
// The black frame, else the grey cut line, else none.
std::optional<LabelBorder> border_(bool frame, bool cutLine);

// The name, trimmed, shortened to what two lines of that width hold at that
// font size (whole words first, then characters), with "…" when shortened.
QString fitName_(const QString& name, double width, double fontSize);

// The barcode of a price label: maxWidth wide and as high as its column
// leaves it; bars at whole printer dots a module, digits under them when
// asked, the code as plain text when no symbol fits. Lengths in points.
pdf::ElementPtr labelBarcodeWidget(const QString& code, bool showDigits, double preferredWidth,
                                   double fallbackFontSize, double maxWidth);

// One price label, W by H points, text sizes scaled by s. exactSize: printed
// on a label of its own height labelHeightMm (the digits go under 25 mm).
pdf::ElementPtr label_(const LabelItem& item, bool frame, double labelHeightMm, bool exactSize, bool withPrice,
                       double W, double H, double s, bool cutLine = false);
// One jewellery tag, W by H points: fineness, size, weight and insert, the
// QR code of the code (beside the rows when landscape, under them when not)
// and the code.
pdf::ElementPtr goldTag_(const LabelItem& item, bool frame, double W, double H, double s, bool cutLine = false);

// The labels of these settings: a page of the label size each, or cells on A4 sheets.
pdf::Document labelsDocument_(const pdf::Theme& theme, const QList<LabelItem>& items, bool gold, bool withPrice,
                              bool frame, const PrintSettings& settings);

// The labels as PDF bytes, in the current print settings. Fails with pdf::Error.
QCoro::Task<QByteArray> buildLabelsPdf(QList<LabelItem> items, bool gold, bool withPrice, bool frame = false);

} // namespace pdf_docs

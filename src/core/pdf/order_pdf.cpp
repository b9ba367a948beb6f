/*
 * Lays out the supplier order sheet and turns it into PDF bytes. buildOrderPdf waits for the
 * shared theme, then orderDocument_ appends elements to one list from top to bottom, so the order
 * of appending is the order on paper. Captions come from translations through orderWord, shop
 * details from optional JSON through shopText. A missing phone, address or supplier leaves its own
 * line out and the rest of the sheet stands.
 */
#include "core/pdf/pdf_docs.h"

#include "core/i18n.h"

#include <QLocale>

#include <cmath>

namespace pdf_docs {

namespace {

using pdf::ElementPtr;
using pdf::Text;

const QColor kGreyText(97, 97, 97);
const QColor kTableLine(117, 117, 117);
const QColor kHeaderFill(238, 238, 238);

QString orderWord(const char* key) { return i18n::t(QString::fromLatin1(key)); }

ElementPtr orderText(const QString& s, double size, bool bold, pdf::Align align, QColor color = Qt::black) {
    return Text::make(s, Text::Style{size, bold, align, color});
}

// No shop, a value that is no object, a missing key and a value asStr cannot read all give an
// empty string, so callers test only for empty.
QString shopText(const std::optional<Json>& shop, const char* key) {
    if (!shop || !shop->is_object()) return {};
    const auto it = shop->find(key);
    return it == shop->end() ? QString() : json::asStr(*it).value_or(QString());
}

// The line to sign on is an empty box with three of its borders turned off: only the bottom one is
// left, and the height is the room for the signature above it.
ElementPtr signature(const QString& label) {
    pdf::Box::Style blank;
    blank.height = 28;
    blank.border = 0.8;
    blank.borderLeft = blank.borderTop = blank.borderRight = false;
    return pdf::Column::make({pdf::Box::make(nullptr, blank), std::make_shared<pdf::Spacer>(4),
                              orderText(label, 10, false, pdf::Align::Left, kGreyText)});
}

} // namespace

QString orderQty_(double qty) {
    // NaN or infinity would otherwise print as a word in the quantity column.
    if (!std::isfinite(qty)) qty = 0;
    // Adding 0.5 before floor sends halves upwards, also below zero: 1.236 gives 124 / 100 = 1.24,
    // and -0.125 gives -12 / 100 = -0.12.
    const double r = std::floor(qty * 100 + 0.5) / 100;
    // 2.999 rounds to 3 and prints as "3". The 1e15 bound keeps the cast within qint64; larger
    // values take the line below, where 'f' avoids an exponent.
    if (r == std::floor(r) && std::fabs(r) < 1e15) return QString::number(qint64(r));
    return QString::number(r, 'f', QLocale::FloatingPointShortest);
}

pdf::Document orderDocument_(const pdf::Theme& theme, const QString& heading, const QList<OrderSheetLine>& lines,
                             const std::optional<Json>& shop, const std::optional<QString>& supplier) {
    using pdf::Align;
    using pdf::Row;
    pdf::Document doc(theme, orderWord("orderDocTitle"));
    QList<ElementPtr> content;

    QList<ElementPtr> left{orderText(orderWord("orderDocTitle"), 20, true, Align::Left),
                           std::make_shared<pdf::Spacer>(2), orderText(heading, 10, false, Align::Left, kGreyText)};
    // The name is added even when empty, so the right column has at least one element; phone and
    // address follow only when filled.
    QList<ElementPtr> right{orderText(shopText(shop, "name"), 13, true, Align::Right)};
    const QString phone = shopText(shop, "phone");
    const QString address = shopText(shop, "address");
    if (!phone.isEmpty()) right << orderText(phone, 10, false, Align::Right, kGreyText);
    if (!address.isEmpty()) right << orderText(address, 10, false, Align::Right, kGreyText);
    content << Row::make({Row::flex(pdf::Column::make(left)), Row::gap(12), Row::flex(pdf::Column::make(right))});
    content << std::make_shared<pdf::Spacer>(14);

    if (supplier && !supplier->isEmpty()) {
        content << Text::make({pdf::Span{orderWord("orderDocTo") + QStringLiteral(": "), false},
                               pdf::Span{*supplier, true}},
                              Text::Style{12, false, Align::Left});
        content << std::make_shared<pdf::Spacer>(10);
    }

    QList<pdf::Table::Cells> rows;
    // The caption row goes in first, which is what headerRows = 1 below counts on; its three cells
    // match the three column entries in order.
    rows << pdf::Table::Cells{orderText(QStringLiteral("№"), 11, true, Align::Center),
                              orderText(orderWord("orderDocProduct"), 11, true, Align::Left),
                              orderText(orderWord("orderDocQty"), 11, true, Align::Right)};
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const OrderSheetLine& l = lines[i];
        rows << pdf::Table::Cells{orderText(QString::number(i + 1), 11, false, Align::Center),
                                  orderText(l.name, 11, false, Align::Left),
                                  orderText(orderQty_(l.qty) + QLatin1Char(' ') + l.unit, 11, false, Align::Right)};
    }
    pdf::Table::Style table;
    table.columns = {{30, 0}, {0, 1}, {100, 0}};
    table.headerRows = 1;
    table.padding = {6, 5, 6, 5};
    table.line = 0.6;
    table.lineColor = kTableLine;
    table.headerFill = kHeaderFill;
    content << pdf::Table::make(rows, table);
    content << std::make_shared<pdf::Spacer>(10);

    // Counts the lines, not the goods: two lines with quantities 5 and 3 give 2.
    content << Text::make({pdf::Span{orderWord("orderDocTotal") + QStringLiteral(": "), false},
                           pdf::Span{QString::number(lines.size()), true},
                           pdf::Span{QLatin1Char(' ') + orderWord("itemsShort"), false}},
                          Text::Style{12, false, Align::Right});
    content << std::make_shared<pdf::Spacer>(40);
    content << Row::make({Row::flex(signature(orderWord("orderDocFrom"))), Row::gap(40),
                          Row::flex(signature(orderWord("orderDocGot")))});

    doc.addFlow(pdf::PageFormat::a4(pdf::Margins::all(pdf::mm(15))), content);
    return doc;
}

QCoro::Task<QByteArray> buildOrderPdf(QString heading, QList<OrderSheetLine> lines, std::optional<Json> shop,
                                      std::optional<QString> supplier) {
    // The arguments are taken by value, so the coroutine holds its own copies across the wait. A
    // font error from pdfTheme is rethrown at co_await, before any layout starts.
    auto themeTask = pdfTheme();
    const pdf::Theme theme = co_await std::move(themeTask);
    const pdf::Document doc = orderDocument_(theme, heading, lines, shop, supplier);
    co_return doc.save();
}

} // namespace pdf_docs

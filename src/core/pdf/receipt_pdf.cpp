/*
 * Turns one sale into a receipt document. buildReceiptPdf waits for the theme, receiptDocument_
 * fills in whatever logo and layout the caller left out from the print settings, receiptPage_
 * picks the page, base text size and column width, and receiptBody_ makes the elements from the
 * layout's blocks. Text sizes and gaps derive from the base size, so changing it scales the
 * receipt as a whole. The paper setting is looked at before the offered format, which counts only
 * when the setting is neither 58 nor 80.
 */
#include "core/pdf/pdf_docs.h"

#include "core/format.h"
#include "core/i18n.h"
#include "core/payments.h"
#include "core/print_settings.h"
#include "core/receipt_logo.h"
#include "core/units.h"

#include <cmath>

namespace pdf_docs {

namespace {

using pdf::ElementPtr;
using pdf::Text;

QString word(const char* key) { return i18n::t(QString::fromLatin1(key)); }

QString mapText(const std::optional<Json>& map, const char* key) {
    if (!map || !map->is_object()) return {};
    const auto it = map->find(key);
    return it == map->end() ? QString() : json::asStr(*it).value_or(QString());
}

// Decides only where receiptBody_ puts its extra gap, not whether or in which order a block
// prints.
bool isHeader(const QString& id) {
    return id == QLatin1String("logo") || id == QLatin1String("shop") || id == QLatin1String("address") ||
           id == QLatin1String("phone");
}

ElementPtr text(const QString& s, double size, pdf::Align align = pdf::Align::Left) {
    Text::Style style{size, false, align};
    style.keepDigitGroups = true;
    return Text::make(s, style);
}

ElementPtr space(double h) { return std::make_shared<pdf::Spacer>(h); }

// One sold line: name and details at the left, the line's sum at the right.
ElementPtr itemEntry(const ReceiptLine& line, double base, double k) {
    const double nameSize = base * k;
    // Sizes are fractions of a design whose base is 11: with base 9 and k 1 the name is 9 and the
    // details 9 * 10 / 11, about 8.2.
    const double detailSize = base * k * 10 / 11;
    const QString unit = line.unit.value_or(QString());
    // An empty unit counts as pieces; any other is normalised first, because the translation key
    // is built from it.
    const QString unitWord = unit.isEmpty() ? word("pcs") : i18n::t(QStringLiteral("unit_") + units::normalizeUnit(unit));
    QList<ElementPtr> left;
    left << text(line.name, nameSize);
    left << text(units::qtyText(line.qty) + QLatin1Char(' ') + unitWord + QStringLiteral(" × ") + money_(line.price),
                 detailSize);
    if (line.imei && !line.imei->isEmpty()) left << text(QStringLiteral("IMEI ") + *line.imei, detailSize);
    if (line.warrantyUntil && !line.warrantyUntil->isEmpty())
        left << text(word("warrantyUntil") + QStringLiteral(": ") + *line.warrantyUntil, detailSize);
    // The sum is computed here from price and quantity: 1500 at quantity 3 prints 4500. The left
    // column flexes, so long names wrap beside the sum.
    auto row = pdf::Row::make({pdf::Row::flex(pdf::Column::make(left)), pdf::Row::gap(4),
                               pdf::Row::natural(text(money_(line.price * line.qty), nameSize, pdf::Align::Right), 0.5)});
    pdf::Box::Style pad;
    pad.padding = {0, 1.5, 0, 1.5};
    return pdf::Box::make(row, pad);
}

} // namespace

pdf::Align boxAlign_(const QString& align) {
    if (align == QLatin1String("left")) return pdf::Align::Left;
    if (align == QLatin1String("right")) return pdf::Align::Right;
    return pdf::Align::Center;
}

pdf::Align textAlign_(const QString& align) { return boxAlign_(align); }

// NaN and infinity become 0, so an amount always prints as a number.
QString money_(double amount) { return i18n::group(std::isfinite(amount) ? amount : 0); }

QString paymentText_(const ReceiptData& data) {
    const Json& list = data.payments ? *data.payments : json::nullValue();
    // With one payment or none the label alone is enough, since the total row already shows the
    // sum.
    if (!list.is_array() || list.size() <= 1) return payments::payLabel(data.paymentType, list);
    QStringList parts;
    for (const Json& p : list) {
        // An entry that is no object, or lacks a key, still takes its place in the list, with an
        // empty method name and the amount 0.
        const Json& method = p.is_object() && p.contains("method") ? p["method"] : json::nullValue();
        const Json& amount = p.is_object() && p.contains("amount") ? p["amount"] : json::nullValue();
        parts << payments::payMethodName(json::asStr(method).value_or(QString())) + QLatin1Char(' ') +
                     money_(json::asDouble(amount).value_or(0));
    }
    return parts.join(QStringLiteral(" · "));
}

// Label and value share size and weight and differ only in alignment. options.size wins over size,
// which lets the total row stand out while its neighbours keep rowSize.
ElementPtr meta_(const QString& label, const QString& value, double size, MetaOptions options) {
    Text::Style style{options.size.value_or(size), options.bold, pdf::Align::Left};
    style.keepDigitGroups = true;
    Text::Style right = style;
    right.align = pdf::Align::Right;
    auto row = pdf::Row::make({
        pdf::Row::natural(Text::make(label, style), 0.6),
        pdf::Row::gap(4),
        pdf::Row::flex(Text::make(value, right)),
    });
    pdf::Box::Style pad;
    pad.padding = {0, 0.8, 0, 0.8};
    return pdf::Box::make(row, pad);
}

ReceiptPage receiptPage_(int paper, const pdf::PageFormat& format) {
    using pdf::mm;
    // The column is the paper less its side margins: 58 - 5 - 5 = 48 mm here, 80 - 4 - 4 = 72 mm
    // below. The height is unbounded, so the receipt is one page as long as its content.
    if (paper == 58) return {{mm(58), pdf::kUnbounded, {mm(5), mm(2), mm(5), mm(6)}}, 7.6, mm(48), false};
    if (paper == 80) return {{mm(80), pdf::kUnbounded, {mm(4), mm(2), mm(4), mm(6)}}, 9.0, mm(72), false};
    // A length that is not a positive number is no bound at all.
    const bool boundedW = format.boundedWidth() && format.width > 0;
    const bool boundedH = format.boundedHeight() && format.height > 0;
    if (boundedW && boundedH) {
        // On a sheet the column is at most 54 mm: a 210 mm page with 15 mm margins has 180 mm of
        // room and still gets 54, while 40 mm of room gives 40. Margins that use up the whole
        // width also fall back to 54.
        const double room = format.width - format.margins.left - format.margins.right;
        return {format, 8.0, room > 0 ? std::min(room, mm(54)) : mm(54), true};
    }
    // Reached when either side is unbounded. A width of 70 mm gives a 66 mm column and no width
    // gives 58 - 4 = 54; max keeps a page narrower than its margins from a negative column.
    const double width = boundedW ? format.width : mm(58);
    return {{width, pdf::kUnbounded, pdf::Margins::all(mm(2))}, 8.0, std::max(0.0, width - mm(4)), false};
}

// Works in two passes. The first builds the blocks that are shown and have something to print; the
// second adds rules and gaps, which depend on the neighbours that remain after the first.
QList<ElementPtr> receiptBody_(const ReceiptData& data, const ReceiptLayout& layout,
                               const std::optional<QByteArray>& logo, double base, double width) {
    // One unit of the design with base 11, used for gaps: at base 8, 6 * u is about 4.4.
    const double u = base / 11;
    const QString pay = paymentText_(data);
    const bool debt = payments::hasDebtPart(data.paymentType, data.payments ? *data.payments : json::nullValue());
    const QString shopName = mapText(data.shop, "name");
    const QString address = mapText(data.shop, "address");
    const QString phone = mapText(data.shop, "phone");
    const QString card = mapText(data.shop, "card_number");
    const QString seller = mapText(data.seller, "name");
    const QString note = layout.note.trimmed();
    const QString thanks = layout.thanks.trimmed();

    // The pointer refers into layout.blocks, so the layout must stay unchanged until the second
    // pass is over.
    struct Built {
        const ReceiptBlock* block;
        QList<ElementPtr> elements;
    };
    QList<Built> built;
    for (const ReceiptBlock& b : layout.blocks) {
        if (!b.show) continue;
        const double k = b.k();
        const double rowSize = base * k * 10.5 / 11;
        const pdf::Align align = textAlign_(b.align);
        QList<ElementPtr> el;
        const QString& id = b.id;
        if (id == QLatin1String("logo")) {
            // Bytes that are no picture leave the logo out, as no bytes do.
            auto picture = logo ? pdf::Picture::fromBytes(*logo) : nullptr;
            if (!picture) continue;
            pdf::Box::Style s;
            // logoWidth is a percentage of the column: 50 on a 48 mm column gives 24 mm.
            s.width = width * layout.logoWidth / 100.0;
            s.align = boxAlign_(b.align);
            el << pdf::Box::make(picture, s) << space(3 * u);
        } else if (id == QLatin1String("shop")) {
            if (shopName.isEmpty()) continue;
            el << text(shopName, base * k * 15 / 11, align);
        } else if (id == QLatin1String("address")) {
            if (address.isEmpty()) continue;
            el << text(address, base * k * 10 / 11, align);
        } else if (id == QLatin1String("phone")) {
            if (phone.isEmpty()) continue;
            el << text(phone, base * k * 10 / 11, align);
        } else if (id == QLatin1String("meta")) {
            el << meta_(word("receipt") + QStringLiteral(" №") + QString::number(data.id),
                        format::fmtDateTime(data.createdAt), rowSize);
        } else if (id == QLatin1String("seller")) {
            if (seller.isEmpty()) continue;
            el << meta_(word("seller"), seller, rowSize);
        } else if (id == QLatin1String("items")) {
            for (const ReceiptLine& line : data.items) el << itemEntry(line, base, k);
        } else if (id == QLatin1String("totals")) {
            // The total is already net of the discount, so the earlier price is their sum: total
            // 900 and discount 100 print 1000, then -100, then 900.
            if (data.discount > 0) {
                el << meta_(word("bargainWas"), money_(data.total + data.discount), rowSize);
                el << meta_(word("bargainOff"), QStringLiteral("-") + money_(data.discount), rowSize);
            }
            el << space(4 * u);
            el << meta_(word("total"), money_(data.total) + QLatin1Char(' ') + word("currency"), rowSize,
                        {.bold = true, .size = base * k * 14 / 11});
            el << space(3 * u);
            el << meta_(word("paymentLabel"), pay, rowSize);
            if (data.returned > 0)
                el << meta_(word("returned"), QString(QChar(0x2212)) + money_(data.returned), rowSize);
        } else if (id == QLatin1String("customer")) {
            // The customer, and with it the shop's card number, prints only when part of the sale
            // is on debt.
            if (!debt || !data.customer) continue;
            el << meta_(word("customerName"), mapText(data.customer, "name"), rowSize);
            if (!card.isEmpty())
                el << space(3 * u) << text(word("cardNumber") + QStringLiteral(": ") + card, rowSize);
        } else if (id == QLatin1String("note")) {
            if (note.isEmpty()) continue;
            el << space(6 * u) << text(note, rowSize, align);
        } else if (id == QLatin1String("thanks")) {
            // A blank text in the layout falls back to the translated thanks; a blank note, by
            // contrast, drops its block.
            el << space(8 * u) << text(thanks.isEmpty() ? word("receiptThanks") : thanks, rowSize, align);
        } else {
            // An unknown id leaves no trace, not even its rule.
            continue;
        }
        built << Built{&b, el};
    }

    QList<ElementPtr> out;
    for (qsizetype i = 0; i < built.size(); ++i) {
        const ReceiptBlock& b = *built[i].block;
        // The index runs over built blocks, so a rule never opens the receipt, even when the
        // blocks before this one were hidden or empty.
        if (b.line && i > 0) out << std::make_shared<pdf::DashedRule>();
        out << built[i].elements;
        // The header group is set off from the rest once, however its blocks are ordered.
        if (isHeader(b.id) && i + 1 < built.size() && !isHeader(built[i + 1].block->id)) out << space(6 * u);
    }
    return out;
}

pdf::Document receiptDocument_(const pdf::Theme& theme, const ReceiptData& data, const pdf::PageFormat& format,
                               const std::optional<QByteArray>& logo, const std::optional<ReceiptLayout>& layout) {
    // Read once, so layout, logo and paper all come from the same settings.
    const PrintSettings settings = PrintPrefs::current();
    const ReceiptLayout design = layout ? *layout : settings.layout();
    const std::optional<QByteArray> picture = logo ? logo : ReceiptLogo::bytesFor(settings.receiptLogo);
    // The theme is shared and const, so allBold is set on a copy; the order sheet's theme is not
    // affected.
    pdf::Theme bold = theme;
    bold.allBold = true;
    pdf::Document doc(bold, word("receipt") + QStringLiteral(" #") + QString::number(data.id));
    const ReceiptPage page = receiptPage_(settings.receiptPaper, format);
    QList<ElementPtr> body = receiptBody_(data, design, picture, page.base, page.width);
    // Only a format bounded both ways flows over several pages, and it passes the column width
    // along, as the sheet may be wider than the column.
    if (page.flow) doc.addFlow(page.page, std::move(body), page.width);
    else doc.addPage(page.page, std::move(body));
    return doc;
}

// Taken by value, so the data outlives the caller's objects while the theme is awaited. Font
// errors surface at co_await.
QCoro::Task<QByteArray> buildReceiptPdf(ReceiptData data, pdf::PageFormat format, std::optional<QByteArray> logo,
                                        std::optional<ReceiptLayout> layout) {
    auto themeTask = pdfTheme();
    const pdf::Theme theme = co_await std::move(themeTask);
    const pdf::Document doc = receiptDocument_(theme, data, format, logo, layout);
    co_return doc.save();
}

} // namespace pdf_docs

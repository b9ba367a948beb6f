/*
 * Builds the PDF of price labels or jewellery tags as trees of layout elements. buildLabelsPdf
 * reads the print settings, waits for the fonts and passes both to labelsDocument_, which makes
 * one page per label when a label size is set and otherwise a grid on A4 sheets. label_ and
 * goldTag_ build one cell of a given size in points; labelBarcodeWidget draws the bars of a price
 * label on the printer's dot grid. Sizes given in millimetres must pass through mm() before they
 * reach an element.
 */
#include "core/pdf/pdf_docs.h"

#include "core/barcode.h"
#include "core/format.h"
#include "core/i18n.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace pdf_docs {

namespace {

using pdf::ElementPtr;
using pdf::mm;
using pdf::Text;

// One dot of the label printer: 1/8 mm.
constexpr double kLabelDot = pdf::kPtPerMm / 8;
constexpr double kLabelPad = 1.2 * pdf::kPtPerMm;
// Used both between the cells of a sheet row and under each row.
constexpr double kLabelCellGap = 2 * pdf::kPtPerMm;

// Text beyond maxLines ends in an ellipsis instead of growing the label. Digit groups are kept
// together, so a price such as "12 500" does not break at its space.
ElementPtr labelLine(const QString& s, double size, bool bold, int maxLines, pdf::Align align = pdf::Align::Center) {
    Text::Style style{size, bold, align};
    style.maxLines = maxLines;
    style.keepDigitGroups = true;
    return Text::make(s, style);
}

// A text line of a price label keeps off the label's side edges.
ElementPtr labelSidePadded(ElementPtr e) {
    pdf::Box::Style b;
    b.padding = {kLabelPad, 0, kLabelPad, 0};
    return pdf::Box::make(std::move(e), b);
}

// Width and height are both fixed, so the cell does not grow with its content; the column inside
// gets the exact inner height and can hand what is left to its Fill elements.
pdf::Box::Style labelCell(double W, double H, pdf::Margins padding, bool frame, bool cutLine) {
    pdf::Box::Style b;
    b.width = W;
    b.height = H;
    b.padding = padding;
    if (const auto d = border_(frame, cutLine)) {
        b.border = d->width;
        b.borderColor = d->color;
    }
    return b;
}

// A missing value, a blank one and a lone long dash all print as "-", so a tag row never has an
// empty right side.
QString tagValue(const std::optional<QString>& value) {
    const QString t = value ? value->trimmed() : QString();
    return t.isEmpty() || t == QStringLiteral("—") ? QStringLiteral("-") : t;
}

// The first n characters, without cutting a surrogate pair in two.
QString labelLeft(const QString& s, qsizetype n) {
    // If the cut would fall just after the first half of a pair, the whole pair is left out and
    // the result is one unit shorter.
    if (n > 0 && n < s.size() && s[n - 1].isHighSurrogate()) --n;
    return s.left(n);
}

} // namespace

// The frame wins when both are asked for: a cell has one border, either thick black or thin grey.
std::optional<LabelBorder> border_(bool frame, bool cutLine) {
    if (frame) return LabelBorder{0.6, Qt::black};
    if (cutLine) return LabelBorder{0.3, QColor(158, 158, 158)};
    return std::nullopt;
}

// Shortens a name to about two lines, dropping whole words from the end first. A character is
// taken as 0.6 of the font size: 45.6 mm of width with 3 mm text gives 45.6 / 1.8, so 25
// characters a line and a limit of 48. If even the first word with its ellipsis is too long, the
// name is cut to 47 characters plus the ellipsis.
QString fitName_(const QString& name, double width, double fontSize) {
    const QString trimmed = name.trimmed();
    const double per = 0.6 * fontSize;
    const double fits = per > 0 && std::isfinite(width) ? std::floor(width / per) : 4;
    // The clamp comes before the conversion, so that a huge quotient still fits the integer; the
    // lower bound of 4 keeps the limit at 6 or more.
    const qsizetype n = qsizetype(std::clamp(fits, 4.0, 1e6));
    const qsizetype limit = 2 * n - 2;
    if (trimmed.size() <= limit) return trimmed;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QStringList words = trimmed.split(blanks, Qt::SkipEmptyParts);
    const QString ellipsis(QChar(0x2026));
    while (words.size() >= 2) {
        words.removeLast();
        const QString attempt = words.join(QLatin1Char(' ')) + ellipsis;
        if (attempt.size() <= limit) return attempt;
    }
    return labelLeft(trimmed, std::max<qsizetype>(2 * n - 3, 1)) + ellipsis;
}

// Takes widths in points, while pickModuleDots is asked in millimetres. A code without a symbol,
// or one for which no module width is found, is printed as centred text of up to two lines.
ElementPtr labelBarcodeWidget(const QString& code, bool showDigits, double preferredWidth, double fallbackFontSize,
                              double maxWidth) {
    using pdf::Bars;
    using pdf::Fill;
    using pdf::Stack;
    const std::optional<LabelSymbol> symbol = barcode::labelSymbol(code);
    const int dots = symbol ? barcode::pickModuleDots(symbol->totalModules(), preferredWidth / pdf::kPtPerMm,
                                                      maxWidth / pdf::kPtPerMm)
                            : 0;
    if (!symbol || dots == 0) return Fill::make(labelLine(code.trimmed(), fallbackFontSize, false, 2), true);

    // Whole dots from the left edge, so that every bar edge falls on the printer's dot grid.
    const double m = dots * kLabelDot;
    const qint64 totalDots = std::llround(maxWidth / kLabelDot);
    // Half of the dots left over goes to the left side, rounded down to a whole dot. With 384 dots
    // and a symbol of 113 modules at 3 dots, 45 are left and the symbol starts 22 dots in.
    const qint64 sideDots = qint64(std::floor(double(totalDots - qint64(dots) * symbol->totalModules()) / 2));
    const double x0 = double(qint64(dots) * symbol->quiet + sideDots) * kLabelDot;

    const QString& modules = symbol->modules;
    const bool guards = showDigits && symbol->isEan();
    QList<Bars::Bar> bars;
    // Adjacent dark modules become one bar, so no seam can print between them.
    for (qsizetype a = 0; a < modules.size();) {
        if (modules[a] != QLatin1Char('1')) {
            ++a;
            continue;
        }
        qsizetype b = a;
        while (b < modules.size() && modules[b] == QLatin1Char('1')) ++b;
        // In the 95 modules of an EAN-13 these runs are the start, centre and end guards; they
        // reach 5 modules down between the digits.
        const bool guard = guards && (a <= 2 || (a >= 45 && a <= 49) || (a >= 92 && a <= 94));
        // The bar is 0.15 dot narrower than its modules, 0.075 on each side, which keeps its edges
        // inside the dots it should cover.
        bars << Bars::Bar{x0 + double(a) * m + 0.075 * kLabelDot, double(b - a) * m - 0.15 * kLabelDot,
                          guard ? 5 * m : 0};
        a = b;
    }
    auto barArea = Bars::make(bars);
    if (!showDigits) return Fill::make(barArea);

    const double strip = 11 * m;
    QList<Stack::Child> texts;
    if (symbol->isEan()) {
        const double size = 10 * m;
        const double top = strip - 1.08 * size;
        const auto digit = [&](qsizetype i, double x) {
            texts << Stack::Child{labelLine(symbol->text.mid(i, 1), size, false, 1), QPointF(x, top), 7 * m, {}};
        };
        // The first digit stands left of the bars, in the quiet zone. The other twelve are 7
        // modules wide each, under their own bars: the left half starts after the 3 start modules,
        // the right half at module 50, after the centre guard.
        digit(0, x0 - 9 * m);
        for (int j = 0; j < 6; ++j) {
            digit(1 + j, x0 + (7 * j + 3) * m);
            digit(7 + j, x0 + (7 * j + 50) * m);
        }
    } else {
        const double box = double(modules.size()) * m;
        const double chars = std::max<qsizetype>(symbol->text.size(), 1);
        // The text shrinks when it is long for its bars: 20 characters over 120 modules give 120 /
        // 13.2, about 9.1 modules, instead of 10.
        const double size = std::min(10 * m, box / (chars * 0.66));
        // Centred on its box, in a place as wide as the label: letters wider
        // than digits overflow the box a little rather than lose characters.
        const double centre = x0 + box / 2;
        const double place = std::max(box, maxWidth);
        texts << Stack::Child{labelLine(symbol->text, size, false, 1), QPointF(centre - place / 2, strip - 1.08 * size),
                              place, {}};
    }
    return Fill::make(pdf::Column::make({Fill::make(barArea), Stack::make(maxWidth, strip, texts)}));
}

ElementPtr label_(const LabelItem& item, bool frame, double labelHeightMm, bool exactSize, bool withPrice, double W,
                  double H, double s, bool cutLine) {
    const double textSize = 0.1 * H * s;
    QList<ElementPtr> column;
    column << labelSidePadded(labelLine(fitName_(item.name, W - 2 * kLabelPad, textSize), textSize, false, 2));
    const QString size = item.size.value_or(QString()).trimmed();
    if (!size.isEmpty()) column << labelSidePadded(labelLine(size, textSize, true, 1));
    if (withPrice) column << labelSidePadded(labelLine(i18n::fmt(item.price), 0.13 * H * s, true, 1));
    column << std::make_shared<pdf::Spacer>(mm(0.6));
    // Only a label printed at its exact size and lower than 25 mm loses the digits, which leaves
    // their strip to the bars.
    const bool showDigits = !(exactSize && labelHeightMm < 25);
    column << labelBarcodeWidget(item.code, showDigits, W - 2 * kLabelPad, 1.2 * std::max(0.075 * H * s, 5.0), W);
    // The cell has no side padding: texts bring their own, and the bar code may use the full width
    // for its quiet zones.
    return pdf::Box::make(pdf::Column::make(column), labelCell(W, H, {0, kLabelPad, 0, kLabelPad}, frame, cutLine));
}

ElementPtr goldTag_(const LabelItem& item, bool frame, double W, double H, double s, bool cutLine) {
    using pdf::Row;
    const bool landscape = W > 1.1 * H;
    // Text follows the shorter side, but a tall tag counts at most 1.4 times its width: 25 by 42
    // mm gives 35 mm.
    const double e = landscape ? H : std::min(H, 1.4 * W);
    const double f = std::max(0.085 * e * s, 4.5);
    const double g = std::max(0.8 * f, 4.5);
    const bool weighed = item.weight && std::isfinite(*item.weight) && *item.weight != 0;
    // Tags carry these Russian words whatever the interface language.
    const QList<std::pair<QString, QString>> values{
        {QStringLiteral("Проба"), tagValue(item.proba)},
        {QStringLiteral("Размер"), tagValue(item.size)},
        {QStringLiteral("Масса"), weighed ? format::numText(*item.weight) : QStringLiteral("-")},
        {QStringLiteral("Вставка"), tagValue(item.stone)},
    };
    QList<ElementPtr> rows;
    for (const auto& [label, value] : values)
        rows << Row::make({Row::natural(labelLine(label, f, false, 1, pdf::Align::Left)), Row::gap(2),
                           Row::flex(labelLine(value, f, true, 1, pdf::Align::Right))});

    const QString code = item.code.trimmed();
    const auto square = [&](double side) -> ElementPtr {
        // The negated test also refuses a side that is not a number. No square is returned for an
        // empty code or one that cannot be encoded, and the tag then keeps just its code line.
        if (code.isEmpty() || !(side > 8)) return nullptr;
        return pdf::QrSquare::make(code, side, 0.06 * side);
    };
    const ElementPtr codeLine = labelLine(code, g, false, 1);
    const double inner = 2 * kLabelPad;
    QList<ElementPtr> column;
    if (landscape) {
        // The code line's height is taken off first, and the square gets at most 45% of the width
        // so that the four rows stay readable.
        const double side = std::min(H - inner - 1.4 * g, 0.45 * (W - inner));
        QList<Row::Child> top{Row::flex(pdf::Column::make(rows))};
        if (const ElementPtr qr = square(side)) top << Row::gap(2) << Row::fixed(qr, side);
        column << Row::make(top) << codeLine;
    } else {
        // Here the square gets what remains under four rows, about 1.35 f each, and the code line,
        // with 4 points to spare.
        const double side = std::min(W - inner, H - inner - 5.4 * f - 1.4 * g - 4);
        column << rows;
        if (const ElementPtr qr = square(side)) column << pdf::Fill::make(qr, true);
        column << codeLine;
    }
    return pdf::Box::make(pdf::Column::make(column), labelCell(W, H, pdf::Margins::all(kLabelPad), frame, cutLine));
}

pdf::Document labelsDocument_(const pdf::Theme& theme, const QList<LabelItem>& items, bool gold, bool withPrice,
                              bool frame, const PrintSettings& settings) {
    pdf::Document doc(theme, i18n::t(QStringLiteral("printLabel")));
    if (settings.labelW > 0 && settings.labelH > 0) {
        const double W = mm(settings.labelW);
        const double H = mm(settings.labelH);
        const double pageH = mm(settings.labelH + settings.labelGap);
        const double s = settings.labelFont / 100.0;
        const QPointF shift(mm(settings.labelDx), mm(settings.labelDy));
        for (const LabelItem& item : items) {
            ElementPtr e = gold ? goldTag_(item, frame, W, H, s) : label_(item, frame, settings.labelH, true, withPrice, W, H, s);
            // Turned within its own box first; the shift then moves it in page directions.
            if (settings.labelRot == 180) e = pdf::Turned::make(e, 180);
            // The page is higher than the label by the gap, which stays empty below it; whatever
            // the shift moves past the page edge is clipped.
            doc.addPage({W, pageH, {}}, {pdf::Stack::make(W, pageH, {{e, shift, W, H}}, true)});
        }
        return doc;
    }
    const pdf::PageFormat a4 = pdf::PageFormat::a4({mm(5), mm(6), mm(5), mm(6)});
    const double cw = mm(gold ? 25 : 48);
    const double ch = mm(gold ? 42 : 30);
    // The last cell needs no gap after it, hence the gap added to the width: 200 mm with 48 mm
    // cells gives 202 / 50, so 4. The tiny addend saves an exact fit from rounding down.
    const int perRow = std::max(1, int(std::floor((a4.contentWidth() + kLabelCellGap) / (cw + kLabelCellGap) + 1e-9)));
    QList<ElementPtr> rows;
    for (qsizetype i = 0; i < items.size(); i += perRow) {
        QList<pdf::Row::Child> cells;
        for (qsizetype j = i; j < std::min<qsizetype>(i + perRow, items.size()); ++j) {
            if (j > i) cells << pdf::Row::gap(kLabelCellGap);
            cells << pdf::Row::fixed(gold ? goldTag_(items[j], frame, cw, ch, 1, true)
                                          : label_(items[j], frame, 30, false, withPrice, cw, ch, 1, true),
                                     cw);
        }
        // A row and the space under it move to the next sheet together.
        pdf::Box::Style below;
        below.padding.bottom = kLabelCellGap;
        rows << pdf::Box::make(pdf::Row::make(cells), below);
    }
    doc.addFlow(a4, rows);
    return doc;
}

QCoro::Task<QByteArray> buildLabelsPdf(QList<LabelItem> items, bool gold, bool withPrice, bool frame) {
    // Read before the first suspension, so a settings change while the fonts load does not reach
    // this document.
    const PrintSettings settings = PrintPrefs::current();
    auto themeTask = pdfTheme();
    const pdf::Theme theme = co_await std::move(themeTask);
    if (items.isEmpty()) throw pdf::Error("no labels to print");
    const pdf::Document doc = labelsDocument_(theme, items, gold, withPrice, frame, settings);
    co_return doc.save();
}

} // namespace pdf_docs

/*
 * Fits text into a width by trying font sizes from large to small until it goes on one line. If
 * none does, the smallest size is used and the text is either elided or handed to wrapped(). The
 * resulting Fit carries font, lines and a cut flag; linesHeight and draw both work from it with
 * the same line height, so measured and painted text agree.
 */
#include "ui/text_fit.h"

#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace text_fit {

namespace {

// The steps of the type scale a text may take, largest first.
constexpr int kSteps[] = {22, 20, 18, 17, 15, 14, 13, 12, 11};

// Sets cut when text is lost but never clears it, so it must come in false.
QStringList wrapped(const QString& text, const QFont& font, qreal width, int maxLines, bool* cut) {
    const QFontMetricsF fm(font);
    const QString simple = text.simplified();
    // Two lines: split at the space that leaves the longer line shortest.
    if (maxLines == 2) {
        QStringList best;
        qreal bestW = 1e9;
        // At 10 pixels a character and width 100, "one two three" could split into 30 and 90 or
        // into 70 and 50; the second wins, its longer line being 70. If no split fits, the general
        // layout below takes over.
        for (qsizetype at = simple.indexOf(QLatin1Char(' ')); at > 0; at = simple.indexOf(QLatin1Char(' '), at + 1)) {
            const QString a = simple.left(at), b = simple.mid(at + 1);
            const qreal w = std::max(fm.horizontalAdvance(a), fm.horizontalAdvance(b));
            if (w <= width && w < bestW) {
                bestW = w;
                best = {a, b};
            }
        }
        if (!best.isEmpty()) return best;
    }
    QStringList out;
    QTextLayout layout(simple, font);
    QTextOption opt;
    // Words are never broken: one longer than the line is cut on its own line.
    opt.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(opt);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        const bool last = int(out.size()) == maxLines - 1;
        // The last permitted line takes all the remaining text, not just its own words, so the
        // ellipsis appears whenever something is left over.
        const QString part = (last ? simple.mid(line.textStart()) : simple.mid(line.textStart(), line.textLength())).trimmed();
        const QString shown = fm.elidedText(part, Qt::ElideRight, width);
        if (shown != part) *cut = true;
        out << shown;
        if (last) break;
    }
    layout.endLayout();
    return out;
}

} // namespace

Fit fit(const QString& text, qreal width, int size, int weight, int smallest, int maxLines) {
    Fit f;
    width = std::max<qreal>(0, width);
    for (const int step : kSteps) {
        // Size 16 with smallest 12 tries 15, 14, 13 and 12; a size off the scale is not itself
        // tried here.
        if (step > size || step < smallest) continue;
        const QFont font = DsType::font(step, weight);
        if (QFontMetricsF(font).horizontalAdvance(text) <= width) {
            f.font = font;
            f.lines = {text};
            return f;
        }
    }
    // The minimum keeps a text already smaller than the limit from being enlarged: size 10 with
    // smallest 12 stays 10.
    f.font = DsType::font(std::min(size, smallest), weight);
    if (maxLines <= 1) {
        const QString shown = QFontMetricsF(f.font).elidedText(text, Qt::ElideRight, width);
        f.cut = shown != text;
        f.lines = {shown};
        return f;
    }
    f.lines = wrapped(text, f.font, width, maxLines, &f.cut);
    return f;
}

Fit fit(const QString& text, qreal width, const QFont& font, int smallest, int maxLines) {
    Fit f;
    width = std::max<qreal>(0, width);
    // pixelSize() is -1 for a font set in points; the rounded point size is then used as the pixel
    // count.
    const int size = font.pixelSize() > 0 ? font.pixelSize() : int(std::lround(font.pointSizeF()));
    auto at = [&](int step) {
        QFont g = font;
        g.setPixelSize(step);
        // Absolute spacing does not follow the font size, so it is scaled along: 1 pixel at size
        // 20 becomes 0.75 at 15.
        if (font.letterSpacingType() == QFont::AbsoluteSpacing && size > 0)
            g.setLetterSpacing(QFont::AbsoluteSpacing, font.letterSpacing() * step / size);
        return g;
    };
    // The text's own size first (it may be off the scale), then the scale's steps below it.
    std::vector<int> sizes{size};
    for (const int step : kSteps)
        if (step < size && step >= smallest) sizes.push_back(step);
    for (const int s : sizes) {
        const QFont g = at(s);
        if (QFontMetricsF(g).horizontalAdvance(text) <= width) {
            f.font = g;
            f.lines = {text};
            return f;
        }
    }
    f.font = at(std::min(size, smallest));
    if (maxLines <= 1) {
        const QString shown = QFontMetricsF(f.font).elidedText(text, Qt::ElideRight, width);
        f.cut = shown != text;
        f.lines = {shown};
        return f;
    }
    f.lines = wrapped(text, f.font, width, maxLines, &f.cut);
    return f;
}

qreal linesHeight(const Fit& f) { return QFontMetricsF(f.font).height() * std::max<qsizetype>(1, f.lines.size()); }

void draw(QPainter& p, const QRectF& box, const Fit& f, Qt::Alignment align) {
    p.setFont(f.font);
    const qreal lh = QFontMetricsF(f.font).height();
    const qreal h = lh * f.lines.size();
    qreal y = box.top();
    // Two lines of 20 in a box 60 high start 10 below its top; in a box 30 high they start 5 above
    // it, overflowing evenly.
    if (align & Qt::AlignVCenter) y = box.top() + (box.height() - h) / 2;
    else if (align & Qt::AlignBottom) y = box.bottom() - h;
    for (const QString& line : f.lines) {
        p.drawText(QRectF(box.left(), y, box.width(), lh), (align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter, line);
        y += lh;
    }
}

// Scales both fonts by one factor to keep their proportion: natural 200 in width 150 gives 0.75,
// so 40 and 16 pixels become 30 and 12. The factor never drops below floor, so the result can
// still be wider than width. Both fonts must be sized in pixels.
qreal shrinkToWidth(QFont& figure, QFont& unit, qreal natural, qreal width, qreal floor) {
    if (natural <= width || natural <= 0) return 1.0;
    const qreal k = std::max(width / natural, floor);
    figure.setPixelSize(std::max(1, int(figure.pixelSize() * k)));
    unit.setPixelSize(std::max(1, int(unit.pixelSize() * k)));
    return k;
}

} // namespace text_fit

/*
 * Turns a failed view construction into a visible card. guardedBuild runs the builder and, on an
 * exception or a null result, logs the reason and returns an ErrorCard holding its first line. The
 * card breaks its text in lines(), which both the height calculation and the painting use, so the
 * height asked for matches what is drawn.
 */
#include "app/error_card.h"

#include "core/error_log.h"

#include <QDebug>
#include <QPainter>
#include <QTextLayout>

namespace app {
namespace {
constexpr int kPad = 12;
constexpr int kMaxLines = 4;
const QColor kFill = QColor::fromRgba(0x22FF4D4F);
const QColor kInk = QColor::fromRgba(0xFFFF8A8A);

QFont cardFont(const QFont& base) {
    QFont f = base;
    f.setPixelSize(13);
    return f;
}
} // namespace

ErrorCard::ErrorCard(const QString& error, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("errorCard"));
    text_ = QStringLiteral("Xato: ") + error.section(QLatin1Char('\n'), 0, 0);
    setFont(cardFont(font()));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

// Wraps the text into the width left between the paddings, taken as at least one pixel so that a
// very narrow card still lays out.
QStringList ErrorCard::lines(int width) const {
    const int w = qMax(1, width - 2 * kPad);
    const QFontMetrics fm(font());
    QStringList out;
    QTextLayout layout(text_, font());
    QTextOption opt;
    // Long tokens (paths, addresses) wrap too, so the four lines hold.
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opt);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(w);
        // With three lines out, the fourth takes all the remaining text and is shortened to fit.
        // If the rest fits, it stays whole.
        if (out.size() == kMaxLines - 1) {
            out.append(fm.elidedText(text_.mid(line.textStart()), Qt::ElideRight, w));
            break;
        }
        out.append(text_.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return out;
}

// At width 320 the text gets 296 pixels. Two lines then need 24 pixels of padding plus two line
// spacings.
int ErrorCard::heightForWidth(int width) const {
    return 2 * kPad + int(lines(width).size()) * QFontMetrics(font()).lineSpacing();
}
QSize ErrorCard::sizeHint() const { return {320, heightForWidth(320)}; }
QSize ErrorCard::minimumSizeHint() const { return {2 * kPad + 40, 2 * kPad + QFontMetrics(font()).lineSpacing()}; }

void ErrorCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kFill);
    p.setPen(kInk);
    p.setFont(font());
    const QFontMetrics fm(font());
    // drawText takes the baseline, not the top of the line, hence the ascent.
    int y = kPad + fm.ascent();
    for (const QString& line : lines(width())) {
        p.drawText(kPad, y, line);
        y += fm.lineSpacing();
    }
}

// The result is never null, and an ErrorCard comes back without a parent, so the caller must place
// it. A builder that returns null is handled like one that throws.
QWidget* guardedBuild(const std::function<QWidget*()>& build) {
    QString error;
    try {
        if (QWidget* w = build()) return w;
        error = QStringLiteral("empty view");
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("unknown error");
    }
    api::errorLog(QStringLiteral("FRAMEWORK ") + error + QStringLiteral("\nnull"));
    qWarning().noquote() << "view construction failed:" << error;
    return new ErrorCard(error);
}

} // namespace app

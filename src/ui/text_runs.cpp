/*
 * Draws several text pieces, each with its own font and colour, as one line on a shared baseline.
 * A change of runs, alignment or scaling schedules a repaint, and paintEvent works the layout out
 * afresh from the current width. It takes the factor from scaleAt, measures the shrunk fonts to
 * find baseline and start, then draws left to right until the room is used up.
 */
#include "ui/text_runs.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

QFont scaled(QFont f, qreal k) {
    if (k >= 1) return f;
    // A font sized in points reports a pixel size of -1, so the unit in use picks the branch.
    // Pixel sizes round down: 15 px at 0.5 becomes 7.
    if (f.pixelSize() > 0)
        f.setPixelSize(std::max(1, int(std::floor(f.pixelSize() * k))));
    else if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * k);
    return f;
}

} // namespace

TextRuns::TextRuns(QList<TextRun> runs, QWidget* parent) : QWidget(parent), runs_(std::move(runs)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TextRuns::setRuns(QList<TextRun> runs) {
    runs_ = std::move(runs);
    updateGeometry();
    update();
}

QString TextRuns::text() const {
    QString s;
    for (const TextRun& r : runs_) s += r.text;
    return s;
}

void TextRuns::setScaleToFit(bool on) {
    scale_ = on;
    update();
}

void TextRuns::setAlignment(Qt::Alignment a) {
    align_ = a;
    update();
}

qreal TextRuns::naturalWidth() const {
    qreal w = 0;
    for (const TextRun& r : runs_) w += QFontMetricsF(r.font).horizontalAdvance(r.text);
    return w;
}

qreal TextRuns::scaleAt(int width) const {
    if (!scale_) return 1;
    const qreal n = naturalWidth();
    if (n <= width || n <= 0) return 1;
    // A natural width of 300 in 150 gives 0.5; 1000 in 150 would give 0.15 but stays at 0.4, so
    // the ellipsis still takes the rest.
    return std::max(0.4, width / n);
}

QSize TextRuns::sizeHint() const {
    qreal h = 0;
    for (const TextRun& r : runs_) h = std::max(h, QFontMetricsF(r.font).height());
    return QSize(int(std::ceil(naturalWidth())), int(std::ceil(h)));
}

QSize TextRuns::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

void TextRuns::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const qreal k = scaleAt(width());
    // One baseline for every run: the tallest ascent sits at the top, the line
    // as a whole at the bottom of the box (a scaled line keeps the baseline).
    qreal ascent = 0, descent = 0, total = 0;
    QList<QFont> fonts;
    for (const TextRun& r : runs_) {
        const QFont f = scaled(r.font, k);
        fonts << f;
        const QFontMetricsF m(f);
        ascent = std::max(ascent, m.ascent());
        descent = std::max(descent, m.descent());
        total += m.horizontalAdvance(r.text);
    }
    // Height 40, ascent 15 and descent 5 give 40 - 5 - 10 = 25. In a box lower than the line the
    // spare term is 0, so the top is clipped and not the descenders.
    const qreal base = height() - descent - std::max<qreal>(0, (height() - ascent - descent) / 2);
    qreal x = 0;
    if (total < width()) {
        if (align_ & Qt::AlignRight) x = width() - total;
        else if (align_ & Qt::AlignHCenter) x = (width() - total) / 2;
    }
    const qreal room = width();
    for (int i = 0; i < runs_.size(); ++i) {
        const QFontMetricsF m(fonts[i]);
        QString t = runs_[i].text;
        const qreal left = room - x;
        if (left <= 0) break;
        const qreal w = m.horizontalAdvance(t);
        const bool cut = w > left;
        if (cut) t = m.elidedText(t, Qt::ElideRight, left);
        p.setFont(fonts[i]);
        p.setPen(runs_[i].color);
        p.drawText(QPointF(x, base), t);
        if (cut) break;
        x += w;
    }
}

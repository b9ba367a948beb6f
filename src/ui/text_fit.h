#pragma once
// Fitting a short text (a button's label, a tab, a name) into the room it has:
// the next smaller step of the type scale first, then a second line, and an
// ellipsis only when even that cannot hold it.

#include <QFont>
#include <QRectF>
#include <QStringList>

class QPainter;

namespace text_fit {

struct Fit {
    QFont font;
    QStringList lines;
    bool cut = false;  // part of the text is left out
    QString shown() const { return lines.join(QLatin1Char(' ')); }
};

// `size` is the text's own size; it may step down to `smallest`, then wrap to at most maxLines lines.
Fit fit(const QString& text, qreal width, int size, int weight, int smallest = 13, int maxLines = 2);

// The same rule for a text in its own font (another family, its own spacing):
// the font's pixel size steps down the type scale to `smallest`, its letter
// spacing scaled with it.
Fit fit(const QString& text, qreal width, const QFont& font, int smallest, int maxLines = 1);

// The lines centred on each other inside box, as align places the block.
void draw(QPainter& p, const QRectF& box, const Fit& f, Qt::Alignment align = Qt::AlignCenter);

// The height maxLines lines of a fit take.
qreal linesHeight(const Fit& f);
// A big figure and its unit shrunk together, by the share of width over natural
// (never below floor of their size), so the figure is never cut; gives the factor (1: unchanged).
qreal shrinkToWidth(QFont& figure, QFont& unit, qreal natural, qreal width, qreal floor = 0.35);

} // namespace text_fit

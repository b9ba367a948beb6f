#pragma once
// The generated picture of a catalog product without a photo: a rounded tile
// in a colour picked from the brand (or the name's first word) and a
// pictogram picked from the name, the section and the units. The same inputs
// always give the same tile.

#include "ui/glyph.h"

#include <QColor>
#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>

class QPainter;

namespace product_art {

struct ArtRule {
    QRegularExpression re;
    QString shape;
};

// Case-insensitive for Latin and Cyrillic letters; "^" only at the start of the text.
QRegularExpression _re(const QString& pattern);
// The two ordered tables, compiled once per process.
const QList<ArtRule>& _byWord();
const QList<ArtRule>& _byCategory();

// The first word-table match in the name, then the section table, then the units.
QString shapeFor(const std::optional<QString>& category, const QString& name, const QString& unit,
                 const std::optional<QString>& volumeUnit);

// The key the colour is taken from: the brand, else the name's first word, else "?".
QString colorKey(const std::optional<QString>& brand, const QString& name);
// h = h * 31 + c over the UTF-16 code units of the lower-cased key, in 32 bits.
uint32_t keyHash(const QString& key);
// The pair (light, dark) at keyHash % 12.
QPair<QColor, QColor> artColors(const std::optional<QString>& brand, const QString& name);
// The 12 pairs, in index order.
const QList<QPair<QColor, QColor>>& pairs();

// Every shape name, generic last.
QStringList shapes();
// The pictogram of a shape; an unknown name draws as generic.
GlyphIcon pictogram(const QString& shape);

// The tile in a square box.
void paint(QPainter& p, const QRectF& box, const QString& shape, const QPair<QColor, QColor>& colors);

} // namespace product_art

class ProductArt : public QWidget {
    Q_OBJECT
public:
    ProductArt(const QString& name, const std::optional<QString>& brand, const QString& unit,
               const std::optional<QString>& volumeUnit, const std::optional<QString>& category, qreal size,
               QWidget* parent = nullptr);
    QString shape() const { return shape_; }
    QPair<QColor, QColor> colors() const { return colors_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString shape_;
    QPair<QColor, QColor> colors_;
    qreal size_;
};

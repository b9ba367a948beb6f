#pragma once
// Icons named by short glyph names ("house", "cart", "warning"), so that
// tables of the program and server data can carry an icon as text. The icons
// come from the bundled Material icon fonts (plain, outlined and rounded).

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QPainter;

enum class GlyphStyle { Plain, Outlined, Round };

// One icon of the icon fonts: its code point and the style (font) it is drawn in.
struct GlyphIcon {
    char16_t code = 0;
    GlyphStyle style = GlyphStyle::Round;

    QChar ch() const { return QChar(code); }
    QString family() const;
    bool operator==(const GlyphIcon& o) const { return code == o.code && style == o.style; }
    bool operator!=(const GlyphIcon& o) const { return !(*this == o); }
};

namespace glyph {

// The icon of a glyph name; an unknown or absent name gives defaultIcon().
GlyphIcon glyphIcon(const QString& name);
GlyphIcon glyphIcon(const std::optional<QString>& name);
// The storage box, rounded.
GlyphIcon defaultIcon();
// Whether the name is one of the table's.
bool known(const QString& name);
// The glyph's own AppIcon colour, when it has one.
std::optional<QString> defaultColor(const QString& name);
// Every name of the table, in table order.
QStringList names();

// theme::namedColor of the name, or the fallback when that gives nothing.
QColor toneColor(const std::optional<QString>& name, const QColor& fallback);

// A few icons that the design system uses by code rather than by glyph name.
namespace icons {
inline constexpr GlyphIcon infoOutline{0xE88F, GlyphStyle::Round};
inline constexpr GlyphIcon check{0xE5CA, GlyphStyle::Round};
inline constexpr GlyphIcon priorityHigh{0xE645, GlyphStyle::Round};
inline constexpr GlyphIcon close{0xE5CD, GlyphStyle::Round};
inline constexpr GlyphIcon warningAmber{0xF083, GlyphStyle::Round};
} // namespace icons

// The icon font of a style at a pixel size (the bundled fonts are registered first).
QFont iconFont(GlyphStyle style, qreal px);
// Draws the icon centred in the box.
void paintIcon(QPainter& p, const QRectF& box, const GlyphIcon& icon, qreal size, const QColor& color);

} // namespace glyph

// A glyph's icon at a size in a colour.
class Glyph : public QWidget {
    Q_OBJECT
public:
    Glyph(const QString& name, qreal size, const QColor& color, QWidget* parent = nullptr);
    Glyph(const GlyphIcon& icon, qreal size, const QColor& color, QWidget* parent = nullptr);
    GlyphIcon icon() const { return icon_; }
    qreal iconSize() const { return size_; }
    QColor color() const { return color_; }
    void setColor(const QColor& c);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    GlyphIcon icon_;
    qreal size_;
    QColor color_;
};

// A glyph on a tinted square in a colour of the named palette.
class AppIcon : public QWidget {
    Q_OBJECT
public:
    AppIcon(const QString& glyph, std::optional<QString> color, qreal size, QWidget* parent = nullptr);
    GlyphIcon icon() const { return glyph::glyphIcon(glyph_); }
    // The palette name in force: the given one when it is a palette name, else
    // the glyph's own, else "blue".
    QString colorName() const;
    // The icon colour for the tokens in force (lighter on dark, base on light).
    QColor iconColor() const;
    // The square's fill: the icon colour at 16 % (dark) or 12 % (light).
    QColor fillColor() const;
    qreal iconSize() const { return size_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString glyph_;
    std::optional<QString> color_;
    qreal size_;
};

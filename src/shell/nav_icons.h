#pragma once
// The shell's six main navigation glyphs, drawn by hand as thin line drawings
// on a 24-unit grid, and the icon function that picks them or the design
// system's glyph icons.

#include <QColor>
#include <QPainterPath>
#include <QSizeF>
#include <QString>
#include <QWidget>

class QPainter;

class NavIconPainter {
public:
    NavIconPainter(QString glyph, QColor color, double strokeWidth = 1.9)
        : glyph_(std::move(glyph)), color_(std::move(color)), stroke_(strokeWidth) {}
    const QString& glyph() const { return glyph_; }
    const QColor& color() const { return color_; }
    double strokeWidth() const { return stroke_; }

    // Draws the glyph into a box of the size, each axis scaled on its own.
    void paint(QPainter& p, const QSizeF& size) const;
    bool shouldRepaint(const NavIconPainter& old) const {
        return old.glyph_ != glyph_ || old.color_.rgba() != color_.rgba();
    }
    // The names drawn by hand; any other name draws a circle.
    static bool draws(const QString& glyph);
    // The strokes of a glyph on the 24-unit grid.
    static QPainterPath pathOf(const QString& glyph);

private:
    QString glyph_;
    QColor color_;
    double stroke_;
};

// A box painted by one NavIconPainter; repaints only when the painter says so.
class NavIcon : public QWidget {
    Q_OBJECT
public:
    NavIcon(const NavIconPainter& painter, QSize size, QWidget* parent = nullptr);
    const NavIconPainter& painter() const { return painter_; }
    void setPainter(const NavIconPainter& painter);
    void setColor(const QColor& c) { setPainter(NavIconPainter(painter_.glyph(), c, painter_.strokeWidth())); }
    // Repaints asked for since creation (tests).
    int repaintsAsked() const { return asked_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    NavIconPainter painter_;
    int asked_ = 0;
};

namespace app_shell {
// The six hand-drawn names as a square box of the size; every other name as the
// design system's glyph icon at that size and colour.
QWidget* navIcon(const QString& glyph, const QColor& color, qreal size = 24, QWidget* parent = nullptr);
} // namespace app_shell

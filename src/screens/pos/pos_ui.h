#pragma once
// The POS desk's own drawing and entry kit: the icon path language on a
// 24 x 24 grid, the painters of icons, product art and the product mark, the
// dashed outlines, the desk's card and text style, the keypad editing rule,
// the long date line and two shared animation constants.

#include "ui/anim/glow.h"
#include "ui/anim/kf.h"
#include "ui/theme.h"

#include <QColor>
#include <QBoxLayout>
#include <QDate>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <utility>

namespace pos_ui {

// One item text: "rect:x,y,w,h[,r]", "circle:cx,cy,r" or path data. A
// malformed item gives the path built up to where it breaks. Never cached.
QPainterPath posPath(const QString& item);

// The process-wide cache behind the painters: parsed on first use, kept for
// the life of the process.
const QPainterPath& cachedPath(const QString& item);
// How many texts the cache has parsed so far (tests: a shared item parses once).
int pathCacheParses();

// An icon: its item texts, stroked alike. The painters tell one list from
// another by its shared data, so a view keeps the constant it was given.
using Icon = QStringList;
// A product art shape: the body and the detail, both filled.
struct ArtShape {
    QString body, detail;
};

namespace icons {
extern const Icon plus, minus, check, scanFrame, box, warning, search, shop, arrowRight, back, close, backspace,
    microphone, tag, percent, lock, cash, card, debtNote, printer, send, returnIcon, clock, kassa, customerDisplay,
    receipt, phone, person, link, scales, camera;
} // namespace icons

namespace art {
extern const ArtShape bottle, bread, box, sack, can, fruit;
} // namespace art

// Whether two icon lists are the same list (not merely equal texts).
bool sameList(const Icon& a, const Icon& b);

class IconPainter {
public:
    IconPainter(Icon items, QColor color, qreal stroke = 2) : items_(std::move(items)), color_(color), stroke_(stroke) {}
    void paint(QPainter& p, const QSizeF& box) const;
    bool shouldRepaint(const IconPainter& old) const;
    const Icon& items() const { return items_; }

private:
    Icon items_;
    QColor color_;
    qreal stroke_;
};

class ArtPainter {
public:
    ArtPainter(const ArtShape& shape, QColor body, QColor detail) : shape_(&shape), body_(body), detail_(detail) {}
    void paint(QPainter& p, const QSizeF& box) const;
    bool shouldRepaint(const ArtPainter& old) const;

private:
    const ArtShape* shape_;
    QColor body_, detail_;
};

// The product mark: its design box fills the width and sits centred vertically.
class LogoPainter {
public:
    static constexpr qreal kDesignW = 1180, kDesignH = 690, kDesignX = 40, kDesignY = 275, kStroke = 88;
    static QColor green() { return QColor::fromRgba(0xFF12B24A); }
    static QColor blue() { return QColor::fromRgba(0xFF3D6BFF); }
    void paint(QPainter& p, const QSizeF& box) const;
    bool shouldRepaint(const LogoPainter&) const { return false; }
    // The design strokes, built once.
    static const QList<QPainterPath>& greenStrokes();
    static const QPainterPath& blueStroke();
};

// Stretches of `dash` every `step` along a rounded outline, measured along it.
QList<QPainterPath> dashStretches(const QPainterPath& outline, qreal dash, qreal step);

// The voice screen's typing-box frame: the whole box, radius 16, 5 every 9.
class Dashed {
public:
    explicit Dashed(QColor color) : color_(color) {}
    void paint(QPainter& p, const QSizeF& box) const;
    bool shouldRepaint(const Dashed& old) const { return old.color_ != color_; }

private:
    QColor color_;
};

// A box painted by one painter; it repaints only when a new painter says so.
template <class Painter>
class PaintBox : public QWidget {
public:
    PaintBox(Painter painter, QSize size, QWidget* parent = nullptr) : QWidget(parent), painter_(std::move(painter)) {
        setFixedSize(size);
        setAttribute(Qt::WA_TranslucentBackground);
    }
    void setPainter(Painter next) {
        const bool repaint = next.shouldRepaint(painter_);
        painter_ = std::move(next);
        if (repaint) update();
    }
    const Painter& painter() const { return painter_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        painter_.paint(p, QSizeF(size()));
    }

private:
    Painter painter_;
};

struct PosBorder {
    QColor color;
    qreal width = 1;
};

// The desk's card look.
struct PosCardStyle {
    QColor color;
    std::optional<PosBorder> border;
    qreal radius = 24;
    DsShadows shadows;
    // Shadows under the box, the fill and the border inside it.
    void paint(QPainter& p, const QRectF& box) const;
};

struct PosCardOpts {
    std::optional<PosBorder> border = std::nullopt;
    bool floating = false;
    qreal r = 24;
};
PosCardStyle posCard(const AppTokens& t, const PosCardOpts& o);
inline PosCardStyle posCard(const AppTokens& t) { return posCard(t, PosCardOpts{}); }

struct PosTextOpts {
    int weight = 400;
    std::optional<qreal> height = std::nullopt;
};
DsTextStyle posText(const QColor& color, qreal size, const PosTextOpts& o);
inline DsTextStyle posText(const QColor& color, qreal size) { return posText(color, size, PosTextOpts{}); }

struct PosKeyOpts {
    int max = 9;
    bool keepZeros = false;
};
// The entry text after one keypad key: "del", "×", a digit, "00" or "000".
QString posKeyApply(const QString& current, const QString& key, const PosKeyOpts& o);
inline QString posKeyApply(const QString& current, const QString& key) { return posKeyApply(current, key, PosKeyOpts{}); }

// "Dushanba, 1-yanvar" / "Понедельник, 1 января" in the current language.
QString posLongDate(const QDate& date);

// A row or a column laid out in host with the margins and the gap.
QHBoxLayout* posRow(QWidget* host, const QMargins& m = {}, int spacing = 0);
QVBoxLayout* posColumn(QWidget* host, const QMargins& m = {}, int spacing = 0);

// A rounded box filled, with a border drawn inside it when a width is given.
void posFill(QPainter& p, const QRectF& r, qreal radius, const QColor& fill, const QColor& border = {},
             qreal borderWidth = 0);

} // namespace pos_ui

// A dashed rounded outline around its child (the new-cart tile).
class PosDashedBorder : public QWidget {
    Q_OBJECT
public:
    PosDashedBorder(QColor color, QWidget* child, qreal radius = 16, qreal stroke = 1.5, QWidget* parent = nullptr);
    void setColor(const QColor& c);
    QColor color() const { return color_; }
    // The inset outline and its stretches for a box of this size.
    static QList<QPainterPath> stretchesFor(const QSizeF& box, qreal radius, qreal stroke);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor color_;
    qreal radius_, stroke_;
};

namespace PosKfs {
// Opacity 1 -> 0.4 -> 1 about the centre, easeInOut.
KfSpec pBlink(std::chrono::milliseconds period);
} // namespace PosKfs

namespace PosGlows {
// The green ping around the branch dialog's "here" badge.
const GlowSpec& fHere();
} // namespace PosGlows

#pragma once
// The small painters of the animated decorations and the pieces every
// decoration view is made of: a layer painted over a child, a halo painted
// around (and beyond) a host from its parent, a one-shot ticker on the shared
// animation clock, and a clip to the left part of a widget.
//
// A painter is a value: views keep the last one and repaint only when the new
// one differs from it.

#include "ui/anim/anim.h"

#include <QColor>
#include <QGraphicsEffect>
#include <QImage>
#include <QList>
#include <QPair>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QPainter;

namespace decor {

// The rectangle rounded with the radius, or a stadium (radius half the shorter side) without one.
QPainterPath roundedShape(const QRectF& r, std::optional<double> radius);
// The box grown by `by` on every side, its corner radius grown too (never below 0).
QPainterPath grownShape(const QRectF& box, std::optional<double> radius, double by);

// Fills the path in the colour, blurred by a gaussian of the given sigma (none at 0).
// With `within`, only that area is worked out (the caller clips to it).
// With a cut, only what lies outside (or inside) that shape is kept.
struct Cut {
    const QPainterPath* shape = nullptr;
    bool keepInside = false;
};
void fillBlurred(QPainter& p, const QPainterPath& path, const QColor& color, double sigma,
                 std::optional<QRectF> within = std::nullopt, Cut cut = {});
// The picture fillBlurred paints, kept to be drawn again: `image` covers the
// rectangle at topLeft, `factor` times its own size.
struct Blurred {
    QImage image;
    QPoint topLeft;
    int factor = 1;
    void draw(QPainter& p) const;
    // The picture at its drawn size (factor 1), as draw() would show it.
    void unscale();
    qsizetype bytes() const { return image.sizeInBytes(); }
};
Blurred blurred(const QPainterPath& path, const QColor& color, double sigma, std::optional<QRectF> within = std::nullopt,
                Cut cut = {});
// The path filled (antialiased) into a picture placed on whole pixels, as a
// fill at a whole-pixel position draws it.
Blurred sharpPicture(const QPainterPath& path, const QColor& color);
// Blurs an alpha mask of w x h bytes in place (three box passes approximating a gaussian).
void blurAlpha(uchar* alpha, int w, int h, double sigma);

// Blurred pictures kept to be drawn again, shared by every decoration (the
// glows' masks among them), the least recently used dropped beyond the
// budget. A key says what a picture shows: lengths in 1/64 pixels, the sigma
// as its step. Pictures are kept in their colour at full alpha and drawn
// with the alpha as opacity, so one picture serves every alpha of a loop.
struct KeptKey {
    int kind = 0;  // which painter made it: each its own number
    qint64 a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
    int sigmaStep = 0;
    bool flag = false;
    QRgb rgb = 0;
    bool operator==(const KeptKey&) const = default;
};
namespace kept {
constexpr qsizetype kBudgetBytes = 24 * 1024 * 1024;
qint64 sixtyFourths(double v);
// Steps of 1/32 in the logarithm: a sigma moves by at most 1.6 %, below one
// level of 255 in a blurred edge. 0 for no blur.
int sigmaStepOf(double sigma);
double sigmaOfStep(int step);
// An eighth of a pixel, too small to see in a blurred edge.
double eighthStep(double v);
// Everything blurred() (without a cut) takes from a sigma, as one number: two
// sigmas of one signature give the same picture.
qint64 blurSignature(double sigma);
// Draws the picture kept under key at p's origin, with p's opacity times
// alpha; make() works it out (in the key's colour at full alpha) when it is not kept.
void draw(QPainter& p, const KeptKey& key, double alpha, const std::function<Blurred()>& make);
// Whether p draws on whole device pixels (a translation by whole pixels): a
// sharp picture blitted there shows exactly what drawing the shape would.
bool onWholePixels(const QPainter& p);
qsizetype bytes();
int count();
// Pictures worked out since the start (or the last clear), per key kind and
// in all: a figure still growing while nothing changes on screen means frames
// blur anew.
qint64 made(int kind = -1);
QList<QPair<int, qint64>> madeByKind();
void clear();
} // namespace kept

// The sigma of a box shadow's blur radius (as style sheets convert it).
inline double sigmaOfRadius(double blur) { return blur > 0 ? 0.57735 * blur + 0.5 : 0.0; }

// A light band: a horizontal gradient colour(0) -> colour -> colour(0).
struct BandPainter {
    double x = 0;
    double width = 0;
    double skew = 0;  // radians, along x about the horizontal middle line
    QColor color;
    void paint(QPainter& p, const QSizeF& size) const;
    bool operator==(const BandPainter&) const = default;
};

// A filled shape of the box grown by `growth`, rounded or oval, optionally blurred.
struct RingPainter {
    double growth = 0;
    QColor color;
    std::optional<double> radius;
    double blur = 0;  // converted to a sigma of 0.57735 * blur + 0.5
    // A blurred ring is drawn from a kept picture; off, it is worked out anew.
    bool cached = true;
    void paint(QPainter& p, const QSizeF& size) const;
    bool operator==(const RingPainter&) const = default;
};

// A 1-pixel outline along the rounded box shrunk by half a pixel.
struct OutlinePainter {
    double radius = 0;
    QColor color;
    void paint(QPainter& p, const QSizeF& size) const;
    bool operator==(const OutlinePainter&) const = default;
};

using PathFn = std::function<QPainterPath(const QSizeF& size)>;

// Strokes the leading part of a path with round caps and joins.
struct DrawPathPainter {
    PathFn path;
    double progress = 1;
    QColor color;
    double stroke = 2;
    void paint(QPainter& p, const QSizeF& size) const;
    // The path function is not compared.
    bool operator==(const DrawPathPainter& o) const {
        return progress == o.progress && color == o.color && stroke == o.stroke;
    }
};

// The check mark used by the drawing decorations.
QPainterPath checkPath(const QSizeF& size);

// The clip of the left part of a box.
QRectF fracClip(double fraction, const QSizeF& size);

// A ring track with an arc from the top, clockwise, through progress x 360 degrees.
struct ArcPainter {
    double progress = 0;
    double stroke = 4;
    QColor arc, track;
    void paint(QPainter& p, const QSizeF& size) const;
    bool operator==(const ArcPainter&) const = default;
};

// A dashed circle: dashes and gaps each about 3 pixels of the circumference.
struct DashedRingPainter {
    QColor color;
    double stroke = 1;
    static int dashCount(const QSizeF& size);
    static double radiusFor(const QSizeF& size);
    void paint(QPainter& p, const QSizeF& size) const;
    bool operator==(const DashedRingPainter&) const = default;
};

// The large check mark of the sale-done view, drawn in a 100 x 100 square.
struct CheckPainter {
    double progress = 1;
    QColor stroke, fill;
    bool ring = true;
    // Each contour cut to its own leading fraction.
    static QPainterPath part(const QPainterPath& path, double progress);
    void paint(QPainter& p, const QSizeF& size) const;
    bool operator==(const CheckPainter&) const = default;
};

// The painter comes clipped to the rows being painted: a function that clips
// further intersects with that clip rather than replacing it.
using PaintFn = std::function<void(QPainter& p, const QSizeF& hostSize)>;

// A layer that fills its parent and paints over its siblings; it never takes input.
class PaintLayer : public QWidget {
    Q_OBJECT
public:
    explicit PaintLayer(QWidget* parent, PaintFn fn);
    void setPaint(PaintFn fn) { fn_ = std::move(fn); }

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    PaintFn fn_;
};

// The margins a widget leaves around what it draws (the room of its own
// shadow), as a QMargins property: a glow around it follows the drawn body.
inline constexpr char kBodyMarginsProperty[] = "zmBodyMargins";
QMargins bodyMargins(const QWidget* w);
// Set true on a container class that paints nothing of its own: a halo may
// reach through it as through a plain QWidget (see Halo).
inline constexpr char kBareHolderProperty[] = "zmBareHolder";

// Paints around a host from the host's parent, `bleed` pixels beyond its box on
// every side and under it, so a glow takes no room in the layout. A parent that
// is a bare holder of the host (a plain QWidget painting nothing) without that
// room around it is passed for the next one up, which would otherwise cut the
// glow at the holder's box; a parent that paints cuts it. While the host has no
// parent there is nowhere to paint beyond the box; the host then paints the
// halo itself (see paintInto).
class Halo : public QWidget {
    Q_OBJECT
public:
    Halo(QWidget* host, int bleed, PaintFn fn);
    void setBleed(int bleed);
    int bleed() const { return bleed_; }
    // True while the halo stands in the host's parent.
    bool attached() const { return attached_; }
    // For a host without a parent: paints the halo clipped to the host's box.
    void paintInto(QPainter& p) const;
    void refresh();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    void follow();
    void watch(const QList<QWidget*>& holders);
    QPointer<QWidget> host_;
    QList<QPointer<QWidget>> holders_;  // the bare holders between the host and the halo's parent
    int bleed_;
    PaintFn fn_;
    bool attached_ = false;
};

// A value that runs once from `from` to 1 on the shared clock, ticking only
// while it runs. Lite mode does not stop it; callers check the platform's
// request to disable animations themselves.
class OneShot : public QObject {
    Q_OBJECT
public:
    using Fn = std::function<void(double v)>;
    OneShot(std::chrono::milliseconds duration, Fn fn, QObject* parent);
    ~OneShot() override;
    void start();
    void stop();
    // Jumps to v without running (calls the function once).
    void set(double v);
    bool running() const { return running_; }
    double value() const { return value_; }

private:
    void onFrame();
    std::chrono::milliseconds duration_;
    Fn fn_;
    double value_ = 0;
    int64_t startMs_ = 0;
    bool running_ = false;
};

// Shows only the left part of the widget it is set on (nothing at 0, all at 1).
class FracClipEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit FracClipEffect(QObject* parent = nullptr) : QGraphicsEffect(parent) {}
    void setFraction(double f);
    double fraction() const { return fraction_; }

protected:
    void draw(QPainter* painter) override;

private:
    double fraction_ = 1;
};

// Puts the child into the host with no margins.
QWidget* hostChild(QWidget* host, QWidget* child);

// The frame of most decorations: the child laid out with no margins, an
// optional halo painted behind it (beyond its box) and an optional layer over it.
class DecorBox : public QWidget {
    Q_OBJECT
public:
    explicit DecorBox(QWidget* child, QWidget* parent = nullptr);
    QWidget* child() const { return child_; }
    Halo* halo() const { return halo_; }
    PaintLayer* over() const { return over_; }

protected:
    void setBehind(int bleed, PaintFn fn);
    void setOver(PaintFn fn);
    void clearLayers();
    void refreshBehind();
    void refreshOver();
    void paintEvent(QPaintEvent*) override;

private:
    QWidget* child_;
    Halo* halo_ = nullptr;
    PaintLayer* over_ = nullptr;
};

} // namespace decor

#pragma once
// The visual vocabulary: the two token sets (dark and light), tones, the named
// palette, the mode colours, the type scale, and the toolkit theme (palette and
// style sheet for the stock widgets) built from a token set, with the page
// transition.

#include "ui/anim/anim.h"

#include <QColor>
#include <QFont>
#include <QLinearGradient>
#include <QMap>
#include <QMargins>
#include <QPalette>
#include <QPointF>
#include <QString>
#include <QVector>

#include <functional>
#include <optional>

class QPainter;
class QVariantAnimation;
class QWidget;

struct DsShadow {
    QColor color;
    QPointF offset;
    qreal blur = 0;
    qreal spread = 0;
};
using DsShadows = QVector<DsShadow>;

// Foreground (solid fills), strong (text and icons on soft) and soft (background).
struct ToneColors {
    QColor fg, strong, soft;
};

struct AppTokens {
    bool dark;
    QColor bg, surface, surface2, line, text, muted;
    QColor accent, accentSoft, accentStrong, onAccent, accentDeep;
    QColor accentEnd;  // where the accent's gradient ends
    QColor ok, okStrong, okSoft;
    QColor warn, warnStrong, warnSoft;
    QColor bad, badStrong, badSoft;
    QColor glass, hairline, glassFill, scrim;
    QColor glow, glowBlob, glowOk, dots, accentLine, ink;
    DsShadows cardShadow;
    DsShadows raisedShadow;

    // Exact names: "ok"/"green", "warn"/"orange"/"yellow", "bad"/"red",
    // "accent"/"blue"; anything else is the muted tone.
    ToneColors tone(const QString& name) const;
    // Under primary buttons and filled icon buttons.
    DsShadows accentShadow() const;

    static const AppTokens& darkSet();
    static const AppTokens& lightSet();
    // Sets do not blend: below 0.5 the first, from 0.5 the second; with no
    // second set the first unchanged.
    static const AppTokens& lerp(const AppTokens& a, const AppTokens* b, double t);
};

namespace theme {

// The process-wide darkness flag (written by the appearance and the root view).
bool activeDark();
void setActiveDark(bool dark);

// A palette name gives its base colour; "#RRGGBB" and "#AARRGGBB" are read as hex.
std::optional<QColor> namedColor(const std::optional<QString>& name);
// The palette itself: name -> (lighter, base).
const QMap<QString, QPair<QColor, QColor>>& palette();

// A colour at opacity a: its alpha replaced, not multiplied.
QColor withOpacity(const QColor& c, double a);

// Marks a widget subtree as carrying a token set (the root view does this).
void setTokens(QWidget* root, const AppTokens& tokens);
// The set carried by the widget or its nearest ancestor, or null.
const AppTokens* tokensOf(const QWidget* w);

// The filled accent of the primary controls: from the set's accent at `from`
// to its gradient end at `to`.
QLinearGradient accentGradient(const QPointF& from, const QPointF& to, const AppTokens& t);
// The same corner to corner over a box.
QLinearGradient accentGradient(const QRectF& box, const AppTokens& t);
// The deep-blue diagonal of the revenue heroes, the same in both themes so
// that their white figures read alike; corner to corner over the box.
QLinearGradient heroGradient(const QRectF& box);
// The brand-blue diagonal of a hero card that keeps the dark theme's accent in
// both themes; corner to corner over the box.
QLinearGradient brandGradient(const QRectF& box);

// Paints a shadow list under a rounded box.
void paintShadows(QPainter& p, const QRectF& box, qreal radius, const DsShadows& shadows);
// The pictures of large boxes' shadows worked out since the start: a figure
// that grows while nothing changes on screen means they are made anew.
qint64 shadowSlicesMade();
// The room each side of a box that its shadows need to fade out completely,
// with a pixel to spare. A widget keeps this room inside its own rectangle and
// paints its shadow there, so that no parent can cut the shadow flat.
QMargins shadowRoom(const DsShadows& shadows);
// The room of a shadow list in either token set (a widget keeps its size when
// the appearance flips).
QMargins shadowRoom(DsShadows (*of)(const AppTokens&));
// The rooms of the card and the accent shadow in either set, worked out once:
// the token sets are constants.
QMargins cardShadowRoom();
QMargins accentShadowRoom();

} // namespace theme

// The tokens in force for a widget: those its theme carries, else the set of
// the active darkness.
const AppTokens& tk(const QWidget* w = nullptr);

// A colour made of a light and a dark colour; every read follows theme::activeDark.
class ModeColor {
public:
    constexpr ModeColor(QRgb light, QRgb dark) : light_(light), dark_(dark) {}
    QColor color() const;
    operator QColor() const { return color(); }
    int alpha() const { return color().alpha(); }
    int red() const { return color().red(); }
    int green() const { return color().green(); }
    int blue() const { return color().blue(); }
    QColor light() const { return QColor::fromRgba(light_); }
    QColor dark() const { return QColor::fromRgba(dark_); }

private:
    QRgb light_, dark_;
};

// The spacing and corner scales: every margin, gap and corner radius of the
// screens is one of these steps.
namespace theme {
namespace space {
inline constexpr int hair = 2;
inline constexpr int xxs = 4;
inline constexpr int xs = 6;
inline constexpr int sm = 8;
inline constexpr int md = 10;
inline constexpr int base = 12;
inline constexpr int lg = 14;
inline constexpr int xl = 16;  // a page's side margin
inline constexpr int xxl = 20;
inline constexpr int page = 24;
inline constexpr int x3l = 28;
inline constexpr int x4l = 32;
inline constexpr int x5l = 40;
} // namespace space
namespace radius {
inline constexpr int xs = 4;
inline constexpr int sm = 6;
inline constexpr int md = 8;
inline constexpr int lg = 10;
inline constexpr int xl = 12;
inline constexpr int xxl = 14;
inline constexpr int card = 16;
inline constexpr int x3l = 18;
inline constexpr int x4l = 20;
inline constexpr int x5l = 22;
inline constexpr int x6l = 24;
} // namespace radius
} // namespace theme

namespace theme {
inline constexpr ModeColor modeAccent{0xFF1F6BFF, 0xFF3D6BFF};
inline constexpr ModeColor modeMuted{0xFF5B6478, 0xFFA3AEC4};
inline constexpr ModeColor modeDanger{0xFFE5372A, 0xFFFF6B5A};
inline constexpr ModeColor modeBg{0xFFF3F5FA, 0xFF05080F};
} // namespace theme

// A text style: the font plus what a QFont does not carry.
struct DsTextStyle {
    QFont font;
    qreal size = 14;
    int weight = 400;
    std::optional<qreal> spacing;  // letter spacing in logical pixels
    std::optional<qreal> height;   // line height as a multiple of the size
    std::optional<QColor> color;   // none = inherited
    bool tabular = false;          // tabular figures asked for

    QColor colorOr(const QColor& inherited) const { return color.value_or(inherited); }
    // Font and colour onto a widget (labels, buttons).
    void applyTo(QWidget* w) const;
    DsTextStyle withColor(const QColor& c) const;
    // The same style with tabular figures: the face's tabular copy, whose
    // plain digits all share one advance. The copies cover the text face at
    // 600 and 700 and the display face at 600; any other weight is drawn with
    // the nearest copy (600 for the lighter ones), not in its own weight.
    DsTextStyle withTabularFigures() const;
};

class DsType {
public:
    struct TextOpts {
        std::optional<QColor> color = std::nullopt;
        std::optional<qreal> height = std::nullopt;
        std::optional<qreal> spacing = std::nullopt;
        int weight = 400;
    };
    static DsTextStyle text(qreal size, const TextOpts& o);
    static DsTextStyle text(qreal size) { return text(size, TextOpts{}); }
    // The font of a painted text: its size and weight, tabular figures on request.
    static QFont font(qreal size, int weight, bool tabular = false);
    static DsTextStyle title(const QColor& color, qreal size = 22);
    static DsTextStyle big(qreal size, std::optional<QColor> color = {});
    static DsTextStyle mono(const QColor& color, qreal size, qreal spacingEm = 0.12, int weight = 600);
};

// The text roles of the toolkit theme.
struct DsTextScale {
    DsTextStyle displayLarge, displayMedium, displaySmall;
    DsTextStyle headlineLarge, headlineMedium, headlineSmall;
    DsTextStyle titleLarge, titleMedium, titleSmall;
    DsTextStyle bodyLarge, bodyMedium, bodySmall;
    DsTextStyle labelLarge, labelMedium, labelSmall;
};

// The toolkit theme of one token set.
struct DsTheme {
    const AppTokens* tokens = nullptr;
    QPalette palette;
    QString styleSheet;
    QFont font;
    DsTextScale text;
    // Fonts of stock widget classes (class name, font): the style sheet sets none.
    QList<QPair<const char*, QFont>> classFonts;
};

namespace theme {
DsTheme buildThemeFor(const AppTokens& t);
DsTheme buildTheme();      // the light set
DsTheme buildDarkTheme();  // the dark set
// Installs a theme on the application (root = null) or on a widget subtree.
void applyTheme(const DsTheme& th, QWidget* root = nullptr);
} // namespace theme

// The transition of pushed pages: a fade while sliding 24 px in from the right.
class DsPageTransitionsBuilder {
public:
    static constexpr int kDurationMs = 300;
    static constexpr qreal kShift = 24;
    static anim::Curve forwardCurve() { return anim::Curve::bezier(0.2, 0.8, 0.2, 1.0); }
    static anim::Curve reverseCurve() { return anim::Curve::easeIn(); }
    // The curved value of the route animation at its raw value.
    static double curved(double raw, bool forward);
    static double opacityAt(double value) { return value; }
    static double offsetAt(double value) { return (1.0 - value) * kShift; }
    // Plays it on a page being pushed (forward) or popped. With the platform's
    // reduce-motion request the page is shown at once and null is returned.
    // A transition still on its way on the same page ends first (its done runs).
    static QVariantAnimation* play(QWidget* page, bool forward, std::function<void()> done = {});
};

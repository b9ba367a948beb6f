/*
 * Holds the dark and the light colour set and derives from them the shadows, gradients, text
 * styles, palette and style sheet of the interface. A widget finds its set through the nearest
 * ancestor marked by setTokens, and a process-wide flag decides when there is none. Shadows are
 * painted as kept pictures where the painter's state allows it and as direct fills otherwise.
 * buildThemeFor gathers the toolkit settings, and applyTheme installs them on the application or
 * on one widget tree. The last part slides and fades a page in or out, with one running transition
 * per page.
 */
#include "ui/theme.h"

#include "ui/anim/decor_paint.h"
#include "ui/anim/kf.h"
#include "ui/fonts.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QtMath>
#include <QVariantAnimation>
#include <QWidget>

#include <array>
#include <memory>

namespace {

// The value reads 0xAARRGGBB and its alpha is kept, which the plain QColor(QRgb) constructor would
// drop. 0x17FFFFFF is white at 23/255, about 9 %.
QColor c(QRgb v) { return QColor::fromRgba(v); }
constexpr QRgb kWhite = 0xFFFFFFFF;

AppTokens makeDark() {
    AppTokens t{};
    t.dark = true;
    t.bg = c(0xFF05080F);
    t.surface = c(0xFF0E1424);
    t.surface2 = c(0xFF141B2E);
    t.line = c(0x17FFFFFF);
    t.text = c(0xFFEEF2FA);
    t.muted = c(0xFFA3AEC4);
    t.accent = c(0xFF3D6BFF);
    t.accentSoft = c(0x293D6BFF);
    t.accentStrong = c(0xFF9DB6FF);
    t.onAccent = c(kWhite);
    t.accentDeep = c(0xFF1F4FE0);
    t.accentEnd = c(0xFF1546E8);
    t.ok = c(0xFF3DDC74);
    t.okStrong = c(0xFF3DDC74);
    t.okSoft = c(0x1F3DDC74);
    t.warn = c(0xFFFFB547);
    t.warnStrong = c(0xFFFFB547);
    t.warnSoft = c(0x1FFFB547);
    t.bad = c(0xFFFF6B5A);
    t.badStrong = c(0xFFFF8A7A);
    t.badSoft = c(0x21FF6B5A);
    t.glass = c(0xDB0D1322);
    t.hairline = c(0x1AFFFFFF);
    t.glassFill = c(0x0FFFFFFF);
    t.scrim = c(0xB802040A);
    t.glow = c(0x571546E8);
    t.glowBlob = c(0x4D1546E8);
    t.glowOk = c(0x1A12B24A);
    t.dots = c(0x0FFFFFFF);
    t.accentLine = c(0x4D1546E8);
    t.ink = c(kWhite);
    // A one-pixel light ring instead of a shadow.
    t.cardShadow = {DsShadow{c(0x14FFFFFF), {0, 0}, 0, 1}};
    t.raisedShadow = {DsShadow{c(0x8C000000), {0, 10}, 16, 0}};
    return t;
}

AppTokens makeLight() {
    AppTokens t{};
    t.dark = false;
    t.bg = c(0xFFF3F5FA);
    t.surface = c(kWhite);
    t.surface2 = c(0xFFF6F8FC);
    t.line = c(0xFFE3E8F2);
    t.text = c(0xFF0B1220);
    t.muted = c(0xFF5B6478);
    t.accent = c(0xFF1F6BFF);
    t.accentSoft = c(0xFFE9F0FF);
    t.accentStrong = c(0xFF1546E8);
    t.onAccent = c(kWhite);
    t.accentDeep = c(0xFF1F4FE0);
    t.accentEnd = c(0xFF1546E8);
    t.ok = c(0xFF12B24A);
    t.okStrong = c(0xFF0E8A3E);
    t.okSoft = c(0xFFE8F8EE);
    t.warn = c(0xFFF59E0B);
    t.warnStrong = c(0xFFB45309);
    t.warnSoft = c(0xFFFFF6E5);
    t.bad = c(0xFFEF4444);
    t.badStrong = c(0xFFB91C1C);
    t.badSoft = c(0xFFFEECEC);
    t.glass = c(0xD6FFFFFF);
    t.hairline = c(0x14101828);
    t.glassFill = c(0xE6FFFFFF);
    t.scrim = c(0x730B1220);
    t.glow = c(0x2E1F6BFF);
    t.glowBlob = c(0x291F6BFF);
    t.glowOk = c(0x1412B24A);
    t.dots = c(0x12101828);
    t.accentLine = c(0x1A1546E8);
    t.ink = c(0xFF1546E8);
    t.cardShadow = {DsShadow{c(0x0A101828), {0, 1}, 2, 0}, DsShadow{c(0x0D101828), {0, 0}, 0, 1},
                    DsShadow{c(0x0D101828), {0, 6}, 12, 0}};
    t.raisedShadow = {DsShadow{c(0x24101828), {0, 10}, 16, 0}, DsShadow{c(0x0D101828), {0, 2}, 6, 0}};
    return t;
}

// The fallback for tk() when no ancestor carries tokens, and the sole source for ModeColor.
// Changing it repaints nothing by itself.
bool gActiveDark = false;
// Dynamic property on a root widget: its presence marks the root, its bool value picks dark or
// light.
const char* kTokensProp = "zmTokensDark";

} // namespace

// ---- tokens ---------------------------------------------------------------

const AppTokens& AppTokens::darkSet() {
    // Built on first use and kept for the whole run, so references and pointers to the set, as
    // tokensOf and DsTheme hand out, stay valid.
    static const AppTokens t = makeDark();
    return t;
}

const AppTokens& AppTokens::lightSet() {
    static const AppTokens t = makeLight();
    return t;
}

// Nothing is blended: the result refers to one of the two sets and switches at the midpoint, so
// 0.49 gives a and 0.5 gives b. A null b gives a.
const AppTokens& AppTokens::lerp(const AppTokens& a, const AppTokens* b, double t) {
    if (!b) return a;
    return t < 0.5 ? a : *b;
}

// The three colours come in the order plain, strong, soft. Matching is case-sensitive, and an
// unknown or empty name falls through to the muted tone. Yellow shares the warning colours here,
// although palette() keeps it apart from orange.
ToneColors AppTokens::tone(const QString& name) const {
    if (name == QLatin1String("ok") || name == QLatin1String("green")) return {ok, okStrong, okSoft};
    if (name == QLatin1String("warn") || name == QLatin1String("orange") || name == QLatin1String("yellow"))
        return {warn, warnStrong, warnSoft};
    if (name == QLatin1String("bad") || name == QLatin1String("red")) return {bad, badStrong, badSoft};
    if (name == QLatin1String("accent") || name == QLatin1String("blue")) return {accent, accentStrong, accentSoft};
    return {muted, muted, surface2};
}

// The values are colour, offset, blur and spread: 30 % accent, 12 down, blurred by 12. It is
// computed from the current accent, so it follows the set it is called on.
DsShadows AppTokens::accentShadow() const {
    return {DsShadow{theme::withOpacity(accent, 0.3), {0, 12}, 12, 0}};
}

namespace theme {

bool activeDark() { return gActiveDark; }
void setActiveDark(bool dark) { gActiveDark = dark; }

// Replaces the alpha instead of multiplying it: a colour at 9 % passed with 0.5 comes back at 50
// %. The clamp keeps the value within what setAlphaF accepts.
QColor withOpacity(const QColor& col, double a) {
    QColor r = col;
    r.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
    return r;
}

// Each name maps to a pair of colours; namedColor returns the second one of the pair.
const QMap<QString, QPair<QColor, QColor>>& palette() {
    static const QMap<QString, QPair<QColor, QColor>> m = {
        {QStringLiteral("blue"), {c(0xFF3E97F7), c(0xFF1F6BFF)}},
        {QStringLiteral("teal"), {c(0xFF41C6EC), c(0xFF0E9BD6)}},
        {QStringLiteral("green"), {c(0xFF4CD766), c(0xFF12B24A)}},
        {QStringLiteral("mint"), {c(0xFF4FD9BC), c(0xFF12AE92)}},
        {QStringLiteral("orange"), {c(0xFFFFB33D), c(0xFFF58A0C)}},
        {QStringLiteral("amber"), {c(0xFFE8A063), c(0xFFC4762C)}},
        {QStringLiteral("yellow"), {c(0xFFFFD02E), c(0xFFF5AE06)}},
        {QStringLiteral("purple"), {c(0xFFB672F5), c(0xFF8B3DDB)}},
        {QStringLiteral("indigo"), {c(0xFF7A82F0), c(0xFF4149D1)}},
        {QStringLiteral("pink"), {c(0xFFFF7B93), c(0xFFEA3B5E)}},
        {QStringLiteral("red"), {c(0xFFFF6A5C), c(0xFFE5372A)}},
        {QStringLiteral("gray"), {c(0xFFB4B9C2), c(0xFF6B717C)}},
    };
    return m;
}

// Palette names are tried first, then #RRGGBB and #AARRGGBB. A missing name, another length or a
// bad digit gives nullopt, which leaves the choice of a default to the caller.
std::optional<QColor> namedColor(const std::optional<QString>& name) {
    if (!name) return std::nullopt;
    const auto& pal = palette();
    if (auto it = pal.constFind(*name); it != pal.constEnd()) return it->second;
    const QString& s = *name;
    if (!s.startsWith(QLatin1Char('#')) || (s.size() != 7 && s.size() != 9)) return std::nullopt;
    const QStringView digits = QStringView(s).mid(1);
    // Checked by hand because toUInt also puts up with surrounding whitespace, which would let a
    // malformed string of the right length through.
    for (QChar ch : digits)
        if (!ch.isDigit() && !(ch.toLower() >= QLatin1Char('a') && ch.toLower() <= QLatin1Char('f'))) return std::nullopt;
    bool ok = false;
    uint v = digits.toUInt(&ok, 16);
    if (!ok) return std::nullopt;
    // Six digits carry no alpha, so it is filled in: #1F6BFF becomes 0xFF1F6BFF. Without this the
    // colour would be fully transparent.
    if (digits.size() == 6) v |= 0xFF000000u;
    return QColor::fromRgba(v);
}

// Only the dark flag is stored, not the colours. tokensOf therefore answers with one of the two
// built-in sets, even if an altered copy was passed in.
void setTokens(QWidget* root, const AppTokens& tokens) {
    if (root) root->setProperty(kTokensProp, tokens.dark);
}

// The nearest marked widget wins, starting with w itself, so a dark area can sit inside a light
// window. An unset property reads as an invalid QVariant and the walk goes on; a null w gives null
// at once.
const AppTokens* tokensOf(const QWidget* w) {
    for (; w; w = w->parentWidget()) {
        const QVariant v = w->property(kTokensProp);
        if (v.isValid()) return v.toBool() ? &AppTokens::darkSet() : &AppTokens::lightSet();
    }
    return nullptr;
}

namespace {

// The direct painting that the kept pictures are made with as well. Blurred layers also cover the
// area under the box, so the box has to be painted after its shadows.
void fillShadows(QPainter& p, const QRectF& box, qreal radius, const DsShadows& shadows) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (const DsShadow& s : shadows) {
        // Spread widens the box on every side after the offset has moved it.
        const QRectF r = box.translated(s.offset).adjusted(-s.spread, -s.spread, s.spread, s.spread);
        if (s.blur <= 0) {
            // A crisp ring or offset copy, drawn outside the box only.
            QPainterPath outer, inner;
            // The box is cut out of the ring so that a translucent ring colour does not tint what
            // lies within.
            outer.addRoundedRect(r, radius + s.spread, radius + s.spread);
            inner.addRoundedRect(box, radius, radius);
            p.fillPath(outer.subtracted(inner), s.color);
            continue;
        }
        // A blur approximated by layered rounded boxes of falling alpha.
        const int steps = std::max(4, int(s.blur / 2));
        // Blur 16 gives 8 layers, each with an eighth of the alpha, growing the box by 8 down to
        // 1. Where they all overlap the shadow is densest, and towards the rim fewer layers
        // remain. At least four are used, so a small blur still fades.
        QColor col = s.color;
        const double a = s.color.alphaF() / steps;
        for (int i = steps; i >= 1; --i) {
            const qreal grow = s.blur * i / steps / 2;
            col.setAlphaF(float(a));
            QPainterPath path;
            path.addRoundedRect(r.adjusted(-grow, -grow, grow, grow), radius + grow, radius + grow);
            p.fillPath(path, col);
        }
    }
    p.restore();
}

// A box's shadows as one kept picture. A loop above a shadowed card repaints
// the card on every frame; a dozen antialiased fills per shadow cost far more
// than one blit. Larger boxes seldom repaint and would crowd the store.
constexpr qreal kKeptShadowArea = 480.0 * 320.0;

// The reach of spread plus half the blur equals the outermost layer in fillShadows. The two must
// change together, or kept pictures would lose their rim.
QRectF shadowsBounds(const QRectF& box, const DsShadows& shadows) {
    QRectF all;
    for (const DsShadow& s : shadows) {
        const qreal grow = s.spread + std::max<qreal>(0, s.blur / 2);
        all |= box.translated(s.offset).adjusted(-grow, -grow, grow, grow);
    }
    return all;
}

// The picture of a box's shadows at room's place (in the box's own coordinates).
QImage shadowsPicture(const QRectF& local, qreal radius, const DsShadows& shadows, QRect& room) {
    // Rounded outwards to whole pixels, with one more on each side for antialiased edges. The
    // caller needs room to know where the picture belongs.
    room = shadowsBounds(local, shadows).toAlignedRect().adjusted(-1, -1, 1, 1);
    QImage image(room.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter ip(&image);
    // Moves the box's coordinates, which may be negative around the rim, into the image, whose
    // corner is 0,0.
    ip.translate(-room.topLeft());
    fillShadows(ip, local, radius, shadows);
    return image;
}

// Along one axis, the pixels between the corners are alike: each layer is a
// rounded box whose straight sides hold from its offset corner arcs on. A
// large box's shadows are those of the box shortened by whole pixels to one
// such line, with that line repeated: a small picture, kept, stands for the
// fills of a big one. Returns how many lines to take out (0: too short).
int straightRun(qreal from, qreal to, qreal radius, qreal offsetMin, qreal offsetMax) {
    // A pixel to spare each side for the arcs' antialiased edge.
    const int first = int(std::ceil(from + std::max<qreal>(0, offsetMax) + radius + 1));
    // Blur and spread do not enter: a layer grown by g starts g earlier but has a radius larger by
    // g, so its straight side begins at the same place. For a box from 0 to 400 with radius 20 and
    // no offset, first is 21, end is 379 and 357 lines go, leaving a box of 43.
    const int end = int(std::floor(to + std::min<qreal>(0, offsetMin) - radius - 1));
    // One line of the straight part stays in the picture as the one to repeat. A negative result
    // means the corners meet, and nothing is cut.
    return std::max(0, end - first - 1);
}

// A shortened box's shadow picture; room places it relative to the box's own coordinates. It is
// not altered once kept, so boxes that differ only in the length cut out can share it.
struct SlicedShadow {
    QImage image;
    QRect room;
    QPoint line;  // the repeated column and row, in the picture's coordinates
};

// Counts pictures built, not pictures drawn: a hit in the store leaves it unchanged, and emptying
// the store does not reset it.
qint64 slicesMade = 0;

// Identifies a picture by the shortened size, radius, position within a pixel and shadows. The
// length cut out is left out on purpose, because it matters only when drawing.
struct SliceKey {
    qint64 width, height, radius, place, shadows;
    qsizetype count;
    bool operator==(const SliceKey&) const = default;
};
// Must cover the same fields as the comparison above; a field added to the key belongs in both.
size_t qHash(const SliceKey& k, size_t seed = 0) { return qHashMulti(seed, k.width, k.height, k.radius, k.place, k.shadows, k.count); }

// A few large cards are on screen at once; pictures of sizes gone are dropped together.
QHash<SliceKey, std::shared_ptr<const SlicedShadow>>& slicedShadows() {
    static QHash<SliceKey, std::shared_ptr<const SlicedShadow>> kept;
    return kept;
}

// Expects the painter already moved to the box's whole-pixel corner and local to hold just the
// remaining fraction. Returns false without drawing when neither axis has a line to spare, and the
// caller then fills directly. The hash stands for the shadows in the key, so it must be computed
// from the same list.
bool paintSlicedShadows(QPainter& p, const QRectF& local, qreal radius, const DsShadows& shadows, size_t hash) {
    // Starting from 0 keeps the box's unmoved place in the range, so the straight part is safe to
    // repeat for shadows offset either way.
    qreal minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (const DsShadow& s : shadows) {
        minX = std::min(minX, s.offset.x());
        maxX = std::max(maxX, s.offset.x());
        minY = std::min(minY, s.offset.y());
        maxY = std::max(maxY, s.offset.y());
    }
    const int cutX = straightRun(local.left(), local.right(), radius, minX, maxX);
    const int cutY = straightRun(local.top(), local.bottom(), radius, minY, maxY);
    if (cutX == 0 && cutY == 0) return false;
    // Shortening by whole pixels keeps the fraction at which the right and bottom edges fall, and
    // so their antialiasing.
    const QRectF small = local.adjusted(0, 0, -cutX, -cutY);
    using decor::kept::sixtyFourths;
    // The position takes one field: x and y are both fractions below 1 here, and the factor 128
    // keeps x apart from y.
    const SliceKey key{sixtyFourths(small.width()), sixtyFourths(small.height()), sixtyFourths(radius),
                       sixtyFourths(local.x()) * 128 + sixtyFourths(local.y()), qint64(hash), shadows.size()};
    auto& kept = slicedShadows();
    std::shared_ptr<const SlicedShadow> pic = kept.value(key);
    if (!pic) {
        auto made = std::make_shared<SlicedShadow>();
        made->image = shadowsPicture(small, radius, shadows, made->room);
        // This is the same formula as first in straightRun, then moved into the picture's
        // coordinates. If the two drifted apart, the repeated line could fall into a corner arc.
        made->line = QPoint(int(std::ceil(local.left() + std::max<qreal>(0, maxX) + radius + 1)),
                            int(std::ceil(local.top() + std::max<qreal>(0, maxY) + radius + 1))) -
                     made->room.topLeft();
        // The store is emptied before the insert, so the new picture stays in it. That bounds the
        // count at 32 while a window is being resized through many sizes.
        if (kept.size() >= 32) kept.clear();
        kept.insert(key, made);
        ++slicesMade;
        pic = made;
    }
    // Three spans a side: before the line, the line repeated, after it moved by the cut.
    struct Span {
        // Source start and length in the picture, then target start and length on the painter.
        int from, length, to, drawn;
    };
    auto spans = [](int size, int line, int cut) {
        return std::array<Span, 3>{Span{0, line, 0, line}, Span{line, 1, line, 1 + cut},
                                   Span{line + 1, size - line - 1, line + 1 + cut, size - line - 1}};
    };
    const auto cols = spans(pic->image.width(), pic->line.x(), cutX);
    const auto rows = spans(pic->image.height(), pic->line.y(), cutY);
    p.save();
    p.translate(pic->room.topLeft());
    // Nine patches at most: corners are copied, edges stretched along one axis and the middle
    // along both. Empty spans are skipped.
    for (const Span& r : rows)
        for (const Span& c : cols)
            if (r.length > 0 && c.length > 0)
                p.drawImage(QRect(c.to, r.to, c.drawn, r.drawn), pic->image, QRect(c.from, r.from, c.length, r.length));
    p.restore();
    return true;
}

} // namespace

// Chooses between three ways: one kept picture for a small box, a sliced picture for a large one,
// and direct fills when the painter's state or the box's size rules both out. Nothing is drawn for
// an empty box or an empty list. The painter's state is restored on each path.
void paintShadows(QPainter& p, const QRectF& box, qreal radius, const DsShadows& shadows) {
    if (shadows.isEmpty() || box.isEmpty()) return;
    // The picture equals the fills only where it is blitted on whole pixels
    // at full opacity over what is already there.
    const bool onTerms = p.opacity() >= 1.0 && p.compositionMode() == QPainter::CompositionMode_SourceOver &&
                         decor::kept::onWholePixels(p);
    // The limit is an area of 153600: a 300 by 200 box (60000) is kept whole, while an 800 by 400
    // one (320000) goes on to slicing.
    const bool keep = box.width() * box.height() <= kKeptShadowArea && onTerms;
    if (!keep) {
        if (onTerms) {
            // Splits the position into whole pixels and a fraction. Boxes at x 10.25 and 300.25
            // both get 0.25 as local x and can share a picture.
            const QPointF at(std::floor(box.x()), std::floor(box.y()));
            // Takes in every shadow field that fillShadows reads. A new field must be added here
            // and in the same loop for small boxes, or different shadows would share a picture.
            size_t h = 0;
            for (const DsShadow& s : shadows)
                h = qHashMulti(h, s.color.rgba(), s.offset.x(), s.offset.y(), s.blur, s.spread);
            p.save();
            p.translate(at);
            const bool sliced = paintSlicedShadows(p, box.translated(-at), radius, shadows, h);
            p.restore();
            if (sliced) return;
        }
        // Reached by large boxes too short to slice on both axes, and whenever the painter is
        // translucent, uses another composition mode or is off whole pixels.
        fillShadows(p, box, radius, shadows);
        return;
    }
    // The whole-pixel part goes into the painter's translation, so moving a box by whole pixels
    // leaves its key unchanged.
    const QPointF at(std::floor(box.x()), std::floor(box.y()));
    const QRectF local = box.translated(-at);
    size_t h = 0;
    for (const DsShadow& s : shadows)
        h = qHashMulti(h, s.color.rgba(), s.offset.x(), s.offset.y(), s.blur, s.spread);
    using decor::kept::sixtyFourths;
    // Holds what changes the pixels: size, radius, position within a pixel, and the shadows by
    // hash and count. Absolute position is left out.
    const decor::KeptKey key{103, sixtyFourths(local.width()), sixtyFourths(local.height()), sixtyFourths(radius),
                             sixtyFourths(local.x()) * 128 + sixtyFourths(local.y()), qint64(h), shadows.size()};
    p.save();
    p.translate(at);
    decor::kept::draw(p, key, 1.0, [&] {
        const QRect room = shadowsBounds(local, shadows).toAlignedRect().adjusted(-1, -1, 1, 1);
        QImage image(room.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The inner block ends this painter before the image is moved out; a painter must not
            // outlive the hand-over of the image it draws on.
            QPainter ip(&image);
            ip.translate(-room.topLeft());
            fillShadows(ip, local, radius, shadows);
        }
        return decor::Blurred{std::move(image), room.topLeft(), 1};
    });
    p.restore();
}

// Counts the sliced pictures of large boxes only; pictures kept for small boxes do not raise it.
qint64 shadowSlicesMade() { return slicesMade; }

// The margins a widget must leave around its box so that the shadows are not clipped. Each side
// takes the largest reach of any single shadow, not their sum.
QMargins shadowRoom(const DsShadows& shadows) {
    QMargins m;
    for (const DsShadow& s : shadows) {
        // A fully transparent shadow, or one that coincides with the box, shows nothing outside it
        // and asks for no room.
        if (s.color.alpha() == 0 || (s.blur <= 0 && s.spread <= 0 && s.offset.isNull())) continue;
        const qreal grow = s.blur / 2 + s.spread;
        // One pixel is added for the antialiased edge. Blur 16 with offset 0,10 reaches 8, giving
        // 9 left and right, 0 on top (8 - 10 is negative) and 19 below.
        auto side = [](qreal v) { return v > 0 ? qCeil(v) + 1 : 0; };
        m.setLeft(std::max(m.left(), side(grow - s.offset.x())));
        m.setRight(std::max(m.right(), side(grow + s.offset.x())));
        m.setTop(std::max(m.top(), side(grow - s.offset.y())));
        m.setBottom(std::max(m.bottom(), side(grow + s.offset.y())));
    }
    return m;
}

// Takes the larger margin of both colour sets per side, so a layout keeps its size when the theme
// switches.
QMargins shadowRoom(DsShadows (*of)(const AppTokens&)) {
    const QMargins a = shadowRoom(of(AppTokens::darkSet()));
    const QMargins b = shadowRoom(of(AppTokens::lightSet()));
    return {std::max(a.left(), b.left()), std::max(a.top(), b.top()), std::max(a.right(), b.right()),
            std::max(a.bottom(), b.bottom())};
}

// The colour sets do not change after they are built, so one computation is enough. With the
// values above it comes to 7 left, 2 top, 7 right and 13 bottom: the ring decides the top, the
// lowest light shadow the rest.
QMargins cardShadowRoom() {
    static const QMargins m = shadowRoom([](const AppTokens& t) { return t.cardShadow; });
    return m;
}

// Offset 12 with a reach of 6 gives 7 left and right, 0 on top and 19 below.
QMargins accentShadowRoom() {
    static const QMargins m = shadowRoom([](const AppTokens& t) { return t.accentShadow(); });
    return m;
}

// The points are in the painter's coordinates, so a gradient has to be rebuilt when its box moves
// or changes size.
QLinearGradient accentGradient(const QPointF& from, const QPointF& to, const AppTokens& t) {
    QLinearGradient g(from, to);
    g.setColorAt(0, t.accent);
    g.setColorAt(1, t.accentEnd);
    return g;
}

QLinearGradient accentGradient(const QRectF& box, const AppTokens& t) {
    return accentGradient(box.topLeft(), box.bottomRight(), t);
}

// Fixed colours that look the same in both modes. They match the dark set's accent and accentEnd
// but are written out, so editing those tokens does not change them.
QLinearGradient brandGradient(const QRectF& box) {
    QLinearGradient g(box.topLeft(), box.bottomRight());
    g.setColorAt(0, QColor(0xFF3D6BFF));
    g.setColorAt(1, QColor(0xFF1546E8));
    return g;
}

// Also independent of the mode; the middle stop sits just past the centre, at 0.55.
QLinearGradient heroGradient(const QRectF& box) {
    QLinearGradient g(box.topLeft(), box.bottomRight());
    g.setColorAt(0, QColor(0xFF2F6BFF));
    g.setColorAt(0.55, QColor(0xFF1E46C8));
    g.setColorAt(1, QColor(0xFF142C86));
    return g;
}

} // namespace theme

// The usual way for a widget to get its colours. It always yields a set, even for a null widget,
// which goes straight to the process-wide flag.
const AppTokens& tk(const QWidget* w) {
    if (const AppTokens* t = theme::tokensOf(w)) return *t;
    return theme::activeDark() ? AppTokens::darkSet() : AppTokens::lightSet();
}

// Follows the process-wide flag alone and ignores tokens set on a widget tree. The choice is made
// on each call, so a stored ModeColor keeps up with a switch.
QColor ModeColor::color() const { return QColor::fromRgba(theme::activeDark() ? dark_ : light_); }

// ---- type scale -----------------------------------------------------------

namespace {

// The family first, then the faces that fill its gaps: the plain face
// behind a tabular copy, and the system's emoji for names made of emoji.
QStringList familiesFor(const QString& family) {
    // Order matters: a glyph is looked for in the families from first to last, so emoji come
    // behind the text faces.
    QStringList l{family};
    if (family == fonts::kTextTabular) l << fonts::kText;
    if (family == fonts::kDisplayTabular) l << fonts::kDisplay;
    l << fonts::emojiFamily();
    return l;
}

// The common base of the text styles here. The style keeps the exact size, while the font gets it
// rounded: 14.6 is set as 15 px.
DsTextStyle makeStyle(const QString& family, qreal size, int weight) {
    DsTextStyle s;
    s.size = size;
    s.weight = weight;
    s.font = QFont(family);
    s.font.setFamilies(familiesFor(family));
    // Qt refuses pixel sizes of 0 or less, hence the lower bound of 1.
    s.font.setPixelSize(std::max(1, qRound(size)));
    s.font.setWeight(QFont::Weight(weight));
    s.font.setHintingPreference(QFont::PreferNoHinting);
    // The bundled files are static cuts: the weight picks the file. Where the
    // toolkit supports it, the variable axis is set as well.
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
    s.font.setVariableAxis(QFont::Tag("wght"), float(weight));
#endif
    return s;
}

// Sets the field and the font together, since one without the other would let the style's recorded
// spacing differ from what is drawn. The value is in pixels, not a percentage.
void setSpacing(DsTextStyle& s, qreal px) {
    s.spacing = px;
    s.font.setLetterSpacing(QFont::AbsoluteSpacing, px);
}

} // namespace

void DsTextStyle::applyTo(QWidget* w) const {
    if (!w) return;
    w->setFont(font);
    // Without a colour the widget keeps its palette. Setting a role without naming a group covers
    // the disabled state too, so a coloured text does not turn muted when its widget is disabled.
    if (color) {
        QPalette p = w->palette();
        p.setColor(QPalette::WindowText, *color);
        p.setColor(QPalette::Text, *color);
        p.setColor(QPalette::ButtonText, *color);
        w->setPalette(p);
    }
}

DsTextStyle DsTextStyle::withTabularFigures() const {
    DsTextStyle s = *this;
    s.tabular = true;
    // The whole family list is rebuilt from the tabular name, which keeps the plain face and the
    // emoji as fallbacks. Size, weight and spacing stay as they were.
    const QString fam = fonts::tabularFamily(font.family());
    s.font.setFamily(fam);
    s.font.setFamilies(familiesFor(fam));
    return s;
}

DsTextStyle DsTextStyle::withColor(const QColor& col) const {
    DsTextStyle s = *this;
    s.color = col;
    return s;
}

QFont DsType::font(qreal size, int weight, bool tabular) {
    DsTextStyle s = text(size, {.weight = weight});
    if (tabular) s = s.withTabularFigures();
    return s.font;
}

// Spacing is given in pixels here, unlike in mono(). When it is absent the font's own spacing is
// left alone.
DsTextStyle DsType::text(qreal size, const TextOpts& o) {
    DsTextStyle s = makeStyle(fonts::kText, size, o.weight);
    if (o.spacing) setSpacing(s, *o.spacing);
    s.height = o.height;
    s.color = o.color;
    return s;
}

// The tightening grows with the size: 30 px gives -0.6 px between letters.
DsTextStyle DsType::title(const QColor& color, qreal size) {
    DsTextStyle s = makeStyle(fonts::kDisplay, size, 600);
    setSpacing(s, -0.02 * size);
    s.height = 1.15;
    s.color = color;
    return s;
}

// Starts from the tabular display face directly, so figures keep equal widths as a number changes;
// the flag merely records that.
DsTextStyle DsType::big(qreal size, std::optional<QColor> color) {
    DsTextStyle s = makeStyle(fonts::kDisplayTabular, size, 600);
    setSpacing(s, -0.03 * size);
    s.height = 1.05;
    s.color = color;
    s.tabular = true;
    return s;
}

// Spacing is relative to the size: 0.1 at 12 px becomes 1.2 px.
DsTextStyle DsType::mono(const QColor& color, qreal size, qreal spacingEm, int weight) {
    DsTextStyle s = makeStyle(fonts::kMono, size, weight);
    setSpacing(s, spacingEm * size);
    s.color = color;
    return s;
}

// ---- toolkit theme --------------------------------------------------------

namespace {

// Writes a colour for a style sheet, 0x17FFFFFF as rgba(255,255,255,0.090). QString::number
// ignores the locale, so the decimal separator is a point everywhere.
QString css(const QColor& col) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(col.red())
        .arg(col.green())
        .arg(col.blue())
        .arg(QString::number(col.alphaF(), 'f', 3));
}

// The colours are copied into the styles, so a scale belongs to one token set and must be built
// again for the other. The display and headline steps use the display face, the others the text
// face.
DsTextScale textScale(const AppTokens& t) {
    auto disp = [&](qreal size) {
        DsTextStyle s = makeStyle(fonts::kDisplay, size, 600);
        s.color = t.text;
        return s;
    };
    auto body = [&](qreal size, int weight, const QColor& col) {
        DsTextStyle s = makeStyle(fonts::kText, size, weight);
        s.color = col;
        return s;
    };
    DsTextScale x;
    x.displayLarge = disp(57);
    x.displayMedium = disp(45);
    x.displaySmall = disp(30);
    x.headlineLarge = disp(28);
    x.headlineMedium = disp(24);
    x.headlineSmall = disp(22);
    x.titleLarge = body(20, 700, t.text);
    x.titleMedium = body(17, 600, t.text);
    x.titleSmall = body(15, 600, t.text);
    x.bodyLarge = body(16, 400, t.text);
    x.bodyMedium = body(15, 400, t.text);
    x.bodySmall = body(13, 400, t.muted);
    x.labelLarge = body(15, 600, t.text);
    x.labelMedium = body(12, 500, t.text);
    x.labelSmall = body(11, 500, t.text);
    return x;
}

// Starts by giving the three groups the same colours, then mutes the text roles of the disabled
// one.
QPalette paletteFor(const AppTokens& t) {
    QPalette p;
    const QColor white(Qt::white);
    for (auto g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(g, QPalette::Window, t.bg);
        p.setColor(g, QPalette::WindowText, t.text);
        p.setColor(g, QPalette::Base, t.surface);
        p.setColor(g, QPalette::AlternateBase, t.surface2);
        p.setColor(g, QPalette::Text, t.text);
        p.setColor(g, QPalette::PlaceholderText, t.muted);
        p.setColor(g, QPalette::Button, t.surface);
        p.setColor(g, QPalette::ButtonText, t.text);
        p.setColor(g, QPalette::BrightText, white);
        p.setColor(g, QPalette::Highlight, t.accent);
        p.setColor(g, QPalette::HighlightedText, white);
        // Tooltips are inverted, with the text colour behind and the background colour as text;
        // the QToolTip rule in the style sheet does the same.
        p.setColor(g, QPalette::ToolTipBase, t.text);
        p.setColor(g, QPalette::ToolTipText, t.bg);
        p.setColor(g, QPalette::Link, t.accentStrong);
        p.setColor(g, QPalette::LinkVisited, t.accentStrong);
        p.setColor(g, QPalette::Light, t.surface2);
        p.setColor(g, QPalette::Midlight, t.line);
        p.setColor(g, QPalette::Mid, t.line);
        p.setColor(g, QPalette::Dark, t.surface2);
        p.setColor(g, QPalette::Shadow, Qt::black);
    }
    // Has to follow the loop, which would otherwise overwrite the muted colours.
    p.setColor(QPalette::Disabled, QPalette::WindowText, t.muted);
    p.setColor(QPalette::Disabled, QPalette::Text, t.muted);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, t.muted);
    return p;
}

// Placeholders are numbered anew in each block. The focus rule trades padding for border: 1 + 17
// and 2 + 16 both make 18 vertically, 1 + 16 and 2 + 15 both 17 horizontally, so the text does not
// jump when a field gains focus.
QString styleSheetFor(const AppTokens& t) {
    // The order of the rules counts: where two are equally specific the later one wins, which is
    // how the error border prevails over the plain focus border. Rules on properties such as error
    // or outlined are matched when a widget is polished, so a later change of the property needs a
    // repolish to show.
    QString s;
    s += QStringLiteral(
             // No font rule at all and no catch-all colour rule: a style sheet
             // rule would win over the fonts and palettes that text styles set
             // on widgets. The stock widgets' fonts are class fonts instead.
             "QMainWindow { background: %2; }\n"
             "QDialog, QCalendarWidget { background: %3; }\n"
             "QToolTip { background: %1; color: %2; border: none; border-radius: 10px; padding: 6px 10px;"
             " }\n")
             .arg(css(t.text), css(t.bg), css(t.surface));
    // Filled (default) buttons; outlined ones carry the "outlined" property,
    // text buttons "flat".
    s += QStringLiteral(
             "QPushButton { background: %1; color: white; border: none; border-radius: 18px; min-height: 56px;"
             " min-width: 64px; padding: 0 20px; }\n"
             "QPushButton:disabled { background: %2; color: rgba(255,255,255,0.800); }\n"
             "QPushButton[outlined=\"true\"] { background: transparent; color: %3; border: 1px solid %4;"
             " border-radius: 16px; min-height: 52px; padding: 0 18px; }\n"
             "QPushButton:flat, QPushButton[text-button=\"true\"] { background: transparent; color: %5; border: none;"
             " border-radius: 12px; min-height: 44px; min-width: 44px; padding: 0 8px; }\n"
             "QToolButton { background: transparent; color: %3; border: none; min-width: 44px; min-height: 44px;"
             " border-radius: 22px; }\n")
             .arg(css(t.accent), css(theme::withOpacity(t.accent, 0.35)), css(t.text), css(t.line),
                  css(t.accentStrong));
    // Input fields.
    s += QStringLiteral(
             "QLineEdit, QTextEdit, QPlainTextEdit, QSpinBox, QDoubleSpinBox, QComboBox {"
             " background: %1; color: %2; border: 1px solid %3; border-radius: 16px; padding: 17px 16px;"
             " selection-background-color: %4; selection-color: %2; }\n"
             "QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus,"
             " QComboBox:focus { border: 2px solid %5; padding: 16px 15px; }\n"
             "QLineEdit:disabled, QTextEdit:disabled, QPlainTextEdit:disabled { border: 1px solid %6; }\n"
             "QLineEdit[error=\"true\"] { border: 1px solid %7; }\n"
             "QLineEdit[error=\"true\"]:focus { border: 2px solid %7; }\n")
             .arg(css(t.surface), css(t.text), css(t.line), css(theme::withOpacity(t.accent, 0.3)), css(t.accent),
                  css(theme::withOpacity(t.line, 0.5)), css(t.bad));
    // Check boxes, radio buttons.
    s += QStringLiteral(
             "QCheckBox, QRadioButton { color: %1; spacing: 10px; }\n"
             "QCheckBox::indicator { width: 18px; height: 18px; border: 1.6px solid %2; border-radius: 6px;"
             " background: transparent; }\n"
             "QCheckBox::indicator:checked { background: %3; border-color: %3; image: url(:/icons/check_mark.svg); }\n"
             "QRadioButton::indicator { width: 18px; height: 18px; border: 2px solid %2; border-radius: 9px; }\n"
             "QRadioButton::indicator:checked { border-color: %3; background: qradialgradient(cx:0.5, cy:0.5,"
             " radius:0.5, fx:0.5, fy:0.5, stop:0 %3, stop:0.5 %3, stop:0.51 transparent); }\n")
             .arg(css(t.text), css(t.muted), css(t.accent));
    // Menus, tabs, progress, scroll bars, lists.
    s += QStringLiteral(
             "QMenu { background: %1; color: %2; border: 1px solid %3; border-radius: 16px; padding: 6px; }\n"
             "QMenu::item { padding: 10px 16px; border-radius: 10px; }\n"
             "QMenu::item:selected { background: %4; color: %5; }\n"
             "QTabBar::tab { color: %6; background: transparent; padding: 10px 16px;"
             " border-bottom: 1px solid %3; }\n"
             "QTabBar::tab:selected { color: %5; border-bottom: 2px solid %7; }\n"
             "QProgressBar { background: %3; border: none; border-radius: 2px; max-height: 4px; }\n"
             "QProgressBar::chunk { background: %7; border-radius: 2px; }\n"
             "QScrollBar:vertical { background: transparent; width: 8px; }\n"
             "QScrollBar::handle:vertical { background: %3; border-radius: 4px; min-height: 24px; }\n"
             "QScrollBar:horizontal { background: transparent; height: 8px; }\n"
             "QScrollBar::handle:horizontal { background: %3; border-radius: 4px; min-width: 24px; }\n"
             "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }\n"
             "QListView, QTreeView, QTableView { background: %8; color: %2; border: none;"
             " selection-background-color: %4; selection-color: %5; }\n"
             "QFrame[frameShape=\"4\"], QFrame[frameShape=\"5\"] { color: %3; }\n")
             .arg(css(t.surface), css(t.text), css(t.line), css(t.accentSoft), css(t.accentStrong), css(t.muted),
                  css(t.accent), css(t.bg));
    return s;
}

} // namespace

namespace theme {

// Works from any token set, but the stored pointer refers to the built-in set of the same mode and
// not to t, so passing a temporary leaves nothing dangling.
DsTheme buildThemeFor(const AppTokens& t) {
    DsTheme th;
    th.tokens = &(t.dark ? AppTokens::darkSet() : AppTokens::lightSet());
    th.palette = paletteFor(t);
    th.styleSheet = styleSheetFor(t);
    th.font = makeStyle(fonts::kText, 15, 400).font;
    th.text = textScale(t);
    // These take the place of font rules in the style sheet, which would override fonts set on
    // single widgets.
    th.classFonts = {
        {"QPushButton", makeStyle(fonts::kText, 17, 700).font},
        {"QToolTip", makeStyle(fonts::kText, 13, 600).font},
        {"QTabBar", makeStyle(fonts::kText, 15, 600).font},
        {"QMenu", makeStyle(fonts::kText, 15, 400).font},
    };
    return th;
}

DsTheme buildTheme() { return buildThemeFor(AppTokens::lightSet()); }
DsTheme buildDarkTheme() { return buildThemeFor(AppTokens::darkSet()); }

// A null root themes the whole application. That path touches neither the tokens nor the
// process-wide flag, so the caller must also call setActiveDark for tk() to agree with the
// palette.
void applyTheme(const DsTheme& th, QWidget* root) {
    if (!root) {
        QApplication::setPalette(th.palette);
        QApplication::setFont(th.font);
        // The cast yields null without a QApplication instance, and the style sheet is then
        // skipped.
        if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) app->setStyleSheet(th.styleSheet);
        // After the style sheet: a new application style starts the class fonts afresh.
        for (const auto& [cls, f] : th.classFonts) QApplication::setFont(f, cls);
        return;
    }
    // Themes one subtree. Class fonts are application-wide in Qt, so they are not set here.
    root->setPalette(th.palette);
    root->setFont(th.font);
    root->setStyleSheet(th.styleSheet);
    // Marks the root so that tk() finds the same set for the widgets below it as the palette and
    // style sheet use.
    if (th.tokens) setTokens(root, *th.tokens);
}

} // namespace theme

// ---- page transition ------------------------------------------------------

double DsPageTransitionsBuilder::curved(double raw, bool forward) {
    // Both directions share one 0 to 1 scale: entering runs it upwards and leaving downwards, each
    // along its own curve.
    return forward ? forwardCurve()(raw) : reverseCurve()(raw);
}

namespace {

// One transition on a page at a time. A page closed while still sliding in (or
// opened again while fading out) gets a second transition: the first one ends
// then, so that two never share the effect and the first one's end cannot take
// the effect away under the second. The effect is watched, because the page's
// own code may replace it (which deletes it) while the transition runs.
class PageTransition : public QVariantAnimation {
public:
    PageTransition(QWidget* page, KfEffect* effect, std::function<void()> done)
        : QVariantAnimation(page), page_(page), effect_(effect), done_(std::move(done)) {
        // The name is what on() searches for; the page as parent means the animation dies with it.
        setObjectName(QStringLiteral("pageTransition"));
    }
    static PageTransition* on(QWidget* page) {
        // Looks at direct children alone, so a nested page's transition is not mistaken for this
        // one's. The class declares no Q_OBJECT, hence the search by base type and name followed
        // by dynamic_cast. Ended ones are passed over, as they may linger until their deferred
        // deletion.
        for (auto* a : page->findChildren<QVariantAnimation*>(QStringLiteral("pageTransition"), Qt::FindDirectChildrenOnly))
            if (auto* t = dynamic_cast<PageTransition*>(a); t && !t->ended_) return t;
        return nullptr;
    }
    KfEffect* effect() const { return effect_; }
    // Runs once, whether the animation ran out or a later transition took over.
    void end() {
        if (ended_) return;
        // Set before stop(), so a finished signal raised while stopping finds the work already
        // claimed and returns.
        ended_ = true;
        stop();
        // Only the effect this transition was given is removed. If the page has installed another,
        // that one stays.
        if (effect_ && page_->graphicsEffect() == effect_) page_->setGraphicsEffect(nullptr);
        // Comes last and from a local copy: the callback may delete the page, and this object with
        // it, so no member is touched afterwards.
        if (auto d = std::exchange(done_, {})) d();
    }

private:
    QWidget* page_;  // the parent: outlives this
    QPointer<KfEffect> effect_;
    std::function<void()> done_;
    bool ended_ = false;
};

} // namespace

// Returns the running animation, or null when there is no page or motion is reduced. The callback
// runs in both directions once the transition ends or is taken over; for a null page it does not
// run.
QVariantAnimation* DsPageTransitionsBuilder::play(QWidget* page, bool forward, std::function<void()> done) {
    if (!page) return nullptr;
    // The earlier callback runs here, before the new transition is set up. Its effect goes too, so
    // the new one starts with a fresh effect.
    if (auto* before = PageTransition::on(page)) before->end();
    // With reduced motion the page goes straight to its plain state, and done runs before this
    // returns. Callers must not wait for a signal from the returned pointer in that case.
    if (anim::reduceMotion(page)) {
        if (qobject_cast<KfEffect*>(page->graphicsEffect())) page->setGraphicsEffect(nullptr);
        if (done) done();
        return nullptr;
    }
    auto* effect = qobject_cast<KfEffect*>(page->graphicsEffect());
    if (!effect) {
        effect = new KfEffect(page);
        // The page takes ownership of the effect and deletes a different one it may have had.
        page->setGraphicsEffect(effect);
    }
    auto* a = new PageTransition(page, effect, std::move(done));
    auto show = [a, forward](double raw) {
        // Asked for anew on each frame, because the page may have replaced and thereby deleted the
        // effect meanwhile.
        KfEffect* e = a->effect();
        if (!e) return;
        const double v = curved(raw, forward);
        KfLayers l;
        l.transform = true;
        l.opacity = true;
        // Only the opacity is clamped, so a curve that leaves 0 to 1 can still carry the offset
        // past its end.
        e->set(l, QTransform::fromTranslate(offsetAt(v), 0), 0, std::clamp(opacityAt(v), 0.0, 1.0));
    };
    // Sets the first frame before the animation starts, so an entering page does not flash in its
    // final place.
    show(forward ? 0.0 : 1.0);
    a->setDuration(kDurationMs);
    a->setStartValue(forward ? 0.0 : 1.0);
    a->setEndValue(forward ? 1.0 : 0.0);
    // With the animation as context the connection ends along with it, so show cannot run on a
    // deleted one.
    QObject::connect(a, &QVariantAnimation::valueChanged, a, [show](const QVariant& v) { show(v.toDouble()); });
    QObject::connect(a, &QVariantAnimation::finished, a, [a] { a->end(); });
    // The animation deletes itself after stopping, so a caller that keeps the returned pointer
    // should hold it in a QPointer.
    a->start(QAbstractAnimation::DeleteWhenStopped);
    return a;
}

/*
 * Draws the brand part of the sign-in screen and a few text widgets used with it. The animated
 * logo, wordmark and subtitle share a six-second cycle: each loop reports a position from 0 to 1,
 * phaseOf shifts it by a part's own delay, and a frame function turns the result into length,
 * scale, offset or opacity. The logo disc also drives a slower ring and a faster glow with loops
 * of their own. Setters and loop callbacks skip values that change nothing, so repaints happen
 * only for a new frame. RunsText and TextLink stand outside the animation and lay out their text
 * from their current width.
 */
#include "ui/login_brand.h"

#include "core/i18n.h"
#include "ui/anim/anim.h"
#include "ui/anim/decor.h"
#include "ui/anim/glow.h"
#include "ui/fonts.h"
#include "ui/glyph.h"
#include "ui/plain_label.h"
#include "ui/theme.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>

#include <cmath>

namespace {

using namespace std::chrono_literals;

const QColor kGreen(0xFF12B24A);
const QColor kBlue(0xFF3D6BFF);

// Position of a part in the six-second cycle, always from 0 up to but not including 1 for the
// values used here. fmod keeps the sign of its first argument, so an early t has to be wrapped: t
// 0.05 with a delay of 0.7 s gives about -0.067 and then 0.933, the tail of the previous cycle.
double phaseOf(double t, double delaySeconds) {
    double m = std::fmod(t - delaySeconds / 6.0, 1.0);
    if (m < 0) m += 1.0;
    return m;
}

// The mark is a cart whose basket is the letter Z: the handle leads into the
// top bar, the diagonal and the blue bottom bar follow, and the wheels stand
// under the bottom bar. The bottom bar's ends are cut along the diagonal's
// slant by the two blue triangles.
QPainterPath strokeA() {
    QPainterPath p({96, 333});
    p.lineTo(220, 333);
    p.cubicTo({268, 333}, {300, 370}, {300, 437});
    return p;
}
QPainterPath strokeB() {
    QPainterPath p({300, 437});
    p.lineTo(1090, 437);
    return p;
}
QPainterPath strokeC() {
    QPainterPath p({1090, 437});
    p.lineTo(460, 757);
    return p;
}
QPainterPath strokeD() {
    QPainterPath p({460, 757});
    p.lineTo(1150, 757);
    return p;
}
QPainterPath triangle(QPointF a, QPointF b, QPointF c) {
    QPainterPath p(a);
    p.lineTo(b);
    p.lineTo(c);
    p.closeSubpath();
    return p;
}
QPainterPath circle(QPointF c, double r) {
    QPainterPath p;
    p.addEllipse(c, r, r);
    return p;
}

// A line of the mark, drawn with a thick pen and revealed along its path. The path's direction is
// the direction in which it appears; delay is in seconds.
struct Stroke {
    QPainterPath path;
    QColor color;
    Qt::PenCapStyle cap;
    double delay;
};
// A filled shape of the mark that grows from its centre instead of being drawn along a path; delay
// is in seconds.
struct PopShape {
    QPainterPath path;
    QColor color;
    QPointF centre;
    double delay;
};

// The first three strokes each start where the one before ends, and rising delays make them appear
// as one continuous line. The last has flat caps because the triangles in pops() complete its
// ends.
const std::vector<Stroke>& strokes() {
    static const std::vector<Stroke> s{{strokeA(), kGreen, Qt::RoundCap, 0},
                                       {strokeB(), kGreen, Qt::RoundCap, 0.25},
                                       {strokeC(), kGreen, Qt::RoundCap, 0.5},
                                       {strokeD(), kBlue, Qt::FlatCap, 0.7}};
    return s;
}
// The upright edges of the triangles run from y 713 to 801, which is the bar's y of 757 plus and
// minus 44, half the pen width of 88. They stand at x 460 and 1150, where the bar ends, so moving
// the bar or changing the pen means moving them too. A triangle's centre is the rounded mean of
// its corners, for example (1150 + 1198 + 1150) / 3 = 1166.
const std::vector<PopShape>& pops() {
    static const std::vector<PopShape> s{
        {triangle({1150, 713}, {1198, 713}, {1150, 801}), kBlue, {1166, 742}, 0.7},
        {triangle({460, 713}, {460, 801}, {412, 801}), kBlue, {444, 772}, 0.9},
        {circle({452, 886}, 68), kGreen, {452, 886}, 1.0},
        {circle({940, 886}, 68), kBlue, {940, 886}, 1.15},
    };
    return s;
}

// Scales the alpha the colour already has instead of replacing it.
QColor faded(QColor c, double opacity) {
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}

} // namespace

// ---- the logo ----------------------------------------------------------------------------------

QTransform ZelmoraLogoPainter::transformFor(const QSizeF& size) {
    // The mark lives in a frame of 1180 by 690 units whose corner is at (40, 275), which leaves
    // room for the pen's width and the wheels. The smaller ratio keeps it whole and undistorted: a
    // box of 132 by 78 gives a factor of about 0.112 from the width and leaves under one pixel of
    // height to share.
    const double k = std::min(size.width() / 1180.0, size.height() / 690.0);
    QTransform tr;
    tr.translate((size.width() - 1180.0 * k) / 2.0, (size.height() - 690.0 * k) / 2.0);
    tr.scale(k, k);
    // Applied to a point first, since Qt's transform calls act in reverse order: the frame's
    // corner moves to the origin, then comes the scale, then the centring.
    tr.translate(-40, -275);
    return tr;
}

// One cycle of a stroke: whole, fading out between 0.52 and 0.6, hidden for a moment, drawn again
// from 0.61 to 0.84, then whole. At 0.56 the opacity is 1 - 0.04 / 0.08 = 0.5. Both ends of the
// cycle are whole, so the wrap from 1 to 0 is not seen.
ZelmoraLogoPainter::StrokeFrame ZelmoraLogoPainter::strokeAt(double m) {
    if (m < 0.52) return {1, 1};
    if (m < 0.6) return {1, 1 - (m - 0.52) / 0.08};
    if (m < 0.61) return {0, 0};
    if (m < 0.84) return {anim::Curve::bezier(0.65, 0, 0.35, 1)((m - 0.61) / 0.23), 1};
    return {1, 1};
}

// Fades together with a stroke of the same delay but stays hidden until 0.82, just before that
// stroke is complete at 0.84.
ZelmoraLogoPainter::PopFrame ZelmoraLogoPainter::popAt(double m) {
    if (m < 0.52) return {1, 1};
    if (m < 0.6) return {1, 1 - (m - 0.52) / 0.08};
    if (m < 0.82) return {0, 0};
    // The control value 1.56 lies above 1, so the shape can swell past its full size before it
    // settles.
    if (m < 0.92) return {anim::Curve::bezier(0.34, 1.56, 0.64, 1)((m - 0.82) / 0.1), 1};
    return {1, 1};
}

void ZelmoraLogoPainter::paint(QPainter& p, const QSizeF& size) const {
    if (size.isEmpty()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Combined with the painter's present transform, so the logo also lands correctly on a painter
    // that is already moved or scaled.
    p.setTransform(transformFor(size), true);
    for (const auto& s : strokes()) {
        // Without a time every part keeps this full frame, which gives the still logo.
        StrokeFrame f{1, 1};
        if (t_) f = strokeAt(phaseOf(*t_, s.delay));
        // Hidden strokes are skipped because a round cap could leave a dot even for a path without
        // length.
        if (f.drawn <= 0 || f.opacity <= 0) continue;
        const QPainterPath path = f.drawn >= 1 ? s.path : anim::partialPath(s.path, f.drawn);
        QPen pen(faded(s.color, f.opacity), 88, Qt::SolidLine, s.cap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    p.setPen(Qt::NoPen);
    for (const auto& s : pops()) {
        PopFrame f{1, 1};
        if (t_) f = popAt(phaseOf(*t_, s.delay));
        if (f.scale <= 0 || f.opacity <= 0) continue;
        p.save();
        // Read from the last call up: the centre goes to the origin, the shape is scaled there,
        // and it goes back. Scaling alone would slide it towards the frame's origin.
        p.translate(s.centre);
        p.scale(f.scale, f.scale);
        p.translate(-s.centre);
        // Multiplied into the painter's opacity, so a fade set by the caller still holds.
        if (f.opacity < 1) p.setOpacity(p.opacity() * f.opacity);
        p.setBrush(s.color);
        p.drawPath(s.path);
        p.restore();
    }
    p.restore();
}

ZelmoraLogo::ZelmoraLogo(std::optional<double> t, QWidget* parent) : QWidget(parent), painter_(t) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ZelmoraLogo::setT(std::optional<double> t) {
    const ZelmoraLogoPainter next(t);
    // The comparison is left to the painter, so equal times ask for no repaint and asked_ counts
    // only the repaints requested.
    if (!next.shouldRepaint(painter_)) return;
    painter_ = next;
    ++asked_;
    update();
}

void ZelmoraLogo::paintEvent(QPaintEvent*) {
    QPainter p(this);
    painter_.paint(p, size());
}

// ---- the dashed ring ---------------------------------------------------------------------------

DashedCircle_::DashedCircle_(const QColor& color, QWidget* parent) : QWidget(parent), color_(color) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DashedCircle_::setColor(const QColor& c) {
    if (c.rgba() == color_.rgba()) return;
    color_ = c;
    ++asked_;
    update();
}

void DashedCircle_::setAngle(double degrees) {
    if (degrees == angle_) return;
    angle_ = degrees;
    ++asked_;
    update();
}

void DashedCircle_::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color_, 1, Qt::SolidLine, Qt::FlatCap));
    // Half a pixel less than the half side, so that the one-pixel line stays inside the widget.
    const double r = std::min(width(), height()) / 2.0 - 0.5;
    const QRectF box(width() / 2.0 - r, height() / 2.0 - r, 2 * r, 2 * r);
    // Qt counts angles against the screen's y axis; negative spans turn with it.
    const int turned = int(std::lround(-angle_ * 16));
    // Arc angles are in sixteenths of a degree. 72 steps of 5 degrees close the circle, each a
    // dash of 2.5 degrees (40 units) and an equal gap. Flat caps keep the dashes from growing into
    // the gaps.
    for (int i = 0; i < 72; ++i) p.drawArc(box, turned + int(-i * 5 * 16), int(-2.5 * 16));
}

// ---- the logo disc -----------------------------------------------------------------------------

LogoDisc_::LogoDisc_(int size, QWidget* parent) : QWidget(parent), size_(size) {
    setObjectName(QStringLiteral("loginLogoDisc"));
    setFixedSize(size, size);
    // The inner measures are given for a disc of 196 pixels and scaled from there; paintEvent uses
    // the same factor, so ring, logo and disc stay in proportion.
    const double k = size / 196.0;
    ring_ = new DashedCircle_(theme::withOpacity(tk(this).accent, 0.45), this);
    const int ringInset = int(std::round(6 * k));
    ring_->setGeometry(ringInset, ringInset, size - 2 * ringInset, size - 2 * ringInset);
    // The ring turns its own dashes: turning it as a picture through an
    // effect drew it again, off screen, on every frame.
    ringLoop_ = new anim::Loop(this, 24000ms, [this](double t) { ring_->setAngle(360.0 * t); }, true, 0.0);
    logo_ = new ZelmoraLogo(std::nullopt, this);
    const QSizeF logoBox(132 * k, 78 * k);
    logo_->setGeometry(QRectF(QPointF((size - logoBox.width()) / 2, (size - logoBox.height()) / 2), logoBox).toRect());
    glowLoop_ = new anim::Loop(
        this, 3000ms,
        [this](double t) {
            // Rises from 0 to 1 in the first half of the period and falls back in the second.
            // paintEvent derives both the size and the strength of the glow from this one value.
            const double v = anim::keyframes({{0, 0}, {0.5, 1}, {1, 0}}, t, anim::Curve::easeInOut());
            if (v == glowV_) return;
            glowV_ = v;
            update();
        },
        true, 0.5);
    logoLoop_ = new anim::Loop(
        this, 6000ms, [this](double t) { logo_->setT(t > 0 ? std::optional<double>(t) : std::nullopt); }, true, 0.0);
}

void LogoDisc_::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // The ring stores its colour, so it has to be given the new accent; the glow and the disc read
    // their colours at each paint.
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange)
        ring_->setColor(theme::withOpacity(tk(this).accent, 0.45));
}

namespace {

// Folds the whole shadow list into one number for the picture key. Each entry is hashed on top of
// the previous result, so a change in any listed property, or in the order, leads to another key.
qint64 shadowsKey(const DsShadows& shadows) {
    size_t h = 0;
    for (const DsShadow& s : shadows)
        h = qHashMulti(h, s.color.rgba(), s.offset.x(), s.offset.y(), s.blur, s.spread);
    return qint64(h);
}

} // namespace

// Paints the glow first and the glass disc over it; the ring and the logo are child widgets and
// come on top. The keys must name whatever the drawing functions read, such as size, radius and
// colours, or an old picture would be shown after a change. The leading 101 and 102 keep the two
// pictures apart.
void LogoDisc_::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    const double s = size_;
    const double k = s / 196.0;
    const QPointF c(s / 2, s / 2);
    // The breathing glow and the glass disc come from kept pictures: filling
    // the gradient and the disc's layered shadow anew on every frame cost most
    // of an idle sign-in screen. The glow's size moves in quarter pixels of
    // its radius, its strength is the picture's opacity.
    const double scale = 0.92 + 0.14 * glowV_;
    // At size 196 the radius runs from about 90 to 104 pixels, so this value goes from 361 to 416:
    // at most 56 glow pictures per colour, used again in every later breath.
    const double quarters = std::round(scale * s / 2 * 4);
    decor::kept::draw(p, decor::KeptKey{101, qint64(size_), qint64(quarters), 0, 0, 0, 0, 0, false, t.glow.rgba()},
                      std::clamp(0.45 + 0.55 * glowV_, 0.0, 1.0), [&] {
                          QImage img(size_, size_, QImage::Format_ARGB32_Premultiplied);
                          img.fill(Qt::transparent);
                          QPainter ip(&img);
                          ip.setRenderHint(QPainter::Antialiasing);
                          // Taken from the rounded value and not from scale, so the picture
                          // matches its key exactly.
                          const double r = quarters / 4;
                          QRadialGradient g(c, r);
                          g.setColorAt(0, t.glow);
                          QColor clear = t.glow;
                          clear.setAlpha(0);
                          // The glow is already clear at 0.68 of the radius, at most about 71 of
                          // the 98 pixels to the picture's edge. The circle may therefore reach
                          // past the edge without a visible cut.
                          g.setColorAt(0.68, clear);
                          g.setColorAt(1, clear);
                          ip.setPen(Qt::NoPen);
                          ip.setBrush(g);
                          ip.drawEllipse(c, r, r);
                          return decor::Blurred{img, QPoint(0, 0), 1};
                      });
    decor::kept::draw(p, decor::KeptKey{102, qint64(size_), shadowsKey(t.raisedShadow), t.hairline.rgba(), 0, 0, 0, 0,
                                        false, t.glass.rgba()},
                      1.0, [&] {
                          QImage img(size_, size_, QImage::Format_ARGB32_Premultiplied);
                          img.fill(Qt::transparent);
                          QPainter ip(&img);
                          ip.setRenderHint(QPainter::Antialiasing);
                          // Leaves a margin around the disc for its shadow: 28 pixels on each side
                          // at size 196, and a disc of 140.
                          const double inset = 28 * k;
                          const QRectF disc(inset, inset, s - 2 * inset, s - 2 * inset);
                          theme::paintShadows(ip, disc, disc.width() / 2, t.raisedShadow);
                          ip.setBrush(t.glass);
                          ip.setPen(QPen(t.hairline, 1));
                          // Half a pixel inwards, so that the one-pixel outline lies within the
                          // disc's edge.
                          ip.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
                          return decor::Blurred{img, QPoint(0, 0), 1};
                      });
}

// ---- the wordmark ------------------------------------------------------------------------------

Wordmark_::Wordmark_(qreal size, QWidget* parent) : QWidget(parent), size_(size) {
    setObjectName(QStringLiteral("loginWordmark"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QFont Wordmark_::wordFont() const {
    // The big figures' look without their tabular copy, which a start registers
    // only after its first frame: the word has no figures, and no emoji to fall back to.
    QFont f = DsType::big(size_).font;
    f.setFamilies({fonts::kDisplay});
    return f;
}

QSize Wordmark_::sizeHint() const {
    const QFontMetricsF fm(wordFont());
    // Four pixels of slack keep the word's edges clear of rounding. The name is measured here as
    // one word and painted in two parts, so a change of it has to be made in both places.
    return QSizeF(fm.horizontalAdvance(QStringLiteral("Zelmora")) + 4, fm.height()).toSize();
}

void Wordmark_::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(wordFont());
    const QFontMetricsF fm(wordFont());
    const QString first = QStringLiteral("Zel"), rest = QStringLiteral("mora");
    const double w = fm.horizontalAdvance(first + rest);
    double x = (width() - w) / 2;
    // drawText takes the baseline, so the ascent is added to the top of the vertically centred
    // line.
    const double y = (height() - fm.height()) / 2 + fm.ascent();
    p.setPen(t.text);
    p.drawText(QPointF(x, y), first);
    // The second part starts where the first one's advance ends, which lets the two colours read
    // as one word.
    x += fm.horizontalAdvance(first);
    p.setPen(t.accentStrong);
    p.drawText(QPointF(x, y), rest);
}

// ---- the rise loop -----------------------------------------------------------------------------

Rise_::Rise_(double delaySeconds, QWidget* child, QWidget* parent) : QWidget(parent), delay_(delaySeconds) {
    // The content sits in an inner widget that place() moves and fades. The outer widget keeps its
    // place in the parent's layout, so nothing around it shifts during the animation.
    child_ = new QWidget(this);
    auto* lay = new QVBoxLayout(child_);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(child);
    loop_ = new anim::Loop(
        this, 6000ms,
        [this](double t) {
            const Frame f = at(phaseOf(t, delay_));
            // For most of the cycle the frame stays the same, and then neither geometry nor effect
            // is touched.
            if (f.offset == frame_.offset && f.opacity == frame_.opacity) return;
            frame_ = f;
            place();
        },
        true, 0.3, 0.0);
    // Puts the inner widget into its resting frame without waiting for the loop's first call.
    place();
}

Rise_::Frame Rise_::at(double m) {
    if (m < 0.52) return {0, 1};
    if (m < 0.6) return {0, 1 - (m - 0.52) / 0.08};
    if (m < 0.84) return {10, 0};
    if (m < 0.94) {
        const double p = anim::Curve::bezier(0.2, 0.8, 0.2, 1.0)((m - 0.84) / 0.1);
        return {(1 - p) * 10, p};
    }
    return {0, 1};
}

// The size questions go to the inner widget, since no layout of the outer one would answer them.
// The offset is left out, so the answer is the same in every frame.
QSize Rise_::sizeHint() const { return child_->sizeHint(); }
QSize Rise_::minimumSizeHint() const { return child_->minimumSizeHint(); }
bool Rise_::hasHeightForWidth() const { return child_->hasHeightForWidth(); }
int Rise_::heightForWidth(int w) const { return child_->heightForWidth(w); }

void Rise_::resizeEvent(QResizeEvent*) { place(); }

void Rise_::place() {
    child_->setGeometry(0, int(std::round(frame_.offset)), width(), height());
    if (frame_.opacity >= 1) {
        // Clearing the effect also deletes it. Without one the content is painted directly and not
        // through an off-screen picture, which matters as this is the state for most of the cycle.
        if (child_->graphicsEffect()) child_->setGraphicsEffect(nullptr);
        child_->setVisible(true);
        return;
    }
    // At opacity 0 the inner widget is hidden and need not be painted; the space stays reserved
    // because the outer widget remains visible.
    child_->setVisible(frame_.opacity > 0);
    auto* fx = qobject_cast<QGraphicsOpacityEffect*>(child_->graphicsEffect());
    // One effect serves the whole fade; it belongs to the widget it is set on and is made anew
    // only after a full frame removed it.
    if (!fx) {
        fx = new QGraphicsOpacityEffect(child_);
        child_->setGraphicsEffect(fx);
    }
    fx->setOpacity(frame_.opacity);
}

// ---- labels, brand, card, security line -------------------------------------------------------

QLabel* login_brand::label(const QString& text, const DsTextStyle& style, const QColor& color, bool wrap,
                           QWidget* parent) {
    return ds::plainLabel(text, style.withColor(color), wrap, parent);
}

LoginBrand::LoginBrand(bool compact, QWidget* parent) : QWidget(parent), compact_(compact) {
    setObjectName(compact ? QStringLiteral("loginBrandCompact") : QStringLiteral("loginBrand"));
    const AppTokens& t = tk(this);
    if (compact) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(theme::space::md);
        auto* logo = new ZelmoraLogo();
        // 28 pixels of logo and a padding of 6 on both sides fill the tile of 40 exactly.
        logo->setFixedSize(28, 28);
        auto* tile = new DsCard(logo);
        tile->setRadius(13);
        tile->setPadding(6);
        tile->setShadow(true);
        tile->setFixedSize(40, 40);
        GlowPulse::Opts o;
        o.radius = 13;
        o.period = 3000ms;
        row->addWidget(new GlowPulse(Glows::axPing(QColor(0xFF3D6BFF), 0.5), tile, o));
        row->addWidget(login_brand::label(QStringLiteral("Zelmora"), DsType::text(17, {.weight = 700}), t.text));
        row->addStretch(1);
        return;
    }
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::xxs);
    col->addWidget(new LogoDisc_(196), 0, Qt::AlignHCenter);
    // The delays let the wordmark rise first and the subtitle 0.4 s after it.
    col->addWidget(new Rise_(0.9, new Wordmark_(34)));
    auto* sub = login_brand::label(i18n::t(QStringLiteral("loginSubtitle")).toUpper(), DsType::mono(t.muted, 12, 0.2),
                                   t.muted, true);
    sub->setAlignment(Qt::AlignHCenter);
    col->addWidget(new Rise_(1.3, sub));
}

GlassCard_::GlassCard_(QWidget* child, QWidget* parent) : DsCard(child, parent) {
    setObjectName(QStringLiteral("loginCard"));
    setRadius(24);
    setBorder(tk(this).hairline, 1);
    setShadow(true);
    setPadding(QMargins(16, 18, 16, 18));
}

SecureLine_::SecureLine_(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("loginSecureLine"));
    const AppTokens& t = tk(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, theme::space::sm, 0, 0);
    row->setSpacing(theme::space::xs);
    // The stretches before and after the content share the spare width equally and so centre the
    // icon and its text.
    row->addStretch(1);
    row->addWidget(new Glyph(QStringLiteral("lock"), 13, t.okStrong));
    row->addWidget(login_brand::label(i18n::t(QStringLiteral("secureLine")).toUpper(), DsType::mono(t.muted, 11), t.muted));
    row->addStretch(1);
}

// ---- runs of text ------------------------------------------------------------------------------

#include <QTextLayout>

RunsText::RunsText(qreal size, QColor base, qreal lineHeight, QWidget* parent)
    : QWidget(parent), size_(size), lineHeight_(lineHeight), base_(base) {
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Wrapped text needs more height when it gets narrower; with this flag a layout asks
    // heightForWidth instead of relying on the size hint alone.
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

void RunsText::setRuns(const QList<Run>& runs) {
    runs_ = runs;
    // Other runs can wrap into another number of lines, so the layout has to ask for the height
    // again. A new alignment only moves the lines sideways, which is why setAlignment just
    // repaints.
    updateGeometry();
    update();
}

void RunsText::setAlignment(Qt::Alignment a) {
    align_ = a;
    update();
}

QString RunsText::text() const {
    QString s;
    for (const auto& r : runs_) s += r.text;
    return s;
}

// The lines as they would break at this width, with ordinary spaces in place of the no-break ones
// and without the space left at a line's end.
QStringList RunsText::lineTexts(int width) const {
    QTextLayout l;
    layout(l, std::max(1, width));
    QStringList lines;
    for (int i = 0; i < l.lineCount(); ++i) {
        const QTextLine line = l.lineAt(i);
        lines << l.text().mid(line.textStart(), line.textLength()).replace(QChar::Nbsp, QLatin1Char(' ')).trimmed();
    }
    return lines;
}

// Fills l with the styled, wrapped text and returns its height. Measuring, painting and lineTexts
// all go through here, so they break the lines in the same places for the same width.
double RunsText::layout(QTextLayout& l, double width) const {
    QFont f = DsType::text(size_).font;
    // A run kept together is laid out with no-break spaces; text() keeps the plain ones.
    QString drawn;
    // One character replaces one, so the text keeps its length and the format ranges below can be
    // counted from the plain runs.
    for (const auto& r : runs_) drawn += r.together ? QString(r.text).replace(QLatin1Char(' '), QChar::Nbsp) : r.text;
    l.setText(drawn);
    l.setFont(f);
    QList<QTextLayout::FormatRange> formats;
    int at = 0;
    for (const auto& r : runs_) {
        QTextLayout::FormatRange fr;
        fr.start = at;
        fr.length = int(r.text.size());
        QFont rf = f;
        rf.setWeight(QFont::Weight(r.weight));
        fr.format.setFont(rf);
        // A run without a valid colour takes the base colour of the widget.
        fr.format.setForeground(r.color.isValid() ? r.color : base_);
        formats << fr;
        at += int(r.text.size());
    }
    l.setFormats(formats);
    QTextOption opt;
    opt.setWrapMode(QTextOption::WordWrap);
    opt.setAlignment(align_);
    l.setTextOption(opt);
    // The distance between lines comes from the font size: 14 with a line height of 1.5 gives 21.
    // A line only 17 high is then set 2 lower, in the middle of its step.
    const double lineStep = size_ * lineHeight_;
    double y = 0;
    l.beginLayout();
    for (QTextLine line = l.createLine(); line.isValid(); line = l.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y + (lineStep - line.height()) / 2));
        // A line taller than the step takes its own height, so that the next one does not run into
        // it.
        y += std::max<double>(lineStep, line.height());
    }
    l.endLayout();
    return y;
}

int RunsText::heightForWidth(int w) const {
    QTextLayout l;
    // Rounded up, so that a fraction of a pixel does not cut the last line; a width of 0 or less
    // is treated as 1.
    return int(std::ceil(layout(l, std::max(1, w))));
}

// The height that goes with an assumed width of 300; the real height follows from heightForWidth
// once the width is known.
QSize RunsText::sizeHint() const { return {300, heightForWidth(300)}; }
QSize RunsText::minimumSizeHint() const { return {60, int(std::ceil(size_ * lineHeight_))}; }

void RunsText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    QTextLayout l;
    layout(l, width());
    l.draw(&p, QPointF(0, 0));
}

// ---- text buttons ------------------------------------------------------------------------------

TextLink::TextLink(const QString& text, qreal size, int weight, QColor color, DsTap tap, const QString& glyph,
                   QWidget* parent)
    : DsTappable(parent), text_(text), glyph_(glyph), size_(size), weight_(weight), color_(color) {
    setOnTap(std::move(tap));
    setCursor(Qt::PointingHandCursor);
    // The height stays at 44 however small the text is, so the area to tap does not shrink with
    // the font; sizeHint gives the same number.
    setMinimumHeight(44);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QFont TextLink::font_() const { return DsType::text(size_, {.weight = weight_}).font; }

QSize TextLink::sizeHint() const {
    const QFontMetricsF fm(font_());
    // The icon's box is as wide as the font size, followed by a gap of 6. paintEvent uses the same
    // sum, and the two have to agree or the text would be cut or off centre.
    const double glyphW = glyph_.isEmpty() ? 0 : size_ + 6;
    return QSizeF(fm.horizontalAdvance(text_) + glyphW + 16, 44).toSize();
}

void TextLink::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    applyPress(p);
    const QFont f = font_();
    const QFontMetricsF fm(f);
    const double glyphW = glyph_.isEmpty() ? 0 : size_ + 6;
    // Text that is too long is limited to what the icon and a margin of 8 leave: at size 14 with
    // an icon in a width of 120, that is 120 - 20 - 8 = 92.
    const double textW = std::min<double>(fm.horizontalAdvance(text_), width() - glyphW - 8);
    // Icon and text are centred together as one group.
    double x = (width() - textW - glyphW) / 2;
    if (!glyph_.isEmpty()) {
        glyph::paintIcon(p, QRectF(x, 0, size_, height()), glyph::glyphIcon(glyph_), size_ + 1, color_);
        x += glyphW;
    }
    p.setFont(f);
    p.setPen(color_);
    // The extra pixel keeps text that just fits from being shortened with an ellipsis through
    // rounding.
    p.drawText(QRectF(x, 0, textW + 1, height()), Qt::AlignVCenter | Qt::AlignLeft,
               fm.elidedText(text_, Qt::ElideRight, textW + 1));
}

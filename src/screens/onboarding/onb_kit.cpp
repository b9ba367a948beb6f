/*
 * Draws and animates the onboarding controls and gives them roles for assistive technology. The
 * mark functions store a role as a dynamic property, and one accessibility factory turns it into
 * an interface when Qt asks for one. The tappable controls look up their colour tokens while
 * painting, so a repaint picks up the ones in force. Dots, segments, the busy spinner and the glow
 * blob animate through callbacks that request a repaint. Size hints and paint code repeat the same
 * paddings, which have to change together.
 */
#include "screens/onboarding/onb_kit.h"

#include "core/i18n.h"
#include "ui/anim/anim.h"
#include "ui/anim/decor.h"
#include "ui/anim/glow.h"
#include "ui/anim/kf.h"
#include "ui/anim/kf_decor.h"
#include "ui/ds_icons.h"
#include "ui/login_brand.h"
#include "ui/perf.h"
#include "ui/text_fit.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;

namespace {

// The dynamic property that links the mark functions, which write it, with the factory and
// isButton, which read it.
const char* const kOnbRole = "onbAccessibleRole";

// A picture that assistive technology is not told about: invisible, with no children.
class OnbHiddenAccessible : public QAccessibleWidget {
public:
    explicit OnbHiddenAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Graphic) {}
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true;
        return s;
    }
    // Reporting no children also cuts off whatever widgets lie inside the hidden one.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
};

// The roles set by onb_kit's markers; unmarked widgets keep Qt's own interface.
QAccessibleInterface* onbAccessibleFactory(const QString&, QObject* object) {
    auto* w = qobject_cast<QWidget*>(object);
    if (!w) return nullptr;
    const QString role = w->property(kOnbRole).toString();
    if (role == QLatin1String("button")) return new QAccessibleWidget(w, QAccessible::Button);
    // A region whose changes are read out as they happen.
    if (role == QLatin1String("live")) return new QAccessibleWidget(w, QAccessible::Notification);
    if (role == QLatin1String("hidden")) return new OnbHiddenAccessible(w);
    return nullptr;
}

// The static initialiser runs once, so the factory is registered a single time however many
// widgets are marked.
void onbInstallFactory() {
    static const bool installed = [] {
        QAccessible::installFactory(onbAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

// Either lite mode or the reduced-motion request is enough to stop movement.
bool onbMotionFrozen(const QWidget* w) { return Perf::lite() || anim::reduceMotion(w); }

// One dot of OnbDots: a bar with fully rounded ends in one colour.
class OnbDotBar : public QWidget {
public:
    explicit OnbDotBar(QWidget* parent = nullptr) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    // Written by OnbDots::apply, which must call update afterwards, since a plain field triggers
    // no repaint.
    QColor color;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        const QRectF r(rect());
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }
};

// The breathing blob behind the ring: a radial gradient of the ok colour, scaled and faded by its loop.
class OnbRingBlob : public QWidget {
public:
    explicit OnbRingBlob(QWidget* parent = nullptr) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        loop_ = new anim::Loop(this, GlowBlob::defaultSpec().period, [this](double t) {
            const KfFrame f = GlowBlob::defaultSpec().at(t);
            // Frames equal to the one on show cause no repaint, which keeps still stretches of the
            // loop cheap.
            if (f.scaleX == scale_ && f.opacity == opacity_) return;
            scale_ = f.scaleX;
            opacity_ = f.opacity;
            update();
        });
    }
    anim::Loop* loop() const { return loop_; }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(opacity_);
        const QRectF r(rect());
        // The scale is capped at 1 so the circle never leaves the widget. At 108 by 108 and a
        // scale of 0.94 the radius is 54 * 0.94 = 50.76.
        const double radius = std::min(r.width(), r.height()) / 2 * std::min(scale_, 1.0);
        QRadialGradient g(r.center(), radius);
        g.setColorAt(0, theme::withOpacity(t.ok, 0.35));
        // Fully transparent from 70% of the radius outward: with a radius of 50.76 the visible
        // glow ends at about 35.5, with no hard edge at the circle's rim.
        g.setColorAt(0.7, theme::withOpacity(t.ok, 0));
        g.setColorAt(1, theme::withOpacity(t.ok, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(r.center(), radius, radius);
    }

private:
    anim::Loop* loop_ = nullptr;
    double scale_ = 0.94;
    double opacity_ = 0.5;
};

} // namespace

namespace onb_kit {

// The role is set before the name: Qt keeps the interface it has once built for a widget, and a
// name change can make it build one, which would then miss the role.
void markButton(QWidget* w, const QString& name) {
    onbInstallFactory();
    w->setProperty(kOnbRole, QStringLiteral("button"));
    w->setAccessibleName(name);
}

void markLive(QWidget* w) {
    onbInstallFactory();
    w->setProperty(kOnbRole, QStringLiteral("live"));
}

// The name is stored first, so a listener reacting to the event reads the new text, and a client
// that becomes active later finds it too.
void announce(QWidget* w, const QString& text) {
    w->setAccessibleName(text);
    if (!QAccessible::isActive()) return;
    QAccessibleEvent e(w, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&e);
}

void markHidden(QWidget* w) {
    onbInstallFactory();
    w->setProperty(kOnbRole, QStringLiteral("hidden"));
}

// Accepts null, which counts as not a button.
bool isButton(const QWidget* w) { return w && w->property(kOnbRole).toString() == QLatin1String("button"); }

const KfSpec& obRing() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("obRing");
        k.period = 7000ms;
        k.curve = anim::Curve::bezier(0.2, 0.8, 0.2, 1.0);
        // Pairs of position in the period and share of the arc drawn. Over 7000 ms the arc stands
        // until 3850 ms, is gone at 4200 ms and is whole again at 6440 ms. The first and last
        // values are equal, so the loop restarts without a jump.
        k.draw = anim::Track{{0, 1}, {0.55, 1}, {0.6, 0}, {0.92, 1}, {1, 1}};
        return k;
    }();
    return s;
}

} // namespace onb_kit

// ---- OnbButton ---------------------------------------------------------------

namespace {
DsShadows onbPrimaryShadow(const AppTokens& t) { return {DsShadow{t.glow, {0, 12}, 26, 0}}; }
// The glow falls mostly below the button: its sides keep a narrow room, so buttons in a row sit close and
// a label keeps its width; the faint sideways tail past it is cut.
QMargins onbButtonRoom() {
    // Computed once for all buttons. That holds because only the shadow's colour depends on the
    // tokens; its offset and extent are constants.
    static const QMargins m = [] {
        QMargins r = theme::shadowRoom(onbPrimaryShadow);
        r.setLeft(std::min(r.left(), 10));
        r.setRight(std::min(r.right(), 10));
        return r;
    }();
    return m;
}
} // namespace

OnbButtonFace::OnbButtonFace(Look look, DsTap onTap, QWidget* parent) : DsTappable(parent), look_(std::move(look)) {
    setPressScale(0.98);
    setOnTap(std::move(onTap));
    if (look_.busy) setCursor(Qt::ArrowCursor);
    // Both looks keep the primary's shadow room, so a primary and a secondary side by side line up.
    setShadowRoom(onbButtonRoom());
    // look_.height is the height of the visible body; the widget is taller by the shadow room
    // above and below it.
    setFixedHeight(look_.height + onbButtonRoom().top() + onbButtonRoom().bottom());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Assistive technology gets the full label, which stays available while the drawn one is
    // shortened or replaced by the spinner.
    onb_kit::markButton(this, look_.label);
    if (look_.busy) {
        // The loop exists only for a busy face, so spinner() is null otherwise. The callback keeps
        // the position from which paintEvent derives the arc's angle.
        spin_ = new anim::Loop(this, 900ms, [this](double t) {
            spinT_ = t;
            update();
        });
    }
}

QColor OnbButtonFace::contentColor() const { return look_.primary ? QColor(Qt::white) : tk(this).text; }
QColor OnbButtonFace::backgroundColor() const { return look_.primary ? tk(this).accent : tk(this).surface2; }

DsShadows OnbButtonFace::shadows() const { return look_.primary ? onbPrimaryShadow(tk(this)) : DsShadows{}; }

QFont OnbButtonFace::labelFont() const { return DsType::font(look_.primary ? 16 : 15, 700); }

// The label's room is the body less 16 of padding on each side and 28 per icon, which is 20 for
// the picture and 8 for the gap. A body 200 wide with one icon leaves 200 - 32 - 28 = 140.
// paintEvent repeats this sum and the same fit arguments; if they drift apart, this no longer
// reports what is drawn.
QString OnbButtonFace::shownLabel() const {
    if (look_.busy) return {};
    const qreal icons = (look_.icon.isEmpty() ? 0 : 28) + (look_.trailingIcon.isEmpty() ? 0 : 28);
    const qreal room = bodyRect().width() - 32 - icons;
    return text_fit::fit(look_.label, room, look_.primary ? 16 : 15, 700, 12, 1).shown();
}

// The width at which the label fits at its full font size. For a label 90.3 wide without icons
// that is ceil(122.3) + 1 = 124, plus the side shadow room; the extra pixel absorbs rounding.
QSize OnbButtonFace::sizeHint() const {
    const QFontMetricsF fm(labelFont());
    const qreal icons = (look_.icon.isEmpty() ? 0 : 28) + (look_.trailingIcon.isEmpty() ? 0 : 28);
    const QMargins m = shadowRoom();
    return QSize(qCeil(32 + icons + fm.horizontalAdvance(look_.label)) + 1 + m.left() + m.right(),
                 look_.height + m.top() + m.bottom());
}

// Keeps just 40 for the label whatever its length, so a row of buttons can be squeezed; the text
// is then fitted to the room left.
QSize OnbButtonFace::minimumSizeHint() const {
    const QMargins m = shadowRoom();
    return QSize(32 + 40 + m.left() + m.right(), look_.height + m.top() + m.bottom());
}

void OnbButtonFace::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Applied to the painter before anything is drawn, so shadow, body and content all follow the
    // press together.
    applyPress(p);
    const qreal r = look_.radius;
    paintShadow(p, r);
    const QRectF body = bodyRect();
    QPainterPath path;
    // The half-pixel inset puts the 1-pixel outline of the secondary look on pixel centres, where
    // it stays sharp and inside the body.
    path.addRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    p.fillPath(path, backgroundColor());
    if (!look_.primary) {
        p.setPen(QPen(tk(this).line, 1));
        p.drawPath(path);
    }
    const QColor fg = contentColor();
    if (look_.busy) {
        const QRectF s(body.center().x() - 11, body.center().y() - 11, 22, 22);
        p.setPen(QPen(fg, 2.4, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts angles in sixteenths of a degree, anticlockwise, so the negative start turns
        // the three-quarter arc clockwise: a quarter into the loop it begins at -90 * 16 = -1440.
        // The 1.2 inset is half the pen width and keeps the stroke within the 22-pixel square.
        p.drawArc(s.adjusted(1.2, 1.2, -1.2, -1.2), int(-spinT_ * 360 * 16), 270 * 16);
        return;
    }
    const qreal icons = (look_.icon.isEmpty() ? 0 : 28) + (look_.trailingIcon.isEmpty() ? 0 : 28);
    const text_fit::Fit f = text_fit::fit(look_.label, body.width() - 32 - icons, look_.primary ? 16 : 15, 700, 12, 1);
    const QFontMetricsF fm(f.font);
    const QString text = f.shown();
    // Capped at the room available, so a wide label cannot push the trailing icon out of the body.
    const qreal labelW = std::min<qreal>(fm.horizontalAdvance(text), body.width() - 32 - icons);
    // Centres icons and label as one group. With the body at 10, 200 wide, a label of 80 and a
    // leading icon, x = 10 + (200 - 80 - 28) / 2 = 56; the icon starts there, the label at 84, and
    // the group ends at 164.
    qreal x = body.left() + (body.width() - labelW - icons) / 2;
    if (!look_.icon.isEmpty()) {
        ds::paintIcon(p, QRectF(x, body.center().y() - 10, 20, 20), look_.icon, fg, 20);
        x += 28;
    }
    p.setFont(f.font);
    p.setPen(fg);
    p.drawText(QRectF(x, body.top(), labelW + 1, body.height()), Qt::AlignVCenter | Qt::AlignHCenter, text);
    x += labelW;
    // x now stands at the label's right edge, so the 8-pixel gap comes before this icon, whereas
    // the leading one has it after.
    if (!look_.trailingIcon.isEmpty())
        ds::paintIcon(p, QRectF(x + 8, body.center().y() - 10, 20, 20), look_.trailingIcon, fg, 20);
}

OnbButton::OnbButton(Params p, QWidget* parent) : QWidget(parent), p_(std::move(p)) {
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    // The face gets a copy of the action, since params() goes on exposing the whole set, action
    // included.
    face_ = new OnbButtonFace({.label = p_.label,
                               .primary = p_.primary,
                               .icon = p_.icon,
                               .trailingIcon = p_.trailingIcon,
                               .height = p_.height,
                               .radius = p_.radius,
                               .busy = p_.busy},
                              p_.onTap);
    face_->setObjectName(QStringLiteral("onbButtonFace"));
    // A ping asked for on a secondary button is ignored, and pingRing() stays null. Otherwise the
    // ring wraps the face and takes its place in the layout, with the same corner radius so that
    // it follows the outline.
    if (p_.ping && p_.primary) {
        ping_ = new Ping(face_, {.radius = double(p_.radius), .spec = Glows::a2Ping()});
        lay->addWidget(ping_);
    } else {
        lay->addWidget(face_);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// ---- OnbTextButton, OnbClose ---------------------------------------------------

OnbTextButton::OnbTextButton(const QString& label, DsTap onTap, const QString& semanticLabel, QWidget* parent)
    : DsTappable(parent), label_(label) {
    setOnTap(std::move(onTap));
    setFixedHeight(44);
    // The spoken name may differ from the drawn label, for example when the short text alone would
    // be unclear.
    onb_kit::markButton(this, semanticLabel);
}

// The 24 is the padding of 12 on each side that paintEvent takes off again; the last pixel is
// spare, so rounding does not cause an ellipsis.
QSize OnbTextButton::sizeHint() const {
    return QSize(qCeil(QFontMetricsF(DsType::font(14, 600)).horizontalAdvance(label_)) + 24 + 1, 44);
}

// Leaves 40 for the text after padding; a longer label is then cut with an ellipsis.
QSize OnbTextButton::minimumSizeHint() const { return QSize(64, 44); }

void OnbTextButton::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    if (isPressed()) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme::withOpacity(t.text, 0.08));
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }
    const QFont f = DsType::font(14, 600);
    p.setFont(f);
    p.setPen(t.muted);
    const QRectF text = r.adjusted(12, 0, -12, 0);
    p.drawText(text, Qt::AlignCenter, QFontMetricsF(f).elidedText(label_, Qt::ElideRight, text.width()));
}

OnbClose::OnbClose(DsTap onTap, QWidget* parent) : DsTappable(parent) {
    setOnTap(std::move(onTap));
    setFixedSize(44, 44);
    // The control shows only an icon, so this name is all that assistive technology has to read.
    // It is looked up once, in the language current at construction.
    onb_kit::markButton(this, i18n::t(QStringLiteral("tourExitAria")));
}

void OnbClose::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isPressed()) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme::withOpacity(t.text, 0.08));
        p.drawEllipse(QRectF(rect()).center(), 22, 22);
    }
    ds::paintIcon(p, QRectF(rect()), QStringLiteral("close"), t.muted, 20);
}

// ---- OnbDots -------------------------------------------------------------------

OnbDots::OnbDots(int count, int index, int activeWidth, QWidget* parent)
    : QWidget(parent), index_(index), activeWidth_(activeWidth) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme::space::xs);
    row->addStretch(1);
    // A negative count is treated as zero and gives an empty row.
    for (int i = 0; i < std::max(count, 0); ++i) {
        auto* bar = new OnbDotBar;
        auto* glow = new DotW(bar, {.active = i == index_});
        bars_ << bar;
        glows_ << glow;
        // Start and shown widths both begin at the target, so a new row appears settled instead of
        // animating in.
        from_ << targetWidth(i);
        shown_ << targetWidth(i);
        row->addWidget(glow, 0, Qt::AlignVCenter);
    }
    row->addStretch(1);
    run_ = new decor::OneShot(300ms, [this](double v) { apply(v); }, this);
    // Gives the bars their first size and colour, which they lack until apply has run; it needs
    // the lists filled above.
    apply(1);
}

// Inactive dots are 6 wide and 6 high, so their rounded ends meet in a circle. An index outside
// the row leaves every dot at this size.
int OnbDots::targetWidth(int i) const { return isActive(i) ? activeWidth_ : 6; }

QColor OnbDots::targetColor(int i) const { return isActive(i) ? tk(this).accent : tk(this).line; }

// An index out of range gives 0 here, and null from glow.
double OnbDots::shownWidth(int i) const { return shown_.value(i); }

GlowPulse* OnbDots::glow(int i) const { return glows_.value(i); }

// Four dots with an active width of 24 need 24 + 3 * 6 for the dots and 3 * 6 for the gaps, 60 in
// all.
QSize OnbDots::sizeHint() const {
    int w = 0;
    for (int i = 0; i < count(); ++i) w += targetWidth(i) + (i ? 6 : 0);
    return {w, 6};
}

void OnbDots::setIndex(int index) {
    if (index == index_) return;
    // The change starts from the widths on show, not from the old targets, so a call in the middle
    // of a run continues without a jump. This has to be saved before apply runs with the new
    // index.
    from_ = shown_;
    index_ = index;
    for (int i = 0; i < count(); ++i) glows_[i]->setLoopEnabled(isActive(i));
    // The row's size hint depends on which dot is active, so the layout is told to ask again.
    updateGeometry();
    // With motion off, the run is put straight at its end.
    if (onbMotionFrozen(this)) run_->set(1);
    else run_->start();
}

// Moves all dots to position v of the run, 0 to 1. With e at 0.5 and an active width of 24, the
// growing dot shows 6 + 18 * 0.5 = 15 and the shrinking one 24 - 18 * 0.5 = 15 too. At the end the
// exact target is used, so no easing remainder stays behind.
void OnbDots::apply(double v) {
    static const anim::Curve curve = anim::Curve::bezier(0.2, 0.8, 0.2, 1.0);
    const double e = v >= 1 ? 1 : curve(v);
    for (int i = 0; i < count(); ++i) {
        const double to = targetWidth(i);
        shown_[i] = v >= 1 ? to : from_[i] + (to - from_[i]) * e;
        auto* bar = static_cast<OnbDotBar*>(bars_[i]);
        const QColor target = targetColor(i);
        // The colour of the opposite role, from which a changing dot blends. A dot that starts at
        // its target width skips the blend and takes its colour at once.
        const QColor other = isActive(i) ? tk(this).line : tk(this).accent;
        bar->color = v >= 1 || from_[i] == to ? target : ColorTween::mix({other}, {target}, e).value(0);
        bar->setFixedSize(qRound(shown_[i]), 6);
        bar->update();
    }
}

// ---- OnbSegments ---------------------------------------------------------------

OnbSegments::OnbSegments(int count, int index, QWidget* parent)
    : QWidget(parent), count_(std::max(count, 0)), index_(index) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedHeight(4);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Starts at the current targets, so nothing animates on first show. The callback only asks for
    // a repaint; paintEvent fetches the blended colours through shownColor.
    tween_ = new ColorTween(300ms, targets(), [this](const ColorTween::Colors&) { update(); }, this);
}

// Three states by position: passed, current, still to come. With four segments and index 1,
// segment 0 is strong accent, 1 is accent, 2 and 3 are line; an index of 4 shows them all as
// passed.
QColor OnbSegments::targetColor(int i) const {
    const AppTokens& t = tk(this);
    if (i < index_) return t.accentStrong;
    if (i == index_) return t.accent;
    return t.line;
}

QList<QColor> OnbSegments::targets() const {
    QList<QColor> out;
    for (int i = 0; i < count_; ++i) out << targetColor(i);
    return out;
}

// Falls back to the target when the tween holds no colour for i.
QColor OnbSegments::shownColor(int i) const { return tween_->shown().value(i, targetColor(i)); }

// index_ must change first, because targets() derives the colours from it.
void OnbSegments::setIndex(int index) {
    index_ = index;
    tween_->setTarget(targets());
    update();
}

// The gaps of 4 are taken off before dividing: at a width of 120, four segments are (120 - 12) / 4
// = 27 wide and segment 2 starts at 2 * 31 = 62. When the gaps alone exceed the width, the
// segments shrink to 0 instead of turning negative; a zero count returns early and avoids the
// division.
QRectF OnbSegments::segmentRect(int i) const {
    if (count_ <= 0) return {};
    const double w = (width() - 4.0 * (count_ - 1)) / count_;
    return QRectF(i * (w + 4), 0, std::max(w, 0.0), 4);
}

void OnbSegments::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < count_; ++i) {
        p.setBrush(shownColor(i));
        p.drawRoundedRect(segmentRect(i), 2, 2);
    }
}

// ---- OnbPill -------------------------------------------------------------------

OnbPill::OnbPill(const QString& text, const QColor& background, const QColor& foreground, QWidget* parent)
    : QWidget(parent), text_(text), bg_(background), fg_(foreground) {
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // The font's height plus 4 above and below. Both size hints return height(), so they rely on
    // it being fixed here.
    setFixedHeight(qCeil(QFontMetricsF(DsType::font(13, 700)).height()) + 8);
}

QSize OnbPill::sizeHint() const {
    // The 20 is 10 of padding per side, which shownText and paintEvent also use.
    return QSize(qCeil(QFontMetricsF(DsType::font(13, 700)).horizontalAdvance(text_)) + 20 + 1, height());
}

// At most 48, but never above the preferred width, so a very short text does not force extra
// space.
QSize OnbPill::minimumSizeHint() const { return QSize(std::min(sizeHint().width(), 48), height()); }

QString OnbPill::shownText() const {
    return QFontMetricsF(DsType::font(13, 700)).elidedText(text_, Qt::ElideRight, width() - 20);
}

void OnbPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(bg_);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setFont(DsType::font(13, 700));
    p.setPen(fg_);
    p.drawText(r.adjusted(10, 0, -10, 0), Qt::AlignCenter, shownText());
}

// ---- OnbDisc -------------------------------------------------------------------

OnbDisc::OnbDisc(int size, const QColor& color, QWidget* parent) : QWidget(parent), color_(color) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void OnbDisc::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    p.drawEllipse(QRectF(rect()));
}

// ---- OnbRing -------------------------------------------------------------------

OnbRing::OnbRing(double value, double size, double stroke, QWidget* child, QWidget* parent)
    : QWidget(parent), value_(std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0)) {
    // A fractional size is rounded up so the ring is not clipped. In value_ above, NaN is turned
    // into 0 separately, because clamp would let it through.
    const int s = int(std::ceil(size));
    setFixedSize(s, s);
    const AppTokens& t = tk(this);
    // The glow's inset grows with the ring: 6 at a size of 120, leaving a blob of 108, and 3 at
    // 60, leaving 54.
    const int inset = int(std::round(6 * size / 120));
    // Created before the ring: overlapping siblings stack in order of creation, so the glow stays
    // behind.
    auto* blob = new OnbRingBlob(this);
    blob->setGeometry(inset, inset, s - 2 * inset, s - 2 * inset);
    glow_ = blob;
    // The ring takes its colours here once, while the blob looks its own up at each paint.
    auto* ring = new RingDraw(value_, size, onb_kit::obRing(), {.stroke = stroke, .arc = t.ok, .track = t.surface2}, child, this);
    ring->setGeometry(0, 0, s, s);
    ring_ = ring;
}

// ---- OnbLogo, OnbWordmark --------------------------------------------------------

OnbLogo::OnbLogo(double width, QWidget* parent) : QWidget(parent), width_(width) {
    // width_ is already set by the initialiser list, and sizeHint depends on it.
    setFixedSize(sizeHint());
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    mark_ = new ZelmoraLogo(std::nullopt);
    lay->addWidget(mark_);
    loop_ = new anim::Loop(this, 6000ms, [this](double t) {
        // Position 0 is the rest: the complete still mark.
        mark_->setT(t > 0 ? std::optional<double>(t) : std::nullopt);
    }, true, 0.0, 0.0);
}

// Keeps the mark's proportions of 132 to 78, so a width of 66 gives a height of 39.
QSize OnbLogo::sizeHint() const { return QSize(qCeil(width_), qCeil(width_ * 78 / 132)); }

QString OnbWordmark::firstRun() { return QStringLiteral("Zel"); }
QString OnbWordmark::secondRun() { return QStringLiteral("mora"); }

OnbWordmark::OnbWordmark(double size, QWidget* parent) : QWidget(parent), size_(size) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The name is painted, not held in a label, so it is given to assistive technology as one
    // joined word.
    setAccessibleName(firstRun() + secondRun());
}

// Only the font of the title style is used; paintEvent sets the colours run by run.
QFont OnbWordmark::font_() const { return DsType::title(tk(this).text, size_).font; }

QSize OnbWordmark::sizeHint() const {
    const QFontMetricsF fm(font_());
    // Measured over both runs joined, with 2 pixels spare so that the last letter is not clipped.
    return QSize(qCeil(fm.horizontalAdvance(firstRun() + secondRun())) + 2, qCeil(fm.height()));
}

void OnbWordmark::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont f = font_();
    const QFontMetricsF fm(f);
    p.setFont(f);
    // Centres the line vertically and gives both runs one baseline: at a height of 30, a font
    // height of 24 and an ascent of 19 it lies at 3 + 19 = 22.
    const qreal base = (height() - fm.height()) / 2 + fm.ascent();
    p.setPen(t.text);
    p.drawText(QPointF(0, base), firstRun());
    p.setPen(t.accentStrong);
    // Starts where the first run's advance ends, so the two colours read as one word.
    p.drawText(QPointF(fm.horizontalAdvance(firstRun()), base), secondRun());
}

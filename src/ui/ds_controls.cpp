/*
 * Paints the app's basic controls and turns mouse and keyboard input into their callbacks.
 * Buttons, cards, chips, switches and list rows build on DsTappable, which stores one action,
 * tracks the press and keeps room around the body for a shadow. Setters store a value, then ask
 * for a repaint and, where the size depends on it, a new layout; colours are read from the theme
 * tokens, mostly while painting. Sizes include the shadow room, so the room is set before a height
 * or size is fixed. The header differs: it builds its children when first shown, because its look
 * depends on where it sits.
 */
#include "ui/ds_controls.h"
#include "ui/text_fit.h"

#include "ui/ds_icons.h"
#include "ui/anim/anim.h"
#include "ui/anim/decor.h"
#include "ui/anim/glow.h"
#include "ui/glyph.h"
#include "ui/navigator.h"
#include "ui/plain_label.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QWheelEvent>
#include <QtMath>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

using namespace std::chrono_literals;

namespace {
const QColor kWhite(0xFF, 0xFF, 0xFF);


// WindowText is the role a QLabel draws its text with; the rest of the label's palette stays as it
// was.
void setLabelColor(QLabel* l, const QColor& c) {
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, c);
    l->setPalette(p);
}

// A label of one line that never grows: too long for its room, it takes the
// next smaller steps of the type scale (to 15 px), and only then an ellipsis.
class ElideLabel : public QLabel {
public:
    using QLabel::QLabel;
    // A minimum width of 0 lets a layout squeeze the label below its text, which is what makes
    // refit shorten it.
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }
    // The width comes from the full text in the original font, not from what is shown. Otherwise a
    // label once reduced would ask for its reduced width and never grow back.
    QSize sizeHint() const override {
        const QSize s = QLabel::sizeHint();
        return QSize(qCeil(QFontMetricsF(own_).horizontalAdvance(full_)) + 1, s.height());
    }
    // The font set before the text is the label's own size.
    void setFull(const QString& t) {
        // The font is remembered on the first call only, because refit later replaces font() with
        // a smaller one. The font therefore has to be applied before the first setFull.
        if (!ownSet_) {
            own_ = font();
            ownSet_ = true;
        }
        full_ = t;
        refit();
    }
    QString full() const { return full_; }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        refit();
    }

private:
    void refit() {
        // pixelSize is -1 for a font set in points, and the lower limit is then 15. A label of 22
        // px may shrink to 15, while one of 14 px has 14 as its limit and does not shrink.
        const int size = own_.pixelSize();
        const text_fit::Fit f = text_fit::fit(full_, width(), own_, std::min(size > 0 ? size : 15, 15));
        // Setting an unchanged font is skipped, as refit runs on each resize and a font change
        // would start layout work again.
        if (f.font != font()) setFont(f.font);
        QLabel::setText(f.shown());
    }
    QString full_;
    QFont own_;
    bool ownSet_ = false;
};
} // namespace

// ---- DsTappable ---------------------------------------------------------------

DsTappable::DsTappable(QWidget* parent) : QWidget(parent) {}

// Gives the subclass a chance to follow the new state through stateChanged_, then repaints. It
// belongs after a change that shadows() or the sheen may depend on.
void DsTappable::syncShadow() {
    stateChanged_();
    update();
}

// Only the margins are stored here; a control with a fixed size has to set that size again
// afterwards, as DsButton::setKind and DsIconButton::setFilled do.
void DsTappable::setShadowRoom(const QMargins& m) {
    if (m == room_) return;
    room_ = m;
    // A glow around this follows the body, not the shadow's room.
    setProperty(decor::kBodyMarginsProperty, QVariant::fromValue(m));
    updateGeometry();
    update();
}

// The subclass decides through shadows(); an empty list paints nothing. Called after applyPress,
// the shadow shrinks together with the body.
void DsTappable::paintShadow(QPainter& p, qreal radius) const {
    const DsShadows sh = shadows();
    if (!sh.isEmpty()) theme::paintShadows(p, bodyRect(), radius, sh);
}

// A change of theme reaches the control as one of these two events, and the base class still gets
// to see them.
void DsTappable::changeEvent(QEvent* e) {
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange) syncShadow();
    QWidget::changeEvent(e);
}

void DsTappable::showEvent(QShowEvent* e) {
    syncShadow();
    QWidget::showEvent(e);
}

// The tap is stored first, since the hook behind syncShadow may ask whether there is one. An empty
// tap gives the arrow cursor and no tab focus; a control that wants another cursor has to set it
// after this call.
void DsTappable::setOnTap(DsTap tap) {
    tap_ = std::move(tap);
    syncShadow();
    setCursor(tap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(tap_ ? Qt::TabFocus : Qt::NoFocus);
    update();
}

// The one way to the action for mouse and keyboard alike. The signal goes out before the action
// runs.
void DsTappable::tap() {
    if (!tapEnabled()) return;
    emit tapped();
    // The action may delete this control; copy it first.
    DsTap t = tap_;
    if (t) t();
}

// Scales about the centre: at 0.98 a control 100 wide has its left edge drawn at 50 - 50 * 0.98 =
// 1. Only the painting shrinks; the mouse still meets the full rectangle.
void DsTappable::applyPress(QPainter& p) const {
    if (!pressed_ || !pressFeedback()) return;
    const QPointF c = QRectF(rect()).center();
    p.translate(c);
    p.scale(pressScale_, pressScale_);
    p.translate(-c);
}

void DsTappable::mousePressEvent(QMouseEvent* e) {
    // Accepting the press makes this control the one to receive the release. A press it does not
    // take goes to the base class, which lets the parent have it.
    if (e->button() == Qt::LeftButton && tapEnabled()) {
        pressed_ = true;
        update();
        e->accept();
        return;
    }
    QWidget::mousePressEvent(e);
}

void DsTappable::mouseReleaseEvent(QMouseEvent* e) {
    // A release without a press begun here, or of another button, is not a tap.
    if (e->button() != Qt::LeftButton || !pressed_) return QWidget::mouseReleaseEvent(e);
    pressed_ = false;
    update();
    // Releasing outside calls the tap off. The pressed state is cleared before, because the action
    // may delete the control; nothing may touch a member after this call.
    if (rect().contains(e->position().toPoint())) tap();
}

// Searches the descendants at any depth but not root itself; a null root counts as not held.
bool ds::pressHeldIn(const QWidget* root) {
    if (!root) return false;
    for (const DsTappable* t : root->findChildren<DsTappable*>())
        if (t->isPressed()) return true;
    return false;
}

void DsTappable::keyPressEvent(QKeyEvent* e) {
    // These keys end here even when the control takes no tap at the moment; tap() itself does that
    // check.
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        tap();
        return;
    }
    QWidget::keyPressEvent(e);
}

// Leaving drops the press, so a release that arrives later does not count as a tap.
void DsTappable::leaveEvent(QEvent* e) {
    if (pressed_) {
        pressed_ = false;
        update();
    }
    QWidget::leaveEvent(e);
}

// ---- DsButton -----------------------------------------------------------------

namespace ds {
::Sheen* syncSheen(QWidget* host, ::Sheen* sheen, bool on, const QRectF& body, qreal radius) {
    // The sheen may be deleted or created here, so the caller has to replace its pointer with the
    // returned one. Deleting a null sheen does nothing.
    if (!on) {
        delete sheen;
        return nullptr;
    }
    if (!sheen) {
        // The sheen needs a child to run over, so it gets an empty widget. Both let the mouse
        // through, otherwise the button beneath would get no press.
        auto* face = new QWidget;
        face->setAttribute(Qt::WA_TransparentForMouseEvents);
        sheen = new Sheen(face, {.radius = radius, .period = std::chrono::milliseconds(4200), .bandWidth = 56,
                                 .alpha = 0.32, .enabled = true, .start = 0.58},
                          host);
        sheen->setAttribute(Qt::WA_TransparentForMouseEvents);
        sheen->show();
    }
    // toAlignedRect rounds outwards, so a body on half pixels is covered whole. Raising keeps the
    // sheen above children added since.
    sheen->setGeometry(body.toAlignedRect());
    sheen->raise();
    return sheen;
}

DsButtonColors buttonColors(const AppTokens& t, DsButtonKind kind) {
    // An empty third colour is invalid and means no border; of these kinds only outline has one.
    // The return below the switch answers a value that is no enumerator.
    switch (kind) {
    case DsButtonKind::primary: return {kWhite, t.accent, {}};
    case DsButtonKind::secondary: return {t.accentStrong, t.accentSoft, {}};
    case DsButtonKind::outline: return {t.text, Qt::transparent, t.line};
    case DsButtonKind::danger: return {t.badStrong, t.badSoft, {}};
    case DsButtonKind::ghost: return {t.accentStrong, Qt::transparent, {}};
    }
    return {kWhite, t.accent, {}};
}
} // namespace ds

DsButton::DsButton(const QString& label, DsTap tap, DsButtonKind kind, QWidget* parent)
    : DsTappable(parent), label_(label), kind_(kind) {
    setPressScale(0.98);
    setOnTap(std::move(tap));
    setExpand(false);
    // The loop is created stopped and setLoading starts it. It repaints only while loading, as
    // nothing else uses spinT_.
    spin_ = new anim::Loop(this, 900ms, [this](double t) {
        spinT_ = t;
        if (loading_) update();
    }, false);
    // Comes last because it sets the shadow room and, from that, the height.
    setKind(kind);
}

void DsButton::setLabel(const QString& l) {
    label_ = l;
    updateGeometry();
    update();
}

// An empty name removes the icon, a first name builds it and a further name only renames it, so
// the wrapper and its animation carry on.
void DsButton::setIcon(const QString& name) {
    icon_ = name;
    if (name.isEmpty()) {
        // iconShown_ is either the icon or the wrapper around it, and only this outer widget is
        // deleted. A wrapper therefore has to own the icon handed to it.
        delete iconShown_;
        iconShown_ = nullptr;
        iconView_ = nullptr;
    } else if (!iconView_) {
        iconView_ = new DsIcon(name, 20, this);
        iconShown_ = wrap_ ? wrap_(iconView_) : iconView_;
        if (iconShown_ != iconView_) iconShown_->setParent(this);
        // The icon lies above the button, so it has to let presses through.
        iconShown_->setAttribute(Qt::WA_TransparentForMouseEvents);
        iconShown_->show();
    } else {
        iconView_->setName(name);
    }
    relayout();
    updateGeometry();
    update();
}

void DsButton::setIconWrapper(std::function<QWidget*(QWidget*)> wrap) {
    wrap_ = std::move(wrap);
    // The wrapper is applied only when an icon is built, so an existing one is taken down and
    // built anew. Its name is copied first, since setIcon({}) clears icon_.
    if (!icon_.isEmpty()) {
        const QString name = icon_;
        setIcon({});
        setIcon(name);
    }
}

DsShadows DsButton::shadows() const { return hasShadow() ? tk(this).accentShadow() : DsShadows{}; }

void DsButton::stateChanged_() { updateSheen(); }

// Stores what syncSheen returns, because the old sheen may be gone. It runs after changes of
// state, height and width to keep the band on the body.
void DsButton::updateSheen() { sheen_ = ds::syncSheen(this, sheen_, hasSheen(), bodyRect(), radius()); }

void DsButton::setKind(DsButtonKind k) {
    kind_ = k;
    // A primary keeps the room of its shadow also while disabled, so that
    // enabling it moves nothing.
    setShadowRoom(k == DsButtonKind::primary ? theme::accentShadowRoom() : QMargins());
    // The widget's height includes the room set just above, so it is worked out again with the
    // body's height unchanged.
    setButtonHeight(height_);
    syncShadow();
}

void DsButton::setLoading(bool on) {
    loading_ = on;
    spin_->setEnabled(on);
    // The spinner takes the place of the icon, a child widget that paintEvent cannot leave out by
    // itself.
    if (iconShown_) iconShown_->setVisible(!on);
    setCursor(tapEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    syncShadow();
}

void DsButton::setExpand(bool on) {
    // Expanding lets a layout stretch the button, while Maximum keeps it no wider than its hint.
    // The height is fixed either way.
    setSizePolicy(on ? QSizePolicy::Expanding : QSizePolicy::Maximum, QSizePolicy::Fixed);
    updateGeometry();
}

// h is the height of the body. With room of 4 above and 12 below, 56 makes the widget 72 high.
void DsButton::setButtonHeight(int h) {
    height_ = h;
    setFixedHeight(h + shadowRoom().top() + shadowRoom().bottom());
    updateGeometry();
    updateSheen();
    update();
}

QFont DsButton::labelFont() const { return DsType::font(labelSize(), 700); }

QSize DsButton::sizeHint() const {
    const QFontMetricsF fm(labelFont());
    // 40 is 20 px on each side of the label, and 28 is an icon of 20 with a gap of 8. The same
    // figures return in shownLines, relayout and paintEvent and have to change together.
    qreal w = 40 + fm.horizontalAdvance(label_);
    if (!icon_.isEmpty()) w += 28;
    const QMargins m = shadowRoom();
    return QSize(qCeil(w) + 1 + m.left() + m.right(), height_ + m.top() + m.bottom());
}

QSize DsButton::minimumSizeHint() const {
    // A layout keeps the label readable: the whole label up to a long one's
    // first 200 px; only a longer label is cut.
    const QFontMetricsF fm(labelFont());
    const qreal label = std::min<qreal>(fm.horizontalAdvance(label_), 200);
    const QMargins m = shadowRoom();
    return QSize(qCeil(40 + label + (icon_.isEmpty() ? 0 : 28)) + 1 + m.left() + m.right(),
                 height_ + m.top() + m.bottom());
}

QString DsButton::shownLabel() const { return shownLines().join(QLatin1Char(' ')); }

// Decides the font and line breaks for the room left by the sides and the icon. shownLabel,
// relayout and paintEvent all ask here, so icon and text are placed for the same lines. Two lines
// need a body of at least 44.
QStringList DsButton::shownLines(QFont* font) const {
    const qreal room = bodyRect().width() - 40 - (icon_.isEmpty() ? 0 : 28);
    const text_fit::Fit f = text_fit::fit(label_, room, qRound(labelSize()), 700, 13, height_ >= 44 ? 2 : 1);
    if (font) *font = f.font;
    return f.lines;
}

void DsButton::resizeEvent(QResizeEvent*) {
    relayout();
    updateSheen();
}

// Centres icon, gap and label as one group. In a body 200 wide with a label of 72 the group is
// 100, so the icon's slot starts at 50 and the label at 78, where paintEvent draws it.
void DsButton::relayout() {
    if (!iconShown_) return;
    QFont f;
    const QStringList lines = shownLines(&f);
    const QFontMetricsF fm(f);
    const QRectF body = bodyRect();
    qreal labelW = 0;
    for (const QString& l : lines) labelW = std::max(labelW, fm.horizontalAdvance(l));
    const qreal content = 20 + 8 + labelW;
    const qreal x = body.left() + (body.width() - content) / 2;
    // A wrapped icon may be larger than its slot of 20, so it is centred on the slot's middle
    // instead of moving the label.
    const QSize s = iconShown_->sizeHint().expandedTo(QSize(20, 20));
    iconShown_->setGeometry(qRound(x + 10 - s.width() / 2.0), qRound(body.top() + (body.height() - s.height()) / 2),
                            s.width(), s.height());
}

void DsButton::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    const DsButtonColors c = ds::buttonColors(t, kind_);
    // The icon paints itself, so the colour of the current kind and theme is handed to it on each
    // paint.
    if (iconView_) iconView_->setColor(c.fg);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(contentOpacity());
    applyPress(p);
    const qreal r = radius();
    paintShadow(p, r);
    const QRectF body = bodyRect();
    // Half a pixel inwards, an outline of 1 px falls on whole pixels and stays inside the body.
    const QRectF box = body.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, r, r);
    p.fillPath(path, c.bg);
    if (c.border.isValid()) {
        p.setPen(QPen(c.border, 1));
        p.drawPath(path);
    }
    if (loading_) {
        const QRectF s(body.center().x() - 11, body.center().y() - 11, 22, 22);
        p.setPen(QPen(c.fg, 2.4, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arcs in sixteenths of a degree, counterclockwise, so the minus sign turns the
        // spinner clockwise: at 0.25 the start is -1440, a quarter turn. The arc spans 270
        // degrees, and its box is inset by half the pen's width.
        const int start = int(-spinT_ * 360 * 16);
        p.drawArc(s.adjusted(1.2, 1.2, -1.2, -1.2), start, 270 * 16);
        // While loading the label is not drawn, but the button keeps its size, which does not
        // depend on loading_.
        return;
    }
    QFont f;
    const QStringList lines = shownLines(&f);
    const QFontMetricsF fm(f);
    qreal labelW = 0;
    for (const QString& l : lines) labelW = std::max(labelW, fm.horizontalAdvance(l));
    qreal x = body.left() + (body.width() - labelW - (icon_.isEmpty() ? 0 : 28)) / 2;
    if (!icon_.isEmpty()) x += 28;
    p.setFont(f);
    p.setPen(c.fg);
    p.drawText(QRectF(x, body.top(), labelW + 1, body.height()), Qt::AlignVCenter | Qt::AlignHCenter,
               lines.join(QLatin1Char('\n')));
    // A new label may leave the button's size as it was and so bring no resize; placing the icon
    // here keeps it beside the text just drawn.
    relayout();
}

// ---- DsCount ------------------------------------------------------------------

DsCount::DsCount(int count, const QString& tone, QWidget* parent) : QWidget(parent), count_(count), tone_(tone) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // A bubble is placed by hand and not by a layout, so it has to take its own size.
    resize(sizeHint());
}

void DsCount::setCount(int c) {
    count_ = c;
    resize(sizeHint());
    updateGeometry();
    update();
}

// From 100 on the text stays "99+", which limits the bubble's width.
QString DsCount::textFor(int count) { return count >= 100 ? QStringLiteral("99+") : QString::number(count); }

// Gives the fill and the ink; a tone other than "warn" and "bad" falls back to the accent.
QPair<QColor, QColor> DsCount::colors(const AppTokens& t, const QString& tone) {
    if (tone == QLatin1String("warn")) return {QColor::fromRgba(0xFFFF8A4C), QColor::fromRgba(0xFF05080F)};
    if (tone == QLatin1String("bad")) return {t.bad, kWhite};
    return {t.accent, kWhite};
}

QSize DsCount::sizeHint() const {
    const QFontMetricsF fm(DsType::font(11, 800));
    // The 2-px ring of the page colour lies around the 18-high bubble.
    return QSize(qMax(18, qCeil(fm.horizontalAdvance(text()) + 10)) + 4, 22);
}

void DsCount::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    const auto [fill, ink] = colors(t, tone_);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bubble = QRectF(rect()).adjusted(2, 2, -2, -2);
    p.setPen(Qt::NoPen);
    // The ring is the full shape filled in the page colour, with the bubble painted over it 2 px
    // further in. The radii 11 and 9 are half of the heights 22 and 18.
    p.setBrush(t.bg);
    p.drawRoundedRect(QRectF(rect()), 11, 11);
    p.setBrush(fill);
    p.drawRoundedRect(bubble, 9, 9);
    p.setPen(ink);
    p.setFont(DsType::font(11, 800));
    p.drawText(bubble, Qt::AlignCenter, text());
}

// ---- DsIconButton -------------------------------------------------------------

DsIconButton::DsIconButton(const QString& icon, DsTap tap, QWidget* parent) : DsTappable(parent), icon_(icon) {
    setPressScale(0.94);
    setOnTap(std::move(tap));
    // Does the first sizing as well: setFilled sets the shadow room and the fixed size.
    setFilled(false);
}

QSize DsIconButton::sizeHint() const {
    const QMargins m = shadowRoom();
    return QSize(44 + m.left() + m.right(), 44 + m.top() + m.bottom());
}

QRectF DsIconButton::circle() const { return bodyRect(); }

void DsIconButton::setIcon(const QString& name) {
    icon_ = name;
    update();
}

DsShadows DsIconButton::shadows() const { return filled_ ? tk(this).accentShadow() : tk(this).cardShadow; }

// The two looks have different shadows and so different room. The room is set before sizeHint is
// read, and setCount runs again because the circle has moved inside the widget.
void DsIconButton::setFilled(bool on) {
    filled_ = on;
    QMargins m = filled_ ? theme::accentShadowRoom() : theme::cardShadowRoom();
    // The count bubble and its ring stand up to 4 px outside the circle, up and right.
    m.setTop(std::max(m.top(), 4));
    m.setRight(std::max(m.right(), 4));
    setShadowRoom(m);
    setFixedSize(sizeHint());
    setCount(count_);
    syncShadow();
}

void DsIconButton::setCount(int c) {
    count_ = c;
    // A count below 1 deletes the bubble instead of hiding it, so bubble_ is set exactly while a
    // count shows.
    if (c < 1) {
        delete bubble_;
        bubble_ = nullptr;
        return;
    }
    if (!bubble_) bubble_ = new DsCount(c, QStringLiteral("warn"), this);
    bubble_->setCount(c);
    // 2 px outside the circle up and right, inside its 2-px ring of the page colour.
    const QSize s = bubble_->sizeHint();
    const QRectF ci = circle();
    // With the circle's right edge at 60 and a bubble 22 wide, x is 42 and the bubble ends at 64,
    // just inside the 4 px that setFilled keeps free.
    bubble_->setGeometry(qRound(ci.right()) + 4 - s.width(), qRound(ci.top()) - 4, s.width(), s.height());
    bubble_->show();
    bubble_->raise();
}

void DsIconButton::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    applyPress(p);
    const QRectF c = circle();
    paintShadow(p, c.height() / 2);
    p.setPen(Qt::NoPen);
    p.setBrush(filled_ ? t.accent : t.surface);
    p.drawEllipse(c);
    ds::paintIcon(p, c, icon_, filled_ ? kWhite : t.text, 22);
}

// ---- DsCard -------------------------------------------------------------------

DsCard::DsCard(QWidget* child, QWidget* parent) : DsTappable(parent) {
    // The layout has to exist first, since relayout and setChild both use it.
    lay_ = new QVBoxLayout(this);
    setPressScale(0.98);
    relayout();
    if (child) setChild(child);
}

// The card owns its child. The old one is deleted later, not at once, as the change may come from
// one of its own handlers; null leaves the card empty.
void DsCard::setChild(QWidget* child) {
    if (child_) {
        lay_->removeWidget(child_);
        child_->deleteLater();
    }
    child_ = child;
    if (child) lay_->addWidget(child);
}

void DsCard::setPadding(const QMargins& m) {
    padding_ = m;
    relayout();
}

// The margin lies outside the painted card and the padding inside it; both push the child inwards.
void DsCard::setMargin(const QMargins& m) {
    margin_ = m;
    relayout();
}

void DsCard::setRadius(qreal r) {
    radius_ = r;
    update();
}

void DsCard::setColor(const QColor& c) {
    color_ = c;
    update();
}

DsShadows DsCard::shadows() const { return shadow_ ? tk(this).cardShadow : DsShadows{}; }

// The room is part of the contents margins, so they are set again or the child would stand off the
// card's new edges.
void DsCard::setShadow(bool on) {
    shadow_ = on;
    setShadowRoom(on ? theme::cardShadowRoom() : QMargins());
    relayout();
    syncShadow();
}

void DsCard::setBorder(const QColor& c, qreal width) {
    border_ = c;
    borderWidth_ = width;
    update();
}

void DsCard::relayout() { lay_->setContentsMargins(padding_ + margin_ + shadowRoom()); }

// bodyRect already leaves out the shadow room, so only the margin is still to be taken off.
QRectF DsCard::cardRect() const { return bodyRect().marginsRemoved(QMarginsF(margin_)); }

void DsCard::paintEvent(QPaintEvent* e) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    applyPress(p);
    const QRectF box = cardRect();
    const QColor fill = color_.isValid() ? color_ : t.surface;
    if (shadow_) {
        // The shadow shows only outside the card: where the opaque fill covers
        // every pixel (the box short of its edges and rounded corners) it is not
        // drawn, so that a repaint inside a big card (a table's rows) stays cheap.
        QRegion outside = e->region();
        // The saving holds only where the fill hides what is beneath. A pressed card is painted
        // scaled, and the region, in widget pixels, would no longer match it.
        if (fill.alpha() == 255 && p.transform().isIdentity()) {
            // Rounds inwards, so only pixels wholly inside count as covered; a box too small for
            // that gives an empty rectangle.
            auto inner = [](const QRectF& r) {
                const int l = qCeil(r.left()), tp = qCeil(r.top()), rt = qFloor(r.right()), b = qFloor(r.bottom());
                return rt > l && b > tp ? QRect(l, tp, rt - l, b - tp) : QRect();
            };
            // The two rectangles form a cross that leaves out the four corners. For a box of 200
            // by 100 with radius 16 they are 198 by 66 and 166 by 98.
            const qreal edge = 1, corner = radius_ + 1;
            outside -= QRegion(inner(box.adjusted(edge, corner, -edge, -corner)));
            outside -= QRegion(inner(box.adjusted(corner, edge, -corner, -edge)));
        }
        if (!outside.isEmpty()) {
            p.save();
            // Intersecting keeps the clip of the paint event in force; replacing it would let the
            // shadow run beyond the part being repainted.
            p.setClipRegion(outside, Qt::IntersectClip);
            theme::paintShadows(p, box, radius_, t.cardShadow);
            p.restore();
        }
    }
    QPainterPath path;
    path.addRoundedRect(box, radius_, radius_);
    p.fillPath(path, fill);
    // The border is centred on the card's edge, so half of its width lies outside the box.
    if (border_.isValid() && borderWidth_ > 0) {
        p.setPen(QPen(border_, borderWidth_));
        p.drawPath(path);
    }
}

// ---- DsChip -------------------------------------------------------------------

DsChip::DsChip(const QString& label, bool selected, DsTap tap, QWidget* parent)
    : DsTappable(parent), label_(label), selected_(selected) {
    setPressScale(0.98);
    setOnTap(std::move(tap));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedHeight(height_);
}

void DsChip::setSelected(bool on) {
    selected_ = on;
    update();
}

void DsChip::setInverted(bool on) {
    inverted_ = on;
    update();
}

void DsChip::setBreathing(bool on) {
    // Asking for the present state changes nothing, so a running breath is not started over.
    if (on == (breath_ != nullptr)) return;
    delete breath_;
    breath_ = nullptr;
    breathK_ = 0;
    // Still (lite mode) it holds the outline at its fullest.
    if (on)
        breath_ = new anim::Loop(this, std::chrono::milliseconds(3200), [this](double t) {
            // The value advances also while the chip is not selected, but only a selected one
            // shows the ring and needs the repaint.
            breathK_ = decor::pulse(t);
            if (selected_) update();
        }, true, 0.5);
    update();
}

void DsChip::setIcon(const QString& name) {
    icon_ = name;
    updateGeometry();
    update();
}

void DsChip::setCount(std::optional<int> c) {
    count_ = c;
    updateGeometry();
    update();
}

void DsChip::setChipHeight(int h) {
    height_ = h;
    setFixedHeight(h);
    updateGeometry();
}

QSize DsChip::sizeHint() const {
    // 28 is 14 px on each side, 24 an icon of 18 with a gap of 6, and the count has 6 before it. A
    // label of 50 with an icon and a count 8 wide makes 116, and 117 with the spare pixel.
    qreal w = 28 + QFontMetricsF(DsType::font(14, 600)).horizontalAdvance(label_);
    if (!icon_.isEmpty()) w += 24;
    if (count_) w += 6 + QFontMetricsF(DsType::font(13, 700)).horizontalAdvance(QString::number(*count_));
    return QSize(qCeil(w) + 1, height_);
}

void DsChip::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    applyPress(p);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal r = box.height() / 2;
    const QColor fill = inverted_ ? t.text : t.accent;
    const QColor ink = inverted_ ? t.surface : kWhite;
    p.setPen(QPen(selected_ ? fill : t.line, 1));
    p.setBrush(selected_ ? fill : t.surface);
    p.drawRoundedRect(box, r, r);
    if (selected_ && breath_) {
        const QRectF ring = QRectF(rect()).adjusted(1, 1, -1, -1);
        // The ring goes from an opacity of 0.35 at breathK_ 0 to 1 at breathK_ 1, so it does not
        // vanish in between.
        p.setPen(QPen(theme::withOpacity(t.accent, 0.35 + 0.65 * breathK_), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
    }
    // x walks from left to right past icon, label and gap, in the same steps that sizeHint adds
    // up.
    qreal x = 14;
    if (!icon_.isEmpty()) {
        ds::paintIcon(p, QRectF(x, (height() - 18) / 2.0, 18, 18), icon_, selected_ ? ink : t.muted, 18);
        x += 24;
    }
    p.setFont(DsType::font(14, 600));
    p.setPen(selected_ ? ink : t.text);
    const qreal lw = QFontMetricsF(p.font()).horizontalAdvance(label_);
    p.drawText(QRectF(x, 0, lw + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, label_);
    x += lw + 6;
    if (count_) {
        p.setFont(DsType::font(13, 700));
        p.setPen(selected_ ? theme::withOpacity(ink, 0.8) : t.muted);
        p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, QString::number(*count_));
    }
}

// ---- DsSwitch -----------------------------------------------------------------

DsSwitch::DsSwitch(bool on, std::function<void(bool)> onFlip, Tone tone, QWidget* parent)
    : DsTappable(parent), on_(on), tone_(tone) {
    setFixedSize(48, 28);
    setCursor(Qt::PointingHandCursor);
    // The switch flips itself first and then reports the new value. setOn alone does not call
    // back, so code can set the state without setting off the action.
    setOnTap([this, onFlip = std::move(onFlip)] {
        setOn(!on_);
        if (onFlip) onFlip(on_);
    });
}

void DsSwitch::setOn(bool on) {
    if (on_ == on) return;
    on_ = on;
    update();
}

void DsSwitch::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(Qt::NoPen);
    p.setBrush(on_ ? (tone_ == Tone::bad ? t.bad : t.accent) : t.line);
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // In the fixed size of 48 by 28 the track is 46 by 26 and the knob 20. The knob stands at x =
    // 4 when off and at 47 - 3 - 20 = 24 when on.
    const qreal d = track.height() - 6;
    const qreal x = on_ ? track.right() - 3 - d : track.left() + 3;
    p.setBrush(QColor(255, 255, 255));
    p.drawEllipse(QRectF(x, track.top() + 3, d, d));
}

// ---- DsChipRow ----------------------------------------------------------------

DsChipRow::DsChipRow(const QList<QWidget*>& children, QWidget* parent) : QWidget(parent) {
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea{background:transparent}"));
    auto* inner = new QWidget;
    row_ = new QHBoxLayout(inner);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(8);
    // The stretch stays the last item and keeps the chips at the left when they do not fill the
    // row.
    row_->addStretch(1);
    scroll_->setWidget(inner);
    // After setWidget, which turns the fill on: on a card the row would paint the page's colour.
    inner->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    // Wheel events reach the viewport, not this widget, so they are caught there.
    scroll_->viewport()->installEventFilter(this);
    // A finger drags the row; a mouse has the wheel (below).
    QScroller::grabGesture(scroll_->viewport(), QScroller::TouchGesture);
    outer->addWidget(scroll_);
    for (QWidget* w : children) addChild(w);
}

bool DsChipRow::eventFilter(QObject* watched, QEvent* e) {
    if (watched == scroll_->viewport() && e->type() == QEvent::Wheel) {
        // The row has no vertical room: an up/down wheel moves it sideways, so the
        // chips beyond the edge can be reached with a mouse. At either end, or when
        // everything fits, the wheel goes on to the page.
        auto* we = static_cast<QWheelEvent*>(e);
        QScrollBar* bar = scroll_->horizontalScrollBar();
        const QPoint d = we->angleDelta();
        // A wheel that already moves sideways is left alone, as is a row with nothing to scroll.
        if (d.x() == 0 && d.y() != 0 && bar->maximum() > 0) {
            const int before = bar->value();
            // One notch of an ordinary wheel is 120, so it moves the row by 60 px. The bar clamps
            // the value, and an unchanged one means the end was reached.
            bar->setValue(before - d.y() / 2);
            if (bar->value() != before) {
                e->accept();
                return true;
            }
        }
        e->ignore();
        return false;
    }
    return QWidget::eventFilter(watched, e);
}

// The width the chips and gaps ask for, whatever room the row has now; the stretch adds nothing to
// it.
int DsChipRow::naturalWidth() const { return row_->sizeHint().width(); }

void DsChipRow::addChild(QWidget* w) {
    // Inserted before the closing stretch. The row then takes the height of its tallest child; the
    // stretch has no widget and is passed over. A chip that changes its height later does not
    // update this.
    row_->insertWidget(row_->count() - 1, w);
    int h = 0;
    for (int i = 0; i < row_->count(); ++i)
        if (auto* c = row_->itemAt(i)->widget()) h = qMax(h, c->sizeHint().height());
    setFixedHeight(h);
}

// ---- DsListRow ----------------------------------------------------------------

namespace ds {
ToneColors listRowTone(const AppTokens& t, const QString& toneName, bool danger) {
    // Danger wins over a given tone, and an empty name means the accent. Token tones are tried
    // before the palette, so a palette entry with a token's name would not be reached, and an
    // unknown name ends at the accent.
    const QString name = danger ? QStringLiteral("bad") : (toneName.isEmpty() ? QStringLiteral("accent") : toneName);
    static const QStringList tokenTones{QStringLiteral("accent"), QStringLiteral("ok"), QStringLiteral("warn"),
                                        QStringLiteral("bad"), QStringLiteral("muted")};
    if (tokenTones.contains(name)) return t.tone(name);
    const auto& pal = theme::palette();
    if (auto it = pal.find(name); it != pal.end()) {
        // A palette entry holds the dark theme's colour first and the light one's second. The
        // tile's soft colour is the same one at 16 or 12 percent opacity.
        const QColor c = t.dark ? it->first : it->second;
        return {c, c, theme::withOpacity(c, t.dark ? 0.16 : 0.12)};
    }
    return t.tone(QStringLiteral("accent"));
}
} // namespace ds

DsListRow::DsListRow(Params params, QWidget* parent) : DsTappable(parent), p_(std::move(params)) {
    // Copied and not moved, because chevronShown later asks p_.onTap whether there is an action.
    setOnTap(p_.onTap);
    setMinimumHeight(56);
    auto* row = new QHBoxLayout(this);
    // The divider is painted in the top pixel, so the content moves down by 1 to keep its
    // distance.
    row->setContentsMargins(14, 8 + (p_.topDivider ? 1 : 0), 14, 8);
    row->setSpacing(0);
    // A given leading view takes the place of the tile, and an icon goes before a glyph. Without
    // any of them the text starts at the margin.
    if (p_.leading) {
        row->addWidget(p_.leading);
        row->addSpacing(12);
    } else if (!p_.icon.isEmpty() || !p_.glyph.isEmpty()) {
        tile_ = new QWidget(this);
        tile_->setFixedSize(36, 36);
        tile_->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* tl = new QHBoxLayout(tile_);
        tl->setContentsMargins(8, 8, 8, 8);
        // An icon is a name of the icon font; a glyph name goes through the glyph table.
        if (!p_.icon.isEmpty()) tileIcon_ = new DsIcon(p_.icon, 20, tile_);
        else tileIcon_ = new Glyph(p_.glyph, 20, tileIconColor(), tile_);
        tl->addWidget(tileIcon_);
        row->addWidget(tile_);
        row->addSpacing(12);
    }
    auto* mid = new QVBoxLayout;
    mid->setSpacing(2);
    mid->setContentsMargins(0, 0, 0, 0);
    title_ = ds::plainLabel(p_.title, this);
    title_->setFont(DsType::font(16, 600));
    title_->setWordWrap(true);
    mid->addWidget(title_);
    if (!p_.subtitle.isEmpty()) {
        subtitle_ = ds::plainLabel(p_.subtitle, this);
        subtitle_->setFont(DsType::font(14, 400));
        subtitle_->setWordWrap(true);
        mid->addWidget(subtitle_);
    }
    row->addLayout(mid, 1);
    if (!p_.trailingText.isEmpty()) {
        row->addSpacing(8);
        trailingText_ = ds::plainLabel(p_.trailingText, this);
        trailingText_->setFont(DsType::font(15, 500));
        row->addWidget(trailingText_);
    }
    if (p_.trailing) {
        row->addSpacing(8);
        row->addWidget(p_.trailing);
    }
    if (chevronShown()) {
        row->addSpacing(4);
        chevronIcon_ = new DsIcon(QStringLiteral("chevron_right"), 22, this);
        row->addWidget(chevronIcon_);
    }
    // The labels cover most of the row; letting the mouse through makes a press on the text a
    // press on the row.
    for (QLabel* l : {title_, subtitle_, trailingText_})
        if (l) l->setAttribute(Qt::WA_TransparentForMouseEvents);
    restyle();
}

// An explicit choice wins; otherwise the chevron shows exactly when the params brought an action.
// One set later through setOnTap does not count.
bool DsListRow::chevronShown() const { return p_.chevron.value_or(bool(p_.onTap)); }

bool DsListRow::hasLeading() const { return p_.leading || !p_.icon.isEmpty() || !p_.glyph.isEmpty(); }

ToneColors DsListRow::tileTone() const { return ds::listRowTone(tk(this), p_.tone, p_.danger); }

QColor DsListRow::tileIconColor() const {
    const ToneColors tc = tileTone();
    // On a muted tile the icon takes the text colour in place of the tone's strong one.
    return tc.fg == tk(this).muted ? tk(this).text : tc.strong;
}

QColor DsListRow::titleColor() const { return p_.danger ? tk(this).badStrong : tk(this).text; }

// Labels and icons keep the colour they were given, so a change of theme has to be pushed to each
// of them. paintEvent reads the tile and divider colours itself.
void DsListRow::restyle() {
    const AppTokens& t = tk(this);
    setLabelColor(title_, titleColor());
    if (subtitle_) setLabelColor(subtitle_, t.muted);
    if (trailingText_) setLabelColor(trailingText_, t.muted);
    // tileIcon_ is one of two classes or null; the cast that does not fit gives null and is
    // skipped.
    if (auto* i = qobject_cast<DsIcon*>(tileIcon_)) i->setColor(tileIconColor());
    if (auto* g = qobject_cast<Glyph*>(tileIcon_)) g->setColor(tileIconColor());
    if (chevronIcon_) chevronIcon_->setColor(t.muted);
}

bool DsListRow::event(QEvent* e) {
    // Besides a new palette, first polishing and a new parent can change which tokens apply, so
    // the colours are set again then.
    if (e->type() == QEvent::Polish || e->type() == QEvent::PaletteChange || e->type() == QEvent::ParentChange)
        restyle();
    return DsTappable::event(e);
}

void DsListRow::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pressed row is tinted over its whole width instead of being scaled, since applyPress is
    // not called here.
    if (isPressed() && hasTap()) p.fillRect(rect(), theme::withOpacity(t.text, 0.06));
    if (p_.topDivider) p.fillRect(QRectF(dividerIndent(), 0, width() - dividerIndent(), 1), t.line);
    if (tile_) {
        p.setPen(Qt::NoPen);
        p.setBrush(tileTone().soft);
        p.drawRoundedRect(QRectF(tile_->geometry()), 12, 12);
    }
}

// ---- DsHeader -----------------------------------------------------------------

namespace {
// A static inside a function is made on first use, so the hook can be set before any header exists
// and whatever the order of static initialisation.
std::function<bool(const QWidget*)>& deskHidesHook() {
    static std::function<bool(const QWidget*)> h;
    return h;
}
} // namespace

// Only stores the hook; a header that is already built follows it at its next rebuild.
void DsHeader::setDeskHides(std::function<bool(const QWidget*)> hides) { deskHidesHook() = std::move(hides); }

DsHeader::DsHeader(Params p, QWidget* parent) : QWidget(parent), p_(std::move(p)) {}

// Climbs until the parent is a stack or a navigator and returns the page directly beneath it.
// Outside both it ends at the topmost widget.
const QWidget* DsHeader::route() const {
    const QWidget* w = this;
    while (w->parentWidget()) {
        const QWidget* p = w->parentWidget();
        if (qobject_cast<const QStackedWidget*>(p) || qobject_cast<const Navigator*>(p)) return w;
        w = p;
    }
    return w;
}

void DsHeader::showEvent(QShowEvent* e) {
    // A navigator shows a pushed page before it tells that its stack changed,
    // and the page's place in it changes as routes beneath it close: the
    // header reads the desk chrome and its back button again on each change.
    const QWidget* r = route();
    // The connection is made once for each navigator. When the page has moved to another one the
    // old link is cut, otherwise the header would rebuild on changes that do not concern it.
    if (auto* nav = r->parentWidget() ? qobject_cast<Navigator*>(r->parentWidget()) : nullptr; nav && nav != watched_) {
        if (watched_) disconnect(watched_, nullptr, this, nullptr);
        watched_ = nav;
        connect(nav, &Navigator::changed, this, [this, nav] {
            // A page on its way out keeps its look while it fades.
            if (nav->routeOf(route())) rebuild();
        });
    }
    // Built on the first show and not in the constructor, as only now the parents are known from
    // which the back button and the desk rule follow.
    if (!built_) rebuild();
    QWidget::showEvent(e);
}

bool DsHeader::backShown() const {
    // An explicit setting wins over the page's position. In a stack, each page but the first has a
    // back button.
    if (p_.back) return *p_.back;
    const QWidget* r = route();
    QWidget* parent = r->parentWidget();
    if (auto* stack = qobject_cast<QStackedWidget*>(parent)) return stack->indexOf(const_cast<QWidget*>(r)) > 0;
    if (auto* nav = qobject_cast<Navigator*>(parent)) {
        // A page above the first one; a dialog's panel closes its own way.
        Route* own = nav->routeOf(r);
        return own && own->kind() == Route::Kind::Page && own->isOpen() && own != nav->routeAt(0);
    }
    return false;
}

void DsHeader::setSubtitle(const QString& subtitle) {
    if (subtitle == p_.subtitle) return;
    p_.subtitle = subtitle;
    // Before the first build it is enough to store the text; rebuild will read it.
    if (!built_) return;
    // Without a layout the shortcut at the top of rebuild does not hold, so the new text is really
    // laid out.
    delete layout();  // the next pass lays the header out anew
    rebuild();
}

void DsHeader::rebuild() {
    built_ = true;
    const bool hides = deskHidesHook() && deskHidesHook()(route());
    const bool back = backShown();
    // Nothing is rebuilt while the collapsed state and the need for a back button stay as they
    // were. A leading view replaces that button, so with one the button is expected to be absent.
    if (layout() && hides == collapsed_ && (title_ || collapsed_) && (collapsed_ || bool(back_) == (back && !p_.leading)))
        return;
    collapsed_ = hides;
    // The action views are kept across rebuilds; everything else is rebuilt.
    for (QWidget* a : p_.actions) a->setParent(nullptr);
    if (p_.leading) p_.leading->setParent(nullptr);
    // A widget holds one layout at a time, so the old one has to go before the new row is created.
    delete layout();
    for (QWidget* c : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete c;
    back_ = nullptr;
    title_ = subtitle_ = nullptr;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(p_.padding);
    row->setSpacing(0);
    if (collapsed_) {
        // Collapsed and without actions, only a strip of 8 px remains as spacing.
        if (p_.actions.isEmpty()) {
            row->setContentsMargins(0, 0, 0, 0);
            setFixedHeight(8);
            return;
        }
        // Lifts the fixed height of 8 that an earlier collapsed build may have left.
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        row->addStretch(1);
    } else {
        setMinimumHeight(44 + p_.padding.top() + p_.padding.bottom());
        setMaximumHeight(QWIDGETSIZE_MAX);
        QWidget* lead = p_.leading;
        if (!lead && back) {
            back_ = new DsIconButton(QStringLiteral("arrow_back"), {}, this);
            back_->setObjectName(QStringLiteral("dsHeaderBack"));
            back_->setToolTip(QStringLiteral("Back"));
            // The button starts without an action and gets it here. A given onBack replaces the
            // whole way back that follows.
            back_->setOnTap([this] {
                if (p_.onBack) return p_.onBack();
                const QWidget* r = route();
                if (auto* nav = r->parentWidget() ? qobject_cast<Navigator*>(r->parentWidget()) : nullptr) {
                    Route* own = nav->routeOf(r);
                    // A page that is already closing ignores further clicks.
                    if (!own || !own->isOpen()) return;
                    // The page's own will-pop check decides when it is on top.
                    if (nav->top() == own) nav->maybePop();
                    else nav->close(own);
                    return;
                }
                auto* stack = r->parentWidget() ? qobject_cast<QStackedWidget*>(r->parentWidget()) : nullptr;
                // The last page of a stack stays, or nothing would be left to show.
                if (!stack || stack->count() < 2) return;
                // A navigator pops its own way (it may animate); a plain stack drops its top page.
                if (stack->metaObject()->indexOfMethod("pop()") >= 0 && QMetaObject::invokeMethod(stack, "pop"))
                    return;
                QWidget* top = stack->widget(stack->count() - 1);
                stack->removeWidget(top);
                top->deleteLater();
            });
            lead = back_;
        }
        if (lead) {
            lead->setParent(this);
            row->addWidget(lead, 0, Qt::AlignVCenter);
            row->addSpacing(12);
        }
        auto* col = new QVBoxLayout;
        col->setSpacing(2);
        auto* title = new ElideLabel(this);
        title->setTextFormat(Qt::PlainText);
        // The style goes on before setFull, which takes the label's font at that moment as its
        // full size.
        DsType::title(tk(this).text).applyTo(title);
        title->setFull(p_.title);
        title_ = title;
        col->addWidget(title);
        if (!p_.subtitle.isEmpty()) {
            auto* sub = new ElideLabel(this);
            sub->setTextFormat(Qt::PlainText);
            DsType::text(14, {.color = tk(this).muted}).applyTo(sub);
            sub->setFull(p_.subtitle);
            subtitle_ = sub;
            col->addWidget(sub);
        }
        row->addLayout(col, 1);
        if (!p_.actions.isEmpty()) row->addSpacing(8);
    }
    for (int i = 0; i < p_.actions.size(); ++i) {
        if (i) row->addSpacing(8);
        p_.actions[i]->setParent(this);
        row->addWidget(p_.actions[i], 0, Qt::AlignVCenter);
        // setParent hides a widget, so actions taken over from an earlier build have to be shown
        // again.
        p_.actions[i]->show();
    }
}

// ---- DsSegTabs ----------------------------------------------------------------

DsSegTabs::DsSegTabs(const QString& value, Items items, std::function<void(const QString&)> onChange,
                     std::optional<QString> highlight, QWidget* parent)
    : QWidget(parent), value_(value), items_(std::move(items)), onChange_(std::move(onChange)),
      highlight_(std::move(highlight)) {
    // 54 is a tab of 44 with 5 px of border and padding above and below, the same measures as in
    // tabRects.
    setFixedHeight(54 + 2 * glowRoom());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // The loop runs only while the highlighted tab is the selected one; without a highlight it
    // stands still and causes no repaints.
    breath_ = new anim::Loop(this, 3600ms, [this](double t) {
        breathT_ = t;
        update();
    }, highlight_ && value_ == *highlight_);
}

// Does not call onChange_, so the owner can set the value in answer to that callback without a
// loop.
void DsSegTabs::setValue(const QString& v) {
    value_ = v;
    breath_->setEnabled(highlight_ && value_ == *highlight_);
    update();
}

// Asks for 110 px a tab, and for one tab's width even when there are no items.
QSize DsSegTabs::sizeHint() const { return QSize(qMax(1, int(items_.size())) * 110 + 2 * glowRoom(), height()); }

int DsSegTabs::glowRoom() {
    // The glow of a tab reaches beyond the track's 5 px of border and padding.
    static const int room = std::max(0, BreathKf::defaultSpec().bleed() - 5);
    return room;
}

// The one source of the tabs' places for painting, text fitting and clicks. With a width of 300
// beyond the glow and three tabs, inner is 290 and each tab (290 - 8) / 3 = 94 wide, starting at
// 5, 103 and 201 after the glow's room.
QList<QRectF> DsSegTabs::tabRects() const {
    QList<QRectF> out;
    const int n = int(items_.size());
    if (!n) return out;
    const int g = glowRoom();
    const qreal inner = width() - 2 * g - 10;  // 1 px border and 4 px padding each side
    const qreal w = (inner - 4.0 * (n - 1)) / n;
    for (int i = 0; i < n; ++i) out << QRectF(g + 5 + i * (w + 4), g + 5, w, 44);
    return out;
}

void DsSegTabs::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.line, 1));
    p.setBrush(t.surface2);
    const int g = glowRoom();
    p.drawRoundedRect(QRectF(rect()).adjusted(g + 0.5, g + 0.5, -g - 0.5, -g - 0.5), 16, 16);
    const QList<QRectF> rects = tabRects();
    for (int i = 0; i < items_.size(); ++i) {
        const bool sel = items_[i].first == value_;
        const QRectF r = rects[i];
        const bool glow = sel && glowOn(items_[i].first);
        const GlowSpec& spec = BreathKf::defaultSpec();
        const QVector<GlowSpec::Sh> sampled = glow ? spec.at(breathT_) : QVector<GlowSpec::Sh>{};
        // The outer glow is painted before the tab's fill and so lies beneath it; the inset one
        // comes after, or the fill would cover it. The painter is moved to the tab because the
        // shadow is drawn from the origin.
        auto paintGlow = [&](bool inset) {
            if (!glow || (inset ? !spec.hasInset() : !spec.hasOuter())) return;
            p.save();
            p.translate(r.topLeft());
            ShadowPainter{sampled, 12.0, inset}.paint(p, r.size());
            p.restore();
        };
        if (sel) {
            paintGlow(false);
            p.setPen(Qt::NoPen);
            p.setBrush(t.surface);
            p.drawRoundedRect(r, 12, 12);
            paintGlow(true);
        }
        QFont f;
        const QStringList lines = labelLines(i, &f);
        p.setFont(f);
        p.setPen(sel ? t.text : t.muted);
        const QRectF tr = r.adjusted(6, 0, -6, 0);
        p.drawText(tr, Qt::AlignCenter, lines.join(QLatin1Char('\n')));
    }
}

QStringList DsSegTabs::labelLines(int i, QFont* font) const {
    const QList<QRectF> rects = tabRects();
    // An index without a tab gives no lines and leaves the caller's font as it was.
    if (i < 0 || i >= rects.size()) return {};
    const bool sel = items_[i].first == value_;
    // The 12 px are the 6 on each side that paintEvent keeps free. The selected tab is measured at
    // its heavier weight, so its text may break or shrink where the idle one did not.
    const text_fit::Fit f = text_fit::fit(items_[i].second, rects[i].width() - 12, 15, sel ? 700 : 500);
    if (font) *font = f.font;
    return f.lines;
}

void DsSegTabs::mouseReleaseEvent(QMouseEvent* e) {
    const QList<QRectF> rects = tabRects();
    for (int i = 0; i < rects.size(); ++i) {
        if (rects[i].contains(e->position())) {
            // Only reports the tab; value_ stays until the owner calls setValue. Clicking the
            // selected tab reports it again, and a click in the gap between two tabs does nothing.
            // It returns right after the callback, which may have deleted the control.
            if (onChange_) onChange_(items_[i].first);
            return;
        }
    }
}

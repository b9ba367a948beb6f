/*
 * Builds a set of themed Qt widgets for sales screens: text labels, buttons, selectable rows, a
 * number pad, avatars and small looping marks. Text is drawn by PosLabel, which uses one
 * line-breaking routine for both measuring and painting. Taps go through PosTap: a composite
 * widget paints a face, may wrap it in a sheen or glow, and hands the result to a PosTap that runs
 * the caller's action. An empty action leaves the PosTap inert, which is how busy buttons are
 * switched off. Keyframe and glow specs are built once on first use and shared by reference. Where
 * an outer shadow is drawn, layout margins keep room for it.
 */
#include "screens/pos/pos_views.h"

#include "core/i18n.h"
#include "ui/anim/anim.h"
#include "ui/anim/decor.h"
#include "ui/anim/glow.h"
#include "ui/anim/kf.h"
#include "ui/navigator.h"
#include "ui/frames.h"
#include "ui/text_fit.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include <cmath>

using namespace std::chrono_literals;
using namespace pos_ui;

namespace {

const QColor kWhite(255, 255, 255);

// Passing the host to the constructor installs the row as its layout, so the host must not have a
// layout yet.
QHBoxLayout* bareRow(QWidget* host, int spacing = 0) {
    auto* row = new QHBoxLayout(host);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

// Fills without touching the painter's pen or brush. Whether the edge is smooth depends on the
// render hints the caller has set.
void fillRounded(QPainter& p, const QRectF& box, qreal r, const QColor& c) {
    QPainterPath path;
    path.addRoundedRect(box, r, r);
    p.fillPath(path, c);
}

// A button's content: the spinner while busy, else the optional leading
// view or icon, the label and the trailing view, centred as wide as they are.
QWidget* buttonContent(QWidget* face, QWidget* leading, const std::optional<Icon>& icon, int iconSize,
                       const QString& label, qreal fontSize, QColor fg, QWidget* trailing, PosLabel** labelOut) {
    // The equal stretches at both ends centre the group. Adding the widgets to this layout also
    // makes them children of the face, which then owns the leading and trailing views.
    auto* row = new QHBoxLayout(face);
    row->setContentsMargins(theme::space::lg, 0, theme::space::lg, 0);
    row->setSpacing(0);
    row->addStretch(1);
    // A leading view wins over an icon: when both are given, the icon is not created.
    if (leading) {
        row->addWidget(leading, 0, Qt::AlignVCenter);
        row->addSpacing(theme::space::md);
    } else if (icon) {
        row->addWidget(new PosIcon(*icon, iconSize, fg), 0, Qt::AlignVCenter);
        row->addSpacing(theme::space::md);
    }
    auto* l = new PosLabel(label, posText(fg, fontSize, {.weight = 700}), 1, Qt::AlignCenter);
    // A one-line PosLabel has a fixed height by default; here the policy is relaxed because the
    // row centres the label itself. labelOut is written unconditionally, so callers must pass a
    // valid pointer.
    l->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row->addWidget(l, 0, Qt::AlignVCenter);
    *labelOut = l;
    if (trailing) {
        row->addSpacing(theme::space::md);
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    }
    row->addStretch(1);
    return face;
}

void centreSpinner(QWidget* face, PosSpinner* s) {
    auto* row = bareRow(face);
    row->addStretch(1);
    row->addWidget(s, 0, Qt::AlignVCenter);
    row->addStretch(1);
}

} // namespace

// ---- PosLabel ---------------------------------------------------------------------------

PosLabel::PosLabel(QString text, DsTextStyle style, int maxLines, Qt::Alignment align, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), style_(std::move(style)), maxLines_(std::max(1, maxLines)), align_(align) {
    // maxLines_ is clamped to at least 1 before it is used here. A one-line label has a fixed
    // height, while a wrapping one needs a height that follows its width.
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, maxLines_ > 1 ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    if (maxLines_ > 1) {
        QSizePolicy sp = sizePolicy();
        // Without this flag layouts would not call heightForWidth(), and a wrapped text would get
        // the height of a single line.
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
    }
}

void PosLabel::setText(const QString& t) {
    if (t == text_) return;
    text_ = t;
    // A negative advance marks the cached width as unmeasured. It must be reset before
    // updateGeometry(), since the layout then asks for a new size hint.
    advance_ = -1;
    updateGeometry();
    update();
}

void PosLabel::setColor(const QColor& c) {
    // Colour does not affect the measured width, so the cached advance stays valid and a repaint
    // is enough.
    style_.color = c;
    update();
}

// Layouts ask for the size hint many times per pass, and measuring a text that
// falls back to a bitmap font decodes its glyphs each time: measured once per text.
qreal PosLabel::advance() const {
    // The cache depends on the text and the font. Only setText() clears it, so code that changes
    // the font later must clear it too.
    if (advance_ < 0) advance_ = QFontMetricsF(style_.font).horizontalAdvance(text_);
    return advance_;
}

qreal PosLabel::lineHeight() const {
    // A style with a height factor gets size times factor, rounded up: size 30 with factor 1.15
    // gives 34.5, so 35. Without a factor the font's own height is used.
    const QFontMetricsF fm(style_.font);
    return std::ceil(style_.height ? style_.size * *style_.height : fm.height());
}

// A value above 0 lets a one-line label shrink its font, down to this size, before text is cut.
// The size hints still use the full font, so only a repaint is needed.
void PosLabel::setSmallest(int px) {
    if (px == smallest_) return;
    smallest_ = px;
    update();
}

// Breaks the text for the given width and, if font is not null, reports the font to draw it with.
// Painting, heightForWidth(), shownLines() and shownSize() all come through here, so the measured
// and the painted lines agree.
QStringList PosLabel::linesFor(qreal width, QFont* font) const {
    if (font) *font = style_.font;
    const QFontMetricsF fm(style_.font);
    QStringList out;
    // Shrinking applies only to one-line labels that overflow. This is the one branch that can
    // return a font other than the style's.
    if (maxLines_ == 1 && smallest_ > 0 && advance() > width) {
        const text_fit::Fit f = text_fit::fit(text_, width, style_.font, smallest_, 1);
        if (font) *font = f.font;
        return f.lines;
    }
    // Text that fits, or that may take one line only, skips the word loop. Runs of spaces survive
    // here, whereas the loop below collapses them to single spaces.
    if (maxLines_ == 1 || advance() <= width) {
        out << fm.elidedText(text_, Qt::ElideRight, width);
        return out;
    }
    // Word by word into the lines; the last one takes the rest, cut.
    const QStringList words = text_.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString line;
    int i = 0;
    // Fills at most maxLines_ - 1 lines, leaving the last for the remainder. With maxLines_ 2, the
    // first word that does not fit closes line one, becomes the start of line two and ends the
    // loop.
    for (; i < words.size() && out.size() < maxLines_ - 1; ++i) {
        const QString next = line.isEmpty() ? words[i] : line + QLatin1Char(' ') + words[i];
        // A word wider than the whole line is still accepted when the line is empty. Otherwise an
        // empty line would be emitted in front of it.
        if (fm.horizontalAdvance(next) <= width || line.isEmpty()) {
            line = next;
        } else {
            out << line;
            line = words[i];
        }
    }
    // The pending line holds words already consumed but not yet emitted, so it leads the
    // remainder. If the loop used up every word, it is the whole last line.
    QStringList rest{line};
    for (; i < words.size(); ++i) rest << words[i];
    // The result has at least one entry, even for a text made of spaces only, which gives one
    // empty string.
    out << fm.elidedText(rest.join(QLatin1Char(' ')).trimmed(), Qt::ElideRight, width);
    return out;
}

QStringList PosLabel::shownLines() const { return linesFor(width()); }

// Runs the fitting again only to read the font it settled on, so the answer reflects shrinking at
// the present width.
int PosLabel::shownSize() const {
    QFont f;
    linesFor(width(), &f);
    return f.pixelSize();
}

// The extra pixel is slack against rounding: a label given its hinted width is wider than its
// measured text and is neither cut nor wrapped.
QSize PosLabel::sizeHint() const { return QSize(int(std::ceil(advance())) + 1, int(lineHeight())); }

// Lets a layout squeeze the label down to about one wide letter and an ellipsis; linesFor() then
// cuts the text to suit.
QSize PosLabel::minimumSizeHint() const {
    const QFontMetricsF fm(style_.font);
    return QSize(int(std::ceil(fm.horizontalAdvance(QStringLiteral("W…")))), int(lineHeight()));
}

// Counts the lines that linesFor() makes at that width, with one as the floor. Three lines of
// height 22 ask for 66.
int PosLabel::heightForWidth(int w) const { return int(lineHeight() * std::max<qsizetype>(1, linesFor(w).size())); }

void PosLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QFont font;
    const QStringList lines = linesFor(width(), &font);
    p.setFont(font);
    // The style's own colour is used if it has one; otherwise the text colour is looked up at each
    // paint.
    p.setPen(style_.colorOr(tk(this).text));
    const qreal lh = lineHeight();
    const qreal total = lh * lines.size();
    // Only AlignVCenter moves the block down; other alignments start at the top. Two lines of 20
    // in a height of 60 start at y = 10.
    qreal y = (align_ & Qt::AlignVCenter) ? (height() - total) / 2 : 0;
    const Qt::Alignment h = align_ & Qt::AlignHorizontal_Mask;
    for (const QString& l : lines) {
        // Each line is centred within its own line height, so a height factor spreads its extra
        // space above and below the glyphs.
        p.drawText(QRectF(0, y, width(), lh), int(h | Qt::AlignVCenter), l);
        y += lh;
    }
}

// ---- PosTap -----------------------------------------------------------------------------

PosTap::PosTap(QWidget* child, DsTap onTap, qreal pressScale, QWidget* parent)
    : QWidget(parent), child_(child), onTap_(std::move(onTap)), scale_(pressScale) {
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    // Only a tap with an action gets press feedback, the hand cursor and a tab stop. Without one
    // the child is laid out plainly and the widget ignores taps.
    if (onTap_) {
        press_ = new Pressable(child, true, pressScale);
        lay->addWidget(press_);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    } else if (child) {
        lay->addWidget(child);
    }
}

void PosTap::tap() {
    if (!onTap_) return;
    // Listeners of the signal run before the action, so they see the state from before it.
    emit tapped();
    // The action may delete this view; it runs from a copy.
    DsTap t = onTap_;
    // Nothing may touch a member after this call, in this method or in the event handlers that end
    // with tap().
    t();
}

void PosTap::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && onTap_) {
        // Accepting the press makes Qt send the matching release here, even when the pointer has
        // left the widget by then.
        down_ = true;
        e->accept();
        return;
    }
    QWidget::mousePressEvent(e);
}

void PosTap::mouseReleaseEvent(QMouseEvent* e) {
    // A release without a remembered left press belongs to someone else and goes to the base
    // class.
    if (e->button() != Qt::LeftButton || !down_) return QWidget::mouseReleaseEvent(e);
    down_ = false;
    e->accept();
    // The tap counts only if the pointer is still inside, so dragging off before release cancels
    // it. down_ is cleared and the event accepted first because the action may delete this widget.
    if (rect().contains(mapFromGlobal(e->globalPosition().toPoint()))) tap();
}

void PosTap::keyPressEvent(QKeyEvent* e) {
    if (onTap_ && (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        // Returning straight after the tap keeps the handler away from members that the action may
        // have destroyed.
        tap();
        return;
    }
    QWidget::keyPressEvent(e);
}

// ---- PosSpinner -------------------------------------------------------------------------

PosSpinner::PosSpinner(int size, qreal stroke, QColor color, QWidget* parent)
    : QWidget(parent), stroke_(stroke), color_(color) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
    // Each tick stores the phase and asks for a repaint; paintEvent() does the rest. One turn
    // takes 900 ms.
    loop_ = new anim::Loop(this, 900ms, [this](double t) {
        t_ = t;
        update();
    });
}

void PosSpinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color_, stroke_, Qt::SolidLine, Qt::RoundCap));
    // Half the stroke plus half a pixel keeps the round line and its smoothing inside the widget.
    // A stroke of 2.6 gives an inset of 1.8.
    const qreal m = stroke_ / 2 + 0.5;
    // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock. At phase 0
    // the arc starts at the top; at 0.25 it starts a quarter turn clockwise, at three o'clock. The
    // span of 270 degrees leaves a quarter open.
    p.drawArc(QRectF(rect()).adjusted(m, m, -m, -m), int(-t_ * 360 * 16) + 90 * 16, 270 * 16);
}

// ---- close button and dialog head -------------------------------------------------------

PosCloseButton::PosCloseButton(DsTap onTap, QWidget* parent) : QWidget(parent) {
    auto* face = new PaintedBox([this](QPainter& p, const QRectF& r) { fillRounded(p, r, 16, tk(this).surface2); });
    face->setFixedSize(52, 52);
    auto* row = bareRow(face);
    row->addWidget(new PosIcon(icons::close, 22, tk().text), 0, Qt::AlignCenter);
    tap_ = new PosTap(face, std::move(onTap), 0.94);
    tap_->setObjectName(QStringLiteral("posClose"));
    auto* lay = bareRow(this);
    // The tap fills the whole fixed square, so the clickable area is the 52 by 52 tile and not
    // just the icon.
    lay->addWidget(tap_);
    setToolTip(i18n::tx(QStringLiteral("Yopish"), QStringLiteral("Закрыть")));
    setFixedSize(52, 52);
}

PosDialogHead::PosDialogHead(const Icon& icon, QColor tileColor, QColor iconColor, const QString& title,
                             const QString& subtitle, int tileSize, qreal titleSize, QWidget* parent)
    : QWidget(parent) {
    // The radius follows from the tile size and is also stored as a property, so the painted
    // corner can be read from outside.
    const qreal r = tileRadius(tileSize);
    tile_ = new PaintedBox([tileColor, r](QPainter& p, const QRectF& box) { fillRounded(p, box, r, tileColor); });
    tile_->setObjectName(QStringLiteral("posDialogTile"));
    tile_->setProperty("radius", r);
    tile_->setFixedSize(tileSize, tileSize);
    bareRow(tile_)->addWidget(new PosIcon(icon, 26, iconColor), 0, Qt::AlignCenter);

    auto* text = new QWidget;
    auto* col = new QVBoxLayout(text);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::hair);
    // The stretches above and below keep the title and optional subtitle centred against the tile,
    // whichever of the two is taller.
    col->addStretch(1);
    DsTextStyle ts = DsType::title(tk().text, titleSize);
    col->addWidget(new PosLabel(title, ts));
    if (!subtitle.isEmpty()) col->addWidget(new PosLabel(subtitle, posText(tk().muted, 15), 2, Qt::AlignLeft | Qt::AlignTop));
    col->addStretch(1);

    // The close action is held as a copy while it runs, so it can outlive this head. The guarded
    // pointer turns null on deletion, where a raw one would dangle.
    QPointer<PosDialogHead> self(this);
    close_ = new PosCloseButton([self] {
        if (!self) return;
        // Asks the nearest route; one that refuses (unsaved edits) stays.
        if (Navigator* nav = Navigator::of(self))
            if (Route* route = nav->routeOf(self)) {
                // Only the top route is asked to pop. If another route lies over this dialog, a
                // tap here must not close that one instead.
                if (route == nav->top()) nav->maybePop();
            }
    });
    auto* row = bareRow(this);
    row->addWidget(tile_, 0, Qt::AlignVCenter);
    row->addSpacing(theme::space::lg);
    row->addWidget(text, 1);
    row->addSpacing(theme::space::lg);
    row->addWidget(close_, 0, Qt::AlignVCenter);
}

// ---- PosButton --------------------------------------------------------------------------

PosButton::PosButton(PosButtonOpts o, QWidget* parent) : QWidget(parent), o_(std::move(o)) {
    // The colours are resolved once and captured by value, so the painted face keeps them for its
    // lifetime.
    const QColor bg = background(), fg = foreground();
    const qreal r = o_.radius;
    auto* face = new PaintedBox([bg, r](QPainter& p, const QRectF& box) { fillRounded(p, box, r, bg); });
    face->setFixedHeight(o_.height);
    // A busy face holds only the spinner. The leading and trailing views were handed over by the
    // caller and enter no layout in this case, so they are deleted here to avoid a leak.
    if (o_.busy) {
        spinner_ = new PosSpinner(24, 2.6, fg);
        centreSpinner(face, spinner_);
        delete o_.leading;
        delete o_.trailing;
    } else {
        buttonContent(face, o_.leading, o_.icon, 22, o_.label, o_.fontSize, fg, o_.trailing, &label_);
    }
    // Either deleted or owned by the face by now, so the stored options must not keep the
    // pointers.
    o_.leading = o_.trailing = nullptr;
    QWidget* body = face;
    // Only a primary button with an action gets the sheen. The test reads the stored action, so a
    // busy button keeps its sheen although it cannot be tapped.
    if (o_.primary && o_.onTap) {
        sheen_ = new Sheen(face, Sheen::Opts{.radius = r, .period = 4200ms, .bandWidth = 56, .alpha = 0.32,
                                              .enabled = true, .start = 0.58});
        body = sheen_;
    }
    // While busy an empty action is passed, which makes the PosTap inert and prevents a second
    // run. The stored options keep the real one, so the colours still look enabled.
    tap_ = new PosTap(body, o_.busy ? DsTap{} : o_.onTap, 0.97);
    auto* lay = bareRow(this);
    lay->addWidget(tap_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// A primary button without an action is faded to 0.45 of the accent's own alpha, so an accent that
// is already translucent fades further. The other two kinds look the same with or without an
// action.
QColor PosButton::background() const {
    const AppTokens& t = tk();
    if (o_.primary) return o_.onTap ? t.accent : theme::withOpacity(t.accent, 0.45 * t.accent.alphaF());
    return o_.tinted ? t.accentSoft : t.surface2;
}

QColor PosButton::foreground() const {
    const AppTokens& t = tk();
    if (o_.primary) return kWhite;
    return o_.tinted ? t.accentStrong : t.text;
}

// ---- PosPrimary -------------------------------------------------------------------------

namespace {
// An accessor passed by pointer, so that theme::shadowRoom() can apply it to whichever tokens it
// needs.
DsShadows raisedOf(const AppTokens& t) { return t.raisedShadow; }
} // namespace

// Differs from PosButton in its gloss, in the outer shadow it paints itself, and in having a sheen
// in every state, including busy and disabled.
PosPrimary::PosPrimary(PosPrimaryOpts o, QWidget* parent) : QWidget(parent), o_(std::move(o)) {
    const qreal r = o_.radius;
    const QColor bg = background();
    auto* face = new PaintedBox([bg, r](QPainter& p, const QRectF& box) {
        fillRounded(p, box, r, bg);
        // The gloss: white 18 % to 0 % from (-1, -0.4) to (0.1, 0.4) of the box.
        const QPointF c = box.center();
        const qreal hw = box.width() / 2, hh = box.height() / 2;
        // In a 200 by 60 box the gradient runs from (0, 18) to (110, 42). Beyond that end Qt
        // repeats the last stop, so the rest of the button shows no white.
        QLinearGradient g(QPointF(c.x() - hw, c.y() - 0.4 * hh), QPointF(c.x() + 0.1 * hw, c.y() + 0.4 * hh));
        g.setColorAt(0, QColor(255, 255, 255, int(std::round(255 * 0.18))));
        g.setColorAt(1, QColor(255, 255, 255, 0));
        QPainterPath path;
        path.addRoundedRect(box, r, r);
        p.fillPath(path, g);
    });
    face->setFixedHeight(o_.height);
    if (o_.busy) {
        spinner_ = new PosSpinner(26, 2.6, kWhite);
        centreSpinner(face, spinner_);
    } else {
        PosLabel* label = nullptr;
        buttonContent(face, nullptr, o_.icon, int(o_.fontSize + 7), o_.label, o_.fontSize, kWhite, nullptr, &label);
    }
    sheen_ = new Sheen(face, Sheen::Opts{.radius = r, .period = 4200ms, .bandWidth = 56, .alpha = 0.32,
                                          .enabled = true, .start = 0.58});
    // As in PosButton, busy removes the action from the tap but not from the options, so colour
    // and shadow stay those of an enabled button.
    tap_ = new PosTap(sheen_, o_.busy ? DsTap{} : o_.onTap, 0.98);
    auto* lay = bareRow(this);
    // The shadow's room in either theme, so that the button keeps its size.
    lay->setContentsMargins(theme::shadowRoom(&raisedOf));
    lay->addWidget(tap_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QColor PosPrimary::background() const {
    const AppTokens& t = tk();
    return o_.onTap ? t.accent : theme::withOpacity(t.accent, 0.45 * t.accent.alphaF());
}

// A button without an action casts no shadow, yet its margins stay, so enabling it does not move
// its neighbours.
DsShadows PosPrimary::shadows() const { return o_.onTap ? tk().raisedShadow : DsShadows{}; }

// Undoes the layout margins set in the constructor, which gives the area the button's face
// occupies. It relies on the layout being in place.
QRect PosPrimary::bodyRect() const { return rect().marginsRemoved(layout()->contentsMargins()); }

// Painted by the parent widget, so the shadow lies beneath the face, which Qt draws afterwards as
// a child.
void PosPrimary::paintEvent(QPaintEvent*) {
    const DsShadows sh = shadows();
    if (sh.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    theme::paintShadows(p, QRectF(bodyRect()), o_.radius, sh);
}

// ---- glows ------------------------------------------------------------------------------

namespace PosGlows {

// A function-local static is built on the first call and shared after that, which avoids depending
// on the start-up order of global objects. Alpha and blur begin and end at 0, so the loop repeats
// without a jump.
const GlowSpec& qSel() {
    static const GlowSpec s = [] {
        GlowSpec g;
        g.name = QStringLiteral("qSel");
        g.period = 3000ms;
        g.curve = anim::Curve::easeInOut();
        ShadowKf l;
        l.color = QColor::fromRgba(0xFF3D6BFF);
        l.alpha = {{0, 0}, {0.5, 0.3}, {1, 0}};
        l.blur = {{0, 0}, {0.5, 18}, {1, 0}};
        g.layers = {l};
        return g;
    }();
    return s;
}

// Same colour, blur and timing as qSel(), but with a peak alpha of 0.35 instead of 0.3.
const GlowSpec& active() {
    static const GlowSpec s = [] {
        GlowSpec g;
        g.name = QStringLiteral("posGlow");
        g.period = 3000ms;
        g.curve = anim::Curve::easeInOut();
        ShadowKf l;
        l.color = QColor::fromRgba(0xFF3D6BFF);
        l.alpha = {{0, 0}, {0.5, 0.35}, {1, 0}};
        l.blur = {{0, 0}, {0.5, 18}, {1, 0}};
        g.layers = {l};
        return g;
    }();
    return s;
}

} // namespace PosGlows

// ---- PosRadioRow ------------------------------------------------------------------------

PosRadioRow::PosRadioRow(bool selected, const QString& title, const QString& subtitle, std::optional<QColor> titleColor,
                         DsTap onTap, int minHeight, bool glow, QWidget* parent, int maxLines)
    : QWidget(parent), selected_(selected) {
    // The fill and the border are fixed at construction from selected and captured by value by the
    // painter.
    const AppTokens& t = tk();
    const QColor fill = selected ? t.accentSoft : t.surface2;
    const QColor border = borderColor();
    box_ = new PaintedBox([fill, border](QPainter& p, const QRectF& r) {
        // The 2-px border is always there, so selecting changes no size.
        const QRectF inner = r.adjusted(1, 1, -1, -1);
        // A 2-pixel pen straddles its path. Inset by 1, the stroke reaches exactly to the box
        // edge, and a path radius of 17 gives an outer corner of 18.
        QPainterPath path;
        path.addRoundedRect(inner, 17, 17);
        p.fillPath(path, fill);
        // An unselected row has a transparent border with alpha 0, so the stroke is skipped while
        // the inset stays.
        if (border.alpha()) {
            p.setPen(QPen(border, 2));
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
        }
    });
    box_->setMinimumHeight(minHeight);
    auto* row = new QHBoxLayout(box_);
    // Padding of 16 and 8 plus 2 for the border, so the content keeps clear of the line.
    row->setContentsMargins(16 + 2, 8 + 2, 16 + 2, 8 + 2);
    row->setSpacing(theme::space::lg);
    const QColor ring = selected ? t.accent : t.line, dot = t.accent;
    auto* mark = new PaintedBox([ring, dot, selected](QPainter& p, const QRectF& r) {
        p.setPen(QPen(ring, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(r.adjusted(1, 1, -1, -1));
        // The dot is 12 across in a mark of 24. The mark's size does not depend on selected, so
        // the texts stay in line between rows.
        if (selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(dot);
            p.drawEllipse(QRectF(r.center().x() - 6, r.center().y() - 6, 12, 12));
        }
    });
    mark->setFixedSize(24, 24);
    row->addWidget(mark, 0, Qt::AlignVCenter);
    auto* col = new QVBoxLayout;
    col->setSpacing(theme::space::hair);
    col->addWidget(new PosLabel(title, posText(titleColor.value_or(t.text), 16, {.weight = 700}), maxLines));
    if (!subtitle.isEmpty()) col->addWidget(new PosLabel(subtitle, posText(t.muted, 14), maxLines));
    row->addLayout(col, 1);

    QWidget* body = box_;
    // The glow needs both flags. In the other cases the plain box goes straight into the tap.
    if (selected && glow) {
        glow_ = new GlowPulse(PosGlows::qSel(), box_, GlowPulse::Opts{.radius = theme::radius::x3l});
        body = glow_;
    }
    tap_ = new PosTap(body, std::move(onTap), 0.98);
    bareRow(this)->addWidget(tap_);
    // Wrapped texts take the height their width asks for; a fixed row would keep its hint's.
    setSizePolicy(QSizePolicy::Preferred, maxLines > 1 ? QSizePolicy::Preferred : QSizePolicy::Fixed);
}

QColor PosRadioRow::borderColor() const { return selected_ ? tk().accent : QColor(Qt::transparent); }

// ---- values and carets ------------------------------------------------------------------

PosBigValue::PosBigValue(const QString& text, qreal fontSize, int caretHeight, int caretWidth, QWidget* parent)
    : QWidget(parent) {
    auto* row = bareRow(this);
    // The height factor of 1.15 ties the line height to the font size rather than to the font's
    // own metrics, which may be taller.
    label_ = new PosLabel(text, posText(tk().text, fontSize, {.weight = 700, .height = 1.15}));
    row->addWidget(label_, 0, Qt::AlignVCenter);
    row->addSpacing(theme::space::xxs);
    caret_ = new Caret(caretHeight, caretWidth, tk().accent);
    row->addWidget(caret_, 0, Qt::AlignVCenter);
}

PosCaret::PosCaret(int height, QWidget* parent) : QWidget(parent) {
    auto* row = bareRow(this);
    row->addSpacing(3);
    caret_ = new Caret(height, 2, tk().accent);
    row->addWidget(caret_, 0, Qt::AlignVCenter);
}

PosLiveDot::PosLiveDot(int size, QWidget* parent) : QWidget(parent) {
    const QColor ok = tk().ok;
    auto* dot = new PaintedBox([ok](QPainter& p, const QRectF& r) {
        p.setPen(Qt::NoPen);
        p.setBrush(ok);
        p.drawEllipse(r);
    });
    dot->setFixedSize(size, size);
    // The ring wraps the dot and takes the same colour, and its explicit alpha of 0.55 applies on
    // top.
    ring_ = new PingRing(dot, PingRing::Opts{.tone = QStringLiteral("ok"), .spread = 10, .period = 1600ms,
                                             .radius = std::nullopt, .active = true, .color = ok, .alpha = 0.55});
    bareRow(this)->addWidget(ring_);
    setFixedSize(size, size);
}

// ---- PosAvatar --------------------------------------------------------------------------

namespace {
// The grapheme clusters of a word, in order.
QStringList graphemes(const QString& word) {
    QStringList out;
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, word);
    qsizetype from = 0;
    // The finder starts at 0 and returns -1 after the last boundary. Each pass cuts from the
    // previous boundary to the new one, so a letter and its combining accent stay together.
    while (f.toNextBoundary() != -1) {
        const qsizetype at = f.position();
        out << word.mid(from, at - from);
        from = at;
    }
    return out;
}
} // namespace

// Takes the first cluster of the first two words that begin with a letter. "42 main st" drops "42"
// and gives "MS"; a lone "main" gives "MA"; a name with no such word gives "?".
QString PosAvatar::initials(const QString& name) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QList<QStringList> kept;
    for (const QString& w : name.trimmed().split(blanks, Qt::SkipEmptyParts)) {
        const QStringList g = graphemes(w);
        // A letter of any script leads a kept word; digits, "_" and signs do not.
        const QList<uint> lead = g.isEmpty() ? QList<uint>{} : g.first().toUcs4();
        // The test uses a full code point, so a letter outside the basic plane is recognised
        // instead of being seen as half a surrogate pair.
        if (!lead.isEmpty() && QChar::isLetter(char32_t(lead.first()))) kept << g;
    }
    if (kept.isEmpty()) return QStringLiteral("?");
    // With one word kept, its first two clusters are used; a one-letter word simply yields one.
    if (kept.size() == 1) return kept[0].mid(0, 2).join(QString()).toUpper();
    return (kept[0].first() + kept[1].first()).toUpper();
}

PosAvatar::PosAvatar(const QString& name, int size, qreal fontSize, std::optional<std::pair<QColor, QColor>> colors,
                     QWidget* parent)
    : QWidget(parent), initials_(initials(name)), fontSize_(fontSize),
      colors_(colors.value_or(std::pair{QColor::fromRgba(0xFF3D6BFF), QColor::fromRgba(0xFF1546E8)})) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
}

void PosAvatar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    // The gradient runs corner to corner, so the first colour sits at the top left and the second
    // at the bottom right.
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, colors_.first);
    g.setColorAt(1, colors_.second);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(r);
    p.setFont(DsType::font(fontSize_, 700));
    p.setPen(kWhite);
    p.drawText(r, Qt::AlignCenter, initials_);
}

// ---- PosGlow ----------------------------------------------------------------------------

PosGlow::PosGlow(QWidget* child, qreal radius, QWidget* parent) : QWidget(parent) {
    // At rest the glow stands at its strongest (t = 0.5), not at none.
    pulse_ = new GlowPulse(PosGlows::active(), child, GlowPulse::Opts{.radius = radius, .restT = 0.5});
    bareRow(this)->addWidget(pulse_);
}

// ---- PosDashLine ------------------------------------------------------------------------

PosDashLine::PosDashLine(QColor color, qreal thickness, QWidget* parent)
    : QWidget(parent), color_(color), thickness_(thickness) {
    // Rounded up, so that a fractional thickness is not clipped by the widget's whole-pixel
    // height.
    setFixedHeight(int(std::ceil(thickness)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
}

// Splits the width into equal cells of at least 6 pixels, each holding a segment with 1 pixel free
// on either side. A width of 100 gives 16 cells of 6.25 and segments 4.25 long. Below 6 there is
// no cell and the list is empty.
QList<QRectF> PosDashLine::segments(qreal width, qreal thickness) {
    QList<QRectF> out;
    const int n = int(std::floor(width / 6));
    if (n <= 0) return out;
    // Dividing the width by the whole number of cells spreads the remainder evenly, so no partial
    // cell is left at the right end.
    const qreal step = width / n;
    for (int i = 0; i < n; ++i) out << QRectF(i * step + 1, 0, std::max(0.0, step - 2), thickness);
    return out;
}

void PosDashLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QList<QRectF> segs = segments(width(), thickness_);
    // Only segments with an even index are filled; the odd ones serve as gaps. At width 100 the
    // first two dashes start at x = 1 and x = 13.5.
    for (int i = 0; i < segs.size(); i += 2) p.fillRect(segs[i], color_);
}

// ---- the drawn check --------------------------------------------------------------------

QPainterPath CheckPainter::ringPath() {
    // From the top, clockwise (Qt's angles run counter-clockwise).
    QPainterPath path;
    // The starting point is the top of the circle, where the arc also begins, so arcTo() adds no
    // connecting line. Its radius of 44 matches the disc in paint().
    path.moveTo(50, 6);
    path.arcTo(QRectF(6, 6, 88, 88), 90, -360);
    return path;
}

// Three points in the same 100-unit square as the ring, ordered as a pen would draw them, because
// partialPath() reveals the path from its start.
QPainterPath CheckPainter::checkPath() {
    QPainterPath path;
    path.moveTo(30, 51);
    path.lineTo(43, 64);
    path.lineTo(70, 36);
    return path;
}

void CheckPainter::paint(QPainter& p, const QSizeF& box) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Everything is laid out in a 100-unit square and scaled by the width alone, so the box should
    // be square. Pen widths scale too: at 50 pixels the ring's 5 becomes 2.5.
    const qreal s = box.width() / 100.0;
    p.scale(s, s);
    p.setPen(Qt::NoPen);
    p.setBrush(disc_);
    p.drawEllipse(QPointF(50, 50), 44, 44);
    p.setBrush(Qt::NoBrush);
    // The clamp keeps values outside 0 to 1 away from partialPath(). At 0 only the disc is drawn,
    // with neither ring nor check.
    const double f = std::clamp(fraction_, 0.0, 1.0);
    if (f > 0) {
        if (ring_) {
            p.setPen(QPen(stroke_, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPath(anim::partialPath(ringPath(), f));
        }
        p.setPen(QPen(stroke_, 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(anim::partialPath(checkPath(), f));
    }
    p.restore();
}

namespace PosKfs {

// The mark stays complete until 0.55, is wiped by 0.6 and is drawn again by the end. Both ends of
// the track hold 1, so the loop closes without a jump.
const KfSpec& pDraw() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("pDraw");
        k.period = 4000ms;
        k.curve = anim::Curve::easeOut();
        k.draw = KfSpec::Track{{0, 1}, {0.55, 1}, {0.6, 0}, {1, 1}};
        return k;
    }();
    return s;
}

// The ring grows to 1.25 while it fades from 0.5 to nothing. It is invisible when the cycle ends,
// so the return to the small size is not seen. PosRingPulse sizes its box by the 1.25.
const KfSpec& pRing() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("pRing");
        k.period = 2400ms;
        k.curve = anim::Curve::easeOut();
        k.scale = KfSpec::Track{{0, 1}, {1, 1.25}};
        k.opacity = KfSpec::Track{{0, 0.5}, {1, 0}};
        return k;
    }();
    return s;
}

// The track rests at 0 until 0.7, swings to -6, returns, makes a smaller swing to -2 and ends at
// 0, where the next cycle begins.
const KfSpec& kBox() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("kBox");
        k.period = 4000ms;
        k.curve = anim::Curve::easeInOut();
        k.ty = KfSpec::Track{{0, 0}, {0.7, 0}, {0.76, -6}, {0.82, 0}, {0.88, -2}, {1, 0}};
        return k;
    }();
    return s;
}

} // namespace PosKfs

PosDrawCheck::PosDrawCheck(int size, QColor stroke, QColor disc, bool ring, QWidget* parent)
    : QWidget(parent), stroke_(stroke), disc_(disc), ring_(ring) {
    // Its own native-free box: a frame repaints the mark and nothing around it.
    box_ = new PaintBox<CheckPainter>(CheckPainter(1, stroke, disc, ring), QSize(size, size));
    bareRow(this)->addWidget(box_);
    setFixedSize(size, size);
    // The loop uses the spec's own period and looks up the drawn fraction at each tick. Until the
    // first tick the box shows the full mark, as it was built with fraction 1.
    loop_ = new anim::Loop(this, PosKfs::pDraw().period, [this](double t) {
        box_->setPainter(CheckPainter(PosKfs::pDraw().at(t).draw, stroke_, disc_, ring_));
    });
}

PosRingPulse::PosRingPulse(QColor color, int size, QWidget* parent) : QWidget(parent), color_(color), size_(size) {
    // Room for the ring at 1.25 and its stroke.
    const int box = int(std::ceil(size * 1.25)) + 4;
    setFixedSize(box, box);
    setAttribute(Qt::WA_TranslucentBackground);
    loop_ = new anim::Loop(this, PosKfs::pRing().period, [this](double t) {
        const KfFrame f = PosKfs::pRing().at(t);
        scale_ = f.scaleX;
        opacity_ = f.opacity;
        update();
    });
}

void PosRingPulse::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity_);
    p.setPen(QPen(color_, 3));
    p.setBrush(Qt::NoBrush);
    // Half the 3-pixel stroke is taken off before scaling, so at scale 1 the outer edge matches
    // the nominal size. For size 80 at 1.25 the radius is 48.125 and the edge 49.625, within the
    // box's half width of 52.
    const qreal r = (size_ - 3) / 2.0 * scale_;
    p.drawEllipse(QRectF(rect()).center(), r, r);
}

// ---- PosKeypad --------------------------------------------------------------------------

QStringList PosKeypad::labels(const QString& extraKey) {
    // Listed row by row for a grid of three columns. The extra key lands to the left of 0 and
    // "del" to its right; the constructor, the object names and the callback all use these
    // strings.
    return {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
            QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8"),
            QStringLiteral("9"), extraKey,            QStringLiteral("0"), QStringLiteral("del")};
}

// Creates one face, one PosTap and one object name per label, and keeps the taps in keys_ so that
// paintEvent() can find their places.
PosKeypad::PosKeypad(OnKey onKey, int keyHeight, const QString& extraKey, QWidget* parent) : QWidget(parent) {
    auto* grid = new QGridLayout(this);
    // The keys' shadows lie in the pad's margins and gaps, painted by the pad.
    grid->setContentsMargins(theme::cardShadowRoom());
    grid->setHorizontalSpacing(theme::space::md);
    grid->setVerticalSpacing(theme::space::md);
    const QStringList keys = labels(extraKey);
    for (int i = 0; i < keys.size(); ++i) {
        const QString label = keys[i];
        auto* face = new PaintedBox([this](QPainter& p, const QRectF& r) {
            PosCardStyle card = posCard(tk(this), {.r = 18});
            // The pad paints the shadows, so the card on each key must drop its own, or they would
            // be drawn twice.
            card.shadows.clear();
            card.paint(p, r);
        });
        face->setFixedHeight(keyHeight);
        auto* row = bareRow(face);
        if (label == QLatin1String("del")) {
            row->addWidget(new PosIcon(icons::backspace, 28, tk().text), 0, Qt::AlignCenter);
        } else {
            row->addWidget(new PosLabel(label, posText(tk().text, 26, {.weight = 600}), 1, Qt::AlignCenter));
        }
        // The lambda copies both the callback and the label, so a key does not depend on the
        // constructor's arguments. The backspace key reports the string "del", which the receiver
        // has to treat as a command and not as text.
        auto* tap = new PosTap(face, [onKey, label] { if (onKey) onKey(label); }, 0.94);
        tap->setObjectName(QStringLiteral("posKey-") + label);
        tap->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Index 9 falls in row 3, column 0, index 11 in row 3, column 2.
        grid->addWidget(tap, i / 3, i % 3);
        keys_ << tap;
    }
    for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 1);
}

// Runs before the keys paint, so the shadows lie beneath them. It uses the taps' geometry and the
// same radius of 18 as the key cards; the two must change together.
void PosKeypad::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const DsShadows& sh = tk(this).cardShadow;
    for (QWidget* k : keys_) theme::paintShadows(p, QRectF(k->geometry()), 18, sh);
}

// Looks the key up by the object name given in the constructor and returns null for a label the
// pad does not have.
PosTap* PosKeypad::key(const QString& label) const {
    return findChild<PosTap*>(QStringLiteral("posKey-") + label);
}

// ---- PosIntakeEmpty ---------------------------------------------------------------------

PosIntakeEmpty::PosIntakeEmpty(DsTap onScanCamera, DsTap onNewWithoutCode, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("posIntakeEmpty"));
    const AppTokens& t = tk();
    // The card widget is larger than the visible card: the room for the shadow is taken off before
    // painting, so the shadow falls inside the widget and is not clipped.
    auto* card = new PaintedBox([this](QPainter& p, const QRectF& r) {
        posCard(tk(this)).paint(p, r.marginsRemoved(QMarginsF(theme::cardShadowRoom())));
    });
    const QMargins room = theme::cardShadowRoom();
    // The visible card is 520 wide; the shadow room comes on top. The content margins below add
    // the same room to the padding for the same reason.
    card->setFixedWidth(520 + room.left() + room.right());
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(room + QMargins(theme::space::x4l, theme::space::x4l, theme::space::x4l, theme::space::x4l));
    col->setSpacing(0);

    const QColor tileColor = t.okSoft;
    auto* tile = new PaintedBox([tileColor](QPainter& p, const QRectF& r) { fillRounded(p, r, 28, tileColor); });
    tile->setFixedSize(96, 96);
    bareRow(tile)->addWidget(new PosIcon(icons::box, 44, t.okStrong), 0, Qt::AlignCenter);
    hop_ = new Kf(PosKfs::kBox(), tile);
    col->addWidget(hop_, 0, Qt::AlignHCenter);
    col->addSpacing(theme::space::xl);
    col->addWidget(new PosLabel(i18n::tx(QStringLiteral("Tovar kirimi"), QStringLiteral("Приход товара")),
                                DsType::title(t.text, 24), 1, Qt::AlignCenter));
    col->addSpacing(theme::space::xs);
    col->addWidget(new PosLabel(i18n::tx(QStringLiteral("Kelgan tovarning shtrix-kodini skanerlang"),
                                         QStringLiteral("Отсканируйте штрих-код пришедшего товара")),
                                posText(t.muted, 16), 2, Qt::AlignHCenter | Qt::AlignTop));
    col->addSpacing(theme::space::xxl);
    // The camera action is the primary one. If the caller passes an empty action, PosButton shows
    // it faded and without a sheen, and a tap does nothing.
    scan_ = new PosButton({.label = i18n::tx(QStringLiteral("Kamera bilan skanerlash"), QStringLiteral("Сканировать камерой")),
                           .icon = icons::camera, .onTap = std::move(onScanCamera), .height = 60, .radius = theme::radius::x4l,
                           .fontSize = 17, .primary = true});
    scan_->setObjectName(QStringLiteral("posIntakeScan"));
    col->addWidget(scan_);
    col->addSpacing(theme::space::md);
    new_ = new PosButton({.label = i18n::tx(QStringLiteral("Kodsiz yangi tovar"), QStringLiteral("Новый товар без кода")),
                          .icon = icons::plus, .onTap = std::move(onNewWithoutCode), .height = 60, .radius = theme::radius::x4l,
                          .fontSize = 17});
    new_->setObjectName(QStringLiteral("posIntakeNew"));
    col->addWidget(new_);

    // Equal stretches above and below keep the card in the middle of whatever height the view is
    // given.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addStretch(1);
    outer->addWidget(card, 0, Qt::AlignHCenter);
    outer->addStretch(1);
}

// ---- pos_onoff ----------------------------------------------------------------------------

namespace pos_onoff {

namespace {
// The level rides on one colour's alpha, which the tween moves.
ColorTween::Colors level(bool on) { return {QColor(0, 0, 0, on ? 255 : 0)}; }
} // namespace

// The tween's parent is the host, so it is destroyed with it, and set() finds the host again
// through that parent. The callback holds the host weakly, so a late tick cannot reach a deleted
// widget.
ColorTween* make(int durationMs, bool on, QWidget* host, std::function<void(double)> also) {
    QPointer<QWidget> h(host);
    return new ColorTween(std::chrono::milliseconds(durationMs), level(on),
                          [h, also = std::move(also)](const ColorTween::Colors& c) {
                              // The extra callback gets the level as 0 to 1 before the repaint is
                              // requested, so state it stores is ready for painting. Alpha has 255
                              // steps: 128 reads as about 0.502.
                              if (also) also(c.value(0).alpha() / 255.0);
                              if (h) h->update();
                          },
                          host);
}

void set(ColorTween* tween, bool on) {
    if (!tween) return;
    auto* host = qobject_cast<QWidget*>(tween->parent());
    // A hidden host takes the end state at once, so it does not play an outdated transition when
    // it is next shown.
    if (host && !host->isVisible()) tween->jumpTo(level(on));
    else tween->setTarget(level(on));
}

// Skips the animation whether or not the host is visible; a null tween is ignored.
void jump(ColorTween* tween, bool on) {
    if (tween) tween->jumpTo(level(on));
}

// Reads the level as currently shown, which lies between 0 and 1 in mid-transition. A null tween
// counts as off.
double value(const ColorTween* tween) { return tween ? tween->shown().value(0).alpha() / 255.0 : 0.0; }

} // namespace pos_onoff

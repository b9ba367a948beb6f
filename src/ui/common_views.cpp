/*
 * Builds and paints the shared views, mostly with a painter of their own and colours from the tk()
 * tokens. Constructors lay out labels and set fixed heights, and paint handlers read the tokens
 * again on each paint. Animated views keep a phase or scale in a field that a loop callback writes
 * before asking for a repaint. Sizes are tied to painting: the segmented track takes its size,
 * drawing and hit test from the same rectangles, while the count chip repeats its width sums in
 * two methods that must agree. A product image arrives through a cache callback that moves the
 * thumbnail from loading to image or fallback.
 */
#include "ui/common_views.h"

#include "core/api.h"
#include "core/i18n.h"
#include "ui/anim/decor.h"
#include "ui/anim/kf.h"
#include "ui/ds_icons.h"
#include "ui/image_cache.h"
#include "ui/inputs/formatters.h"
#include "ui/plain_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

using namespace std::chrono_literals;

namespace {
const QColor kWhite(0xFF, 0xFF, 0xFF);


// Arc angles are in sixteenths of a degree and grow counter-clockwise, so the negated start turns
// the arc clockwise as t grows: t = 0.25 gives -1440, a quarter turn from three o'clock. The span
// of 270 degrees leaves a quarter open, which makes the turning visible.
void paintSpinner(QPainter& p, const QPointF& c, const QColor& color, double t) {
    p.save();
    p.setPen(QPen(color, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(c.x() - 9.8, c.y() - 9.8, 19.6, 19.6), int(-t * 360 * 16), 270 * 16);
    p.restore();
}
} // namespace

// ---- BigAmountInput -----------------------------------------------------------

namespace {
// The amount card: surface fill inside a 2 px accent border.
class BigAmountCard final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(t.accent, 2));
        p.setBrush(t.surface);
        // A pen straddles its path, so a 2 px border needs the path 1 px inside the widget or its
        // outer half would be cut off. The radius matches the one given to the glow.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 24, 24);
    }
};
} // namespace

namespace {
// A given glow wins over breathing. With neither, the base still needs a spec, so it gets an empty
// one while the constructor passes enabled as false.
GlowSpec bigAmountGlow(const BigAmountInput::Params& p, const QWidget* context) {
    if (p.glow) return *p.glow;
    if (p.breathing) return GlowsG3::aField(context);
    return GlowSpec{QStringLiteral("none"), 1s, anim::Curve::easeInOut(), {}};
}
} // namespace

// The base is constructed first and receives the card as its child, which is why the body can
// fetch it with child(). The glow's enabled flag and framed_ use the same condition, so frame() is
// null exactly when the glow is off; change them together.
BigAmountInput::BigAmountInput(Params p, QWidget* parent)
    : GlowPulse(bigAmountGlow(p, parent), new BigAmountCard,
                GlowPulse::Opts{.radius = 24.0, .delay = 0ms, .enabled = p.glow || p.breathing}, parent),
      framed_(p.glow || p.breathing) {
    const AppTokens& t = tk(parent ? parent : this);
    QWidget* card = child();
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(16, 12, 16, 12);
    col->setSpacing(2);
    caption_ = ds::plainLabel(p.caption, card);
    DsType::text(13, {.color = t.accentStrong, .weight = 600}).applyTo(caption_);
    col->addWidget(caption_);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    edit_ = new QLineEdit(card);
    edit_->setFrame(false);
    edit_->setFont(DsType::big(p.fontSize).font);
    edit_->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;border:none;padding:4px 0}"));
    QPalette pal = edit_->palette();
    pal.setColor(QPalette::Text, t.text);
    pal.setColor(QPalette::PlaceholderText, theme::withOpacity(t.muted, 0.5));
    pal.setColor(QPalette::Highlight, theme::withOpacity(t.accent, 0.3));
    edit_->setPalette(pal);
    // An explicitly empty hint also becomes "0", so the field is not left without a placeholder.
    edit_->setPlaceholderText(p.hint.isEmpty() ? QStringLiteral("0") : p.hint);
    // This only suggests a keypad to on-screen keyboards; it does not filter what a hardware
    // keyboard types.
    edit_->setInputMethodHints(Qt::ImhDigitsOnly);
    inputs::bind(edit_, {std::make_shared<AmountFormatter>()});
    row->addWidget(edit_, 1);
    currency_ = ds::plainLabel(i18n::t(QStringLiteral("currency")), card);
    DsType::text(18, {.color = t.muted, .weight = 600}).applyTo(currency_);
    row->addWidget(currency_);
    col->addLayout(row);

    // textEdited follows the user's edits and not setText, so filling the field from code does not
    // emit changed through it. The text is read back from the field, not taken from the signal's
    // argument, so listeners get what the field holds at that moment.
    connect(edit_, &QLineEdit::textEdited, this, [this] { emit changed(edit_->text()); });
    connect(edit_, &QLineEdit::returnPressed, this, [this] { emit submitted(edit_->text()); });
    // Focus waits for the next turn of the event loop, when the caller has had time to place the
    // field in its window. With the field as context, the call is dropped if the field is
    // destroyed first.
    if (p.autofocus) QTimer::singleShot(0, edit_, [e = edit_] { e->setFocus(Qt::OtherFocusReason); });
}

QString BigAmountInput::text() const { return edit_->text(); }

// ---- PrimaryButton ------------------------------------------------------------

PrimaryButton::PrimaryButton(const QString& label, DsTap pressed, const QString& icon, bool loading, QWidget* parent)
    : DsTappable(parent), label_(label), icon_(icon), loading_(loading) {
    setPressScale(0.98);
    setOnTap(std::move(pressed));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The shadow's room is kept while loading too, so nothing moves.
    setShadowRoom(theme::accentShadowRoom());
    // The shadow room must be set before this line, which reads it back: the height is the 56 px
    // body plus the room above and below.
    setFixedHeight(56 + shadowRoom().top() + shadowRoom().bottom());
    // The last argument starts the loop only for a button built as loading; setLoading switches it
    // later. The callback keeps the phase for paintEvent.
    spin_ = new anim::Loop(this, 900ms, [this](double t) {
        spinT_ = t;
        if (loading_) update();
    }, loading_);
    sheen_ = ds::syncSheen(this, sheen_, hasSheen(), bodyRect(), 18);
}

// The flag is assigned first because tapEnabled(), hasSheen() and shadows() all derive from it.
// One call therefore blocks taps, starts the spinner and brings the sheen and the shadow in line.
void PrimaryButton::setLoading(bool on) {
    loading_ = on;
    spin_->setEnabled(on);
    sheen_ = ds::syncSheen(this, sheen_, hasSheen(), bodyRect(), 18);
    syncShadow();
}

// The sheen is given the body rectangle, so it has to be synced again whenever that rectangle
// changes.
void PrimaryButton::resizeEvent(QResizeEvent*) { sheen_ = ds::syncSheen(this, sheen_, hasSheen(), bodyRect(), 18); }

QSize PrimaryButton::sizeHint() const {
    const QMargins m = shadowRoom();
    return QSize(240 + m.left() + m.right(), 56 + m.top() + m.bottom());
}

void PrimaryButton::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The press transform comes before any drawing, so shadow, fill and content scale together.
    applyPress(p);
    paintShadow(p, 18);
    const QRectF box = bodyRect().adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::withOpacity(t.accent, fillOpacity()));
    p.drawRoundedRect(box, 18, 18);
    const QColor ink = tapEnabled() ? kWhite : theme::withOpacity(kWhite, 0.85);
    // Ends the paint here: while loading, the spinner takes the place of icon and label.
    if (loading_) return paintSpinner(p, box.center(), kWhite, spinT_);
    const QFont f = DsType::font(17, 700);
    // 40 px is the side padding of both edges together, and 28 px is the 20 px icon with its 8 px
    // gap. A 240 px body gives a 239 px box, and with an icon 171 px remain for the label; a
    // longer one is elided.
    const qreal room = box.width() - 40 - (icon_.isEmpty() ? 0 : 28);
    const QString shown = QFontMetricsF(f).elidedText(label_, Qt::ElideRight, qMax<qreal>(0, room));
    const qreal lw = QFontMetricsF(f).horizontalAdvance(shown);
    // Icon and label are centred as one group. In a 239 px box a 100 px label with an icon starts
    // its icon 55.5 px from the left and its text 28 px later.
    qreal x = box.left() + (box.width() - lw - (icon_.isEmpty() ? 0 : 28)) / 2;
    if (!icon_.isEmpty()) {
        ds::paintIcon(p, QRectF(x, box.center().y() - 10, 20, 20), icon_, ink, 20);
        x += 28;
    }
    p.setFont(f);
    p.setPen(ink);
    // The spare pixel keeps fractional text widths from clipping the last glyph.
    p.drawText(QRectF(x, box.top(), lw + 1, box.height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
}

// ---- Segmented ----------------------------------------------------------------

SegmentedBase::SegmentedBase(QStringList labels, int selected, QWidget* parent)
    : QWidget(parent), labels_(std::move(labels)), selected_(selected) {
    setFixedHeight(48 + room().top() + room().bottom());
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

// Each pill is its text plus 32 px, and pills touch without a gap. Texts of 40 and 60 px give
// pills of 72 and 92 px, the second starting 72 px after the first. Size, painting and hit test
// all rely on these rectangles, so a change here moves them together.
QList<QRectF> SegmentedBase::pillRects() const {
    QList<QRectF> out;
    const QFontMetricsF fm(DsType::font(14, 600));
    qreal x = room().left() + 4;
    for (const QString& l : labels_) {
        const qreal w = fm.horizontalAdvance(l) + 32;
        out << QRectF(x, room().top() + 4, w, 40);
        x += w;
    }
    return out;
}

QSize SegmentedBase::sizeHint() const {
    const QList<QRectF> r = pillRects();
    // The pills already start after the left room, so only the right room is added. Without labels
    // the width is the two 4 px insets plus the room.
    return QSize(qCeil(r.isEmpty() ? room().left() + 8 : r.last().right() + 4) + room().right(),
                 48 + room().top() + room().bottom());
}

QMargins SegmentedBase::room() { return theme::cardShadowRoom(); }

// Out-of-range indexes and the pill already selected are ignored. The choice is only reported
// through changedIndex; selected_ is not touched here, so the highlight does not move by itself.
void SegmentedBase::tapIndex(int i) {
    if (i < 0 || i >= labels_.size() || i == selected_) return;
    changedIndex(i);
}

void SegmentedBase::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The track takes its width from sizeHint(), not from the widget, so it wraps the pills even
    // when a layout gives a different width.
    const QRectF track(room().left(), room().top(), sizeHint().width() - room().left() - room().right(), 48);
    theme::paintShadows(p, track, 24, t.cardShadow);
    p.setPen(Qt::NoPen);
    p.setBrush(t.surface);
    p.drawRoundedRect(track, 24, 24);
    const QList<QRectF> rects = pillRects();
    p.setFont(DsType::font(14, 600));
    for (int i = 0; i < rects.size(); ++i) {
        if (i == selected_) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.accent);
            p.drawRoundedRect(rects[i], 20, 20);
        }
        // The pen is set for each label because drawing the selected pill has switched it off.
        // With a selected index of -1 no pill is filled and every label uses the plain text
        // colour.
        p.setPen(i == selected_ ? kWhite : t.text);
        p.drawText(rects[i], Qt::AlignCenter, labels_[i]);
    }
}

// The place of the release decides. A release in the track's inset or in the shadow room matches
// no pill and does nothing.
void SegmentedBase::mouseReleaseEvent(QMouseEvent* e) {
    const QList<QRectF> rects = pillRects();
    for (int i = 0; i < rects.size(); ++i)
        if (rects[i].contains(e->position())) return tapIndex(i);
}

// ---- CountChip ----------------------------------------------------------------

CountChip::CountChip(const QString& label, int count, bool selected, DsTap onTap, int height, QWidget* parent)
    : DsTappable(parent), label_(label), count_(count), selected_(selected), height_(height) {
    setPressScale(0.98);
    setOnTap(std::move(onTap));
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CountChip::setCount(int count) {
    if (count == count_) return;
    count_ = count;
    // The badge can widen or vanish with the new number, so the layout must ask for the size
    // again; the repaint is needed even when the width stays the same.
    updateGeometry();
    update();
}

QSize CountChip::sizeHint() const {
    const qreal lw = QFontMetricsF(DsType::font(14, 700)).horizontalAdvance(label_);
    // A negative count is no count: the chip has no badge.
    if (count_ < 0) return QSize(qCeil(14 + lw + 14), height_);
    // The badge is at least 24 px wide, so a short number gets a circle and a longer one a pill. A
    // 50 px label with a small number gives 14 + 50 + 8 + 24 + 8 = 104 px; number text of 30 px
    // makes the badge 44 and the chip 124.
    const qreal cw = qMax<qreal>(24, QFontMetricsF(DsType::font(13, 700)).horizontalAdvance(QString::number(count_)) + 14);
    return QSize(qCeil(14 + lw + 8 + cw + 8), height_);
}

void CountChip::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    applyPress(p);
    // Half a pixel of inset keeps the 1 px outline inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(selected_ ? t.text : t.line, 1));
    p.setBrush(selected_ ? t.text : t.surface);
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const QFont lf = DsType::font(14, 700);
    const qreal lw = QFontMetricsF(lf).horizontalAdvance(label_);
    p.setFont(lf);
    p.setPen(selected_ ? t.surface : t.text);
    p.drawText(QRectF(14, 0, lw + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, label_);
    if (count_ < 0) return;
    const QFont cf = DsType::font(13, 700);
    const QString n = QString::number(count_);
    const qreal cw = qMax<qreal>(24, QFontMetricsF(cf).horizontalAdvance(n) + 14);
    // Repeats the arithmetic and fonts of sizeHint(), which must stay the same for the badge to
    // end 8 px before the chip's edge. In a 40 px chip it sits 8 px from the top.
    const QRectF bubble(14 + lw + 8, (height() - 24) / 2.0, cw, 24);
    p.setPen(Qt::NoPen);
    p.setBrush(selected_ ? t.accent : t.surface2);
    p.drawRoundedRect(bubble, 12, 12);
    p.setFont(cf);
    p.setPen(selected_ ? kWhite : t.muted);
    p.drawText(bubble, Qt::AlignCenter, n);
}

// ---- WarnBox, ToneCard, StatTile, CardBox -------------------------------------

WarnBox::WarnBox(const QColor& color, const QString& title, const QString& text, bool swing, QWidget* parent)
    : QWidget(parent), color_(color) {
    const AppTokens& t = tk(parent ? parent : this);
    auto* outer = new QHBoxLayout(this);
    // The 6 px lie outside the painted panel, matching the inset in paintEvent, and the 12 px are
    // the padding inside it.
    outer->setContentsMargins(14, 6 + 12, 14, 6 + 12);
    outer->setSpacing(10);
    auto* icon = new DsIcon(QStringLiteral("warning"), 18);
    icon->setColor(color);
    KfSpec spec;
    if (swing) {
        spec.name = QStringLiteral("aSwing");
        spec.period = 3000ms;
        spec.origin = {0, -0.6};
        // Pairs of time and angle: the icon rests for the first 70 percent, 2.1 s of the 3 s
        // period, then tips to -10 and 8 degrees and is back at rest by 2.76 s. Starting and
        // ending at 0 lets the loop repeat without a jump.
        spec.rotate = anim::Track{{0, 0}, {0.7, 0}, {0.76, -10}, {0.84, 8}, {0.92, 0}, {1.0, 0}};
    } else {
        spec = Kfs::opacityPulse(QStringLiteral("blink"), 1800ms, 0.35);
    }
    outer->addWidget(new Kf(spec, icon, {}, this), 0, Qt::AlignTop);
    auto* col = new QVBoxLayout;
    col->setSpacing(2);
    auto* titleLabel = ds::plainLabel(title, this);
    DsType::text(14, {.color = t.text, .weight = 600}).applyTo(titleLabel);
    titleLabel->setWordWrap(true);
    col->addWidget(titleLabel);
    // With an empty text no label is made and text_ stays null, so users of textLabel() must check
    // it.
    if (!text.isEmpty()) {
        text_ = ds::plainLabel(text, this);
        DsType::text(13, {.color = t.muted}).applyTo(text_);
        text_->setWordWrap(true);
        col->addWidget(text_);
    }
    outer->addLayout(col, 1);
}

void WarnBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::withOpacity(color_, tk(this).dark ? 0.16 : 0.12));
    p.drawRoundedRect(QRectF(rect()).adjusted(0, 6, 0, -6), 16, 16);
}

ToneCard::ToneCard(const QString& tone, const QString& title, const QString& text, const QString& icon, QWidget* parent)
    : QWidget(parent), tone_(tone) {
    const AppTokens& t = tk(parent ? parent : this);
    const ToneColors tc = t.tone(tone);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 14, 16, 14);
    col->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    if (!icon.isEmpty()) {
        auto* i = new DsIcon(icon, 20, this);
        i->setColor(tc.strong);
        row->addWidget(i);
    }
    auto* titleLabel = ds::plainLabel(title, this);
    DsType::text(16, {.color = tc.strong, .weight = 700}).applyTo(titleLabel);
    titleLabel->setWordWrap(true);
    row->addWidget(titleLabel, 1);
    col->addLayout(row);
    if (!text.isEmpty()) {
        auto* body = ds::plainLabel(text, this);
        DsType::text(14, {.color = t.text, .height = 1.35}).applyTo(body);
        body->setWordWrap(true);
        col->addWidget(body);
    }
}

// The tone is kept by name and looked up at each paint, so the background uses the tokens in force
// at that time.
void ToneCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tk(this).tone(tone_).soft);
    p.drawRoundedRect(QRectF(rect()), 20, 20);
}

namespace {

// A narrow tile gives its icon's room to the texts, then takes its figure down
// the type scale: the figure is what the tile is for, and it is shown whole.
class StatTileFit final : public QObject {
public:
    // Being a child of inner ties this object's life to the widget it watches. The icon and the
    // labels must belong to the same tile, because they are kept as plain pointers.
    StatTileFit(QWidget* inner, QWidget* icon, QList<QLabel*> texts, QLabel* value,
                std::function<void(int)> sizeValue, int gap)
        : QObject(inner), inner_(inner), icon_(icon), texts_(std::move(texts)), value_(value),
          sizeValue_(std::move(sizeValue)), gap_(gap) {
        inner->installEventFilter(this);
    }

    static constexpr int kValuePx = 22;
    static constexpr int kSmallestValuePx = 16;

private:
    bool eventFilter(QObject* o, QEvent* e) override {
        // Show is handled as well as Resize, so the fit is also checked when the tile appears at
        // an unchanged size. Returning false lets the event go on to the widget.
        if (o == inner_ && (e->type() == QEvent::Resize || e->type() == QEvent::Show)) fit();
        return false;
    }

    // Each fit starts again from the largest figure size, so a tile that has grown gets its figure
    // and icon back. The size is decided in two steps: first whether the icon can stay beside
    // texts at full size, then, only without it, how far the figure must shrink.
    void fit() {
        const int room = inner_->contentsRect().width();
        int px = kValuePx;
        if (valuePx_ != px) sizeValue_(valuePx_ = px);
        int need = 0;
        for (QLabel* l : texts_) need = std::max(need, l->sizeHint().width());
        // The figure at its own size counts too: a tile that kept its icon cut "7 295 000 сум".
        need = std::max(need, value_->sizeHint().width());
        // With a 44 px icon, a 14 px gap and a widest text of 120 px, the icon stays from 178 px
        // of room. At 177 px it goes, and the texts get the whole width.
        const bool show = room >= icon_->width() + gap_ + need;
        // isVisibleTo answers for the icon itself even while the tile is not yet on screen.
        // Setting visibility only on a change avoids needless layout passes. The loop after it
        // goes down one pixel at a time, measuring again each time, and stops at the smallest size
        // even if the figure is still wider than the room.
        if (icon_->isVisibleTo(inner_) != show) icon_->setVisible(show);
        while (!show && px > kSmallestValuePx && value_->sizeHint().width() > room) sizeValue_(valuePx_ = --px);
    }
    QWidget* inner_;
    QWidget* icon_;
    QList<QLabel*> texts_;
    QLabel* value_;
    std::function<void(int)> sizeValue_;
    int gap_;
    int valuePx_ = kValuePx;
};

} // namespace

StatTile::StatTile(const QString& icon, const QString& tone, const QString& label, const QString& value,
                   const QString& note, QWidget* parent)
    : DsCard(nullptr, parent) {
    const AppTokens& t = tk(parent ? parent : this);
    const ToneColors tc = t.tone(tone);
    setRadius(22);
    setPadding(QMargins(18, 8, 18, 8));
    setShadow(true);
    auto* inner = new QWidget;
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(14);
    auto* tile = new DsCard(nullptr);
    tile->setFixedSize(44, 44);
    // 11 px on each side of the 22 px icon fill the 44 px tile.
    tile->setPadding(11);
    tile->setRadius(14);
    tile->setColor(tc.soft);
    auto* i = new DsIcon(icon, 22);
    i->setColor(tc.strong);
    tile->setChild(i);
    row->addWidget(tile);
    auto* col = new QVBoxLayout;
    col->setSpacing(0);
    auto* l = ds::plainLabel(label, inner);
    DsType::text(13, {.color = t.muted, .weight = 600}).applyTo(l);
    auto* v = ds::plainLabel(value, inner);
    const QColor valueColor = t.text;
    // Captures by value, because the fitting object keeps this function and calls it after the
    // constructor has returned.
    const auto sizeValue = [v, valueColor](int px) {
        DsType::text(px, {.color = valueColor, .height = 1.25, .weight = 700}).withTabularFigures().applyTo(v);
    };
    // Must run before the first fit: valuePx_ starts at this size, and fit() skips the call when
    // the size seems unchanged.
    sizeValue(StatTileFit::kValuePx);
    auto* n = ds::plainLabel(note, inner);
    DsType::text(13, {.color = t.muted}).applyTo(n);
    col->addWidget(l);
    col->addWidget(v);
    col->addWidget(n);
    row->addLayout(col, 1);
    v->setObjectName(QStringLiteral("statValue"));
    tile->setObjectName(QStringLiteral("statIcon"));
    // Not stored, since its parent inner owns it. The gap is read from the row, so the fit
    // calculation follows the layout's spacing.
    new StatTileFit(inner, tile, {l, v, n}, v, sizeValue, row->spacing());
    setChild(inner);
}

CardBox::CardBox(QWidget* child, QWidget* parent) : DsCard(child, parent) {
    setPadding(16);
    setRadius(24);
    setShadow(true);
}

// ---- ThinBar ------------------------------------------------------------------

double ThinBar::clampFraction(double f) {
    // Tested first because comparisons with not-a-number are false and clamp would hand it
    // straight back. Otherwise 1.7 becomes 1 and -0.2 becomes 0.
    if (std::isnan(f)) return 0;
    return std::clamp(f, 0.0, 1.0);
}

ThinBar::ThinBar(double fraction, const QColor& color, bool animated, QWidget* parent)
    : QWidget(parent), fraction_(clampFraction(fraction)), color_(color) {
    setFixedHeight(8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (animated) {
        // The bar stays full for 62 percent of the 6 s period, drops to 0.15 of its length by 3.96
        // s and grows back by the end. Without animation scaleX_ remains 1.
        const anim::Track track{{0, 1}, {0.62, 1}, {0.66, 0.15}, {1.0, 1}};
        loop_ = new anim::Loop(this, 6000ms, [this, track](double t) {
            scaleX_ = anim::keyframes(track, t, anim::Curve::bezier(0.2, 0.8, 0.2, 1));
            update();
        });
    }
}

void ThinBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    // Clipping to the capsule rounds the track and the left end of the fill. The fill's right end
    // stays straight until it reaches the rounded end of the track.
    p.setClipPath(clip);
    p.fillRect(rect(), tk(this).line);
    // A 200 px bar at fraction 0.5 fills 100 px, and 15 px at the dip of the animation.
    const qreal w = width() * fraction_ * scaleX_;
    if (w > 0) p.fillRect(QRectF(0, 0, w, height()), color_);
}

// ---- ProductThumb -------------------------------------------------------------

QString ProductThumb::initial(const QString& name) {
    const QString s = name.trimmed();
    if (s.isEmpty()) return QStringLiteral("?");
    // Cutting by grapheme keeps a letter with its combining marks, or an emoji of several code
    // units, in one piece. Upper-casing can lengthen the result, as with a sharp s that becomes
    // two letters.
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, s);
    const qsizetype end = f.toNextBoundary();
    return s.left(end > 0 ? end : s.size()).toUpper();
}

ProductThumb::ProductThumb(const std::optional<QString>& image, const QString& name, qreal size, QWidget* parent)
    : QWidget(parent), initial_(initial(name)), size_(size) {
    setFixedSize(sizeHint());
    const auto url = Api::imageUrl(image);
    // Without a usable address nothing is requested, and the state stays at its initial Fallback,
    // which paints the letter.
    if (url && !url->isEmpty()) fetch(*url);
}

QSize ProductThumb::sizeHint() const { return QSize(qCeil(size_), qCeil(size_)); }

void ProductThumb::fetch(const QString& url) {
    // Set before the request, so a callback that came at once would not have its result
    // overwritten.
    state_ = State::Loading;
    // The guarded pointer turns null when the thumbnail is destroyed, so a late callback returns
    // without touching it.
    QPointer<ProductThumb> self(this);
    ImageCache::instance().fetch(url, qRound(3 * size_), this, [self](const QPixmap& pic) {
        if (!self) return;
        // A null picture counts as a failed load and brings back the letter.
        if (pic.isNull()) {
            self->state_ = State::Fallback;
        } else {
            self->pixmap_ = pic;
            self->state_ = State::Image;
        }
        self->update();
    });
}

void ProductThumb::paintEvent(QPaintEvent*) {
    // Nothing is drawn while loading, so the letter does not flash up before the picture.
    if (state_ == State::Loading) return;
    QPainter p(this);
    paintSquare(p, QRectF(0, 0, size_, size_), state_ == State::Image ? &pixmap_ : nullptr, initial_, tk(this));
}

void ProductThumb::paintSquare(QPainter& p, const QRectF& box, const QPixmap* image, const QString& initial,
                               const AppTokens& t) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal size = qMin(box.width(), box.height());
    const qreal r = 0.3 * size;
    QPainterPath clip;
    clip.addRoundedRect(box, r, r);
    // The null check also guards the divisions below, since a null pixmap has zero width and
    // height.
    if (image && !image->isNull()) {
        p.setClipPath(clip);
        // Cover the square: scale to the larger ratio and crop the rest.
        const QSizeF src = image->size();
        // A 200x100 picture in a 50 px square has ratios 0.25 and 0.5. The larger one gives
        // 100x50, centred, and the clip cuts 25 px from the left and right. The smaller ratio
        // would leave bars.
        const qreal k = qMax(box.width() / src.width(), box.height() / src.height());
        const QSizeF shown = src * k;
        p.drawPixmap(QRectF(box.center().x() - shown.width() / 2, box.center().y() - shown.height() / 2, shown.width(),
                            shown.height()),
                     *image, QRectF(QPointF(0, 0), src));
        // This early way out needs its own restore: the painter belongs to the caller, who would
        // otherwise keep the clip for later drawing.
        p.restore();
        return;
    }
    p.fillPath(clip, t.accentSoft);
    QFont f = DsType::font(0.42 * size, 700);
    // Pixel sizes must be above zero, so a tiny box is held at 1. A 48 px square gives 20.16,
    // rounded to 20.
    f.setPixelSize(qMax(1, qRound(0.42 * size)));
    p.setFont(f);
    p.setPen(t.accentStrong);
    p.drawText(box, Qt::AlignCenter, initial);
    p.restore();
}

/*
 * Draws the payment step of a sale as three columns and keeps them in step with a PosPayState.
 * Presses on tiles, quick sums, the switch and the keypad go to the state; its changed signal
 * brings control back to refresh(), which copies the current values into the widgets. The columns
 * are built for one set of size metrics and are torn down and built again when a resize yields
 * another set, while the state carries on untouched. Parts made of tappable widgets are replaced
 * only when a text key of their content changes. The small painted widgets above PosPay animate
 * their own transitions and jump straight to the end when motion is off.
 */
#include "screens/pos/pos_pay.h"

#include "core/async.h"
#include "core/carts/carts.h"
#include "core/i18n.h"
#include "core/units.h"
#include "screens/pos/pos_line_list.h"
#include "screens/pos/pos_ui.h"
#include "screens/pos/pos_views.h"
#include "ui/anim/anim.h"
#include "ui/frames.h"
#include "ui/perf.h"
#include "ui/theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace pos_ui;

namespace {

// Picks between the Uzbek and the Russian text through i18n::tx. The literals are UTF-8, so they
// are decoded explicitly rather than as Latin-1.
QString ytx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

// Both conditions must hold: the widget's motion is not reduced and the lite performance mode is
// off. The switch and the right box ask this before each transition, so a change of either setting
// counts from the next one.
bool payMotion(const QWidget* w) { return !anim::reduceMotion(w) && !Perf::lite(); }

// Mixes channel by channel, alpha included: k = 0 gives a, k = 1 gives b, and red 0.2 to 0.6 at k
// = 0.5 gives 0.4. Keep k within 0 to 1, as the channels are not clamped here.
QColor payMix(const QColor& a, const QColor& b, double k) {
    auto lerp = [k](double x, double y) { return x + (y - x) * k; };
    return QColor::fromRgbF(float(lerp(a.redF(), b.redF())), float(lerp(a.greenF(), b.greenF())),
                            float(lerp(a.blueF(), b.blueF())), float(lerp(a.alphaF(), b.alphaF())));
}

// A card of the desk's look that paints itself (shadows inside its margins).
class PayCard : public QWidget {
public:
    // Child of the translucent kind because the margin around the card holds only its shadow and
    // must let the desk's background through.
    explicit PayCard(QWidget* parent = nullptr) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The card is drawn inside the shadow room, so the shadow falls within the widget's own
        // rectangle and is not clipped. Layouts placed on a PayCard add the same room to their
        // margins; without it the content would sit over the shadow.
        const QMargins room = theme::cardShadowRoom();
        posCard(tk(this)).paint(p, QRectF(rect().marginsRemoved(room)));
    }
};

// Any method other than card and debt gets the cash icon, so a new method needs its own line here
// to look different.
const Icon& payIcon(const QString& method) {
    if (method == QLatin1String("card")) return icons::card;
    if (method == QLatin1String("debt")) return icons::debtNote;
    return icons::cash;
}

} // namespace

// ---- PosPayFigure ---------------------------------------------------------------------------

PosPayFigure::PosPayFigure(qreal maxSize, QColor color, QWidget* parent) : QWidget(parent), max_(maxSize), color_(color) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height follows the largest size, not the fitted one: 38 gives 47.5, rounded up to 48. A
    // long amount therefore shrinks its figures without moving the rows around it.
    setFixedHeight(int(std::ceil(maxSize * 1.25)));
}

void PosPayFigure::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    // The amount is painted by hand, so a screen reader would find no text here unless it is set
    // as the accessible name.
    setAccessibleName(text);
    update();
}

void PosPayFigure::setColor(const QColor& c) {
    if (c == color_) return;
    color_ = c;
    update();
}

// Tries sizes from the largest down in steps of 2 and takes the first whose text fits the width.
// With a maximum of 36 it tries 36, 34 and so on to 14, then settles for 12 without measuring. It
// is worked out on each call, so it follows both the text and the width with nothing to
// invalidate.
qreal PosPayFigure::fittedSize() const {
    const int w = std::max(1, width());
    for (qreal s = max_; s > 12; s -= 2) {
        const QFontMetricsF fm(DsType::font(s, 700, true));
        if (fm.horizontalAdvance(text_) <= w) return s;
    }
    return 12;
}

// The hint depends on the maximum size alone, for example 144 wide for 36, so a new text never
// asks for a new layout. The small minimum lets a narrow column squeeze the figure, which then
// picks a smaller font.
QSize PosPayFigure::sizeHint() const { return {int(max_ * 4), height()}; }
QSize PosPayFigure::minimumSizeHint() const { return {40, height()}; }

void PosPayFigure::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont f = DsType::font(fittedSize(), 700, true);
    p.setFont(f);
    p.setPen(color_);
    const QFontMetricsF fm(f);
    // Eliding matters only at the floor of 12, where the text may still be wider than the widget;
    // at a larger fitted size it has already been measured to fit.
    p.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter,
               fm.elidedText(text_, Qt::ElideRight, width()));
}

// ---- PosPaySwitch ---------------------------------------------------------------------------

PosPaySwitch::PosPaySwitch(bool on, QWidget* parent) : QWidget(parent), on_(on), knob_(on ? 1 : 0) {
    setFixedSize(52, 30);
    setAttribute(Qt::WA_TranslucentBackground);
    slide_ = new QVariantAnimation(this);
    slide_->setDuration(kSlideMs);
    slide_->setEasingCurve(QEasingCurve::OutCubic);
    // The animation's value is the knob position itself, and paintEvent derives both the knob's
    // place and the track's colour from it, so the two cannot drift apart.
    connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        knob_ = v.toReal();
        update();
    });
}

// Does nothing when the value is unchanged, which lets refresh() call it on every change of the
// state without restarting a slide.
void PosPaySwitch::setOn(bool on) {
    if (on == on_) return;
    on_ = on;
    // A slide still running is stopped first; otherwise its next tick would overwrite the knob
    // position set directly below.
    slide_->stop();
    if (!payMotion(this) || !isVisible()) {
        knob_ = on ? 1 : 0;
        update();
        return;
    }
    // Starts from where the knob is now, not from the opposite end, so a flip back at 0.4 runs
    // from 0.4 to 0 without a jump.
    slide_->setStartValue(knob_);
    slide_->setEndValue(on ? 1.0 : 0.0);
    slide_->start();
}

void PosPaySwitch::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(Qt::NoPen);
    p.setBrush(payMix(t.line, t.accent, knob_));
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal d = track.height() - 6;
    // The knob's travel is the track width less the 3 px inset on both sides and the knob itself.
    // At 52 by 30 the track is 50 by 28 and the knob 22, so x goes from 4 (off) to 26 (on).
    const qreal x = track.left() + 3 + (track.width() - 6 - d) * knob_;
    p.setBrush(QColor(255, 255, 255));
    p.drawEllipse(QRectF(x, track.top() + 3, d, d));
}

// ---- PosPayRightBox -------------------------------------------------------------------------

PosPayRightBox::PosPayRightBox(qreal figureSize, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("posPayRight"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* col = pos_ui::posColumn(this, QMargins(18, 14, 18, 14), 4);
    label_ = new PosLabel(QString(), posText(tk().text, 14, {.weight = 700}));
    label_->setObjectName(QStringLiteral("posPayRightLabel"));
    figure_ = new PosPayFigure(figureSize, tk().text);
    figure_->setObjectName(QStringLiteral("posPayRightAmount"));
    col->addWidget(label_);
    col->addWidget(figure_);
    col->addStretch(1);
    // Runs from 0 to 1 as a mixing factor only. The actual colours lie in the from and to members,
    // so one animation serves a change between any two tones.
    fade_ = new QVariantAnimation(this);
    fade_->setDuration(kToneMs);
    fade_->setStartValue(0.0);
    fade_->setEndValue(1.0);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const double k = v.toReal();
        apply(payMix(fromFill_, toFill_, k), payMix(fromInk_, toInk_, k));
    });
}

// Sets the fill, the label and the figure together, so that on every step of a fade the ink
// matches the background it lies on.
void PosPayRightBox::apply(const QColor& fill, const QColor& ink) {
    fill_ = fill;
    ink_ = ink;
    label_->setColor(ink);
    figure_->setColor(ink);
    update();
}

// Texts change at once, and only the colours fade. An invalid fill marks a box that has never been
// set, so its first colours are applied without a fade even if the tone equals the default one.
void PosPayRightBox::setBox(const PosPayState::RightBox& box) {
    const bool first = !fill_.isValid();
    // Compared before box_ is overwritten below; afterwards the two tones would always be equal
    // and the colours would never change.
    const bool toneChanged = box.tone != box_.tone;
    box_ = box;
    label_->setText(box.label);
    figure_->setText(i18n::group(double(box.amount)));
    // With the same tone a fade already under way is left to finish, so typing an amount does not
    // restart it on every key.
    if (!first && !toneChanged) return;
    const ToneColors c = tk(this).tone(box.tone);
    toFill_ = c.soft;
    toInk_ = c.strong;
    fade_->stop();
    if (first || !payMotion(this) || !isVisible()) {
        apply(toFill_, toInk_);
        return;
    }
    // The start is whatever is shown now, possibly a mix of two tones, so a tone change in the
    // middle of a fade goes on smoothly. Both ends must be set before start(), because the value
    // handler reads them.
    fromFill_ = fill_;
    fromInk_ = ink_;
    fade_->start();
}

void PosPayRightBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    pos_ui::posFill(p, QRectF(rect()), 18, fill_);
}

// ---- PosPay ---------------------------------------------------------------------------------

PosPay::Metrics PosPay::metricsFor(const QSize& size) {
    Metrics m;
    // Below 1100 px the side columns shrink so the middle keeps its room: at 1000 the fixed parts
    // take 204 + 236 + 2 × 12 + 2 × 12 = 488 and leave 512. At 1100 and above the defaults of
    // Metrics apply.
    if (size.width() < 1100) {
        m.narrow = true;
        m.summary = 204;
        m.keypad = 236;
        m.gap = 12;
        m.pad = 12;
    }
    // The pad's card: its inner room, the caption and three gaps of 10 between four rows.
    const QMargins shadow = theme::cardShadowRoom();
    // In the wide layout the fixed parts take 162 px besides the shadows. If the shadows took
    // nothing, a height of 500 would leave 338 and keys of 84. The numbers mirror the margins and
    // spacing in keypadColumn(), so change them together.
    const int room = size.height() - 2 * m.pad - 2 * 18 - 44 - 12 - 30 - 2 * (shadow.top() + shadow.bottom());
    // Keys stay between 56 and 132 px. On a very low window the lower bound wins and the pad may
    // need more height than there is; above the upper bound extra height changes nothing, so
    // resizing there causes no rebuild.
    m.keyHeight = std::clamp(room / 4, 56, 132);
    return m;
}

PosPay::PosPay(PosController* controller, std::function<void(PosSaleResult)> onDone,
               std::function<void(const QString&)> openIntake, QWidget* parent)
    : QWidget(parent), state_(new PosPayState(controller, std::move(onDone), std::move(openIntake), this)) {
    setObjectName(QStringLiteral("posScreen-pay"));
    pos_ui::posColumn(this);
    // Assumed size for the first build, as the widget has no real one yet. The first resize
    // rebuilds only if its metrics differ from these.
    metrics_ = metricsFor(QSize(1208, 736));
    build();
    // Connected after build(), which already ends with a refresh of its own. From here on each
    // change of the state redraws through the same path.
    connect(state_, &PosPayState::changed, this, [this] { refresh(); });
}

// Called here because the state is still alive at this point; child objects are deleted later, in
// the base class's destructor.
PosPay::~PosPay() { state_->close(); }

void PosPay::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const Metrics m = metricsFor(e->size());
    // Most steps of a window drag give equal metrics, and the layouts then stretch by themselves.
    // Rebuilding on each step would throw away all widgets and cut running animations short.
    if (m == metrics_) return;
    metrics_ = m;
    build();
}

void PosPay::build() {
    if (body_) {
        // The old body is hidden at once but deleted later, since events for its widgets may still
        // be under way.
        body_->hide();
        layout()->removeWidget(body_);
        body_->deleteLater();
    }
    // The keys describe widgets of the old body. If they stayed, the refresh below would find them
    // equal and leave the new tile, quick sum and finish places empty.
    tilesKey_.clear();
    quickKey_.clear();
    finishKey_.clear();
    // The old button goes with the old body, so refreshFinish() must not touch it again. The slots
    // are dropped for the same reason: middleColumn() appends four more, and refreshQuick() would
    // fill the old ones first.
    finish_ = nullptr;
    slots_.clear();
    body_ = new QWidget;
    auto* row = pos_ui::posRow(body_, QMargins(metrics_.pad, metrics_.pad, metrics_.pad, metrics_.pad), metrics_.gap);
    row->addWidget(summaryColumn());
    row->addWidget(middleColumn(), 1);
    row->addWidget(keypadColumn());
    layout()->addWidget(body_);
    body_->show();
    // Must come last, as refresh() writes to widgets that all three columns create.
    refresh();
}

QWidget* PosPay::summaryColumn() {
    const AppTokens& t = tk();
    auto* card = new PayCard;
    card->setObjectName(QStringLiteral("posPaySummary"));
    card->setFixedWidth(metrics_.summary);
    const QMargins room = theme::cardShadowRoom();
    auto* col = pos_ui::posColumn(card, QMargins(room.left() + 18, room.top() + 18, room.right() + 18, room.bottom() + 18), 10);
    heading_ = new PosLabel(QString(), posText(t.text, 17, {.weight = 700}), 2);
    heading_->setObjectName(QStringLiteral("posPayHeading"));
    col->addWidget(heading_);
    lines_ = new PosLineList(PosLineList::Look::summary);
    lines_->setObjectName(QStringLiteral("posPayLines"));
    // The list takes the spare height, which keeps the discount and the amount due at the bottom
    // of the card whatever the number of lines.
    col->addWidget(lines_, 1);
    discountRow_ = new QWidget;
    auto* dr = pos_ui::posRow(discountRow_, {}, 8);
    dr->addWidget(new PosLabel(ytx("Tushirildi", "Скидка"), posText(t.okStrong, 15, {.weight = 700})), 1);
    discount_ = new PosLabel(QString(), posText(t.okStrong, 15, {.weight = 700}), 1, Qt::AlignRight | Qt::AlignVCenter);
    discount_->setObjectName(QStringLiteral("posPayDiscount"));
    dr->addWidget(discount_);
    col->addWidget(discountRow_);

    const QColor from = t.accent, to = t.accentEnd;
    auto* blue = new PaintedBox([from, to](QPainter& p, const QRectF& r) {
        QLinearGradient g(r.topLeft(), r.bottomRight());
        g.setColorAt(0, from);
        g.setColorAt(1, to);
        QPainterPath path;
        path.addRoundedRect(r, theme::radius::x4l, theme::radius::x4l);
        p.fillPath(path, g);
    });
    blue->setObjectName(QStringLiteral("posPayDue"));
    auto* bc = pos_ui::posColumn(blue, QMargins(18, 14, 18, 16), 2);
    bc->addWidget(new PosLabel(ytx("To'lanadi", "К оплате"), posText(QColor(255, 255, 255, 220), 15, {.weight = 600})));
    auto* fr = new QWidget;
    auto* frl = pos_ui::posRow(fr, {}, 6);
    totalFigure_ = new PosPayFigure(metrics_.narrow ? 28 : 36, QColor(Qt::white));
    totalFigure_->setObjectName(QStringLiteral("posPayTotal"));
    frl->addWidget(totalFigure_, 1, Qt::AlignBottom);
    frl->addWidget(new PosLabel(ytx("so'm", "сум"), posText(QColor(255, 255, 255, 220), 16, {.weight = 600})), 0,
                   Qt::AlignBottom);
    bc->addWidget(fr);
    col->addWidget(blue);
    return card;
}

QWidget* PosPay::middleColumn() {
    const AppTokens& t = tk();
    auto* w = new QWidget;
    auto* col = pos_ui::posColumn(w, {}, metrics_.narrow ? 8 : 14);

    auto* tiles = new QWidget;
    tilesRow_ = pos_ui::posRow(tiles, {}, 12);
    col->addWidget(tiles);

    // The switch row.
    auto* face = new PaintedBox([this](QPainter& p, const QRectF& r) { pos_ui::posFill(p, r, 18, tk(this).surface); });
    face->setFixedHeight(metrics_.narrow ? 52 : 60);
    auto* fr = pos_ui::posRow(face, QMargins(metrics_.narrow ? 10 : 14, 0, metrics_.narrow ? 10 : 16, 0),
                                   metrics_.narrow ? 8 : 12);
    // Created with the current value, so a rebuild shows the knob in place instead of sliding it
    // there.
    switch_ = new PosPaySwitch(state_->mixed());
    switch_->setObjectName(QStringLiteral("posPayMixedSwitch"));
    fr->addWidget(switch_, 0, Qt::AlignVCenter);
    mixedTitle_ = new PosLabel(ytx("Aralash to'lov — naqd + karta", "Смешанная оплата — наличные + карта"),
                               posText(t.text, metrics_.narrow ? 13 : 16, {.weight = 700}), 2);
    fr->addWidget(mixedTitle_, 1, Qt::AlignVCenter);
    mixedState_ = new PosLabel(QString(), posText(t.muted, 14, {.weight = 600}), 1, Qt::AlignRight | Qt::AlignVCenter);
    mixedState_->setObjectName(QStringLiteral("posPayMixedState"));
    fr->addWidget(mixedState_, 0, Qt::AlignVCenter);
    // The callbacks hold a QPointer, not the raw state: a press that arrives after the state is
    // gone finds null and does nothing.
    QPointer<PosPayState> st(state_);
    mixedRow_ = new PosTap(face, [st] { if (st) st->flipMixed(); }, 0.98);
    mixedRow_->setObjectName(QStringLiteral("posPayMixed"));
    col->addWidget(mixedRow_);

    // The amount card.
    auto* card = new PayCard;
    card->setObjectName(QStringLiteral("posPayAmountCard"));
    const QMargins room = theme::cardShadowRoom();
    const int inner = metrics_.narrow ? 12 : 18;
    auto* cc = pos_ui::posColumn(card, QMargins(room.left() + inner, room.top() + inner, room.right() + inner,
                                                  room.bottom() + inner), metrics_.narrow ? 6 : 12);
    auto* boxes = new QWidget;
    auto* br = pos_ui::posRow(boxes, {}, 12);
    const qreal figure = metrics_.narrow ? 24 : 38;
    const QMargins boxRoom = metrics_.narrow ? QMargins(12, 8, 12, 8) : QMargins(18, 14, 18, 14);
    auto* left = new PaintedBox([this](QPainter& p, const QRectF& r) { pos_ui::posFill(p, r, 18, tk(this).surface2); });
    left->setObjectName(QStringLiteral("posPayGivenBox"));
    auto* lc = pos_ui::posColumn(left, boxRoom, 4);
    givenLabel_ = new PosLabel(QString(), posText(t.muted, 14, {.weight = 700}));
    givenLabel_->setObjectName(QStringLiteral("posPayGivenLabel"));
    lc->addWidget(givenLabel_);
    auto* vr = new QWidget;
    auto* vrl = pos_ui::posRow(vr, {}, 3);
    given_ = new PosPayFigure(figure, t.text);
    given_->setObjectName(QStringLiteral("posPayGiven"));
    vrl->addWidget(given_, 1, Qt::AlignVCenter);
    vrl->addWidget(new PosCaret(30), 0, Qt::AlignVCenter);
    lc->addWidget(vr);
    lc->addStretch(1);
    br->addWidget(left, 1);
    right_ = new PosPayRightBox(figure);
    // Replaces the margins the box set for itself, so that its label and figure line up with those
    // of the left box in the narrow layout too.
    right_->layout()->setContentsMargins(boxRoom);
    br->addWidget(right_, 1);
    cc->addWidget(boxes);

    restRow_ = new QWidget;
    auto* rr = pos_ui::posRow(restRow_, QMargins(4, 0, 4, 0), 8);
    rr->addWidget(new PosIcon(icons::card, 20, t.accentStrong), 0, Qt::AlignVCenter);
    rr->addWidget(new PosLabel(ytx("Karta bilan qolgan qismi", "Остаток картой"), posText(t.text, 15, {.weight = 600})), 1,
                  Qt::AlignVCenter);
    rest_ = new PosLabel(QString(), posText(t.accentStrong, 17, {.weight = 700}), 1, Qt::AlignRight | Qt::AlignVCenter);
    rest_->setObjectName(QStringLiteral("posPayCardRest"));
    rr->addWidget(rest_, 0, Qt::AlignVCenter);
    cc->addWidget(restRow_);

    cc->addWidget(new PosLabel(ytx("Tez summa", "Быстрая сумма"), posText(t.muted, 14, {.weight = 700})));
    auto* quick = new QWidget;
    // Four in a row; two by two where the column is narrow.
    auto* qr = new QGridLayout(quick);
    qr->setContentsMargins(0, 0, 0, 0);
    qr->setSpacing(metrics_.narrow ? theme::space::sm : theme::space::md);
    const int perRow = metrics_.narrow ? 2 : 4;
    for (int i = 0; i < 4; ++i) {
        auto* slot = new QWidget;
        slot->setObjectName(QStringLiteral("posPaySlot-%1").arg(i));
        slot->setFixedHeight(metrics_.narrow ? 40 : 56);
        pos_ui::posColumn(slot);
        // Slot 3 lands in row 0, column 3 with four per row, and in row 1, column 1 with two per
        // row. The slots are fixed places with a fixed height; refreshQuick() changes only what
        // lies in them, so the grid does not move.
        qr->addWidget(slot, i / perRow, i % perRow);
        slots_ << slot;
    }
    for (int c = 0; c < perRow; ++c) qr->setColumnStretch(c, 1);
    cc->addWidget(quick);
    cc->addStretch(1);
    auto* fh = new QWidget;
    // An own layout for the finish button alone, so that refreshFinish() can swap the button
    // without disturbing its place in the card.
    finishHost_ = pos_ui::posColumn(fh);
    cc->addWidget(fh);
    col->addWidget(card, 1);
    return w;
}

QWidget* PosPay::keypadColumn() {
    auto* card = new PayCard;
    card->setObjectName(QStringLiteral("posPayKeypadCard"));
    card->setFixedWidth(metrics_.keypad);
    const QMargins room = theme::cardShadowRoom();
    auto* col = pos_ui::posColumn(card, QMargins(room.left() + 18, room.top() + 18, room.right() + 18, room.bottom() + 18), 12);
    col->addWidget(new PosLabel(ytx("Xaridor bergan pulni tering", "Введите полученную сумму"),
                                posText(tk().muted, 15, {.weight = 700}), 2));
    QPointer<PosPayState> st(state_);
    keypad_ = new PosKeypad([st](const QString& k) { if (st) st->key(k); }, metrics_.keyHeight, QStringLiteral("00"));
    keypad_->setObjectName(QStringLiteral("posPayKeypad"));
    col->addWidget(keypad_);
    col->addStretch(1);
    return card;
}

// Copies the whole state into the widgets and may be called at any time after build(). Without a
// cart the name is empty, the count is 0, and there are no lines and no discount.
void PosPay::refresh() {
    const AppTokens& t = tk();
    const PosPayState& s = *state_;
    const Cart* cart = s.cart();
    // The summary.
    const int count = cart ? int(cart->lines.size()) : 0;
    // Counts the lines, not the units: two of one product and three of another read as 2.
    heading_->setText((cart ? cart->displayName() : QString()) + QStringLiteral(" · ") + QString::number(count) +
                      QLatin1Char(' ') + ytx("xil tovar", "видов товара"));
    QList<PosLineList::Row> rows;
    if (cart)
        for (const CartLine& l : cart->lines)
            rows.push_back({l.product.name(), QStringLiteral(" × ") + units::qtyText(l.qty),
                            i18n::group(carts::productLinePrice(l.product) * l.qty)});
    lines_->setRows(rows);
    const int64_t discount = cart ? carts::cartDiscount(*cart) : 0;
    discountRow_->setVisible(discount > 0);
    discount_->setText(QStringLiteral("−") + i18n::group(double(discount)));
    totalFigure_->setText(i18n::group(double(s.total())));

    refreshTiles();
    const bool debt = s.method() == QLatin1String("debt");
    switch_->setOn(s.mixed());
    mixedState_->setText(s.mixed() ? ytx("yoqilgan", "вкл") : ytx("o'chiq", "выкл"));
    mixedTitle_->setColor(debt ? t.muted : t.text);
    // On debt the row takes no press at all (and the state would ignore a flip).
    mixedRow_->setEnabled(!debt);
    mixedRow_->setCursor(debt ? Qt::ArrowCursor : Qt::PointingHandCursor);

    // Debt is asked first, so its caption wins even if the state were mixed as well; the mixed and
    // plain captions apply only to the other methods.
    givenLabel_->setText(debt ? ytx("Hozir to'ladi", "Оплачено сейчас")
                              : s.mixed() ? ytx("Naqd qismi", "Наличными") : ytx("Berilgan pul", "Получено"));
    given_->setText(i18n::group(double(s.givenNum())));
    right_->setBox(s.rightBox());
    restRow_->setVisible(s.mixed());
    rest_->setText(i18n::group(double(s.cardRest())));
    refreshQuick();
    refreshFinish();
}

// Rebuilds the tiles only when the methods or the chosen one change. The key joins both, such as
// "cash,card,debt|card", so typing an amount leaves the tiles and any press on them alone.
void PosPay::refreshTiles() {
    const QStringList methods = PosPayState::methods();
    const QString key = methods.join(',') + QLatin1Char('|') + state_->method();
    if (key == tilesKey_) return;
    tilesKey_ = key;
    while (QLayoutItem* item = tilesRow_->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->hide();
            // Deleted later because this may run from the tap of one of these very tiles, by way
            // of choose() and the state's signal. Hiding it keeps the old tile from showing beside
            // the new one until then.
            old->deleteLater();
        }
        // Taking an item out of a layout passes its ownership to the caller, and deleting the item
        // does not delete its widget; hence the two separate steps.
        delete item;
    }
    const AppTokens& t = tk();
    QPointer<PosPayState> st(state_);
    for (const QString& m : methods) {
        const bool on = m == state_->method();
        auto* face = new PaintedBox([this, on](QPainter& p, const QRectF& r) {
            const AppTokens& tt = tk(this);
            if (on) {
                // The chosen tile's frame is two fills: the accent at radius 18, then the soft
                // accent inset by 2 px at radius 16, which leaves an even 2 px ring.
                pos_ui::posFill(p, r, 18, tt.accent);
                pos_ui::posFill(p, r.adjusted(2, 2, -2, -2), 16, tt.accentSoft);
            } else {
                pos_ui::posFill(p, r, 18, tt.surface);
            }
        });
        face->setFixedHeight(metrics_.narrow ? 64 : 72);
        const QColor ink = on ? t.accentStrong : t.text;
        auto* icon = new PosIcon(payIcon(m), 24, ink);
        // The icon over the label: three tiles share the column, "Наличные" among them.
        auto* fc = pos_ui::posColumn(face, QMargins(6, 9, 6, 7), 3);
        fc->addStretch(1);
        fc->addWidget(icon, 0, Qt::AlignHCenter);
        fc->addWidget(new PosLabel(PosPayState::methodLabel(m), posText(ink, metrics_.narrow ? 14 : 16, {.weight = 700}), 1,
                                   Qt::AlignCenter));
        fc->addStretch(1);
        auto* tap = new PosTap(face, [st, m] { if (st) st->choose(m); }, 0.97);
        tap->setObjectName(QStringLiteral("posPayTile-") + m);
        tap->setProperty("selected", on);
        tilesRow_->addWidget(tap, 1);
        // At once, not on the next turn of the loop: a tap may follow right away.
        tap->show();
    }
}

// The key lists each label with its amount, so the buttons are replaced only when the offered sums
// really differ. At most four sums are shown, one for each slot.
void PosPay::refreshQuick() {
    const QList<PosPayState::QuickSum> sums = state_->quickSums();
    QString key;
    for (const auto& q : sums) key += q.label + QLatin1Char('=') + QString::number(q.amount) + QLatin1Char(';');
    if (key == quickKey_) return;
    quickKey_ = key;
    const AppTokens& t = tk();
    QPointer<PosPayState> st(state_);
    for (int i = 0; i < slots_.size(); ++i) {
        QWidget* slot = slots_[i];
        while (QLayoutItem* item = slot->layout()->takeAt(0)) {
            if (QWidget* old = item->widget()) {
                old->hide();
                old->deleteLater();
            }
            delete item;
        }
        // Cleared before the check below, so that a slot left without a sum does not keep the
        // amount of its former button.
        slot->setProperty("amount", QVariant());
        if (i >= sums.size()) continue;
        const PosPayState::QuickSum q = sums[i];
        auto* face = new PaintedBox([this](QPainter& p, const QRectF& r) { pos_ui::posFill(p, r, 16, tk(this).surface2); });
        pos_ui::posRow(face, QMargins(4, 0, 4, 0))
            ->addWidget(new PosLabel(q.label, posText(t.text, 15, {.weight = 700}), 1, Qt::AlignCenter));
        const int64_t amount = q.amount;
        auto* tap = new PosTap(face, [st, amount] { if (st) st->quick(amount); }, 0.94);
        tap->setObjectName(QStringLiteral("posPayQuick-%1").arg(i));
        tap->setProperty("label", q.label);
        // Stored as qlonglong because int64_t is plain long on some platforms, which QVariant
        // would treat as a different type.
        slot->setProperty("amount", QVariant::fromValue<qlonglong>(q.amount));
        slot->layout()->addWidget(tap);
        tap->show();
    }
}

// Replaces the whole button when its label or the busy flag changes. The total is part of the
// label, so a changed cart gives a new button, while a key on the pad that leaves the total alone
// does not.
void PosPay::refreshFinish() {
    const bool busy = state_->busy();
    const bool debt = state_->method() == QLatin1String("debt");
    const QString label = (debt ? ytx("Qarzga yozish", "Записать в долг") : ytx("Sotuvni yakunlash", "Завершить продажу")) +
                          QStringLiteral(" · ") + i18n::group(double(state_->total()));
    const QString key = label + (busy ? QStringLiteral("|busy") : QString());
    if (key == finishKey_) return;
    finishKey_ = key;
    if (finish_) {
        // The old button may be the one whose tap led here, as finishing can turn the state busy,
        // so it is hidden and deleted later rather than at once.
        finish_->hide();
        finishHost_->removeWidget(finish_);
        finish_->deleteLater();
    }
    QPointer<PosPay> self(this);
    finish_ = new PosPrimary({.label = label, .icon = icons::check, .onTap = [self] { if (self) self->startFinish(); },
                              .height = metrics_.narrow ? 64 : 72, .fontSize = metrics_.narrow ? 15.0 : 19.0, .radius = theme::radius::x4l, .busy = busy});
    finish_->setObjectName(QStringLiteral("posPayFinish"));
    finish_->setProperty("label", label);
    finishHost_->addWidget(finish_);
    finish_->show();
}

// The busy check stops a second press from starting another sale while one is on its way. The
// coroutine is detached because a tap handler cannot await it; the text names the task.
void PosPay::startFinish() {
    if (state_->busy()) return;
    async::detach(state_->finish(this), QStringLiteral("pos: finish the sale"));
}

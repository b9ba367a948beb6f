/*
 * Draws the small custom widgets of the sale screen: square icon buttons, the pay button with its
 * total, the scan tile, the daily goal bar, and the code chip with the banner that shows it.
 * Static looks are painted in paintEvent with colours taken from the theme at that moment, while
 * motion comes from overlay widgets driven by the looping key-frame specs defined here. The
 * overlays sit outside the layouts, so their owners set the geometry by hand, at creation or in
 * resizeEvent. Values come in through constructors and setters; nothing here reads the cart or the
 * reports.
 */
#include "screens/kassa/sale_views.h"

#include "core/i18n.h"
#include "ui/anim/decor.h"
#include "ui/anim/kf_decor.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/goal.h"
#include "ui/theme.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

using namespace std::chrono_literals;

namespace sale_views {

// Built once on first use and shared by reference. The scan track goes from 14 to 36 and back to
// 14 within 2 seconds; equal first and last keys let the loop restart without a jump.
const KfSpec& nkLaser() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("nkLaser");
        k.period = 2000ms;
        k.curve = anim::Curve::easeInOut();
        k.opacity = anim::Track{{0, 0.9}, {0.5, 1.0}, {1, 0.9}};
        k.scan = anim::Track{{0, 14}, {0.5, 36}, {1, 14}};
        return k;
    }();
    return s;
}

// The equal neighbouring keys make the pauses: the band waits at -1.4 until 55 % of the period
// (1980 ms), crosses to 4.2 by 85 % (3060 ms) and rests there for the last 540 ms.
const KfSpec& nkSheen() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("nkSheen");
        k.period = 3600ms;
        k.curve = anim::Curve::easeInOut();
        k.fx = anim::Track{{0, -1.4}, {0.55, -1.4}, {0.85, 4.2}, {1, 4.2}};
        return k;
    }();
    return s;
}

// The line belongs to the widget it covers, through the Qt parent. It copies that widget's
// rectangle only once, so the widget must have its size before the call, or move the line itself
// on resize as SquareButton does.
Laser* scanLine(QWidget* over) {
    auto* l = new Laser(nkLaser(), {.color = QColor(0xFFFF5A5A), .thickness = 2, .inset = 12, .top = 0}, over);
    l->setGeometry(over->rect());
    l->show();
    return l;
}

// Shrinks in proportion to the overflow and never enlarges: text 200 px wide at 20 px in a room of
// 150 gets int(20 * 150 / 200) = 15 px. Below 8 px it stops, so very long text can still overflow.
// The font has to be sized in pixels, since pixelSize() is -1 for a font set in points. The check
// for natural > 0 keeps empty text out of the division.
QFont fitFont(QFont font, const QString& text, qreal room) {
    const qreal natural = QFontMetricsF(font).horizontalAdvance(text);
    if (natural > room && natural > 0) font.setPixelSize(qMax(8, int(font.pixelSize() * room / natural)));
    return font;
}

} // namespace sale_views

namespace {

const DsShadows& noShadows() {
    static const DsShadows none;
    return none;
}

} // namespace

// ---- FittedText ---------------------------------------------------------------

FittedText::FittedText(DsTextStyle style, QWidget* parent) : QWidget(parent), style_(std::move(style)) {
    // Presses pass through to the widget underneath, so the amount inside the total button does
    // not swallow a tap.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void FittedText::setText(const QString& t) {
    if (t == text_) return;
    text_ = t;
    // The size hint depends on the text, so the layout has to be told as well as the painting.
    updateGeometry();
    update();
}

void FittedText::setStyle(const DsTextStyle& style) {
    style_ = style;
    updateGeometry();
    update();
}

// Measured with the full-size font, not the shrunk one, so the height stays put while the text
// shrinks. Rounding up matters: an advance of 83.4 asks for 84, and at that width fitFont leaves
// the font alone.
QSize FittedText::sizeHint() const {
    const QFontMetricsF fm(style_.font);
    return {int(std::ceil(fm.horizontalAdvance(text_))), int(std::ceil(fm.height()))};
}

void FittedText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The fitted font is worked out anew at each paint from the current width and never stored, so
    // a resize needs no handling of its own and style_ keeps the full size.
    p.setFont(sale_views::fitFont(style_.font, text_, width()));
    p.setPen(style_.colorOr(Qt::white));
    p.drawText(rect(), align_ | Qt::AlignVCenter | Qt::TextSingleLine, text_);
}

// ---- SquareButton -------------------------------------------------------------

SquareButton::SquareButton(const QString& icon, Style style, DsTap tap, QWidget* parent)
    : DsTappable(parent), icon_(icon), style_(style) {
    setOnTap(std::move(tap));
    // Comes before scanLine, which copies the button's rectangle.
    setFixedSize(52, 52);
    setCursor(Qt::PointingHandCursor);
    if (style_ == Style::Accent) laser_ = sale_views::scanLine(this);
}

void SquareButton::resizeEvent(QResizeEvent*) {
    if (laser_) laser_->setGeometry(rect());
}

void SquareButton::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    applyPress(p);
    // A 1-px pen is centred on its path, so the half-pixel inset keeps the whole border inside the
    // widget and on exact pixels. The filled style has no border and uses the full rectangle.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (style_ == Style::Filled) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.accent);
        p.drawRoundedRect(QRectF(rect()), theme::radius::x3l, theme::radius::x3l);
        ds::paintIcon(p, QRectF(rect()), icon_, Qt::white, 24);
        return;
    }
    const bool accent = style_ == Style::Accent;
    p.setPen(QPen(accent ? theme::withOpacity(t.accent, 0.35) : t.line, 1));
    p.setBrush(accent ? t.accentSoft : t.surface);
    p.drawRoundedRect(box, theme::radius::x3l, theme::radius::x3l);
    ds::paintIcon(p, QRectF(rect()), icon_, accent ? t.accentStrong : t.text, 24);
}

// ---- TotalButton -------------------------------------------------------------

TotalButton::TotalButton(QWidget* parent) : DsTappable(parent) {
    setObjectName(QStringLiteral("kassaTotal"));
    setPressScale(0.98);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The shadow's room is kept while the cart is empty too, so nothing moves when it fills.
    setShadowRoom(theme::shadowRoom([](const AppTokens& t) { return t.accentShadow(); }));
    // Read after setShadowRoom, which sets it. The visible body is always 52 px high: a shadow
    // needing, say, 8 px above and 16 below makes the widget 76 px. The row's margins add the same
    // room, so the content stays inside the body.
    const QMargins room = shadowRoom();
    setFixedHeight(52 + room.top() + room.bottom());

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(room.left() + 16, room.top(), room.right() + 14, room.bottom());
    row->setSpacing(theme::space::sm);
    auto* col = new QVBoxLayout;
    col->setContentsMargins(0, theme::space::xs, 0, theme::space::xs);
    col->setSpacing(0);
    auto* caption = new DsElidedText(i18n::t(QStringLiteral("total")).toUpper(),
                                     DsType::mono(theme::withOpacity(Qt::white, 0.8), 11, 0.12, 600), this);
    caption->setObjectName(QStringLiteral("kassaTotalCaption"));
    caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    col->addWidget(caption);
    // Made without a parent because the pop wrapper below takes it as its content; only the
    // wrapper goes into the layout.
    amount_ = new FittedText(DsType::text(18, {.color = QColor(Qt::white), .weight = 700}), nullptr);
    amount_->setObjectName(QStringLiteral("kassaTotalAmount"));
    pop_ = new PopOnChange(QVariant::fromValue<qlonglong>(0), amount_, this);
    // The caption, the amount and the arrow all let the mouse through, so a press anywhere reaches
    // the button itself.
    pop_->setAttribute(Qt::WA_TransparentForMouseEvents);
    col->addWidget(pop_);
    row->addLayout(col, 1);
    auto* arrow = new DsIcon(QStringLiteral("arrow_forward"), 22, this);
    arrow->setColor(Qt::white);
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(arrow, 0, Qt::AlignVCenter);

    setTotal(0, false);
}

QString TotalButton::amountText() const { return amount_->text(); }

bool TotalButton::hasSheen() const { return sheen_ != nullptr; }

// A negative stored total means that nothing was shown yet. Repeating the same total and the same
// hasLines does nothing, so views may call this after every change of the state. A change of
// hasLines alone still goes through, because the look depends on it.
void TotalButton::setTotal(int64_t total, bool hasLines) {
    const bool first = total_ < 0;
    const bool changed = total != total_ || hasLines != live_ || first;
    if (!changed) return;
    total_ = total;
    live_ = hasLines;
    amount_->setText(i18n::fmt(double(total)));
    // The amount pops when it changes, not when the button first shows it.
    if (!first) pop_->setValue(QVariant::fromValue<qlonglong>(total));
    sync();
}

// Brings the look in line with live_: a cart with lines gets the sheen and the full colour, an
// empty one is faded to 0.55 with its children and has no sheen. The sheen is made on the first
// live call and reused while the cart stays live. Qt deletes the former effect whenever another
// one, or null, is set.
void TotalButton::sync() {
    if (live_) {
        setGraphicsEffect(nullptr);
        if (!sheen_) {
            face_ = new QWidget;
            face_->setAttribute(Qt::WA_TransparentForMouseEvents);
            sheen_ = new Sweep(face_, sale_views::nkSheen(),
                               {.bandWidth = 60.0, .alpha = 0.35, .skewDeg = -20, .radius = theme::radius::x3l, .color = QColor(Qt::white)},
                               this);
            sheen_->setAttribute(Qt::WA_TransparentForMouseEvents);
            sheen_->show();
        }
        sheen_->setGeometry(bodyRect().toAlignedRect());
        // Keeps the sheen above the caption, the amount and the arrow.
        sheen_->raise();
    } else {
        delete sheen_;
        // Must be null after the delete: hasSheen(), resizeEvent and the next live call all decide
        // by this pointer.
        sheen_ = nullptr;
        auto* fade = new QGraphicsOpacityEffect(this);
        fade->setOpacity(0.55);
        setGraphicsEffect(fade);
    }
    // Comes last because shadows() answers from live_.
    syncShadow();
}

DsShadows TotalButton::shadows() const { return live_ ? tk(this).accentShadow() : noShadows(); }

// Both hints return the fixed height, which includes the room for the shadow.
QSize TotalButton::sizeHint() const { return {200, height()}; }
QSize TotalButton::minimumSizeHint() const { return {120, height()}; }

void TotalButton::resizeEvent(QResizeEvent*) {
    if (sheen_) sheen_->setGeometry(bodyRect().toAlignedRect());
}

void TotalButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    applyPress(p);
    // Painted before the body, which then covers the part of the shadow lying beneath it.
    paintShadow(p, 18);
    const QRectF body = bodyRect();
    p.setPen(Qt::NoPen);
    p.setBrush(theme::accentGradient(body, tk(this)));
    p.drawRoundedRect(body, theme::radius::x3l, theme::radius::x3l);
}

// ---- ScanTile ----------------------------------------------------------------

ScanTile::ScanTile(QWidget* parent) : QWidget(parent) {
    // The size is fixed before the line is laid over it and cannot change later, so no resizeEvent
    // is needed.
    setFixedSize(64, 64);
    sale_views::scanLine(this);
}

void ScanTile::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(t.accentSoft);
    p.drawRoundedRect(QRectF(rect()), theme::radius::x5l, theme::radius::x5l);
    ds::paintIcon(p, QRectF(rect()), QStringLiteral("qr_code_scanner"), t.accentStrong, 30);
}

// ---- GoalLine ----------------------------------------------------------------

namespace {

// The 6-px track filled to a fraction, with its shine running over the filled part.
class GoalFill : public QWidget {
public:
    // The clamp keeps a day above its goal inside the track: 120 % arrives as 1.2 and fills it
    // exactly. The fraction is set only here, so a new figure needs a new widget.
    GoalFill(double fraction, QWidget* parent) : QWidget(parent), fraction_(std::clamp(fraction, 0.0, 1.0)) {
        setFixedHeight(14);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        fill_ = new QWidget;
        fill_->setAttribute(Qt::WA_TransparentForMouseEvents);
        shine_ = new anim_g1::RunShine(fill_, 3, 36, true, this);
        shine_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    // Centres the 6-px track in the 14-px widget, leaving 4 px above and below for the glow around
    // the filled part.
    QRectF track() const { return QRectF(0, (height() - 6) / 2.0, width(), 6); }
    void resizeEvent(QResizeEvent*) override {
        const QRectF tr = track();
        // The shine covers only the filled part: at a width of 200 and a fraction of 0.25 it is 50
        // px wide. With nothing filled it is hidden.
        shine_->setGeometry(QRectF(tr.left(), tr.top(), tr.width() * fraction_, tr.height()).toAlignedRect());
        shine_->setVisible(fraction_ > 0);
    }
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF tr = track();
        p.setPen(Qt::NoPen);
        p.setBrush(t.surface2);
        p.drawRoundedRect(tr, 3, 3);
        // Leaves before the glow, which would otherwise show around an empty fill.
        if (fraction_ <= 0) return;
        const QRectF fill(tr.left(), tr.top(), tr.width() * fraction_, tr.height());
        theme::paintShadows(p, fill, 3, {DsShadow{theme::withOpacity(t.ok, 0.35), {0, 0}, 8, 0}});
        // The average of the two greens, channel by channel, so the gradient ends halfway to the
        // strong one.
        const QColor mid = QColor::fromRgbF((t.ok.redF() + t.okStrong.redF()) / 2, (t.ok.greenF() + t.okStrong.greenF()) / 2,
                                            (t.ok.blueF() + t.okStrong.blueF()) / 2);
        QLinearGradient g(fill.topLeft(), fill.topRight());
        g.setColorAt(0, t.ok);
        g.setColorAt(1, mid);
        p.setBrush(g);
        p.drawRoundedRect(fill, 3, 3);
    }

private:
    double fraction_;
    QWidget* fill_;
    anim_g1::RunShine* shine_;
};

} // namespace

GoalLine::GoalLine(double sales, double goal, QWidget* parent) : QWidget(parent), sales_(sales), goal_(goal) {
    setObjectName(QStringLiteral("kassaGoalLine"));
    // Without a goal the widget stays in place with no height and no children, and percent_ is not
    // computed, which also keeps a goal of 0 out of goalPercent.
    if (goal_ <= 0) {
        setFixedHeight(0);
        return;
    }
    percent_ = goal::goalPercent(goal_, sales_);
    const AppTokens& t = tk(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(theme::space::hair, theme::space::xxs, theme::space::hair, theme::space::xxs);
    row->setSpacing(theme::space::md);
    auto* label = new DsElidedText(i18n::tx(QStringLiteral("MAQSAD"), QStringLiteral("ЦЕЛЬ")),
                                   DsType::mono(t.muted, 12, 0.14, 600), this);
    // The label and the percentage keep the width they ask for, so the bar, with stretch 1, takes
    // all that is left.
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(label);
    row->addWidget(new GoalFill(percent_ / 100.0, this), 1);
    if (reached()) {
        auto* trophy = new DsIcon(QStringLiteral("emoji_events"), 16, this);
        trophy->setColor(t.okStrong);
        row->addWidget(trophy);
    }
    // Rounded down so the goal never looks met too early: 99.6 reads 99%.
    auto* pct = new DsElidedText(QString::number(int(std::floor(percent_))) + QLatin1Char('%'),
                                 DsType::text(14, {.color = t.ok, .weight = 700}).withTabularFigures(), this);
    pct->setObjectName(QStringLiteral("kassaGoalPercent"));
    pct->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(pct);
    setToolTip(reached() ? i18n::t(QStringLiteral("goalReached"))
                         : i18n::fmtShort(sales_) + QStringLiteral(" / ") + i18n::fmtShort(goal_));
}

// ---- the code chips and the attach banner ---------------------------------------

namespace sale_views {

// Same pattern as nkSheen with a longer rest: the band waits until 2090 ms, crosses until 3420 ms
// and pauses 380 ms more before the loop restarts.
const KfSpec& aScan() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("aScan");
        k.period = 3800ms;
        k.curve = anim::Curve::easeInOut();
        k.fx = anim::Track{{0, -2}, {0.55, -2}, {0.9, 9}, {1, 9}};
        return k;
    }();
    return s;
}

} // namespace sale_views

CodeChip::CodeChip(const QString& code, qreal size, bool onSurface2, QWidget* parent)
    : QWidget(parent), code_(code), surface2_(onSurface2) {
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* inner = new QWidget;
    auto* il = new QVBoxLayout(inner);
    il->setContentsMargins(theme::space::md, theme::space::xxs, theme::space::md, theme::space::xxs);
    auto* label = new QLabel(code);
    label->setObjectName(QStringLiteral("codeChipText"));
    // A code can hold any characters; plain text shows something like <b> as it is instead of
    // reading it as markup.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    DsType::mono(tk(this).text, size, 0.05, 700).applyTo(label);
    il->addWidget(label);
    auto* sweep = new Sweep(inner, sale_views::aScan(),
                            {.bandWidth = 30.0, .alpha = 0.35, .skewDeg = 0, .radius = 9, .color = QColor(0xFFFFB547)});
    lay->addWidget(sweep);
    // Maximum stops a layout from stretching the chip beyond the width of its code.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void CodeChip::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(surface2_ ? t.surface2 : t.surface);
    // The corner radius equals the one given to the sweep, so the moving band follows the chip's
    // outline.
    p.drawRoundedRect(QRectF(rect()), 9, 9);
}

// Closing only runs onClose; the banner does not hide or delete itself, so the callback has to
// make the owner take it away.
AttachBanner::AttachBanner(const QString& code, std::function<void()> onClose, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("kassaAttachBanner"));
    const AppTokens& t = tk(this);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(theme::space::base, theme::space::lg, theme::space::xs, theme::space::base);
    col->setSpacing(0);
    auto* head = new QHBoxLayout;
    head->setSpacing(theme::space::sm);
    auto* icon = new DsIcon(QStringLiteral("qr_code_scanner"), 18, this);
    icon->setColor(t.warnStrong);
    head->addWidget(icon);
    auto* title = new DsElidedText(i18n::t(QStringLiteral("codeNotFound")),
                                   DsType::text(15, {.color = t.warnStrong, .weight = 700}), this);
    // The stretch gives the title the free width and pushes the close button to the right edge.
    head->addWidget(title, 1);
    auto* close = new DsIconButton(QStringLiteral("close"), std::move(onClose), this);
    close->setObjectName(QStringLiteral("kassaAttachClose"));
    close->setTip(i18n::t(QStringLiteral("close")));
    close_ = close;
    head->addWidget(close);
    col->addLayout(head);
    auto* chip = new CodeChip(code, 16, false, this);
    chip->setObjectName(QStringLiteral("kassaAttachCode"));
    col->addWidget(chip, 0, Qt::AlignLeft);
    col->addSpacing(theme::space::sm);
    auto* hint = new QLabel(i18n::t(QStringLiteral("codeAttachHint")), this);
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    DsType::text(13, {.color = t.text, .height = 1.4}).applyTo(hint);
    col->addWidget(hint);
}

void AttachBanner::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    ds::paintOutlinedBox(p, rect(), t.warnSoft, t.warn, 20);
}

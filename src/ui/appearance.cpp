/*
 * Keeps the chosen appearance mode, stores it, resolves it to a dark or light flag and hands that
 * flag to the theme. The selector and the toggle button hold no mode of their own: a click goes to
 * setMode(), and the changed() signal brings them back to refresh(). start() has to run once
 * before the stored choice and the platform's brightness changes take effect.
 */
#include "ui/appearance.h"

#include "core/i18n.h"
#include "core/platform/appearance_source.h"
#include "core/storage.h"
#include "ui/anim/anim.h"
#include "ui/fonts.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {
const QString kKey = QStringLiteral("ui_theme");
constexpr QChar kMoon(0xE51C);  // dark_mode
constexpr QChar kSun(0xE518);   // light_mode
constexpr QChar kAuto(0xE1AB);  // brightness_auto

// The glyphs are private-use code points, so they have a meaning only in the icon family.
QFont iconFont(int px) {
    QFont f(fonts::kIconsOutlined);
    f.setFamilies({fonts::kIconsOutlined});
    f.setPixelSize(px);
    return f;
}
} // namespace

// ---- state ----------------------------------------------------------------

Appearance& Appearance::instance() {
    // Not deleted on purpose, so widgets destroyed late at exit can still reach it.
    static Appearance* a = new Appearance;  // lives for the process
    return *a;
}

Appearance& theme::appearance() { return Appearance::instance(); }

// The comparison is case-sensitive. It guards both the stored value and what callers pass in.
bool Appearance::isMode(const QString& m) {
    return m == QLatin1String("light") || m == QLatin1String("dark") || m == QLatin1String("system");
}

void Appearance::start() {
    if (started_) return;
    started_ = true;
    const auto stored = Store::get(kKey);
    // A missing or unknown stored value leaves the default mode in place.
    if (stored && isMode(*stored)) mode_ = *stored;
    // Connected in every mode; the slot itself ignores the signal unless the mode is "system".
    platformConn_ = connect(&platform::appearance(), &platform::AppearanceSource::brightnessChanged, this,
                            &Appearance::onPlatformBrightness);
    // Set directly instead of through reapply(), so starting up neither pops screens nor emits
    // changed().
    theme::setActiveDark(isDark());
}

bool Appearance::isDark() const {
    if (mode_ == QLatin1String("light")) return false;
    if (mode_ == QLatin1String("system")) return platform::appearance().prefersDark();
    // "dark" has no test of its own and ends here.
    return true;
}

void Appearance::setMode(const QString& mode) {
    if (!isMode(mode) || mode == mode_) return;
    // Must precede reapply(), which reads the mode through isDark().
    mode_ = mode;
    Store::set(kKey, mode);
    reapply();
    // Emitted even if the brightness stays the same: going from "dark" to "system" on a dark
    // platform repaints nothing else, but the selector has to move its highlight.
    emit changed();
}

// Returns whether the brightness flipped. The theme is switched before the pop callback runs, so
// that callback already sees the new colours.
bool Appearance::reapply() {
    const bool dark = isDark();
    const bool prev = theme::activeDark();
    theme::setActiveDark(dark);
    const bool flipped = dark != prev;
    if (flipped && popToFirst_) popToFirst_();
    return flipped;
}

void Appearance::onPlatformBrightness() {
    if (mode_ != QLatin1String("system")) return;
    if (reapply()) emit changed();
}

void Appearance::setPopToFirst(std::function<void()> pop) { instance().popToFirst_ = std::move(pop); }

void Appearance::reset() {
    auto& a = instance();
    // Without this, a later start() would add a second connection and handle each platform change
    // twice.
    if (a.platformConn_) disconnect(a.platformConn_);
    a.platformConn_ = {};
    a.mode_ = QStringLiteral("dark");
    a.started_ = false;
    a.popToFirst_ = nullptr;
    theme::setActiveDark(false);
}

// ---- selector ---------------------------------------------------------------

AppearanceSegment::AppearanceSegment(QString value, QChar icon, QWidget* parent)
    : QAbstractButton(parent), value_(std::move(value)), icon_(icon) {
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(56);
    setMaximumHeight(56);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void AppearanceSegment::setCurrent(bool on) {
    if (on == current_) return;
    // Changes at once, so the label's colour and weight switch immediately while the background
    // fades.
    current_ = on;
    const double target = on ? 1.0 : 0.0;
    // The new fade starts from the current fill_, so a quick change of mind doesn't jump: stopped
    // at 0.4, it runs from 0.4 to the new target.
    if (fade_) fade_->stop();
    // A one-shot change: it honours the platform's request, not lite mode.
    if (anim::reduceMotion(this) || !isVisible()) {
        // Hidden segments also land here, so the selection made during construction appears
        // without a fade.
        fill_ = target;
        update();
        return;
    }
    auto* a = new QVariantAnimation(this);
    a->setDuration(200);
    a->setStartValue(fill_);
    a->setEndValue(target);
    connect(a, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        fill_ = v.toDouble();
        update();
    });
    fade_ = a;
    a->start(QAbstractAnimation::DeleteWhenStopped);
}

void AppearanceSegment::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 18, 18);
    p.setClipPath(clip);
    if (fill_ > 0) {
        QColor f = t.accentSoft;
        // Scales the token's own alpha: 0.2 at half fill gives 0.1.
        f.setAlphaF(float(f.alphaF() * fill_));
        p.fillPath(clip, f);
    }
    if (isDown()) p.fillPath(clip, theme::withOpacity(t.text, 0.06));
    const QColor col = current_ ? t.accentStrong : t.muted;
    const DsTextStyle label = DsType::text(13, {.weight = current_ ? 700 : 600});
    const QFontMetricsF lm(label.font);
    // Icon, gap and label are centred as one block. With a 17-pixel line the total is 40, so in a
    // height of 56 the icon starts at 8 and the label at 31.
    const qreal total = 20 + 3 + lm.height();
    const qreal top = (height() - total) / 2;
    p.setPen(col);
    p.setFont(iconFont(20));
    p.drawText(QRectF(0, top, width(), 20), Qt::AlignCenter, QString(icon_));
    p.setFont(label.font);
    p.drawText(QRectF(0, top + 23, width(), lm.height()), Qt::AlignHCenter | Qt::AlignTop, text());
}

AppearanceSetting::AppearanceSetting(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("appearanceSetting"));
    auto* row = new QHBoxLayout(this);
    // The card's shadow fades out inside the card's own rectangle.
    row->setContentsMargins(QMargins(6, 6, 6, 6) + shadowRoom());
    row->setSpacing(0);
    const struct {
        const char* value;
        QString label;
        QChar icon;
    } items[] = {
        {"dark", i18n::tx(QStringLiteral("Tungi"), QStringLiteral("Тёмная")), kMoon},
        {"light", i18n::tx(QStringLiteral("Kunduzgi"), QStringLiteral("Светлая")), kSun},
        {"system", i18n::tx(QStringLiteral("Tizim"), QStringLiteral("Системная")), kAuto},
    };
    for (const auto& it : items) {
        auto* seg = new AppearanceSegment(QString::fromLatin1(it.value), it.icon, this);
        seg->setObjectName(QStringLiteral("appearance.") + QString::fromLatin1(it.value));
        seg->setText(it.label);
        // Captures the value by copy, so the handler doesn't depend on the loop variable.
        connect(seg, &QAbstractButton::clicked, this, [v = seg->value()] { theme::appearance().setMode(v); });
        row->addWidget(seg, 1);
        segments_ << seg;
    }
    connect(&theme::appearance(), &Appearance::changed, this, &AppearanceSetting::refresh);
    // Marks the current mode now, since changed() reports only later changes.
    refresh();
}

QMargins AppearanceSetting::shadowRoom() { return theme::cardShadowRoom(); }

QRectF AppearanceSetting::cardRect() const { return QRectF(rect()).marginsRemoved(QMarginsF(shadowRoom())); }

// Returns null for a value that has no segment.
AppearanceSegment* AppearanceSetting::segment(const QString& value) const {
    for (auto* s : segments_)
        if (s->value() == value) return s;
    return nullptr;
}

void AppearanceSetting::refresh() {
    const QString mode = theme::appearance().mode();
    for (auto* s : segments_) s->setCurrent(s->value() == mode);
    update();
}

void AppearanceSetting::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = cardRect();
    // Drawn first so that the card's surface covers the inner part of the shadow.
    theme::paintShadows(p, box, 24, t.cardShadow);
    QPainterPath path;
    path.addRoundedRect(box, 24, 24);
    p.fillPath(path, t.surface);
}

// ---- toggle -----------------------------------------------------------------

ThemeToggleButton::ThemeToggleButton(QWidget* parent) : DsIconButton(QString(), {}, parent) {
    setObjectName(QStringLiteral("themeToggle"));
    setOnTap([this] { theme::appearance().setMode(offer()); });
    connect(&theme::appearance(), &Appearance::changed, this, &ThemeToggleButton::refresh);
    refresh();
}

// The opposite of what is shown now, not of the mode. Under "system" on a dark platform it offers
// "light", so a tap also stops following the platform.
QString ThemeToggleButton::offer() const {
    return theme::appearance().isDark() ? QStringLiteral("light") : QStringLiteral("dark");
}

// The tooltip and icon describe what a tap will bring, so a dark theme shows the sun. Platform
// flips reach this too, through changed().
void ThemeToggleButton::refresh() {
    const bool dark = theme::appearance().isDark();
    if (dark)
        setToolTip(i18n::tx(QStringLiteral("Kunduzgi rejim"), QStringLiteral("Светлая тема")));
    else
        setToolTip(i18n::tx(QStringLiteral("Tungi rejim"), QStringLiteral("Тёмная тема")));
    setIcon(QString(dark ? kSun : kMoon));
}

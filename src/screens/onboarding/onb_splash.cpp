/*
 * Shows the opening screen and leaves it by itself. The constructor lays out the emblem, the
 * wordmark, the tagline and the status block, then starts two independent waits. One calls
 * becomeReady, which changes the status text and fills the track; the other goes on to the slides
 * if the splash is still the current phase. Both waits share a flag with the screen, and the
 * destructor clears it so that a late wait does nothing. Progress here follows the clock, not any
 * actual loading.
 */
#include "screens/onboarding/onb_splash.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "screens/onboarding/onb_kit.h"
#include "screens/onboarding/onb_state.h"
#include "ui/anim/decor.h"
#include "ui/anim/decor_paint.h"
#include "ui/anim/kf.h"
#include "ui/anim/kf_decor.h"
#include "ui/frames.h"
#include "ui/plain_label.h"
#include "ui/theme.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

QString splashTx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

// The parameters are taken by value, so the coroutine's frame keeps its own share of the flag and
// its own copy of the callback after the caller has returned. References would dangle across the
// sleep.
QCoro::Task<void> splashAfter(int64_t ms, std::shared_ptr<bool> alive, std::function<void()> fn) {
    co_await clock_::sleep(ms);
    // The flag is read after the sleep, which is when the screen may be gone. Nothing follows the
    // call, so the callback may itself lead to the screen's removal.
    if (*alive) fn();
}

// One turn, linear: the dashed ring (24 s) and the dot orbiting on it (9 s).
const KfSpec& splashSpin() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("obSpin");
        k.period = 24s;
        // An even speed hides the seam: 360 degrees looks the same as 0, while an eased curve
        // would slow down and speed up at every turn. At 24 s the ring moves 15 degrees a second,
        // at 9 s the dot moves 40.
        k.curve = anim::Curve::linear();
        k.rotate = anim::Track{{0, 0}, {1, 360}};
        return k;
    }();
    return s;
}

// Sides of three concentric squares. They leave (168 - 148) / 2 = 10 pixels around the ring and
// (148 - 108) / 2 = 20 between the ring's box and the disc. Keep the differences even, since the
// halves are whole-number divisions.
constexpr int kSplashEmblem = 168;
constexpr int kSplashRing = 148;
constexpr int kSplashDisc = 108;

// A filled circle in a colour, or a soft radial glow.
class OnbSplashDisc : public QWidget {
public:
    OnbSplashDisc(QColor color, bool glow, QWidget* parent = nullptr) : QWidget(parent), color_(std::move(color)), glow_(glow) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        markStaticPicture(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        if (glow_) {
            // The gradient's radius is half the width, so the glow reaches zero opacity just at
            // the circle's rim and shows no edge. At 168 wide the radius is 84.
            QRadialGradient g(QRectF(rect()).center(), width() / 2.0);
            g.setColorAt(0, theme::withOpacity(color_, 0.45));
            g.setColorAt(1, theme::withOpacity(color_, 0));
            p.setBrush(g);
        } else {
            p.setBrush(color_);
        }
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }

private:
    QColor color_;
    bool glow_;
};

// The dot on the ring's top edge, in a box that turns about the ring's centre.
class OnbOrbitDot : public QWidget {
public:
    explicit OnbOrbitDot(QColor color, QWidget* parent = nullptr) : QWidget(parent), color_(std::move(color)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(kSplashRing, kSplashRing);
        markStaticPicture(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color_);
        // Only the dot is painted, the rest of the box stays empty. With a side of 148 it spans x
        // 70 to 78 and y 0 to 8, so its middle lies 70 from the centre, and turning the whole box
        // carries it round a circle of that radius.
        p.drawEllipse(QRectF(width() / 2.0 - 4, 0, 8, 8));
    }

private:
    QColor color_;
};

// The splashEmblem: glow, turning dashed ring, orbiting dot, surface disc and the mark.
QWidget* splashEmblem(const AppTokens& t) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("onbSplashEmblem"));
    box->setFixedSize(kSplashEmblem, kSplashEmblem);
    auto* glow = new GlowBlob(new OnbSplashDisc(t.accent, true));
    glow->setParent(box);
    glow->setGeometry(0, 0, kSplashEmblem, kSplashEmblem);
    glow->child()->setFixedSize(kSplashEmblem, kSplashEmblem);
    const int ringAt = (kSplashEmblem - kSplashRing) / 2;
    auto* ring = new DashedRing(theme::withOpacity(t.accent, 0.55), 1.2);
    ring->setFixedSize(kSplashRing, kSplashRing);
    auto* spin = new Kf(splashSpin(), ring, KfOptions{}, box);
    spin->setObjectName(QStringLiteral("onbSplashRing"));
    spin->setGeometry(ringAt, ringAt, kSplashRing, kSplashRing);
    // The same spec serves both turns; the period in the options replaces the 24 s for this one.
    // Ring and dot share one place, which keeps their centres together.
    auto* orbit = new Kf(splashSpin(), new OnbOrbitDot(t.ok), KfOptions{.period = 9000ms}, box);
    orbit->setObjectName(QStringLiteral("onbSplashOrbit"));
    orbit->setGeometry(ringAt, ringAt, kSplashRing, kSplashRing);
    const int discAt = (kSplashEmblem - kSplashDisc) / 2;
    auto* disc = new OnbSplashDisc(t.surface, false, box);
    disc->setGeometry(discAt, discAt, kSplashDisc, kSplashDisc);
    auto* logo = new OnbLogo(72, box);
    const QSize ls = logo->sizeHint();
    // The logo's size is taken from its hint, not assumed to be 72 each way, so it stays centred
    // when it isn't square.
    logo->setGeometry((kSplashEmblem - ls.width()) / 2, (kSplashEmblem - ls.height()) / 2, ls.width(), ls.height());
    return box;
}

} // namespace

// ---- the status track ---------------------------------------------------------------------

OnbSplashTrack::OnbSplashTrack(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("onbSplashTrack"));
    setFixedHeight(6);
    run_ = new decor::OneShot(
        600ms,
        [this](double v) {
            static const anim::Curve curve = anim::Curve::bezier(0.2, 0.8, 0.2, 1.0);
            // Each step goes from from_ towards target_ by the eased progress: from 0.72 to 1, an
            // eased value of 0.5 shows 0.86. Both ends must therefore be set before the run
            // starts.
            shown_ = from_ + (target_ - from_) * curve(v);
            update();
        },
        this);
}

void OnbSplashTrack::setReady(bool ready, bool animate) {
    const double next = ready ? 1.0 : 0.72;
    // A repeated call with the same state returns here, so it doesn't restart a run in progress.
    // Otherwise the run begins at the share shown now, which avoids a jump when the state changes
    // midway.
    if (next == target_) return;
    from_ = shown_;
    target_ = next;
    // With reduced motion, or when no animation is wanted, the run is put at its end at once.
    if (!animate || anim::reduceMotion(this)) run_->set(1);
    else run_->start();
}

void OnbSplashTrack::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF r(rect());
    p.setBrush(t.surface2);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    // The bar is drawn over the full track and starts at the same left edge. On a track 220 wide,
    // a share of 0.72 gives 158.4 pixels.
    QRectF bar = r;
    bar.setWidth(r.width() * shown_);
    p.setBrush(theme::accentGradient(bar, t));
    p.drawRoundedRect(bar, r.height() / 2, r.height() / 2);
}

// ---- the splash -----------------------------------------------------------------------------

OnbSplash::OnbSplash(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("onbSplash"));
    const AppTokens& t = tk();
    auto* lay = ds::column(this, 0, QMargins(24, 24, 24, 28));
    lay->addStretch(1);
    lay->addWidget(splashEmblem(t), 0, Qt::AlignHCenter);
    lay->addSpacing(theme::space::x3l);

    // The kit turns the delays into phase offsets of the 6-s loop.
    auto* word = new Rise(new OnbWordmark(34), KfOptions{.delay = 900ms});
    word->setObjectName(QStringLiteral("onbSplashWordmark"));
    lay->addWidget(word, 0, Qt::AlignHCenter);
    lay->addSpacing(theme::space::md);
    auto* taglineBox = new QWidget;
    auto* tl = ds::column(taglineBox, 2);
    for (const QString& line : {splashTx("Savdo, ombor va qarz daftari —", "Продажи, склад и долги —"),
                                splashTx("bitta ilovada", "в одном приложении")}) {
        auto* l = ds::plainLabel(line, DsType::text(15, {.color = t.muted, .height = 1.35}));
        l->setAlignment(Qt::AlignCenter);
        tl->addWidget(l);
    }
    auto* tagline = new Rise(taglineBox, KfOptions{.delay = 1300ms});
    tagline->setObjectName(QStringLiteral("onbSplashTagline"));
    lay->addWidget(tagline, 0, Qt::AlignHCenter);
    lay->addSpacing(36);

    auto* status = new QWidget;
    status->setObjectName(QStringLiteral("onbSplashStatusBlock"));
    status->setAccessibleName(splashTx("Yuklanish holati", "Статус загрузки"));
    status->setFixedWidth(220);
    auto* sl = ds::column(status, 10);
    track_ = new OnbSplashTrack;
    sl->addWidget(new RunHighlight(track_, 3));
    // The first text comes from statusText too, so the wording for both states is kept in one
    // place.
    status_ = ds::plainLabel(statusText(), DsType::text(13, {.color = t.muted}));
    status_->setObjectName(QStringLiteral("onbSplashStatus"));
    status_->setAlignment(Qt::AlignCenter);
    sl->addWidget(status_);
    lay->addWidget(status, 0, Qt::AlignHCenter);
    lay->addStretch(1);

    auto* country = ds::plainLabel(splashTx("O'zbekiston", "Узбекистан"), DsType::mono(t.muted, 12));
    country->setObjectName(QStringLiteral("onbSplashCountry"));
    country->setAlignment(Qt::AlignCenter);
    lay->addWidget(country, 0, Qt::AlignHCenter);

    QPointer<OnbSplash> self(this);
    // Started last, when track_ and status_ exist, because becomeReady uses both. The two waits
    // don't wait for each other: kReadyMs has to be shorter than kNextMs for the ready state to be
    // seen.
    async::detach(splashAfter(kReadyMs, alive_, [self] { if (self) self->becomeReady(); }), QStringLiteral("splash ready"));
    async::detach(splashAfter(kNextMs, alive_,
                        [self] {
                            // The phase is checked when the time is up, so a move to another phase
                            // in the meantime isn't overridden by a jump to the slides.
                            if (self && Onb::instance().phase == OnbPhase::Splash) Onb::go(OnbPhase::Slides);
                        }),
                  QStringLiteral("splash next"));
}

// The waits hold their own shares of the flag, so it outlives the screen and can still be read
// when they wake.
OnbSplash::~OnbSplash() { *alive_ = false; }

QString OnbSplash::statusText() const {
    return ready_ ? splashTx("Tayyor — davom etamiz", "Готово — продолжаем")
                  : splashTx("Do'kon ma'lumotlari yuklanmoqda…", "Загружаем данные магазина…");
}

// ready_ is set first because statusText reads it. A second call sets the same text, and the track
// ignores the unchanged state.
void OnbSplash::becomeReady(bool animate) {
    ready_ = true;
    status_->setText(statusText());
    track_->setReady(true, animate);
}

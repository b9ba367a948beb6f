#include "shell/announce_bar.h"

#include "ui/anim/anim.h"
#include "ui/perf.h"
#include "ui/theme.h"

#include <QPainter>
#include <QPaintEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr std::chrono::milliseconds kAnnounceDefaultPeriod{20000};

int announceWeight(const QString& w) {
    if (w == QLatin1String("bold")) return 700;
    if (w == QLatin1String("medium")) return 500;
    return 400;
}

} // namespace

std::chrono::milliseconds AnnounceBar::periodOf(double speedSeconds) {
    if (!std::isfinite(speedSeconds) || speedSeconds <= 0) return kAnnounceDefaultPeriod;
    const double ms = std::round(speedSeconds * 1000.0);
    // A period of 0 ms would divide by zero on every frame; so would a
    // period too long for the counter.
    if (ms < 1 || ms > 1e12) return kAnnounceDefaultPeriod;
    return std::chrono::milliseconds(int64_t(ms));
}

AnnounceBar::Look AnnounceBar::lookOf(const Announce& a, bool dark) {
    Look l;
    l.text = a.text();
    l.color = theme::namedColor(a.color()).value_or(QColor(Qt::white));
    const QColor accent = dark ? theme::modeAccent.dark() : theme::modeAccent.light();
    l.bg1 = theme::namedColor(a.bg1()).value_or(accent);
    l.bg2 = theme::namedColor(a.bg2()).value_or(l.bg1);
    const double size = a.size();
    l.size = std::isfinite(size) ? std::clamp(size, 11.0, 22.0) : 14.0;
    l.weight = announceWeight(a.weight());
    l.period = periodOf(a.speed());
    return l;
}

AnnounceBar::AnnounceBar(const Announce& a, QWidget* parent)
    : QWidget(parent), look_(lookOf(a, tk(parent).dark)) {
    setObjectName(QStringLiteral("announceBar"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The kit's loop gives the frames, and stops them while the bar is hidden,
    // out of sight or in lite mode; the pass keeps its own clock for its phase.
    loop_ = new anim::Loop(this, look_.period, [this](double) { repaintText(); }, false);
    connect(&Perf::changed(), &PerfNotifier::valueChanged, this, [this] {
        painted_.reset();
        shaped_.reset();
        update();
    });
}

AnnounceBar::~AnnounceBar() = default;

bool AnnounceBar::running() const { return loop_->timerActive(); }

QSize AnnounceBar::sizeHint() const { return {320, kHeight}; }
QSize AnnounceBar::minimumSizeHint() const { return {0, kHeight}; }

double AnnounceBar::value() const {
    if (!started_) return 0;
    const int64_t p = look_.period.count();
    const int64_t elapsed = std::max<int64_t>(0, anim::AnimClock::nowMs() - startMs_);
    return double(elapsed % p) / double(p);
}

void AnnounceBar::seek(double v) {
    started_ = true;
    startMs_ = anim::AnimClock::nowMs() - int64_t(std::clamp(v, 0.0, 1.0) * double(look_.period.count()));
}

void AnnounceBar::showEvent(QShowEvent*) {
    // The pass starts when the bar is first shown and keeps its phase after.
    if (!started_) {
        started_ = true;
        startMs_ = anim::AnimClock::nowMs();
    }
    loop_->setEnabled(true);
}

// Hidden by the program or by the window system (a minimised window).
void AnnounceBar::hideEvent(QHideEvent*) { loop_->setEnabled(false); }

const AnnounceBar::Shaped& AnnounceBar::shaped() const {
    if (!shaped_) {
        Shaped s;
        s.font = font_();
        s.width = QFontMetricsF(s.font).horizontalAdvance(look_.text);
        s.text.setTextFormat(Qt::PlainText);
        s.text.setText(look_.text);
        s.text.prepare(QTransform(), s.font);
        shaped_ = std::move(s);
    }
    return *shaped_;
}

QRectF AnnounceBar::textBox(qreal x) const {
    return QRectF(x, kPadY, shaped().width + 2, height() - 2 * kPadY);
}

qreal AnnounceBar::shownX() const { return Perf::lite() ? qreal(kStillX) : textX(width(), value()); }

void AnnounceBar::repaintText() {
    if (look_.text.isEmpty()) return;
    const QRectF now = textBox(shownX());
    if (painted_ && *painted_ == now) return;
    // Only where the text was and is: the strip's gradient under it never moves.
    QRectF dirty = painted_ ? now.united(*painted_) : now;
    dirty = dirty.adjusted(-2, -kPadY, 2, kPadY).intersected(QRectF(rect()));
    if (!dirty.isEmpty()) update(dirty.toAlignedRect());
}

QFont AnnounceBar::font_() const {
    return DsType::text(look_.size, {.weight = look_.weight}).font;
}

void AnnounceBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF r = rect();
    QLinearGradient g(r.topLeft(), r.topRight());
    g.setColorAt(0, look_.bg1);
    g.setColorAt(1, look_.bg2);
    p.fillRect(r, g);
    if (look_.text.isEmpty()) return;
    p.setClipRect(r);
    p.setRenderHint(QPainter::TextAntialiasing);
    const Shaped& sh = shaped();
    p.setFont(sh.font);
    p.setPen(look_.color);
    const QFontMetricsF fm(sh.font);
    // Natural width, never squeezed; drawn as plain text.
    const QRectF box(shownX(), kPadY, sh.width + 2, r.height() - 2 * kPadY);
    painted_ = box;
    if (Perf::lite()) {
        // Standing still, the text starts at the left and is cut where the strip ends.
        const QString still = fm.elidedText(look_.text, Qt::ElideRight, r.width() - 2 * kStillX);
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, still);
        return;
    }
    p.drawStaticText(QPointF(box.x(), box.y() + (box.height() - fm.height()) / 2), sh.text);
}

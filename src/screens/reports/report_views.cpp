/*
 * Builds the sales report's painted widgets and assembles them into cards: the counting revenue
 * hero with its day bars, the small stat card, the period tabs, and the payment, expense, staff
 * and top product lists. The builders in report_views read a report once, turn its figures into
 * text, weights and percentages through report_rules, and return a finished card, so new data
 * needs a new card. Moving parts follow one pattern: a loop or one-shot stores a phase in a member
 * and asks for a repaint, and paintEvent derives the geometry from that member. Taps leave through
 * the callbacks handed in.
 */
#include "screens/reports/report_views.h"

#include "core/expense_cats.h"
#include "core/i18n.h"
#include "screens/reports/report_rules.h"
#include "shell/tour_keys.h"
#include "ui/anim/anim.h"
#include "ui/anim/decor.h"
#include "ui/anim/decor_paint.h"
#include "ui/anim/kf_decor.h"
#include "ui/anim/motions.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/flow_layout.h"
#include "ui/frames.h"
#include "ui/glyph.h"
#include "ui/plain_label.h"
#include "ui/text_fit.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

using namespace std::chrono_literals;
using namespace report_rules;

namespace {

QString tr_(const char* key) { return i18n::t(QString::fromLatin1(key)); }
const QColor kDim(255, 255, 255, 209);  // white at 82 %
// One period shared by the counting number, the hero bars and the reveal bars. kStagger below
// writes the same 8000 ms out by hand, so change both together.
constexpr auto kLoop = 8000ms;

QLabel* label(const QString& s, qreal size, int weight, const QColor& color, bool wrap = false) {
    return ds::plainLabel(s, DsType::text(size, {.color = color, .weight = weight}), wrap);
}

QWidget* divider(int indent) {
    // tk() is read inside the lambda, so the line takes its colour at paint time and not when the
    // divider is built.
    auto* d = new PaintedBox([indent](QPainter& p, const QRectF& r) { p.fillRect(r.adjusted(indent, 0, 0, 0), tk().line); });
    d->setFixedHeight(1);
    return d;
}

DsCard* plainCard(QWidget* child, int padding) {
    auto* c = new DsCard(child);
    c->setPadding(padding);
    c->setShadow(true);
    return c;
}

// One line of text whose size steps down until it fits the width (never below 11).
class FitText : public QWidget {
public:
    FitText(QString text, qreal size, int weight, QColor color) : text_(std::move(text)), size_(size), weight_(weight), color_(std::move(color)) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The height comes from the starting size and stays fixed. Text that shrinks to fit
        // therefore never changes the height of the layout around it.
        setFixedHeight(int(std::ceil(QFontMetricsF(DsType::font(size_, weight_, true)).height())));
    }
    QString text() const { return text_; }
    QSize sizeHint() const override { return {40, height()}; }
    QSize minimumSizeHint() const override { return {20, height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        // Each paint starts again from the full size, so the text grows back when the widget
        // widens. A size of 18 can step through 17, 16 and so on to 11, and what is still too wide
        // at 11 is elided below.
        qreal size = size_;
        QFont f = DsType::font(size, weight_, true);
        while (size > 11 && QFontMetricsF(f).horizontalAdvance(text_) > width()) f = DsType::font(size -= 1, weight_, true);
        p.setFont(f);
        p.setPen(color_);
        const QFontMetricsF fm(f);
        // Centres the line box vertically and converts to a baseline. With a height of 24, a font
        // height of 16 and a descent of 4 the baseline is 24 - 4 - 4 = 16, which leaves 4 px above
        // and below the line.
        p.drawText(QPointF(0, height() - fm.descent() - (height() - fm.height()) / 2), fm.elidedText(text_, Qt::ElideRight, width()));
    }

private:
    QString text_;
    qreal size_;
    int weight_;
    QColor color_;
};

} // namespace

// ---- the counting number --------------------------------------------------------------------

LoopCount::LoopCount(double value, qreal size, QString suffix, QWidget* parent)
    : QWidget(parent), value_(std::isfinite(value) ? value : 0), size_(size), suffix_(std::move(suffix)) {
    // A NaN or infinite value was already replaced by 0 in the initialiser list, so the rounding
    // and grouping below get a finite number.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    loop_ = new anim::Loop(this, kLoop, [this](double t) {
        // Compares the text before and after the new phase and repaints only when the digits
        // differ, since many ticks round to the same whole number.
        const QString before = text();
        t_ = t;
        if (text() != before) update();
    }, true, kRest, 0.0);
    // Takes the loop's own starting phase, so text() agrees with the loop before a tick has
    // arrived.
    t_ = loop_->t();
}

// The number for the current phase, rounded to a whole unit. Both the repaint test and paintEvent
// go through here, so what is compared is exactly what is drawn.
QString LoopCount::text() const { return i18n::group(std::round(loopCountValue(value_, t_))); }

QSize LoopCount::sizeHint() const { return {200, int(std::ceil(QFontMetricsF(DsType::big(size_).font).height()))}; }
QSize LoopCount::minimumSizeHint() const { return {40, sizeHint().height()}; }

void LoopCount::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont big = DsType::big(size_).font;
    QFont cur = DsType::font(16, 600);
    // The full figure sets the scale, so the count does not breathe.
    const double natural = QFontMetricsF(big).horizontalAdvance(i18n::group(std::round(value_))) +
                           (suffix_.isEmpty() ? 0 : 8 + QFontMetricsF(cur).horizontalAdvance(suffix_));
    // The width handed over includes the suffix and its 8 px gap, so figure and currency are
    // fitted as one line. The metrics of the big font are taken only after this call, because the
    // baseline and the suffix position depend on the fitted size.
    text_fit::shrinkToWidth(big, cur, natural, width());
    const QFontMetricsF bm(big);
    const double base = height() - bm.descent() - 2;
    p.setPen(Qt::white);
    p.setFont(big);
    const QString shown = text();
    p.drawText(QPointF(0, base), shown);
    if (!suffix_.isEmpty()) {
        p.setFont(cur);
        p.setPen(kDim);
        // The suffix is placed after the width of the full figure, not of the digits shown now.
        // Using the shown text would make the currency slide sideways during the count.
        p.drawText(QPointF(bm.horizontalAdvance(i18n::group(std::round(value_))) + 8, base), suffix_);
    }
}

// ---- the hero -------------------------------------------------------------------------------

namespace {
constexpr double kBarBox = 40, kBarGap = 8, kLetterGap = 5, kLetterH = 18;
// The delay between neighbouring bars as a share of the loop: 60 ms of 8000 ms is 0.0075.
constexpr double kStagger = 60.0 / 8000.0;
} // namespace

HeroBars::HeroBars(const QList<JsonView>& days, QWidget* parent) : QWidget(parent), fractions_(heroBarFractions(days)) {
    // Letters are kept in the order of the days, and paintEvent uses one index for both lists.
    // There must be a letter entry for each fraction, so a day without letters still needs its
    // empty string.
    for (const JsonView& d : days) letters_ << heroDayLetters(d);
    setObjectName(QStringLiteral("reportsHeroBars"));
    // The bar box, the gap and the letter line: 40 + 5 + 18 = 63 px.
    setFixedHeight(int(kBarBox + kLetterGap + kLetterH));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The kit's grow motion, stretched over the hero's 8-second loop.
    loop_ = new anim::Loop(this, kLoop, [this](double t) {
        t_ = t;
        update();
    }, true, 0.0);
}

// The height factor of bar i. A loop that is not running gives 1, so the bars stand at full
// height. Otherwise the phase is held back by i staggers and wrapped into 0..1: at t_ = 0.01 bar 2
// gets 0.01 - 0.015 = -0.005, which wraps to 0.995, the tail of the previous round.
double HeroBars::grown(int i) const {
    if (!loop_->running()) return 1;
    double k = t_ - i * kStagger;
    k -= std::floor(k);
    return motions::a2Grow().at(k).scaleY;
}

void HeroBars::paintEvent(QPaintEvent*) {
    const int n = int(fractions_.size());
    // Without days there is nothing to draw, and the width below would divide by zero.
    if (n == 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The bars share what the gaps leave: 7 bars in 328 px lose 6 * 8 = 48 px and get 40 px each.
    const double w = (width() - kBarGap * (n - 1)) / n;
    for (int i = 0; i < n; ++i) {
        const bool last = i == n - 1;
        const double x = i * (w + kBarGap);
        const double h = kBarBox * fractions_[i] * grown(i);
        // The top edge moves and the bottom stays at kBarBox, so the bars grow upwards from a
        // common base line.
        const QRectF bar(x, kBarBox - h, w, h);
        QPainterPath path;
        path.addRoundedRect(bar, std::min(6.0, h / 2), std::min(6.0, w / 2));
        if (last) theme::paintShadows(p, bar, 6, {DsShadow{QColor(255, 255, 255, 153), {0, 0}, 12, 0}});
        p.fillPath(path, last ? QColor(Qt::white) : QColor(255, 255, 255, 89));
        if (!letters_[i].isEmpty()) {
            p.setFont(DsType::font(13, last ? 800 : 500));
            p.setPen(Qt::white);
            // The letter box reaches 4 px past the bar on both sides. With 8 px between bars,
            // neighbouring boxes meet without overlapping, which is the most room a label can have
            // under a narrow bar.
            p.drawText(QRectF(x - 4, kBarBox + kLetterGap, w + 8, kLetterH), Qt::AlignHCenter | Qt::AlignTop, letters_[i]);
        }
    }
}

RevenueHero::RevenueHero(const QString& title, const QString& subtitle, double value, const QList<JsonView>& days,
                         QWidget* parent)
    : DsTappable(parent) {
    setObjectName(QStringLiteral("reportsHero"));
    // Reserves space around the body for the accent shadow. The layout margins at the end of the
    // constructor use the same room, which keeps the content on the painted body and off the
    // shadow.
    setShadowRoom(theme::accentShadowRoom());
    auto* body = new QWidget;
    auto* col = ds::column(body, 0, QMargins(18, 16, 18, 16));
    auto* top = new QHBoxLayout;
    top->setSpacing(theme::space::sm);
    QLabel* t = label(title, 14, 600, kDim);
    t->setObjectName(QStringLiteral("reportsHeroTitle"));
    top->addWidget(t, 1);
    // Without a subtitle no label is made, and the title has the whole line.
    if (!subtitle.isEmpty()) {
        QLabel* s = label(subtitle, 14, 600, kDim);
        s->setObjectName(QStringLiteral("reportsHeroSubtitle"));
        s->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        top->addWidget(s);
    }
    col->addLayout(top);
    col->addSpacing(theme::space::md);
    count_ = new LoopCount(value, 34, tr_("currency"));
    count_->setObjectName(QStringLiteral("reportsHeroAmount"));
    col->addWidget(count_);
    if (!days.isEmpty()) {
        col->addSpacing(theme::space::lg);
        bars_ = new HeroBars(days);
        col->addWidget(bars_);
    }
    // The sheen wraps the body, so it is sweep_ and not body that goes into the layout. Its radius
    // must match the rounded rectangle in paintEvent, or the light would not follow the card's
    // corners.
    sweep_ = new Sweep(body, motions::nkSheen(),
                       {.bandWidth = 70.0, .alpha = 0.22, .skewDeg = -20, .radius = theme::radius::x6l, .period = 6000ms, .enabled = true});
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(shadowRoom());
    lay->addWidget(sweep_);
}

DsShadows RevenueHero::shadows() const { return tk(this).accentShadow(); }

void RevenueHero::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The shadow goes first, so that the gradient body covers its inner part.
    paintShadow(p, 24);
    const QRectF body = bodyRect();
    p.setPen(Qt::NoPen);
    p.setBrush(theme::heroGradient(body));
    p.drawRoundedRect(body, theme::radius::x6l, theme::radius::x6l);
}

// ---- mini stat ------------------------------------------------------------------------------

MiniStat::MiniStat(const QString& label_, const QString& value, std::optional<QString> tone, DsTap onTap, QWidget* parent)
    : DsCard(nullptr, parent), value_(value), tone_(std::move(tone)) {
    const AppTokens& t = tk();
    // Without a tone this is an empty placeholder. Its colours may be read only behind a check of
    // tone_, as the lines below do.
    const ToneColors c = tone_ ? t.tone(*tone_) : ToneColors{};
    setRadius(theme::radius::x4l);
    setPadding(theme::space::base);
    // A toned card is set apart by its soft fill and has no shadow, while an untoned card keeps
    // its default fill and gets one.
    setShadow(!tone_);
    if (tone_) setColor(c.soft);
    auto* inner = new QWidget;
    auto* lay = ds::column(inner, theme::space::xxs);
    // "Валовая прибыль" in a third of a phone: a smaller step, then a second line, before an ellipsis.
    auto* l = new DsElidedText(label_, DsType::text(14, {.color = tone_ ? c.strong : t.muted, .weight = 500}));
    l->setObjectName(QStringLiteral("miniStatLabel"));
    l->setSmallestSize(11);
    l->setMaxLines(2);
    lay->addWidget(l);
    auto* v = new FitText(value, 18, 800, tone_ ? c.strong : t.text);
    v->setObjectName(QStringLiteral("miniStatValue"));
    lay->addWidget(v);
    // Takes up spare height below the value, so label and value stay at the top when the card is
    // stretched taller than its content.
    lay->addStretch(1);
    setChild(inner);
    setOnTap(std::move(onTap));
}

// ---- period tabs ----------------------------------------------------------------------------

PeriodTabs::PeriodTabs(QString value, Options options, std::function<void(const QString&)> onChange, bool desk, QWidget* parent)
    : QWidget(parent), value_(std::move(value)), options_(std::move(options)), onChange_(std::move(onChange)), desk_(desk) {
    setObjectName(QStringLiteral("reportsPeriodTabs"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(desk_ ? 44 : 48);
    setCursor(Qt::PointingHandCursor);
    // The pill starts at rest on the current option. shown_ is an option index that may be
    // fractional during a slide, or -1 when no option matches.
    shown_ = current();
    slide_ = new decor::OneShot(180ms, [this](double v) {
        // The target is looked up on each tick from value_. If either end of the slide is -1 there
        // is nothing to slide between, and the pill jumps to the target. From 0 to 2 with an eased
        // progress of 0.5 it stands at 1.
        const int to = current();
        shown_ = from_ < 0 || to < 0 ? to : from_ + (to - from_) * anim::Curve::easeOut()(v);
        update();
    }, this);
}

// The index of the first option whose key equals value_, or -1 for an unknown key. With -1 no pill
// is painted and no text is highlighted.
int PeriodTabs::current() const {
    for (int i = 0; i < options_.size(); ++i)
        if (options_[i].first == value_) return i;
    return -1;
}

// Changes the selection from code without calling onChange_; only tapOption reports a change. A
// caller can therefore set the value inside its own handler without starting a loop.
void PeriodTabs::setValue(const QString& v) {
    if (v == value_) return;
    // Starts from where the pill is drawn now, not from the old option, so a change in the middle
    // of a slide carries on without a jump.
    from_ = shown_;
    value_ = v;
    // With reduced motion or a manually driven clock the pill goes straight to its final place.
    if (anim::reduceMotion(this) || anim::AnimClock::manual()) {
        shown_ = current();
        update();
    } else {
        slide_->start();
    }
}

// The half pixel inset puts the centre of the 1 px border on pixel centres, which keeps the line
// sharp and inside the widget.
QRectF PeriodTabs::trackRect() const { return QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5); }

// Equal cells inside the track, 4 px from its edge. A widget 361 px wide has a 360 px track and
// 352 px for the cells, so 4 options get 88 px each. The minimum of 1 keeps an empty option list
// from dividing by zero. Painting and hit testing share these cells.
QRectF PeriodTabs::optionRect(int i) const {
    const QRectF r = trackRect().adjusted(4, 4, -4, -4);
    const int n = std::max<int>(1, int(options_.size()));
    const double w = r.width() / n;
    return QRectF(r.left() + w * i, r.top(), w, r.height());
}

QSize PeriodTabs::sizeHint() const { return {360, height()}; }
QSize PeriodTabs::minimumSizeHint() const { return {int(options_.size()) * 40, height()}; }

void PeriodTabs::tapOption(int i) {
    // Guards the index for outside callers, and makes a tap on the selected option do nothing, so
    // the callback is not run for an unchanged period.
    if (i < 0 || i >= options_.size() || i == current()) return;
    const QString k = options_[i].first;
    // The value is set before the callback runs, so a handler that looks at the tabs finds the new
    // selection.
    setValue(k);
    if (onChange_) onChange_(k);
}

// Only the release position counts. The 4 px rim of the track belongs to no option, and a point on
// the border of two cells goes to the left one, which is tested first.
void PeriodTabs::mouseReleaseEvent(QMouseEvent* e) {
    for (int i = 0; i < options_.size(); ++i)
        if (optionRect(i).contains(e->position())) {
            tapOption(i);
            return;
        }
}

void PeriodTabs::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppTokens& t = tk(this);
    const QRectF track = trackRect();
    const double outer = desk_ ? 14 : track.height() / 2;
    p.setPen(QPen(t.line, 1));
    p.setBrush(desk_ ? t.surface : t.surface2);
    p.drawRoundedRect(track, outer, outer);
    if (shown_ >= 0) {
        const QRectF a = optionRect(0);
        // A fractional shown_ puts the pill between cells: 1.5 is halfway from option 1 to option
        // 2.
        const QRectF pill(a.left() + a.width() * shown_, a.top(), a.width(), a.height());
        const double r = desk_ ? 10 : pill.height() / 2;
        if (desk_) {
            theme::paintShadows(p, pill, r, {DsShadow{theme::withOpacity(t.accent, 0.3), {0, 12}, 12, 0}});
            p.setPen(Qt::NoPen);
            p.setBrush(t.accent);
        } else {
            theme::paintShadows(p, pill, r, t.cardShadow);
            p.setPen(QPen(QColor(t.accent.red(), t.accent.green(), t.accent.blue(), 115), 1));
            p.setBrush(t.surface);
        }
        p.drawRoundedRect(pill, r, r);
    }
    // The text styles follow the selected value at once, while the pill may still be on its way.
    const int cur = current();
    for (int i = 0; i < options_.size(); ++i) {
        const bool on = i == cur;
        const QFont f = DsType::font(desk_ ? 14 : 15, on && !desk_ ? 700 : 600);
        p.setFont(f);
        p.setPen(on ? (desk_ ? QColor(Qt::white) : t.text) : t.muted);
        const QRectF box = optionRect(i).adjusted(6, 0, -6, 0);
        p.drawText(box, Qt::AlignCenter, QFontMetricsF(f).elidedText(options_[i].second, Qt::ElideRight, box.width()));
    }
}

// ---- the cards ------------------------------------------------------------------------------

namespace {

// A key other than cash and card falls through to the debt colour, and payLabel does the same. A
// new payment type needs a branch in both.
QColor payColor(const QString& key) {
    const AppTokens& t = tk();
    if (key == QLatin1String("cash")) return t.accent;
    if (key == QLatin1String("card")) return t.ok;
    return t.warn;
}

QString payLabel(const QString& key) {
    if (key == QLatin1String("cash")) return tr_("payCash");
    if (key == QLatin1String("card")) return tr_("payCard");
    return tr_("payDebt");
}

// The segmented bar: one rounded segment per type with a share, 1.5 px apart.
// A painted bar that reveals itself from the left in the kit's reveal timing, stretched over 8 s.
class RevealBar : public QWidget {
public:
    explicit RevealBar(bool reveal) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Without a reveal no loop is created and shown_ stays 1, so the bar is painted whole and
        // costs no ticks.
        if (!reveal) return;
        loop_ = new anim::Loop(this, kLoop, [this](double t) {
            const double f = FillReveal::fractionAt(t);
            // Phases that give the same fraction cause no repaint, so a held bar stays idle.
            if (f == shown_) return;
            shown_ = f;
            update();
        });
    }
    double shown() const { return shown_; }

protected:
    // Clips the painter to the revealed part.
    void clip(QPainter& p) const {
        // Affects only what is painted after the call, so a subclass decides by the call's place
        // what gets revealed. A 200 px bar with shown_ at 0.25 lets the first 50 px through.
        if (shown_ < 1) p.setClipRect(QRectF(0, 0, width() * shown_, height()));
    }

private:
    anim::Loop* loop_ = nullptr;
    double shown_ = 1;
};

class PayBar : public RevealBar {
public:
    // The base class is initialised before the member, so anyShare() still sees the full list and
    // the move happens afterwards. It is static because shares_ does not exist yet at that moment.
    // A bar without shares does not animate.
    explicit PayBar(QList<PayShare> shares) : RevealBar(anyShare(shares)), shares_(std::move(shares)) {
        setObjectName(QStringLiteral("reportsPayBar"));
        setFixedHeight(10);
    }
    static bool anyShare(const QList<PayShare>& s) {
        return std::any_of(s.begin(), s.end(), [](const PayShare& x) { return x.weight > 0; });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The weights are added up here instead of assuming 1000, so the segments fill the bar
        // even if rounding leaves the sum a little off.
        int sum = 0, segs = 0;
        for (const PayShare& s : shares_)
            if (s.weight > 0) sum += s.weight, ++segs;
        const QRectF r = rect();
        clip(p);
        if (sum == 0) {
            p.setBrush(tk(this).surface2);
            p.drawRoundedRect(r, 5, 5);
            return;
        }
        // The gaps are taken off before sharing out. In 303 px, weights 700, 200 and 100 leave 303
        // - 3 = 300 px and become 210, 60 and 30 px, starting at 0, 211.5 and 273, so the last one
        // ends at the right edge.
        const double room = r.width() - 1.5 * (segs - 1);
        double x = r.left();
        for (const PayShare& s : shares_) {
            // An empty type must be skipped entirely, because passing through would still add a
            // gap.
            if (s.weight == 0) continue;
            const double w = room * s.weight / sum;
            p.setBrush(payColor(s.key));
            p.drawRoundedRect(QRectF(x, r.top(), w, r.height()), std::min(5.0, w / 2), 5);
            x += w + 1.5;
        }
    }

private:
    QList<PayShare> shares_;
};

// The staff bar: a track and a fill of a share of its width.
class StaffBar : public RevealBar {
public:
    StaffBar(int percent, bool first, bool reveal) : RevealBar(reveal), percent_(percent), first_(first) { setFixedHeight(8); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const AppTokens& t = tk(this);
        p.setBrush(t.surface2);
        p.drawRoundedRect(rect(), theme::radius::xs, theme::radius::xs);
        QColor fill = t.accent;
        // Only the first row has the full accent colour; the others use the same colour at partial
        // opacity.
        if (!first_) fill.setAlpha(140);
        p.setBrush(fill);
        // The track is already painted at this point, so it stays whole and only the fill is
        // revealed. The clip is a share of the whole width: a 30 % fill is completely visible once
        // shown_ reaches 0.3.
        clip(p);
        p.drawRoundedRect(QRectF(0, 0, width() * percent_ / 100.0, height()), theme::radius::xs, theme::radius::xs);
    }

private:
    int percent_;
    bool first_;
};

// A round tile with a letter, or the rank badge.
QWidget* letterTile(const QString& text, int size, double radius, const QColor& fill, const QColor& ink, const QFont& font) {
    // Captures by value, since the painting happens long after this function and its reference
    // parameters are gone. A radius of half the size gives a circle, as with the staff initials at
    // 32 and 16.
    auto* b = new PaintedBox([=](QPainter& p, const QRectF& r) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(r, radius, radius);
        p.setFont(font);
        p.setPen(ink);
        p.drawText(r, Qt::AlignCenter, text);
    });
    b->setFixedSize(size, size);
    return b;
}

} // namespace

namespace report_views {

QWidget* payCard(const Report& r) {
    const AppTokens& t = tk();
    // Bar and legend are built from this one list, which keeps their order, colours and
    // percentages in step.
    const QList<PayShare> shares = payShares(r.cash(), r.card(), r.debt());
    auto* inner = new QWidget;
    auto* lay = ds::column(inner, theme::space::base);
    lay->addWidget(label(tr_("paymentTypes"), 16, 700, t.text));
    lay->addWidget(new PayBar(shares));
    auto* legend = new QHBoxLayout;
    legend->setSpacing(theme::space::sm);
    // Types with weight 0 keep their legend cell, although the bar draws no segment for them.
    for (const PayShare& s : shares) {
        auto* cell = new QWidget;
        cell->setObjectName(QStringLiteral("reportsPay_") + s.key);
        auto* cl = ds::column(cell, theme::space::xxs);
        auto* head = new QHBoxLayout;
        head->setSpacing(theme::space::xs);
        const QColor dotColor = payColor(s.key);
        auto* dot = new PaintedBox([dotColor](QPainter& p, const QRectF& rr) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(dotColor);
            p.drawEllipse(rr);
        });
        dot->setFixedSize(8, 8);
        head->addWidget(dot, 0, Qt::AlignVCenter);
        auto* name = new DsElidedText(payLabel(s.key) + QLatin1Char(' ') + s.percent, DsType::text(14, {.color = t.muted}));
        name->setObjectName(QStringLiteral("reportsPayLabel"));
        // "Наличные 52%" in a third of a phone: the percent goes to a second line rather than out of sight.
        name->setMaxLines(2);
        head->addWidget(name, 1);
        cl->addLayout(head);
        QLabel* v = ds::plainLabel(i18n::fmtShort(s.value), DsType::text(15, {.color = t.text, .weight = 700}).withTabularFigures());
        v->setObjectName(QStringLiteral("reportsPayValue"));
        cl->addWidget(v);
        legend->addWidget(cell, 1);
    }
    lay->addLayout(legend);
    DsCard* c = plainCard(inner, theme::space::xl);
    c->setObjectName(QStringLiteral("reportsPayCard"));
    return c;
}

QWidget* expenseRows(const Report& r, const std::function<void()>& onTap) {
    auto* inner = new QWidget;
    auto* lay = ds::column(inner, 0);
    int i = 0;
    for (const JsonView& e : r.expensesByCategory()) {
        const QString cat = e.s("category");
        const auto [color, glyph] = expense_cats::expenseCatIcon(cat);
        // The minus sign is put in front of the total as text, so the total itself is expected as
        // a positive amount.
        QLabel* total = ds::plainLabel(QStringLiteral("\u2212") + i18n::group(e.n("total")),
                                       DsType::text(15, {.color = tk().badStrong, .weight = 700}).withTabularFigures());
        auto* row = new DsListRow({.title = expense_cats::expenseCatLabel(cat),
                                   .leading = new AppIcon(glyph, color, 36),
                                   .trailing = total,
                                   .onTap = onTap,
                                   .chevron = false,
                                   .topDivider = i > 0});
        row->setObjectName(QStringLiteral("reportsExpenseRow"));
        lay->addWidget(row);
        ++i;
    }
    DsCard* c = plainCard(inner, 0);
    c->setObjectName(QStringLiteral("reportsExpenses"));
    return c;
}

QWidget* staffList(const QList<EmployeeStat>& rows) {
    const AppTokens& t = tk();
    // One scale for the whole list, taken before the loop, makes the bars comparable between rows.
    const double top = staffTop(rows);
    auto* inner = new QWidget;
    auto* lay = ds::column(inner, 0);
    for (int i = 0; i < rows.size(); ++i) {
        const EmployeeStat& s = rows[i];
        if (i > 0) lay->addWidget(divider(14));
        auto* block = new QWidget;
        block->setObjectName(QStringLiteral("reportsStaffRow"));
        auto* bl = ds::column(block, theme::space::sm, QMargins(14, 12, 14, 12));
        // A row without a name is shown as the owner.
        const QString name = s.name() ? *s.name() : tr_("staffOwner");
        auto* head = new QHBoxLayout;
        head->setSpacing(theme::space::md);
        // The first letter of the trimmed name in upper case, so " anna" gives "A". A blank name
        // gives "?", which keeps the tile from being empty.
        const QString initial = name.trimmed().isEmpty() ? QStringLiteral("?") : name.trimmed().left(1).toUpper();
        head->addWidget(letterTile(initial, 32, 16, t.accentSoft, t.accentStrong, DsType::font(14, 700)));
        // A long name wraps rather than being cut beside its tag and figure.
        QLabel* nameLabel = label(name, 15, 600, t.text, true);
        nameLabel->setObjectName(QStringLiteral("reportsStaffName"));
        head->addWidget(nameLabel, 1);
        const QString tag = staffTagKey(s);
        if (!tag.isEmpty()) {
            auto* badge = new DsBadge(i18n::t(tag), QStringLiteral("muted"), std::nullopt, 22);
            badge->setObjectName(QStringLiteral("reportsStaffTag"));
            head->addWidget(badge);
        }
        QLabel* rev = ds::plainLabel(staffRevenueText(s.revenue()), DsType::text(16, {.color = t.text, .weight = 700}).withTabularFigures());
        rev->setObjectName(QStringLiteral("reportsStaffRevenue"));
        head->addWidget(rev);
        bl->addLayout(head);
        // The rows are drawn in the order given, and index 0 gets the strong fill, so the caller's
        // sorting decides which bar stands out. Only the first five bars animate, which limits the
        // number of running loops in a long list.
        auto* bar = new StaffBar(staffBarPercent(s.revenue(), top), i == 0, i < 5);
        bar->setProperty("percent", staffBarPercent(s.revenue(), top));
        bar->setObjectName(QStringLiteral("reportsStaffBar"));
        bl->addWidget(bar);
        auto* facts = new QWidget;
        auto* fl = new FlowLayout(facts, 10, 4);
        const auto fact = [&](const QString& text, const QColor& color) {
            QLabel* l = label(text, 13, 500, color);
            l->setObjectName(QStringLiteral("reportsStaffFact"));
            fl->addWidget(l);
        };
        fact(QString::number(s.salesCount()) + QLatin1Char(' ') + i18n::tn(QStringLiteral("staffChecks"), s.salesCount()), t.muted);
        fact(tr_("staffAvg") + QLatin1Char(' ') + i18n::fmtShort(s.n("avg_check")), t.muted);
        const double profit = s.n("profit");
        // A profit of exactly 0 takes the good colour; only a negative one is marked bad.
        fact(tr_("grossProfit") + QLatin1Char(' ') + i18n::fmtShort(profit), profit >= 0 ? t.okStrong : t.badStrong);
        // Returns and debt appear only when above 0, so most of the facts line stays short for a
        // row without them.
        if (s.returned() > 0) fact(tr_("returned") + QStringLiteral(" \u2212") + i18n::fmtShort(s.returned()), t.badStrong);
        if (s.n("debt_revenue") > 0) fact(tr_("payDebt") + QLatin1Char(' ') + i18n::fmtShort(s.n("debt_revenue")), t.muted);
        bl->addWidget(facts);
        lay->addWidget(block);
    }
    DsCard* c = plainCard(inner, 0);
    c->setObjectName(QStringLiteral("reportsStaff"));
    return c;
}

QWidget* topList(const Report& r, const std::function<void(const QString&, std::optional<int64_t>)>& onOpen) {
    const AppTokens& t = tk();
    auto* inner = new QWidget;
    auto* lay = ds::column(inner, 0);
    int p = 0;
    for (const JsonView& row : r.topProducts()) {
        // The rank is the position in the report's list, counted from 1. Nothing is sorted here.
        ++p;
        if (p > 1) lay->addWidget(divider(58));
        auto* rowW = new DsTappable;
        rowW->setObjectName(QStringLiteral("reportsTopRow"));
        rowW->setCursor(Qt::PointingHandCursor);
        rowW->setMinimumHeight(60);
        auto* rl = new QHBoxLayout(rowW);
        rl->setContentsMargins(theme::space::lg, theme::space::md, theme::space::md, theme::space::md);
        rl->setSpacing(theme::space::base);
        // The first three ranks get the accent tile, the rest a neutral one.
        QWidget* badge = letterTile(rankText(p), 32, 10, p <= 3 ? t.accentSoft : t.surface2, p <= 3 ? t.accentStrong : t.muted,
                                    DsType::mono(t.text, 12, 0, 700).font);
        badge->setObjectName(QStringLiteral("reportsTopRank"));
        badge->setProperty("rank", rankText(p));
        badge->setProperty("lit", p <= 3);
        rl->addWidget(badge, 0, Qt::AlignVCenter);
        // ds::column hands back the layout, not the widget, so the new widget is reached again
        // through parentWidget() when it is added to the row.
        auto* mid = ds::column(new QWidget, 2);
        const QString name = row.s("name");
        mid->addWidget(label(name, 15, 600, t.text, true));
        const QString sub = topSubLine(row);
        if (!sub.isEmpty()) {
            QLabel* sl = label(sub, 13, 400, t.muted, true);
            sl->setObjectName(QStringLiteral("reportsTopSub"));
            mid->addWidget(sl);
        }
        rl->addWidget(mid->parentWidget(), 1);
        auto* end = ds::column(new QWidget, 2);
        QLabel* sold = ds::plainLabel(soldText(row.n("sold")) + QLatin1Char(' ') + tr_("pcs"),
                                      DsType::text(15, {.color = t.text, .weight = 700}).withTabularFigures());
        sold->setObjectName(QStringLiteral("reportsTopSold"));
        sold->setAlignment(Qt::AlignRight);
        end->addWidget(sold);
        QLabel* rev = ds::plainLabel(i18n::group(row.n("revenue")) + QLatin1Char(' ') + tr_("currency"), DsType::text(13, {.color = t.muted}));
        rev->setAlignment(Qt::AlignRight);
        end->addWidget(rev);
        rl->addWidget(end->parentWidget(), 0, Qt::AlignVCenter);
        auto* chev = new DsIcon(QStringLiteral("chevron_right"), 20);
        chev->setColor(t.muted);
        rl->addWidget(chev, 0, Qt::AlignVCenter);
        // The id is optional and is passed on as it is, together with the name, so onOpen must
        // cope with a row that has no product id.
        const std::optional<int64_t> id = row.iN("product_id");
        // The lambda owns copies of the callback, name and id, because a tap comes after this
        // function has returned and its row data is out of scope.
        rowW->setOnTap([onOpen, name, id] {
            if (onOpen) onOpen(name, id);
        });
        lay->addWidget(rowW);
    }
    DsCard* c = plainCard(inner, 0);
    c->setObjectName(QStringLiteral("reportsTop"));
    return c;
}

} // namespace report_views

/*
 * Computes how far sales have come towards a goal or plan and shows it as bars, texts and a prompt
 * card. The helpers in the goal namespace limit odd input such as NaN or an unbounded width, so
 * that the painting code gets usable numbers. Animated widgets keep loops that only request
 * repaints; paintEvent then samples the matching motion at the loop's time, so a loop's period and
 * the sampled motion must come from the same spec. The plan strip reuses the track widget, while
 * the hero line paints its own bar and texts.
 */
#include "ui/goal.h"

#include "core/format.h"
#include "core/i18n.h"
#include "ui/anim/anim.h"
#include "ui/anim/motions.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/frames.h"
#include "ui/text_runs.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace goal {

// Rounds to the nearest whole per cent and stops at 100, so sales of 150 against a goal of 100
// still give 100. Negative sales give a negative result. The negated test also catches a NaN goal,
// which a plain goal <= 0 would let through.
int goalPercent(double goal, double sales) {
    if (!(goal > 0)) return 0;
    // Sales × 100 first: 995 000 of 1 000 000 is exactly 99.5 that way, where
    // the ratio first would land just below it and round down.
    const double pct = std::floor(sales * 100.0 / goal + 0.5);
    // Reached when the sales are NaN or infinite or the product overflows: positive sales then
    // count as 100, NaN and negative ones as 0.
    if (!std::isfinite(pct)) return sales > 0 ? 100 : 0;
    // Clamping comes before the cast because converting a double outside the range of int is
    // undefined.
    return int(std::clamp(pct, -1e9, 100.0));
}

// QWIDGETSIZE_MAX is Qt's value for an unlimited size, so such a width is replaced by 200, the
// width that sizeHint() asks for. Negative widths become 0.
double trackWidth(double offered) {
    if (!std::isfinite(offered) || offered >= QWIDGETSIZE_MAX) return 200;
    return std::max(0.0, offered);
}

// The lower limit of 2 per cent keeps a sliver visible at zero: 4 pixels on a track of 200. NaN is
// replaced first, as std::clamp would hand it back unchanged.
double fillFraction(double percent) {
    if (std::isnan(percent)) percent = 0;
    return std::clamp(percent, 2.0, 100.0) / 100.0;
}

// Left edge of a marker 3 pixels wide whose middle sits on the pace point, kept inside the track.
// At width 200 a pace of 50 gives 98.5, 0 gives 0 and 100 gives 197. The early return for narrow
// tracks keeps the upper limit width - 3 positive, since std::clamp needs its limits in order.
double paceLeft(double pace, double width) {
    if (width < 4) return 0;
    if (std::isnan(pace)) pace = 0;
    return std::clamp(std::clamp(pace, 0.0, 100.0) / 100.0 * width - 1.5, 0.0, width - 3);
}

} // namespace goal

// ---- the track ------------------------------------------------------------

GoalTrack::GoalTrack(Opts o, QWidget* parent) : QWidget(parent), o_(std::move(o)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The 6 extra pixels leave 3 above and 3 below the bar, where the pace marker sticks out. A
    // bar of height 8 makes a widget of 14.
    setFixedHeight(int(std::ceil(o_.height + 6)));
    // Clicks go through to the widget underneath, so a track does not block a tappable parent.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto repaint = [this](double) { update(); };
    const KfSpec& fill = o_.growth ? *o_.growth : motions::trackReveal();
    // This loop is created unconditionally and paintEvent uses it without a check; the three below
    // exist only when their option is set, and paintEvent tests them first.
    fill_ = new anim::Loop(this, fill.period, repaint, o_.animate);
    if (o_.shimmer) shimmer_ = new anim::Loop(this, motions::axRun().period, repaint, o_.animate);
    // The outer run shows whether or not the other motions are on.
    if (o_.outerRun) run_ = new anim::Loop(this, motions::aRun().period, repaint, true);
    if (o_.pace && o_.pulse) paceLoop_ = new anim::Loop(this, motions::kpiPace().period, repaint, o_.animate);
}

QSize GoalTrack::sizeHint() const { return QSize(200, int(std::ceil(o_.height + 6))); }
QSize GoalTrack::minimumSizeHint() const { return QSize(8, int(std::ceil(o_.height + 6))); }

// Centred vertically, so its top matches the marker's overhang: with height 5 the widget is 11
// high and the bar starts at 3.
QRectF GoalTrack::barRect() const {
    const double w = goal::trackWidth(width());
    return QRectF(0, (height() - o_.height) / 2.0, w, o_.height);
}

// The fill at rest, once it has grown fully; paintEvent narrows it by the growth motion.
QRectF GoalTrack::fillRect() const {
    QRectF r = barRect();
    r.setWidth(r.width() * goal::fillFraction(o_.percent));
    return r;
}

std::optional<QRectF> GoalTrack::paceRect() const {
    if (!o_.pace) return std::nullopt;
    return QRectF(goal::paceLeft(*o_.pace, barRect().width()), 0, 3, o_.height + 6);
}

// The colour follows the caller's reached flag, not the percentage, so a track at 100 per cent
// keeps the accent colour until the flag is set.
QColor GoalTrack::fillColor() const {
    const AppTokens& t = tk(this);
    return o_.reached ? t.ok : t.accent;
}

void GoalTrack::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF bar = barRect();
    const double r = o_.height / 2;
    p.setBrush(t.surface2);
    p.drawRoundedRect(bar, r, r);

    QRectF fill = fillRect();
    const KfSpec& spec = o_.growth ? *o_.growth : motions::trackReveal();
    const KfFrame f = spec.at(fill_->t());
    // A growth spec passed in drives the width through scaleX, the default reveal through draw.
    // The clamp on the next line stops a motion that overshoots from pushing the fill past its
    // final width.
    const double k = o_.growth ? f.scaleX : f.draw;
    fill.setWidth(fill.width() * std::clamp(k, 0.0, 1.0));
    if (fill.width() > 0.5) {
        QPainterPath shape;
        // The horizontal radius is held to half the fill's width: at 2 per cent of 200 the fill is
        // 4 wide, so the radius is 2 instead of 4.
        shape.addRoundedRect(fill, std::min(r, fill.width() / 2), r);
        p.setBrush(fillColor());
        p.drawPath(shape);
        p.save();
        p.setClipPath(shape);
        if (shimmer_) {
            const double bw = fill.width() * 0.4;
            // fx counts in widths of the band. With a fill of 100 the band is 40 wide, so fx 0
            // starts at the left edge and fx 2.5 lies just past the right one.
            const double x = fill.left() + motions::axRun().at(shimmer_->t()).fx * bw;
            QLinearGradient g(x, 0, x + bw, 0);
            g.setColorAt(0, QColor(255, 255, 255, 0));
            g.setColorAt(0.5, QColor(255, 255, 255, int(255 * 0.45)));
            g.setColorAt(1, QColor(255, 255, 255, 0));
            p.fillRect(QRectF(x, fill.top(), bw, fill.height()), g);
        }
        if (run_) {
            // The run's -40 .. 360 travel spread over this fill.
            const double tx = motions::aRun().at(run_->t()).tx;
            // Starts with the 36-pixel band wholly left of the fill and ends with it wholly to the
            // right. For a fill of 100, tx -40 gives -36, tx 160 gives 32 (the band is centred)
            // and tx 360 gives 100.
            const double x = fill.left() + (tx + 40) / 400.0 * (fill.width() + 36) - 36;
            QLinearGradient g(x, 0, x + 36, 0);
            g.setColorAt(0, QColor(255, 255, 255, 0));
            g.setColorAt(0.5, QColor(255, 255, 255, int(255 * 0.45)));
            g.setColorAt(1, QColor(255, 255, 255, 0));
            p.fillRect(QRectF(x, fill.top(), 36, fill.height()), g);
        }
        // Drops the clip before the marker is drawn, as the marker reaches above and below the bar
        // and may lie beyond the fill.
        p.restore();
    }
    if (const auto pace = paceRect()) {
        p.setOpacity(paceLoop_ ? motions::kpiPace().at(paceLoop_->t()).opacity : 1.0);
        p.setBrush(t.text);
        p.drawRoundedRect(*pace, 2, 2);
    }
}

PlanTrack::PlanTrack(double percent, bool reached, std::optional<double> pace, std::optional<KfSpec> growth,
                     bool shimmer, bool pulse, bool animate, QWidget* parent)
    : GoalTrack(Opts{.percent = percent,
                     .reached = reached,
                     .height = 8,
                     .pace = pace,
                     .growth = std::move(growth),
                     .shimmer = shimmer,
                     .pulse = pulse,
                     .animate = animate,
                     .outerRun = false},
                parent) {}

// ---- the employee's plan strip ---------------------------------------------

MyPlanStrip::MyPlanStrip(const std::optional<MyKpi>& kpi, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("myPlanStrip"));
    const auto plan = kpi ? kpi->plan() : std::nullopt;
    // Everything else in the strip depends on this. When it is false the strip takes no height and
    // creates no children, and text() and carriedText() answer with empty strings.
    shown_ = kpi && kpi->employee() && plan && plan->planAmount() > 0;
    if (!shown_) {
        setFixedHeight(0);
        return;
    }
    // The text and trophy colours are taken from the tokens here, once; the track reads them again
    // at each paint.
    const AppTokens& t = tk(this);
    const double planAmount = plan->planAmount();
    const double base = kpi->bonusBase().value_or(kpi->netRevenue());
    // Compares amounts, not the rounded or missing percentage. The base is the bonus base when
    // there is one, else the net revenue, whereas the unfinished text below prints the net
    // revenue.
    done_ = base >= planAmount;
    const double pct = kpi->planPct().value_or(0);

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::hair);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Only the bar is limited to 0..100; the text prints the percentage as it came.
    track_ = new GoalTrack({.percent = std::clamp(pct, 0.0, 100.0), .reached = done_, .height = 5, .animate = true}, this);
    track_->setObjectName(QStringLiteral("myPlanTrack"));
    // Keeps some of the bar visible beside a long text. The track has the stretch and the text has
    // none, so spare width goes to the track.
    track_->setMinimumWidth(60);
    row->addWidget(track_, 1);
    row->addSpacing(theme::space::md);
    const QFont plain = DsType::font(12.5, 500), bold = DsType::font(12.5, 700, true), strong = DsType::font(12.5, 600);
    QList<TextRun> runs;
    if (done_) {
        auto* trophy = new DsIcon(QStringLiteral("emoji_events"), 15, this);
        trophy->setColor(t.okStrong);
        row->addWidget(trophy);
        row->addSpacing(theme::space::xxs);
        const double bonus = kpi->bonus() ? kpi->bonus()->total() : 0;
        const QString s = bonus > 0 ? i18n::t(QStringLiteral("kpiMyPlanDone"), {{QStringLiteral("sum"), i18n::fmtShort(bonus)}})
                                    : i18n::t(QStringLiteral("kpiPlanReached"));
        runs << TextRun{s, strong, t.okStrong};
    } else {
        runs << TextRun{i18n::t(QStringLiteral("kpiMyPlan")) + QStringLiteral(": "), plain, t.muted}
             << TextRun{i18n::fmtShort(kpi->netRevenue()), bold, t.text}
             << TextRun{QStringLiteral(" / ") + i18n::fmtShort(planAmount) + QStringLiteral(" · ") + format::numText(pct) +
                            QLatin1Char('%'),
                        plain, t.muted};
    }
    text_ = new TextRuns(runs, this);
    text_->setObjectName(QStringLiteral("myPlanText"));
    text_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    row->addWidget(text_, 0);
    col->addLayout(row);
    // Rounded to whole units before the test, so a shortfall of 0.4 adds no line and 0.5 counts as
    // 1.
    const double s = std::floor(kpi->carriedShortfall() + 0.5);
    if (s > 0) {
        carried_ = new TextRuns({TextRun{i18n::t(QStringLiteral("kpiCarriedShortfall"), {{QStringLiteral("sum"), i18n::fmtShort(s)}}),
                                         DsType::font(11.5, 600), t.badStrong}},
                                this);
        carried_->setObjectName(QStringLiteral("myPlanCarried"));
        carried_->setAlignment(Qt::AlignRight);
        col->addWidget(carried_);
    }
}

QString MyPlanStrip::text() const { return text_ ? text_->text() : QString(); }
QString MyPlanStrip::carriedText() const { return carried_ ? carried_->text() : QString(); }

// ---- the hero's goal line -------------------------------------------------

namespace {
constexpr double kLineText = 20;  // the first row's height
constexpr double kLineGap = 8;
constexpr double kLineBar = 8;
} // namespace

GoalHeroLine::GoalHeroLine(double sales, double goal, std::function<void()> onTap, QWidget* parent)
    : DsTappable(parent), sales_(sales), goal_(goal) {
    if (!shown()) {
        setFixedHeight(0);
        return;
    }
    // goalPercent takes the goal first, the reverse of this constructor's order; both are doubles,
    // so the compiler would not notice a swap.
    pct_ = goal::goalPercent(goal_, sales_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(kLineText + kLineGap + kLineBar + 2));
    // The tour finds it by this name (the screen that shows it registers it).
    setObjectName(QStringLiteral("home-goal"));
    if (onTap) setOnTap(std::move(onTap));
    shine_ = new anim::Loop(this, motions::aRun().period, [this](double) { update(); }, true);
}

// pct_ stops at 100, so the size of an excess shows only in rightText().
QString GoalHeroLine::leftText() const {
    if (!shown()) return {};
    const QString pct = format::numText(pct_) + QLatin1Char('%');
    return reached() ? i18n::t(QStringLiteral("goalReached")) + QStringLiteral(" · ") + pct
                     : i18n::t(QStringLiteral("goalToday")) + QLatin1Char(' ') + pct;
}

QString GoalHeroLine::rightText() const {
    if (!shown()) return {};
    if (reached()) return i18n::t(QStringLiteral("goalOver")) + QStringLiteral(": ") + i18n::fmtShort(sales_ - goal_);
    return i18n::t(QStringLiteral("goalLeft")) + QLatin1Char(' ') + i18n::group(std::max(0.0, goal_ - sales_));
}

QRectF GoalHeroLine::barRect() const { return QRectF(0, kLineText + kLineGap, width(), kLineBar); }

// Same minimum of 2 per cent as the track's: at width 300 a percentage of 0, or a negative one,
// still fills 6 pixels.
QRectF GoalHeroLine::fillRect() const {
    QRectF r = barRect();
    r.setWidth(r.width() * std::clamp(std::max<double>(pct_, 2), 0.0, 100.0) / 100.0);
    return r;
}

QSize GoalHeroLine::sizeHint() const { return QSize(240, shown() ? int(kLineText + kLineGap + kLineBar + 2) : 0); }

void GoalHeroLine::paintEvent(QPaintEvent*) {
    if (!shown()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Both texts take a smaller size before the left one is cut: the per cent is the point of the line.
    const QString left = leftText(), right = rightText();
    double ls = 14, rs = 13;
    auto widthOf = [](const QString& text, double size, int weight, bool tab) {
        return QFontMetricsF(DsType::font(size, weight, tab)).horizontalAdvance(text);
    };
    // Tries at most three smaller pairs, 13/12, 12/11 and 11/11, and stops at the first that fits
    // with a gap of 10. Measuring uses the same weights as the drawing below, or the fit would be
    // wrong.
    while (ls > 11 && widthOf(left, ls, 600, false) + widthOf(right, rs, 600, true) + 10 > width()) {
        ls -= 1;
        rs = std::max(11.0, rs - 1);
    }
    const QFont rf = DsType::font(rs, 600, true);
    const double rw = QFontMetricsF(rf).horizontalAdvance(right);
    const QFont lf = DsType::font(ls, 600);
    const QFontMetricsF lm(lf);
    const double base = kLineText - 5;
    p.setFont(lf);
    p.setPen(Qt::white);
    // The right text is drawn whole; the left gets what remains after it and the gap, and is
    // elided there. The limit of 0 covers a widget narrower than the right text.
    p.drawText(QPointF(0, base), lm.elidedText(left, Qt::ElideRight, std::max(0.0, width() - rw - 10)));
    p.setFont(rf);
    p.setPen(QColor(255, 255, 255, int(255 * 0.78)));
    p.drawText(QPointF(width() - rw, base), right);

    p.setPen(Qt::NoPen);
    const QRectF bar = barRect();
    p.setBrush(QColor(0, 0, 0, int(255 * 0.28)));
    p.drawRoundedRect(bar, 4, 4);
    const QRectF fill = fillRect();
    // The glow: soft white layers around the fill.
    for (int i = 3; i >= 1; --i) {
        // Drawn from the widest layer, 4.5 pixels out, to the narrowest at 1.5. They overlap, so
        // the faint white adds up towards the fill, which is painted on top.
        p.setBrush(QColor(255, 255, 255, 18));
        p.drawRoundedRect(fill.adjusted(-i * 1.5, -i * 1.5, i * 1.5, i * 1.5), 4 + i * 1.5, 4 + i * 1.5);
    }
    QLinearGradient g(fill.topLeft(), fill.topRight());
    g.setColorAt(0, QColor(255, 255, 255, int(255 * 0.65)));
    g.setColorAt(1, QColor(255, 255, 255));
    QPainterPath shape;
    shape.addRoundedRect(fill, std::min(4.0, fill.width() / 2), 4);
    p.setBrush(g);
    p.drawPath(shape);
    if (shine_) {
        const double tx = motions::aRun().at(shine_->t()).tx;
        // The same sweep as the track's outer run with a band of 40: it begins 40 pixels left of
        // the fill and ends at its right edge.
        const double x = fill.left() + (tx + 40) / 400.0 * (fill.width() + 40) - 40;
        QLinearGradient s(x, 0, x + 40, 0);
        s.setColorAt(0, QColor(120, 170, 255, 0));
        s.setColorAt(0.5, QColor(120, 170, 255, 150));
        s.setColorAt(1, QColor(120, 170, 255, 0));
        // The clip needs no restore because the shine is the last thing painted.
        p.setClipPath(shape);
        p.fillRect(QRectF(x, fill.top(), 40, fill.height()), s);
    }
}

// ---- the goal prompt ------------------------------------------------------

GoalBar::GoalBar(std::function<void()> onTap, QWidget* parent) : DsCard(nullptr, parent) {
    setObjectName(QStringLiteral("goalBar"));
    const AppTokens& t = tk(this);
    setRadius(20);
    setPadding(QMargins(theme::space::base, theme::space::md, theme::space::base, theme::space::md));
    setShadow(true);
    auto* inner = new QWidget;
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme::space::base);
    // The tile asks for the tokens whenever it paints, unlike the prompt text and the chevron,
    // whose colours are set once here.
    auto* tile = new PaintedBox([this](QPainter& p, const QRectF& r) {
        const AppTokens& tt = tk(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tt.accentSoft);
        p.drawRoundedRect(r, 14, 14);
        ds::paintIcon(p, r, QStringLiteral("flag"), tt.accentStrong, 22);
    });
    tile->setFixedSize(44, 44);
    row->addWidget(tile);
    auto* text = new DsElidedText(i18n::t(QStringLiteral("goalSetPrompt")),
                                  DsType::text(16, {.color = t.accentStrong, .weight = 600}));
    text->setMaxLines(2);
    // The stretch gives the prompt all spare width and so keeps the chevron at the right edge.
    row->addWidget(text, 1);
    auto* chevron = new DsIcon(QStringLiteral("chevron_right"), 22);
    chevron->setColor(t.muted);
    row->addWidget(chevron);
    setChild(inner);
    setObjectName(QStringLiteral("home-goal"));
    if (onTap) setOnTap(std::move(onTap));
}

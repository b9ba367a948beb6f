/*
 * Turns a Dashboard answer into the pieces the home screen is made of. Plain functions first
 * choose the texts, box contents, bar heights and curve points; the widgets below them are built
 * from those results and paint them. HeroCard stacks the counting figure, the week's curve, the
 * stat boxes and the goal line, and WeekCard sets the bars under their total. When sales are not
 * visible, the figures give way to a mask, a fixed pattern or nothing before a widget is made.
 * FlowSpark and WeekBars read their animation position while painting, so their loops do no more
 * than ask for a repaint.
 */
#include "screens/dashboard/dashboard_views.h"

#include "core/format.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/perms.h"
#include "core/uz_calendar.h"
#include "ui/anim/anim.h"
#include "ui/anim/decor_paint.h"
#include "ui/anim/kf_decor.h"
#include "ui/anim/motions.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/frames.h"
#include "ui/goal.h"
#include "ui/text_runs.h"
#include "ui/text_fit.h"
#include "shell/tour_keys.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QShowEvent>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;

namespace {

QString t(const char* key) { return i18n::t(QString::fromLatin1(key)); }
QString tx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }
const QString kMasked = QStringLiteral("****");

// Moves each channel the share k of its way to white: with k 0.35 a channel of 0.4 becomes 0.4 +
// 0.6 × 0.35 = 0.61. The result is opaque whatever the alpha of c.
QColor towardWhite(const QColor& c, double k) {
    return QColor::fromRgbF(c.redF() + (1 - c.redF()) * k, c.greenF() + (1 - c.greenF()) * k,
                            c.blueF() + (1 - c.blueF()) * k);
}

QFont fontOf(const DsTextStyle& s) {
    QFont f = s.font;
    return f;
}

// The part of a polyline between two lengths along it.
QPainterPath subPath(const QList<QPointF>& pts, double from, double to) {
    // Walks the segments while at holds the length covered so far, and cuts each one that overlaps
    // the span. For the points (0,0), (10,0), (10,10) and the span 5 to 12, the first segment is
    // used from 0.5 to 1 and the second from 0 to 0.2, which gives the path (5,0), (10,0), (10,2).
    QPainterPath out;
    double at = 0;
    bool started = false;
    for (int i = 1; i < pts.size(); ++i) {
        const QPointF a = pts[i - 1], b = pts[i];
        const double len = std::hypot(b.x() - a.x(), b.y() - a.y());
        const double s0 = at, s1 = at + len;
        at = s1;
        // Also drops segments of no length, as when two points coincide, before the divisions by
        // len.
        if (s1 <= from || len <= 0) continue;
        if (s0 >= to) break;
        const double u0 = std::max(0.0, (from - s0) / len), u1 = std::min(1.0, (to - s0) / len);
        const QPointF p0 = a + (b - a) * u0, p1 = a + (b - a) * u1;
        if (!started) {
            out.moveTo(p0);
            started = true;
        }
        out.lineTo(p1);
    }
    return out;
}

double polyLength(const QList<QPointF>& pts) {
    double l = 0;
    for (int i = 1; i < pts.size(); ++i) l += std::hypot(pts[i].x() - pts[i - 1].x(), pts[i].y() - pts[i - 1].y());
    return l;
}

} // namespace

namespace dashboard_screen {

bool wideLayout(int width) { return width >= kWideFrom; }
bool stackedLayout(int width) { return wideLayout(width) && width < kStackedBelow; }

QMargins listPadding(int width) { return wideLayout(width) ? QMargins(28, 20, 28, 24) : QMargins(16, 6, 16, 110); }

// Cuts at the last space only if no digit follows it, so digit groups stay together: "12,5 mln"
// gives "12,5" and "mln", while "1 250 000" comes back whole with an empty unit. A space at
// position 0 does not count, since the figure would be empty.
FigureParts splitUnit(const QString& text) {
    const int space = int(text.lastIndexOf(QLatin1Char(' ')));
    if (space >= 1) {
        const QString unit = text.mid(space + 1);
        static const QRegularExpression digit(QStringLiteral("[0-9]"));
        if (!unit.isEmpty() && !unit.contains(digit)) return {text.left(space), unit};
    }
    return {text, {}};
}

TextRuns* numUnit(const QString& text, const DsTextStyle& style, QWidget* parent) {
    const FigureParts parts = splitUnit(text);
    const QColor color = style.color.value_or(QColor(Qt::white));
    QList<TextRun> runs{TextRun{parts.figure, fontOf(style), color}};
    if (!parts.unit.isEmpty()) {
        // A style without a size counts as 18, which makes the unit about 14.
        const qreal size = style.size > 0 ? style.size : 18;
        // splitUnit dropped the space between figure and unit, so it is put back here, in the
        // smaller font.
        runs << TextRun{QLatin1Char(' ') + parts.unit, DsType::font(size * 0.78, 700), color};
    }
    auto* v = new TextRuns(runs, parent);
    return v;
}

QString paysLine(double cash, double card, double debt) {
    // The largest of the three amounts picks one unit for all of them, written once at the end.
    // Cash 1 500 000, card 250 000 and debt 0 are divided by a million and read 1,5, 0,25 and 0,
    // followed by mln. Below 1 000 there is no unit and no decimals.
    const double m = std::max({cash, card, debt});
    double div = 1;
    QString unit;
    if (m >= 1'000'000) {
        div = 1'000'000;
        unit = QStringLiteral("mln");
    } else if (m >= 1'000) {
        div = 1'000;
        unit = tx("ming", "тыс");
    }
    auto part = [div](double v) {
        QString s = QString::number(v / div, 'f', div == 1 ? 0 : 2);
        // Zeros are cut only behind a decimal point: 1.50 becomes 1.5 and 10.00 becomes 10, but a
        // plain 500 must not shrink to 5.
        if (s.contains(QLatin1Char('.'))) {
            static const QRegularExpression zeros(QStringLiteral("\\.?0+$"));
            s.remove(zeros);
        }
        // A small negative amount rounds to -0.00, which the cut above leaves as -0.
        if (s == QStringLiteral("-0")) s = QStringLiteral("0");
        return s.replace(QLatin1Char('.'), QLatin1Char(','));
    };
    QString line = tx("Naqd", "Нал") + QLatin1Char(' ') + part(cash) + QStringLiteral(" · ") + tx("Karta", "Карта") +
                   QLatin1Char(' ') + part(card) + QStringLiteral(" · ") + tx("Qarz", "Долг") + QLatin1Char(' ') +
                   part(debt);
    if (!unit.isEmpty()) line += QLatin1Char(' ') + unit;
    return line;
}

// A revenue that does not read as a number, or is infinite or NaN, counts as 0, so that one such
// day cannot spread through the week's sum, the highest bar or the curve.
double dayRevenue(const JsonView& day) {
    const auto v = json::asNum(day["revenue"]);
    if (!v) return 0;
    const double d = v->get<double>();
    return std::isfinite(d) ? d : 0;
}

QList<QPointF> sparkPoints(const QList<double>& values) {
    QList<QPointF> out;
    const int n = int(values.size());
    if (n < 2) return out;
    double lo = *std::min_element(values.begin(), values.end());
    double hi = *std::max_element(values.begin(), values.end());
    // A spread below 1 is widened to 1, which keeps the division below away from zero. A week of
    // equal values then lies flat along the lower edge.
    if (hi - lo < 1) hi = lo + 1;
    const double s = kSparkScale;
    // Before scaling, x runs from 2 to 94 and y from 34 for the lowest value up to 5 for the
    // highest, as y grows downwards. The values 10, 30, 20 give (2, 34), (48, 5) and (94, 19.5).
    for (int i = 0; i < n; ++i) {
        const double x = (2 + 92.0 * i / (n - 1)) * s;
        const double y = (5 + 29 * (1 - (values[i] - lo) / (hi - lo))) * s;
        out << QPointF(x, y);
    }
    return out;
}

// Returns the dashes as from-to lengths along the line, 4 long in every 10, times the scale. At a
// scale of 1, length 25 and phase 3 start the dashes at -3, 7 and 17, and the spans are 0 to 1, 7
// to 11 and 17 to 21. A growing phase moves the dashes towards the line's start.
QList<QPair<double, double>> dashSpans(double length, double phase) {
    const double s = kSparkScale, period = 10 * s, dash = 4 * s;
    QList<QPair<double, double>> out;
    // Written as a negation so that a NaN length ends here too.
    if (!(length > 0) || !std::isfinite(phase)) return out;
    double b = std::fmod(phase * s, period);
    // fmod keeps the sign of the phase. Adding a period brings b into 0 to period, so the first
    // dash starts at or before the line's start and no gap opens there: phase -3 becomes 7.
    if (b < 0) b += period;
    for (double start = -b; start < length; start += period) {
        const double from = std::max(start, 0.0), to = std::min(start + dash, length);
        // A dash that ends before the line begins would give a reversed span and is left out.
        if (to > from) out << qMakePair(from, to);
    }
    return out;
}

// The profit box needs the reports permission, the count box is there for everyone, and the last
// place goes to either debt or expenses. Expenses take it only with the permission, visible sales
// and a sum above 0 today.
QList<HeroBox> heroBoxes(const Dashboard& d, bool canReports) {
    const bool hidden = !d.salesVisible();
    const DashboardToday today = d.today();
    QList<HeroBox> out;
    if (canReports) {
        const QString label = today.expenses() > 0 ? t("netProfit") : t("profit");
        // An answer without "net_profit" falls back to the plain profit.
        const QString fig = hidden ? kMasked : i18n::fmtShort(today.has("net_profit") ? today.netProfit() : today.profit());
        out << HeroBox{QStringLiteral("profit"), label, fig, BoxTint::ok};
    }
    out << HeroBox{QStringLiteral("count"), t("salesCount"), hidden ? kMasked : QString::number(today.count()),
                   BoxTint::white};
    // The masked case is tested first, so with hidden sales the last box is the debt one whatever
    // today's expenses are.
    if (hidden)
        out << HeroBox{QStringLiteral("debt"), t("payDebt"), kMasked, BoxTint::warn};
    else if (canReports && today.expenses() > 0)
        out << HeroBox{QStringLiteral("expenses"), t("expenses"), QStringLiteral("−") + i18n::fmtShort(today.expenses()),
                       BoxTint::white};
    else
        out << HeroBox{QStringLiteral("debt"), t("payDebt"), i18n::fmtShort(today.debt()), BoxTint::warn};
    return out;
}

double weekSum(const Dashboard& d) {
    double sum = 0;
    for (const JsonView& day : d.week()) sum += dayRevenue(day);
    return sum;
}

// Has three outcomes: the mask for hidden sales, a short figure for a positive sum, and an empty
// text otherwise, for which WeekCard adds no total at all.
QString weekTotalText(const Dashboard& d) {
    if (!d.salesVisible()) return kMasked;
    const double sum = weekSum(d);
    return sum > 0 ? i18n::fmtShort(sum) : QString();
}

QList<WeekBar> weekBars(const Dashboard& d, const QString& today) {
    // With hidden sales the heights come from this row by position, so the shape of the chart says
    // nothing about the revenue.
    static const double kPattern[] = {40, 55, 35, 60, 45, 50, 38};
    const bool hidden = !d.salesVisible();
    const QList<JsonView> week = d.week();
    // Starting from 1 keeps the division by max defined for a week without sales.
    double max = 1;
    for (const JsonView& day : week) max = std::max(max, dayRevenue(day));
    QList<WeekBar> out;
    for (int i = 0; i < week.size(); ++i) {
        const double r = dayRevenue(week[i]);
        double pct;
        if (hidden)
            pct = kPattern[i % 7];
        else if (r > 0)
            pct = std::clamp(std::round(r / max * 100), 8.0, 100.0);
        else
            pct = 5;
        const QString day = week[i].s("day");
        // Hidden sales mark no day as today. Otherwise the day has to parse as a date and equal
        // the given text once trimmed.
        const bool isToday = !hidden && uz_calendar::parseDay(day) && day.trimmed() == today;
        out << WeekBar{pct / 100.0, isToday, uz_calendar::weekdayLetters(day)};
    }
    return out;
}

QWidget* group(const QList<QWidget*>& rows) {
    auto* inner = new QWidget;
    auto* col = ds::column(inner, 0);
    for (int i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            // The line leaves the first 68 pixels of the row free, and the max keeps its width
            // from going negative in a narrower row. The first row gets no line above it.
            auto* line = new PaintedBox([inner](QPainter& p, const QRectF& r) {
                p.fillRect(QRectF(68, 0, std::max(0.0, r.width() - 68), 1), tk(inner).line);
            });
            line->setFixedHeight(1);
            col->addWidget(line);
        }
        col->addWidget(rows[i]);
    }
    auto* card = new DsCard(inner);
    card->setRadius(24);
    card->setPadding(0);
    card->setShadow(true);
    return card;
}

QWidget* money(const QString& text, const QColor& color) {
    auto* l = new DsElidedText(text, DsType::text(16, {.color = color, .weight = 700}).withTabularFigures());
    l->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return l;
}

QWidget* tile(const QString& icon, const QString& tone, QWidget* iconOverride, std::function<QWidget*(QWidget*)> wrapIcon) {
    auto* box = new QWidget;
    box->setFixedSize(44, 44);
    auto* paintBox = new PaintedBox([box, tone](QPainter& p, const QRectF& r) {
        const ToneColors c = tk(box).tone(tone);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(c.soft);
        p.setPen(QPen(theme::withOpacity(c.strong, 0.28), 1));
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::xxl, theme::radius::xxl);
    }, box);
    // The painted ground is not in the layout, so it is placed by hand. Being created before the
    // icon joins the box, it lies beneath it.
    paintBox->setGeometry(0, 0, 44, 44);
    auto* lay = new QVBoxLayout(box);
    lay->setContentsMargins(0, 0, 0, 0);
    QWidget* iconView = iconOverride;
    if (!iconView) {
        auto* i = new DsIcon(icon, 22);
        i->setColor(tk(box).tone(tone).strong);
        iconView = i;
    }
    // The wrapper receives whichever icon was chosen, an override included, and what it returns
    // goes into the box.
    if (wrapIcon) iconView = wrapIcon(iconView);
    lay->addWidget(iconView, 0, Qt::AlignCenter);
    return box;
}

QString initialOf(const QString& name) {
    const QString n = name.trimmed();
    if (n.isEmpty()) return {};
    // Cuts at the first grapheme boundary instead of the first QChar, so a letter with a combining
    // mark or a character stored as a surrogate pair stays whole. If no boundary is found, one
    // unit is taken.
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, n);
    const qsizetype end = f.toNextBoundary();
    return n.left(end > 0 ? end : 1).toUpper();
}

QWidget* employeeCard(const std::optional<QString>& name) {
    // A missing name and a blank one are treated alike: the circle shows the person icon in place
    // of an initial, and the label falls back to the employee mode text.
    const QString n = name.value_or(QString()).trimmed();
    auto* inner = new QWidget;
    auto* row = ds::rowOf(inner, theme::space::base);
    auto* avatar = new PaintedBox([inner, n](QPainter& p, const QRectF& r) {
        const AppTokens& c = tk(inner);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(c.accentSoft);
        p.drawEllipse(r);
        if (n.isEmpty()) {
            ds::paintIcon(p, r, QStringLiteral("person"), c.accentStrong, 22);
        } else {
            p.setFont(DsType::font(18, 700));
            p.setPen(c.accentStrong);
            p.drawText(r, Qt::AlignCenter, initialOf(n));
        }
    });
    avatar->setFixedSize(44, 44);
    row->addWidget(avatar);
    auto* label = new DsElidedText(n.isEmpty() ? t("employeeMode") : n,
                                   DsType::text(16, {.color = tk(inner).text, .weight = 700}));
    label->setObjectName(QStringLiteral("homeRoleName"));
    label->setMaxLines(2);
    row->addWidget(label, 1);
    auto* dot = new PaintedBox([inner](QPainter& p, const QRectF& r) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tk(inner).accent);
        p.drawEllipse(r);
    });
    dot->setFixedSize(7, 7);
    markStaticPicture(dot);
    auto* pulse = new Kf(motions::n9Pulse(), dot, {}, inner);
    row->addWidget(pulse, 0, Qt::AlignVCenter);
    row->addWidget(new DsBadge(t("employeeMode"), QStringLiteral("accent"), std::nullopt, 26), 0, Qt::AlignVCenter);
    auto* card = new DsCard(inner);
    card->setRadius(20);
    card->setPadding(QMargins(12, 10, 12, 10));
    card->setShadow(true);
    TourTarget::attach(card, QStringLiteral("home-role"));
    return card;
}

} // namespace dashboard_screen

using namespace dashboard_screen;

// ---- the list row -----------------------------------------------------------

DashRow::DashRow(Fields f, QWidget* parent) : DsTappable(parent) {
    const AppTokens& c = tk(this);
    setMinimumHeight(64);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(theme::space::base, theme::space::md, theme::space::base, theme::space::md);
    row->setSpacing(0);
    if (f.leading) {
        row->addWidget(f.leading, 0, Qt::AlignVCenter);
        row->addSpacing(theme::space::base);
    }
    auto* col = new QVBoxLayout;
    col->setSpacing(0);
    col->setContentsMargins(0, 0, 0, 0);
    // A ready widget wins over the plain text, here and for the subtitle. With neither a subtitle
    // widget nor a text, the gap above it is left out as well.
    if (f.titleWidget)
        col->addWidget(f.titleWidget);
    else
        col->addWidget(new DsElidedText(f.title, DsType::text(16, {.color = c.text, .weight = 700})));
    if (f.subtitleWidget || !f.subtitle.isEmpty()) {
        col->addSpacing(theme::space::hair);
        if (f.subtitleWidget)
            col->addWidget(f.subtitleWidget);
        else
            col->addWidget(new DsElidedText(f.subtitle, DsType::text(13, {.color = c.muted})));
    }
    row->addLayout(col, 1);
    if (f.trailing) {
        row->addSpacing(theme::space::sm);
        row->addWidget(f.trailing, 0, Qt::AlignVCenter);
    }
    // The chevron and the tap handler come together, so a row without an action does not look as
    // if it could be opened.
    if (f.onTap) {
        row->addSpacing(theme::space::hair);
        auto* chevron = new DsIcon(QStringLiteral("chevron_right"), 20);
        chevron->setColor(c.muted);
        row->addWidget(chevron, 0, Qt::AlignVCenter);
        setOnTap(std::move(f.onTap));
    }
}

// ---- the sparkline -----------------------------------------------------------

FlowSpark::FlowSpark(QList<double> values, QWidget* parent) : QWidget(parent), points_(sparkPoints(values)) {
    setFixedSize(int(kSparkW), int(kSparkH));
    // Lets a tap on the curve reach the card underneath, which handles it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    flow_ = new anim::Loop(this, motions::nkFlow().period, [this](double) { update(); });
    blink_ = new anim::Loop(this, motions::nkBlink().period, [this](double) { update(); });
}

double FlowSpark::phase() const { return motions::nkFlow().at(flow_->t()).tx; }

// Draws from its arguments alone, without the loops, so a caller can paint the line at a chosen
// phase.
void FlowSpark::paintFlow(QPainter& p, const QList<QPointF>& pts, double phase) {
    if (pts.size() < 2) return;
    const double s = kSparkScale;
    QPainterPath path(pts.first());
    for (int i = 1; i < pts.size(); ++i) path.lineTo(pts[i]);
    p.setBrush(Qt::NoBrush);
    // The faint unbroken line goes down first and the bright dashes run over it. The round caps
    // add half the pen width at both ends, so a dash of 4 looks 6 long and the gap 4, before
    // scaling.
    p.setPen(QPen(QColor(255, 255, 255, int(255 * 0.25)), 2 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.setPen(QPen(QColor(0xFF8CF5B8), 2 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (const auto& span : dashSpans(polyLength(pts), phase)) p.drawPath(subPath(pts, span.first, span.second));
}

void FlowSpark::paintEvent(QPaintEvent*) {
    if (points_.size() < 2) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintFlow(p, points_, phase());
    const double s = kSparkScale;
    const QPointF last = points_.last();
    p.setPen(Qt::NoPen);
    // The blink changes just the wide halo. The opacity is set back to 1 before the small dot,
    // which stays steady on the latest day.
    p.setOpacity(0.25 * motions::nkBlink().at(blink_->t()).opacity);
    p.setBrush(QColor(0xFF34D399));
    p.drawEllipse(last, 7 * s, 7 * s);
    p.setOpacity(1);
    p.drawEllipse(last, 3 * s, 3 * s);
}

// ---- the hero figure --------------------------------------------------------

HeroFigure::HeroFigure(std::optional<double> value, std::optional<double> from, QWidget* parent)
    : QWidget(parent), value_(value), from_(from.value_or(0)), shown_(from_) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Without a value the figure is the mask, and run_ stays unset. It also stays unset when the
    // count would begin where it ends.
    if (value_) {
        // Already showing this figure: nothing to count.
        if (from && *from == *value_) return;
        run_ = new decor::OneShot(900ms, [this](double p) {
            // Fast at first and slow at the end: at p 0.5 the share covered is 1 - 0.5³ = 0.875,
            // so a count from 0 to 800 000 already stands at 700 000.
            shown_ = from_ + (*value_ - from_) * (1 - std::pow(1 - p, 3));
            update();
        }, this);
        if (still()) shown_ = *value_;
    }
}

bool HeroFigure::still() const {
    // A manual clock (pictures) brings no frames, so the count would rest at 0.
    return anim::reduceMotion(this) || anim::AnimClock::manual();
}

// The text for this moment of the count; finalText gives the one it ends on. Both round to whole
// units, and both return the mask when there is no value.
QString HeroFigure::figureText() const { return value_ ? i18n::group(std::round(shown_)) : kMasked; }
QString HeroFigure::finalText() const { return value_ ? i18n::group(std::round(*value_)) : kMasked; }

QSize HeroFigure::sizeHint() const {
    const QFontMetricsF fm(DsType::big(34).font);
    return QSize(200, int(std::ceil(fm.height())));
}
QSize HeroFigure::minimumSizeHint() const { return QSize(40, sizeHint().height()); }

void HeroFigure::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The count starts with the first show, not in the constructor, so that it is not spent out of
    // sight. started_ keeps a later show, such as a return to the tab, from counting again.
    if (started_ || !run_) return;
    started_ = true;
    if (still()) {
        shown_ = *value_;
        update();
    } else {
        run_->start();
    }
}

void HeroFigure::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont big = DsType::big(34).font;
    QFont cur = DsType::font(16, 700);
    const QString fig = figureText();
    const QString currency = value_ ? t("currency") : QString();
    // The final figure decides the scale, so the count-up does not breathe.
    const double natural = QFontMetricsF(big).horizontalAdvance(finalText()) +
                           (currency.isEmpty() ? 0 : 8 + QFontMetricsF(cur).horizontalAdvance(currency));
    // big and cur go through this call before bm is taken from big, so the baseline and the
    // elision below fit the font that is really drawn.
    const double k = text_fit::shrinkToWidth(big, cur, natural, width());
    const QFontMetricsF bm(big);
    const double base = height() - bm.descent() - 2;
    p.setPen(Qt::white);
    p.setFont(big);
    const QString shown = bm.elidedText(fig, Qt::ElideRight, width());
    p.drawText(QPointF(0, base), shown);
    if (!currency.isEmpty()) {
        p.setFont(cur);
        p.setPen(QColor(255, 255, 255, 220));
        // The currency follows the text as drawn, so it moves along while the count grows. Its gap
        // of 8 shrinks with k, to 4 at 0.5, but never exceeds 8.
        p.drawText(QPointF(bm.horizontalAdvance(shown) + 8 * std::min(1.0, k), base), currency);
    }
}

// ---- the hero ---------------------------------------------------------------

namespace {

QWidget* statBox(const HeroBox& b) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("heroBox-") + b.id);
    auto* bg = new PaintedBox([](QPainter& p, const QRectF& r) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(0, 0, 0, int(255 * 0.28)));
        p.setPen(QPen(QColor(255, 255, 255, int(255 * 0.12)), 1));
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::xxl, theme::radius::xxl);
    }, box);
    // The ground is a sibling of the label and the figure, so it has to stay at the bottom of the
    // stack or it would darken them.
    bg->lower();
    auto* col = ds::column(box, 3, QMargins(12, 10, 12, 10));
    auto* label = new DsElidedText(b.label, DsType::text(12, {.color = QColor(255, 255, 255, 200), .weight = 600}));
    label->setSmallestSize(10);
    label->setMaxLines(2);
    col->addWidget(label);
    const AppTokens& c = tk(box);
    const QColor color = b.tint == BoxTint::ok ? towardWhite(c.ok, 0.35)
                         : b.tint == BoxTint::warn ? towardWhite(c.warn, 0.35)
                                                   : QColor(Qt::white);
    auto* fig = numUnit(b.figure, DsType::text(18, {.color = color, .weight = 800}).withTabularFigures());
    fig->setObjectName(QStringLiteral("heroBoxFigure"));
    fig->setScaleToFit(true);
    col->addWidget(fig);
    ds::fillBehind(bg, box);
    return box;
}

} // namespace

HeroCard::HeroCard(const Dashboard& data, std::function<void()> onReports, std::function<void()> onGoal, QWidget* parent)
    : DsTappable(parent) {
    setObjectName(QStringLiteral("homeHero"));
    setShadowRoom(theme::accentShadowRoom());
    const bool hidden = !data.salesVisible();
    const DashboardToday today = data.today();
    // The handler doubles as the permission: without it there is no report pill, no tap on the
    // card and no profit or expenses box. The answer is kept in a flag because the handler itself
    // is moved away at the end.
    const bool canReports = bool(onReports);

    auto* body = new QWidget;
    auto* col = ds::column(body, 0, QMargins(18, 16, 18, 16));
    auto* top = new QHBoxLayout;
    top->setSpacing(theme::space::sm);
    auto* caption = new DsElidedText(t("todaySales").toUpper(), DsType::mono(QColor(255, 255, 255, 204), 12, 0.16));
    top->addWidget(caption, 1);
    if (canReports) {
        auto* pill = new QWidget;
        pill->setObjectName(QStringLiteral("heroReportPill"));
        pill->setFixedHeight(30);
        auto* pr = ds::rowOf(pill, 2);
        pr->setContentsMargins(theme::space::base, 0, theme::space::xs, 0);
        auto* pbg = new PaintedBox([](QPainter& p, const QRectF& r) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(QColor(255, 255, 255, int(255 * 0.14)));
            p.setPen(QPen(QColor(255, 255, 255, int(255 * 0.2)), 1));
            p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 15, 15);
        }, pill);
        pbg->setGeometry(0, 0, 400, 30);
        auto* pt = new DsElidedText(t("tileReport"), DsType::text(13, {.color = QColor(Qt::white), .weight = 700}));
        pt->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        pt->setFixedWidth(pt->sizeHint().width());
        pr->addWidget(pt);
        auto* chev = new DsIcon(QStringLiteral("chevron_right"), 18);
        chev->setColor(Qt::white);
        pr->addWidget(chev);
        // Adds up the left margin, the text, the gap of 2, the chevron of 18 and the right margin;
        // a text 60 wide gives 98. A change to one of these parts has to be repeated here. The
        // ground gets its final width only now, as it is placed by hand.
        pill->setFixedWidth(12 + pt->sizeHint().width() + 2 + 18 + 6);
        pbg->setGeometry(0, 0, pill->width(), 30);
        top->addWidget(pill);
        pill_ = pill;
    }
    col->addLayout(top);
    col->addSpacing(theme::space::md);
    // No starting value is passed, so a visible figure counts up from 0 each time a card is built,
    // while hidden sales give the mask.
    figure_ = new HeroFigure(hidden ? std::nullopt : std::optional<double>(today.revenue()));
    figure_->setObjectName(QStringLiteral("heroFigure"));
    col->addWidget(figure_);
    const QList<JsonView> week = data.week();
    // One point makes no line, hence the lower limit of two days. With hidden sales the curve is
    // left out, since its shape would give them away; spark_ is set only in this branch.
    if (!hidden && week.size() >= 2) {
        col->addSpacing(theme::space::base);
        QList<double> values;
        for (const JsonView& d : week) values << dayRevenue(d);
        spark_ = new FlowSpark(values);
        spark_->setObjectName(QStringLiteral("heroSpark"));
        col->addWidget(spark_, 0, Qt::AlignLeft);
    }
    col->addSpacing(theme::space::lg);
    boxes_ = heroBoxes(data, canReports);
    auto* boxes = new QHBoxLayout;
    boxes->setSpacing(theme::space::sm);
    for (const HeroBox& b : boxes_) boxes->addWidget(statBox(b), 1);
    col->addLayout(boxes);
    // The goal line shows the day's revenue against the goal, so it needs visible sales as well as
    // a goal above 0.
    if (!hidden && data.dailyGoal() > 0) {
        col->addSpacing(theme::space::lg);
        auto* line = new GoalHeroLine(today.revenue(), data.dailyGoal(), std::move(onGoal));
        TourTarget::attach(line, QStringLiteral("home-goal"), {.onTap = [line] { line->tap(); }});
        col->addWidget(line);
        goal_ = line;
    }
    sweep_ = new Sweep(body, motions::nkSheen(),
                       {.bandWidth = 70.0, .alpha = 0.22, .skewDeg = -20, .radius = theme::radius::x6l, .enabled = true});
    auto* lay = new QVBoxLayout(this);
    const QMargins room = shadowRoom();
    // The layout keeps the shadow's room free, so the content stays inside the body and paintEvent
    // can draw the shadow within the widget.
    lay->setContentsMargins(room);
    lay->addWidget(sweep_);
    if (canReports) setOnTap(std::move(onReports));
    TourTarget::attach(this, QStringLiteral("hero"));
}

bool HeroCard::hasSheen() const { return sweep_ && sweep_->loop() && sweep_->loop()->shouldRun(); }

DsShadows HeroCard::shadows() const { return tk(this).accentShadow(); }

void HeroCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The shadow comes first, so that the gradient body covers its inner part.
    paintShadow(p, 24);
    applyPress(p);
    const QRectF body = bodyRect();
    p.setPen(Qt::NoPen);
    p.setBrush(theme::heroGradient(body));
    p.drawRoundedRect(body, theme::radius::x6l, theme::radius::x6l);
}

// ---- the week card -----------------------------------------------------------

namespace {
// barRect and paintEvent both subtract the label band and its gap from the height; they have to
// agree or the labels would run into the bars.
constexpr double kLabelH = 18, kLabelGap = 6, kColPad = 4;
}

WeekBars::WeekBars(QList<WeekBar> bars, bool hidden, QWidget* parent)
    : QWidget(parent), bars_(std::move(bars)), hidden_(hidden) {
    setFixedHeight(92);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    grow_ = new anim::Loop(this, motions::n9Grow().period, [this](double) { update(); });
}

// Gives bar i at full height, before the growth animation. Of the fixed 92 pixels, 92 - 18 - 6 =
// 68 are left for bars, so a fraction of 0.25 is 17 high and spans y 51 to 68. At a width of 350,
// seven bars get columns of 50 and are 42 wide. An index out of range gives an empty rectangle.
QRectF WeekBars::barRect(int i) const {
    const int n = int(bars_.size());
    if (i < 0 || i >= n) return {};
    const double colW = double(width()) / n;
    const double area = height() - kLabelH - kLabelGap;
    const double h = area * bars_[i].fraction;
    return QRectF(colW * i + kColPad, area - h, std::max(0.0, colW - 2 * kColPad), h);
}

QColor WeekBars::barColor(int i) const {
    const AppTokens& c = tk(this);
    if (hidden_) return c.line;
    return bars_[i].today ? c.accent : c.accentSoft;
}

void WeekBars::paintEvent(QPaintEvent*) {
    const AppTokens& c = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int n = int(bars_.size());
    const double colW = n ? double(width()) / n : 0;
    const double area = height() - kLabelH - kLabelGap;
    const double t0 = grow_->t();
    const double period = double(motions::n9Grow().period.count());
    for (int i = 0; i < n; ++i) {
        QRectF r = barRect(i);
        // Bar i plays the growth 60 ms × i later than the first.
        double ti = t0 - 60.0 * i / period;
        // Wraps a negative time into the end of the previous round: with a period of 3000 ms, bar
        // 2 at time 0 gets -0.04, which becomes 0.96.
        ti -= std::floor(ti);
        // While the loop is not running the bars stand at full height, so they remain readable
        // without animation.
        const double k = grow_->running() ? motions::n9Grow().at(ti).scaleY : 1.0;
        const double h = r.height() * std::clamp(k, 0.0, 1.0);
        // Only the top edge moves, so the bar grows upwards from a fixed base.
        r.setTop(r.bottom() - h);
        p.setPen(Qt::NoPen);
        p.setBrush(barColor(i));
        // The corner radius never exceeds half a side: the lowest bar, 5% of 68, is 3.4 high and
        // gets 1.7 in place of 8.
        const double rad = std::min({8.0, r.width() / 2, r.height() / 2});
        p.drawRoundedRect(r, rad, rad);
        const bool today = bars_[i].today;
        p.setFont(DsType::font(13, today ? 700 : 500));
        p.setPen(today ? c.accentStrong : c.muted);
        p.drawText(QRectF(colW * i, area + kLabelGap, colW, kLabelH), Qt::AlignCenter, bars_[i].label);
    }
}

WeekCard::WeekCard(const Dashboard& data, QWidget* parent) : DsCard(nullptr, parent) {
    setObjectName(QStringLiteral("homeWeek"));
    setRadius(24);
    setPadding(QMargins(16, 14, 16, 14));
    setShadow(true);
    const AppTokens& c = tk(this);
    auto* inner = new QWidget;
    auto* col = ds::column(inner, 0);
    auto* head = new QHBoxLayout;
    head->addWidget(new DsElidedText(tx("Haftalik savdo", "Продажи за неделю"),
                                     DsType::text(16, {.color = c.text, .weight = 700})),
                    1);
    total_ = weekTotalText(data);
    if (!total_.isEmpty()) {
        auto* total = new DsElidedText(total_, DsType::text(16, {.color = c.text, .weight = 800}).withTabularFigures());
        total->setObjectName(QStringLiteral("homeWeekTotal"));
        total->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        head->addWidget(total);
    }
    col->addLayout(head);
    col->addSpacing(theme::space::base);
    const bool hidden = !data.salesVisible();
    // Hidden sales still get bars, because their pattern does not depend on the revenue. A visible
    // week that sums to 0 gets a line of text, as its bars would all be equally low.
    if (hidden || weekSum(data) > 0) {
        bars_ = new WeekBars(weekBars(data, format::uzToday()), hidden);
        bars_->setObjectName(QStringLiteral("homeWeekBars"));
        col->addWidget(bars_);
    } else {
        auto* none = new DsElidedText(t("noSalesWeek"), DsType::text(14, {.color = c.muted}));
        none->setObjectName(QStringLiteral("homeWeekNone"));
        none->setMaxLines(2);
        col->addWidget(none);
    }
    // The base was constructed without a child, so the finished column is handed over here, after
    // its parts are in place.
    setChild(inner);
}

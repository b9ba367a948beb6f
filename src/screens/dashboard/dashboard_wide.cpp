/*
 * Turns one Dashboard and the current day into the texts, numbers and painted widgets of the wide
 * home layout. The free functions in dashboard_wide work out plain values first; the chart, hero
 * and sparkline widgets take theirs in the constructor, and painting reads what was stored.
 * Looping animations only ask for repaints, and the paint code falls back to the finished picture
 * when a loop isn't running. PcRows knows nothing of the data: geometry, painting and taps go
 * through its Spec callbacks. When salesVisible() is false, figures are masked or left out before
 * they reach a painter.
 */
#include "screens/dashboard/dashboard_wide.h"

#include "core/format.h"
#include "core/i18n.h"
#include "core/perms.h"
#include "core/session.h"
#include "core/units.h"
#include "core/uz_calendar.h"
#include "screens/dashboard/dashboard_views.h"
#include "ui/anim/anim.h"
#include "ui/anim/decor.h"
#include "ui/anim/kf.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/frames.h"
#include "ui/text_runs.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;

namespace {

QString t(const char* key) { return i18n::t(QString::fromLatin1(key)); }
QString tx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }
bool can(const char* perm) { return Perms::can(QString::fromLatin1(perm)); }
const QString kMasked = QStringLiteral("****");
// The typographic minus, not the keyboard hyphen. stats() recognises a falling badge by this first
// character, so a text built with "-" would keep the good tone.
const QString kMinus = QStringLiteral("\u2212");

// NaN and infinity become 0, so the clamps and divisions that follow start from a real number.
double finiteOr0(double v) { return std::isfinite(v) ? v : 0.0; }


// Moves each channel the share k of its way to 1: at k = 0.2 a channel of 0.5 becomes 0.6. The
// result is opaque, as the alpha of c isn't carried over.
QColor towardWhite(const QColor& c, double k) {
    return QColor::fromRgbF(c.redF() + (1 - c.redF()) * k, c.greenF() + (1 - c.greenF()) * k, c.blueF() + (1 - c.blueF()) * k);
}

// A loop's value for an item started `delayMs` later.
double delayed(double t, double delayMs, double periodMs) {
    // The delay is taken off as a share of the period, and subtracting the floor wraps a negative
    // result. With t = 0.05 and a delay of 100 in a period of 1000 this gives -0.05, then 0.95:
    // the item is still finishing its previous round.
    double ti = t - delayMs / periodMs;
    return ti - std::floor(ti);
}

} // namespace

namespace dashboard_wide {

// Halves go away from zero, 2.5 to 3 and -2.5 to -3. A value that isn't finite gives 0, because
// llround has no defined result for it.
int64_t roundAway(double v) { return std::isfinite(v) ? int64_t(std::llround(v)) : 0; }

// Trimming comes first, so a colon followed by spaces is still found at the end. One colon is
// removed at most.
QString bareLabel(QString text) {
    text = text.trimmed();
    if (text.endsWith(QLatin1Char(':'))) text.chop(1);
    return text;
}

// Zero counts as a rise and reads "+0". The number is printed without its own sign, so a fall
// shows kMinus and never a hyphen.
QString signedText(int64_t v) { return (v < 0 ? kMinus : QStringLiteral("+")) + QString::number(v < 0 ? -v : v); }

// ---- the week chart ------------------------------------------------------------

double niceTop(double peak) {
    // The axis has three equal steps, so a third of the peak is rounded up to a round step and
    // then tripled. A peak of 1000 gives x = 333.3 and p = 100; 2.5 * 100 is too small, 5 * 100
    // fits, and the top is 1500.
    const double x = peak / 3;
    // Written as a negation so that NaN is caught too. A week without revenue gets a top of 3,
    // which keeps the result above zero for the code that divides by it.
    if (!(x > 0) || !std::isfinite(x)) return 3;
    const double e = std::floor(std::log(x) / std::log(10.0));
    const double p = std::pow(10.0, e);
    // The last factor covers steps between 5 and 10 times p, and also an exponent that rounding
    // left one too low: for x = 1000 the quotient of the logarithms can fall just under 3, making
    // p = 100, and 10 * 100 still fits.
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (m * p >= x) return 3 * m * p;
    // Reached only when rounding leaves even 10 * p below x; the exact third is used then.
    return 3 * x;
}

QStringList axisLabels(double top, bool hidden) {
    // The scale alone would give away the size of the revenue, so the top is masked and the middle
    // labels are blank. Four entries stay in the list because the painter spreads them in thirds.
    if (hidden) return {kMasked, QString(), QString(), QStringLiteral("0")};
    return {i18n::fmtShort(top), i18n::fmtShort(top * 2 / 3), i18n::fmtShort(top / 3), QStringLiteral("0")};
}

QString weekRange(const QList<JsonView>& week) {
    // An empty week, or a first or last day that can't be parsed, gives an empty text rather than
    // half a range.
    if (week.isEmpty()) return {};
    const auto a = uz_calendar::parseDay(week.first().s("day"));
    const auto b = uz_calendar::parseDay(week.last().s("day"));
    if (!a || !b) return {};
    // Within one month its name is written once, after the second day: days 3 and 9 give "3–9-"
    // and the name. Otherwise each day carries its own month.
    if (a->month() == b->month())
        return QString::number(a->day()) + QStringLiteral("–") + QString::number(b->day()) + QLatin1Char('-') +
               uz_calendar::monthName(b->month());
    return QString::number(a->day()) + QLatin1Char('-') + uz_calendar::monthName(a->month()) + QStringLiteral(" – ") +
           QString::number(b->day()) + QLatin1Char('-') + uz_calendar::monthName(b->month());
}

double weekPeak(const Dashboard& d) {
    // Starting at 0 means an empty week, or one with negative days alone, has a peak of 0, which
    // niceTop() turns into a top of 3.
    double peak = 0;
    for (const JsonView& e : d.week()) peak = std::max(peak, dashboard_screen::dayRevenue(e));
    return peak;
}

std::optional<int64_t> weekChange(const Dashboard& d) {
    if (!d.salesVisible()) return std::nullopt;
    const double prev = finiteOr0(d.n("prev_week_revenue"));
    // A previous week of zero can't be divided by, and a negative one would turn the sign of the
    // change round. With 200 before and 250 now the result is 25.
    if (prev <= 0) return std::nullopt;
    return roundAway((dashboard_screen::weekSum(d) - prev) / prev * 100);
}

bool hasProfitSeries(const Dashboard& d) {
    if (!d.salesVisible()) return false;
    // One day with a profit value is enough to reserve a second bar in every column of the chart,
    // so the columns stay evenly built.
    for (const JsonView& e : d.week())
        if (!e["profit"].is_null()) return true;
    return false;
}

QList<ChartColumn> chartColumns(const Dashboard& d, double top, const QString& today) {
    // Fixed heights in percent, shown in place of hidden revenue so the shape of the chart tells
    // nothing. The eighth column starts again at 40.
    static const int kMask[] = {40, 55, 35, 60, 45, 50, 38};
    const bool hidden = !d.salesVisible();
    QList<ChartColumn> out;
    const QList<JsonView> week = d.week();
    for (int i = 0; i < week.size(); ++i) {
        const JsonView& e = week[i];
        ChartColumn c;
        // The mask is scaled by top because barFraction() divides by it again: the first column
        // comes out at 0.4 whatever the top is.
        c.value = hidden ? top * kMask[i % 7] / 100.0 : dashboard_screen::dayRevenue(e);
        // The top comes from revenue alone, so profit has to be held inside the axis: a loss
        // counts as 0 and a profit above the top stops there. With sales hidden this value isn't
        // drawn, since hasProfitSeries() is false then.
        c.profit = std::clamp(finiteOr0(e.n("profit")), 0.0, top);
        const QString day = e.s("day");
        c.today = !hidden && day == today;
        c.label = uz_calendar::weekdayLetters(day);
        out << c;
    }
    return out;
}

double barFraction(double value, double top) {
    // Also true for a NaN top, and it keeps the division below away from zero.
    if (!(top > 0)) return 0.02;
    // The lower limit leaves a stub on a day without sales. With a top of 100, 50 gives 0.5, 0
    // gives 0.02 and 150 gives 1.
    return std::clamp(finiteOr0(value) / top, 0.02, 1.0);
}

// ---- the top row ---------------------------------------------------------------

std::optional<JsonView> yesterdayEntry(const QList<JsonView>& week, const QString& today) {
    // Goes by position, not by date: the entry just before today's is taken as yesterday. If today
    // is the first entry there is nothing to compare with.
    for (int i = int(week.size()) - 1; i >= 0; --i) {
        if (week[i].s("day") != today) continue;
        if (i == 0) return std::nullopt;
        return week[i - 1];
    }
    // No entry carries today's date, so the last one takes its place and the one before it is
    // returned.
    if (week.size() >= 2) return week[week.size() - 2];
    return std::nullopt;
}

std::optional<QString> profitChange(const Dashboard& d, const QString& today) {
    if (!d.salesVisible()) return std::nullopt;
    const auto y = yesterdayEntry(d.week(), today);
    const std::optional<double> yp = y ? y->nN("profit") : std::nullopt;
    // A percentage needs a base above zero; a missing, zero, negative or NaN profit gives no
    // badge. From 80 yesterday to 100 today the text is "+25%".
    if (!yp || !(*yp > 0)) return std::nullopt;
    const int64_t p = roundAway((d.today().profit() - *yp) / *yp * 100);
    return signedText(p) + QLatin1Char('%');
}

std::optional<QString> receiptChange(const Dashboard& d, const QString& today) {
    if (!d.salesVisible()) return std::nullopt;
    const auto y = yesterdayEntry(d.week(), today);
    const std::optional<double> yc = y ? y->nN("count") : std::nullopt;
    // The result is a difference in receipts, not a percentage, so a yesterday with 0 receipts is
    // a valid base here.
    if (!yc || !std::isfinite(*yc)) return std::nullopt;
    const int64_t c = roundAway(*yc), now = d.today().count();
    // From 12 receipts to 9 this gives a minus and 3; an equal count gives "+0".
    return (now < c ? kMinus : QStringLiteral("+")) + QString::number(std::llabs(now - c));
}

std::optional<int64_t> revenueChange(const Dashboard& d, const QString& today) {
    if (!d.salesVisible()) return std::nullopt;
    const auto y = yesterdayEntry(d.week(), today);
    const std::optional<double> yr = y ? y->nN("revenue") : std::nullopt;
    // Returned as a number and not as text, because the hero picks its arrow by the sign before it
    // writes the line.
    if (!yr || !(*yr > 0) || !std::isfinite(*yr)) return std::nullopt;
    return roundAway((d.today().revenue() - *yr) / *yr * 100);
}

QString marginText(double profit, double revenue) {
    // The caller must pass a revenue other than zero; stats() asks for the margin only when it is
    // above 0. A profit of 30 on a revenue of 200 reads "15,0%", with the point changed to a
    // comma.
    QString pct = QString::number(profit / revenue * 100, 'f', 1);
    pct.replace(QLatin1Char('.'), QLatin1Char(','));
    return tx("marja", "маржа") + QLatin1Char(' ') + pct + QLatin1Char('%');
}

QString heroDateSuffix(const QString& today) {
    const auto day = uz_calendar::parseDay(today);
    // The separator belongs to the suffix, so a date that can't be parsed leaves the hero's title
    // without a dangling dot.
    if (!day) return {};
    return QStringLiteral(" · ") + QString::number(day->day()) + QLatin1Char('-') + uz_calendar::monthName(day->month());
}

QList<Stat> stats(const Dashboard& d, const StockFallback& fallback, const QString& today) {
    const bool hidden = !d.salesVisible();
    const DashboardToday day = d.today();
    // A badge that starts with kMinus is bad; any other, an empty one included, takes the tone
    // passed in.
    auto toneOf = [](const QString& badge, const QString& otherwise) {
        return badge.startsWith(kMinus) ? QStringLiteral("bad") : otherwise;
    };
    QList<Stat> out;
    // Each card with a permission is skipped whole when the user lacks it, so the number of cards
    // varies while their order stays the same.
    if (can("reports")) {
        Stat s{QStringLiteral("profit"), QStringLiteral("trending_up"), QStringLiteral("ok"), bareLabel(t("profit")), i18n::group(day.profit())};
        if (day.revenue() > 0) s.sub = marginText(day.profit(), day.revenue());
        s.badge = profitChange(d, today).value_or(QString());
        s.badgeTone = toneOf(s.badge, QStringLiteral("ok"));
        out << s;
    }
    {
        Stat s{QStringLiteral("receipts"), QStringLiteral("receipt_long"), QStringLiteral("ok"), tx("Cheklar", "Чеки"),
               QString::number(day.count())};
        // Guards the division: without receipts there is no average and the line under the figure
        // stays empty.
        if (day.count() >= 1)
            s.sub = tx("o'rtacha", "в среднем") + QLatin1Char(' ') + i18n::group(std::round(day.revenue() / double(day.count())));
        if (auto ch = receiptChange(d, today)) {
            s.badge = *ch;
        } else {
            // Without a day to compare with, the badge shows the time of the first recent sale
            // instead, if there is one.
            const QList<RecentSale> recent = d.recentSales();
            if (!recent.isEmpty()) s.badge = format::fmtTime(recent.first().createdAt());
        }
        s.badgeTone = toneOf(s.badge, QStringLiteral("ok"));
        out << s;
    }
    if (can("inventory")) {
        // A figure in the dashboard data wins over the fallback, even when it is 0. If neither has
        // a value the card shows a dash, and without a count it has no second line.
        const std::optional<double> value = d.has("stock_value") ? std::optional<double>(d.n("stock_value")) : fallback.value;
        const std::optional<int64_t> count = d.has("products_count") ? std::optional<int64_t>(d.i("products_count")) : fallback.count;
        Stat s{QStringLiteral("stock"), QStringLiteral("inventory_2"), QStringLiteral("accent"), tx("Ombor qiymati", "Стоимость склада"),
               value ? i18n::fmtShort(*value) : QStringLiteral("—")};
        if (count) s.sub = QString::number(*count) + QLatin1Char(' ') + i18n::txn(QStringLiteral("xil tovar"), QStringLiteral("вид товара|вида товара|видов товара"), *count);
        const int low = int(d.lowStock().size());
        if (low > 0) s.badge = QString::number(low) + QLatin1Char(' ') + tx("kam", "мало");
        s.badgeTone = s.tone;
        s.target = SubScreen::Inventory;
        out << s;
    }
    if (d.debtsVisible()) {
        Stat s{QStringLiteral("debts"), QStringLiteral("description"), QStringLiteral("bad"), tx("Qarzlar", "Долги"),
               i18n::group(d.owedToMe())};
        // The number of debtors is preferred; data without that field gets the net balance in its
        // place.
        if (d.has("debtors_count"))
            s.sub = QString::number(d.i("debtors_count")) + QLatin1Char(' ') + i18n::txn(QStringLiteral("qarzdor"), QStringLiteral("должник|должника|должников"), d.i("debtors_count"));
        else
            s.sub = tx("Sof balans", "Чистый баланс") + QLatin1Char(' ') + i18n::fmtShort(d.net());
        const int late = int(d.overdue().size());
        if (late > 0) s.badge = QString::number(late) + QLatin1Char(' ') + tx("kech", "проср.");
        s.badgeTone = QStringLiteral("bad");
        // Seeing debts and opening reminders are separate rights, so a user with the first alone
        // gets the card without this target.
        if (can("reminders")) s.target = SubScreen::Reminders;
        out << s;
    }
    // Masking runs last, over the finished list, so the branches above needn't check for it and a
    // new card is covered as well. The second lines go too, because they can hold averages,
    // margins and balances.
    if (hidden)
        for (Stat& s : out) {
            s.value = kMasked;
            s.sub.clear();
            // The stock badge counts products running low and says nothing of sales, so it stays.
            if (s.id != QLatin1String("stock")) s.badge.clear();
        }
    return out;
}

QList<QPointF> sparkPoints(const QList<double>& values) {
    QList<QPointF> out;
    const int n = int(values.size());
    if (n < 2) return out;
    double lo = values.first(), hi = values.first();
    for (double v : values) lo = std::min(lo, v), hi = std::max(hi, v);
    // Equal values would divide by zero below. With the span widened to at least 1 they all count
    // as the lowest and draw a flat line near the bottom.
    if (hi - lo < 1) hi = lo + 1;
    // Points keep 2 pixels from the left and right edges. The highest value lies at y = 5 and the
    // lowest at kSparkH - 6, which leaves room for the thick line and the end dot.
    for (int i = 0; i < n; ++i)
        out << QPointF(2 + i * (kSparkW - 4) / (n - 1), 5 + (1 - (values[i] - lo) / (hi - lo)) * (kSparkH - 11));
    return out;
}

double sparkDrawn(double t) {
    // Pairs of loop time and drawn share: whole until 0.62, wiped by 0.64, then drawn anew up to
    // 1. In the 7-second loop of PcSpark that is 4.34 s at rest, 0.14 s of wiping and 2.52 s of
    // drawing.
    static const anim::Track track{{0, 1}, {0.62, 1}, {0.64, 0}, {1, 1}};
    return anim::keyframes(track, t, anim::Curve::bezier(0.65, 0, 0.35, 1));
}

// ---- the lists -----------------------------------------------------------------

LowRow lowStockRow(const Product& p) {
    const std::optional<double> th = p.lowStockThreshold();
    // A missing threshold, or one not above zero, counts as 5, so the divisor below is positive.
    const double t = th && *th > 0 ? *th : 5.0;
    const double stock = finiteOr0(p.stock());
    LowRow r;
    r.name = p.name();
    // A full bar stands for four times the threshold: with a threshold of 5, a stock of 3 fills 3
    // / 20 = 0.15. The floor of 0.04 leaves a sliver visible at zero or negative stock.
    r.fill = std::max(std::clamp(stock / (4 * t), 0.0, 1.0), 0.04);
    // Half the threshold parts the tones: at a threshold of 5, a stock of 2.5 is still a warning
    // and 2 is bad.
    r.tone = stock > 0 && stock >= t / 2 ? QStringLiteral("warn") : QStringLiteral("bad");
    r.text = format::numText(stock) + QStringLiteral(" / ") + units::qtyWithUnit(4 * t, p.s("unit", QStringLiteral("dona")));
    return r;
}

int64_t overdueDays(const std::optional<QString>& due, const QString& today) {
    if (!due) return 0;
    const auto a = uz_calendar::parseDay(*due), b = uz_calendar::parseDay(today);
    if (!a || !b) return 0;
    // Counts from the due day to today, so past dates are positive and coming ones negative: due
    // on the 1st, seen on the 4th, gives 3. A missing or unreadable date gives 0 above.
    return a->daysTo(*b);
}

QString overdueText(int64_t days) {
    // Negative days land here too, so a debt not yet due reads the same as one due today.
    if (days <= 0) return tx("Bugun", "Сегодня");
    return QString::number(days) + QLatin1Char(' ') + tx("kun kechikdi", "дн. просрочки");
}

QStringList parts(const Dashboard& d, const StockFallback& fallback, const QString& today) {
    QStringList out;
    if (Session::isEmployee()) out << QStringLiteral("employee");
    out << QStringLiteral("hero");
    // The names come from stats() itself, so they follow the same permissions and order as the
    // cards.
    for (const Stat& s : stats(d, fallback, today)) out << QStringLiteral("stat-") + s.id;
    out << QStringLiteral("week") << QStringLiteral("lowStock");
    // One of the two names is put in either way, so the place beside the low stock is held even
    // for a user who can't see debts.
    out << (d.debtsVisible() ? QStringLiteral("overdue") : QStringLiteral("overdueSpace"));
    out << QStringLiteral("recent");
    if (!d.expiringSoon().isEmpty() || !d.supplierDue().isEmpty() || !d.dueToday().isEmpty()) out << QStringLiteral("extras");
    return out;
}

bool homeEmpty(const Dashboard& d) {
    // With sales hidden the answer is false whatever the lists hold, so a user without that right
    // isn't told that the shop is empty.
    return d.salesVisible() && d.overdue().isEmpty() && d.dueToday().isEmpty() && d.recentSales().isEmpty() &&
           d.supplierDue().isEmpty();
}

// The fallback figures feed the stock card alone. Without the permission there is no such card,
// and with sales hidden stats() masks its value and clears its count, so fetching them would show
// nothing.
bool wantsStock(const Dashboard& d) { return can("inventory") && d.salesVisible(); }

} // namespace dashboard_wide

using namespace dashboard_wide;

// ---- the week chart ------------------------------------------------------------

namespace {
// Pixels. kBottom has to hold the gap and the height of the day labels, 8 + 18 = 26; raise one of
// those alone and the labels run past the widget's bottom edge.
constexpr double kAxisW = 40, kAxisGap = 10, kBottom = 26, kColGap = 14, kDayGap = 8, kDayH = 18;
}

PcWeekChart::PcWeekChart(const Dashboard& d, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pcWeekChart"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumHeight(90);
    hidden_ = !d.salesVisible();
    // The top must be known first, as both the axis labels and the columns are scaled by it.
    top_ = niceTop(weekPeak(d));
    axis_ = axisLabels(top_, hidden_);
    cols_ = chartColumns(d, top_, format::uzToday());
    profit_ = hasProfitSeries(d);
    // The tick does no more than repaint; each bar reads its own height from the loop in grown().
    grow_ = new anim::Loop(this, GrowBar::defaultSpec().period, [this](double) { update(); });
}

QRectF PcWeekChart::plotRect() const {
    // A widget of 400 by 200 gets a plot from x = 50, 350 wide and 174 high. The limits keep a
    // tiny widget from giving negative sizes.
    return QRectF(kAxisW + kAxisGap, 0, std::max(0.0, width() - kAxisW - kAxisGap), std::max(0.0, height() - kBottom));
}

QList<double> PcWeekChart::gridLines() const {
    const QRectF r = plotRect();
    return {r.top(), r.top() + r.height() / 3, r.top() + 2 * r.height() / 3};
}

QRectF PcWeekChart::barRect(int i, bool profit) const {
    const int n = int(cols_.size());
    // An empty box means "nothing to draw", and paintEvent() skips it. Past this check n is at
    // least 1, so the division below is defined.
    if (i < 0 || i >= n || (profit && !profit_)) return {};
    const QRectF plot = plotRect();
    // Seven columns in a plot of 350 leave (350 - 84) / 7 = 38 each. A bar is then 12.92 wide, and
    // with profit the pair takes 30.84 and is centred in its column.
    const double colW = std::max(0.0, (plot.width() - kColGap * (n - 1)) / n);
    const double bw = std::min(0.34 * colW, 30.0);
    const double pair = profit_ ? 2 * bw + 5 : bw;
    const double x0 = plot.left() + i * (colW + kColGap) + (colW - pair) / 2;
    const double frac = barFraction(profit ? cols_[i].profit : cols_[i].value, top_);
    const double h = frac * plot.height();
    return QRectF(profit ? x0 + bw + 5 : x0, plot.bottom() - h, bw, h);
}

double PcWeekChart::grown(int i, bool profit) const {
    // At rest the bars stand at full height, so the chart is complete without any animation.
    if (!grow_->running()) return 1.0;
    const double period = double(GrowBar::defaultSpec().period.count());
    // Columns start 60 ms apart and a profit bar 30 ms after its neighbour, so the profit bar of
    // column 2 starts at 150 ms. The clamp keeps the bar from growing beyond its box.
    const double ti = delayed(grow_->t(), 60.0 * i + (profit ? 30 : 0), period);
    return std::clamp(GrowBar::defaultSpec().at(ti).scaleY, 0.0, 1.0);
}

void PcWeekChart::paintEvent(QPaintEvent*) {
    const AppTokens& c = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF plot = plotRect();
    // The axis: four labels spread from the top down to the plot's bottom.
    QFont mono = DsType::mono(c.muted, 13, 0, 500).font;
    p.setFont(mono);
    p.setPen(c.muted);
    const double lh = QFontMetricsF(mono).height();
    for (int k = 0; k < axis_.size(); ++k) {
        // Spreads the labels so the first touches the top and the last ends on the plot's bottom:
        // a plot of 174 with lines of 16 puts the last at 158.
        const double y = k * std::max(0.0, plot.height() - lh) / 3;
        p.drawText(QRectF(0, y, kAxisW, lh), Qt::AlignRight | Qt::AlignVCenter, axis_[k]);
    }
    p.setPen(QPen(c.line, 1));
    // The half pixel centres a one-pixel line on a row of pixels; on the boundary it would blur
    // over two.
    for (double y : gridLines()) p.drawLine(QPointF(plot.left(), y + 0.5), QPointF(plot.right(), y + 0.5));
    const int n = int(cols_.size());
    // Must stay the same formula as in barRect(), or the day labels drift away from their bars. An
    // empty week gives 0 instead of a division by zero.
    const double colW = n ? std::max(0.0, (plot.width() - kColGap * (n - 1)) / n) : 0;
    QColor rest = c.accent;
    rest.setAlphaF(0.55);
    for (int i = 0; i < n; ++i) {
        const ChartColumn& col = cols_[i];
        for (bool profit : {false, true}) {
            QRectF r = barRect(i, profit);
            if (r.isEmpty()) continue;
            // Only the top edge moves, so a bar grows up from the baseline.
            r.setTop(r.bottom() - r.height() * grown(i, profit));
            const QPainterPath path = barPath(r, 8, 4);
            p.setPen(Qt::NoPen);
            if (profit) {
                p.setBrush(c.ok);
            } else if (hidden_) {
                p.setBrush(c.line);
            } else if (col.today) {
                // The glow first, in rings fading outwards.
                for (int k = 6; k >= 1; --k) {
                    // Taken afresh for each ring, so the alpha isn't reduced again and again. The
                    // rings reach from 9 pixels out down to 1.5 and overlap, which makes the glow
                    // strongest next to the bar.
                    QColor g = c.glow;
                    g.setAlphaF(g.alphaF() * 0.16);
                    p.setBrush(g);
                    p.drawPath(barPath(r.adjusted(-k * 1.5, -k * 1.5, k * 1.5, k * 1.5), 8 + k * 1.5, 4 + k * 1.5));
                }
                QLinearGradient grad(r.topLeft(), r.bottomLeft());
                grad.setColorAt(0, towardWhite(c.accent, 0.2));
                grad.setColorAt(1, c.accent);
                p.setBrush(grad);
            } else {
                p.setBrush(rest);
            }
            // Drawn after the glow, whose middle it covers.
            p.drawPath(path);
        }
        p.setFont(DsType::font(13, 600));
        p.setPen(col.today ? c.text : c.muted);
        p.drawText(QRectF(plot.left() + i * (colW + kColGap), plot.bottom() + kDayGap, colW, kDayH), Qt::AlignCenter, col.label);
    }
}

// ---- the sparkline -------------------------------------------------------------

PcSpark::PcSpark(QList<double> values, QWidget* parent) : QWidget(parent), points_(sparkPoints(values)) {
    setFixedSize(int(kSparkW), int(kSparkH));
    // Lets taps on the sparkline through to the hero beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    draw_ = new anim::Loop(this, 7000ms, [this](double) { update(); });
}

void PcSpark::paintEvent(QPaintEvent*) {
    // sparkPoints() returns nothing for fewer than two values, and first() and last() below need a
    // point.
    if (points_.size() < 2) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path(points_.first());
    for (int i = 1; i < points_.size(); ++i) path.lineTo(points_[i]);
    const double drawn = draw_->running() ? sparkDrawn(draw_->t()) : 1.0;
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(anim::partialPath(path, drawn));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The dot stays whole while the line is redrawn. Its x is fixed whereas the last point lies at
    // kSparkW - 2, so a new width has to move the dot as well.
    p.drawEllipse(QRectF(124, points_.last().y() - 4, 8, 8));
}

// ---- the hero ------------------------------------------------------------------

PcHero::PcHero(const Dashboard& d, const QString& today, std::function<void()> onTap, std::optional<double> shownBefore, QWidget* parent)
    : DsTappable(parent) {
    setObjectName(QStringLiteral("pcHero"));
    // Set before the layout at the end of the constructor, which takes its margins from
    // shadowRoom().
    setShadowRoom(theme::accentShadowRoom());
    const bool hidden = !d.salesVisible();
    const DashboardToday day = d.today();
    const QColor soft(255, 255, 255, 214);

    auto* body = new QWidget;
    auto* col = ds::column(body, 0, QMargins(20, 18, 20, 18));
    auto* top = new QHBoxLayout;
    top->setSpacing(theme::space::sm);
    auto* title = new DsElidedText(t("todaySales") + heroDateSuffix(today), DsType::text(14, {.color = soft, .weight = 600}));
    title->setObjectName(QStringLiteral("pcHeroTitle"));
    top->addWidget(title, 1);
    {
        auto* pill = new QWidget;
        pill->setObjectName(QStringLiteral("pcHeroLive"));
        auto* pr = ds::rowOf(pill, 6);
        pr->setContentsMargins(theme::space::md, theme::space::xxs, theme::space::md, theme::space::xxs);
        auto* dot = new PaintedBox([](QPainter& p, const QRectF& r) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xFF34D399));
            p.drawEllipse(r);
        });
        dot->setFixedSize(7, 7);
        pr->addWidget(new PingRing(dot, {.tone = QStringLiteral("ok"), .spread = 9, .period = 2000ms}), 0, Qt::AlignVCenter);
        auto* live = new DsElidedText(tx("Jonli", "Live"), DsType::text(12, {.color = QColor(Qt::white), .weight = 700}));
        live->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        // Pinned to its full width so the word isn't shortened; when space is short, the
        // stretching title gives way instead.
        live->setFixedWidth(live->sizeHint().width());
        pr->addWidget(live);
        auto* bg = new PaintedBox([](QPainter& p, const QRectF& r) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 36));
            p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        }, pill);
        ds::fillBehind(bg, pill);
        top->addWidget(pill, 0, Qt::AlignVCenter);
    }
    col->addLayout(top);
    col->addStretch(1);
    // Hidden revenue is handed over as no value, so the day's amount doesn't reach the widget that
    // draws it.
    auto* figure = new HeroFigure(hidden ? std::nullopt : std::optional<double>(day.revenue()), shownBefore);
    // The name both layouts give today's figure.
    figure->setObjectName(QStringLiteral("heroFigure"));
    col->addWidget(figure);
    col->addStretch(1);
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(theme::space::base);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(theme::space::xxs);
    // Without a usable yesterday the whole line is left out and change_ stays empty.
    if (const auto ch = revenueChange(d, today)) {
        auto* row = new QHBoxLayout;
        row->setSpacing(theme::space::xxs);
        // No change points up, in step with the "+0" that signedText() writes.
        auto* arrow = new DsIcon(*ch >= 0 ? QStringLiteral("arrow_upward") : QStringLiteral("arrow_downward"), 16);
        arrow->setColor(Qt::white);
        row->addWidget(arrow);
        change_ = signedText(*ch) + QStringLiteral("% ") + tx("kechagiga nisbatan", "к вчерашнему");
        auto* text = new DsElidedText(change_, DsType::text(13, {.color = QColor(Qt::white), .weight = 700}));
        text->setObjectName(QStringLiteral("pcHeroChange"));
        text->setSmallestSize(10);
        row->addWidget(text, 1);
        lines->addLayout(row);
    }
    auto* pays = new DsElidedText(hidden ? kMasked : dashboard_screen::paysLine(day.cash(), day.card(), day.debt()),
                                  DsType::text(13, {.color = soft, .weight = 500}));
    pays->setObjectName(QStringLiteral("pcHeroPays"));
    pays->setMaxLines(2);
    pays->setSmallestSize(11);
    lines->addWidget(pays);
    bottom->addLayout(lines, 1);
    const QList<JsonView> week = d.week();
    // The same minimum of two as in sparkPoints(). Otherwise, or with sales hidden, spark_ keeps
    // its initial value and no widget is added.
    if (!hidden && week.size() >= 2) {
        QList<double> values;
        for (const JsonView& e : week) values << dashboard_screen::dayRevenue(e);
        spark_ = new PcSpark(values);
        spark_->setObjectName(QStringLiteral("pcHeroSpark"));
        bottom->addWidget(spark_, 0, Qt::AlignBottom);
    }
    col->addLayout(bottom);
    // The radius has to match the body drawn in paintEvent(), so the moving band follows the same
    // corners.
    auto* sheen = new Sheen(body, {.radius = theme::radius::x6l, .period = 6000ms, .bandWidth = 70, .alpha = 0.18, .start = 0.58});
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(shadowRoom());
    lay->addWidget(sheen);
    if (onTap) setOnTap(std::move(onTap));
}

DsShadows PcHero::shadows() const { return tk(this).accentShadow(); }

void PcHero::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The shadow goes down first, under the body and before applyPress() acts on the painter.
    paintShadow(p, 24);
    applyPress(p);
    const QRectF body = bodyRect();
    p.setPen(Qt::NoPen);
    p.setBrush(theme::heroGradient(body));
    p.drawRoundedRect(body, theme::radius::x6l, theme::radius::x6l);
    // A soft light off the top-right corner.
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(body, theme::radius::x6l, theme::radius::x6l);
    // The light is painted as a plain rectangle, so without the clip it would show outside the
    // rounded corners. It fades out at 0.9 of the body's height from the corner.
    p.setClipPath(clip);
    QRadialGradient glow(body.topRight(), body.height() * 0.9);
    glow.setColorAt(0, QColor(255, 255, 255, 56));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    p.setBrush(glow);
    p.drawRect(body);
    p.restore();
}

// ---- painted rows --------------------------------------------------------------

PcRows::PcRows(Spec spec, QWidget* parent) : QWidget(parent), spec_(std::move(spec)) {
    if (spec_.squeeze) {
        // Rows give up some height rather than be cut by a card of fixed height.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
        // A natural height of 280 may shrink to 224 at the least; rowRect() shares out what is
        // left.
        setMinimumHeight(sizeHint().height() * 4 / 5);
        setMaximumHeight(sizeHint().height());
    } else {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(sizeHint().height());
    }
    // Without tracking, move events arrive only while a button is held, and the cursor wouldn't
    // change on hover.
    setMouseTracking(bool(spec_.tappable));
    if (spec_.loopMs > 0) loop_ = new anim::Loop(this, std::chrono::milliseconds(spec_.loopMs), [this](double) { update(); });
}

// Each row counts with one gap, which lies above it. rowRect() has to place rows by the same sum.
QSize PcRows::sizeHint() const { return QSize(300, spec_.header + spec_.count * (spec_.rowHeight + spec_.gap)); }

QRectF PcRows::rowRect(int i) const {
    if (i < 0 || i >= spec_.count) return {};
    double h = spec_.rowHeight;
    // Shares the actual height among the rows but never stretches them. With a header of 40 and
    // five rows of 56 with gaps of 4, a height of 290 gives 250 / 5 - 4 = 46 each.
    if (spec_.squeeze && spec_.count > 0) h = std::min(h, double(height() - spec_.header) / spec_.count - spec_.gap);
    return QRectF(0, spec_.header + i * (h + spec_.gap) + spec_.gap, width(), h);
}

int PcRows::hit(const QPointF& pos, bool* onButton) const {
    for (int i = 0; i < spec_.count; ++i) {
        const QRectF r = rowRect(i);
        if (!r.contains(pos)) continue;
        const bool btn = spec_.button && spec_.button(r).contains(pos);
        // Written only on a hit. On a miss, gaps and header included, the flag keeps its old
        // value, so callers start it at false.
        if (onButton) *onButton = btn;
        return i;
    }
    return -1;
}

void PcRows::tapRow(int i, bool onButton) {
    const QRectF r = rowRect(i);
    if (r.isEmpty()) return;
    // The tap goes through mouseReleaseEvent() as a made-up release, so the same checks apply to
    // it as to a real one. Off the button it lands 8 pixels from the row's left edge.
    const QPointF at = onButton && spec_.button ? spec_.button(r).center() : QPointF(r.left() + 8, r.center().y());
    QMouseEvent e(QEvent::MouseButtonRelease, at, mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    mouseReleaseEvent(&e);
}

void PcRows::mouseMoveEvent(QMouseEvent* e) {
    bool btn = false;
    const int i = hit(e->position(), &btn);
    // Follows the release handler's row and button checks, so the hand shows where the row takes
    // taps; change both together.
    const bool live = i >= 0 && spec_.tappable && spec_.tappable(i) && (!spec_.button || btn);
    setCursor(live ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(e);
}

void PcRows::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(e);
    bool btn = false;
    const int i = hit(e->position(), &btn);
    if (i < 0 || !spec_.tappable || !spec_.tappable(i) || !spec_.onTap) return;
    // A row with a button answers only on the button.
    if (spec_.button && !btn) return;
    spec_.onTap(i, btn);
}

void PcRows::paintEvent(QPaintEvent*) {
    const AppTokens& c = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, so the one-pixel frame isn't cut off at the widget's edge.
    const QRectF all = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath frame;
    if (spec_.frameRadius > 0) {
        frame.addRoundedRect(all, spec_.frameRadius, spec_.frameRadius);
        // Keeps the header and the rows inside the rounded corners while they paint.
        p.setClipPath(frame);
    }
    if (spec_.header > 0 && spec_.paintHeader) spec_.paintHeader(p, QRectF(0, 0, width(), spec_.header), this);
    for (int i = 0; i < spec_.count; ++i) {
        const QRectF r = rowRect(i);
        if (spec_.grouped && i > 0) {
            p.setPen(QPen(c.line, 1));
            // The line starts 72 pixels in and stops 16 short of the right edge. The first row has
            // none above it.
            p.drawLine(QPointF(72, r.top() + 0.5), QPointF(width() - 16, r.top() + 0.5));
        }
        // The callback may change pen, font or clip freely; restoring keeps that from the next
        // row. paintRow has to be set whenever there are rows, as calling an empty std::function
        // throws.
        p.save();
        spec_.paintRow(p, r, i, this);
        p.restore();
    }
    if (spec_.frameRadius > 0) {
        // The frame comes last, over the rows, and without the clip, which would cut away the
        // outer half of its line.
        p.setClipping(false);
        p.setPen(QPen(c.line, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(frame);
    }
}

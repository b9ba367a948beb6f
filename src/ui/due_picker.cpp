/*
 * Turns ISO dates into short captions and runs a due-date picker made of five chips and a
 * calendar. The text of a line edit is the one source of truth: taps on the chips and picks in the
 * calendar just write that text, its change signal rebuilds the chips, and the chips themselves
 * hold nothing but what they paint. Dates travel as yyyy-mm-dd inside and as dd.mm.yyyy in the
 * field, with conversion at the point of reading or writing. Today's date is asked for anew at
 * each use, so the offers and the calendar range move on with the day.
 */
#include "ui/due_picker.h"
#include "core/monogram.h"

#include "core/format.h"
#include "core/i18n.h"
#include "ui/anim/anim.h"
#include "ui/anim/decor_paint.h"
#include "ui/flow_layout.h"
#include "ui/navigator.h"
#include "ui/theme.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include <chrono>

using namespace std::chrono_literals;

namespace ds_bits {
namespace {

// Any language other than "ru" takes the Uzbek tables and word order.
bool russian() { return I18n::lang() == QLatin1String("ru"); }

// Raw numbers from the text, not checked against a calendar: "2025-13-40" reads as month 13, day
// 40. Whoever indexes a table with the month must check it first.
struct DateParts {
    int year = 0, month = 0, day = 0;
};

// The yyyy-mm-dd at the start of the text; what follows is ignored.
std::optional<DateParts> readDate(const std::optional<QString>& date) {
    if (!date) return std::nullopt;
    static const QRegularExpression re(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})"));
    const auto m = re.match(*date);
    if (!m.hasMatch()) return std::nullopt;
    return DateParts{m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()};
}

// The month tables run from January at index 0, hence the month - 1 at each lookup.
const char* const kShortUz[] = {"yan", "fev", "mar", "apr", "may", "iyn", "iyl", "avg", "sen", "okt", "noy", "dek"};
const char* const kLongRu[] = {"янв.", "февр.", "марта", "апр.", "мая", "июня",
                               "июля", "авг.", "сент.", "окт.", "нояб.", "дек."};
const char* const kLongUz[] = {"yanvar", "fevral", "mart", "aprel", "may", "iyun",
                               "iyul", "avgust", "sentabr", "oktabr", "noyabr", "dekabr"};

// The month follows a space in Russian ("5 марта") and a hyphen otherwise ("5-mart").
QString dayWithMonth(int day, const char* month) {
    return russian() ? QString::number(day) + QLatin1Char(' ') + QString::fromUtf8(month)
                     : QString::number(day) + QLatin1Char('-') + QString::fromUtf8(month);
}

} // namespace

// Empty for a missing or unreadable date. A month outside 1..12 goes to the masked form instead of
// reading past the table. "2025-03-05" gives "5-mar", or "5 марта" in Russian.
QString shortDate(const std::optional<QString>& date) {
    const auto d = readDate(date);
    if (!d) return {};
    if (d->month < 1 || d->month > 12) return format::isoToMasked(*date);
    // Russian has one abbreviated form, the one dayMonth uses too: "4 дек." and "16 дек." on one card.
    return dayWithMonth(d->day, (russian() ? kLongRu : kShortUz)[d->month - 1]);
}

// Like shortDate but with the long month names, and with the year added when it is not the current
// one: during 2025, "2025-03-05" gives "5-mart" and "2026-03-05" gives "5-mart 2026".
QString dayMonth(const std::optional<QString>& date) {
    const auto d = readDate(date);
    if (!d) return {};
    if (d->month < 1 || d->month > 12) return format::isoToMasked(*date);
    QString out = dayWithMonth(d->day, (russian() ? kLongRu : kLongUz)[d->month - 1]);
    const QString year = QString::number(d->year);
    if (!format::uzToday().startsWith(year)) out += QLatin1Char(' ') + year;
    return out;
}

QString initialsOf(const QString& name) { return monogram::initials(name); }

// Statuses other than these two, an empty one included, fall through to the warning tone.
QString debtStatusTone(const QString& status) {
    if (status == QLatin1String("paid")) return QStringLiteral("ok");
    if (status == QLatin1String("overdue")) return QStringLiteral("bad");
    return QStringLiteral("warn");
}

// Counts as QDate::dayOfWeek does, Monday being 1. The 0 that an invalid date yields gives an
// empty text.
QString weekdayName(int weekday) {
    static const char* const ru[] = {"Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Вс"};
    static const char* const uz[] = {"Dushanba", "Seshanba", "Chorshanba", "Payshanba", "Juma", "Shanba", "Yakshanba"};
    if (weekday < 1 || weekday > 7) return {};
    return QString::fromUtf8((russian() ? ru : uz)[weekday - 1]);
}

} // namespace ds_bits

// ---------------------------------------------------------------------------

DueChip::DueChip(const QString& label, const QString& sub, bool selected, DsTap onTap, QWidget* parent)
    : DsTappable(parent), label_(label), sub_(sub), selected_(selected), mix_(selected ? 1 : 0) {
    setOnTap(std::move(onTap));
    setPressScale(0.98);
    setFixedHeight(52);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Each tick recomputes the mix from the shade where the fade began (from_) towards the state
    // now in selected_, so both must be set before a fade starts. At v = 1 the mix equals the
    // target whatever from_ was.
    fade_ = new decor::OneShot(200ms, [this](double v) {
        const double target = selected_ ? 1 : 0;
        mix_ = from_ + (target - from_) * v;
        update();
    }, this);
}

void DueChip::setState(const QString& label, const QString& sub, bool selected) {
    // Compared before the new texts are stored; afterwards the difference would be lost and the
    // layout would keep the old width.
    const bool geometry = label != label_ || sub != sub_;
    label_ = label;
    sub_ = sub;
    if (selected != selected_) {
        selected_ = selected;
        // Starting from the shade now on screen keeps a reversal smooth: a chip caught at 0.4 on
        // its way to selected fades back from 0.4, without a jump to 1.
        from_ = mix_;
        if (anim::reduceMotion(this) || !isVisible()) fade_->set(1);
        else fade_->start();
    }
    if (geometry) updateGeometry();
    update();
}

namespace {
// Linear in each channel, alpha too: t = 0 gives a, t = 1 gives b, and t within 0..1 keeps the
// channels in the range fromRgbF accepts.
QColor mixColor(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}
} // namespace

QSize DueChip::sizeHint() const {
    const QFontMetricsF big(DsType::font(15, 700)), small(DsType::font(13, 600));
    const qreal w = std::max(big.horizontalAdvance(label_), small.horizontalAdvance(sub_));
    // 28 is the two 14 px insets that paintEvent takes off, and 2 is slack against an early
    // ellipsis. A text 60.4 wide asks for 61 + 30 = 91, which leaves 63 to draw in.
    return QSize(int(std::ceil(w)) + 28 + 2, 52);
}

void DueChip::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    applyPress(p);
    // Selection swaps the text and surface colours, so the fill and the ink move in opposite
    // directions on the same mix.
    const QColor fill = mixColor(t.surface, t.text, mix_);
    const QColor border = mixColor(t.line, t.text, mix_);
    const QColor ink = mixColor(t.text, t.surface, mix_);
    // The half-pixel inset puts the 1 px border on whole pixels and keeps it inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(box, theme::radius::card, theme::radius::card);

    const QFont big = DsType::font(15, 700), small = DsType::font(13, 600);
    const QFontMetricsF bm(big), sm(small);
    // Both lines and the 1 px gap are centred as one block: heights of 18 and 16 make 35, so the
    // block starts at (52 - 35) / 2 = 8.5.
    const qreal total = bm.height() + 1 + sm.height();
    const qreal top = (height() - total) / 2;
    const QRectF inner = QRectF(rect()).adjusted(14, 0, -14, 0);
    p.setPen(ink);
    p.setFont(big);
    p.drawText(QRectF(inner.left(), top, inner.width(), bm.height()), Qt::AlignHCenter | Qt::AlignVCenter,
               bm.elidedText(label_, Qt::ElideRight, inner.width()));
    // The opacity stays on the painter, so the fainter second line has to be drawn last.
    p.setOpacity(0.8);
    p.setFont(small);
    p.drawText(QRectF(inner.left(), top + bm.height() + 1, inner.width(), sm.height()),
               Qt::AlignHCenter | Qt::AlignVCenter, sm.elidedText(sub_, Qt::ElideRight, inner.width()));
}

// ---------------------------------------------------------------------------

namespace {
QString todayIso() { return format::uzToday(); }

// The field's date as ISO, or nothing when there is no field, no date, or a text the converter
// answers with "bad". A text of that kind therefore selects no chip.
std::optional<QString> currentValue(const QLineEdit* controller) {
    if (!controller) return std::nullopt;
    const auto iso = format::maskedDateToIso(controller->text());
    if (!iso || *iso == QLatin1String("bad")) return std::nullopt;
    return iso;
}

struct Quick {
    QString label;
    QString date;
};

// The order is a contract: entry i belongs to chip i in the constructor and in rebuild. The month
// is a flat 30 days, so from 2025-01-31 it lands on 2025-03-02.
QList<Quick> quickChips() {
    const QString today = todayIso();
    const QString week = format::isoAddDays(today, 7);
    const QDate weekDay = QDate::fromString(week, Qt::ISODate);
    return {
        {i18n::tx(QStringLiteral("Bugun"), QStringLiteral("Сегодня")), today},
        {i18n::tx(QStringLiteral("Ertaga"), QStringLiteral("Завтра")), format::isoAddDays(today, 1)},
        // Weekday names are fixed texts in both scripts.
        {ds_bits::weekdayName(weekDay.dayOfWeek()), week},
        {i18n::tx(QStringLiteral("1 oy"), QStringLiteral("1 месяц")), format::isoAddDays(today, 30)},
    };
}
} // namespace

DuePicker::DuePicker(QLineEdit* controller, const QString& label, QWidget* parent)
    : QWidget(parent), controller_(controller), label_(label) {
    setObjectName(QStringLiteral("duePicker"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* caption = new QLabel(label, this);
    caption->setObjectName(QStringLiteral("duePickerLabel"));
    caption->setTextFormat(Qt::PlainText);
    caption->setContentsMargins(4, 0, 4, 0);
    DsType::text(14, {.color = tk(this).muted, .weight = 600}).applyTo(caption);
    col->addWidget(caption);
    col->addSpacing(8);

    // The chips wrap onto a second line rather than being squeezed: "1 месяц" and "5 марта" stay whole.
    auto* row = new QWidget(this);
    auto* flow = new FlowLayout(row, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 5; ++i) {
        auto* chip = new DueChip(QString(), QString(), false, {});
        chip->setObjectName(i < 4 ? QStringLiteral("dueChip%1").arg(i) : QStringLiteral("dueChipCalendar"));
        chips_ << chip;
        flow->addWidget(chip);
    }
    row_ = row;
    col->addWidget(row);

    // The date is worked out at the tap, not when the chip was built. Tapping the chip whose date
    // is already in the field clears the field. The chip's look is not touched here; it changes
    // through textChanged and rebuild.
    for (int i = 0; i < 4; ++i) {
        chips_[i]->setOnTap([this, i] {
            if (!controller_) return;
            const QString date = quickChips().at(i).date;
            const auto current = currentValue(controller_);
            controller_->setText(current && *current == date ? QString() : format::isoToMasked(date));
        });
    }
    chips_[4]->setOnTap([this] { pickDate(); });
    if (controller_) connect(controller_, &QLineEdit::textChanged, this, [this] { rebuild(); });
    // Fills the chips, created blank above, and picks up a date that was in the field before the
    // signal was connected.
    rebuild();
}

void DuePicker::rebuild() {
    const auto current = currentValue(controller_);
    const QList<Quick> quick = quickChips();
    // A date counts as custom until a quick chip claims it. With today at 2025-03-05, the text
    // 12.03.2025 lights the third chip, while 20.03.2025 matches none and lights the fifth,
    // captioned "20-mar".
    bool custom = current.has_value();
    for (int i = 0; i < 4; ++i) {
        const bool on = current && *current == quick[i].date;
        if (on) custom = false;
        chips_[i]->setState(quick[i].label, ds_bits::shortDate(quick[i].date), on);
    }
    chips_[4]->setState(i18n::tx(QStringLiteral("Sana"), QStringLiteral("Дата")),
                        custom ? ds_bits::shortDate(current)
                               : i18n::tx(QStringLiteral("tanlash"), QStringLiteral("выбрать")),
                        custom);
}

// Days from 365 back to 1095 ahead can be chosen. The calendar opens on the field's date, or a
// week ahead without one; a past date opens on today, though past days within the range stay
// selectable.
DuePicker::CalendarPlan DuePicker::calendarPlan() const {
    const QDate today = QDate::fromString(todayIso(), Qt::ISODate);
    CalendarPlan plan{today.addDays(-365), today.addDays(1095), today.addDays(7)};
    if (const auto current = currentValue(controller_)) plan.initial = QDate::fromString(*current, Qt::ISODate);
    if (plan.initial < today) plan.initial = today;
    // A date typed beyond the last selectable day opens on that last day.
    if (plan.initial > plan.last) plan.initial = plan.last;
    return plan;
}

// Returns null when there is no navigator above the picker, otherwise the opened route, which is
// closed with the picked date as its result.
Route* DuePicker::pickDate() {
    Navigator* nav = Navigator::of(this);
    if (!nav) return nullptr;
    const AppTokens& t = tk(this);
    const CalendarPlan plan = calendarPlan();

    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("duePickerDialog"));
    // A plain widget does not paint its own background, so without this the surface colour set
    // below would not show.
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, t.surface);
    panel->setPalette(pal);
    auto* lay = new QVBoxLayout(panel);
    lay->setContentsMargins(12, 12, 12, 12);
    auto* cal = new QCalendarWidget(panel);
    cal->setObjectName(QStringLiteral("duePickerCalendar"));
    cal->setDateRange(plan.first, plan.last);
    cal->setSelectedDate(plan.initial);
    cal->setFirstDayOfWeek(Qt::Monday);
    cal->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    lay->addWidget(cal);
    calendar_ = cal;

    ModalOpts mo;
    mo.name = QStringLiteral("dueCalendar");
    mo.barrier = t.scrim;
    mo.place = [](const QSize& area, QWidget* p) {
        // The minimum of 320 x 280 is applied first and the window limit last, so a small window
        // wins: a smaller hint in a 300 x 600 area becomes 276 x 280, placed at (12, 160).
        const QSize want = p->sizeHint().expandedTo(QSize(320, 280)).boundedTo(area - QSize(24, 24));
        return QRect(QPoint((area.width() - want.width()) / 2, (area.height() - want.height()) / 2), want);
    };
    Route* r = nav->openModal(panel, std::move(mo));
    // The handler runs long after this method has returned, so it holds guarded pointers and skips
    // whatever has been destroyed by then. It is made after openModal because it needs the route.
    QPointer<Navigator> np(nav);
    QPointer<Route> rp(r);
    QPointer<QLineEdit> controller(controller_);
    // A click picks the day; keyboard users confirm with Enter.
    auto pick = [np, rp, controller](const QDate& d) {
        // Zero padding matches the field's form: 5 March 2025 is written as 05.03.2025. The new
        // text rebuilds the chips before the calendar closes.
        if (controller && d.isValid())
            controller->setText(QStringLiteral("%1.%2.%3")
                                    .arg(d.day(), 2, 10, QLatin1Char('0'))
                                    .arg(d.month(), 2, 10, QLatin1Char('0'))
                                    .arg(d.year(), 4, 10, QLatin1Char('0')));
        if (np && rp) np->close(rp, d);
    };
    connect(cal, &QCalendarWidget::clicked, panel, pick);
    connect(cal, &QCalendarWidget::activated, panel, pick);
    return r;
}

#pragma once
// Small pieces the debt screens share: the due-date chooser and the short
// texts of dates, names and sums.

#include "ui/ds_bits.h"
#include "ui/ds_controls.h"

#include <QDate>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLineEdit;
#include <QCalendarWidget>
class Route;
namespace decor { class OneShot; }

namespace ds_bits {

// The chip label of a yyyy-mm-dd date: 5-mar, 5 мар; empty when it does not read.
QString shortDate(const std::optional<QString>& date);
// Day and month name, with the year when it is not this year: 5-mart, 5 марта 2024.
QString dayMonth(const std::optional<QString>& date);
// One or two capital letters for an avatar ("?" for no word).
QString initialsOf(const QString& name);
// "paid" -> ok, "overdue" -> bad, anything else -> warn.
QString debtStatusTone(const QString& status);

// The week chip's name for a weekday (1 = Monday).
QString weekdayName(int weekday);

} // namespace ds_bits

// One chip of the due-date chooser: a label over a short text.
class DueChip : public DsTappable {
    Q_OBJECT
public:
    DueChip(const QString& label, const QString& sub, bool selected, DsTap onTap, QWidget* parent = nullptr);
    // New texts and selection; a change of selection fades over 200 ms.
    void setState(const QString& label, const QString& sub, bool selected);
    // How far the colours have turned to the selected look (0..1).
    double selectedMix() const { return mix_; }
    QString label() const { return label_; }
    QString sub() const { return sub_; }
    bool selected() const { return selected_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString label_, sub_;
    bool selected_;
    double mix_;  // 0 unselected .. 1 selected (animated)
    double from_ = 0;
    class decor::OneShot* fade_ = nullptr;
};

// The due-date chooser: four quick chips and the calendar chip over the
// form's date text (dd.mm.yyyy, empty for none). It keeps no value of its own.
class DuePicker : public QWidget {
    Q_OBJECT
public:
    DuePicker(QLineEdit* controller, const QString& label, QWidget* parent = nullptr);
    QLineEdit* controller() const { return controller_; }
    // today, tomorrow, the week chip, the month chip, the calendar chip.
    QList<DueChip*> chips() const { return chips_; }
    // The calendar's bounds and first day for the current text (from the shop's today).
    struct CalendarPlan {
        QDate first, last, initial;
    };
    CalendarPlan calendarPlan() const;
    // Opens the calendar (the calendar chip's tap); null without a navigator.
    Route* pickDate();
    // The calendar shown now, or null.
    QCalendarWidget* calendar() const { return calendar_; }

private:
    void rebuild();
    QPointer<QLineEdit> controller_;
    QString label_;
    QList<DueChip*> chips_;
    QWidget* row_ = nullptr;
    QPointer<QCalendarWidget> calendar_;
};

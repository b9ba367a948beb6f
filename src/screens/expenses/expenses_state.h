#pragma once
// The expenses screen's state outside its widgets: the chosen period and
// category filter, the last answer with the failure of the last load, the
// suggestion and export under way, and the generation of the desk's inline
// form. Loads may overlap: the last one started wins. Beside it the rules the
// layouts draw by (day titles and groups, shares, bars, initials) and the
// expense form's checks.

#include "core/models/expenses.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <cstdint>
#include <exception>
#include <optional>

class QWidget;

namespace expenses_screen {

// The desk layout from a body width of 1000.
bool wide(int width);
// Yesterday in Uzbekistan time on the clock: the day of the instant 24 hours ago.
QString _yesterday();
// "5-mart" (Uzbek), "5 марта" (Russian), with " 2024" when not this year's
// (the year of today in Uzbekistan time); an unreadable text as dd.mm.yyyy.
QString _dayTitle(const QString& iso);
// The heading of a day section: "periodDay" today, "dateYesterday" yesterday, else _dayTitle.
QString sectionTitle(const QString& iso, const QString& today, const QString& yesterday);
// The desk table's date cell: "Bugun", "dateYesterday", else dd.mm.yyyy.
QString tableDay(const QString& iso, const QString& today, const QString& yesterday);

// The records by "spent_at", groups in the order of their first record.
struct DayGroup {
    QString day;
    QList<Expense> items;
    double sum = 0;
};
QList<DayGroup> groups(const QList<Expense>& items);

// Shade of a position in the share bar, grid and desk bars.
double shade(int position);
// A share bar segment's flex: round(part / total × 1000) within 1..1000.
int shareFlex(double part, double total);
// The per cent of a grid cell's tooltip.
int sharePercent(double part, double total);

// A category entry's total: 0 when missing or not a finite number.
double entryTotal(const JsonView& entry);
// The largest entry total, from 0.
double catMax(const QList<JsonView>& entries);
// A desk bar's filled fraction: total / max within 0.04..1; 0.04 without a max.
double barFraction(double total, double max);
// A desk bar's colour role: "warn" for the first row, "accent" for a later row at the max, else "ok".
QString barRole(int position, double total, double max);
// Initials of a label: "Rent" -> "RE", "office rent, city" -> "OR", "x" -> "X", "" -> "?".
QString _ini(const QString& label);

// "−12 500".
QString minusAmount(double amount);

} // namespace expenses_screen

namespace expense_form {

// The category option of a typed name.
inline const QString kCustom = QStringLiteral("__custom");

// The first failed check's key, in order: "expenseNoAmount", "expenseNoCategory",
// "dateInvalid", "expenseFutureDate"; empty when all pass.
QString check(int64_t amount, const QString& category, const QString& dateText, const QString& today);
// The key a server code is shown with; empty for any other code.
QString codeKey(const QString& code);
// The amount field's text of a record's amount: whole, grouped ("12.5" -> "13").
QString amountText(double amount);

} // namespace expense_form

class ExpensesScreenState : public QObject {
    Q_OBJECT
public:
    // Without `load` nothing is read until the owner fills the state (fixtures).
    explicit ExpensesScreenState(bool load = true, QObject* parent = nullptr);
    ~ExpensesScreenState() override;

    QString _period = QStringLiteral("month");
    QString _category;
    std::optional<ExpensesInfo> _info;
    std::exception_ptr _error;
    bool _adding = false;
    bool _exporting = false;
    int _inlineGen = 0;
    uint64_t seq() const { return seq_; }

    // The suggestions of the last answer, less those recorded offline here.
    QList<JsonView> suggestions() const;

    QCoro::Task<void> _load();
    void setPeriod(const QString& period);
    // On the filtered category clears the filter, on another sets it; then loads.
    void toggleCategory(const QString& category);
    // The error view's retry.
    void retry();
    QCoro::Task<void> _addSuggestion(QString category, double amount);
    QCoro::Task<void> _export(QWidget* context);
    // The inline form saved: a fresh form, then a load.
    QCoro::Task<void> _inlineSaved();

    // Fills the state as an answer would (fixtures).
    void setInfo(ExpensesInfo info);
    // The screen is gone: no answer changes anything any more.
    void close();

signals:
    void changed();

private:
    bool current(uint64_t seq) const { return !closed_ && seq == seq_; }
    uint64_t seq_ = 0;
    bool closed_ = false;
    QSet<QString> recordedOffline_;
};

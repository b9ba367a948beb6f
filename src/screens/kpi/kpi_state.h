#pragma once
// The KPI screen's state outside its widgets: the month asked for, the last
// answer, the failure of the last reset load and the selected row; and the
// detail pane's state: the employee's plan info, the editor's three texts and
// the one write at a time. Loads may overlap: a request counter drops every
// answer but the newest, and every answer once the screen or pane is closed.

#include "core/json_view.h"
#include "core/models/reports.h"
#include "screens/kpi/kpi_report.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

class QWidget;

namespace kpi_screen {

// The layouts switch by the screen's own width.
constexpr int kWideFrom = 1000;
inline bool wide(int width) { return width >= kWideFrom; }

// The editor's three texts read for sending, or the key of the refusal.
struct PlanInput {
    QString refusal;  // "bad_plan", "kpiPlanBonusNeedsPlan" or empty
    int64_t amount = 0;
    int64_t bonus = 0;
    double percent = 0;
};
PlanInput parsePlan(const QString& amountText, const QString& percentText, const QString& bonusText);
// Two decimals, half up, with a small addend so that 1.005 gives 1.01.
double roundPercent(double percent);
// The money typing form of an amount: whole, grouped; empty when not above 0.
QString amountText(double amount);

} // namespace kpi_screen

class KpiScreenState : public QObject {
    Q_OBJECT
public:
    // Without `load` nothing is read until the owner fills the state (fixtures).
    explicit KpiScreenState(bool load = true, QObject* parent = nullptr);
    ~KpiScreenState() override;

    std::optional<QString> _month;  // none: the service's current month
    std::optional<kpi_screen::Resp> _answer;
    std::exception_ptr _error;
    std::optional<QString> _selected;
    uint64_t seq() const { return seq_; }

    QList<kpi_screen::Row> employeeRows() const;
    std::optional<kpi_screen::Row> ownerRow() const;
    std::optional<QString> shownMonth() const;
    bool prevAllowed() const;
    bool nextAllowed() const;
    std::optional<kpi_screen::Row> selectedRow() const;
    // The wide detail's row: the selected one, else the first employee row.
    std::optional<kpi_screen::Row> wideRow() const;

    QCoro::Task<void> _load(bool reset);
    void _setMonth(std::optional<QString> month);
    void prevMonth();
    void nextMonth();
    // The detail pane's hook after a plan change.
    void _onSaved(bool monthClosed);
    void select(const QString& key);
    void clearSelection();
    // Fills the state as an answer would (fixtures).
    void setAnswer(kpi_screen::Resp answer);
    // The screen is gone: no answer changes anything any more.
    void close();

signals:
    void changed();

private:
    uint64_t seq_ = 0;
    bool closed_ = false;
};

class KpiDetailState : public QObject {
    Q_OBJECT
public:
    using Hook = std::function<void(bool monthClosed)>;
    KpiDetailState(kpi_screen::Resp resp, kpi_screen::Row row, bool adminSession, Hook hook, bool load = true,
                   QObject* parent = nullptr);
    ~KpiDetailState() override;

    const kpi_screen::Resp& resp() const { return resp_; }
    const kpi_screen::Row& row() const { return row_; }
    QString key() const { return row_.key(); }
    // A new answer for the same row: the plan info loads again when its month or the employee differs.
    void update(kpi_screen::Resp resp, kpi_screen::Row row, bool adminSession);

    std::optional<JsonView> _info;
    bool _editing = false;
    bool _busy = false;
    QString _amount, _percent, _bonus;
    uint64_t seq() const { return seq_; }

    bool _isEmp() const;
    std::optional<KpiPlan> _effective() const;
    QString _infoMonth() const;
    bool editable() const;
    // The key of the read-only note; empty for none.
    QString readOnlyNote() const;
    QList<JsonView> history() const;
    // The plan amount reads 0 while a fixed bonus is typed.
    bool bonusNeedsPlan() const;
    // A switch-off button: the plan in force has an amount or a percent.
    bool canTurnOff() const;

    QCoro::Task<void> _loadInfo();
    void _startEdit();
    void cancelEdit();
    QCoro::Task<void> _save();
    QCoro::Task<void> _send(int64_t amount, int64_t bonus, double percent);
    QCoro::Task<void> _turnOff(QWidget* context);
    void setInfo(JsonView info);
    void close();

signals:
    void changed();

private:
    kpi_screen::Resp resp_;
    kpi_screen::Row row_;
    bool admin_;
    Hook hook_;
    uint64_t seq_ = 0;
    bool closed_ = false;
};

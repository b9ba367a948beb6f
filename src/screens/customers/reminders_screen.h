#pragma once
// The debt reminders: the log of what the service prepared or sent, with its
// counts, filters and the actions a person still has to take, the check-now
// run, and the settings tab with the shop's default mode and each customer's.
// Narrower than 900 pixels of body it is one scrolling page; from 900 on the
// log tab is the desk log (a painted table and the chosen log's panel).

#include "core/models/customers.h"
#include "core/models/reminders.h"
#include "ui/frames.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <optional>

class DsIconButton;
class QVBoxLayout;
class RemDeskTable;
class DsCard;
class QTimer;

namespace reminders_screen {

struct Badge {
    QString key, tone;
    bool operator==(const Badge&) const = default;
};
// The first of the status rules that holds.
Badge _statusBadge(const ReminderLog& log);
// "all", "todo", "call", "sent", "nophone" (chip order).
const QStringList& filters();
bool _logPasses(const ReminderLog& log, const QString& filter);
QString _logFilterLabel(const QString& filter);
int countPassing(const QList<ReminderLog>& logs, const QString& filter);
// A stats value as an integer, 0 when absent or not a number.
int statOf(const RemindersInfo& info, const char* key);
// Prepared and still waiting for a person.
bool needsAction(const ReminderLog& log);

// The pill text of a badge: "remToCall" reads as a short request in the
// narrow log, as a longer one in the desk table, as its key in the panel.
enum class PillPlace { narrow, table, panel };
QString pillLabel(const Badge& b, PillPlace where);

// The narrow row's one action button.
enum class LogAction { none, call, sms, copy };
LogAction _logAction(const ReminderLog& log);

// The desk subtitle: the last check time (shop time) and the count ready.
QString deskSubtitle(const QList<ReminderLog>& logs, int total);
// The top card's title for the prepared count.
QString topTitle(int prepared);
// The desk table's due text: "—", today, tomorrow or day.month.year.
QString dueText(const std::optional<QString>& due, const QString& today, const QString& tomorrow);

// Asks the service to prepare reminders now and tells the outcome (created,
// no phone, nothing, or the failure) as a toast; true when the run went through.
QCoro::Task<bool> runNow();

} // namespace reminders_screen

struct RemindersState {
    QString tab = QStringLiteral("log");
    std::optional<RemindersInfo> info;
    QList<Customer> customers;
    std::exception_ptr error;
    bool checking = false;
    bool saving = false;
    QString filter = QStringLiteral("all");
    std::optional<int64_t> expandedCustomerId;
    std::optional<int64_t> selectedLogId;
};

class RemindersScreen : public SubPage {
    Q_OBJECT
public:
    struct Opts {
        bool autoLoad = true;  // false: the gallery and tests hand the state in
    };
    explicit RemindersScreen(QWidget* parent = nullptr);
    explicit RemindersScreen(Opts opts, QWidget* parent = nullptr);
    ~RemindersScreen() override;

    static bool wideWidth(int bodyWidth) { return bodyWidth >= 900; }
    static bool narrowWindow(int windowWidth) { return windowWidth < 1300; }

    const RemindersState& state() const { return s_; }
    // The state as the gallery and tests set it.
    void applyLoaded(const RemindersInfo& info, const QList<Customer>& customers);
    void applyError(std::exception_ptr e);
    void setTab(const QString& tab);
    void setFilter(const QString& filter);
    void selectLog(int64_t id);
    void toggleCustomer(int64_t id);

    QCoro::Task<void> _load();
    QCoro::Task<void> _checkNow();
    QCoro::Task<void> _setDefault(QString mode, bool applyToAll);
    QCoro::Task<void> _setCustomerMode(Customer customer, QString mode);
    std::optional<Customer> _customerOf(const ReminderLog& log) const;

    // The desk log's filtered logs and its chosen one (the first when the tapped one is not among them).
    QList<ReminderLog> filtered() const;
    std::optional<ReminderLog> chosenLog() const;
    bool wideShown() const { return wide_; }
    bool deskLogShown() const { return wide_ && s_.tab == QLatin1String("log") && s_.info; }
    DsIconButton* toggleButton() const { return toggle_; }
    RemDeskTable* deskTable() const { return table_; }
    int rebuilds() const { return rebuilds_; }

signals:
    void rebuilt();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void rebuild();
    void syncToggle();
    void fillAside();
    void setDeskTitleSoon();
    void start(QCoro::Task<void>&& t, const char* what);
    void setChecking(bool on);
    void setSaving(bool on);

    QWidget* buildPage();
    QWidget* _tabs();
    QWidget* _topCard();
    QWidget* _log();
    QWidget* _logTile(const ReminderLog& log, int i);
    // The filter chips over the logs, each with its count among all of them.
    QWidget* _filterChips(const QList<ReminderLog>& logs, int height);
    QWidget* _settings();
    QWidget* _customerTile(const Customer& c, int i);
    QWidget* _wideLog();
    QWidget* _wideTable(const QList<ReminderLog>& shown);
    QWidget* _aside(const ReminderLog& log);
    QWidget* _asideEmpty();

    RemindersState s_;
    bool autoLoad_ = true;
    bool started_ = false;
    bool wide_ = false;
    int rebuilds_ = 0;
    int64_t loadSeq_ = 0;      // the last load started
    int64_t shownSeq_ = 0;     // the load whose answer is shown
    QWidget* host_ = nullptr;  // the body given by the page frame
    QVBoxLayout* hostLay_ = nullptr;
    QWidget* content_ = nullptr;
    DsIconButton* toggle_ = nullptr;
    RemDeskTable* table_ = nullptr;
    QPointer<QWidget> asideHost_;  // the desk panel's place, refilled on a new choice
};

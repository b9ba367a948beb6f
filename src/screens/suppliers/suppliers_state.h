#pragma once
// What the suppliers screens know and do apart from their looks: the rules of
// the list and the card (pure), the list's load and the desk selection that
// outlives the screen, one supplier's card with its payments, the card's
// Telegram link state, and the add-debt form's save.

#include "core/models/suppliers.h"
#include "ui/debt_rows.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

namespace supplier_rules {

// The sum of every balance (negatives lower it) and how many owe something.
double total(const QList<Supplier>& items);
int owedCount(const QList<Supplier>& items);
bool hasPhone(const std::optional<QString>& phone);
// "accent" while something is owed, else "ok".
QString avatarTone(double balance);
// The desk's selected supplier: the picked one while listed, else the first.
std::optional<int64_t> selectedId(const QList<Supplier>& items, const std::optional<int64_t>& picked);
QString selectedName(const QList<Supplier>& items, const std::optional<int64_t>& id);
// The layouts: the desk from 900 of content; the header's add button below a window of 1000.
inline bool deskLayout(int contentWidth) { return contentWidth >= 900; }
inline bool headerAdd(int windowWidth) { return windowWidth < 1000; }
// "2 ta qarz ochiq" / "Открытых долгов: 2".
QString openBadge(int owed);
// "4 ta postavshik · 2 tasiga qarz".
QString countsLine(int listed, int owed);
// The narrow card's second line: the phone and "qarz yo‘q" joined by " · ".
QString cardSub(const Supplier& s);

// The card: open debts are all but the paid ones.
bool isOpen(const SupplierDebt& d);
int openCount(const SupplierDetail& d);
// "myDebt · 2 × statusActive · +998 ..." (parts left out as the data says).
QString heroLine(const SupplierDetail& d);
// The earliest due date of the open debts as dd.mm.yyyy, "—" without one.
QString earliestDue(const SupplierDetail& d);
std::optional<SupplierDebt> firstOpen(const SupplierDetail& d);
// The table's sum: the amount of a paid debt, else what is left; half up, grouped, "-" before negatives.
QString sumCell(const SupplierDebt& d);
// The table's status badge: text and tone.
struct Badge {
    QString text, tone;
    bool blink = false;
    bool operator==(const Badge&) const = default;
};
Badge statusBadge(const QString& status);
QString noteCell(const SupplierDebt& d);
DebtRowData rowOf(const SupplierDebt& d);

// The Telegram block.
enum class BotState { none, linked, invite, noPhone };
BotState botState(const std::optional<SupplierTelegram>& tg);
// "orderTgInviteText", a line break and the link.
QString inviteText(const QString& link);

} // namespace supplier_rules

// The suppliers list.
class SuppliersState : public QObject {
    Q_OBJECT
public:
    explicit SuppliersState(QObject* parent = nullptr) : QObject(parent) {}

    // The supplier picked in the desk list: one for the whole process.
    static std::optional<int64_t>& pcSelected();

    const std::optional<QList<Supplier>>& items() const { return items_; }
    std::exception_ptr error() const { return error_; }
    // Whether answers still count (the screen is shown); always true without a check.
    void setShownCheck(std::function<bool()> f) { shown_ = std::move(f); }

    QCoro::Task<void> load();
    // The error view's retry: back to loading, then a load.
    QCoro::Task<void> retry();
    void select(int64_t id);
    // The desk's selected supplier now.
    std::optional<int64_t> selected() const;

    // What the gallery and tests hand in.
    void applyItems(const QList<Supplier>& items);
    void applyError(std::exception_ptr e);

signals:
    void changed();

private:
    bool shown() const { return !shown_ || shown_(); }
    std::optional<QList<Supplier>> items_;
    std::exception_ptr error_;
    std::function<bool()> shown_;
};

// One supplier's card: its load and the payments taken on it.
class SupplierCardState : public QObject {
    Q_OBJECT
public:
    SupplierCardState(int64_t supplierId, std::function<void()> onChanged, QObject* parent = nullptr);

    int64_t supplierId() const { return id_; }
    const std::optional<SupplierDetail>& detail() const { return detail_; }
    std::exception_ptr error() const { return error_; }
    void setShownCheck(std::function<bool()> f) { shown_ = std::move(f); }

    QCoro::Task<void> load();
    QCoro::Task<void> retry();
    // Sends one payment; true once it was saved and the card has reloaded.
    QCoro::Task<bool> pay(int64_t debtId, int64_t amount);
    DebtPayFn payFn();

    void applyDetail(const SupplierDetail& d);
    void applyError(std::exception_ptr e);

signals:
    void changed();

private:
    bool shown() const { return !shown_ || shown_(); }
    int64_t id_;
    std::function<void()> onChanged_;
    std::optional<SupplierDetail> detail_;
    std::exception_ptr error_;
    std::function<bool()> shown_;
};

// The card's Telegram link state: fetched once while the card stays open.
class SupplierBotState : public QObject {
    Q_OBJECT
public:
    explicit SupplierBotState(int64_t supplierId, QObject* parent = nullptr) : QObject(parent), id_(supplierId) {}
    const std::optional<SupplierTelegram>& tg() const { return tg_; }
    bool fetched() const { return started_; }
    // The first call loads; later ones do nothing.
    QCoro::Task<void> fetch();
    void applyTelegram(const SupplierTelegram& tg);

signals:
    void changed();

private:
    int64_t id_;
    bool started_ = false;
    std::optional<SupplierTelegram> tg_;
};

// The add-debt form's save.
class AddSupplierDebtState : public QObject {
    Q_OBJECT
public:
    explicit AddSupplierDebtState(QObject* parent = nullptr) : QObject(parent) {}
    bool saving() const { return saving_; }
    const QString& err() const { return err_; }
    // Closes the page with true; the page sets it.
    std::function<void()> closeSaved;
    // Whether the page is still shown.
    std::function<bool()> shown;

    // Validates and sends; the due text is dd.mm.yyyy as the chooser writes it.
    QCoro::Task<void> addDebt(QString name, QString amountText, QString note, QString dueText);

signals:
    void changed();

private:
    bool saving_ = false;
    QString err_;
};

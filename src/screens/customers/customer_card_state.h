#pragma once
// What the customer card knows and does, apart from its looks: the loaded
// customer or the failure, the mode, the debt form, the edit form, the desk
// panel's payment and the flags of what is on its way. The pushed page, the
// desk's embedded panel and the edit form all read and call this one object;
// it owns the requests in flight and drops an answer that came too late.

#include "core/json.h"
#include "core/models/customers.h"
#include "ui/debt_rows.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

class CustomerCardState : public QObject {
    Q_OBJECT
public:
    enum class Mode { view, edit, debt };

    explicit CustomerCardState(int64_t customerId, QObject* parent = nullptr);

    int64_t customerId() const { return customerId_; }
    const std::optional<CustomerDetail>& detail() const { return detail_; }
    std::exception_ptr loadError() const { return loadError_; }
    Mode mode() const { return mode_; }
    // The debt form; the due date is dd.mm.yyyy as typed, empty for none.
    const QString& debtAmount() const { return debtAmount_; }
    const QString& debtNote() const { return debtNote_; }
    const QString& debtPhone() const { return debtPhone_; }
    const QString& debtDue() const { return debtDue_; }
    bool phoneNeeded() const { return phoneNeeded_; }
    bool savingDebt() const { return savingDebt_; }
    const QString& formError() const { return formError_; }
    // The edit form.
    const QString& editName() const { return editName_; }
    const QString& editPhone() const { return editPhone_; }
    const QString& editCreditLimit() const { return editCreditLimit_; }
    const QString& language() const { return language_; }
    const QString& reminderMode() const { return reminderMode_; }
    bool blocked() const { return blocked_; }
    bool savingEdit() const { return savingEdit_; }
    bool deleting() const { return deleting_; }
    // The desk panel's payment.
    const QString& payAmount() const { return payAmount_; }
    bool paying() const { return paying_; }

    // The notice of a customer still waiting in the outbox: nothing can be sent for its temporary id.
    static void tellNotSentYet();
    // A customer made offline whose id is still the outbox's temporary one.
    bool notSentYet() const { return customerId_ < 0 || (detail_ && detail_->id() < 0); }
    bool phoneFieldShown() const;
    // Whether the debt form's Save may be pressed now.
    bool saveAllowed() const;
    // The edit form's PATCH body: all six keys on every save.
    Json saveBody() const;

    // Whether the card is still shown to the user. A popped page lives on
    // through its closing animation: an answer then has no one to tell.
    void setShownCheck(std::function<bool()> shown) { shown_ = std::move(shown); }

    // Loads the customer. A failure with nothing loaded becomes the error;
    // with the card shown it is only told and the card stays.
    QCoro::Task<void> load();
    // The error view's retry: back to loading, then a load.
    QCoro::Task<void> retry();
    void toggleEdit();
    // Debt mode, no form error.
    void startDebt();
    // View mode, what was typed kept.
    void cancelDebt();

    void setDebtAmount(const QString& t) { debtAmount_ = t; }
    void setDebtNote(const QString& t) { debtNote_ = t; }
    void setDebtPhone(const QString& t);
    void setDebtDue(const QString& t) { debtDue_ = t; }
    void setEditName(const QString& t) { editName_ = t; }
    void setEditPhone(const QString& t) { editPhone_ = t; }
    void setEditCreditLimit(const QString& t) { editCreditLimit_ = t; }
    void setLanguage(const QString& code) { language_ = code; }
    void setReminderMode(const QString& key) { reminderMode_ = key; }
    void setBlocked(bool on) { blocked_ = on; }
    void setPayAmount(const QString& t) { payAmount_ = t; }

    QCoro::Task<void> addDebt();
    QCoro::Task<void> saveEdit();
    // Deletes the customer (asked before). True when it is deleted and the
    // card still shown, so that its page may close.
    QCoro::Task<bool> remove();
    // Sends a payment; the notice and the data version follow even after the card is gone.
    DebtPayFn payFn();
    // The desk panel's payment of that amount on that debt: one at a time.
    QCoro::Task<void> panelPay(int64_t debtId, int64_t amount);

    // The state as the gallery and tests hand it in.
    void applyDetail(const CustomerDetail& d);
    void applyError(std::exception_ptr e);

signals:
    // What the card shows changed: it is built again.
    void changed();
    // Only whether the debt form's Save may be pressed.
    void saveAllowedChanged();

private:
    void refillEdit(const CustomerDetail& d);
    bool shown() const { return !shown_ || shown_(); }

    int64_t customerId_;
    std::function<bool()> shown_;
    int loadSeq_ = 0;  // the newest load; an older one's answer is dropped
    std::optional<CustomerDetail> detail_;
    std::exception_ptr loadError_;
    Mode mode_ = Mode::view;
    QString debtAmount_, debtNote_, debtPhone_, debtDue_;
    bool phoneNeeded_ = false;
    bool savingDebt_ = false;
    QString formError_;
    QString editName_, editPhone_, editCreditLimit_;
    QString language_ = QStringLiteral("uz");
    QString reminderMode_ = QStringLiteral("soft");
    bool blocked_ = false;
    bool savingEdit_ = false, deleting_ = false;
    QString payAmount_;
    bool paying_ = false;
};

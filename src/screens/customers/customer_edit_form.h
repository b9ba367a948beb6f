#pragma once
// The customer card's edit mode: name, phone, language, reminder mode, credit
// limit and the blocked flag, with Save and Delete. The values are the card's
// state; nothing is sent before Save (the state's saveEdit, the card's _remove).

#include "core/json.h"
#include "core/models/customers.h"
#include "screens/customers/customer_detail.h"
#include "ui/ds_controls.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>

class AmountField;
class GlowPulse;
class InputBox;
class ModeGrid;
class PhoneField;
class QLabel;
class QVBoxLayout;

class CustomerEditForm : public QWidget {
    Q_OBJECT
public:
    CustomerEditForm(CustomerDetailPage* card, const CustomerDetail& d, QWidget* parent = nullptr);

    // The two language tabs (value, label): Uzbek in Latin script and Russian.
    static QList<QPair<QString, QString>> languageChoices();
    // The refused save's notice: title and second line (empty for none).
    static QPair<QString, QString> saveFailureText(const std::exception_ptr& error);
    // The refused delete's notice.
    static QPair<QString, QString> deleteFailureText(const std::exception_ptr& error);

    // A name of blanks is no name: the form shows so and the save is refused.
    static bool nameBlank(const QString& name);
    InputBox* nameField() const { return name_; }
    QLabel* nameRequiredLine() const { return nameError_; }
    PhoneField* phoneField() const { return phone_; }
    DsSegTabs* languageTabs() const { return tabs_; }
    ModeGrid* modeGrid() const { return grid_; }
    AmountField* limitField() const { return limit_; }
    GlowPulse* limitGlow() const { return glow_; }
    DsCard* blockCard() const { return block_; }
    DsSwitch* blockSwitch() const { return switch_; }
    DsButton* saveButton() const { return save_; }
    DsButton* deleteButton() const { return delete_; }
    QLabel* openDebtsLine() const { return debts_; }  // null without a balance

private:
    void setBlocked(bool on);
    void syncName();
    void setMode(const QString& key);
    QWidget* buildGrid();
    QPointer<CustomerDetailPage> card_;
    QVBoxLayout* col_ = nullptr;
    InputBox* name_ = nullptr;
    QLabel* nameError_ = nullptr;
    PhoneField* phone_ = nullptr;
    DsSegTabs* tabs_ = nullptr;
    ModeGrid* grid_ = nullptr;
    AmountField* limit_ = nullptr;
    GlowPulse* glow_ = nullptr;
    DsCard* block_ = nullptr;
    DsSwitch* switch_ = nullptr;
    DsButton* save_ = nullptr;
    DsTap saveTap_;
    DsButton* delete_ = nullptr;
    QLabel* debts_ = nullptr;
};

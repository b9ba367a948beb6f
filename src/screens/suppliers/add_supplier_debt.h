#pragma once
// The page that records goods taken from a supplier on credit: the name (a new
// name brings a new supplier), the sum, what goods and when to pay. It closes
// with true after a save.

#include "screens/suppliers/suppliers_state.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class BigAmountInput;
class DsButton;
class DuePicker;

class AddSupplierDebtPage : public QWidget {
    Q_OBJECT
public:
    explicit AddSupplierDebtPage(QWidget* parent = nullptr);

    AddSupplierDebtState* state() const { return st_; }
    QLineEdit* nameEdit() const { return name_; }
    QLineEdit* amountEdit() const;
    BigAmountInput* amountInput() const { return amount_; }
    QLineEdit* noteEdit() const { return note_; }
    QLineEdit* dueEdit() const { return due_; }
    DuePicker* duePicker() const { return picker_; }
    DsButton* saveButton() const { return save_; }
    QLabel* errorLabel() const { return err_; }

    // The save button's action.
    QCoro::Task<void> _addDebt();

private:
    void sync();
    bool stillShown() const;
    AddSupplierDebtState* st_;
    QLineEdit* name_ = nullptr;
    BigAmountInput* amount_ = nullptr;
    QLineEdit* note_ = nullptr;
    QLineEdit* due_ = nullptr;
    DuePicker* picker_ = nullptr;
    QLabel* err_ = nullptr;
    DsButton* save_ = nullptr;
};

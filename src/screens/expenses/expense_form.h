#pragma once
// The expense form: records a new expense, or changes or deletes one. In a
// sheet it shows the categories as tiles and takes the focus; inline beside
// the desk table it is compact (chips) and runs onSaved instead of closing.

#include "core/models/expenses.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class AmountField;
class DateField;
class DsButton;
class DsSwitch;
class InputBox;
class QLineEdit;

class ExpenseForm : public QWidget {
    Q_OBJECT
public:
    ExpenseForm(std::optional<Expense> expense, std::function<void()> onSaved, bool compact, QWidget* parent = nullptr);

    // What ends the form in a sheet (closing it with true); set by the opener.
    void setFinish(std::function<void()> f) { finish_ = std::move(f); }

    QCoro::Task<void> _save();
    QCoro::Task<void> _remove();
    void _finish();

    const QString& category() const { return category_; }
    void choose(const QString& key);
    bool recurring() const { return recurring_; }
    void setRecurring(bool on);
    bool busy() const { return busy_; }
    bool compact() const { return compact_; }

    AmountField* amountField() const { return amount_; }
    QLineEdit* customEdit() const { return custom_; }
    QLineEdit* noteEdit() const { return note_; }
    DateField* dateField() const { return date_; }
    DsButton* saveButton() const { return save_; }
    DsButton* deleteButton() const { return delete_; }
    QWidget* recurringPanel() const { return recurringPanel_; }
    // The row of delete and save, which a sheet keeps in sight.
    QWidget* buttonsRow() const { return buttons_; }
    // The tour's setter of the amount: the text formatted as an amount.
    void setAmountText(const QString& text);

protected:
    void showEvent(QShowEvent* e) override;

private:
    void syncChooser();
    void syncBusy();
    QWidget* buildChooser();

    std::optional<Expense> expense_;
    std::function<void()> onSaved_;
    std::function<void()> finish_;
    bool compact_;
    QString category_;
    bool recurring_ = false;
    bool busy_ = false;
    bool focused_ = false;

    AmountField* amount_ = nullptr;
    QWidget* chooser_ = nullptr;
    QWidget* customBox_ = nullptr;
    QLineEdit* custom_ = nullptr;
    QLineEdit* note_ = nullptr;
    DateField* date_ = nullptr;
    DsSwitch* switch_ = nullptr;
    QWidget* recurringPanel_ = nullptr;
    DsButton* save_ = nullptr;
    DsButton* delete_ = nullptr;
    QWidget* buttons_ = nullptr;
};

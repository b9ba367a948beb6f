#pragma once
// The add-customer page: a name and a full phone number, saved through the
// queued path (offline it is kept in the outbox and counts as saved). Pushed as
// a page whose result is true after a save.

#include <qcoro/qcorotask.h>

#include <QWidget>

class DsButton;
class InputBox;
class PhoneField;
class QLineEdit;

class AddCustomerPage : public QWidget {
    Q_OBJECT
public:
    explicit AddCustomerPage(QWidget* parent = nullptr);
    QLineEdit* nameEdit() const;
    QLineEdit* phoneEdit() const;
    DsButton* saveButton() const { return save_; }
    bool busy() const { return busy_; }

    QCoro::Task<void> _addCustomer();
    void _cancel();
    void _onField(const QString& text);

private:
    void setBusy(bool on);
    InputBox* name_ = nullptr;
    PhoneField* phone_ = nullptr;
    DsButton* save_ = nullptr;
    bool busy_ = false;
};

#pragma once
// One employee's page: status and permission count, the PIN (hidden until
// asked, copyable), how employees sign in, the permission editor, and block /
// unblock and delete. Any change closes it with true; back closes it with nothing.

#include "screens/profile/staff_perm_editor.h"
#include "screens/profile/staff_state.h"
#include "ui/frames.h"

#include <QPointer>

class QVBoxLayout;

class EmployeeCardPage : public SubPage {
    Q_OBJECT
public:
    EmployeeCardPage(Employee employee, QString shopPhone, bool isBranch, QWidget* parent = nullptr);
    EmployeeCardState* state() const { return state_; }
    PermissionEditor* editor() const { return editor_; }
    void rebuild();

private:
    EmployeeCardState* state_;
    QVBoxLayout* hostLay_;
    QPointer<QWidget> content_;
    QPointer<PermissionEditor> editor_;
};

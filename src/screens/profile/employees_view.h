#pragma once
// The owner's staff page: the employees with their role, number of
// permissions and status, the add form (name, 4-digit PIN, preset), the staff
// sign-in notice switch and the recent sign-ins. A phone body (tiles, or a
// table from 700 of the list's own width) and, from 900 of the page's width
// with a list, a desk body: the table on the left and the selected employee
// with the permission editor in a 420-wide pane. A tap opens the employee card.

#include "screens/profile/staff_perm_editor.h"
#include "screens/profile/staff_state.h"
#include "ui/frames.h"

#include <qcoro/qcorotask.h>

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

// The rounded square with the first letter of the name: accent for an active
// employee, muted for a blocked one.
class EmpAvatar : public QWidget {
    Q_OBJECT
public:
    EmpAvatar(const QString& name, bool active, int size, QWidget* parent = nullptr);
    QString letter() const { return letter_; }
    bool active() const { return active_; }
    QSize sizeHint() const override { return {size_, size_}; }
    static void paint(QPainter& p, const QRectF& r, const QString& letter, bool active);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString letter_;
    bool active_;
    int size_;
};

// The lower-cased "active" or "blocked" stadium.
class StaffStatusPill : public QWidget {
    Q_OBJECT
public:
    explicit StaffStatusPill(bool active, QWidget* parent = nullptr);
    QString text() const;
    bool active() const { return active_; }
    QSize sizeHint() const override;
    static void paint(QPainter& p, const QRectF& r, bool active);
    static qreal widthFor(bool active);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool active_;
};

class EmployeesView : public SubPage {
    Q_OBJECT
public:
    static constexpr int kDeskFrom = 900;
    static constexpr int kTableFrom = 700;
    static constexpr int kPaneWidth = 420;
    explicit EmployeesView(QWidget* parent = nullptr);
    EmployeesState* state() const { return state_; }
    bool deskBody() const { return desk_; }
    QWidget* headerAdd() const { return headerAdd_; }
    // The current form's fields (none while the form is closed).
    QLineEdit* nameField() const { return nameEdit_; }
    QLineEdit* pinField() const { return pinEdit_; }
    PermissionEditor* paneEditor() const { return editor_; }
    // Shows the given state without loading (fixtures); the pane's editors then start from the catalogue given.
    void preload(std::optional<PermCatalog> editorCatalog = std::nullopt);
    void rebuild();
    QCoro::Task<void> _open(Employee e);

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QList<QWidget*> _form();
    QWidget* phoneBody();
    QWidget* _pcBody();
    QWidget* deskPane(const Employee& e);
    QWidget* notifyGroup();
    QList<QWidget*> loginsBlock();
    QWidget* listBlock();
    bool wantsDesk() const;

    EmployeesState* state_;
    QWidget* host_;
    QVBoxLayout* hostLay_;
    QPointer<QWidget> content_;
    QWidget* headerAdd_ = nullptr;
    QPointer<QLineEdit> nameEdit_, pinEdit_;
    QPointer<PermissionEditor> editor_;
    int64_t editorFor_ = -1;
    std::optional<PermCatalog> editorCatalog_;
    bool desk_ = false;
    bool built_ = false;
    bool loadStarted_ = false;
    bool focusName_ = false;
};

// The painted staff table: header row, then one row per employee; a tap tells
// the employee. The selected id's row is marked.
class EmployeeTable : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 60;
    static constexpr int kHeadHeight = 44;
    EmployeeTable(QList<Employee> employees, std::function<std::optional<QString>(const Employee&)> roleOf,
                  std::function<void(const Employee&)> onTap, std::optional<int64_t> selectedId,
                  QWidget* parent = nullptr);
    class PaintedListView* view() const { return view_; }
    // The shown texts of a row, cell by cell (tests).
    QStringList rowTexts(int row) const;
    void tapRow(int row);

private:
    class PaintedListView* view_;
    QList<Employee> rows_;
    std::function<std::optional<QString>(const Employee&)> roleOf_;
    std::function<void(const Employee&)> onTap_;
};

// The staff list: the table from 700 of its own width, tiles below it (the
// first two with a pulsing status).
class EmployeeListBlock : public QWidget {
    Q_OBJECT
public:
    EmployeeListBlock(QList<Employee> rows, EmployeesState* st, std::function<void(const Employee&)> open,
                      QWidget* parent = nullptr);
    bool wide() const { return wide_; }
    QWidget* shownChild() const { return child_; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void build(bool wide);
    QList<Employee> rows_;
    QPointer<EmployeesState> st_;
    std::function<void(const Employee&)> open_;
    QVBoxLayout* lay_;
    QWidget* child_ = nullptr;
    bool wide_ = false;
};

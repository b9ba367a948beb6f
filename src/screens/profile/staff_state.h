#pragma once
// The staff pages' state, apart from their widgets: the staff page's lists,
// add form and notice switch; the permission editor's selection and save; the
// employee card's PIN view and its block and delete actions. With them the
// small rules they share (preset names and labels, role label, counts, avatar letter).

#include "core/json.h"
#include "core/models/staff.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace employees_view {
// "cashier", "seller", "senior", "manager": always in this order.
const QStringList& presetNames();
// The label of a known preset; any other name as it is.
QString _presetLabel(const QString& name);
// The first preset, in the fixed order, whose keys are exactly the employee's
// key set; none without a permissions key or without such a preset.
std::optional<QString> roleOf(const Employee& e, const QMap<QString, QStringList>& presets);
// The number of the employee's keys (0 without any).
int permCount(const Employee& e);
// "3 xodim · 2 faol".
QString deskSubtitle(const QList<Employee>& employees);
QString deskTitle();
// The caption of a catalogue group: empty for an empty name.
QString _groupLabel(const QString& group);
// The first user-perceived character of the trimmed name, upper-cased; "?" for none.
QString avatarLetter(const QString& name);
// A group's name and keys as the catalogue is read: a number is its text, null keys are dropped.
QString groupName(const JsonView& group);
QStringList groupKeys(const JsonView& group);
// The word after a count of permissions: "ta", its Cyrillic form, the Russian word in its form for n.
QString countUnit(int n);
// The {phone} slot filled into the branch's or the shop's how-to text.
QString howToText(const QString& phone, bool isBranch);
} // namespace employees_view

class EmployeesState : public QObject {
    Q_OBJECT
public:
    // The page the state belongs to: the desk title goes through it.
    explicit EmployeesState(QWidget* page);

    QList<Employee> _employees;
    QList<EmployeeLogin> _logins;
    QMap<QString, QStringList> _presets;
    bool _loaded = false;
    QString nameText, pinText;
    bool _formOpen = false;
    QString _error;
    bool _busy = false;
    QString _preset = QStringLiteral("seller");
    bool _notifyBusy = false;
    std::optional<int64_t> _selectedId;

    std::optional<QString> _roleOf(const Employee& e) const { return employees_view::roleOf(e, _presets); }
    // The employee of _selectedId, else the first; none for an empty list.
    std::optional<Employee> selected() const;

    QCoro::Task<void> _load();
    QCoro::Task<void> _add();
    QCoro::Task<void> _toggleNotify();

    void setFormOpen(bool on);
    void setPreset(const QString& name);
    void select(int64_t id);
    // The form's texts: no rebuild.
    void setNameText(const QString& t) { nameText = t; }
    void setPinText(const QString& t) { pinText = t; }
    void _tourOpenForm() { setFormOpen(true); }
    void _tourCloseForm() {
        if (!_busy) setFormOpen(false);
    }

signals:
    void changed();
    // The form's fields were cleared by the state (after an addition).
    void fieldsCleared();

private:
    QCoro::Task<void> loadEmployees();
    QCoro::Task<void> loadLogins();
    QCoro::Task<void> loadPresets();
    void setDeskTitle();
    QPointer<QWidget> page_;
};

class PermEditorState : public QObject {
    Q_OBJECT
public:
    PermEditorState(Employee employee, std::function<void()> onSaved, QObject* parent = nullptr);

    Employee employee;
    std::optional<PermCatalog> _catalog;
    QStringList _sel;
    bool _busy = false;
    bool _dirty = false;

    QCoro::Task<void> _loadCat();
    void _toggle(const QString& key);
    void _applyPreset(const QString& name);
    QCoro::Task<void> _save();
    // "Ruxsatlar · 5 ta tanlangan".
    QString caption() const;

signals:
    void changed();

private:
    std::function<void()> onSaved_;
};

class EmployeeCardState : public QObject {
    Q_OBJECT
public:
    // The page closes through its navigator with the result.
    EmployeeCardState(QWidget* page, Employee employee, QString shopPhone, bool isBranch);

    const Employee _e;
    const QString shopPhone;
    const bool isBranch;
    bool _showPin = false;
    bool _copied = false;
    bool _busy = false;

    // The trimmed PIN; empty when absent.
    QString pin() const;
    void flipPin();
    void copyPin();
    QCoro::Task<void> _toggleActive();
    QCoro::Task<void> _delete();
    void _changed();
    // The page is open on its navigator.
    bool shown() const;

signals:
    void changed();

private:
    QPointer<QWidget> page_;
};

#pragma once
// The guided tour finds, spotlights and drives the views registered here by
// their target id. A registered view carries the id as its objectName and
// counts only while it is shown; it leaves the registry when it is destroyed.

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLineEdit;

namespace tour {

struct TargetOpts {
    std::function<void()> tap;                          // what a tour step's tap does
    std::function<bool()> on;                           // whether the target is switched on now
    QLineEdit* text = nullptr;                          // a field the tour may type into
    std::function<void(const QString&)> onTextChanged;  // told after the tour typed
    std::function<QString()> get;                       // the value the tour reads (else the field's text)
    std::function<void(const QString&)> set;            // how the tour writes it (else typed into the field)
};

struct Target {
    QString id;
    QPointer<QWidget> view;
    TargetOpts opts;
};

// Registers the view under the id (several views may share one id) and names it.
void registerTarget(QWidget* view, const QString& id, TargetOpts opts = {});
// The first registered view of the id that is alive and shown, or null.
QWidget* find(const QString& id);
// Its registration (empty id when none is shown).
Target target(const QString& id);
// The value of the shown target: its getter, else its field's text (empty when none).
QString read(const QString& id);
// Writes the value: the setter when given, else the field's text with the caret
// at the end and the change callback. False when no target of the id is shown.
bool write(const QString& id, const QString& value);
// Runs the shown target's tap action; false when none.
bool tap(const QString& id);
// Every id with a view alive now (tests).
QStringList ids();
// Forgets every registration (tests).
void reset();

} // namespace tour

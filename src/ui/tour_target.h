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
// Every id with a view alive now (tests).
QStringList ids();
// Forgets every registration (tests).
void reset();

} // namespace tour

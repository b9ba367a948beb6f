#pragma once
// Finding a view the way the user sees it while views are built anew: a view
// just built counts as shown (it shows on the next turn of the event loop),
// one hidden on purpose, or under a hidden parent, does not.

#include "support/wait.h"

#include <QPointer>
#include <QString>
#include <QTest>
#include <QWidget>

namespace support {

inline bool hiddenBelow(const QWidget* w, const QWidget* root) {
    for (; w && w != root; w = w->parentWidget())
        if (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide)) return true;
    return false;
}

template <class T>
T* shownChild(QWidget* root, const QString& name) {
    for (T* w : root->findChildren<T*>(name))
        if (!hiddenBelow(w, root)) return w;
    return nullptr;
}

// A view shown for good: visible within root, so that one built a moment ago
// and not shown yet does not count.
template <class T>
T* visibleChild(QWidget* root, const QString& name) {
    for (T* w : root->findChildren<T*>(name))
        if (w->isVisibleTo(root)) return w;
    return nullptr;
}

// Clicks the view once it shows; false when it never does or is deleted
// while waiting (a rebuild replaced it: look it up by name instead).
inline bool clickShown(QWidget* w) {
    const QPointer<QWidget> guard(w);
    if (!w || !spinUntil([guard] { return guard && guard->isVisible(); })) return false;
    QTest::mouseClick(guard, Qt::LeftButton);
    return true;
}

// Clicks the shown view of that name once there is one; a rebuild while
// waiting gives the new view, not a deleted one.
template <class T>
bool clickShown(QWidget* root, const QString& name) {
    T* found = nullptr;
    if (!spinUntil([&] {
            found = shownChild<T>(root, name);
            return found && found->isVisible();
        }))
        return false;
    QTest::mouseClick(found, Qt::LeftButton);
    return true;
}

} // namespace support

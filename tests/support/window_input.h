#pragma once
// A click as the window system delivers it: through the widget's window, so
// that focus moves, enter and leave are sent and a view rebuilt by the press
// is hit where the pointer is, as under a real mouse.

#include "core/clock.h"

#include <QPoint>
#include <QWidget>
#include <QWindow>
#include <QtTest>

namespace support {

inline QPoint windowPoint(QWidget* widget, QPoint pos = {}) {
    if (pos.isNull()) pos = widget->rect().center();
    QWindow* win = widget->window()->windowHandle();
    return win->mapFromGlobal(widget->mapToGlobal(pos));
}

// Moves the pointer onto the widget, presses there, holds the button as a
// hand does (the events queued meanwhile run) and releases at the same place.
inline void clickInWindow(QWidget* widget, QPoint pos = {}, int holdMs = 60) {
    QWindow* win = widget->window()->windowHandle();
    QVERIFY(win);
    const QPoint at = windowPoint(widget, pos);
    QTest::mouseMove(win, at);
    QTest::mousePress(win, Qt::LeftButton, {}, at);
    QTest::qWait(holdMs);
    QTest::mouseRelease(win, Qt::LeftButton, {}, at);
}

// Keys typed by a hand through the window, which hands them to its focused
// view: far enough apart on the window system's clock not to be taken for a
// keyboard-wedge scanner's burst.
inline void handTypeInWindow(QWidget* widget, const QString& text, int gapMs = 60) {
    QWindow* win = widget->window()->windowHandle();
    QVERIFY(win);
    for (const QChar c : text) {
        QTest::qWait(gapMs);
        clock_::advance(gapMs);
        QTest::keyClick(win, c.toLatin1());
    }
}

} // namespace support

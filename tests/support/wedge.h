#pragma once
// Keys as the window system delivers them to the focused view, a
// keyboard-wedge scanner typing a code through them, and a hand typing.

#include "core/clock.h"

#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>
#include <QtTest>

namespace support {

// One key press and release to the focused view.
inline void sendKey(int key, const QString& text) {
    QWidget* target = QApplication::focusWidget();
    QVERIFY2(target, "no focused view");
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &up);
}

// The digits 10 ms apart on the project clock, then Enter, then a pause.
inline void wedgeScan(const QString& code) {
    for (QChar c : code) {
        clock_::advance(10);
        sendKey(Qt::Key_0 + c.digitValue(), QString(c));
    }
    clock_::advance(10);
    sendKey(Qt::Key_Return, QStringLiteral("\r"));
    clock_::advance(2000);
}

// Keys 80 ms apart on the project clock: too slow to be taken for a scanner's burst.
inline void handType(QWidget* target, const QString& text) {
    for (const QChar c : text) {
        clock_::advance(80);
        QTest::keyClick(target, c.toLatin1());
    }
}

} // namespace support

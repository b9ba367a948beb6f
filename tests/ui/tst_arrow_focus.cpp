// Arrow keys inside a fenced region: the nearest control on that side takes
// the focus, the region's edges stop it, fields keep their arrows.
#include "ui/arrow_focus.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

class TstArrowFocus : public QObject {
    Q_OBJECT
private slots:
    // From the middle cell of a row of three over one wide cell below.
    void nearest_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("want");
        QTest::newRow("down: the wide cell below") << int(Qt::Key_Down) << 3;
        QTest::newRow("up: nothing above") << int(Qt::Key_Up) << -1;
        QTest::newRow("left: the neighbour") << int(Qt::Key_Left) << 0;
        QTest::newRow("right: the nearer of two") << int(Qt::Key_Right) << 1;
    }
    void nearest() {
        QFETCH(int, key);
        QFETCH(int, want);
        const QRect from(110, 0, 100, 40);
        const QList<QRect> cells{QRect(0, 0, 100, 40), QRect(220, 0, 100, 40), QRect(330, 0, 100, 40), QRect(0, 50, 430, 40)};
        QCOMPARE(arrow_focus::nearest(from, cells, key), want);
    }

    void nearestPrefersInLine() {
        // Down: the one straight below beats a nearer one far to the side.
        const QRect from(0, 0, 100, 40);
        QCOMPARE(arrow_focus::nearest(from, {QRect(300, 45, 100, 40), QRect(0, 120, 100, 40)}, Qt::Key_Down), 1);
    }

    // A 2 x 2 grid inside the fence, a button outside it: arrows walk the grid
    // and stop at its edges; a field keeps its arrows.
    void fenceStopsAtEdges() {
        QWidget win;
        auto* row = new QHBoxLayout(&win);
        auto* outside = new QPushButton("out");
        row->addWidget(outside);
        auto* region = new QWidget;
        auto* grid = new QGridLayout(region);
        QPushButton* b[4];
        for (int i = 0; i < 4; ++i) {
            b[i] = new QPushButton(QString::number(i));
            b[i]->setFocusPolicy(Qt::StrongFocus);
            grid->addWidget(b[i], i / 2, i % 2);
        }
        auto* field = new QLineEdit("abc");
        grid->addWidget(field, 2, 0, 1, 2);
        row->addWidget(region);
        arrow_focus::fence(region);
        QVERIFY(arrow_focus::fenced(region));
        win.show();
        QApplication::setActiveWindow(&win);
        QVERIFY(QTest::qWaitForWindowActive(&win));
        b[0]->setFocus();
        QCOMPARE(QApplication::focusWidget(), b[0]);
        auto press = [](int key) { QTest::keyClick(QApplication::focusWidget(), Qt::Key(key)); };
        press(Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget(), b[1]);
        press(Qt::Key_Right);  // the region's edge
        QCOMPARE(QApplication::focusWidget(), b[1]);
        press(Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), b[3]);
        press(Qt::Key_Left);
        QCOMPARE(QApplication::focusWidget(), b[2]);
        press(Qt::Key_Left);  // the button outside is not reached
        QCOMPARE(QApplication::focusWidget(), b[2]);
        press(Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), b[0]);
        press(Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), b[0]);
        press(Qt::Key_Down);
        press(Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), field);
        // The field moves its caret with the arrows.
        field->setCursorPosition(3);
        press(Qt::Key_Left);
        QCOMPARE(QApplication::focusWidget(), field);
        QCOMPARE(field->cursorPosition(), 2);
    }
};

QTEST_MAIN(TstArrowFocus)
#include "tst_arrow_focus.moc"

/*
 * Checks how a fast burst of keys is told from typing: a burst goes to the scan listeners as one
 * code and is kept out of the focused field, while slower typing passes through. Keys are sent as
 * Qt events to the focused widget, and a manual clock supplies the gaps between them, so a test
 * moves the clock before it sends a key. The scanner, route hooks and beep hooks are shared by the
 * whole process, so they are reset around each test, and every test must leave no listener behind.
 * The last tests cover the manual entry dialog and the sound and vibration feedback, which run on
 * the real event loop.
 */
#include "core/beep.h"
#include "core/clock.h"
#include "core/storage.h"
#include "support/fixtures.h"
#include "support/wait.h"
#include "ui/scanner/hardware_scanner.h"
#include "ui/scanner/scan_barcode.h"
#include "ui/scanner/scan_listener.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest>

#include <memory>

namespace {

const QString kCode = QStringLiteral("4780001234567");

// Gives the Qt key for an ASCII character. '4' becomes Qt::Key_0 + 4, and both 'a' and 'A' become
// Qt::Key_A, because Qt key codes carry no case; the case travels only in the event's text.
int keyFor(QChar c) {
    if (c.isDigit()) return Qt::Key_0 + c.digitValue();
    if (c.isLetter()) return Qt::Key_A + (c.toUpper().unicode() - 'A');
    return c.unicode();
}

// One key press and release, delivered like the window system does: to the
// focused view, travelling to its parents when not accepted.
void send(int key, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier, bool repeat = false) {
    // The focus is looked up anew for each key, since an earlier key may have moved it; the
    // release still goes to the widget that got the press. A failed check here only leaves this
    // helper, so the calling test runs on with the failure recorded.
    QWidget* target = QApplication::focusWidget();
    QVERIFY2(target, "no focused view");
    QKeyEvent down(QEvent::KeyPress, key, mods, text, repeat);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, mods, text, repeat);
    QApplication::sendEvent(target, &up);
}

// The clock moves before each key, the first one included, so the run also stands gapMs away from
// whatever was sent before it.
void typeRun(const QString& s, int gapMs) {
    for (QChar c : s) {
        clock_::advance(gapMs);
        send(keyFor(c), QString(c));
    }
}

// A scanner: the code at 10 ms per key, then Enter.
void scan(const QString& code = kCode, int gapMs = 10, int endKey = Qt::Key_Return) {
    // With the defaults this is 13 digits and an end key, 14 gaps of 10 ms, so the clock moves 140
    // ms in all. The end key is spaced like the others, so it belongs to the same burst.
    typeRun(code, gapMs);
    clock_::advance(gapMs);
    send(endKey, endKey == Qt::Key_Tab ? QStringLiteral("\t") : QStringLiteral("\r"));
}

// The window system reports the activation first; the application's active
// window follows once its events are processed.
bool activate(QWidget* w) {
    // Both waits are needed: a key sent between the two would find the window active while the
    // application still names another one. False means that one of them timed out.
    w->activateWindow();
    return QTest::qWaitForWindowActive(w) && support::spinUntil([w] { return QApplication::activeWindow() == w; }, 5000);
}

// A window with a text field inside a scan listener.
struct Screen {
    // Owns the whole widget tree; edit and listener are plain pointers into it. When a Screen goes
    // out of scope its listener goes too, which is what the listener count checked after each test
    // relies on. The listener's callback captures this, so a Screen must stay where it was built.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QLineEdit* edit = nullptr;
    HardwareScanListener* listener = nullptr;
    QStringList codes;

    explicit Screen(bool enabled = true) {
        auto* content = new QWidget;
        auto* lay = new QVBoxLayout(content);
        edit = new QLineEdit(content);
        edit->setObjectName("field");
        lay->addWidget(edit);
        listener = new HardwareScanListener(content, [this](const QString& c) { codes << c; }, enabled);
        auto* top = new QVBoxLayout(window.get());
        top->addWidget(listener);
        window->resize(300, 120);
    }
    // Returns false unless the field really has the focus. Tests wrap it in QVERIFY because keys
    // are sent to whichever widget is focused.
    bool show() {
        window->show();
        if (!activate(window.get())) return false;
        edit->setFocus();
        return QApplication::focusWidget() == edit;
    }
};

} // namespace

class TstScanner : public QObject {
    Q_OBJECT
    std::unique_ptr<support::TempHome> home_;
    // Shares its name with the clock_ namespace. Calls such as clock_::advance still reach the
    // namespace, because a name before :: is looked up only among namespaces, types and templates.
    std::unique_ptr<support::ManualClock> clock_;

private slots:
    void init() {
        home_ = std::make_unique<support::TempHome>();
        clock_ = std::make_unique<support::ManualClock>();
        HardwareScanner::reset();
        scanner::setRouteHooks({});
        Beep::reset();
    }
    // Runs after every test, also a failed one. The hooks go first, as they may refer to locals of
    // the finished test. The checks come last because a failing one returns at once and would skip
    // the teardown; they prove that the last listener to go also takes the scanner's installation
    // with it.
    void cleanup() {
        scanner::setRouteHooks({});
        Beep::reset();
        clock_.reset();
        home_.reset();
        QCOMPARE(HardwareScanner::listenerCount(), 0);
        QVERIFY(!HardwareScanner::installed());
    }

    void burstIsDeliveredOnceAndKeptOutOfTheField_data() {
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<int>("endKey");
        QTest::newRow("Enter, 10 ms") << 10 << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << 10 << int(Qt::Key_Enter);
        QTest::newRow("Tab") << 10 << int(Qt::Key_Tab);
        QTest::newRow("same millisecond") << 0 << int(Qt::Key_Return);
        // The largest gap that still counts as a scan; at 41 ms the same code is taken as typing.
        QTest::newRow("40 ms apart") << 40 << int(Qt::Key_Return);
    }
    void burstIsDeliveredOnceAndKeptOutOfTheField() {
        QFETCH(int, gapMs);
        QFETCH(int, endKey);
        Screen s;
        QStringList other;
        // A second listener without a child, in the same window: both must get the code, each
        // exactly once. It is declared after the screen and so is destroyed before it, even when a
        // check returns early.
        HardwareScanListener second(nullptr, [&](const QString& c) { other << c; }, true, s.window.get());
        s.window->layout()->addWidget(&second);
        QVERIFY(s.show());
        // setText leaves the cursor at the end, position 5, and does not emit textEdited, so
        // whatever the edit spy records comes from the scan.
        s.edit->setText("qty 2");
        QSignalSpy entered(s.edit, &QLineEdit::returnPressed);
        QSignalSpy edited(s.edit, &QLineEdit::textEdited);

        scan(kCode, gapMs, endKey);

        QCOMPARE(s.edit->text(), QStringLiteral("qty 2"));
        QCOMPARE(s.edit->cursorPosition(), 5);
        QCOMPARE(s.codes, QStringList{kCode});
        QCOMPARE(other, QStringList{kCode});
        QCOMPARE(entered.count(), 0);
        QCOMPARE(QApplication::focusWidget(), s.edit);  // the Tab did not move the focus
        // The leaked characters are taken out as an edit, so a search field follows.
        QCOMPARE(edited.last().first().toString(), QStringLiteral("qty 2"));
        s.window->layout()->removeWidget(&second);
        // The listener lives on the stack, so the window must not be left as the parent that would
        // delete it.
        second.setParent(nullptr);
    }

    void leakedCharactersLeaveEveryKindOfEditor_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("plain text") << "plain";
        QTest::newRow("rich text") << "rich";
    }
    void leakedCharactersLeaveEveryKindOfEditor() {
        QFETCH(QString, kind);
        QWidget window;
        auto* lay = new QVBoxLayout(&window);
        // The two editors are siblings with no common pointer type for the conditional, so one
        // branch is cast to QWidget and the other then converts by itself.
        QWidget* editor = kind == "plain" ? static_cast<QWidget*>(new QPlainTextEdit("note")) : new QTextEdit("note");
        QStringList codes;
        lay->addWidget(new HardwareScanListener(editor, [&](const QString& c) { codes << c; }));
        window.show();
        QVERIFY(activate(&window));
        editor->setFocus();
        auto text = [&] {
            if (auto* p = qobject_cast<QPlainTextEdit*>(editor)) return p->toPlainText();
            return static_cast<QTextEdit*>(editor)->toPlainText();
        };
        // A new editor has its cursor at the start. Moving it to the end puts leaked characters
        // behind "note", so removing them has to spare the text in front.
        if (auto* p = qobject_cast<QPlainTextEdit*>(editor)) p->moveCursor(QTextCursor::End);
        else static_cast<QTextEdit*>(editor)->moveCursor(QTextCursor::End);

        scan();
        QCOMPARE(text(), QStringLiteral("note"));  // no code and no new line
        QCOMPARE(codes, QStringList{kCode});
    }

    // With a gap of 0 a scan takes no time on the clock, so the advances are the exact distances
    // between scans. The same code 1199 ms later is swallowed, and 1200 ms later it counts again.
    void repeatWithinTheWindowIsSwallowed() {
        Screen s;
        QVERIFY(s.show());
        scan(kCode, 0);
        QCOMPARE(s.codes.size(), 1);

        // Each repeat restarts the window.
        clock_::advance(1199);
        scan(kCode, 0);
        clock_::advance(1199);
        // This scan comes 2398 ms after the one delivered but only 1199 ms after the last repeat.
        // A window counted from the delivery would have let it through.
        scan(kCode, 0);
        QCOMPARE(s.codes.size(), 1);
        QCOMPARE(s.edit->text(), QString());  // leaked characters still removed

        // Another code is never a repeat.
        clock_::advance(10);
        scan(QStringLiteral("12345678"), 0);
        QCOMPARE(s.codes, (QStringList{kCode, "12345678"}));

        clock_::advance(1200);
        scan(QStringLiteral("12345678"), 0);
        QCOMPARE(s.codes.size(), 3);
        QCOMPARE(s.edit->text(), QString());
    }

    void typingAtHumanSpeedIsUntouched_data() {
        QTest::addColumn<int>("gapMs");
        QTest::newRow("41 ms") << 41;
        QTest::newRow("150 ms") << 150;
    }
    void typingAtHumanSpeedIsUntouched() {
        QFETCH(int, gapMs);
        Screen s;
        QVERIFY(s.show());
        QSignalSpy entered(s.edit, &QLineEdit::returnPressed);
        typeRun(kCode, gapMs);
        // Enter needs the slow gap too, so that no two keys in the sequence are close together.
        clock_::advance(gapMs);
        send(Qt::Key_Return, "\r");
        QCOMPARE(s.edit->text(), kCode);
        QCOMPARE(entered.count(), 1);
        QVERIFY(s.codes.isEmpty());
    }

    // A fast run that turns out not to be a scan gives back every key it held.
    void shortFastRunLosesNoCharacter_data() {
        QTest::addColumn<QString>("steps");  // fast chars; '|' = 100 ms pause; '<' = Backspace; '>' = Enter; '\t' = Tab
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("enters");
        QTest::newRow("three then Enter") << "abc>" << "abc" << 1;
        QTest::newRow("three then Tab") << "abc\t" << "abc" << 0;
        QTest::newRow("three then a slow key") << "abc|d" << "abcd" << 0;
        QTest::newRow("long run without Enter, then a slow key") << "abcdef|g" << "abcdefg" << 0;
        QTest::newRow("Backspace ends the run after its keys") << "abcde<" << "abcd" << 0;
        QTest::newRow("two keys are no run at all") << "ab>" << "ab" << 1;
    }
    void shortFastRunLosesNoCharacter() {
        QFETCH(QString, steps);
        QFETCH(QString, field);
        QFETCH(int, enters);
        Screen s;
        QVERIFY(s.show());
        QSignalSpy entered(s.edit, &QLineEdit::returnPressed);
        // Letters come 5 ms after the previous step, while Backspace, Enter and Tab come with no
        // gap at all. In "abc|d" the d therefore follows c by 105 ms, and abc must be in the field
        // before it. In "abcde<" the held keys must go back before the Backspace acts: it then
        // removes the e and leaves "abcd".
        for (QChar c : steps) {
            if (c == '|') clock_::advance(100);
            else if (c == '<') send(Qt::Key_Backspace, "\b");
            else if (c == '>') send(Qt::Key_Return, "\r");
            else if (c == '\t') send(Qt::Key_Tab, "\t");
            else typeRun(QString(c), 5);
        }
        QCOMPARE(s.edit->text(), field);
        QCOMPARE(entered.count(), enters);
        QVERIFY(s.codes.isEmpty());
    }

    // Held keys belong to the field that had the focus when they were typed. The focus moves while
    // "abc" may still be partly held, and the late d ends the run: abc must land in the first
    // field and only d in the second.
    void heldKeysGoBackWhereTheyWereTyped() {
        Screen s;
        auto* other = new QLineEdit(s.listener->child());
        s.listener->child()->layout()->addWidget(other);
        QVERIFY(s.show());
        typeRun("abc", 5);
        other->setFocus();
        clock_::advance(500);
        typeRun("d", 5);
        QCOMPARE(s.edit->text(), QStringLiteral("abc"));
        QCOMPARE(other->text(), QStringLiteral("d"));
    }

    // Typed quickly, the last keys look like the start of a scan and are
    // held; through the window's own key path they still reach the field as
    // soon as the run cannot be a scan any more.
    void heldKeysReachTheFieldWhenTheRunCannotBeAScan_data() {
        QTest::addColumn<QString>("after");
        QTest::newRow("an idle pause") << "pause";
        QTest::newRow("a click on Save") << "click";
        QTest::newRow("the focus moves") << "focus";
    }
    void heldKeysReachTheFieldWhenTheRunCannotBeAScan() {
        QFETCH(QString, after);
        Screen s;
        auto* other = new QLineEdit(s.listener->child());
        s.listener->child()->layout()->addWidget(other);
        auto* save = new QPushButton(QStringLiteral("Save"), s.listener->child());
        s.listener->child()->layout()->addWidget(save);
        // A marker that no field would hold, so a click that never reached the handler shows up
        // differently from one that saved an empty text.
        QString saved = QStringLiteral("<not saved>");
        QObject::connect(save, &QPushButton::clicked, [&] { saved = s.edit->text(); });
        QVERIFY(s.show());
        QWindow* window = s.window->windowHandle();
        QVERIFY(window);
        // These clicks enter through the QWindow, not straight at the widget as send does, so they
        // take the route of real window system input.
        for (char c : {'1', '5', '0'}) QTest::keyClick(window, c);
        if (after == "pause") {
            // The test does not move the clock here; it only lets the event loop run, for at most
            // 2000 ms. The held keys have to come back without any further key to trigger them.
            QVERIFY(support::spinUntil([&] { return s.edit->text() == QStringLiteral("150"); }, 2000));
        } else if (after == "click") {
            QTest::mouseClick(save, Qt::LeftButton);
            // The text was read inside the clicked handler, so the held keys must be back before
            // the button acts, not merely some time after the click.
            QCOMPARE(saved, QStringLiteral("150"));
        } else {
            other->setFocus();
            // The newly focused field must stay empty: the held keys go to the field being left.
            QCOMPARE(other->text(), QString());
        }
        QCOMPARE(s.edit->text(), QStringLiteral("150"));
        QVERIFY(s.codes.isEmpty());
    }

    // The gaps are those of the typing: a view that is slow for a moment
    // (the clock moves 100 ms between keys typed 10 ms apart) still sees a scan.
    void slowViewDuringAScanStillSeesAScan() {
        Screen s;
        QVERIFY(s.show());
        s.edit->setText("qty 2");
        QSignalSpy entered(s.edit, &QLineEdit::returnPressed);
        // Stands for the time at which keys were typed, apart from the clock. Over 14 presses the
        // stamps advance 140 ms and the clock 1400 ms. Judged by the clock, each gap of 100 ms
        // would be far above the 40 ms limit and no scan would be seen.
        ulong typedAt = 50'000;
        auto press = [&](int key, const QString& text) {
            clock_::advance(100);
            typedAt += 10;
            QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
            down.setTimestamp(typedAt);
            QApplication::sendEvent(QApplication::focusWidget(), &down);
            QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
            up.setTimestamp(typedAt + 2);
            QApplication::sendEvent(QApplication::focusWidget(), &up);
        };
        for (QChar c : kCode) press(keyFor(c), QString(c));
        press(Qt::Key_Return, "\r");
        QCOMPARE(s.codes, QStringList{kCode});
        QCOMPARE(s.edit->text(), QStringLiteral("qty 2"));
        QCOMPARE(entered.count(), 0);
    }

    void modifiersAndNavigationKeys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("mods");
        QTest::addColumn<QString>("code");  // what is delivered after "999" key "4567" Enter
        QTest::newRow("Shift keeps the run") << int(Qt::Key_Shift) << int(Qt::ShiftModifier) << "9994567";
        QTest::newRow("Backspace restarts it") << int(Qt::Key_Backspace) << 0 << "4567";
        QTest::newRow("arrow restarts it") << int(Qt::Key_Left) << 0 << "4567";
        QTest::newRow("F2 restarts it") << int(Qt::Key_F2) << 0 << "4567";
        QTest::newRow("Ctrl chord restarts it") << int(Qt::Key_B) << int(Qt::ControlModifier) << "4567";
        QTest::newRow("Alt chord restarts it") << int(Qt::Key_B) << int(Qt::AltModifier) << "4567";
    }
    // Types "999", the key under test, then "4567" and Enter, all 10 ms apart. If the key leaves
    // the run alone the code is "9994567"; if it restarts the run only "4567" is delivered. That
    // also shows that four characters are enough for a scan, whereas three followed by Enter are
    // not.
    void modifiersAndNavigationKeys() {
        QFETCH(int, key);
        QFETCH(int, mods);
        QFETCH(QString, code);
        Screen s;
        QVERIFY(s.show());
        typeRun("999", 10);
        clock_::advance(10);
        send(key, key == Qt::Key_B ? "b" : key == Qt::Key_Backspace ? "\b" : QString(), Qt::KeyboardModifiers(mods));
        scan("4567", 10);
        QCOMPARE(s.codes, QStringList{code});
    }

    void keyRepeatAndUppercaseLetters() {
        Screen s;
        QVERIFY(s.show());
        // Shift-typed capitals belong to the run.
        typeRun("AB", 5);
        for (QChar c : QStringLiteral("CDE")) {
            clock_::advance(5);
            send(keyFor(c), QString(c), Qt::ShiftModifier);
        }
        clock_::advance(5);
        send(Qt::Key_Return, "\r");
        QCOMPARE(s.codes, QStringList{"ABCDE"});

        // A held-down key repeats fast, but is no scan: everything reaches the field.
        s.edit->clear();
        clock_::advance(2000);
        typeRun("x", 5);
        for (int i = 0; i < 5; ++i) {
            clock_::advance(5);
            // The last argument marks the event as an auto-repeat. One real press and five repeats
            // give six x, all of which must stay in the field although they are only 5 ms apart.
            send(Qt::Key_X, "x", Qt::NoModifier, true);
        }
        clock_::advance(5);
        send(Qt::Key_Return, "\r");
        QCOMPARE(s.edit->text(), QStringLiteral("xxxxxx"));
        QCOMPARE(s.codes.size(), 1);
    }

    // The scanner is installed only while something is subscribed. A disabled listener does not
    // subscribe, so the complete code stays in the field, and enabling or disabling it later
    // installs or removes the scanner at once.
    void disabledListenerHoldsNoSubscription() {
        Screen s(false);
        QVERIFY(!s.listener->subscribed());
        QCOMPARE(HardwareScanner::listenerCount(), 0);
        QVERIFY(!HardwareScanner::installed());
        QVERIFY(s.show());
        scan();
        QCOMPARE(s.edit->text(), kCode);  // every key passes untouched
        QVERIFY(s.codes.isEmpty());

        s.listener->setScanEnabled(true);
        QVERIFY(s.listener->subscribed());
        QVERIFY(HardwareScanner::installed());
        s.edit->clear();
        // Two seconds without a key part this scan from the earlier keys and are longer than the
        // 1200 ms in which a repeat is swallowed.
        clock_::advance(2000);
        scan();
        QCOMPARE(s.codes, QStringList{kCode});
        QCOMPARE(s.edit->text(), QString());

        s.listener->setScanEnabled(false);
        QVERIFY(!HardwareScanner::installed());
    }

    void screenUnderADialogGetsNothing() {
        Screen s;
        QVERIFY(s.show());
        QDialog dlg(s.window.get());
        auto* field = new QLineEdit(&dlg);
        (new QVBoxLayout(&dlg))->addWidget(field);
        QSignalSpy entered(field, &QLineEdit::returnPressed);
        dlg.open();
        QVERIFY(activate(&dlg));
        field->setFocus();
        // The listener stays subscribed under the dialog but is not active. With no active
        // listener the scanner must hold nothing back, so the dialog's field gets the whole code
        // and its Enter.
        QVERIFY(!s.listener->isActive_());

        scan();
        QCOMPARE(field->text(), kCode);
        QCOMPARE(entered.count(), 1);
        QVERIFY(s.codes.isEmpty());

        dlg.close();
        QVERIFY(activate(s.window.get()));
        s.edit->setFocus();
        clock_::advance(2000);
        scan();
        QCOMPARE(s.codes, QStringList{kCode});
    }

    void hiddenPageGetsNothing() {
        QWidget window;
        auto* stack = new QStackedWidget(&window);
        (new QVBoxLayout(&window))->addWidget(stack);
        QStringList a, b;
        auto* editA = new QLineEdit;
        auto* editB = new QLineEdit;
        stack->addWidget(new HardwareScanListener(editA, [&](const QString& c) { a << c; }));
        stack->addWidget(new HardwareScanListener(editB, [&](const QString& c) { b << c; }));
        // Both pages' listeners exist and are subscribed; the only difference is that the first
        // page is hidden.
        stack->setCurrentIndex(1);
        window.show();
        QVERIFY(activate(&window));
        editB->setFocus();
        scan();
        QVERIFY(a.isEmpty());
        QCOMPARE(b, QStringList{kCode});
    }

    // Routes as the navigator will report them: only the current route's listeners get the code.
    void onlyTheCurrentRouteGetsTheCode() {
        QWidget window;
        auto* lay = new QVBoxLayout(&window);
        auto* route1 = new QWidget;
        auto* route2 = new QWidget;
        lay->addWidget(route1);
        lay->addWidget(route2);
        auto* edit = new QLineEdit;
        QStringList got1, got2, gotRoute;
        (new QVBoxLayout(route1))->addWidget(new HardwareScanListener(edit, [&](const QString& c) { got1 << c; }));
        auto* l2 = new QVBoxLayout(route2);
        l2->addWidget(new HardwareScanListener(nullptr, [&](const QString& c) { got2 << c; }));
        auto* routeListener = new RouteScanListener(nullptr, [&](const QString& c) { gotRoute << c; });
        l2->addWidget(routeListener);

        // The hooks read this variable by reference, so assigning to it changes the current route
        // without setting the hooks again.
        QObject* current = route1;
        // The first hook finds a widget's route by climbing from the widget itself through its
        // parents, and gives null outside both routes. The second tells whether a route is the
        // current one.
        scanner::setRouteHooks({[&](const QWidget* w) -> QObject* {
                                    for (const QWidget* p = w; p; p = p->parentWidget())
                                        if (p == route1 || p == route2) return const_cast<QWidget*>(p);
                                    return nullptr;
                                },
                                [&](const QObject* r) { return r == current; }});
        window.show();
        QVERIFY(activate(&window));
        edit->setFocus();

        scan();
        QCOMPARE(got1, QStringList{kCode});
        QVERIFY(got2.isEmpty());
        QVERIFY(gotRoute.isEmpty());
        QCOMPARE(edit->text(), QString());

        // The focus stays in the first route's field. The code still goes to the second route's
        // two listeners, so the route decides who gets it, not the place of the focused field.
        current = route2;
        clock_::advance(2000);
        scan();
        QCOMPARE(got1.size(), 1);
        QCOMPARE(got2, QStringList{kCode});
        QCOMPARE(gotRoute, QStringList{kCode});
        QCOMPARE(routeListener->child(), nullptr);

        // No current route at all: nothing is swallowed.
        current = nullptr;
        clock_::advance(2000);
        scan();
        QCOMPARE(edit->text(), kCode);
        // The total stays at three, one code for each listener from the two earlier scans.
        QCOMPARE(got1.size() + got2.size() + gotRoute.size(), 3);
    }

    void deliveryToleratesChangesAndFailures() {
        Screen s;
        QStringList late;
        auto* victim = new HardwareScanListener(nullptr, [&](const QString& c) { late << c; }, true, s.window.get());
        s.window->layout()->addWidget(victim);
        // Turns null once the listener is deleted, so a second run of the handler would delete a
        // null pointer, which does nothing.
        QPointer<HardwareScanListener> guard(victim);
        // The first subscriber throws and removes a later one; the walk goes on
        // without calling the removed one.
        s.listener->setOnCode([&](const QString& c) {
            // This handler replaces the one set by Screen, so it has to record the code itself.
            s.codes << c;
            delete guard.data();
            throw std::runtime_error("handler failed");
        });
        QVERIFY(s.show());
        // Must be set before the scan. It also makes the test fail if the warning never appears,
        // which proves that the exception was caught and reported.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("scan handler failed"));
        scan();
        QCOMPARE(s.codes, QStringList{kCode});
        QVERIFY(late.isEmpty());
        // Only the removed listener is gone; the one whose handler threw keeps its subscription.
        QCOMPARE(HardwareScanner::listenerCount(), 1);
    }

    void manualEntryDialog_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("result");  // "<none>" for none
        QTest::newRow("OK trims") << "  12345 " << "ok" << "12345";
        QTest::newRow("Enter submits") << "abc" << "enter" << "abc";
        QTest::newRow("blanks give none") << "   " << "ok" << "<none>";
        QTest::newRow("cancel gives none") << "12345" << "cancel" << "<none>";
        QTest::newRow("a scanner types into it") << kCode << "scan" << kCode;
    }
    void manualEntryDialog() {
        QFETCH(QString, typed);
        QFETCH(QString, action);
        QFETCH(QString, result);
        Screen s;  // a scan listener beneath: not current while the dialog is open
        QVERIFY(s.show());
        // Drives the dialog once it is up; a problem closes it, so the wait always ends.
        QString problem;
        // Queued before the dialog exists and run once the wait below spins the event loop.
        // Problems are noted in a string because a check failing inside the lambda would leave
        // only the lambda, with the dialog still open.
        QTimer::singleShot(0, [&] {
            auto* dlg = s.window->findChild<scanner::ScanBarcodeDialog*>();
            if (!dlg) return void(problem = "no dialog");
            auto* field = dlg->findChild<QLineEdit*>("scanBarcodeField");
            if (!activate(dlg) || QApplication::focusWidget() != field) {
                problem = "the field has no focus";
                return dlg->reject();
            }
            if (dlg->windowTitle() != "Manual") problem = "title";
            // The code and its Enter arrive as plain keys: the listener beneath is not current, so
            // the field fills and Enter submits the dialog.
            if (action == "scan") return scan(typed);
            field->setText(typed);
            if (action == "enter") send(Qt::Key_Return, "\r");
            else QTest::mouseClick(dlg->findChild<QPushButton*>(action == "ok" ? "scanBarcodeOk" : "scanBarcodeCancel"), Qt::LeftButton);
            // Each action has to close the dialog, blank input included: it ends with no code
            // instead of staying open.
            if (dlg->isVisible()) {
                problem = "still open";
                dlg->reject();
            }
        });
        const auto code = support::await(scanner::scanBarcode(s.window.get(), QStringLiteral("Manual")), 5000);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        // The marker keeps "no code" apart from an empty code, which would fail the comparison.
        QCOMPARE(code.value_or("<none>"), result);
        QVERIFY(s.codes.isEmpty());
    }

    // The parent is destroyed while the dialog is waiting. The pending result must then finish as
    // none; otherwise the wait would run to its limit of 5000 ms.
    void dialogGoneWithItsParentGivesNone() {
        auto parent = std::make_unique<QWidget>();
        parent->show();
        QTimer::singleShot(0, [&] { parent.reset(); });
        const auto code = support::await(scanner::scanBarcode(parent.get()), 5000);
        QVERIFY(!code);
    }

    void feedbackFollowsThePreferences_data() {
        QTest::addColumn<QString>("sound");  // stored value; "-" = none
        QTest::addColumn<QString>("vibe");
        QTest::addColumn<bool>("fail");
        QTest::addColumn<int>("sounds");
        QTest::addColumn<int>("impacts");
        QTest::newRow("defaults, ok") << "-" << "-" << false << 1 << 1;
        QTest::newRow("defaults, fail") << "-" << "-" << true << 1 << 2;
        QTest::newRow("sound off, fail") << "off" << "on" << true << 0 << 2;
        QTest::newRow("vibration off, fail") << "on" << "off" << true << 1 << 0;
        QTest::newRow("both off, ok") << "off" << "off" << false << 0 << 0;
        // Only the exact word "off" switches a feedback off; "OFF" and "no" leave it on.
        QTest::newRow("other words mean on") << "OFF" << "no" << false << 1 << 1;
    }
    void feedbackFollowsThePreferences() {
        QFETCH(QString, sound);
        QFETCH(QString, vibe);
        QFETCH(bool, fail);
        QFETCH(int, sounds);
        QFETCH(int, impacts);
        if (sound != "-") Store::set(Beep::kSoundKey, sound);
        if (vibe != "-") Store::set(Beep::kVibeKey, vibe);
        int played = 0, hits = 0;
        QElapsedTimer t;
        qint64 secondAt = -1;
        Beep::playAlert = [&] { ++played; };
        // Counts the impacts and notes when the second one comes. The time stays at -1 if there is
        // no second impact.
        Beep::hapticHeavy = [&] {
            if (++hits == 2) secondAt = t.elapsed();
        };
        t.start();
        fail ? Beep::scanFail() : Beep::scanOk();
        QCOMPARE(played, sounds);
        // Straight after the call at most the first impact may have happened, so an expected 2 is
        // compared as 1. The second comes from the event loop, which is why the full count is
        // checked only after 400 ms of spinning.
        QCOMPARE(hits, std::min(impacts, 1));
        support::spinFor(400);
        QCOMPARE(hits, impacts);
        if (impacts == 2) QVERIFY2(secondAt >= Beep::kSecondImpactMs, qPrintable(QString::number(secondAt)));
    }

    void failingPlatformCallsAreIgnored() {
        Beep::playAlert = [] { throw std::runtime_error("no sound device"); };
        int hits = 0;
        Beep::hapticHeavy = [&] { ++hits; };
        // The sound hook throws, yet the call must return normally and the first impact must still
        // happen.
        Beep::scanFail();
        QCOMPARE(hits, 1);
        Beep::reset();  // a pending second impact does not outlive a reset
        support::spinFor(300);
        QCOMPARE(hits, 1);
    }
};

// Generates main with a QApplication. The .moc file has to be included because the Q_OBJECT class
// is defined in this source file and not in a header.
QTEST_MAIN(TstScanner)
#include "tst_scanner.moc"

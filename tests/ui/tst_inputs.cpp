// Typing, pasting and deleting in the shared fields, driven with key events,
// and the formatters on their own.

#include "core/format.h"
#include "core/i18n.h"
#include "ui/ds_controls.h"
#include "ui/fonts.h"
#include "ui/inputs/fields.h"
#include "ui/inputs/formatters.h"

#include "support/fixtures.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

namespace {
// A small script of edits: "t:123" types, "bs" / "bs3" backspace, "del",
// "left:2", "end", "all" selects everything, "paste:text" pastes with Ctrl+V.
void drive(QLineEdit* e, const QString& script) {
    // Steps act in order on whatever caret and selection the step before them left, so a script is
    // traced from left to right.
    e->setFocus();
    // The bar separates steps, so typed or pasted text can't contain one. Empty parts are skipped,
    // and an empty script only sets the focus.
    for (const QString& step : script.split('|', Qt::SkipEmptyParts)) {
        if (step.startsWith("t:")) {
            QTest::keyClicks(e, step.mid(2));
        } else if (step.startsWith("bs")) {
            // A bare "bs" is two characters long and means one press; "bs6" reads the 6 behind it.
            const int n = step.size() > 2 ? step.mid(2).toInt() : 1;
            for (int i = 0; i < n; ++i) QTest::keyClick(e, Qt::Key_Backspace);
        } else if (step == "del") {
            QTest::keyClick(e, Qt::Key_Delete);
        } else if (step.startsWith("left:")) {
            for (int i = 0; i < step.mid(5).toInt(); ++i) QTest::keyClick(e, Qt::Key_Left);
        } else if (step == "end") {
            QTest::keyClick(e, Qt::Key_End);
        } else if (step == "all") {
            QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        } else if (step.startsWith("paste:")) {
            // This replaces the application's clipboard text, and Ctrl+V then takes the same path
            // as a user's paste.
            QGuiApplication::clipboard()->setText(step.mid(6));
            QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
        } else {
            // QFAIL records the failure and returns from this helper only; the test that called it
            // goes on to its own comparisons.
            QFAIL(qPrintable("unknown step " + step));
        }
    }
}
} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills a table for the
// slot without that ending, which then runs once per row, with QFETCH reading the columns by name.
class TstInputs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { fonts::loadBundled(); }
    // Runs before each data row as well as before each plain test, so rows don't inherit state
    // that resetAll() puts back.
    void init() { support::resetAll(); }

    void amountField_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("shown");
        QTest::newRow("grouping") << "t:12500" << "12 500";
        QTest::newRow("backspace drops the last digit") << "t:12500|bs" << "1 250";
        // Three steps left from the end of "12 500" put the caret just behind the space. Backspace
        // removes only the space, the digits stay 12500, and the field drops the last one: 1250,
        // shown as "1 250". Dropping the digit before the space would give "1 500".
        QTest::newRow("deleting the space drops the last digit") << "t:12500|left:3|bs" << "1 250";
        // Twelve digits are the limit; a further digit leaves the text as it was instead of
        // pushing another one out.
        QTest::newRow("thirteenth digit changes nothing") << "t:123456789012|t:3" << "123 456 789 012";
        QTest::newRow("paste keeps digits only") << "paste:12abc 34x5" << "12 345";
        QTest::newRow("leading zeros dropped") << "t:0007" << "7";
        QTest::newRow("letters typed are refused") << "t:1a2b" << "12";
        QTest::newRow("emptied field stays empty") << "t:12|all|bs" << "";
        // "1 000" with the caret two from the end becomes "1 0500", that is the digits 10500,
        // regrouped as "10 500".
        QTest::newRow("typing in the middle ends at the end") << "t:1000|left:2|t:5" << "10 500";
    }
    void amountField() {
        QFETCH(QString, script);
        QFETCH(QString, shown);
        AmountField f;
        f.show();
        drive(f.edit(), script);
        QCOMPARE(f.text(), shown);
        // The caret always ends at the end.
        QCOMPARE(f.edit()->cursorPosition(), int(shown.size()));
        // The emptied row fixes that no text reads as the value 0. In the other rows both sides
        // parse the same string, since the text was compared above.
        QCOMPARE(format::amountValue(f.text()), shown.isEmpty() ? 0 : format::amountValue(shown));
    }

    void amountFieldTellsTheShownText() {
        AmountField f;
        f.show();
        // The spies have to exist before the keys are sent, as they record only what is emitted
        // after they are made.
        QSignalSpy changed(&f, &FieldBase::changed);
        QSignalSpy submitted(&f, &FieldBase::submitted);
        drive(f.edit(), "t:1250");
        // The signal carries the grouped text with its space, not the bare digits 1250.
        QCOMPARE(changed.last().first().toString(), QString("1 250"));
        QTest::keyClick(f.edit(), Qt::Key_Return);
        QCOMPARE(submitted.size(), 1);
        QCOMPARE(submitted.first().first().toString(), QString("1 250"));
        QCOMPARE(f.suffix()->text(), i18n::t("currency"));
        QCOMPARE(f.edit()->placeholderText(), QString("0"));
    }

    // The same digits go through both forms: plain fields keep +998 in the text itself, prefixed
    // ones hold the national part only.
    void phoneField_data() {
        QTest::addColumn<bool>("prefixed");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("shown");
        QTest::newRow("first digit") << false << "t:9" << "+998 9";
        QTest::newRow("full number") << false << "t:901234567" << "+998 90 123 45 67";
        QTest::newRow("tenth digit refused") << false << "t:9012345678" << "+998 90 123 45 67";
        // "+998 90" goes to "+998 9" and then to nothing: the country code disappears with the
        // last national digit.
        QTest::newRow("deleting everything leaves it empty") << false << "t:90|bs|bs" << "";
        QTest::newRow("deleting past the prefix") << false << "t:9|bs6" << "";
        // In "+998 90 123" three steps left stop behind the space before 123. Removing that space
        // leaves the digits unchanged, so the final 3 goes instead.
        QTest::newRow("deleting a space drops a digit") << false << "t:90123|left:3|bs" << "+998 90 12";
        QTest::newRow("paste with country code") << false << "paste:+998 (90) 123-45-67" << "+998 90 123 45 67";
        // The pasted text has ten digits; the leading 8 is taken off and the nine national ones
        // remain.
        QTest::newRow("paste with leading 8") << false << "paste:8 901234567" << "+998 90 123 45 67";
        // The text ends up with the digits 99898. The first three must still be read as the
        // country code and 98 as the number, although the number itself starts with 9 as well.
        QTest::newRow("short number keeps 998 apart") << false << "t:99|bs|t:8" << "+998 98";
        QTest::newRow("prefixed: national groups") << true << "t:901234567" << "90 123 45 67";
        QTest::newRow("prefixed: paste full form") << true << "paste:+998 90 123 45 67" << "90 123 45 67";
        QTest::newRow("prefixed: backspace") << true << "t:901234567|bs" << "90 123 45 6";
        QTest::newRow("prefixed: delete space") << true << "t:90123|left:3|bs" << "90 12";
        QTest::newRow("prefixed: emptied") << true << "t:90|bs2" << "";
    }
    void phoneField() {
        QFETCH(bool, prefixed);
        QFETCH(QString, script);
        QFETCH(QString, shown);
        PhoneField f({.prefixed = prefixed});
        f.show();
        drive(f.edit(), script);
        QCOMPARE(f.text(), shown);
        QCOMPARE(f.edit()->cursorPosition(), int(shown.size()));
        // Twelve characters is the length of "90 123 45 67", the shorter complete form; the
        // longest incomplete text here, "90 123 45 6", has eleven. Complete rows all hold the same
        // number, so one expected value serves both forms.
        if (shown.size() >= 12) QCOMPARE(format::phoneE164(f.text()), QString("+998901234567"));
    }

    void phoneFieldForms() {
        PhoneField plain;
        QCOMPARE(plain.edit()->placeholderText(), QString("+998 90 123 45 67"));
        // The prefix label is looked up by its object name, so renaming it in the field breaks
        // this test.
        QVERIFY(!plain.findChild<QLabel*>("phonePrefix"));
        PhoneField prefixed({.note = "note", .prefixed = true});
        QCOMPARE(prefixed.edit()->placeholderText(), QString("90 123 45 67"));
        QVERIFY(prefixed.findChild<QLabel*>("phonePrefix"));
        QCOMPARE(prefixed.findChild<QLabel*>("phonePrefix")->text(), QString("+998"));
    }

    void dateField_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("error");
        QTest::newRow("a day above 3 gets its zero") << "t:5" << "05" << false;
        // After the day 31 the digit 4 can't begin a two-digit month, so it is completed to 04 at
        // once.
        QTest::newRow("a month above 1 gets its zero") << "t:314" << "31.04" << false;
        QTest::newRow("impossible date") << "t:31042025" << "31.04.2025" << true;
        QTest::newRow("possible date") << "t:30042025" << "30.04.2025" << false;
        QTest::newRow("incomplete shows no error") << "t:310420" << "31.04.20" << false;
        QTest::newRow("extra digits ignored") << "t:300420251" << "30.04.2025" << false;
        // In "30.04" the caret stands behind the point. Removing the point leaves 3004, which
        // loses its last digit and becomes "30.0".
        QTest::newRow("deleting the point drops a digit") << "t:3004|left:2|bs" << "30.0" << false;
        // Replacing the year gives 31.04.2024, still impossible as April has 30 days. The next
        // digit typed replaces the whole selection, and 29 February exists in 2024, so the error
        // has to go away again.
        QTest::newRow("fixing the impossible date") << "t:31042025|bs4|t:2024|all|t:29022024" << "29.02.2024" << false;
    }
    void dateField() {
        QFETCH(QString, script);
        QFETCH(QString, shown);
        QFETCH(bool, error);
        DateField f({.label = "Sana"});
        f.show();
        drive(f.edit(), script);
        QCOMPARE(f.text(), shown);
        QCOMPARE(f.errorText(), error ? i18n::t("dateInvalid") : QString());
        QCOMPARE(f.box()->error(), error);
        // isVisibleTo asks about the button's own state relative to the field, so the answer
        // doesn't depend on the window being on screen. Each row leaves some text, hence the
        // button is always expected.
        QVERIFY(f.clearButton()->isVisibleTo(&f));
    }

    void dateFieldClearAndChips() {
        support::ManualClock clock;  // 2025-12-15
        DateField f({.label = "Muddat", .quickDays = {0, 7}});
        f.show();
        QSignalSpy changed(&f, &FieldBase::changed);
        QVERIFY(!f.clearButton()->isVisibleTo(&f));
        QCOMPARE(f.chips().size(), 2);
        QCOMPARE(f.chips()[0]->label(), i18n::t("today"));
        QCOMPARE(f.chips()[1]->label(), "+7 " + i18n::t("daysShort"));
        f.chips()[1]->tap();
        // Worked out through the formatters and then compared with a literal too: 15 December plus
        // 7 days is the 22nd.
        const QString week = format::isoToMasked(format::isoAddDays(format::uzToday(), 7));
        QCOMPARE(f.text(), week);
        QCOMPARE(f.text(), QString("22.12.2025"));
        QCOMPARE(changed.last().first().toString(), week);
        QVERIFY(f.clearButton()->isVisibleTo(&f));
        // The cast is unchecked and relies on the clear button being a DsTappable.
        static_cast<DsTappable*>(f.clearButton())->tap();
        QCOMPARE(f.text(), QString());
        QCOMPARE(changed.last().first().toString(), QString());
        QVERIFY(!f.clearButton()->isVisibleTo(&f));
    }

    void searchField() {
        SearchField f;
        f.show();
        QCOMPARE(f.edit()->placeholderText(), i18n::t("search"));
        QSignalSpy changed(&f, &FieldBase::changed);
        QSignalSpy submitted(&f, &FieldBase::submitted);
        drive(f.edit(), "t:non 1");
        // One change per key, the space included, and available at once: the field doesn't hold
        // changes back until typing pauses.
        QCOMPARE(changed.size(), 5);
        QCOMPARE(f.text(), QString("non 1"));
        QTest::keyClick(f.edit(), Qt::Key_Return);
        QCOMPARE(submitted.first().first().toString(), QString("non 1"));
    }

    void qtyFormatter_data() {
        QTest::addColumn<bool>("fractional");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("whole") << false << "t:12" << "12";
        // Only the edit that adds the point is refused; the 5 after it is a new edit on "1", which
        // gives "15".
        QTest::newRow("whole refuses a point") << false << "t:1.5" << "15";
        QTest::newRow("whole refuses a comma") << false << "t:1,5" << "15";
        QTest::newRow("tenth whole digit refused") << false << "t:1234567890" << "123456789";
        QTest::newRow("fraction with point") << true << "t:1.25" << "1.25";
        // The comma stays as typed and isn't turned into a point.
        QTest::newRow("fraction with comma") << true << "t:0,5" << "0,5";
        QTest::newRow("fourth decimal refused") << true << "t:1.2345" << "1.234";
        QTest::newRow("tenth whole digit refused, fractional") << true << "t:1234567890" << "123456789";
        QTest::newRow("second point refused") << true << "t:1.2.3" << "1.23";
        QTest::newRow("letters refused") << true << "t:2kg" << "2";
        QTest::newRow("emptied") << true << "t:1.5|all|bs" << "";
    }
    void qtyFormatter() {
        QFETCH(bool, fractional);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QLineEdit e;
        inputs::bind(&e, {std::make_shared<QtyFormatter>(fractional)});
        e.show();
        drive(&e, typed);
        QCOMPARE(e.text(), shown);
    }

    void qtyFormatterRefusesOtherDigits() {
        // Arabic-Indic digits match \d but are not quantities.
        const QtyFormatter f(true);
        const TextValue old = TextValue::atEnd("1");
        // A refused edit hands back the old value, here "1", rather than the new text with the bad
        // character cut out.
        QCOMPARE(f.format(old, TextValue::atEnd(QString::fromUtf8("1\u0663"))).text, QString("1"));
    }

    void cardFormatter_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("shown");
        QTest::newRow("groups of four") << "t:860012345678" << "8600 1234 5678";
        QTest::newRow("stays at sixteen digits") << "t:86001234567890129999" << "8600 1234 5678 9012";
        // The caret in "8600 1" stands behind the space. Removing it drops the 1, and no trailing
        // space is left behind.
        QTest::newRow("deleting the space drops a digit") << "t:86001|left:1|bs" << "8600";
        QTest::newRow("paste with dashes") << "paste:8600-1234-5678-9012" << "8600 1234 5678 9012";
    }
    void cardFormatter() {
        QFETCH(QString, script);
        QFETCH(QString, shown);
        QLineEdit e;
        inputs::bind(&e, {std::make_shared<CardFormatter>()});
        e.show();
        drive(&e, script);
        QCOMPARE(e.text(), shown);
        QCOMPARE(e.cursorPosition(), int(shown.size()));
    }

    void sharedStep_data() {
        QTest::addColumn<QString>("oldText");
        QTest::addColumn<QString>("newText");
        QTest::addColumn<QString>("result");
        // Both texts have the digits 12500, but the new one is shorter: only a separator went, so
        // a digit is dropped for it. In the next row the digits already differ, and the text is
        // merely regrouped.
        QTest::newRow("separator removed") << "12 500" << "12500" << "1 250";
        QTest::newRow("digit removed") << "12 500" << "12 50" << "1 250";
        QTest::newRow("longer text formats") << "1 250" << "1 2500" << "12 500";
        QTest::newRow("old without digits") << " " << "" << "";
    }
    void sharedStep() {
        QFETCH(QString, oldText);
        QFETCH(QString, newText);
        QFETCH(QString, result);
        // The new value comes in with its caret at 1, so a result that just kept the caret would
        // fail the last comparison.
        const TextValue v = inputs::apply_(TextValue::atEnd(oldText), {newText, 1},
                                           [](const QString& s) { return format::formatAmount(s); });
        QCOMPARE(v.text, result);
        QCOMPARE(v.cursor, int(result.size()));
    }

    void callerTextIsNotReformatted() {
        // A value set by the caller goes in as it is; typing then continues from it.
        AmountField f;
        f.show();
        f.setText("12500");
        QCOMPARE(f.text(), QString("12500"));
        // Moves the caret without selecting; with a selection the 0 would replace the text instead
        // of extending it.
        f.edit()->end(false);
        QTest::keyClick(f.edit(), Qt::Key_0);
        QCOMPARE(f.text(), QString("125 000"));
    }
};

// The class with Q_OBJECT is declared in this .cpp, so its moc output is included below, after the
// declaration.
QTEST_MAIN(TstInputs)
#include "tst_inputs.moc"

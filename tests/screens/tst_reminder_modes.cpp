// The reminder modes: the exact lookup and the chooser.

#include "core/i18n.h"
#include "screens/customers/reminder_modes.h"
#include "ui/fonts.h"

#include "support/fixtures.h"
#include "support/wait.h"

#include <QtTest>

// Checks the mode table first, then the lookup that maps a stored key to a mode, and then
// ModeGrid, which draws the modes as buttons. The grid tests address buttons by index, so they
// rely on the table order checked in the first test.
class TstReminderModes : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        fonts::loadBundled();
        // Translations load asynchronously; without the wait, the key checks and label comparisons
        // could run before any text is there.
        support::await(I18n::load());
    }
    void init() { support::resetAll(); }

    // Each mode needs two texts: its label key and the same key with "Desc" added, for example
    // modeSoft and modeSoftDesc.
    void table() {
        QStringList keys, labels;
        for (const ReminderModeInfo& m : reminder_modes::modes()) {
            keys << m.key;
            labels << m.labelKey;
            QVERIFY(I18n::hasKey(m.labelKey));
            QVERIFY(I18n::hasKey(m.labelKey + "Desc"));
        }
        QCOMPARE(keys, (QStringList{"off", "soft", "medium", "call"}));
        QCOMPARE(labels, (QStringList{"modeOff", "modeSoft", "modeMedium", "modeCall"}));
    }

    // The match is exact, with no trimming or case folding. Anything else falls back to soft, so
    // "Call" gets the accent tone and not the bad tone of "call".
    void lookup_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("found");
        QTest::addColumn<QString>("tone");
        QTest::newRow("off") << "off" << "off" << "muted";
        QTest::newRow("soft") << "soft" << "soft" << "accent";
        QTest::newRow("medium") << "medium" << "medium" << "warn";
        QTest::newRow("call") << "call" << "call" << "bad";
        QTest::newRow("capitalised") << "Call" << "soft" << "accent";
        QTest::newRow("empty") << "" << "soft" << "accent";
        QTest::newRow("unknown") << "loud" << "soft" << "accent";
        QTest::newRow("padded") << " off" << "soft" << "accent";
    }
    void lookup() {
        QFETCH(QString, key);
        QFETCH(QString, found);
        QFETCH(QString, tone);
        QCOMPARE(reminder_modes::reminderModeOf(key).key, found);
        QCOMPARE(reminder_modes::badgeTone(key), tone);
    }

    // The lookup fallback reaches only the description: an unknown value shows the soft text but
    // leaves every button unselected, so the grid does not pretend that soft was chosen.
    void grid_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("selected");  // -1 = none
        QTest::addColumn<QString>("descKey");
        QTest::newRow("soft") << "soft" << 1 << "modeSoftDesc";
        QTest::newRow("call") << "call" << 3 << "modeCallDesc";
        QTest::newRow("off") << "off" << 0 << "modeOffDesc";
        QTest::newRow("unknown selects none") << "loud" << -1 << "modeSoftDesc";
        QTest::newRow("empty selects none") << "" << -1 << "modeSoftDesc";
    }
    void grid() {
        QFETCH(QString, value);
        QFETCH(int, selected);
        QFETCH(QString, descKey);
        QStringList picks;
        // The callback holds picks by reference, so the list is declared before the grid and
        // outlives it.
        ModeGrid g(value, [&](const QString& k) { picks << k; });
        QCOMPARE(g.buttons().size(), 4);
        for (int i = 0; i < 4; ++i) QCOMPARE(g.buttons()[i]->selected(), i == selected);
        QCOMPARE(g.description(), i18n::t(descKey));
        QCOMPARE(g.buttons()[1]->label(), i18n::t("modeSoft"));
        // Every button calls, the selected one too.
        for (ModeButton* b : g.buttons()) b->tap();
        // The taps went through the buttons in table order, so the recorded keys must repeat that
        // order, one per tap.
        QCOMPARE(picks, (QStringList{"off", "soft", "medium", "call"}));
    }

    void clickOnAButton() {
        QStringList picks;
        ModeGrid g("medium", [&](const QString& k) { picks << k; });
        g.resize(360, 90);
        g.show();
        // Sends a real mouse click where the previous test calls tap() directly. Button 2 is
        // medium, which is already selected, and it must still report its key.
        QTest::mouseClick(g.buttons()[2], Qt::LeftButton);
        QCOMPARE(picks, QStringList{"medium"});
    }

    void withoutPickTheButtonsDoNotReact() {
        // A null callback makes the grid display-only: the selection and description still show,
        // but taps are disabled.
        ModeGrid g("call", nullptr);
        g.resize(360, 90);
        g.show();
        QVERIFY(g.buttons()[3]->selected());
        QCOMPARE(g.description(), i18n::t("modeCallDesc"));
        for (ModeButton* b : g.buttons()) {
            QVERIFY(!b->tapEnabled());
            // There is no callback to record anything, so this only shows that a click on a
            // disabled button passes without trouble.
            QTest::mouseClick(b, Qt::LeftButton);
        }
    }
};

QTEST_MAIN(TstReminderModes)
#include "tst_reminder_modes.moc"

// The command palette: one at a time, a barrier that does not close it,
// matching by label and group title, the selection and its scrolling, the
// keys it takes and the ones it leaves to the field, and closing before acting.

#include "core/i18n.h"
#include "core/session.h"
#include "shell/command_palette.h"
#include "shell/nav.h"
#include "ui/navigator.h"
#include "ui/toast.h"

#include "support/fixtures.h"
#include "support/wait.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QtTest>

namespace {

// One window for a test: a navigator with a single page, attached to the global key for the host's
// lifetime. The destructor detaches it, so a test that leaves early through a failed QVERIFY still
// frees the key for the next host.
struct PaletteHost {
    Navigator root;
    QWidget* page = new QWidget;
    PaletteHost() {
        root.setFirst(page);
        toast::navigatorKey().attach(&root);
        // The geometry checks count on this size: centre x 640, height 800, and a click at y 790
        // that is still inside the window.
        root.resize(1280, 800);
        root.show();
    }
    ~PaletteHost() { toast::navigatorKey().detach(); }
    // Looked up afresh on each call, and null while no palette exists, so open() tests the pointer
    // before asking whether it is visible.
    CommandPalette* palette() const { return root.findChild<CommandPalette*>(); }
    // The palette is not taken to be there when the call returns: the loop runs until it is
    // visible. False means it did not show in time, which callers turn into a failure with
    // QVERIFY.
    bool open() {
        command_palette::showCommandPalette(page);
        return support::spinUntil([this] { return palette() && palette()->isVisible(); });
    }
};

QStringList foundKeys(const CommandPalette* p) {
    QStringList out;
    // found() holds indexes into items(), not entries, in the order of the rows.
    for (int i : p->found()) out << p->items()[i].entry.key;
    return out;
}

// Keys go to the field, where the typing happens, so the palette has to pick out its own keys
// there and leave the rest.
void press(CommandPalette* p, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(p->field(), Qt::Key(key), mods);
}

} // namespace

class TstCommandPalette : public QObject, public support::CleanCase {
    Q_OBJECT


private slots:
    void init() {
        beginCase();
        // The shop has no "employee" part, so no permission list cuts the menu down.
        Session::updateShop({{"id", 1}, {"name", "Baraka do'koni"}, {"shop_type", "oziq"}});
    }
    void cleanup() { endCase(); }

    void oneAtATime() {
        PaletteHost h;
        QVERIFY(h.open());
        command_palette::showCommandPalette(h.page);
        // Gives a second palette time to appear before the counts are read; without the wait a
        // late one would go unseen.
        support::spinFor(20);
        QCOMPARE(command_palette::openedCount(), 1);
        // The page and one palette route make 2; a second palette would make 3.
        QCOMPARE(h.root.depth(), 2);
        QCOMPARE(h.root.top()->name(), QString("commandPalette"));
        QCOMPARE(h.root.top()->widget()->accessibleName(), QString("palette"));
    }

    void barrierKeepsItOpenEscapeCloses() {
        PaletteHost h;
        QVERIFY(h.open());
        // The bottom left corner is barrier: a card 600 wide centred on 640 spans about 340 to
        // 940, well clear of x 5.
        QTest::mouseClick(h.root.top()->widget(), Qt::LeftButton, {}, QPoint(5, 790));
        support::spinFor(20);
        QVERIFY(command_palette::isOpen());
        QCOMPARE(h.root.depth(), 2);
        press(h.palette(), Qt::Key_Escape);
        QVERIFY(support::spinUntil([&] { return h.root.depth() == 1 && !command_palette::isOpen(); }));
        // Closed: it opens again.
        QVERIFY(h.open());
        // openedCount() counts openings, not palettes now open: it is 2 here after a close and a
        // second opening, though one palette is shown.
        QCOMPARE(command_palette::openedCount(), 2);
    }

    void placedHighAndNarrow() {
        PaletteHost h;
        QVERIFY(h.open());
        // cardRect() is in the palette's own coordinates; moving it by pos() makes it comparable
        // with the 1280 by 800 window.
        const QRect card = h.palette()->cardRect().translated(h.palette()->pos());
        QCOMPARE(card.width(), 600);
        QVERIFY(card.height() <= 520);
        QVERIFY(qAbs(card.center().x() - 640) <= 1);
        const int free = 800 - card.height();
        // The card's top takes 0.225 of the height left free. A card 520 high leaves 280, so its
        // top is at 63; one pixel either way is allowed for rounding.
        QVERIFY(qAbs(card.top() - int(free * 0.225)) <= 1);
    }

    void itemsAreTheMenuDefaults() {
        PaletteHost h;
        QVERIFY(h.open());
        const QStringList keys = foundKeys(h.palette());
        QVERIFY(!keys.contains("supportPhone"));
        QVERIFY(!keys.contains("supportTelegram"));
        // The pending entry with an empty outbox too.
        QVERIFY(keys.contains("pending"));
        QCOMPARE(keys.first(), QString("navInventory"));
        // With nothing typed the filter drops no item, so both counts agree.
        QCOMPARE(keys.size(), h.palette()->items().size());
    }

    // The hint names what the list holds: the menu's sections, not goods.
    void hint_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("hint");
        QTest::newRow("uz") << "uz" << QString::fromUtf8("Bo'lim qidirish");
        QTest::newRow("uz_cyrl") << "uz_cyrl" << QString::fromUtf8("Бўлим қидириш");
        QTest::newRow("ru") << "ru" << QString::fromUtf8("Поиск раздела");
    }
    void hint() {
        QFETCH(QString, lang);
        QFETCH(QString, hint);
        // Set before the palette is built, so that its texts come out in this language.
        I18n::setLang(lang);
        PaletteHost h;
        QVERIFY(h.open());
        QCOMPARE(h.palette()->field()->placeholderText(), hint);
        // A product's name finds nothing, as the hint says.
        QTest::keyClicks(h.palette()->field(), QStringLiteral("Coca-Cola"));
        QVERIFY(h.palette()->noMatchShown());
        // The queries in the other tests are Uzbek words, so the language goes back.
        I18n::setLang(QStringLiteral("uz"));
    }

    void matching_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("keys");
        // In the rail the group titled "Hisob" holds navReports and navExpenses, so these match by
        // group; navKpi comes in by its own label.
        QTest::newRow("a group title and labels") << "hisob" << QStringList{"navReports", "navExpenses", "navKpi"};
        QTest::newRow("padded upper case") << "  HISOB " << QStringList{"navReports", "navExpenses", "navKpi"};
        QTest::newRow("a label") << "printer" << QStringList{"printers"};
        QTest::newRow("no match") << "qwxzj" << QStringList();
    }
    void matching() {
        QFETCH(QString, query);
        QFETCH(QStringList, keys);
        PaletteHost h;
        QVERIFY(h.open());
        QTest::keyClicks(h.palette()->field(), query);
        // Trimming and case folding serve the matching alone: "  HISOB " finds the same rows, but
        // the field keeps it as typed.
        QCOMPARE(h.palette()->field()->text(), query);
        QCOMPARE(foundKeys(h.palette()), keys);
        QCOMPARE(h.palette()->noMatchShown(), keys.isEmpty());
        // isHidden() reads the list's own flag, so this holds whatever its parents do. The list
        // gives way to the notice exactly when nothing is found.
        QCOMPARE(h.palette()->list()->isHidden(), keys.isEmpty());
    }

    void arrowsWrapAndTypingResets() {
        PaletteHost h;
        QVERIFY(h.open());
        CommandPalette* p = h.palette();
        QTest::keyClicks(p->field(), "hisob");
        QCOMPARE(p->found().size(), 3);
        // With three rows, Up from 0 wraps to 2, Down from 2 wraps to 0, and two more Downs reach
        // 2 again.
        press(p, Qt::Key_Up);
        QCOMPARE(p->selected(), 2);
        press(p, Qt::Key_Down);
        QCOMPARE(p->selected(), 0);
        press(p, Qt::Key_Down);
        press(p, Qt::Key_Down);
        QCOMPARE(p->selected(), 2);
        QCOMPARE(p->list()->selected(), 2);
        // Leaves "hiso". Any edit of the query puts the selection back on the first row, since the
        // old index may point at another entry or past the end.
        QTest::keyClick(p->field(), Qt::Key_Backspace);
        QCOMPARE(p->selected(), 0);
        // The arrows moved no caret: the field kept its text.
        QCOMPARE(p->field()->text(), QString("hiso"));
    }

    void longListScrollsToTheSelection() {
        PaletteHost h;
        QVERIFY(h.open());
        CommandPalette* p = h.palette();
        PaletteList* list = p->list();
        const int max = list->verticalScrollBar()->maximum();
        // Without something to scroll, the offset checks below would pass on 0 and prove nothing.
        QVERIFY(max > 0);
        press(p, Qt::Key_Up);  // wraps to the last row
        QCOMPARE(p->selected(), int(p->found().size()) - 1);
        QCOMPARE(list->offset(), max);
        press(p, Qt::Key_Down);  // back to the first
        QCOMPARE(list->offset(), 0);
    }

    // Rows are 48 high, so row i spans 48 * i to 48 * i + 48. Row 10 ends at 528, and a view of
    // 400 needs offset 128 to show it whole.
    void scrollArithmetic_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("viewport");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("result");
        QTest::newRow("in view: stays") << 2 << 0 << 400 << 800 << 0;
        QTest::newRow("above: its top") << 1 << 200 << 400 << 800 << 48;
        QTest::newRow("below: bottom less the view") << 10 << 0 << 400 << 800 << 528 - 400;
        // Row 7 ends at 384, exactly the view's height, so nothing moves; row 8 ends at 432 and
        // needs 48.
        QTest::newRow("last exactly in view") << 7 << 0 << 384 << 800 << 0;
        QTest::newRow("one past the view") << 8 << 0 << 384 << 800 << 48;
        // Row 20 ends at 1008 and would ask for 608, but the offset may not pass the largest, 300.
        QTest::newRow("below, kept under the largest") << 20 << 0 << 400 << 300 << 300;
        QTest::newRow("view taller than the list") << 3 << 0 << 1000 << 0 << 0;
        QTest::newRow("first from far down") << 0 << 600 << 400 << 800 << 0;
    }
    void scrollArithmetic() {
        QFETCH(int, index);
        QFETCH(int, offset);
        QFETCH(int, viewport);
        QFETCH(int, max);
        QFETCH(int, result);
        QCOMPARE(command_palette::scrollFor(index, offset, viewport, max), result);
    }

    void noMatchesConsumeTheKeys() {
        PaletteHost h;
        QVERIFY(h.open());
        CommandPalette* p = h.palette();
        QTest::keyClicks(p->field(), "qwxzj");
        // With no rows there is nothing to move to or run, yet the palette still takes these keys:
        // the selection stays 0 and Enter closes nothing.
        for (int key : {int(Qt::Key_Down), int(Qt::Key_Up), int(Qt::Key_Return), int(Qt::Key_Enter)}) {
            QKeyEvent ev(QEvent::KeyPress, key, Qt::NoModifier);
            // Called directly because its result is the point: true means the key was consumed,
            // which a simulated click would not tell.
            QVERIFY(p->_key(&ev));
        }
        QCOMPARE(p->selected(), 0);
        QVERIFY(command_palette::isOpen());
        QVERIFY(p->noMatchShown());
        // Other keys are the field's.
        QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
        QVERIFY(!p->_key(&other));
    }

    void enterClosesThenRuns_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("mods");
        QTest::newRow("Enter") << int(Qt::Key_Return) << 0;
        // Qt reports the keypad's Enter as another key with KeypadModifier set, so a check for
        // Key_Return alone, or for no modifiers, would miss it.
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    }
    void enterClosesThenRuns() {
        QFETCH(int, key);
        QFETCH(int, mods);
        PaletteHost h;
        QVERIFY(h.open());
        CommandPalette* p = h.palette();
        QTest::keyClicks(p->field(), i18n::t(QStringLiteral("tabCustomers")));
        // The label may match other entries too, so the row is looked up and reached with Down
        // rather than taken to be the first.
        const int at = int(foundKeys(p).indexOf("tabCustomers"));
        QVERIFY(at >= 0);
        for (int i = 0; i < at; ++i) press(p, Qt::Key_Down);
        // Both start at values the checks below refuse, so a signal that never comes fails the
        // test instead of passing it.
        bool openWhenActed = true;
        int depthWhenActed = -1;
        QObject listening;  // the connection ends with this test: it captures locals
        // Records the state at the moment the shell changes. Looking afterwards could not tell
        // closing before the action from closing after it.
        connect(&Shell::instance(), &Shell::changed, &listening, [&] {
            openWhenActed = command_palette::isOpen();
            depthWhenActed = h.root.depth();
        });
        press(p, key, Qt::KeyboardModifiers(mods));
        QVERIFY(support::spinUntil([&] { return Shell::instance().tab == AppTab::Customers; }));
        QVERIFY(!openWhenActed);
        QCOMPARE(depthWhenActed, 1);
    }

    void hoverSelectsAndClickOpens() {
        PaletteHost h;
        QVERIFY(h.open());
        CommandPalette* p = h.palette();
        PaletteList* list = p->list();
        // y is 2 * 48 + 20 = 116, inside row 2 (96 to 144) while the list is unscrolled.
        QTest::mouseMove(list->viewport(), QPoint(100, 2 * 48 + 20));
        support::spinFor(10);
        QCOMPARE(p->selected(), 2);
        // The list paints the same row as selected.
        QCOMPARE(list->selected(), 2);
        QCOMPARE(p->items()[p->found()[2]].entry.key, QString("navCatalog"));
        // A click opens the row under the pointer: the first, the stock tab.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(100, 20));
        QVERIFY(support::spinUntil([&] { return Shell::instance().tab == AppTab::Stock; }));
        QCOMPARE(h.root.depth(), 1);
        QVERIFY(!command_palette::isOpen());
    }

    void groupTitlesOnTheRightRows() {
        PaletteHost h;
        QVERIFY(h.open());
        CommandPalette* p = h.palette();
        // The first pass has row 0 selected, the second row 1, so the titles are checked for two
        // selections.
        for (int step = 0; step < 2; ++step) {
            const QList<int> found = p->found();
            for (int r = 0; r < found.size(); ++r) {
                // A run is a stretch of neighbouring rows with the same group. Its first row
                // carries the title, and so does the selected row wherever it stands.
                const bool firstOfRun = r == 0 || p->items()[found[r - 1]].group != p->items()[found[r]].group;
                QCOMPARE(p->list()->groupShown(r), firstOfRun || r == p->selected());
            }
            // The selected row in the middle of a run shows its group too.
            press(p, Qt::Key_Down);
            QVERIFY(p->list()->groupShown(p->selected()));
        }
    }
};

QTEST_MAIN(TstCommandPalette)
#include "tst_command_palette.moc"

// The desk top bar's controls: which show and in what order, the counts, the
// shift chip, the branch labels and taps, the theme pill and the avatars.
#include "core/i18n.h"
#include "core/platform/appearance_source.h"
#include "core/session.h"
#include "core/storage.h"
#include "shell/command_palette.h"
#include "shell/desk_top_bar.h"
#include "shell/nav.h"
#include "ui/appearance.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/navigator.h"

#include "support/fixtures.h"
#include "support/wait.h"

#include <QtTest>

#include <ctime>

namespace {

// A null group leaves the key out altogether, so a shop with no group differs from one whose group
// says it is not a branch. Tests that need an employee add that key to the result themselves.
Json shopJson(const char* name, const Json& group = nullptr) {
    Json s{{"id", 7}, {"name", name}};
    if (!group.is_null()) s["group"] = group;
    return s;
}

Shift shiftOf(const Json& j) { return Shift(JsonView(j)); }

// Keeps the order of the list, so comparing the result checks at once which controls are there and
// how they follow each other.
QStringList namesOf(const QList<QWidget*>& ws) {
    QStringList out;
    for (QWidget* w : ws) out << w->objectName();
    return out;
}

} // namespace

// QtTest runs init and cleanup around every data row, not just around each function. The rows need
// that: hooks, session, stored settings and appearance are process-wide and would otherwise carry
// over from one row to the next.
class TstDeskTopBar : public QObject, public support::CleanCase {
    Q_OBJECT


private slots:
    void initTestCase() {
        // The computer set to the shop's zone (the opening time's case tries others).
        qputenv("TZ", "Asia/Tashkent");
        // The C library only has to notice a changed TZ once tzset is called, so the two calls
        // belong together wherever the zone is set.
        tzset();
    }
    void init() {
        beginCase();
        // Assigning an empty value drops every hook at once, so a test sets only the ones it
        // needs.
        desk_top_bar::hooks() = {};
    }
    void cleanup() {
        // Hooks set by the tests capture their local counters by reference. Those locals are gone
        // when the test function returns, so the hooks must go before anything can call them
        // again.
        desk_top_bar::hooks() = {};
        // Takes away the fixed platform source that the theme test installs, then resets the
        // appearance, so that neither the source nor the chosen mode reaches the next row.
        platform::setAppearance(nullptr);
        Appearance::reset();
        endCase();
    }

    void controlsByCondition_data() {
        QTest::addColumn<bool>("shop");
        QTest::addColumn<QString>("status");  // "" no shift
        QTest::addColumn<bool>("bell");
        QTest::addColumn<QStringList>("names");
        // The only row with an open shift. Its expected order puts kassa-shift at index 3, which
        // the test body relies on when it looks for the chip.
        QTest::newRow("everything") << true << "open" << true
                                    << QStringList{"syncChip", "branchPill", "deskSearch", "kassa-shift", "topBell",
                                                   "themePill", "topAvatar"};
        QTest::newRow("no shop, no shift, no bell")
            << false << "" << false << QStringList{"syncChip", "deskSearch", "themePill", "topAvatar"};
        // A shift that exists but is closed gives the same controls as no shift at all: the chip
        // depends on the status, not on the shift being present.
        QTest::newRow("a closed shift") << true << "closed" << false
                                        << QStringList{"syncChip", "branchPill", "deskSearch", "themePill", "topAvatar"};
        QTest::newRow("bell only") << false << "" << true
                                   << QStringList{"syncChip", "deskSearch", "topBell", "themePill", "topAvatar"};
    }
    void controlsByCondition() {
        QFETCH(bool, shop);
        QFETCH(QString, status);
        QFETCH(bool, bell);
        QFETCH(QStringList, names);
        // Both objects are named locals declared before the state built from them, so they are
        // still alive while the state and the controls are in use.
        const Json shopMap = shopJson("Baraka savdo");
        const Json shiftMap{{"id", 12}, {"status", status.toStdString()}, {"opened_at", "2026-12-15T03:10:00Z"}};
        desk_top_bar::TopBarState st;
        // Shop and shift are left unset when the row has none, so the bar is tested with absent
        // values and not with empty ones.
        if (shop) st.shop = JsonView(shopMap);
        if (!status.isEmpty()) st.shift = shiftOf(shiftMap);
        st.bell = bell;
        st.unread = 2;
        st.hint = QStringLiteral("Qidirish…");
        QWidget parent;
        const QList<QWidget*> got = desk_top_bar::actions(st, &parent);
        // A mismatch returns from the test here, so the index used below cannot run past the end
        // of a shorter list.
        QCOMPARE(namesOf(got), names);
        if (!status.isEmpty() && status == "open") {
            // The chip is looked for inside the control, as the list holds its tappable wrapper.
            // Opened at 03:10 UTC, the shift reads 08:10 in the shop's zone, five hours ahead.
            auto* chip = got[3]->findChild<ShiftChip*>();
            QVERIFY(chip);
            QCOMPARE(chip->height(), 36);
            QCOMPARE(chip->text(), QString("Smena ochiq · 08:10"));
        }
        // Measures the tappable body, not the whole widget. The sync chip and the theme pill are
        // left out, and so is any control that is not a DsTappable; the shift must be 36 high and
        // the rest 44.
        for (QWidget* w : got)
            if (auto* t = qobject_cast<DsTappable*>(w); t && w->objectName() != "syncChip" && w->objectName() != "themePill")
                QCOMPARE(int(t->bodyRect().height()), w->objectName() == "kassa-shift" ? 36 : 44);
        // Runs in every row, because the search box belongs to the bar whatever the shop, shift or
        // bell.
        auto* search = parent.findChild<SearchBox*>("deskSearch");
        QCOMPARE(search->hint(), QString("Qidirish…"));
        QCOMPARE(int(search->bodyRect().width()), 132);
    }

    void counts_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");  // "" no badge
        QTest::newRow("0") << 0 << "";
        QTest::newRow("7") << 7 << "7";
        // 99 and 100 stand on the two sides of the limit: the first is still written out, the
        // second becomes 99+.
        QTest::newRow("99") << 99 << "99";
        QTest::newRow("100") << 100 << "99+";
    }
    void counts() {
        QFETCH(int, count);
        QFETCH(QString, text);
        int taps = 0;
        TopSquare square(QStringLiteral("notifications_none"), QStringLiteral("Bildirishnomalar"), count, [&] { ++taps; });
        square.show();
        QCOMPARE(square.countText(), text);
        // With a zero count there is no pill object at all, rather than a hidden or empty one, so
        // pill() has to be checked before use.
        QCOMPARE(bool(square.pill()), !text.isEmpty());
        QCOMPARE(square.toolTip(), QString("Bildirishnomalar"));
        if (square.pill()) {
            // The pill sits at the top-right and takes no taps: they reach the square.
            QVERIFY(square.pill()->testAttribute(Qt::WA_TransparentForMouseEvents));
            QVERIFY(square.pill()->geometry().center().x() > square.width() / 2);
            // Clicks the square at the point the pill covers, the place where a badge would be
            // most likely to swallow the tap.
            QTest::mouseClick(&square, Qt::LeftButton, {}, square.pill()->geometry().center());
            QCOMPARE(taps, 1);
        }
        NkBellButton bell(count, QStringLiteral("Bildirishnomalar"), [&] { ++taps; });
        QCOMPARE(bell.objectName(), QString("nkBell"));
        // A missing bubble is read as an empty string, so one comparison covers both the absence
        // of the badge and its text.
        QCOMPARE(bell.bubble() ? bell.bubble()->text() : QString(), text);
    }

    void roundBellSwings() {
        // The keyframes are sampled directly through at(), so no clock runs and the values can be
        // compared exactly.
        const KfSpec& k = NkBellButton::swingSpec();
        QCOMPARE(k.name, QString("nkBell"));
        QCOMPARE(k.period, std::chrono::milliseconds(5000));
        QCOMPARE(k.origin, QPointF(0, -0.7));
        // Resting until 0.82, then the swings.
        QCOMPARE(k.at(0.5).rotate, 0.0);
        QCOMPARE(k.at(0.82).rotate, 0.0);
        // The swings change sign each time and get smaller: 14, -12, 8, -4.
        QCOMPARE(k.at(0.85).rotate, 14.0);
        QCOMPARE(k.at(0.88).rotate, -12.0);
        QCOMPARE(k.at(0.91).rotate, 8.0);
        QCOMPARE(k.at(0.94).rotate, -4.0);
        const KfSpec& pulse = SellerAvatar::pulseSpec();
        QCOMPARE(pulse.at(0).opacity, 0.55);
        QCOMPARE(pulse.at(0.5).opacity, 1.0);
        // The resting point must be at full opacity, otherwise a dot that is not animating would
        // look faded.
        QCOMPARE(pulse.at(pulse.restT).opacity, 1.0);
        // The round bell's glyph and the seller's dot run them.
        NkBellButton bell(0, QStringLiteral("Bildirishnomalar"), {});
        auto* swing = bell.findChild<Kf*>(QStringLiteral("nkBellSwing"));
        QVERIFY(swing);
        QCOMPARE(swing->spec().name, k.name);
        SellerAvatar seller;
        // Searches by type alone, so it relies on the pulsing dot being the first Kf found in the
        // avatar. Another one added there would need a name to tell them apart.
        auto* dot = seller.findChild<Kf*>();
        QVERIFY(dot);
        QCOMPARE(dot->spec().name, pulse.name);
    }

    void shiftTime_data() {
        QTest::addColumn<QString>("openedAt");
        QTest::addColumn<QString>("time");
        QTest::newRow("UTC") << "2026-12-15T03:05:00Z" << "08:05";
        QTest::newRow("milliseconds") << "2026-12-15T03:05:09.250Z" << "08:05";
        // The offset in the text counts: 08:05 at +05:00 is 03:05 UTC, which is 08:05 again in the
        // shop's zone, not 13:05.
        QTest::newRow("own offset") << "2026-12-15T08:05:00+05:00" << "08:05";
        // 20:30 plus five hours passes midnight, so the time wraps to 01:30. The change of date is
        // not shown.
        QTest::newRow("past midnight locally") << "2026-12-15T20:30:00Z" << "01:30";
        // Text that cannot be read as a moment gives an empty time, which the chip then turns into
        // a label without a time.
        QTest::newRow("unreadable") << "kecha ertalab" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("a date without a time of day") << "2026-13-40" << "";
    }
    void shiftTime() {
        QFETCH(QString, openedAt);
        QFETCH(QString, time);
        // In the shop's time whatever zone the computer is set to.
        for (const char* zone : {"UTC", "America/New_York", "Asia/Tashkent"}) {
            // Changes the zone of the whole process. The shop's own zone comes last, so after the
            // loop the process is back at the setting made in initTestCase.
            qputenv("TZ", zone);
            tzset();
            // The zone goes into the failure message, since the row name alone would not tell
            // which pass of the loop failed.
            QVERIFY2(desk_top_bar::shiftTime(openedAt) == time, zone);
        }
        ShiftChip chip(desk_top_bar::shiftTime(openedAt));
        // With an empty time the separator goes as well, so the label never ends in a dangling
        // dot.
        QCOMPARE(chip.text(), time.isEmpty() ? QString("Smena ochiq") : "Smena ochiq · " + time);
        // The language changes only after the chip has been checked, because the chip's text is
        // expected in the starting language.
        I18n::setLang("ru");
        QCOMPARE(desk_top_bar::shiftText(time), time.isEmpty() ? QString("Смена открыта") : "Смена открыта · " + time);
    }

    void branchLabels_data() {
        QTest::addColumn<QString>("group");  // JSON, "" none
        QTest::addColumn<QString>("main");
        QTest::addColumn<QString>("second");  // "-" none
        QTest::addColumn<QString>("bar");     // "-" hidden
        // The pill names the root first and the branch second, while the bar names just the
        // branch.
        QTest::newRow("a branch of another root") << R"({"is_branch": true, "root_name": "Baraka"})" << "Baraka"
                                                 << "Chilonzor" << "Do‘kon: Chilonzor";
        // When both names are the same the pill shows the name once. The bar still shows, since
        // the shop is a branch.
        QTest::newRow("root name equal to its own") << R"({"is_branch": true, "root_name": "Chilonzor"})" << "Chilonzor"
                                                   << "-" << "Do‘kon: Chilonzor";
        // An empty root name falls back to the shop's own name, so the pill's main label is never
        // blank.
        QTest::newRow("a branch without a root name") << R"({"is_branch": true, "root_name": ""})" << "Chilonzor" << "-"
                                                     << "Do‘kon: Chilonzor";
        // The root name is there but is_branch is false, and the flag wins: no second label and no
        // bar.
        QTest::newRow("the main shop") << R"({"is_branch": false, "root_name": "Baraka"})" << "Chilonzor" << "-" << "-";
        QTest::newRow("no group") << "" << "Chilonzor" << "-" << "-";
    }
    void branchLabels() {
        QFETCH(QString, group);
        QFETCH(QString, main);
        QFETCH(QString, second);
        QFETCH(QString, bar);
        // An empty cell becomes a null Json without being parsed, and shopJson then leaves the
        // group key out.
        const Json shop = shopJson("Chilonzor", group.isEmpty() ? Json() : Json::parse(group.toStdString()));
        // The braces matter: with round brackets C++ would read this line as the declaration of a
        // function named pill.
        BranchPill pill{JsonView(shop)};
        QCOMPARE(pill.text().main, main);
        QCOMPARE(pill.text().second.value_or("-"), second);
        // The limit of 260 is for the visible pill. The widget is wider by the room kept for its
        // shadow on the left and right.
        QVERIFY(pill.width() <= 260 + pill.shadowRoom().left() + pill.shadowRoom().right());
        // The pill is handed its shop, but the bar takes no argument and goes by the session, so
        // the session must be updated before the bar is built.
        Session::updateShop(shop);
        BranchBar branch;
        QCOMPARE(branch.isHidden(), bar == "-");
        if (bar != "-") QCOMPARE(branch.text(), bar);
    }

    void aLongBranchNameEndsInAnEllipsis() {
        const Json shop = shopJson("Chilonzor tumani, Bunyodkor shoh ko'chasi 12-uy savdo markazi",
                                   {{"is_branch", true}, {"root_name", "Baraka"}});
        Session::updateShop(shop);
        BranchBar branch;
        branch.resize(260, 40);
        branch.show();
        // Waits until the window is really shown, so the layout has given the label its width
        // before that is measured.
        QVERIFY(QTest::qWaitForWindowExposed(&branch));
        auto* label = branch.findChild<DsElidedText*>();
        QVERIFY(label);
        // Confirms first that the label has less room than it wants; only then does the ellipsis
        // below prove anything.
        QVERIFY(label->width() < label->sizeHint().width());
        QVERIFY2(label->shownText().endsWith(QChar(0x2026)), qPrintable(label->shownText()));
        QVERIFY(branch.text().endsWith("savdo markazi"));  // the whole name stays the bar's text
    }

    // At every width between the root name alone and the pill's widest, the shop's
    // name shows cut after a few letters or not at all: never a bare
    // "Baraka savdo · …" that says nothing.
    void branchPillNeverShowsABareEllipsis() {
        const Json shop = shopJson("Baraka do'koni", {{"is_branch", true}, {"root_name", "Baraka savdo"}});
        BranchPill pill{JsonView(shop)};
        pill.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pill));
        const int from = pill.rootWidth(), to = pill.sizeHint().width();
        // With an empty range the loop would check nothing, so the test insists on at least two
        // widths.
        QVERIFY(from < to);
        int cut = 0, whole = 0, rootOnly = 0;
        for (int w = from; w <= to; ++w) {
            pill.resize(w, pill.height());
            const QString shown = pill.shownText();
            QVERIFY2(shown.startsWith("Baraka savdo"), qPrintable(shown));
            const QString rest = shown.mid(QStringLiteral("Baraka savdo").size());
            if (rest.isEmpty()) ++rootOnly;
            else if (rest == " · Baraka do'koni") ++whole;
            else {
                QVERIFY2(rest.startsWith(" · ") && rest.endsWith(QChar(0x2026)), qPrintable(shown));
                // Takes off the three characters of the separator and the one of the ellipsis. " ·
                // Bara…" has 8 characters, leaving 4 letters, and passes; " · Bar…" leaves 3 and
                // fails.
                QVERIFY2(rest.size() - 3 - 1 >= 4, qPrintable(shown));
                ++cut;
            }
        }
        // This label is wider than the pill's widest (260), so it never shows whole here.
        QCOMPARE(whole, 0);
        // Both forms must turn up in the sweep, or the checks inside the loop could pass without
        // one of them ever being tried.
        QVERIFY(rootOnly > 0 && cut > 0);
    }

    void branchTaps_data() {
        QTest::addColumn<bool>("canSwitch");
        QTest::newRow("the shop can switch") << true;
        QTest::newRow("it cannot") << false;
    }
    void branchTaps() {
        QFETCH(bool, canSwitch);
        int opened = 0;
        // Answers yes only when a shop is passed, so a control that asked without one would show
        // no swap sign. The hooks are set before either control is built, so they hold at whatever
        // moment they are asked.
        desk_top_bar::hooks().canSwitch = [canSwitch](const std::optional<JsonView>& s) { return canSwitch && s.has_value(); };
        desk_top_bar::hooks().showBranchSwitch = [&](QWidget*) { ++opened; };
        const Json shop = shopJson("Chilonzor", {{"is_branch", true}, {"root_name", "Baraka"}});
        Session::updateShop(shop);
        BranchPill pill{JsonView(shop)};
        BranchBar branch;
        pill.show();
        branch.show();
        QCOMPARE(pill.swapShown(), canSwitch);
        // findChild also finds hidden children, so a null result means the swap sign was not
        // created, not merely hidden.
        QCOMPARE(bool(pill.findChild<QWidget*>("branchSwap")), canSwitch);
        QCOMPARE(branch.swapShown(), canSwitch);
        QCOMPARE(bool(branch.findChild<QWidget*>("branchBarSwap")), canSwitch);
        QCOMPARE(pill.tapEnabled(), canSwitch);
        QTest::mouseClick(&pill, Qt::LeftButton);
        QTest::mouseClick(&branch, Qt::LeftButton);
        // One tap on each control: two openings when switching is allowed, none otherwise.
        QCOMPARE(opened, canSwitch ? 2 : 0);
    }

    void searchOpensThePaletteOnTheDesk_data() {
        QTest::addColumn<bool>("desk");
        QTest::newRow("desk") << true;
        QTest::newRow("phone") << false;
    }
    void searchOpensThePaletteOnTheDesk() {
        QFETCH(bool, desk);
        int sections = 0;
        desk_top_bar::hooks().showSectionSearch = [&](QWidget*) { ++sections; };
        Navigator root;
        auto* page = new QWidget;
        root.setFirst(page);
        root.resize(1280, 800);
        root.show();
        auto* box = new SearchBox(QStringLiteral("Qidirish…"), page);
        box->show();
        // Set after the box is built and shown, without any signal, so the box has to go by the
        // mode at the moment of the tap.
        Shell::instance().deskMode = desk;
        QTest::mouseClick(box, Qt::LeftButton);
        // Lets the event loop run before counting, so an opening that is not immediate is still
        // seen.
        support::spinFor(20);
        QCOMPARE(command_palette::openedCount(), desk ? 1 : 0);
        // Together with the line above, exactly one of the two searches opens, and only once.
        QCOMPARE(sections, desk ? 0 : 1);
    }

    void themePill_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("platformDark");
        QTest::addColumn<bool>("moonFilled");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<QString>("stored");
        // The filled moon shows the look in force, while the tip and the stored value name the one
        // a tap leads to: dark now, so day mode and "light".
        QTest::newRow("system on a dark platform") << "system" << true << true << "Kunduzgi rejim" << "light";
        QTest::newRow("system on a light platform") << "system" << false << false << "Tungi rejim" << "dark";
        // In this row and the next the platform says the opposite of the chosen mode, which shows
        // that an explicit mode wins over it.
        QTest::newRow("dark") << "dark" << false << true << "Kunduzgi rejim" << "light";
        QTest::newRow("light") << "light" << true << false << "Tungi rejim" << "dark";
    }
    void themePill() {
        QFETCH(QString, mode);
        QFETCH(bool, platformDark);
        QFETCH(bool, moonFilled);
        QFETCH(QString, tip);
        QFETCH(QString, stored);
        platform::setAppearance(std::make_shared<platform::FixedAppearance>(platformDark));
        Store::set("ui_theme", mode);
        // The platform source and the stored mode must both be in place before start(), which
        // takes up the mode checked on the next line.
        theme::appearance().start();
        QCOMPARE(theme::appearance().mode(), mode);
        ThemePill pill;
        pill.show();
        QCOMPARE(pill.darkFilled(), moonFilled);
        // A new pill stands at its final fill straight away; no animation runs from the other
        // state.
        QCOMPARE(pill.fill(), moonFilled ? 1.0 : 0.0);
        QCOMPARE(pill.toolTip(), tip);
        QTest::mouseClick(&pill, Qt::LeftButton);
        // Never "system": the explicit mode opposite to what showed.
        QCOMPARE(theme::appearance().mode(), stored);
        // The tap must also reach the store, not just the running appearance. A missing key reads
        // as empty and fails the comparison.
        QCOMPARE(Store::get("ui_theme").value_or(QString()), stored);
        QCOMPARE(pill.darkFilled(), !moonFilled);
    }

    void avatars_data() {
        QTest::addColumn<QString>("who");  // owner, employee, blank, none
        QTest::addColumn<QString>("initials");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QString>("sellerTip");
        QTest::newRow("owner: the shop's") << "owner" << "OM" << "Oila market" << "O" << "Oila market";
        QTest::newRow("employee: the employee's") << "employee" << "DR" << "Dilnoza Rahimova" << "D" << "Dilnoza Rahimova";
        // The shop has a name here, yet it is not used: an employee with a blank name gets the
        // fallback letters and an empty tip.
        QTest::newRow("an employee without a name") << "blank" << "ZM" << "" << "Z" << "";
        // Without a shop the tip repeats the fallback letters, unlike the blank employee's empty
        // one.
        QTest::newRow("no shop") << "none" << "ZM" << "ZM" << "Z" << "Z";
    }
    void avatars() {
        QFETCH(QString, who);
        QFETCH(QString, initials);
        QFETCH(QString, tip);
        QFETCH(QString, letter);
        QFETCH(QString, sellerTip);
        // The spaces around this name and the employee's are there to be trimmed: the tips are
        // expected without them, and the initials come from the words.
        Json shop = shopJson("  Oila market ");
        if (who == "employee") shop["employee"] = {{"id", 3}, {"name", " Dilnoza Rahimova"}, {"permissions", Json::array()}};
        if (who == "blank") shop["employee"] = {{"id", 3}, {"name", "  "}, {"permissions", Json::array()}};
        if (who != "none") Session::updateShop(shop);
        TopAvatar top;
        QCOMPARE(top.initials(), initials);
        QCOMPARE(top.toolTip(), tip);
        SellerAvatar seller;
        QCOMPARE(seller.letter(), letter);
        QCOMPARE(seller.toolTip(), sellerTip);
    }
};

QTEST_MAIN(TstDeskTopBar)
#include "tst_desk_top_bar.moc"

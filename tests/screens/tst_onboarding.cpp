// The tour's records and selection rules, and the onboarding controller: when
// it starts, what it keeps on this device and what it tells the service.
#include "core/clock.h"
#include "core/i18n.h"
#include "core/perms.h"
#include "core/session.h"
#include "core/storage.h"
#include "screens/onboarding/onb_chapters.h"
#include "screens/onboarding/onb_state.h"
#include "support/demo/demo.h"
#include "support/fixtures.h"
#include "support/service_fixture.h"
#include "support/stub_service.h"
#include "support/wait.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <stdexcept>

namespace {

// Makes a step from its id alone: the id doubles as the only target and the texts are dummies,
// since the tests compare ids. The visibility predicate may be left out, and such a step counts as
// visible, which is why "sale-a" appears on both layouts.
TourStep step(const char* id, TourPred visible = {}) {
    return TourStep{.id = id, .targets = {QString::fromLatin1(id)}, .title = "t", .body = "b", .visible = std::move(visible)};
}

// Makes a chapter that is available unless a predicate says otherwise. The steps come in ready
// made, so each row of the table differs only in what decides whether the chapter stays in a run:
// its availability and the predicates of its steps.
TourChapter chapter(const char* id, QList<TourStep> steps, TourPred available = [](const TourCtx&) { return true; }) {
    TourChapter c{.id = id, .glyph = "home", .titleKey = "t", .introKey = "i"};
    c.available = std::move(available);
    c.route = [](const TourCtx&) { return TourRoute{.tab = AppTab::Home}; };
    c.steps = std::move(steps);
    return c;
}

// The assistant's state has three values: on, off and unknown. An empty optional equals neither
// true nor false, so both helpers answer false while the state is unknown. The ai chapter negates
// them for that reason, and an unknown state then hides neither step.
bool aiKnownOff(const TourCtx& c) { return c.aiOn == false; }
bool aiKnownOn(const TourCtx& c) { return c.aiOn == true; }

// A small table with every way a chapter can fall out of a run: a step for
// each layout, a chapter never available, one whose every step is hidden, one
// whose availability throws, and a step whose predicate throws.
QList<TourChapter> fixtureTable() {
    // The order of the rows matters. stepsAndTexts() reads chapters by position: 0 is home, 6
    // reports, 7 ai and 9 menu. The expected lists of buildChapters() and maybeStart() also follow
    // this order, so a new or moved row means changing those tests too.
    QList<TourChapter> t;
    t << chapter("home", {step("home-desk", [](const TourCtx& c) { return c.desk; }),
                          step("home-phone", [](const TourCtx& c) { return !c.desk; })});
    t << chapter("sale", {step("sale-a")});
    t << chapter("intake", {step("intake-phone", [](const TourCtx& c) { return !c.desk; })});
    t << chapter("debt", {step("debt-a")});
    t << chapter("customers", {step("cust-a", [](const TourCtx&) { return false; })});
    t << chapter("inventory", {step("inv-a")}, [](const TourCtx&) { return false; });
    TourChapter reports = chapter("reports", {step("rep-a")});
    // Title and intro are given as functions, not as fixed keys, so the permission is asked when
    // the text is read and not when the table is built. stepsAndTexts() changes the permissions
    // between two reads to check this.
    reports.titleKey = [] { return Perms::can("reports") ? "navReports" : "navExpenses"; };
    reports.introKey = [] { return Perms::can("reports") ? "tcReportsIntro" : "tcExpensesIntro"; };
    t << reports;
    // Off, on: with the state unknown both belong.
    t << chapter("ai", {step("ai-off", [](const TourCtx& c) { return !aiKnownOn(c); }),
                        step("ai-on", [](const TourCtx& c) { return !aiKnownOff(c); })});
    // The return type has to be written out. A lambda whose body only throws is deduced to return
    // void, and that does not fit a predicate that must return bool.
    t << chapter("staff", {step("staff-a")}, [](const TourCtx&) -> bool { throw std::runtime_error("no staff"); });
    t << chapter("menu", {step("menu-broken", [](const TourCtx&) -> bool { throw std::runtime_error("broken"); }),
                          step("menu-a")});
    return t;
}

// Keeps the order and any duplicates of its input, so comparing the result with an expected list
// checks the selection, the order and the absence of repeats at once.
QStringList idsOf(const QList<TourChapter>& cs) {
    QStringList out;
    for (const auto& c : cs) out << c.id;
    return out;
}
QStringList idsOf(const QList<TourStep>& ss) {
    QStringList out;
    for (const auto& s : ss) out << s.id;
    return out;
}

// Lets a data row say "no value" with an empty text, which gives a null Json. Other text must be
// valid JSON, because the parser throws on anything else; a row for an empty JSON string therefore
// has to contain the two quotes.
Json parsed(const QString& text) { return text.isEmpty() ? Json() : Json::parse(text.toStdString()); }

} // namespace

// QObject has to be the first base, as moc requires. Qt Test runs every private slot as a test,
// except init() and cleanup(), which surround each one, and the slots ending in _data, which
// supply the rows. init() and cleanup() run for each row, so a row starts with a fresh service and
// the fixture table.
class TstOnboarding : public QObject, public support::ServiceFixture {
    Q_OBJECT

    std::vector<Json> posts() const {
        // Reads back the bodies of the onboarding posts that the stub has received. A post is sent
        // asynchronously, so call settled() first; a count taken earlier could miss one that is
        // still on its way.
        std::vector<Json> out;
        for (const auto& r : stub->requestsTo("POST", "/me/onboarding")) out.push_back(r.json());
        return out;
    }
    // Every post started so far has ended.
    static bool settled() { return support::spinUntil([] { return Onb::_sending() == 0; }, 5000); }
    // Tells a missing record, nullopt, from one that is there. Damaged text makes the parser
    // throw, so the row that stores "garbage" reads its record only after the post has been taken
    // and the controller has written a proper one in its place.
    static std::optional<Json> stored(const QString& key) {
        const auto raw = Store::get(key);
        if (!raw) return std::nullopt;
        return Json::parse(raw->toStdString());
    }
    // The shop as the session holds it (its permission list follows the employee).
    void signIn(const Json& shop) {
        // The stub answers GET /me with the same shop that is passed to the sign-in, so a refresh
        // from the service cannot replace the session's shop with different data. The requests
        // made while signing in are cleared at the end and do not count in later checks.
        stub->onJson("GET", "/me", shop);
        support::await(Session::loginSuccess(QStringLiteral("tok-1"), shop));
        QVERIFY(Session::shop());
        stub->clearRequests();
    }

private slots:
    // The default answer to the onboarding post is a success. A test that needs a failure queues
    // it with failNext(), which affects one post, and the ones after it succeed again.
    void init() {
        QVERIFY(startHomeAndService());
        stub->onJson("POST", "/me/onboarding", {{"ok", true}});
        onb_chapters::setTable(fixtureTable);
    }
    // Waits for the posts before the service stops. A post still running would otherwise lose its
    // service or end during the next test, where its result could change the stored record or the
    // log.
    void cleanup() {
        QVERIFY(settled());
        stopService();
    }

    // --- the records -----------------------------------------------------------

    void stepsAndTexts() {
        // The list is kept in a local variable for the whole test because home and reports below
        // are references into it.
        const QList<TourChapter> all = onb_chapters::tourAllChapters();
        const TourChapter& home = all[0];
        QCOMPARE(idsOf(home.visibleSteps(true)), QStringList({"home-desk"}));
        QCOMPARE(idsOf(home.visibleSteps(false)), QStringList({"home-phone"}));
        // A given context decides, not the flag beside it.
        QCOMPARE(idsOf(home.visibleSteps(false, TourCtx{.desk = true})), QStringList({"home-desk"}));
        // A throwing predicate hides its step only.
        QCOMPARE(idsOf(all[9].visibleSteps(false)), QStringList({"menu-a"}));
        // Without a context the assistant's state is unknown: both of its steps belong.
        QCOMPARE(idsOf(all[7].visibleSteps(true)), QStringList({"ai-off", "ai-on"}));
        // With a known state just one of the two steps stays. For aiOn = false, aiKnownOn() is
        // false and "ai-off" is shown, while aiKnownOff() is true and "ai-on" is hidden; for true
        // it is the other way round.
        QCOMPARE(idsOf(all[7].visibleSteps(true, TourCtx{.aiOn = false})), QStringList({"ai-off"}));
        QCOMPARE(idsOf(all[7].visibleSteps(true, TourCtx{.aiOn = true})), QStringList({"ai-on"}));

        // A body of each kind is kept as a function of the context.
        const TourCtx desk{.desk = true};
        // The same field takes a plain key, a function without arguments and a function of the
        // context. All are called alike with a context, so a caller need not know which kind it
        // holds; the first two simply ignore the argument.
        TourStep s;
        s.body = "tcKey";
        QCOMPARE(s.body(desk), QString("tcKey"));
        s.body = [] { return QStringLiteral("noArgs"); };
        QCOMPARE(s.body(desk), QString("noArgs"));
        s.body = [](const TourCtx& c) { return c.desk ? QStringLiteral("deskBody") : QStringLiteral("phoneBody"); };
        QCOMPARE(s.body(desk), QString("deskBody"));
        QCOMPARE(s.body(TourCtx{}), QString("phoneBody"));

        // The reports chapter's title follows the permissions on every read.
        const TourChapter& reports = all[6];
        // No permission list is set at this point, and the "reports" permission then counts as
        // granted. A list that lacks it, such as "expenses" alone, switches both title and intro.
        QCOMPARE(reports.title(), QString("navReports"));
        session::perms = QStringList{"expenses"};
        QCOMPARE(reports.title(), QString("navExpenses"));
        QCOMPARE(reports.intro(), QString("tcExpensesIntro"));
        session::perms = QStringList{"reports"};
        QCOMPARE(reports.title(), QString("navReports"));
        // The permission list is a global that outlives this test's locals, so it is put back to
        // "no list" at the end.
        session::perms.reset();
    }

    void buildChapters_data() {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<bool>("desk");
        QTest::addColumn<QStringList>("expected");
        // The rows start from the full list of ids and let the table drop chapters. On desk four
        // of the ten go: the three named below and intake, whose single step is for the phone. On
        // the phone intake stays, which makes seven.
        const QStringList ten = onb_chapters::canonicalIds();
        // Never: inventory (unavailable), customers (no visible step), staff (availability throws).
        QTest::newRow("all ten, desk") << ten << true << QStringList({"home", "sale", "debt", "reports", "ai", "menu"});
        QTest::newRow("all ten, phone")
            << ten << false << QStringList({"home", "sale", "intake", "debt", "reports", "ai", "menu"});
        // The ids act as a set: the result follows the table's order, and "home" given twice
        // appears once.
        QTest::newRow("duplicates and order do not matter")
            << QStringList({"menu", "home", "home", "sale"}) << false << QStringList({"home", "sale", "menu"});
        QTest::newRow("intake has no desk step") << QStringList({"intake", "debt"}) << true << QStringList({"debt"});
        // Ids are matched exactly, including case, so "HOME" does not find "home". Unknown ids are
        // ignored without an error and the result is just empty.
        QTest::newRow("unknown ids only") << QStringList({"kassa", "", "HOME"}) << false << QStringList();
        QTest::newRow("all unavailable or empty")
            << QStringList({"inventory", "customers", "staff"}) << true << QStringList();
    }
    void buildChapters() {
        QFETCH(QStringList, ids);
        QFETCH(bool, desk);
        QFETCH(QStringList, expected);
        QCOMPARE(idsOf(onb_chapters::buildChapters(desk, ids)), expected);
    }

    void tourText_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        const QString handle = QStringLiteral("!menuHandle");
        QTest::newRow("uz") << "uz" << handle << "Barcha bo'limlar menyusi shu «Menyu» tugmasini bosganda ochiladi.";
        QTest::newRow("ru") << "ru" << handle << "Меню со всеми разделами открывается этой кнопкой «Меню».";
        QTest::newRow("uz_cyrl") << "uz_cyrl" << handle
                                 << i18n::toCyrillic("Barcha bo'limlar menyusi shu «Menyu» tugmasini bosganda ochiladi.");
        QTest::newRow("a key through the tables") << "ru" << "logoutBtn" << "Выйти";
        // A key that is in no table comes back unchanged, so a missing translation shows its key
        // and not an empty text.
        QTest::newRow("a key no table has") << "ru" << "tcNoSuchKey" << "tcNoSuchKey";
    }
    void tourText() {
        QFETCH(QString, lang);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        I18n::setLang(lang);
        QCOMPARE(onb_chapters::tourText(key), expected);
        // The expected value of this row is itself made by toCyrillic(). If that function returned
        // its input unchanged, both sides could agree on Latin text; checking the first letter
        // rules this out.
        if (lang == "uz_cyrl") QVERIFY(expected.startsWith(QChar(0x0411)));  // "Б" of "Барча"
    }

    // --- the start decision ------------------------------------------------------

    void settingLists_data() {
        // Each value goes through both readers, because the same setting may be a switch or a list
        // of chapters. The two answers are independent: false gives all ten chapters and still
        // reads as off, while an empty list gives no chapters and yet is not off.
        QTest::addColumn<QString>("value");  // JSON; empty: absent
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<bool>("off");
        const QStringList ten = onb_chapters::canonicalIds();
        QTest::newRow("absent") << "" << ten << false;
        QTest::newRow("a number") << "5" << ten << false;
        QTest::newRow("false") << "false" << ten << true;
        QTest::newRow("0") << "0" << ten << true;
        QTest::newRow("0.0") << "0.0" << ten << true;
        // As text, "0" is off like the number, but it is also read as a list of ids. No chapter
        // has the id "0", so the list is empty, whereas the number 0 gives all ten.
        QTest::newRow("\"0\"") << "\"0\"" << QStringList() << true;
        QTest::newRow("true") << "true" << ten << false;
        QTest::newRow("\"off\" is on") << "\"off\"" << QStringList() << false;
        // A text is split at commas and trimmed, and the result comes in table order: "debt, sale"
        // gives sale, then debt.
        QTest::newRow("a comma text") << "\"debt, sale\"" << QStringList({"sale", "debt"}) << false;
        // Entries that are not text (null and 3) are dropped, " home " is trimmed, "nope" is
        // unknown and the second "menu" is a repeat. What is left, home and menu, is put in table
        // order.
        QTest::newRow("a list out of order") << R"(["menu", null, 3, " home ", "nope", "menu"])"
                                             << QStringList({"home", "menu"}) << false;
        QTest::newRow("an empty list") << "[]" << QStringList() << false;
        QTest::newRow("an empty text") << "\"\"" << QStringList() << false;
    }
    void settingLists() {
        QFETCH(QString, value);
        QFETCH(QStringList, list);
        QFETCH(bool, off);
        const Json v = parsed(value);
        QCOMPARE(onb_state::_cleanList(v), list);
        QCOMPARE(onb_state::_isOff(v), off);
    }

    void readSaved_data() {
        QTest::addColumn<QString>("raw");  // "<none>": no record
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing") << "<none>" << "";
        // Numbers may come as text and are rounded, so "4.5" becomes 5, and a number in "at"
        // becomes text. The flags are strict: only a real true counts, so 1 and "true" both read
        // as false.
        QTest::newRow("lenient values, extra keys dropped")
            << R"({"step_reached": "4.5", "skipped": 1, "at": 5, "synced": "true", "x": 1})"
            << R"({"step_reached":5,"skipped":false,"at":"5","synced":false})";
        // The step is held between 0 and 10: 25 becomes 10 here, and -3 becomes 0 in the next row.
        // Missing fields get false or an empty text.
        QTest::newRow("clamped, defaults") << R"({"step_reached": 25, "skipped": true, "synced": true})"
                                           << R"({"step_reached":10,"skipped":true,"at":"","synced":true})";
        QTest::newRow("below zero") << R"({"step_reached": -3})" << R"({"step_reached":0,"skipped":false,"at":"","synced":false})";
        // A record that is valid JSON but not an object is treated like one that cannot be parsed:
        // it still counts as a record, skipped at step 0. Such a result has no "synced" key at
        // all, unlike a record read from an object.
        QTest::newRow("a list") << "[1, 2]" << R"({"step_reached":0,"skipped":true,"at":""})";
        QTest::newRow("not JSON") << "{oops" << R"({"step_reached":0,"skipped":true,"at":""})";
    }
    void readSaved() {
        QFETCH(QString, raw);
        QFETCH(QString, expected);
        const QString key = Onb::_localKey(3, 9);
        // The key joins the shop's id and the employee's id, and an owner, who has no employee id,
        // gets 0. Each employee of a shop on the same device therefore has a record of their own.
        QCOMPARE(key, QString("velkor.tourDone.v1:3:9"));
        QCOMPARE(Onb::_localKey(3, std::nullopt), QString("velkor.tourDone.v1:3:0"));
        if (raw != "<none>") Store::set(key, raw);
        const auto got = Onb::_readSaved(key);
        // A missing record gives nullopt, which is turned into an empty text for the comparison.
        // The others are compared as dumped text, so the order of the keys and any extra key count
        // as well.
        QCOMPARE(got ? QString::fromStdString(got->dump()) : QString(), expected);
    }

    void maybeStart_data() {
        QTest::addColumn<QString>("shop");
        QTest::addColumn<QString>("storedKey");  // where a record is stored before; empty: none
        QTest::addColumn<QString>("storedValue");
        QTest::addColumn<bool>("desk");
        QTest::addColumn<int>("phase");
        QTest::addColumn<bool>("started");
        QTest::addColumn<QStringList>("chapters");
        QTest::addColumn<QString>("post");  // the one body posted; empty: none
        const QString ownerKey = "velkor.tourDone.v1:5:0";
        const QString empKey = "velkor.tourDone.v1:5:7";
        const QString owner0 = R"({"id": 5, "onboarding_done": 0})";
        // The shop says done and the employee says not done. A start in this row shows that the
        // employee's value decides; the row "employee done while the shop is not" has the reverse
        // pair and must not start.
        const QString emp0 = R"({"id": 5, "onboarding_done": 1, "employee": {"id": 7, "onboarding_done": 0, "permissions": []}})";
        const QStringList phone = {"home", "sale", "intake", "debt", "reports", "ai", "menu"};
        const QStringList desk = {"home", "sale", "debt", "reports", "ai", "menu"};
        const int none = int(OnbPhase::None);
        QTest::newRow("done absent") << R"({"id": 5})" << "" << "" << false << none << false << QStringList() << "";
        QTest::newRow("done 1") << R"({"id": 5, "onboarding_done": 1})" << "" << "" << false << none << false
                                << QStringList() << "";
        QTest::newRow("done \"0\"") << R"({"id": 5, "onboarding_done": "0"})" << "" << "" << false << none << false
                                    << QStringList() << "";
        // Only the integer 0 means "not onboarded yet". 0.0 and "0" start nothing here, although
        // both read as off in a tour setting, where the rules are looser.
        QTest::newRow("done 0.0") << R"({"id": 5, "onboarding_done": 0.0})" << "" << "" << false << none << false
                                  << QStringList() << "";
        QTest::newRow("owner, phone: splash") << owner0 << "" << "" << false << int(OnbPhase::Splash) << true << phone << "";
        QTest::newRow("owner, desk: desk welcome") << owner0 << "" << "" << true << int(OnbPhase::DeskWelcome) << true
                                                   << desk << "";
        QTest::newRow("employee: the employee's value, welcome")
            << emp0 << "" << "" << false << int(OnbPhase::Staff) << true << phone << "";
        QTest::newRow("employee done while the shop is not")
            << R"({"id": 5, "onboarding_done": 0, "employee": {"id": 7, "onboarding_done": 1}})" << "" << ""
            << false << none << false << QStringList() << "";
        QTest::newRow("admin session") << R"({"id": 5, "onboarding_done": 0, "admin_session": true})" << "" << ""
                                       << false << none << false << QStringList() << "";
        // A stored record means that this person has already ended the tour on this device while
        // the service still says 0. No phase is shown; the result is posted again instead, and
        // started is set, so it happens once per process.
        QTest::newRow("stored, not synced: posted again")
            << owner0 << ownerKey << R"({"step_reached": 3, "skipped": true, "at": "x", "synced": false})" << false
            << none << true << QStringList() << R"({"step_reached":3,"skipped":true})";
        // The "synced" flag does not prevent the post. The service's 0 outweighs it, since a shop
        // that still reads as not onboarded shows that the service lacks the result.
        QTest::newRow("stored and synced: posted again")
            << owner0 << ownerKey << R"({"step_reached": 10, "skipped": false, "at": "x", "synced": true})" << true
            << none << true << QStringList() << R"({"step_reached":10,"skipped":false})";
        // Text that cannot be read is taken as a tour skipped at step 0, the fallback checked in
        // readSaved(). The person is not shown the tour a second time because of a broken record.
        QTest::newRow("stored damaged: skipped at 0")
            << owner0 << ownerKey << "garbage" << false << none << true << QStringList() << R"({"step_reached":0,"skipped":true})";
        QTest::newRow("the owner's record is not the employee's")
            << emp0 << ownerKey << R"({"step_reached": 3, "skipped": true})" << false << int(OnbPhase::Staff) << true
            << phone << "";
        QTest::newRow("the employee's record")
            << emp0 << empKey << R"({"step_reached": 2, "skipped": false})" << false << none << true << QStringList()
            << R"({"step_reached":2,"skipped":false})";
        QTest::newRow("auto false") << R"({"id": 5, "onboarding_done": 0, "tour": {"auto": false}})" << "" << ""
                                    << false << none << false << QStringList() << "";
        QTest::newRow("auto 0") << R"({"id": 5, "onboarding_done": 0, "tour": {"auto": 0}})" << "" << "" << false
                                << none << false << QStringList() << "";
        QTest::newRow("auto \"0\"") << R"({"id": 5, "onboarding_done": 0, "tour": {"auto": "0"}})" << "" << ""
                                    << false << none << false << QStringList() << "";
        QTest::newRow("a tour object without auto: all ten")
            << R"({"id": 5, "onboarding_done": 0, "tour": {"learn_chapters": []}})" << "" << "" << false
            << int(OnbPhase::Splash) << true << phone << "";
        QTest::newRow("auto chapters as a list")
            << R"({"id": 5, "onboarding_done": 0, "tour": {"auto": 1, "auto_chapters": ["menu", "debt", "x"]}})" << ""
            << "" << false << int(OnbPhase::Splash) << true << QStringList({"debt", "menu"}) << "";
        QTest::newRow("auto chapters as a comma text")
            << R"({"id": 5, "onboarding_done": 0, "tour": {"auto_chapters": "debt, sale"}})" << "" << "" << false
            << int(OnbPhase::Splash) << true << QStringList({"sale", "debt"}) << "";
        // An empty list and a list whose chapters all drop out differ in the started flag. Here
        // nothing is wanted and started stays false; in the next row two chapters are wanted,
        // neither has a visible step on desk, and started is true although no phase is shown.
        QTest::newRow("an empty list: not started")
            << R"({"id": 5, "onboarding_done": 0, "tour": {"auto_chapters": []}})" << "" << "" << false << none
            << false << QStringList() << "";
        QTest::newRow("every chapter dropped: started, nothing shown")
            << R"({"id": 5, "onboarding_done": 0, "tour": {"auto_chapters": ["intake", "customers"]}})" << "" << ""
            << true << none << true << QStringList() << "";
        // Values of the wrong type read as absent, never as a crash.
        QTest::newRow("an employee that is not an object: the owner's")
            << R"({"id": 5, "onboarding_done": 0, "employee": "7"})" << "" << "" << false << int(OnbPhase::Splash)
            << true << phone << "";
        QTest::newRow("an employee's done as text: not started")
            << R"({"id": 5, "onboarding_done": 0, "employee": {"id": 7, "onboarding_done": "0"}})" << "" << ""
            << false << none << false << QStringList() << "";
        QTest::newRow("a tour that is not an object: all ten")
            << R"({"id": 5, "onboarding_done": 0, "tour": "off"})" << "" << "" << false << int(OnbPhase::Splash)
            << true << phone << "";
        // A null "auto" is not off, and an object is neither a list nor a text, so "auto_chapters"
        // falls back to all ten chapters. Six of those have a visible step on desk.
        QTest::newRow("auto chapters as an object: all ten")
            << R"({"id": 5, "onboarding_done": 0, "tour": {"auto": null, "auto_chapters": {"debt": 1}}})" << ""
            << "" << true << int(OnbPhase::DeskWelcome) << true << desk << "";
    }
    void maybeStart() {
        QFETCH(QString, shop);
        QFETCH(QString, storedKey);
        QFETCH(QString, storedValue);
        QFETCH(bool, desk);
        QFETCH(int, phase);
        QFETCH(bool, started);
        QFETCH(QStringList, chapters);
        QFETCH(QString, post);
        // Holds time still, so that startedAt can be compared for equality with the time now.
        support::ManualClock clock;
        if (!storedKey.isEmpty()) Store::set(storedKey, storedValue);
        const JsonView view(parsed(shop));
        QSignalSpy spy(&Onb::instance(), &Onb::changed);
        Onb::maybeStart(view, desk);
        Onb& o = Onb::instance();
        QCOMPARE(int(o.phase), phase);
        QCOMPARE(o.started, started);
        QCOMPARE(idsOf(o.chapters), chapters);
        // One signal when a phase is shown and none when it stays None. This covers the rows that
        // only post a stored result: listeners are not told about those.
        QCOMPARE(spy.size(), phase == int(OnbPhase::None) ? 0 : 1);
        if (phase != int(OnbPhase::None)) {
            QCOMPARE(o.desk, desk);
            QVERIFY(!o.replay);
            // The expected key depends on whether the shop has an employee object. For the row
            // where "employee" is the text "7" it has to be the owner's key, ending in 0.
            QCOMPARE(o.recordKey, std::optional<QString>(view.m("employee") ? "velkor.tourDone.v1:5:7"
                                                                             : "velkor.tourDone.v1:5:0"));
            QCOMPARE(o.startedAt, std::optional<QDateTime>(clock_::now()));
        }
        QVERIFY(settled());
        const auto sent = posts();
        QCOMPARE(sent.size(), size_t(post.isEmpty() ? 0 : 1));
        if (!post.isEmpty()) {
            // The body has the step and the skipped flag only; "at" and "synced" stay on the
            // device.
            QCOMPARE(QString::fromStdString(sent[0].dump()), post);
            // The service took it: the same record, now synced.
            const auto rec = stored(storedKey);
            QVERIFY(rec);
            QCOMPARE((*rec)["synced"], Json(true));
            QCOMPARE((*rec)["step_reached"], parsed(post)["step_reached"]);
        }
        // Within one process nothing more happens, however often the window is built.
        Onb::maybeStart(view, desk);
        QVERIFY(settled());
        QCOMPARE(posts().size(), sent.size());
        QCOMPARE(int(o.phase), phase);
    }

    // A stored result is told once per process and again after each reset, but
    // a failed post leaves it unsynced; a failing table is logged and starts nothing.
    void repostsAndFailures() {
        const JsonView shop(parsed(R"({"id": 5, "onboarding_done": 0})"));
        const QString key = "velkor.tourDone.v1:5:0";
        Store::set(key, R"({"step_reached": 4, "skipped": false, "at": "2025-12-01T10:00:00Z", "synced": false})");
        stub->failNext("POST", "/me/onboarding", support::StubReply::json({{"message", "Xato"}}, 500));
        // Announces the log line of the failed post. Qt Test also fails the test if the message
        // never comes, so this checks that the failure is logged and not only that it is
        // tolerated.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^onboardingDone: "));
        Onb::maybeStart(shop, false);
        QVERIFY(settled());
        QCOMPARE(posts().size(), size_t(1));
        QCOMPARE((*stored(key))["synced"], Json(false));
        // The record is still unsynced, yet a second start in the same process posts nothing: the
        // started flag blocks it, whatever became of the first post. Only reset() below opens the
        // way again.
        Onb::maybeStart(shop, false);
        QVERIFY(settled());
        QCOMPARE(posts().size(), size_t(1));
        // A new sign-in: told again, and this time taken.
        Onb::reset();
        Onb::maybeStart(shop, false);
        QVERIFY(settled());
        QCOMPARE(posts().size(), size_t(2));
        // The time is still that of the original end of the tour. Sending the result again changes
        // the synced flag and leaves the rest of the record alone.
        QCOMPARE(QString::fromStdString(stored(key)->dump()),
                 QString(R"({"step_reached":4,"skipped":false,"at":"2025-12-01T10:00:00Z","synced":true})"));

        // Nothing stored, and the table itself fails: logged, the state as it was.
        Store::remove(key);
        Onb::reset();
        // The exception comes from building the table itself, not from a predicate inside it, so
        // no single chapter can be dropped for it. maybeStart() has to catch it and leave started
        // false, and learnAvailable() has to answer false instead of passing it on.
        onb_chapters::setTable([]() -> QList<TourChapter> { throw std::runtime_error("table broken"); });
        QTest::ignoreMessage(QtDebugMsg, "onboarding: table broken");
        Onb::maybeStart(shop, false);
        QCOMPARE(Onb::instance().phase, OnbPhase::None);
        QVERIFY(!Onb::instance().started);
        QVERIFY(!Onb::learnAvailable(shop, false));
    }

    // An owner shop, but the session holds a permission list: the employee's welcome.
    void beginWithSessionPermissions() {
        signIn({{"id", 5}, {"onboarding_done", 0}});
        // Set after the sign-in, because the list follows the employee and this shop has none. A
        // permission list in the session is enough for the Staff welcome, even when the shop data
        // looks like an owner's.
        session::perms = QStringList{"pos"};
        Onb::maybeStart(*Session::shop(), false);
        QCOMPARE(Onb::instance().phase, OnbPhase::Staff);
    }

    // --- recording ------------------------------------------------------------------

    void recordOncePerRun_data() {
        QTest::addColumn<bool>("done");
        QTest::addColumn<bool>("desk");
        QTest::addColumn<int>("reached");
        QTest::addColumn<int>("after");  // phase after finish
        QTest::addColumn<int>("closed");  // phase after closeFinish
        QTest::newRow("skipped on the phone") << false << false << 3 << int(OnbPhase::None) << int(OnbPhase::Tip);
        // The tip belongs to the phone: closing the finish screen on desk goes straight to None,
        // on the phone to Tip. A skipped tour shows no finish screen and ends in None at once.
        QTest::newRow("done on desk") << true << true << 10 << int(OnbPhase::Finish) << int(OnbPhase::None);
        QTest::newRow("done on the phone, clamped") << true << false << 14 << int(OnbPhase::Finish) << int(OnbPhase::Tip);
    }
    void recordOncePerRun() {
        QFETCH(bool, done);
        QFETCH(bool, desk);
        QFETCH(int, reached);
        QFETCH(int, after);
        QFETCH(int, closed);
        support::ManualClock clock;
        Onb::maybeStart(JsonView(parsed(R"({"id": 5, "onboarding_done": 0})")), desk);
        Onb& o = Onb::instance();
        QVERIFY(o.phase != OnbPhase::None);
        // Sets by hand what a running tour would have left behind: a step reached, an open entry,
        // a current index and the busy flag. finish() has to clear the last three and move the run
        // counter on by one.
        o.stepReached = reached;
        const int runBefore = o.run;
        o.entries << Onb::Entry{};
        o.current = 0;
        o.busy = true;
        Onb::finish(done);
        QCOMPARE(int(o.phase), after);
        QCOMPARE(o.run, runBefore + 1);
        QVERIFY(o.entries.isEmpty());
        QCOMPARE(o.current, -1);
        QVERIFY(!o.busy);
        // The limit of 10 applies both to the stored record and to the post, so the row with 14
        // expects 10 in each.
        const int n = std::min(reached, 10);
        const QString key = "velkor.tourDone.v1:5:0";
        // Written at once, before the service answers.
        const Json expected{{"step_reached", n}, {"skipped", !done}, {"at", "2025-12-15T12:00:00Z"}, {"synced", false}};
        // This comparison has to stay before settled(). The post is then still open and the record
        // reads synced false; after the wait the same record must differ in that flag alone.
        QCOMPARE(QString::fromStdString(stored(key)->dump()), QString::fromStdString(expected.dump()));
        QVERIFY(settled());
        Json synced = expected;
        synced["synced"] = true;
        QCOMPARE(QString::fromStdString(stored(key)->dump()), QString::fromStdString(synced.dump()));
        // A second end of the same run records and posts nothing more.
        if (done) Onb::finish(false);
        QVERIFY(settled());
        const auto sent = posts();
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(sent[0], (Json{{"step_reached", n}, {"skipped", !done}}));
        if (after != int(OnbPhase::None)) {
            // Sets the phase to Finish again before closing, whatever the second finish() above
            // left it at, so that closeFinish() is tested from its proper starting point.
            Onb::go(OnbPhase::Finish);
            Onb::closeFinish();
            QCOMPARE(int(o.phase), closed);
            Onb::close();
            QCOMPARE(o.phase, OnbPhase::None);
        }
        // Nothing to end in phase none.
        Onb::finish(true);
        QCOMPARE(o.phase, OnbPhase::None);
    }

    void unsyncedAfterAFailedPost() {
        // The first post of a fresh run fails, unlike in repostsAndFailures(), where the record
        // was there beforehand. The record must still be written, with synced false, so that a
        // later sign-in can send it again.
        stub->failNext("POST", "/me/onboarding", support::StubReply::json({{"message", "Xato"}}, 503));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^onboardingDone: "));
        Onb::maybeStart(JsonView(parsed(R"({"id": 5, "onboarding_done": 0})")), false);
        Onb::finish(false);
        QVERIFY(settled());
        QCOMPARE(posts().size(), size_t(1));
        QCOMPARE((*stored("velkor.tourDone.v1:5:0"))["synced"], Json(false));
    }

    // Learn mode posts each end with "replay" and keeps nothing on the device.
    void learnMode() {
        // The shop is already onboarded, and learn mode opens all the same: it depends on
        // "learn_chapters", not on "onboarding_done". The unknown "x" is dropped and the rest
        // comes in table order.
        const JsonView shop(parsed(R"({"id": 5, "onboarding_done": 1, "tour": {"learn_chapters": ["menu", "home", "x"]}})"));
        QVERIFY(Onb::learnAvailable(shop, true));
        Onb::openLearn(shop, true);
        Onb& o = Onb::instance();
        QCOMPARE(o.phase, OnbPhase::Chapters);
        QCOMPARE(idsOf(o.chapters), QStringList({"home", "menu"}));
        QVERIFY(o.replay);
        // Without a record key there is nowhere to store a result, which is why the store is still
        // empty after both ends below.
        QVERIFY(!o.recordKey);
        o.stepReached = 2;
        Onb::finish(false);
        QCOMPARE(o.phase, OnbPhase::None);
        Onb::openLearn(shop, true);
        // Opening again works because the first finish() returned the phase to None. This run ends
        // as done from the Tour phase, so the two posts differ in step and skipped flag and can be
        // told apart.
        o.stepReached = 10;
        o.phase = OnbPhase::Tour;
        Onb::finish(true);
        QVERIFY(settled());
        const auto sent = posts();
        QCOMPARE(sent.size(), size_t(2));
        // Two posts on their own connections: the service may take them in either order.
        const Json first{{"step_reached", 2}, {"skipped", true}, {"replay", true}};
        const Json second{{"step_reached", 10}, {"skipped", false}, {"replay", true}};
        QVERIFY((sent[0] == first && sent[1] == second) || (sent[0] == second && sent[1] == first));
        QVERIFY(!Store::get("velkor.tourDone.v1:5:0"));
        // Opened only from phase none.
        o.phase = OnbPhase::Tip;
        // Emptied so that a refused call can be seen: had openLearn() gone ahead, it would have
        // filled the list with home and menu again.
        o.chapters.clear();
        Onb::openLearn(shop, true);
        QCOMPARE(o.phase, OnbPhase::Tip);
        QVERIFY(o.chapters.isEmpty());
    }

    void learnAvailable_data() {
        QTest::addColumn<QString>("shop");
        QTest::addColumn<bool>("desk");
        QTest::addColumn<bool>("available");
        QTest::newRow("no tour object: all ten") << R"({"id": 5})" << true << true;
        QTest::newRow("admin session") << R"({"id": 5, "admin_session": true})" << false << false;
        QTest::newRow("an empty list") << R"({"id": 5, "tour": {"learn_chapters": []}})" << false << false;
        QTest::newRow("a tour object without the key: all ten") << R"({"id": 5, "tour": {"auto": 0}})" << true << true;
        // Having ids in the list is not enough; at least one chapter must have a visible step on
        // this layout. Intake has one on the phone only and customers has none, so the same
        // setting gives false on desk and true on the phone.
        QTest::newRow("only chapters without a step here")
            << R"({"id": 5, "tour": {"learn_chapters": "intake, customers"}})" << true << false;
        QTest::newRow("the same on the phone") << R"({"id": 5, "tour": {"learn_chapters": "intake, customers"}})"
                                               << false << true;
    }
    void learnAvailable() {
        QFETCH(QString, shop);
        QFETCH(bool, desk);
        QFETCH(bool, available);
        QCOMPARE(Onb::learnAvailable(JsonView(parsed(shop)), desk), available);
    }

    void minutesAndReset() {
        support::ManualClock clock;
        QCOMPARE(Onb::minutesSpent(), 0);
        Onb::maybeStart(JsonView(parsed(R"({"id": 5, "onboarding_done": 0})")), false);
        // Once a tour has started the answer is at least 1, even with no time passed; before a
        // start it is 0. 59 seconds still give 1, and 59 + 91 = 150 seconds, two and a half
        // minutes, give 2, so the half is not rounded up.
        QCOMPARE(Onb::minutesSpent(), 1);
        clock.advance(59'000);
        QCOMPARE(Onb::minutesSpent(), 1);
        clock.advance(91'000);
        QCOMPARE(Onb::minutesSpent(), 2);

        Onb& o = Onb::instance();
        // Each field gets a value other than the one expected after the reset. learnAvailable goes
        // to false because its reset value is true, so a field that reset() missed would show up
        // below.
        o.ctx = TourCtx{.desk = true, .aiOn = true, .aiLimit = 5, .learnAvailable = false};
        o.phase = OnbPhase::Tour;
        o.entries << Onb::Entry{};
        o.current = 0;
        const int runBefore = o.run;
        QSignalSpy spy(&o, &Onb::changed);
        Onb::reset();
        QCOMPARE(spy.size(), 1);
        QCOMPARE(o.phase, OnbPhase::None);
        QVERIFY(!o.started);
        QVERIFY(o.chapters.isEmpty());
        QVERIFY(o.entries.isEmpty());
        QCOMPARE(o.current, -1);
        QCOMPARE(o.run, runBefore + 1);
        QVERIFY(!o.ctx.aiOn && !o.ctx.aiLimit && !o.ctx.desk && o.ctx.learnAvailable);
        // Already none: nobody is told.
        Onb::reset();
        // The count stays at 1: reset() signals only when there was a phase to leave.
        QCOMPARE(spy.size(), 1);
        // Reset is what lets a new sign-in start again; nothing was recorded.
        Onb::maybeStart(JsonView(parsed(R"({"id": 5, "onboarding_done": 0})")), false);
        QCOMPARE(o.phase, OnbPhase::Splash);
        QVERIFY(settled());
        // Unlike finish(), reset() is not an end of the tour. It stores and posts nothing, which
        // is why the same shop starts at Splash again and the service has heard nothing.
        QVERIFY(posts().empty());
    }

    // The demo's new shop is not onboarded until it says so; the owner of the
    // demo shop is. Its skipped intro is posted and the next answer says 1.
    void demoShopOnboarding() {
        // init() has already started the ordinary service, so it is stopped and replaced by one
        // with the demo shop. The fixture table is then set again, which keeps the chapters
        // independent of the program's own table.
        stopService();
        QVERIFY(startHomeAndService(support::StubShop::Demo));
        onb_chapters::setTable(fixtureTable);
        Session::init();
        const QString phone = QStringLiteral("+998935559901");
        support::await(Api::requestOtp(phone));
        const Json answer = support::await(Api::verify(phone, QStringLiteral("482913")));
        support::await(Session::loginSuccess(QString::fromStdString(answer.value("token", std::string())), answer["shop"]));
        QVERIFY(Session::shop());
        // The value comes from the service's answer to the sign-in and must be the integer 0, the
        // one value for which maybeStart() begins a tour.
        QCOMPARE((*Session::shop())["onboarding_done"], Json(0));
        Onb::maybeStart(*Session::shop(), false);
        QCOMPARE(Onb::instance().phase, OnbPhase::Splash);
        Onb::finish(false);
        QVERIFY(settled());
        QCOMPARE(posts().size(), size_t(1));
        // The post alone does not change the shop held in the session. The refresh fetches it
        // again, and the 1 it brings shows that the service has kept the result.
        support::await(Session::refreshMe());
        QCOMPARE((*Session::shop())["onboarding_done"], Json(1));
        // Another process: the service knows, so the stored record is not posted again.
        Onb::resetState();
        // The table is put in place again after resetState(), so that the second start is decided
        // on the same chapters as the first.
        onb_chapters::setTable(fixtureTable);
        Onb::maybeStart(*Session::shop(), false);
        QVERIFY(settled());
        QCOMPARE(posts().size(), size_t(1));
        // The onboarding value is looked at before the stored record. With 1 from the service the
        // start ends there, so the record left on the device causes neither a post nor a started
        // flag.
        QVERIFY(!Onb::instance().started);
        // The demo owner has been onboarded from the start.
        Session::logout();
        QVERIFY(support::signInDemoOwner());
        QCOMPARE((*Session::shop())["onboarding_done"], Json(1));
    }
};

// Supplies the main function that runs the class. The include after it is needed because a class
// with Q_OBJECT is defined in this .cpp file, so its generated moc code has to be compiled here.
QTEST_MAIN(TstOnboarding)
#include "tst_onboarding.moc"

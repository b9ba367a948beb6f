// The tour runner over placeholder screens on the manual clock: how long it
// waits for an element, how it skips one that never shows, what it types and
// puts back, and where its routes lead.
#include "core/async.h"
#include "core/clock.h"
#include "core/session.h"
#include "screens/onboarding/onb_chapters.h"
#include "screens/onboarding/onb_state.h"
#include "shell/nav.h"
#include "shell/tour_keys.h"
#include "support/fixtures.h"
#include "support/held_route.h"
#include "support/service_fixture.h"
#include "support/shell_window.h"
#include "support/stub_service.h"
#include "support/wait.h"

#include <QLineEdit>
#include <QtTest>

#include <map>
#include <stdexcept>

namespace {

QStringList g_log;
QtMessageHandler g_previous = nullptr;
void captureLog(QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
    if (msg.startsWith(QLatin1String("onb"))) g_log << msg;
    else if (g_previous) g_previous(type, ctx, msg);
}

QCoro::Task<void> laterTask(int64_t ms, std::function<void()> fn) {
    co_await clock_::sleep(ms);
    fn();
}
// Runs fn once the manual clock has moved ms further.
void after(int64_t ms, std::function<void()> fn) { async::detach(laterTask(ms, std::move(fn)), "test timer"); }

// Placeholder screens, one per tab, each a page of fixed-size elements so that
// showing a page shows its targets at once; the page follows the shell's tab.
struct FakeApp : QWidget {
    std::map<AppTab, QWidget*> pages;
    QList<AppTab> visits;  // the tab after every navigation
    std::map<QString, QWidget*> items;
    std::map<QString, QLineEdit*> fields;
    QStringList writes;    // "id=value" for each value written into a field

    FakeApp() {
        resize(800, 600);
        for (AppTab t : {AppTab::Home, AppTab::Customers, AppTab::Stock, AppTab::Kassa}) {
            auto* p = new QWidget(this);
            p->setGeometry(0, 0, 800, 600);
            pages[t] = p;
        }
        connect(&Shell::instance(), &Shell::changed, this, [this] {
            visits << Shell::instance().tab;
            showTab();
        });
        showTab();
        show();
    }
    void showTab() {
        for (auto& [t, p] : pages) p->setVisible(t == Shell::instance().tab);
    }
    QWidget* item(AppTab tab, const QString& id, bool visible = true, TourHooks hooks = {}) {
        auto* w = new QWidget(pages[tab]);
        w->setGeometry(10, 10 + 30 * int(items.size() % 15), 100, 24);
        w->setVisible(visible);
        TourTarget::attach(w, id, std::move(hooks));
        items[id] = w;
        return w;
    }
    QLineEdit* field(AppTab tab, const QString& id, const QString& value) {
        auto* f = new QLineEdit(value, pages[tab]);
        f->setGeometry(200, 10 + 30 * int(fields.size()), 200, 24);
        f->show();
        TourTarget::attach(f, id, {.controller = f, .onChanged = [this, id](const QString& v) { writes << id + "=" + v; }});
        fields[id] = f;
        return f;
    }
};

TourStep step(const char* id, QStringList targets) {
    return TourStep{.id = id, .targets = std::move(targets), .title = "t", .body = "b"};
}

TourChapter chapter(const char* id, AppTab tab, QList<TourStep> steps) {
    TourChapter c{.id = id, .glyph = "home", .titleKey = "t", .introKey = "i"};
    c.route = [tab](const TourCtx&) { return TourRoute{.tab = tab}; };
    c.steps = std::move(steps);
    return c;
}

TourDemo demo(const char* target, QString text) {
    return TourDemo{.target = target, .text = [text](const TourCtx&) { return text; }};
}

} // namespace

class TstOnbRunner : public QObject, public support::ServiceFixture {
    Q_OBJECT

    std::unique_ptr<support::ManualClock> clock;
    std::unique_ptr<FakeApp> app;

    static Onb& onb() { return Onb::instance(); }
    static void tick(int ms) { clock_::advance(ms); }
    // Starts the tour over these chapters in the phone layout.
    void start(QList<TourChapter> chapters, int at = 0) {
        onb().chapters = std::move(chapters);
        onb().desk = false;
        onb().recordKey = QStringLiteral("velkor.tourDone.v1:1:0");
        Onb::startTour(at);
    }
    // The entry on screen: its step's id, or "#<chapter id>" for a header.
    static QString shown() {
        const Onb::Entry* e = Onb::_entry();
        if (!e) return QStringLiteral("-");
        return e->step ? e->step->id : "#" + onb().chapters[e->chapterIndex].id;
    }
    // Moves the clock until the runner has shown an entry and waits for nothing.
    static bool settle(int maxMs = 30000) {
        for (int t = 0; t <= maxMs; t += 10) {
            if (!onb().busy && onb().phase == OnbPhase::Tour && Onb::_ready()) return true;
            if (onb().phase != OnbPhase::Tour) return true;
            tick(10);
        }
        return false;
    }

private slots:
    void init() {
        QVERIFY(startHomeAndService());
        stub->onJson("POST", "/me/onboarding", {{"ok", true}});
        clock = std::make_unique<support::ManualClock>();
        app = std::make_unique<FakeApp>();
        g_log.clear();
        g_previous = qInstallMessageHandler(captureLog);
    }
    void cleanup() {
        qInstallMessageHandler(g_previous);
        Onb::resetState();
        app.reset();
        clock.reset();
        QVERIFY(support::spinUntil([] { return Onb::_sending() == 0; }));
        stopService();
    }

    // --- waits ----------------------------------------------------------------------

    // A header whose route already shows its targets is released after one
    // confirmation, not after the 12 s the chapter may wait.
    void headerReleasedAfterOneConfirmation() {
        app->item(AppTab::Stock, "stock-a");
        start({chapter("inventory", AppTab::Stock, {step("inv-a", {"stock-a"})})});
        QCOMPARE(onb().phase, OnbPhase::Tour);
        QVERIFY(onb().busy);
        tick(60);
        QCOMPARE(shown(), QString("#inventory"));
        QCOMPARE(app->visits, QList<AppTab>({AppTab::Stock}));
        QVERIFY(onb().busy);  // the card's buttons wait for the confirmation
        tick(250);
        QVERIFY(!onb().busy);
        QCOMPARE(onb().stepReached, 6);
        QCOMPARE(onb().stepsShown, 0);
        // The step on the same route: found at the first look, confirmed, spotlighted.
        Onb::next();
        QVERIFY(onb().busy);
        tick(250);
        QVERIFY(!onb().busy);
        QCOMPARE(shown(), QString("inv-a"));
        QCOMPARE(onb().stepsShown, 1);
        QCOMPARE(Onb::target()->widget(), app->items["stock-a"]);
        QCOMPARE(*Onb::targetRect(), QRect(10, 10, 100, 24));
        QCOMPARE(app->visits.size(), 1);  // one navigation for the two entries
    }

    // An element that needs 4 s to show up: found on a step that navigated
    // (12 s for the route, then 6 s), skipped on a step of the route shown
    // (3 s) with the log line naming it hidden.
    void lateTarget_data() {
        QTest::addColumn<bool>("ownRoute");
        QTest::newRow("reached by navigation: found") << true;
        QTest::newRow("on the route already shown: skipped") << false;
    }
    void lateTarget() {
        QFETCH(bool, ownRoute);
        QWidget* panel = app->item(AppTab::Customers, "late-panel", false);
        TourStep late = step("late", {"late-panel"});
        late.onEnter = [panel](const TourCtx&) { after(4000, [panel] { panel->show(); }); };
        if (ownRoute) late.route = TourRoute{.tab = AppTab::Customers};
        start({chapter("customers", ownRoute ? AppTab::Home : AppTab::Customers, {late})});
        QVERIFY(settle());
        QCOMPARE(shown(), QString("#customers"));
        Onb::next();
        QVERIFY(settle());
        if (ownRoute) {
            QCOMPARE(shown(), QString("late"));
            QCOMPARE(Onb::target()->widget(), panel);
            QVERIFY(g_log.isEmpty());
        } else {
            QCOMPARE(onb().phase, OnbPhase::Finish);
            QCOMPARE(g_log, QStringList({"onb: late — nishon yo'q (late-panel:yashirin)"}));
            QVERIFY(onb().completed.contains("customers"));
        }
    }

    // A target that is gone at the confirmation look is not taken, and the
    // looks it cost do not come off the step's budget (here 240 ms).
    void flickerCostsNoBudget() {
        app->item(AppTab::Home, "home-a");
        QWidget* blink = app->item(AppTab::Home, "blink");
        TourStep s = step("blink", {"blink"});
        s.waitMs = 240;
        start({chapter("home", AppTab::Home, {step("home-a", {"home-a"}), s})});
        QVERIFY(settle());
        Onb::next();
        QVERIFY(settle());
        QCOMPARE(shown(), QString("home-a"));
        Onb::next();  // looks at 0 and finds it
        after(100, [blink] { blink->hide(); });
        after(260, [blink] { blink->show(); });
        tick(600);    // 250: gone; 250 and 370 look again; 620 confirms
        QCOMPARE(shown(), QString("home-a"));
        QVERIFY(onb().busy);
        tick(30);
        QCOMPARE(shown(), QString("blink"));
        QVERIFY(g_log.isEmpty());
    }

    // No wait at all: a hidden target is skipped at once; a missing one logs "yo'q".
    void zeroWaitAndMissing() {
        app->item(AppTab::Home, "home-a");
        app->item(AppTab::Home, "hidden", false);
        TourStep none = step("none", {"ghost", "hidden"});
        none.waitMs = 0;
        bool exited = false;
        none.onExit = [&exited](const TourCtx&) { exited = true; };
        start({chapter("home", AppTab::Home, {step("home-a", {"home-a"}), none}),
               chapter("sale", AppTab::Home, {step("sale-a", {"home-a"})})});
        QVERIFY(settle());
        Onb::next();
        QVERIFY(settle());
        Onb::next();
        // Skipped without the clock moving, into the next chapter's header.
        QCOMPARE(g_log, QStringList({"onb: none — nishon yo'q (ghost:yo'q, hidden:yashirin)"}));
        QVERIFY(exited);
        QCOMPARE(shown(), QString("#sale"));
        QVERIFY(onb().completed.contains("home"));
        QCOMPARE(onb().stepReached, 2);
    }

    // Back onto a step whose element is gone skips on backward, at the latest
    // to the chapter's header, which shows without waiting.
    void backOntoAGoneTarget() {
        QWidget* a = app->item(AppTab::Home, "home-a");
        app->item(AppTab::Home, "home-b");
        start({chapter("home", AppTab::Home, {step("s-a", {"home-a"}), step("s-b", {"home-b"})})});
        QVERIFY(settle());
        Onb::next();
        QVERIFY(settle());
        Onb::next();
        QVERIFY(settle());
        QCOMPARE(shown(), QString("s-b"));
        a->hide();
        Onb::back();
        tick(3000);
        QCOMPARE(g_log, QStringList({"onb: s-a — nishon yo'q (home-a:yashirin)"}));
        QCOMPARE(shown(), QString("#home"));
        QVERIFY(!onb().busy);
        QCOMPARE(Onb::step(), -1);
        QVERIFY(onb().completed.isEmpty());
    }

    // --- typing ---------------------------------------------------------------------

    void typeDelay_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("delay");
        QTest::newRow("1 character") << 1 << 60;
        QTest::newRow("\"120000\": 117 clamped") << 6 << 60;
        QTest::newRow("12 characters: 58") << 12 << 58;
        QTest::newRow("20 characters: 35") << 20 << 35;
        QTest::newRow("31 characters: 22.6 rounds to 23") << 31 << 23;
        QTest::newRow("40 characters: the minimum") << 40 << 22;
    }
    void typeDelay() {
        QFETCH(int, n);
        QFETCH(int, delay);
        QCOMPARE(Onb::_typeDelay(n), delay);
    }

    // Typed one grapheme at a time after an emptied field; a step's next during
    // typing stops it; both fields get their values back when the chapter ends,
    // the later-typed first.
    void typingAndRestore() {
        app->item(AppTab::Home, "home-a");
        QLineEdit* price = app->field(AppTab::Home, "price", "5000");
        QLineEdit* name = app->field(AppTab::Home, "name", "Non");
        TourStep s1 = step("price", {"price"});
        s1.demos = {demo("price", "120000")};
        TourStep s2 = step("name", {"name"});
        s2.demos = {demo("ghost", "skipped: not shown"), demo("name", QString::fromUtf8("Qatiqe\u0301 suti"))};
        start({chapter("home", AppTab::Home, {s1, s2}), chapter("sale", AppTab::Home, {step("sale-a", {"home-a"})})});
        QVERIFY(settle());
        Onb::next();
        QVERIFY(settle());
        QCOMPARE(shown(), QString("price"));
        tick(349);
        QCOMPARE(price->text(), QString("5000"));
        tick(1);
        QCOMPARE(app->writes, QStringList({"price=", "price=1"}));
        tick(60 * 6);
        QCOMPARE(price->text(), QString("120000"));
        QCOMPARE(app->writes.size(), 7);

        Onb::next();
        QVERIFY(settle());
        QCOMPARE(shown(), QString("name"));
        app->writes.clear();
        tick(350 + 60 * 2);
        // "Qatiqé suti": 11 graphemes at 64 -> 60 ms; "é" is one of them.
        QCOMPARE(app->writes, QStringList({"name=", "name=Q", "name=Qa", "name=Qat"}));
        Onb::next();  // into the next chapter while typing
        QCOMPARE(name->text(), QString("Non"));
        QCOMPARE(price->text(), QString("5000"));
        QCOMPARE(app->writes.mid(4), QStringList({"name=Non", "price=5000"}));
        tick(2000);
        QCOMPARE(name->text(), QString("Non"));
        QVERIFY(onb().savedValues.isEmpty());
    }

    void graphemesTyped() {
        QLineEdit* f = app->field(AppTab::Home, "f", "");
        TourStep s = step("f", {"f"});
        s.demos = {demo("f", QString::fromUtf8("e\u0301\U0001F600"))};
        start({chapter("home", AppTab::Home, {s})});
        QVERIFY(settle());
        Onb::next();
        QVERIFY(settle());
        tick(350 + 120);
        QCOMPARE(app->writes, QStringList({"f=", QString::fromUtf8("f=e\u0301"), QString::fromUtf8("f=e\u0301\U0001F600")}));
        QCOMPARE(f->text(), QString::fromUtf8("e\u0301\U0001F600"));
    }

    // Whatever ends the run mid-chapter puts the typed value back.
    void restoredWhenTheRunEnds_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("phase");
        QTest::newRow("finish") << "finish" << int(OnbPhase::None);
        QTest::newRow("reset") << "reset" << int(OnbPhase::None);
        QTest::newRow("relayout") << "relayout" << int(OnbPhase::Tour);
        QTest::newRow("abort by a failing enter action") << "abort" << int(OnbPhase::None);
    }
    void restoredWhenTheRunEnds() {
        QFETCH(QString, how);
        QFETCH(int, phase);
        QLineEdit* f = app->field(AppTab::Home, "f", "old");
        bool ended = false;
        TourStep s = step("f", {"f"});
        s.demos = {demo("f", "new value")};
        TourStep boom = step("boom", {"f"});
        boom.onEnter = [](const TourCtx&) { throw std::runtime_error("form gone"); };
        TourChapter c = chapter("home", AppTab::Home, {s, boom});
        c.onEnd = [&ended](const TourCtx&) { ended = true; };
        start({c});
        QVERIFY(settle());
        Onb::next();
        QVERIFY(settle());
        tick(350 + 60 * 2);
        QCOMPARE(f->text(), QString("new"));
        if (how == "finish") Onb::finish(false);
        else if (how == "reset") Onb::reset();
        else if (how == "relayout") Onb::relayout(true);
        else {
            Onb::next();
            QCOMPARE(g_log, QStringList({"onb show: form gone"}));
        }
        QCOMPARE(f->text(), QString("old"));
        QVERIFY(ended);
        QCOMPARE(int(onb().phase), phase);
        tick(1000);
        QCOMPARE(f->text(), QString("old"));
        if (how == "relayout") {
            QVERIFY(onb().desk && onb().ctx.desk);
            QCOMPARE(shown(), QString("#home"));
        }
        // Only an ended run records; an abort does not.
        QVERIFY(support::spinUntil([] { return Onb::_sending() == 0; }));
        QCOMPARE(stub->requestsTo("POST", "/me/onboarding").size(), size_t(how == "finish" ? 1 : 0));
    }

    // --- flow -----------------------------------------------------------------------

    // Whatever ends the run while a step is still being prepared (its enter
    // action tapped a sheet open, the sheet's field not shown yet) runs that
    // step's exit too and ends its chapter, also when the step lies in the
    // chapter before the header on screen (reached by back).
    void exitWhilePreparing_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("backward");
        for (const char* how : {"finish", "reset", "relayout"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, the step after the one shown").arg(how))) << how << false;
            QTest::newRow(qPrintable(QStringLiteral("%1, back into the chapter before").arg(how))) << how << true;
        }
    }
    void exitWhilePreparing() {
        QFETCH(QString, how);
        QFETCH(bool, backward);
        app->item(AppTab::Home, "home-a");
        QWidget* sheetField = app->item(AppTab::Home, "sheet-field", false);
        bool open = false;
        app->item(AppTab::Home, "sheet-open", true, {.onTap = [&open, sheetField] {
            open = true;
            // The sheet's field takes a second to show.
            after(1000, [&open, sheetField] { if (open) sheetField->show(); });
        }});
        int formExits = 0;
        std::map<QString, int> ends;
        TourStep form = step("form", {"sheet-field"});
        form.onEnter = [](const TourCtx&) { TourTargets::tap("sheet-open"); };
        form.onExit = [&open, &formExits, sheetField](const TourCtx&) {
            open = false;
            sheetField->hide();
            ++formExits;
        };
        TourChapter home = chapter("home", AppTab::Home, {step("a1", {"home-a"}), form});
        home.onEnd = [&ends](const TourCtx&) { ++ends["home"]; };
        TourChapter sale = chapter("sale", AppTab::Home, {step("b1", {"home-a"})});
        sale.onEnd = [&ends](const TourCtx&) { ++ends["sale"]; };
        start({home, sale});
        QVERIFY(settle());
        Onb::next();
        QVERIFY(settle());
        QCOMPARE(shown(), QString("a1"));
        if (backward) {
            Onb::next();
            QVERIFY(settle());
            QCOMPARE(shown(), QString("form"));
            Onb::next();
            QVERIFY(settle());
            QCOMPARE(shown(), QString("#sale"));
            QCOMPARE(formExits, 1);
            Onb::back();
        } else {
            Onb::next();
        }
        tick(80 + 240);
        QVERIFY(open);
        QVERIFY(onb().busy);
        QCOMPARE(onb().pending, 2);
        const int exitsBefore = formExits;
        const std::map<QString, int> endsBefore = ends;

        if (how == "finish") Onb::finish(false);
        else if (how == "reset") Onb::reset();
        else Onb::relayout(true);
        QVERIFY(!open);
        QCOMPARE(formExits, exitsBefore + 1);
        QVERIFY(onb().pending != 2);
        // The prepared step's chapter ends, and the shown header's when it is another one.
        std::map<QString, int> expected = endsBefore;
        ++expected["home"];
        if (backward) ++expected["sale"];
        QCOMPARE(ends, expected);
        tick(2000);
        QVERIFY(!sheetField->isVisible());
        if (how == "relayout") {
            QVERIFY(settle());
            QCOMPARE(shown(), QString(backward ? "#sale" : "#home"));
        } else {
            QCOMPARE(onb().phase, OnbPhase::None);
        }
    }

    // The run's steps follow the width the shell gives the tab bodies, read at
    // the start and again when the window crosses into the other layout.
    void stepsFollowTheShellsBodyWidth() {
        app->item(AppTab::Home, "home-a");
        app->item(AppTab::Home, "home-wide");
        TourStep wide = step("wide", {"home-wide"});
        wide.visible = [](const TourCtx& c) { return c.bodyWidth && *c.bodyWidth >= 1000; };
        Shell::instance().bodyWidth = 974;
        start({chapter("home", AppTab::Home, {step("a1", {"home-a"}), wide})});
        QVERIFY(settle());
        QCOMPARE(onb().ctx.bodyWidth, std::optional<int>(974));
        QCOMPARE(onb().entries.size(), 2);
        Shell::instance().bodyWidth = 1394;
        Onb::relayout(true);
        QVERIFY(settle());
        QCOMPARE(onb().ctx.bodyWidth, std::optional<int>(1394));
        QCOMPARE(onb().entries.size(), 3);
        Onb::next();
        QVERIFY(settle());
        Onb::next();
        QVERIFY(settle());
        QCOMPARE(shown(), QString("wide"));
    }

    // Skips go in the direction of travel and mark the chapter left forward.
    void skipsBothWays() {
        app->item(AppTab::Home, "home-a");
        app->item(AppTab::Home, "hidden", false);
        start({chapter("home", AppTab::Home, {step("a1", {"home-a"}), step("a2", {"hidden"})}),
               chapter("sale", AppTab::Home, {step("b1", {"home-a"})})});
        QVERIFY(settle());
        Onb::next();
        QVERIFY(settle());
        QCOMPARE(shown(), QString("a1"));
        Onb::next();
        QVERIFY(settle());
        QCOMPARE(shown(), QString("#sale"));
        QCOMPARE(onb().completed, QSet<QString>({"home"}));
        QVERIFY(Onb::nextIsChapter() == false);
        Onb::back();
        QVERIFY(settle());
        QCOMPARE(shown(), QString("a1"));
        QCOMPARE(onb().completed, QSet<QString>({"home"}));
        QCOMPARE(onb().stepsShown, 2);
        QVERIFY(Onb::nextIsChapter() == false);
        QVERIFY(Onb::hasNextChapter());
        QCOMPARE(Onb::currentSteps().size(), 2);
    }

    // Next past the last entry finishes as done and records the furthest chapter.
    void nextPastTheEnd() {
        app->item(AppTab::Home, "home-a");
        start({chapter("home", AppTab::Home, {step("a1", {"home-a"})}),
               chapter("reports", AppTab::Home, {step("r1", {"home-a"})})});
        for (int i = 0; i < 3; ++i) {
            QVERIFY(settle());
            Onb::next();
        }
        QVERIFY(settle());
        QCOMPARE(shown(), QString("r1"));
        QVERIFY(Onb::lastEntry());
        QVERIFY(Onb::nextIsChapter());
        QVERIFY(!Onb::hasNextChapter());
        Onb::next();
        QCOMPARE(onb().phase, OnbPhase::Finish);
        QCOMPARE(onb().completed, QSet<QString>({"home", "reports"}));
        QCOMPARE(Shell::instance().tab, AppTab::Home);
        QVERIFY(support::spinUntil([] { return Onb::_sending() == 0; }));
        const auto posts = stub->requestsTo("POST", "/me/onboarding");
        QCOMPARE(posts.size(), size_t(1));
        QCOMPARE(posts[0].json(), (Json{{"step_reached", 7}, {"skipped", false}}));
    }

    void nextChapter() {
        app->item(AppTab::Home, "home-a");
        app->item(AppTab::Stock, "stock-a");
        start({chapter("home", AppTab::Home, {step("a1", {"home-a"})}),
               chapter("sale", AppTab::Stock, {step("b1", {"stock-a"})})});
        QVERIFY(settle());
        Onb::next();
        QVERIFY(settle());
        // Skipping a chapter does not complete it.
        Onb::nextChapter();
        QVERIFY(settle());
        QCOMPARE(shown(), QString("#sale"));
        QVERIFY(onb().completed.isEmpty());
        // The last chapter: done.
        Onb::nextChapter();
        QCOMPARE(onb().phase, OnbPhase::Finish);
    }

    // Before the entries exist (the assistant's status still on its way) the
    // skip prepares the next chapter; a status that never comes costs 2.5 s.
    void skipWhilePreparingAndAiTimeout() {
        auto release = support::holdRoute(*stub, "GET", "/ai/status", {{"enabled", true}, {"daily_limit", 5}});
        app->item(AppTab::Home, "home-a");
        TourStep off = step("ai-off", {"home-a"});
        off.visible = [](const TourCtx& c) { return c.aiOn != true; };
        TourStep on = step("ai-on", {"home-a"});
        on.visible = [](const TourCtx& c) { return c.aiOn != false; };
        start({chapter("home", AppTab::Home, {step("a1", {"home-a"})}), chapter("ai", AppTab::Home, {off, on})});
        tick(500);
        QVERIFY(onb().entries.isEmpty());
        QVERIFY(!Onb::_ready());
        Onb::nextChapter();
        QCOMPARE(onb().startChapter, 1);
        tick(2480);
        QVERIFY(onb().entries.isEmpty());
        tick(20);
        QVERIFY(!onb().entries.isEmpty());
        QVERIFY(!onb().ctx.aiOn);
        QVERIFY(settle());
        QCOMPARE(shown(), QString("#ai"));
        QCOMPARE(Onb::currentSteps().size(), 2);
        *release = true;
        QVERIFY(support::spinUntil([&] { return stub->requestsTo("GET", "/ai/status").size() == 2; }));
    }

    void aiStatusKnown() {
        stub->onJson("GET", "/ai/status", {{"enabled", false}, {"daily_limit", 0}});
        app->item(AppTab::Home, "home-a");
        TourStep off = step("ai-off", {"home-a"});
        off.visible = [](const TourCtx& c) { return c.aiOn != true; };
        TourStep on = step("ai-on", {"home-a"});
        on.visible = [](const TourCtx& c) { return c.aiOn != false; };
        start({chapter("ai", AppTab::Home, {off, on})});
        QVERIFY(support::spinUntil([] {
            clock_::advance(20);
            return !onb().entries.isEmpty();
        }));
        QCOMPARE(onb().ctx.aiOn, std::optional<bool>(false));
        QCOMPARE(onb().ctx.aiLimit, std::optional<int64_t>(0));
        QCOMPARE(onb().entries.size(), 2);
        QCOMPARE(onb().entries[1].step->id, QString("ai-off"));
    }

    // Every step hidden for this context: done at once; no chapter at all: the same.
    void emptyEntries() {
        TourStep never = step("never", {"x"});
        never.visible = [](const TourCtx&) { return false; };
        start({chapter("home", AppTab::Home, {never})});
        QCOMPARE(onb().phase, OnbPhase::Finish);
        Onb::go(OnbPhase::Chapters);
        start({});
        QCOMPARE(onb().phase, OnbPhase::Finish);
    }

    // Started at a chapter (clamped), or resumed at the first one not completed.
    void startAndResume() {
        app->item(AppTab::Home, "home-a");
        const QList<TourChapter> cs = {chapter("home", AppTab::Home, {step("a1", {"home-a"})}),
                                       chapter("sale", AppTab::Home, {step("b1", {"home-a"})})};
        start(cs, 7);
        QVERIFY(settle());
        QCOMPARE(shown(), QString("#sale"));
        QCOMPARE(onb().stepReached, 2);
        onb().completed = {"home"};
        Onb::resumeTour();
        QCOMPARE(onb().startChapter, 1);
        onb().completed = {"home", "sale"};
        Onb::resumeTour();
        QCOMPARE(onb().startChapter, 0);
    }

    // --- routes ----------------------------------------------------------------------

    void routeKeys_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("key");
        QTest::newRow("tab") << 0 << "stock|null|null|null|false";
        QTest::newRow("sub-screen") << 1 << "null|reports|null|null|false";
        QTest::newRow("kassa view") << 2 << "null|null|intake|null|false";
        QTest::newRow("settings hub") << 3 << "null|null|null|main|false";
        QTest::newRow("settings page") << 4 << "null|null|null|staff|false";
        QTest::newRow("add debt") << 5 << "null|null|null|null|true";
        QTest::newRow("nowhere") << 6 << "null|null|null|null|false";
    }
    void routeKeys() {
        QFETCH(int, kind);
        QFETCH(QString, key);
        const QList<TourRoute> routes = {TourRoute{.tab = AppTab::Stock},           TourRoute{.sub = SubScreen::Reports},
                                         TourRoute{.view = QStringLiteral("intake")}, TourRoute{.profile = QStringLiteral("main")},
                                         TourRoute{.profile = QStringLiteral("staff")}, TourRoute{.addDebt = true},
                                         TourRoute{}};
        QCOMPARE(routes[kind].key(), key);
    }

    // A step with its own route navigates there, and the next step on the
    // chapter's route navigates back; a view route opens the kassa's view.
    void ownRouteAndReturn() {
        app->item(AppTab::Home, "home-a");
        app->item(AppTab::Customers, "cust-a");
        app->item(AppTab::Kassa, "kassa-a");
        TourStep away = step("away", {"cust-a"});
        away.route = TourRoute{.tab = AppTab::Customers};
        TourStep sale = step("sale", {"kassa-a"});
        sale.route = TourRoute{.view = QStringLiteral("intake")};
        start({chapter("home", AppTab::Home, {step("h1", {"home-a"}), away, step("h2", {"home-a"}), sale})});
        for (const char* id : {"h1", "away", "h2", "sale"}) {
            QVERIFY(settle());
            Onb::next();
            QVERIFY(settle());
            QCOMPARE(shown(), QString(id));
        }
        QCOMPARE(app->visits, QList<AppTab>({AppTab::Home, AppTab::Customers, AppTab::Home, AppTab::Kassa}));
        QCOMPARE(Shell::kassaView().value(), QString("intake"));
        QCOMPARE(onb().lastRouteKey, std::optional<QString>("null|null|intake|null|false"));
    }

    // --- end to end ---------------------------------------------------------------

    // Two chapters over the real main window on the demo shop: the kassa's
    // sale view and the stock tab, each spotlighting its real elements, typing
    // into their search fields and putting the fields back; nothing is saved.
    void realScreens() {
        app.reset();
        stopService();
        QVERIFY(startHomeAndService(support::StubShop::Demo));
        QVERIFY(signInDemoShop(20));
        support::ShellWindow w(420, 820);
        TourStep search = step("sale-search", {"kassa-search"});
        search.demos = {demo("kassa-search", "Non")};
        TourChapter sale = chapter("sale", AppTab::Home, {search, step("sale-modes", {"kassa-modes"})});
        sale.route = [](const TourCtx&) { return TourRoute{.view = QStringLiteral("sale")}; };
        TourStep find = step("inv-search", {"inv-search"});
        find.demos = {demo("inv-search", "Sut")};
        TourChapter stock = chapter("inventory", AppTab::Stock, {find, step("inv-filters", {"inv-filters"})});
        Shell::goTab(AppTab::Home);
        start({sale, stock});
        // The clock moves while the screens load over the network.
        auto drive = [](const std::function<bool()>& until) {
            return support::spinUntil([&] {
                clock_::advance(20);
                return until();
            }, 20000);
        };
        auto at = [&](const QString& id) { return drive([&] { return shown() == id && !onb().busy; }); };
        auto spotlit = [&](const QString& id) {
            TourTarget* t = Onb::target();
            return t && t->widget()->objectName() == id && t->widget()->isVisible() && t->widget()->window() == &w.root;
        };
        QVERIFY(at("#sale"));
        QCOMPARE(Shell::instance().tab, AppTab::Kassa);
        QCOMPARE(Shell::kassaView().value(), QString("sale"));
        Onb::next();
        QVERIFY(at("sale-search"));
        QVERIFY(spotlit("kassa-search"));
        const QPointer<QLineEdit> kassaField = Onb::target()->hooks().controller;
        QVERIFY(kassaField);
        QVERIFY(drive([&] { return kassaField->text() == "Non"; }));
        Onb::next();
        QVERIFY(at("sale-modes"));
        QVERIFY(spotlit("kassa-modes"));
        Onb::next();
        QVERIFY(at("#inventory"));
        QCOMPARE(Shell::instance().tab, AppTab::Stock);
        QCOMPARE(onb().completed, QSet<QString>({"sale"}));
        if (kassaField) QCOMPARE(kassaField->text(), QString());
        Onb::next();
        QVERIFY(at("inv-search"));
        QVERIFY(spotlit("inv-search"));
        const QPointer<QLineEdit> stockField = Onb::target()->hooks().controller;
        QVERIFY(stockField);
        QVERIFY(drive([&] { return stockField->text() == "Sut"; }));
        Onb::next();
        QVERIFY(at("inv-filters"));
        QVERIFY(spotlit("inv-filters"));
        Onb::next();
        QCOMPARE(onb().phase, OnbPhase::Finish);
        QCOMPARE(Shell::instance().tab, AppTab::Home);
        QCOMPARE(onb().stepsShown, 4);
        QCOMPARE(onb().stepReached, 6);
        QVERIFY(g_log.isEmpty());
        // The typed samples went back; the service got the result and no write.
        if (stockField) QCOMPARE(stockField->text(), QString());
        QVERIFY(support::spinUntil([] { return Onb::_sending() == 0; }));
        for (const auto& r : stub->requests())
            if (r.method != "GET") QCOMPARE(QString::fromStdString(r.method + " " + r.path), QString("POST /me/onboarding"));
    }

    // Next and back wait while the runner is busy; the skip does not.
    void buttonsWhileBusy() {
        app->item(AppTab::Home, "home-a");
        start({chapter("home", AppTab::Home, {step("a1", {"home-a"})}),
               chapter("sale", AppTab::Home, {step("b1", {"home-a"})})});
        tick(60);
        QVERIFY(onb().busy);
        Onb::next();
        Onb::back();
        QCOMPARE(shown(), QString("#home"));
        Onb::nextChapter();
        QVERIFY(settle());
        QCOMPARE(shown(), QString("#sale"));
    }
};

QTEST_MAIN(TstOnbRunner)
#include "tst_onb_runner.moc"

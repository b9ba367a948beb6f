// The tour's chapter table against the live screens: in the running main
// window on the demo shop, every visible step's route is opened as the tour
// opens it, its enter action runs, and one of its targets must resolve to a
// shown widget of that window under its id.
#include "core/api.h"
#include "core/session.h"
#include "core/clock.h"
#include "core/models/ai.h"
#include "screens/onboarding/onb_chapters.h"
#include "screens/onboarding/onb_state.h"
#include "shell/nav.h"
#include "shell/tour_keys.h"
#include "support/fixtures.h"
#include "support/service_fixture.h"
#include "support/shell_window.h"
#include "support/wait.h"

#include <QtTest>

namespace {

// Ids seen shown across the configurations run so far.
QSet<QString>& seenIds() {
    static QSet<QString> s;
    return s;
}

void noteShown() {
    for (const QString& id : TourTargets::ids())
        if (TourTargets::find(id)) seenIds().insert(id);
}

} // namespace

class TstOnbLive : public QObject, public support::ServiceFixture {
    Q_OBJECT

    bool signInAs(const QString& who) {
        Session::init();
        if (who == "owner") return support::signInDemoOwner();
        if (who == "new") {
            const QString phone = QStringLiteral("+998935559902");
            support::await(Api::requestOtp(phone));
            const Json a = support::await(Api::verify(phone, QStringLiteral("482913")));
            support::await(Session::loginSuccess(QString::fromStdString(a.value("token", std::string())), a["shop"]));
            return bool(Session::shop());
        }
        const Json a = support::await(Api::employeeLogin(QString::fromLatin1(support::demo::kOwnerPhone),
                                                         QString::fromLatin1(support::demo::kEmployeePin)));
        support::await(Session::loginSuccess(QString::fromStdString(a.value("token", std::string())), a["shop"]));
        return bool(Session::shop());
    }

private slots:
    void init() {
        QVERIFY(startHomeAndService(support::StubShop::Demo));
    }
    void cleanup() {
        stopService(50);
    }

    void everyStepResolves_data() {
        QTest::addColumn<QString>("who");  // owner, cashier, new (an empty shop)
        QTest::addColumn<QString>("type");  // empty: the shop's own
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QStringList>("only");    // chapters checked; empty: all
        QTest::addColumn<QStringList>("misses");  // steps whose holder shows nothing in this state
        QTest::addColumn<QString>("ai");          // the assistant's state as the runner read it: "on" or "off"
        const QSize desk(1280, 800), phone(390, 844);
        // Holders that show their element only with some data: the all-clear
        // card and the empty report need a shop without low stock, debts or
        // sales, which the demo never is. A step whose element the window's
        // layout never holds is not in the run at all.
        const QStringList allClear = {"home-empty", "rep-empty"};
        QTest::newRow("owner, desk") << "owner" << "" << desk << QStringList() << allClear << "on";
        QTest::newRow("owner, phone") << "owner" << "" << phone << QStringList() << allClear << "on";
        QTest::newRow("cashier, phone") << "cashier" << "" << phone << QStringList() << allClear << "on";
        QTest::newRow("cashier, desk") << "cashier" << "" << desk << QStringList() << allClear << "on";
        QTest::newRow("empty shop, phone") << "new" << "" << phone << QStringList() << allClear << "on";
        QTest::newRow("owner, desk with 899 px left: the narrow home and debt page")
            << "owner" << "" << QSize(1205, 800) << QStringList{"home", "debt"} << allClear << "on";
        QTest::newRow("owner, desk with 1000 px left: the goods-count tile and the quota panel")
            << "owner" << "" << QSize(1306, 800) << QStringList{"inventory", "ai"} << QStringList() << "on";
        QTest::newRow("owner, wide desk: the goods-count tile and the quota panel")
            << "owner" << "" << QSize(1700, 900) << QStringList{"inventory", "ai"} << QStringList() << "on";
        QTest::newRow("owner, the assistant off") << "owner" << "" << phone << QStringList{"ai"} << QStringList() << "off";
        QTest::newRow("phones, intake") << "owner" << "telefon" << desk << QStringList{"intake"} << QStringList() << "on";
        QTest::newRow("clothes, intake") << "owner" << "kiyim" << phone << QStringList{"intake"} << QStringList() << "on";
        QTest::newRow("gold, intake") << "owner" << "oltin" << desk << QStringList{"intake"} << QStringList() << "on";
    }
    void everyStepResolves() {
        QFETCH(QString, who);
        QFETCH(QString, type);
        QFETCH(QSize, size);
        QFETCH(QStringList, only);
        QFETCH(QStringList, misses);
        QFETCH(QString, ai);
        if (ai == "off") {
            // The demo's assistant switched off, as its owner's service would have it.
            stopService(0);
            qputenv("ZELMORA_DEMO_AI", "off");
            const bool started = startService(support::StubShop::Demo);
            qunsetenv("ZELMORA_DEMO_AI");
            QVERIFY(started);
        }
        QVERIFY(signInAs(who));
        if (!type.isEmpty()) {
            const Shop shop = support::await(Api::updateMe({{"shop_type", type.toStdString()}}));
            Session::updateShop(shop.map());
        }
        support::ShellWindow w(size.width(), size.height());
        const bool desk = size.width() >= 1000;
        QVERIFY(support::spinUntil([] { return Shell::instance().bodyWidth > 0; }));
        TourCtx ctx;
        ctx.desk = desk;
        ctx.bodyWidth = Shell::instance().bodyWidth;
        // What the runner reads of the assistant before it builds the steps.
        const AiStatus status = support::await(Api::aiStatus());
        ctx.aiOn = status.enabled();
        ctx.aiLimit = status.dailyLimit();
        QCOMPARE(*ctx.aiOn, ai == "on");
        QStringList unresolved;
        QString lastRoute;
        QList<QPair<QPointer<TourTarget>, QString>> typed;
        for (const TourChapter& c : onb_chapters::buildChapters(desk, onb_chapters::canonicalIds())) {
            if (!only.isEmpty() && !only.contains(c.id)) continue;
            for (const TourStep& s : c.visibleSteps(desk, ctx)) {
                const TourRoute route = s.route ? *s.route : c.route(ctx);
                if (route.key() != lastRoute) {
                    lastRoute = route.key();
                    route.go();
                }
                if (s.onEnter) s.onEnter(ctx);
                // A step that may show nothing here is looked at once, after a short settle.
                const int budget = misses.contains(s.id) ? 300 : s.waitMs.value_or(6000) + 2000;
                TourTarget* t = nullptr;
                support::spinUntil([&] { return (t = TourTargets::first(s.targets)) != nullptr; }, budget);
                noteShown();
                if (!t) {
                    if (!misses.contains(s.id)) unresolved << c.id + "/" + s.id;
                } else {
                    QVERIFY2(t->widget()->window() == &w.root, qPrintable(s.id));
                    QVERIFY2(t->widget()->isVisible(), qPrintable(s.id));
                    QCOMPARE(t->widget()->objectName(), t->id());
                }
                // The samples go in as the runner types them (a later step may need them, the summary does).
                for (const TourDemo& d : s.demos) {
                    TourTarget* f = TourTargets::find(d.target);
                    const QString text = d.text(ctx);
                    if (!f || text.isEmpty()) continue;
                    typed.append({f, f->value()});
                    f->setValue(text);
                }
                if (s.onExit) s.onExit(ctx);
            }
            for (auto it = typed.crbegin(); it != typed.crend(); ++it)
                if (it->first) it->first->setValue(it->second);
            typed.clear();
            if (c.onEnd) c.onEnd(ctx);
            // The chapter's end closes every form and sheet its steps opened.
            for (const char* open : {"quick-sheet", "customers-add-form", "expenses-sheet"})
                QVERIFY2(support::spinUntil([&] { return !TourTargets::find(open); }, 3000),
                         qPrintable(c.id + " left open " + open));
        }
        onb_chapters::tourClosePages();
        QVERIFY2(unresolved.isEmpty(), qPrintable(unresolved.join(", ")));
    }

    // The whole tour run by the runner over the running app, the clock moved
    // while the screens load: every step the live check finds is shown, only
    // the listed ones are skipped, every sample typed goes back, no form or
    // sheet stays open and nothing is saved.
    void wholeTourForTheOwner_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QStringList>("skips");
        const QStringList allClear = {"home-empty", "rep-empty"};
        // The steps whose element this window's layout lacks are not in the run: none of them is skipped.
        QTest::newRow("desk") << QSize(1280, 800) << allClear;
        QTest::newRow("phone") << QSize(390, 844) << allClear;
    }
    void wholeTourForTheOwner() {
        QFETCH(QSize, size);
        QFETCH(QStringList, skips);
        QVERIFY(signInDemoShop(20));
        support::ShellWindow w(size.width(), size.height());
        QVERIFY(support::spinUntil([] { return Shell::instance().bodyWidth > 0; }));
        support::ManualClock clock(clock_::nowMs());
        Onb& o = Onb::instance();
        o.desk = size.width() >= 1000;
        o.chapters = onb_chapters::buildChapters(o.desk, onb_chapters::canonicalIds());
        QCOMPARE(o.chapters.size(), 10);
        o.phase = OnbPhase::Chapters;
        Onb::startTour(0);
        QStringList shown;
        QList<QPair<QPointer<TourTarget>, QString>> typed;
        QStringList typedIds;
        QString lastShown;
        // When a chapter's header shows, the fields the previous chapters typed into hold their values again.
        QStringList notBack;
        int lastChapter = -1;
        QObject watch;
        connect(&o, &Onb::changed, &watch, [&] {
            const Onb::Entry* e = Onb::_entry();
            if (!e || e->step || e->chapterIndex == lastChapter) return;
            lastChapter = e->chapterIndex;
            for (const auto& [t, was] : typed)
                if (t && t->value() != was) notBack << t->id() + "=" + t->value();
        });
        const bool ended = support::spinUntil([&] {
            for (const auto& p : o.savedValues)
                if (p.first && std::none_of(typed.begin(), typed.end(), [&](const auto& q) { return q.first == p.first; })) {
                    typed << p;
                    typedIds << p.first->id();
                }
            if (o.phase != OnbPhase::Tour) return true;
            const Onb::Entry* e = Onb::_entry();
            // A shown step, its typing done: on to the next one.
            if (!o.busy && e && o.current >= 0 && clock_::sleepers() == 0) {
                if (e->step && e->step->id != lastShown) {
                    lastShown = e->step->id;
                    shown << lastShown;
                    TourTarget* t = Onb::target();
                    if (!t || t->widget()->window() != &w.root || !t->widget()->isVisible()) return true;
                }
                Onb::next();
            }
            clock_::advance(60);
            return false;
        }, 60000);
        QVERIFY(ended);
        QCOMPARE(o.phase, OnbPhase::Finish);
        // The steps as the runner built them, once it had read the assistant's state.
        QCOMPARE(o.ctx.aiOn, std::optional<bool>(true));
        QStringList expected;
        for (const TourChapter& c : o.chapters)
            for (const TourStep& s : c.visibleSteps(o.desk, o.ctx))
                if (!skips.contains(s.id)) expected << s.id;
        QStringList notShown = expected;
        for (const QString& id : shown) notShown.removeAll(id);
        QVERIFY2(notShown.isEmpty(), qPrintable("not shown: " + notShown.join(", ")));
        // Every sample of a shown step was typed (its field saved first), and went back.
        QStringList untyped;
        for (const TourChapter& c : o.chapters)
            for (const TourStep& s : c.visibleSteps(o.desk, o.ctx))
                if (shown.contains(s.id))
                    for (const TourDemo& d : s.demos)
                        if (!d.text(o.ctx).isEmpty() && !typedIds.contains(d.target)) untyped << d.target;
        QVERIFY2(untyped.isEmpty(), qPrintable("not typed: " + untyped.join(", ")));
        QVERIFY2(notBack.isEmpty(), qPrintable("not restored: " + notBack.join(", ")));
        for (const auto& [t, was] : typed)
            if (t) QCOMPARE(t->value(), was);
        for (const char* open : {"quick-sheet", "customers-add-form", "expenses-sheet"})
            QVERIFY2(support::spinUntil([&] { return !TourTargets::find(open); }, 3000), open);
        QVERIFY(support::spinUntil([] { return Onb::_sending() == 0; }));
        QStringList writes;
        for (const auto& r : stub->requests())
            if (r.method != "GET") writes << QString::fromStdString(r.method + " " + r.path);
        writes.removeDuplicates();
        QCOMPARE(writes, QStringList({"POST /me/onboarding"}));
        Onb::resetState();
    }

    // Every id of the table, and the ids its actions use, was shown in some configuration above.
    void everyIdShownSomewhere() {
        QSet<QString> ids = {"debt-mode-manual", "debt-mode-voice", "customers-add-name", "customers-add-phone",
                             "customers-add-cancel", "expenses-sheet", "quick-fab", "quick-sheet"};
        session::perms.reset();
        for (const TourChapter& c : onb_chapters::tourAllChapters())
            for (const TourStep& s : c.steps)
                for (const QString& id : s.targets) ids.insert(id);
        // The demo shop always has low stock, debts and sales, and its goods and
        // customers are every demo shop's, the new one's too.
        for (const QString id : {"home-empty", "reports-empty", "customers-empty", "inv-empty"}) ids.remove(id);
        QStringList missing;
        for (const QString& id : std::as_const(ids))
            if (!seenIds().contains(id)) missing << id;
        missing.sort();
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(", ")));
    }
};

QTEST_MAIN(TstOnbLive)
#include "tst_onb_live.moc"

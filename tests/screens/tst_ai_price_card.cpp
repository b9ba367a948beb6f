// The price-change card: its pages for 0, 10, 11 and 25 items, the "more"
// line, the colours the first item decides; confirm, undo and cancel against
// the service with their bodies, notices and failures, a double press, a card
// dropped while its answer travels; and the price-editing permission.
#include "core/api.h"
#include "core/async.h"
#include "core/models/goods.h"
#include "core/i18n.h"
#include "core/session.h"
#include "shell/nav.h"
#include "screens/ai/ai_price_card.h"
#include "screens/ai/ai_screen.h"
#include "ui/anim/anim.h"
#include "ui/anim/kf.h"
#include "ui/ds_controls.h"
#include "ui/theme.h"

#include "support/demo_sign_in.h"
#include "support/notice_window.h"
#include "support/service_fixture.h"
#include "support/shell_window.h"
#include "support/shown.h"
#include "support/toast_log.h"
#include "support/wait.h"

#include <QLabel>
#include <QtTest>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// Expected texts come from the same table the card reads, so the comparisons don't depend on which
// language is active.
QString pcTr(const char* key) { return i18n::t(QString::fromLatin1(key)); }

// Builds n goods, the first with the prices passed in and the rest with prices that rise by 500.
// With n = 3 and the defaults that gives 10000 to 10500, 8100 to 8600 and 8200 to 8700. Since the
// later goods are rises, a test can make the first one a cut and see whose direction the card
// follows. For n = 0 the list is empty.
QList<AiPriceItem> itemsOf(int n, double firstOld = 10000, double firstNew = 10500) {
    QList<AiPriceItem> out;
    for (int i = 0; i < n; ++i) {
        // The declarators are initialised left to right, so old already has its value when fresh
        // is computed from it.
        const double old = i == 0 ? firstOld : 8000 + i * 100, fresh = i == 0 ? firstNew : old + 500;
        out << AiPriceItem(Json{{"nom", QString("Tovar %1").arg(i + 1).toStdString()}, {"eski", old}, {"yangi", fresh}});
    }
    return out;
}

// One card for draft 77 on a page in a notice window, with what it reports written down: closed
// counts its close calls, applied collects the draft ids it passes on, and log keeps the toasts.
// The root that log watches belongs to the base class, so it exists before log is built. Both
// callbacks capture the host's address, so the host has to stay where it is while the card can
// still call back.
struct CardHost : support::NoticeWindow {
    support::ToastLog log{&root};
    QWidget* page = new QWidget;
    // A guarded pointer: it turns null when the card is deleted, which one test does while a
    // request is under way.
    QPointer<AiPriceCard> card;
    int closed = 0;
    // Kept as a list rather than a flag, so that comparing it with a single 77 catches a missing
    // call as well as a repeated one.
    QList<int64_t> applied;
    // The announced count is separate from n, so a card can claim more or fewer goods than it
    // lists.
    CardHost(int n, int64_t count, double firstOld = 10000, double firstNew = 10500) {
        card = new AiPriceCard(77, "Ichimliklar +5%", count, itemsOf(n, firstOld, firstNew), [this] { ++closed; },
                               [this](int64_t id) { applied << id; }, page);
        // The page gets no layout here, so the card is given the page's full size by hand.
        card->setGeometry(0, 0, 390, 900);
        mount(page, 390, 900);
    }
    // The titles of the toasts recorded so far. Tests wait for a title anywhere in this list, so a
    // later toast can't hide the one they look for.
    QStringList titles() const {
        QStringList out;
        for (const auto& t : log.shown) out << t.title;
        return out;
    }
};

} // namespace

// Qt Test runs init and cleanup around each data row, so a test starts with its own service and
// registers the answers it needs. The usual course is to register answers, build a CardHost, tap,
// spin the event loop until the card is no longer busy, and then check the request bodies and
// toasts.
class TstAiPriceCard : public QObject, public support::ServiceFixture {
    Q_OBJECT

    std::vector<support::RecordedRequest> posts(const std::string& path) const { return stub->requestsTo("POST", path); }

private slots:
    void init() {
        support::resetAll();
        // When a check fails in init, Qt Test skips the test function, so no card is built without
        // a running service.
        QVERIFY(startHomeAndService(support::StubShop::Blank));
        Session::updateShop({{"id", 1}, {"name", "Baraka"}, {"shop_type", "oziq"}});
    }
    // This also runs when a failed check has made the test function return early.
    void cleanup() { stopService(30); }

    // The number of captions doubles as the expected number of pages. An empty list means a single
    // page without a pager, as for 0 and 10 items.
    void pages_data() {
        QTest::addColumn<int>("items");
        QTest::addColumn<QStringList>("captions");  // one per page; empty: no pager
        QTest::addColumn<QStringList>("firstNames");
        QTest::newRow("none") << 0 << QStringList{} << QStringList{""};
        QTest::newRow("ten") << 10 << QStringList{} << QStringList{"Tovar 1"};
        // Eleven is the smallest count that needs a second page. That page holds one item, so its
        // caption begins and ends at 11.
        QTest::newRow("eleven") << 11 << QStringList{"1–10 / 11", "11–11 / 11"} << QStringList{"Tovar 1", "Tovar 11"};
        QTest::newRow("twenty-five") << 25 << QStringList{"1–10 / 25", "11–20 / 25", "21–25 / 25"}
                                     << QStringList{"Tovar 1", "Tovar 11", "Tovar 21"};
    }
    // Walks forward from the first page by tapping the next arrow, checking the caption, the first
    // name and both arrows on the way, then jumps past each end with setPage.
    void pages() {
        QFETCH(int, items);
        QFETCH(QStringList, captions);
        QFETCH(QStringList, firstNames);
        CardHost h(items, items);
        // No captions still means one page, so the expected count is raised from 0 to 1.
        QCOMPARE(ai_price::pages(items), std::max(1, int(captions.size())));
        if (captions.isEmpty()) {
            QVERIFY(!h.find("aiPricePager"));
            QCOMPARE(h.card->shownNames().size(), items);
            return;
        }
        // The widgets are looked up again on each pass, so the test doesn't rely on them surviving
        // a page change.
        for (int p = 0; p < captions.size(); ++p) {
            QCOMPARE(h.find<QLabel>("aiPricePager")->text(), captions[p]);
            QCOMPARE(h.card->shownNames().value(0), firstNames[p]);
            QCOMPARE(h.find<DsTappable>("aiPricePrev")->tapEnabled(), p > 0);
            QCOMPARE(h.find<DsTappable>("aiPriceNext")->tapEnabled(), p < captions.size() - 1);
            // There is no tap on the last page, so the walk ends there: 25 items take two taps.
            if (p < captions.size() - 1) h.find<DsTappable>("aiPriceNext")->tap();
        }
        // A stored page out of range shows the nearest one.
        h.card->setPage(9);
        // 9 lies beyond the last page in the two-page row and in the three-page row alike.
        QCOMPARE(h.find<QLabel>("aiPricePager")->text(), captions.last());
        h.card->setPage(-3);
        QCOMPARE(h.find<QLabel>("aiPricePager")->text(), captions.first());
    }

    // The line tells how many goods the draft has beyond those listed: 30 - 25 = 5, and 4 - 0 = 4
    // with an empty list. When the count is equal or lower, the empty text stands for no line.
    void moreLine_data() {
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("more");
        QTest::newRow("count above the items") << 25 << 30 << i18n::t("aiPriceMore", {{"n", "5"}});
        QTest::newRow("count equal") << 25 << 25 << QString();
        QTest::newRow("count below") << 3 << 2 << QString();
        QTest::newRow("no items") << 0 << 4 << i18n::t("aiPriceMore", {{"n", "4"}});
    }
    void moreLine() {
        QFETCH(int, items);
        QFETCH(int, count);
        QFETCH(QString, more);
        CardHost h(items, count);
        QLabel* line = h.find<QLabel>("aiPriceMore");
        QCOMPARE(line ? line->text() : QString(), more);
        // The pill gives the announced count, not the length of the list: 25 items with a count of
        // 30 read as 30. Number and words are two labels, joined here for the comparison.
        QCOMPARE(h.find<QLabel>("aiPricePillNumber")->text() + " " + h.find<QLabel>("aiPricePillText")->text(),
                 QString::number(count) + " " + pcTr("aiPriceItems"));
        // The count's number pops every 5 s.
        auto* pop = h.find<Kf>("aiPricePillPop");
        QVERIFY(pop);
        // The animation wraps the number label alone, so the words beside it stay still.
        QCOMPARE(pop->child(), h.find<QWidget>("aiPricePillNumber"));
        QCOMPARE(pop->loop()->period(), std::chrono::milliseconds(5000));
    }

    // A new price at or above the old one is a rise. 12000 to 11000 is a cut, 8000 to 9000 a rise,
    // and 5000 to 5000 still counts as a rise.
    void theFirstItemDecidesTheColours_data() {
        QTest::addColumn<double>("old");
        QTest::addColumn<double>("fresh");
        QTest::addColumn<bool>("rise");
        QTest::newRow("cut") << 12000.0 << 11000.0 << false;
        QTest::newRow("rise") << 8000.0 << 9000.0 << true;
        QTest::newRow("equal counts as a rise") << 5000.0 << 5000.0 << true;
    }
    // The second and third goods go from 8100 to 8600 and from 8200 to 8700 in each row. In the
    // cut row their labels must still take the cut colour, which shows that one direction is used
    // for the whole card.
    void theFirstItemDecidesTheColours() {
        QFETCH(double, old);
        QFETCH(double, fresh);
        QFETCH(bool, rise);
        CardHost h(3, 3, old, fresh);
        QCOMPARE(ai_price::rise(h.card->items()), rise);
        const QColor want = rise ? tk().okStrong : tk().badStrong;
        const QList<QLabel*> prices = h.page->findChildren<QLabel*>("aiPriceNew");
        // The count is checked before prices[0] is read below.
        QCOMPARE(prices.size(), 3);
        // Every row's new price, the second one's (a rise of its own) too.
        for (QLabel* l : prices) QCOMPARE(l->palette().color(QPalette::WindowText), want);
        QCOMPARE(prices[0]->text(), ai_price::priceText(fresh));
        // An empty list has no first price to compare and counts as a rise.
        QVERIFY(ai_price::rise({}));
    }

    // The whole course of a draft: confirm stores the batch id from the answer, and undo sends
    // that id back. The undo answer says 2 although the card lists three goods, so the toast's
    // number can be traced to the answer.
    void confirmUndo() {
        stub->onJson("POST", "/ai/price/confirm", {{"ok", true}, {"ozgardi", 3}, {"batch_id", "b7"}});
        stub->onJson("POST", "/ai/price/undo", {{"qaytarildi", 2}});
        CardHost h(3, 3);
        h.find<DsTappable>("aiPriceConfirm")->tap();
        // A second press while the first runs sends nothing more.
        h.find<DsTappable>("aiPriceConfirm")->tap();
        // Waiting for the batch id alone isn't enough: the card ignores presses while busy, and
        // the undo tap below has to count.
        QVERIFY(support::spinUntil([&] { return h.card->batchId().has_value() && !h.card->busy(); }));
        QCOMPARE(posts("/ai/price/confirm").size(), size_t(1));
        QCOMPARE(QString::fromStdString(posts("/ai/price/confirm")[0].body), QString("{\"draft_id\":77}"));
        // The applied callback gets the draft id, not the batch id, and gets it once despite the
        // two presses.
        QCOMPARE(h.applied, QList<int64_t>{77});
        QCOMPARE(h.log.shown.last().title, pcTr("aiPriceDone"));
        QCOMPARE(h.log.shown.last().subtitle, "3 " + pcTr("aiPriceItems"));
        QCOMPARE(h.find<QLabel>("aiPriceState")->text(), pcTr("aiPriceDone"));
        QVERIFY(!h.find("aiPriceCancel"));  // an applied draft is not cancelled
        h.find<DsTappable>("aiPriceUndo")->tap();
        QVERIFY(support::spinUntil([&] { return h.card->undone() && !h.card->busy(); }));
        QCOMPARE(QString::fromStdString(posts("/ai/price/undo")[0].body), QString("{\"batch_id\":\"b7\"}"));
        QCOMPARE(h.log.shown.last().title, pcTr("aiPriceUndone"));
        // Two were taken back out of three listed, so this number comes from the service and not
        // from the card's own list.
        QCOMPARE(h.log.shown.last().subtitle, "2 " + pcTr("aiPriceItems"));
        QCOMPARE(h.find<QLabel>("aiPriceState")->text(), pcTr("aiPriceUndone"));
        QVERIFY(!h.find("aiPriceUndo"));
    }

    // Answers that lack the expected keys, or aren't an object at all, still move the card on: a
    // successful status is enough to count as applied and later as undone.
    void answersWithoutTheirKeys() {
        stub->onJson("POST", "/ai/price/confirm", {{"ok", true}});
        stub->onJson("POST", "/ai/price/undo", Json::array());
        CardHost h(1, 1);
        h.find<DsTappable>("aiPriceConfirm")->tap();
        QVERIFY(support::spinUntil([&] { return h.card->batchId().has_value() && !h.card->busy(); }));
        // The optional holds a value although the answer named no batch. Whether it holds one is
        // what marks the draft as applied, so undo stays available.
        QCOMPARE(*h.card->batchId(), QString());
        // A missing number of changed goods reads as 0, not as the one item the card shows.
        QCOMPARE(h.log.shown.last().subtitle, "0 " + pcTr("aiPriceItems"));
        h.find<DsTappable>("aiPriceUndo")->tap();
        QVERIFY(support::spinUntil([&] { return h.card->undone(); }));
        QCOMPARE(QString::fromStdString(posts("/ai/price/undo")[0].body), QString("{\"batch_id\":\"\"}"));
    }

    // A refused confirm leaves the draft open with no batch id and no applied call. A refused
    // cancel leaves the card in place, and both can be tried again.
    void failuresLeaveTheState() {
        stub->on("POST", "/ai/price/confirm", [](const support::RecordedRequest&) {
            return support::StubReply::json({{"error", "stale"}, {"message", "Narxlar allaqachon o'zgargan"}}, 409);
        });
        stub->on("POST", "/ai/price/cancel", [](const support::RecordedRequest&) {
            return support::StubReply::json({{"error", "busy"}, {"message", "Keyinroq"}}, 503);
        });
        CardHost h(2, 2);
        h.find<DsTappable>("aiPriceConfirm")->tap();
        // The toast and the end of the busy state are awaited together, since the cancel tap that
        // follows would be ignored by a busy card.
        QVERIFY(support::spinUntil([&] { return h.titles().contains(pcTr("aiPriceNotApplied")) && !h.card->busy(); }));
        QVERIFY(!h.card->batchId());
        QVERIFY(h.applied.isEmpty());
        h.find<DsTappable>("aiPriceCancel")->tap();
        QVERIFY(support::spinUntil([&] { return h.titles().contains(pcTr("error")) && !h.card->busy(); }));
        // The toast passes on the service's message, not its error code.
        QCOMPARE(h.log.shown.last().subtitle, QString("Keyinroq"));
        QCOMPARE(h.closed, 0);
        // Then the retry goes through.
        stub->onJson("POST", "/ai/price/cancel", {{"ok", true}});
        // The answer registered just above replaces the 503 handler, so the same button now
        // succeeds and closes the card.
        h.find<DsTappable>("aiPriceCancel")->tap();
        QVERIFY(support::spinUntil([&] { return h.closed == 1; }));
        // The first recorded cancel is the failed one, so the retry is read from the back.
        QCOMPARE(QString::fromStdString(posts("/ai/price/cancel").back().body), QString("{\"draft_id\":77}"));
    }

    void aDroppedCardChangesNothing() {
        // The gate holds back the service's answer until the card is gone. It is shared by pointer
        // because the handler keeps a copy and may outlast this function's frame.
        struct Gate {
            std::mutex m;
            std::condition_variable cv;
            bool open = false;
        };
        auto gate = std::make_shared<Gate>();
        stub->on("POST", "/ai/price/confirm", [gate](const support::RecordedRequest&) {
            std::unique_lock lock(gate->m);
            // The predicate covers spurious wake-ups and a gate opened before the wait begins. The
            // ten-second limit keeps a failed test from blocking the service for good.
            gate->cv.wait_for(lock, std::chrono::seconds(10), [&] { return gate->open; });
            return support::StubReply::json({{"ozgardi", 2}, {"batch_id", "b1"}});
        });
        CardHost h(2, 2);
        h.find<DsTappable>("aiPriceConfirm")->tap();
        // The request is recorded while its handler still waits at the gate, so at this point the
        // confirm is known to be under way.
        QVERIFY(support::spinUntil([&] { return posts("/ai/price/confirm").size() == 1; }));
        delete h.card.data();
        {
            // The inner block releases the lock before the notify, so the woken handler can take
            // it at once.
            std::lock_guard lock(gate->m);
            gate->open = true;
        }
        gate->cv.notify_all();
        QVERIFY(support::spinUntil([&] { return stub->requests().size() >= 1; }));
        // Success here means that nothing happens, so there is no condition to wait for. The pause
        // gives the late answer time to arrive.
        support::spinFor(150);
        QVERIFY(h.applied.isEmpty());
        QVERIFY(h.log.shown.isEmpty());
    }

    // The conversation changes its layout with the window: an applied card stays applied.
    void aCardKeepsItsStateAcrossLayouts() {
        stub->onJson("POST", "/ai/price/confirm", {{"ozgardi", 3}, {"batch_id", "b9"}});
        support::NoticeWindow w;
        auto* screen = new AiScreen(false);
        w.mount(screen, 1280, 800);
        // The draft is put straight into the screen's state, without a request. Its id 77 gives
        // the card the object name searched for below.
        screen->state()->_prices = {{ai_screen::kAfterAll, 77, "Ichimliklar", 3, itemsOf(3)}};
        screen->state()->setMessages({ai_screen::_msg("user", "Narxlar?")});
        // Looks for the visible card anew at each call. A layout change may replace the widget or
        // leave a hidden one of the same name, so no pointer is kept between steps.
        auto card = [&] {
            AiPriceCard* c = nullptr;
            for (AiPriceCard* p : w.root.findChildren<AiPriceCard*>("price-77"))
                if (p->isVisible()) c = p;
            return c;
        };
        QVERIFY(card());
        async::detach(card()->_confirm(), "confirm");
        QVERIFY(support::spinUntil([&] { return card() && card()->batchId() == QString("b9"); }));
        QCOMPARE(screen->state()->_appliedPrices, QSet<int64_t>{77});
        // Going from 1280 to 390 pixels wide takes the screen out of its wide layout. The wait
        // ends once a card is visible in the narrow one.
        w.root.resize(390, 800);
        QVERIFY(support::spinUntil([&] { return !screen->wideShown() && card(); }));
        QCOMPARE(card()->batchId(), std::optional<QString>("b9"));
        QVERIFY(support::visibleChild<DsTappable>(card(), "aiPriceUndo"));
    }

    // The demo's open draft of 25 goods at the end of the chat: applied, then taken back.
    void applyAndUndoInTheRunningApp() {
        // init has already started the blank shop, so that service is stopped before the demo one
        // starts.
        stopService(0);
        QVERIFY(startService(support::StubShop::Demo));
        // The shop's goods are read with the signed-in session's token.
        Session::init();
        QVERIFY(support::signInDemoOwner());
        support::ShellWindow w(1440, 900);
        async::detach(Shell::openSub(w.shell, SubScreen::Ai), "open ai");
        // The sale price of the shop's product of that name.
        auto priceOf = [](const QString& name) {
            // The search may return other goods as well, so the full name is compared. A name that
            // isn't found gives -1, which makes the price comparison fail with a telling number.
            for (const Product& p : support::await(Api::products(name)))
                if (p.name() == name) return p.sellPrice();
            return -1.0;
        };
        auto card = [&] {
            AiPriceCard* c = nullptr;
            for (AiPriceCard* p : w.root.findChildren<AiPriceCard*>("price-7000"))
                if (p->isVisible()) c = p;
            return c;
        };
        QVERIFY(support::spinUntil([&] { return card() != nullptr; }));
        QCOMPARE(card()->items().size(), 25);
        QCOMPARE(card()->pagerCaption(), QString("1–10 / 25"));
        support::visibleChild<DsTappable>(card(), "aiPriceNext")->tap();
        QCOMPARE(card()->shownNames().value(0), card()->items()[10].nom());
        // Copied by value, because the card that owns the list may be replaced between the steps
        // below.
        const AiPriceItem first = card()->items()[0];
        // Checks the starting point: the shop must still sell at the draft's old price, or the
        // later comparisons would prove nothing.
        QCOMPARE(priceOf(first.nom()), first.eski());
        support::visibleChild<DsTappable>(card(), "aiPriceConfirm")->tap();
        QVERIFY(support::spinUntil([&] { return card() && card()->batchId() && !card()->busy(); }));
        QCOMPARE(QString::fromStdString(stub->requestsTo("POST", "/ai/price/confirm")[0].body), QString("{\"draft_id\":7000}"));
        QCOMPARE(support::visibleChild<QLabel>(card(), "aiPriceState")->text(), pcTr("aiPriceDone"));
        // Applied: the shop sells at the new price; taken back: at the old one.
        QCOMPARE(priceOf(first.nom()), first.yangi());
        support::visibleChild<DsTappable>(card(), "aiPriceUndo")->tap();
        QVERIFY(support::spinUntil([&] { return card() && card()->undone(); }));
        QCOMPARE(QString::fromStdString(stub->requestsTo("POST", "/ai/price/undo")[0].body), QString("{\"batch_id\":\"b7000\"}"));
        QCOMPARE(support::visibleChild<QLabel>(card(), "aiPriceState")->text(), pcTr("aiPriceUndone"));
        // The price is read from the service again, so this shows that the undo reached the shop
        // and not just the card.
        QCOMPARE(priceOf(first.nom()), first.eski());
    }

    void permission_data() {
        QTest::addColumn<QStringList>("perms");  // "owner": none, the owner
        QTest::addColumn<bool>("may");
        QTest::newRow("owner") << QStringList{"owner"} << true;
        QTest::newRow("employee with price_edit") << QStringList{"price_edit"} << true;
        QTest::newRow("employee without") << QStringList{"pos", "intake"} << false;
    }
    void permission() {
        QFETCH(QStringList, perms);
        QFETCH(bool, may);
        // The owner is expressed by leaving the permission list unset. An employee gets exactly
        // the permissions in the row.
        if (perms != QStringList{"owner"}) session::perms = perms;
        stub->onJson("POST", "/ai/price/confirm", {{"ozgardi", 1}, {"batch_id", "b2"}});
        stub->onJson("POST", "/ai/price/cancel", {{"ok", true}});
        CardHost h(1, 1);
        // The confirm button is missing without the permission, while cancel is there for everyone
        // in the table.
        QCOMPARE(h.find("aiPriceConfirm") != nullptr, may);
        QVERIFY(h.find("aiPriceCancel"));
        // Without the permission the confirm ends before any request.
        async::detach(h.card->_confirm(), "confirm");
        // There is a request to wait for only in the permitted rows. _confirm was called directly
        // because the other row has no button to press, so the check inside it is tested too.
        if (may) QVERIFY(support::spinUntil([&] { return !posts("/ai/price/confirm").empty(); }));
        QCOMPARE(posts("/ai/price/confirm").size(), size_t(may ? 1 : 0));
        if (!may) {
            h.find<DsTappable>("aiPriceCancel")->tap();
            QVERIFY(support::spinUntil([&] { return h.closed == 1; }));
        }
        session::perms.reset();
    }
};

// Q_OBJECT is used in a .cpp file, so the moc output has to be included after the class.
QTEST_MAIN(TstAiPriceCard)
#include "tst_ai_price_card.moc"

// The sale screen's product search: when typing sends a search or a look-up,
// late answers, the offline note and failures, the clear button and the
// search again after data changed elsewhere, against the stand-in service.
#include "core/api.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/session.h"
#include "screens/kassa/sale_mode.h"
#include "ui/ds_controls.h"
#include "ui/ds_icons.h"
#include "ui/navigator.h"
#include "ui/toast.h"

#include "support/fixtures.h"
#include "support/notice_window.h"
#include "support/service_fixture.h"
#include "support/stub_service.h"
#include "support/wait.h"

#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Each test builds its own desk: a new sale screen mounted at 390 by 800, given 20 ms to settle
// before the test touches it.
struct SearchDesk : support::NoticeWindow {
    SaleMode* sale = new SaleMode;
    SearchDesk() {
        mount(sale, 390, 800);
        support::spinFor(20);
    }
    QStringList names() const {
        QStringList out;
        for (const Product& p : sale->results()) out << p.name();
        return out;
    }
};

} // namespace

// The tests type into the real search field and judge the screen from two sides: the requests the
// stub recorded, and the rows or widgets shown afterwards. Waits are either a condition polled
// with a limit or a fixed pause long enough to catch a request that should not have been sent.
class TstSaleSearch : public QObject, public support::ServiceFixture {
    Q_OBJECT

    std::mutex mu;
    int status = 200;
    std::map<std::string, int> delays;  // query -> ms

    // The name searches sent (the goods offered for an unknown code go without a query).
    std::vector<std::string> queries() const {
        std::vector<std::string> out;
        for (const auto& r : stub->requestsTo("GET", "/products")) {
            const auto at = r.target.find('?');
            if (at == std::string::npos) continue;
            // QUrlQuery does not read '+' as a blank, so it is swapped first: "q=+sut+" becomes "
            // sut ". A plus the user typed would arrive as %2B, which this leaves alone and the
            // full decoding below turns back into '+'.
            QString raw = QString::fromStdString(r.target.substr(at + 1)).replace('+', ' ');
            const QUrlQuery q(raw);
            if (q.hasQueryItem("q")) out.push_back(q.queryItemValue("q", QUrl::FullyDecoded).toStdString());
        }
        return out;
    }
    int lookups() const { return int(stub->requestsTo("GET", "/barcodes/lookup").size()); }

private slots:
    void init() {
        support::resetAll();
        QVERIFY(startHomeAndService());
        // One test object serves all the slots, so what an earlier test set here would carry over
        // without this reset.
        status = 200;
        delays.clear();
        stub->onJson("GET", "/dashboard", {{"today", {{"revenue", 0}}}});
        stub->onJson("GET", "/barcodes/lookup", {{"code", "123456"}});
        stub->on("GET", "/products", [this](const support::RecordedRequest& r) {
            // Without a '?' find gives npos, and npos + 1 wraps to 0: the whole path is parsed as
            // a query, no "q" is found and the text stays empty.
            const QUrlQuery q(QString::fromStdString(r.target.substr(r.target.find('?') + 1)).replace('+', ' '));
            const std::string text = q.queryItemValue("q", QUrl::FullyDecoded).toStdString();
            int delay = 0, st = 200;
            {
                // The lock is held only while the values are copied. Sleeping under it would make
                // one delayed answer hold up the others, and the late answer test needs "non" to
                // overtake "sut".
                std::lock_guard l(mu);
                if (delays.count(text)) delay = delays[text];
                st = status;
            }
            if (delay) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            if (st != 200) return support::StubReply::json({{"error", "server_error"}, {"message", "Server xatosi"}}, st);
            if (text == "qqq") return support::StubReply::json(Json::array());  // nothing matches
            // The name carries the query back, so a test can tell which search its rows came from:
            // "ab" gives "Non: ab". The second row has no id and is there to be dropped.
            return support::StubReply::json(Json::array({{{"id", 101}, {"name", "Non: " + text}, {"sell_price", 4000}},
                                                         {{"name", "no id"}}}));
        });
    }
    void cleanup() {
        // Loads still on their way finish before the next test resets the request core.
        stopService(300);
    }

    void typingSendsOnce_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("query");  // the name search sent; "" none
        QTest::addColumn<int>("lookups");
        QTest::newRow("one character: nothing") << "a" << "" << 0;
        QTest::newRow("two characters: a search") << "ab" << "ab" << 0;
        QTest::newRow("blanks do not count") << " a " << "" << 0;
        QTest::newRow("sent as typed") << " sut " << " sut " << 0;
        QTest::newRow("six digits: a look-up") << "123456" << "" << 1;
        QTest::newRow("five digits: a search") << "12345" << "12345" << 0;
    }
    void typingSendsOnce() {
        QFETCH(QString, typed);
        QFETCH(QString, query);
        QFETCH(int, lookups);
        SearchDesk d;
        // An old row is put in first; otherwise the check for empty results at the end would pass
        // on a screen that had done nothing.
        d.sale->state()->setResults_({Product(Json{{"id", 1}, {"name", "old"}})});
        // Typed key by key: only the last text of the burst goes out.
        for (int i = 1; i <= typed.size(); ++i) d.sale->searchField()->setText(typed.left(i));
        // Nothing may have gone out 120 ms after the last key, and everything due must be out
        // after 400 ms more, so the typing pause has to end between these two points.
        support::spinFor(120);
        QVERIFY(queries().empty());
        // QFETCH declared a local named lookups that hides the method, hence this->.
        QCOMPARE(this->lookups(), 0);
        support::spinFor(400);
        QCOMPARE(this->lookups(), lookups);
        if (query.isEmpty()) {
            QVERIFY(queries().empty());
        } else {
            QVERIFY(support::spinUntil([&] { return !d.sale->results().isEmpty() && d.names().first().startsWith("Non"); }));
            QCOMPARE(queries(), std::vector<std::string>{query.toStdString()});
            // Rows without an id are not shown.
            QCOMPARE(d.names(), QStringList{"Non: " + query});
        }
        if (typed.trimmed().size() < 2) QVERIFY(d.sale->results().isEmpty());
    }

    void enterLooksACodeUpAtOnce() {
        SearchDesk d;
        d.sale->searchField()->setText("4780000100013");
        QTest::keyClick(d.sale->searchField(), Qt::Key_Return);
        // The short limit is the point of the check: with a longer one it would also pass if the
        // code went out only after the typing pause.
        QVERIFY(support::spinUntil([&] { return lookups() == 1; }, 150));
        // Waits out the typing pause, which the same text also started, to show that Enter does
        // not lead to a second look-up.
        support::spinFor(400);
        QCOMPARE(lookups(), 1);
        QCOMPARE(d.sale->handledCodes(), QStringList{"4780000100013"});
        // Enter on a name does nothing by itself.
        d.sale->searchField()->setText("sut");
        QTest::keyClick(d.sale->searchField(), Qt::Key_Return);
        support::spinFor(400);
        QCOMPARE(lookups(), 1);
    }

    void lateAnswersAreDropped() {
        {
            std::lock_guard l(mu);
            delays["sut"] = 500;
        }
        SearchDesk d;
        d.sale->searchField()->setText("sut");
        // The first search must really be on its way before the text changes. Typed sooner, "non"
        // would replace "sut" within the pause and there would be no late answer to drop.
        QVERIFY(support::spinUntil([&] { return queries().size() == 1; }));
        d.sale->searchField()->setText("non");
        QVERIFY(support::spinUntil([&] { return d.names() == QStringList{"Non: non"}; }));
        // Longer than the 500 ms delay, so the answer for "sut" arrives while this waits and has
        // its chance to replace the rows.
        support::spinFor(700);
        QCOMPARE(d.names(), QStringList{"Non: non"});
    }

    void failures_data() {
        QTest::addColumn<bool>("offline");
        QTest::newRow("no connection: the note") << true;
        QTest::newRow("server error: the toast") << false;
    }
    void failures() {
        QFETCH(bool, offline);
        SearchDesk d;
        d.sale->state()->setResults_({Product(Json{{"id", 1}, {"name", "old"}})});
        // The two rows fail differently: one cannot reach a service at all, the other gets an
        // answer with status 500. Both must remove the old row, but only the first counts as
        // offline.
        if (offline) Api::setBaseEndpoint("http://127.0.0.1:1");
        else status = 500;
        d.sale->searchField()->setText("zz");
        QVERIFY(support::spinUntil([&] { return d.sale->results().isEmpty(); }, 3000));
        support::spinFor(300);
        QCOMPARE(d.sale->searchOffline(), offline);
        QCOMPARE(bool(d.root.findChild<QWidget*>("kassaOfflineNote")), offline);
        if (!offline) {
            QVERIFY(support::spinUntil([&] { return d.messenger.current(); }));
            QCOMPARE(d.messenger.current()->title(), i18n::t("error"));
        }
        // The next good search hides the note.
        Api::setBaseEndpoint(stub->base());
        status = 200;
        d.sale->searchField()->setText("non");
        QVERIFY(support::spinUntil([&] { return !d.sale->results().isEmpty(); }));
        QVERIFY(!d.sale->searchOffline());
        support::spinFor(20);
        // findChild also finds hidden widgets, so the note has to be gone from the tree, not just
        // hidden.
        QVERIFY(!d.root.findChild<QWidget*>("kassaOfflineNote"));
    }

    // A search that matches nothing says so; it does not show the empty cart and its scan button.
    void aSearchWithNoMatchSaysSo_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("title");
        QTest::newRow("uz") << "uz" << "«qqq» bo'yicha hech narsa topilmadi";
        QTest::newRow("ru") << "ru" << "По запросу «qqq» ничего не найдено";
        QTest::newRow("uz_cyrl keeps the typed text") << "uz_cyrl" << "«qqq» бўйича ҳеч нарса топилмади";
    }
    void aSearchWithNoMatchSaysSo() {
        QFETCH(QString, lang);
        QFETCH(QString, title);
        // Set before the desk is built, so the screen is created in this language.
        I18n::setLang(lang);
        SearchDesk d;
        // Proves the scan button is there at the start, which gives its absence after the search a
        // meaning.
        QVERIFY(d.root.findChild<QWidget*>("kassaEmptyScan"));
        d.sale->searchField()->setText("qqq");
        QVERIFY(support::spinUntil([&] { return d.root.findChild<QLabel*>("kassaNoMatchTitle"); }, 3000));
        QCOMPARE(d.root.findChild<QLabel*>("kassaNoMatchTitle")->text(), title);
        QVERIFY(!d.root.findChild<QWidget*>("kassaEmptyScan"));
        QVERIFY(!d.root.findChild<QWidget*>("kassaEmptyTitle"));
        // Typed away: the empty cart is back.
        d.sale->searchField()->clear();
        QVERIFY(support::spinUntil([&] { return d.root.findChild<QWidget*>("kassaEmptyScan"); }));
        QVERIFY(!d.root.findChild<QWidget*>("kassaNoMatch"));
        I18n::setLang("uz");
    }

    void clearingEmptiesFieldAndResults() {
        SearchDesk d;
        d.sale->searchField()->setText("non");
        QVERIFY(support::spinUntil([&] { return !d.sale->results().isEmpty(); }));
        d.sale->searchField()->clear();
        // Checked with no wait in between: clearing the field must empty the results within the
        // same call.
        QVERIFY(d.sale->results().isEmpty());
        support::spinFor(400);
        // The one search is the "non" typed above; clearing must not send another with empty text.
        QCOMPARE(int(queries().size()), 1);
    }

    // The close button at the field's end, as the cashier uses it: shown only while
    // there is text, drawn whole inside the field, and a click empties the field and
    // the results and leaves the cursor in the field for the next name.
    void clearButtonEmptiesAndRefocuses() {
        SearchDesk d;
        QLineEdit* field = d.sale->searchField();
        auto* clear = d.sale->findChild<DsTappable*>("searchClear");
        QVERIFY(clear);
        QVERIFY(!clear->isVisibleTo(d.sale));
        d.root.activateWindow();
        // A field reports focus only in an active window, so the focus check after the click
        // depends on this.
        QVERIFY(QTest::qWaitForWindowActive(&d.root));
        field->setFocus();
        QTest::keyClicks(field, "non");
        QVERIFY(support::spinUntil([&] { return !d.sale->results().isEmpty(); }));
        QVERIFY(clear->isVisibleTo(d.sale));
        auto* icon = clear->findChild<DsIcon*>();
        QVERIFY(icon);
        QCOMPARE(icon->iconSize(), 18.0);
        auto* box = d.sale->findChild<QWidget*>("kassaSearchBox");
        // The button's rectangle is moved into the box's own coordinates, since contains can only
        // compare the two in the same system.
        const QRect inBox(clear->mapTo(box, QPoint(0, 0)), clear->size());
        QVERIFY2(box->rect().contains(inBox), "the clear button is cut by the field");
        // Focus is taken away first, so that finding it in the field afterwards proves the click
        // put it there.
        field->clearFocus();
        QTest::mouseClick(clear, Qt::LeftButton);
        QCOMPARE(field->text(), QString());
        QVERIFY(d.sale->results().isEmpty());
        QVERIFY(field->hasFocus());
        QVERIFY(!clear->isVisibleTo(d.sale));
        support::spinFor(400);
        QCOMPARE(int(queries().size()), 1);
    }

    void dataChangeSearchesAgain_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("searches");
        QTest::newRow("one character: no") << "a" << 0;
        QTest::newRow("two characters: again") << "ab" << 2;
    }
    void dataChangeSearchesAgain() {
        QFETCH(QString, typed);
        QFETCH(int, searches);
        SearchDesk d;
        d.sale->searchField()->setText(typed);
        // The typed search has to go out before the data changes, or both could end in a single
        // request. For "ab" that makes one search from typing and one from the change, 2 in all;
        // "a" is too short for either.
        support::spinFor(400);
        Session::bumpData();
        support::spinFor(400);
        QCOMPARE(int(queries().size()), searches);
    }
};

QTEST_MAIN(TstSaleSearch)
#include "tst_sale_search.moc"

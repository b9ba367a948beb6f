// The transfer card and its receiving: the mapping picker's search on the
// manual clock, the received quantities per unit, the accept request and its
// questions, what each side sees by status, scans, late loads, and the whole
// receiving of an incoming transfer against the stand-in service.
#include "core/api.h"
#include "core/async.h"
#include "core/format.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/units.h"
#include "screens/transfers/transfer_detail.h"
#include "screens/transfers/transfer_util.h"
#include "screens/transfers/transfers_screen.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/navigator.h"
#include "ui/toast.h"

#include "support/held_route.h"
#include "support/notice_window.h"
#include "support/service_fixture.h"
#include "support/toast_log.h"
#include "support/wait.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest>

using support::RecordedRequest;
using support::StubReply;
using transfer_detail::MapChoice;
using transfer_detail::MappingPicker;
using transfer_detail::ReasonSheet;
using transfer_detail::TransferDetailPage;
using transfer_detail::TransferDetailState;

namespace {

// Keys in extra are written last, so they add to the basic fields or replace them.
Json cardLine(int64_t id, const char* name, const char* unit, double sent, double price, Json extra = Json::object()) {
    Json l = {{"id", id}, {"name", name}, {"unit", unit}, {"qty_sent", sent}, {"sell_price", price}};
    for (auto it = extra.begin(); it != extra.end(); ++it) l[it.key()] = it.value();
    return l;
}

Json cardDetail(const char* status = "pending", const char* side = "receiver", bool canAccept = true, Json items = Json(),
                Json extraTransfer = Json::object(), Json extraViewer = Json::object()) {
    // Null stands for the default lines; an empty array passed by a caller stays empty.
    if (items.is_null())
        items = Json::array({
            cardLine(41, "Non Toshkent", "dona", 5, 4000,
                     {{"barcode", "004780012340017"},
                      {"suggestion", {{"mode", "existing"},
                                      {"product", {{"id", 907}, {"name", "Non"}, {"unit", "dona"}, {"stock", 12}}},
                                      {"warnings", Json::array({{{"code", "in_stocktake"}, {"name", "Non"}},
                                                                {{"code", "unit_differs"}}})}}}}),
            cardLine(42, "Guruch Lazer", "kg", 2.5, 18000, {{"barcodes", Json::array({"2000000000420", "ABC-12"})}}),
            cardLine(43, "Shakar", "kg", 1.5, 13500, {{"suggestion", {{"mode", "new"}, {"new_plan", {{"code_generated", true}}}}}}),
        });
    Json tr = {{"id", 77}, {"status", status}, {"from_name", "Baraka Yunusobod"}, {"to_name", "Baraka do'koni"},
               {"created_at", "2026-12-17T09:12:00+05:00"}, {"total_sell", 80000}};
    for (auto it = extraTransfer.begin(); it != extraTransfer.end(); ++it) tr[it.key()] = it.value();
    Json viewer = {{"side", side}, {"can_accept", canAccept}, {"can_create", true}};
    for (auto it = extraViewer.begin(); it != extraViewer.end(); ++it) viewer[it.key()] = it.value();
    return {{"transfer", tr}, {"viewer", viewer}, {"items", items}};
}

// Needs a loaded card, because the detail is dereferenced unchecked. An unknown id gives a default
// item rather than a failure.
TransferItem trLineOf(const TransferDetailState& st, int64_t id) {
    for (const TransferItem& l : st.detail()->items())
        if (l.id() == id) return l;
    return TransferItem();
}

// The card alone in a window, its callbacks counted.
struct CardHost : support::NoticeWindow {
    TransferDetailPage* page;
    // Raised by the page's two callbacks, so a test can tell how often the card asked to be closed
    // and how often it reported a change.
    int closes = 0, changes = 0;
    // Building the page is enough to start the load, as lateLoads shows with a page it never
    // mounts. The GET route must therefore be registered before a CardHost is made.
    explicit CardHost(int64_t id = 77, int width = 1280)
        : page(new TransferDetailPage(id, [this] { ++closes; }, [this] { ++changes; })) {
        mount(page, width, 900);
    }
    TransferDetailState* st() const { return page->state(); }
    bool loaded() const { return st()->detail().has_value(); }
    template <class T>
    T* find(const QString& name) const { return page->findChild<T*>(name); }
    // Visibility is judged relative to the page, so a label hidden inside it is left out whether
    // or not the window itself is on screen.
    QStringList texts(const QString& name) const {
        QStringList out;
        for (auto* t : page->findChildren<DsElidedText*>(name))
            if (t->isVisibleTo(page)) out << t->text();
        return out;
    }
};

} // namespace

// Most tests go the same way: register the routes, mount a CardHost, spin until the detail has
// landed, then drive TransferDetailState directly or through the widgets. The result is read from
// the state, the widgets, the toasts, the callback counters and the requests the stub recorded.
// Tests about delays switch to the manual clock, where time moves by advance and a poll call is
// needed for anything to happen.
class TstTransfersCard : public QObject, public support::ServiceFixture {
    Q_OBJECT

    QWidget* dialog(support::NoticeWindow& w) {
        // Matches the confirm route by name, so an open picker or reason sheet is not taken for a
        // question. The null result doubles as the "not yet" of the spinUntil calls.
        Route* top = w.root.top();
        return top && top->name() == QLatin1String("confirm") ? top->panel() : nullptr;
    }

private slots:
    void init() {
        support::resetAll();
        QVERIFY(startHomeAndService());
    }
    void cleanup() {
        // Several tests put the clock in manual mode; left that way, delays in the next test would
        // never run out.
        clock_::reset();
        stopService(50);
    }

    // ---- the picker ----------------------------------------------------------------------------

    void pickerSearch_data() {
        // A search needs at least two characters after trimming. That is why "  n  " sends nothing
        // and the burst ending in "non " asks for "non".
        QTest::addColumn<QStringList>("typed");  // each a full text of the field, in order
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("lastQ");
        QTest::newRow("one character") << QStringList{"n"} << 0 << "";
        QTest::newRow("one letter between spaces") << QStringList{"  n  "} << 0 << "";
        QTest::newRow("two characters") << QStringList{"no"} << 1 << "no";
        QTest::newRow("a burst sends once") << QStringList{"n", "no", "non", "non "} << 1 << "non";
        // Falling back to one character must also cancel the search that "non" had scheduled.
        QTest::newRow("back to one clears") << QStringList{"non", "n"} << 0 << "";
        // The ampersand must be escaped, or the service would read "1" as another parameter.
        QTest::newRow("words are query-encoded") << QStringList{"oq non&1"} << 1 << "oq non&1";
    }
    // Each text is followed by 100 ms and a poll, and the last 200 ms complete 300 ms since the
    // final change. In the burst row 400 ms have gone by since the first key when the list is
    // still expected to be empty, so each change must restart the delay.
    void pickerSearch() {
        QFETCH(QStringList, typed);
        QFETCH(int, requests);
        QFETCH(QString, lastQ);
        clock_::setManual(1000, 1000);
        stub->onJson("GET", "/inventory/transfers/77/candidates", Json::array({{{"id", 907}, {"name", "Non"}}}));
        MappingPicker picker(77, TransferItem(Json{{"id", 41}, {"name", "Non Toshkent"}}), true);
        for (const QString& text : typed) {
            picker.state()->changed(text);
            clock_::advance(100);
            picker.state()->pollDebounce();
        }
        QVERIFY(stub->requestsTo("GET", "/inventory/transfers/77/candidates").empty());
        clock_::advance(200);
        picker.state()->pollDebounce();
        if (requests == 0) {
            // There is no answer to wait for, so a short spin gives an unwanted request the chance
            // to show up.
            support::spinFor(50);
            QVERIFY(!picker.state()->results());
        } else {
            QVERIFY(support::spinUntil([&] { return picker.state()->results().has_value(); }));
        }
        const auto got = stub->requestsTo("GET", "/inventory/transfers/77/candidates");
        QCOMPARE(int(got.size()), requests);
        if (requests) {
            // The recorded target is just a path and a query; the made-up host turns it into a
            // full address that QUrl can take apart.
            const QUrlQuery q(QUrl("http://x" + QString::fromStdString(got.back().target)));
            QCOMPARE(q.queryItemValue("item_id"), QStringLiteral("41"));
            // Form encoding: blanks as "+", everything else escaped.
            QCOMPARE(QUrl::fromPercentEncoding(q.queryItemValue("q", QUrl::PrettyDecoded).replace('+', ' ').toUtf8()), lastQ);
        }
    }

    // Shrinking the text while a search runs: the rows go at once and the late answer is not shown.
    void pickerLateAnswerDropped() {
        // With the manual clock the search goes out exactly at the poll after 300 ms, and the held
        // route then keeps its answer back until release is set.
        clock_::setManual(1000, 1000);
        const support::Release release =
            support::holdRoute(*stub, "GET", "/inventory/transfers/77/candidates", Json::array({{{"id", 907}, {"name", "Non"}}}));
        MappingPicker picker(77, TransferItem(Json{{"id", 41}}), true);
        picker.state()->changed("non");
        clock_::advance(300);
        picker.state()->pollDebounce();
        // The text may shrink only once the request has reached the service; earlier, this would
        // test a cancelled delay instead of a late answer.
        QVERIFY(support::spinUntil([&] { return !stub->requestsTo("GET", "/inventory/transfers/77/candidates").empty(); }));
        picker.state()->changed("n");
        QVERIFY(!picker.state()->results());
        *release = true;
        support::spinFor(150);
        // The answer belongs to "non" while the field now says "n", so it must not bring the rows
        // back.
        QVERIFY(!picker.state()->results());
    }

    // An empty list, a failure and a body that is not a list all end as zero rows with the empty
    // text. Just the failure adds a toast, and for not_found that is the app's own wording, not
    // the service's "x".
    void pickerAnswers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("canCreate");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("emptyText");
        QTest::addColumn<QString>("toast");
        QTest::newRow("empty list") << 200 << "[]" << true << 0 << true << "";
        QTest::newRow("failed") << 404 << R"({"error":"not_found","message":"x"})" << true << 0 << true << i18n::t("trNotFound");
        QTest::newRow("not a list") << 200 << R"({"id":1})" << false << 0 << true << "";
        QTest::newRow("two rows, no new") << 200
            << R"([{"id":1,"name":"Uzuk","proba":"585","weight_g":3,"size":"17"},{"id":2,"name":"Kurtka","size":"M","stock":4}])"
            << false << 2 << false << "";
    }
    void pickerAnswers() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(bool, canCreate);
        QFETCH(int, rows);
        QFETCH(bool, emptyText);
        QFETCH(QString, toast);
        stub->on("GET", "/inventory/transfers/77/candidates", [status, body](const RecordedRequest&) {
            return StubReply::text(body.toStdString(), status, "application/json");
        });
        support::NoticeWindow w;
        auto* picker = new MappingPicker(77, TransferItem(Json{{"id", 41}}), canCreate);
        w.mount(picker, 600, 700);
        // Without the right to create products the "new" button is not built at all.
        QCOMPARE(bool(picker->findChild<DsButton*>("trPickNew")), canCreate);
        // Before the first search there is no result, which is not the same as an empty one, so
        // the empty text must not be there yet.
        QVERIFY(!picker->findChild<QWidget*>("trPickEmpty"));
        picker->takeCode("4780012340017");  // a scanned code replaces the text and searches
        QCOMPARE(picker->field()->text(), QStringLiteral("4780012340017"));
        // The clock is real here, so the limit has to cover the typing delay as well as the
        // request. A failed search also sets a result, an empty one, or this wait would never end.
        QVERIFY(support::spinUntil([&] { return picker->state()->results().has_value(); }, 3000));
        QCOMPARE(int(picker->state()->results()->size()), rows);
        QCOMPARE(bool(picker->findChild<QWidget*>("trPickEmpty")), emptyText);
        QCOMPARE(w.toastText(), toast);
        if (rows == 2) {
            auto titles = picker->findChildren<DsElidedText*>("trCandTitle");
            QCOMPARE(titles.size(), 2);
            // The title joins the name with those attributes the product has: the first row has
            // proba, weight and a numbered size, the second just a size with its translated label.
            // The stock of 4 is not part of it.
            QCOMPARE(titles[0]->text(), QStringLiteral("Uzuk · 585 · 3 g · №17"));
            QCOMPARE(titles[1]->text(), QStringLiteral("Kurtka · ") + i18n::t("sizeShort") + QStringLiteral(" M"));
        }
    }

    // Choices come back as the picker closes: "new" bare, an existing one with its product; a
    // product in a stocktake only tells why and keeps the picker open.
    void pickerChoices() {
        // The two candidates differ in in_stocktake, so one tap must be refused and the other
        // taken in the same open picker.
        stub->onJson("GET", "/inventory/transfers/77/candidates",
                     Json::array({{{"id", 907}, {"name", "Non"}, {"stock", 12}}, {{"id", 908}, {"name", "Non 2"}, {"in_stocktake", true}}}));
        support::NoticeWindow w;
        auto* host = new QWidget;
        w.mount(host, 800, 800);
        // The outer optional is empty while the picker is open. Once it closes, the inner one
        // holds the choice, or is empty if the user left without choosing.
        std::optional<std::optional<MapChoice>> got;
        auto open = [&] {
            got.reset();
            // The lambda takes its pointers as parameters, not captures: parameters are copied
            // into the coroutine's frame, while captures would die with the temporary lambda at
            // its first suspension. Both host and got are locals of the test and outlive the
            // picker.
            async::detach([](QWidget* ctx, std::optional<std::optional<MapChoice>>* out) -> QCoro::Task<void> {
                QCoro::Task<std::optional<MapChoice>> t =
                    transfer_detail::showMappingPicker(ctx, 77, TransferItem(Json{{"id", 41}, {"name", "Non"}}), true);
                *out = co_await std::move(t);
            }(host, &got), "picker");
        };
        // Looked up afresh on each call, because every opening builds a new picker. It is null
        // until the route's panel holds one.
        auto picker = [&]() -> MappingPicker* {
            return w.root.top()->panel() ? w.root.top()->panel()->findChild<MappingPicker*>() : nullptr;
        };
        open();
        QVERIFY(support::spinUntil([&] { return picker() != nullptr; }));
        picker()->findChild<DsButton*>("trPickNew")->tap();
        QVERIFY(support::spinUntil([&] { return got.has_value(); }));
        QVERIFY(*got && (*got)->mode == "new" && !(*got)->product && !(*got)->isExisting());
        open();
        QVERIFY(support::spinUntil([&] { return picker() != nullptr; }));
        picker()->takeCode("non");
        QVERIFY(support::spinUntil([&] { return picker()->findChild<DsCard*>("trCand-908") != nullptr; }));
        picker()->findChild<DsCard*>("trCand-908")->tap();
        QCOMPARE(w.toastTitle(), i18n::t("trW_in_stocktake"));
        // Still no result, which shows that the refused tap left the picker open.
        QVERIFY(!got.has_value());
        picker()->findChild<DsCard*>("trCand-907")->tap();
        QVERIFY(support::spinUntil([&] { return got.has_value(); }));
        QVERIFY(*got && (*got)->isExisting());
        QCOMPARE((*got)->product->id(), int64_t(907));
        // Closed without a choice: none.
        open();
        QVERIFY(support::spinUntil([&] { return picker() != nullptr; }));
        // Popping the route from outside must also finish the awaiting task, or its caller would
        // hang.
        w.root.pop();
        QVERIFY(support::spinUntil([&] { return got.has_value(); }));
        QVERIFY(!*got);
    }

    // ---- quantities ----------------------------------------------------------------------------

    void quantities_data() {
        // Pieces are cut down to whole numbers, weights are rounded to three decimals, and both
        // are held between 0 and the quantity sent. Text that is not a number counts as 0.
        QTest::addColumn<int64_t>("line");     // 41: dona of 5, 42: kg of 2.5
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("q");         // what counts
        QTest::addColumn<QString>("blurred");  // the text after the field loses focus
        QTest::addColumn<QString>("plus");     // the text after + from the typed text
        QTest::addColumn<QString>("minus");
        // The step starts from the typed number, not from what counts: 7 minus 1 is 6, which is
        // then held at 5. Starting from the counted 5 would give 4.
        QTest::newRow("dona above the sent") << int64_t(41) << "7" << 5.0 << "5" << "5" << "5";
        QTest::newRow("dona 2.7 counts as 2") << int64_t(41) << "2.7" << 2.0 << "2" << "3" << "1";
        QTest::newRow("dona empty") << int64_t(41) << "" << 0.0 << "0" << "1" << "0";
        QTest::newRow("dona not a number") << int64_t(41) << "..," << 0.0 << "0" << "1" << "0";
        // The step is 1 for weights too, so 2 plus 1 gives 3 and is held at the 2.5 sent.
        QTest::newRow("kg 2 plus stops at 2.5") << int64_t(42) << "2" << 2.0 << "2" << "2.5" << "1";
        QTest::newRow("kg 0.4 minus to 0") << int64_t(42) << "0.4" << 0.4 << "0.4" << "1.4" << "0";
        // A comma is read as the decimal point, and the tidied text comes back with a point and no
        // trailing zero.
        QTest::newRow("kg comma") << int64_t(42) << "2,50" << 2.5 << "2.5" << "2.5" << "1.5";
        QTest::newRow("kg three decimals") << int64_t(42) << "1.2345" << 1.235 << "1.235" << "2.235" << "0.235";
    }
    // The typed text is set again before each of plus, minus and blur, so each starts from the
    // same state and the steps do not add up.
    void quantities() {
        QFETCH(int64_t, line);
        QFETCH(QString, typed);
        QFETCH(double, q);
        QFETCH(QString, blurred);
        QFETCH(QString, plus);
        QFETCH(QString, minus);
        stub->onJson("GET", "/inventory/transfers/77", cardDetail());
        CardHost w;
        QVERIFY(support::spinUntil([&] { return w.loaded(); }));
        TransferDetailState* st = w.st();
        const TransferItem item = trLineOf(*st, line);
        for (const QString& step : {QStringLiteral("plus"), QStringLiteral("minus"), QStringLiteral("blur")}) {
            st->setRecvText(line, typed);
            QCOMPARE(st->qOf(item), q);
            if (step == "plus") {
                st->stepRecv(item, +1);
                QCOMPARE(*st->recvText(line), plus);
            } else if (step == "minus") {
                st->stepRecv(item, -1);
                QCOMPARE(*st->recvText(line), minus);
            } else {
                st->blurRecv(item);
                QCOMPARE(*st->recvText(line), blurred);
            }
        }
        // The field shows the state's text, and its step keys follow the bounds.
        st->setRecvText(line, typed);
        st->blurRecv(item);
        // The widget is looked up after the last change and must show the tidied text, not what
        // was typed.
        QLineEdit* field = w.page->recvField(line);
        QVERIFY(field);
        QCOMPARE(field->text(), blurred);
        auto* card = w.find<DsCard>(QStringLiteral("trLine-%1").arg(line));
        QCOMPARE(card->findChild<DsTappable*>("trMinus")->hasTap(), st->qOf(item) > 0);
        QCOMPARE(card->findChild<DsTappable*>("trPlus")->hasTap(), st->qOf(item) < item.qtySent());
    }

    // A line less than 1e-9 below what was sent is not short.
    void shortBoundary() {
        Json items = Json::array({cardLine(51, "Yog'", "kg", 1.0000000005, 10000), cardLine(52, "Un", "kg", 1.001, 10000)});
        stub->onJson("GET", "/inventory/transfers/77", cardDetail("pending", "receiver", true, items));
        CardHost w;
        QVERIFY(support::spinUntil([&] { return w.loaded(); }));
        w.st()->setRecvText(51, "1");
        w.st()->setRecvText(52, "1");
        QCOMPARE(w.st()->shortCount(), 1);
        QCOMPARE(w.find<DsCard>("trLine-51")->findChild<DsBadge*>("trShortBadge"), nullptr);
        QVERIFY(w.find<DsCard>("trLine-52")->findChild<DsBadge*>("trShortBadge"));
        // The bar's count must agree with the badges: one short line, not two.
        QCOMPARE(w.texts("trBarShort"), QStringList{i18n::t("trShortN", {{"n", "1"}})});
    }

    // ---- accepting -----------------------------------------------------------------------------

    void acceptBody() {
        // Covers the three shapes a line can take in the request: an existing product with its id,
        // a skipped line, and a new product.
        stub->onJson("GET", "/inventory/transfers/77", cardDetail());
        stub->onJson("POST", "/inventory/transfers/77/accept", cardDetail("accepted"));
        CardHost w;
        QVERIFY(support::spinUntil([&] { return w.loaded(); }));
        w.st()->setRecvText(41, "3");
        w.st()->setRecvText(42, "0");
        // 43 stays at its full 1.5 and its suggested "new".
        QCOMPARE(QString::fromStdString(w.st()->acceptLines().dump()),
                 QStringLiteral(R"([{"item_id":41,"qty_received":3.0,"target":{"mode":"existing","product_id":907}},)"
                                R"({"item_id":42,"qty_received":0.0},)"
                                R"({"item_id":43,"qty_received":1.5,"target":{"mode":"new"}}])"));
        async::detach(w.st()->accept(w.page), "accept");
        QVERIFY(support::spinUntil([&] { return dialog(w) != nullptr; }));
        QCOMPARE(dialog(w)->findChild<QLabel*>("dialogMessage")->text(), i18n::t("trAcceptShortAsk", {{"n", "2"}}));
        dialog(w)->findChild<QAbstractButton*>("dialogOk")->click();
        QVERIFY(support::spinUntil([&] { return w.changes == 1; }));
        const auto posts = stub->requestsTo("POST", "/inventory/transfers/77/accept");
        QCOMPARE(int(posts.size()), 1);
        // acceptLines is asked again after the reply, so the accepted card must still hold the
        // quantities and targets that were sent.
        QCOMPARE(QString::fromStdString(posts[0].body),
                 "{\"items\":" + QString::fromStdString(w.st()->acceptLines().dump()) + "}");
        QCOMPARE(w.toastTitle(), i18n::t("trAccepted"));
        QVERIFY(!w.st()->receiving());
        // The state changes before the widgets are rebuilt, hence the wait for the bar to go.
        QVERIFY(support::spinUntil([&] { return !w.find<QWidget>("trBottomBar"); }));
        QVERIFY(!w.st()->busy());
    }

    // Checks which question comes first. When every line is 0 the danger question replaces the one
    // about short lines, and when a line to be received needs a new product without the right to
    // create one, the accept is refused with no question or request.
    void acceptQuestions_data() {
        QTest::addColumn<QStringList>("texts");  // for lines 41, 42, 43
        QTest::addColumn<bool>("canCreate");
        QTest::addColumn<QString>("asked");      // "zero", "short", "none", "refused"
        QTest::addColumn<bool>("yes");
        QTest::addColumn<int>("posts");
        QTest::addColumn<int>("shortN");
        QTest::newRow("all full: no question") << QStringList{"5", "2.5", "1.5"} << true << "none" << true << 1 << 0;
        QTest::newRow("one short, declined") << QStringList{"5", "2", "1.5"} << true << "short" << false << 0 << 1;
        // The empty text of the third line counts as 0, so this is still the all-zero case.
        QTest::newRow("all zero: danger question") << QStringList{"0", "0", ""} << true << "zero" << true << 1 << 3;
        QTest::newRow("all zero, declined") << QStringList{"0", "0", "0"} << true << "zero" << false << 0 << 3;
        QTest::newRow("no right and a new target") << QStringList{"5", "2.5", "1.5"} << false << "refused" << true << 0 << 0;
        // Lines at 0 have no target, so the missing right does not matter here and the accept goes
        // on to ask about the 2 short lines.
        QTest::newRow("no right, the new lines at 0") << QStringList{"5", "0", "0"} << false << "short" << true << 1 << 2;
    }
    void acceptQuestions() {
        QFETCH(QStringList, texts);
        QFETCH(bool, canCreate);
        QFETCH(QString, asked);
        QFETCH(bool, yes);
        QFETCH(int, posts);
        QFETCH(int, shortN);
        stub->onJson("GET", "/inventory/transfers/77",
                     cardDetail("pending", "receiver", true, Json(), Json::object(), {{"can_create", canCreate}}));
        stub->onJson("POST", "/inventory/transfers/77/accept", cardDetail("accepted"));
        CardHost w;
        QVERIFY(support::spinUntil([&] { return w.loaded(); }));
        const int64_t ids[] = {41, 42, 43};
        for (int i = 0; i < 3; ++i) w.st()->setRecvText(ids[i], texts[i]);
        // A declined or refused accept sends nothing that could be waited for, so the end of the
        // task itself is the signal. It also proves that accept returns on every path.
        bool done = false;
        async::detach([](TransferDetailState* st, QWidget* ctx, bool* d) -> QCoro::Task<void> {
            QCoro::Task<void> t = st->accept(ctx);
            co_await std::move(t);
            *d = true;
        }(w.st(), w.page, &done), "accept");
        if (asked == "zero" || asked == "short") {
            QVERIFY(support::spinUntil([&] { return dialog(w) != nullptr; }));
            QCOMPARE(dialog(w)->findChild<QLabel*>("dialogMessage")->text(),
                     asked == "zero" ? i18n::t("trAcceptZeroAsk") : i18n::t("trAcceptShortAsk", {{"n", QString::number(shortN)}}));
            // The danger styling belongs to the all-zero question alone.
            QCOMPARE(dialog(w)->findChild<QAbstractButton*>("dialogOk")->property("danger").toBool(), asked == "zero");
            dialog(w)->findChild<QAbstractButton*>(yes ? "dialogOk" : "dialogCancel")->click();
        }
        QVERIFY(support::spinUntil([&] { return done; }));
        QCOMPARE(int(stub->requestsTo("POST", "/inventory/transfers/77/accept").size()), posts);
        if (asked == "refused") QCOMPARE(w.toastTitle(), i18n::t("trNeedProductAdd"));
        // The change callback must fire once for an accept that went through and not at all for
        // one that was declined or refused.
        QCOMPARE(w.changes, posts);
        QCOMPARE(w.st()->receiving(), posts == 0);
    }

    // A failed accept tells and keeps what was typed; the buttons come back.
    void acceptFailureKeepsTyping() {
        stub->onJson("GET", "/inventory/transfers/77", cardDetail());
        stub->onJson("POST", "/inventory/transfers/77/accept", {{"error", "server_error"}, {"message", "Xato yuz berdi"}}, 500);
        CardHost w;
        QVERIFY(support::spinUntil([&] { return w.loaded(); }));
        // 5 is the full quantity sent, so no question is asked. With a short line the await below
        // would hang on a dialog nobody answers.
        w.st()->setRecvText(41, "5");
        support::await(w.st()->accept(w.page));
        QCOMPARE(w.toastTitle(), i18n::t("trAcceptFailed"));
        QCOMPARE(w.toastText(), QStringLiteral("Xato yuz berdi"));
        QCOMPARE(*w.st()->recvText(41), QStringLiteral("5"));
        // The card stays in its receiving state and is not busy, so the user can press accept
        // again without typing anything anew.
        QVERIFY(w.st()->receiving());
        QVERIFY(!w.st()->busy());
        QCOMPARE(w.changes, 0);
        QCOMPARE(w.closes, 0);
    }

    // ---- loading -------------------------------------------------------------------------------

    // A reload puts every line back to what was sent and to the suggested target.
    void reloadResets() {
        stub->onJson("GET", "/inventory/transfers/77", cardDetail());
        CardHost w;
        QVERIFY(support::spinUntil([&] { return w.loaded(); }));
        // After a load the received text starts at the quantity sent, so a complete delivery needs
        // no typing.
        QCOMPARE(*w.st()->recvText(42), QStringLiteral("2.5"));
        w.st()->setRecvText(42, "1");
        // Replaces the suggested existing product with "new", so the reload has a choice to undo.
        w.st()->setChoice(41, MapChoice::fresh());
        support::await(w.st()->load());
        QCOMPARE(*w.st()->recvText(42), QStringLiteral("2.5"));
        QVERIFY(w.st()->choiceOf(41).isExisting());
        // The field must follow the state; otherwise the user would see 1 while 2.5 is sent.
        QCOMPARE(w.page->recvField(42)->text(), QStringLiteral("2.5"));
    }

    // Only the latest load lands; a failed one tells and closes; nothing lands after the card closed.
    void lateLoads() {
        // The held answer says rejected and the later one accepted, so the status tells which of
        // the two loads won.
        const support::Release first = support::holdRoute(*stub, "GET", "/inventory/transfers/77", cardDetail("rejected"));
        auto w = std::make_unique<CardHost>();
        // The first request must have reached the held route before the route is replaced below;
        // otherwise both loads could get the second answer.
        QVERIFY(support::spinUntil([&] { return !stub->requestsTo("GET", "/inventory/transfers/77").empty(); }));
        QVERIFY(w->find<QWidget>("trDetailLoading"));
        stub->onJson("GET", "/inventory/transfers/77", cardDetail("accepted"));
        async::detach(w->st()->load(), "reload");
        QVERIFY(support::spinUntil([&] { return w->loaded(); }));
        *first = true;
        support::spinFor(150);
        // The older answer came in last and must still lose.
        QCOMPARE(w->st()->detail()->transfer().status(), QStringLiteral("accepted"));
        // A failure: the toast, then the close.
        stub->onJson("GET", "/inventory/transfers/77", {{"error", "not_found"}, {"message", "x"}}, 404);
        // Await returns after the failure has been handled, so the toast and the close can be
        // checked at once.
        support::await(w->st()->load());
        QCOMPARE(w->closes, 1);
        QCOMPARE(w->toastText(), i18n::t("trNotFound"));
        // Closed while loading: the answer is dropped.
        const support::Release late = support::holdRoute(*stub, "GET", "/inventory/transfers/78", cardDetail());
        // The page is never mounted, so the test owns it and can delete it in the middle of its
        // load. Its close callback fails the test if it is ever called.
        auto* gone = new TransferDetailPage(78, [] { QFAIL("closed after the card went"); }, [] {});
        QPointer<TransferDetailState> st = gone->state();
        QVERIFY(support::spinUntil([&] { return !stub->requestsTo("GET", "/inventory/transfers/78").empty(); }));
        delete gone;
        *late = true;
        support::spinFor(150);
        // The guarded pointer is null, so the request still under way did not keep the state alive
        // after the page went.
        QVERIFY(!st);
    }

    // ---- what each side sees -------------------------------------------------------------------

    void sidesAndStatus_data() {
        // Every row names what shows, and the rest of the list must be missing, so an element that
        // turns up in the wrong state is caught without being named in that row.
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("side");
        QTest::addColumn<bool>("canAccept");
        QTest::addColumn<bool>("canCancel");
        // A null cost and a missing one differ: the viewer with null gets a cost line of 0, and
        // with no key at all there is no cost line. The receiver who is receiving gets none with
        // null either.
        QTest::addColumn<QString>("cost");     // JSON value of total_cost, "-" for none
        QTest::addColumn<QStringList>("shown"); // object names that show
        QTest::addColumn<QStringList>("hidden");
        const QStringList all{"trBottomBar", "trNeedIntake", "trSwitchHint", "trCancelBtn", "trTotCost", "trTotGot", "trTotGotDone"};
        // Returns the names from all that the row does not expect.
        auto rest = [&](const QStringList& shown) {
            QStringList h = all;
            for (const QString& s : shown) h.removeAll(s);
            return h;
        };
        QStringList s;
        // trTotGot belongs to a running receiving; its counterpart after the decision is
        // trTotGotDone, so no row shows both.
        s = {"trBottomBar", "trTotGot"};
        QTest::newRow("receiver, pending: receiving, no cost") << "pending" << "receiver" << true << false << "null" << s << rest(s);
        s = {"trNeedIntake", "trTotCost"};
        QTest::newRow("receiver without the right") << "pending" << "receiver" << false << false << "1000" << s << rest(s);
        s = {"trSwitchHint", "trCancelBtn", "trTotCost"};
        QTest::newRow("viewer, pending, may cancel") << "pending" << "viewer" << false << true << "null" << s << rest(s);
        s = {"trCancelBtn"};
        QTest::newRow("sender, pending") << "pending" << "sender" << false << true << "-" << s << rest(s);
        s = {"trTotGotDone", "trTotCost"};
        QTest::newRow("receiver, accepted") << "accepted" << "receiver" << true << false << "1000" << s << rest(s);
        s = {};
        QTest::newRow("viewer, rejected") << "rejected" << "viewer" << false << false << "-" << s << rest(s);
    }
    void sidesAndStatus() {
        QFETCH(QString, status);
        QFETCH(QString, side);
        QFETCH(bool, canAccept);
        QFETCH(bool, canCancel);
        QFETCH(QString, cost);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, hidden);
        // Sent in every row whatever its status. The pending rows therefore carry received totals
        // and a decision note as well, and the card must go by the status, not by which fields are
        // present.
        Json tr = {{"received_sell", 60000}, {"received_cost", 700}, {"shortage_lines", 1}, {"decided_at", "2026-12-17T10:00:00+05:00"},
                   {"decision_note", "Kerak emas"}};
        // "null" becomes a JSON null, while "-" leaves the key out.
        if (cost != "-") tr["total_cost"] = Json::parse(cost.toStdString());
        stub->onJson("GET", "/inventory/transfers/77",
                     cardDetail(status.toUtf8().constData(), side.toUtf8().constData(), canAccept, Json(), tr, {{"can_cancel", canCancel}}));
        CardHost w;
        QVERIFY(support::spinUntil([&] { return w.loaded(); }));
        for (const QString& n : shown) QVERIFY2(w.find<QWidget>(n) && w.find<QWidget>(n)->isVisibleTo(w.page), qPrintable(n));
        // A hidden element must not exist at all; being invisible is not enough.
        for (const QString& n : hidden) QVERIFY2(!w.find<QWidget>(n), qPrintable(n));
        if (canCancel) QVERIFY(w.find<DsButton>("trCancelBtn")->tapEnabled());
        QCOMPARE(w.find<DsBadge>("trDetailBadge")->text(),
                 transfer_util::transferStatusText(TransferRow(Json{{"status", status.toStdString()}})));
        if (shown.contains("trTotCost"))
            QCOMPARE(w.texts("trTotCost"),
                     QStringList{i18n::t("trTotCost", {{"sum", i18n::fmt(status == "accepted" ? 700 : cost == "null" ? 0 : 1000)}})});
        if (status == "accepted") {
            // The shortage is what was sent minus what was received, at selling price: 80000 -
            // 60000 = 20000.
            QCOMPARE(w.texts("trTotShort"), QStringList{i18n::t("trTotShort", {{"n", "1"}, {"sum", i18n::fmt(20000)}})});
            QCOMPARE(w.texts("trRouteDecided").size(), 1);
        }
        if (status == "rejected") QCOMPARE(w.texts("trRouteReason"), QStringList{i18n::t("trReasonLabel") + ": Kerak emas"});
        // The payload names no sender, so the line falls back to the word for the owner.
        QCOMPARE(w.texts("trRouteSent"),
                 QStringList{i18n::t("trSentBy", {{"name", i18n::t("staffOwner")}}) + " · " + format::fmtDateTime("2026-12-17T09:12:00+05:00")});
    }

    // The warnings of a suggestion that hold only for the suggested product, and the new plan's lines.
    void warningsByChoice() {
        stub->onJson("GET", "/inventory/transfers/77", cardDetail());
        CardHost w;
        QVERIFY(support::spinUntil([&] { return w.loaded(); }));
        auto warns = [&](int64_t id) {
            QStringList out;
            for (auto* t : w.find<DsCard>(QStringLiteral("trLine-%1").arg(id))->findChildren<DsElidedText*>("trWarn")) out << t->text();
            return out;
        };
        // The suggestion names the product for the stocktake warning but gives no name for the
        // unit one, so the latter's placeholders are filled with nothing.
        const QString stocktake = i18n::t("trW_in_stocktake", {{"name", "Non"}, {"count", ""}});
        const QString unit = i18n::t("trW_unit_differs", {{"name", ""}, {"count", ""}});
        QCOMPARE(warns(41), (QStringList{stocktake, unit}));
        // Another product is chosen, so the stocktake of product 907 no longer matters. The
        // difference in units stays, whatever the target.
        w.st()->setChoice(41, MapChoice::existing(TransferBrief(Json{{"id", 1}, {"name", "Boshqa"}})));
        QCOMPARE(warns(41), QStringList{unit});
        w.st()->setChoice(41, MapChoice::fresh());
        QCOMPARE(warns(41), QStringList{unit});
        // Choosing 907 by hand counts as the suggestion again: the match goes by the product's id,
        // not by how it was chosen.
        w.st()->setChoice(41, MapChoice::existing(TransferBrief(Json{{"id", 907}, {"name", "Non"}})));
        QCOMPARE(warns(41), (QStringList{stocktake, unit}));
        // This note comes from the new_plan of the suggestion, not from its list of warnings.
        QCOMPARE(warns(43), QStringList{i18n::t("trPlanCodeGen")});
        // At 0 the line is skipped: no target rows at all.
        w.st()->setRecvText(43, "0");
        // A line at 0 shows that it is skipped in place of its target box, in step with
        // acceptLines, which sends no target for it.
        QVERIFY(w.find<DsCard>("trLine-43")->findChild<QWidget*>("trMapSkip"));
        QVERIFY(!w.find<DsCard>("trLine-43")->findChild<QWidget*>("trMapBox"));
        QVERIFY(warns(43).isEmpty());
    }

    // ---- scans ---------------------------------------------------------------------------------

    void scans_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("line");  // 0: none
        QTest::newRow("barcode with its leading zeros dropped") << "4780012340017" << 41;
        QTest::newRow("only in the barcodes list") << "2000000000420" << 42;
        QTest::newRow("normalised") << "abc 12" << 42;
        QTest::newRow("not in the transfer") << "4600000000000" << 0;
    }
    void scans() {
        QFETCH(QString, code);
        QFETCH(int, line);
        clock_::setManual(1000, 1000);
        stub->onJson("GET", "/inventory/transfers/77", cardDetail());
        CardHost w;
        QVERIFY(support::spinUntil([&] { return w.loaded(); }));
        // Collects the vibrations of the first scan. The hook is global and refers to this local
        // list, so it is taken off straight after the scan, before the function can return.
        QList<Haptic> haptics;
        Toast::haptic = [&](Haptic h) { haptics << h; };
        w.st()->onScan(code);
        Toast::haptic = nullptr;
        if (!line) {
            QCOMPARE(w.toastTitle(), i18n::t("trNotInTransfer"));
            // The toast repeats the scanned code, so the user can see which label was not found.
            QCOMPARE(w.toastText(), code);
            QVERIFY(!w.st()->highlight());
            // A strong vibration for an unknown code and a medium one for a hit let the user tell
            // them apart without looking.
            QCOMPARE(haptics.first(), Haptic::HeavyImpact);
            return;
        }
        QCOMPARE(w.st()->highlight(), std::optional<int64_t>(line));
        QVERIFY(haptics.contains(Haptic::MediumImpact));
        QVERIFY(w.find<DsCard>(QStringLiteral("trLine-%1").arg(line))->property("highlighted").toBool());
        // A second scan a second later keeps its line lit a full 1500 ms after it.
        clock_::advance(1000);
        // On the manual clock the first scan is at 0 and this one at 1000, so the light must last
        // until 2500. At 2499 it is still on, and at 2500 the poll puts it out. If the first
        // scan's deadline of 1500 were kept, the poll at 2499 would already have cleared it.
        w.st()->onScan("2000000000420");
        clock_::advance(1499);
        w.st()->pollHighlight();
        QCOMPARE(w.st()->highlight(), std::optional<int64_t>(42));
        clock_::advance(1);
        w.st()->pollHighlight();
        QVERIFY(!w.st()->highlight());
        QVERIFY(!w.find<DsCard>("trLine-42")->property("highlighted").toBool());
        QCOMPARE(*w.st()->recvText(42), QStringLiteral("2.5"));  // a scan never changes a quantity
    }

    // ---- decisions -----------------------------------------------------------------------------

    // A failed accept, reject or cancel: what the user reads, and what follows.
    void actErr_data() {
        // The same six failures are run for each of the three actions, and one more for accept
        // alone. The columns tell what the user reads and whether the card reloads, closes or
        // reports a change, and whether the reason sheet goes away.
        QTest::addColumn<QString>("action");   // accept, reject, cancel
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("reload");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<int>("changes");
        QTest::addColumn<bool>("sheetCloses");
        const QString np = R"({"error":"transfer_not_pending","message":"Allaqachon hal qilingan"})";
        const QString nf = R"({"error":"not_found","message":"x"})";
        for (const char* a : {"accept", "reject", "cancel"}) {
            const QString act = QString::fromLatin1(a);
            // The general title of the action, used when the failure has no wording of its own.
            const QString failed = i18n::t(act == "accept" ? "trAcceptFailed" : act == "reject" ? "trRejectFailed" : "trCancelFailed");
            // Someone else has decided already, so the service's text becomes the title, the card
            // reloads to show the real status, and a change is reported even though this request
            // failed.
            QTest::addRow("%s: not pending", a) << act << 409 << np << "Allaqachon hal qilingan" << "" << true << false << 1 << true;
            // The transfer is gone, so the card closes instead of reloading.
            QTest::addRow("%s: not found", a) << act << 404 << nf << failed << i18n::t("trNotFound") << false << true << 1 << true;
            // The names of the products being counted are joined into the second line, so the user
            // knows which ones hold it up.
            QTest::addRow("%s: in stocktake", a) << act << 409
                << R"({"error":"in_stocktake","message":"Inventarizatsiya","items":[{"name":"Non"},{"name":"Un"}]})"
                << "Inventarizatsiya" << "Non, Un" << false << false << 0 << false;
            QTest::addRow("%s: product_add", a) << act << 403
                << R"({"error":"no_permission","message":"x","permission":"product_add"})"
                << i18n::t("trNeedProductAdd") << "" << false << false << 0 << false;
            // Missing product_add leaves the card as it was, while any other missing right reloads
            // it, since what the viewer may do has evidently changed.
            QTest::addRow("%s: other right", a) << act << 403 << R"({"error":"no_permission","message":"x","permission":"transfers"})"
                << i18n::t("noPermission") << "" << true << false << 0 << false;
            QTest::addRow("%s: anything else", a) << act << 500 << R"({"error":"boom","message":"Xato yuz berdi"})"
                << failed << "Xato yuz berdi" << false << false << 0 << false;
        }
        QTest::newRow("accept: mapping invalid") << "accept" << 409 << R"({"error":"mapping_invalid","message":"Tovar mos emas","name":"Non"})"
            << "Tovar mos emas" << "Non" << false << false << 0 << false;
    }
    void actErr() {
        QFETCH(QString, action);
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(bool, reload);
        QFETCH(bool, closes);
        QFETCH(int, changes);
        QFETCH(bool, sheetCloses);
        // can_cancel is on, so a single card serves all three actions.
        stub->onJson("GET", "/inventory/transfers/77", cardDetail("pending", "receiver", true, Json(), Json::object(), {{"can_cancel", true}}));
        // One pattern answers all three requests with the row's failure.
        stub->on("POST", "^/inventory/transfers/77/(accept|reject|cancel)$", [body, status](const RecordedRequest&) {
            return StubReply::text(body.toStdString(), status, "application/json");
        });
        CardHost w;
        // Attached before the action, so that a toast is recorded even if it has left the screen
        // by the time of the checks.
        support::ToastLog log(&w.root);
        QVERIFY(support::spinUntil([&] { return w.loaded(); }));
        // 4 of the 5 sent makes the line short, so the accept below is sure to ask its question.
        // It is also the text that must survive a failure without a reload.
        w.st()->setRecvText(41, "4");
        const int loadsBefore = int(stub->requestsTo("GET", "/inventory/transfers/77").size());
        if (action == "accept") {
            async::detach(w.st()->accept(w.page), "accept");
            QVERIFY(support::spinUntil([&] { return dialog(w) != nullptr; }));
            dialog(w)->findChild<QAbstractButton*>("dialogOk")->click();
        } else {
            async::detach(w.page->openReason(action == "reject"), "reason");
            ReasonSheet* sheet = nullptr;
            QVERIFY(support::spinUntil([&] {
                sheet = w.root.top()->panel() ? w.root.top()->panel()->findChild<ReasonSheet*>() : nullptr;
                return sheet != nullptr;
            }));
            QTest::keyClicks(sheet->field(), "Kerak emas");
            sheet->button()->tap();
        }
        // Both waits are needed: the toast shows that the failure was handled, and the end of busy
        // that the action has finished.
        QVERIFY(support::spinUntil([&] { return !log.shown.isEmpty(); }));
        QVERIFY(support::spinUntil([&] { return !w.st()->busy(); }));
        QCOMPARE(log.shown.last().title, title);
        QCOMPARE(log.shown.last().subtitle, subtitle);
        // Waits for the expected reload first, then spins a little longer, so that a second or an
        // unwanted load is counted too.
        if (reload) QVERIFY(support::spinUntil([&] { return int(stub->requestsTo("GET", "/inventory/transfers/77").size()) == loadsBefore + 1; }));
        support::spinFor(100);
        QCOMPARE(int(stub->requestsTo("GET", "/inventory/transfers/77").size()), loadsBefore + (reload ? 1 : 0));
        QCOMPARE(w.changes, changes);
        QCOMPARE(w.closes, closes ? 1 : 0);
        if (action != "accept") {
            const bool sheetOpen = w.root.top()->panel() && w.root.top()->panel()->findChild<ReasonSheet*>();
            // For an accept there is no reason sheet, so this column is checked for reject and
            // cancel alone.
            QCOMPARE(!sheetOpen, sheetCloses);
            // A failure that keeps the sheet keeps the reason typed.
            if (sheetOpen) QCOMPARE(w.root.top()->panel()->findChild<ReasonSheet*>()->field()->toPlainText(), QStringLiteral("Kerak emas"));
        }
        // Typed quantities survive unless the card reloaded.
        if (!reload && !closes) QCOMPARE(*w.st()->recvText(41), QStringLiteral("4"));
    }

    // The reason sheet: a reject needs a reason, a cancel sends {} without one; 200 characters at
    // most; no closing while the request is on its way; success closes the sheet and the card.
    void reasonSheet_data() {
        // The reason is trimmed before anything else, so blanks alone are no reason: a reject then
        // stops with a toast, and a cancel goes out with an empty object.
        QTest::addColumn<bool>("reject");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("body");  // "-": nothing sent
        QTest::newRow("reject without a reason") << true << "   " << "-";
        QTest::newRow("reject with one") << true << "  Yaroqsiz  " << R"({"reason":"Yaroqsiz"})";
        QTest::newRow("cancel blank") << false << "  " << "{}";
        QTest::newRow("cancel with one") << false << "Adashib" << R"({"reason":"Adashib"})";
    }
    void reasonSheet() {
        QFETCH(bool, reject);
        QFETCH(QString, typed);
        QFETCH(QString, body);
        const std::string path = reject ? "/inventory/transfers/77/reject" : "/inventory/transfers/77/cancel";
        stub->onJson("GET", "/inventory/transfers/77", cardDetail("pending", "receiver", true, Json(), Json::object(), {{"can_cancel", true}}));
        // The held answer keeps the request under way for as long as the busy checks need.
        const support::Release release = support::holdRoute(*stub, "POST", path, Json::object());
        CardHost w;
        QVERIFY(support::spinUntil([&] { return w.loaded(); }));
        if (reject) w.find<DsButton>("trRejectBtn")->tap();
        else w.find<DsButton>("trCancelBtn")->tap();
        ReasonSheet* sheet = nullptr;
        QVERIFY(support::spinUntil([&] {
            sheet = w.root.top()->panel() ? w.root.top()->panel()->findChild<ReasonSheet*>() : nullptr;
            return sheet != nullptr;
        }));
        QCOMPARE(sheet->button()->label(), i18n::t(reject ? "trReject" : "trCancel"));
        sheet->field()->setPlainText(QString(250, QLatin1Char('a')));
        // Set from code, not by keys, so the limit must also hold for text that arrives in one
        // piece: 250 characters become 200.
        QCOMPARE(sheet->field()->toPlainText().size(), 200);
        sheet->field()->setPlainText(typed);
        sheet->button()->tap();
        // Nothing is sent in this case. The held route is released all the same before the early
        // return, so nothing is left waiting when the service stops.
        if (body == "-") {
            QCOMPARE(w.toastTitle(), i18n::t("trReasonRequired"));
            support::spinFor(50);
            QVERIFY(stub->requestsTo("POST", path).empty());
            *release = true;
            return;
        }
        QVERIFY(support::spinUntil([&] { return !stub->requestsTo("POST", path).empty(); }));
        // While the answer is out, the field is locked and maybePop is refused, so the sheet
        // cannot go away before the outcome is known.
        QVERIFY(sheet->busy());
        QVERIFY(!sheet->field()->isEnabled());
        QVERIFY(!w.root.maybePop());
        QVERIFY(w.root.top()->panel()->findChild<ReasonSheet*>());
        *release = true;
        // The card's close is the last effect waited for; the reported change and the closed sheet
        // are checked after it.
        QVERIFY(support::spinUntil([&] { return w.closes == 1; }));
        QCOMPARE(QString::fromStdString(stub->requestsTo("POST", path)[0].body), body);
        QCOMPARE(w.changes, 1);
        // With the sheet gone the top route may have no panel at all, so that is tested before
        // looking inside.
        QVERIFY(!w.root.top()->panel() || !w.root.top()->panel()->findChild<ReasonSheet*>());
    }

    // ---- end to end ----------------------------------------------------------------------------

    // Receiving the demo's incoming transfer: quantities changed, a candidate picked, the short
    // question answered; the raw accept body and the read-only card after it.
    void receiveIncoming() {
        // init has already started the service with its usual data, so it is stopped and started
        // again with the demo shop, whose transfer 1284 this test receives.
        stopService();
        QVERIFY(startHomeAndService(support::StubShop::Demo));
        QVERIFY(signInDemoShop());
        support::NoticeWindow w;
        auto* screen = new TransfersScreen(1284);
        w.mount(screen, 1280, 900);
        QVERIFY(support::spinUntil([&] { return screen->card() && screen->card()->state()->detail(); }, 5000));
        TransferDetailPage* card = screen->card();
        QLineEdit* bread = card->recvField(41);
        QVERIFY(bread);
        // The field comes filled with the quantity sent; selecting it makes the typed 18 replace
        // that text instead of adding to it.
        bread->setFocus();
        bread->selectAll();
        QTest::keyClicks(bread, "18");
        // Read right after the keys, with the focus still in the field, so typing must reach the
        // state without waiting for the blur.
        QCOMPARE(card->state()->recvText(41), std::optional<QString>("18"));
        auto* rice = card->findChild<DsCard*>("trLine-42");
        // One step of 1 down to 11.5 leaves the rice short as well, which makes 2 short lines
        // together with the bread.
        rice->findChild<DsTappable*>("trMinus")->tap();
        QCOMPARE(*card->state()->recvText(42), QStringLiteral("11.5"));
        // The rice goes to another product than the suggested one (which is being counted).
        rice->findChild<DsButton*>("trMapChange")->tap();
        Route* sheet = nullptr;
        // The wait also stores the route, so the picker below is taken from the panel that passed
        // the check.
        QVERIFY(support::spinUntil([&] { sheet = w.root.top(); return sheet && sheet->panel() && sheet->panel()->findChild<MappingPicker*>(); }));
        auto* picker = sheet->panel()->findChild<MappingPicker*>();
        QTest::keyClicks(picker->field(), "Shakar");
        QVERIFY(support::spinUntil([&] { return picker->state()->results() && !picker->state()->results()->isEmpty(); }, 3000));
        const auto gets = stub->requestsTo("GET", "/inventory/transfers/1284/candidates");
        // Six keys are typed and one request goes out, because the picker waits for a pause. The
        // clock is real in this test.
        QCOMPARE(int(gets.size()), 1);
        QVERIFY(QString::fromStdString(gets[0].target).contains("item_id=42&q=Shakar"));
        // Taken from the answer rather than written down, and used again for the tap and for the
        // expected body.
        const int64_t sugarId = picker->state()->results()->first().id();
        picker->findChild<DsCard*>(QStringLiteral("trCand-%1").arg(sugarId))->tap();
        // The choice reaches the card after the picker has closed, so it has to be waited for.
        QVERIFY(support::spinUntil([&] {
            const MapChoice c = card->state()->choiceOf(42);
            return c.isExisting() && c.product->id() == sugarId;
        }));
        QCOMPARE(card->state()->choiceOf(42).product->id(), sugarId);
        card->findChild<DsButton*>("trAcceptBtn")->tap();
        QVERIFY(support::spinUntil([&] { return dialog(w) != nullptr; }));
        QCOMPARE(dialog(w)->findChild<QLabel*>("dialogMessage")->text(), i18n::t("trAcceptShortAsk", {{"n", "2"}}));
        dialog(w)->findChild<QAbstractButton*>("dialogOk")->click();
        QVERIFY(support::spinUntil([&] { return !stub->requestsTo("POST", "/inventory/transfers/1284/accept").empty(); }));
        const auto posts = stub->requestsTo("POST", "/inventory/transfers/1284/accept");
        QCOMPARE(QString::fromStdString(posts[0].body),
                 QStringLiteral(R"({"items":[{"item_id":41,"qty_received":18.0,"target":{"mode":"existing","product_id":101}},)"
                                R"({"item_id":42,"qty_received":11.5,"target":{"mode":"existing","product_id":%1}},)"
                                R"({"item_id":43,"qty_received":1.0,"target":{"mode":"new"}},)"
                                R"({"item_id":44,"qty_received":1.0,"target":{"mode":"new"}}]})").arg(sugarId));
        QVERIFY(support::spinUntil([&] { return !card->state()->receiving() && !card->findChild<QWidget*>("trBottomBar"); }));
        QCOMPARE(card->findChild<DsBadge*>("trDetailBadge")->text(), i18n::t("trStAccepted"));
        // After the accept there are no input fields left; the received quantities are shown as
        // plain text in trLineGot.
        QVERIFY(!card->recvField(41));
        QStringList got;
        for (auto* t : card->findChildren<DsElidedText*>("trLineGot")) got << t->text();
        QCOMPARE(got.size(), 4);
        QCOMPARE(got[0], units::qtyWithUnit(18, "dona"));
        // The bread was received short, and its badge must stay on the read-only card.
        QVERIFY(card->findChild<DsCard*>("trLine-41")->findChild<DsBadge*>("trShortBadge"));
        QVERIFY(card->findChild<QWidget*>("trTotGotDone"));
    }
};

QTEST_MAIN(TstTransfersCard)
#include "tst_transfers_card.moc"

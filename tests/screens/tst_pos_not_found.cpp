// The desk's unknown-code dialog: the rows on offer (codeless goods first,
// the filter on names in any case and on barcodes as stored, five at most,
// the pick back on the first row at every change), each button's result, the
// attach outcomes (taken, refused, offline, refused by the cart's stock) and a
// second tap while an attach is on its way.
#include "screens/pos/pos_not_found.h"

#include "core/async.h"
#include "core/i18n.h"
#include "core/json.h"
#include "screens/pos/pos_controller.h"
#include "screens/pos/pos_views.h"
#include "ui/navigator.h"
#include "ui/toast.h"

#include "support/notice_window.h"
#include "support/service_fixture.h"
#include "support/toast_log.h"
#include "support/wait.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// The requests of a method whose path matches the pattern.
std::vector<support::RecordedRequest> pnfSent(const support::StubService& stub, const char* method, const char* pattern) {
    // The requests come back in the order the stub lists them, so a test can take the first by
    // index or check the count.
    std::vector<support::RecordedRequest> out;
    const QRegularExpression re(QString::fromLatin1(pattern));
    // The method must be equal, while the pattern is searched for anywhere in the path. Callers
    // therefore anchor it with ^ and $, otherwise a longer path that merely contains it would
    // count too.
    for (const auto& r : stub.requests())
        if (r.method == method && re.match(QString::fromStdString(r.path)).hasMatch()) out.push_back(r);
    return out;
}

// Twelve goods; Somsa, Pishloq and Olma have no code (absent, empty, null).
Json pnfShelf() {
    // A code of "-" leaves the key out.
    auto p = [](int64_t id, const char* name, const Json& code, double price, double stock = 40) {
        Json j = {{"id", id}, {"name", name}, {"sell_price", price}, {"stock", stock}, {"unit", "dona"}};
        // An empty string and null are stored as given, so the shelf holds three different ways of
        // having no code: key absent, "" and null.
        if (code != Json("-")) j["barcode"] = code;
        return j;
    };
    // The order is part of the expectations: rows keep shelf order within the codeless group and
    // within the coded one. Seven of the codes contain 47800123400, more than the five rows
    // allowed, so the limit can be seen to cut.
    return Json::array({
        p(101, "Non", "4780000100013", 4000),
        p(102, "Somsa", "-", 6000),
        p(103, "Sut 1 l", "4780012340017", 12500),
        p(104, "Qatiq", "4780012340024", 9000),
        p(105, "Pishloq", "", 4999.5),
        p(106, "Shakar 1 kg", "4780012340031", 14000),
        p(107, "Tuxum", "4780012340048", 1800),
        p(108, "Kungaboqar yog'i", "AB-77", 24000),
        p(109, "Olma", nullptr, 16000, 0),
        p(110, "Sut kakao", "4780012340055", 11000),
        p(111, "Choy", "4780012340062", 25000),
        p(112, "Guruch", "4780012340079", 18000),
    });
}

// Reduces products to their names in row order, so that one QCOMPARE checks both which rows are
// offered and how they are sorted.
QStringList pnfNames(const QList<Product>& rows) {
    QStringList out;
    for (const Product& p : rows) out << p.name();
    return out;
}

// What an opened dialog has come to. The flag is separate from the result because a dialog closed
// without a choice also finishes, with an empty optional; result alone could not tell that from a
// dialog still open.
struct PnfRun {
    bool done = false;
    std::optional<PosNotFoundAction> result;
};

// Code and run are taken by value, so the coroutine frame holds its own copies: the run outlives a
// test body that returns early. The result is written before done, so whoever waits for done can
// read the result at once.
QCoro::Task<void> pnfOpen(QWidget* context, PosController* ctl, QString code, std::shared_ptr<PnfRun> run) {
    QCoro::Task<std::optional<PosNotFoundAction>> t = pos_not_found::showPosNotFound(context, ctl, code);
    run->result = co_await std::move(t);
    run->done = true;
}

// No product on the shelf has this code, which is the situation the dialog is opened for.
const QString kPnfCode = QStringLiteral("4600000000017");

} // namespace

// Qt Test runs init() and cleanup() around every data row, so each row starts with its own stub
// service, window, controller and empty cart. The tests act through widgets found by object name
// or directly through PosNotFoundState, and learn how the dialog ended from the shared run.
class TstPosNotFound : public QObject, public support::ServiceFixture {
    Q_OBJECT
    std::unique_ptr<support::NoticeWindow> win;
    // Points at a member of win and owns nothing, so it is valid only while win lives.
    Navigator* root = nullptr;
    QPointer<QWidget> page;
    std::unique_ptr<support::ToastLog> toasts;
    std::unique_ptr<PosController> ctl;
    std::shared_ptr<PnfRun> run;

    // Looks the dialog up afresh on each call and skips hidden ones. Null means no dialog is on
    // screen, which is how open() knows when to stop waiting.
    PosNotFound* view() const {
        for (auto* v : root->findChildren<PosNotFound*>())
            if (v->isVisible()) return v;
        return nullptr;
    }
    PosNotFoundState* state() const { return view() ? view()->state() : nullptr; }
    // Starts the dialog without waiting for its answer, since that comes only after the test has
    // acted on it. A fresh run per call keeps an earlier result from being read as this one's.
    // Returns false if the dialog doesn't appear in time.
    bool open() {
        run = std::make_shared<PnfRun>();
        async::detach(pnfOpen(page, ctl.get(), kPnfCode, run), "test not found");
        return support::spinUntil([this] { return view() != nullptr; });
    }
    // The kit view of that name as built now (a rebuilt one waits for its deletion, hidden).
    template <class T>
    T* shown(const QString& name) const {
        // Views added to a shown layout show on the next turn of the loop.
        QApplication::processEvents();
        // Visibility is judged relative to root, so replaced views that are hidden but not yet
        // deleted are passed over. Null is a valid answer that tests use to prove a view is
        // absent.
        for (T* w : root->findChildren<T*>(name))
            if (w->isVisibleTo(root)) return w;
        return nullptr;
    }
    // The click goes to the button's inner tapper, the widget that takes the mouse. QVERIFY2
    // leaves only this helper when the button is missing: the test is marked failed, but its body
    // goes on.
    void tapButton(const QString& name) {
        auto* b = shown<PosButton>(name);
        QVERIFY2(b, qPrintable(name));
        QTest::mouseClick(b->tapper(), Qt::LeftButton, {}, b->tapper()->rect().center());
    }
    QStringList toastLines() const {
        QStringList out;
        // Joined as tone|title|subtitle, so an expected text may stop after the title and be
        // matched as a prefix.
        for (const auto& t : toasts->shown) out << t.tone + "|" + t.title + "|" + t.subtitle;
        return out;
    }
    double inCart(int64_t id) const { return ctl->qtyOf(id); }

private slots:
    void init() {
        beginCase();
        QVERIFY(startService());
        // The replies are set before the controller exists, because its load() asks for the
        // products.
        stub->onJson("GET", "/products", pnfShelf());
        stub->onJson("GET", "/shifts/current", {{"shift", nullptr}});
        win = std::make_unique<support::NoticeWindow>();
        root = &win->root;
        page = new QWidget;
        root->setFirst(page);
        win->attachKeys();
        toasts = std::make_unique<support::ToastLog>(root);
        root->resize(1280, 800);
        root->show();
        ctl = std::make_unique<PosController>();
        support::await(ctl->load());
        QCOMPARE(ctl->products().size(), 12);
        // The shift request is waited for separately, as load() being done doesn't show that it
        // has arrived. If it came in after the clearing below, the tests that expect no requests
        // at all would fail.
        QVERIFY(support::spinUntil([this] { return !stub->requestsTo("GET", "/shifts/current").empty(); }));
        support::spinFor(20);
        stub->clearRequests();
    }
    // Goes from the users to what they use: the controller and the toast log are dropped before
    // the window they worked with, and the service stops last. root is cleared because win.reset()
    // has destroyed its target.
    void cleanup() {
        run.reset();
        ctl.reset();
        toasts.reset();
        win.reset();
        root = nullptr;
        stopService(20);
        endCase();
    }

    void rows_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("empty: the three codeless first, then the first two with a code")
            << "" << QStringList{"Somsa", "Pishloq", "Olma", "Non", "Sut 1 l"};
        QTest::newRow("name in any case") << "SUT" << QStringList{"Sut 1 l", "Sut kakao"};
        QTest::newRow("blanks around are trimmed") << "  sut  " << QStringList{"Sut 1 l", "Sut kakao"};
        // Choy and Guruch match as well, but come sixth and seventh and are cut off.
        QTest::newRow("a code's part, five of seven")
            << "47800123400" << QStringList{"Sut 1 l", "Qatiq", "Shakar 1 kg", "Tuxum", "Sut kakao"};
        // Seven names contain an "o". The three codeless ones take the first places, Non and
        // Kungaboqar yog'i fill the remaining two, and Sut kakao and Choy drop out.
        QTest::newRow("codeless first within a filter too")
            << "o" << QStringList{"Somsa", "Pishloq", "Olma", "Non", "Kungaboqar yog'i"};
        // The filter is lower-cased, the stored code is not.
        QTest::newRow("a code is matched as stored") << "AB-77" << QStringList{};
        QTest::newRow("nothing matches") << "pepsi" << QStringList{};
    }
    void rows() {
        QFETCH(QString, filter);
        QFETCH(QStringList, rows);
        // The row rule is checked first as a plain function over the catalogue, then again through
        // the typed filter, so a failure shows which of the two is at fault.
        QCOMPARE(pnfNames(PosNotFoundState::rowsFor(ctl->products(), filter)), rows);
        // Through the dialog: the third row chosen, then the filter typed.
        QVERIFY(open());
        PosNotFoundState* st = state();
        // Starting from index 2 makes the reset visible: had row 0 stayed chosen, the later check
        // for 0 would pass even if typing left the pick alone.
        st->pick(2);
        QCOMPARE(st->chosen()->name(), QStringLiteral("Olma"));
        // Typed a key at a time, with one more taken back (so that an empty filter changes too).
        QTest::keyClicks(view()->filterField(), filter + "#");
        QTest::keyClick(view()->filterField(), Qt::Key_Backspace);
        QCOMPARE(st->picked(), 0);
        QCOMPARE(pnfNames(st->list()), rows);
        // The index is 0 even when no row is left, so chosen() being empty is what tells that
        // there is nothing to attach.
        QCOMPARE(st->chosen().has_value(), !rows.isEmpty());
        if (!rows.isEmpty()) {
            QCOMPARE(st->chosen()->name(), rows.first());
            QVERIFY(shown<PosTap>("posNotFoundRow-0"));
            QVERIFY(shown<PosTap>("posNotFoundRow-0")->property("selected").toBool());
        }
        // The first index past the end must have no visible row. With two matches that is
        // posNotFoundRow-2, which did exist while the unfiltered list showed five.
        QCOMPARE(shown<PosTap>(QStringLiteral("posNotFoundRow-%1").arg(rows.size())), nullptr);
        QCOMPARE(shown<PosLabel>("posNotFoundNone") != nullptr, rows.isEmpty());
        // With no row, the attach button does nothing.
        if (rows.isEmpty()) {
            tapButton("posNotFoundAttach");
            // Gives a wrongly sent request time to reach the stub before its absence is checked.
            support::spinFor(50);
            QVERIFY(pnfSent(*stub, "POST", "^/products/\\d+/barcodes$").empty());
            QVERIFY(!run->done);
        }
        // Popping the dialog ends it without a choice: the coroutine finishes and the result stays
        // empty.
        root->pop();
        QVERIFY(support::spinUntil([this] { return run->done; }));
        QVERIFY(!run->result);
    }

    void rowsAsShown() {
        QVERIFY(open());
        QCOMPARE(shown<PosLabel>("posNotFoundCode")->text(), kPnfCode);
        // One string per row, note and price together. It looks the rows up on every call and
        // expects all five to be there, which holds for the empty filter.
        auto notes = [this] {
            QStringList out;
            for (int i = 0; i < 5; ++i) {
                auto* row = shown<PosTap>(QStringLiteral("posNotFoundRow-%1").arg(i));
                out << row->findChild<PosLabel*>("posNotFoundRowNote")->text() + " " +
                           row->findChild<PosLabel*>("posNotFoundRowPrice")->text();
            }
            return out;
        };
        // The thousands separator is taken from the formatter itself: the character after the 1 in
        // the grouped 1000. The expected prices then follow whatever separator the app uses.
        const QString g = i18n::group(1000).mid(1, 1);
        const QString free = i18n::tx("kodsiz — biriktirish mumkin", "без кода — можно привязать");
        const QString held = i18n::tx("Bu kod boshqa mahsulotga biriktirilgan", "Код уже есть у товара");
        // Pishloq's 4 999.5 shows rounded.
        QCOMPARE(notes(), (QStringList{free + " 6" + g + "000", free + " 5" + g + "000", free + " 16" + g + "000",
                                       held + " 4" + g + "000", held + " 12" + g + "500"}));
        // A tap chooses the row; the others let go of it.
        QTest::mouseClick(shown<PosTap>("posNotFoundRow-3"), Qt::LeftButton);
        QCOMPARE(state()->picked(), 3);
        QVERIFY(shown<PosTap>("posNotFoundRow-3")->property("selected").toBool());
        QVERIFY(!shown<PosTap>("posNotFoundRow-0")->property("selected").toBool());
        root->pop();
        QVERIFY(support::spinUntil([this] { return run->done; }));
    }

    void buttons_data() {
        QTest::addColumn<QString>("how");
        // The enum travels as an int so that -1 can stand for a dialog that ends with no value.
        QTest::addColumn<int>("result");  // -1: none
        QTest::newRow("new product: intake") << "posNotFoundIntake" << int(PosNotFoundAction::Intake);
        QTest::newRow("scan again") << "posNotFoundRescan" << int(PosNotFoundAction::Rescan);
        QTest::newRow("the head's close") << "close" << -1;
        QTest::newRow("outside the dialog") << "scrim" << -1;
    }
    void buttons() {
        QFETCH(QString, how);
        QFETCH(int, result);
        QVERIFY(open());
        if (how == "close") {
            auto* head = shown<PosDialogHead>("posNotFoundHead");
            QTest::mouseClick(head->closeButton()->tapper(), Qt::LeftButton);
        } else if (how == "scrim") {
            // Closing from outside is played by popping the navigator directly, with no mouse
            // click.
            root->pop();
        } else {
            tapButton(how);
        }
        QVERIFY(support::spinUntil([this] { return run->done; }));
        QCOMPARE(run->result.has_value(), result >= 0);
        if (result >= 0) QCOMPARE(int(*run->result), result);
        // Nothing else happens: no request, no line, no notice.
        support::spinFor(30);
        // init() has cleared the requests made while loading, so anything found here would come
        // from the dialog.
        QVERIFY(stub->requests().empty());
        QVERIFY(ctl->active()->lines.isEmpty());
        QVERIFY(toasts->shown.isEmpty());
        QCOMPARE(posNotFoundActionText(PosNotFoundAction::Attached), QStringLiteral("PosNotFoundAction.attached"));
    }

    void attach_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("reply");  // "ok", "taken", "500", "offline"
        QTest::addColumn<qlonglong>("id");
        QTest::addColumn<double>("qty");     // in the cart afterwards
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QString>("toast");
        // Passing "%1" as the name turns the translated sentence into a template, which arg() then
        // fills with the product each row expects.
        const QString attached = i18n::t("barcodeAttached", {{"name", "%1"}});
        // The row numbers refer to the unfiltered list: 0 is Somsa (102), 2 is Olma (109) and 3 is
        // Non (101).
        QTest::newRow("a codeless product") << 0 << "ok" << 102LL << 1.0 << true
                                            << "ok|" + attached.arg("Somsa") + "|" + kPnfCode;
        QTest::newRow("one that has a code gets it too") << 3 << "ok" << 101LL << 1.0 << true
                                                         << "ok|" + attached.arg("Non") + "|" + kPnfCode;
        // Attached, but the cart's stock check refuses the line: the dialog still closes.
        QTest::newRow("out of stock") << 2 << "ok" << 109LL << 0.0 << true << "ok|" + attached.arg("Olma") + "|" + kPnfCode;
        QTest::newRow("taken") << 0 << "taken" << 102LL << 0.0 << false << "bad|" + i18n::t("barcodeTaken") + "|";
        // Only the start of the toast is compared, so the text stops after the title and the
        // subtitle is left open.
        QTest::newRow("refused") << 0 << "500" << 102LL << 0.0 << false << "bad|" + i18n::t("barcodeNotAttached");
        QTest::newRow("offline: not queued") << 0 << "offline" << 102LL << 0.0 << false
                                             << "bad|" + i18n::t("barcodeNotAttached");
    }
    void attach() {
        QFETCH(int, row);
        QFETCH(QString, reply);
        QFETCH(qlonglong, id);
        QFETCH(double, qty);
        QFETCH(bool, closes);
        QFETCH(QString, toast);
        if (reply == "ok")
            stub->on("POST", "^/products/\\d+/barcodes$", [](const support::RecordedRequest&) {
                // The reply names a different product on purpose of the check: the toast must
                // still say Somsa, Non or Olma and the cart must hold the chosen id, so both come
                // from the chosen row and not from this answer.
                return support::StubReply::json({{"id", 1}, {"name", "x"}});
            });
        else if (reply == "taken")
            stub->onJson("POST", "^/products/\\d+/barcodes$",
                         {{"error", "barcode_taken"}, {"message", "Bu shtrix-kod boshqa tovarga biriktirilgan"}}, 409);
        else if (reply == "500")
            stub->onJson("POST", "^/products/\\d+/barcodes$", {{"error", "server"}, {"message", "Server xatosi"}}, 500);
        QVERIFY(open());
        state()->pick(row);
        // Changed only now, after init() has loaded the catalogue from the stub; the attach is the
        // first request to meet the dead endpoint.
        if (reply == "offline") Api::setBaseEndpoint("http://127.0.0.1:1");
        tapButton("posNotFoundAttach");
        if (closes) {
            QVERIFY(support::spinUntil([this] { return run->done; }));
            QCOMPARE(run->result, std::optional<PosNotFoundAction>(PosNotFoundAction::Attached));
        } else {
            // A failed attach leaves the dialog open, so run->done can't signal the end. The toast
            // does, with a longer limit to let the connection failure come through.
            QVERIFY(support::spinUntil([this] { return !toasts->shown.isEmpty(); }, 8000));
            // The toast may show before the busy flag falls, so the flag is waited for as well
            // before the button is checked.
            QVERIFY(support::spinUntil([this] { return state() && !state()->busy(); }));
            QVERIFY(!run->done);
            // The dialog stays with its choice, and the button works again.
            QCOMPARE(state()->picked(), row);
            QVERIFY(shown<PosButton>("posNotFoundAttach")->tapEnabled());
            QVERIFY(!shown<PosButton>("posNotFoundAttach")->spinner());
        }
        // In the offline row the request never reaches the stub, so there is nothing recorded to
        // compare.
        if (reply != "offline") {
            const auto sent = pnfSent(*stub, "POST", "^/products/\\d+/barcodes$");
            QCOMPARE(sent.size(), size_t(1));
            QCOMPARE(QString::fromStdString(sent[0].path), QStringLiteral("/products/%1/barcodes").arg(id));
            // The body is compared as exact text: the scanned code is its only key, and the
            // product is named by the path alone.
            QCOMPARE(QString::fromStdString(sent[0].body), QString(R"({"barcode":"%1"})").arg(kPnfCode));
        }
        QCOMPARE(inCart(id), qty);
        const QStringList lines = toastLines();
        QVERIFY2(!lines.isEmpty() && lines.first().startsWith(toast), qPrintable(lines.join(" / ")));
        // Olma has stock 0: the attach succeeds and announces itself first, then the refused cart
        // line adds a second toast.
        if (qty == 0 && closes) QCOMPARE(lines.size(), 2);  // and the stock notice
        // The dialog is still open after a failure, so it is closed here to let its coroutine
        // finish before cleanup() takes the window and controller away.
        if (!closes) {
            root->pop();
            QVERIFY(support::spinUntil([this] { return run->done; }));
        }
    }

    void secondTapWhileBusy() {
        // The handler's lambda holds its own reference, so the flag stays alive even if a failed
        // check ends the test early. It is atomic because the handler sleeps while the test goes
        // on, and the two may run on different threads.
        auto release = std::make_shared<std::atomic<bool>>(false);
        stub->on("POST", "^/products/\\d+/barcodes$", [release](const support::RecordedRequest&) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            // Holds the reply back until the test releases it. The five-second limit lets the
            // handler end by itself if the test stops before setting the flag.
            while (!*release && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return support::StubReply::json({{"id", 102}, {"name", "Somsa"}});
        });
        QVERIFY(open());
        tapButton("posNotFoundAttach");
        // Once the stub has recorded the request, the attach is surely on its way and still
        // unanswered, so the busy state can be checked without a race.
        QVERIFY(support::spinUntil([this] { return !pnfSent(*stub, "POST", "^/products/\\d+/barcodes$").empty(); }));
        QVERIFY(state()->busy());
        QVERIFY(shown<PosButton>("posNotFoundAttach")->spinner());
        // The button ignores taps, and the state refuses a second attach of its own.
        tapButton("posNotFoundAttach");
        // Calls the state directly, past the button, so its own guard is tested. The await has to
        // return while the first reply is still held back.
        support::await(state()->attach(ctl->products().at(3)));
        support::spinFor(50);
        QCOMPARE(pnfSent(*stub, "POST", "^/products/\\d+/barcodes$").size(), size_t(1));
        *release = true;
        QVERIFY(support::spinUntil([this] { return run->done; }));
        // One unit, not two: the ignored taps add nothing to the cart.
        QCOMPARE(inCart(102), 1.0);
        QCOMPARE(inCart(101), 0.0);
    }

    void productWithoutIdIsNotSent() {
        QVERIFY(open());
        // With no id there is no path to post to. The call goes straight to the state, since each
        // row on the shelf has an id, and it must end without a request and without leaving the
        // dialog busy.
        support::await(state()->attach(Product(Json{{"name", "Yangi"}, {"sell_price", 1000}})));
        support::spinFor(30);
        QVERIFY(stub->requests().empty());
        QVERIFY(!state()->busy());
        root->pop();
        QVERIFY(support::spinUntil([this] { return run->done; }));
    }
};

// Provides main() with an application object and runs the private slots. The class is declared in
// a .cpp file, so its moc output has to be included after it.
QTEST_MAIN(TstPosNotFound)
#include "tst_pos_not_found.moc"

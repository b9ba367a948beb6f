// Sending goods to a branch: the shared transfer helpers as tables, the
// request's signature and raw body, the client id kept for 15 minutes per
// signature on the manual clock and across each kind of outcome, every refusal
// of the service, the branch choice of the first load, no closing while a send
// is on its way, and the whole path from the stock screen's pick mode.
#include "core/api.h"
#include "core/async.h"
#include "core/api_error.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/session.h"
#include "core/storage.h"
#include "screens/inventory/inventory_screen.h"
#include "screens/transfers/send_sheet.h"
#include "screens/transfers/transfer_util.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/inputs/fields.h"
#include "ui/navigator.h"
#include "ui/toast.h"

#include "support/fault_server.h"
#include "support/held_route.h"
#include "support/notice_window.h"
#include "support/service_fixture.h"
#include "support/toast_log.h"
#include "support/wait.h"

#include <QLineEdit>
#include <QtTest>

using support::RecordedRequest;
using support::StubReply;

namespace {

// Start of the manual clock in milliseconds. Tests that need exact ages write their times relative
// to it, so 15 minutes is a difference of 900000.
constexpr int64_t kSendT0 = 1765000000000;

// The id is taken as Json rather than a number so that a caller can pass nullptr and get a product
// whose id is null.
Product sendProduct(Json id, const char* name, const char* unit = "dona") {
    return Product(Json{{"id", id}, {"name", name}, {"unit", unit}});
}

// The second line has a null id and a fractional quantity, so whatever is built from these lines
// must carry "product_id":null and 1.5 through unchanged. The expected texts and the "Non
// Toshkent" names in the tests rely on this pair.
QList<PickLine> sendLines() {
    return {PickLine{sendProduct(101, "Non Toshkent"), 2}, PickLine{sendProduct(nullptr, "Guruch Lazer", "kg"), 1.5}};
}

// Order matters: tests that need a single branch take element 0, the non-main shop 11. The main
// shop 4 comes second and is reached by its own pill in firstLoad.
Json twoTargets() {
    return Json::array({{{"id", 11}, {"name", "Baraka Yunusobod"}, {"is_main", false}},
                        {{"id", 4}, {"name", "Baraka savdo"}, {"is_main", true}}});
}

// The duplicate flag sits beside the transfer object, not inside it. The defaults describe an
// ordinary first send.
Json sentAnswer(const char* status = "pending", bool duplicate = false) {
    return {{"transfer", {{"id", 1290}, {"status", status}, {"to_name", "Baraka Yunusobod"}}}, {"duplicate", duplicate}};
}

// A body without client_uid yields an empty string instead of an exception, so a missing id shows
// up as a failed length check of 32.
std::string trUidOf(const RecordedRequest& r) { return r.json().value("client_uid", std::string()); }

// The sheet open over a window, found by its body.
struct SendHost : support::NoticeWindow {
    // Empty while the sheet is open. It is filled once the sheet's task ends: true after a send,
    // false when the sheet was closed without one.
    std::optional<bool> result;
    int reloads = 0;
    QWidget* page;
    explicit SendHost(int width = 1280) : page(new QWidget) { mount(page, width, 900); }
    // Starts the sheet detached and returns without waiting for it to end, so a test can act on
    // the open sheet and then spin until result is filled.
    void open(QList<PickLine> lines = sendLines()) {
        async::detach(run(std::move(lines)), QStringLiteral("send sheet"));
    }
    QCoro::Task<void> run(QList<PickLine> lines) {
        // The callback keeps a plain pointer to this host and counts how often the sheet asks for
        // the stock to be loaded again, so it is valid only as long as the host lives.
        QCoro::Task<bool> t = send_sheet::showSendSheet(page, std::move(lines), [this] { ++reloads; });
        result = co_await std::move(t);
    }
    // Looks the sheet up anew on each call, by way of the top route. Null means that the top route
    // holds no send sheet, which is also how a closed sheet appears, so the pointer should not be
    // kept across a close.
    send_sheet::SendSheetBody* body() const {
        Route* top = root.top();
        return top && top->panel() ? top->panel()->findChild<send_sheet::SendSheetBody*>() : nullptr;
    }
    send_sheet::SendSheetState* state() const { return body() ? body()->state() : nullptr; }
    // True once the first load has ended, whatever its outcome: the "failed" row of firstLoad
    // waits on this too. It does not mean that there is a branch to choose.
    bool targetsLoaded() const { return state() && state()->targets().has_value(); }
};

} // namespace

// Qt Test runs each private slot as a test, feeds it the rows of the slot with the same name plus
// _data, and wraps every row in init and cleanup. QObject has to stay the first base class, as moc
// requires.
class TstTransfersSend : public QObject, public support::ServiceFixture {
    Q_OBJECT

private slots:
    void init() {
        support::resetAll();
        QVERIFY(startHomeAndService());
    }
    // The manual clock is reset here and not at the end of the tests that set it, because a failed
    // QVERIFY or QCOMPARE returns from the test at once and would skip a reset placed there.
    void cleanup() {
        clock_::reset();
        stopService(50);
    }

    // ---- the helpers ---------------------------------------------------------------------------

    void r3_data() {
        // The rows fix rounding to three decimals with halves going towards positive infinity, not
        // away from zero, and with a plain zero for small negatives.
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("want");
        QTest::newRow("2.0006") << 2.0006 << 2.001;
        QTest::newRow("0.0015") << 0.0015 << 0.002;
        QTest::newRow("12.3456") << 12.3456 << 12.346;
        QTest::newRow("-2.0006") << -2.0006 << -2.001;
        // Scaled by 1000 this is -1234.5. Half up gives -1234 and so -1.234, where rounding away
        // from zero would give -1.235.
        QTest::newRow("-1.2345 moves up") << -1.2345 << -1.234;
        QTest::newRow("-0.0004") << -0.0004 << 0.0;
        // Scaled by 1000 this is -0.5, which goes up to zero. The row above gets to zero from
        // -0.4, so both could leave a minus sign on the zero.
        QTest::newRow("-0.0005 half up") << -0.0005 << 0.0;
        QTest::newRow("0.1 + 0.2") << (0.1 + 0.2) << 0.3;
        QTest::newRow("1e-9") << 1e-9 << 0.0;
        QTest::newRow("1.0005 by its double") << 1.0005 << 1.001;
        QTest::newRow("0.9995") << 0.9995 << 1.0;
        // Written in decimal this looks like an exact half, as 1.0005 above does, yet one goes
        // down and the other up. Neither has an exact double, so the stored value and the
        // arithmetic decide, not the written digits.
        QTest::newRow("0.5005 lies below the half") << 0.5005 << 0.5;
        QTest::newRow("2.0004") << 2.0004 << 2.0;
        QTest::newRow("2.5 stays") << 2.5 << 2.5;
        QTest::newRow("3 stays") << 3.0 << 3.0;
    }
    void r3() {
        QFETCH(double, x);
        QFETCH(double, want);
        const double got = transfer_util::r3(x);
        // This comparison takes -0.0 and 0.0 as equal, so it cannot see the sign of a zero; that
        // is why the sign bit gets a check of its own.
        QCOMPARE(got, want);
        QVERIFY(!std::signbit(got) || got != 0);  // never a negative zero to print
    }

    // Direction matters for pending rows alone, and just the exact text "in" selects the incoming
    // wording; a missing value or "IN" falls to the outgoing one. A missing, non-text or unknown
    // status is shown like a cancelled transfer.
    void statusToneAndText_data() {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("tone");
        QTest::addColumn<QString>("key");
        QTest::newRow("pending in") << R"({"status":"pending","direction":"in"})" << "warn" << "trStPendingIn";
        QTest::newRow("pending out") << R"({"status":"pending","direction":"out"})" << "warn" << "trStPendingOut";
        QTest::newRow("pending, no direction") << R"({"status":"pending"})" << "warn" << "trStPendingOut";
        QTest::newRow("pending, IN is not in") << R"({"status":"pending","direction":"IN"})" << "warn" << "trStPendingOut";
        QTest::newRow("accepted in") << R"({"status":"accepted","direction":"in"})" << "ok" << "trStAccepted";
        QTest::newRow("rejected") << R"({"status":"rejected"})" << "bad" << "trStRejected";
        QTest::newRow("cancelled") << R"({"status":"cancelled","direction":"in"})" << "muted" << "trStCancelled";
        QTest::newRow("no status") << R"({"direction":"in"})" << "muted" << "trStCancelled";
        QTest::newRow("status not text") << R"({"status":7})" << "muted" << "trStCancelled";
        QTest::newRow("unexpected") << R"({"status":"lost"})" << "muted" << "trStCancelled";
    }
    void statusToneAndText() {
        QFETCH(QString, row);
        QFETCH(QString, tone);
        QFETCH(QString, key);
        I18n::setLang(QStringLiteral("ru"));
        const TransferRow r(*json::parse(row));
        QCOMPARE(transfer_util::transferStatusTone(r), tone);
        QCOMPARE(transfer_util::transferStatusText(r), i18n::t(key));
        // The comparison above runs both sides through the same lookup, so it would also hold if
        // both came back as the bare key. This check demands a real text.
        QVERIFY(transfer_util::transferStatusText(r) != key);
    }

    // For the API rows the kind column is also the error code given to the exception; "network",
    // "other" and "none" select other ways of building it.
    void readFailed_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("not found: our text, not the server's") << "not_found" << i18n::t("trNotFound");
        QTest::newRow("no permission") << "no_permission" << i18n::t("noPermission");
        QTest::newRow("another code: the server's message") << "bad_box" << "Server says no";
        QTest::newRow("network: the error's own text") << "network" << "Internet yo'q";
        QTest::newRow("not an API error") << "other" << i18n::t("loadFailedSub");
        QTest::newRow("no error at all") << "none" << i18n::t("loadFailedSub");
    }
    void readFailed() {
        QFETCH(QString, kind);
        QFETCH(QString, subtitle);
        support::NoticeWindow w;
        w.mount(new QWidget, 600, 600);
        support::ToastLog log(&w.root);
        // Stays a null exception_ptr for the "none" row, which readFailed has to accept and answer
        // with the general text.
        std::exception_ptr e;
        if (kind == "network") e = std::make_exception_ptr(ApiError("Internet yo'q", {.offline = true}));
        else if (kind == "other") e = std::make_exception_ptr(std::runtime_error("boom"));
        else if (kind != "none")
            e = std::make_exception_ptr(ApiError("Server says no", {.status = 404, .code = kind}));
        transfer_util::readFailed(e);
        QVERIFY(support::spinUntil([&] { return !log.shown.isEmpty(); }));
        // Waiting for the first toast is not enough: one failed read must give exactly one notice.
        QCOMPARE(log.shown.size(), 1);
        QCOMPARE(log.shown.first().tone, QStringLiteral("bad"));
        QCOMPARE(log.shown.first().title, i18n::t("loadFailed"));
        QCOMPARE(log.shown.first().subtitle, subtitle);
    }

    // ---- the request ---------------------------------------------------------------------------

    void signatureAndBody_data() {
        QTest::addColumn<QString>("note");
        // The fragment is spliced in between the items and client_uid, so an empty one means that
        // the body has no "note" key at all, not an empty note.
        QTest::addColumn<QString>("noteJson");  // what follows "items" in the body
        QTest::newRow("no note") << "" << "";
        QTest::newRow("blank note is left out") << "   " << "";
        QTest::newRow("note trimmed") << "  Ehtiyot bilan  " << ",\"note\":\"Ehtiyot bilan\"";
    }
    void signatureAndBody() {
        QFETCH(QString, note);
        QFETCH(QString, noteJson);
        // The quantity 2 is a double and is therefore written as 2.0, and the null product id
        // stays in place as null. The comparisons below are on raw text, so key order and number
        // format count.
        const QString items = R"([{"product_id":101,"qty":2.0},{"product_id":null,"qty":1.5}])";
        // The signature covers the destination and the lines only. The note is left out, which
        // lets an attempt with an edited note still count as the same transfer.
        QCOMPARE(send_sheet::transferSignature(11, send_sheet::transferItems(sendLines())),
                 R"({"to_shop_id":11,"items":)" + items + "}");
        // With a single branch the first load chooses it by itself, so the send button works
        // without a tap on a pill. Several tests below rely on this.
        stub->onJson("GET", "/inventory/transfers/targets", Json::array({twoTargets()[0]}));
        stub->onJson("POST", "/inventory/transfers", sentAnswer());
        SendHost w;
        w.open();
        QVERIFY(support::spinUntil([&] { return w.targetsLoaded(); }));
        w.body()->noteBox()->edit()->setText(note);
        QTest::mouseClick(w.body()->sendButton(), Qt::LeftButton);
        QVERIFY(support::spinUntil([&] { return w.result.has_value(); }));
        QCOMPARE(*w.result, true);
        const auto posts = stub->requestsTo("POST", "/inventory/transfers");
        QCOMPARE(int(posts.size()), 1);
        const std::string uid = trUidOf(posts[0]);
        QCOMPARE(int(uid.size()), 32);
        // Compares the bytes that arrived at the stub. The id is cut out of the request first
        // because it differs from run to run; it has to be the last key, after the optional note.
        QCOMPARE(QString::fromStdString(posts[0].body),
                 R"({"to_shop_id":11,"items":)" + items + noteJson + ",\"client_uid\":\"" + QString::fromStdString(uid) + "\"}");
        QCOMPARE(w.toastTitle(), i18n::t("trSent"));
        QCOMPARE(w.toastText(), QStringLiteral("Baraka Yunusobod"));
        QVERIFY(!Store::get(send_sheet::kUidKey));  // forgotten after the success
    }

    // What a stored record gives the next attempt, on the manual clock.
    void clientUidReuse_data() {
        QTest::addColumn<QString>("record");  // %SIG% and %AT-n% filled in; "-" for none
        QTest::addColumn<bool>("reused");
        QTest::newRow("none") << "-" << false;
        QTest::newRow("same signature, just written") << R"({"sig":"%SIG%","uid":"u-old","at":%AT-0%})" << true;
        // One millisecond under the limit: an age of 899999 is still reused, while 900000 in the
        // next row is not, so the limit itself is excluded.
        QTest::newRow("14:59.999 old") << R"({"sig":"%SIG%","uid":"u-old","at":%AT-899999%})" << true;
        QTest::newRow("15 minutes old") << R"({"sig":"%SIG%","uid":"u-old","at":%AT-900000%})" << false;
        // The second minus belongs to the number: n is -1, so the time becomes kSendT0 + 1. A
        // record written later than now is refused rather than taken as fresh.
        QTest::newRow("from the future") << R"({"sig":"%SIG%","uid":"u-old","at":%AT--1%})" << false;
        QTest::newRow("other signature") << R"({"sig":"{}","uid":"u-old","at":%AT-0%})" << false;
        QTest::newRow("empty uid") << R"({"sig":"%SIG%","uid":"","at":%AT-0%})" << false;
        QTest::newRow("uid not text") << R"({"sig":"%SIG%","uid":42,"at":%AT-0%})" << false;
        QTest::newRow("no time") << R"({"sig":"%SIG%","uid":"u-old"})" << false;
        QTest::newRow("damaged") << "{\"sig\":\"%SIG%\",\"uid\":\"u-ol" << false;
        QTest::newRow("not an object") << R"(["%SIG%","u-old"])" << false;
    }
    void clientUidReuse() {
        QFETCH(QString, record);
        QFETCH(bool, reused);
        clock_::setManual(kSendT0);
        const QString sig = send_sheet::transferSignature(11, send_sheet::transferItems(sendLines()));
        if (record != "-") {
            QString text = record;
            // The signature is itself JSON text, so its quotes have to be escaped before it can
            // stand inside a JSON string. Without this the record would not parse and the reuse
            // rows would fail.
            text.replace("%SIG%", QString(sig).replace("\"", "\\\""));
            static const QRegularExpression at(QStringLiteral("%AT-(-?\\d+)%"));
            const auto m = at.match(text);
            // Turns the age into a time: %AT-899999% becomes kSendT0 - 899999. Rows without the
            // mark, such as the damaged one, are stored as they are.
            if (m.hasMatch()) text.replace(m.captured(0), QString::number(kSendT0 - m.captured(1).toLongLong()));
            Store::set(send_sheet::kUidKey, text);
        }
        // One call both decides on the id and writes the record. For the row aged 899999 the old
        // id comes back, but its time moves up to now, so the 15 minutes count from the latest
        // attempt and not from the first.
        const QString uid = send_sheet::transferUid(sig);
        if (reused) QCOMPARE(uid, QStringLiteral("u-old"));
        else {
            QVERIFY(uid != QStringLiteral("u-old"));
            QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(uid).hasMatch());
        }
        // The record is rewritten on every attempt, keys in order, at now.
        const QString expect = QStringLiteral(R"({"sig":%1,"uid":"%2","at":%3})")
                                   .arg(QString::fromStdString(Json(sig.toStdString()).dump()), uid)
                                   .arg(kSendT0);
        // Compared as raw text, so key order matters as well as the values. The record has to look
        // the same whether the id was reused or new.
        QCOMPARE(*Store::get(send_sheet::kUidKey), expect);
    }

    // Which outcome keeps the client id for the next attempt at the same lines.
    void uidAcrossOutcomes_data() {
        // The id is kept when it is unclear whether the service stored the transfer, as after a
        // network failure or a 5xx, so that a retry can be recognised as the same one. A 4xx or a
        // success settles the matter and the id is dropped.
        QTest::addColumn<QString>("first");  // network, 500, 503, 409, 400, ok
        QTest::addColumn<bool>("kept");
        QTest::newRow("network failure") << "network" << true;
        QTest::newRow("500") << "500" << true;
        QTest::newRow("503") << "503" << true;
        QTest::newRow("409") << "409" << false;
        QTest::newRow("400") << "400" << false;
        QTest::newRow("success") << "ok" << false;
    }
    void uidAcrossOutcomes() {
        QFETCH(QString, first);
        QFETCH(bool, kept);
        clock_::setManual(kSendT0);
        stub->onJson("GET", "/inventory/transfers/targets", Json::array({twoTargets()[0]}));
        stub->onJson("POST", "/inventory/transfers", sentAnswer());
        // Runs one whole send in a fresh window and returns the client id it used. QVERIFY cannot
        // be used here because it returns without a value, so a failed load gives back "no
        // targets", whose ten characters fail the caller's length check.
        auto attempt = [&](const QString& outcome, const QString& note) -> std::string {
            SendHost w;
            w.open();
            if (!support::spinUntil([&] { return w.targetsLoaded(); })) return "no targets";
            w.body()->noteBox()->edit()->setText(note);
            // Nothing listens on the closed port, so the request never reaches the stub. That is
            // why the id of this outcome is read from the stored record further down and not from
            // a recorded request.
            if (outcome == "network")
                Api::setBaseEndpoint(QStringLiteral("http://127.0.0.1:%1").arg(support::FaultServer::closedPort()));
            else if (outcome != "ok")
                stub->failNext("POST", "/inventory/transfers",
                               StubReply::json({{"error", "server_error"}, {"message", "Xato"}}, outcome.toInt()));
            QTest::mouseClick(w.body()->sendButton(), Qt::LeftButton);
            // A success fills the result, while a failure leaves the sheet open and shows a toast,
            // so either one ends the wait.
            support::spinUntil([&] { return w.result.has_value() || !w.toastTitle().isEmpty(); });
            // The toast alone does not prove that the send is over, so this waits for the flag to
            // clear as well. After a success the state may already be gone, which counts as
            // finished.
            support::spinUntil([&] { return !w.state() || !w.state()->sending(); });
            // Has to be undone before the next attempt, which would otherwise go to the closed
            // port too.
            Api::setBaseEndpoint(stub->base());
            const std::optional<QString> rec = Store::get(send_sheet::kUidKey);
            std::string uid;
            // Requests pile up in the stub over both attempts, so the other branch takes the last
            // one, which belongs to this attempt.
            if (outcome == "network" && rec) uid = Json::parse(rec->toStdString()).value("uid", std::string());
            else if (!stub->requestsTo("POST", "/inventory/transfers").empty())
                uid = trUidOf(stub->requestsTo("POST", "/inventory/transfers").back());
            // After a failure the sheet is still open; it is closed here, before its host goes out
            // of scope.
            w.root.popToFirst();
            return uid;
        };
        const std::string uid1 = attempt(first, QStringLiteral("Birinchi"));
        QCOMPARE(int(uid1.size()), 32);
        QCOMPARE(Store::get(send_sheet::kUidKey).has_value(), kept);
        // One minute later is well inside the 15 minutes, so a changed id on the second attempt
        // comes from the outcome and not from age.
        clock_::advance(60000);
        // Only the note differs on the second attempt: it is not part of the signature.
        const std::string uid2 = attempt(QStringLiteral("ok"), QStringLiteral("Boshqa izoh"));
        QCOMPARE(int(uid2.size()), 32);
        // Works in both directions: the ids must be equal where the first outcome keeps the record
        // and must differ where it drops it.
        QCOMPARE(uid1 == uid2, kept);
        QVERIFY(!Store::get(send_sheet::kUidKey));
    }

    // ---- refusals ------------------------------------------------------------------------------

    void refusals_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        // Number of times the sheet asks its opener to load the stock again. Here that follows the
        // refusals about stock or a vanished product, whereas targetsAgain marks the one that
        // makes the sheet reload its branches.
        QTest::addColumn<int>("reloads");
        QTest::addColumn<bool>("targetsAgain");
        // Each item becomes "name: stock" and the parts are joined by commas. The third item has
        // no name and a text for its stock, so it comes out as ": 0" instead of breaking the
        // message.
        QTest::newRow("insufficient stock") << 409
            << R"({"error":"insufficient_stock","message":"Kam","items":[{"name":"Non Toshkent","stock":1},{"name":"Guruch Lazer","stock":0.75},{"stock":"x"}]})"
            << i18n::t("trStockShort") << "Non Toshkent: 1, Guruch Lazer: 0.75, : 0" << 1 << false;
        // The title is the service's own message here and the items give just their names, since
        // no stock figure is at issue.
        QTest::newRow("in stocktake") << 409
            << R"({"error":"in_stocktake","message":"Inventarizatsiya ketmoqda","items":[{"name":"Non Toshkent"},{"name":"Guruch Lazer"}]})"
            << "Inventarizatsiya ketmoqda" << "Non Toshkent, Guruch Lazer" << 0 << false;
        QTest::newRow("product gone") << 404 << R"({"error":"product_not_found","message":"Topilmadi"})"
            << i18n::t("trProductGone") << "" << 1 << false;
        QTest::newRow("target unavailable") << 409 << R"({"error":"target_unavailable","message":"Filial yopilgan"})"
            << "Filial yopilgan" << "" << 0 << true;
        // An unknown code gets our general title with the service's message below it, so the
        // reason still reaches the user.
        QTest::newRow("another code") << 422 << R"({"error":"weird","message":"Nimadir xato"})"
            << i18n::t("trSendFailed") << "Nimadir xato" << 0 << false;
        // Here "items" is an object. The details are dropped, but the title and the stock reload
        // must still follow from the code.
        QTest::newRow("details not a list") << 409 << R"({"error":"insufficient_stock","message":"Kam","items":{"name":"x"}})"
            << i18n::t("trStockShort") << "" << 1 << false;
    }
    void refusals() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(int, reloads);
        QFETCH(bool, targetsAgain);
        stub->onJson("GET", "/inventory/transfers/targets", Json::array({twoTargets()[0]}));
        // The handler takes copies of both values because the stub keeps it beyond this function,
        // until cleanup stops the service.
        stub->on("POST", "/inventory/transfers", [body, status](const RecordedRequest&) {
            return StubReply::text(body.toStdString(), status, "application/json");
        });
        SendHost w;
        w.open();
        QVERIFY(support::spinUntil([&] { return w.targetsLoaded(); }));
        QCOMPARE(w.state()->toShopId(), std::optional<int64_t>(11));
        w.body()->noteBox()->edit()->setText(QStringLiteral("Izoh"));
        QTest::mouseClick(w.body()->sendButton(), Qt::LeftButton);
        QVERIFY(support::spinUntil([&] { return !w.toastTitle().isEmpty(); }));
        // The toast can show before the send is wound up, so the checks below wait for the flag
        // too. The state is used without a null check because a refusal must leave the sheet open.
        QVERIFY(support::spinUntil([&] { return !w.state()->sending(); }));
        QCOMPARE(w.toastTitle(), title);
        QCOMPARE(w.toastText(), subtitle);
        QCOMPARE(w.reloads, reloads);
        // A 4xx forgets the id; the sheet stays open with its note.
        QVERIFY(!Store::get(send_sheet::kUidKey));
        QVERIFY(w.body());
        QVERIFY(!w.result.has_value());
        QCOMPARE(w.body()->noteBox()->edit()->text(), QStringLiteral("Izoh"));
        if (targetsAgain) {
            // The choice is cleared and the one target is not chosen again by itself.
            QVERIFY(support::spinUntil([&] { return stub->requestsTo("GET", "/inventory/transfers/targets").size() == 2; }));
            // The condition is never met, so this simply lets events run for 100 ms. The second
            // request has been recorded by now, but its answer may not have been applied, and a
            // wrong automatic choice would only appear after that.
            support::spinUntil([&] { return false; }, 100);
            QCOMPARE(w.state()->toShopId(), std::optional<int64_t>());
            QVERIFY(!w.body()->sendButton()->tapEnabled());
        } else {
            // For the other refusals the branch is not in doubt: there is no second load, and the
            // choice stays as it was.
            QCOMPARE(int(stub->requestsTo("GET", "/inventory/transfers/targets").size()), 1);
            QCOMPARE(w.state()->toShopId(), std::optional<int64_t>(11));
        }
    }

    // When the service reports a duplicate, the status of the stored transfer picks the wording.
    // While it is pending the user sees an ordinary success; once it has been dealt with, its
    // number and state are shown. Each row still ends the sheet with true.
    void duplicateAnswers_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("still pending looks like a first send") << "pending" << i18n::t("trSent") << "Baraka Yunusobod";
        QTest::newRow("accepted") << "accepted" << i18n::t("trAlreadySent") << "#1290 · " + i18n::t("trStAccepted");
        QTest::newRow("rejected") << "rejected" << i18n::t("trAlreadySent") << "#1290 · " + i18n::t("trStRejected");
        QTest::newRow("cancelled") << "cancelled" << i18n::t("trAlreadySent") << "#1290 · " + i18n::t("trStCancelled");
    }
    void duplicateAnswers() {
        QFETCH(QString, status);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        stub->onJson("GET", "/inventory/transfers/targets", Json::array({twoTargets()[0]}));
        // The temporary byte array lives until the end of this statement, and sentAnswer has
        // copied the text into its Json by then.
        stub->onJson("POST", "/inventory/transfers", sentAnswer(status.toUtf8().constData(), true));
        SendHost w;
        w.open();
        QVERIFY(support::spinUntil([&] { return w.targetsLoaded(); }));
        QTest::mouseClick(w.body()->sendButton(), Qt::LeftButton);
        QVERIFY(support::spinUntil([&] { return w.result.has_value(); }));
        QCOMPARE(*w.result, true);
        QCOMPARE(w.toastTitle(), title);
        QCOMPARE(w.toastText(), subtitle);
    }

    // ---- the branch choice ---------------------------------------------------------------------

    void firstLoad_data() {
        QTest::addColumn<QString>("answer");  // JSON, or "fail"
        QTest::addColumn<int>("chosen");      // 0: none
        QTest::addColumn<QString>("shown");   // "pills", "banner"
        QTest::addColumn<bool>("toast");
        QTest::newRow("one target is chosen") << R"([{"id":11,"name":"Baraka Yunusobod"}])" << 11 << "pills" << false;
        QTest::newRow("two: none chosen") << twoTargets().dump().c_str() << 0 << "pills" << false;
        QTest::newRow("none") << "[]" << 0 << "banner" << false;
        // An answer of the wrong shape is treated like an empty list: the banner appears, but
        // without a toast, unlike the failed load below.
        QTest::newRow("not a list") << R"({"id":11})" << 0 << "banner" << false;
        QTest::newRow("failed") << "fail" << 0 << "banner" << true;
    }
    void firstLoad() {
        QFETCH(QString, answer);
        QFETCH(int, chosen);
        QFETCH(QString, shown);
        QFETCH(bool, toast);
        if (answer == "fail") stub->onJson("GET", "/inventory/transfers/targets", {{"error", "no_permission"}, {"message", "x"}}, 403);
        else stub->on("GET", "/inventory/transfers/targets", [answer](const RecordedRequest&) {
            return StubReply::text(answer.toStdString(), 200, "application/json");
        });
        SendHost w;
        w.open();
        // Checked before any events run, so the sheet must already be on the route stack, with its
        // loading mark, when open() returns.
        QVERIFY(w.body()->findChild<QWidget*>("sendTargetsLoading"));
        QVERIFY(!w.body()->sendButton()->tapEnabled());
        QVERIFY(support::spinUntil([&] { return w.targetsLoaded(); }));
        // Zero stands for no choice on both sides, in line with the "chosen" column.
        QCOMPARE(w.state()->toShopId().value_or(0), int64_t(chosen));
        QCOMPARE(w.body()->sendButton()->tapEnabled(), chosen != 0);
        QCOMPARE(w.body()->sendButton()->label(),
                 chosen ? i18n::t("trSendBtn") + " · Baraka Yunusobod" : i18n::t("trSendBtn"));
        QCOMPARE(bool(w.body()->findChild<DsBanner*>("sendNoTargets")), shown == "banner");
        QCOMPARE(w.toastText(), toast ? i18n::t("noPermission") : QString());
        if (shown == "pills" && chosen == 0) {
            // Tapping a pill chooses it; the main shop's name carries its suffix, the button not.
            auto* main = w.body()->findChild<DsTappable*>("sendTarget-4");
            QVERIFY(main);
            main->tap();
            QCOMPARE(w.state()->toShopId(), std::optional<int64_t>(4));
            QCOMPARE(w.body()->sendButton()->label(), i18n::t("trSendBtn") + " · Baraka savdo");
            QVERIFY(w.body()->findChild<QWidget*>("sendTarget-4-glow"));
        }
        // A later load that fails shows nothing.
        stub->onJson("GET", "/inventory/transfers/targets", {{"error", "x"}, {"message", "later"}}, 500);
        const QString before = w.toastText();
        support::await(w.state()->loadTargets(false));
        QCOMPARE(w.toastText(), before);
    }

    // The sheet refuses to close while its request is on the way, and the note field rests.
    void noClosingWhileSending() {
        stub->onJson("GET", "/inventory/transfers/targets", Json::array({twoTargets()[0]}));
        // The stub takes the request but holds back its answer until *release is set, which keeps
        // the sheet in its sending state for as long as the checks need.
        const support::Release release = support::holdRoute(*stub, "POST", "/inventory/transfers", sentAnswer());
        SendHost w;
        w.open();
        QVERIFY(support::spinUntil([&] { return w.targetsLoaded(); }));
        QTest::mouseClick(w.body()->sendButton(), Qt::LeftButton);
        // Waits until the request has arrived, so that the attempts below really happen with a
        // send on its way.
        QVERIFY(support::spinUntil([&] { return !stub->requestsTo("POST", "/inventory/transfers").empty(); }));
        QVERIFY(w.state()->sending());
        QVERIFY(w.body()->sendButton()->loading());
        QVERIFY(!w.body()->noteBox()->isEnabled());
        // Tries the ways out one after another: a pop that asks first, then the Escape key. Both
        // have to leave the sheet in place.
        QVERIFY(!w.root.maybePop());
        QTest::keyClick(&w.root, Qt::Key_Escape);
        w.body()->sendButton()->tap();  // a second tap sends nothing
        // The request already names shop 11, so the choice must still be 11 afterwards; otherwise
        // the sheet would show a different destination from the one sent.
        w.state()->choose(4);
        QCOMPARE(w.state()->toShopId(), std::optional<int64_t>(11));
        // Gives a wrongly accepted close or a second request time to take effect before the
        // checks.
        support::spinFor(50);
        QVERIFY(w.body());
        QVERIFY(!w.result.has_value());
        *release = true;
        QVERIFY(support::spinUntil([&] { return w.result.has_value(); }));
        QCOMPARE(*w.result, true);
        // Counted after the send has finished, so a request from the second tap that had merely
        // been queued would be seen as well.
        QCOMPARE(int(stub->requestsTo("POST", "/inventory/transfers").size()), 1);
    }

    // A closed sheet: its late target answer changes nothing; a finished send still tells.
    void resultsAfterClose() {
        const support::Release targets = support::holdRoute(*stub, "GET", "/inventory/transfers/targets", twoTargets());
        SendHost w;
        w.open();
        // A guarded pointer, because closing the sheet may destroy the state. It then turns null,
        // and the check after the late answer accepts either a destroyed state or one whose
        // targets are still unset.
        QPointer<send_sheet::SendSheetState> st = w.state();
        QVERIFY(support::spinUntil([&] { return !stub->requestsTo("GET", "/inventory/transfers/targets").empty(); }));
        w.root.popToFirst();
        QVERIFY(support::spinUntil([&] { return w.result.has_value(); }));
        // Closing without a send ends the task with false, and it does so while the branch request
        // is still unanswered.
        QCOMPARE(*w.result, false);
        *targets = true;
        // Lets the released answer travel back, so that the checks below see its effect, if it has
        // one.
        support::spinFor(100);
        QVERIFY(!st || !st->targets());
        QCOMPARE(w.toastTitle(), QString());
    }

    // ---- end to end ----------------------------------------------------------------------------

    // From the stock screen's pick mode to a sent transfer: the first answer is
    // lost on the way back, the second attempt carries the same client uid and
    // finds the transfer; the next send after that success gets a new one.
    void fromStockScreen() {
        // init has already started a service with the default shop, so it is stopped and started
        // again with the demo shop, which the stock screen needs for its products.
        stopService();
        QVERIFY(startHomeAndService(support::StubShop::Demo));
        QVERIFY(signInDemoShop());
        support::FaultServer fault(support::FaultServer::Mode::Forward);
        fault.setForwardTo(stub->port());
        int cut = 0;
        fault.setCutWhen([&cut](const QByteArray& req) {
            // The counter goes up only for a matching request, so the first POST is cut and later
            // ones pass. The space at the end of the prefix keeps longer paths under
            // /inventory/transfers from matching.
            return req.startsWith("POST /inventory/transfers ") && cut++ == 0;
        });
        QVERIFY(fault.start());
        // From here on all requests pass through the fault server, which forwards them to the
        // stub. A cut request therefore still reaches the stub, and just its answer is lost.
        Api::setBaseEndpoint(fault.base());
        support::NoticeWindow w;
        support::ToastLog log(&w.root);
        auto* screen = new InventoryScreen(QStringLiteral("stock-1"));
        w.mount(screen, 1280, 900);
        QVERIFY(support::spinUntil([&] { return screen->loaded(); }, 10000));
        // Picks the same two products on each use, so both sends have the same lines and, with the
        // same branch, the same signature.
        auto pickAndContinue = [&] {
            screen->startSelect();
            screen->togglePick(*screen->byId(101));
            screen->togglePick(*screen->byId(102));
            QTest::mouseClick(screen->findChild<DsButton*>("inv-pick-continue"), Qt::LeftButton);
        };
        // Null once the sheet is gone, which the waits below use as the sign that it closed.
        auto sheetBody = [&]() -> send_sheet::SendSheetBody* {
            Route* top = w.root.top();
            return top && top->panel() ? top->panel()->findChild<send_sheet::SendSheetBody*>() : nullptr;
        };
        pickAndContinue();
        QVERIFY(support::spinUntil([&] { return sheetBody() && sheetBody()->state()->targets(); }));
        // This pointer may be kept through the first two attempts because a failed send leaves the
        // sheet open. After the success the sheet is looked up again.
        send_sheet::SendSheetBody* body = sheetBody();
        QCOMPARE(body->findChildren<QWidget*>("sendLine").size(), 2);
        QVERIFY(!body->sendButton()->tapEnabled());  // two branches: none chosen
        body->findChild<DsTappable*>("sendTarget-11")->tap();
        QTest::mouseClick(body->sendButton(), Qt::LeftButton);
        // The flag is also false before the send begins, so the counter is needed to show that the
        // request has gone out and been cut.
        QVERIFY(support::spinUntil([&] { return cut == 1 && !body->state()->sending(); }, 10000));
        QCOMPARE(w.toastTitle(), i18n::t("trSendFailed"));
        // The pick mode has to outlive the failure; it ends further down, after the transfer has
        // been sent.
        QVERIFY(screen->pickMode());
        QTest::mouseClick(body->sendButton(), Qt::LeftButton);
        QVERIFY(support::spinUntil([&] { return !sheetBody(); }, 10000));
        QVERIFY(support::spinUntil([&] { return !log.shown.isEmpty() && log.shown.last().title == i18n::t("trSent"); }));
        QCOMPARE(log.shown.last().subtitle, QStringLiteral("Baraka Yunusobod"));
        QVERIFY(support::spinUntil([&] { return !screen->pickMode(); }));
        auto posts = stub->requestsTo("POST", "/inventory/transfers");
        QCOMPARE(int(posts.size()), 2);
        // Two requests reached the stub although the user saw the first one fail. Equal ids are
        // what let the service answer the second with the stored transfer instead of making
        // another.
        QCOMPARE(trUidOf(posts[0]), trUidOf(posts[1]));
        QCOMPARE(posts[0].body, posts[1].body);
        QCOMPARE(posts[1].json()["items"][0].value("product_id", 0), 101);
        // Another send of the same lines is a new transfer with a new client uid.
        pickAndContinue();
        QVERIFY(support::spinUntil([&] { return sheetBody() && sheetBody()->state()->targets(); }));
        sheetBody()->findChild<DsTappable*>("sendTarget-11")->tap();
        QTest::mouseClick(sheetBody()->sendButton(), Qt::LeftButton);
        QVERIFY(support::spinUntil([&] { return stub->requestsTo("POST", "/inventory/transfers").size() == 3; }));
        QVERIFY(support::spinUntil([&] { return !sheetBody(); }, 10000));
        posts = stub->requestsTo("POST", "/inventory/transfers");
        // The lines and the branch are the same and hardly any time has passed, so a new id can
        // only come from the record having been dropped at the success.
        QVERIFY(trUidOf(posts[2]) != trUidOf(posts[1]));
        // The fault server is local to this test, so the endpoint is pointed back at the stub
        // before that server goes away.
        Api::setBaseEndpoint(stub->base());
    }
};

// Supplies main(). The moc output is included below because the class with Q_OBJECT is declared in
// this source file and not in a header.
QTEST_MAIN(TstTransfersSend)
#include "tst_transfers_send.moc"

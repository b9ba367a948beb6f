// The sale card, its paper-receipt preview, its return form and the receipt's
// Telegram send against the stand-in service: the send flow's outcomes and its
// not-sent sheet (the invite QR read back, copy, share, the customer button),
// the return form's rows, parsing and bodies, offline and refused returns, the
// card's derived values and layouts, and a demo sale end to end.
#include "core/api.h"
#include "core/async.h"
#include "core/i18n.h"
#include "core/outbox.h"
#include "core/platform/platform.h"
#include "core/session.h"
#include "screens/history/sale_card_bits.h"
#include "screens/history/sale_detail.h"
#include "screens/history/sale_receipt_preview.h"
#include "screens/history/sale_return_form.h"
#include "screens/shell_screens.h"
#include "shell/nav.h"
#include "ui/anim/kf.h"
#include "ui/common_views.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/frames.h"
#include "ui/inputs/fields.h"
#include "ui/navigator.h"
#include "ui/print/pdf_print.h"
#include "ui/qr_image.h"
#include "ui/receipt_not_sent.h"
#include "ui/receipt_send.h"
#include "ui/toast.h"

#include "support/fake_links.h"
#include "support/notice_window.h"
#include "support/pdf_read.h"
#include "support/recording_prints.h"
#include "support/service_fixture.h"
#include "support/stub_service.h"
#include "support/toast_log.h"
#include "support/wait.h"

#include <QApplication>
#include <qcoro/qcorotimer.h>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// A visible top-level window with `home` as its bottom route, so the navigator's depth starts at 1
// and each pushed page or open sheet adds to it. The log listens on the same root and collects
// every toast a test checks. The default size is a phone's. The window is made the active one, so
// that focus and key input behave as they would for a user.
struct ScHost : support::NoticeWindow {
    QWidget* home = new QWidget;
    support::ToastLog log{&root};
    explicit ScHost(int width = 390, int height = 860) {
        mount(home, width, height);
        QApplication::setActiveWindow(&root);
    }
    // Returns the first match that is visible together with all its parents, or null. Tests lean
    // on the null to prove that something is not on screen, so a widget that exists but is hidden
    // counts as absent. Without a name, any widget of type T matches.
    template <class T = QWidget>
    T* shown(const QString& name = {}) const {
        for (T* w : root.findChildren<T*>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }
    // Counts the visible matches for rows that share one object name, such as the "sd-item" rows
    // of a card.
    template <class T = QWidget>
    int shownCount(const QString& name) const {
        int n = 0;
        for (T* w : root.findChildren<T*>(name))
            if (w->isVisible()) ++n;
        return n;
    }
    // Flattens each logged toast to "tone: title", with " / subtitle" added only when there is
    // one. Comparing the whole list also proves that no extra toast was shown, and in what order
    // they came.
    QStringList toasts() const {
        QStringList out;
        for (const auto& t : log.shown) out << t.tone + QStringLiteral(": ") + t.title + (t.subtitle.isEmpty() ? QString() : QStringLiteral(" / ") + t.subtitle);
        return out;
    }
};

// One sale line as the server sends it. With `returned` left at 0 the whole quantity can still be
// returned.
Json scLine(int64_t id, const char* name, double qty, double price, const char* unit = "dona", double returned = 0) {
    return {{"id", id}, {"name", name}, {"qty", qty}, {"price", price}, {"unit", unit}, {"returned_qty", returned}};
}

// Builds a sale from defaults and replaces whole top-level keys with those in `fields`. Nothing is
// merged deeper down: passing "items" drops both default lines. With `{}` the loop has nothing to
// copy and the default sale with id 77 comes out.
SaleDetail scSale(Json fields) {
    Json d = {{"id", 77}, {"created_at", "2026-12-15T09:41:00+05:00"}, {"total", 34000}, {"payment_type", "cash"},
              {"items", Json::array({scLine(1, "Non", 2, 4000), scLine(2, "Guruch", 2.5, 18000, "kg")})}};
    for (auto it = fields.begin(); it != fields.end(); ++it) d[it.key()] = it.value();
    return SaleDetail(JsonView(std::move(d)));
}

// Looks the text up in the language that is current at the call. The `_data` functions call it
// while building their rows, which QtTest does before `init()` runs for the first row, so those
// rows depend on the language left by the previous test's `cleanup()`.
QString L(const char* key) { return i18n::t(QString::fromLatin1(key)); }

// A finished task for customer openers to hand back. A lambda that returns it is a plain function
// whose body runs fully at the call, so no suspended coroutine depends on the lambda's captures.
QCoro::Task<void> scNoop() { co_return; }

// A print dialog that takes a moment, as a real one does.
struct SlowPrints final : pdf_print::Service {
    QStringList titles;
    QCoro::Task<pdf_print::Info> info() override { co_return pdf_print::Info{}; }
    QCoro::Task<std::optional<pdf_print::Printer>> choosePrinter(QWidget*, QString) override { co_return std::nullopt; }
    QCoro::Task<bool> printDirect(pdf_print::Build, QString, QString, QString, pdf::PageFormat) override { co_return false; }
    QCoro::Task<bool> printDialog(pdf_print::Build, QString title, pdf::PageFormat) override {
        // The title is noted before the wait, so one entry in `titles` means that a dialog has
        // started, not that it is done. That leaves a test 300 ms in which to try a second print
        // while the first still runs.
        titles << title;
        co_await QCoro::sleepFor(std::chrono::milliseconds(300));
        co_return true;
    }
    QCoro::Task<void> share(QByteArray, QString) override { co_return; }
    QCoro::Task<QList<QImage>> rasterise(QByteArray, QList<int>, int) override { co_return QList<QImage>{}; }
};

// Runs the return form as a detached task and stores its answer. `out` is shared because the task
// may outlive the test function's locals. It stays empty while the sheet is open, which lets a
// test tell "still open" from "closed with false".
QCoro::Task<void> scOpenForm(QWidget* ctx, SaleDetail sale, std::shared_ptr<std::optional<bool>> out) {
    QCoro::Task<bool> form = sale_return::openReturnForm(ctx, sale);
    *out = co_await std::move(form);
}

// Sets `out` only after the sheet's task has ended. Whatever that task does after the sheet
// closes, such as calling the customer opener, is therefore finished by then.
QCoro::Task<void> scSheetThen(QWidget* ctx, ReceiptNotSent reason, std::shared_ptr<bool> out) {
    QCoro::Task<void> sheet = receipt_not_sent::showReceiptNotSent(ctx, reason);
    co_await std::move(sheet);
    *out = true;
}

// Same pattern for the send flow: an empty `out` means the flow is still running, for example
// while its not-sent sheet is open.
QCoro::Task<void> scSend(QWidget* ctx, int64_t id, std::shared_ptr<std::optional<bool>> out) {
    QCoro::Task<bool> flow = sale_detail::_sendReceiptFlow(ctx, id);
    *out = co_await std::move(flow);
}

} // namespace

// Each test slot, and each data row of one, runs between its own `init()` and `cleanup()` with a
// newly started service. Tests register answers on `stub`, drive the widgets through ScHost, and
// then check toasts, recorded requests and bodies. Answers must be registered before the widget
// that asks for them is created or tapped.
class TstSaleCard : public QObject, public support::ServiceFixture {
    Q_OBJECT

    int count(const char* method, const std::string& path) const { return int(stub->requestsTo(method, path).size()); }
    // The body of the newest matching request. No request and a request with an empty body both
    // give an empty string, so pair this with `count()` when the difference matters.
    std::string lastBody(const char* method, const std::string& path) const {
        const auto reqs = stub->requestsTo(method, path);
        return reqs.empty() ? std::string() : reqs.back().body;
    }

private slots:
    void init() {
        beginCase();
        // The end-to-end case needs the demo shop with its own data and sign-in, so it is picked
        // out by its function name and skips the hand-made login below. Renaming that slot without
        // changing this string would run it against the plain stub.
        if (QByteArray(QTest::currentTestFunction()) == "demoSaleEndToEnd") {
            QVERIFY(startService(support::StubShop::Demo));
            QVERIFY(signInDemoShop());
            return;
        }
        QVERIFY(startService());
        Session::init();
        // The answer for the profile is registered before the login, so a profile request caused
        // by signing in gets a valid reply.
        stub->onJson("GET", "/me", {{"id", 1}, {"name", "Baraka do'koni"}});
        support::await(Session::loginSuccess(QStringLiteral("tok"), Json{{"id", 1}, {"name", "Baraka do'koni"}}));
        // Gives requests started by the login time to reach the stub before the record is wiped.
        // Without the wait a late one could land in a test's own record.
        support::spinFor(50);
        stub->clearRequests();
    }
    void cleanup() {
        // QtTest calls this also after a failed check, so each process-wide setting a test may
        // have changed is put back here rather than at the end of that test. The language matters
        // for the next `_data` function as well, whose expected texts are looked up before the
        // next `init()`.
        I18n::setLang(QStringLiteral("uz"));
        receipt_not_sent::setCustomerOpener(nullptr);
        platform::setUrls(nullptr);
        platform::setClipboard(nullptr);
        pdf_print::setService(nullptr);
        // The hook set in formSavesRawBodies holds a reference to a local counter of that test, so
        // it has to be dropped before a later toast could call it.
        Toast::haptic = nullptr;
        stopService(100);
    }

    // --- the send flow ------------------------------------------------------------------------

    void sendFlowOutcomes_data() {
        // A row with an empty `message` expects a toast and an ended flow; a row with a `message`
        // expects the sheet. Among the 200 answers true, "true" and 1 count as sent, while 0, a
        // missing key or a list end with the general not-sent toast.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("toast");   // empty: the sheet opens instead
        QTest::addColumn<QString>("message");  // the sheet's message key
        QTest::newRow("sent") << 200 << R"({"sent":true})" << true << "ok: " + L("receiptSentTg") << "";
        QTest::newRow("sent as text") << 200 << R"({"sent":"true"})" << true << "ok: " + L("receiptSentTg") << "";
        QTest::newRow("sent as 1") << 200 << R"({"sent":1})" << true << "ok: " + L("receiptSentTg") << "";
        QTest::newRow("sent 0") << 200 << R"({"sent":0})" << false << "bad: " + L("receiptNotSentTitle") << "";
        QTest::newRow("no sent key") << 200 << R"({})" << false << "bad: " + L("receiptNotSentTitle") << "";
        QTest::newRow("a list") << 200 << R"([1,2])" << false << "bad: " + L("receiptNotSentTitle") << "";
        // On a 422 the sheet needs a boolean `sent: false` together with a reason that is not
        // empty. "tg_failed" and "bot_off" have message keys of their own; another reason takes
        // its key by whether a usable link came along.
        QTest::newRow("tg_failed with link")
            << 422 << R"({"error":"receipt_not_sent","message":"x","sent":false,"reason":"tg_failed","link":"https://t.me/b?start=1"})"
            << false << "" << "receiptTgFailed";
        QTest::newRow("bot_off") << 422 << R"({"sent":false,"reason":"bot_off","link":"https://t.me/b"})" << false << ""
                                 << "receiptBotOff";
        QTest::newRow("other reason, link") << 422 << R"({"sent":false,"reason":"not_linked","link":"https://t.me/b"})"
                                            << false << "" << "receiptNotLinked";
        QTest::newRow("other reason, empty link") << 422 << R"({"sent":false,"reason":"not_linked","link":""})" << false
                                                  << "" << "receiptNotLinkedNoLink";
        // An empty reason, or `sent` given as 0 instead of false, does not qualify for the sheet,
        // so the error is handled as an ordinary one and the server's message becomes the toast.
        QTest::newRow("empty reason falls through") << 422 << R"({"sent":false,"reason":"","message":"Yo'q"})" << false
                                                    << "bad: Yo'q" << "";
        QTest::newRow("sent 0 is no reason") << 422 << R"({"sent":0,"reason":"tg_failed","message":"Yo'q"})" << false
                                             << "bad: Yo'q" << "";
        // The code "no_customer" has its own translated text, which wins over the server's
        // message. In the next row the message is empty, so the general error text is shown rather
        // than a blank toast.
        QTest::newRow("no customer") << 422 << R"({"error":"no_customer","message":"Mijoz yo'q"})" << false
                                     << "bad: " + L("receiptNoCustomer") << "";
        QTest::newRow("empty message") << 500 << R"({"error":"boom","message":""})" << false << "bad: " + L("error") << "";
    }
    void sendFlowOutcomes() {
        QFETCH(int, status);
        QFETCH(QString, answer);
        QFETCH(bool, sent);
        QFETCH(QString, toast);
        QFETCH(QString, message);
        const std::string body = answer.toStdString();
        stub->on("POST", "/sales/77/receipt", [body, status](const support::RecordedRequest&) {
            return support::StubReply{status, body};
        });
        ScHost h;
        auto result = std::make_shared<std::optional<bool>>();
        async::detach(scSend(h.home, 77, result), QStringLiteral("test send"));
        // The toast outcomes finish on their own. The sheet outcomes finish only after the close
        // button is tapped, so waiting for the result first would time out there.
        if (message.isEmpty()) {
            QVERIFY(support::spinUntil([&] { return result->has_value(); }));
            QCOMPARE(**result, sent);
            QCOMPARE(h.toasts(), QStringList{toast});
        } else {
            QVERIFY(support::spinUntil([&] { return h.shown<NotSentBody>() != nullptr; }));
            QCOMPARE(h.shown<NotSentBody>()->messageKey(), message);
            QVERIFY(!result->has_value());  // the flow ends when the sheet closes
            QVERIFY(h.log.shown.isEmpty());
            h.shown<DsButton>("ns-close")->tap();
            QVERIFY(support::spinUntil([&] { return result->has_value(); }));
            QCOMPARE(**result, false);
        }
        // Whatever the outcome, one tap makes one POST, and its body is empty: the sale id in the
        // path is all the server gets.
        const auto reqs = stub->requestsTo("POST", "/sales/77/receipt");
        QCOMPARE(int(reqs.size()), 1);
        QCOMPARE(reqs.front().body, std::string());
    }

    // The client is pointed away from the stub, so the request fails to connect instead of getting
    // an error answer. The flow must still end with false and a toast with some title. The sheet
    // must not open, since no reason came back from a server.
    void sendFlowOffline() {
        Api::setBaseEndpoint(QStringLiteral("http://127.0.0.1:9"));
        ScHost h;
        const bool sent = support::await(sale_detail::_sendReceiptFlow(h.home, 77));
        QVERIFY(!sent);
        QCOMPARE(h.log.shown.size(), 1);
        QCOMPARE(h.log.shown.first().tone, QString("bad"));
        QVERIFY(!h.log.shown.first().title.isEmpty());
        QVERIFY(!h.shown<NotSentBody>());
        QCOMPARE(Outbox::total(), 0);  // a receipt send is never queued
    }

    // The 300 ms delay in the answer leaves time to pop the page that started the send. When the
    // answer arrives it would normally open the sheet, but the flow must notice that its context
    // is gone and end with false, showing nothing.
    void noSheetOnAClosedView() {
        stub->on("POST", "/sales/77/receipt", [](const support::RecordedRequest&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return support::StubReply::json({{"sent", false}, {"reason", "tg_failed"}, {"link", "https://t.me/b"}}, 422);
        });
        ScHost h;
        auto* page = new QWidget;
        h.root.pushRoute(page, QStringLiteral("page"));
        QVERIFY(support::spinUntil([&] { return h.root.depth() == 2; }));
        auto result = std::make_shared<std::optional<bool>>();
        // The context is the pushed page, not `home`. With `home` the view would still be open
        // after the pop and the sheet would rightly appear.
        async::detach(scSend(page, 77, result), QStringLiteral("test send"));
        h.root.pop();
        QVERIFY(support::spinUntil([&] { return result->has_value(); }));
        QCOMPARE(**result, false);
        support::spinFor(100);
        // Uses `findChild` rather than `shown()`, so a sheet that was created but is not visible
        // yet also fails the test.
        QVERIFY(!h.root.findChild<NotSentBody*>());
        QVERIFY(h.log.shown.isEmpty());
    }

    // --- the not-sent sheet -------------------------------------------------------------------

    void fromDetails_data() {
        // The rows show which fields are lenient. An id sent as "7" is read as 7 and a numeric
        // reason becomes text, while an empty link or a customer that is not an object is treated
        // as missing. `sent` is strict: only a boolean false gives a result, so 0 and "false" give
        // none.
        QTest::addColumn<QString>("details");
        QTest::addColumn<QString>("parsed");  // reason|id|name|link, "none" for none
        QTest::newRow("full") << R"({"sent":false,"reason":"tg_failed","customer":{"id":"7","name":"Ali"},"link":"https://t.me/b"})"
                              << "tg_failed|7|Ali|https://t.me/b";
        QTest::newRow("no customer, empty link") << R"({"sent":false,"reason":"x","link":""})" << "x|-|-|-";
        QTest::newRow("numeric reason") << R"({"sent":false,"reason":5})" << "5|-|-|-";
        QTest::newRow("customer not an object") << R"({"sent":false,"reason":"x","customer":[1]})" << "x|-|-|-";
        QTest::newRow("sent true") << R"({"sent":true,"reason":"x"})" << "none";
        QTest::newRow("sent 0") << R"({"sent":0,"reason":"x"})" << "none";
        QTest::newRow("sent text") << R"({"sent":"false","reason":"x"})" << "none";
        QTest::newRow("no sent") << R"({"reason":"x"})" << "none";
        QTest::newRow("empty reason") << R"({"sent":false,"reason":""})" << "none";
        QTest::newRow("not an object") << R"([false])" << "none";
    }
    // Joins the parsed fields into one string with "-" for each absent one, so a row can state the
    // complete result. The parse result is dereferenced unchecked, so every row's `details` must
    // be valid JSON.
    void fromDetails() {
        QFETCH(QString, details);
        QFETCH(QString, parsed);
        const auto r = ReceiptNotSent::fromDetails(*json::parse(details));
        if (parsed == QLatin1String("none")) {
            QVERIFY(!r);
            return;
        }
        QVERIFY(r);
        const QString got = r->reason + "|" + (r->customerId ? QString::number(*r->customerId) : "-") + "|" +
                            r->customerName.value_or("-") + "|" + r->link.value_or("-");
        QCOMPARE(got, parsed);
    }

    // `qr` stands for the QR code, the copy button and the share button, which appear together
    // when the link is used. The customer button takes their place when no link is used and the
    // customer has a name. Of the reasons here only "tg_failed" is toned "bad"; the others are
    // "warn".
    void sheetContents_data() {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tone");
        QTest::addColumn<bool>("qr");
        QTest::addColumn<bool>("customerButton");
        QTest::newRow("bot_off ignores the link") << "bot_off" << "https://t.me/b" << "Ali" << "warn" << false << true;
        QTest::newRow("tg_failed with link") << "tg_failed" << "https://t.me/b" << "Ali" << "bad" << true << false;
        QTest::newRow("tg_failed without link") << "tg_failed" << "" << "Ali" << "bad" << false << true;
        QTest::newRow("nameless customer") << "tg_failed" << "" << "" << "bad" << false << false;
        QTest::newRow("not linked, link") << "not_linked" << "https://t.me/b" << "Ali" << "warn" << true << false;
    }
    void sheetContents() {
        QFETCH(QString, reason);
        QFETCH(QString, link);
        QFETCH(QString, name);
        QFETCH(QString, tone);
        QFETCH(bool, qr);
        QFETCH(bool, customerButton);
        // An opener is set for all rows, so a row without the customer button cannot owe that to a
        // missing opener. The customer id is likewise always 7, which leaves the empty name as the
        // deciding difference in the nameless row.
        receipt_not_sent::setCustomerOpener([](QWidget*, int64_t) -> QCoro::Task<void> { return scNoop(); });
        ReceiptNotSent r;
        r.reason = reason;
        r.customerId = 7;
        r.customerName = name;
        // An empty column leaves the optional unset, the same state that `fromDetails` produces
        // for an empty link.
        if (!link.isEmpty()) r.link = link;
        ScHost h;
        async::detach(receipt_not_sent::showReceiptNotSent(h.home, r), QStringLiteral("test sheet"));
        QVERIFY(support::spinUntil([&] { return h.shown<NotSentBody>() != nullptr; }));
        NotSentBody* body = h.shown<NotSentBody>();
        QCOMPARE(body->tone(), tone);
        QCOMPARE(bool(h.shown<QrImage>("ns-qr")), qr);
        QCOMPARE(bool(h.shown<DsButton>("ns-copy")), qr);
        QCOMPARE(bool(h.shown<DsButton>("ns-share")), qr);
        QCOMPARE(bool(h.shown<DsButton>("ns-customer")), customerButton);
        QVERIFY(h.shown<DsButton>("ns-close"));
        QCOMPARE(h.shown<QLabel>("sheetTitle")->text(), L("receiptNotSentTitle"));
    }

    // Renders the widget as it is painted and decodes that picture, so size, margin and colours
    // are tested along with the encoded text. A code that holds the right link but cannot be
    // scanned would fail here. The link below it must also be readable in full and selectable with
    // the mouse.
    void inviteQrReadsBack() {
        ReceiptNotSent r;
        r.reason = QStringLiteral("tg_failed");
        r.link = QStringLiteral("https://t.me/zelmora_bot?start=c105");
        ScHost h;
        async::detach(receipt_not_sent::showReceiptNotSent(h.home, r), QStringLiteral("test sheet"));
        QVERIFY(support::spinUntil([&] { return h.shown<QrImage>("ns-qr") != nullptr; }));
        QrImage* qr = h.shown<QrImage>("ns-qr");
        QCOMPARE(qr->side(), 210);
        const QImage picture = qr->grab().toImage();
        QCOMPARE(support::scanSymbols(picture), QStringList{"QR-Code:https://t.me/zelmora_bot?start=c105"});
        QCOMPARE(h.shown<QLabel>("ns-link")->text(), r.link.value());
        QVERIFY(h.shown<QLabel>("ns-link")->textInteractionFlags() & Qt::TextSelectableByMouse);
    }

    void copyTellsTheClipboardsAnswer_data() {
        QTest::addColumn<bool>("accept");
        QTest::newRow("taken") << true;
        QTest::newRow("refused") << false;
    }
    // The fake clipboard notes the text even when it refuses it, so both rows expect the same
    // entry in `texts`. Only the toast differs: success may be claimed only when the clipboard
    // took the link.
    void copyTellsTheClipboardsAnswer() {
        QFETCH(bool, accept);
        auto clip = std::make_shared<support::FakeClipboard>();
        clip->accept = accept;
        platform::setClipboard(clip);
        ReceiptNotSent r;
        r.reason = QStringLiteral("not_linked");
        r.link = QStringLiteral("https://t.me/zelmora_bot?start=c1");
        ScHost h;
        async::detach(receipt_not_sent::showReceiptNotSent(h.home, r), QStringLiteral("test sheet"));
        QVERIFY(support::spinUntil([&] { return h.shown<DsButton>("ns-copy") != nullptr; }));
        h.shown<DsButton>("ns-copy")->tap();
        QCOMPARE(clip->texts, QStringList{r.link.value()});
        QCOMPARE(h.toasts(), QStringList{accept ? "ok: " + L("copied") : "bad: " + L("copyFailed") + " / " + L("copyFailedSub")});
        QVERIFY(h.shown<NotSentBody>());  // the sheet stays
    }

    // No fake clipboard is set here, so `_copy` goes through the platform's default and the text
    // must be found in Qt's own clipboard.
    void systemClipboardHoldsTheLink() {
        ScHost h;
        receipt_not_sent::_copy(QStringLiteral("https://t.me/zelmora_bot?start=c9"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("https://t.me/zelmora_bot?start=c9"));
    }

    void shareOpensTelegramsLink_data() {
        QTest::addColumn<bool>("fails");
        QTest::newRow("opened") << false;
        QTest::newRow("launcher fails") << true;
    }
    // The launcher notes the URL before it fails, so both rows can check what was opened. The
    // share URL carries the invite link and the text as two query values.
    void shareOpensTelegramsLink() {
        QFETCH(bool, fails);
        auto launcher = std::make_shared<support::RecordingLauncher>();
        launcher->raise = fails;
        platform::setUrls(launcher);
        ReceiptNotSent r;
        r.reason = QStringLiteral("tg_failed");
        // The "&" and the space are there to test the escaping. Put in raw, the link would split
        // at "&": the `url` value would end at "start=c1" and "x=a b" would become a query item of
        // its own.
        r.link = QStringLiteral("https://t.me/zelmora_bot?start=c1&x=a b");
        ScHost h;
        async::detach(receipt_not_sent::showReceiptNotSent(h.home, r), QStringLiteral("test sheet"));
        QVERIFY(support::spinUntil([&] { return h.shown<DsButton>("ns-share") != nullptr; }));
        h.shown<DsButton>("ns-share")->tap();
        QVERIFY(support::spinUntil([&] { return launcher->opened.size() == 1; }));
        const QUrl url = launcher->opened.first();
        QCOMPARE(url.host(), QString("t.me"));
        QCOMPARE(url.path(), QString("/share/url"));
        const QUrlQuery q(url);
        QCOMPARE(q.queryItemValue("url", QUrl::FullyDecoded), r.link.value());
        QCOMPARE(q.queryItemValue("text", QUrl::FullyDecoded), L("tgInviteText"));
        // A missing toast cannot be waited for, so the test allows 50 ms for a late one before
        // checking that the log is empty.
        support::spinFor(50);
        QVERIFY(h.log.shown.isEmpty());  // nothing is said, also on a failure
        QVERIFY(h.shown<NotSentBody>());
    }

    // The opener records how deep the navigator is when it is called. A depth of 1 means only
    // `home` was left, so the sheet had closed before the customer card opened; otherwise the card
    // would be stacked on top of it. The link in the data is not used because the reason is
    // "bot_off", and that is what makes the customer button appear.
    void customerButtonClosesThenOpens() {
        auto opened = std::make_shared<QList<int>>();  // the navigator's depth when the card opened
        auto ids = std::make_shared<QList<int64_t>>();
        receipt_not_sent::setCustomerOpener([opened, ids](QWidget* context, int64_t id) -> QCoro::Task<void> {
            *opened << Navigator::of(context)->depth();
            *ids << id;
            return scNoop();
        });
        ReceiptNotSent r;
        r.reason = QStringLiteral("bot_off");
        r.customerId = 41;
        r.customerName = QStringLiteral("Dilshod Karimov");
        r.link = QStringLiteral("https://t.me/b");
        ScHost h;
        auto done = std::make_shared<bool>(false);
        async::detach(scSheetThen(h.home, r, done), QStringLiteral("test sheet"));
        QVERIFY(support::spinUntil([&] { return h.shown<DsButton>("ns-customer") != nullptr; }));
        QCOMPARE(h.shown<DsButton>("ns-customer")->label(), QString("Dilshod Karimov"));
        h.shown<DsButton>("ns-customer")->tap();
        QVERIFY(support::spinUntil([&] { return *done; }));
        QCOMPARE(*ids, QList<int64_t>{41});
        QCOMPARE(*opened, QList<int>{1});  // the sheet was gone first
    }

    // --- the return form ----------------------------------------------------------------------

    void parseQty_data() {
        // Comma and point are both decimal separators and outer spaces are ignored. Anything else
        // that is not plain digits gives 0, including forms an ordinary number parser accepts,
        // such as "1e3" and "inf". Since 0 also means an empty field, a line with unreadable text
        // is handled as a line that is not returned.
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("comma") << "1,5" << 1.5;
        QTest::newRow("point") << " 2.25 " << 2.25;
        QTest::newRow("two points") << "1.2.3" << 0.0;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("word") << "abc" << 0.0;
        QTest::newRow("exponent") << "1e3" << 0.0;
        QTest::newRow("infinity") << "inf" << 0.0;
        QTest::newRow("negative") << "-2" << 0.0;
        QTest::newRow("leading point") << ".5" << 0.5;
        QTest::newRow("trailing point") << "3." << 3.0;
    }
    void parseQty() {
        QFETCH(QString, text);
        QFETCH(double, value);
        QCOMPARE(ReturnFormState::parseQty(text), value);
    }

    // Debt is offered as a refund only if the sale was wholly or partly on debt, and it is then
    // preselected. Otherwise cash is preselected, even for a sale paid by card.
    void formRowsAndRefunds_data() {
        QTest::addColumn<QString>("payment");
        QTest::addColumn<QString>("payments");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("cash") << "cash" << "[]" << QStringList{"cash", "card"} << "cash";
        QTest::newRow("card") << "card" << "[]" << QStringList{"cash", "card"} << "cash";
        QTest::newRow("debt alone") << "debt" << "[]" << QStringList{"cash", "card", "debt"} << "debt";
        QTest::newRow("part on debt") << "mixed" << R"([{"method":"cash","amount":5},{"method":"debt","amount":9}])"
                                      << QStringList{"cash", "card", "debt"} << "debt";
    }
    void formRowsAndRefunds() {
        QFETCH(QString, payment);
        QFETCH(QString, payments);
        QFETCH(QStringList, options);
        QFETCH(QString, chosen);
        // Three lines with different amounts left: 3 - 1 = 2 for the first, 1 - 1 = 0 for the
        // second and the full 2.5 for the third. The second therefore gets neither a row nor an
        // "All" chip.
        const SaleDetail d = scSale({{"payment_type", payment.toStdString()},
                                     {"payments", *json::parse(payments)},
                                     {"items", Json::array({scLine(1, "Non", 3, 4000, "dona", 1), scLine(2, "Cola", 1, 14000, "dona", 1),
                                                            scLine(3, "Guruch", 2.5, 18000, "kg")})}});
        ReturnForm form(d);
        form.show();
        QCOMPARE(form.rowIds(), (QList<int64_t>{1, 3}));  // the fully returned line gets no row
        QCOMPARE(form.state()->refundOptions(), options);
        QCOMPARE(form.state()->refund(), chosen);
        // "All" writes what is left with the caret after it.
        QList<DsChip*> chips = form.findChildren<DsChip*>("rf-all");
        QCOMPARE(chips.size(), 2);
        // The chips are used in row order, so index 0 belongs to sale item 1 and index 1 to sale
        // item 3. The numbers are written without padding zeros, and a caret at 3 is the end of
        // "2.5".
        chips[0]->tap();
        chips[1]->tap();
        QCOMPARE(form.qtyField(1)->text(), QString("2"));
        QCOMPARE(form.qtyField(3)->text(), QString("2.5"));
        QCOMPARE(form.qtyField(3)->cursorPosition(), 3);
        QCOMPARE(form.findChildren<DsElidedText*>("rf-left").first()->text(),
                 "2 " + i18n::t("unit_dona") + " " + L("returnLeft") + " · " + i18n::fmt(4000));
        // The field takes only digits, points and commas.
        form.qtyField(1)->clear();
        // The letter and the minus sign are dropped one key at a time while the rest is kept,
        // which turns "1a,-5" into "1,5".
        QTest::keyClicks(form.qtyField(1), "1a,-5");
        QCOMPARE(form.qtyField(1)->text(), QString("1,5"));
    }

    // The bodies are compared as raw text, so key order and number format count too: a typed "2"
    // goes out as 2.0. In the second row "1.2.3" reads as 0, so that line is left out of the
    // items, and a reason of blanks only leaves out the `reason` key altogether.
    void formSavesRawBodies_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("third");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("body");
        QTest::newRow("both lines, trimmed reason") << "1,5" << "2" << "  Sifati yomon "
                                                    << R"({"items":[{"sale_item_id":1,"qty":1.5},{"sale_item_id":3,"qty":2.0}],"reason":"Sifati yomon","refund_type":"cash"})";
        QTest::newRow("one line, blank reason") << "1.2.3" << "0.25" << "   "
                                                << R"({"items":[{"sale_item_id":3,"qty":0.25}],"refund_type":"cash"})";
    }
    void formSavesRawBodies() {
        QFETCH(QString, first);
        QFETCH(QString, third);
        QFETCH(QString, reason);
        QFETCH(QString, body);
        stub->onJson("POST", "/sales/77/returns", {{"id", 9}, {"sale_id", 77}, {"total", 4500}, {"refund_type", "cash"}}, 201);
        int medium = 0;
        // Counts the medium haptic pulses. One is expected for the whole save, even though the
        // button is tapped twice.
        Toast::haptic = [&medium](Haptic h) { if (h == Haptic::MediumImpact) ++medium; };
        const SaleDetail d = scSale({{"items", Json::array({scLine(1, "Non", 3, 4000), scLine(2, "Cola", 1, 14000, "dona", 1),
                                                            scLine(3, "Guruch", 2.5, 18000, "kg")})}});
        ScHost h;
        auto saved = std::make_shared<std::optional<bool>>();
        async::detach(scOpenForm(h.home, d, saved), QStringLiteral("test form"));
        QVERIFY(support::spinUntil([&] { return h.shown<ReturnForm>() != nullptr; }));
        ReturnForm* form = h.shown<ReturnForm>();
        QCOMPARE(h.shown<QLabel>("sheetTitle")->text(), L("returnTitle"));
        QCOMPARE(h.shown<QLabel>("sheetSubtitle")->text(), L("returnHint"));
        QTest::keyClicks(form->qtyField(1), first);
        QTest::keyClicks(form->qtyField(3), third);
        QTest::keyClicks(form->findChild<InputBox*>("rf-reason")->edit(), reason);
        // No event loop runs between the two taps, so the first must mark the form busy at once
        // for the second to be ignored. If that happened only after the request had started, two
        // returns would be posted.
        form->confirmButton()->tap();
        form->confirmButton()->tap();  // a second tap while saving
        QVERIFY(support::spinUntil([&] { return saved->has_value(); }));
        QCOMPARE(**saved, true);
        QCOMPARE(count("POST", "/sales/77/returns"), 1);
        QCOMPARE(QString::fromStdString(lastBody("POST", "/sales/77/returns")), body);
        QCOMPARE(h.toasts(), QStringList{"ok: " + L("returnDone")});
        QCOMPARE(medium, 1);
    }

    // Rows with 0 requests are refused before anything is sent, so their status column is never
    // used. 2.5000001 against 2.5 left shows that any tolerance for rounding must be smaller than
    // one ten-millionth.
    void formRefusals_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<int>("requests");
        QTest::newRow("nothing typed") << "" << 200 << "bad: " + L("returnNothing") << 0;
        QTest::newRow("only zeros") << "0" << 200 << "bad: " + L("returnNothing") << 0;
        // Above what is left: refused here, also when offline it would have been queued.
        QTest::newRow("more than left") << "2.5000001" << 200 << "bad: " + L("returnTooMany") << 0;
        // A 409 gets the fixed "too many" text and the server's wording is dropped. Any message
        // with the 500 is kept as the toast's subtitle, so the user can see the cause.
        QTest::newRow("server says too many") << "2" << 409 << "bad: " + L("returnTooMany") << 1;
        QTest::newRow("server error") << "2" << 500 << "bad: " + L("returnNotSaved") + " / Xatolik" << 1;
    }
    void formRefusals() {
        QFETCH(QString, typed);
        QFETCH(int, status);
        QFETCH(QString, toast);
        QFETCH(int, requests);
        stub->on("POST", "/sales/77/returns", [status](const support::RecordedRequest&) {
            if (status == 409) return support::StubReply::json({{"error", "too_many"}, {"message", "Ko'p"}}, 409);
            return support::StubReply::json({{"error", "server"}, {"message", "Xatolik"}}, 500);
        });
        const SaleDetail d = scSale({{"items", Json::array({scLine(3, "Guruch", 2.5, 18000, "kg")})}});
        ScHost h;
        async::detach(scOpenForm(h.home, d, std::make_shared<std::optional<bool>>()), QStringLiteral("test form"));
        QVERIFY(support::spinUntil([&] { return h.shown<ReturnForm>() != nullptr; }));
        ReturnForm* form = h.shown<ReturnForm>();
        QTest::keyClicks(form->qtyField(3), typed);
        form->confirmButton()->tap();
        // Checked right after the tap: a local refusal is over by then and leaves the form idle,
        // while a request on its way keeps it busy. The wait below needs both the toast and the
        // idle state, because the user must be able to try again.
        QVERIFY(form->state()->busy() == (requests > 0));
        QVERIFY(support::spinUntil([&] { return !h.log.shown.isEmpty() && !form->state()->busy(); }));
        QCOMPARE(h.toasts(), QStringList{toast});
        QCOMPARE(count("POST", "/sales/77/returns"), requests);
        // The sheet stays with what was typed.
        QVERIFY(h.shown<ReturnForm>() == form);
        QCOMPARE(form->qtyField(3)->text(), typed);
    }

    // Works on the form's state directly, with no form on screen. Without a connection the return
    // goes into the outbox, and `_submit()` still answers true with the usual success toast,
    // because for the user the return is done. The queued entry keeps its kind and path for
    // sending later.
    void offlineReturnIsQueued() {
        Api::setBaseEndpoint(QStringLiteral("http://127.0.0.1:9"));
        const SaleDetail d = scSale({{"items", Json::array({scLine(3, "Guruch", 2.5, 18000, "kg")})}});
        ReturnFormState st(d);
        st.setQty(3, QStringLiteral("1"));
        st.setRefund(QStringLiteral("card"));
        ScHost h;
        QVERIFY(support::await(st._submit()));
        QCOMPARE(Outbox::total(), 1);
        const Json op = Outbox::ops().front();
        QCOMPARE(QString::fromStdString(op.value("kind", std::string())), QString("return"));
        QCOMPARE(QString::fromStdString(op.value("path", std::string())), QString("/sales/77/returns"));
        QCOMPARE(h.toasts(), QStringList{"ok: " + L("returnDone")});
    }

    // A return for a sale with a negative id is refused on the device. It must not be queued
    // either, and the state must be idle again after the refusal.
    void negativeSaleIdSendsNothing() {
        const SaleDetail d = scSale({{"id", -4}, {"items", Json::array({scLine(3, "Guruch", 2.5, 18000, "kg")})}});
        ReturnFormState st(d);
        st.setQty(3, QStringLiteral("1"));
        ScHost h;
        QVERIFY(!support::await(st._submit()));
        QCOMPARE(count("POST", "/sales/-4/returns"), 0);
        QCOMPARE(Outbox::total(), 0);
        QCOMPARE(h.log.shown.size(), 1);
        QCOMPARE(h.log.shown.first().title, L("returnNotSaved"));
        QVERIFY(!st.busy());
    }

    // --- the card's rules ---------------------------------------------------------------------

    void derivedValues_data() {
        // In `customerId` and `badge` a "-" means no value, and the badge "returned" stands for
        // the translated word, which the test looks up itself.
        QTest::addColumn<QString>("sale");
        QTest::addColumn<double>("returnedSum");
        QTest::addColumn<bool>("fully");
        QTest::addColumn<bool>("canReturn");
        QTest::addColumn<QString>("customerId");
        QTest::addColumn<QString>("badge");
        QTest::newRow("no return") << R"({"items":[{"qty":2,"returned_qty":0}]})" << 0.0 << false << true << "-" << "-";
        // Return totals may be numbers or numeric text, and unreadable ones add nothing: "4000" +
        // "x" + 500 gives 4500. One of three pieces is back, so the sale is only partly returned
        // and more can still be returned.
        QTest::newRow("partial") << R"({"items":[{"qty":3,"returned_qty":1}],"returns":[{"total":"4000"},{"total":"x"},{"total":500}],"customer":{"id":5}})"
                                 << 4500.0 << false << true << "5" << "Qisman qaytgan";
        // Returning 2.5 of 2 counts as fully returned, so the rule is "at least as many", not
        // "equal". The customer object has no id here, so the id comes from `customer_id`.
        QTest::newRow("full") << R"({"items":[{"qty":1,"returned_qty":1},{"qty":2,"returned_qty":2.5}],"customer":{"name":"A"},"customer_id":9})"
                              << 0.0 << true << false << "9" << "returned";
        // A sale without lines is neither fully returned nor returnable. A plain "all lines are
        // returned" test would be true for an empty list, so this case has to be excluded.
        QTest::newRow("nothing sold") << R"({"items":[]})" << 0.0 << false << false << "-" << "-";
        QTest::newRow("null id falls to customer_id") << R"({"customer":{"id":null},"customer_id":"12"})" << 0.0 << false << false << "12" << "-";
    }
    void derivedValues() {
        QFETCH(QString, sale);
        QFETCH(double, returnedSum);
        QFETCH(bool, fully);
        QFETCH(bool, canReturn);
        QFETCH(QString, customerId);
        QFETCH(QString, badge);
        // The badge for a partial return is compared with a literal Uzbek text, so the language is
        // fixed here.
        I18n::setLang(QStringLiteral("uz"));
        const SaleDetail d(JsonView(*json::parse(sale)));
        QCOMPARE(sale_card::returnedSum(d), returnedSum);
        QCOMPARE(sale_card::fullyReturned(d), fully);
        QCOMPARE(sale_card::canReturn(d), canReturn);
        const auto id = sale_card::customerId(d);
        QCOMPARE(id ? QString::number(*id) : QString("-"), customerId);
        const auto b = sale_card::badgeText(d);
        QCOMPARE(b.value_or("-"), badge == "returned" ? L("returned") : badge);
    }

    // With one payment or none there is a single chip with the label of `payment_type` and no
    // amount, as the total already says it. With two payments each gets its own chip and a rounded
    // amount: 2000.4 shows as "2 000" and an unreadable "x" as 0.
    void payChips_data() {
        QTest::addColumn<QString>("sale");
        QTest::addColumn<QStringList>("chips");  // tone: text
        QTest::newRow("one payment: the label") << R"({"payment_type":"card","total":5000,"payments":[{"method":"card","amount":5000}]})"
                                                << QStringList{"accent: " + L("payCard")};
        QTest::newRow("no payments") << R"({"payment_type":"debt","total":5000})" << QStringList{"warn: " + L("payDebt")};
        QTest::newRow("two payments") << R"({"payment_type":"mixed","payments":[{"method":"cash","amount":2000.4},{"method":"debt","amount":"x"}]})"
                                      << QStringList{"ok: " + L("payCash") + " 2 000", "warn: " + L("payDebt") + " 0"};
    }
    void payChips() {
        QFETCH(QString, sale);
        QFETCH(QStringList, chips);
        const SaleDetail d(JsonView(*json::parse(sale)));
        QStringList got;
        for (const auto& c : sale_card::chips(d)) got << sale_card::chipTone(c) + ": " + sale_card::chipText(c);
        QCOMPARE(got, chips);
    }

    // An explicit flag decides alone: false hides the line even if the sale names a seller, and
    // true falls back to the owner when it names none. Without a flag the shop's seller list
    // decides. If the list has entries it acts like true, if it is empty only a seller on the sale
    // itself is shown, and if the request fails the line is hidden.
    void sellerLine_data() {
        QTest::addColumn<int>("showSeller");  // -1 none, 0 false, 1 true
        QTest::addColumn<QString>("sellers");
        QTest::addColumn<bool>("saleHasSeller");
        QTest::addColumn<QString>("line");  // "-" hidden
        QTest::newRow("false hides") << 0 << "[]" << true << "-";
        QTest::newRow("true, no seller: the owner") << 1 << "[]" << false << L("seller") + ": " + L("staffOwner");
        QTest::newRow("none, no sellers, sale has one") << -1 << "[]" << true << L("seller") + ": Dilnoza";
        QTest::newRow("none, no sellers, none on sale") << -1 << "[]" << false << "-";
        QTest::newRow("none, sellers") << -1 << R"([{"id":7,"name":"Dilnoza"}])" << false << L("seller") + ": " + L("staffOwner");
        QTest::newRow("none, sellers fail") << -1 << "fail" << true << "-";
    }
    void sellerLine() {
        QFETCH(int, showSeller);
        QFETCH(QString, sellers);
        QFETCH(bool, saleHasSeller);
        QFETCH(QString, line);
        Json sale = scSale({}).map();
        if (saleHasSeller) sale["seller"] = {{"name", "Dilnoza"}};
        stub->onJson("GET", "/sales/77", sale);
        if (sellers == "fail") stub->onJson("GET", "/sales/sellers", {{"error", "x"}, {"message", "x"}}, 500);
        else stub->onJson("GET", "/sales/sellers", *json::parse(sellers));
        ScHost h(390);
        const std::optional<bool> flag = showSeller < 0 ? std::nullopt : std::optional<bool>(showSeller == 1);
        auto* page = new SaleDetailPage(77, flag);
        h.root.pushRoute(page, QStringLiteral("sale"));
        QVERIFY(support::spinUntil([&] { return page->state()->detail().has_value(); }));
        // The sellers' answer can arrive after the sale, and some rows expect no line at all,
        // which gives nothing to wait for. The pause lets that answer take effect first.
        support::spinFor(150);
        // The list is requested only when no flag was given. A page that already knows the answer
        // must not ask the server again.
        QCOMPARE(count("GET", "/sales/sellers"), showSeller < 0 ? 1 : 0);
        auto* seller = h.shown<DsElidedText>("sd-seller");
        QCOMPARE(seller ? seller->text() : QString("-"), line);
    }

    // The limit is inclusive: 1000 pixels is the first wide width. The two rows sit directly on
    // either side of it.
    void widthChoosesTheLayout_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("999") << 999 << false;
        QTest::newRow("1000") << 1000 << true;
    }
    void widthChoosesTheLayout() {
        QFETCH(int, width);
        QFETCH(bool, wide);
        stub->onJson("GET", "/sales/77", scSale({}).map());
        ScHost h(width, 900);
        auto* page = new SaleDetailPage(77, false);
        h.root.pushRoute(page, QStringLiteral("sale"));
        // Waits for the page's width as well as for the sale, because the layout follows the
        // page's own width and that may be set after the push.
        QVERIFY(support::spinUntil([&] { return page->state()->detail().has_value() && page->width() == width; }));
        support::spinFor(50);
        QCOMPARE(page->wide(), wide);
        QCOMPARE(bool(h.shown<DsButton>("sd-print")), !wide);
        QCOMPARE(bool(h.shown<DsButton>("sd-send")), !wide);
        QCOMPARE(bool(h.shown<ReturnTile>("sd-return")), !wide);
        QCOMPARE(bool(h.shown<SaleReceiptPreview>()), wide);
        // In the wide layout the preview replaces the card's own print, send and return controls,
        // so exactly one set is on screen. Its return tile comes only once the preview has its
        // sale, hence the second wait.
        if (wide) {
            QCOMPARE(h.shown<SaleReceiptPreview>()->size(), QSize(380, 640));
            QVERIFY(support::spinUntil([&] { return h.shown<ReturnTile>("pv-return") != nullptr; }));
        }
    }

    // The wide card's preview column is too narrow for return, send and print in one row: the
    // return takes a row of its own rather than being cut to "Qayt…" beside the others.
    void previewButtonsShowTheirLabelsWhole_data() {
        QTest::addColumn<QString>("lang");
        for (const char* lang : {"uz", "uz_cyrl", "ru"}) QTest::newRow(lang) << QString::fromLatin1(lang);
    }
    // Runs once per language because label lengths differ. The tile must get at least the width it
    // asks for, and the print button's painted label must equal its full label, which fails as
    // soon as the text is shortened. 1280 is well above the limit for the wide layout.
    void previewButtonsShowTheirLabelsWhole() {
        QFETCH(QString, lang);
        I18n::setLang(lang);
        stub->onJson("GET", "/sales/77", scSale({}).map());
        ScHost h(1280, 900);
        auto* page = new SaleDetailPage(77, false);
        h.root.pushRoute(page, QStringLiteral("sale"));
        QVERIFY(support::spinUntil([&] { return h.shown<ReturnTile>("pv-return") != nullptr; }));
        support::spinFor(50);
        auto* ret = h.shown<ReturnTile>("pv-return");
        auto* print = h.shown<DsButton>("pv-print");
        QVERIFY(print);
        QVERIFY2(ret->width() >= ret->sizeHint().width(), qPrintable(QString::number(ret->width())));
        QCOMPARE(print->shownLabel(), print->label());
        QVERIFY(!ret->geometry().intersects(print->geometry()));
    }

    // Two separate guards are tested. The second tap meets a button that is loading, and the
    // direct `_print` call goes past the button, so the state itself must refuse while a print is
    // running. The last pause gives a wrongly started second dialog time to show up in `titles`.
    void printTwiceQuicklyPrintsOnce() {
        auto prints = std::make_shared<SlowPrints>();
        pdf_print::setService(prints);
        stub->onJson("GET", "/sales/77", scSale({{"shop", {{"name", "Baraka"}}}}).map());
        ScHost h(390);
        auto* page = new SaleDetailPage(77, false);
        h.root.pushRoute(page, QStringLiteral("sale"));
        QVERIFY(support::spinUntil([&] { return h.shown<DsButton>("sd-print") != nullptr; }));
        h.shown<DsButton>("sd-print")->tap();
        QVERIFY(support::spinUntil([&] { return prints->titles.size() == 1; }));
        QVERIFY(h.shown<DsButton>("sd-print")->loading());
        h.shown<DsButton>("sd-print")->tap();
        async::detach(page->state()->_print(*page->state()->detail()), QStringLiteral("test print"));
        QVERIFY(support::spinUntil([&] { return !page->state()->printing(); }));
        support::spinFor(100);
        QCOMPARE(prints->titles.size(), 1);
    }

    // A failed load is shown in one of two ways. With nothing loaded yet the error view fills the
    // page and no toast appears, since it would say the same thing twice. Once a card is on screen
    // a failed reload leaves it there and reports the failure by toast, so the user does not lose
    // the sale.
    void firstLoadFailsThenReloadFailKeepsTheCard() {
        stub->onJson("GET", "/sales/77", {{"error", "not_found"}, {"message", "Savdo topilmadi"}}, 404);
        ScHost h(390);
        auto* page = new SaleDetailPage(77, false);
        h.root.pushRoute(page, QStringLiteral("sale"));
        QVERIFY(support::spinUntil([&] { return h.shown<ErrorView>("sd-error") != nullptr; }));
        QVERIFY(h.log.shown.isEmpty());
        stub->onJson("GET", "/sales/77", scSale({}).map());
        h.shown<ErrorView>("sd-error")->retryButton()->tap();
        QVERIFY(support::spinUntil([&] { return h.shown<DsCard>("sd-card") != nullptr; }));
        stub->onJson("GET", "/sales/77", {{"error", "x"}, {"message", "Server yotibdi"}}, 500);
        support::await(page->state()->_load());
        QVERIFY(h.shown<DsCard>("sd-card"));
        QCOMPARE(h.toasts(), QStringList{"bad: " + L("loadFailed") + " / Server yotibdi"});
    }

    // A return sheet dismissed before any save changes nothing; one dismissed while its save is on
    // the way has a saved return all the same, and the card must not go on showing the sale as it was.
    void dismissedReturnSheet_data() {
        QTest::addColumn<bool>("saving");
        QTest::newRow("before a save") << false;
        QTest::newRow("while saving") << true;
    }
    void dismissedReturnSheet() {
        QFETCH(bool, saving);
        stub->onJson("GET", "/sales/77", scSale({}).map());
        // Holds back the answer to the save until the sheet has been closed. The flag is atomic
        // because the handler can run on another thread, and the loop gives up after 400 × 5 ms,
        // about 2 seconds, so a failed check cannot block the service for good.
        auto open = std::make_shared<std::atomic<bool>>(false);
        stub->on("POST", "/sales/77/returns", [open](const support::RecordedRequest&) {
            for (int i = 0; i < 400 && !*open; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return support::StubReply::json({{"id", 9}, {"sale_id", 77}, {"total", 4500}, {"refund_type", "cash"}}, 201);
        });
        ScHost h(390);
        int changed = 0;
        auto* page = new SaleDetailPage(77, false, [&changed] { ++changed; });
        h.root.pushRoute(page, QStringLiteral("sale"));
        QVERIFY(support::spinUntil([&] { return h.shown<ReturnTile>("sd-return") != nullptr; }));
        // Taken before the sheet opens, so the comparison at the end covers only what the return
        // changed.
        const int version = Session::dataVersion();
        h.shown<ReturnTile>("sd-return")->tap();
        QVERIFY(support::spinUntil([&] { return h.shown<ReturnForm>() != nullptr; }));
        if (saving) {
            ReturnForm* form = h.shown<ReturnForm>();
            QVERIFY(!form->rowIds().isEmpty());
            QLineEdit* qty = form->qtyField(form->rowIds().first());
            qty->clear();
            QTest::keyClicks(qty, "1");
            form->confirmButton()->tap();
            // The request must have reached the server before the sheet is dismissed. Otherwise
            // this row would test the same thing as the one without a save.
            QVERIFY(support::spinUntil([&] { return count("POST", "/sales/77/returns") == 1; }));
        }
        h.root.maybePop();
        QVERIFY(support::spinUntil([&] { return !h.shown<ReturnForm>(); }));
        *open = true;
        // After a saved return the sale is fetched a second time and the toast still appears,
        // although the form is gone. Without a save there is nothing to wait for, so the test
        // pauses and checks that the opening request stayed the only one.
        if (saving) {
            QVERIFY(support::spinUntil([&] { return count("GET", "/sales/77") == 2; }));
            QCOMPARE(h.toasts(), QStringList{"ok: " + L("returnDone")});
        } else {
            support::spinFor(100);
            QCOMPARE(count("GET", "/sales/77"), 1);
        }
        // The owner of the page is told once and the shared data version goes up by one, so other
        // views learn of the return as well. A dismissed sheet without a save must do neither.
        QCOMPARE(changed, saving ? 1 : 0);
        QCOMPARE(Session::dataVersion(), version + (saving ? 1 : 0));
    }

    // --- the preview --------------------------------------------------------------------------

    void moneyTexts_data() {
        // Halves are rounded towards the larger value, not away from zero: 12345.5 becomes 12 346,
        // but -2.5 becomes -2. Thousands are separated by spaces and a negative number keeps its
        // sign in front.
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("round up") << 24691.0 << "24 691";
        QTest::newRow("half") << 12345.5 << "12 346";
        QTest::newRow("negative half") << -2.5 << "-2";
        QTest::newRow("negative") << -1234567.0 << "-1 234 567";
        QTest::newRow("zero") << 0.0 << "0";
    }
    void moneyTexts() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(SaleReceiptPreview::moneyText(value), text);
    }

    void previewLineRows_data() {
        QTest::addColumn<double>("qty");
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("returned");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        // The line total comes from the exact price: 2 × 12345.5 = 24 691. Multiplying the rounded
        // price that is printed beside it would give 24 692.
        QTest::newRow("rounded from the product") << 2.0 << 12345.5 << 0.0 << "2 × 12 346" << "24 691";
        // The total on the right stays at what was sold, 3 × 4000, while the returned piece is
        // noted on the left as a minus one.
        QTest::newRow("returned one of three") << 3.0 << 4000.0 << 1.0 << "3 × 4 000 · \u22121" << "12 000";
        // The printed quantity is rounded to three decimals but the total is not based on it:
        // 1.2345 × 18000 = 22 221, where 1.235 would give 22 230.
        QTest::newRow("weighed") << 1.2345 << 18000.0 << 0.0 << "1.235 × 18 000" << "22 221";
    }
    void previewLineRows() {
        QFETCH(double, qty);
        QFETCH(double, price);
        QFETCH(double, returned);
        QFETCH(QString, left);
        QFETCH(QString, right);
        const SaleDetail d = scSale({{"items", Json::array({scLine(1, "Non", qty, price, "dona", returned)})}, {"discount", 0}});
        // With `autoLoad` off the preview makes no request of its own, and `applyDetail` hands it
        // the sale directly. The rows can then be read without waiting for a server answer.
        SaleReceiptPreview pv(77, std::nullopt, {}, {}, SaleReceiptPreview::Opts{.autoLoad = false});
        pv.state()->applyDetail(d);
        auto* row = pv.findChild<QWidget*>("pv-line-row");
        QVERIFY(row);
        QCOMPARE(row->findChild<DsElidedText*>("pv-left")->text(), left);
        QCOMPARE(row->findChild<DsElidedText*>("pv-right")->text(), right);
        // The discount row shows also at 0.
        QCOMPARE(pv.findChild<QWidget*>("pv-discount")->findChild<DsElidedText*>("pv-right")->text(), QString("0"));
        // The default sale has no seller, so the cashier's side is empty rather than showing a
        // label without a name. The return tile depends on something being left to return, and the
        // pill turns "bad" as soon as anything has come back.
        QCOMPARE(pv.findChild<QWidget*>("pv-people")->findChild<DsElidedText*>("pv-left")->text(), QString());
        QCOMPARE(bool(pv.findChild<ReturnTile*>("pv-return")), qty > returned);
        QCOMPARE(pv.findChild<QWidget*>("pv-pill")->property("tone").toString(), returned > 0 ? QString("bad") : QString("ok"));
    }

    // The cashier and the customer: side by side while both fit whole, else the customer on the next
    // line; a name wider than the paper on its own is still cut.
    void previewPeopleWhole_data() {
        // `stacked` means the customer stands below the cashier, `cut` that the name is shortened.
        // A missing customer still takes up room through its placeholder text, so that row stacks
        // at 340, while an empty cashier leaves the full width to the customer. In the last two
        // rows the longer name is the one that is cut, even on its own line.
        QTest::addColumn<QString>("seller");
        QTest::addColumn<QString>("customer");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("stacked");
        QTest::addColumn<bool>("cut");
        QTest::newRow("both short") << "Ali" << "Vali" << 420 << false << false;
        QTest::newRow("no customer, narrow paper") << "Dilnoza Yusupova" << "" << 340 << true << false;
        QTest::newRow("long customer") << "Dilnoza Yusupova" << "Shoxrux Yo'ldoshev Abdurahmonovich" << 420 << true << false;
        QTest::newRow("no seller") << "" << "Shoxrux Yo'ldoshev" << 300 << false << false;
        QTest::newRow("wider than the paper") << "Dilnoza" << "Abdurahmonov Shoxrux Yo'ldoshevich Toshkentlik" << 340 << true << false;
        QTest::newRow("wider than two lines") << "Dilnoza" << QString("Abdurahmonov Shoxrux Yo'ldoshevich ").repeated(4) << 340 << true << true;
    }
    void previewPeopleWhole() {
        QFETCH(QString, seller);
        QFETCH(QString, customer);
        QFETCH(int, width);
        QFETCH(bool, stacked);
        QFETCH(bool, cut);
        Json fields = {{"items", Json::array({scLine(1, "Non", 1, 4000)})}, {"discount", 0}};
        // A null replaces the key explicitly, as a server does for a sale without a seller or a
        // customer.
        fields["seller"] = seller.isEmpty() ? Json(nullptr) : Json{{"name", seller.toStdString()}};
        fields["customer"] = customer.isEmpty() ? Json(nullptr) : Json{{"id", 5}, {"name", customer.toStdString()}};
        QWidget window;
        auto* lay = new QVBoxLayout(&window);
        lay->setContentsMargins(0, 0, 0, 0);
        auto* pv = new SaleReceiptPreview(77, std::nullopt, {}, {}, SaleReceiptPreview::Opts{.autoLoad = false});
        lay->addWidget(pv);
        pv->state()->applyDetail(scSale(fields));
        window.resize(width, 860);
        window.show();
        QWidget* people = nullptr;
        // Looks the row up anew on each pass, since it may be rebuilt while the layout settles,
        // and a width above 100 rules out a widget that has not been laid out yet.
        QVERIFY(support::spinUntil([&] {
            people = pv->findChild<QWidget*>("pv-people");
            return people && people->isVisible() && people->width() > 100;
        }));
        auto* left = people->findChild<DsElidedText*>("pv-left");
        auto* right = people->findChild<DsElidedText*>("pv-right");
        QVERIFY(left && right);
        QCOMPARE(left->text(), seller.isEmpty() ? QString() : "Kassir: " + seller);
        QCOMPARE(right->text(), customer.isEmpty() ? QString("Mijoz tanlanmagan") : customer);
        // The row's height follows from its width, so it can lag behind by a layout pass.
        // Measuring before it has grown would report the stacked name as sticking out of the row.
        QVERIFY(support::spinUntil([&] { return people->height() >= right->geometry().bottom(); }));
        QCOMPARE(right->y() > left->y(), stacked);
        QVERIFY(!left->isCut());
        QCOMPARE(right->isCut(), cut);
        QVERIFY(right->geometry().bottom() < people->height());
    }

    // The first checks come right after the push, before the test waits for the answer, so they
    // see the loading state: print and send are present but disabled and there is no return tile.
    // After the failure a retry button appears in place of a toast, and print stays off because
    // there is still no sale to print.
    void previewButtonsWaitForTheSale() {
        stub->on("GET", "/sales/77", [](const support::RecordedRequest&) {
            return support::StubReply::json({{"error", "x"}, {"message", "x"}}, 500);
        });
        ScHost h(500);
        auto* pv = new SaleReceiptPreview(77);
        h.root.pushRoute(pv, QStringLiteral("pv"));
        QVERIFY(h.shown<DsSkeletonList>("pv-loading"));
        auto* print = h.shown<DsButton>("pv-print");
        QVERIFY(!print->tapEnabled());
        QVERIFY(!print->hasShadow());
        QVERIFY(!h.shown<DsButton>("pv-send")->tapEnabled());
        QVERIFY(!h.shown<ReturnTile>("pv-return"));
        QVERIFY(support::spinUntil([&] { return h.shown<DsButton>("pv-retry") != nullptr; }));
        QVERIFY(!h.shown<QWidget>("pv-pill"));
        QVERIFY(h.log.shown.isEmpty());
        QVERIFY(!h.shown<DsButton>("pv-print")->tapEnabled());
    }

    // The answer for 77 is held back while the selection moves to 78, so the older answer arrives
    // last. It must be dropped, or the preview would show one sale while another is selected. The
    // handler gives up waiting after 300 × 10 ms, about 3 seconds.
    void reselectWhileLoadingShowsOnlyTheNewSale() {
        auto release = std::make_shared<std::atomic<bool>>(false);
        stub->on("GET", "/sales/77", [release](const support::RecordedRequest&) {
            for (int i = 0; i < 300 && !*release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return support::StubReply::json(scSale({}).map());
        });
        stub->onJson("GET", "/sales/78", scSale({{"id", 78}}).map());
        ScHost h(500);
        auto* pv = new SaleReceiptPreview(77);
        h.root.pushRoute(pv, QStringLiteral("pv"));
        support::spinFor(50);
        pv->setSaleId(78);
        QVERIFY(support::spinUntil([&] { return pv->state()->shown().has_value(); }));
        QCOMPARE(pv->state()->shown()->id(), int64_t(78));
        *release = true;
        QVERIFY(support::spinUntil([&] { return count("GET", "/sales/77") == 1; }));
        // Leaves time for the late answer to be processed. Checking at once would pass even if it
        // were about to overwrite the newer sale.
        support::spinFor(300);
        QCOMPARE(pv->state()->shown()->id(), int64_t(78));
        // Back to the first: nothing of the second shows while it loads.
        pv->setSaleId(77);
        // Checked before any event loop runs, so the old sale must be cleared inside `setSaleId`
        // itself and not when the next answer comes.
        QVERIFY(!pv->state()->shown());
        QVERIFY(h.shown<DsSkeletonList>("pv-loading"));
    }

    // The preview's return tile opens the full sale card rather than the form. The two requests
    // before the pop are the preview's own and the card's; closing the card makes the preview load
    // the sale again. `changed` stays 0, since opening and closing the card without a return
    // changes nothing.
    void previewReturnOpensTheCard() {
        stub->onJson("GET", "/sales/77", scSale({}).map());
        ScHost h(500);
        int changed = 0;
        auto* pv = new SaleReceiptPreview(77, false, [&changed] { ++changed; });
        h.root.pushRoute(pv, QStringLiteral("pv"));
        QVERIFY(support::spinUntil([&] { return h.shown<ReturnTile>("pv-return") != nullptr; }));
        h.shown<ReturnTile>("pv-return")->tap();
        QVERIFY(support::spinUntil([&] { return h.shown<SaleDetailPage>() != nullptr; }));
        QVERIFY(support::spinUntil([&] { return h.shown<SaleDetailPage>()->state()->detail().has_value(); }));
        const int before = count("GET", "/sales/77");
        QCOMPARE(before, 2);
        h.root.pop();
        QVERIFY(support::spinUntil([&] { return count("GET", "/sales/77") == before + 1; }));
        QCOMPARE(changed, 0);
    }

    // --- end to end ---------------------------------------------------------------------------

    void demoSaleEndToEnd() {
        // Registers the page makers that the `openSale` call below goes through, so it has to come
        // first. This way the card is opened by the shell's route and not built by hand as in the
        // other tests.
        shell_screens::installPages();
        auto prints = std::make_shared<support::RecordingPrints>();
        pdf_print::setService(prints);
        ScHost h(390, 900);
        async::detach(shell_screens::makers().openSale(h.home, 5102, std::nullopt, {}), QStringLiteral("test card"));
        QVERIFY(support::spinUntil([&] { return h.shown<DsCard>("sd-card") != nullptr; }));
        QCOMPARE(h.shownCount<QWidget>("sd-item"), 3);
        QCOMPARE(h.shown<DsBadge>("sd-badge")->text(), QString("Qisman qaytgan"));
        QCOMPARE(h.shown<QLabel>("sd-returned")->text(), "\u2212" + i18n::group(18000));
        // Print.
        h.shown<DsButton>("sd-print")->tap();
        QVERIFY(support::spinUntil([&] { return prints->titles.size() == 1; }));
        // Send: "tg_failed" with the invite link.
        h.shown<DsButton>("sd-send")->tap();
        QVERIFY(support::spinUntil([&] { return h.shown<NotSentBody>() != nullptr; }));
        QCOMPARE(h.shown<NotSentBody>()->messageKey(), QString("receiptTgFailed"));
        QCOMPARE(support::scanSymbols(h.shown<QrImage>("ns-qr")->grab().toImage()),
                 QStringList{"QR-Code:https://t.me/zelmora_bot?start=c105"});
        // The send button keeps loading while the sheet is open, because the send flow ends only
        // when the sheet closes.
        QVERIFY(h.shown<DsButton>("sd-send")->loading());
        h.shown<DsButton>("ns-close")->tap();
        QVERIFY(support::spinUntil([&] { return !h.shown<DsButton>("sd-send")->loading(); }));
        QCOMPARE(count("POST", "/sales/5102/receipt"), 1);
        // Return one line.
        const int version = Session::dataVersion();
        h.shown<ReturnTile>("sd-return")->tap();
        QVERIFY(support::spinUntil([&] { return h.shown<ReturnForm>() != nullptr; }));
        ReturnForm* form = h.shown<ReturnForm>();
        QCOMPARE(form->rowIds(), (QList<int64_t>{510201, 510202, 510203}));
        // Returns 2 pieces of the third line. They are worth 42000, so the returned sum grows from
        // 18000 to 60000, and the new return becomes the second row beside the one the demo sale
        // already had.
        QTest::keyClicks(form->qtyField(510203), "2");
        QTest::keyClicks(form->findChild<InputBox*>("rf-reason")->edit(), "Qadoq ochilgan");
        form->confirmButton()->tap();
        // The first request opened the card; the second is the reload after the save, so waiting
        // for it also means that the POST has been answered.
        QVERIFY(support::spinUntil([&] { return count("GET", "/sales/5102") == 2; }));
        QCOMPARE(lastBody("POST", "/sales/5102/returns"),
                 std::string(R"({"items":[{"sale_item_id":510203,"qty":2.0}],"reason":"Qadoq ochilgan","refund_type":"cash"})"));
        QCOMPARE(Session::dataVersion(), version + 1);
        QVERIFY(support::spinUntil([&] { return h.shownCount<QWidget>("sd-return-row") == 2; }));
        QCOMPARE(h.shown<QLabel>("sd-returned")->text(), "\u2212" + i18n::group(18000 + 42000));
        // Other lines still have something left, so the badge must go on saying "partly returned".
        QCOMPARE(h.shown<DsBadge>("sd-badge")->text(), QString("Qisman qaytgan"));
        QVERIFY(h.log.shown.size() >= 1);
        // Looks only at the newest toast, as the earlier steps of this case may have shown some of
        // their own.
        QCOMPARE(h.log.shown.last().title, L("returnDone"));
    }
};

// Creates the QApplication that the widgets need and runs all slots. The moc output is included
// after it because the Q_OBJECT class is defined in this .cpp and not in a header; without it the
// class would have no meta-object and would not link.
QTEST_MAIN(TstSaleCard)
#include "tst_sale_card.moc"

// The pending-operations page: its rules (strip, notes, actions, amounts,
// time), the rows it lays out from the real outbox, the repairs replayed
// against the stand-in service, and the whole way from the main window's bar.

#include "core/api.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/net.h"
#include "core/offline.h"
#include "core/session.h"
#include "shell/app_shell.h"
#include "shell/offline_bar.h"
#include "shell/pending_page.h"
#include "ui/anim/kf.h"
#include "ui/ds_labels.h"
#include "ui/frames.h"
#include "ui/navigator.h"
#include "ui/toast.h"

#include "support/fixtures.h"
#include "support/outbox_seed.h"
#include "support/shell_window.h"
#include "support/stub_service.h"
#include "support/wait.h"

#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <atomic>
#include <mutex>
#include <chrono>
#include <thread>

using support::SeedOp;
using support::StubReply;

namespace {

// Fixed epoch time in milliseconds at which init() starts the manual clock. Seeds are stamped
// relative to it, so ages such as "3.5 days" come out the same on each run.
constexpr int64_t kNow = 1'765'800'000'000LL;
constexpr int64_t kMin = 60'000;

// Reads the outbox afresh on each call and returns a copy of the record. An unknown id gives an
// empty object rather than an error, which is what lets statusOf() report a removed operation.
Json opById(const QString& id) {
    for (const Json& op : Outbox::ops())
        if (json::asStr(op.value("id", Json())) == id) return op;
    return Json::object();
}
QString idOf(const Json& op) { return json::asStr(op.value("id", Json())).value_or(QString()); }
// "gone" is not a status the outbox stores. It is the fallback when the record, or its status, is
// absent, so waiting for "gone" means waiting for the operation to leave the queue.
QString statusOf(const QString& id) { return json::asStr(opById(id).value("status", Json())).value_or("gone"); }

// One line of 2 × 14000, which makes the 28000 the sale cases give as their amount. The caller
// picks client_uid so that a test can check the replay carries the same one.
Json saleBody(const char* uid) {
    Json b = Json::object();
    b["items"] = Json::array({Json{{"product_id", 3}, {"qty", 2}, {"price", 14000}}});
    b["payment_type"] = "cash";
    b["client_uid"] = uid;
    return b;
}

// A page on a navigator with a messenger for its toasts.
struct PageHost {
    // The navigator is declared before the messenger because the messenger is built from its
    // address. Members are destroyed in reverse, so the messenger also goes first.
    Navigator nav;
    Messenger messenger{&nav};
    PendingOpsPage* page = nullptr;
    PageHost() {
        // A plain widget holds the first place, so the page is pushed over another route as it is
        // in the application.
        nav.setFirst(new QWidget);
        nav.resize(900, 900);
        // Both global keys now point at members of this host. They are attached before the page
        // exists, and the destructor has to take them back.
        toast::navigatorKey().attach(&nav);
        toast::messengerKey().attach(&messenger);
        nav.show();
        page = new PendingOpsPage;
        nav.pushRoute(page, QStringLiteral("pendingOps"));
    }
    // The destructor body runs before the members are destroyed, so the keys are cleared while the
    // navigator and messenger are still alive. Otherwise the next case would start with keys
    // pointing at dead objects.
    ~PageHost() {
        toast::messengerKey().detach();
        toast::navigatorKey().detach();
    }
    // Finds the row by its "opId" property, asking the page for its current rows each time. Don't
    // keep the result across a change of the outbox, since the page may lay its rows out again.
    // Null means the operation has no row.
    QWidget* row(const QString& id) const {
        for (QWidget* r : page->rows())
            if (r->property("opId").toString() == id) return r;
        return nullptr;
    }
    // Null when either the row or the button is missing, so a test can use it both to tap an
    // action and to check that an action is not offered.
    DsButton* action(const QString& id, const QString& name) const {
        QWidget* r = row(id);
        return r ? r->findChild<DsButton*>(QStringLiteral("pending-") + name) : nullptr;
    }
    // The dialog laid over the page, once it is open.
    QWidget* dialog() const {
        // Only a modal on top of the stack counts. With the page itself on top the result is null,
        // which is how the tests tell that no question was asked or that it has been closed.
        return nav.top() && nav.top()->kind() == Route::Kind::Modal ? nav.top()->panel() : nullptr;
    }
    // Waits for the dialog, fills in its field if there is one, presses OK or Cancel and waits for
    // the dialog to go. Returns false if the dialog never opens, has no such button or doesn't
    // close, so callers wrap it in QVERIFY.
    bool answerDialog(bool ok, const QString& text = {}) {
        if (!support::spinUntil([&] { return dialog() != nullptr; })) return false;
        QWidget* d = dialog();
        // The test is isNull, not isEmpty: the default argument leaves the field as the page
        // filled it, while an empty but non-null string would be typed in and clear it.
        if (auto* field = d->findChild<QLineEdit*>(QStringLiteral("promptField")); field && !text.isNull()) field->setText(text);
        auto* b = d->findChild<QPushButton*>(ok ? QStringLiteral("dialogOk") : QStringLiteral("dialogCancel"));
        if (!b) return false;
        b->click();
        // Returning only after the dialog has closed keeps the next step from finding this one and
        // answering it a second time.
        return support::spinUntil([&] { return dialog() == nullptr; });
    }
    QString toast() const { return messenger.current() ? messenger.current()->title() : QString(); }
};

} // namespace

// QtTest runs the private slots as cases and pairs each with the slot of the same name ending in
// _data. QObject has to stay the first base, because moc requires it.
class TstPendingPage : public QObject, public support::CleanCase {
    Q_OBJECT

    support::StubService stub;
    // Held by pointer because rowsNewestFirst() puts another clock in its place and cleanup() must
    // drop it before endCase().
    std::unique_ptr<support::ManualClock> clock;

    // Turns the short SeedOp form into full outbox records, keeping their order: the first one
    // given is ops()[0], the head of the queue. The 1 is the same id as that of the shop the
    // window cases sign in.
    void seed(const std::vector<SeedOp>& ops) {
        std::vector<Json> records;
        for (const SeedOp& o : ops) records.push_back(support::seedRecord(o));
        support::seedOutbox(1, records);
    }
    // Parsed bodies of the requests the service received, including those it answered with an
    // error. A sale refused and then repeated therefore gives two entries.
    std::vector<Json> bodiesTo(const std::string& path) const {
        std::vector<Json> out;
        for (const auto& r : stub.requestsTo("POST", path)) out.push_back(r.json());
        return out;
    }

private slots:
    // The service is started once and shared by all cases, so init() has to wipe its routes and
    // its request log between them.
    void initTestCase() { QVERIFY(stub.start()); }
    // Puts back what a case may have changed: the clock, the routes, the recorded requests and the
    // token. Many checks compare exact request counts, so a log left over from the case before
    // would break them.
    void init() {
        beginCase();
        clock = std::make_unique<support::ManualClock>(kNow);
        stub.clearRoutes();
        stub.clearRequests();
        Api::setBaseEndpoint(stub.base());
        // A getter that returns a token means "signed in". retryAsksOnlyWhenUnsure() swaps in an
        // empty one to hold the replay back, and this line undoes that for the next case.
        Api::tokenGetter = [] { return std::optional<QString>(QStringLiteral("tok")); };
    }
    void cleanup() {
        // The factory is static and outlives the case that installed it, so it is cleared here,
        // even for cases that never set one.
        SubPage::setOfflineBarFactory({});
        // The pause comes before the clock is released, so that work still waiting in the event
        // loop runs under the case's own clock and not after it.
        support::spinFor(20);
        clock.reset();
        endCase();
    }

    // ---- rules -------------------------------------------------------------------

    void strip_data() {
        // The rows fix these rules: the tone is "bad" offline, else "warn" with problems, else
        // "ok"; fading follows offline; sending needs something waiting and no replay under way.
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<bool>("syncing");
        QTest::addColumn<int>("waiting");
        QTest::addColumn<int>("problems");
        QTest::addColumn<QString>("tone");
        QTest::addColumn<bool>("fading");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("counts");
        QTest::addColumn<bool>("sendEnabled");
        QTest::addColumn<bool>("spinner");
        QTest::addColumn<double>("opacity");
        QTest::newRow("empty, online") << "uz" << false << false << 0 << 0 << "ok" << false << "Internet bor"
                                       << "Kutmoqda: 0 · Xato / noaniq: 0" << false << false << 0.5;
        // Being offline doesn't disable the button: 3 waiting operations are enough to enable it,
        // at opacity 1.0.
        QTest::newRow("offline, pending: still sends") << "uz" << true << false << 3 << 0 << "bad" << true << "Internet yo'q"
                                                       << "Kutmoqda: 3 · Xato / noaniq: 0" << true << false << 1.0;
        // Two problems but nothing waiting: a replay would have nothing to send, so the button is
        // off at 0.5. Problems need a decision in their own row first.
        QTest::newRow("problems only") << "uz" << false << false << 0 << 2 << "warn" << false << "Internet bor"
                                       << "Kutmoqda: 0 · Xato / noaniq: 2" << false << false << 0.5;
        // Here the button is disabled although 4 operations wait, yet its opacity is 1.0. Opacity
        // therefore can't be derived from sendEnabled alone; the spinner counts too.
        QTest::newRow("replay: spinner at full opacity") << "uz" << false << true << 4 << 1 << "warn" << false << "Internet bor"
                                                         << "Kutmoqda: 4 · Xato / noaniq: 1" << false << true << 1.0;
        // Offline outranks problems: with 2 problems the tone is still "bad", not "warn".
        QTest::newRow("ru") << "ru" << true << false << 1 << 2 << "bad" << true << "Нет интернета"
                            << "Ожидает: 1 · Ошибки: 2" << true << false << 1.0;
    }
    void strip() {
        QFETCH(QString, lang);
        QFETCH(bool, offline);
        QFETCH(bool, syncing);
        QFETCH(int, waiting);
        QFETCH(int, problems);
        // The language must be set before stripLook(), since the title and counts are built as
        // finished text.
        I18n::setLang(lang);
        const auto s = pending_page::stripLook(offline, syncing, waiting, problems);
        QTEST(s.tone, "tone");
        QTEST(s.fading, "fading");
        // The icon has no column of its own because it depends on the offline flag alone.
        QCOMPARE(s.icon, offline ? QStringLiteral("wifi_off") : QStringLiteral("wifi"));
        QTEST(s.title, "title");
        QTEST(s.counts, "counts");
        QTEST(s.sendEnabled, "sendEnabled");
        QTEST(s.spinner, "spinner");
        QTEST(s.sendOpacity, "opacity");
        // The button takes a tap exactly when it is enabled.
        PendingSendButton b;
        b.setState(s.sendEnabled, s.spinner);
        QCOMPARE(b.tapEnabled(), s.sendEnabled);
        // The button gets only the two flags and works out its opacity itself. This comparison
        // keeps its rule in step with stripLook(): for instance, disabled with a spinner must give
        // 1.0 in both.
        QCOMPARE(b.opacity(), s.sendOpacity);
    }

    void actionsAndNotes_data() {
        // The rules the rows fix: waiting or sending operations offer nothing; "sellAnyway" needs
        // both a sale and the stock code; "editAmount" goes to debts, payments and expenses;
        // failed gives a "bad" note and unsure a "warn" one.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QStringList>("noteTones");
        const QStringList none;
        const QStringList rd{"retry", "delete"};
        const QStringList amount{"retry", "editAmount", "delete"};
        QTest::newRow("pending") << "sale" << "pending" << "" << "" << none << none;
        QTest::newRow("sending") << "debt" << "sending" << "" << "" << none << none;
        // The extra action comes from the pair of kind and code. The next row drops the code and
        // the last row of the table keeps it on a debt, and neither gets "sellAnyway".
        QTest::newRow("sale short of stock") << "sale" << "failed" << "Qoldiq yetarli emas" << "insufficient_stock"
                                             << QStringList{"retry", "sellAnyway", "delete"} << QStringList{"bad"};
        QTest::newRow("sale, other code") << "sale" << "failed" << "Narx o'zgargan" << "price_changed" << rd
                                          << QStringList{"bad"};
        QTest::newRow("debt") << "debt" << "failed" << "Summa katta" << "" << amount << QStringList{"bad"};
        QTest::newRow("payment") << "payment" << "failed" << "x" << "" << amount << QStringList{"bad"};
        // The tone follows the status, not the presence of an error: an unsure operation keeps
        // "warn" even though its note shows the service's own message.
        QTest::newRow("expense unsure with error") << "expense" << "unsure" << "Server band" << "" << amount
                                                   << QStringList{"warn"};
        QTest::newRow("customer") << "customer" << "failed" << "x" << "" << rd << QStringList{"bad"};
        QTest::newRow("intake") << "intake" << "failed" << "x" << "" << rd << QStringList{"bad"};
        QTest::newRow("return") << "return" << "failed" << "x" << "" << rd << QStringList{"bad"};
        // With no error text to show, an unsure operation still gets a note: the standing warning
        // that the service may have accepted it.
        QTest::newRow("unsure without error: the warning") << "payment" << "unsure" << "" << "" << amount
                                                           << QStringList{"warn"};
        // A kind the page doesn't know can still be retried or deleted, so such a record can't get
        // stuck in the queue.
        QTest::newRow("unknown kind") << "transfer" << "failed" << "x" << "" << rd << QStringList{"bad"};
        QTest::newRow("insufficient stock on a debt") << "debt" << "failed" << "x" << "insufficient_stock" << amount
                                                      << QStringList{"bad"};
    }
    void actionsAndNotes() {
        QFETCH(QString, kind);
        QFETCH(QString, status);
        QFETCH(QString, error);
        QFETCH(QString, code);
        Json rec = Json::object();
        rec["kind"] = kind.toStdString();
        rec["status"] = status.toStdString();
        // Empty columns leave the key out altogether, so the view is built from a record that
        // lacks "error" or "code", not from one holding an empty string.
        if (!error.isEmpty()) rec["error"] = error.toStdString();
        if (!code.isEmpty()) rec["code"] = code.toStdString();
        const auto v = pending_page::OpView::of(rec);
        QTEST(pending_page::actionsOf(v), "actions");
        QStringList tones;
        for (const auto& n : pending_page::notesOf(v)) {
            tones << n.tone;
            if (!error.isEmpty()) QCOMPARE(n.text, error);
            else QVERIFY(n.text.startsWith(QStringLiteral("Javob kelmadi — server qabul qilgan bo'lishi mumkin.")));
        }
        // This also checks the number of notes. The loop above would pass with no notes at all,
        // and only the comparison of the lists catches that.
        QTEST(tones, "noteTones");
    }

    void amounts_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<double>("value");  // 0 = refused
        QTest::newRow("grouped") << "1 250 000" << 1250000.;
        // A comma is treated as a grouping mark and removed, so "1,5" becomes 15 and not 1.5. A
        // point is the only decimal mark.
        QTest::newRow("comma dropped, not a decimal point") << "1,5" << 15.;
        QTest::newRow("tab and no-break space") << "\t12\u00a0000 " << 12000.;
        QTest::newRow("real") << "2500.5" << 2500.5;
        QTest::newRow("zero") << "0" << 0.;
        QTest::newRow("negative") << "-3" << 0.;
        QTest::newRow("letters") << "abc" << 0.;
        QTest::newRow("empty") << "" << 0.;
        // 1e400 is beyond the range of a double, which ends near 1.8e308, so it must be refused
        // and not turn into infinity.
        QTest::newRow("exponent") << "1e400" << 0.;
        QTest::newRow("two points") << "1.2.3" << 0.;
    }
    void amounts() {
        QFETCH(QString, answer);
        QFETCH(double, value);
        const auto v = pending_page::parseAmount(answer);
        // Zero can stand for "refused" in the table because zero itself is not an accepted amount:
        // a parsed value has to be above it.
        QCOMPARE(v.has_value(), value > 0);
        if (v) QCOMPARE(*v, value);
    }

    void names_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("glyph");
        QTest::newRow("sale") << "uz" << "sale" << "Savdo" << "cart";
        QTest::newRow("intake ru") << "ru" << "intake" << "Приход" << "arrowDown";
        QTest::newRow("return") << "uz" << "return" << "Qaytarish" << "undo";
        // An unknown kind is shown as its raw text, with the clock glyph as fallback. The Russian
        // row shows that no translation is attempted.
        QTest::newRow("unknown: its own text") << "ru" << "transfer" << "transfer" << "clock";
        QTest::newRow("no kind") << "uz" << "" << "" << "clock";
    }
    void names() {
        QFETCH(QString, lang);
        QFETCH(QString, kind);
        I18n::setLang(lang);
        QTEST(pending_page::kindName(kind), "name");
        QTEST(pending_page::glyph(kind), "glyph");
    }

    void timeText() {
        // A QDateTime built from a date and a time is in local time, and the page formats in local
        // time too, so the result doesn't depend on the machine's time zone. The 41 seconds are
        // cut off, not rounded: 09:07, not 09:08.
        const QDateTime local(QDate(2026, 3, 5), QTime(9, 7, 41));
        QCOMPARE(pending_page::when(local.toMSecsSinceEpoch()), QStringLiteral("05.03 09:07"));
        const QDateTime late(QDate(2026, 12, 31), QTime(23, 59));
        QCOMPARE(pending_page::when(late.toMSecsSinceEpoch()), QStringLiteral("31.12 23:59"));
    }

    // ---- the page over the real outbox --------------------------------------------

    void emptyPage() {
        seed({});
        PageHost h;
        const auto& s = h.page->strip()->look();
        QCOMPARE(s.title, QStringLiteral("Internet bor"));
        QCOMPARE(s.tone, QStringLiteral("ok"));
        QVERIFY(!h.page->strip()->iconFade()->loop()->enabled());
        QCOMPARE(h.page->strip()->sendButton()->opacity(), 0.5);
        // A tap on the disabled button must be ignored. The next line checks that it started no
        // replay.
        h.page->strip()->sendButton()->tap();
        QVERIFY(!Outbox::syncing());
        QVERIFY(h.page->findChild<QWidget*>(QStringLiteral("pendingCaption"))->isHidden());
        QVERIFY(h.page->findChild<EmptyState*>()->isVisible());
        // Without old operations the banner is not built at all, unlike the caption, which exists
        // but is hidden. That is why one check looks for null and the other asks isHidden().
        QVERIFY(!h.page->findChild<DsBanner*>(QStringLiteral("pendingAgeBanner")));
        QVERIFY(h.page->rows().isEmpty());
    }

    // Newest first; a label or the kind name as title; amount only above 0; an unknown kind still listed.
    void rowsNewestFirst() {
        // Built as local time so that the "05.03 09:07" expected below holds in any time zone.
        const QDateTime queued(QDate(2026, 3, 5), QTime(9, 7));
        const int64_t at = queued.toMSecsSinceEpoch();
        // The clock is moved to ten minutes after the first record, so that all three lie in the
        // recent past and none is old or in the future.
        clock = std::make_unique<support::ManualClock>(at + 10 * kMin);
        // Seeded oldest first, one minute apart. The page shows them reversed: the transfer is row
        // 0, the customer row 1 and the sale row 2.
        seed({{.kind = "sale", .label = QStringLiteral("Savdo: Dilnoza"), .amount = 28000, .at = at},
              {.kind = "customer", .at = at + kMin},
              {.kind = "transfer", .status = "failed", .amount = 5000, .at = at + 2 * kMin, .error = QStringLiteral("Noma'lum")}});
        // Set before the page is built, so that the strip is offline from the start for the checks
        // at the end.
        Net::markOffline();
        PageHost h;
        const auto rows = h.page->rows();
        QCOMPARE(rows.size(), 3);
        auto text = [](QWidget* r, const char* name) {
            if (auto* e = r->findChild<DsElidedText*>(name)) return e->text();
            auto* l = r->findChild<QLabel*>(name);
            return l ? l->text() : QStringLiteral("<none>");
        };
        QCOMPARE(text(rows[0], "pendingTitle"), QStringLiteral("transfer"));
        QCOMPARE(rows[0]->findChild<DsBadge*>("pendingStatus")->text(), QStringLiteral("Xato"));
        QCOMPARE(text(rows[0], "pendingAmount"), i18n::fmt(5000));
        QVERIFY(rows[0]->findChild<DsButton*>("pending-retry"));
        QVERIFY(rows[0]->findChild<DsButton*>("pending-delete"));
        QCOMPARE(text(rows[1], "pendingTitle"), QStringLiteral("Mijoz"));
        QCOMPARE(rows[1]->findChild<DsBadge*>("pendingStatus")->text(), QStringLiteral("Kutmoqda"));
        // The customer record has no amount, so its row has no amount label, not one reading 0.
        QCOMPARE(text(rows[1], "pendingAmount"), QStringLiteral("<none>"));
        QVERIFY(!rows[1]->findChild<QWidget*>("pendingActions"));
        QCOMPARE(text(rows[2], "pendingTitle"), QStringLiteral("Savdo: Dilnoza"));
        QCOMPARE(text(rows[2], "pendingKind"), QStringLiteral("Savdo"));
        QCOMPARE(text(rows[2], "pendingWhen"), QStringLiteral("05.03 09:07"));
        QVERIFY(!rows[2]->findChild<QWidget*>("pendingNote"));
        QVERIFY(!rows[2]->findChild<QWidget*>("pendingActions"));
        QVERIFY(!h.page->findChild<QWidget*>(QStringLiteral("pendingCaption"))->isHidden());
        // Offline with something waiting: the strip fades and still sends.
        QVERIFY(h.page->strip()->iconFade()->loop()->enabled());
        QVERIFY(h.page->strip()->sendButton()->tapEnabled());
    }

    // A replay run shows as it goes: the row in flight is "sending", the button spins and takes no tap.
    void replayShowsAsItGoes() {
        // The handler runs on another thread while the test drives the event loop, hence the
        // atomic. Sharing ownership keeps the flag alive even if the test returns while the
        // handler is still waiting.
        auto release = std::make_shared<std::atomic<bool>>(false);
        stub.on("POST", "/customers", [release](const support::RecordedRequest&) {
            // Holds the first answer back until the test has looked at the row in flight. The wait
            // ends after at most 1000 × 5 ms, about 5 seconds, so a check that fails before the
            // release can't block the service for good.
            for (int i = 0; i < 1000 && !*release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return StubReply::json({{"id", 72}});
        });
        // Two records, so that while the first is held in flight the second is still waiting.
        seed({{.kind = "customer", .label = QStringLiteral("Mijoz: Bekzod"), .at = kNow - kMin},
              {.kind = "customer", .label = QStringLiteral("Mijoz: Gulnora"), .at = kNow}});
        const QString first = idOf(Outbox::ops().at(0));
        PageHost h;
        QTest::mouseClick(h.page->strip()->sendButton(), Qt::LeftButton);
        // Once the status has changed, the checks that follow don't wait any further: the page
        // must show the change as it happens, not at the end of the run.
        QVERIFY(support::spinUntil([&] { return statusOf(first) == "sending"; }));
        QCOMPARE(h.row(first)->findChild<DsBadge*>("pendingStatus")->text(), QStringLiteral("Yuborilmoqda"));
        QVERIFY(!h.row(first)->findChild<QWidget*>("pendingActions"));
        QVERIFY(h.page->strip()->sendButton()->spinner());
        QCOMPARE(h.page->strip()->sendButton()->opacity(), 1.0);
        // A second click while the run is going must do nothing. The request count of exactly 2
        // below proves that neither customer was sent twice.
        QTest::mouseClick(h.page->strip()->sendButton(), Qt::LeftButton);
        *release = true;
        QVERIFY(support::spinUntil([&] { return Outbox::total() == 0; }));
        QCOMPARE(int(stub.requestsTo("POST", "/customers").size()), 2);
        QVERIFY(h.page->rows().isEmpty());
        // The queue can be empty a moment before the run itself has ended, so the end of the
        // spinner is awaited separately.
        QVERIFY(support::spinUntil([&] { return !h.page->strip()->sendButton()->spinner(); }));
    }

    void onlyTheNewestFiveFailedRowsBob() {
        std::vector<SeedOp> ops;
        // Seven problem records, from 7 minutes ago (i = 0) to 1 minute ago (i = 6), failed for
        // even i and unsure for odd i.
        for (int i = 0; i < 7; ++i)
            ops.push_back({.kind = "expense", .status = i % 2 ? "unsure" : "failed", .amount = 1000. + i, .at = kNow - (7 - i) * kMin,
                           .error = QStringLiteral("Xato %1").arg(i)});
        // Its time, 3.5 minutes ago, falls between i = 3 and i = 4, but it is queued last. If the
        // page sorted by time it would land among the others, so its place on the page shows which
        // order is used.
        ops.push_back({.kind = "sale", .status = "pending", .at = kNow - 3 * kMin - kMin / 2});
        seed(ops);
        PageHost h;
        QStringList bob;
        for (QWidget* r : h.page->rows()) {
            const auto* kf = r->findChild<Kf*>();
            // A row with no animation at all and a row with a different one both count as "-".
            bob << (kf && kf->spec().name == QLatin1String("axBob") ? "b" : "-");
        }
        // In reverse queue order the pending one, queued last, comes first and takes one of the five places.
        QCOMPARE(bob.join(QString()), QStringLiteral("-bbbb---"));
    }

    void ageBanner_data() {
        // Days are cut to whole numbers: 3.5 reads as 3 and 6.9 as 6, while 2.99 is still under
        // three days and gives no banner. An empty title in the table means no banner.
        QTest::addColumn<double>("days");
        QTest::addColumn<QString>("title");
        QTest::newRow("2.99") << 2.99 << "";
        QTest::newRow("3.5") << 3.5 << "3 kundan beri yuborilmagan amallar bor";
        QTest::newRow("6.9") << 6.9 << "6 kundan beri yuborilmagan amallar bor";
    }
    void ageBanner() {
        QFETCH(double, days);
        QFETCH(QString, title);
        // The age comes from the oldest operation. The second record, stamped right now, shows
        // that a fresh one doesn't hide the banner. For 3.5 days the offset is 302,400,000 ms.
        seed({{.kind = "sale", .at = kNow - int64_t(days * 86'400'000)}, {.kind = "debt", .amount = 10, .at = kNow}});
        PageHost h;
        auto* banner = h.page->findChild<DsBanner*>(QStringLiteral("pendingAgeBanner"));
        QCOMPARE(banner != nullptr, !title.isEmpty());
        if (banner) {
            QCOMPARE(banner->titleLabel()->text(), title);
            QCOMPARE(banner->textLabel()->text(), QStringLiteral("Oflayn ma'lumot 7 kungacha saqlanadi — internetga ulaning."));
        }
    }

    // ---- repairs, replayed against the stand-in service ---------------------------

    void retryAsksOnlyWhenUnsure() {
        stub.onJson("POST", "/expenses", {{"id", 90}});
        seed({{.kind = "expense", .status = "failed", .amount = 5000, .at = kNow - 2 * kMin, .error = QStringLiteral("Xato")},
              {.kind = "expense", .status = "unsure", .amount = 7000, .at = kNow - kMin}});
        const QString failed = idOf(Outbox::ops()[0]), unsure = idOf(Outbox::ops()[1]);
        PageHost h;
        Api::tokenGetter = [] { return std::optional<QString>(); };  // no replay yet: statuses stay readable

        // A failed operation was clearly refused, so sending it again can't double it: it goes
        // back to "pending" with no question.
        h.action(failed, "retry")->tap();
        QVERIFY(support::spinUntil([&] { return statusOf(failed) == "pending"; }));
        QVERIFY(!h.dialog());

        // For an unsure one the service may already have the expense, so the page asks first, and
        // cancelling must leave the status alone.
        h.action(unsure, "retry")->tap();
        QVERIFY(h.answerDialog(false));
        // The status is already "unsure" before the answer, so a check made at once would prove
        // little. The pause gives a wrong change time to show.
        support::spinFor(20);
        QCOMPARE(statusOf(unsure), QStringLiteral("unsure"));

        h.action(unsure, "retry")->tap();
        QVERIFY(support::spinUntil([&] { return h.dialog() != nullptr; }));
        QCOMPARE(h.dialog()->findChild<QLabel*>("dialogTitle")->text(), QStringLiteral("Qayta yuborilsinmi?"));
        QCOMPARE(h.dialog()->findChild<QPushButton*>("dialogOk")->text(), QStringLiteral("Yuborish"));
        QVERIFY(h.answerDialog(true));
        QVERIFY(support::spinUntil([&] { return statusOf(unsure) == "pending"; }));
        // Both are waiting again, yet nothing has gone out, because there is no token.
        QVERIFY(stub.requestsTo("POST", "/expenses").empty());

        // Signed in again: the send button replays both.
        Api::tokenGetter = [] { return std::optional<QString>(QStringLiteral("tok")); };
        QVERIFY(h.page->strip()->sendButton()->tapEnabled());
        h.page->strip()->sendButton()->tap();
        QVERIFY(support::spinUntil([&] { return Outbox::total() == 0; }));
        QCOMPARE(int(stub.requestsTo("POST", "/expenses").size()), 2);
        QVERIFY(h.page->rows().isEmpty());
    }

    void sellAnywayReplaysWithItsOwnUid() {
        // Plays a service that refuses the sale for lack of stock until the body itself says
        // allow_negative.
        stub.on("POST", "/sales", [](const support::RecordedRequest& r) {
            const Json b = r.json();
            if (!b.value("allow_negative", false))
                return StubReply::json({{"error", "insufficient_stock"}, {"message", "Coca-Cola 1.5 l: qoldiq 1 dona"}}, 409);
            return StubReply::json({{"id", 501}, {"total", 28000}});
        });
        seed({});
        // Queued through Outbox::add() instead of seeded, so that the failed record comes from a
        // real refusal. The first sync gets the 409 and leaves the sale "failed" with the code
        // that offers "sellAnyway".
        support::await(Outbox::add("sale", "/sales", saleBody("5f0c3e9a1b2d4c6e8f7a9b0c1d2e3f40"), true, std::nullopt,
                                   "Savdo", Json(28000)));
        support::await(Outbox::sync());
        const QString id = idOf(Outbox::ops().at(0));
        QCOMPARE(statusOf(id), QStringLiteral("failed"));

        PageHost h;
        QVERIFY(h.action(id, "sellAnyway"));
        QVERIFY(!h.action(id, "editAmount"));
        h.action(id, "sellAnyway")->tap();
        QVERIFY(support::spinUntil([&] { return h.dialog() != nullptr; }));
        QCOMPARE(h.dialog()->findChild<QLabel*>("dialogTitle")->text(), QStringLiteral("Baribir sotilsinmi?"));
        QVERIFY(h.answerDialog(true));
        QVERIFY(support::spinUntil([&] { return Outbox::total() == 0; }));
        const auto bodies = bodiesTo("/sales");
        // One body from the refused attempt and one from the repair.
        QCOMPARE(int(bodies.size()), 2);
        QCOMPARE(bodies[1].value("allow_negative", Json()), Json(true));
        // The repeated sale has to keep the uid of the first attempt, so that both attempts carry
        // the same identity; only the permission is new.
        QCOMPARE(bodies[1].value("client_uid", Json()), Json("5f0c3e9a1b2d4c6e8f7a9b0c1d2e3f40"));
        QCOMPARE(bodies[1].value("items", Json()), bodies[0].value("items", Json()));
    }

    void amountFix_data() {
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("sent");  // "" = nothing sent, the operation as it was
        QTest::addColumn<bool>("refused");
        // The spaces are gone, and the whole amount is sent as the integer 1250000.
        QTest::newRow("grouped") << true << "1 250 000" << "1250000" << false;
        QTest::newRow("real") << true << "99.5" << "99.5" << false;
        QTest::newRow("zero") << true << "0" << "" << true;
        QTest::newRow("negative") << true << "-3" << "" << true;
        QTest::newRow("letters") << true << "abc" << "" << true;
        // The text is typed in before Cancel is pressed, so this shows that a valid 500 is dropped
        // without a toast and without a change.
        QTest::newRow("cancelled") << false << "500" << "" << false;
    }
    void amountFix() {
        QFETCH(bool, save);
        QFETCH(QString, answer);
        QFETCH(QString, sent);
        QFETCH(bool, refused);
        stub.onJson("POST", "/debts", {{"id", 77}});
        seed({{.kind = "debt", .status = "failed", .label = QStringLiteral("Qarz: Sardor"), .amount = 150000, .at = kNow,
               .error = QStringLiteral("Summa juda katta"), .code = QStringLiteral("bad_amount")}});
        const QString id = idOf(Outbox::ops().at(0));
        PageHost h;
        h.action(id, "editAmount")->tap();
        QVERIFY(support::spinUntil([&] { return h.dialog() != nullptr; }));
        auto* field = h.dialog()->findChild<QLineEdit*>("promptField");
        // The prompt opens with the current amount, in the form format::numText() gives it.
        QCOMPARE(field->text(), format::numText(150000));
        QVERIFY(h.answerDialog(save, answer));
        if (!sent.isEmpty()) {
            QVERIFY(support::spinUntil([&] { return Outbox::total() == 0; }));
            const auto bodies = bodiesTo("/debts");
            QCOMPARE(int(bodies.size()), 1);
            // Compared as JSON text and not as a number, so that a whole amount sent as 1250000.0
            // would be noticed.
            QCOMPARE(QString::fromStdString(bodies[0]["amount"].dump()), sent);
            return;
        }
        // Nothing is expected to happen here, so the test waits a little before checking that
        // nothing did.
        support::spinFor(30);
        // A bad amount and a cancelled dialog both leave the operation as it was, but only the bad
        // amount tells the user so.
        QCOMPARE(h.toast(), refused ? QStringLiteral("Summa noto'g'ri") : QString());
        QCOMPARE(statusOf(id), QStringLiteral("failed"));
        QCOMPARE(opById(id)["amount"], Json(150000.0));
        QVERIFY(stub.requestsTo("POST", "/debts").empty());
    }

    void deletedIsNeverSent() {
        stub.onJson("POST", "/products/intake", {{"ok", true}});
        seed({{.kind = "intake", .status = "unsure", .label = QStringLiteral("Kirim: Non 30 dona"), .at = kNow - kMin},
              {.kind = "intake", .status = "failed", .at = kNow, .error = QStringLiteral("Xato")}});
        const QString first = idOf(Outbox::ops().at(0)), second = idOf(Outbox::ops().at(1));
        PageHost h;
        h.action(first, "delete")->tap();
        QVERIFY(support::spinUntil([&] { return h.dialog() != nullptr; }));
        QCOMPARE(h.dialog()->findChild<QLabel*>("dialogTitle")->text(), QStringLiteral("Amal o'chirilsinmi?"));
        // Cancelling first shows that the question itself deletes nothing: both operations are
        // still queued.
        QVERIFY(h.answerDialog(false));
        QCOMPARE(Outbox::total(), 2);
        h.action(first, "delete")->tap();
        QVERIFY(h.answerDialog(true));
        QVERIFY(support::spinUntil([&] { return Outbox::total() == 1; }));
        QCOMPARE(statusOf(first), QStringLiteral("gone"));
        QVERIFY(!h.row(first));
        // The other one is sent again; the deleted one never goes out.
        h.action(second, "retry")->tap();
        QVERIFY(support::spinUntil([&] { return Outbox::total() == 0; }));
        // Both records go to the same path, so a count of 1 means that the retried one was sent
        // and the deleted one was not.
        QCOMPARE(int(stub.requestsTo("POST", "/products/intake").size()), 1);
    }

    // ---- end to end ------------------------------------------------------------------

    // An intake made offline and three sales of its new product; the intake's
    // replay gets a server error, before or after the service stored it. The
    // bar and the page name the record the sales wait on, and resolving it
    // there (confirmed as on the service, sent again, or removed) moves the
    // sales at once.
    void heldSalesFollowTheirRecord_data() {
        QTest::addColumn<bool>("stored");     // the service kept the intake before its answer was lost
        QTest::addColumn<QString>("resolve");  // "confirm", "retry" or "delete"
        QTest::newRow("stored: the service has it") << true << "confirm";
        QTest::newRow("not stored: sent again") << false << "retry";
        QTest::newRow("removed") << false << "delete";
    }
    void heldSalesFollowTheirRecord() {
        QFETCH(bool, stored);
        QFETCH(QString, resolve);
        // Answers for the sign-in and the window around the page. The routes the queue itself uses
        // are set up further down.
        stub.onJson("GET", "/me", {{"id", 1}, {"name", "Baraka do'koni"}});
        stub.onJson("GET", "/public/announce", {{"enabled", false}});
        stub.onJson("GET", "/public/support", {{"phone", "+998901234567"}});
        stub.onJson("GET", "/me/notifications/unread", {{"count", 0}});
        stub.onJson("GET", "/shifts/current", {{"shift", nullptr}});
        // The service's product list, shared by the intake and the product handlers. Both run
        // outside the test's thread, so each takes the lock, and shared ownership keeps the list
        // valid for as long as the routes hold it.
        auto products = std::make_shared<Json>(Json::array());
        auto lock = std::make_shared<std::mutex>();
        stub.on("POST", "/products/intake", [products, lock](const support::RecordedRequest& r) {
            std::lock_guard g(*lock);
            Json made = r.json();
            // The first stored product gets id 57 and the next would get 58. A sale that arrives
            // with 57 therefore points at the single intake that was kept.
            made["id"] = 57 + int(products->size());
            products->push_back(made);
            return StubReply::json(made);
        });
        stub.on("GET", "/products", [products, lock](const support::RecordedRequest&) {
            std::lock_guard g(*lock);
            return StubReply::json(*products);
        });
        stub.onJson("POST", "/sales", {{"id", 700}});
        const Json shop{{"id", 1}, {"name", "Baraka do'koni"}};
        support::await(Session::loginSuccess("tok", shop));
        Api::tokenGetter = [] { return std::optional<QString>(QStringLiteral("tok")); };
        // Puts an OfflineBar on pages opened over the shell, through the same hook the application
        // offers. cleanup() removes it again.
        SubPage::setOfflineBarFactory([](QWidget* parent) -> QWidget* { return new OfflineBar(parent); });
        seed({});

        // Queued through the writes' own paths while the connection is down.
        Net::markOffline();
        const Json intakeForm{{"name", "Olma"}, {"qty", 20}, {"barcode", "4780000000019"}, {"sell_price", 18000}};
        // With the connection down the intake is queued and answers with a temporary negative id.
        // The sales below refer to that id, and this is what ties them to the intake.
        const int64_t temp = support::await(Api::intake(intakeForm)).id().value_or(0);
        QVERIFY(temp < 0);
        // Three sales of 1, 2 and 3 pieces with uids uid-0 to uid-2, so that both their order and
        // their identity can be checked after the replay.
        for (int i = 0; i < 3; ++i) {
            const Json items = Json::array({Json{{"product_id", temp}, {"qty", i + 1}, {"price", 18000}}});
            support::await(Api::createSale(items, "cash", QStringLiteral("uid-%1").arg(i)));
        }
        QCOMPARE(Outbox::total(), 4);
        const QString intake = idOf(Outbox::ops().at(0));
        Net::markOnline();
        // The next intake is answered with a 500 in all three cases. The last argument decides
        // whether the route still runs first, and so whether the product is on the list although
        // the answer says it failed.
        stub.failNext("POST", "/products/intake", StubReply::json({{"message", "Server xatosi"}}, 500), stored);
        support::await(Outbox::sync());
        // After a server error nobody can tell whether the intake was stored, so it becomes
        // "unsure", not "failed". The three sales are held back, because their product has no real
        // id yet.
        QCOMPARE(statusOf(intake), QStringLiteral("unsure"));
        QCOMPARE(Outbox::heldOn(intake), 3);

        support::ShellWindow w(390);
        Messenger messenger(&w.root);
        toast::messengerKey().attach(&messenger);
        auto* bar = w.shell->findChild<OfflineBar*>(QStringLiteral("offlineBar"));
        QVERIFY(bar && bar->isVisible());
        // The bar counts the two groups apart: 1 operation that needs a decision and 3 that depend
        // on it.
        QCOMPARE(bar->current().text, QStringLiteral("1 ta amal qaroringizni kutmoqda, yana 3 ta amal ularga bog'liq — ko'rib chiqing"));
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->rect().center());
        QVERIFY(support::spinUntil([&] { return w.root.top() && w.root.top()->name() == "pendingOps"; }));
        auto* page = qobject_cast<PendingOpsPage*>(w.root.top()->widget());
        QVERIFY(page);
        // A row can carry several notes, so their texts are joined with line breaks and the checks
        // look for a part of the whole.
        auto noteTexts = [](QWidget* row) {
            QStringList out;
            for (auto* l : row->findChildren<QLabel*>(QStringLiteral("pendingNoteText"))) out << l->text();
            return out.join('\n');
        };
        // The record first, in its own section, with its decisions; each sale names it and can only be deleted.
        QVERIFY(page->findChild<QWidget*>(QStringLiteral("pendingDecideCaption"))->isVisible());
        // The intake is the oldest operation, so plain newest-first order would put it last. It
        // comes first because the others wait on it.
        const auto rows = page->rows();
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[0]->property("opId").toString(), intake);
        QVERIFY(noteTexts(rows[0]).contains(QStringLiteral("Shu yozuvni 3 ta amal kutmoqda.")));
        for (const char* a : {"retry", "confirm", "delete"}) QVERIFY(rows[0]->findChild<DsButton*>(QStringLiteral("pending-") + a));
        for (int i = 1; i < 4; ++i) {
            QCOMPARE(rows[i]->property("holdOn").toString(), intake);
            QVERIFY(noteTexts(rows[i]).startsWith(QStringLiteral("«Kirim: Olma» hal bo'lishini kutmoqda")));
            QCOMPARE(rows[i]->findChild<DsBadge*>("pendingStatus")->text(), QStringLiteral("Bog'liq"));
            // Sending a held sale alone would be pointless while its product is unresolved, so
            // retry is not offered there.
            QVERIFY(!rows[i]->findChild<DsButton*>("pending-retry"));
            QVERIFY(rows[i]->findChild<DsButton*>("pending-delete"));
        }

        auto dialog = [&]() -> QWidget* {
            return w.root.top() && w.root.top()->kind() == Route::Kind::Modal ? w.root.top()->panel() : nullptr;
        };
        // Asks the page for its rows again on each call, since the list taken earlier may be out
        // of date after an answer. These helpers return nothing because QVERIFY leaves with a
        // plain return.
        auto tap = [&](const char* action) {
            auto* b = page->rows()[0]->findChild<DsButton*>(QStringLiteral("pending-") + action);
            QVERIFY(b);
            QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
            QVERIFY(support::spinUntil([&] { return dialog() != nullptr; }));
        };
        auto answer = [&](bool ok) {
            QTest::mouseClick(dialog()->findChild<QPushButton*>(ok ? "dialogOk" : "dialogCancel"), Qt::LeftButton);
            QVERIFY(support::spinUntil([&] { return dialog() == nullptr; }));
        };
        auto dialogText = [&](const char* name) { return dialog()->findChild<QLabel*>(name)->text(); };
        if (resolve == QLatin1String("confirm")) {
            // "confirm" looks the record up on the service. Here the intake was stored, so it is
            // found under number 57, and accepting that settles it without sending it again.
            tap("confirm");
            QCOMPARE(dialogText("dialogTitle"), QStringLiteral("Serverda topildi"));
            QVERIFY(dialogText("dialogMessage").startsWith(QStringLiteral("«Kirim: Olma» serverda bor (№57).")));
            answer(true);
        } else if (resolve == QLatin1String("retry")) {
            tap("confirm");  // the service is asked first: it does not have it
            QCOMPARE(dialogText("dialogTitle"), QStringLiteral("Serverda topilmadi"));
            // Closing the "not found" dialog decides nothing: the sales are still held, and the
            // intake has to be sent again as a separate step.
            answer(false);
            QCOMPARE(Outbox::heldOn(intake), 3);
            tap("retry");
            answer(true);
        } else {
            tap("delete");
            // The question names the 3 dependent operations, because deleting the intake means
            // that they can't be sent either.
            QVERIFY(dialogText("dialogMessage").endsWith(QStringLiteral("Unga bog'liq 3 ta amal ham yuborilmaydi.")));
            answer(true);
        }

        if (resolve == QLatin1String("delete")) {
            QVERIFY(support::spinUntil([&] { return statusOf(intake) == "gone"; }));
            QCOMPARE(Outbox::total(), 3);
            // Deleting the record releases the sales from being held but doesn't delete them. They
            // stay in the queue as failed, each with a note on why it wasn't sent, until the user
            // removes them.
            QCOMPARE(Outbox::held(), 0);
            for (QWidget* r : page->rows()) {
                QCOMPARE(r->findChild<DsBadge*>("pendingStatus")->text(), QStringLiteral("Xato"));
                QCOMPARE(noteTexts(r), QStringLiteral("Bog'liq amal yuborilmadi (oflayn mijoz yoki savdo)"));
            }
            QVERIFY(stub.requestsTo("POST", "/sales").empty());
            QCOMPARE(bar->current().text, QStringLiteral("3 ta amal yuborilmadi — ko'rib chiqing"));
        } else {
            QVERIFY(support::spinUntil([] { return Outbox::total() == 0; }));
            const auto sales = bodiesTo("/sales");
            QCOMPARE(int(sales.size()), 3);
            for (int i = 0; i < 3; ++i) {
                // The temporary negative id in each queued sale has been replaced by the real 57
                // before sending.
                QCOMPARE(sales[size_t(i)]["items"][0]["product_id"], Json(57));
                // Matching uid-i to position i shows that the sales went out in the order they
                // were made.
                QCOMPARE(sales[size_t(i)]["client_uid"], Json(QStringLiteral("uid-%1").arg(i).toStdString()));
            }
            // Confirmed, it is not sent again; sent again, the service stores it once.
            QCOMPARE(int(stub.requestsTo("POST", "/products/intake").size()), stored ? 1 : 2);
            QVERIFY(support::spinUntil([&] { return bar->isHidden(); }));
        }
        toast::messengerKey().detach();
    }

    // The chip stands in the phone header and among the desk top bar's actions, and leads to the page.
    void chipInBothLayouts_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("holder");
        QTest::newRow("phone") << 390 << "phoneHeader";
        QTest::newRow("desk") << 1280 << "deskTopBar";
    }
    void chipInBothLayouts() {
        QFETCH(int, width);
        QFETCH(QString, holder);
        stub.onJson("GET", "/me/notifications/unread", {{"count", 0}});
        stub.onJson("GET", "/shifts/current", {{"shift", nullptr}});
        const Json shop{{"id", 1}, {"name", "Baraka do'koni"}};
        // Only the shop is set here, without a full sign-in, as this case sends nothing from the
        // queue.
        Session::updateShop(shop);
        seed({});
        support::ShellWindow w(width);
        auto* box = w.shell->findChild<QWidget*>(holder);
        QVERIFY(box);
        auto* chip = box->findChild<SyncChip*>();
        QVERIFY(chip);
        QVERIFY(chip->isHidden());
        // Seeded after the window is built: the chip has to follow the outbox by itself, from
        // hidden to shown.
        seed({{.kind = "payment", .status = "unsure", .amount = 320000, .at = kNow}});
        // Looked up again because the header may have been rebuilt in the meantime, which would
        // leave the old pointer dangling.
        chip = box->findChild<SyncChip*>();
        QVERIFY(chip && chip->isVisible());
        QCOMPARE(chip->count(), 1);
        QTest::mouseClick(chip, Qt::LeftButton, {}, chip->rect().center());
        QVERIFY(support::spinUntil([&] { return w.root.top() && w.root.top()->name() == "pendingOps"; }));
    }

    // From the phone window's bar to the page, each repair tapped through its dialog.
    void fromTheWindowsBar() {
        stub.onJson("GET", "/me", {{"id", 1}, {"name", "Baraka do'koni"}});
        stub.onJson("GET", "/public/announce", {{"enabled", false}});
        stub.onJson("GET", "/public/support", {{"phone", "+998901234567"}});
        stub.onJson("GET", "/me/notifications/unread", {{"count", 0}});
        stub.onJson("GET", "/shifts/current", {{"shift", nullptr}});
        stub.on("POST", "/sales", [](const support::RecordedRequest& r) {
            if (!r.json().value("allow_negative", false))
                return StubReply::json({{"error", "insufficient_stock"}, {"message", "Qoldiq yetarli emas"}}, 409);
            return StubReply::json({{"id", 700}});
        });
        stub.onJson("POST", "/debts", {{"id", 71}});
        stub.onJson("POST", "/customers", {{"id", 72}});
        const Json shop{{"id", 1}, {"name", "Baraka do'koni"}};
        support::await(Session::loginSuccess("tok", shop));
        Api::tokenGetter = [] { return std::optional<QString>(QStringLiteral("tok")); };
        SubPage::setOfflineBarFactory([](QWidget* parent) -> QWidget* { return new OfflineBar(parent); });
        // Four problem operations queued 30, 20, 10 and 5 minutes ago, in the order the ids are
        // read below. The sale carries a full body because its repair is checked against what the
        // service receives.
        seed({{.kind = "sale", .status = "failed", .label = QStringLiteral("Savdo: Dilnoza Yusupova"), .amount = 28000,
               .at = kNow - 30 * kMin, .error = QStringLiteral("Qoldiq yetarli emas"), .code = QStringLiteral("insufficient_stock"),
               .body = saleBody("a81d4b7c2e3f40516273849a0b1c2d3e")},
              {.kind = "debt", .status = "failed", .label = QStringLiteral("Qarz: Sardor Aliyev"), .amount = 150000,
               .at = kNow - 20 * kMin, .error = QStringLiteral("Summa noto'g'ri")},
              {.kind = "customer", .status = "unsure", .label = QStringLiteral("Mijoz: Bekzod Tursunov"), .at = kNow - 10 * kMin},
              {.kind = "expense", .status = "failed", .label = QStringLiteral("Xarajat: ijara"), .amount = 2500000,
               .at = kNow - 5 * kMin, .error = QStringLiteral("Xato")}});
        const auto ops = Outbox::ops();
        const QString sale = idOf(ops[0]), debt = idOf(ops[1]), customer = idOf(ops[2]), expense = idOf(ops[3]);

        support::ShellWindow w(390);
        Messenger messenger(&w.root);
        toast::messengerKey().attach(&messenger);
        auto* chip = w.shell->findChild<SyncChip*>(QStringLiteral("syncChip"));
        QVERIFY(chip && chip->isVisible());
        QCOMPARE(chip->count(), 4);
        auto* bar = w.shell->findChild<OfflineBar*>(QStringLiteral("offlineBar"));
        QVERIFY(bar && bar->isVisible());
        // The unsure customer is counted together with the three failed ones. Nothing depends on
        // another record here, so the bar shows a single number.
        QCOMPARE(bar->current().text, QStringLiteral("4 ta amal yuborilmadi — ko'rib chiqing"));
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->rect().center());
        QVERIFY(support::spinUntil([&] { return w.root.top() && w.root.top()->name() == "pendingOps"; }));
        auto* page = qobject_cast<PendingOpsPage*>(w.root.top()->widget());
        QVERIFY(page);
        // Searches the current rows on each call, as a repair changes them. A missing button comes
        // back as null and is caught by the first check in tapThrough().
        auto find = [&](const QString& id, const char* action) -> DsButton* {
            for (QWidget* r : page->rows())
                if (r->property("opId").toString() == id) return r->findChild<DsButton*>(QStringLiteral("pending-") + action);
            return nullptr;
        };
        auto dialog = [&]() -> QWidget* {
            return w.root.top() && w.root.top()->kind() == Route::Kind::Modal ? w.root.top()->panel() : nullptr;
        };
        // Clicks the action, waits for its dialog, types the text if one is given and confirms.
        // Passing {} gives a null string, which leaves any field untouched.
        auto tapThrough = [&](DsButton* b, const QString& text) {
            QVERIFY(b);
            QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
            QVERIFY(support::spinUntil([&] { return dialog() != nullptr; }));
            if (!text.isNull()) dialog()->findChild<QLineEdit*>("promptField")->setText(text);
            QTest::mouseClick(dialog()->findChild<QPushButton*>("dialogOk"), Qt::LeftButton);
            QVERIFY(support::spinUntil([&] { return dialog() == nullptr; }));
        };
        QCOMPARE(page->rows().size(), 4);
        // The expense was queued last, so it is the first row.
        QCOMPARE(page->rows()[0]->property("opId").toString(), expense);

        // Deleted: gone from the page and never sent.
        tapThrough(find(expense, "delete"), {});
        QVERIFY(support::spinUntil([&] { return Outbox::total() == 3; }));
        QCOMPARE(page->rows().size(), 3);
        QCOMPARE(chip->count(), 3);

        // Each repair replays at once.
        tapThrough(find(debt, "editAmount"), QStringLiteral("120 000"));
        // Editing the amount sends the debt at once, with no tap on the send button. The other
        // problem operations stay in place until their own repair.
        QVERIFY(support::spinUntil([&] { return statusOf(debt) == "gone"; }));
        QCOMPARE(bodiesTo("/debts").at(0)["amount"], Json(120000));

        tapThrough(find(sale, "sellAnyway"), {});
        QVERIFY(support::spinUntil([&] { return statusOf(sale) == "gone"; }));
        const auto sales = bodiesTo("/sales");
        // Only one request here, unlike in sellAnywayReplaysWithItsOwnUid(): the refusal was
        // seeded as a failed record and never went to the service.
        QCOMPARE(int(sales.size()), 1);
        QCOMPARE(sales[0]["allow_negative"], Json(true));
        QCOMPARE(sales[0]["client_uid"], Json("a81d4b7c2e3f40516273849a0b1c2d3e"));

        tapThrough(find(customer, "retry"), {});
        QVERIFY(support::spinUntil([&] { return Outbox::total() == 0; }));
        QCOMPARE(int(stub.requestsTo("POST", "/customers").size()), 1);
        // The deleted expense stayed out of each replay the later repairs started.
        QVERIFY(stub.requestsTo("POST", "/expenses").empty());

        QVERIFY(page->findChild<EmptyState*>()->isVisible());
        QCOMPARE(page->strip()->look().tone, QStringLiteral("ok"));
        // The phone header is built again as the shell's figures load: ask for the chip it shows now.
        for (SyncChip* shown : w.shell->findChildren<SyncChip*>(QStringLiteral("syncChip")))
            QVERIFY(!shown->isVisible());
        QVERIFY(bar->isHidden());
        // None of the four repairs leaves a toast behind: they all succeeded, and the amount was
        // valid.
        QCOMPARE(messenger.current() ? messenger.current()->title() : QString(), QString());
        toast::messengerKey().detach();
    }
};

// Supplies main() with the application object that the widgets need. The generated .moc file is
// included below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TstPendingPage)
#include "tst_pending_page.moc"

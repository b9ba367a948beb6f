// The product card's batches: tones around today, the expiry editor typed
// digit by digit, the stops of a change (incomplete, impossible, the same day,
// nothing to clear, a save running), failures, shops without expiry dates, the
// loads; and, end to end, a batch date set on a card opened from the stock screen.
#include "core/api.h"
#include "core/clock.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/session.h"
#include "core/units.h"
#include "screens/inventory/inventory_screen.h"
#include "screens/inventory/product_batches.h"
#include "screens/inventory/product_edit.h"
#include "ui/anim/glow.h"
#include "ui/ds_controls.h"
#include "ui/inputs/fields.h"
#include "ui/navigator.h"
#include "ui/toast.h"

#include "support/json_metatype.h"
#include "support/demo/demo.h"
#include "support/demo_sign_in.h"
#include "support/fixtures.h"
#include "support/notice_window.h"
#include "support/service_fixture.h"
#include "support/stub_service.h"
#include "support/toast_log.h"
#include "support/wait.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// 2025-06-10 10:00 UTC: 15:00 in the shop.
constexpr int64_t kPbNow = 1'749'549'600'000LL;

// The expiry is passed as Json so that a test can give a date, a date with a time, unreadable text
// or null. An empty arrival string stands for a batch without one.
Json pbBatch(int64_t id, double qty, const Json& expiry, const char* came = "2025-06-01T09:30:00+05:00") {
    return {{"id", id}, {"qty_left", qty}, {"expiry_date", expiry}, {"created_at", came}};
}

// Three batches of a kilogram product: one dated, one undated, one expired.
Json pbList() {
    // The order matters to tests that edit listAnswer by index: entry 0 is batch 11.
    return Json::array({pbBatch(11, 4.5, "2025-06-20"), pbBatch(12, 2, nullptr), pbBatch(13, 1, "2025-06-08")});
}

// The id 77 must match the paths that serve() answers, and the unit appears in the quantity texts.
Product pbProduct() { return Product(Json{{"id", 77}, {"name", "Pishloq Gollandiya"}, {"unit", "kg"}}); }

// The section on the first page of a root navigator, with its notices logged.
struct PbHost : support::NoticeWindow {
    support::ToastLog log{&root};
    QWidget* page = new QWidget;
    Batches* section;
    explicit PbHost(bool expiry = true) : section(new Batches(pbProduct(), expiry)) {
        auto* lay = new QVBoxLayout(page);
        lay->addWidget(section);
        lay->addStretch();
        mount(page, 390, 800);
    }
    // Runs the event loop until the list has a value. A failed load also counts as loaded, because
    // the section then holds an empty list.
    bool loaded() { return support::spinUntil([&] { return section->batches().has_value(); }); }
    template <class T = QWidget>
    T* shown(const QString& name) const {
        // Looks past hidden widgets of the same name and gives null when none is visible, so a
        // test can check for absence. Tests that read a text straight from the result rely on the
        // widget being there.
        for (T* w : section->findChildren<T*>(name))
            if (w->isVisibleTo(section)) return w;
        return nullptr;
    }
    DsTappable* row(int64_t id) const { return shown<DsTappable>(QStringLiteral("batch-row-%1").arg(id)); }
    // Gives an empty string when the row or its label is missing, so a comparison fails with a
    // message instead of following a null pointer.
    QString expiryText(int64_t id) const {
        auto* r = row(id);
        auto* l = r ? r->findChild<QLabel*>("batch-expiry") : nullptr;
        return l ? l->text() : QString();
    }
    // Reads the loaded list, so call it only after loaded(). An unknown id gives a batch made from
    // an empty object.
    Batch batch(int64_t id) const {
        for (const Batch& b : *section->batches())
            if (b.id() == id) return b;
        return Batch(Json::object());
    }
    // Keeps only notices of the bad tone and joins title and subtitle with " | ", which
    // aFailedChangeKeepsTheEditor splits again.
    QStringList errors() const {
        QStringList out;
        for (const auto& t : log.shown)
            if (t.tone == QLatin1String("bad")) out << t.title + " | " + t.subtitle;
        return out;
    }
};

} // namespace

// Each test gets a fresh stub service whose handlers read the members below when a request
// arrives. A test therefore changes listAnswer, listStatus or patchAnswer first and then builds a
// PbHost, whose section sends the real requests through Api.
class TstProductBatches : public QObject, public support::ServiceFixture {
    Q_OBJECT

    // The list the next GET gives, and what each PATCH answers.
    Json listAnswer;
    // Any value other than 200 turns the list request into an error reply with a message.
    int listStatus = 200;
    // Called from the service's own thread. That is why the tests that hold a reply back share
    // atomics with it.
    std::function<support::StubReply(const support::RecordedRequest&)> patchAnswer;

    // The handlers capture this and not the current answers, so later changes to the members take
    // effect without registering them again. The service starts before its base is given to Api.
    void serve() {
        stub = std::make_unique<support::StubService>();
        stub->on("GET", "/products/77/batches", [this](const support::RecordedRequest&) {
            if (listStatus != 200) return support::StubReply::json({{"message", "Server xatosi"}}, listStatus);
            return support::StubReply::json(listAnswer);
        });
        // The pattern is anchored at both ends and takes only digits as the batch id, so a
        // malformed path gets no answer from here.
        stub->on("PATCH", "^/products/77/batches/\\d+$", [this](const support::RecordedRequest& r) {
            return patchAnswer(r);
        });
        // An empty list for pages that ask for suppliers; no test here looks at it.
        stub->on("GET", "/suppliers", [](const support::RecordedRequest&) {
            return support::StubReply::json(Json::array());
        });
        QVERIFY(stub->start());
        Api::setBaseEndpoint(stub->base());
    }
    // Returns copies filtered by method, so the loads of the list do not disturb the counts of
    // changes.
    std::vector<support::RecordedRequest> patches() const {
        std::vector<support::RecordedRequest> out;
        for (auto& r : stub->requests())
            if (r.method == "PATCH") out.push_back(r);
        return out;
    }
    int patchCount() const { return int(patches().size()); }
    // Sets the batch's expiry as the service would and answers the whole list.
    static support::StubReply echoPatch(const support::RecordedRequest& r, Json list) {
        // Takes the id from the last part of the path: "/products/77/batches/12" gives 12. The
        // list is a copy, so listAnswer stays as it was and a second PATCH is answered without the
        // first one's date.
        const int64_t id = std::stoll(r.path.substr(r.path.rfind('/') + 1));
        for (auto& b : list)
            if (b["id"] == id) b["expiry_date"] = r.json()["expiry_date"];
        return support::StubReply::json(list);
    }
    // Selects the editor's text and types the keys one by one, as a user would.
    static void typeInto(DateField* field, const QString& keys) {
        // Selecting everything makes the first key replace the old text; without it the digits
        // would be added to a date already there. Single key presses matter because the field
        // formats, and the section reacts, after each one.
        field->edit()->setFocus();
        field->edit()->selectAll();
        QTest::keyClicks(field->edit(), keys);
    }

private slots:
    // Runs before each data row. The answers are put back to their defaults before serve(), so a
    // row that changed them cannot affect the next.
    void init() {
        beginCase();
        clock_::reset();
        Session::init();
        listAnswer = pbList();
        listStatus = 200;
        // listAnswer is read when the request comes, so a test that edits the list after this
        // point still gets its own list back.
        patchAnswer = [this](const support::RecordedRequest& r) { return echoPatch(r, listAnswer); };
        serve();
    }
    // The short spin lets late replies and timers finish while the service and session still
    // exist; only then are they taken down.
    void cleanup() {
        support::spinFor(50);
        clock_::reset();
        Session::reset();
        stopService();
    }

    // ---- tones and what a row shows ----------------------------------------------------------------

    void tonesAroundToday_data() {
        // The limits are counted in days from 10 June: below 0 is bad, 0 to 7 is warn, 8 and more
        // is ok. A batch without a readable date is muted, not an error.
        QTest::addColumn<Json>("expiry");
        QTest::addColumn<QString>("tone");
        QTest::newRow("expired yesterday") << Json("2025-06-09") << "bad";
        QTest::newRow("today") << Json("2025-06-10") << "warn";
        QTest::newRow("in 7 days") << Json("2025-06-17") << "warn";
        QTest::newRow("in 8 days") << Json("2025-06-18") << "ok";
        // The moment has passed but the day has not, so the batch is still due today and not yet
        // expired.
        QTest::newRow("an hour ago, with a time") << Json("2025-06-10 09:00:00") << "warn";
        QTest::newRow("a day and a minute ago") << Json("2025-06-09T09:59:00Z") << "bad";
        QTest::newRow("no date") << Json() << "muted";
        QTest::newRow("blank") << Json("  ") << "muted";
        QTest::newRow("unreadable") << Json("yaqinda") << "muted";
    }
    void tonesAroundToday() {
        QFETCH(Json, expiry);
        QFETCH(QString, tone);
        // Fixes today, since the rows hold absolute dates. cleanup() gives the real clock back,
        // also after a failed comparison.
        clock_::setManual(kPbNow);
        QCOMPARE(product_batches::tone(Batch(pbBatch(1, 1, expiry))), tone);
    }

    void rowsShowQuantityArrivalAndExpiry() {
        clock_::setManual(kPbNow);
        // Added before the host is built, because the section's request picks the list up as it
        // then stands. This batch has a time in its expiry and no arrival.
        listAnswer.push_back(pbBatch(14, 3, "2025-06-12T18:00:00Z", ""));
        PbHost h;
        // Nothing at all until the answer.
        QVERIFY(!h.shown("batches-title"));
        QVERIFY(h.loaded());
        QCOMPARE(h.shown<QLabel>("batches-title")->text(), i18n::t("batchesTitle"));
        QCOMPARE(h.row(11)->findChild<QLabel*>("batch-qty")->text(), units::qtyWithUnit(4.5, "kg"));
        QCOMPARE(h.row(11)->findChild<QLabel*>("batch-came")->text(), "01.06.2025 " + i18n::t("batchCame"));
        QCOMPARE(h.expiryText(11), QStringLiteral("20.06.2025"));
        QCOMPARE(h.expiryText(12), i18n::t("batchNoExpiry"));
        // A time is shown as the shop's day: 23:00 in Tashkent.
        QCOMPARE(h.expiryText(14), QStringLiteral("12.06.2025"));
        // No arrival text at all rather than a lone word.
        QVERIFY(!h.row(14)->findChild<QLabel*>("batch-came"));
        // The expiry text in its tone's strong colour.
        const AppTokens& t = tk(h.section);
        // With the clock at 10 June, batch 13 of 8 June is two days past and batch 11 of 20 June
        // is ten days off, beyond the seven days of the warning.
        QCOMPARE(h.row(13)->findChild<QLabel*>("batch-expiry")->palette().color(QPalette::WindowText), t.badStrong);
        QCOMPARE(h.row(11)->findChild<QLabel*>("batch-expiry")->palette().color(QPalette::WindowText), t.okStrong);
        QVERIFY(h.shown("batches-hint"));
    }

    // The section holds at most one open editor, named by openId(). This test follows it from one
    // row to another and then closed, and checks that moving it about sends nothing.
    void oneEditorAtATimeAndOnlyFiveDotsMove() {
        listAnswer = Json::array();
        // Six batches with ids 21 to 26: odd ones are dated, such as 1 July for 21, and even ones
        // have no date. Six is one more than the number of dots that may pulse.
        for (int i = 1; i <= 6; ++i) listAnswer.push_back(pbBatch(20 + i, i, i % 2 ? Json("2025-07-0" + std::to_string(i)) : Json()));
        PbHost h;
        QVERIFY(h.loaded());
        // A long list keeps its later dots still.
        QCOMPARE(int(h.section->findChildren<GlowPulse*>().size()), 5);
        QTest::mouseClick(h.row(21), Qt::LeftButton);
        QCOMPARE(h.section->openId(), std::optional<int64_t>(21));
        QCOMPARE(h.section->editor()->text(), QStringLiteral("01.07.2025"));
        QCOMPARE(h.section->editor()->findChild<FieldLabel*>()->text(), i18n::t("expiry"));
        // The editor sits right under its row, and shows no quick-day chips.
        auto* col = h.row(21)->parentWidget()->layout();
        // The position is read from the layout that holds both row and editor, so it does not
        // depend on sizes having been worked out yet.
        QCOMPARE(col->indexOf(h.section->editor()), col->indexOf(h.row(21)) + 1);
        QVERIFY(h.section->editor()->chips().isEmpty());
        // Another row moves the one editor there, with that batch's (empty) date.
        QTest::mouseClick(h.row(22), Qt::LeftButton);
        QCOMPARE(h.section->openId(), std::optional<int64_t>(22));
        QCOMPARE(int(h.section->findChildren<DateField*>().size()), 1);
        QCOMPARE(h.section->editor()->text(), QString());
        // A second tap on the open row closes it and sends nothing.
        QTest::mouseClick(h.row(22), Qt::LeftButton);
        QVERIFY(!h.section->openId());
        QVERIFY(!h.section->editor());
        support::spinFor(50);
        QCOMPARE(patchCount(), 0);
    }

    // With expiry tracking off the rows keep their quantity, but the expiry text and the hint go
    // and a tap opens nothing, so no change can be started.
    void aShopWithoutExpiryDates() {
        PbHost h(false);
        QVERIFY(h.loaded());
        QVERIFY(h.row(11));
        QCOMPARE(h.row(11)->findChild<QLabel*>("batch-qty")->text(), units::qtyWithUnit(4.5, "kg"));
        QVERIFY(!h.row(11)->findChild<QLabel*>("batch-expiry"));
        QVERIFY(!h.row(12)->findChild<QLabel*>("batch-expiry"));
        QVERIFY(!h.shown("batches-hint"));
        QTest::mouseClick(h.row(11), Qt::LeftButton);
        QVERIFY(!h.section->openId());
        QVERIFY(!h.section->findChild<DateField*>());
    }

    // ---- the loads ---------------------------------------------------------------------------------

    void emptyAndFailedLoads_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("toast");
        QTest::newRow("empty list") << 200 << false;
        QTest::newRow("failed load") << 500 << true;
    }
    void emptyAndFailedLoads() {
        QFETCH(int, status);
        QFETCH(bool, toast);
        listAnswer = Json::array();
        listStatus = status;
        PbHost h;
        // This wait also passes for status 500: the failure sets an empty list, so the section
        // does not stay blank.
        QVERIFY(h.loaded());
        QCOMPARE(h.shown<QLabel>("batches-none")->text(), i18n::t("batchesNone"));
        QVERIFY(h.section->batches()->isEmpty());
        QVERIFY(!h.shown("batches-hint"));
        // Gives a notice time to appear, which the empty list needs as much as the failure, as
        // there the test proves that none comes.
        support::spinFor(50);
        // A failed load is not left to look like a product without batches.
        QCOMPARE(h.log.shown.size(), toast ? 1 : 0);
        if (toast) {
            QCOMPARE(h.log.shown[0].title, i18n::t("loadFailed"));
            QCOMPARE(h.log.shown[0].subtitle, QStringLiteral("Server xatosi"));
        }
    }

    // Uses a plain page instead of PbHost, which shows the section at once. Here the section must
    // exist for a while without being visible.
    void theListIsAskedForOnceWhenFirstShown() {
        auto* section = new Batches(pbProduct(), true);
        QWidget page;
        auto* lay = new QVBoxLayout(&page);
        lay->addWidget(section);
        // Hidden explicitly before the page is shown, so showing the page does not show the
        // section with it. Being built and laid out must not be enough to send the request.
        section->hide();
        page.show();
        support::spinFor(50);
        QCOMPARE(int(stub->requestsTo("GET", "/products/77/batches").size()), 0);
        section->show();
        QVERIFY(support::spinUntil([&] { return section->batches().has_value(); }));
        // Hiding and showing again keeps the list already loaded; the single request below proves
        // it.
        section->hide();
        section->show();
        support::spinFor(50);
        QCOMPARE(int(stub->requestsTo("GET", "/products/77/batches").size()), 1);
    }

    // ---- changing a date ---------------------------------------------------------------------------

    void datesTypedDigitByDigit_data() {
        QTest::addColumn<qint64>("batch");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("shown");  // the editor's text after typing
        QTest::addColumn<Json>("sent");      // the body's date; a discarded value: nothing sent
        QTest::addColumn<bool>("invalid");   // the field says the date does not exist
        QTest::newRow("seven digits") << qint64(12) << "0507202" << "05.07.202" << Json::object() << false;
        QTest::newRow("the eighth digit") << qint64(12) << "05072025" << "05.07.2025" << Json("2025-07-05") << false;
        // No day starts with 5, so the field puts a 0 in front and seven keys make a complete
        // date.
        QTest::newRow("a leading 5 is the 5th") << qint64(12) << "5072025" << "05.07.2025" << Json("2025-07-05") << false;
        QTest::newRow("a new date over a stored one") << qint64(11) << "01082025" << "01.08.2025" << Json("2025-08-01") << false;
        QTest::newRow("31 February") << qint64(12) << "31022025" << "31.02.2025" << Json::object() << true;
        QTest::newRow("29 February of a leap year") << qint64(12) << "29022028" << "29.02.2028" << Json("2028-02-29") << false;
        // This row and the next sit just outside the accepted years. Such dates are refused in the
        // field, with the same message as a day that does not exist.
        QTest::newRow("year before 1900") << qint64(12) << "01011899" << "01.01.1899" << Json::object() << true;
        QTest::newRow("year after 2100") << qint64(12) << "01012101" << "01.01.2101" << Json::object() << true;
        // Complete and valid but equal to what is stored, so nothing is sent, the field shows no
        // error and the editor stays open.
        QTest::newRow("the stored date again") << qint64(11) << "20062025" << "20.06.2025" << Json::object() << false;
    }
    void datesTypedDigitByDigit() {
        QFETCH(qint64, batch);
        QFETCH(QString, keys);
        QFETCH(QString, shown);
        QFETCH(Json, sent);
        QFETCH(bool, invalid);
        PbHost h;
        QVERIFY(h.loaded());
        QTest::mouseClick(h.row(batch), Qt::LeftButton);
        DateField* field = h.section->editor();
        QVERIFY(field);
        typeInto(field, keys);
        // Read right after the last key, before the event loop runs again, so the field still
        // exists even when the eighth digit has started a save.
        QCOMPARE(field->text(), shown);
        // An object in the sent column marks the cases where no PATCH may go out; a string is the
        // date expected in the body. The wait gives a wrongly sent request time to arrive and be
        // counted.
        if (sent.is_object()) {
            support::spinFor(100);
            QCOMPARE(patchCount(), 0);
            QCOMPARE(h.section->openId(), std::optional<int64_t>(batch));
            QCOMPARE(h.section->editor()->text(), shown);
            QCOMPARE(field->errorText(), invalid ? i18n::t("dateInvalid") : QString());
            return;
        }
        // The successful answer closes the editor, so field must not be used from here on.
        QVERIFY(support::spinUntil([&] { return !h.section->openId(); }));
        const auto sentReqs = patches();
        QCOMPARE(int(sentReqs.size()), 1);
        QCOMPARE(QString::fromStdString(sentReqs[0].path), QStringLiteral("/products/77/batches/%1").arg(batch));
        // The extra brackets keep the commas inside the braces from being read by the macro as
        // further arguments.
        QCOMPARE(sentReqs[0].json(), (Json{{"expiry_date", sent}}));
        // The answer is the list now; the editor has closed on it.
        QVERIFY(!h.section->editor());
        // The row is rebuilt from the service's answer, so this shows that the reply was taken
        // over and not just the typed text.
        QCOMPARE(h.expiryText(batch), format::isoToMasked(QString::fromStdString(sent.get<std::string>())));
        QVERIFY(!h.section->saving());
    }

    void theSameDayIgnoresAStoredTime_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("blank and time") << "2025-06-20 00:00:00";
        QTest::newRow("T and offset") << "2025-06-20T23:59:00+05:00";
        QTest::newRow("T and Z") << "2025-06-20T00:00:00.000Z";
    }
    // Compares days, not strings: each stored form means 20 June, also by the shop's day, as
    // midnight UTC is 05:00 there. A plain text comparison would send a needless change.
    void theSameDayIgnoresAStoredTime() {
        QFETCH(QString, stored);
        // Entry 0 is batch 11. It is changed before the host is built and asks for the list.
        listAnswer[0]["expiry_date"] = stored.toStdString();
        PbHost h;
        QVERIFY(h.loaded());
        QTest::mouseClick(h.row(11), Qt::LeftButton);
        QCOMPARE(h.section->editor()->text(), QStringLiteral("20.06.2025"));
        typeInto(h.section->editor(), "20062025");
        support::spinFor(100);
        QCOMPARE(patchCount(), 0);
        QVERIFY(h.section->editor());
        // Another day of that month is a change.
        typeInto(h.section->editor(), "21062025");
        QVERIFY(support::spinUntil([&] { return patchCount() == 1; }));
    }

    void clearing_data() {
        QTest::addColumn<qint64>("batch");
        QTest::addColumn<bool>("sends");
        QTest::newRow("a dated batch") << qint64(11) << true;
        QTest::newRow("an undated batch") << qint64(12) << false;
    }
    // Clearing a stored date is a change and is sent at once; clearing a field whose batch has no
    // date is not, and the editor stays open for another try.
    void clearing() {
        QFETCH(qint64, batch);
        QFETCH(bool, sends);
        PbHost h;
        QVERIFY(h.loaded());
        QTest::mouseClick(h.row(batch), Qt::LeftButton);
        // The undated batch's field holds a digit typed, so that its clear button shows.
        if (!sends) typeInto(h.section->editor(), "1");
        auto* clear = qobject_cast<DsTappable*>(h.section->editor()->clearButton());
        QVERIFY(clear->isVisibleTo(h.section));
        QTest::mouseClick(clear, Qt::LeftButton);
        if (!sends) {
            support::spinFor(100);
            QCOMPARE(patchCount(), 0);
            QCOMPARE(h.section->openId(), std::optional<int64_t>(batch));
            return;
        }
        QVERIFY(support::spinUntil([&] { return !h.section->openId(); }));
        QCOMPARE(patchCount(), 1);
        const auto sent = patches();
        QCOMPARE(sent.back().path, std::string("/products/77/batches/11"));
        // Compares the raw body, because the key must be present with null. Without the key the
        // service could not tell a cleared date from an untouched one.
        QCOMPARE(sent.back().body, std::string(R"({"expiry_date":null})"));
        QCOMPARE(h.expiryText(11), i18n::t("batchNoExpiry"));
        QCOMPARE(product_batches::tone(h.batch(11)), QStringLiteral("muted"));
    }

    // The service holds the first reply until the test releases it, so the section is surely still
    // saving when the second change is typed.
    void aChangeWhileSavingIsDropped() {
        std::atomic<bool> release{false};
        std::atomic<int> arrived{0};
        // The list is captured by value, so the handler's thread works on its own copy, while the
        // two atomics are shared by reference.
        patchAnswer = [&, list = listAnswer](const support::RecordedRequest& r) {
            ++arrived;
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return echoPatch(r, list);
        };
        // Lets the handler go on when the test leaves early, since a failed check returns at once.
        // Otherwise the handler would wait for ever and the service could not finish.
        struct Release {
            std::atomic<bool>& r;
            ~Release() { r = true; }
        } guard{release};
        PbHost h;
        QVERIFY(h.loaded());
        QTest::mouseClick(h.row(12), Qt::LeftButton);
        typeInto(h.section->editor(), "05072025");
        QVERIFY(support::spinUntil([&] { return arrived == 1; }));
        QVERIFY(h.section->saving());
        // Typed while the first runs: dropped, not queued.
        typeInto(h.section->editor(), "06072025");
        // The clear button is a second way to start a change, and it must be ignored during a save
        // just as typing is.
        QTest::mouseClick(h.section->editor()->clearButton(), Qt::LeftButton);
        support::spinFor(100);
        // Counts only handlers that have begun. The count after the release also catches a request
        // that was sent but had to wait its turn.
        QCOMPARE(arrived.load(), 1);
        release = true;
        QVERIFY(support::spinUntil([&] { return !h.section->saving(); }));
        QVERIFY(!h.section->openId());
        QCOMPARE(h.expiryText(12), QStringLiteral("05.07.2025"));
        support::spinFor(100);
        QCOMPARE(patchCount(), 1);
        // The next change goes out again.
        QTest::mouseClick(h.row(13), Qt::LeftButton);
        // Proves that the saving state ended with the answer. The release flag is still set, so
        // this reply comes without delay.
        typeInto(h.section->editor(), "30062025");
        QVERIFY(support::spinUntil([&] { return patchCount() == 2; }));
    }

    void aFailedChangeKeepsTheEditor_data() {
        QTest::addColumn<bool>("offline");
        QTest::newRow("refused") << false;
        QTest::newRow("offline") << true;
    }
    // A refusal and a lost connection must end alike: a notice, the typed date still in the
    // editor, the old date in the row and saving switched off, so that the user can try again.
    void aFailedChangeKeepsTheEditor() {
        QFETCH(bool, offline);
        patchAnswer = [](const support::RecordedRequest&) {
            return support::StubReply::json({{"error", "invalid_date"}, {"message", "Sana noto'g'ri"}}, 422);
        };
        PbHost h;
        QVERIFY(h.loaded());
        // Stopped only after the list has loaded; earlier, the load itself would fail and its
        // notice would be taken for the one expected here.
        if (offline) stub->stop();
        QTest::mouseClick(h.row(11), Qt::LeftButton);
        typeInto(h.section->editor(), "01082025");
        // Waits up to 15 seconds, because a call without a service may take a while to give up.
        QVERIFY(support::spinUntil([&] { return !h.errors().isEmpty(); }, 15000));
        const QStringList parts = h.errors().first().split(" | ");
        QCOMPARE(parts[0], i18n::t("error"));
        // The refusal's text comes from the service and is compared exactly. Offline there is no
        // such text, so it is enough that the notice says something.
        if (offline)
            QVERIFY(!parts[1].isEmpty());
        else
            QCOMPARE(parts[1], QStringLiteral("Sana noto'g'ri"));
        // The editor stays with what was typed; the list is as it was.
        QCOMPARE(h.section->openId(), std::optional<int64_t>(11));
        QCOMPARE(h.section->editor()->text(), QStringLiteral("01.08.2025"));
        QCOMPARE(h.expiryText(11), QStringLiteral("20.06.2025"));
        QVERIFY(!h.section->saving());
    }

    // Covers a user leaving the card during a save. The late reply is an error, so a callback that
    // still ran for the deleted section would show a notice.
    void anAnswerAfterTheSectionIsGoneChangesNothing() {
        std::atomic<bool> release{false};
        std::atomic<int> arrived{0};
        patchAnswer = [&](const support::RecordedRequest&) {
            ++arrived;
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return support::StubReply::json({{"message", "Server xatosi"}}, 500);
        };
        struct Release {
            std::atomic<bool>& r;
            ~Release() { r = true; }
        } guard{release};
        PbHost h;
        QVERIFY(h.loaded());
        QTest::mouseClick(h.row(11), Qt::LeftButton);
        typeInto(h.section->editor(), "01082025");
        QVERIFY(support::spinUntil([&] { return arrived == 1; }));
        // Deleted while its request is held. From here h.section dangles, and only the log,
        // through errors(), may still be read.
        delete h.section;
        release = true;
        // Long enough for the released reply to travel back and for a wrong notice to appear.
        support::spinFor(300);
        QVERIFY(h.errors().isEmpty());
    }

    // ---- the card --------------------------------------------------------------------------------

    void theCardPlacesTheSection_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("section");
        QTest::addColumn<bool>("expiry");
        QTest::newRow("grocery") << "oziq" << true << true;
        QTest::newRow("pharmacy") << "dorixona" << true << true;
        QTest::newRow("household") << "xoztovar" << true << false;
        QTest::newRow("clothing") << "kiyim" << true << false;
        QTest::newRow("phones") << "telefon" << false << false;
        QTest::newRow("gold") << "oltin" << false << false;
    }
    void theCardPlacesTheSection() {
        QFETCH(QString, type);
        QFETCH(bool, section);
        QFETCH(bool, expiry);
        // The shop type is set before the card is built, because the card decides while it is
        // being built whether to hold the section.
        Session::updateShop({{"id", 1}, {"name", "Baraka do'koni"}, {"shop_type", type.toStdString()}});
        ProductEditPage card(Product(Json{{"id", 77}, {"name", "Tovar"}, {"unit", "dona"}, {"sell_price", 1000}}));
        card.resize(390, 900);
        card.show();
        auto* b = card.findChild<Batches*>();
        QCOMPARE(b != nullptr, section);
        // Shop types without the section are done here; the rest of the test needs it.
        if (!b) return;
        QCOMPARE(b->tracksExpiry(), expiry);
        // Asked for only once the more block opens.
        support::spinFor(50);
        QCOMPARE(int(stub->requestsTo("GET", "/products/77/batches").size()), 0);
        // Opening the block makes the section visible for the first time, and that sends the
        // request.
        card.setMore(true);
        QVERIFY(support::spinUntil([&] { return b->batches().has_value(); }));
        QCOMPARE(b->batches()->size(), 3);
    }

    // ---- end to end: the stock screen, the card, the demo shop ------------------------------------

    void aBatchDateSetOnACardFromTheStockScreen() {
        // Swaps the plain stub from init() for the demo shop, so the lists and the PATCH are
        // answered by its own data and not by listAnswer or patchAnswer.
        QVERIFY(startService(support::StubShop::Demo));
        QVERIFY(support::signInDemoOwner());

        support::NoticeWindow w;
        support::ToastLog log{&w.root};
        auto* screen = new InventoryScreen(QStringLiteral("stock-1"), std::nullopt);
        w.mount(screen, 390, 900);
        QVERIFY(support::spinUntil([&] { return screen->loaded(); }));
        // Finds the product by its shown name, so the test does not depend on the order of the
        // stock list. A missing name leaves -1 and stops the test before the tap.
        int row = -1;
        for (int i = 0; i < screen->list()->model()->rowCount(); ++i)
            if (screen->list()->model()->index(i, 0).data().toString() == "Sut 1 l") row = i;
        QVERIFY(row >= 0);
        screen->list()->tapRow(row);
        // Depth 2 means that the card now lies on top of the stock screen.
        QVERIFY(support::spinUntil([&] { return w.root.depth() == 2; }));
        auto* card = dynamic_cast<ProductEditPage*>(w.root.top()->widget());
        QVERIFY(card);
        // Forgets the requests made by signing in and by the stock screen, so that the counts
        // below belong to the card alone.
        stub->clearRequests();
        QTest::mouseClick(card->findChild<QWidget*>("product-more-toggle"), Qt::LeftButton);
        auto* section = card->findChild<Batches*>();
        QVERIFY(section);
        QVERIFY(support::spinUntil([&] { return section->batches().has_value(); }));
        QCOMPARE(int(stub->requestsTo("GET", "/products/102/batches").size()), 1);
        QCOMPARE(section->batches()->size(), 7);
        QVERIFY(section->findChild<QLabel*>("batches-hint")->isVisibleTo(card));
        // The undated batch: tapped, given a date typed digit by digit.
        const Batch undated = [&] {
            // Takes the first batch without a date. If there is none, the fallback has no id and
            // the check after it fails clearly.
            for (const Batch& b : *section->batches())
                if (!b.expiryDate()) return b;
            return Batch(Json::object());
        }();
        QVERIFY(undated.id() > 0);
        auto* rowBox = section->findChild<DsTappable*>(QStringLiteral("batch-row-%1").arg(undated.id()));
        QCOMPARE(rowBox->findChild<QLabel*>("batch-expiry")->text(), i18n::t("batchNoExpiry"));
        // Tapped as a finger would: once the card's layout has given the row its height.
        QVERIFY(support::spinUntil([&] { return rowBox->height() >= rowBox->minimumSizeHint().height(); }));
        QTest::mouseClick(rowBox, Qt::LeftButton);
        auto* field = card->findChild<DateField*>("batch-editor");
        QVERIFY(field && field->isVisibleTo(card));
        // Thirty days ahead lies well past the seven-day warning whatever day the test runs, since
        // the clock is not fixed here.
        const QDate day = QDate::currentDate().addDays(30);
        typeInto(field, day.toString("ddMMyyyy"));
        QVERIFY(support::spinUntil([&] { return !section->openId(); }));
        const auto sent = stub->requestsTo("PATCH", "/products/102/batches/" + std::to_string(undated.id()));
        QCOMPARE(int(sent.size()), 1);
        // The field is typed as day, month, year, but the body carries the ISO order, for example
        // 05072025 becomes 2025-07-05.
        QCOMPARE(sent[0].json(), (Json{{"expiry_date", day.toString(Qt::ISODate).toStdString()}}));
        // The card shows the service's list with the new date, in the far-off tone.
        QVERIFY(!card->findChild<DateField*>("batch-editor"));
        // Looked up again, because the list was replaced by the answer and the earlier pointer may
        // belong to a row that is gone.
        rowBox = section->findChild<DsTappable*>(QStringLiteral("batch-row-%1").arg(undated.id()));
        auto* exp = rowBox->findChild<QLabel*>("batch-expiry");
        QCOMPARE(exp->text(), day.toString("dd.MM.yyyy"));
        QCOMPARE(exp->palette().color(QPalette::WindowText), tk(card).okStrong);
        QCOMPARE(section->batches()->size(), 7);
        // The whole path must stay quiet: neither the loads nor the successful change may show a
        // notice of any tone.
        QVERIFY(log.shown.isEmpty());
    }
};

QTEST_MAIN(TstProductBatches)
#include "tst_product_batches.moc"

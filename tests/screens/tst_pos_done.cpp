// The desk's sale-done screen: the pills and the preview's money rows per
// method, the receipt question through its states, printing with and without
// the sale detail and failing, the preview's rows (the discount, measured and
// counted units, the shop's address and phone, the paper width, a sale held
// offline), the Telegram send, and one receipt printed through the real print
// service into a PDF file that is rasterised.
#include "screens/pos/pos_done.h"

#include "core/async.h"
#include "core/carts/carts.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/print_settings.h"
#include "core/receipt_data.h"
#include "core/session.h"
#include "screens/pos/pos_line_list.h"
#include "screens/pos/pos_views.h"
#include "ui/navigator.h"
#include "ui/print/pdf_print.h"
#include "ui/print/print_service.h"
#include "ui/toast.h"

#include "support/notice_window.h"
#include "support/pdf_read.h"
#include "support/recording_prints.h"
#include "support/service_fixture.h"
#include "support/stub_service.h"
#include "support/toast_log.h"
#include "support/wait.h"

#include <qcoro/qcorotimer.h>

#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <stdexcept>

namespace {

// Keys in extra replace those of the base shop or add to it. The base has neither an address nor a
// phone, so by default the receipt shows no contact line.
Json doneShop(const Json& extra = Json::object()) {
    Json s = {{"id", 1}, {"name", "Baraka do'koni"}, {"owner_name", "Dilnoza Karimova"}, {"receipt_paper_mm", 58}};
    for (auto it = extra.begin(); it != extra.end(); ++it) s[it.key()] = it.value();
    return s;
}

// Takes the product as Json so that the same constant can give both the name and price of a line,
// with only the quantity varying.
CartLine doneLine(const Json& product, double qty) { return CartLine(Product(product), qty); }

const Json kDoneChoy = {{"id", 121}, {"name", "Choy Ahmad 250 g"}, {"sell_price", 25000}, {"unit", "dona"}};
// 16000 less 10 percent is 14400 a kilogram, the price that the sale detail and the preview rows
// use.
const Json kDonePomidor = {{"id", 112}, {"name", "Pomidor"}, {"sell_price", 16000}, {"unit", "kg"}, {"discount_percent", 10}};

// The service's view of the sale, with prices already reduced: 2 × 25000 + 1.5 × 14400 = 71 600.
// The created_at here is what the preview shows as 17.12.2026 10:20.
Json doneDetail(int64_t id) {
    return {{"id", id},
            {"created_at", "2026-12-17T10:20:00+05:00"},
            {"total", 71600},
            {"payment_type", "cash"},
            {"items", Json::array({{{"name", "Choy Ahmad 250 g"}, {"qty", 2}, {"price", 25000}, {"unit", "dona"}},
                                   {{"name", "Pomidor"}, {"qty", 1.5}, {"price", 14400}, {"unit", "kg"}}})},
            {"shop", {{"name", "Baraka do'koni"}}}};
}

// The total of 12345 does not match the lines' 71 600, so a money row that was added up from the
// lines instead of taken from the result would be noticed. For cash, 20000 − 12345 = 7655 is the
// change. With detail false the field stays unset, as for a sale whose detail was not received.
PosSaleResult doneResult(const QString& method, bool detail = true, int64_t id = 5012) {
    PosSaleResult r;
    r.saleId = id;
    r.total = 12345;
    r.method = method;
    r.given = method == "cash" ? 20000 : method == "card" ? 12345 : 0;
    r.change = method == "cash" ? 7655 : 0;
    r.lines = {doneLine(kDoneChoy, 2), doneLine(kDonePomidor, 1.5)};
    if (detail) r.detail = SaleDetail(doneDetail(id));
    return r;
}

// Expected amounts go through the application's own grouping, so the tests do not depend on which
// separator it uses.
QString doneGroup(int64_t n) { return i18n::group(double(n)); }

// The screen over the root navigator, with the toasts over it.
struct DoneHost {
    // Must stay declared before root, which is a reference into it: members are initialised in the
    // order of declaration.
    support::NoticeWindow w;
    Navigator& root = w.root;
    std::unique_ptr<support::ToastLog> toasts;
    // Turns null if the navigator's side deletes the screen, so the host never keeps a dangling
    // pointer to it.
    QPointer<PosDone> done;
    int nexts = 0;

    // The callback captures this, so a host must stay where it was built. The toast log is
    // attached before the window is shown and before a test can tap, so it sees the toasts of that
    // test from the first one.
    explicit DoneHost(const PosSaleResult& r, const QString& seller = QStringLiteral("Sardor Aliyev")) {
        done = new PosDone(r, seller, [this] { ++nexts; });
        root.setFirst(done);
        w.attachKeys();
        toasts = std::make_unique<support::ToastLog>(&root);
        root.resize(1208, 736);
        root.show();
    }
    PosDoneState* st() const { return done->state(); }
    template <class T = QWidget>
    T* named(const QString& name) const {
        // Visibility is judged relative to root, so a widget counts as present when neither it nor
        // a parent below root is hidden. Several widgets may share a name; the first visible one
        // is returned.
        for (T* w : root.findChildren<T*>(name))
            if (w->isVisibleTo(&root)) return w;
        return nullptr;
    }
    QString text(const QString& name) const {
        auto* l = named<PosLabel>(name);
        return l ? l->text() : QStringLiteral("<none>");
    }
    // The tap only starts the printing, which goes on through the event loop, so callers have to
    // wait for the state or the toast. A failed check in here returns from this helper and not
    // from the calling test.
    void print() {
        auto* b = named<PosButton>("posDonePrint");
        QVERIFY(b);
        b->tapper()->tap();
    }
    // Joins each toast as tone|title|subtitle, the form of the expected strings; a toast without a
    // subtitle ends in a bar.
    QStringList shown() const {
        QStringList out;
        for (const auto& t : toasts->shown) out << t.tone + "|" + t.title + "|" + t.subtitle;
        return out;
    }
};

} // namespace

// Each test builds a DoneHost on a made-up sale, taps the buttons and reads the screen's texts and
// receiptState. Printing normally ends in RecordingPrints, which notes the titles; single tests
// replace the print function, hold the service busy, or put in the system's service.
class TstPosDone : public QObject, public support::ServiceFixture {
    Q_OBJECT
    std::shared_ptr<support::RecordingPrints> prints;

private slots:
    // The old state is cleared first, then the service starts, then the language and shop are set,
    // since the expected texts are Uzbek. The paper width is given to both the session's shop and
    // the print preferences. The recording service goes in last, so no test reaches a real printer
    // unless it installs another service.
    void init() {
        support::resetAll();
        QVERIFY(startHomeAndService());
        I18n::setLang("uz");
        Session::updateShop(doneShop());
        PrintPrefs::setFromShop(Json{{"receipt_paper_mm", 58}});
        prints = std::make_shared<support::RecordingPrints>();
        pdf_print::setService(prints);
    }
    void cleanup() {
        // printer_ is static, so the throwing function set by one test would otherwise be used by
        // the tests after it.
        PosDoneState::printer_ = {};
        pdf_print::setService(nullptr);
        print_service::reset();
        stopService(50);
    }

    void pillsAndMoneyRows_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("pill");
        QTest::addColumn<QString>("change");  // "<none>": no change pill
        QTest::addColumn<QStringList>("money");
        // Cash alone has two money rows, the amount given and the change. The other methods have
        // one row with the total, even debt and mixed, whose given amount is 0 in the result.
        QTest::newRow("cash") << "cash" << "Naqd · berildi " + doneGroup(20000) << "Qaytim " + doneGroup(7655)
                              << QStringList{"Naqd=" + doneGroup(20000), "Qaytim=" + doneGroup(7655)};
        QTest::newRow("card") << "card" << "Karta" << "<none>" << QStringList{"Karta=" + doneGroup(12345)};
        QTest::newRow("debt") << "debt" << "Nasiya" << "<none>" << QStringList{"Nasiya=" + doneGroup(12345)};
        QTest::newRow("mixed") << "mixed" << "Aralash" << "<none>" << QStringList{"Aralash=" + doneGroup(12345)};
    }
    void pillsAndMoneyRows() {
        QFETCH(QString, method);
        QFETCH(QString, pill);
        QFETCH(QString, change);
        QFETCH(QStringList, money);
        DoneHost h(doneResult(method));
        QCOMPARE(h.text("posDoneMethodPill"), pill);
        QCOMPARE(h.text("posDoneChangePill"), change);
        QCOMPARE(h.text("posDoneTotal"), doneGroup(12345) + " so'm");
        QStringList rows;
        // Looks for one row more than cash needs, so an unexpected third one fails the comparison.
        // Rows that are absent add nothing to the list.
        for (int i = 0; i < 3; ++i)
            if (h.named(QStringLiteral("posDoneMoney%1").arg(i)))
                rows << h.text(QStringLiteral("posDoneMoney%1Label").arg(i)) + "=" +
                            h.text(QStringLiteral("posDoneMoney%1Value").arg(i));
        QCOMPARE(rows, money);
        QCOMPARE(h.text("posDoneJamiValue"), doneGroup(12345));
    }

    void receiptStates() {
        DoneHost h(doneResult("cash"));
        // Reads all four places again on each call: the state, the question, the status and the
        // button's label must change together.
        auto texts = [&] {
            return QStringList{h.st()->receiptState(), h.text("posDoneQuestion"), h.text("posDoneStatus"),
                               h.named<PosButton>("posDonePrint")->property("label").toString()};
        };
        QCOMPARE(texts(), (QStringList{"ask", "Xaridorga chek kerakmi?", "Printer tayyor", "Chekni chop etish"}));
        h.named<PosButton>("posDoneSkip")->tapper()->tap();
        QCOMPARE(texts(), (QStringList{"skip", "Chek chiqarilmadi", "Kerak emas", "Chekni chop etish"}));
        // Still printable after "Kerak emas".
        h.print();
        // The state changes only when the print has finished, so it can be waited for.
        QVERIFY(support::spinUntil([&] { return h.st()->receiptState() == "printed"; }, 5000));
        QCOMPARE(texts(), (QStringList{"printed", "Chek chop etildi — yana kerakmi?", "Chop etildi", "Yana chop etish"}));
        h.print();
        // After the first print the state already says "printed" and cannot show that the second
        // one is over. The number of titles and the end of printing do.
        QVERIFY(support::spinUntil([&] { return prints->titles.size() == 2 && !h.st()->printing(); }, 5000));
        QCOMPARE(h.st()->receiptState(), QStringLiteral("printed"));
        QCOMPARE(prints->titles, (QStringList{"Chek #5012", "Chek #5012"}));
        // The answer can still be changed after printing: declining a further copy moves "printed"
        // to "skip".
        h.named<PosButton>("posDoneSkip")->tapper()->tap();
        QCOMPARE(h.st()->receiptState(), QStringLiteral("skip"));
        // Nothing was sent or printed without a tap; the next customer is the frame's.
        QVERIFY(stub->requestsTo("POST", "/sales/5012/receipt").empty());
        // Moving on is left to the callback, which must be called once for one tap.
        h.named<PosTap>("posDoneNext")->tap();
        QCOMPARE(h.nexts, 1);
    }

    // The rows cover two reasons for a receipt not printing, each from the "ask" and the "skip"
    // state. Without a detail there is no reason text to show; a failing printer's message becomes
    // the toast's subtitle.
    void printWithoutDetailOrFailing_data() {
        QTest::addColumn<bool>("detail");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("skipFirst");
        QTest::addColumn<QString>("toast");
        QTest::newRow("no detail") << false << false << false << "bad|Xatolik yuz berdi|";
        QTest::newRow("no detail, after skip") << false << false << true << "bad|Xatolik yuz berdi|";
        QTest::newRow("a failing print") << true << true << false << "bad|Xatolik yuz berdi|qog'oz tugadi";
        QTest::newRow("a failing print after skip") << true << true << true << "bad|Xatolik yuz berdi|qog'oz tugadi";
    }
    void printWithoutDetailOrFailing() {
        QFETCH(bool, detail);
        QFETCH(bool, fails);
        QFETCH(bool, skipFirst);
        QFETCH(QString, toast);
        if (fails)
            PosDoneState::printer_ = [](ReceiptData) -> QCoro::Task<bool> {
                throw std::runtime_error("qog'oz tugadi");
                // This is never reached, but it makes the lambda a coroutine. The exception then
                // surfaces where the task is awaited, as with a real printer, and not at the plain
                // call.
                co_return true;
            };
        DoneHost h(doneResult("cash", detail));
        if (skipFirst) h.named<PosButton>("posDoneSkip")->tapper()->tap();
        // Kept from before the attempt, "ask" or "skip" by row: a failure must leave the answer as
        // it was and not fall back to a fixed state.
        const QString before = h.st()->receiptState();
        h.print();
        QVERIFY(support::spinUntil([&] { return !h.toasts->shown.isEmpty(); }, 5000));
        // The toast may come before the printing flag is cleared, so both are waited for before
        // the state is read.
        QVERIFY(support::spinUntil([&] { return !h.st()->printing(); }, 5000));
        // Compares the tone and the title only. The subtitle is checked on the next line, and by
        // content, for the rows where the printer throws.
        QCOMPARE(h.shown().first().section('|', 0, 1), toast.section('|', 0, 1));
        if (fails) QVERIFY2(h.shown().first().contains("qog'oz tugadi"), qPrintable(h.shown().first()));
        QCOMPARE(h.st()->receiptState(), before);
        // Neither kind of failure may reach the print service. The replaced function stands in
        // front of it, and without a detail there is nothing to hand over.
        QVERIFY(prints->titles.isEmpty());
    }

    // The print service takes one job at a time. A first job is parked in its dialog, the receipt
    // is then refused, and the screen must not mistake that for a print. The first job is let go
    // at the end.
    void printDroppedWhileAnotherPrintsIsNotPrinted() {
        // Another screen's job holds the printer.
        struct HeldPrints final : pdf_print::Service {
            QStringList titles;
            // Set by the test to let the parked dialog finish.
            bool released = false;
            QCoro::Task<pdf_print::Info> info() override { co_return pdf_print::Info{}; }
            QCoro::Task<std::optional<pdf_print::Printer>> choosePrinter(QWidget*, QString) override { co_return std::nullopt; }
            QCoro::Task<bool> printDirect(pdf_print::Build, QString, QString, QString, pdf::PageFormat) override {
                co_return false;
            }
            QCoro::Task<void> share(QByteArray, QString) override { co_return; }
            QCoro::Task<QList<QImage>> rasterise(QByteArray, QList<int>, int) override { co_return QList<QImage>{}; }
            QCoro::Task<bool> printDialog(pdf_print::Build, QString title, pdf::PageFormat) override {
                // Noted before the wait begins, so a title in the list means that the job has
                // reached the dialog.
                titles << title;
                while (!released) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
                co_return true;
            }
        };
        auto held = std::make_shared<HeldPrints>();
        pdf_print::setService(held);
        // Detached, since waiting for this job here would block for as long as the dialog is held.
        async::detach(print_service::runPrint_([](pdf::PageFormat) -> QCoro::Task<QByteArray> { co_return QByteArray(); },
                                               print_service::a4WithMargins(), "Buyurtma", "order"),
                      "another job");
        // Both conditions are needed before the receipt is tried: the service counts itself busy,
        // and the job is really standing in the dialog.
        QVERIFY(support::spinUntil([&] { return print_service::busy() && held->titles.size() == 1; }));
        DoneHost h(doneResult("cash"));
        h.print();
        QVERIFY(support::spinUntil([&] { return !h.st()->printing(); }, 5000));
        // The service told why; the question still asks.
        QCOMPARE(h.toasts->shown.size(), 1);
        QVERIFY(h.toasts->shown[0].title.startsWith("Chop etilmadi"));
        QCOMPARE(h.st()->receiptState(), QStringLiteral("ask"));
        // The dialog polls this flag, so the job would never end without it. Waiting until the
        // service is free keeps the job from running on into cleanup.
        held->released = true;
        QVERIFY(support::spinUntil([] { return !print_service::busy(); }, 5000));
    }

    // A print dialog closed without printing leaves the question asking.
    void cancelledDialogIsNotPrinted() {
        // The recording service notes the title even of a cancelled dialog, so the titles tell
        // that printing was asked for and only receiptState tells whether it happened.
        prints->cancels = true;
        DoneHost h(doneResult("cash"));
        h.print();
        QVERIFY(support::spinUntil([&] { return prints->titles.size() == 1 && !h.st()->printing(); }, 5000));
        QCOMPARE(h.st()->receiptState(), QStringLiteral("ask"));
        QVERIFY(h.toasts->shown.isEmpty());
        // The same screen is used again: a cancelled dialog must not block the next attempt, which
        // ends in "printed" with two titles noted.
        prints->cancels = false;
        h.print();
        QVERIFY(support::spinUntil([&] { return prints->titles.size() == 2 && !h.st()->printing(); }, 5000));
        QCOMPARE(h.st()->receiptState(), QStringLiteral("printed"));
    }

    // The sums in the preview follow the reduced prices, 2 × 25000 = 50 000 and 1.5 × 14400 = 21
    // 600. The cart's discount of 2 000 stands in a row of its own and changes neither of them.
    void previewRows() {
        PosSaleResult r = doneResult("cash");
        r.discount = 2000;
        DoneHost h(r);
        auto* lines = h.named<PosLineList>("posDoneLines");
        QVERIFY(lines);
        // Pieces without a unit; kilograms with it; prices before the cart's discount.
        QCOMPARE(lines->rows(), (QList<PosLineList::Row>{
                                    {"Choy Ahmad 250 g", "2 × " + doneGroup(25000), doneGroup(50000)},
                                    {"Pomidor", "1.5 " + i18n::t("unit_kg") + " × " + doneGroup(14400), doneGroup(21600)},
                                }));
        QCOMPARE(h.text("posDoneDiscountLabel"), QStringLiteral("Chegirma"));
        // The sign is the typographic minus, not a hyphen, so the two strings differ if a plain
        // "-" is used.
        QCOMPARE(h.text("posDoneDiscountValue"), "−" + doneGroup(2000));
        QCOMPARE(h.text("posDoneNoLabel"), QStringLiteral("Chek № 5012"));
        QCOMPARE(h.text("posDoneNoValue"), QStringLiteral("17.12.2026 10:20"));
        QCOMPARE(h.text("posDoneSellerValue"), QStringLiteral("Sardor Aliyev"));
        QCOMPARE(h.text("posDoneShopName"), QStringLiteral("Baraka do'koni"));
        QCOMPARE(h.text("posDonePaperHeader"), QStringLiteral("Chek ko'rinishi · 58 mm"));
        // The shop from init has no address or phone, so the contact line is left out entirely and
        // not shown empty.
        QCOMPARE(h.text("posDoneContact"), QStringLiteral("<none>"));
        QCOMPARE(h.text("posDoneThanks"), QStringLiteral("Xaridingiz uchun rahmat!"));
        // Without a discount there is no discount row.
        DoneHost plain(doneResult("card"));
        QVERIFY(!plain.named("posDoneDiscount"));
    }

    void shopLinesAndPaper_data() {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<bool>("paperKey");
        QTest::addColumn<QString>("contact");
        QTest::addColumn<int>("mm");
        // The number is kept whole on one line.
        const QString donePhone = QString("+998 90 123 45 67").replace(' ', QChar(0x00A0));
        // The phone's groups are joined by non-breaking spaces, while the separator between
        // address and phone has ordinary ones, so a line can break between the two but not inside
        // the number.
        QTest::newRow("address and phone") << true << "Toshkent, Chilonzor 9" << "+998901234567" << true
                                           << "Toshkent, Chilonzor 9 · " + donePhone << 58;
        // An address of blanks counts as none: the phone stands alone, without a leading
        // separator.
        QTest::newRow("a blank address") << true << "   " << "+998901234567" << true << donePhone << 58;
        QTest::newRow("the address alone") << true << "Toshkent" << "" << true << "Toshkent" << 58;
        // The two cases without a width differ: a shop that lacks the key gives 0, while no shop
        // at all gives 80.
        QTest::newRow("no paper key") << true << "" << "" << false << "<none>" << 0;
        QTest::newRow("no shop") << false << "" << "" << false << "<none>" << 80;
    }
    void shopLinesAndPaper() {
        QFETCH(bool, signedIn);
        QFETCH(QString, address);
        QFETCH(QString, phone);
        QFETCH(bool, paperKey);
        QFETCH(QString, contact);
        QFETCH(int, mm);
        Json shop = doneShop({{"address", address.toStdString()}, {"phone", phone.toStdString()}});
        // The key is removed, not set to null or 0, so this is a shop that never stated its paper.
        if (!paperKey) shop.erase("receipt_paper_mm");
        if (signedIn) Session::updateShop(shop);
        else Session::reset();
        DoneHost h(doneResult("cash"));
        QCOMPARE(h.text("posDoneContact"), contact);
        QCOMPARE(PosDoneState::paperMm(), mm);
        QCOMPARE(h.text("posDonePaperHeader"), QStringLiteral("Chek ko'rinishi · %1 mm").arg(mm));
    }

    // A sale held offline has a negative number and no detail. The number is still shown, the date
    // label is there but blank, since its value comes with the detail, and the Telegram button is
    // absent.
    void offlineSaleHasNoDateNoTelegramAndNoPrint() {
        DoneHost h(doneResult("cash", false, -3));
        QCOMPARE(h.text("posDoneNoLabel"), QStringLiteral("Chek № -3"));
        QCOMPARE(h.text("posDoneNoValue"), QString());
        QVERIFY(!h.named("posDoneTelegram"));
    }

    void telegramSendsTheReceipt() {
        // The answer is set before the tap, so the request finds it waiting.
        stub->onJson("POST", "/sales/5012/receipt", {{"ok", true}, {"sent", true}});
        DoneHost h(doneResult("card"));
        auto* send = h.named<PosButton>("posDoneTelegram");
        QVERIFY(send);
        QCOMPARE(send->label()->text(), QStringLiteral("Telegramga yuborish"));
        send->tapper()->tap();
        // The request leaves through the event loop, so its arrival at the stub is waited for.
        // Sending is independent of the receipt question, which must still be asking afterwards.
        QVERIFY(support::spinUntil([&] { return !stub->requestsTo("POST", "/sales/5012/receipt").empty(); }, 5000));
        // The screen itself does not change.
        QCOMPARE(h.st()->receiptState(), QStringLiteral("ask"));
    }

    void printsThroughTheRealServiceOnto58mm() {
        // The system's service with no printers: the print dialog, accepted into a PDF file.
        const QString out = home->file("chek.pdf");
        pdf_print::SystemService::Hooks hooks;
        // With no printer to choose, the service goes to its print dialog, which the next hook
        // replaces.
        hooks.printers = [] { return QList<pdf_print::Printer>{}; };
        // Returning true means the dialog was accepted. Only the output is redirected to a file
        // here; the page size stays as the service set it, and that is what the test measures.
        hooks.dialog = [out](QPrinter& p, QWidget*) -> QCoro::Task<bool> {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(out);
            co_return true;
        };
        pdf_print::setService(std::make_shared<pdf_print::SystemService>(hooks));
        DoneHost h(doneResult("cash"));
        h.print();
        // Allows more time than the other tests, as a real document is laid out and written here.
        QVERIFY(support::spinUntil([&] { return h.st()->receiptState() == "printed"; }, 20000));
        QVERIFY(QFile::exists(out));

        QTemporaryDir dir;
        QProcess pdftoppm;
        // At 72 dots an inch one pixel is one point. With -singlefile the first page is written
        // without a page number in its name, which gives exactly the page.png read below.
        pdftoppm.start("pdftoppm", {"-r", "72", "-png", "-singlefile", out, dir.filePath("page")});
        // This is also false when the program cannot be started, so a machine without pdftoppm
        // fails here and not at the missing picture.
        QVERIFY(pdftoppm.waitForFinished(20000));
        QCOMPARE(pdftoppm.exitCode(), 0);
        const QImage page(dir.filePath("page.png"));
        QVERIFY(!page.isNull());
        // 58 mm at 72 dots an inch.
        QVERIFY2(std::abs(page.width() - 58 * 72 / 25.4) <= 1.5, qPrintable(QString::number(page.width())));
        QVERIFY(page.height() > page.width());
        const QRect ink = support::inkBounds(page);
        QVERIFY(!ink.isEmpty());
        // The ink must span more than a third of the page's height, so a page with just a line or
        // two at the top does not pass as a receipt.
        QVERIFY(ink.height() > page.height() / 3);
    }
};

QTEST_MAIN(TstPosDone)
#include "tst_pos_done.moc"

// The desk's return by scan: the defaults a look-up answer sets, the choice
// of another sale, the stepper's limits, the refund sum, the sale's day on
// the shop's clock, the reason in the language shown, the bodies sent, the
// offline queue and the refused offline sale, "too_many", a second code while
// one is looked up, a scan answered during a save, and the failures told.
#include "screens/pos/pos_return.h"

#include "core/api_error.h"
#include "core/beep.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/offline.h"
#include "core/outbox.h"
#include "screens/pos/pos_shell.h"
#include "screens/pos/pos_views.h"
#include "ui/toast.h"
#include "ui/fonts.h"

#include "support/shown.h"
#include "support/held_route.h"
#include "support/notice_window.h"
#include "support/service_fixture.h"
#include "support/toast_log.h"
#include "support/wait.h"

#include <QtTest>

#include <memory>

namespace {

// Builds one earlier sale of the product as the look-up answer lists it. The default price of
// 12000 differs on purpose-built answers from the product's own 12500 in lookup(), so a shown
// price or a refund sum tells which of the two was read. A "mixed" payment says nothing by itself
// of how it was paid; that comes from `methods`, a comma-separated text such as "cash,debt".
Json cand(int64_t sale, int64_t item, double left, const char* pay = "cash", Json methods = nullptr, double price = 12000,
          Json customer = nullptr, const char* at = "2026-12-15T10:05:00+05:00") {
    Json c = {{"sale_id", sale},  {"sale_item_id", item},   {"created_at", at},      {"customer_name", customer},
              {"price", price},   {"left_qty", left},       {"payment_type", pay}};
    // The key is left out when no methods are given, rather than sent as null, so plain rows also
    // cover an answer without it.
    if (!methods.is_null()) c["pay_methods"] = methods;
    return c;
}

// Wraps candidates into a whole look-up answer. A null scale leaves the "scale" key out, which is
// how a row says that the code carried no weight; a null product is replaced by the default one,
// so an answer with no product has to be written by hand, as lookupFailures does.
Json lookup(Json candidates, Json scale = nullptr, Json product = nullptr) {
    if (product.is_null()) product = {{"id", 102}, {"name", "Sut 1 l"}, {"sell_price", 12500}, {"unit", "dona"}, {"barcode", "4780012340017"}};
    Json a = {{"product", product}, {"candidates", candidates}, {"code", "4780012340017"}};
    if (!scale.is_null()) a["scale"] = scale;
    return a;
}

// Finds a widget by name among those shown. The tests also use a null result as proof that
// something is not on view, such as the debt refund after a card sale is chosen.
template <class T = QWidget>
T* named(QWidget* root, const QString& name) {
    return support::visibleChild<T>(root, name);
}

QString text(QWidget* root, const QString& name) {
    auto* l = named<PosLabel>(root, name);
    return l ? l->text() : QStringLiteral("<none>");
}

} // namespace

// Two kinds of test share this class: some drive a bare PosReturnState with plain answers, the
// others mount the whole screen and go through the stub service. The haptic and beep records
// belong to the object, not to one test, so init() empties them each time.
class TstPosReturn : public QObject, public support::ServiceFixture {
    Q_OBJECT
    QList<Haptic> haptics;
    int beeps = 0;

    // One mounted return desk with what surrounds it. The code notifier has to exist before the
    // view, which receives its address, and the toast log is made in the constructor body because
    // it watches the root of the window already holding the view.
    struct Screen {
        support::NoticeWindow w;
        std::unique_ptr<support::ToastLog> toasts;
        PosCodeNotifier codes;
        PosReturn* view = nullptr;
        explicit Screen(int width = 1280) {
            view = new PosReturn(&codes, {});
            w.mount(view, width, 736);
            toasts = std::make_unique<support::ToastLog>(&w.root);
        }
        PosReturnState* st() const { return view->state(); }
        // Clearing first makes every scan a change of value, even when the same code comes twice
        // in a row, as it does with 111 in secondCodeWhileLooking.
        void scan(const QString& code) {
            codes.set(std::nullopt);
            codes.set(code);
        }
        // True when neither a look-up nor a save is running. The waits below use it to know that
        // an answer has been dealt with, not merely received.
        bool idle() const { return !st()->looking() && !st()->saving(); }
        // Flattens each toast to "tone|title|subtitle". An empty subtitle still leaves its bar,
        // hence the expected texts ending in "|". Tests that compare section('|', 1) look at the
        // title and subtitle and leave the tone open.
        QStringList notices() const {
            QStringList out;
            for (const auto& t : toasts->shown) out << t.tone + "|" + t.title + "|" + t.subtitle;
            return out;
        }
    };
    // The answer applied through the screen's own look-up.
    void applied(Screen& s, const Json& answer) {
        // The route has to be set before the scan, since the scan starts the request. Waiting for
        // idle() as well as data() works because looking() is already true when scan() returns.
        stub->onJson("GET", "/returns/lookup", answer);
        s.scan("4780012340017");
        QVERIFY(support::spinUntil([&] { return s.idle() && s.st()->data(); }, 3000));
    }

private slots:
    // The bundled fonts, as the app loads them at start: the wrap tests measure texts in them.
    void initTestCase() { fonts::loadBundled(); }
    // Runs before each data row, so every row starts with a fresh service and Uzbek texts, which
    // expected values such as "Buzuq" and "Bugun" rely on. Tests in another language set it
    // themselves before they build their Screen.
    void init() {
        support::resetAll();
        QVERIFY(startHomeAndService());
        I18n::setLang("uz");
        haptics.clear();
        beeps = 0;
        Toast::haptic = [this](Haptic h) { haptics << h; };
        Beep::playAlert = [this] { ++beeps; };
    }
    // The clock is reset here because several tests set a manual time, which would otherwise carry
    // over into the next one.
    void cleanup() {
        Toast::haptic = {};
        Beep::reset();
        clock_::reset();
        stopService(50);
    }

    // ---- the look-up's defaults --------------------------------------------------------------

    void apply_data() {
        // The values of a row must follow the order and the types of these columns. That is why
        // quantities are written 1.0 and not 1: a plain 1 is an int and would not fit a double
        // column.
        QTest::addColumn<Json>("answer");
        QTest::addColumn<double>("qty");
        QTest::addColumn<QString>("refund");
        QTest::addColumn<QStringList>("refunds");
        // The refund ways offered. Debt joins cash and card only when the first candidate was paid
        // at least partly by debt.
        const QStringList two{"cash", "card"}, three{"cash", "card", "debt"};
        QTest::newRow("no scale: 1") << lookup(Json::array({cand(1, 11, 2)})) << 1.0 << "cash" << two;
        // The starting quantity is the scale's weight held to what is left: 0.75 against 2 stays
        // 0.75, while in the next row 0.75 against 0.5 becomes 0.5.
        QTest::newRow("scale below what is left") << lookup(Json::array({cand(1, 11, 2)}), {{"qty", 0.75}}) << 0.75 << "cash" << two;
        QTest::newRow("scale above what is left") << lookup(Json::array({cand(1, 11, 0.5)}), {{"qty", 0.75}}) << 0.5 << "cash" << two;
        // With no usable weight the quantity falls back to one piece, again held to what is left:
        // 1 with 3 left, but 0.5 when only 0.5 is left, as in the row "less than one left".
        QTest::newRow("scale of 0 counts as none") << lookup(Json::array({cand(1, 11, 3)}), {{"qty", 0}}) << 1.0 << "cash" << two;
        QTest::newRow("scale not a number") << lookup(Json::array({cand(1, 11, 3)}), {{"qty", "ko'p"}}) << 1.0 << "cash" << two;
        QTest::newRow("less than one left") << lookup(Json::array({cand(1, 11, 0.5)})) << 0.5 << "cash" << two;
        QTest::newRow("card sale: to the card") << lookup(Json::array({cand(1, 11, 2, "card")})) << 1.0 << "card" << two;
        QTest::newRow("debt sale: off the debt") << lookup(Json::array({cand(1, 11, 2, "debt")})) << 1.0 << "debt" << three;
        // In a mixed sale the methods decide. Debt goes before cash, so "cash,debt" starts at
        // "debt", while "cash,card" starts at "cash".
        QTest::newRow("cash and debt: off the debt") << lookup(Json::array({cand(1, 11, 2, "mixed", "cash,debt")})) << 1.0
                                                     << "debt" << three;
        QTest::newRow("cash and card: cash") << lookup(Json::array({cand(1, 11, 2, "mixed", "cash,card")})) << 1.0 << "cash" << two;
        // The second candidate would show if it were read: its 0.2 left would cut the 3 down to
        // 0.2, and its debt would change the refund and add a third way.
        QTest::newRow("only the first candidate counts")
            << lookup(Json::array({cand(1, 11, 4, "card"), cand(2, 21, 0.2, "debt")}), {{"qty", 3}}) << 3.0 << "card" << two;
        QTest::newRow("no candidate: 0 and cash") << lookup(Json::array()) << 0.0 << "cash" << two;
        // An answer without the "candidates" key has to behave like one with an empty list, not
        // fail.
        QTest::newRow("candidates absent") << Json{{"product", {{"name", "Non"}}}} << 0.0 << "cash" << two;
    }
    // Works on the state alone, with no shop behind it. The calls before apply() check two things:
    // choose(0) does no harm while there is no answer yet, and the reason set to 2 goes back to 0
    // when an answer arrives.
    void apply() {
        QFETCH(Json, answer);
        QFETCH(double, qty);
        QFETCH(QString, refund);
        QFETCH(QStringList, refunds);
        PosReturnState st(nullptr);
        st.choose(0);
        st.setReason(2);
        st.apply(ReturnLookup(answer));
        QCOMPARE(st.qty(), qty);
        QCOMPARE(st.refund(), refund);
        QCOMPARE(st.refundTypes(), refunds);
        QCOMPARE(st.index(), 0);
        QCOMPARE(st.reason(), 0);
        // A return can be submitted exactly when there is a quantity, so the two rows without
        // candidates are the ones that must refuse.
        QCOMPARE(st.canSubmit(), qty > 0);
    }

    void choose_data() {
        QTest::addColumn<double>("start");  // the scale quantity of the answer
        QTest::addColumn<double>("left");   // of the second candidate
        QTest::addColumn<double>("qty");
        QTest::addColumn<QString>("refund");
        // Each row moves from the first sale to the second. The quantity is held to the new sale's
        // remainder, so 1 becomes 0.4 with 0.4 left and stays 1 with 5 left; a quantity of 0
        // starts again at 1. The refund follows the second sale, from "card" to "debt".
        QTest::newRow("less left than the quantity") << 1.0 << 0.4 << 0.4 << "debt";
        QTest::newRow("more left: the quantity stays") << 1.0 << 5.0 << 1.0 << "debt";
        QTest::newRow("from 0: one") << 0.0 << 5.0 << 1.0 << "debt";
    }
    // `start` only decides what the first candidate has left: above 0 it has 3, so apply() begins
    // at 1, and otherwise it has none and begins at 0.
    void choose() {
        QFETCH(double, start);
        QFETCH(double, left);
        QFETCH(double, qty);
        QFETCH(QString, refund);
        PosReturnState st(nullptr);
        // A first candidate with nothing left starts at 0.
        st.apply(ReturnLookup(lookup(Json::array({cand(1, 11, start > 0 ? 3 : 0, "card"), cand(2, 21, left, "debt")}))));
        // Unlike apply(), choosing another sale keeps the reason already picked, which the check
        // for 3 below confirms.
        st.setReason(3);
        st.choose(1);
        QCOMPARE(st.index(), 1);
        QCOMPARE(st.qty(), qty);
        QCOMPARE(st.refund(), refund);
        QCOMPARE(st.reason(), 3);
        QCOMPARE(st.cand()->saleId(), int64_t(2));
        // Out of range changes nothing.
        st.choose(7);
        QCOMPARE(st.index(), 1);
    }

    void stepper_data() {
        QTest::addColumn<double>("left");
        QTest::addColumn<Json>("scale");
        QTest::addColumn<QList<double>>("plusSteps");  // the quantity after each plus while enabled
        QTest::addColumn<double>("all");
        // From 1, plus adds whole pieces while the result still fits what is left. With 3 left it
        // gives 2 and 3; with 2.5 left it stops at 2, as 3 would be too many, and only the "all"
        // button reaches 2.5. The last row starts at its limit of 0.5, so no plus is possible.
        QTest::newRow("three left") << 3.0 << Json() << QList<double>{2, 3} << 3.0;
        QTest::newRow("two and a half left") << 2.5 << Json() << QList<double>{2} << 2.5;
        QTest::newRow("scale above a half left") << 0.5 << Json{{"qty", 0.75}} << QList<double>{} << 0.5;
    }
    void stepper() {
        QFETCH(double, left);
        QFETCH(Json, scale);
        QFETCH(QList<double>, plusSteps);
        QFETCH(double, all);
        Screen s;
        applied(s, lookup(Json::array({cand(1, 11, left)}), scale));
        QList<double> seen;
        // The loop trusts canPlus() and the list records what each click did, so both the number
        // of steps and their size are checked. The button is looked up anew for each click, so the
        // test does not depend on one widget lasting through a step.
        while (s.st()->canPlus()) {
            QTest::mouseClick(named(s.view, "posReturnPlus"), Qt::LeftButton);
            seen << s.st()->qty();
        }
        QCOMPARE(seen, plusSteps);
        const double top = s.st()->qty();
        // Disabled plus changes nothing.
        QTest::mouseClick(named(s.view, "posReturnPlus"), Qt::LeftButton);
        QCOMPARE(s.st()->qty(), top);
        QTest::mouseClick(named(s.view, "posReturnAll"), Qt::LeftButton);
        QCOMPARE(s.st()->qty(), all);
        while (s.st()->canMinus()) QTest::mouseClick(named(s.view, "posReturnMinus"), Qt::LeftButton);
        // The lower end is held to a range, not to one value: with 0.5 left the quantity is never
        // as high as 1. What matters is that minus cannot reach 0, where nothing would be left to
        // return.
        QVERIFY(s.st()->qty() <= 1);
        QVERIFY(s.st()->qty() > 0);
        const double low = s.st()->qty();
        QTest::mouseClick(named(s.view, "posReturnMinus"), Qt::LeftButton);
        QCOMPARE(s.st()->qty(), low);
    }

    void sums_data() {
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("qty");
        QTest::addColumn<qint64>("sum");
        // Sums are rounded to whole units, halves upwards: 12345 x 0.5 = 6172.5 gives 6173. In the
        // last row 18000 x 0.333 = 5994, where cutting off the fraction of an inexact double could
        // lose a unit.
        QTest::newRow("half of 12 345") << 12345.0 << 0.5 << qint64(6173);
        QTest::newRow("whole") << 12000.0 << 2.0 << qint64(24000);
        QTest::newRow("a third of a kilo") << 18000.0 << 0.333 << qint64(5994);
    }
    void sums() {
        QFETCH(double, price);
        QFETCH(double, qty);
        QFETCH(qint64, sum);
        PosReturnState st(nullptr);
        // Five left is more than any quantity in the rows, so the scale's value is used uncut. The
        // price is the candidate's own, not the product's 12500.
        st.apply(ReturnLookup(lookup(Json::array({cand(1, 11, 5, "cash", nullptr, price)}), {{"qty", qty}})));
        QCOMPARE(st.refundSum(), int64_t(sum));
        QCOMPARE(st.price(), price);
    }

    // A product that is known but has no sale to return against: the screen still shows it, warns
    // with one beep, and offers nothing to submit.
    void noCandidate() {
        Screen s;
        applied(s, lookup(Json::array()));
        QCOMPARE(beeps, 1);
        QVERIFY(named(s.view, "posReturnNone"));
        QCOMPARE(s.st()->refundSum(), int64_t(0));
        QVERIFY(!named<PosButton>(s.view, "posReturnSubmit")->tapEnabled());
        // The price is the product's own, with its code.
        QCOMPARE(text(s.view, "posReturnPrice"), QStringLiteral("12 500 so'm / dona"));
        QCOMPARE(text(s.view, "posReturnBarcode"), QStringLiteral("4780012340017"));
        QVERIFY(!named(s.view, "posReturnSale"));
        // A submit refused by its guards sends and tells nothing.
        stub->clearRequests();
        // Called directly because the button is disabled, so the guard inside submit() is what
        // gets tested. The requests were cleared just before, or the look-up itself would be
        // counted.
        support::await(s.st()->submit());
        QVERIFY(stub->requests().empty());
        QVERIFY(s.toasts->shown.isEmpty());
    }

    // ---- the sale's day ------------------------------------------------------------------------

    void when_data() {
        QTest::addColumn<QString>("at");
        QTest::addColumn<QString>("shown");
        // Now: 16 December 2026, 00:30 in Tashkent (15 December, 19:30 UTC).
        QTest::newRow("today") << "2026-12-16T00:10:00+05:00" << "Bugun, 00:10";
        // Days are counted by the calendar, not by hours: 23:50 is just 40 minutes before the set
        // time of 00:30, and is still yesterday.
        QTest::newRow("yesterday late") << "2026-12-15T23:50:00+05:00" << "Kecha, 23:50";
        QTest::newRow("older") << "2026-12-13T17:40:00+05:00" << "13.12 17:40";
        // A time without a zone is read as UTC: 19:20 plus five hours is 00:20 on the 16th, today
        // in Tashkent although the text says the 15th. The next row crosses the other way, 18:00
        // UTC being 23:00 on the 15th.
        QTest::newRow("zone-less is UTC: today in Tashkent") << "2026-12-15 19:20:00" << "Bugun, 00:20";
        QTest::newRow("UTC the day before: yesterday") << "2026-12-15T18:00:00Z" << "Kecha, 23:00";
        // A day ahead gets its date and no word of its own, and in the next row a text that is not
        // a time is shown as it came.
        QTest::newRow("tomorrow") << "2026-12-17T09:00:00+05:00" << "17.12 09:00";
        QTest::newRow("not a time") << "kecha kechqurun" << "kecha kechqurun";
    }
    void when() {
        QFETCH(QString, at);
        QFETCH(QString, shown);
        // At this moment the date is still the 15th in UTC and already the 16th in Tashkent, so
        // counting days in UTC would give wrong answers in the rows above.
        clock_::setManual(QDateTime(QDate(2026, 12, 15), QTime(19, 30), Qt::UTC).toMSecsSinceEpoch());
        QCOMPARE(PosReturnState::when(at), shown);
    }

    // ---- recording ---------------------------------------------------------------------------------

    void reasonInTheLanguageShown_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("reason");
        QTest::addColumn<QString>("body");
        // Bodies are compared as text, so the order of the keys and the form of the number, 1.0
        // and not 1, are part of what is expected. The reason travels as words in the language
        // shown, not as its index.
        QTest::newRow("uz") << "uz" << 0 << R"({"items":[{"sale_item_id":9203,"qty":1.0}],"reason":"Buzuq","refund_type":"cash"})";
        QTest::newRow("ru") << "ru" << 0 << R"({"items":[{"sale_item_id":9203,"qty":1.0}],"reason":"Брак","refund_type":"cash"})";
        QTest::newRow("uz_cyrl") << "uz_cyrl" << 1
                                 << R"({"items":[{"sale_item_id":9203,"qty":1.0}],"reason":"Сроги ўтган","refund_type":"cash"})";
        QTest::newRow("ru other") << "ru" << 3 << R"({"items":[{"sale_item_id":9203,"qty":1.0}],"reason":"Другое","refund_type":"cash"})";
    }
    void reasonInTheLanguageShown() {
        QFETCH(QString, lang);
        QFETCH(int, reason);
        QFETCH(QString, body);
        // The language is set before the Screen is built, so the reasons are made in it from the
        // start.
        I18n::setLang(lang);
        Screen s;
        // The two ids differ so that they cannot be mixed up: the sale's goes into the path, the
        // item's into the body.
        applied(s, lookup(Json::array({cand(5203, 9203, 3)})));
        QTest::mouseClick(named(s.view, QStringLiteral("posReturnReason-%1").arg(reason)), Qt::LeftButton);
        stub->onJson("POST", "/sales/5203/returns", {{"total", 12000}}, 201);
        support::await(s.st()->submit());
        const auto posts = stub->requestsTo("POST", "/sales/5203/returns");
        QCOMPARE(int(posts.size()), 1);
        QCOMPARE(QString::fromStdString(posts[0].body), body);
    }

    void bodies_data() {
        QTest::addColumn<Json>("answer");
        QTest::addColumn<QString>("taps");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::newRow("scale weight, cash")
            << lookup(Json::array({cand(5205, 9205, 2.5, "cash", nullptr, 18000)}), {{"qty", 0.35}}) << ""
            << "/sales/5205/returns" << R"({"items":[{"sale_item_id":9205,"qty":0.35}],"reason":"Buzuq","refund_type":"cash"})";
        // The taps run from left to right, and the sale has to come first. Choosing it sets the
        // refund to "debt" and keeps the quantity at 1; after that "all" raises it to 3 and the
        // card replaces the debt. Tapped in the other order, the choice of sale would overwrite
        // the card.
        QTest::newRow("another sale, to the card, all of it")
            << lookup(Json::array({cand(5202, 9202, 1, "card"), cand(5203, 9203, 3, "mixed", "cash,debt")}))
            << "posReturnCandidate-1 posReturnAll posReturnRefund-card posReturnReason-1" << "/sales/5203/returns"
            << R"({"items":[{"sale_item_id":9203,"qty":3.0}],"reason":"Srogi o'tgan","refund_type":"card"})";
        QTest::newRow("off the debt") << lookup(Json::array({cand(5206, 9206, 1, "debt")})) << "" << "/sales/5206/returns"
                                      << R"({"items":[{"sale_item_id":9206,"qty":1.0}],"reason":"Buzuq","refund_type":"debt"})";
    }
    void bodies() {
        QFETCH(Json, answer);
        QFETCH(QString, taps);
        QFETCH(QString, path);
        QFETCH(QString, body);
        Screen s;
        applied(s, answer);
        // Skipping empty parts makes an empty text mean no taps at all, so those rows send the
        // defaults.
        for (const QString& name : taps.split(' ', Qt::SkipEmptyParts)) {
            QWidget* w = named(s.view, name);
            QVERIFY2(w, qPrintable(name));
            // A radio row takes its tap on its press wrapper.
            if (auto* row = qobject_cast<PosRadioRow*>(w)) row->tapper()->tap();
            else QTest::mouseClick(w, Qt::LeftButton);
        }
        // The answered 17000 matches none of the sums on the form (6300, 36000 and 12000), so the
        // counters and the toast checked below can only have taken it from the service.
        stub->onJson("POST", path.toStdString(), {{"total", 17000}}, 201);
        auto* submit = named<PosButton>(s.view, "posReturnSubmit");
        QVERIFY(submit->tapEnabled());
        QCOMPARE(submit->label()->text(), "Tovarni qaytarish · " + i18n::group(double(s.st()->refundSum())));
        submit->tapper()->tap();
        // Checked before any events are processed: saving has to be set within the tap itself, or
        // a quick second tap could start another return.
        QVERIFY(s.st()->saving());
        QVERIFY(named<PosButton>(s.view, "posReturnSubmit")->spinner());
        QVERIFY(support::spinUntil([&] { return s.idle(); }, 3000));
        const auto posts = stub->requestsTo("POST", path.toStdString());
        QCOMPARE(int(posts.size()), 1);
        QCOMPARE(QString::fromStdString(posts[0].body), body);
        // Recorded: the counters by the service's total, a medium impact, the prompt again.
        QCOMPARE(s.st()->doneCount(), 1);
        QCOMPARE(s.st()->doneSum(), 17000.0);
        QCOMPARE(haptics.first(), Haptic::MediumImpact);
        QCOMPARE(s.notices().first(), "ok|" + i18n::t("returnDone") + "|" + i18n::fmt(17000));
        QVERIFY(named(s.view, "posReturnPrompt"));
        QCOMPARE(text(s.view, "posReturnCount"), QStringLiteral("1"));
    }

    void failures_data() {
        QTest::addColumn<QString>("outcome");
        QTest::newRow("too many") << "too many";
        QTest::newRow("refused") << "refused";
        QTest::newRow("sale made offline") << "negative";
    }
    void failures() {
        QFETCH(QString, outcome);
        Screen s;
        // A negative id marks a sale that was made offline. No route is set for it, since the
        // return has to be refused before anything is sent.
        const int64_t sale = outcome == "negative" ? -4 : 5203;
        applied(s, lookup(Json::array({cand(sale, 9203, 3)})));
        // Raises the quantity from the default 1 to 2, so the check at the end can tell a form
        // that was kept from one that was set up again.
        s.st()->plus();
        const std::string path = "/sales/" + std::to_string(sale) + "/returns";
        if (outcome == "too many") stub->onJson("POST", path, {{"error", "too_many"}, {"message", "Ko'p"}}, 422);
        if (outcome == "refused") stub->onJson("POST", path, {{"error", "closed"}, {"message", "Smena yopiq"}}, 409);
        stub->clearRequests();
        support::await(s.st()->submit());
        QCOMPARE(int(stub->requestsTo("POST", path).size()), outcome == "negative" ? 0 : 1);
        // An answer that refuses the return must not end up in the offline queue, and neither must
        // the return of an offline sale.
        QVERIFY(Outbox::ops().empty());
        const QString last = s.notices().last();
        // "too_many" has a text of its own and drops the service's message, so the subtitle is
        // empty. Other refusals pass the message on under a general title.
        if (outcome == "too many") QCOMPARE(last, "bad|" + i18n::t("returnTooMany") + "|");
        if (outcome == "refused") QCOMPARE(last.section('|', 1), i18n::t("returnNotSaved") + "|Smena yopiq");
        if (outcome == "negative") QCOMPARE(last.section('|', 1), i18n::t("returnNotSaved") + "|" + offline::needInternetText());
        // The form stays for another try.
        QCOMPARE(s.st()->doneCount(), 0);
        QVERIFY(s.st()->data());
        QCOMPARE(s.st()->qty(), 2.0);
        QVERIFY(!s.st()->saving());
    }

    // Starts again with the demo shop signed in, in place of the plain service from init(). The
    // look-up needs a running service, so the stub is stopped only between the answer and the
    // submit.
    void queuedOffline() {
        stub.reset();
        QVERIFY(startService(support::StubShop::Demo));
        QVERIFY(signInDemoShop());
        Screen s;
        applied(s, lookup(Json::array({cand(5203, 9203, 3, "mixed", "cash,debt")})));
        stub->stop();
        support::await(s.st()->submit());
        QCOMPARE(int(Outbox::ops().size()), 1);
        // The queued operation carries the same path and body that would have been sent online. To
        // the desk it counts as done: the counter rises, the form is cleared and the usual toast
        // appears.
        const Json op = Outbox::ops().front();
        QCOMPARE(QString::fromStdString(op.value("path", std::string())), QStringLiteral("/sales/5203/returns"));
        QCOMPARE(QString::fromStdString(op["body"].dump()),
                 QStringLiteral(R"({"items":[{"sale_item_id":9203,"qty":1.0}],"reason":"Buzuq","refund_type":"debt"})"));
        QCOMPARE(s.st()->doneCount(), 1);
        QVERIFY(!s.st()->data());
        QCOMPARE(s.toasts->shown.last().title, i18n::t("returnDone"));
    }

    // ---- codes ------------------------------------------------------------------------------------

    void secondCodeWhileLooking() {
        Screen s;
        // The route holds its answer back until the flag is set, which keeps the look-up open
        // while further codes come in.
        auto release = support::holdRoute(*stub, "GET", "/returns/lookup", lookup(Json::array({cand(1, 11, 2)})));
        s.scan("111");
        QVERIFY(s.st()->looking());
        QVERIFY(named<PosButton>(s.view, "posReturnScan")->spinner());
        // Codes that arrive during a look-up are dropped, not kept for later. The short wait after
        // the answer gives a kept one time to show itself as a second request.
        s.scan("222");
        s.scan("");
        *release = true;
        QVERIFY(support::spinUntil([&] { return s.idle() && s.st()->data(); }, 3000));
        support::spinFor(50);
        const auto asked = stub->requestsTo("GET", "/returns/lookup");
        QCOMPARE(int(asked.size()), 1);
        QCOMPARE(QString::fromStdString(asked[0].target), QStringLiteral("/returns/lookup?code=111"));
        // Free again: the same code is looked up once more.
        s.scan("111");
        QVERIFY(support::spinUntil([&] { return stub->requestsTo("GET", "/returns/lookup").size() == 2 && s.idle(); }, 3000));
    }

    void lookupFailures() {
        Screen s;
        // A good answer comes first, so that there is something on view for each failure below to
        // leave alone.
        applied(s, lookup(Json::array({cand(1, 11, 2)})));
        const int before = beeps;
        stub->onJson("GET", "/returns/lookup", {{"product", nullptr}, {"candidates", Json::array()}});
        s.scan("999");
        QVERIFY(support::spinUntil([&] { return s.idle() && !s.toasts->shown.isEmpty(); }, 3000));
        QCOMPARE(s.notices().last(), "bad|" + i18n::t("returnNoProduct") + "|999");
        QCOMPARE(beeps, before + 1);
        // What was shown stays.
        QCOMPARE(s.st()->cand()->saleId(), int64_t(1));
        stub->onJson("GET", "/returns/lookup", {{"error", "server"}, {"message", "Xatolik"}}, 500);
        s.scan("998");
        // The waits count toasts because data() has been set since the first answer and would not
        // show that the failure was handled.
        QVERIFY(support::spinUntil([&] { return s.idle() && s.toasts->shown.size() == 2; }, 3000));
        QCOMPARE(s.notices().last().section('|', 1, 1), i18n::t("error"));
        QCOMPARE(s.st()->cand()->saleId(), int64_t(1));
        // A malformed answer is no product.
        stub->onJson("GET", "/returns/lookup", Json::array({1, 2}));
        s.scan("997");
        QVERIFY(support::spinUntil([&] { return s.idle() && s.toasts->shown.size() == 3; }, 3000));
        QCOMPARE(s.st()->cand()->saleId(), int64_t(1));
    }

    // A code answered while a return is being saved keeps its answer on view.
    void scanDuringASaveStays() {
        Screen s;
        applied(s, lookup(Json::array({cand(5203, 9203, 3)})));
        auto release = support::holdRoute(*stub, "POST", "/sales/5203/returns", {{"total", 12000}});
        named<PosButton>(s.view, "posReturnSubmit")->tapper()->tap();
        // Waits until the save has reached the service, so that the scan truly falls between its
        // request and its answer.
        QVERIFY(support::spinUntil([&] { return stub->requestsTo("POST", "/sales/5203/returns").size() == 1; }, 3000));
        Json other = lookup(Json::array({cand(5207, 9207, 1, "card")}));
        other["product"]["name"] = "Tuxum (10 dona)";
        stub->onJson("GET", "/returns/lookup", other);
        s.scan("4780040000019");
        // idle() cannot be used here, as the save is still held and saving() stays true. The
        // change of sale from 5203 to 5207 shows that the new answer is in.
        QVERIFY(support::spinUntil([&] { return !s.st()->looking() && s.st()->cand()->saleId() == 5207; }, 3000));
        *release = true;
        QVERIFY(support::spinUntil([&] { return s.idle(); }, 3000));
        // The finished save is still counted, with its 12000, but it must not clear the form as it
        // usually does: what is on view now belongs to the later scan.
        QCOMPARE(s.st()->doneCount(), 1);
        QCOMPARE(s.st()->doneSum(), 12000.0);
        QVERIFY(s.st()->data());
        QCOMPARE(s.st()->product()->name(), QStringLiteral("Tuxum (10 dona)"));
        QCOMPARE(text(s.view, "posReturnName"), QStringLiteral("Tuxum (10 dona)"));
    }

    void lateAnswersAfterTheScreenWent() {
        auto s = std::make_unique<Screen>();
        auto release = support::holdRoute(*stub, "GET", "/returns/lookup", {{"error", "server"}, {"message", "Xatolik"}});
        s->scan("111");
        // The request has to be on its way before the view is deleted, or there would be no late
        // answer to test.
        QVERIFY(support::spinUntil([&] { return stub->requestsTo("GET", "/returns/lookup").size() == 1; }, 3000));
        support::ToastLog after(&s->w.root);
        // Only the view goes; the window and the notifier live on. The held answer then arrives
        // for a view that no longer exists, and must touch nothing of it.
        delete s->view;
        *release = true;
        support::spinFor(300);
        // The notifier outlives the view, so a new code must find no listener left. A count still
        // at 1 shows that no second look-up was started.
        s->codes.set(QStringLiteral("222"));
        support::spinFor(50);
        QCOMPARE(int(stub->requestsTo("GET", "/returns/lookup").size()), 1);
    }

    // The other sales' rows keep their whole texts on a narrow desk: they wrap
    // and each row grows to hold them, none cut and none spilling over its box.
    void saleRowsAreWhole_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("width");
        // The width given is that of the mounted view, 70 less than the one in the row's name.
        // Russian and Uzbek are both tried at the narrow size because their texts differ in
        // length.
        QTest::newRow("ru at 900") << "ru" << 830;
        QTest::newRow("uz at 900") << "uz" << 830;
        QTest::newRow("ru at 1280") << "ru" << 1210;
    }
    void saleRowsAreWhole() {
        QFETCH(QString, lang);
        QFETCH(int, width);
        I18n::setLang(lang);
        // Noon UTC is 17:00 in Tashkent, which makes the default sale time one of today and the
        // third candidate's one of yesterday, so both wordings are measured.
        clock_::setManual(QDateTime(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch());
        Json list = Json::array({cand(5261, 9261, 2), cand(5262, 9262, 1, "card", nullptr, 12000, "Malika Karimova"),
                                 cand(5263, 9263, 3, "mixed", "cash,card", 12000, "Nodira opa", "2026-12-14T17:05:00+05:00")});
        Screen s(width);
        applied(s, lookup(list));
        for (int i = 0; i < 3; ++i) {
            auto* row = named<PosRadioRow>(s.view, QStringLiteral("posReturnCandidate-%1").arg(i));
            QVERIFY(row);
            const QList<PosLabel*> labels = row->findChildren<PosLabel*>();
            QCOMPARE(labels.size(), 2);
            // The rows settle on their heights once laid out: wait for the whole texts.
            QVERIFY(support::spinUntil([&] {
                // A label passes once it has a width, its shown lines joined by spaces equal its
                // full text, so nothing was cut, and it is at least as high as that text needs at
                // that width. Before layout the width can be 0, and the other two checks would
                // mean nothing.
                for (PosLabel* l : labels)
                    if (l->width() <= 0 || l->shownLines().join(QLatin1Char(' ')) != l->text() ||
                        l->height() < l->heightForWidth(l->width()))
                        return false;
                return true;
            }, 3000));
            for (PosLabel* l : labels) {
                QCOMPARE(l->shownLines().join(QLatin1Char(' ')), l->text());
                QVERIFY2(l->height() >= l->heightForWidth(l->width()), qPrintable(l->text()));
                // The label's rectangle is mapped into the coordinates of the row's box first,
                // since its own position is relative to its parent.
                QVERIFY2(row->box()->rect().contains(QRect(l->mapTo(row->box(), QPoint(0, 0)), l->size())), qPrintable(l->text()));
            }
        }
    }

    void candidatesCard() {
        Json list = Json::array();
        // Odd sales were paid by card, even ones by cash and debt, so moving between neighbours
        // has to change the refund and the ways offered.
        for (int i = 0; i < 7; ++i) list.push_back(cand(5300 + i, 9300 + i, 2, i % 2 ? "card" : "mixed", i % 2 ? Json() : Json("cash,debt")));
        list[0]["customer_name"] = "Rustam aka";
        clock_::setManual(QDateTime(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch());
        Screen s;
        applied(s, lookup(list));
        auto* first = named<PosRadioRow>(s.view, "posReturnCandidate-0");
        QVERIFY(first->selected());
        QVERIFY(first->glow());
        QCOMPARE(text(s.view, "posReturnSaleWhen"), QStringLiteral("Bugun, 10:05 · Rustam aka"));
        // The glow is allowed on the first five only.
        named<PosRadioRow>(s.view, "posReturnCandidate-5")->tapper()->tap();
        auto* last = named<PosRadioRow>(s.view, "posReturnCandidate-5");
        QVERIFY(last->selected());
        QVERIFY(!last->glow());
        QCOMPARE(s.st()->refund(), QStringLiteral("card"));
        QVERIFY(!named(s.view, "posReturnRefund-debt"));
        named<PosRadioRow>(s.view, "posReturnCandidate-4")->tapper()->tap();
        QVERIFY(named<PosRadioRow>(s.view, "posReturnCandidate-4")->glow());
        QVERIFY(named(s.view, "posReturnRefund-debt"));
        QCOMPARE(s.st()->refund(), QStringLiteral("debt"));
    }
};

// Makes the main function that runs every private slot as a test. Because the Q_OBJECT class sits
// in a .cpp file, the generated moc file has to be included after it, or the build lacks its
// meta-object code.
QTEST_MAIN(TstPosReturn)
#include "tst_pos_return.moc"

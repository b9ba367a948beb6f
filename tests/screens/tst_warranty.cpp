// The warranty check: the digits rule and the enabled check, the field kept
// through typing and through keys the scanner gives back, the recent list, the
// status, box, ring, cells and timeline rules, the look-up's outcomes, a
// recent tap, the recent list's owner, and the road from the phone shop's
// menu to the sale card.
#include "core/api.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/session.h"
#include "screens/shell_screens.h"
#include "screens/warranty/warranty_screen.h"
#include "screens/warranty/warranty_state.h"
#include "shell/app_shell.h"
#include "shell/menu_screen.h"
#include "shell/nav.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/navigator.h"
#include "ui/scanner/scan_listener.h"
#include "ui/toast.h"

#include "support/held_route.h"
#include "support/notice_window.h"
#include "support/service_fixture.h"
#include "support/shell_window.h"
#include "support/wait.h"
#include "support/wedge.h"
#include "support/window_input.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QtTest>

namespace {

ImeiInfo device(const char* imei, Json sold = nullptr, Json warranty = nullptr) {
    Json product = {{"name", "Redmi Note 12"}};
    if (imei) product["imei"] = imei;
    return ImeiInfo(JsonView(Json{{"product", product}, {"sold", std::move(sold)}, {"warranty", std::move(warranty)}}));
}

Json soldAt(Json saleId, bool returned = false) {
    return {{"sale_id", std::move(saleId)}, {"sold_at", "2026-06-20T11:35:00+05:00"}, {"total", 3250000},
            {"customer_name", "Dilshod Qodirov"}, {"customer_phone", "+998935554433"}, {"returned", returned},
            {"employee_name", "Sardor"}};
}

Json warranty(bool active, int daysLeft, Json days = 365) {
    Json w = {{"active", active}, {"days_left", daysLeft}, {"until", "2027-06-20"}};
    if (!days.is_null()) w["days"] = std::move(days);
    return w;
}

Json answerFor(const char* imei, Json sold = nullptr, Json w = nullptr) {
    return {{"product", {{"name", "Redmi Note 12 Pro"}, {"imei", imei}}}, {"sold", std::move(sold)}, {"warranty", std::move(w)}};
}

template <class W>
W* shownChild(QWidget* root, const QString& name) {
    for (W* w : root->findChildren<W*>(name))
        if (w->isVisible()) return w;
    return nullptr;
}

QStringList imeiPaths(const support::StubService& stub) {
    QStringList paths;
    for (const auto& r : stub.requests())
        if (r.path.rfind("/imei/", 0) == 0) paths << QString::fromStdString(r.path);
    return paths;
}

} // namespace

class TstWarranty : public QObject, public support::ServiceFixture {
    Q_OBJECT

    QList<Haptic> haptics_;
    // The scanner tells typing from a burst by the project clock.
    std::unique_ptr<support::ManualClock> manualClock_;

    // A new home resets every hook, so the haptic one is set after it.
    bool start(support::StubShop shop = support::StubShop::Blank) {
        if (!startHomeAndService(shop)) return false;
        Toast::haptic = [this](Haptic h) { haptics_ << h; };
        return true;
    }

    // The screen alone in a window, its field focused as on opening.
    WarrantyScreen* mounted(support::NoticeWindow& w, int width) {
        auto* screen = new WarrantyScreen;
        w.mount(screen, width, 800);
        w.root.activateWindow();
        if (!QTest::qWaitForWindowActive(&w.root)) return nullptr;
        if (!support::spinUntil([&] { return screen->field()->hasFocus(); })) return nullptr;
        return screen;
    }

    // Types the text into the field as a person does, then presses the check button.
    bool typeAndCheck(WarrantyScreen* screen, const QString& text) {
        screen->field()->selectAll();
        support::handType(screen->field(), text);
        // The button takes its action once the typing's refresh has run.
        DsButton* check = nullptr;
        if (!support::spinUntil([&] { return (check = shownChild<DsButton>(screen, "warrantyCheck")) && check->tapEnabled(); }))
            return false;
        check->tap();
        return true;
    }

private slots:
    void init() {
        support::resetAll();
        haptics_.clear();
        manualClock_ = std::make_unique<support::ManualClock>(1'765'951'200'000LL);  // 17.12.2025 11:00 in Tashkent
    }
    void cleanup() {
        Toast::haptic = nullptr;
        stopService(50);
        manualClock_.reset();
    }

    void digitsAndEnabling_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("digits");
        QTest::addColumn<bool>("enabled");
        for (int width : {390, 1280}) {
            const QByteArray at = " at " + QByteArray::number(width);
            QTest::newRow("spaces and dashes" + at) << width << "35 824-005 111111-0" << "358240051111110" << true;
            QTest::newRow("five digits" + at) << width << "12-345" << "12345" << false;
            QTest::newRow("six digits" + at) << width << "123456" << "123456" << true;
            QTest::newRow("letters only" + at) << width << "IMEI" << "" << false;
        }
    }
    void digitsAndEnabling() {
        QFETCH(int, width);
        QFETCH(QString, typed);
        QFETCH(QString, digits);
        QFETCH(bool, enabled);
        QVERIFY(start());
        stub->onJson("GET", "^/imei/.*$", answerFor("x"));
        support::NoticeWindow w;
        WarrantyScreen* screen = mounted(w, width);
        QVERIFY(screen);
        QCOMPARE(screen->desk(), width >= 1000);
        QPointer<QLineEdit> field = screen->field();
        // At a person's pace: a burst would be taken for the wedge scanner.
        support::handType(QApplication::focusWidget(), typed);
        // The field typed in is the one still there, focused, with all it was given.
        QCOMPARE(screen->field(), field.data());
        QVERIFY(field->hasFocus());
        QCOMPARE(field->text(), typed);
        QCOMPARE(screen->state()->_digits(), digits);
        support::spinFor(10);
        auto* check = shownChild<DsButton>(screen, "warrantyCheck");
        QCOMPARE(check->tapEnabled(), enabled);
        QCOMPARE(shownChild<QWidget>(screen, "warrantyClear") != nullptr, !typed.isEmpty());
        QVERIFY(stub->requests().empty());
        QTest::keyClick(field, Qt::Key_Return);
        // The check starts on the key or not at all; its request is awaited, not timed.
        QCOMPARE(screen->state()->_looking, enabled);
        if (enabled) QVERIFY(support::spinUntil([&] { return !imeiPaths(*stub).isEmpty(); }));
        QCOMPARE(imeiPaths(*stub), enabled ? QStringList{"/imei/" + digits} : QStringList{});
    }

    // A run of keys fast enough to look like the scanner is held back, and
    // given back to the field when its window hides or goes: the field takes
    // them and nothing is built in a window on its way out.
    void keysGivenBackAsTheWindowGoes_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("destroy");
        QTest::newRow("phone, hidden") << 390 << false;
        QTest::newRow("desk, hidden") << 1280 << false;
        QTest::newRow("phone, closed") << 390 << true;
        QTest::newRow("desk, closed") << 1280 << true;
    }
    void keysGivenBackAsTheWindowGoes() {
        QFETCH(int, width);
        QFETCH(bool, destroy);
        QVERIFY(start());
        auto* w = new support::NoticeWindow;
        WarrantyScreen* screen = mounted(*w, width);
        QVERIFY(screen);
        QPointer<QLineEdit> field = screen->field();
        for (QChar c : QString("35824005")) {
            clock_::advance(10);
            support::sendKey(Qt::Key_0 + c.digitValue(), QString(c));
        }
        // The first keys reach the field; the rest are held while the run may be a scan.
        QCOMPARE(field->text(), QString("35"));
        if (destroy) {
            delete w;
            QVERIFY(!field);
        } else {
            w->root.hide();
            // On the next turn of the loop, not inside the hide.
            QVERIFY(support::spinUntil([&] { return field->text() == QString("35824005"); }, 2000));
            QCOMPARE(screen->state()->_text, QString("35824005"));
            QCOMPARE(screen->field(), field.data());
            w->root.show();
            support::spinFor(20);
            QVERIFY(shownChild<QWidget>(screen, "warrantyClear"));
            delete w;
        }
        support::spinFor(20);
    }

    void remember_data() {
        QTest::addColumn<QStringList>("checked");
        QTest::addColumn<QStringList>("list");
        QTest::newRow("one") << QStringList{"1"} << QStringList{"1"};
        QTest::newRow("newest first") << QStringList{"1", "2", "3"} << QStringList{"3", "2", "1"};
        QTest::newRow("same twice moves to the front") << QStringList{"1", "2", "1"} << QStringList{"1", "2"};
        QTest::newRow("six kept") << QStringList{"1", "2", "3", "4", "5", "6"} << QStringList{"6", "5", "4", "3", "2", "1"};
        QTest::newRow("seventh drops the oldest")
            << QStringList{"1", "2", "3", "4", "5", "6", "7"} << QStringList{"7", "6", "5", "4", "3", "2"};
        QTest::newRow("no imei shares one place") << QStringList{"", "2", ""} << QStringList{"", "2"};
    }
    void remember() {
        QFETCH(QStringList, checked);
        QFETCH(QStringList, list);
        for (const QString& imei : checked) {
            const QByteArray b = imei.toUtf8();
            WarrantyState::_remember(device(imei.isEmpty() ? nullptr : b.constData()));
        }
        QStringList keys;
        for (const ImeiInfo& i : WarrantyState::_recent()) keys << warranty_rules::keyOf(i);
        QCOMPARE(keys, list);
    }

    void statusAndBox_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("boxTone");
        QTest::addColumn<QString>("boxTitle");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("in stock") << "stock" << "accent" << "Omborda" << "neutral" << "warrantyNone" << "";
        QTest::newRow("no warranty") << "none" << "warn" << "Kafolatsiz" << "neutral" << "warrantyNone" << "";
        QTest::newRow("active") << "active" << "ok" << "Amal qiladi" << "ok" << "warrantyActive" << "20.06.2027 · 185 LEFT";
        QTest::newRow("expired") << "expired" << "bad" << "Tugagan" << "bad" << "warrantyExpired" << "20.06.2027 · 12 AGO";
        QTest::newRow("warranty not an object") << "odd" << "warn" << "Kafolatsiz" << "neutral" << "warrantyNone" << "";
    }
    void statusAndBox() {
        QFETCH(QString, kind);
        QFETCH(QString, status);
        QFETCH(QString, label);
        QFETCH(QString, boxTone);
        QFETCH(QString, boxTitle);
        QFETCH(QString, subtitle);
        const ImeiInfo info = kind == "stock"    ? device("1")
                              : kind == "none"   ? device("1", soldAt(5221))
                              : kind == "active" ? device("1", soldAt(5221), warranty(true, 185))
                              : kind == "odd"    ? device("1", soldAt(5221), "365 kun")
                                                 : device("1", soldAt(5221), warranty(false, -12));
        QCOMPARE(WarrantyState::_statusOf(info).first, status);
        QCOMPARE(WarrantyState::_statusOf(info).second, label);
        const warranty_rules::Box b = warranty_rules::box(info);
        QCOMPARE(b.tone, boxTone);
        QCOMPARE(b.icon, kind == "active" ? QString("check") : QString("warning"));
        QCOMPARE(b.title, i18n::t(boxTitle));
        QCOMPARE(b.subtitle, QString(subtitle).replace("LEFT", i18n::t("warrantyDaysLeft")).replace("AGO", i18n::t("warrantyDaysAgo")));
    }

    void ring_data() {
        QTest::addColumn<bool>("active");
        QTest::addColumn<int>("daysLeft");
        QTest::addColumn<QVariant>("days");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QString>("figure");
        QTest::newRow("half") << true << 180 << QVariant(360) << 0.5 << "180";
        QTest::newRow("days absent") << true << 73 << QVariant() << 0.2 << "73";
        QTest::newRow("days zero") << true << 73 << QVariant(0) << 0.2 << "73";
        QTest::newRow("days negative") << true << 73 << QVariant(-5) << 0.2 << "73";
        QTest::newRow("more left than the length") << true << 400 << QVariant(365) << 1.0 << "400";
        QTest::newRow("active with days left below 0") << true << -3 << QVariant(365) << 0.0 << "3";
        QTest::newRow("expired") << false << -12 << QVariant(365) << 0.0 << "12";
    }
    void ring() {
        QFETCH(bool, active);
        QFETCH(int, daysLeft);
        QFETCH(QVariant, days);
        QFETCH(double, fraction);
        QFETCH(QString, figure);
        const ImeiInfo info = device("1", soldAt(1), warranty(active, daysLeft, days.isValid() ? Json(days.toInt()) : Json()));
        QCOMPARE(warranty_rules::ringFraction(info), fraction);
        QCOMPARE(warranty_rules::centreFigure(info), figure);
        QCOMPARE(warranty_rules::centreWord(info), active ? QString("kun qoldi") : QString("kun"));
        QCOMPARE(warranty_rules::heroTone(info), active ? QString("ok") : QString("bad"));
        const ImeiInfo none = device("1", soldAt(1));
        QCOMPARE(warranty_rules::ringFraction(none), 0.0);
        QCOMPARE(warranty_rules::centreFigure(none), QString("—"));
        QCOMPARE(warranty_rules::centreWord(none), QString("kun"));
        QCOMPARE(warranty_rules::heroTone(none), QString("warn"));
    }

    void cellsAndTimeline_data() {
        QTest::addColumn<bool>("withId");
        QTest::newRow("with a sale id") << true;
        QTest::newRow("without") << false;
    }
    void cellsAndTimeline() {
        QFETCH(bool, withId);
        clock_::setManual(1'781'900'000'000LL);  // 2026-06-19 20:13 UTC, 20.06 in Tashkent
        const ImeiInfo info = device("1", soldAt(withId ? Json(5221) : Json(nullptr), true), warranty(true, 185));
        QStringList values;
        for (const auto& c : warranty_rules::cells(info)) values << c.value;
        QCOMPARE(values, (QStringList{"20.06.2026", "Dilshod Qodirov", "20.06.2027", withId ? "#5221" : "—", i18n::fmt(3250000),
                                      "Sardor"}));
        const auto steps = warranty_rules::timeline(info, clock_::now());
        QCOMPARE(steps.size(), 3);
        QCOMPARE(steps[0].title, withId ? QString("Sotildi · chek #5221") : QString("Sotildi"));
        QCOMPARE(steps[0].date, QString("20.06.2026"));
        QCOMPARE(steps[1].title, i18n::t("warrantyReturned"));
        QCOMPARE(steps[1].date, QString());
        QCOMPARE(steps[2].title, QString("Kafolat tekshirildi"));
        QCOMPARE(steps[2].date, QString("20.06.2026"));
        QCOMPARE(warranty_rules::saleId(info).has_value(), withId);
        // A seller's own name wins over the employee's.
        Json sold = soldAt(5221);
        sold["seller_name"] = "Aziza";
        QCOMPARE(warranty_rules::cells(device("1", sold)).at(5).value, QString("Aziza"));
        // Not sold: every cell a dash, the history only the check.
        for (const auto& c : warranty_rules::cells(device("1"))) QCOMPARE(c.value, QString("—"));
        QCOMPARE(warranty_rules::timeline(device("1"), clock_::now()).size(), 1);
    }

    // The desk shows the hero's pieces as the rules give them: the open button
    // and the check number only with a sale id.
    void heroWithAndWithoutSaleId_data() { cellsAndTimeline_data(); }
    void heroWithAndWithoutSaleId() {
        QFETCH(bool, withId);
        QVERIFY(start());
        support::NoticeWindow w;
        WarrantyScreen* screen = mounted(w, 1280);
        QVERIFY(screen);
        stub->onJson("GET", "/imei/358240051111110",
                     answerFor("358240051111110", soldAt(withId ? Json(5221) : Json(nullptr)), warranty(true, 185)));
        QVERIFY(typeAndCheck(screen, "358240051111110"));
        QVERIFY(support::spinUntil([&] { return shownChild<QWidget>(screen, "warrantyHero"); }));
        QCOMPARE(shownChild<QWidget>(screen, "warrantyOpenSale") != nullptr, withId);
        QCOMPARE(shownChild<QWidget>(screen, "warrantyCell-3")->findChild<DsElidedText*>("value")->text(),
                 withId ? QString("#5221") : QString("—"));
        // The phone's sold row opens the card only with a sale id.
        w.root.resize(390, 800);
        QVERIFY(support::spinUntil([&] { return !screen->desk() && shownChild<DsListRow>(screen, "warrantySoldRow"); }));
        QCOMPARE(shownChild<DsListRow>(screen, "warrantySoldRow")->tapEnabled(), withId);
        QVERIFY(shownChild<QWidget>(screen, "warrantyReturnedRow") == nullptr);
        QCOMPARE(screen->field()->text(), QString("358240051111110"));
    }

    void lookups() {
        QVERIFY(start());
        support::NoticeWindow w;
        WarrantyScreen* screen = mounted(w, 1280);
        QVERIFY(screen);
        WarrantyState* st = screen->state();
        QPointer<QLineEdit> field = screen->field();
        stub->onJson("GET", "/imei/358240051111110", answerFor("358240051111110", soldAt(5221), warranty(true, 185)));
        QVERIFY(typeAndCheck(screen, "35824/0051111110"));
        QVERIFY(support::spinUntil([&] { return st->_shown.has_value() && !st->_looking; }));
        QCOMPARE(imeiPaths(*stub), QStringList{"/imei/358240051111110"});
        QCOMPARE(haptics_, QList<Haptic>{Haptic::LightImpact});
        QVERIFY(shownChild<QWidget>(screen, "warrantyOpenSale"));
        QVERIFY(shownChild<DsCard>(screen, "warrantyRecent-0")->property("highlighted").toBool());

        // A 404 clears what was shown and leaves the recent list as it was.
        stub->onJson("GET", "/imei/111111", {{"error", "not_found"}}, 404);
        QVERIFY(typeAndCheck(screen, "111111"));
        QVERIFY(support::spinUntil([&] { return st->_notFound && !st->_looking; }));
        QVERIFY(!st->_shown);
        QCOMPARE(haptics_.back(), Haptic::HeavyImpact);
        QCOMPARE(WarrantyState::_recent().size(), 1);
        QVERIFY(shownChild<QWidget>(screen, "warrantyNotFound"));
        QVERIFY(!shownChild<QWidget>(screen, "warrantyHero"));
        QVERIFY(!shownChild<DsCard>(screen, "warrantyRecent-0")->property("highlighted").toBool());

        // An answer that is no object reads as an empty device.
        stub->onJson("GET", "/imei/222222", Json::array({1, 2}));
        QVERIFY(typeAndCheck(screen, "222222"));
        QVERIFY(support::spinUntil([&] { return st->_shown.has_value() && !st->_looking; }));
        QVERIFY(!st->_notFound);
        QCOMPARE(st->_shown->product().name(), QString());
        QVERIFY(!st->_shown->sold());
        QVERIFY(shownChild<QWidget>(screen, "warrantyHero"));
        QCOMPARE(WarrantyState::_recent().size(), 2);

        // A server failure: the notice, nothing shown.
        stub->onJson("GET", "/imei/333333", {{"error", "boom"}, {"message", "Xizmatda nosozlik"}}, 500);
        QVERIFY(typeAndCheck(screen, "333333"));
        QVERIFY(support::spinUntil([&] { return !st->_looking; }));
        QVERIFY(!st->_shown && !st->_notFound);
        QCOMPARE(w.toastTitle(), i18n::t("error"));
        QCOMPARE(w.toastText(), QString("Xizmatda nosozlik"));
        QVERIFY(shownChild<QWidget>(screen, "warrantyIdle"));

        // A recent entry's tap shows it with no request.
        stub->clearRequests();
        shownChild<DsCard>(screen, "warrantyRecent-1")->tap();
        QCOMPARE(st->_text, QString("358240051111110"));
        QCOMPARE(field->text(), QString("358240051111110"));
        QCOMPARE(field->cursorPosition(), 15);
        QCOMPARE(st->_shown->product().name(), QString("Redmi Note 12 Pro"));
        QVERIFY(shownChild<DsCard>(screen, "warrantyRecent-1")->property("highlighted").toBool());
        QVERIFY(stub->requests().empty());
        support::spinFor(20);  // the tapped entry's panel goes on the next turn, harmlessly

        // The clear button, clicked: the field empty, the result gone, no request.
        auto* clear = shownChild<DsTappable>(screen, "warrantyClear");
        QVERIFY(clear);
        QTest::mouseClick(clear, Qt::LeftButton, {}, clear->rect().center());
        QCOMPARE(field->text(), QString());
        QVERIFY(!st->_shown && !st->_notFound);
        QVERIFY(!shownChild<QWidget>(screen, "warrantyClear"));
        QVERIFY(stub->requests().empty());

        // A scanned code with dots and slashes never leaves the path segment.
        st->_useCode("../12345678");
        QCOMPARE(field->text(), QString("../12345678"));
        QVERIFY(support::spinUntil([&] { return !st->_looking; }));
        QCOMPARE(imeiPaths(*stub), QStringList{"/imei/12345678"});
        // The field was never replaced.
        QCOMPARE(screen->field(), field.data());
    }

    // While a check runs a second code only replaces the field's text.
    void codeDuringALookup() {
        QVERIFY(start());
        auto release = support::holdRoute(*stub, "GET", "/imei/358240051111110", answerFor("358240051111110"));
        support::NoticeWindow w;
        WarrantyScreen* screen = mounted(w, 1280);
        QVERIFY(screen);
        WarrantyState* st = screen->state();
        st->_useCode("358240051111110");
        QVERIFY(st->_looking);
        auto* check = shownChild<DsButton>(screen, "warrantyCheck");
        QVERIFY(shownChild<QWidget>(check, "warrantySpinner"));
        QVERIFY(!check->tapEnabled());
        st->_useCode("352099001761481");
        QCOMPARE(screen->field()->text(), QString("352099001761481"));
        *release = true;
        QVERIFY(support::spinUntil([&] { return !st->_looking; }, 3000));
        QCOMPARE(imeiPaths(*stub), QStringList{"/imei/358240051111110"});
        // The button as shown now: a late resize may have built the frame again.
        check = shownChild<DsButton>(screen, "warrantyCheck");
        QVERIFY(check);
        QVERIFY(check->tapEnabled());
        QVERIFY(!shownChild<QWidget>(check, "warrantySpinner"));
    }

    void answerAfterTheClose() {
        QVERIFY(start());
        auto release = support::holdRoute(*stub, "GET", "/imei/358240051111110", answerFor("358240051111110"));
        {
            support::NoticeWindow w;
            WarrantyScreen* screen = mounted(w, 390);
            QVERIFY(screen);
            screen->state()->_useCode("358240051111110");
            QVERIFY(screen->state()->_looking);
            // Closed only once the request is at the service: the answer is truly late.
            QVERIFY(support::spinUntil([&] { return !imeiPaths(*stub).isEmpty(); }));
        }
        *release = true;
        support::spinFor(300);
        QCOMPARE(imeiPaths(*stub), QStringList{"/imei/358240051111110"});
        QVERIFY(WarrantyState::_recent().isEmpty());
        QVERIFY(haptics_.isEmpty());
        // Reopened in the same run: the earlier checks are there, the field and the result empty.
        WarrantyState::_remember(device("352099001761481", soldAt(5220)));
        support::NoticeWindow w;
        WarrantyScreen* screen = mounted(w, 1280);
        QVERIFY(screen);
        QCOMPARE(screen->field()->text(), QString());
        QVERIFY(!screen->state()->_shown);
        QVERIFY(shownChild<DsCard>(screen, "warrantyRecent-0"));
        QVERIFY(shownChild<QWidget>(screen, "warrantyIdle"));
    }

    // Another account or branch does not see this one's checks.
    void recentFollowsTheSession_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("sign-out") << "logout";
        QTest::newRow("another shop") << "shop";
        QTest::newRow("another account") << "token";
    }
    void recentFollowsTheSession() {
        QFETCH(QString, change);
        QVERIFY(start(support::StubShop::Demo));
        QVERIFY(signInDemoShop());
        WarrantyState::_remember(device("358240051111110", soldAt(5221)));
        support::NoticeWindow w;
        WarrantyScreen* screen = mounted(w, 1280);
        QVERIFY(screen);
        QVERIFY(shownChild<DsCard>(screen, "warrantyRecent-0"));
        // The same shop read again keeps the list.
        const Json same = Session::shop()->map();
        Session::updateShop(same);
        QCOMPARE(WarrantyState::_recent().size(), 1);
        if (change == "logout") {
            Session::logout();
        } else if (change == "shop") {
            Json other = Session::shop()->map();
            other["id"] = 5;
            other["name"] = "Baraka mobil";
            Session::updateShop(other);
        } else {
            support::await(Session::loginSuccess(QStringLiteral("another-token"), Session::shop()->map()));
        }
        QVERIFY(WarrantyState::_recent().isEmpty());
        screen->rebuild();
        QVERIFY(!shownChild<DsCard>(screen, "warrantyRecent-0"));
    }

    void fromThePhoneShopMenu_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("phone") << 390;
        QTest::newRow("desk") << 1280;
    }
    void fromThePhoneShopMenu() {
        QFETCH(int, width);
        QVERIFY(start(support::StubShop::Demo));
        Session::init();
        const QString phone = QStringLiteral("+998951002030");
        const Json answer = support::await(Api::verify(phone, QStringLiteral("482913")));
        support::await(Session::loginSuccess(QString::fromStdString(answer.value("token", std::string())), answer["shop"]));
        QCOMPARE(Session::shop()->s("shop_type"), QString("telefon"));
        support::spinFor(100);
        shell_screens::install();
        support::ShellWindow w(width);
        Messenger messenger(&w.root);
        toast::messengerKey().attach(&messenger);
        // The shell builds its chrome again as the first answers arrive: it is
        // used once the service has been quiet for a moment.
        support::spinUntilSteady([&] { return stub->requests().size(); });
        if (width < 1000) {
            Shell::goTab(AppTab::Menu);
            MenuScreen* menu = nullptr;
            QVERIFY(support::spinUntil([&] { return (menu = qobject_cast<MenuScreen*>(w.shell->tabBody())) != nullptr; }));
            // The menu is built again once its counts and support contacts arrive.
            QVERIFY(support::spinUntil([&] {
                menu = qobject_cast<MenuScreen*>(w.shell->tabBody());
                return menu && !menu->support().empty();
            }));
            support::spinFor(30);
            // The tab's body as it is now, not as it was before the wait.
            QVERIFY((menu = qobject_cast<MenuScreen*>(w.shell->tabBody())));
            DsTappable* group = shownChild<DsTappable>(menu, "menuGroup-sales");
            QVERIFY(group);
            QTest::mouseClick(group, Qt::LeftButton);
            QVERIFY(support::spinUntil([&] { return w.root.depth() == 2; }));
            DsListRow* entry = nullptr;
            QVERIFY(support::spinUntil([&] { return (entry = shownChild<DsListRow>(w.root.top()->widget(), "menuEntry-navWarranty")); }));
            QTest::mouseClick(entry, Qt::LeftButton);
        } else {
            // The rail's trade group, then its entry in the side panel.
            DsTappable* group = nullptr;
            QVERIFY(support::spinUntil([&] { return (group = shownChild<DsTappable>(w.shell, "rail-sideTrade")); }));
            support::spinFor(100);
            // Found again: a late answer may have built the rail anew meanwhile
            // (a held press puts the next rebuild off until the release).
            QVERIFY(support::spinUntil([&] { return (group = shownChild<DsTappable>(w.shell, "rail-sideTrade")); }));
            support::clickInWindow(group);
            DsTappable* entry = nullptr;
            QVERIFY(support::spinUntil([&] { return (entry = shownChild<DsTappable>(w.shell, "side-navWarranty")); }));
            support::clickInWindow(entry);
        }
        WarrantyScreen* s = nullptr;
        QVERIFY(support::spinUntil([&] { return (s = w.root.findChild<WarrantyScreen*>()) && s->isVisible(); }, 3000));
        w.root.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.root));
        QVERIFY(support::spinUntil([&] { return s->field()->hasFocus(); }));
        QPointer<QLineEdit> field = s->field();
        // Beside the rail and the side panel a 1280 window leaves the body under
        // 1000: the phone column; folding the panel gives the desk layout, with
        // the same field.
        QVERIFY(!s->desk());
        if (width >= 1000) {
            QWidget* collapse = nullptr;
            QVERIFY(support::spinUntil([&] { return (collapse = shownChild<QWidget>(w.shell, "sideCollapse")); }));
            support::spinFor(50);
            QVERIFY(support::spinUntil([&] { return (collapse = shownChild<QWidget>(w.shell, "sideCollapse")); }));
            support::clickInWindow(collapse);
            QVERIFY(support::spinUntil([&] { return s->desk(); }));
            QCOMPARE(s->field(), field.data());
            if (!field->hasFocus()) support::clickInWindow(field);
            QVERIFY(support::spinUntil([&] { return field->hasFocus(); }));
        }
        stub->clearRequests();

        // Typed by hand through the window: the end of a sticker's number, then Enter.
        support::handTypeInWindow(&w.root, "0017-61481");
        QCOMPARE(field->text(), QString("0017-61481"));
        QTest::keyClick(w.root.windowHandle(), Qt::Key_Return);
        QVERIFY(support::spinUntil([&] { return s->state()->_shown.has_value() && !s->state()->_looking; }, 3000));
        QCOMPARE(s->state()->_shown->product().name(), QString("Samsung Galaxy A54 8/256"));
        // Scanned: the code replaces the field's text and is checked at once.
        support::wedgeScan("358240051111110");
        QVERIFY(support::spinUntil([&] { return s->state()->_shown && warranty_rules::keyOf(*s->state()->_shown) == "358240051111110"; }, 3000));
        QCOMPARE(field->text(), QString("358240051111110"));
        // An IMEI the shop never had.
        support::wedgeScan("350000000000001");
        QVERIFY(support::spinUntil([&] { return s->state()->_notFound; }, 3000));
        QCOMPARE(imeiPaths(*stub), (QStringList{"/imei/001761481", "/imei/358240051111110", "/imei/350000000000001"}));
        QCOMPARE(WarrantyState::_recent().size(), 2);
        QCOMPARE(s->field(), field.data());

        // Back to the device under warranty from the recent list (desk) or by a scan (phone), then its sale.
        if (width >= 1000) {
            QVERIFY(shownChild<QWidget>(s, "warrantyNotFound"));
            auto* entry = shownChild<DsCard>(s, "warrantyRecent-0");
            QVERIFY(entry);
            QVERIFY(!entry->property("highlighted").toBool());
            support::clickInWindow(entry);
            QVERIFY(support::spinUntil([&] { return shownChild<QWidget>(s, "warrantyHero"); }));
            QVERIFY(shownChild<DsCard>(s, "warrantyRecent-0")->property("highlighted").toBool());
            QVERIFY(!shownChild<DsCard>(s, "warrantyRecent-1")->property("highlighted").toBool());
            QCOMPARE(imeiPaths(*stub).size(), 3);
            auto* ring = shownChild<QLabel>(s, "warrantyRingFigure");
            QCOMPARE(ring->text(), QString("185"));
            auto* open = shownChild<DsButton>(s, "warrantyOpenSale");
            QVERIFY(open);
            shownChild<QScrollArea>(s, "warrantyScroll")->ensureWidgetVisible(open);
            support::spinFor(20);
            QVERIFY((open = shownChild<DsButton>(s, "warrantyOpenSale")));
            support::clickInWindow(open);
        } else {
            QVERIFY(shownChild<QWidget>(s, "warrantyNotFound"));
            support::wedgeScan("358240051111110");
            QVERIFY(support::spinUntil([&] { return shownChild<DsListRow>(s, "warrantySoldRow"); }, 3000));
            QCOMPARE(shownChild<QLabel>(s, "warrantyBoxTitle")->text(), i18n::t("warrantyActive"));
            auto* row = shownChild<DsListRow>(s, "warrantySoldRow");
            QVERIFY(row);
            shownChild<QScrollArea>(s, "warrantyScroll")->ensureWidgetVisible(row);
            support::spinFor(20);
            QVERIFY((row = shownChild<DsListRow>(s, "warrantySoldRow")));
            support::clickInWindow(row);
        }
        QVERIFY(support::spinUntil([&] { return !stub->requestsTo("GET", "/sales/5221").empty(); }, 3000));
        toast::messengerKey().detach();
    }
};

QTEST_MAIN(TstWarranty)
#include "tst_warranty.moc"

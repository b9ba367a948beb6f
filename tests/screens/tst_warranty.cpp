// The warranty check: the digits rule and the enabled check, the recent list,
// the status, box, ring, cells and timeline rules, the look-up's outcomes, a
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
#include "ui/navigator.h"
#include "ui/scanner/scan_listener.h"
#include "ui/toast.h"

#include "support/held_route.h"
#include "support/notice_window.h"
#include "support/service_fixture.h"
#include "support/shell_window.h"
#include "support/wait.h"
#include "support/wedge.h"

#include <QLineEdit>
#include <QApplication>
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

template <class W>
W* shownChild(QWidget* root, const QString& name) {
    for (W* w : root->findChildren<W*>(name))
        if (w->isVisible()) return w;
    return nullptr;
}

} // namespace

class TstWarranty : public QObject, public support::ServiceFixture {
    Q_OBJECT

    QList<Haptic> haptics_;

    // A new home resets every hook, so the haptic one is set after it.
    bool start(support::StubShop shop = support::StubShop::Blank) {
        if (!startHomeAndService(shop)) return false;
        Toast::haptic = [this](Haptic h) { haptics_ << h; };
        return true;
    }

private slots:
    void init() {
        support::resetAll();
        WarrantyState::resetRecent();
        haptics_.clear();
    }
    void cleanup() {
        Toast::haptic = nullptr;
        WarrantyState::resetRecent();
        stopService(50);
    }

    void digitsAndEnabling_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("digits");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("spaces and dashes") << "35 824-005 111111-0" << "358240051111110" << true;
        QTest::newRow("five digits") << "12-345" << "12345" << false;
        QTest::newRow("six digits") << "123456" << "123456" << true;
        QTest::newRow("letters only") << "IMEI" << "" << false;
    }
    void digitsAndEnabling() {
        QFETCH(QString, typed);
        QFETCH(QString, digits);
        QFETCH(bool, enabled);
        QVERIFY(start());
        stub->onJson("GET", "^/imei/.*$", {{"product", {{"imei", "x"}}}});
        for (int width : {390, 1280}) {
            support::NoticeWindow w;
            auto* screen = new WarrantyScreen;
            w.mount(screen, width, 800);
            QVERIFY(support::spinUntil([&] { return screen->field() && screen->field()->hasFocus(); }));
            // At a person's pace: a burst would be taken for the wedge scanner.
            support::handType(screen->field(), typed);
            QCOMPARE(screen->state()->_digits(), digits);
            QCOMPARE(shownChild<DsButton>(screen, "warrantyCheck")->tapEnabled(), enabled);
            QTest::keyClick(screen->field(), Qt::Key_Return);
            support::spinFor(50);
            QCOMPARE(int(stub->requestsTo("GET", "/imei/" + digits.toStdString()).size()), enabled ? 1 : 0);
            stub->clearRequests();
        }
    }

    void remember_data() {
        QTest::addColumn<QStringList>("checked");
        QTest::addColumn<QStringList>("list");
        QTest::newRow("same twice moves to the front") << QStringList{"1", "2", "1"} << QStringList{"1", "2"};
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
        QTest::addColumn<QString>("boxTone");
        QTest::addColumn<QString>("boxTitle");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("in stock") << "stock" << "accent" << "neutral" << "warrantyNone" << "";
        QTest::newRow("no warranty") << "none" << "warn" << "neutral" << "warrantyNone" << "";
        QTest::newRow("active") << "active" << "ok" << "ok" << "warrantyActive" << "20.06.2027 · 185 %1";
        QTest::newRow("expired") << "expired" << "bad" << "bad" << "warrantyExpired" << "20.06.2027 · 12 %2";
    }
    void statusAndBox() {
        QFETCH(QString, kind);
        QFETCH(QString, status);
        QFETCH(QString, boxTone);
        QFETCH(QString, boxTitle);
        QFETCH(QString, subtitle);
        const ImeiInfo info = kind == "stock"    ? device("1")
                              : kind == "none"   ? device("1", soldAt(5221))
                              : kind == "active" ? device("1", soldAt(5221), warranty(true, 185))
                                                 : device("1", soldAt(5221), warranty(false, -12));
        QCOMPARE(warranty_rules::statusOf(info).first, status);
        const warranty_rules::Box b = warranty_rules::box(info);
        QCOMPARE(b.tone, boxTone);
        QCOMPARE(b.title, i18n::t(boxTitle));
        QCOMPARE(b.subtitle, subtitle.arg(i18n::t("warrantyDaysLeft"), i18n::t("warrantyDaysAgo")));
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
        const ImeiInfo none = device("1", soldAt(1));
        QCOMPARE(warranty_rules::ringFraction(none), 0.0);
        QCOMPARE(warranty_rules::centreFigure(none), QString("—"));
    }

    void cellsAndTimeline_data() {
        QTest::addColumn<bool>("withId");
        QTest::newRow("with a sale id") << true;
        QTest::newRow("without") << false;
    }
    void cellsAndTimeline() {
        QFETCH(bool, withId);
        support::ManualClock clock(1'781'900'000'000LL);  // 2026-06-19 20:13 UTC, 20.06 in Tashkent
        const ImeiInfo info = device("1", soldAt(withId ? Json(5221) : Json(nullptr), true), warranty(true, 185));
        const auto cells = warranty_rules::cells(info);
        QStringList values;
        for (const auto& c : cells) values << c.value;
        QCOMPARE(values, (QStringList{"20.06.2026", "Dilshod Qodirov", "20.06.2027", withId ? "#5221" : "—", i18n::fmt(3250000),
                                      "Sardor"}));
        const auto steps = warranty_rules::timeline(info, clock_::now());
        QCOMPARE(steps.size(), 3);
        QCOMPARE(steps[0].title, withId ? QString("Sotildi · chek #5221") : QString("Sotildi"));
        QCOMPARE(steps[1].title, i18n::t("warrantyReturned"));
        QCOMPARE(steps[2].date, QString("20.06.2026"));
        const auto stock = warranty_rules::cells(device("1"));
        for (const auto& c : stock) QCOMPARE(c.value, QString("—"));
        QCOMPARE(warranty_rules::timeline(device("1"), clock_::now()).size(), 1);
    }

    void lookups() {
        QVERIFY(start());
        support::NoticeWindow w;
        auto* screen = new WarrantyScreen;
        w.mount(screen, 1280, 800);
        WarrantyState* st = screen->state();
        stub->onJson("GET", "/imei/358240051111110",
                     {{"product", {{"name", "Redmi"}, {"imei", "358240051111110"}}}, {"sold", soldAt(5221)}, {"warranty", warranty(true, 185)}});
        st->_useCode("35824/0051111110");
        QVERIFY(support::spinUntil([&] { return st->_shown.has_value() && !st->_looking; }));
        QCOMPARE(QString::fromStdString(stub->requests().back().target), QString("/imei/358240051111110"));
        QCOMPARE(haptics_, QList<Haptic>{Haptic::LightImpact});
        QVERIFY(shownChild<QWidget>(screen, "warrantyOpenSale"));
        QVERIFY(shownChild<DsCard>(screen, "warrantyRecent-0")->property("highlighted").toBool());
        // A 404 clears what was shown and leaves the recent list as it was.
        stub->onJson("GET", "/imei/111111", {{"error", "not_found"}}, 404);
        screen->field()->setText("111111");
        st->setText("111111");
        async::detach(st->_look(), "look");
        QVERIFY(support::spinUntil([&] { return st->_notFound && !st->_looking; }));
        QVERIFY(!st->_shown);
        QCOMPARE(haptics_.back(), Haptic::HeavyImpact);
        QCOMPARE(WarrantyState::_recent().size(), 1);
        QVERIFY(shownChild<QWidget>(screen, "warrantyNotFound"));
        // An answer that is no object reads as an empty device.
        stub->onJson("GET", "/imei/222222", Json::array({1, 2}));
        st->_useCode("222222");
        QVERIFY(support::spinUntil([&] { return st->_shown.has_value() && !st->_looking; }));
        QCOMPARE(st->_shown->product().name(), QString());
        QVERIFY(!st->_shown->sold());
        // A server failure: the notice, nothing shown.
        stub->onJson("GET", "/imei/333333", {{"error", "boom"}, {"message", "Xato"}}, 500);
        st->_useCode("333333");
        QVERIFY(support::spinUntil([&] { return !st->_looking; }));
        QVERIFY(!st->_shown && !st->_notFound);
        QCOMPARE(w.toastTitle(), i18n::t("error"));
        // A recent entry's tap shows it with no request.
        stub->clearRequests();
        shownChild<DsCard>(screen, "warrantyRecent-1")->tap();
        QCOMPARE(st->_text, QString("358240051111110"));
        QCOMPARE(screen->field()->text(), QString("358240051111110"));
        QCOMPARE(st->_shown->product().name(), QString("Redmi"));
        QVERIFY(stub->requests().empty());
        // Dots and slashes never leave the path segment.
        st->_useCode("../12345678");
        QVERIFY(support::spinUntil([&] { return !st->_looking; }));
        QCOMPARE(QString::fromStdString(stub->requests().back().target), QString("/imei/12345678"));
    }

    void answerAfterTheClose() {
        QVERIFY(start());
        auto release = support::holdRoute(*stub, "GET", "/imei/358240051111110", {{"product", {{"imei", "358240051111110"}}}});
        {
            support::NoticeWindow w;
            auto* screen = new WarrantyScreen;
            w.mount(screen, 390, 800);
            screen->state()->_useCode("358240051111110");
            QVERIFY(screen->state()->_looking);
        }
        *release = true;
        support::spinFor(300);
        QVERIFY(WarrantyState::_recent().isEmpty());
    }

    // Another account or branch does not see this one's checks.
    void recentFollowsTheSession() {
        QVERIFY(start(support::StubShop::Demo));
        QVERIFY(signInDemoShop());
        WarrantyState::_remember(device("358240051111110", soldAt(5221)));
        QCOMPARE(WarrantyState::_recent().size(), 1);
        Session::updateShop(Json{{"id", 5}, {"name", "Baraka mobil"}, {"shop_type", "telefon"}});
        QVERIFY(WarrantyState::_recent().isEmpty());
        WarrantyState::_remember(device("358240051111110", soldAt(5221)));
        Session::logout();
        QVERIFY(WarrantyState::_recent().isEmpty());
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
        support::spinFor(50);
        if (width < 1000) {
            Shell::goTab(AppTab::Menu);
            MenuScreen* menu = nullptr;
            QVERIFY(support::spinUntil([&] { return (menu = qobject_cast<MenuScreen*>(w.shell->tabBody())) != nullptr; }));
            support::spinFor(30);
            QTest::mouseClick(shownChild<DsTappable>(menu, "menuGroup-sales"), Qt::LeftButton);
            DsListRow* entry = nullptr;
            QVERIFY(support::spinUntil([&] { return (entry = shownChild<DsListRow>(w.root.top()->widget(), "menuEntry-navWarranty")); }));
            QTest::mouseClick(entry, Qt::LeftButton);
        } else {
            async::detach(Shell::openSub(w.shell, SubScreen::Warranty), "open warranty");
        }
        WarrantyScreen* s = nullptr;
        QVERIFY(support::spinUntil([&] { return (s = w.root.findChild<WarrantyScreen*>()) && s->isVisible(); }, 3000));
        QCOMPARE(s->desk(), width >= 1000);
        stub->clearRequests();
        // Typed, then scanned.
        w.root.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.root));
        QVERIFY(support::spinUntil([&] { return s->field() && s->field()->hasFocus(); }));
        support::handType(s->field(), "0017-61481");
        QTest::keyClick(s->field(), Qt::Key_Return);
        QVERIFY(support::spinUntil([&] { return s->state()->_shown.has_value() && !s->state()->_looking; }, 3000));
        support::wedgeScan("358240051111110");
        QVERIFY(support::spinUntil([&] { return s->state()->_shown && warranty_rules::keyOf(*s->state()->_shown) == "358240051111110"; }, 3000));
        QStringList paths;
        for (const auto& r : stub->requests())
            if (r.path.rfind("/imei/", 0) == 0) paths << QString::fromStdString(r.path);
        QCOMPARE(paths, (QStringList{"/imei/001761481", "/imei/358240051111110"}));
        QCOMPARE(WarrantyState::_recent().size(), 2);
        if (width >= 1000) {
            QVERIFY(shownChild<DsCard>(s, "warrantyRecent-0")->property("highlighted").toBool());
            QVERIFY(!shownChild<DsCard>(s, "warrantyRecent-1")->property("highlighted").toBool());
            shownChild<DsButton>(s, "warrantyOpenSale")->tap();
        } else {
            shownChild<DsListRow>(s, "warrantySoldRow")->tap();
        }
        QVERIFY(support::spinUntil([&] { return !stub->requestsTo("GET", "/sales/5221").empty(); }, 3000));
        toast::messengerKey().detach();
    }
};

QTEST_MAIN(TstWarranty)
#include "tst_warranty.moc"

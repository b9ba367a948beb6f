// The kassa tab: its modes and mode controls, the shell's requests with their
// counters, scan requests served once, the window widths, and the tab driven
// in the running main window against the stand-in service.
#include "core/api.h"
#include "core/session.h"
#include "screens/history/history_view.h"
#include "screens/intake/intake_view.h"
#include "screens/kassa/kassa_screen.h"
#include "screens/kassa/sale_mode.h"
#include "screens/kassa/sale_views.h"
#include "shell/app_shell.h"
#include "shell/nav.h"
#include "ui/navigator.h"
#include "ui/scanner/scan_barcode.h"
#include "ui/fonts.h"
#include "ui/toast.h"
#include "shell/tour_keys.h"

#include "support/fixtures.h"
#include "support/shell_window.h"
#include "support/stub_service.h"
#include "support/wait.h"

#include <QDirIterator>
#include <QFontDatabase>
#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>
#include <optional>

namespace {

// The kassa tab alone in a window of that width.
struct KassaHost {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    KassaScreen* kassa = nullptr;
    explicit KassaHost(int width) {
        auto* lay = new QVBoxLayout(window.get());
        lay->setContentsMargins(0, 0, 0, 0);
        kassa = new KassaScreen;
        lay->addWidget(kassa);
        window->resize(width, 800);
        window->show();
        support::spinFor(20);
    }
};

// The widest the window has been since it was watched: a layout that asks for more
// room than the window has makes it grow at once.
struct WidthWatch : QObject {
    QWidget* window;
    int widest;
    explicit WidthWatch(QWidget* w) : window(w), widest(w->width()) { w->installEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == window && e->type() == QEvent::Resize) widest = qMax(widest, window->width());
        return false;
    }
};

// The bundled fonts taken away for a scope, as they are until the first icon loads them:
// the text falls back to the machine's fonts, whose metrics can be far off (a colour
// emoji font puts its average character width at thousands of pixels).
struct WithoutBundledFonts {
    WithoutBundledFonts() {
        fonts::loadBundled();
        QFontDatabase::removeAllApplicationFonts();
    }
    ~WithoutBundledFonts() {
        QDirIterator it(QStringLiteral(":/fonts"), {QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files);
        while (it.hasNext()) QFontDatabase::addApplicationFont(it.next());
    }
    WithoutBundledFonts(const WithoutBundledFonts&) = delete;
    WithoutBundledFonts& operator=(const WithoutBundledFonts&) = delete;
};

// The segment or tab keys shown, and the selected one.
QStringList modeKeys(QWidget* root) {
    QStringList out;
    for (auto* t : root->findChildren<KassaModeTab_*>())
        if (t->isVisibleTo(root)) out << t->key();
    return out;
}
QString selectedKey(QWidget* root) {
    for (auto* t : root->findChildren<KassaModeTab_*>())
        if (t->isVisibleTo(root) && t->selected()) return t->key();
    return {};
}
KassaModeTab_* modeTab(QWidget* root, const QString& key) {
    for (auto* t : root->findChildren<KassaModeTab_*>())
        if (t->isVisibleTo(root) && t->key() == key) return t;
    return nullptr;
}

// What the tab shows: "sale", "intake" or "history".
QString shownMode(KassaScreen* k) {
    if (!k->content()) return {};
    if (qobject_cast<SaleMode*>(k->content())) return QStringLiteral("sale");
    auto has = [k](const char* name) {
        return k->content()->objectName() == QLatin1String(name) || k->content()->findChild<QWidget*>(name);
    };
    if (has("kassa-intake")) return QStringLiteral("intake");
    if (has("kassa-history")) return QStringLiteral("history");
    return QStringLiteral("?");
}

bool shown(QWidget* w) { return w && w->isVisibleTo(w->window()); }

QList<scanner::ScanBarcodeDialog*> openDialogs(QWidget* root) {
    QList<scanner::ScanBarcodeDialog*> out;
    for (auto* d : root->findChildren<scanner::ScanBarcodeDialog*>())
        if (d->isVisible()) out << d;
    return out;
}

// The main window, tall enough for the tab's whole narrow column.
struct MainWindow : support::ShellWindow {
    explicit MainWindow(int width) : ShellWindow(width, 860) {}
    KassaScreen* kassa() const { return qobject_cast<KassaScreen*>(shell->tabBody()); }
};

Json owner() { return {{"id", 7}, {"name", "Baraka do'koni"}, {"shop_type", "oziq"}}; }
Json employee(const Json& perms) {
    Json shop = owner();
    shop["employee"] = {{"id", 3}, {"name", "Dilnoza"}, {"permissions", perms}};
    return shop;
}

} // namespace

class TstKassa : public QObject, public support::CleanCase {
    Q_OBJECT

    std::unique_ptr<support::StubService> stub;
    Json me = owner();

    void signIn(const Json& shop) {
        me = shop;
        support::await(Session::loginSuccess("tok", shop));
        QVERIFY(Session::shop());
    }
    int gets(const std::string& path) const { return int(stub->requestsTo("GET", path).size()); }

private slots:
    // As in the application, which loads them at start-up: the measures do not depend on
    // whether an icon happened to be painted first.
    void initTestCase() { fonts::loadBundled(); }
    void init() {
        beginCase();
        stub = std::make_unique<support::StubService>();
        QVERIFY(stub->start());
        Api::setBaseEndpoint(stub->base());
        stub->on("GET", "/me", [this](const support::RecordedRequest&) { return support::StubReply::json(me); });
        stub->onJson("GET", "/dashboard", {{"today", {{"revenue", 1850000}}}, {"daily_goal", 2500000}});
        stub->onJson("GET", "/me/kpi", {{"employee", {{"id", 3}}}, {"plan", {{"plan_amount", 45000000}}}, {"net_revenue", 31000000}});
        stub->onJson("GET", "/public/announce", {{"enabled", false}});
        stub->onJson("GET", "/public/support", {{"phone", "+998712005050"}});
        stub->onJson("GET", "/me/notifications/unread", {{"count", 0}});
        stub->onJson("GET", "/shifts/current", {{"shift", nullptr}});
    }
    void cleanup() {
        // Loads still on their way finish before the next test resets the request core.
        support::spinFor(200);
        stub.reset();
        endCase();
    }

    // --- the mode filter ----------------------------------------------------------

    void allowed_data() {
        QTest::addColumn<QString>("view");
        QTest::addColumn<bool>("intakePerm");
        QTest::addColumn<QString>("mode");
        QTest::newRow("sale") << "sale" << true << "sale";
        QTest::newRow("history") << "history" << false << "history";
        QTest::newRow("intake with the permission") << "intake" << true << "intake";
        QTest::newRow("intake without it") << "intake" << false << "sale";
        QTest::newRow("unknown view") << "pos" << true << "sale";
        QTest::newRow("empty view") << "" << true << "sale";
        QTest::newRow("case matters") << "History" << true << "sale";
    }
    void allowed() {
        QFETCH(QString, view);
        QFETCH(bool, intakePerm);
        QFETCH(QString, mode);
        signIn(employee(intakePerm ? Json::array({"pos", "intake"}) : Json::array({"pos"})));
        QCOMPARE(KassaScreen::_allowed(view), mode);
    }

    void intakeWithoutPermissionShowsSale() {
        signIn(employee(Json::array({"pos"})));
        Shell::openKassa("intake");
        KassaHost h(390);
        QVERIFY(support::spinUntil([] { return Shell::kassaView().value() == "sale"; }));
        QCOMPARE(h.kassa->mode(), QString("sale"));
        QCOMPARE(shownMode(h.kassa), QString("sale"));
        // The intake segment is not offered either.
        QCOMPARE(modeKeys(h.window.get()), QStringList{"sale"});
        // Asked again while shown: still the sale, published as such.
        Shell::kassaView().setValue("x");
        Shell::openKassa("intake");
        QCOMPARE(h.kassa->mode(), QString("sale"));
        QCOMPARE(Shell::kassaView().value(), QString("sale"));
    }

    // --- the narrow mode control ------------------------------------------------

    void narrowHistorySegmentComesAndGoes() {
        signIn(owner());
        Shell::openKassa("history");
        KassaHost h(390);
        QCOMPARE(modeKeys(h.window.get()), (QStringList{"sale", "intake", "history"}));
        QCOMPARE(selectedKey(h.window.get()), QString("history"));
        QCOMPARE(shownMode(h.kassa), QString("history"));
        QVERIFY(TourTargets::widgetOf("kassa-modes"));
        QVERIFY(TourTargets::isOn("kassa-mode-history"));

        modeTab(h.window.get(), "sale")->tap();
        QCOMPARE(h.kassa->mode(), QString("sale"));
        QCOMPARE(Shell::kassaView().value(), QString("sale"));
        QCOMPARE(modeKeys(h.window.get()), (QStringList{"sale", "intake"}));
        QCOMPARE(shownMode(h.kassa), QString("sale"));
        // The segments are tour targets with their tap.
        TourTargets::tap("kassa-mode-intake");
        QCOMPARE(h.kassa->mode(), QString("intake"));
        QVERIFY(!TourTargets::widgetOf("kassa-mode-history"));
    }

    void tapOnCurrentSegmentPublishesNothing() {
        signIn(owner());
        KassaHost h(390);
        QVERIFY(support::spinUntil([] { return Shell::kassaView().value() == "sale"; }));
        QPointer<QWidget> content = h.kassa->content();
        QSignalSpy published(&Shell::kassaView(), &TextNotifier::valueChanged);
        Shell::kassaView().setValue("sale");
        modeTab(h.window.get(), "sale")->tap();
        support::spinFor(30);
        QCOMPARE(published.count(), 0);
        QCOMPARE(h.kassa->content(), content.data());
    }

    void openKassaSwitchesGoTabDoesNot() {
        signIn(owner());
        Shell::openKassa("intake");
        KassaHost h(390);
        QCOMPARE(shownMode(h.kassa), QString("intake"));
        QPointer<QWidget> intake = h.kassa->content();
        // goTab asks for the sale without a new counter: the tab keeps its mode and view.
        Shell::goTab(AppTab::Kassa);
        QCOMPARE(Shell::instance().requestedView, QString("sale"));
        QCOMPARE(h.kassa->mode(), QString("intake"));
        QCOMPARE(h.kassa->content(), intake.data());
        Shell::openKassa("sale");
        QCOMPARE(h.kassa->mode(), QString("sale"));
        QCOMPARE(shownMode(h.kassa), QString("sale"));
        QCOMPARE(Shell::kassaView().value(), QString("sale"));
    }

    void intakeTakesTheHandedCodeOnRebuild() {
        signIn(owner());
        Shell::openKassa("intake");
        KassaHost h(390);
        auto* intake = dynamic_cast<IntakeView*>(h.kassa->content()->findChild<QWidget*>("kassa-intake"));
        QVERIFY(intake);
        // The same counter: only the intake view is told to look again.
        Shell::instance().code = QString("4780000100013");
        emit Shell::instance().changed();
        QVERIFY(support::spinUntil([&] { return intake->codeText() == QString("4780000100013"); }));
        QVERIFY(!Shell::instance().code);
        QCOMPARE(h.kassa->content()->findChild<QWidget*>("kassa-intake"), static_cast<QWidget*>(intake));
    }

    // --- scan requests -------------------------------------------------------------

    void scanRequestsServedOnce() {
        signIn(owner());
        KassaHost h(390);
        support::spinFor(30);
        QVERIFY(openDialogs(h.window.get()).isEmpty());
        // Two requests before the sale screen takes them: one dialog.
        Shell::openKassa("sale", std::nullopt, std::nullopt, true);
        Shell::openKassa("sale", std::nullopt, std::nullopt, true);
        QVERIFY(support::spinUntil([&] { return !openDialogs(h.window.get()).isEmpty(); }));
        support::spinFor(50);
        QCOMPARE(openDialogs(h.window.get()).size(), 1);
        QVERIFY(!sale_mode::kassaScanPending());
        openDialogs(h.window.get()).first()->reject();
        support::spinFor(50);
        QVERIFY(openDialogs(h.window.get()).isEmpty());
        // A new sale screen does not serve the taken request again.
        modeTab(h.window.get(), "intake")->tap();
        modeTab(h.window.get(), "sale")->tap();
        support::spinFor(50);
        QVERIFY(openDialogs(h.window.get()).isEmpty());
    }

    void scanTakenByHistoryIsNotServedAgain() {
        signIn(owner());
        Shell::openKassa("history", std::nullopt, std::nullopt, true);
        KassaHost h(390);
        QVERIFY(h.kassa->historyAutoScan());
        QVERIFY(!sale_mode::kassaScanPending());
        QVERIFY(support::spinUntil([&] {
            auto* s = h.window->findChild<QLineEdit*>("historySearch");
            return s && s->hasFocus();
        }));
        Shell::openKassa("sale");
        QCOMPARE(shownMode(h.kassa), QString("sale"));
        QVERIFY(!h.kassa->historyAutoScan());
        support::spinFor(60);
        QVERIFY(openDialogs(h.window.get()).isEmpty());
    }

    void scanRequestWhileShownOpensTheDialog() {
        signIn(owner());
        Shell::openKassa("intake");
        KassaHost h(390);
        Shell::openKassa("sale", std::nullopt, std::nullopt, true);
        QCOMPARE(shownMode(h.kassa), QString("sale"));
        QVERIFY(support::spinUntil([&] { return openDialogs(h.window.get()).size() == 1; }));
    }

    // --- widths --------------------------------------------------------------------

    void windowWidths_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("919: the mode control") << 919 << false;
        QTest::newRow("920: the desk tabs") << 920 << true;
    }
    void windowWidths() {
        QFETCH(int, width);
        QFETCH(bool, wide);
        signIn(owner());
        KassaHost h(width);
        QCOMPARE(h.kassa->wide(), wide);
        QCOMPARE(bool(h.window->findChild<PcTabs_*>()), wide);
        QCOMPARE(bool(h.window->findChild<ModeSwitch_*>()), !wide);
        // The desk tabs: sale, history, intake; the mode control: sale and intake.
        const QStringList keys = wide ? QStringList{"sale", "history", "intake"} : QStringList{"sale", "intake"};
        QCOMPARE(modeKeys(h.window.get()), keys);
        if (wide) {
            auto* tabs = h.window->findChild<PcTabs_*>();
            QVERIFY(!tabs->backButton());
            modeTab(h.window.get(), "history")->tap();
            tabs = h.window->findChild<PcTabs_*>();
            QVERIFY(tabs && tabs->backButton());
            tabs->backButton()->tap();
            QCOMPARE(h.kassa->mode(), QString("sale"));
        }
    }

    void saleScreenCreatedAnewAcross920() {
        signIn(owner());
        std::optional<WithoutBundledFonts> noFonts(std::in_place);
        KassaHost h(919);
        WidthWatch watch(h.window.get());
        QPointer<SaleMode> first = h.kassa->sale();
        QVERIFY(first);
        QVERIFY(support::spinUntil([&] { return gets("/dashboard") == 1; }));
        // Its wide sale screen, built even with other fonts, leaves the window as it was:
        // the tab stays narrow, with its first sale screen.
        support::spinFor(30);
        QCOMPARE(watch.widest, 919);
        QVERIFY(!h.kassa->wide());
        QCOMPARE(h.kassa->sale(), first.data());
        QVERIFY(first->wideLayout());
        QCOMPARE(gets("/dashboard"), 1);
        noFonts.reset();
        h.window->resize(920, 800);
        QVERIFY(support::spinUntil([&] { return h.kassa->wide(); }));
        QVERIFY(h.kassa->sale());
        QVERIFY(h.kassa->sale() != first.data());
        QVERIFY(support::spinUntil([&] { return !first; }));
        // Resizing within the same side keeps the screen.
        QPointer<SaleMode> second = h.kassa->sale();
        h.window->resize(1280, 800);
        support::spinFor(30);
        QCOMPARE(h.kassa->sale(), second.data());
        QVERIFY(support::spinUntil([&] { return gets("/dashboard") == 2; }));
    }

    // --- end to end ----------------------------------------------------------------

    void mainWindow_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("phone 390") << 390;
        QTest::newRow("desk 1280") << 1280;
    }
    void mainWindow() {
        QFETCH(int, width);
        signIn(owner());
        MainWindow w(width);
        // The home tab's dashboard loads its summary first; the kassa's own reads are counted after it.
        QVERIFY(support::spinUntil([&] { return gets("/dashboard") >= 1; }));
        support::spinUntilSteady([&] { return stub->requests().size(); }, 100);
        stub->clearRequests();
        Shell::goTab(AppTab::Kassa);
        QVERIFY(support::spinUntil([&] { return w.kassa() != nullptr; }));
        KassaScreen* k = w.kassa();
        QVERIFY(support::spinUntil([] { return Shell::kassaView().value() == "sale"; }));
        QCOMPARE(k->wide(), width >= 920);
        QCOMPARE(shownMode(k), QString("sale"));
        QVERIFY(support::spinUntil([&] { return gets("/dashboard") == 1; }));
        // The owner has no plan of his own to load.
        QCOMPARE(gets("/me/kpi"), 0);

        // To the intake and back by the mode control.
        QTest::mouseClick(modeTab(&w.root, "intake"), Qt::LeftButton);
        QCOMPARE(Shell::kassaView().value(), QString("intake"));
        QCOMPARE(shownMode(w.kassa()), QString("intake"));
        QCOMPARE(selectedKey(&w.root), QString("intake"));
        if (width >= 920) {
            auto* tabs = w.root.findChild<PcTabs_*>();
            QVERIFY(tabs->backButton());
            QTest::mouseClick(tabs->backButton(), Qt::LeftButton);
        } else {
            QTest::mouseClick(modeTab(&w.root, "sale"), Qt::LeftButton);
        }
        QCOMPARE(Shell::kassaView().value(), QString("sale"));
        QCOMPARE(shownMode(w.kassa()), QString("sale"));
        // A new sale screen loads its figures anew.
        QVERIFY(support::spinUntil([&] { return gets("/dashboard") == 2; }));

        // The scanner square opens the code dialog; its code goes to the look-up. Once
        // laid out, the desk's sale screen is wide, with the square in its search row
        // instead of the bottom bar.
        const bool wideSale = width >= 1280;
        QWidget* scan = nullptr;
        QVERIFY(support::spinUntil([&] {
            scan = nullptr;
            for (QWidget* s : w.root.findChildren<QWidget*>("kassa-scan"))
                if (s->isVisible()) scan = s;
            return w.kassa()->sale()->wideLayout() == wideSale && scan;
        }));
        QCOMPARE(bool(w.root.findChild<QWidget*>("kassaBottomBar")->isAncestorOf(scan)), !wideSale);
        QTest::mouseClick(scan, Qt::LeftButton);
        QVERIFY(support::spinUntil([&] { return openDialogs(&w.root).size() == 1; }));
        auto* dialog = openDialogs(&w.root).first();
        QTest::keyClicks(dialog->field(), " 4780000100013 ");
        QTest::keyClick(dialog->field(), Qt::Key_Return);
        SaleMode* sale = w.kassa()->sale();
        QVERIFY(support::spinUntil([&] { return sale->handledCodes() == QStringList{"4780000100013"}; }));
        QVERIFY(openDialogs(&w.root).isEmpty());
        // The goal line shows today's figures.
        QVERIFY(support::spinUntil([&] { return sale->dailyGoal() == 2500000.0; }));
        QCOMPARE(sale->todaySales(), 1850000.0);
        // At a desk the wide sale screen shows no goal line.
        QCOMPARE(shown(w.root.findChild<GoalLine*>()), !sale->wideLayout());
        QVERIFY(TourTargets::widgetOf("kassa-empty"));
        QVERIFY(TourTargets::widgetOf("kassa-carts"));
        QVERIFY(TourTargets::widgetOf("kassa-modes"));
    }
};

QTEST_MAIN(TstKassa)
#include "tst_kassa.moc"

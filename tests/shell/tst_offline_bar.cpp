// The offline bar and the sync chip: what each shows for the connection and
// the outbox, following the real outbox on the manual clock, and the tap that
// opens the pending-operations page only once.

#include "core/api.h"
#include "core/i18n.h"
#include "core/net.h"
#include "core/session.h"
#include "core/offline.h"
#include "shell/offline_bar.h"
#include "shell/pending_page.h"
#include "ui/frames.h"
#include "ui/navigator.h"

#include "support/demo_sign_in.h"
#include "support/fixtures.h"
#include "support/outbox_seed.h"
#include "support/stub_service.h"
#include "support/wait.h"

#include <QtTest>

namespace {
// 24 * 60 * 60 * 1000 milliseconds.
constexpr int64_t kDayMs = 86'400'000;
const QString kOfflineUz = QStringLiteral("Internet yo'q — ma'lumotlar saqlanmoqda, internet kelganda yuboriladi");

// One outbox record with a fixed label and amount; the tests vary the status and the time, which
// decide the group it is counted in and its age.
Json seeded(const QString& status, int64_t at, const QString& kind = QStringLiteral("sale")) {
    return support::seedRecord({.kind = kind, .status = status, .label = QStringLiteral("Savdo"), .amount = 12000, .at = at});
}
} // namespace

class TstOfflineBar : public QObject, public support::CleanCase {
    Q_OBJECT

    std::unique_ptr<support::ManualClock> clock;
    // A fixed instant, so that ages come out exact. It does not follow clock->advance; records are
    // dated from the start of the case.
    int64_t now() const { return 1'765'800'000'000LL; }

private slots:
    void init() {
        beginCase();
        clock = std::make_unique<support::ManualClock>(now());
    }
    void cleanup() {
        // The factory is static and would otherwise put a bar on pages built by later cases.
        SubPage::setOfflineBarFactory({});
        // The manual clock goes before endCase. One test has dropped it already, and resetting an
        // empty pointer does nothing.
        clock.reset();
        endCase();
    }

    void look_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<int>("waiting");
        QTest::addColumn<int>("problems");
        QTest::addColumn<int>("held");
        QTest::addColumn<bool>("syncing");
        QTest::addColumn<double>("age");
        QTest::addColumn<QString>("tone");  // "" = takes no space
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("text");
        const QString off = kOfflineUz;
        QTest::newRow("online, empty") << "uz" << false << 0 << 0 << 0 << false << 0. << "" << "" << "";
        // A running replay with nothing queued does not bring the bar up.
        QTest::newRow("online, empty, replay flag alone") << "uz" << false << 0 << 0 << 0 << true << 0. << "" << "" << "";
        QTest::newRow("offline, empty: no suffix") << "uz" << true << 0 << 0 << 0 << false << 0. << "bad" << "wifi_off" << off;
        // What waits for the connection and what waits on a person are told apart.
        QTest::newRow("offline, 2 pending 1 failed") << "uz" << true << 2 << 1 << 0 << false << 0.5 << "bad" << "wifi_off"
                                                     << off + " · 2 ta kutmoqda · 1 ta qaroringizni kutmoqda";
        // Held operations are part of the problem count: 4 problems with 3 held leave 4 - 3 = 1
        // that needs a decision, and the 3 are named as depending on it.
        QTest::newRow("offline, only held and their record") << "uz" << true << 0 << 4 << 3 << false << 0. << "bad"
                                                             << "wifi_off"
                                                             << off + " · 1 ta qaroringizni kutmoqda, yana 3 ta ularga bog'liq";
        // 6 - 5 = 1 needs a decision. The 2 waiting ones are left out of the text, since online
        // problems take precedence over the queue.
        QTest::newRow("held, online") << "uz" << false << 2 << 6 << 5 << false << 0. << "warn" << "warning"
                                      << "1 ta amal qaroringizni kutmoqda, yana 5 ta amal ularga bog'liq — ko'rib chiqing";
        QTest::newRow("held, online, ru") << "ru" << false << 0 << 3 << 2 << false << 0. << "warn" << "warning"
                                          << "Ждут вашего решения: 1, от них зависят ещё 2 — проверьте";
        QTest::newRow("offline ru") << "ru" << true << 4 << 0 << 0 << false << 0. << "bad" << "wifi_off"
                                    << "Нет интернета — данные сохраняются, отправятся при подключении · ожидает: 4";
        QTest::newRow("1 failed 4 pending: problems win") << "uz" << false << 4 << 1 << 0 << false << 0. << "warn" << "warning"
                                                          << "1 ta amal yuborilmadi — ko'rib chiqing";
        QTest::newRow("only unsure, ru") << "ru" << false << 0 << 2 << 0 << false << 0. << "warn" << "warning"
                                         << "Не отправлено: 2 — проверьте";
        QTest::newRow("replay with 4 pending") << "uz" << false << 4 << 0 << 0 << true << 0. << "accent" << "cloud_upload"
                                               << "Yuborilmoqda… 4 ta";
        QTest::newRow("replay ru") << "ru" << false << 5 << 0 << 0 << true << 0. << "accent" << "cloud_upload" << "Отправка… 5";
        QTest::newRow("waiting") << "uz" << false << 5 << 0 << 0 << false << 0. << "accent" << "cloud_upload"
                                 << "5 ta amal yuborilishini kutmoqda";
        QTest::newRow("waiting ru") << "ru" << false << 1 << 0 << 0 << false << 0. << "accent" << "cloud_upload"
                                    << "Ожидают отправки: 1";
        // The age suffix starts at 3.0 days, and 2.99 is not rounded up to it.
        QTest::newRow("2.99 days: no age") << "uz" << false << 1 << 0 << 0 << false << 2.99 << "accent" << "cloud_upload"
                                           << "1 ta amal yuborilishini kutmoqda";
        QTest::newRow("3.0 days") << "uz" << false << 1 << 0 << 0 << false << 3.0 << "bad" << "cloud_upload"
                                  << "1 ta amal yuborilishini kutmoqda · 3 kundan beri yuborilmagan!";
        // Whole days are shown, cut off and not rounded: 4.7 gives 4. Age turns the tone to "bad"
        // but leaves the icon and the first part of the text as the problems chose them.
        QTest::newRow("4.7 days, problems, ru") << "ru" << false << 0 << 1 << 0 << false << 4.7 << "bad" << "warning"
                                                << "Не отправлено: 1 — проверьте · не отправлено 4 дн.!";
        // The parts keep a fixed order: connection, counts, then age, here 6 from 6.2 days.
        QTest::newRow("offline and old") << "uz" << true << 1 << 0 << 0 << false << 6.2 << "bad" << "wifi_off"
                                         << off + " · 1 ta kutmoqda · 6 kundan beri yuborilmagan!";
    }
    void look() {
        QFETCH(QString, lang);
        QFETCH(bool, offline);
        QFETCH(int, waiting);
        QFETCH(int, problems);
        QFETCH(int, held);
        QFETCH(bool, syncing);
        QFETCH(double, age);
        QFETCH(QString, tone);
        QFETCH(QString, icon);
        QFETCH(QString, text);
        // The language is set first because look builds its text in the current one.
        I18n::setLang(lang);
        // held comes last in the call, although its column stands before syncing in the table.
        const auto l = offline_bar::look(offline, waiting, problems, syncing, age, held);
        QCOMPARE(l.shown, !tone.isEmpty());
        QCOMPARE(l.tone, tone);
        QCOMPARE(l.icon, icon);
        QCOMPARE(l.text, text);
    }

    void chipLook_data() {
        QTest::addColumn<bool>("offline");
        QTest::addColumn<int>("total");
        QTest::addColumn<bool>("syncing");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("icon");
        // The icon is checked even for a hidden chip: with no connection trouble and no replay it
        // is the upload one.
        QTest::newRow("online, empty") << false << 0 << false << false << "cloud_upload";
        QTest::newRow("offline, empty: no count") << true << 0 << false << true << "cloud_off";
        QTest::newRow("offline wins over the replay") << true << 3 << true << true << "cloud_off";
        QTest::newRow("replay") << false << 4 << true << true << "cloud_sync";
        QTest::newRow("waiting or failed") << false << 1 << false << true << "cloud_upload";
    }
    void chipLook() {
        QFETCH(bool, offline);
        QFETCH(int, total);
        QFETCH(bool, syncing);
        QFETCH(bool, shown);
        QFETCH(QString, icon);
        const auto c = offline_bar::chipLook(offline, total, syncing);
        QCOMPARE(c.shown, shown);
        QCOMPARE(c.icon, icon);
        // The total is passed through unchanged, zero included.
        QCOMPARE(c.count, total);
    }

    // Both views read the real outbox again on each of its notifiers and on the connection.
    void viewsFollowTheOutbox() {
        QWidget host;
        auto* bar = new OfflineBar(&host);
        auto* chip = new SyncChip(&host);
        host.show();
        // The host is shown already, so it is the widgets themselves that stay hidden while there
        // is nothing to tell.
        QVERIFY(bar->isHidden());
        QVERIFY(chip->isHidden());

        // No event loop is run between this call and the checks, so both views must have updated
        // by the time it returns.
        Net::markOffline();
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->current().text, kOfflineUz);
        QVERIFY(bar->height() >= 44);
        QVERIFY(chip->isVisible());
        QCOMPARE(chip->icon(), QStringLiteral("cloud_off"));
        // With an empty outbox the chip shows its icon without a bubble.
        QCOMPARE(chip->countBubble(), nullptr);
        QCOMPARE(chip->toolTip(), QStringLiteral("Kutilayotgan amallar"));

        // Two pending records wait for the connection; the failed and the unsure one both wait on
        // a person. The bar therefore says 2 and 2, while the chip counts all 4.
        support::seedOutbox(1, {seeded("pending", now() - 60'000), seeded("pending", now() - 30'000),
                                seeded("failed", now() - 10'000), seeded("unsure", now() - 5'000)});
        QCOMPARE(bar->current().text, kOfflineUz + " · 2 ta kutmoqda · 2 ta qaroringizni kutmoqda");
        QCOMPARE(chip->count(), 4);
        QVERIFY(chip->countBubble());

        Net::markOnline();
        QCOMPARE(bar->current().tone, QStringLiteral("warn"));
        // Back online, the two problems take the text and the two pending ones are no longer
        // mentioned.
        QCOMPARE(bar->current().text, QStringLiteral("2 ta amal yuborilmadi — ko'rib chiqing"));
        QCOMPARE(chip->icon(), QStringLiteral("cloud_upload"));

        support::seedOutbox(1, {});
        QVERIFY(bar->isHidden());
        QVERIFY(chip->isHidden());
    }

    // The age mark comes at exactly three days of the oldest operation, read at the next rebuild.
    void ageMarkOnTheManualClock() {
        QWidget host;
        auto* bar = new OfflineBar(&host);
        host.show();
        // The older record decides the age, so the fresh one beside it must not hide the mark
        // later. 2.99 days are 258,336,000 ms.
        support::seedOutbox(1, {seeded("pending", now() - int64_t(2.99 * kDayMs)), seeded("pending", now())});
        QCOMPARE(bar->current().tone, QStringLiteral("accent"));
        QCOMPARE(bar->current().text, QStringLiteral("2 ta amal yuborilishini kutmoqda"));

        // A hundredth of a day is 864,000 ms, which brings the older record to 259,200,000 ms,
        // exactly three days.
        clock->advance(kDayMs / 100);
        // Advancing the clock does not rebuild the bar; going offline and back does, and leaves
        // the connection as it was.
        Net::markOffline();
        Net::markOnline();
        QCOMPARE(bar->current().tone, QStringLiteral("bad"));
        QCOMPARE(bar->current().text, QStringLiteral("2 ta amal yuborilishini kutmoqda · 3 kundan beri yuborilmagan!"));
    }

    // Every entry leads to the one page: a tap while it is open, from the window or from the page itself, stacks nothing.
    void tapOpensThePageOnce() {
        // Gives the opened page a bar of its own, which is tapped further down as another entry to
        // the same page.
        SubPage::setOfflineBarFactory([](QWidget* parent) -> QWidget* { return new OfflineBar(parent); });
        Net::markOffline();
        Navigator nav;
        auto* first = new QWidget;
        auto* bar = new OfflineBar(first);
        auto* chip = new SyncChip(first);
        // Moved below the bar, so that the click at the bar's centre does not hit the chip.
        chip->move(0, 60);
        nav.setFirst(first);
        nav.resize(390, 700);
        nav.show();

        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->rect().center());
        QCOMPARE(nav.depth(), 2);
        QVERIFY(pending_page::pageOpen());
        auto* page = qobject_cast<PendingOpsPage*>(nav.top()->widget());
        QVERIFY(page);

        // The page now stands in front of these two, so their taps are called directly instead of
        // clicked.
        bar->tap();
        chip->tap();
        auto* ownBar = qobject_cast<OfflineBar*>(page->offlineBar());
        QVERIFY(ownBar && ownBar->isVisible());
        QTest::mouseClick(ownBar, Qt::LeftButton, {}, ownBar->rect().center());
        QCOMPARE(nav.depth(), 2);

        // A QPointer turns null when its object is destroyed, so the wait below also covers a page
        // deleted after pop returns.
        QPointer<PendingOpsPage> gone(page);
        nav.pop();
        QVERIFY(support::spinUntil([&] { return !gone; }));
        QVERIFY(!pending_page::pageOpen());
        // With the page gone the same entry opens it again: the block lasts as long as the page,
        // not longer.
        chip->tap();
        QCOMPARE(nav.depth(), 2);
        QCOMPARE(nav.top()->name(), QStringLiteral("pendingOps"));
    }

    // The service goes away and comes back: the sale made meanwhile arrives by
    // itself within one tick of the coordinator (every 30 s), with no tap
    // anywhere, and the bar goes away with it.
    void saleArrivesByItselfWhenTheServiceIsBack() {
        clock.reset();  // the coordinator's timer runs on real time
        support::StubService svc;
        svc.installDemo();
        QVERIFY(svc.start());
        Api::setBaseEndpoint(svc.base());
        support::await(Offline::init());  // as the start-up does: the tick and the connection listener
        Session::init();
        QVERIFY(support::signInDemoOwner());
        // The prefetch fills the cache from which the product is picked next.
        QVERIFY(support::waitSignInPrefetch());
        std::optional<int64_t> product;
        // Takes the first product with at least one in stock; a missing stock counts as 0. An
        // empty cache gives an empty array, and the check after the loop fails.
        for (const Json& p : OfflineCache::get(QStringLiteral("/products")).value_or(Json::array()))
            if (json::asDouble(p.value("stock", Json())).value_or(0) >= 1) {
                product = json::asInt(p.value("id", Json()));
                break;
            }
        QVERIFY(product);
        QWidget host;
        auto* bar = new OfflineBar(&host);
        host.show();
        QVERIFY(bar->isHidden());

        svc.stop();
        // Forgets the requests made so far, so that the later count covers what arrives after the
        // restart.
        svc.clearRequests();
        const QString uid = QStringLiteral("0b1c2d3e4f5061728394a5b6c7d8e9f0");
        const Sale sale = support::await(Api::createSale(Json::array({{{"product_id", *product}, {"qty", 1}}}), "cash", uid));
        // The sale resolves although the service is down, with an id below zero, and waits in the
        // outbox.
        QVERIFY(sale.id() < 0);
        QVERIFY(Net::isOffline());
        QCOMPARE(Outbox::waiting(), 1);
        QCOMPARE(bar->current().text, kOfflineUz + " · 1 ta kutmoqda");

        // The base endpoint is not set again, so the service has to come back at the same address.
        QVERIFY(svc.restart());
        // The tick runs every 30 s; its interval passes at once here, and the rest is the tick's own path.
        QTimer* tick = Offline::tickTimer_();
        QVERIFY(tick && tick->isActive());
        QCOMPARE(tick->interval(), Offline::kTickMs);
        // Starting the timer anew replaces its interval with 10 ms; the slot connected to it stays
        // the same.
        tick->start(10);
        QVERIFY(support::spinUntil([] { return Outbox::total() == 0; }));
        const auto posted = svc.requestsTo("POST", "/sales");
        // Exactly one request: the tick may fire again while the replay runs and must not send the
        // sale twice. The client uid shows it is the sale made offline.
        QCOMPARE(int(posted.size()), 1);
        QCOMPARE(posted[0].json().value("client_uid", Json()), Json(uid.toStdString()));
        QVERIFY(!Net::isOffline());
        QVERIFY(support::spinUntil([&] { return bar->isHidden(); }));
        support::spinFor(50);  // the replay's prefetch lands before the service goes
    }
};

// Provides main with the application object that widgets need; the moc output below belongs to the
// class defined in this source file.
QTEST_MAIN(TstOfflineBar)
#include "tst_offline_bar.moc"

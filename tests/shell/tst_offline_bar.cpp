#include "core/i18n.h"
#include "core/net.h"
#include "core/offline.h"
#include "shell/offline_bar.h"

#include "support/fixtures.h"
#include "support/wait.h"

#include <QtTest>

class TstOfflineBar : public QObject {
    Q_OBJECT
private slots:
    void look_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<int>("waiting");
        QTest::addColumn<int>("failed");
        QTest::addColumn<bool>("syncing");
        QTest::addColumn<double>("oldestDays");  // < 0: unknown
        QTest::addColumn<QString>("tone");       // "" = not shown
        QTest::addColumn<QString>("text");
        const QString off = "Internet yo'q — ma'lumotlar saqlanmoqda, internet kelganda yuboriladi";
        QTest::newRow("online, nothing waiting") << "uz" << false << 0 << 0 << false << -1. << "" << "";
        QTest::newRow("offline") << "uz" << true << 0 << 0 << false << -1. << "bad" << off;
        QTest::newRow("offline with waiting and failed") << "uz" << true << 2 << 1 << false << -1. << "bad" << off + " · 3 ta kutmoqda";
        QTest::newRow("offline ru") << "ru" << true << 4 << 0 << false << -1. << "bad"
                                    << "Нет интернета — данные сохраняются, отправятся при подключении · ожидает: 4";
        QTest::newRow("waiting") << "uz" << false << 5 << 0 << false << -1. << "accent" << "5 ta amal yuborilishini kutmoqda";
        QTest::newRow("sending") << "uz" << false << 5 << 0 << true << -1. << "accent" << "Yuborilmoqda… 5 ta";
        QTest::newRow("sending ru") << "ru" << false << 5 << 0 << true << -1. << "accent" << "Отправка… 5";
        QTest::newRow("failed") << "uz" << false << 3 << 2 << false << -1. << "warn" << "2 ta amal yuborilmadi — ko'rib chiqing";
        QTest::newRow("failed ru") << "ru" << false << 0 << 2 << false << -1. << "warn" << "Не отправлено: 2 — проверьте";
        QTest::newRow("old, just under 3 days") << "uz" << false << 1 << 0 << false << 2.99 << "accent" << "1 ta amal yuborilishini kutmoqda";
        QTest::newRow("old, 3 days") << "uz" << false << 1 << 0 << false << 3.0 << "bad"
                                     << "1 ta amal yuborilishini kutmoqda · 3 kundan beri yuborilmagan!";
        QTest::newRow("old, ru 4.5 days") << "ru" << false << 0 << 1 << false << 4.5 << "bad"
                                          << "Не отправлено: 1 — проверьте · не отправлено 4 дн.!";
    }
    void look() {
        QFETCH(QString, lang);
        QFETCH(bool, offline);
        QFETCH(int, waiting);
        QFETCH(int, failed);
        QFETCH(bool, syncing);
        QFETCH(double, oldestDays);
        QFETCH(QString, tone);
        QFETCH(QString, text);
        I18n::setLang(lang);
        std::optional<int64_t> age;
        if (oldestDays >= 0) age = int64_t(oldestDays * 24 * 3600 * 1000);
        const auto l = offline_bar::look(offline, waiting, failed, syncing, age);
        QCOMPARE(l.shown, !tone.isEmpty());
        QCOMPARE(l.tone, tone);
        QCOMPARE(l.text, text);
        I18n::setLang("uz");
    }

    void barFollowsConnectivity() {
        support::TempHome home;
        OfflineBar bar;
        QVERIFY(!bar.current().shown);
        Net::markOffline();
        QVERIFY(bar.current().shown);
        QCOMPARE(bar.current().tone, QStringLiteral("bad"));
        QVERIFY(bar.minimumHeight() >= 44);
        Net::markOnline();
        QVERIFY(!bar.current().shown);
        QVERIFY(bar.isHidden());
    }

    // An operation waiting for days turns the bar red with its age.
    void barTellsTheAgeOfTheOldestOperation() {
        support::TempHome home;
        support::ManualClock clock;
        support::await(Offline::setShop(1));
        Net::markOffline();
        support::await(Outbox::add("sale", "/sales", Json::object(), true, std::nullopt, "Savdo", Json(100)));
        clock.advance(int64_t(4.2 * 86'400'000));
        Net::markOnline();
        Net::markOffline();  // any change makes the bar read the outbox again
        OfflineBar bar;
        QVERIFY(bar.current().shown);
        QCOMPARE(bar.current().tone, QStringLiteral("bad"));
        QVERIFY2(bar.current().text.contains(QStringLiteral("4 kundan beri yuborilmagan!")), qPrintable(bar.current().text));
    }
};

QTEST_MAIN(TstOfflineBar)
#include "tst_offline_bar.moc"

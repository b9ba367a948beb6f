/*
 * Checks how the stored theme choice, the stored lite switch and the platform's answers together
 * decide darkness and lite mode, and who is told when they change. Most tests build an
 * AppearanceFixture, which installs a platform and fills the store, then call start() on the
 * shared appearance object, change one thing and count signals and pops. That order matters:
 * start() reads the stored mode once, so the value has to be there first. The portal test needs no
 * fixture and talks to FakePortal over a private D-Bus daemon.
 */
#include "core/platform/appearance_source.h"
#include "core/storage.h"
#include "ui/appearance.h"
#include "ui/fonts.h"
#include "ui/perf.h"
#include "ui/theme.h"

#include "support/fixtures.h"
#include "support/wait.h"

#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#if __has_include(<QDBusConnection>) && !defined(Q_OS_WIN)
// Decides only what the body of desktopPortal() contains. The slot itself is declared in either
// case, so a build without D-Bus reports a skip instead of silently having one test fewer.
#define HAVE_BUS_TEST 1
#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QDBusMessage>
#include <QDBusVariant>

// A desktop portal stand-in on a private bus: it knows the colour scheme and
// refuses every other key, as a portal without GNOME settings does.
class FakePortal : public QDBusVirtualObject {
public:
    // Answer to a read of the colour scheme. announce() does not touch it, so after an announced
    // change a new read would still return this value.
    uint scheme = 1;
    QString introspect(const QString&) const override { return {}; }
    // Returning false leaves the message to QtDBus, which answers with its own error. True means a
    // reply has been sent, so the refusal branch returns true as well.
    bool handleMessage(const QDBusMessage& msg, const QDBusConnection& bus) override {
        if (msg.member() != QLatin1String("Read")) return false;
        const auto args = msg.arguments();
        if (args.size() == 2 && args[0].toString() == "org.freedesktop.appearance" &&
            args[1].toString() == "color-scheme") {
            // The value is wrapped twice, as the portal's Read method does: a variant holding a
            // variant holding the uint. A reader that unwraps once gets another variant, not a
            // number.
            bus.send(msg.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(scheme))))));
        } else {
            bus.send(msg.createErrorReply("org.freedesktop.portal.Error.NotFound", "no such key"));
        }
        return true;
    }
    // Sends a change as the portal would. The value is wrapped once here, unlike the reply to
    // Read. Its D-Bus type follows the QVariant, which is why callers write uint(2) and not a
    // plain 2.
    static void announce(const QDBusConnection& bus, const QString& ns, const QString& key, const QVariant& v) {
        auto sig = QDBusMessage::createSignal("/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
                                              "SettingChanged");
        sig << ns << key << QVariant::fromValue(QDBusVariant(v));
        bus.send(sig);
    }
};
#endif

// A fresh home, a platform whose answers the test sets, and a counter of
// "close every page above the first" requests.
struct AppearanceFixture {
    // Declared first, so it exists before the constructor body opens the store and is destroyed
    // after everything else in the fixture.
    support::TempHome home;
    // Shared with the code under test: a test changes the answers through this pointer while the
    // appearance is already running.
    std::shared_ptr<platform::FixedAppearance> platform;
    int pops = 0;

    // An absent optional leaves its key unwritten, which is not the same as storing an empty
    // string; the "empty" row of storedMode() relies on that difference.
    explicit AppearanceFixture(bool platformDark = false, bool reduce = false,
                               std::optional<QString> storedTheme = {}, std::optional<QString> storedLite = {})
        : platform(std::make_shared<platform::FixedAppearance>(platformDark, reduce)) {
        // The platform goes in first, so nothing from here on can ask the one before it. The store
        // must be open before the two writes below.
        platform::setAppearance(platform);
        support::resetAll();
        Store::initSync();
        if (storedTheme) Store::set("ui_theme", *storedTheme);
        if (storedLite) Store::set("perf.lite.v1", *storedLite);
        Appearance::setPopToFirst([this] { ++pops; });
    }
    // Puts a fresh default platform in place, so the answers set by one test do not reach the
    // next.
    ~AppearanceFixture() { platform::setAppearance(std::make_shared<platform::FixedAppearance>()); }
};

// Qt Test runs a slot once for each row of its _data partner. The fixture is built inside the
// slot, so every row starts with its own home and platform.
class TstAppearance : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { fonts::loadBundled(); }

    void firstStartIsDark() {
        AppearanceFixture f(false);
        auto& a = theme::appearance();
        // Light before start(), so the dark result below must come from start() itself. The spy is
        // attached before the call to show that the first setting is applied without a signal.
        QVERIFY(!theme::activeDark());
        QSignalSpy spy(&a, &Appearance::changed);
        a.start();
        QCOMPARE(a.mode(), QString("dark"));
        QVERIFY(a.isDark());
        QVERIFY(theme::activeDark());
        QCOMPARE(spy.count(), 0);
        // A second start does nothing, even after the store changed.
        Store::set("ui_theme", "light");
        a.start();
        QCOMPARE(a.mode(), QString("dark"));
    }

    // The "light" and "dark" rows use a platform of the opposite brightness, so an answer taken
    // from the platform would fail. Unknown text falls back to dark, not to "system": "auto" on a
    // light platform gives dark, where "system" gives light. Matching is case-sensitive.
    void storedMode_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("platformDark");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << "light" << true << "light" << false;
        QTest::newRow("dark") << "dark" << false << "dark" << true;
        QTest::newRow("system on a dark platform") << "system" << true << "system" << true;
        QTest::newRow("system on a light platform") << "system" << false << "system" << false;
        QTest::newRow("unknown value") << "auto" << false << "dark" << true;
        QTest::newRow("capitalised") << "Light" << false << "dark" << true;
        QTest::newRow("empty") << "" << false << "dark" << true;
    }
    void storedMode() {
        QFETCH(QString, stored);
        QFETCH(bool, platformDark);
        QFETCH(QString, mode);
        QFETCH(bool, dark);
        AppearanceFixture f(platformDark, false, stored);
        theme::appearance().start();
        QCOMPARE(theme::appearance().mode(), mode);
        QCOMPARE(theme::appearance().isDark(), dark);
        QCOMPARE(theme::activeDark(), dark);
    }

    void ignoredModes_data() {
        QTest::addColumn<QString>("mode");
        QTest::newRow("current") << "dark";
        QTest::newRow("unknown") << "auto";
        QTest::newRow("capitalised") << "Light";
        QTest::newRow("empty") << "";
    }
    void ignoredModes() {
        QFETCH(QString, mode);
        AppearanceFixture f(false);
        auto& a = theme::appearance();
        a.start();
        QSignalSpy spy(&a, &Appearance::changed);
        a.setMode(mode);
        QCOMPARE(a.mode(), QString("dark"));
        QCOMPARE(spy.count(), 0);
        QCOMPARE(f.pops, 0);
        // The key is still absent: neither the default taken by start() nor the ignored value was
        // written.
        QVERIFY(!Store::get("ui_theme").has_value());
    }

    // What a choice does: stored value, darkness, pops of the root navigator
    // and notifications, from "dark" on a platform of either brightness.
    void choose_data() {
        QTest::addColumn<bool>("platformDark");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("pops");
        // Pops follow darkness, not mode. From "dark", choosing "system" on a dark platform keeps
        // darkness true, so 0 pops; on a light platform it turns false, so 1 pop.
        QTest::newRow("system on a dark platform: no flip") << true << "system" << true << 0;
        QTest::newRow("system on a light platform: flip") << false << "system" << false << 1;
        QTest::newRow("light: flip") << true << "light" << false << 1;
    }
    void choose() {
        QFETCH(bool, platformDark);
        QFETCH(QString, mode);
        QFETCH(bool, dark);
        QFETCH(int, pops);
        AppearanceFixture f(platformDark);
        auto& a = theme::appearance();
        a.start();
        // Built before the mode changes, so the segment checks at the end show that an existing
        // widget follows the choice.
        AppearanceSetting setting;
        QSignalSpy spy(&a, &Appearance::changed);
        a.setMode(mode);
        QCOMPARE(Store::get("ui_theme").value_or(""), mode);
        QCOMPARE(theme::activeDark(), dark);
        // Compares addresses: tk() returns a reference to one of two shared token sets, not a
        // copy.
        QCOMPARE(&tk(), dark ? &AppTokens::darkSet() : &AppTokens::lightSet());
        QCOMPARE(f.pops, pops);
        QCOMPARE(spy.count(), 1);  // notified once, flip or not
        for (const char* v : {"dark", "light", "system"})
            QCOMPARE(setting.segment(v)->current(), mode == QLatin1String(v));
    }

    void segmentTapChoosesMode() {
        AppearanceFixture f(false);
        theme::appearance().start();
        AppearanceSetting setting;
        auto* light = setting.findChild<AppearanceSegment*>("appearance.light");
        QVERIFY(light);
        QCOMPARE(light->text(), QString("Kunduzgi"));
        QVERIFY(setting.segment("dark")->current());
        // The effects are checked right after the click without running the event loop, so the
        // whole chain has to be synchronous.
        light->click();
        QCOMPARE(theme::appearance().mode(), QString("light"));
        QVERIFY(light->current());
        QVERIFY(!setting.segment("dark")->current());
        QCOMPARE(f.pops, 1);
    }

    void platformBrightness_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("follows");
        QTest::newRow("system follows") << "system" << true;
        QTest::newRow("dark ignores") << "dark" << false;
        QTest::newRow("light ignores") << "light" << false;
    }
    void platformBrightness() {
        QFETCH(QString, mode);
        QFETCH(bool, follows);
        // The platform starts dark so that setDark(false) below is a real change in every row.
        AppearanceFixture f(true, false, mode);
        auto& a = theme::appearance();
        a.start();
        const bool before = theme::activeDark();
        QSignalSpy spy(&a, &Appearance::changed);
        f.platform->setDark(false);
        if (follows) {
            QVERIFY(!theme::activeDark());
            QCOMPARE(spy.count(), 1);
            QCOMPARE(f.pops, 1);
        } else {
            QCOMPARE(theme::activeDark(), before);
            QCOMPARE(spy.count(), 0);
            QCOMPARE(f.pops, 0);
        }
        // In "system" mode a platform signal without a flip notifies nobody.
        if (follows) {
            // Emitted by hand while the platform still says light: darkness comes out the same, so
            // the count stays at 1.
            emit f.platform->brightnessChanged();
            QCOMPARE(spy.count(), 1);
        }
    }

    // The offer is the opposite of the darkness on screen, not of the mode: "system" on a light
    // platform offers dark. Tapping stores that explicit mode, so "system" is left behind.
    void toggleOffersTheOtherDarkness_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("platformDark");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<QString>("after");
        QTest::newRow("dark offers light") << "dark" << false << "Kunduzgi rejim" << "light";
        QTest::newRow("light offers dark") << "light" << true << "Tungi rejim" << "dark";
        QTest::newRow("system, light platform") << "system" << false << "Tungi rejim" << "dark";
        QTest::newRow("system, dark platform") << "system" << true << "Kunduzgi rejim" << "light";
    }
    void toggleOffersTheOtherDarkness() {
        QFETCH(QString, stored);
        QFETCH(bool, platformDark);
        QFETCH(QString, tooltip);
        QFETCH(QString, after);
        AppearanceFixture f(platformDark, false, stored);
        theme::appearance().start();
        ThemeToggleButton b;
        QCOMPARE(b.objectName(), QString("themeToggle"));
        QCOMPARE(b.toolTip(), tooltip);
        b.tap();
        QCOMPARE(Store::get("ui_theme").value_or(""), after);
        QCOMPARE(theme::appearance().mode(), after);
        QCOMPARE(f.pops, 1);
        // After the flip it offers the way back.
        QCOMPARE(b.offer(), stored == "system" ? (platformDark ? QString("dark") : QString("light")) : stored);
    }

    // Only "1" and "0" count as a choice and outrank the platform; other text is treated like a
    // missing key.
    void liteReading_data() {
        QTest::addColumn<QString>("stored");  // "-" = none
        QTest::addColumn<bool>("reduce");
        QTest::addColumn<bool>("lite");
        QTest::newRow("none, platform quiet") << "-" << false << false;
        QTest::newRow("none, platform asks") << "-" << true << true;
        QTest::newRow("on") << "1" << false << true;
        QTest::newRow("off despite the platform") << "0" << true << false;
        QTest::newRow("unknown follows the platform") << "yes" << true << true;
    }
    void liteReading() {
        QFETCH(QString, stored);
        QFETCH(bool, reduce);
        QFETCH(bool, lite);
        // The dash becomes an absent value here. Written to the store, it would test unknown text
        // instead of a missing key.
        AppearanceFixture f(false, reduce, {}, stored == "-" ? std::nullopt : std::optional<QString>(stored));
        QCOMPARE(Perf::lite(), lite);
        QCOMPARE(Perf::changed().value(), lite);
    }

    void setLiteOverridesThePlatform() {
        AppearanceFixture f(false, true);
        QVERIFY(Perf::lite());
        QSignalSpy spy(&Perf::changed(), &PerfNotifier::valueChanged);
        Perf::setLite(false);
        QVERIFY(!Perf::lite());
        QCOMPARE(Store::get("perf.lite.v1").value_or(""), QString("0"));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toBool(), false);
        // The same value again: stored, but nobody is told.
        Store::remove("perf.lite.v1");
        // With the key gone, the platform alone would make lite mode true. No signal follows, so
        // the new value is not compared with a fresh reading of the store and platform.
        Perf::setLite(false);
        QCOMPARE(Store::get("perf.lite.v1").value_or(""), QString("0"));
        QCOMPARE(spy.count(), 1);
    }

    void choiceReadBeforeTheStoreOpensIsNotLost() {
        AppearanceFixture f(false, false, {}, QString("1"));
        // The "1" was written, but a reset store cannot return it, and the quiet platform gives
        // false. That early answer must not be cached, or lite() would stay false once the store
        // opens again.
        Store::reset();
        QVERIFY(!Perf::lite());  // nothing to read yet
        Store::initSync();
        QVERIFY(Perf::lite());
    }

    void desktopPortal() {
#ifndef HAVE_BUS_TEST
        QSKIP("built without D-Bus");
#else
        QProcess daemon;
        // With --nofork the daemon stays the direct child of this QProcess, so terminate() reaches
        // it; --print-address writes the address that readLine() picks up.
        daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
        if (!daemon.waitForStarted(3000)) QSKIP("no dbus-daemon on this machine");
        QVERIFY(daemon.waitForReadyRead(5000));
        const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
        QVERIFY(!address.isEmpty());
        // Lets the source under test find this bus through its session connection, while the fake
        // portal connects separately by address.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        {
            // The inner scope destroys the source, the portal and the connection object before the
            // bus is disconnected and the daemon stopped.
            auto server = QDBusConnection::connectToBus(address, "fake-portal");
            QVERIFY(server.isConnected());
            FakePortal portal;
            // The object is registered before the service name, so a client that sees the name
            // also finds something answering at the path.
            QVERIFY(server.registerVirtualObject("/org/freedesktop/portal/desktop", &portal));
            QVERIFY(server.registerService("org.freedesktop.portal.Desktop"));

            // Made only now: the session bus is opened at the first use.
            auto source = platform::makeDesktopPortalAppearance();
            if (!source) QSKIP("built without D-Bus");
            // Attached before the event loop runs, so the first reply is counted: it turns the
            // initial "not dark" into dark, which makes 1.
            QSignalSpy bright(source.get(), &platform::AppearanceSource::brightnessChanged);
            // The first answer arrives asynchronously: 1 = prefer dark.
            QVERIFY(support::spinUntil([&] { return source->prefersDark(); }, 5000));
            QCOMPARE(bright.count(), 1);
            // The animation key is refused: animations count as on.
            QVERIFY(!source->reduceMotion());
            // A change announced by the portal: 2 = prefer light.
            FakePortal::announce(server, "org.freedesktop.appearance", "color-scheme", uint(2));
            QVERIFY(support::spinUntil([&] { return !source->prefersDark(); }, 5000));
            QCOMPARE(bright.count(), 2);
            QSignalSpy motion(source.get(), &platform::AppearanceSource::reduceMotionChanged);
            // The key has the opposite sense: animations off means reduced motion on. The portal
            // refuses to read this key, yet an announced change must still be taken up.
            FakePortal::announce(server, "org.gnome.desktop.interface", "enable-animations", false);
            QVERIFY(support::spinUntil([&] { return source->reduceMotion(); }, 5000));
            QCOMPARE(motion.count(), 1);
            // Other settings are ignored.
            FakePortal::announce(server, "org.freedesktop.appearance", "accent-color", uint(1));
            // No change is expected, so there is no condition to wait for; a fixed time gives the
            // signal a chance to arrive. Its uint(1) would mean dark if the key were not checked.
            support::spinFor(100);
            QCOMPARE(bright.count(), 2);
            server.unregisterService("org.freedesktop.portal.Desktop");
        }
        QDBusConnection::disconnectFromBus("fake-portal");
        daemon.terminate();
        // Waits for the exit so the QProcess is not destroyed while its daemon is still running.
        daemon.waitForFinished(3000);
#endif
    }

    void platformRequestIsReadLive() {
        AppearanceFixture f(false, false);
        QSignalSpy spy(&Perf::changed(), &PerfNotifier::valueChanged);
        QVERIFY(!Perf::lite());
        // Changed after the first reading and with no stored choice, so lite() has to ask the
        // platform again on each call.
        f.platform->setReduceMotion(true);
        QVERIFY(Perf::lite());
        QCOMPARE(spy.count(), 0);  // the notifier is for the user's choice only
    }
};

QTEST_MAIN(TstAppearance)
#include "tst_appearance.moc"

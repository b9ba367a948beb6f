// What the program's start leaves until its window has painted its first
// frame: the install claim, the desktop shortcut, the self-updater, the news
// watcher's ask of the notification service and the Russian texts of an
// Uzbek start. None has begun when the
// frame paints, and each still happens soon after it.
#include "app/root.h"
#include "app/startup.h"
#include "core/async.h"
#include "core/i18n.h"
#include "core/platform/notifications.h"
#include "core/storage.h"
#include "core/updater/app_updater.h"
#include "core/win_shortcut.h"
#include "ui/fonts.h"

#include "support/service_fixture.h"

#include <QtTest>

#include <atomic>
#include <memory>
#include <optional>

namespace {

// Counts the asks; the news watcher makes them on a worker thread.
struct CountingNotifier final : platform::Notifier {
    std::atomic<int> inits{0};
    bool init(QString* error) override {
        ++inits;
        if (error) *error = QStringLiteral("test notifier");
        return false;
    }
    bool show(const QString&, const QString&, QString*) override { return false; }
};

struct SeenAtFrame {
    size_t claims = 0;
    int notifierInits = 0;
    bool installId = false;
    bool updaterStarted = false;
    bool shortcut = false;
    bool allTables = false;
};

// What had begun at the first paint of any widget.
class FrameWatch : public QObject {
public:
    explicit FrameWatch(std::function<SeenAtFrame()> look) : look_(std::move(look)) { qApp->installEventFilter(this); }
    ~FrameWatch() override { qApp->removeEventFilter(this); }
    std::optional<SeenAtFrame> seen;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (!seen && e->type() == QEvent::Paint && o->isWidgetType()) seen = look_();
        return false;
    }

private:
    std::function<SeenAtFrame()> look_;
};

QCoro::Task<void> startInto(std::unique_ptr<ZelmoraApp>& root, bool& done) {
    co_await app::startUp(root);
    done = true;
}

// A widget that notes its own paint.
class Noting : public QWidget {
public:
    bool painted = false;

protected:
    void paintEvent(QPaintEvent*) override { painted = true; }
};

} // namespace

class TstStartAfterFrame : public QObject, public support::ServiceFixture {
    Q_OBJECT

    std::shared_ptr<CountingNotifier> notifier;

    SeenAtFrame look() {
        SeenAtFrame s;
        s.claims = stub->requestsTo("POST", "/public/partner/claim-install").size();
        s.notifierInits = notifier->inits;
        s.installId = Store::get(QStringLiteral("pa.install_id")).has_value();
        s.updaterStarted = !AppUpdater::instance().version().isEmpty();
        s.shortcut = Store::get(QLatin1String(WinShortcut::kPref)).has_value();
        s.allTables = I18n::tablesComplete();
        return s;
    }

private slots:
    void init() {
        support::resetAll();
        fonts::reset();
        I18n::forgetTables();
        QVERIFY(startHomeAndService());
        stub->onJson("POST", "/public/partner/claim-install", {{"ok", true}, {"matched", false}});
        notifier = std::make_shared<CountingNotifier>();
        platform::setNotifier(notifier);
    }
    void cleanup() {
        platform::setNotifier(nullptr);
        stopService();
    }

    void backgroundWorkFollowsTheFrame() {
        FrameWatch watch([this] { return look(); });
        std::unique_ptr<ZelmoraApp> root;
        bool done = false;
        async::detach(startInto(root, done), QStringLiteral("start"));
        QVERIFY(support::spinUntil([&] { return done && watch.seen.has_value(); }, 15000));
        const SeenAtFrame& atFrame = *watch.seen;
        QCOMPARE(atFrame.claims, size_t(0));
        QVERIFY(!atFrame.installId);
        QCOMPARE(atFrame.notifierInits, 0);
        QVERIFY(!atFrame.updaterStarted);
        QVERIFY(!atFrame.shortcut);
        QVERIFY(!atFrame.allTables);  // an Uzbek start: the Russian table follows

        // Each still happens, once, soon after the frame.
        QVERIFY(support::spinUntil([&] {
            const SeenAtFrame s = look();
            return s.claims == 1 && s.notifierInits == 1 && s.updaterStarted && s.shortcut && s.allTables;
        }));
        const auto claims = stub->requestsTo("POST", "/public/partner/claim-install");
        QCOMPARE(QString::fromStdString(claims.front().json().value("install_id", std::string())),
                 Store::get(QStringLiteral("pa.install_id")).value_or(QString()));
        QVERIFY(QFileInfo::exists(
            QDir(QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation)).filePath("zelmora.desktop")));
        root.reset();
    }

    void afterFirstPaint_data() {
        QTest::addColumn<bool>("shown");
        QTest::newRow("a window paints") << true;
        QTest::newRow("no window paints: after the wait") << false;
    }
    void afterFirstPaint() {
        QFETCH(bool, shown);
        Noting w;
        w.resize(200, 100);
        int calls = 0;
        bool paintedFirst = false;
        app::afterFirstPaint(
            [&] {
                ++calls;
                paintedFirst = w.painted;
            },
            shown ? 60'000 : 50);
        if (shown) w.show();
        QVERIFY(support::spinUntil([&] { return calls > 0; }));
        QCOMPARE(paintedFirst, shown);
        // Once only, whatever paints later.
        if (!shown) w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.repaint();
        QCoreApplication::processEvents();
        QCOMPARE(calls, 1);
    }
};

QTEST_MAIN(TstStartAfterFrame)
#include "tst_start_after_frame.moc"

// Which bundled faces the program's start has registered when its window
// first paints: signed out, the sign-in's alone, and every other one soon
// after that frame; signed in, every face before the shell is drawn. The
// install claim, whose id readies the secure random numbers, starts after
// that frame and still runs.
#include "app/root.h"
#include "app/startup.h"
#include "core/api.h"
#include "core/async.h"
#include "core/partner_attribution.h"
#include "core/session.h"
#include "core/storage.h"
#include "ui/fonts.h"

#include "support/fixtures.h"
#include "support/service_fixture.h"
#include "support/wait.h"

#include <QtTest>

#include <memory>
#include <optional>

namespace {

// The registered families at the first paint of any widget.
class FirstPaint : public QObject {
public:
    FirstPaint() { qApp->installEventFilter(this); }
    ~FirstPaint() override { qApp->removeEventFilter(this); }
    std::optional<QStringList> families;
    bool installIdAtFirstPaint = false;
    size_t claimsAtFirstPaint = 0;
    std::function<size_t()> claims = [] { return size_t(0); };

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (!families && e->type() == QEvent::Paint && o->isWidgetType()) {
            families = fonts::bundledFamilies();
            installIdAtFirstPaint = Store::get(QStringLiteral("pa.install_id")).has_value();
            claimsAtFirstPaint = claims();
        }
        return false;
    }
};

QCoro::Task<void> start(std::unique_ptr<ZelmoraApp>& root, bool& done) {
    co_await app::startUp(root);
    done = true;
}

} // namespace

class TstStartFaces : public QObject, public support::ServiceFixture {
    Q_OBJECT

private slots:
    void init() {
        beginCase();
        fonts::reset();
        // Nothing answers there: the start goes on offline.
        Api::setBaseEndpoint(QStringLiteral("http://127.0.0.1:9"));
    }
    void cleanup() {
        stub.reset();
        endCase();
    }

    void firstFrameFaces_data() {
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("signed out") << false;
        QTest::newRow("signed in") << true;
    }
    void firstFrameFaces() {
        QFETCH(bool, signedIn);
        if (signedIn) Store::set(QStringLiteral("token"), QStringLiteral("tok-owner"));
        FirstPaint watch;
        std::unique_ptr<ZelmoraApp> root;
        bool done = false;
        async::detach(start(root, done), QStringLiteral("start"));
        QVERIFY(support::spinUntil([&] { return done && watch.families.has_value(); }, 15000));
        QCOMPARE(Session::authed(), signedIn);
        const QStringList& first = *watch.families;
        for (const QString& f : {fonts::kText, fonts::kDisplay, fonts::kMono, fonts::kIconsOutlined, fonts::kIconsRound})
            QVERIFY2(first.contains(f), qPrintable(f));
        // The faces the sign-in does not draw come after its frame, and before the shell's.
        QCOMPARE(first.contains(fonts::kTextTabular), signedIn);
        QCOMPARE(first.contains(fonts::kIcons), signedIn);
        QVERIFY(support::spinUntil([] { return fonts::bundledFamilies().contains(fonts::kTextTabular); }));
        QCOMPARE(fonts::loadBundled(), support::bundledFontFileCount());
        // This start's install claim, due a turn or two after the frame, runs here, not in the next case's home.
        QVERIFY(support::spinUntil([] {
            return Store::get(QStringLiteral("pa.install_id")).has_value() && !PartnerAttribution::running();
        }));
        root.reset();
    }

    // A first start's install claim waits for the first frame (its id readies the
    // secure random numbers), and is sent after it with the id it stored.
    void installClaimAfterTheFirstFrame() {
        QVERIFY(startService());
        FirstPaint watch;
        watch.claims = [this] { return stub->requestsTo("POST", "/public/partner/claim-install").size(); };
        std::unique_ptr<ZelmoraApp> root;
        bool done = false;
        async::detach(start(root, done), QStringLiteral("start"));
        QVERIFY(support::spinUntil([&] { return done && watch.families.has_value(); }, 15000));
        QVERIFY(!watch.installIdAtFirstPaint);
        QCOMPARE(watch.claimsAtFirstPaint, size_t(0));
        QVERIFY(support::spinUntil([&] { return watch.claims() == 1; }));
        const auto id = Store::get(QStringLiteral("pa.install_id"));
        QVERIFY(id);
        const Json sent = stub->requestsTo("POST", "/public/partner/claim-install")[0].json();
        QCOMPARE(QString::fromStdString(sent.value("install_id", std::string())), *id);
        QVERIFY(support::spinUntil([] { return !PartnerAttribution::running(); }));
        root.reset();
    }
};

QTEST_MAIN(TstStartFaces)
#include "tst_start_faces.moc"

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
#include "support/wait.h"

#include <QDirIterator>
#include <QtTest>

#include <memory>
#include <optional>

namespace {

int bundledFileCount() {
    int n = 0;
    QDirIterator it(QStringLiteral(":/fonts"), {QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

// The registered families at the first paint of any widget.
class FirstPaint : public QObject {
public:
    FirstPaint() { qApp->installEventFilter(this); }
    ~FirstPaint() override { qApp->removeEventFilter(this); }
    std::optional<QStringList> families;
    bool installIdAtFirstPaint = false;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (!families && e->type() == QEvent::Paint && o->isWidgetType()) {
            families = fonts::bundledFamilies();
            installIdAtFirstPaint = Store::get(QStringLiteral("pa.install_id")).has_value();
        }
        return false;
    }
};

QCoro::Task<void> start(std::unique_ptr<ZelmoraApp>& root, bool& done) {
    co_await app::startUp(root);
    done = true;
}

} // namespace

class TstStartFaces : public QObject, public support::CleanCase {
    Q_OBJECT

private slots:
    void init() {
        // A claim of the case before would go on in this one's store.
        QVERIFY(support::spinUntil([] { return !PartnerAttribution::running(); }));
        beginCase();
        fonts::reset();
        // Nothing answers there: the start goes on offline.
        Api::setBaseEndpoint(QStringLiteral("http://127.0.0.1:9"));
    }
    void cleanup() { endCase(); }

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
        QCOMPARE(fonts::loadBundled(), bundledFileCount());
        // A first start's install claim: its id is drawn after the frame, not dropped.
        QVERIFY(!watch.installIdAtFirstPaint);
        QVERIFY(support::spinUntil([] { return Store::get(QStringLiteral("pa.install_id")).has_value(); }));
        root.reset();
    }
};

QTEST_MAIN(TstStartFaces)
#include "tst_start_faces.moc"

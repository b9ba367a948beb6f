// The faces a signed-out start registers before its first frame: the sign-in
// draws every text and glyph of that frame with them, in each language and
// appearance, exactly as it does once every bundled face is registered.
// A process of its own (as every module), so nothing else registered a face first.
#include "core/i18n.h"
#include "screens/login/auth_frame.h"
#include "screens/login/login_screen.h"
#include "ui/appearance.h"
#include "ui/fonts.h"
#include "ui/login_brand.h"
#include "ui/theme.h"

#include "support/anim_fixture.h"
#include "support/fixtures.h"
#include "support/wait.h"

#include <QFontInfo>
#include <QHash>
#include <QImage>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// Where two pictures differ, for the failure message.
QString difference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return QStringLiteral("sizes %1x%2 and %3x%4").arg(a.width()).arg(a.height()).arg(b.width()).arg(b.height());
    QRect box;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                ++n;
                box |= QRect(x, y, 1, 1);
            }
    return QStringLiteral("%1 pixels differ within %2,%3 %4x%5").arg(n).arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height());
}

} // namespace

class TstSignInFaces : public QObject {
    Q_OBJECT

    std::unique_ptr<support::AnimFx> fx;
    QHash<QString, QImage> withSignInFaces;
    int signInFiles = 0;

    // The signed-out start's window as the start builds it, at its size and in its looks, on its first frame.
    QImage firstFrame(const QString& lang, bool dark) {
        I18n::setLang(lang);
        Appearance::instance().setMode(dark ? QStringLiteral("dark") : QStringLiteral("light"));
        theme::setActiveDark(dark);
        theme::applyTheme(theme::buildThemeFor(dark ? AppTokens::darkSet() : AppTokens::lightSet()));
        QWidget window;
        auto* lay = new QVBoxLayout(&window);
        lay->setContentsMargins(0, 0, 0, 0);
        auto* screen = new LoginScreen(QString());
        lay->addWidget(screen);
        window.resize(1100, 720);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) return {};
        support::spinUntil([&] { return screen->frame() && screen->frame()->width() == 1100; });
        return window.grab().toImage();
    }

    static void rows() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("dark");
        for (const char* lang : {"uz", "uz_cyrl", "ru"}) {
            QTest::addRow("%s light", lang) << QString::fromLatin1(lang) << false;
            QTest::addRow("%s dark", lang) << QString::fromLatin1(lang) << true;
        }
    }

private slots:
    void initTestCase() {
        fx = std::make_unique<support::AnimFx>();
        signInFiles = fonts::loadSignInFaces();
        QVERIFY(signInFiles > 0);
        QVERIFY(signInFiles < support::bundledFontFileCount());
    }
    void cleanupTestCase() { fx.reset(); }

    void signInFacesAlone_data() { rows(); }
    void signInFacesAlone() {
        QFETCH(QString, lang);
        QFETCH(bool, dark);
        const QStringList before = fonts::bundledFamilies();
        QVERIFY(before.contains(fonts::kText));
        QVERIFY(!before.contains(fonts::kTextTabular));
        QVERIFY(!before.contains(fonts::kIcons));
        const QImage img = firstFrame(lang, dark);
        QVERIFY(!img.isNull());
        // Drawing the sign-in's glyphs registers no other face.
        QCOMPARE(fonts::bundledFamilies(), before);
        QCOMPARE(fonts::loadSignInFaces(), signInFiles);
        withSignInFaces.insert(QTest::currentDataTag(), img);
    }

    // The wordmark asks first for a face registered before the first frame,
    // so the font database looks for no stand-in while the frame is built.
    void wordmarkAsksForARegisteredFace() {
        const Wordmark_ mark(34);
        const QFont f = mark.wordFont();
        QCOMPARE(QFontInfo(f).family(), f.families().value(0));
        QCOMPARE(f.families().value(0), fonts::kDisplay);
    }

    void everyFaceAfterwards() {
        const int all = support::bundledFontFileCount();
        QCOMPARE(fonts::loadBundled(), all);
        // Once each: the faces already registered are not added again.
        QCOMPARE(fonts::loadBundled(), all);
        QCOMPARE(fonts::loadSignInFaces(), all);
        for (const QString& f : {fonts::kTextTabular, fonts::kDisplayTabular, fonts::kIcons, fonts::kMono})
            QVERIFY2(fonts::bundledFamilies().contains(f), qPrintable(f));
    }

    void sameFrameWithEveryFace_data() { rows(); }
    void sameFrameWithEveryFace() {
        QFETCH(QString, lang);
        QFETCH(bool, dark);
        const QImage first = withSignInFaces.value(QTest::currentDataTag());
        if (first.isNull()) QSKIP("runs after signInFacesAlone");
        QCOMPARE(fonts::loadBundled(), support::bundledFontFileCount());
        const QImage img = firstFrame(lang, dark);
        QVERIFY2(img == first, qPrintable(difference(img, first)));
    }
};

QTEST_MAIN(TstSignInFaces)
#include "tst_sign_in_faces.moc"

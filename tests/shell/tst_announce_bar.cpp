#include "shell/announce_bar.h"
#include "ui/perf.h"
#include "ui/theme.h"

#include "support/anim_fixture.h"

#include <QImage>
#include <QtTest>

#include <memory>

class TestAnnounceBar : public QObject {
    Q_OBJECT
    std::unique_ptr<support::AnimFx> fx;

    static Announce of(const char* json) { return Announce(json::parse(QByteArray(json)).value_or(Json::object())); }

private slots:
    void init() { fx = std::make_unique<support::AnimFx>(); }
    void cleanup() { fx.reset(); }

    void look_data();
    void look() {
        QFETCH(QString, json);
        QFETCH(bool, dark);
        const AnnounceBar::Look l = AnnounceBar::lookOf(of(json.toUtf8().constData()), dark);
        QTEST(l.color.name(QColor::HexArgb), "color");
        QTEST(l.bg1.name(QColor::HexArgb), "bg1");
        QTEST(l.bg2.name(QColor::HexArgb), "bg2");
        QTEST(double(l.size), "size");
        QTEST(l.weight, "weight");
        QTEST(int(l.period.count()), "periodMs");
    }

    void position_data();
    void position() {
        QFETCH(double, width);
        QFETCH(double, v);
        QFETCH(double, x);
        QVERIFY(support::near(AnnounceBar::textX(width, v), x, 1e-9));
    }

    // 800 px wide at "speed" 20: 80 px per second; the pass starts over after
    // one period.
    void runsOnTheClock();

    // In lite mode the text stands still at the left, readable, and the bar
    // asks for no frames; leaving lite mode starts the pass again.
    void liteModeStandsStill();

    // Each frame repaints only where the text was and is, not the whole strip.
    void repaintsOnlyTheText();

    // Two bars keep their own speeds.
    void twoBarsOwnSpeeds();

    // The strip runs from bg1 on the left to bg2 on the right, 30 px high; an
    // empty text is a plain strip.
    void paintsGradient();

    // The text keeps its natural width and is drawn as typed, tags and all:
    // at the middle of a pass a long text covers the whole bar.
    void longTextPlainAndClipped() {
        const QString text = QStringLiteral("<b>Aksiya</b> ") + QString(40, QLatin1Char('W'));
        Json j{{"text", text.toStdString()}, {"color", "#000000"}, {"bg1", "#FFFFFF"}};
        AnnounceBar bar{Announce(j)};
        QCOMPARE(bar.text(), text);
        bar.resize(200, AnnounceBar::kHeight);
        bar.seek(0.5);  // left edge at 0
        const QImage img = bar.grab().toImage();
        auto inkIn = [&](int x0, int x1) {
            for (int x = x0; x < x1; ++x)
                for (int y = 0; y < img.height(); ++y)
                    if (img.pixelColor(x, y).lightness() < 100) return true;
            return false;
        };
        // The tags show as typed at the left; the letters still reach the right edge.
        QVERIFY(inkIn(0, 12));
        QVERIFY(inkIn(img.width() - 20, img.width()));
    }
};

void TestAnnounceBar::look_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("color");  // #AARRGGBB
    QTest::addColumn<QString>("bg1");
    QTest::addColumn<QString>("bg2");
    QTest::addColumn<double>("size");
    QTest::addColumn<int>("weight");
    QTest::addColumn<int>("periodMs");
    const QString white = "#ffffffff", light = "#ff1f6bff", dark = "#ff3d6bff";
    QTest::newRow("only text, light") << R"({"text": "Salom"})" << false << white << light << light << 14.0 << 400 << 20000;
    QTest::newRow("only text, dark") << R"({"text": "Salom"})" << true << white << dark << dark << 14.0 << 400 << 20000;
    QTest::newRow("palette green is its base") << R"({"bg1": "green"})" << false << white
                                               << theme::palette().value("green").second.name(QColor::HexArgb)
                                               << theme::palette().value("green").second.name(QColor::HexArgb) << 14.0
                                               << 400 << 20000;
    QTest::newRow("eight digits carry alpha") << R"({"bg1": "#80112233", "bg2": "#445566"})" << false << white
                                              << "#80112233" << "#ff445566" << 14.0 << 400 << 20000;
    QTest::newRow("bad letter, 5 and 7 digits fall back")
        << R"({"color": "#GG0000", "bg1": "#12345", "bg2": "#1234567"})" << false << white << light << light << 14.0
        << 400 << 20000;
    QTest::newRow("bg2 falls back to a usable bg1") << R"({"bg1": "red", "bg2": "nope"})" << false << white
                                                    << theme::palette().value("red").second.name(QColor::HexArgb)
                                                    << theme::palette().value("red").second.name(QColor::HexArgb)
                                                    << 14.0 << 400 << 20000;
    QTest::newRow("text colour by hex") << R"({"color": "#7A4B00"})" << false << "#ff7a4b00" << light << light << 14.0
                                        << 400 << 20000;
    QTest::newRow("size 40 is 22, bold") << R"({"size": 40, "weight": "bold"})" << false << white << light << light
                                         << 22.0 << 700 << 20000;
    QTest::newRow("size 8 is 11, medium") << R"({"size": 8, "weight": "medium"})" << false << white << light << light
                                          << 11.0 << 500 << 20000;
    QTest::newRow("other weight is 400") << R"({"size": 16.5, "weight": "heavy"})" << false << white << light << light
                                         << 16.5 << 400 << 20000;
    QTest::newRow("speed 0") << R"({"speed": 0})" << false << white << light << light << 14.0 << 400 << 20000;
    QTest::newRow("speed -5") << R"({"speed": -5})" << false << white << light << light << 14.0 << 400 << 20000;
    QTest::newRow("speed 7.5") << R"({"speed": 7.5})" << false << white << light << light << 14.0 << 400 << 7500;
    QTest::newRow("speed as text is unusable") << R"({"speed": "fast"})" << false << white << light << light << 14.0
                                               << 400 << 20000;
    // A period that rounds to 0 ms would never move the text: unusable.
    QTest::newRow("speed rounding to 0 ms") << R"({"speed": 0.0004})" << false << white << light << light << 14.0
                                            << 400 << 20000;
    QTest::newRow("speed rounding to 1 ms") << R"({"speed": 0.0006})" << false << white << light << light << 14.0
                                            << 400 << 1;
}

void TestAnnounceBar::position_data() {
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("v");
    QTest::addColumn<double>("x");
    QTest::newRow("start: just beyond the right edge") << 800.0 << 0.0 << 800.0;
    QTest::newRow("a quarter: mid bar") << 800.0 << 0.25 << 400.0;
    QTest::newRow("half: at the left edge") << 800.0 << 0.5 << 0.0;
    QTest::newRow("near the end: a bar width beyond") << 390.0 << 0.999 << 390.0 - 2 * 390.0 * 0.999;
    QTest::newRow("wide window") << 1280.0 << 0.75 << -640.0;
}

void TestAnnounceBar::runsOnTheClock() {
    const int before = anim::AnimClock::activeCount();
    AnnounceBar bar(of(R"({"text": "Aksiya", "speed": 20})"));
    bar.resize(800, AnnounceBar::kHeight);
    bar.show();
    QVERIFY(bar.running());
    QCOMPARE(anim::AnimClock::activeCount(), before + 1);
    // A loop of the kit: the clock keeps the loop rate, not the full rate of a one-shot.
    auto* ticker = anim::AnimClock::instance().findChild<QTimer*>();
    QVERIFY(ticker);
    QCOMPARE(ticker->interval(), 33);
    fx->advance(1000);
    QVERIFY(support::near(AnnounceBar::textX(bar.width(), bar.value()), 720.0, 1e-6));
    fx->advance(4000);
    QVERIFY(support::near(bar.value(), 0.25));
    fx->advance(15000);
    QVERIFY(support::near(bar.value(), 0.0));
    // Hidden, it stops asking for frames.
    bar.hide();
    QVERIFY(!bar.running());
    QCOMPARE(anim::AnimClock::activeCount(), before);
}

void TestAnnounceBar::liteModeStandsStill() {
    const int before = anim::AnimClock::activeCount();
    AnnounceBar bar(of(R"({"text": "Aksiya", "speed": 20, "color": "#000000", "bg1": "#FFFFFF"})"));
    bar.resize(400, AnnounceBar::kHeight);
    bar.show();
    QVERIFY(bar.running());
    Perf::setLite(true);
    QVERIFY(!bar.running());
    QCOMPARE(anim::AnimClock::activeCount(), before);
    fx->advance(5000);
    // The text's ink starts near the left edge, where a moving pass would not be now.
    const QImage img = bar.grab().toImage();
    int first = -1;
    for (int x = 0; x < img.width() && first < 0; ++x)
        for (int y = 0; y < img.height(); ++y)
            if (img.pixelColor(x, y).lightness() < 128) {
                first = x;
                break;
            }
    QVERIFY2(first >= AnnounceBar::kStillX && first < AnnounceBar::kStillX + 8, qPrintable(QString::number(first)));
    Perf::setLite(false);
    QVERIFY(bar.running());
    QCOMPARE(anim::AnimClock::activeCount(), before + 1);
}

void TestAnnounceBar::repaintsOnlyTheText() {
    struct Spy : QObject {
        QRegion painted;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(e)->region();
            return false;
        }
    } spy;
    AnnounceBar bar(of(R"({"text": "Aksiya", "speed": 20})"));
    bar.resize(800, AnnounceBar::kHeight);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    fx->advance(1000);  // the text at x = 720
    QCoreApplication::processEvents();
    bar.installEventFilter(&spy);
    fx->advance(100);  // on to x = 712
    QVERIFY(QTest::qWaitFor([&] { return !spy.painted.isEmpty(); }));
    const QRect r = spy.painted.boundingRect();
    QVERIFY2(r.left() >= 700 && r.right() < 800, qPrintable(QStringLiteral("%1..%2").arg(r.left()).arg(r.right())));
    bar.removeEventFilter(&spy);
}

void TestAnnounceBar::twoBarsOwnSpeeds() {
    AnnounceBar a(of(R"({"text": "A", "speed": 10})")), b(of(R"({"text": "B", "speed": 40})"));
    a.show();
    b.show();
    fx->advance(5000);
    QVERIFY(support::near(a.value(), 0.5));
    QVERIFY(support::near(b.value(), 0.125));
}

void TestAnnounceBar::paintsGradient() {
    AnnounceBar bar(of(R"({"text": "", "bg1": "#FF0000", "bg2": "#0000FF"})"));
    bar.resize(400, 50);
    QCOMPARE(bar.height(), AnnounceBar::kHeight);
    const QImage img = bar.grab().toImage();
    const QColor left = img.pixelColor(1, 15), right = img.pixelColor(img.width() - 2, 15);
    QVERIFY2(left.red() > 240 && left.blue() < 15, qPrintable(left.name()));
    QVERIFY2(right.blue() > 240 && right.red() < 15, qPrintable(right.name()));
}

QTEST_MAIN(TestAnnounceBar)
#include "tst_announce_bar.moc"

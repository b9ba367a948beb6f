/*
 * Checks label-like widgets by reading back their colours, sizes, texts and painted pixels, with
 * expected colours taken from the same token sets the widgets use. Tests that need a themed parent
 * start with a DsFixture, which installs a fixed appearance, puts the animation clock in manual
 * mode and hands out a host widget. Animated widgets are shown first, then the clock is advanced
 * by hand and the shimmer's value is read, so no test waits for real time. Qt Test runs a slot
 * once per row of the slot with the same name plus _data.
 */
#include "core/platform/appearance_source.h"
#include "ui/anim/anim.h"
#include "ui/ds_labels.h"
#include "ui/fonts.h"
#include "ui/perf.h"
#include "ui/plain_label.h"
#include "ui/theme.h"

#include "support/fixtures.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QRadialGradient>
#include <QtTest>

#include <memory>

// Light tokens on a host window, motion allowed, frames delivered by hand.
struct DsFixture {
    support::TempHome home;
    support::ManualClock clock;
    std::shared_ptr<platform::FixedAppearance> platform;
    // Tests create their widgets on the stack with this host as parent, after the fixture. They
    // are destroyed first and detach themselves; in the opposite order the host would delete stack
    // objects as its children.
    QWidget host;

    DsFixture() : platform(std::make_shared<platform::FixedAppearance>(false, false)) {
        platform::setAppearance(platform);
        // The clock mode is shared by the whole process, so the destructor has to switch it back.
        // Until then frames come from advance().
        anim::AnimClock::setManual(true);
        theme::setTokens(&host, AppTokens::lightSet());
        host.resize(400, 800);
    }
    // This body runs before the members are destroyed, so the host still exists while the shared
    // clock and appearance are being reset.
    ~DsFixture() {
        anim::AnimClock::setManual(false);
        platform::setAppearance(nullptr);
    }
    const AppTokens& t() const { return AppTokens::lightSet(); }
};

class TstDsLabels : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test, since text widths and cut-off text depend on which fonts
    // are loaded.
    void initTestCase() { fonts::loadBundled(); }
    void badge_data();
    void badge();
    void banner();
    void bigNumberUnit_data();
    void bigNumberUnit();
    void sectionLabelInCapitals();
    void statIsTwoPlainLines();
    void skeletonListWidths();
    void skeletonOutsideAProviderStillShimmers();
    void shineBand_data();
    void shineBand();
    void liteStillsSkeletonsAndLowersGlass();
    void glassFill();
    void backdropGlow();
    void backdropKeepsTheGlowBandOnly_data();
    void backdropKeepsTheGlowBandOnly();
    void wrappedLabelSizesAreTheLabels_data();
    void wrappedLabelSizesAreTheLabels();
};

void TstDsLabels::badge_data() {
    QTest::addColumn<QString>("tone");
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("fill");
    const AppTokens& t = AppTokens::lightSet();
    QTest::newRow("ok") << "ok" << t.okStrong << t.okSoft;
    QTest::newRow("muted") << "muted" << t.muted << t.surface2;
    // A name that is not a tone must not fail or invent a colour: it gives the same pair as
    // "muted".
    QTest::newRow("palette name is muted") << "purple" << t.muted << t.surface2;
}

void TstDsLabels::badge() {
    QFETCH(QString, tone);
    QFETCH(QColor, text);
    QFETCH(QColor, fill);
    DsFixture f;
    DsBadge plain("3 ta", tone, std::nullopt, 24, &f.host);
    DsBadge withIcon("3 ta", tone, glyph::icons::check, 24, &f.host);
    QCOMPARE(plain.colors().strong, text);
    QCOMPARE(plain.colors().soft, fill);
    QCOMPARE(plain.sizeHint().height(), 24);
    // Both badges hold the same text, so its width cancels out and the remaining 18 is what the
    // icon adds, whatever the font measures.
    QCOMPARE(withIcon.sizeHint().width() - plain.sizeHint().width(), 14 + 4);
    // The pill is filled with the soft colour in the middle of its edge.
    plain.resize(plain.sizeHint());
    QImage img(plain.size(), QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground leaves the area around the pill transparent
    // instead of filling it with the window colour.
    plain.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    QCOMPARE(QColor(img.pixel(img.width() / 2, 1)).rgb(), fill.rgb());
}

void TstDsLabels::banner() {
    DsFixture f;
    DsBanner bare("Kassa yopiq", {}, &f.host);
    // With empty options the icon view is the Glyph itself. Once an iconWrapper is given,
    // iconView() returns the wrapper instead, as checked below.
    auto* icon = qobject_cast<Glyph*>(bare.iconView());
    QVERIFY(icon);
    QCOMPARE(icon->icon(), glyph::icons::warningAmber);
    QCOMPARE(icon->color(), f.t().warnStrong);
    QVERIFY(!bare.textLabel());
    QVERIFY(!bare.closeButton());
    QVERIFY(!bare.hasRipple());
    // The format is what proves that markup is shown as typed: text() returns the source string
    // for rich text as well, so comparing it alone would not tell the two apart.
    QCOMPARE(bare.titleLabel()->textFormat(), Qt::PlainText);

    int taps = 0, closes = 0;
    QWidget* wrapped = nullptr;
    DsBanner full("<b>Qarz</b>",
                  {.text = "2 ta mijoz", .tone = "bad", .onTap = [&] { ++taps; }, .onClose = [&] { ++closes; },
                   .iconWrapper = [&](QWidget* i) {
                       wrapped = new QWidget;
                       i->setParent(wrapped);
                       return wrapped;
                   }},
                  &f.host);
    QCOMPARE(full.titleLabel()->text(), QString("<b>Qarz</b>"));
    QCOMPARE(full.textLabel()->text(), QString("2 ta mijoz"));
    QCOMPARE(full.iconView(), wrapped);
    QVERIFY(full.hasRipple());
    full.resize(300, 60);
    QTest::mouseClick(&full, Qt::LeftButton, {}, QPoint(100, 30));
    QCOMPARE(taps, 1);
    full.closeButton()->click();
    QCOMPARE(closes, 1);
    // Still 1 after the close button was used: closing must not count as a tap on the banner too.
    QCOMPARE(taps, 1);
}

// The unit does not grow in proportion to the number: 13 of 20 is 0.65, 15 of 30 is 0.5 and 18 of
// 44 is about 0.41.
void TstDsLabels::bigNumberUnit_data() {
    QTest::addColumn<qreal>("size");
    QTest::addColumn<qreal>("unit");
    QTest::newRow("20") << 20.0 << 13.0;
    QTest::newRow("30") << 30.0 << 15.0;
    QTest::newRow("44") << 44.0 << 18.0;
}

void TstDsLabels::bigNumberUnit() {
    QFETCH(qreal, size);
    QFETCH(qreal, unit);
    DsFixture f;
    DsBigNumber n("1 250 000", "so'm", size, std::nullopt, &f.host);
    QCOMPARE(n.unitSize(), unit);
    QCOMPARE(n.color(), f.t().text);
    // The unit is the number's colour at three quarters opacity: 0.75 * 255 = 191.25, rounded to
    // 191.
    QCOMPARE(n.unitColor().alpha(), qRound(0.75 * 255));
    DsBigNumber red("5", "so'm", size, QColor(Qt::red), &f.host);
    // rgb() leaves the alpha out, so the faded unit can be compared with the full red it derives
    // from.
    QCOMPARE(red.unitColor().rgb(), QColor(Qt::red).rgb());
}

void TstDsLabels::sectionLabelInCapitals() {
    DsFixture f;
    DsSectionLabel l("Bugungi sotuvlar", nullptr, {16, 8, 16, 4}, &f.host);
    QCOMPARE(l.textView()->text(), QString("BUGUNGI SOTUVLAR"));
    QCOMPARE(l.textView()->style().size, 12.0);
    // colorOr() gets black as the fallback, so a style without a colour of its own would show up
    // here as black instead of the muted token.
    QCOMPARE(l.textView()->style().colorOr(Qt::black), f.t().muted);
    QCOMPARE(l.layout()->contentsMargins(), QMargins(16, 8, 16, 4));
}

void TstDsLabels::statIsTwoPlainLines() {
    DsFixture f;
    DsStat s("Tushum <b>", "1 200 000", &f.host);
    s.resize(60, 60);
    QCOMPARE(s.labelView()->text(), QString("Tushum <b>"));
    QCOMPARE(s.valueView()->style().size, 22.0);
    QCOMPARE(s.valueView()->style().weight, 700);
    QCOMPARE(s.valueView()->style().colorOr(Qt::black), f.t().text);
    // Too narrow: cut with an ellipsis on one line.
    QVERIFY(s.valueView()->shownText().endsWith(QChar(0x2026)));
}

void TstDsLabels::skeletonListWidths() {
    DsFixture f;
    DsSkeletonList list(3, {16, 8, 16, 8}, &f.host);
    list.resize(400, 400);
    f.host.show();
    list.show();
    // Delivers the pending show and layout events, so the geometry read below is settled.
    QApplication::processEvents();
    QCOMPARE(list.count(), 3);
    const double want[] = {0.70, 0.55, 0.70};
    for (int i = 0; i < 3; ++i) {
        DsSkeletonCard* c = list.card(i);
        QCOMPARE(c->height(), 56);
        QCOMPARE(c->width(), 400 - 32);
        const int cw = c->columnWidth();
        // What remains of the card beside the 32 wide avatar and the spacing: 368 - 66 = 302. The
        // first lines are then 211 (0.70) or 166 (0.55) wide, and the second line is 121 (0.4 *
        // 302 = 120.8).
        QCOMPARE(cw, 368 - 12 - 32 - 10 - 12);
        QCOMPARE(c->firstLine()->width(), qRound(cw * want[i]));
        QCOMPARE(c->firstLine()->height(), 12);
        QCOMPARE(c->secondLine()->width(), qRound(cw * 0.4));
        QCOMPARE(c->secondLine()->height(), 10);
        QCOMPARE(c->avatar()->size(), QSize(32, 32));
        // One provider for all: the list's own.
        QCOMPARE(c->firstLine()->provider(), list.shimmer());
        QVERIFY(!c->firstLine()->ownsProvider());
    }
    // 8 between the cards.
    QCOMPARE(list.card(1)->y() - list.card(0)->y(), 56 + 8);
}

void TstDsLabels::skeletonOutsideAProviderStillShimmers() {
    DsFixture f;
    DsSkeleton s(120, 12, 6, &f.host);
    f.host.show();
    QApplication::processEvents();
    QVERIFY(s.ownsProvider());
    SkeletonShimmer* p = s.provider();
    QVERIFY(p->loop()->running());
    const double a = p->value();
    anim::AnimClock::advance(350);
    const double b = p->value();
    // Only the difference is checked, so the starting phase does not matter. A quarter of the
    // range in 350 means 1400 for a whole pass at even speed.
    QVERIFY(std::abs(b - a - 0.25) < 1e-6);
}

// The rows lie on a straight line: the band starts at 400 * t - 200 and is 200 wide. The middle
// row, t = 0.5, is the value a shimmer is held at in lite mode.
void TstDsLabels::shineBand_data() {
    QTest::addColumn<double>("t");
    QTest::addColumn<qreal>("x0");
    QTest::addColumn<qreal>("x1");
    QTest::newRow("start") << 0.0 << -200.0 << 0.0;
    QTest::newRow("still") << 0.5 << 0.0 << 200.0;
    QTest::newRow("end") << 1.0 << 200.0 << 400.0;
}

void TstDsLabels::shineBand() {
    QFETCH(double, t);
    QFETCH(qreal, x0);
    QFETCH(qreal, x1);
    QCOMPARE(DsSkeleton::band(t), qMakePair(x0, x1));
}

void TstDsLabels::liteStillsSkeletonsAndLowersGlass() {
    DsFixture f;
    DsGlass glass(new QLabel("x"), {16, 16, 16, 16}, &f.host);
    DsSkeletonList list(1, {}, &f.host);
    f.host.show();
    QCOMPARE(glass.shadows().size(), f.t().raisedShadow.size());
    anim::AnimClock::advance(200);
    // Makes sure the shimmer has left 0.5 beforehand; otherwise the comparison after setLite()
    // could pass without anything having changed.
    QVERIFY(list.shimmer()->value() != 0.5);
    Perf::setLite(true);
    QCOMPARE(list.shimmer()->value(), 0.5);
    QVERIFY(!list.shimmer()->loop()->running());
    // A stopped loop must also ignore later frames, so the clock moves on once more before the
    // value is read again.
    anim::AnimClock::advance(300);
    QCOMPARE(list.shimmer()->value(), 0.5);
    QCOMPARE(glass.shadows().size(), f.t().cardShadow.size());
    // The number of shadows alone could be equal in both token lists, so a colour is compared too.
    QCOMPARE(glass.shadows().first().color, f.t().cardShadow.first().color);
}

void TstDsLabels::glassFill() {
    DsFixture f;
    DsGlass light(nullptr, {}, &f.host);
    // Nearly opaque white over white is white.
    QCOMPARE(light.fillColor().rgba(), QColor(Qt::white).rgba());
    // The fixture's host carries light tokens, so the dark glass needs a parent with its own set.
    QWidget darkHost;
    theme::setTokens(&darkHost, AppTokens::darkSet());
    DsGlass dark(nullptr, {}, &darkHost);
    const QColor c = dark.fillColor();
    QCOMPARE(c.alpha(), 255);
    // 97 % of the glass colour over the surface.
    QCOMPARE(c.red(), qRound(0.97 * 0x0D + 0.03 * 0x0E));
    QCOMPARE(c.blue(), qRound(0.97 * 0x22 + 0.03 * 0x24));
    // Even with empty padding the layout keeps the room that the shadow needs.
    QCOMPARE(dark.layout()->contentsMargins(), QMargins() + DsGlass::shadowRoom());
}

void TstDsLabels::backdropGlow() {
    DsFixture f;
    DsBackdrop b(new QLabel("page"), &f.host);
    b.resize(400, 800);
    QCOMPARE(b.glowCenter(), QPointF(400, -100));
    QCOMPARE(b.glowRadius(), 440.0);
    QImage img(b.size(), QImage::Format_ARGB32);
    b.render(&img);
    // The second render is deliberate: it must reuse the kept glow, which the counter below
    // confirms.
    b.render(&img);
    // The glow is painted once for a size, however often the page repaints.
    QCOMPARE(b.glowRenders(), 1);
    // Brighter accent near the top right than at the bottom left.
    QCOMPARE(QColor(img.pixel(2, 797)).rgb(), f.t().bg.rgb());
    QVERIFY(QColor(img.pixel(397, 2)).rgb() != f.t().bg.rgb());
}

void TstDsLabels::backdropKeepsTheGlowBandOnly_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("phone") << QSize(400, 800);
    QTest::newRow("desk") << QSize(1100, 720);
    QTest::newRow("tall narrow") << QSize(300, 2000);
    QTest::newRow("short wide") << QSize(1280, 300);
}

void TstDsLabels::backdropKeepsTheGlowBandOnly() {
    QFETCH(QSize, size);
    DsFixture f;
    DsBackdrop b(new QWidget, &f.host);
    b.resize(size);
    // The glow fades out above the bottom (on a tall narrow page, above the top): the kept picture is shorter.
    QVERIFY2(b.glowBand() < size.height(), qPrintable(QString::number(b.glowBand())));
    // Its left part is the plain colour too: the kept picture is narrower as well.
    QVERIFY2(b.glowLeft() > size.width() / 4, qPrintable(QString::number(b.glowLeft())));
    QImage img(size, QImage::Format_ARGB32);
    // Black on purpose: a strip the backdrop fails to paint stays black and is counted as a
    // difference from the reference.
    img.fill(Qt::black);
    b.render(&img);
    // The whole page with its glow kept in one picture, as drawn before only the band was kept.
    QPixmap whole(size);
    {
        QPainter c(&whole);
        c.fillRect(QRect(QPoint(), size), f.t().bg);
        QRadialGradient g(b.glowCenter(), b.glowRadius());
        g.setColorAt(0, f.t().glow);
        // The glow is gone at 0.7 of the radius. The clear stops keep the glow's own colour and
        // change only its opacity. These stops have to match the backdrop's, since the comparison
        // below allows no tolerance.
        g.setColorAt(0.7, theme::withOpacity(f.t().glow, 0));
        g.setColorAt(1, theme::withOpacity(f.t().glow, 0));
        c.fillRect(QRect(QPoint(), size), g);
    }
    QImage want(size, QImage::Format_ARGB32);
    want.fill(Qt::black);
    {
        QPainter p(&want);
        p.drawPixmap(0, 0, whole);
    }
    int differing = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) differing += img.pixel(x, y) != want.pixel(x, y);
    QCOMPARE(differing, 0);
}

// A wrapped plain label keeps the sizes it worked out: they are the ones a
// label of the toolkit gives, before and after what they depend on changes.
void TstDsLabels::wrappedLabelSizesAreTheLabels_data() {
    QTest::addColumn<QString>("change");
    // An empty string matches no branch of apply(), so this row compares unchanged labels twice.
    QTest::newRow("as made") << QString();
    QTest::newRow("new text") << QStringLiteral("text");
    QTest::newRow("larger font") << QStringLiteral("font");
    QTest::newRow("margins") << QStringLiteral("margins");
    QTest::newRow("indent") << QStringLiteral("indent");
}

void TstDsLabels::wrappedLabelSizesAreTheLabels() {
    QFETCH(QString, change);
    const DsTextStyle style = DsType::text(14);
    const QString text = QStringLiteral("Skaner, bir nechta savat, naqd · karta · qarzga — Сканер, несколько корзин");
    std::unique_ptr<QLabel> kept(ds::plainLabel(text, style, true));
    QLabel plain(text);
    plain.setTextFormat(Qt::PlainText);
    plain.setWordWrap(true);
    style.applyTo(&plain);
    auto sizes = [](const QLabel& l) {
        QList<int> out{l.sizeHint().width(), l.sizeHint().height(), l.minimumSizeHint().width(),
                       l.minimumSizeHint().height()};
        // 120 is asked again after other widths, so a height remembered for the wrong width would
        // be caught.
        for (int w : {40, 120, 200, 320, 1000, 120}) out << l.heightForWidth(w);
        return out;
    };
    // Besides checking the fresh label, this makes it work out its sizes before the change. The
    // second comparison can then reveal values that were kept too long.
    QCOMPARE(sizes(*kept), sizes(plain));
    auto apply = [&](QLabel& l) {
        if (change == QLatin1String("text")) l.setText(text + QLatin1Char(' ') + text);
        else if (change == QLatin1String("font")) l.setFont(DsType::text(22).font);
        else if (change == QLatin1String("margins")) l.setContentsMargins(10, 4, 30, 4);
        else if (change == QLatin1String("indent")) l.setIndent(24);
    };
    apply(*kept);
    apply(plain);
    QCOMPARE(sizes(*kept), sizes(plain));
}

QTEST_MAIN(TstDsLabels)
#include "tst_ds_labels.moc"

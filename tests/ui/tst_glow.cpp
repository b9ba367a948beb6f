/*
 * Checks the glow code at three depths: the numbers a GlowSpec yields at a phase t from 0 to 1,
 * the pixels a ShadowPainter makes of those sampled layers, and the widgets that play a spec over
 * time. Painter tests draw onto a small image and read single pixels back. Widget tests create the
 * Fx fixture first and step time with its advance(), so a phase is reached by arithmetic, such as
 * 1600 ms of a 3200 ms period for t 0.5. The mask cache is shared by the whole process, so tests
 * that count or compare masks clear it first.
 */
#include "core/platform/appearance_source.h"
#include "core/storage.h"
#include "ui/anim/glow.h"
#include "ui/perf.h"
#include "ui/theme.h"

#include "support/fixtures.h"
#include "support/images.h"

#include <QDir>
#include <QHBoxLayout>
#include <QPainter>
#include <QtTest>

#include "support/anim_fixture.h"

using namespace std::chrono_literals;
using anim::Curve;
using anim::Track;

namespace {

using Fx = support::AnimFx;
using support::box;
using support::near;

// A 100 x 100 black image with the shadows of a 40 x 40 box at (30, 30).
QImage paintShadows(const ShadowPainter& sp, QSizeF box = {40, 40}) {
    // The background is opaque black, so with a red shadow the red channel of a pixel directly
    // measures the shadow's strength. The translation puts the box's own origin at (30, 30);
    // probes elsewhere are given in image coordinates, where the default box spans 30 to 70 both
    // ways.
    QImage img(100, 100, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    QPainter p(&img);
    p.translate(30, 30);
    sp.paint(p, box);
    return img;
}

// Builds one already sampled layer with no offset, for tests that need a painter input without
// going through a spec and a phase.
GlowSpec::Sh sh(QColor c, double blur, double spread, bool inset = false) {
    return GlowSpec::Sh{c, blur, spread, inset, {0, 0}};
}

// A child that draws its body inside room kept clear (for a shadow of its own).
class BodyInRoom : public QWidget {
public:
    // The fixed size includes the room: a size of 40 x 40 with 10 on every side leaves a body of
    // 20 x 20 in the middle.
    BodyInRoom(QSize size, QMargins room) : room_(room) { setFixedSize(size); }

protected:
    // The room itself is left unpainted, so whatever lies behind the widget, a ring included,
    // shows through there.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect().marginsRemoved(room_), QColor(0xFF203040)); }

private:
    QMargins room_;
};

} // namespace

using support::maxChannelDiff;

// Qt Test runs the private slots as test functions; one with a partner of the same name ending in
// _data runs once per row of that partner, and QFETCH reads the columns by name, so names and
// types must agree in both.
class TstGlow : public QObject {
    Q_OBJECT
private slots:
    // The ping does its work in the first 0.7 of the period and then rests at its end state. That
    // is why t 0.35 is half way, and why t 0.85 already gives the full spread of 10 with no alpha
    // left.
    void ping() {
        const GlowSpec s = GlowSpec::ping("p", 2000ms, QColor(0xFF3D6BFF), 0.5, 10, 2);
        QCOMPARE(s.period, 2000ms);
        QCOMPARE(s.curve.x1, 0.0);
        QCOMPARE(s.curve.x2, 0.58);
        QCOMPARE(s.layers.size(), 1);
        const auto a = s.at(0);
        QVERIFY(near(a[0].color.alphaF(), 0.5, 0.003));
        QCOMPARE(a[0].spread, 2.0);
        QCOMPARE(a[0].blur, 0.0);
        QVERIFY(!a[0].inset);
        // The expected middle is derived from the curve instead of written as a number: the spread
        // goes from 2 to 10, hence 2 + 8 * k, while the alpha falls from 0.5 by the same eased
        // share.
        const double k = Curve::easeOut()(0.5);
        const auto mid = s.at(0.35);
        QVERIFY(near(mid[0].spread, 2 + 8 * k));
        QVERIFY(near(mid[0].color.alphaF(), 0.5 * (1 - k), 0.003));
        const auto late = s.at(0.85);
        QCOMPARE(late[0].color.alpha(), 0);
        QCOMPARE(late[0].spread, 10.0);
    }

    void axPingDefaults() {
        const GlowSpec a = Glows::axPing();
        const GlowSpec b = GlowSpec::ping("axPing", 2600ms, QColor(0xFF3D6BFF), 0.45, 9);
        QCOMPARE(a.period, b.period);
        // The phases cover the start, the way out, the end of the movement and the rest after it,
        // so a difference in either the keyframes or the hold would show. Sampled lists are
        // compared whole, with every field of a layer.
        for (double t : {0.0, 0.3, 0.7, 0.9}) QVERIFY(a.at(t) == b.at(t));
        QVERIFY(Glows::axPing(QColor(0xFFFF0000), 0.2).at(0)[0].color == theme::withOpacity(QColor(0xFFFF0000), 0.2));
    }

    // Each row samples one layer of one named glow at one phase. For the breathing glows t 0 is
    // the rest and t 0.5 the peak: the outer layer of bsBreath goes from alpha 0.18 and blur 10 to
    // alpha 0.42 and blur 22. The layer column is an index, so the order of layers within a spec
    // is pinned as well.
    void namedGlows_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("periodMs");
        QTest::addColumn<int>("layers");
        QTest::addColumn<double>("t");
        QTest::addColumn<int>("layer");
        QTest::addColumn<bool>("inset");
        QTest::addColumn<double>("alpha");
        QTest::addColumn<double>("blur");
        QTest::addColumn<double>("spread");
        QTest::newRow("bsBreath rest inset") << "bsBreath" << 3200 << 2 << 0.0 << 0 << true << 0.45 << 0.0 << 1.0;
        QTest::newRow("bsBreath rest outer") << "bsBreath" << 3200 << 2 << 0.0 << 1 << false << 0.18 << 10.0 << 0.0;
        QTest::newRow("bsBreath middle") << "bsBreath" << 3200 << 2 << 0.5 << 1 << false << 0.42 << 22.0 << 0.0;
        QTest::newRow("a2Breath is n9Breath slower") << "a2Breath" << 3200 << 2 << 0.5 << 1 << false << 0.42 << 20.0 << 0.0;
        QTest::newRow("n9Breath ring") << "n9Breath" << 3000 << 2 << 0.5 << 0 << false << 0.6 << 0.0 << 1.0;
        QTest::newRow("aDue ring") << "aDue" << 3000 << 2 << 0.5 << 0 << false << 0.45 << 0.0 << 1.0;
        // Blur and spread are checked even where the alpha is 0: an invisible layer keeps its
        // geometry, here a blur of 14, so that it can fade in without changing size.
        QTest::newRow("aRed constant blur") << "aRed" << 3200 << 1 << 0.0 << 0 << false << 0.0 << 14.0 << 0.0;
        QTest::newRow("aTile flash") << "aTile" << 6000 << 2 << 0.66 << 0 << true << 0.55 << 0.0 << 1.0;
        QTest::newRow("aTile quiet") << "aTile" << 6000 << 2 << 0.3 << 1 << false << 0.0 << 12.0 << 0.0;
        QTest::newRow("aGlowOff flash") << "aGlowOff" << 4000 << 1 << 0.7 << 0 << false << 0.5 << 12.0 << 0.0;
        QTest::newRow("pcPing") << "pcPing" << 2400 << 1 << 0.7 << 0 << false << 0.0 << 0.0 << 16.0;
        QTest::newRow("obDotW") << "obDotW" << 2400 << 1 << 0.5 << 0 << false << 0.55 << 12.0 << 1.0;
        QTest::newRow("n2Glow inset") << "n2Glow" << 3200 << 2 << 0.5 << 0 << true << 0.5 << 0.0 << 1.0;
        QTest::newRow("a2PingOk3") << "a2PingOk3" << 3000 << 1 << 0.0 << 0 << false << 0.45 << 0.0 << 0.0;
    }
    void namedGlows() {
        QFETCH(QString, name);
        QFETCH(int, periodMs);
        QFETCH(int, layers);
        QFETCH(double, t);
        QFETCH(int, layer);
        QFETCH(bool, inset);
        QFETCH(double, alpha);
        QFETCH(double, blur);
        QFETCH(double, spread);
        // Rows name their glow by text, and this map turns the text into the shared constant. A
        // name missing here gives a null pointer that is dereferenced below, so a new row for
        // another glow needs its entry in this map too.
        const QMap<QString, const GlowSpec*> all = {
            {"bsBreath", &Glows::bsBreath()}, {"a2Breath", &Glows::a2Breath()}, {"n9Breath", &Glows::n9Breath()},
            {"aDue", &Glows::aDue()},         {"aRed", &Glows::aRed()},         {"aTile", &Glows::aTile()},
            {"aGlowOff", &G1Glows::aGlowOff()}, {"pcPing", &Glows::pcPing()},   {"obDotW", &Glows::obDotW()},
            {"n2Glow", &Glows::n2Glow()},     {"a2PingOk3", &G1Glows::a2PingOk3()},
        };
        const GlowSpec& s = *all.value(name);
        QCOMPARE(s.period, std::chrono::milliseconds(periodMs));
        QCOMPARE(s.layers.size(), layers);
        const auto sampled = s.at(t);
        QCOMPARE(sampled[layer].inset, inset);
        // The tolerance of 0.003 is a little more than half a step of an 8-bit alpha (1 / 510,
        // about 0.002), so rounding to such a step passes while a neighbouring value 0.01 away
        // fails.
        QVERIFY2(near(sampled[layer].color.alphaF(), alpha, 0.003), qPrintable(QString::number(sampled[layer].color.alphaF())));
        QVERIFY(near(sampled[layer].blur, blur));
        QVERIFY(near(sampled[layer].spread, spread));
        // A constant is built once and shared.
        QCOMPARE(&Glows::bsBreath(), &Glows::bsBreath());
    }

    // The second control value of 1.56 makes the curve overshoot 1, so an alpha going from 0 to 1
    // would be carried past 1 near the peak. The highest sampled value has to be exactly 1.
    void alphaIsClamped() {
        ShadowKf l = GlowSpec::breathe(Qt::red, 0, 1);
        GlowSpec s{"over", 1s, Curve::bezier(0.34, 1.56, 0.64, 1.0), {l}};
        double highest = 0;
        for (double t = 0; t <= 1.0; t += 0.01) highest = std::max(highest, double(s.at(t)[0].color.alphaF()));
        QCOMPARE(highest, 1.0);
    }

    // Equality has no visible tolerance, as a spread differing by 0.0001 already counts as another
    // layer. Equal layers must also hash alike, or a hash lookup could miss an entry that is
    // there.
    void sampledEquality() {
        const auto a = sh(Qt::red, 2, 3);
        QVERIFY(a == sh(Qt::red, 2, 3));
        QVERIFY(!(a == sh(Qt::red, 2, 3.0001)));
        QVERIFY(!(a == sh(Qt::red, 2, 3, true)));
        QCOMPARE(qHash(a), qHash(sh(Qt::red, 2, 3)));
    }

    // The first layer takes its peak alpha from the colour passed in, here 0x80, which is 128 of
    // 255. The second takes its peak blur from the other argument, 30, but has a peak alpha of
    // 0.35 that does not follow the colour.
    void fieldGlows() {
        const GlowSpec f = G1Glows::aField(QColor::fromRgba(0x80FF0000), 30);
        QCOMPARE(f.period, 3600ms);
        QCOMPARE(f.layers.size(), 2);
        QVERIFY(near(f.at(0.5)[0].color.alphaF(), 128 / 255.0, 0.003));
        QCOMPARE(f.at(0.5)[0].spread, 6.0);
        QCOMPARE(f.at(0)[0].spread, 4.0);
        QCOMPARE(f.at(0.5)[1].blur, 30.0);
        QVERIFY(near(f.at(0.5)[1].color.alphaF(), 0.35, 0.003));
        // With no widget to take tokens from, the colour has to match what tk() gives for a null
        // widget. This variant peaks at a blur of 20.
        const GlowSpec g3 = GlowsG3::aField(nullptr);
        QCOMPARE(g3.at(0)[0].color.rgba(), tk(nullptr).accentSoft.rgba());
        QCOMPARE(g3.at(0.5)[1].blur, 20.0);
    }

    // ---- the painter ----

    void painter_data() {
        QTest::addColumn<bool>("inset");
        QTest::addColumn<double>("blur");
        QTest::addColumn<double>("spread");
        QTest::addColumn<QPoint>("probe");
        QTest::addColumn<bool>("painted");
        // The box spans 30..70; radius 0 (square).
        QTest::newRow("ring beside") << false << 0.0 << 6.0 << QPoint(73, 50) << true;
        // The ring covers 6 pixels past the box edge at 70, so 73 lies in it and 78 is 2 pixels
        // beyond its end. With no blur there is no soft tail to allow for.
        QTest::newRow("ring ends at its spread") << false << 0.0 << 6.0 << QPoint(78, 50) << false;
        QTest::newRow("nothing over the child") << false << 0.0 << 6.0 << QPoint(50, 50) << false;
        // A blur of 12 is a sigma of 6, so 4 pixels out roughly a quarter of the red is left, near
        // 60 of 255 and well above the threshold of 20.
        QTest::newRow("halo fades out") << false << 12.0 << 0.0 << QPoint(74, 50) << true;
        // An inset spread grows inwards: 4 pixels cover 30 to 34, which holds the probe at 32. The
        // next two rows probe the middle of the box and a point outside it.
        QTest::newRow("inset band") << true << 0.0 << 4.0 << QPoint(32, 50) << true;
        QTest::newRow("inset leaves the middle") << true << 0.0 << 4.0 << QPoint(50, 50) << false;
        QTest::newRow("inset nothing outside") << true << 0.0 << 4.0 << QPoint(27, 50) << false;
    }
    void painter() {
        QFETCH(bool, inset);
        QFETCH(double, blur);
        QFETCH(double, spread);
        QFETCH(QPoint, probe);
        QFETCH(bool, painted);
        // The inset flag goes in twice, once as the kind of the layer and once as the kind this
        // painter draws. If the two differed the layer would be skipped and the rows that expect
        // paint would fail.
        const ShadowPainter sp{{sh(Qt::red, blur, spread, inset)}, 0.0, inset};
        const QImage img = paintShadows(sp);
        QCOMPARE(qRed(img.pixel(probe)) > 20, painted);
    }

    // A blurred layer is drawn from a kept mask, tinted by its alpha: the
    // picture is the one worked out afresh, within a level or two, whether the
    // mask was just made or found; blur and spread between the mask steps too.
    void cachedMaskPaintsTheSamePicture_data() {
        // The rows differ in what shapes a mask: blur, spread, corner radius, offset and kind. Odd
        // blurs such as 13.37 are there because a mask kept for a rounded value must still give
        // nearly the same picture.
        QTest::addColumn<QColor>("color");
        QTest::addColumn<double>("blur");
        QTest::addColumn<double>("spread");
        QTest::addColumn<bool>("inset");
        QTest::addColumn<QPointF>("offset");
        // The radius travels as a QVariant so that an invalid one can stand for no radius at all,
        // which gives a stadium and is not the same as a radius of 0.
        QTest::addColumn<QVariant>("radius");
        QTest::newRow("outer halo") << QColor(255, 40, 40, 255) << 16.0 << 0.0 << false << QPointF() << QVariant(8.0);
        QTest::newRow("faint outer halo, odd blur") << QColor(0x6E, 0x95, 0xFF, 46) << 13.37 << 0.0 << false << QPointF()
                                                    << QVariant(14.0);
        QTest::newRow("outer halo with spread") << QColor(0x3D, 0x6B, 0xFF, 140) << 12.0 << 0.61 << false << QPointF()
                                                << QVariant(4.0);
        QTest::newRow("stadium halo") << QColor(0xFF, 0xB5, 0x47, 200) << 21.9 << 0.0 << false << QPointF() << QVariant();
        QTest::newRow("offset shadow") << QColor(20, 200, 60, 160) << 6.0 << 0.0 << false << QPointF(2, 3) << QVariant(6.0);
        QTest::newRow("offset hard shadow") << QColor(20, 200, 60, 160) << 0.0 << 0.0 << false << QPointF(0, 2)
                                            << QVariant(6.0);
        QTest::newRow("inset glow") << QColor(255, 255, 255, 180) << 10.3 << 1.0 << true << QPointF() << QVariant(10.0);
        QTest::newRow("small blur") << QColor(255, 0, 0, 255) << 1.3 << 0.0 << false << QPointF() << QVariant(0.0);
    }
    void cachedMaskPaintsTheSamePicture() {
        QFETCH(QColor, color);
        QFETCH(double, blur);
        QFETCH(double, spread);
        QFETCH(bool, inset);
        QFETCH(QPointF, offset);
        QFETCH(QVariant, radius);
        // An empty cache makes the order below meaningful: the first cached painting has to make
        // its mask and the second finds it. The last field of ShadowPainter selects the kept mask,
        // so the fresh picture in between leaves no doubt about which was which.
        ShadowMasks::clear();
        const std::optional<double> rad = radius.isValid() ? std::optional<double>(radius.toDouble()) : std::nullopt;
        const QVector<GlowSpec::Sh> layers{GlowSpec::Sh{color, blur, spread, inset, offset}};
        const QImage fresh = paintShadows(ShadowPainter{layers, rad, inset, false});
        const QImage made = paintShadows(ShadowPainter{layers, rad, inset, true});
        const QImage found = paintShadows(ShadowPainter{layers, rad, inset, true});
        // Made and found must match to the bit, since both come from one mask. Only the comparison
        // with the fresh picture gets a tolerance, of 3 levels per channel.
        QCOMPARE(found, made);
        const int diff = maxChannelDiff(fresh, made);
        QVERIFY2(diff <= 3, qPrintable(QStringLiteral("differs by %1").arg(diff)));
        // The glow is really there (the comparison is not of two empty pictures).
        QVERIFY(maxChannelDiff(fresh, paintShadows(ShadowPainter{{}, rad, inset, false})) > 8);
        // The same layer in another alpha and colour is the same mask tinted, or one of its own.
        QColor other = color;
        // Half the alpha, for example 46 down to 23, is painted while the mask of the stronger
        // layer is still kept, so a mask that had the first alpha baked in would come out too
        // bright here.
        other.setAlpha(color.alpha() / 2);
        const QVector<GlowSpec::Sh> dim{GlowSpec::Sh{other, blur, spread, inset, offset}};
        QVERIFY(maxChannelDiff(paintShadows(ShadowPainter{dim, rad, inset, false}), paintShadows(ShadowPainter{dim, rad, inset, true})) <= 3);
    }

    // A breathing glow plays its loop from a few dozen masks; masks of many
    // sizes never take more than the budget.
    void maskCacheIsBoundedAndReused() {
        ShadowMasks::clear();
        const GlowSpec& spec = Glows::bsBreath();
        // The image is never filled because its pixels are not read; the paintings serve to fill
        // the cache, and the test looks at counts and bytes.
        QImage img(300, 200, QImage::Format_ARGB32_Premultiplied);
        auto playLoop = [&] {
            for (int frame = 0; frame < 200; ++frame) {
                const auto sampled = spec.at(frame / 200.0);
                QPainter p(&img);
                p.translate(80, 78);
                // The cache flag is left out, so this also relies on kept masks being the default.
                // The outer and the inset painter both draw the same sampled list and each picks
                // its own kind from it.
                ShadowPainter{sampled, 14.0, false}.paint(p, {140, 44});
                ShadowPainter{sampled, 14.0, true}.paint(p, {140, 44});
            }
        };
        playLoop();
        const int firstLoop = ShadowMasks::count();
        // One loop makes 400 paintings with a blur that changes from frame to frame. Fewer than 80
        // masks shows that neighbouring values share one, and more than 1 shows that the cache is
        // in use at all.
        QVERIFY2(firstLoop > 1 && firstLoop < 80, qPrintable(QString::number(firstLoop)));
        playLoop();
        // An unchanged count means that the second loop added no masks of its own, so a glow that
        // runs on does not grow the cache.
        QCOMPARE(ShadowMasks::count(), firstLoop);
        QImage big(10, 10, QImage::Format_ARGB32_Premultiplied);
        // Sixty widths, from 200 to 1380, each need a mask of their own size. The budget is
        // checked after every painting, not just at the end, so it may not be exceeded in passing
        // either.
        for (int w = 200; w < 1400; w += 20) {
            QPainter p(&big);
            ShadowPainter{{sh(Qt::red, 30, 0)}, 10.0, false}.paint(p, {double(w), 300});
            QVERIFY(ShadowMasks::bytes() <= ShadowMasks::kBudgetBytes);
        }
        // Guards the check above against passing for the wrong reason: if large masks were not
        // kept at all, the bytes would stay under the budget without any bound at work.
        QVERIFY(ShadowMasks::bytes() > ShadowMasks::kBudgetBytes / 2);
        ShadowMasks::clear();
        QCOMPARE(ShadowMasks::count(), 0);
    }

    // An outer painter gets an inset layer in full red and an outer layer with alpha 0, and must
    // draw neither. The probes sit where the inset band would be, where the ring would be, and in
    // the middle.
    void painterSkipsOtherKindAndTransparent() {
        const ShadowPainter outer{{sh(Qt::red, 0, 6, true), sh(QColor(255, 0, 0, 0), 8, 6)}, 0.0, false};
        const QImage img = paintShadows(outer);
        for (QPoint p : {QPoint(32, 50), QPoint(73, 50), QPoint(50, 50)}) QCOMPARE(qRed(img.pixel(p)), 0);
    }

    void blurIsHalfTheValueAsSigma() {
        // A sigma of blur / 2 leaves about 16 % of the strength one sigma out
        // and almost none beyond three.
        const ShadowPainter sp{{sh(Qt::red, 16, 0)}, 0.0, false};
        const QImage img = paintShadows(sp);
        // The box ends at 70 and blur 16 means sigma 8, so 8 pixels out is one sigma and 24 is
        // three. If the full 16 were the sigma, the second probe would be just 1.5 sigma out, with
        // about 5 % left, and break the limit of 2 %.
        const double oneSigma = qRed(img.pixel(70 + 8, 50)) / 255.0;
        const double threeSigma = qRed(img.pixel(70 + 24, 50)) / 255.0;
        QVERIFY2(oneSigma > 0.1 && oneSigma < 0.25, qPrintable(QString::number(oneSigma)));
        QVERIFY2(threeSigma < 0.02, qPrintable(QString::number(threeSigma)));
    }

    // Without a radius the corners are rounded by half the shorter side. For the square, the
    // spread of 6 makes a circle of radius 26 around (50, 50): the probe (29, 29) is almost 30
    // away and stays empty, though a square ring would have covered it, while (73, 50) is 23 away
    // and inside.
    void stadiumWithoutRadius_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("probe");
        QTest::addColumn<bool>("painted");
        QTest::newRow("square gives a circle: corner empty") << QSize(40, 40) << QPoint(29, 29) << false;
        QTest::newRow("square gives a circle: side filled") << QSize(40, 40) << QPoint(73, 50) << true;
        // The box of 40 x 20 spans 30 to 50 in height, so its ring lies from 24 to 30 above the
        // flat top, and the probe at 27 is in the middle of it.
        QTest::newRow("wide gives a stadium: flat top") << QSize(40, 20) << QPoint(50, 27) << true;
    }
    void stadiumWithoutRadius() {
        QFETCH(QSize, size);
        QFETCH(QPoint, probe);
        QFETCH(bool, painted);
        const ShadowPainter sp{{sh(Qt::red, 0, 6)}, std::nullopt, false};
        QCOMPARE(qRed(paintShadows(sp, size).pixel(probe)) > 100, painted);
    }

    // ---- the views ----

    void pulsePaintersFollowTheLayers() {
        // The fixture is declared before the pulses and so is destroyed after them, which keeps
        // the stepped time in place for as long as a widget might use it. The tests below keep to
        // the same order.
        Fx fx;
        GlowPulse outer(Glows::pcGlow(), box(20, 20));
        QVERIFY(outer.outerPainter());
        QVERIFY(!outer.insetPainter());
        QVERIFY(!outer.over());
        // A spec with nothing but inset layers must get no outer painter and no halo, as nothing
        // reaches beyond the box.
        GlowSpec onlyInset{"in", 1s, Curve::easeInOut(), {GlowSpec::breathe(Qt::white, 0.4, 0.6, {.inset = true, .s0 = 1, .s1 = 1})}};
        GlowPulse inner(onlyInset, box(20, 20));
        QVERIFY(!inner.outerPainter());
        QVERIFY(inner.insetPainter());
        QVERIFY(!inner.halo());
        GlowPulse both(Glows::bsBreath(), box(20, 20));
        QVERIFY(both.outerPainter() && both.insetPainter());
    }

    void pulseRunsAndRests_data() {
        QTest::addColumn<int>("how");  // 0 runs, 1 lite, 2 request, 3 disabled
        QTest::newRow("runs") << 0;
        QTest::newRow("lite") << 1;
        QTest::newRow("request") << 2;
        QTest::newRow("disabled") << 3;
    }
    void pulseRunsAndRests() {
        QFETCH(int, how);
        Fx fx;
        // Both switches are set before the pulse is built, so these rows cover a glow that starts
        // at rest, not one that is stopped on its way.
        if (how == 1) Perf::setLite(true);
        if (how == 2) fx.platform->setReduceMotion(true);
        GlowPulse g(Glows::bsBreath(), box(60, 30), GlowPulse::Opts{.radius = 12, .enabled = how != 3});
        fx.advance(1600);
        if (how == 0) {
            QVERIFY(g.shadows() == Glows::bsBreath().at(0.5));
        } else {
            // Resting means the state at t 0, and also that nothing stays registered with the
            // clock: an idle glow must not cause ticks.
            QVERIFY(g.shadows() == Glows::bsBreath().at(0));
            QCOMPARE(anim::AnimClock::activeCount(), 0);
        }
    }

    void pulseDelayIsAPhase() {
        Fx fx;
        // The delay sets the loop back by 600 / 2400 = 0.25 of a turn, so it stands at 0.75 from
        // the outset. No time is advanced, which shows that the glow does not wait for the delay
        // to pass.
        GlowPulse g(Glows::pcPing(), box(20, 20), GlowPulse::Opts{.delay = 600ms});  // a quarter of 2400
        QVERIFY(g.shadows() == Glows::pcPing().at(0.75));
    }

    // The ring goes round what the child draws and reaches beyond its box:
    // through a bare holder as tight as the glow, not through one that paints.
    void pulsePaintsAroundTheChild_data() {
        QTest::addColumn<int>("inset");
        QTest::addColumn<bool>("told");    // the child tells its margins instead of the options
        QTest::addColumn<QString>("held");  // "", "bare" or "painted" holder as tight as the glow
        QTest::newRow("the whole child") << 0 << false << "";
        // A child that keeps room for its own shadow: the ring goes round what it draws.
        QTest::newRow("the child's body") << 10 << false << "";
        QTest::newRow("the body the child tells") << 10 << true << "";
        QTest::newRow("in a bare holder") << 0 << false << "bare";
        QTest::newRow("in a bare holder, the body told") << 10 << true << "bare";
        QTest::newRow("in a holder that paints") << 0 << false << "painted";
    }
    void pulsePaintsAroundTheChild() {
        QFETCH(int, inset);
        QFETCH(bool, told);
        QFETCH(QString, held);
        Fx fx;
        QWidget page;
        page.resize(200, 120);
        page.setAutoFillBackground(true);
        QPalette pal;
        pal.setColor(QPalette::Window, Qt::white);
        page.setPalette(pal);
        const QMargins room(inset, inset, inset, inset);
        auto* child = new BodyInRoom(QSize(40, 40), room);
        if (told) child->setProperty(decor::kBodyMarginsProperty, QVariant::fromValue(room));
        // The body's margins reach the glow by exactly one way: through the property on the child,
        // with empty margins in the options, or through the options alone. Both must ring the same
        // box.
        auto* p = new GlowPulse(Ping::defaultSpec(), child, GlowPulse::Opts{.radius = 0, .inset = told ? QMargins() : room});
        QWidget* holder = nullptr;
        if (!held.isEmpty()) {
            holder = new QWidget(&page);
            if (held == "painted") {
                holder->setAutoFillBackground(true);
                holder->setPalette(pal);
            }
            // Holder and glow are both 40 x 40 with no layout margins, so there is no space inside
            // the holder for a ring. Showing it takes a halo that is parented further out.
            holder->setGeometry(80, 40, 40, 40);
            auto* lay = new QHBoxLayout(holder);
            lay->setContentsMargins(0, 0, 0, 0);
            lay->addWidget(p);
        } else {
            p->setParent(&page);
            p->setGeometry(80, 40, 40, 40);
        }
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(p->geometry().size(), QSize(40, 40));
        // The child ends at 80 + 40 = 120 on the page, so a room of 10 moves the ringed edge in to
        // 110. The probes below are offsets from this edge.
        const int edge = 120 - inset;  // the right edge of the ringed box
        // At rest the ring has no width: nothing shows beside the body, not even its edge's hairline.
        QImage img = page.grab().toImage();
        QCOMPARE(img.pixel(edge, 60), QColor(Qt::white).rgb());
        fx.advance(600);  // t 0.25: the ring is out and still strong
        const double spread = p->shadows()[0].spread;
        QVERIFY(spread > 8);
        img = page.grab().toImage();
        const QRgb ring = img.pixel(edge + int(spread / 2), 60);
        if (held == "painted" && inset == 0) {
            QCOMPARE(ring, QColor(Qt::white).rgb());  // a holder that paints covers what lies beyond its box
            QCOMPARE(p->halo()->parentWidget(), holder);
        } else {
            // The ring is bluish over white, so it shows as a drop in red while blue stays higher.
            // A plain grey shade would not pass.
            QVERIFY2(qRed(ring) < 240 && qBlue(ring) > qRed(ring), qPrintable(QColor(ring).name()));
            if (holder) QCOMPARE(p->halo()->parentWidget(), &page);
        }
        QCOMPARE(img.pixel(edge + int(spread) + 3, 60), QColor(Qt::white).rgb());
        QCOMPARE(img.pixel(100, 60), QColor(0xFF203040).rgb());  // the child is untouched
        if (holder) {
            // The halo follows a holder that moves.
            holder->move(60, 40);
            // The holder went 20 pixels to the left and time stood still, so the ring is looked
            // for 20 pixels further left with the spread measured before, and its old place must
            // be white again.
            img = page.grab().toImage();
            if (held != "painted") QVERIFY(qRed(img.pixel(edge - 20 + int(spread / 2), 60)) < 240);
            QCOMPARE(img.pixel(edge + int(spread / 2), 60), QColor(Qt::white).rgb());
        }
    }

    void readyViews_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("name");
        QTest::newRow("Ping") << 0 << "pcPing";
        QTest::newRow("BreathKf") << 1 << "bsBreath";
        QTest::newRow("Glow") << 2 << "pcGlow";
        QTest::newRow("BarGlow") << 3 << "pcBarGlow";
        QTest::newRow("LiveDot") << 4 << "pcLive";
        QTest::newRow("Spot") << 5 << "obSpot";
        QTest::newRow("DotW") << 6 << "obDotW";
    }
    void readyViews() {
        QFETCH(int, which);
        QFETCH(QString, name);
        Fx fx;
        std::unique_ptr<GlowWidget> w;
        // Inactive views still report their spec but must not start their loop, so the name can be
        // checked without any running animation.
        const GlowWidget::Opts off{.active = false};
        switch (which) {
        case 0: w = std::make_unique<Ping>(box(10, 10), off); break;
        case 1: w = std::make_unique<BreathKf>(box(10, 10), off); break;
        case 2: w = std::make_unique<Glow>(box(10, 10), off); break;
        case 3: w = std::make_unique<BarGlow>(box(10, 10), off); break;
        case 4: w = std::make_unique<LiveDot>(box(10, 10), off); break;
        case 5: w = std::make_unique<Spot>(box(10, 10), off); break;
        default: w = std::make_unique<DotW>(box(10, 10), off); break;
        }
        QCOMPARE(w->spec().name, name);
        QVERIFY(!w->loop()->running());
        // A spec in the options wins over the one given to the constructor, which is how a ready
        // view can be given another glow.
        GlowWidget other(Glows::pcPing(), box(10, 10), GlowWidget::Opts{.spec = Glows::aRed()});
        QCOMPARE(other.spec().name, QString("aRed"));
    }

    void textGlow() {
        Fx fx;
        ShadowKf ring = GlowSpec::breathe(QColor(0xFF6E95FF), 0, 0.6, {.inset = true, .s0 = 3, .s1 = 3});
        ShadowKf halo = GlowSpec::breathe(QColor(0xFF1546E8), 0.3, 0.5, {.b0 = 8, .b1 = 8});
        GlowSpec s{"txt", 1s, Curve::easeInOut(), {ring, halo}};
        QVector<TextShadow> got;
        // The callback is called during construction, since the list is checked before any time
        // passes. It writes to a local by reference, so that local is declared first and outlives
        // the glow.
        TextGlow tg(s, [&](const QVector<TextShadow>& list) { got = list; });
        // At t 0 the ring is transparent: only the halo, with half its blur.
        QCOMPARE(got.size(), 1);
        QCOMPARE(got[0].blurRadius, 4.0);
        fx.advance(500);
        QCOMPARE(got.size(), 2);
        QCOMPARE(got[0].blurRadius, 0.0);  // no blur: lies right under the text
        QCOMPARE(got[0].offset, QPointF(0, 0));
    }

    void aFieldGlow() {
        Fx fx;
        AFieldGlow g(box(100, 40), 16, QColor::fromRgba(0x293D6BFF));
        QCOMPARE(g.shadows().size(), 1);
        QCOMPARE(g.shadows()[0].spread, 4.0);
        // Half of 3600 ms, the peak. The halo layer is absent from the list at rest and joins it
        // on the way, hence one shadow before and two now.
        fx.advance(1800);
        QVERIFY(near(g.k(), 1));
        QCOMPARE(g.shadows().size(), 2);
        QVERIFY(near(g.shadows()[0].spread, 6));
        QVERIFY(near(g.shadows()[1].color.alphaF(), 0.35, 0.003));
        QCOMPARE(g.shadows()[1].blur, 20.0);
    }

    void fieldBreathG3UsesTheTokens() {
        Fx fx;
        FieldBreathG3 f(box(100, 40), 24);
        QCOMPARE(f.shadows()[0].color.rgba(), tk(nullptr).accentSoft.rgba());
        QCOMPARE(*f.outerPainter()->radius, 24.0);
    }

    void nkGlowHalo() {
        Fx fx;
        NkGlowHalo h(box(28, 17));
        QVERIFY(near(h.frame().scaleX, 0.92));
        QVERIFY(near(h.frame().opacity, 0.45));
        fx.advance(1500);
        QVERIFY(near(h.frame().scaleX, 1.06));
        QVERIFY(near(h.frame().opacity, 1));
        // Lite mode is switched on while the halo is at its peak; it must fall back to the rest
        // frame at once, without a further step of time.
        Perf::setLite(true);
        QVERIFY(near(h.frame().scaleX, 0.92));
    }

    void sheet() {
        Fx fx;
        theme::setActiveDark(true);
        QWidget page;
        page.resize(640, 200);
        page.setAutoFillBackground(true);
        QPalette pal;
        pal.setColor(QPalette::Window, QColor(0xFF05080F));
        page.setPalette(pal);
        // Reparenting hides a widget, so everything is placed before the page is shown, which then
        // shows its children too. The page owns them from here and deletes them with itself.
        auto place = [&](QWidget* w, QRect r) {
            w->setParent(&page);
            w->setGeometry(r);
        };
        place(new Ping(box(40, 40, QColor(0xFF3D6BFF))), {40, 40, 40, 40});
        place(new BreathKf(box(140, 44, QColor(0xFF101826)), {.radius = 14}), {130, 38, 140, 44});
        place(new GlowPulse(Glows::aDue(), box(120, 44, QColor(0xFF101826)), {.radius = 14}), {320, 38, 120, 44});
        place(new FieldBreathG3(box(140, 48, QColor(0xFF101826)), 16), {470, 36, 140, 48});
        place(new NkGlowHalo(box(56, 34, QColor(0xFF1546E8))), {60, 130, 56, 34});
        place(new AFieldGlow(box(160, 44, QColor(0xFF101826)), 16, tk(nullptr).accentSoft), {160, 125, 160, 44});
        place(new LiveDot(box(10, 10, QColor(0xFF12B24A))), {380, 142, 10, 10});
        page.show();
        // At 700 ms the glows stand at different phases, because their periods differ. The picture
        // is for looking at; the test itself asks no more than that it can be saved.
        fx.advance(700);
        const QImage img = page.grab().toImage();
        const QString out = QDir(QCoreApplication::applicationDirPath()).filePath("glow_sheet.png");
        QVERIFY(img.save(out));
        theme::setActiveDark(false);
    }
};

// QTEST_MAIN supplies main() with the application object that widgets need. The test class is
// declared in this source file, so its moc output has to be included here, after the class.
QTEST_MAIN(TstGlow)
#include "tst_glow.moc"

// The POS desk's kit of views: initials, the two buttons over action and
// busy, the keypad, the dashed line, the dialog head, the option row, the
// rest frames in lite mode and the drawn check's pixels.
#include "screens/pos/pos_views.h"

#include "core/platform/appearance_source.h"
#include "ui/anim/anim.h"
#include "ui/anim/decor.h"
#include "ui/anim/glow.h"
#include "ui/anim/kf.h"
#include "ui/perf.h"
#include "ui/theme.h"

#include "support/fixtures.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Whether a pixel is close to a colour (antialiasing leaves some slack).
bool near(QColor a, QColor b, int slack = 24) {
    // Compares channel by channel with the limit included and leaves alpha out. With the default
    // slack a white target accepts channels down to 255 - 24 = 231.
    return std::abs(a.red() - b.red()) <= slack && std::abs(a.green() - b.green()) <= slack &&
           std::abs(a.blue() - b.blue()) <= slack;
}

// The black ground differs from both the white stroke and the blue disc, so a sampled pixel shows
// which of them, if any, was painted there. The painter is ended before the image is handed back.
QImage paintCheck(double fraction, bool ring) {
    QImage img(200, 200, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    QPainter p(&img);
    CheckPainter(fraction, Qt::white, QColor(0, 0, 255), ring).paint(p, QSizeF(200, 200));
    p.end();
    return img;
}

// Presses and releases the left button in the middle of w.
void click(QWidget* w) {
    // Both events go straight to w, so a test passes the tapper that should react, not the view
    // around it.
    QTest::mousePress(w, Qt::LeftButton, {}, w->rect().center());
    QTest::mouseRelease(w, Qt::LeftButton, {}, w->rect().center());
}

} // namespace

// QObject has to be the first base for moc. CleanCase is inherited privately, so its beginCase and
// endCase are for this class alone to call, from init and cleanup.
class TestPosViews : public QObject, support::CleanCase {
    Q_OBJECT
    std::unique_ptr<support::ManualClock> clock;
private slots:
    // Sets a known state before each data row: full effects, no reduced motion, and animation time
    // that stands still until a test advances it.
    void init() {
        beginCase();
        platform::setAppearance(std::make_shared<platform::FixedAppearance>(false, false));
        Perf::setLite(false);
        clock = std::make_unique<support::ManualClock>();
        // From here animations move through AnimClock::advance, which makes the sampled frames
        // independent of how fast the machine runs.
        anim::AnimClock::setManual(true);
    }
    // Undoes init() step by step, so lite mode, the appearance and the manual clock do not leak
    // into the next case. It runs after a failed check too.
    void cleanup() {
        anim::AnimClock::setManual(false);
        clock.reset();
        Perf::setLite(false);
        platform::setAppearance(std::make_shared<platform::FixedAppearance>());
        endCase();
    }

    // Words that do not begin with a letter are passed over, then the first letters of the next
    // two words are taken in upper case. A single word left gives its first two characters, none
    // gives "?". In the last row the literal is split before B because B is a hex digit and would
    // otherwise be read as part of the escape.
    void initials_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::newRow("empty") << "" << "?";
        QTest::newRow("spaces only") << "   " << "?";
        QTest::newRow("two words, extra blanks") << "  dilnoza   karimova " << "DK";
        QTest::newRow("one word") << "Aziz" << "AZ";
        QTest::newRow("one letter") << "a" << "A";
        QTest::newRow("three words, first two") << "Olim Bek Xo'ja" << "OB";
        // Skipping "2" leaves one word, so the result is its first two letters and not S alone.
        QTest::newRow("digit word skipped") << "2 Sardor" << "SA";
        QTest::newRow("underscore word skipped") << "_kassa Nodira" << "NO";
        QTest::newRow("sign word skipped") << "+998 Umid" << "UM";
        QTest::newRow("only digits") << "12 34" << "?";
        // For a single word the second character is taken as it stands, even when it is no letter.
        QTest::newRow("apostrophe second") << "o'g'il" << "O'";
        QTest::newRow("tabs and newlines") << "Jasur\t\nRahimov" << "JR";
        // Names in another script keep their initials.
        QTest::newRow("cyrillic two words") << "Дилноза Каримова" << "ДК";
        QTest::newRow("cyrillic one word") << "Шахло" << "ША";
        QTest::newRow("cyrillic after a digit") << "3 Ольга" << "ОЛ";
        QTest::newRow("mixed scripts") << "Ali Ёқуб" << "AЁ";
        // A letter with a combining mark is one character.
        QTest::newRow("combining mark kept whole") << QString::fromUtf8("e\xCC\x81mile Bo") << QString::fromUtf8("E\xCC\x81" "B");
    }
    void initials() {
        QFETCH(QString, name);
        QFETCH(QString, initials);
        QCOMPARE(PosAvatar::initials(name), initials);
    }

    // Busy and action are independent. Busy swaps the label for the spinner and blocks taps; a
    // missing action fades a primary button to 0.45 and removes its sheen. A plain button keeps
    // its colours throughout.
    void buttonOverActionAndBusy_data() {
        QTest::addColumn<bool>("primary");
        QTest::addColumn<bool>("action");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<double>("alpha");   // of the background against the accent's
        QTest::addColumn<bool>("sheen");
        QTest::addColumn<bool>("taps");
        QTest::addColumn<bool>("spinner");
        QTest::newRow("primary, action") << true << true << false << 1.0 << true << true << false;
        QTest::newRow("primary, no action") << true << false << false << 0.45 << false << false << false;
        // A busy primary button with an action keeps full colour and sheen; the tap alone is
        // withheld.
        QTest::newRow("primary, action, busy") << true << true << true << 1.0 << true << false << true;
        QTest::newRow("primary, no action, busy") << true << false << true << 0.45 << false << false << true;
        QTest::newRow("plain, action") << false << true << false << 1.0 << false << true << false;
        QTest::newRow("plain, no action keeps colours") << false << false << false << 1.0 << false << false << false;
        QTest::newRow("plain, busy") << false << true << true << 1.0 << false << false << true;
    }
    void buttonOverActionAndBusy() {
        QFETCH(bool, primary);
        QFETCH(bool, action);
        QFETCH(bool, busy);
        QFETCH(double, alpha);
        QFETCH(bool, sheen);
        QFETCH(bool, taps);
        QFETCH(bool, spinner);
        int tapped = 0;
        // An empty DsTap is what "no action" means here. tapped is declared before the button, so
        // the reference its handler holds stays valid for the button's whole life.
        PosButton b({.label = QStringLiteral("To'lash"), .icon = pos_ui::icons::cash,
                     .onTap = action ? DsTap([&] { ++tapped; }) : DsTap{}, .primary = primary, .busy = busy});
        b.resize(240, 60);
        b.show();
        const AppTokens& t = tk();
        const QColor bg = b.background();
        if (primary) {
            // rgb() leaves the alpha out, so the hue is compared here and the fading on the next
            // line, as a share of the accent's own alpha.
            QCOMPARE(bg.rgb(), t.accent.rgb());
            QVERIFY(qAbs(bg.alphaF() - alpha * t.accent.alphaF()) < 0.01);
            QCOMPARE(b.foreground(), QColor(Qt::white));
        } else {
            QCOMPARE(bg, t.surface2);
            QCOMPARE(b.foreground(), t.text);
        }
        QCOMPARE(b.hasSheen(), sheen);
        QCOMPARE(b.spinner() != nullptr, spinner);
        // The label is absent, not hidden, while the spinner is there, so code that reads label()
        // has to expect null on a busy button.
        QCOMPARE(b.label() != nullptr, !spinner);
        // The click is sent in every row, also where nothing may happen; the count then proves
        // that it was swallowed.
        click(b.tapper());
        QCOMPARE(tapped, taps ? 1 : 0);
        // No action, no press: nothing watches the pointer.
        QCOMPARE(b.tapper()->pressable() != nullptr, taps);
    }

    // No action is given, yet the colours are the full tinted pair: the fading belongs to primary
    // buttons.
    void tintedButton() {
        PosButton b({.label = QStringLiteral("Chek"), .tinted = true});
        QCOMPARE(b.background(), tk().accentSoft);
        QCOMPARE(b.foreground(), tk().accentStrong);
    }

    // The colour and the shadow follow the action, the spinner follows busy, and a tap needs an
    // action and no busy. A button that is busy without an action is therefore faded and still
    // spins.
    void primaryOverActionAndBusy_data() {
        QTest::addColumn<bool>("action");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<double>("alpha");
        QTest::addColumn<bool>("shadow");
        QTest::addColumn<bool>("taps");
        QTest::newRow("action") << true << false << 1.0 << true << true;
        QTest::newRow("no action: faded, no shadow") << false << false << 0.45 << false << false;
        QTest::newRow("busy keeps colour and shadow") << true << true << 1.0 << true << false;
        QTest::newRow("busy without action") << false << true << 0.45 << false << false;
    }
    void primaryOverActionAndBusy() {
        QFETCH(bool, action);
        QFETCH(bool, busy);
        QFETCH(double, alpha);
        QFETCH(bool, shadow);
        QFETCH(bool, taps);
        int tapped = 0;
        PosPrimary b({.label = QStringLiteral("To'lov"), .icon = pos_ui::icons::cash,
                      .onTap = action ? DsTap([&] { ++tapped; }) : DsTap{}, .busy = busy});
        // The height comes from the view's own hint, while the body checked further down is a
        // fixed 72 px.
        b.resize(320, b.sizeHint().height());
        b.show();
        QVERIFY(qAbs(b.background().alphaF() - alpha * tk().accent.alphaF()) < 0.01);
        QCOMPARE(!b.shadows().isEmpty(), shadow);
        // The sheen runs always, with or without an action.
        QVERIFY(b.hasSheen());
        QCOMPARE(b.spinner() != nullptr, busy);
        if (busy) QCOMPARE(b.spinner()->color(), QColor(Qt::white));
        QCOMPARE(b.bodyRect().height(), 72);
        click(b.tapper());
        QCOMPARE(tapped, taps ? 1 : 0);
    }

    // The tap is built without a handler. Neither the signal nor the press effect may appear then,
    // so a view without an action gives no sign of being pressable.
    void tapWithoutActionNeitherScalesNorTaps() {
        auto* child = new QWidget;
        child->setFixedSize(80, 40);
        PosTap tap(child);
        QSignalSpy spy(&tap, &PosTap::tapped);
        tap.show();
        click(&tap);
        QCOMPARE(spy.count(), 0);
        QVERIFY(!tap.pressable());
        QVERIFY(!child->graphicsEffect());
    }

    void tapTakesTheWholeRectangle() {
        // A child that paints nothing still takes the tap.
        auto* child = new QWidget;
        child->setAttribute(Qt::WA_TranslucentBackground);
        child->setFixedSize(80, 40);
        int tapped = 0;
        // The last argument is the scale while pressed, read back at the end through pressScale().
        PosTap tap(child, [&] { ++tapped; }, 0.94);
        tap.show();
        // The events go to the child, 2 px from its corner, and must still reach the tap around
        // it. Press and release are sent apart so that the pressed state can be seen in between.
        QTest::mousePress(child, Qt::LeftButton, {}, QPoint(2, 2));
        QVERIFY(tap.pressable()->down());
        QTest::mouseRelease(child, Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(tapped, 1);
        QVERIFY(!tap.pressable()->down());
        QCOMPARE(tap.pressScale(), 0.94);
    }

    // The extra label is the one key that differs between uses of the keypad; the rest of the
    // layout stays the same.
    void keypadReportsLabelsVerbatim_data() {
        QTest::addColumn<QString>("extra");
        QTest::newRow("payment") << "00";
        QTest::newRow("bargain") << "000";
        QTest::newRow("lock") << "×";
    }
    void keypadReportsLabelsVerbatim() {
        QFETCH(QString, extra);
        QStringList got;
        // The handler just collects what it is told, so the test sees the labels themselves, "del"
        // included, and not an edited number.
        PosKeypad pad([&](const QString& k) { got << k; }, 84, extra);
        pad.resize(400, 400);
        pad.show();
        const QStringList labels = PosKeypad::labels(extra);
        QCOMPARE(labels.size(), 12);
        // Indexes 9 to 11 form the bottom row, with the extra key to the left of the zero.
        QCOMPARE(labels.mid(9), (QStringList{extra, "0", "del"}));
        for (const QString& l : labels) {
            PosTap* key = pad.key(l);
            QVERIFY2(key, qPrintable(l));
            click(key);
        }
        // Every key was clicked once in label order, so the two lists must match in content and in
        // order.
        QCOMPARE(got, labels);
        // Rows of three, equal widths.
        QCOMPARE(pad.key("1")->width(), pad.key("3")->width());
        QCOMPARE(pad.key("1")->y(), pad.key("3")->y());
        QVERIFY(pad.key("4")->y() > pad.key("1")->y());
        // The key height is the 84 given to the constructor, although the pad was resized to 400.
        QCOMPARE(pad.key("del")->height(), 84);
    }

    // The figures fit one slot per full 6 px, with the width shared out evenly and 1 px left free
    // at each side of a dash. For 65: 65 / 6 gives 10 slots of 6.5, hence dashes of 4.5. At 5 px
    // not even one slot fits.
    void dashSegmentsByWidth_data() {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("segments");
        QTest::addColumn<double>("segmentWidth");
        QTest::newRow("60") << 60.0 << 10 << 4.0;
        QTest::newRow("65: ten, each wider") << 65.0 << 10 << 4.5;
        QTest::newRow("5: none") << 5.0 << 0 << 0.0;
        QTest::newRow("6: one") << 6.0 << 1 << 4.0;
    }
    void dashSegmentsByWidth() {
        QFETCH(double, width);
        QFETCH(int, segments);
        QFETCH(double, segmentWidth);
        const QList<QRectF> segs = PosDashLine::segments(width, 2);
        QCOMPARE(segs.size(), segments);
        for (const QRectF& r : segs) {
            QVERIFY(qAbs(r.width() - segmentWidth) < 1e-9);
            QCOMPARE(r.height(), 2.0);
        }
        // An empty list has no first or last element, so the row for 5 px has to skip these
        // checks. The last dash ends 1 px before the width, at 64 for a line of 65.
        if (segments) {
            QCOMPARE(segs.first().left(), 1.0);
            QVERIFY(qAbs(segs.last().right() - (width - 1)) < 1e-9);
        }
        // Five of ten painted: even ones in the colour.
        if (segments == 10) {
            PosDashLine line(Qt::red, 2);
            line.resize(int(width), 2);
            QImage img(line.size(), QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::transparent);
            line.render(&img);
            // Counts the stretches of opaque pixels along the top row: a run begins where a pixel
            // above half alpha follows one that is not. Ten slots with every other one painted
            // make five runs.
            int runs = 0;
            bool in = false;
            for (int x = 0; x < img.width(); ++x) {
                const bool red = qAlpha(img.pixel(x, 0)) > 128;
                if (red && !in) ++runs;
                in = red;
            }
            QCOMPARE(runs, 5);
        }
    }

    // The change falls between 52 and 53: tiles up to 52 get 16 and larger ones 18, with no steps
    // in between.
    void headRadiusByTileSize_data() {
        QTest::addColumn<int>("tile");
        QTest::addColumn<double>("radius");
        QTest::newRow("52") << 52 << 16.0;
        QTest::newRow("56") << 56 << 18.0;
        QTest::newRow("53") << 53 << 18.0;
        QTest::newRow("40") << 40 << 16.0;
    }
    void headRadiusByTileSize() {
        QFETCH(int, tile);
        QFETCH(double, radius);
        QCOMPARE(PosDialogHead::tileRadius(tile), radius);
        PosDialogHead head(pos_ui::icons::tag, tk().accentSoft, tk().accentStrong, QStringLiteral("Savdolashish"),
                           QStringLiteral("Jami narxni kiriting"), tile, 24);
        QCOMPARE(head.tile()->size(), QSize(tile, tile));
        // The radius is read from the tile widget as well, so that the drawn tile and the static
        // rule cannot drift apart.
        QCOMPARE(head.tile()->property("radius").toDouble(), radius);
    }

    void radioRowKeepsItsSize() {
        // The two rows share texts and minimum height and differ in selection and in the last
        // argument, so a difference in size could come from nothing else.
        PosRadioRow off(false, QStringLiteral("Bor qoldiq bilan sotish"), QStringLiteral("2 dona qoldi"), std::nullopt, [] {}, 68);
        PosRadioRow on(true, QStringLiteral("Bor qoldiq bilan sotish"), QStringLiteral("2 dona qoldi"), std::nullopt, [] {}, 68,
                       true);
        off.resize(400, off.sizeHint().height());
        on.resize(400, on.sizeHint().height());
        off.show();
        on.show();
        // Selecting an option must not move the ones below it, so border, glow and mark may not
        // add to the size.
        QCOMPARE(on.sizeHint(), off.sizeHint());
        QCOMPARE(on.box()->size(), off.box()->size());
        // The unselected border is fully transparent, not painted in some neutral colour.
        QCOMPARE(off.borderColor().alpha(), 0);
        QCOMPARE(on.borderColor(), tk().accent);
        QVERIFY(on.glow());
        QCOMPARE(on.glow()->spec().name, QStringLiteral("qSel"));
        QVERIFY(!off.glow());
        // The 68 is a lower limit: longer texts may make the row higher, but it never gets
        // flatter.
        QVERIFY(on.sizeHint().height() >= 68);
    }

    // Either switch must be enough to stop the motion, so each row turns on one and leaves the
    // other off.
    void restFrames_data() {
        QTest::addColumn<bool>("lite");
        QTest::addColumn<bool>("reduce");
        QTest::newRow("lite mode") << true << false;
        QTest::newRow("reduced motion") << false << true;
    }
    void restFrames() {
        QFETCH(bool, lite);
        QFETCH(bool, reduce);
        // Both switches are set before the views are built, so the views come up in their still
        // state.
        Perf::setLite(lite);
        platform::setAppearance(std::make_shared<platform::FixedAppearance>(false, reduce));
        auto* item = new QWidget;
        item->setFixedSize(60, 58);
        PosGlow glow(item);
        PosDrawCheck check(168, Qt::white, tk().ok, true);
        PosRingPulse ring(tk().ok);
        PosIntakeEmpty intake([] {}, [] {});
        glow.show();
        check.show();
        ring.show();
        intake.show();
        // Lets 1.3 s of animation time pass; a loop that was running by mistake would have left
        // its rest frame by now.
        anim::AnimClock::advance(1300);
        // The glow stands at its strongest rather than at none.
        QVERIFY(!glow.pulse()->loop()->running());
        const QVector<GlowSpec::Sh> sh = glow.pulse()->shadows();
        QCOMPARE(sh.size(), 1);
        QVERIFY(qAbs(sh[0].color.alphaF() - 0.35) < 0.01);
        QVERIFY(qAbs(sh[0].blur - 18) < 0.01);
        // At rest the mark is fully drawn, so a user without animations still sees the check and
        // not a bare disc.
        QCOMPARE(check.fraction(), 1.0);
        QCOMPARE(ring.ringScale(), 1.0);
        QCOMPARE(ring.ringOpacity(), 0.5);
        QCOMPARE(intake.hop()->frame().ty, 0.0);
        // The sheen object is still there but holds no loop, unlike the glow, whose loop exists
        // and is stopped.
        QVERIFY(!intake.scanButton()->sheen()->loop());
    }

    void loopsMoveWhenAllowed() {
        PosDrawCheck check(168, Qt::white, tk().ok, true);
        PosRingPulse ring(tk().ok);
        check.show();
        ring.show();
        QVERIFY(check.loop()->running());
        // Once per 4 s the mark vanishes (about t = 0.6) and is drawn again.
        double lowest = 1;
        bool ringGrew = false;
        // 95 steps of 40 ms make 3800 ms, just short of one 4 s round. The steps are small enough
        // to catch the mark near its lowest point, and the end falls where it is drawn again.
        for (int ms = 0; ms < 3800; ms += 40) {
            anim::AnimClock::advance(40);
            lowest = std::min(lowest, check.fraction());
            // Size and opacity must meet in the same step: the ring has to be faint while it is
            // large, not at some other moment.
            ringGrew = ringGrew || (ring.ringScale() > 1.1 && ring.ringOpacity() < 0.3);
        }
        // The lowest fraction is printed on failure, which shows how near the mark came to
        // vanishing.
        QVERIFY2(lowest < 0.05, qPrintable(QString::number(lowest)));
        QVERIFY(check.fraction() > 0.8);
        QVERIFY(ringGrew);
    }

    // Points are given on a 100 by 100 grid. The ring starts at the top and runs clockwise, so its
    // left edge, at three quarters, is still bare at 0.5.
    void drawCheckPixels_data() {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<bool>("checkStart");  // (30, 51) stroked
        QTest::addColumn<bool>("checkEnd");    // (70, 36) stroked
        QTest::addColumn<bool>("ringTop");     // just right of the top
        QTest::addColumn<bool>("ringLeft");    // the left edge, three quarters round
        QTest::newRow("0: the disc alone") << 0.0 << false << false << false << false;
        // The check and the ring advance together, each through half of its own length, instead of
        // one after the other.
        QTest::newRow("0.5: half of each contour") << 0.5 << true << false << true << false;
        QTest::newRow("1: whole") << 1.0 << true << true << true << true;
    }
    void drawCheckPixels() {
        QFETCH(double, fraction);
        QFETCH(bool, checkStart);
        QFETCH(bool, checkEnd);
        QFETCH(bool, ringTop);
        QFETCH(bool, ringLeft);
        const QImage img = paintCheck(fraction, true);
        // Turns the 100-unit grid into pixels of the 200 px image: (31, 52) is read at (62, 104).
        const auto at = [&](double x, double y) { return img.pixelColor(int(x * 2), int(y * 2)); };
        const QColor white(Qt::white), blue(0, 0, 255);
        // The disc is always there.
        QVERIFY(near(at(50, 80), blue));
        // The samples lie a unit inside the ends of the stroke, where the line covers the pixel
        // more fully than at its very tip.
        QCOMPARE(near(at(31, 52), white), checkStart);
        QCOMPARE(near(at(69, 37), white), checkEnd);
        QCOMPARE(near(at(60, 7), white), ringTop);
        QCOMPARE(near(at(6, 45), white), ringLeft);
        // The right edge lies at a quarter: drawn from 0.5 on, as is the bottom.
        QCOMPARE(near(at(94, 50), white), fraction >= 0.5);
        // Each contour to its own fraction: at 0.5 the check's corner (43, 64) is
        // passed (its first leg is the shorter), its far end is not.
        if (fraction == 0.5) QVERIFY(near(at(45, 62), white));
        // Without the ring nothing is stroked on its circle.
        const QImage bare = paintCheck(1.0, false);
        // Pixel (120, 14) is the (60, 7) used for the top of the ring above. The mark is painted
        // whole here, so a white pixel could come from the ring alone.
        QVERIFY(!near(bare.pixelColor(120, 14), white));
    }

    void closeButtonAndLiveDotFigures() {
        int closed = 0;
        PosCloseButton close([&] { ++closed; });
        close.show();
        QCOMPARE(close.size(), QSize(52, 52));
        // The button passes the same 0.94 to its tap that the test above gives by hand.
        QCOMPARE(close.tapper()->pressScale(), 0.94);
        QCOMPARE(close.toolTip(), QStringLiteral("Yopish"));
        click(close.tapper());
        QCOMPARE(closed, 1);
        PosLiveDot dot;
        QCOMPARE(dot.size(), QSize(10, 10));
        // Compared through rgb(), so the transparency of the ring does not matter, just its
        // colour.
        QCOMPARE(dot.ring()->ring().color.rgb(), tk().ok.rgb());
    }
};

// Creates main() and runs the slots above with their data functions. The generated moc file has to
// follow because the class with Q_OBJECT lives in this source file.
QTEST_MAIN(TestPosViews)
#include "tst_pos_views.moc"

/*
 * Checks the colour tokens, shadows, text styles, fonts, toolkit themes and page transitions
 * against fixed expected values. Most tests are driven by rows: a slot ending in _data fills a
 * table, and the slot of the same name runs once for each row, often finding a colour by its field
 * name through the map below. The shadow tests instead paint the same shadow twice, once from kept
 * pictures and once with direct fills, compare the pixels and count the pictures made. The dark
 * flag and the appearance source belong to the whole process, so tests that change them depend on
 * their being put back before the next one runs.
 */
#include "core/platform/appearance_source.h"
#include "ui/anim/decor_paint.h"
#include "ui/anim/kf.h"
#include "ui/fonts.h"
#include "ui/theme.h"

#include "support/wait.h"

#include <QApplication>
#include <algorithm>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QLabel>
#include <QPointer>
#include <QVariantAnimation>
#include <QtTest>

namespace {
using Field = QColor AppTokens::*;
// Member pointers let a row name a colour as text while the test reads that member from either
// set, as in set(dark).*fields().value("bg"). A field has to be entered here before a row can use
// it.
const QMap<QString, Field>& fields() {
    static const QMap<QString, Field> m = {
        {"bg", &AppTokens::bg},         {"surface", &AppTokens::surface},
        {"surface2", &AppTokens::surface2}, {"line", &AppTokens::line},
        {"text", &AppTokens::text},     {"muted", &AppTokens::muted},
        {"accent", &AppTokens::accent}, {"accentSoft", &AppTokens::accentSoft},
        {"accentStrong", &AppTokens::accentStrong}, {"onAccent", &AppTokens::onAccent},
        {"accentDeep", &AppTokens::accentDeep}, {"ok", &AppTokens::ok},
        {"okStrong", &AppTokens::okStrong}, {"okSoft", &AppTokens::okSoft},
        {"warn", &AppTokens::warn},     {"warnStrong", &AppTokens::warnStrong},
        {"warnSoft", &AppTokens::warnSoft}, {"bad", &AppTokens::bad},
        {"badStrong", &AppTokens::badStrong}, {"badSoft", &AppTokens::badSoft},
        {"glass", &AppTokens::glass},   {"hairline", &AppTokens::hairline},
        {"glassFill", &AppTokens::glassFill}, {"scrim", &AppTokens::scrim},
        {"glow", &AppTokens::glow},     {"glowBlob", &AppTokens::glowBlob},
        {"glowOk", &AppTokens::glowOk}, {"dots", &AppTokens::dots},
        {"accentLine", &AppTokens::accentLine}, {"ink", &AppTokens::ink},
    };
    return m;
}
// Hands out the shared set by reference, which lets toolkitTheme compare addresses as well as
// colours.
const AppTokens& set(bool dark) { return dark ? AppTokens::darkSet() : AppTokens::lightSet(); }
// Writes a colour as AARRGGBB so that a mismatch can be read in the test output. The padding is
// needed for alphas below 0x10: 0x0FFFFFFF would otherwise print as seven digits.
QString hex(const QColor& c) { return QString::number(c.rgba(), 16).toUpper().rightJustified(8, '0'); }
} // namespace

class TstTheme : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once before the other slots and skips them if it fails. The font tests
    // need the bundled families registered by then, since Qt quietly substitutes another font for
    // a family it does not know.
    void initTestCase() {
        QVERIFY(fonts::loadBundled() >= 14);
        // The second argument is the reduce-motion request. It is off here because the transition
        // tests need a real animation to watch.
        platform::setAppearance(std::make_shared<platform::FixedAppearance>(false, false));
    }
    // Runs after each row as well as each plain test, so a test that leaves the dark flag on, even
    // by failing halfway, does not change what the next one sees.
    void cleanup() { theme::setActiveDark(false); }

    void tokens_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("field");
        QTest::addColumn<uint>("argb");
        // Holds the dark value first and the light one second, both with alpha in the top byte.
        // The line token, for example, is white at alpha 0x17 in the dark set and an opaque E3E8F2
        // in the light one.
        struct R { const char* f; uint d; uint l; };
        const R rows[] = {
            {"bg", 0xFF05080F, 0xFFF3F5FA},         {"surface", 0xFF0E1424, 0xFFFFFFFF},
            {"surface2", 0xFF141B2E, 0xFFF6F8FC},   {"line", 0x17FFFFFF, 0xFFE3E8F2},
            {"text", 0xFFEEF2FA, 0xFF0B1220},       {"muted", 0xFFA3AEC4, 0xFF5B6478},
            {"accent", 0xFF3D6BFF, 0xFF1F6BFF},     {"accentSoft", 0x293D6BFF, 0xFFE9F0FF},
            {"accentStrong", 0xFF9DB6FF, 0xFF1546E8}, {"onAccent", 0xFFFFFFFF, 0xFFFFFFFF},
            {"accentDeep", 0xFF1F4FE0, 0xFF1F4FE0}, {"ok", 0xFF3DDC74, 0xFF12B24A},
            {"okStrong", 0xFF3DDC74, 0xFF0E8A3E},   {"okSoft", 0x1F3DDC74, 0xFFE8F8EE},
            {"warn", 0xFFFFB547, 0xFFF59E0B},       {"warnStrong", 0xFFFFB547, 0xFFB45309},
            {"warnSoft", 0x1FFFB547, 0xFFFFF6E5},   {"bad", 0xFFFF6B5A, 0xFFEF4444},
            {"badStrong", 0xFFFF8A7A, 0xFFB91C1C},  {"badSoft", 0x21FF6B5A, 0xFFFEECEC},
            {"glass", 0xDB0D1322, 0xD6FFFFFF},      {"hairline", 0x1AFFFFFF, 0x14101828},
            {"glassFill", 0x0FFFFFFF, 0xE6FFFFFF},  {"scrim", 0xB802040A, 0x730B1220},
            {"glow", 0x571546E8, 0x2E1F6BFF},       {"glowBlob", 0x4D1546E8, 0x291F6BFF},
            {"glowOk", 0x1A12B24A, 0x1412B24A},     {"dots", 0x0FFFFFFF, 0x12101828},
            {"accentLine", 0x4D1546E8, 0x1A1546E8}, {"ink", 0xFFFFFFFF, 0xFF1546E8},
        };
        // Each entry becomes two rows, such as "dark bg" and "light bg", so a failure names both
        // the theme and the field.
        for (const R& r : rows) {
            QTest::newRow(qPrintable(QString("dark %1").arg(r.f))) << true << QString(r.f) << r.d;
            QTest::newRow(qPrintable(QString("light %1").arg(r.f))) << false << QString(r.f) << r.l;
        }
    }
    void tokens() {
        QFETCH(bool, dark);
        QFETCH(QString, field);
        QFETCH(uint, argb);
        // Has to come before the lookup: for an unknown name value() returns a null member
        // pointer, and reading through that is undefined behaviour.
        QVERIFY(fields().contains(field));
        // fromRgba keeps the alpha byte; building the QColor straight from the number would ignore
        // it and make the colour opaque.
        QCOMPARE(hex(set(dark).*fields().value(field)), hex(QColor::fromRgba(argb)));
        QCOMPARE(set(dark).dark, dark);
    }

    // The layer counts are compared before the layers are indexed. QCOMPARE leaves the test on a
    // mismatch, so a shorter list ends it there instead of being read past its end.
    void shadows() {
        const auto& d = AppTokens::darkSet();
        QCOMPARE(d.cardShadow.size(), 1);
        QCOMPARE(hex(d.cardShadow[0].color), QString("14FFFFFF"));
        QCOMPARE(d.cardShadow[0].spread, 1.0);
        QCOMPARE(d.cardShadow[0].blur, 0.0);
        QCOMPARE(d.raisedShadow.size(), 1);
        QCOMPARE(d.raisedShadow[0].offset, QPointF(0, 10));
        const auto& l = AppTokens::lightSet();
        QCOMPARE(l.cardShadow.size(), 3);
        QCOMPARE(hex(l.cardShadow[0].color), QString("0A101828"));
        QCOMPARE(l.cardShadow[1].spread, 1.0);
        QCOMPARE(l.cardShadow[2].offset, QPointF(0, 6));
        QCOMPARE(l.cardShadow[2].blur, 12.0);
        QCOMPARE(l.raisedShadow.size(), 2);
        QCOMPARE(hex(l.raisedShadow[1].color), QString("0D101828"));
        QCOMPARE(l.raisedShadow[1].blur, 6.0);
        // The accent shadow: the accent with its alpha replaced by 0.3.
        const auto a = l.accentShadow();
        QCOMPARE(a.size(), 1);
        // rgb() leaves the alpha out, so this line compares the colour channels alone and the next
        // one the alpha.
        QCOMPARE(a[0].color.rgb(), l.accent.rgb());
        // 0.3 × 255 = 76.5, rounded up to 77.
        QCOMPARE(a[0].color.alpha(), 77);
        QCOMPARE(a[0].offset, QPointF(0, 12));
        QCOMPARE(a[0].blur, 12.0);
    }

    void keptShadowsMatchTheirFills_data() {
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<bool>("light");
        QTest::addColumn<bool>("strong");  // a dark blur, where a picture a pixel off shows at once
        QTest::newRow("whole pixels, light card") << QPointF(20, 16) << true << false;
        QTest::newRow("half pixels, light card") << QPointF(20.5, 16.25) << true << false;
        QTest::newRow("quarter pixels, strong blur") << QPointF(20.25, 15.75) << true << true;
        QTest::newRow("dark ring") << QPointF(21.75, 15.5) << false << false;
    }
    void keptShadowsMatchTheirFills() {
        // A shadowed card under a loop repaints on every frame: its shadow is
        // blitted from a kept picture, which must show what the fills show,
        // at any fraction of a pixel, and be made once.
        QFETCH(QPointF, at);
        QFETCH(bool, light);
        QFETCH(bool, strong);
        // strong is looked at before light, so in the strong row light only picks the background:
        // black blur on white. The layer's values are colour, offset, blur and spread, in that
        // order.
        const DsShadows shadows = strong ? DsShadows{{QColor(0, 0, 0, 200), QPointF(0, 6), 12, 0}}
                                  : light ? AppTokens::lightSet().cardShadow
                                          : AppTokens::darkSet().cardShadow;
        // The odd width puts the two vertical edges on different fractions of a pixel: starting at
        // x = 20 the box ends at 116.5, so a picture that fits on the left must still fit on the
        // right.
        const QRectF box(at, QSizeF(96.5, 40));
        auto draw = [&](bool viaStore) {
            QImage img(160, 90, QImage::Format_ARGB32_Premultiplied);
            // The dark set's ring is white at alpha 0x14 and would disappear on white, so it is
            // painted on black.
            img.fill(light ? Qt::white : Qt::black);
            QPainter p(&img);
            // Any opacity below 1 would take this route; 0.999 is chosen close enough to 1 that it
            // shifts a channel by about a quarter of a level at most (0.001 × 255), well inside
            // the tolerance used below.
            if (!viaStore) p.setOpacity(0.999);  // not on the store's terms: filled directly
            theme::paintShadows(p, box, 14, shadows);
            return img;
        };
        // Pictures kept by an earlier row could be used again and leave the count unchanged, so
        // each row starts from an empty store and a count of 0.
        decor::kept::clear();
        const QImage filled = draw(false);
        // Shows that the reference picture came from direct fills. Had it gone through the store,
        // the comparison below would set the store against itself.
        QCOMPARE(decor::kept::made(103), 0);
        const QImage kept = draw(true);
        QCOMPARE(decor::kept::made(103), 1);
        // worst is the largest gap in a single channel of a single pixel, not a sum. inked counts
        // the pixels that left the background, because two blank pictures would also differ by 0
        // and seem to match.
        int worst = 0, inked = 0;
        for (int y = 0; y < kept.height(); ++y)
            for (int x = 0; x < kept.width(); ++x) {
                const QColor a = kept.pixelColor(x, y), b = filled.pixelColor(x, y);
                worst = std::max({worst, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
                if (a != QColor(light ? Qt::white : Qt::black)) ++inked;
            }
        QVERIFY2(inked > 200, "the shadow draws");
        // A dozen faint layers rounded in a transparent picture land a few
        // levels off; a picture a pixel off would differ by tens.
        QVERIFY2(worst <= 4, qPrintable(QStringLiteral("differs by %1 levels").arg(worst)));
        // The same box and layers a second time: the count has to stay at 1, which shows that a
        // repaint takes the kept picture instead of making another.
        draw(true);
        QCOMPARE(decor::kept::made(103), 1);
    }

    void largeShadowsMatchTheirFills_data() {
        QTest::addColumn<QRectF>("box");
        QTest::addColumn<int>("kind");  // 0 light card, 1 dark ring, 2 strong offset blur, 3 crisp ring moved left
        QTest::addColumn<qreal>("radius");
        QTest::newRow("wide table card") << QRectF(12, 14, 700, 260) << 0 << 24.0;
        QTest::newRow("tall panel, half pixels") << QRectF(20.5, 16.25, 320, 620.5) << 0 << 16.0;
        QTest::newRow("dark ring, quarter pixels") << QRectF(21.75, 15.5, 560, 300.25) << 1 << 20.0;
        QTest::newRow("strong blur below") << QRectF(18, 10, 600, 280) << 2 << 14.0;
        QTest::newRow("crisp ring moved left") << QRectF(30.5, 12, 520, 330) << 3 << 12.0;
        // The two corners take 2 × 90 = 180 px of the 220 px height, leaving 40 px of straight
        // side, against 720 - 180 = 540 px along the top. Only one direction has a long run to
        // repeat.
        QTest::newRow("long and low: one side sliced") << QRectF(16, 16, 720, 220) << 0 << 90.0;
    }
    void largeShadowsMatchTheirFills() {
        // A large card's shadow is a small card's shadow with its straight
        // sides repeated: at any fraction of a pixel, with offset layers and
        // crisp rings, it shows what the fills of the whole box show.
        QFETCH(QRectF, box);
        QFETCH(int, kind);
        QFETCH(qreal, radius);
        const bool light = kind != 1;
        // Kind 3 has hard edges and sits off centre: spread 2 moved by (-3, 2) reaches 5 px past
        // the left edge and 4 px past the bottom, yet stops 1 px short of the right edge. The
        // margins differ on every side, so swapping or mirroring them would show.
        const DsShadows shadows = kind == 2   ? DsShadows{{QColor(0, 0, 0, 200), QPointF(0, 6), 12, 0}}
                                  : kind == 3 ? DsShadows{{QColor(20, 60, 200, 255), QPointF(-3, 2), 0, 2}}
                                  : light     ? AppTokens::lightSet().cardShadow
                                              : AppTokens::darkSet().cardShadow;
        auto draw = [&](bool direct) {
            // The picture is sized from the box with 40 px to spare on the right and below for the
            // shadow. The wide table card, which ends at (712, 274), gets 752 × 314.
            QImage img(int(box.right()) + 40, int(box.bottom()) + 40, QImage::Format_ARGB32_Premultiplied);
            img.fill(light ? Qt::white : Qt::black);
            QPainter p(&img);
            if (direct) p.setOpacity(0.999);  // not on the pictures' terms: filled directly
            theme::paintShadows(p, box, radius, shadows);
            return img;
        };
        const QImage filled = draw(true);
        // This count is not reset between rows, so the test works with the difference. It is read
        // after the direct painting: if that had made a slice, the next painting would find it
        // kept and the count would not rise. For the same reason a row passes only when its slice
        // is not already there from an earlier row.
        const qint64 before = theme::shadowSlicesMade();
        const QImage sliced = draw(false);
        QCOMPARE(theme::shadowSlicesMade(), before + 1);
        int worst = 0, inked = 0;
        QPoint at;
        for (int y = 0; y < sliced.height(); ++y)
            for (int x = 0; x < sliced.width(); ++x) {
                const QColor a = sliced.pixelColor(x, y), b = filled.pixelColor(x, y);
                const int d = std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
                // The strict comparison keeps the first pixel, going row by row, that shows the
                // largest gap. The failure message reports its position, which tells a wrong
                // corner from a wrong side.
                if (d > worst) {
                    worst = d;
                    at = QPoint(x, y);
                }
                if (a != QColor(light ? Qt::white : Qt::black)) ++inked;
            }
        QVERIFY2(inked > 2000, "the shadow draws");
        // As for the small cards' pictures: a few levels from the rounding of
        // faint layers in a transparent picture; a line out of place differs by tens.
        QVERIFY2(worst <= 4, qPrintable(QStringLiteral("differs by %1 levels at %2,%3").arg(worst).arg(at.x()).arg(at.y())));
        // Painted again from what was kept, the same.
        QCOMPARE(draw(false), sliced);
        QCOMPARE(theme::shadowSlicesMade(), before + 1);
    }

    void opacityReplacesAlpha() {
        // The dark line (alpha 0x17) at 0.5 is white at 0x80, not 0x17 / 2.
        const QColor c = theme::withOpacity(AppTokens::darkSet().line, 0.5);
        // 0.5 × 255 = 127.5, rounded up to 128, which is 0x80.
        QCOMPARE(hex(c), QString("80FFFFFF"));
    }

    // The last three columns hold field names, not colours, so one row serves both the dark and
    // the light set. They must be keys of fields(), because tones() reads through the pointers
    // directly. Synonyms such as green and ok share a tone; a name that is unknown, in capitals or
    // empty falls back to muted on surface2, and muted has no stronger shade of its own.
    void tones_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fg");
        QTest::addColumn<QString>("strong");
        QTest::addColumn<QString>("soft");
        QTest::newRow("ok") << "ok" << "ok" << "okStrong" << "okSoft";
        QTest::newRow("green") << "green" << "ok" << "okStrong" << "okSoft";
        QTest::newRow("warn") << "warn" << "warn" << "warnStrong" << "warnSoft";
        QTest::newRow("orange") << "orange" << "warn" << "warnStrong" << "warnSoft";
        QTest::newRow("yellow") << "yellow" << "warn" << "warnStrong" << "warnSoft";
        QTest::newRow("bad") << "bad" << "bad" << "badStrong" << "badSoft";
        QTest::newRow("red") << "red" << "bad" << "badStrong" << "badSoft";
        QTest::newRow("accent") << "accent" << "accent" << "accentStrong" << "accentSoft";
        QTest::newRow("blue") << "blue" << "accent" << "accentStrong" << "accentSoft";
        QTest::newRow("muted") << "muted" << "muted" << "muted" << "surface2";
        QTest::newRow("palette name") << "purple" << "muted" << "muted" << "surface2";
        QTest::newRow("case matters") << "OK" << "muted" << "muted" << "surface2";
        QTest::newRow("empty") << "" << "muted" << "muted" << "surface2";
    }
    void tones() {
        QFETCH(QString, name);
        QFETCH(QString, fg);
        QFETCH(QString, strong);
        QFETCH(QString, soft);
        for (bool dark : {true, false}) {
            const auto& t = set(dark);
            const ToneColors c = t.tone(name);
            QCOMPARE(hex(c.fg), hex(t.*fields().value(fg)));
            QCOMPARE(hex(c.strong), hex(t.*fields().value(strong)));
            QCOMPARE(hex(c.soft), hex(t.*fields().value(soft)));
        }
    }

    // The missing column tells an absent name from an empty one, which a QString alone could not
    // do in a row; both must give no colour. After a number sign exactly six or eight hex digits
    // count: six get full alpha, eight start with the alpha.
    void namedColor_data() {
        QTest::addColumn<bool>("missing");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<uint>("argb");
        QTest::newRow("palette blue") << false << "blue" << true << 0xFF1F6BFFu;
        QTest::newRow("palette gray") << false << "gray" << true << 0xFF6B717Cu;
        QTest::newRow("palette amber") << false << "amber" << true << 0xFFC4762Cu;
        QTest::newRow("capital") << false << "Blue" << false << 0u;
        QTest::newRow("empty") << false << "" << false << 0u;
        QTest::newRow("missing") << true << "" << false << 0u;
        QTest::newRow("six digits") << false << "#12ab34" << true << 0xFF12AB34u;
        QTest::newRow("eight digits, alpha first") << false << "#80FF0000" << true << 0x80FF0000u;
        // A valid colour whose value is 0, so whether a colour was found cannot be judged from the
        // value being zero.
        QTest::newRow("transparent") << false << "#00000000" << true << 0x00000000u;
        QTest::newRow("five digits") << false << "#12345" << false << 0u;
        QTest::newRow("seven digits") << false << "#1234567" << false << 0u;
        QTest::newRow("not hex") << false << "#12345g" << false << 0u;
        // This row and the next have six characters after the number sign, so a check of the
        // length alone would let them through, and number parsers often accept a leading sign or
        // space.
        QTest::newRow("sign") << false << "#+12345" << false << 0u;
        QTest::newRow("space") << false << "# 12345" << false << 0u;
        QTest::newRow("no number sign") << false << "12ab34" << false << 0u;
        QTest::newRow("number sign only") << false << "#" << false << 0u;
        // QColor knows this name by itself; the lookup must not fall back on the names that QColor
        // accepts.
        QTest::newRow("css name") << false << "white" << false << 0u;
    }
    void namedColor() {
        QFETCH(bool, missing);
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QFETCH(uint, argb);
        const auto c = theme::namedColor(missing ? std::nullopt : std::optional<QString>(name));
        QCOMPARE(c.has_value(), valid);
        // Reading an empty optional is undefined, so the colour is compared for valid rows only;
        // the 0 in the other rows is a filler.
        if (valid) QCOMPARE(hex(*c), hex(QColor::fromRgba(argb)));
    }

    void paletteHasTwelveNames() {
        QCOMPARE(theme::palette().size(), 12);
        QCOMPARE(hex(theme::palette().value("teal").first), QString("FF41C6EC"));
    }

    // Addresses are compared rather than colours: tk() has to return the shared set itself. A null
    // widget is allowed and goes by the active flag.
    void tokensFollowThemeOrDarkness() {
        QWidget root;
        auto* child = new QWidget(&root);
        // No theme carries tokens: the active darkness decides.
        theme::setActiveDark(true);
        QCOMPARE(&tk(child), &AppTokens::darkSet());
        QCOMPARE(&tk(nullptr), &AppTokens::darkSet());
        theme::setActiveDark(false);
        QCOMPARE(&tk(child), &AppTokens::lightSet());
        // A theme with tokens wins over the flag.
        theme::setTokens(&root, AppTokens::darkSet());
        QCOMPARE(&tk(child), &AppTokens::darkSet());
    }

    // There is no set in between: below 0.5 the first set itself comes back, from 0.5 on the
    // second. Without a second set the first one stays, even at 0.9.
    void setsDoNotBlend() {
        const auto& l = AppTokens::lightSet();
        const auto& d = AppTokens::darkSet();
        QCOMPARE(&AppTokens::lerp(l, &d, 0.0), &l);
        QCOMPARE(&AppTokens::lerp(l, &d, 0.49), &l);
        QCOMPARE(&AppTokens::lerp(l, &d, 0.5), &d);
        QCOMPARE(&AppTokens::lerp(l, &d, 1.0), &d);
        QCOMPARE(&AppTokens::lerp(l, nullptr, 0.9), &l);
    }

    void modeColorFollowsDarkness() {
        theme::setActiveDark(false);
        // The reference is taken once and read on both sides of the switch, so the colour must be
        // worked out at each call and not when c is bound.
        const ModeColor& c = theme::modeDanger;
        QCOMPARE(hex(c.color()), QString("FFE5372A"));
        theme::setActiveDark(true);
        QCOMPARE(hex(c.color()), QString("FFFF6B5A"));
        // Conversion to QColor and the channel getters follow the flag too, which is still dark
        // here: 0xA3 is the red of the dark muted token, FFA3AEC4.
        QCOMPARE(QColor(theme::modeBg).rgba(), 0xFF05080Fu);
        QCOMPARE(theme::modeMuted.red(), 0xA3);
    }

    void typeScale_data() {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<int>("weight");
        QTest::addColumn<double>("spacing");
        QTest::addColumn<double>("height");  // 0 = none
        // Spacing is in pixels and, for these styles, grows with the size: -0.02 × 22 = -0.44 for
        // the title, -0.03 × 40 = -1.2 for the big figures and 0.12 × 12 = 1.44 for mono. The text
        // style is different: its 0.2 is passed in as pixels and used unchanged.
        QTest::newRow("title default") << "title" << fonts::kDisplay << 22 << 600 << -0.44 << 1.15;
        QTest::newRow("title 20") << "title20" << fonts::kDisplay << 20 << 600 << -0.4 << 1.15;
        QTest::newRow("big 40") << "big40" << fonts::kDisplayTabular << 40 << 600 << -1.2 << 1.05;
        QTest::newRow("mono 12") << "mono12" << fonts::kMono << 12 << 600 << 1.44 << 0.0;
        // Here the factor is passed in by the caller: 0.05 × 10 = 0.5.
        QTest::newRow("mono 10 tight bold") << "mono10" << fonts::kMono << 10 << 800 << 0.5 << 0.0;
        QTest::newRow("text 15") << "text15" << fonts::kText << 15 << 400 << 0.0 << 0.0;
        QTest::newRow("text 13 w700 spaced") << "text13" << fonts::kText << 13 << 700 << 0.2 << 1.3;
    }
    void typeScale() {
        QFETCH(QString, which);
        QFETCH(QString, family);
        QFETCH(int, pixelSize);
        QFETCH(int, weight);
        QFETCH(double, spacing);
        QFETCH(double, height);
        const QColor red(Qt::red);
        const QMap<QString, DsTextStyle> styles = {
            {"title", DsType::title(red)},
            {"title20", DsType::title(red, 20)},
            {"big40", DsType::big(40)},
            {"mono12", DsType::mono(red, 12)},
            {"mono10", DsType::mono(red, 10, 0.05, 800)},
            {"text15", DsType::text(15)},
            {"text13", DsType::text(13, {.color = red, .height = 1.3, .spacing = 0.2, .weight = 700})},
        };
        const DsTextStyle s = styles.value(which);
        QCOMPARE(s.font.family(), family);
        QCOMPARE(s.font.pixelSize(), pixelSize);
        QCOMPARE(int(s.font.weight()), weight);
        QCOMPARE(s.weight, weight);
        // The style keeps the exact number, so the tolerance only covers floating-point error from
        // the multiplication. A spacing that is not set counts as 0.
        QVERIFY(qAbs(s.spacing.value_or(0.0) - spacing) < 1e-9);
        // The font keeps the spacing in 1/64 px steps.
        QVERIFY(qAbs(s.font.letterSpacing() - spacing) <= 1.0 / 64);
        QCOMPARE(s.height.value_or(0.0), height);
        // The bundled file answers, not a stand-in of the machine.
        QFontInfo info(s.font);
        QCOMPARE(info.family(), family);
        QCOMPARE(int(info.weight()), weight);
        if (which == "big40") QVERIFY(s.tabular);
        // No colour was passed for this style, and it must stay absent instead of turning into
        // some default.
        if (which == "text15") QVERIFY(!s.color.has_value());
    }

    // The three letters lie outside the basic Russian alphabet, so a font file cut down to that
    // range would fail here. The icon code is in Unicode's private use area, where an ordinary
    // text font has no reason to hold a glyph.
    void bundledFontsCoverCyrillicAndIcons_data() {
        QTest::addColumn<QString>("family");
        QTest::addColumn<uint>("codepoint");
        for (const QString& f : {fonts::kText, fonts::kDisplay, fonts::kMono}) {
            QTest::newRow(qPrintable(f + " qa")) << f << 0x049Bu;       // қ
            QTest::newRow(qPrintable(f + " short u")) << f << 0x045Eu;  // ў
            QTest::newRow(qPrintable(f + " o'")) << f << 0x02BBu;       // ʻ
        }
        for (const QString& f : {fonts::kIcons, fonts::kIconsOutlined, fonts::kIconsRound})
            QTest::newRow(qPrintable(f + " moon")) << f << 0xE51Cu;
    }
    void bundledFontsCoverCyrillicAndIcons() {
        QFETCH(QString, family);
        QFETCH(uint, codepoint);
        QVERIFY(fonts::bundledFamilies().contains(family));
        QFont f(family);
        f.setPixelSize(16);
        // Comes before the glyph check, since with a substituted family the question below would
        // be put to some other font.
        QCOMPARE(QFontInfo(f).family(), family);
        QVERIFY(QFontMetricsF(f).inFontUcs4(codepoint));
        // The mono family also answers to the name without a space.
        QCOMPARE(QFontInfo(QFont("JetBrainsMono")).family(), fonts::kMono);
    }

    void toolkitTheme_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }
    void toolkitTheme() {
        QFETCH(bool, dark);
        const DsTheme th = dark ? theme::buildDarkTheme() : theme::buildTheme();
        const AppTokens& t = set(dark);
        // The theme points at the shared set and does not carry a copy, so its tokens stay the
        // same object that tk() returns later in this test.
        QCOMPARE(th.tokens, &t);
        QCOMPARE(th.palette.color(QPalette::Window), t.bg);
        QCOMPARE(th.palette.color(QPalette::Base), t.surface);
        QCOMPARE(th.palette.color(QPalette::Highlight), t.accent);
        QCOMPARE(th.palette.color(QPalette::PlaceholderText), t.muted);
        // Tooltips are inverted: their background is the theme's text colour and their text is its
        // background, so they stand out from the window.
        QCOMPARE(th.palette.color(QPalette::ToolTipBase), t.text);
        QCOMPARE(th.palette.color(QPalette::ToolTipText), t.bg);
        QCOMPARE(th.font.family(), fonts::kText);
        QCOMPARE(th.text.headlineLarge.font.family(), fonts::kDisplay);
        QCOMPARE(th.text.headlineLarge.size, 28.0);
        QCOMPARE(th.text.titleLarge.weight, 700);
        QCOMPARE(th.text.bodySmall.color.value(), t.muted);
        // The accent goes into the sheet as decimal channels with the alpha to three places: the
        // light accent 1F6BFF must appear as rgba(31,107,255,1.000).
        QVERIFY(th.styleSheet.contains(QString("rgba(%1,%2,%3,1.000)").arg(t.accent.red()).arg(t.accent.green()).arg(t.accent.blue())));
        // Applied to a subtree, the tokens travel with it.
        QWidget root;
        auto* child = new QWidget(&root);
        // The flag is set to the opposite theme, so the right tokens on the child can only come
        // from the tree it sits in.
        theme::setActiveDark(!dark);
        theme::applyTheme(th, &root);
        QCOMPARE(&tk(child), &t);
        QCOMPARE(child->palette().color(QPalette::Window), t.bg);
        // The style sheet leaves the fonts and colours of text styles alone.
        auto* label = new QLabel("1 250 000", &root);
        DsType::big(40, t.muted).applyTo(label);
        // The label is not shown, and Qt would put off polishing it until then. Forcing it lets
        // the style sheet take effect now, so the two checks below see what it leaves of the text
        // style.
        label->ensurePolished();
        QCOMPARE(QFontInfo(label->font()).family(), fonts::kDisplayTabular);
        QCOMPARE(label->palette().color(QPalette::WindowText), t.muted);
    }

    // Both ends must be exact, or the page would start or come to rest slightly out of place.
    void pageTransitionCurve() {
        QCOMPARE(DsPageTransitionsBuilder::curved(0, true), 0.0);
        QCOMPARE(DsPageTransitionsBuilder::curved(1, true), 1.0);
        // The forward curve rises fast; the reverse (ease-in) starts slowly.
        QVERIFY(DsPageTransitionsBuilder::curved(0.25, true) > 0.6);
        // A straight line would be at 0.25 here, so a value below it means that the reverse curve
        // lags behind.
        QVERIFY(DsPageTransitionsBuilder::curved(0.25, false) < 0.25);
        // The offset runs against the progress, from 24 px down to 0, while the opacity at 0.4
        // equals the progress itself.
        QCOMPARE(DsPageTransitionsBuilder::offsetAt(0), 24.0);
        QCOMPARE(DsPageTransitionsBuilder::offsetAt(1), 0.0);
        QCOMPARE(DsPageTransitionsBuilder::opacityAt(0.4), 0.4);
    }

    void pageTransitionPlays_data() {
        QTest::addColumn<bool>("forward");
        QTest::newRow("push") << true;
        QTest::newRow("pop") << false;
    }
    void pageTransitionPlays() {
        QFETCH(bool, forward);
        QWidget page;
        page.resize(200, 100);
        page.show();
        bool done = false;
        auto* a = DsPageTransitionsBuilder::play(&page, forward, [&] { done = true; });
        QVERIFY(a);
        // Read before any events are processed, so this is the state that play() leaves on return.
        // The first painted frame must already show the start of the movement, not the page at
        // rest.
        auto* e = qobject_cast<KfEffect*>(page.graphicsEffect());
        QVERIFY(e);
        // A push starts transparent and 24 px to the right; a pop starts in place.
        QCOMPARE(e->opacity(), forward ? 0.0 : 1.0);
        QCOMPARE(e->transform().dx(), forward ? 24.0 : 0.0);
        // Qt animations advance only while events are processed, so the test keeps the loop
        // turning until the end is reported, or gives up at the limit.
        QVERIFY(support::spinUntil([&] { return done; }, 3000));
        // Once in place the page paints directly again.
        QVERIFY(!page.graphicsEffect());
    }

    // A page closed while it is still sliding in, opened again while fading out,
    // or given another effect by its own code: the transition on its way never
    // touches an effect that is gone, and each one still reports its end.
    void pageTransitionInterrupted_data() {
        QTest::addColumn<bool>("firstForward");
        QTest::addColumn<QString>("then");
        QTest::newRow("pop during push") << true << "pop";
        QTest::newRow("push during pop") << false << "push";
        QTest::newRow("effect replaced during push") << true << "replace";
    }
    void pageTransitionInterrupted() {
        QFETCH(bool, firstForward);
        QFETCH(QString, then);
        QWidget page;
        page.resize(200, 100);
        page.show();
        int firstDone = 0, secondDone = 0;
        QVERIFY(DsPageTransitionsBuilder::play(&page, firstForward, [&] { ++firstDone; }));
        // Lets the first transition get under way. The wait has to stay shorter than the
        // transition, or there would be nothing left to interrupt.
        support::spinFor(80);
        // Watches the effect without owning it: the page owns it once it is set, and this pointer
        // turns null if the effect is deleted.
        QPointer<QGraphicsEffect> other;
        bool firstEndedAtOnce = false;
        // Neither start opacity expected below is -1, so the comparison fails if no KfEffect is
        // found on the page.
        double secondStart = -1;
        if (then == "replace") {
            other = new QGraphicsOpacityEffect;
            // QWidget deletes the effect it had when it is given another, so the running
            // transition loses its own at this line and must get through its remaining steps
            // without it.
            page.setGraphicsEffect(other);
        } else {
            QVERIFY(DsPageTransitionsBuilder::play(&page, then == "push", [&] { ++secondDone; }));
            // Taken before any events run, to tell an end reported inside play() from one that
            // arrives later through the event loop.
            firstEndedAtOnce = firstDone == 1;
            if (auto* e = qobject_cast<KfEffect*>(page.graphicsEffect())) secondStart = e->opacity();
        }
        QVERIFY(support::spinUntil([&] { return firstDone == 1 && (then == "replace" || secondDone == 1); }, 3000));
        // Extra time after both ends were reported: a second report from the first transition, or
        // a late removal of the page's effect, would show up in the checks that follow.
        support::spinFor(50);
        QCOMPARE(firstDone, 1);
        if (then == "replace") {
            // The page's own effect stays.
            QVERIFY(other);
            QCOMPARE(page.graphicsEffect(), other.data());
            return;
        }
        // The earlier one ends when the later one starts; the later one starts
        // from its own beginning and leaves the page painting directly.
        QVERIFY(firstEndedAtOnce);
        QCOMPARE(secondStart, then == "push" ? 0.0 : 1.0);
        QCOMPARE(secondDone, 1);
        QVERIFY(!page.graphicsEffect());
    }

    // With motion reduced, play() returns null, which means that nothing is running and not that
    // it failed: the end has already been reported by the time it returns, and no effect is put on
    // the page.
    void pageTransitionHonoursReduceMotion() {
        auto fake = std::make_shared<platform::FixedAppearance>(false, true);
        platform::setAppearance(fake);
        QWidget page;
        bool done = false;
        QVERIFY(!DsPageTransitionsBuilder::play(&page, true, [&] { done = true; }));
        QVERIFY(done);
        QVERIFY(!page.graphicsEffect());
        // Put back by hand, because cleanup() resets only the dark flag.
        platform::setAppearance(std::make_shared<platform::FixedAppearance>(false, false));
    }
};

QTEST_MAIN(TstTheme)
#include "tst_theme.moc"

// The design-system controls: button states and sizes, the count bubble, the
// icon button, list-row tones and chevrons, the header in the desk chrome and
// the segmented tabs.

#include "ui/ds_controls.h"
#include "ui/ds_icons.h"
#include "ui/fonts.h"
#include "ui/navigator.h"
#include "ui/theme.h"

#include "core/platform/appearance_source.h"

#include "support/anim_fixture.h"
#include "support/fixtures.h"
#include "support/wait.h"

#include "page_pixels.h"

#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtTest>

namespace {
// The colour as eight upper-case hex digits, alpha first, so that colours can be compared as text
// and a failure prints both values. The padding keeps the leading zeros of a low alpha: full
// transparency gives "00000000", not "0". An invalid QColor would read as opaque black here, so a
// caller that may get one has to check isValid() first.
QString hex(const QColor& c) { return QString::number(c.rgba(), 16).toUpper().rightJustified(8, '0'); }
// Picks a token set directly, whatever theme is active, so the pure colour functions can be
// checked for dark and light in the same table.
const AppTokens& set(bool dark) { return dark ? AppTokens::darkSet() : AppTokens::lightSet(); }
} // namespace

// Builds real widgets, drives them with synthetic clicks, keys and wheel events, and compares
// their state, geometry or grabbed pixels with the expected values. Qt Test runs each private slot
// as a test; a slot ending in _data fills a table, and the slot of the same name then runs once
// per row. Between rows and tests the shared state is put back by init(): the fixtures, the active
// theme and the header's static desk hook.
class TstDsControls : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before the first init(). The tests below measure and cut labels, so the bundled
    // fonts must be loaded before a widget or a QFontMetricsF uses them.
    void initTestCase() { fonts::loadBundled(); }
    // Runs before every test and every data row. The desk hook is static and outlives the test
    // that set it, while the lambdas given to it capture that test's locals by reference; emptying
    // it here keeps the next header from calling into a finished test. Dark is the starting theme,
    // which the checks on the active tokens count on.
    void init() {
        support::resetAll();
        theme::setActiveDark(true);
        DsHeader::setDeskHides({});
    }

    // A button is enabled when it has an action and is not loading. Only a missing action dims it
    // to 0.45, and loading wins over that: a loading button without an action stays at 1.0. The
    // raised look needs both the primary kind (0) and the enabled state, so an enabled secondary
    // button (1) has none.
    void buttonStates_data() {
        QTest::addColumn<bool>("withTap");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<bool>("raised");  // shadow and sheen
        QTest::newRow("primary enabled") << true << false << 0 << true << 1.0 << true;
        QTest::newRow("primary without action") << false << false << 0 << false << 0.45 << false;
        QTest::newRow("primary loading") << true << true << 0 << false << 1.0 << false;
        QTest::newRow("loading without action") << false << true << 0 << false << 1.0 << false;
        QTest::newRow("secondary enabled, no shadow") << true << false << 1 << true << 1.0 << false;
        QTest::newRow("outline disabled") << false << false << 2 << false << 0.45 << false;
    }
    void buttonStates() {
        QFETCH(bool, withTap);
        QFETCH(bool, loading);
        QFETCH(int, kind);
        QFETCH(bool, enabled);
        QFETCH(double, opacity);
        QFETCH(bool, raised);
        int taps = 0;
        // An empty DsTap stands for a button without an action, which is what disables it; there
        // is no separate enabled flag to set here.
        DsButton b("Saqlash", withTap ? DsTap([&] { ++taps; }) : DsTap(), DsButtonKind(kind));
        b.setLoading(loading);
        b.resize(200, 56);
        b.show();
        QCOMPARE(b.tapEnabled(), enabled);
        QCOMPARE(b.contentOpacity(), opacity);
        QCOMPARE(b.hasShadow(), raised);
        QCOMPARE(b.hasSheen(), raised);
        QCOMPARE(bool(b.sheen()), raised);
        QCOMPARE(b.pressFeedback(), enabled);
        // The scale is the same in every row: a disabled button keeps its value, and
        // pressFeedback() tells whether it is used.
        QCOMPARE(b.pressScale(), 0.98);
        // The painted shadow follows the state.
        QCOMPARE(page_pixels::paintedBelowBody(b, tk(&b).bg), raised);
        // The widget is larger than its visible body because it also holds room for the shadow, so
        // the click is aimed at the middle of bodyRect(). The mouse and the Space key must each
        // count one tap, giving 2 when enabled and 0 otherwise.
        QTest::mouseClick(&b, Qt::LeftButton, {}, b.bodyRect().center().toPoint());
        QTest::keyClick(&b, Qt::Key_Space);
        QCOMPARE(taps, enabled ? 2 : 0);
        // Neither the click nor the key may leave the button stuck in its pressed look, in a
        // disabled state either.
        QCOMPARE(b.isPressed(), false);
    }

    // Changes a button that is already shown, where the table above sets loading before show().
    // The shadow and the sheen have to go at once, without a new layout.
    void buttonStopsBeingRaisedWhenLoading() {
        DsButton b("Saqlash", [] {});
        b.resize(200, 56);
        b.show();
        QVERIFY(page_pixels::paintedBelowBody(b, tk(&b).bg));
        QVERIFY(b.sheen());
        const QSize before = b.size();
        b.setLoading(true);
        QVERIFY(!page_pixels::paintedBelowBody(b, tk(&b).bg));
        QVERIFY(!b.sheen());
        // The shadow's room stays: nothing around the button moves.
        QCOMPARE(b.size(), before);
    }

    // Only the 56-high button has the larger corner and label (18 and 17); from 52 down to 36 both
    // stay at 16 and 15.
    void buttonSizes_data() {
        QTest::addColumn<int>("height");
        QTest::addColumn<double>("radius");
        QTest::addColumn<double>("label");
        QTest::newRow("56") << 56 << 18.0 << 17.0;
        QTest::newRow("52") << 52 << 16.0 << 15.0;
        QTest::newRow("44") << 44 << 16.0 << 15.0;
        QTest::newRow("36") << 36 << 16.0 << 15.0;
    }
    void buttonSizes() {
        QFETCH(int, height);
        QFETCH(double, radius);
        QFETCH(double, label);
        DsButton b("Ok", [] {});
        b.setButtonHeight(height);
        b.show();
        // The height that is set belongs to the body alone; the shadow's room comes on top of it,
        // so the widget's own height would be the wrong thing to compare.
        QCOMPARE(b.bodyRect().height(), qreal(height));
        QCOMPARE(b.radius(), radius);
        QCOMPARE(b.labelSize(), label);
    }

    // A label a little too long for its button steps down the type scale instead of being cut.
    void slightlyLongLabelStaysWhole_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("icon");
        QTest::newRow("uz_cyrl cancel") << QString::fromUtf8("Бекор қилиш") << "";
        QTest::newRow("ru accept") << QString::fromUtf8("Принять") << "";
        QTest::newRow("ru add debt with icon") << QString::fromUtf8("Записать долг") << "add";
    }
    // Works out a width that is too small for the label at its own size but large enough two steps
    // down, then expects the full text. A label of size 17 is given room for 15, and one of size
    // 14 gets room for 13, the floor.
    void slightlyLongLabelStaysWhole() {
        QFETCH(QString, label);
        QFETCH(QString, icon);
        DsButton b(label, [] {}, DsButtonKind::secondary);
        if (!icon.isEmpty()) b.setIcon(icon);
        const QMargins m = b.shadowRoom();
        // The width taken by everything except the text: 40 in any case, 28 more with an icon, the
        // shadow room on both sides and 2 to spare. If the button's inner spacing changes, these
        // numbers have to change with it, or the computed width no longer lies between the two
        // label sizes.
        const qreal extra = 40 + (icon.isEmpty() ? 0 : 28) + m.left() + m.right() + 2;
        // Room for the label two steps down the type scale (not below 13).
        const qreal fitted = std::max<qreal>(13, b.labelSize() - 2);
        // Rounded up, since a widget's width is whole pixels and rounding down could cut the
        // fitted label by a fraction.
        const int width = qCeil(QFontMetricsF(DsType::font(fitted, 700)).horizontalAdvance(label) + extra);
        // The label does not fit at its own size...
        QVERIFY(QFontMetricsF(DsType::font(b.labelSize(), 700)).horizontalAdvance(label) + extra > width);
        b.setFixedWidth(width);
        b.show();
        // ...and is shown whole all the same.
        QCOMPARE(b.shownLabel(), label);
    }

    // The other end of the fitting rule: when no allowed size is small enough, the text gives way
    // and ends in an ellipsis (U+2026), while the icon beside it must not be squeezed.
    void longLabelIsCutAndIconKeepsItsSize() {
        DsButton b("Juda uzun yorliq bilan tugma, bir qatorga sig'maydi", [] {}, DsButtonKind::secondary);
        b.setIcon("add");
        b.setFixedWidth(200);
        b.show();
        const QString shown = b.shownLabel();
        QVERIFY(shown.endsWith(QChar(0x2026)));
        QVERIFY(shown.size() < b.label().size());
        auto* icon = b.findChild<DsIcon*>();
        QVERIFY(icon);
        QCOMPARE(icon->size(), QSize(20, 20));
        QVERIFY(!b.shownLabel().contains('\n'));
    }

    // In the border column an empty string means no border, and "00000000" in the bg column means
    // nothing is filled. The rows take their tokens from the dark set because the test asks for
    // the colours of that same set.
    void buttonKindColors_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("fg");
        QTest::addColumn<QString>("bg");
        QTest::addColumn<QString>("border");
        const AppTokens& t = set(true);
        QTest::newRow("primary") << 0 << "FFFFFFFF" << hex(t.accent) << "";
        QTest::newRow("secondary") << 1 << hex(t.accentStrong) << hex(t.accentSoft) << "";
        QTest::newRow("outline") << 2 << hex(t.text) << "00000000" << hex(t.line);
        QTest::newRow("danger") << 3 << hex(t.badStrong) << hex(t.badSoft) << "";
        QTest::newRow("ghost") << 4 << hex(t.accentStrong) << "00000000" << "";
    }
    void buttonKindColors() {
        QFETCH(int, kind);
        QFETCH(QString, fg);
        QFETCH(QString, bg);
        QFETCH(QString, border);
        const DsButtonColors c = ds::buttonColors(set(true), DsButtonKind(kind));
        QCOMPARE(hex(c.fg), fg);
        // A fully transparent colour may still carry red, green and blue, such as 00FFFFFF. All of
        // them look the same, so any zero alpha is compared as "00000000".
        QCOMPARE(QString(c.bg.alpha() == 0 ? "00000000" : hex(c.bg)), bg);
        // No border is told by an invalid colour, which hex() would turn into opaque black, so
        // validity is looked at first.
        QCOMPARE(c.border.isValid() ? hex(c.border) : QString(""), border);
    }

    // 99 is the last number written out; 100 becomes "99+". The warn colours are the same in dark
    // and light, bad takes its fill from the given set, and a tone the bubble does not know, here
    // "ok", falls back to accent.
    void countBubble_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("tone");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("fill");
        QTest::addColumn<QString>("ink");
        QTest::newRow("99") << 99 << "warn" << true << "99" << "FFFF8A4C" << "FF05080F";
        QTest::newRow("100") << 100 << "warn" << false << "99+" << "FFFF8A4C" << "FF05080F";
        QTest::newRow("bad") << 5 << "bad" << true << "5" << hex(set(true).bad) << "FFFFFFFF";
        QTest::newRow("other tone is accent") << 1 << "ok" << false << "1" << hex(set(false).accent) << "FFFFFFFF";
    }
    void countBubble() {
        QFETCH(int, count);
        QFETCH(QString, tone);
        QFETCH(bool, dark);
        QFETCH(QString, text);
        QFETCH(QString, fill);
        QFETCH(QString, ink);
        DsCount c(count, tone);
        QCOMPARE(c.text(), text);
        const auto [f, i] = DsCount::colors(set(dark), tone);
        QCOMPARE(hex(f), fill);
        QCOMPARE(hex(i), ink);
        // 18 high plus the 2-px ring on each side; at least 18 wide.
        QCOMPARE(c.sizeHint().height(), 22);
        QVERIFY(c.sizeHint().width() >= 22);
    }

    // The bubble exists only while the count is above zero: none at the start, one after
    // setCount(3), none again after setCount(0). A pointer from countBubble() must therefore not
    // be kept across setCount().
    void iconButtonCount() {
        int taps = 0;
        DsIconButton b("notifications", [&] { ++taps; });
        b.show();
        QVERIFY(!b.countBubble());
        b.setCount(3);
        QVERIFY(b.countBubble());
        QCOMPARE(b.countBubble()->text(), QString("3"));
        QCOMPARE(hex(DsCount::colors(tk(&b), "warn").first), QString("FFFF8A4C"));
        // The bubble's body stands 2 px outside the circle, up and right.
        const QRectF body = QRectF(b.countBubble()->geometry()).adjusted(2, 2, -2, -2);
        // The bubble's geometry includes its 2-px ring, which was taken off above. With the
        // circle's right edge at 40, the body ends at 42 and the bubble widget at 44.
        QCOMPARE(body.right(), b.circle().right() + 2);
        QCOMPARE(body.top(), b.circle().top() - 2);
        b.setCount(0);
        QVERIFY(!b.countBubble());
        QTest::mouseClick(&b, Qt::LeftButton, {}, b.circle().center().toPoint());
        QCOMPARE(taps, 1);
        QCOMPARE(b.pressScale(), 0.94);
        DsIconButton idle("add");
        QVERIFY(!idle.pressFeedback());
    }

    // Muted takes its soft colour from surface2, and the palette colours use a stronger tint in
    // dark (0.16) than in light (0.12). Danger is decided before the tone: a purple row marked as
    // danger still comes out in the bad colours.
    void listRowTone_data() {
        QTest::addColumn<QString>("tone");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("danger");
        QTest::addColumn<QString>("strong");
        QTest::addColumn<QString>("soft");
        const AppTokens& d = set(true);
        const AppTokens& l = set(false);
        QTest::newRow("accent") << "accent" << true << false << hex(d.accentStrong) << hex(d.accentSoft);
        QTest::newRow("ok") << "ok" << false << false << hex(l.okStrong) << hex(l.okSoft);
        QTest::newRow("muted") << "muted" << true << false << hex(d.muted) << hex(d.surface2);
        QTest::newRow("purple dark") << "purple" << true << false << "FFB672F5"
                                     << hex(theme::withOpacity(QColor(0xB6, 0x72, 0xF5), 0.16));
        QTest::newRow("purple light") << "purple" << false << false << "FF8B3DDB"
                                      << hex(theme::withOpacity(QColor(0x8B, 0x3D, 0xDB), 0.12));
        QTest::newRow("unknown is accent") << "sparkly" << true << false << hex(d.accentStrong) << hex(d.accentSoft);
        QTest::newRow("green is a palette colour here") << "green" << true << false << "FF4CD766"
                                                        << hex(theme::withOpacity(QColor(0x4C, 0xD7, 0x66), 0.16));
        QTest::newRow("danger forces bad") << "purple" << true << true << hex(d.badStrong) << hex(d.badSoft);
    }
    void listRowTone() {
        QFETCH(QString, tone);
        QFETCH(bool, dark);
        QFETCH(bool, danger);
        QFETCH(QString, strong);
        QFETCH(QString, soft);
        const ToneColors c = ds::listRowTone(set(dark), tone, danger);
        QCOMPARE(hex(c.strong), strong);
        QCOMPARE(hex(c.soft), soft);
    }

    // The tile icon does not always use the tone's strong colour: a muted row draws it in the text
    // colour, although listRowTone() gives muted as strong. A danger row colours its title as well
    // as its icon.
    void listRowIconColours() {
        theme::setActiveDark(true);
        DsListRow muted({.title = "A", .icon = "bar_chart", .tone = "muted"});
        QCOMPARE(hex(muted.tileIconColor()), hex(set(true).text));
        DsListRow danger({.title = "Chiqish", .icon = "logout", .danger = true});
        QCOMPARE(hex(danger.tileIconColor()), hex(set(true).badStrong));
        QCOMPARE(hex(danger.titleColor()), hex(set(true).badStrong));
    }

    // When the flag is not given, the chevron follows the action; a given flag wins both ways. It
    // changes only the look: a row with the flag off can still be tapped, and a row with the flag
    // on but no action counts no tap.
    void listRowChevronAndTap_data() {
        QTest::addColumn<bool>("withTap");
        QTest::addColumn<int>("chevron");  // -1 not given, 0 off, 1 on
        QTest::addColumn<bool>("shown");
        QTest::newRow("tap, no flag") << true << -1 << true;
        QTest::newRow("tap, flag off") << true << 0 << false;
        QTest::newRow("no tap") << false << -1 << false;
        QTest::newRow("no tap, flag on") << false << 1 << true;
    }
    void listRowChevronAndTap() {
        QFETCH(bool, withTap);
        QFETCH(int, chevron);
        QFETCH(bool, shown);
        int taps = 0;
        DsListRow::Params p{.title = "Mijozlar", .icon = "people"};
        if (withTap) p.onTap = [&] { ++taps; };
        // For -1 the field is left untouched, so the row makes its own choice; assigning false
        // would test the "off" case instead.
        if (chevron >= 0) p.chevron = chevron == 1;
        DsListRow row(p);
        row.resize(360, 56);
        row.show();
        QCOMPARE(row.chevronShown(), shown);
        // The search stops at direct children because the chevron is one; a search of the whole
        // tree could also find an icon nested in the leading tile.
        QCOMPARE(bool(row.findChild<DsIcon*>(QString(), Qt::FindDirectChildrenOnly)), shown);
        QVERIFY(row.height() >= 56);
        QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(100, 28));
        QCOMPARE(taps, withTap ? 1 : 0);
    }

    // The divider starts at 62 when the row has a leading tile and at 14 when it has none.
    void listRowDivider() {
        DsListRow withTile({.title = "A", .glyph = "people", .topDivider = true});
        QCOMPARE(withTile.dividerIndent(), 62.0);
        DsListRow bare({.title = "B", .topDivider = true});
        QCOMPARE(bare.dividerIndent(), 14.0);
        QVERIFY(!bare.hasLeading());
    }

    // A hidden header loses its title but keeps its actions; with no actions either, a strip 8
    // high is left. The height of the other rows depends on their content and is not checked.
    void headerInDeskChrome_data() {
        QTest::addColumn<bool>("hides");
        QTest::addColumn<int>("actions");
        QTest::addColumn<bool>("title");
        QTest::addColumn<int>("height");  // -1 = any
        QTest::newRow("hidden, no actions: 8-high strip") << true << 0 << false << 8;
        QTest::newRow("hidden, actions only") << true << 2 << false << -1;
        QTest::newRow("shown") << false << 1 << true << -1;
    }
    void headerInDeskChrome() {
        QFETCH(bool, hides);
        QFETCH(int, actions);
        QFETCH(bool, title);
        QFETCH(int, height);
        QStackedWidget stack;
        auto* page = new QWidget;
        stack.addWidget(page);
        // Records the widget that the header hands to the hook. It must be the stack's page, since
        // the desk chrome decides by page and would not recognise the header itself.
        const QWidget* seen = nullptr;
        DsHeader::setDeskHides([&](const QWidget* route) {
            seen = route;
            return hides;
        });
        QList<QWidget*> acts;
        for (int i = 0; i < actions; ++i) acts << new DsIconButton("add", [] {});
        auto* h = new DsHeader({.title = "Mahsulotlar", .actions = acts}, page);
        stack.show();
        // The header was built before the stack was shown; the rebuild makes it ask the hook again
        // with everything in place.
        h->rebuild();
        QCOMPARE(seen, page);
        QCOMPARE(h->collapsed(), hides);
        QCOMPARE(bool(h->titleLabel()), title);
        if (height >= 0) QCOMPARE(h->height(), height);
        // The actions are created without a parent and have to end up directly under the header in
        // the collapsed state too, which also makes the header delete them.
        for (QWidget* a : acts) QCOMPARE(a->parentWidget(), h);
    }

    // Pages of a navigator: the back button on every page above the first, and
    // the desk chrome read once the navigator has told that its stack changed
    // (it shows a pushed page before it tells).
    void headerOnANavigator_data() {
        QTest::addColumn<int>("pages");      // pushed above the first page
        QTest::addColumn<int>("at");         // the header's page; 0 = the first
        QTest::addColumn<bool>("desk");      // the desk chrome hides positions 0 and 1
        QTest::addColumn<bool>("back");
        QTest::addColumn<bool>("collapsed");
        QTest::newRow("first page") << 0 << 0 << false << false << false;
        QTest::newRow("pushed page") << 1 << 1 << false << true << false;
        QTest::newRow("page pushed from a pushed page") << 2 << 2 << false << true << false;
        QTest::newRow("desk: the presented page") << 1 << 1 << true << false << true;
        QTest::newRow("desk: a page pushed from it") << 2 << 2 << true << true << false;
    }
    void headerOnANavigator() {
        QFETCH(int, pages);
        QFETCH(int, at);
        QFETCH(bool, desk);
        QFETCH(bool, back);
        QFETCH(bool, collapsed);
        platform::setAppearance(std::make_shared<platform::FixedAppearance>(false, true));
        Navigator nav;
        nav.resize(600, 400);
        // Learns the stack from the change notice, as the shell's desk chrome does.
        QList<const QWidget*> known;
        // The list is rebuilt from the bottom of the stack at each notice, so a widget's index in
        // it is its position in the navigator. Until the notice for a push arrives, the new page
        // is not in the list.
        connect(&nav, &Navigator::changed, this, [&] {
            known.clear();
            for (int i = 0; i < nav.depth(); ++i) known << nav.routeAt(i)->widget();
        });
        // A page not yet in the list gets index -1 and counts as not hidden. A header that asked
        // only when its page was first shown would keep that answer, so the row with the presented
        // page passes only if the header asks again after the notice.
        DsHeader::setDeskHides([&](const QWidget* route) {
            const int i = known.indexOf(route);
            return desk && (i == 0 || i == 1);
        });
        // Filled in order of creation, the first page before the pushed ones, so headers[at] is
        // the header at position at.
        QList<DsHeader*> headers;
        auto page = [&](const QString& title) {
            auto* p = new QWidget;
            headers << new DsHeader({.title = title}, p);
            return p;
        };
        nav.setFirst(page("Asosiy"));
        nav.show();
        for (int i = 1; i <= pages; ++i) nav.pushRoute(page(QString("Sahifa %1").arg(i)));
        DsHeader* h = headers[at];
        QCOMPARE(h->route(), h->parentWidget());
        QCOMPARE(bool(h->backButton()), back);
        QCOMPARE(h->collapsed(), collapsed);
        if (back) {
            // Back closes the header's own page.
            QPointer<QWidget> own(h->parentWidget());
            h->backButton()->tap();
            // The rows with a back button look at the topmost page. The depth before the tap is
            // pages + 1, so closing one page leaves pages: with one pushed page it goes from 2 to
            // 1.
            QCOMPARE(nav.depth(), pages);
            // The closed page may be deleted after tap() has returned, so the event loop is run
            // until the QPointer turns null.
            QVERIFY(support::spinUntil([&] { return !own; }));
        }
        platform::setAppearance(nullptr);
    }

    // The same header without a Navigator: in a plain QStackedWidget the first page has no back
    // button and the second has one. Its tap takes the page out of the stack at once, while the
    // deletion may come later from the event loop.
    void headerBackButton() {
        QStackedWidget stack;
        auto* first = new QWidget;
        auto* second = new QWidget;
        stack.addWidget(first);
        stack.addWidget(second);
        stack.setCurrentWidget(second);
        auto* top = new DsHeader({.title = "Ikkinchi"}, second);
        auto* root = new DsHeader({.title = "Birinchi"}, first);
        stack.show();
        top->rebuild();
        root->rebuild();
        QVERIFY(!root->backButton());
        QVERIFY(top->backButton());
        QCOMPARE(top->backButton()->toolTip(), QString("Back"));
        QPointer<QWidget> gone(second);
        top->backButton()->tap();
        QCOMPARE(stack.count(), 1);
        QTRY_VERIFY(!gone);

        int backs = 0;
        QWidget lone;
        // This widget is in no stack, so the button is asked for with back, and onBack is what the
        // tap runs.
        auto* own = new DsHeader({.title = "X", .back = true, .onBack = [&] { ++backs; }}, &lone);
        lone.show();
        own->rebuild();
        own->backButton()->tap();
        QCOMPARE(backs, 1);
    }

    // The last argument names the one tab that may glow, and it does so only while it is selected.
    // Neither "sale" at the start nor "history" at the end glows, although each is the selected
    // tab then.
    void segTabs() {
        QStringList changes;
        DsSegTabs tabs("sale", {{"sale", "Savdo"}, {"history", "Tarix"}, {"settings", "Sozlamalar"}},
                       [&](const QString& v) { changes << v; }, QStringLiteral("settings"));
        tabs.resize(330, 54);
        tabs.show();
        QVERIFY(!tabs.glowOn("sale"));
        QVERIFY(!tabs.glowOn("settings"));
        tabs.setValue("settings");
        QVERIFY(tabs.glowOn("settings"));
        QVERIFY(!tabs.glowOn("sale"));
        const QList<QRectF> r = tabs.tabRects();
        QCOMPARE(r.size(), 3);
        QCOMPARE(r[0].height(), 44.0);
        // Equal shares of the width may come out as fractions, so the tabs are compared after
        // rounding.
        QCOMPARE(qRound(r[0].width()), qRound(r[2].width()));
        QTest::mouseClick(&tabs, Qt::LeftButton, {}, r[0].center().toPoint());
        QTest::mouseClick(&tabs, Qt::LeftButton, {}, r[2].center().toPoint());  // the selected one too
        // Exactly two entries: each click reports its tab, and the earlier setValue("settings")
        // reported nothing. Setting the value from code therefore cannot loop back through the
        // callback.
        QCOMPARE(changes, QStringList({"sale", "settings"}));
        tabs.setValue("history");
        QVERIFY(!tabs.glowOn("history"));
        QVERIFY(!tabs.glowOn("settings"));
    }

    // A count on a chip does not change its height of 40. A card gets its press feedback with its
    // action, so setOnTap() must work on a card that is already shown.
    void chipAndCardTaps() {
        int taps = 0;
        DsChip chip("Naqd", false, [&] { ++taps; });
        chip.setCount(3);
        chip.show();
        QCOMPARE(chip.height(), 40);
        QTest::mouseClick(&chip, Qt::LeftButton, {}, QPoint(10, 20));
        QCOMPARE(taps, 1);
        DsCard card(new QLabel("x"));
        card.show();
        QVERIFY(!card.pressFeedback());
        card.setOnTap([&] { ++taps; });
        QVERIFY(card.pressFeedback());
        QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(taps, 2);
    }

    // An inverted chip: the text colour as its fill; its outline breathes only while it is selected.
    void invertedChipBreathes() {
        support::AnimFx fx;
        DsChip chip("20%", true);
        chip.setInverted(true);
        chip.setBreathing(true);
        chip.show();
        const AppTokens& t = tk(&chip);
        // Moves the animation clock forward by ms from where it stands, then reads a pixel of the
        // outline at the middle of the top edge. The steps add up: 0, 1600 and 1600 sample the
        // breath at 0, 1600 and 3200 ms, the last being the start of the next breath.
        auto at = [&](int ms) {
            anim::AnimClock::advance(ms);
            return chip.grab().toImage().pixelColor(chip.width() / 2, 1);
        };
        // Eight pixels in from the left edge, at half height, lies inside the fill and before the
        // label's text.
        QCOMPARE(hex(chip.grab().toImage().pixelColor(8, chip.height() / 2)), hex(t.text));
        const QColor low = at(0);
        const QColor high = at(1600);  // the middle of the 3.2 s breath
        const QColor lowAgain = at(1600);
        // The three channel differences are summed and must pass 40, so that a change too faint to
        // see does not count as breathing.
        QVERIFY2(std::abs(high.red() - low.red()) + std::abs(high.green() - low.green()) + std::abs(high.blue() - low.blue()) > 40,
                 qPrintable(hex(low) + " " + hex(high)));
        QCOMPARE(hex(lowAgain), hex(low));
        chip.setSelected(false);
        // These two samples fall at 4000 and 4800 ms, a quarter and a half of the way through a
        // breath, where a running one would show different colours.
        const QColor plain = at(800);
        QCOMPARE(at(800), plain);  // unselected: nothing breathes
        QCOMPARE(hex(chip.grab().toImage().pixelColor(8, chip.height() / 2)), hex(t.surface));
        chip.setBreathing(false);
        QVERIFY(!chip.breathing());
    }

    // A chip row on a card shows the card through the room beside its chips, not the page's colour.
    void chipRowLetsItsHolderShowThrough() {
        QWidget card;
        QPalette pal = card.palette();
        pal.setColor(QPalette::Window, QColor(0xFF123456));
        card.setPalette(pal);
        card.setAutoFillBackground(true);
        card.resize(400, 60);
        auto* row = new DsChipRow({new DsChip("10%")}, &card);
        row->setGeometry(0, 0, 400, 60);
        // Gives the row a background colour of its own, unlike the card's. If the row filled
        // itself, the pixel read below would be black instead of 123456.
        QPalette page = row->palette();
        page.setColor(QPalette::Window, QColor(0xFF000000));  // what a filled row would paint
        row->setPalette(page);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        // x = 390 is near the right edge of the 400-wide row, well past its single short chip.
        QCOMPARE(hex(card.grab().toImage().pixelColor(390, 30)), hex(QColor(0xFF123456)));
    }

    // A mouse wheel over a chip row that overflows moves the row sideways; one that fits, or is
    // at its end, leaves the wheel to the page around it.
    void chipRowTakesTheWheelSideways_data() {
        QTest::addColumn<int>("chips");
        QTest::addColumn<bool>("startAtEnd");
        QTest::addColumn<bool>("rowMoves");
        QTest::newRow("overflowing") << 12 << false << true;
        QTest::newRow("fits") << 2 << false << false;
        QTest::newRow("at its end") << 12 << true << false;
    }
    // Sends one wheel notch to the row's inner viewport and checks two things together: whether
    // the row moved, and whether it accepted the event. They must agree, or the row would either
    // swallow a wheel it cannot use or scroll along with the page.
    void chipRowTakesTheWheelSideways() {
        QFETCH(int, chips);
        QFETCH(bool, startAtEnd);
        QFETCH(bool, rowMoves);
        QScrollArea page;
        page.resize(300, 200);
        auto* column = new QWidget;
        column->setFixedSize(280, 1000);
        QList<QWidget*> list;
        for (int i = 0; i < chips; ++i) list << new DsChip(QStringLiteral("Kategoriya %1").arg(i));
        auto* row = new DsChipRow(list, column);
        row->setGeometry(0, 10, 280, row->height());
        page.setWidget(column);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QScrollBar* side = row->scroller()->horizontalScrollBar();
        // Read after the window is exposed, because the scroll bar has its range only once the row
        // has been laid out.
        if (startAtEnd) side->setValue(side->maximum());
        const int sideBefore = side->value();
        QWidget* vp = row->scroller()->viewport();
        const QPoint at = vp->rect().center();
        // An angle delta of (0, -120) is one notch of an ordinary vertical wheel, downwards; it
        // has no sideways part, so any sideways movement comes from the row translating it.
        QWheelEvent wheel(at, vp->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // sendEvent() delivers before it returns, so the position and the accepted flag can be
        // read straight away.
        QApplication::sendEvent(vp, &wheel);
        QCOMPARE(side->value() != sideBefore, rowMoves);
        // An ignored wheel from the system goes on to the page around the row.
        QCOMPARE(wheel.isAccepted(), rowMoves);
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TstDsControls)
#include "tst_ds_controls.moc"

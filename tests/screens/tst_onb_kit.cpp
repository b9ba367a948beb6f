// The onboarding kit: what each part does with its parameters, as a user meets
// it (taps through the mouse, colours and widths as painted, what assistive
// technology hears), with motion on the manual frame clock.
#include "core/i18n.h"
#include "screens/onboarding/onb_kit.h"
#include "support/anim_fixture.h"
#include "ui/anim/glow.h"
#include "ui/anim/kf_decor.h"
#include "ui/login_brand.h"
#include "ui/perf.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QtTest>

#include <memory>

namespace {

// Shows one widget in a real top-level window so that it gets laid out, painted and clicked. The
// window is 200 high, and tests pass a smaller width when they need the child squeezed.
struct OnbKitHost {
    QWidget window;
    explicit OnbKitHost(QWidget* child, int width = 360) {
        auto* lay = new QVBoxLayout(&window);
        // Adding the child to the layout reparents it to the window, so the host owns what the
        // tests create with a bare new. It is deleted when the host leaves scope, including when a
        // failed check returns early.
        lay->addWidget(child);
        window.resize(width, 200);
        window.show();
    }
};

} // namespace

class TstOnbKit : public QObject {
    Q_OBJECT
    std::unique_ptr<support::AnimFx> fx_;

private slots:
    // Qt Test calls this before every test function and every data row, so no row inherits clock
    // time from the previous one. The host is a local of the test function, so its widgets are
    // gone before cleanup releases the fixture.
    void init() { fx_ = std::make_unique<support::AnimFx>(); }
    void cleanup() { fx_.reset(); }

    // Taps, press feedback, spinner and ring for each mix of the flags.
    void button_data() {
        // The expectations follow two rules: feedback and the single tap need an action and a
        // button that is not busy, while the ring needs primary and ping together and ignores
        // busy.
        QTest::addColumn<bool>("primary");
        QTest::addColumn<bool>("withAction");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("ping");
        QTest::addColumn<int>("taps");
        QTest::addColumn<bool>("feedback");
        QTest::addColumn<bool>("ring");
        QTest::newRow("primary with action") << true << true << false << false << 1 << true << false;
        QTest::newRow("no action: looks enabled, does nothing") << true << false << false << false << 0 << false << false;
        QTest::newRow("busy ignores taps") << true << true << true << false << 0 << false << false;
        QTest::newRow("busy primary keeps pulsing") << true << true << true << true << 0 << false << true;
        QTest::newRow("ping on a primary") << true << true << false << true << 1 << true << true;
        QTest::newRow("ping on a secondary draws nothing") << false << true << false << true << 1 << true << false;
        QTest::newRow("secondary without action") << false << false << false << false << 0 << false << false;
    }
    void button() {
        QFETCH(bool, primary);
        QFETCH(bool, withAction);
        QFETCH(bool, busy);
        QFETCH(bool, ping);
        QFETCH(int, taps);
        QFETCH(bool, feedback);
        QFETCH(bool, ring);
        // Declared before the host because the tap handler holds a reference to it and the button
        // must not outlive it.
        int ran = 0;
        auto* b = new OnbButton({.label = QStringLiteral("Boshlash"),
                                 .onTap = withAction ? DsTap([&ran] { ++ran; }) : DsTap(),
                                 .primary = primary,
                                 .icon = QStringLiteral("play_arrow"),
                                 .trailingIcon = QStringLiteral("arrow_forward"),
                                 .ping = ping,
                                 .busy = busy});
        OnbKitHost host(b);
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        // The tap point below comes from the face's body, so the layout must have given the face a
        // height first. Exposure of the window alone is not taken as proof of that.
        QTRY_VERIFY(b->face()->height() > 0);
        OnbButtonFace* face = b->face();
        const QPoint centre = face->bodyRect().center().toPoint();

        // Press and release are sent apart because the pressed state exists only between them; a
        // single mouseClick would be over before it could be read.
        QTest::mousePress(face, Qt::LeftButton, {}, centre);
        QCOMPARE(face->isPressed() && face->pressFeedback(), feedback);
        QTest::mouseRelease(face, Qt::LeftButton, {}, centre);
        // Compared at once, without waiting: the action has to run within the release event
        // itself.
        QCOMPARE(ran, taps);
        QCOMPARE(b->pressFeedback(), feedback);
        QCOMPARE(b->pingRing() != nullptr, ring);
        // The pointer is null in rows without a ring, so the loop is looked at only where the ring
        // is expected.
        if (ring) QVERIFY(b->pingRing()->loop()->shouldRun());

        // Busy shows only the spinner and keeps the look's colours; otherwise the whole label.
        const AppTokens& t = tk(face);
        QCOMPARE(face->backgroundColor(), primary ? t.accent : t.surface2);
        QCOMPARE(face->contentColor(), primary ? QColor(Qt::white) : t.text);
        QCOMPARE(face->shownLabel(), busy ? QString() : QStringLiteral("Boshlash"));
        QCOMPARE(face->spinner() != nullptr, busy);
        if (busy) QVERIFY(face->spinner()->shouldRun());
    }

    // The body keeps the height asked for, whatever the look.
    void buttonSizes_data() {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("radius");
        QTest::addColumn<bool>("primary");
        QTest::newRow("welcome 56/18") << 56 << 18 << true;
        QTest::newRow("phone card 52/16") << 52 << 16 << false;
        QTest::newRow("desk card 48/14") << 48 << 14 << true;
        QTest::newRow("tip 44/14") << 44 << 14 << false;
    }
    // Each row passes its own height and radius, and the look must carry the radius unchanged. The
    // height is retried until the layout settles and rounded because the body rectangle has
    // fractional coordinates.
    void buttonSizes() {
        QFETCH(int, height);
        QFETCH(int, radius);
        QFETCH(bool, primary);
        auto* b = new OnbButton({.label = QStringLiteral("Keyingi"), .onTap = [] {}, .primary = primary,
                                 .height = height, .radius = radius});
        OnbKitHost host(b);
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        QTRY_COMPARE(qRound(b->face()->bodyRect().height()), height);
        QCOMPARE(b->face()->look().radius, radius);
    }

    // A long label stays on one line, cut with an ellipsis.
    void longLabelIsCut() {
        const QString label = QStringLiteral("Bu juda uzun yozuv bo'lib tugmaga sig'maydi, shuning uchun qisqaradi");
        auto* b = new OnbButton({.label = label, .onTap = [] {}});
        // The window is 200 wide and the layout's margins take part of that, so the label cannot
        // fit and the face has to shorten it.
        OnbKitHost host(b, 200);
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        QTRY_VERIFY(b->face()->width() > 0 && b->face()->width() <= 200);
        const QString shown = b->face()->shownLabel();
        QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
        QVERIFY(!shown.contains('\n'));
        // The cut affects only what is painted: the accessible name must still be the full label.
        QCOMPARE(b->face()->accessibleName(), label);
    }

    // What assistive technology hears for each action.
    void accessibleNames() {
        auto* box = new QWidget;
        auto* lay = new QVBoxLayout(box);
        auto* button = new OnbButton({.label = QStringLiteral("Keyingi"), .onTap = [] {}});
        auto* text = new OnbTextButton(QStringLiteral("O'tkazish"), [] {}, QStringLiteral("Bo'limni o'tkazib yuborish"));
        auto* close = new OnbClose([] {});
        lay->addWidget(button);
        lay->addWidget(text);
        lay->addWidget(close);
        OnbKitHost host(box);
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        // The close button's name is compared below with the translation of this same key. If the
        // key were missing, both sides could yield the same fallback and the comparison would
        // prove nothing.
        QVERIFY(I18n::hasKey(QStringLiteral("tourExitAria")));
        const QList<QPair<QWidget*, QString>> cases = {
            {button->face(), QStringLiteral("Keyingi")},
            {text, QStringLiteral("Bo'limni o'tkazib yuborish")},
            {close, i18n::t(QStringLiteral("tourExitAria"))},
        };
        for (const auto& [w, name] : cases) {
            // Qt returns null for a widget it has no accessible interface for, so this is checked
            // before use. The interface belongs to Qt and must not be deleted here.
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            QVERIFY(a);
            QCOMPARE(a->role(), QAccessible::Button);
            QCOMPARE(a->text(QAccessible::Name), name);
        }
        // The visible text of the text button is its own, shorter one.
        QCOMPARE(text->label(), QStringLiteral("O'tkazish"));
    }

    // Each action has its own counter, so a tap that lands on the neighbour, or runs an action
    // twice, shows up as a wrong count.
    void textAndCloseTaps() {
        int skipped = 0, closed = 0;
        auto* box = new QWidget;
        auto* lay = new QHBoxLayout(box);
        auto* text = new OnbTextButton(QStringLiteral("O'tkazish"), [&] { ++skipped; }, QStringLiteral("x"));
        auto* close = new OnbClose([&] { ++closed; });
        lay->addWidget(text);
        lay->addWidget(close);
        OnbKitHost host(box);
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        // Waits for the layout so that the centres used for the clicks are real, and also holds
        // both targets to a height of 44.
        QTRY_VERIFY(text->height() == 44 && close->height() == 44);
        QTest::mouseClick(text, Qt::LeftButton, {}, text->rect().center());
        QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
        QCOMPARE(skipped, 1);
        QCOMPARE(closed, 1);
    }

    // Widths and colours of the dots; an index out of range marks none.
    void dots_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("active");  // -1: none
        QTest::newRow("first") << 4 << 0 << 0;
        QTest::newRow("last") << 4 << 3 << 3;
        QTest::newRow("index equal to count") << 4 << 4 << -1;
        QTest::newRow("negative index") << 4 << -1 << -1;
        QTest::newRow("single dot") << 1 << 0 << 0;
    }
    // The third argument is the width of the active dot, and the others stay at 6: four dots with
    // index 3 measure 6, 6, 6 and 22. The clock is never advanced here, so the first index must
    // show in its final state without an entry animation.
    void dots() {
        QFETCH(int, count);
        QFETCH(int, index);
        QFETCH(int, active);
        auto* d = new OnbDots(count, index, 22);
        OnbKitHost host(d);
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        QCOMPARE(d->count(), count);
        const AppTokens& t = tk(d);
        for (int i = 0; i < count; ++i) {
            const bool on = i == active;
            QCOMPARE(d->shownWidth(i), on ? 22.0 : 6.0);
            QCOMPARE(d->targetColor(i), on ? t.accent : t.line);
            // A glow object is expected for every dot, the inactive ones too; only the active
            // dot's loop is enabled.
            QCOMPARE(d->glow(i)->loop()->enabled(), on);
        }
    }

    // Moving to another dot animates the widths over 300 ms; lite mode jumps.
    void dotsMove_data() {
        QTest::addColumn<bool>("lite");
        QTest::newRow("animated") << false;
        QTest::newRow("lite mode") << true;
    }
    void dotsMove() {
        QFETCH(bool, lite);
        // Set explicitly in both rows and before the dots are built, so the outcome does not
        // depend on the mode an earlier test left behind.
        Perf::setLite(lite);
        auto* d = new OnbDots(3, 0, 24);
        OnbKitHost host(d);
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        d->setIndex(2);
        // In lite mode the clock is not advanced at all, so the final widths must be in place as
        // soon as setIndex returns.
        if (!lite) {
            // At 100 of the 300 ms the old dot is shrinking and the new one growing, so both lie
            // strictly between 6 and 24. The later 250 ms bring the total to 350, past the end.
            fx_->advance(100);
            QVERIFY(d->shownWidth(0) > 6 && d->shownWidth(0) < 24);
            QVERIFY(d->shownWidth(2) > 6 && d->shownWidth(2) < 24);
            fx_->advance(250);
        }
        QCOMPARE(d->shownWidth(0), 6.0);
        // The move goes from dot 0 to dot 2, and the dot in between must end at its resting width.
        QCOMPARE(d->shownWidth(1), 6.0);
        QCOMPARE(d->shownWidth(2), 24.0);
        QVERIFY(!d->glow(0)->loop()->enabled());
        QVERIFY(d->glow(2)->loop()->enabled());
    }

    void segments_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("colours");  // s = accentStrong, a = accent, l = line
        // One letter per segment, in order. With index 2 of 4 the two before it are s, the current
        // one is a and the rest is l, giving "ssal". An index equal to the count leaves no current
        // segment, so all are s.
        QTest::newRow("first") << 4 << 0 << "alll";
        QTest::newRow("middle") << 4 << 2 << "ssal";
        QTest::newRow("last") << 4 << 3 << "sssa";
        QTest::newRow("index equal to count") << 4 << 4 << "ssss";
        QTest::newRow("one segment") << 1 << 0 << "a";
    }
    void segments() {
        QFETCH(int, count);
        QFETCH(int, index);
        QFETCH(QString, colours);
        auto* s = new OnbSegments(count, index);
        OnbKitHost host(s, 420);
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        QTRY_VERIFY(s->width() > 100);
        const AppTokens& t = tk(s);
        for (int i = 0; i < count; ++i) {
            const QColor want = colours[i] == 's' ? t.accentStrong : colours[i] == 'a' ? t.accent : t.line;
            QCOMPARE(s->shownColor(i), want);
        }
        // Equal segments 4 apart over the whole width.
        const QRectF first = s->segmentRect(0), last = s->segmentRect(count - 1);
        // As an example, four segments over a width of 412 lose 12 to the three gaps and are 100
        // wide each, so the second starts at 104 and the last ends at 412. Other widths give
        // fractions, hence the 0.01 tolerance below.
        QCOMPARE(first.left(), 0.0);
        QVERIFY(qAbs(last.right() - s->width()) < 0.01);
        // A single segment has no neighbour to measure a gap to, so this check is skipped for a
        // count of one.
        if (count > 1) QVERIFY(qAbs(s->segmentRect(1).left() - first.right() - 4) < 0.01);
    }

    // Moving from 0 to 1 turns segment 0 from accent to accentStrong. At 150 ms it must be neither
    // colour, which proves a fade and not a jump; at 350 ms in total it has arrived, and segment 2
    // has kept the line colour.
    void segmentsMoveFades() {
        auto* s = new OnbSegments(3, 0);
        OnbKitHost host(s);
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        const AppTokens& t = tk(s);
        s->setIndex(1);
        fx_->advance(150);
        QVERIFY(s->shownColor(0) != t.accent && s->shownColor(0) != t.accentStrong);
        fx_->advance(200);
        QCOMPARE(s->shownColor(0), t.accentStrong);
        QCOMPARE(s->shownColor(1), t.accent);
        QCOMPARE(s->shownColor(2), t.line);
    }

    // The value is clamped; the breathing glow is always there.
    void ring_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("drawn");
        QTest::newRow("above one: a full ring") << 1.7 << 1.0;
        QTest::newRow("negative: no arc") << -0.4 << 0.0;
        QTest::newRow("in range") << 0.4 << 0.4;
        // NaN compares false with both bounds, so a clamp made of plain comparisons can let it
        // through. The ring must treat it as zero.
        QTest::newRow("not a number") << std::nan("") << 0.0;
    }
    void ring() {
        QFETCH(double, value);
        QFETCH(double, drawn);
        auto* centre = new QLabel(QStringLiteral("40%"));
        auto* r = new OnbRing(value, 120, 10, centre);
        OnbKitHost host(r);
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        // The getter reports the clamped number, not the one passed in: 1.7 reads back as 1.0.
        QCOMPARE(r->value(), drawn);
        auto* arc = qobject_cast<RingDraw*>(r->ring());
        QVERIFY(arc);
        QCOMPARE(arc->painter().progress, drawn);
        QCOMPARE(arc->painter().arc, tk(r).ok);
        QCOMPARE(arc->painter().track, tk(r).surface2);
        QVERIFY(r->glow()->isVisible());
        // The glow is inset by 6 on each side of the 120 ring, which leaves 120 - 12 = 108.
        QCOMPARE(r->glow()->geometry(), QRect(6, 6, 108, 108));
        // With this attribute mouse events pass through the glow to whatever lies beneath it.
        QVERIFY(r->glow()->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(centre->isVisible());
        // Both centres are rounded to whole pixels, so an offset of up to 2, summed over x and y,
        // still counts as centred.
        QVERIFY((centre->mapTo(r, centre->rect().center()) - r->rect().center()).manhattanLength() <= 2);
    }

    // The arc stands at the progress, wipes out at 60 % of the cycle and is back by 92 %.
    void ringCycle() {
        auto* r = new OnbRing(0.5, 100, 8);
        OnbKitHost host(r);
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        auto* arc = qobject_cast<RingDraw*>(r->ring());
        // The clock advances by steps, so each entry is the difference from the moment before:
        // 1000, 3200 and 2240 reach 1000, 4200 and 6440 ms. In a 7000 ms cycle the last two are 60
        // % and 92 %. The entries depend on each other, so changing one shifts those after it.
        const QList<QPair<int, double>> at = {{1000, 0.5}, {4200 - 1000, 0.0}, {6440 - 4200, 0.5}};
        for (const auto& [step, want] : at) {
            fx_->advance(step);
            QVERIFY2(qAbs(arc->painter().progress - want) < 0.02,
                     qPrintable(QString::number(arc->painter().progress)));
        }
    }

    // The still mark at rest and in lite mode; the drawing loop otherwise.
    void logo() {
        auto* logo = new OnbLogo(132);
        OnbKitHost host(logo);
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        QCOMPARE(logo->size(), QSize(132, 78));
        fx_->advance(1500);
        // The optional holds the loop's position while the logo draws itself and is empty for the
        // still mark, so it is checked before it is dereferenced. A value of 0.25 after 1500 ms
        // corresponds to a loop of 6000 ms.
        QVERIFY(logo->mark()->painter().t().has_value());
        QVERIFY(qAbs(*logo->mark()->painter().t() - 0.25) < 0.02);
        // Switched while the loop is already running, so an existing logo has to react to the
        // change, not just one built in lite mode. Advancing the clock again afterwards checks
        // that the loop does not restart.
        Perf::setLite(true);
        QTRY_VERIFY(!logo->mark()->painter().t().has_value());
        fx_->advance(1500);
        QVERIFY(!logo->mark()->painter().t().has_value());
    }

    void pillAndWordmark() {
        auto* box = new QWidget;
        auto* lay = new QVBoxLayout(box);
        auto* pill = new OnbPill(QStringLiteral("Kassa"), QColor(0xFF112233), QColor(0xFFFFFFFF));
        auto* word = new OnbWordmark(30);
        lay->addWidget(pill);
        lay->addWidget(word);
        OnbKitHost host(box);
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        QCOMPARE(pill->shownText(), QStringLiteral("Kassa"));
        QCOMPARE(pill->background(), QColor(0xFF112233));
        // The wordmark's text is kept as two runs; joined, they must spell the whole name with no
        // gap or lost letter at the seam.
        QCOMPARE(OnbWordmark::firstRun() + OnbWordmark::secondRun(), QStringLiteral("Zelmora"));
        QVERIFY(word->sizeHint().height() >= 30);
        // A pill squeezed below its text's width cuts it rather than overflowing.
        pill->setFixedWidth(40);
        // The new width takes effect through the layout, so it is awaited before the shortened
        // text is read.
        QTRY_COMPARE(pill->width(), 40);
        QVERIFY(pill->shownText().endsWith(QChar(0x2026)));
    }
};

// Provides a main function with the QApplication that widgets need, then runs the private slots as
// tests. Slots ending in _data are not tests themselves; they supply the rows for the slot of the
// same name.
QTEST_MAIN(TstOnbKit)
#include "tst_onb_kit.moc"

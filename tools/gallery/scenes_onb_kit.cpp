// Scenes of the onboarding kit and the tour's illustrations: every part of
// the kit in its looks and states, and each of the six sample pictures.

#include "gallery.h"

#include "core/i18n.h"
#include "screens/onboarding/onb_kit.h"
#include "screens/onboarding/onb_mocks.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
using gallery::Register;

// Builds two contact sheets, one of kit parts and one of tour illustrations, as lists of caption
// and widget pairs handed to gallery::sheet. Parts that are compared side by side go through this
// helper, whose layout takes over the widgets as children of the row. The two Register objects at
// the end tie each sheet to a scene name and give it as a callable, since these objects are
// constructed before main, when no QWidget may exist yet.
QWidget* onbRow(std::initializer_list<QWidget*> items) {
    auto* w = new QWidget;
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(8);
    for (QWidget* i : items) l->addWidget(i);
    return w;
}

QWidget* onbKitSheet() {
    const AppTokens& t = tk();
    // An empty but set callback, so a control counts as having an action; the "no action" row
    // leaves onTap out instead.
    const DsTap tap = [] {};
    // Goes to the 0.6 ring only, as a widget can have just one parent. The text is fixed and must
    // be changed together with that ring's value.
    auto* centre = new QLabel(QStringLiteral("60%"));
    centre->setAlignment(Qt::AlignCenter);
    // Some values lie outside the normal range to show how a part copes: dot index 7 of five, and
    // ring values 1.4 and -1.
    return gallery::sheet({
        {QStringLiteral("primary 56/18 with icons, ping"),
         new OnbButton({.label = i18n::t(QStringLiteral("tourStart")), .onTap = tap, .icon = QStringLiteral("play_arrow"),
                        .trailingIcon = QStringLiteral("arrow_forward"), .height = 56, .radius = 18, .ping = true})},
        {QStringLiteral("secondary 52/16 and primary busy"),
         onbRow({new OnbButton({.label = i18n::t(QStringLiteral("tourBack")), .onTap = tap, .primary = false}),
                 new OnbButton({.label = i18n::t(QStringLiteral("tourNext")), .onTap = tap, .busy = true})})},
        {QStringLiteral("desk card 48/14, no action"),
         onbRow({new OnbButton({.label = i18n::t(QStringLiteral("tourSkip")), .primary = false, .height = 48, .radius = 14}),
                 new OnbButton({.label = i18n::t(QStringLiteral("tourNextChapter")), .height = 48, .radius = 14})})},
        {QStringLiteral("text button and close"),
         onbRow({new OnbTextButton(i18n::t(QStringLiteral("tourSkipChapter")), tap, i18n::t(QStringLiteral("tourSkipChapterAria"))),
                 new OnbClose(tap)})},
        {QStringLiteral("dots: second of five, none marked"),
         onbRow({new OnbDots(5, 1, 24), new OnbDots(5, 7, 22)})},
        {QStringLiteral("segments: first, third of five, all done"),
         [] {
             auto* w = new QWidget;
             auto* l = new QVBoxLayout(w);
             l->setSpacing(10);
             l->addWidget(new OnbSegments(5, 0));
             l->addWidget(new OnbSegments(5, 2));
             // Indexes count from 0, so 2 is the third segment, and 5 is one past the last (4),
             // which stands for all done.
             l->addWidget(new OnbSegments(5, 5));
             return w;
         }()},
        {QStringLiteral("pills"),
         onbRow({new OnbPill(QStringLiteral("Kassa"), t.accentSoft, t.accentStrong), new OnbPill(QStringLiteral("3/10"), t.okSoft, t.okStrong)})},
        {QStringLiteral("ring 0.6, above 1, below 0"),
         onbRow({new OnbRing(0.6, 120, 10, centre), new OnbRing(1.4, 80, 8), new OnbRing(-1, 80, 8)})},
        {QStringLiteral("logo and wordmark"), onbRow({new OnbLogo(132), new OnbWordmark(34)})},
    });
}

// The pictures are listed by hand, so a new TourMock value needs its own row here to appear.
QWidget* onbMocksSheet() {
    return gallery::sheet({
        {QStringLiteral("cart"), new TourMockView(TourMock::Cart)},
        {QStringLiteral("payment"), new TourMockView(TourMock::Payment)},
        {QStringLiteral("debt sale"), new TourMockView(TourMock::DebtSale)},
        {QStringLiteral("finish"), new TourMockView(TourMock::Finish)},
        {QStringLiteral("customer"), new TourMockView(TourMock::Customer)},
        {QStringLiteral("ai"), new TourMockView(TourMock::Ai)},
    });
}

Register kit(QStringLiteral("onb-kit"), [] { return onbKitSheet(); });
Register mocks(QStringLiteral("onb-mocks"), [] { return onbMocksSheet(); });

} // namespace

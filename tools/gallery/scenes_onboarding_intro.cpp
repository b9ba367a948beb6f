// The owner's introduction over the app: the splash before and after its
// status turns ready, each of the four slides, the shop type choice with two
// selections and while saving, and the layer's modal frames over a blurred app.
#include "gallery.h"

#include "core/session.h"
#include "screens/onboarding/onb_layer.h"
#include "screens/onboarding/onb_shop_type.h"
#include "screens/onboarding/onb_slides.h"
#include "screens/onboarding/onb_splash.h"
#include "screens/onboarding/onb_state.h"
#include "ui/ds_labels.h"
#include "ui/frames.h"
#include "ui/plain_label.h"
#include "ui/theme.h"

#include <QGridLayout>

namespace {

using gallery::Register;
using gallery::Scene;

void shop() {
    Session::reset();
    Session::updateShop({{"id", 2}, {"name", "Baraka do'koni"}, {"shop_type", "oziq"}, {"language", "uz"}});
}
void done() {
    Onb::resetState();
    Session::reset();
}

// The splash as the layer shows it, full screen on the page background.
QWidget* splash(bool ready) {
    Onb::go(OnbPhase::Splash);
    auto* s = new OnbSplash;
    if (ready) s->becomeReady(false);
    return new OnbFull(s);
}

QWidget* slide(int index) {
    Onb::go(OnbPhase::Slides);
    auto* s = new OnbSlides;
    s->pager()->jumpTo(index);
    return new OnbFull(s);
}

QWidget* shopType(const char* selected, bool busy) {
    Onb::go(OnbPhase::ShopType);
    auto* s = new OnbShopType;
    if (selected) s->_select(QString::fromLatin1(selected));
    s->setBusy(busy);
    return new OnbFull(s);
}

// A stand-in of the main window below the layer: a header and some cards.
QWidget* app() {
    const AppTokens& t = tk();
    auto* w = new QWidget;
    auto* grid = new QGridLayout(w);
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setSpacing(16);
    grid->addWidget(ds::plainLabel(QStringLiteral("Baraka do'koni"), DsType::title(t.text, 26)), 0, 0, 1, 3);
    for (int i = 0; i < 6; ++i) {
        auto* card = new TintBox(i % 2 ? t.accentSoft : t.surface2, 18);
        card->setMinimumHeight(180);
        grid->addWidget(card, 1 + i / 3, i % 3);
    }
    return w;
}

QWidget* layer(OnbPhase phase, bool desk) {
    Onb::resetState();
    Onb::instance().desk = desk;
    Onb::go(phase);
    auto* l = new OnbLayer(app());
    return l;
}

Register splashLoading(Scene{QStringLiteral("onb-splash"), [] { return splash(false); }, 844, shop, done});
Register splashReady(Scene{QStringLiteral("onb-splash-ready"), [] { return splash(true); }, 844, shop, done});
Register slide0(Scene{QStringLiteral("onb-slide-1-sale"), [] { return slide(0); }, 844, shop, done});
Register slide1(Scene{QStringLiteral("onb-slide-2-stock"), [] { return slide(1); }, 844, shop, done});
Register slide2(Scene{QStringLiteral("onb-slide-3-debts"), [] { return slide(2); }, 844, shop, done});
Register slide3(Scene{QStringLiteral("onb-slide-4-reports"), [] { return slide(3); }, 844, shop, done});
Register typeFirst(Scene{QStringLiteral("onb-shop-type"), [] { return shopType(nullptr, false); }, 844, shop, done});
Register typeClothes(Scene{QStringLiteral("onb-shop-type-clothes"), [] { return shopType("kiyim", false); }, 844, shop, done});
Register typeBusy(Scene{QStringLiteral("onb-shop-type-busy"), [] { return shopType("dorixona", true); }, 844, shop, done});
Register typeShort(Scene{QStringLiteral("onb-shop-type-short"), [] { return shopType("telefon", false); }, 640, shop, done, 390});
Register modalCard(Scene{QStringLiteral("onb-layer-card"), [] { return layer(OnbPhase::Chapters, true); }, 800, shop, done, 1280});
Register modalBare(Scene{QStringLiteral("onb-layer-modal"), [] { return layer(OnbPhase::DeskWelcome, true); }, 800, shop, done, 1280});
Register phoneTip(Scene{QStringLiteral("onb-layer-tip"), [] { return layer(OnbPhase::Tip, false); }, 844, shop, done, 390});

} // namespace

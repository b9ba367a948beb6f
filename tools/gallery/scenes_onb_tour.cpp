// Scenes of the tour overlay over the real main window on the demo shop: a
// step card beside, above and below its element on desk, one without an
// element, a chapter's header, and the phone card above, below and docked.
// The controller is put at the entry directly, as the runner leaves it once
// the entry is shown.

#include "gallery.h"
#include "signed_in.h"

#include "screens/onboarding/onb_chapters.h"
#include "screens/onboarding/onb_layer.h"
#include "screens/onboarding/onb_state.h"
#include "screens/onboarding/onb_tour.h"
#include "shell/app_shell.h"
#include "shell/tour_keys.h"
#include "support/wait.h"
#include "ui/anim/anim.h"
#include "ui/navigator.h"
#include "ui/toast.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace {
using gallery::Register;
using gallery::Scene;

support::StubService& onbTourService() {
    static std::unique_ptr<support::StubService> s = gallery::startedDemoService();
    return *s;
}

void onbTourSignedIn() {
    gallery::installWindowChrome(onbTourService());
    gallery::signInKeepingLanguage({{"id", 1}, {"name", "Baraka do'koni"}, {"owner_name", "Akmal Karimov"}, {"shop_type", "oziq"}});
}

void onbTourSignedOut() {
    Onb::resetState();
    gallery::removeWindowChrome();
}

// The main window in the onboarding layer; the tour is put at its entry once the window has its final size.
class OnbTourHost : public QWidget {
public:
    OnbTourHost(QString chapter, QString step, bool desk, int height, bool route)
        : chapter_(std::move(chapter)), step_(std::move(step)), desk_(desk), height_(height), route_(route) {
        auto* lay = new QVBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
        nav_ = new Navigator;
        shell_ = new AppShell;
        nav_->setFirst(shell_);
        toast::navigatorKey().attach(nav_);
        layer_ = new OnbLayer(nav_);
        lay->addWidget(layer_);
        support::spinUntil([this] { return shell_->shift().has_value() && !shell_->support().empty(); }, 3000);
    }
    ~OnbTourHost() override { toast::navigatorKey().detach(); }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        if (done_ || height() != height_) return;
        done_ = true;
        // The home screen's data lands first, so its elements stand where a user sees them.
        support::spinFor(300);
        gallery::settle();
        Onb& o = Onb::instance();
        o.desk = desk_;
        o.ctx = TourCtx{.desk = desk_};
        o.chapters = onb_chapters::buildChapters(desk_, {QStringLiteral("home"), chapter_});
        o.entries = Onb::_build();
        o.current = 0;
        for (int i = 0; i < o.entries.size(); ++i) {
            const Onb::Entry& en = o.entries[i];
            const bool match = step_.isEmpty() ? !en.step && o.chapters[en.chapterIndex].id == chapter_
                                               : en.step && en.step->id == step_;
            if (match) o.current = i;
        }
        // The runner opens the entry's screen before it shows the entry.
        if (route_ && o.current < o.entries.size()) {
            Onb::_routeOf(o.entries[o.current]).go();
            support::spinFor(400);
            gallery::settle();
        }
        o.busy = false;
        o.phase = OnbPhase::Tour;
        emit o.changed();
        if (const TourStep* s = Onb::currentStep(); s && !s->targets.isEmpty()) {
            support::spinUntil([] { return Onb::target() != nullptr; }, 2000);
            // As the runner does: the element is scrolled into view.
            if (TourTarget* t = Onb::target())
                for (QWidget* p = t->widget()->parentWidget(); p; p = p->parentWidget())
                    if (auto* area = qobject_cast<QScrollArea*>(p)) area->ensureWidgetVisible(t->widget(), 0, 24);
            support::spinFor(100);
        }
        support::spinFor(50);
        // The gallery's frames and clock are manual: the layer's cross-fade into the tour is given its frames here.
        support::spinUntil([this] {
            anim::AnimClock::advance(16);
            return !layer_->fading();
        }, 2000);
        if (OnbTour* t = layer_->tour()) {
            t->_measure(true);
            t->settle();
        }
    }

private:
    QString chapter_, step_;
    bool desk_;
    int height_;
    bool route_;
    bool done_ = false;
    Navigator* nav_ = nullptr;
    AppShell* shell_ = nullptr;
    OnbLayer* layer_ = nullptr;
};

Scene onbTourScene(const char* name, const char* chapter, const char* step, bool desk, bool route = true) {
    const int width = desk ? 1280 : 390;
    const int height = desk ? 800 : 844;
    return Scene{QString::fromLatin1(name),
                 [chapter, step, desk, height, route] {
                     return new OnbTourHost(QString::fromLatin1(chapter), QString::fromLatin1(step), desk, height, route);
                 },
                 height, onbTourSignedIn, onbTourSignedOut, width};
}

Register deskBeside(onbTourScene("onb-tour-desk-beside", "menu", "menu-side", true));
Register deskBelow(onbTourScene("onb-tour-desk-below", "home", "home-hero", true));
Register deskAbove(onbTourScene("onb-tour-desk-above", "intake", "intake-save", true));
// The customers' card step on the home screen: its element is elsewhere, so the card stands alone with its picture.
Register deskNoTarget(onbTourScene("onb-tour-desk-no-target", "customers", "cust-card", true, false));
Register deskHeader(onbTourScene("onb-tour-desk-header", "sale", "", true));
Register phoneAbove(onbTourScene("onb-tour-phone-above", "home", "home-dock", false));
Register phoneBelow(onbTourScene("onb-tour-phone-below", "home", "home-hero", false));
Register phoneBeside(onbTourScene("onb-tour-phone-tiles", "home", "home-tiles", false));
Register phoneDocked(onbTourScene("onb-tour-phone-docked", "menu", "menu-launcher", false));
Register phoneNoTarget(onbTourScene("onb-tour-phone-no-target", "sale", "sale-pay", false, false));
Register phoneHeader(onbTourScene("onb-tour-phone-header", "home", "", false));

} // namespace

#include "screens/onboarding/onb_layer.h"

#include "core/session.h"
#include "screens/onboarding/onb_state.h"

#include <QTimer>
#include <QVBoxLayout>

namespace {
bool g_drawsPhases = true;
}

bool OnbLayer::drawsPhases() { return g_drawsPhases; }
void OnbLayer::setDrawsPhases(bool on) { g_drawsPhases = on; }

OnbLayer::OnbLayer(QWidget* child, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("onbLayer"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(child ? child : new QWidget(this));
    // A layer rebuilt over a loaded shop (a language change) still tells the next shop from this one.
    if (const auto& shop = Session::shop()) shopId_ = shop->i("id");
    connect(&Session::instance(), &Session::changed, this, [this] {
        const auto& shop = Session::shop();
        const std::optional<int64_t> id = shop ? std::optional<int64_t>(shop->i("id")) : std::nullopt;
        const bool shopChanged = id && shopId_ && *id != *shopId_;
        if (!Session::authed() || shopChanged) Onb::reset();
        if (!Session::authed()) shopId_.reset();
        if (id) shopId_ = id;
    });
    connect(&Onb::instance(), &Onb::changed, this, [this] { syncPhase_(); });
    syncPhase_();
}

void OnbLayer::syncPhase_() {
    const OnbPhase phase = Onb::instance().phase;
    if (phase == OnbPhase::Tour && !tour_) {
        tour_ = new OnbTour(this);
        tour_->show();
        tour_->raise();
    } else if (phase != OnbPhase::Tour && tour_) {
        // Its close buttons end the tour from inside their own click.
        tour_->hide();
        tour_->deleteLater();
        tour_ = nullptr;
    }
    // Until the chapter list and the finish view exist: the list starts at its first chapter, the finish closes.
    if (phase == OnbPhase::Chapters)
        QTimer::singleShot(0, this, [] {
            if (Onb::instance().phase == OnbPhase::Chapters) Onb::startTour(0);
        });
    if (phase == OnbPhase::Finish)
        QTimer::singleShot(0, this, [] {
            if (Onb::instance().phase == OnbPhase::Finish) Onb::close();
        });
}

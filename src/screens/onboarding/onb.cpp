/*
 * Keeps the onboarding state in one process-wide State behind Onb's static functions, and OnbLayer
 * ties it to the session. maybeStart logs requests and starts a run at most once until resetRun or
 * reset; OnbLayer calls resetRun on sign-out or a change of shop.
 */
#include "screens/onboarding/onb.h"

#include "core/session.h"

#include <QDebug>
#include <QVBoxLayout>

namespace {
struct State {
    bool started = false;
    std::optional<bool> desk;
    QList<Onb::Request> requests;
    bool learnReady = false;
    QList<Onb::Request> learn;
};
State& st() {
    static State s;
    return s;
}
} // namespace

void Onb::maybeStart(const JsonView& shop, bool desk) {
    try {
        auto& s = st();
        // Logged before the test, so requests that start nothing appear in requests() too.
        s.requests.append({shop.i("id"), desk});
        if (s.started || shop.b("admin_session")) return;
        s.started = true;
        s.desk = desk;
    } catch (const std::exception& e) {
        qDebug().noquote() << "onboarding:" << e.what();
    }
}

bool Onb::started() { return st().started; }
std::optional<bool> Onb::startedDesk() { return st().desk; }
const QList<Onb::Request>& Onb::requests() { return st().requests; }

void Onb::resetRun() {
    // Ends the run only; the request logs and learnReady stay, unlike in reset().
    st().started = false;
    st().desk.reset();
}

void Onb::reset() { st() = State{}; }

bool Onb::learnAvailable(const JsonView&, bool) { return st().learnReady; }
void Onb::openLearn(const JsonView& shop, bool desk) { st().learn.append({shop.i("id"), desk}); }
void Onb::setLearnReady(bool ready) { st().learnReady = ready; }
const QList<Onb::Request>& Onb::learnRequests() { return st().learn; }

OnbLayer::OnbLayer(QWidget* child, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("onbLayer"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(child ? child : new QWidget(this));
    if (const auto& shop = Session::shop()) shopId_ = shop->i("id");
    connect(&Session::instance(), &Session::changed, this, [this] {
        const auto& shop = Session::shop();
        const std::optional<int64_t> id = shop ? std::optional<int64_t>(shop->i("id")) : std::nullopt;
        // Compared before shopId_ is updated, or a change from shop 5 to 7 would go unnoticed.
        // While signed in without a shop, the old id is kept for the next comparison.
        if (!Session::authed() || (id && shopId_ && *id != *shopId_)) Onb::resetRun();
        if (id) shopId_ = id;
        if (!Session::authed()) shopId_.reset();
    });
}

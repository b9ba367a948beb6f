#include "screens/onboarding/onb_state.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/session.h"
#include "core/storage.h"
#include "shell/tour_keys.h"

#include <QDebug>

#include <algorithm>
#include <exception>

namespace {

void log(const QString& line) { qDebug().noquote() << line; }

QString whatOf(const std::exception_ptr& e) { return api::errorText(e); }

// The integer 0 itself: 0.0, "0" or false are other answers.
bool isIntZero(const Json& v) { return v.is_number_integer() && v.get<int64_t>() == 0; }

std::optional<JsonView> employeeOf(const JsonView& shop) { return shop.m("employee"); }

// The chapter ids of the shop's tour setting under key; all ten without a tour object.
QStringList tourList(const JsonView& shop, const char* key) {
    const auto tour = shop.m("tour");
    if (!tour) return onb_chapters::canonicalIds();
    return onb_state::_cleanList((*tour)[key]);
}

int& inFlight() {
    static int n = 0;
    return n;
}

QCoro::Task<void> sendTask(int stepReached, bool skipped, std::function<void()> onOk, bool replay) {
    ++inFlight();
    bool ok = false;
    try {
        auto call = Api::onboardingDone(stepReached, skipped, replay);
        co_await std::move(call);
        ok = true;
    } catch (...) {
        // Kept unsynced: the next process start posts the stored result again.
        log(QStringLiteral("onboardingDone: ") + whatOf(std::current_exception()));
    }
    --inFlight();
    if (ok && onOk) onOk();
}

} // namespace

namespace onb_state {

QStringList _cleanList(const Json& value) {
    QStringList items;
    if (value.is_array()) {
        for (const Json& item : value) {
            if (item.is_null()) items << QString();
            else if (item.is_string()) items << json::qs(item.get<std::string>());
            else items << json::asStr(item).value_or(json::qs(item.dump()));
        }
    } else if (value.is_string()) {
        items = json::qs(value.get<std::string>()).split(QLatin1Char(','));
    } else {
        return onb_chapters::canonicalIds();
    }
    QSet<QString> set;
    for (const QString& s : items) set.insert(s.trimmed());
    QStringList out;
    for (const QString& id : onb_chapters::canonicalIds())
        if (set.contains(id)) out << id;
    return out;
}

bool _isOff(const Json& value) {
    if (value.is_boolean()) return !value.get<bool>();
    if (value.is_number()) return value.get<double>() == 0.0;
    if (value.is_string()) return value.get<std::string>() == "0";
    return false;
}

} // namespace onb_state

Onb& Onb::instance() {
    static Onb* onb = new Onb;
    return *onb;
}

QString Onb::_localKey(int64_t shopId, std::optional<int64_t> employeeId) {
    return QStringLiteral("velkor.tourDone.v1:%1:%2").arg(shopId).arg(employeeId.value_or(0));
}

std::optional<Json> Onb::_readSaved(const QString& key) {
    const std::optional<QString> raw = Store::get(key);
    if (!raw) return std::nullopt;
    const std::optional<Json> parsed = json::parse(*raw);
    if (!parsed || !parsed->is_object()) return Json{{"step_reached", 0}, {"skipped", true}, {"at", ""}};
    const Json& m = *parsed;
    auto at = [&](const char* k) -> const Json& {
        const auto it = m.find(k);
        return it == m.end() ? json::nullValue() : *it;
    };
    const Json& sv = at("skipped");
    const Json& yv = at("synced");
    const Json& av = at("at");
    return Json{{"step_reached", std::clamp<int64_t>(json::asInt(at("step_reached")).value_or(0), 0, 10)},
                {"skipped", sv.is_boolean() && sv.get<bool>()},
                {"at", json::ss(json::asStr(av).value_or(QString()))},
                {"synced", yv.is_boolean() && yv.get<bool>()}};
}

void Onb::_writeSaved(const QString& key, const Json& record) {
    try {
        Store::set(key, json::qs(record.dump()));
    } catch (...) {
        // The old value stays; the next run writes again.
    }
}

int Onb::_sending() { return inFlight(); }

void Onb::_send(int stepReached, bool skipped, std::function<void()> onOk, bool replay) {
    async::detach(sendTask(stepReached, skipped, std::move(onOk), replay), QStringLiteral("onboardingDone"));
}

void Onb::maybeStart(const JsonView& shop, bool desk) {
    Onb& o = instance();
    try {
        if (shop.b("admin_session") || o.started || o.phase != OnbPhase::None) return;
        const auto emp = employeeOf(shop);
        const Json& done = emp ? (*emp)["onboarding_done"] : shop["onboarding_done"];
        if (!isIntZero(done)) return;
        const QString key = _localKey(shop.i("id"), emp ? std::optional<int64_t>(emp->i("id")) : std::nullopt);
        if (const auto saved = _readSaved(key)) {
            // Told again until the service's answer says it knows; nothing is shown.
            o.started = true;
            Json synced = *saved;
            synced["synced"] = true;
            _send(int(saved->value("step_reached", int64_t(0))), saved->value("skipped", true),
                  [key, synced] { _writeSaved(key, synced); });
            return;
        }
        bool on = true;
        QStringList ids = onb_chapters::canonicalIds();
        if (const auto tour = shop.m("tour")) {
            on = !onb_state::_isOff((*tour)["auto"]);
            ids = onb_state::_cleanList((*tour)["auto_chapters"]);
        }
        if (!on || ids.isEmpty()) return;
        QList<TourChapter> chs = onb_chapters::buildChapters(desk, ids);
        o.started = true;
        if (!chs.isEmpty()) _begin(std::move(chs), desk, key, shop);
    } catch (...) {
        log(QStringLiteral("onboarding: ") + whatOf(std::current_exception()));
    }
}

void Onb::_begin(QList<TourChapter> chs, bool desk, const QString& key, const JsonView& shop) {
    Onb& o = instance();
    o.chapters = std::move(chs);
    o.recordKey = key;
    o.replay = false;
    o.desk = desk;
    o.startChapter = 0;
    o.stepReached = 0;
    o.stepsShown = 0;
    o.recorded = false;
    o.completed.clear();
    o.startedAt = clock_::now().toLocalTime();
    const bool employee = employeeOf(shop).has_value() || session::perms.has_value();
    o.phase = desk ? OnbPhase::DeskWelcome : employee ? OnbPhase::Staff : OnbPhase::Splash;
    o.notify_();
}

void Onb::_record(bool skipped) {
    Onb& o = instance();
    if (o.recorded && !o.replay) return;
    const int n = std::clamp(o.stepReached, 0, 10);
    if (o.replay) {
        _send(n, skipped, {}, true);
        return;
    }
    o.recorded = true;
    Json record{{"step_reached", n},
                {"skipped", skipped},
                {"at", json::ss(clock_::now().toUTC().toString(Qt::ISODate))},
                {"synced", false}};
    const std::optional<QString> key = o.recordKey;
    if (key) _writeSaved(*key, record);
    Json synced = record;
    synced["synced"] = true;
    _send(n, skipped, [key, synced] {
        if (key) _writeSaved(*key, synced);
    });
}

void Onb::_clearRun() {
    Onb& o = instance();
    o.entries.clear();
    o.current = -1;
    o.pending = -1;
    o.cachedTarget = nullptr;
    o.lastRouteKey.reset();
    o.busy = false;
}

void Onb::finish(bool done) {
    Onb& o = instance();
    if (o.phase == OnbPhase::None) return;
    ++o.run;
    _clearRun();
    _record(!done);
    o.phase = done ? OnbPhase::Finish : OnbPhase::None;
    o.notify_();
}

void Onb::closeFinish() {
    Onb& o = instance();
    o.phase = o.desk ? OnbPhase::None : OnbPhase::Tip;
    o.notify_();
}

void Onb::close() { go(OnbPhase::None); }

void Onb::go(OnbPhase phase) {
    Onb& o = instance();
    o.phase = phase;
    o.notify_();
}

void Onb::openLearn(const JsonView& shop, bool desk) {
    Onb& o = instance();
    if (o.phase != OnbPhase::None) return;
    QList<TourChapter> chs = onb_chapters::buildChapters(desk, tourList(shop, "learn_chapters"));
    if (chs.isEmpty()) return;
    o.chapters = std::move(chs);
    o.recordKey.reset();
    o.replay = true;
    o.recorded = false;
    o.completed.clear();
    o.stepReached = 0;
    o.stepsShown = 0;
    o.desk = desk;
    o.startedAt = clock_::now().toLocalTime();
    o.phase = OnbPhase::Chapters;
    o.notify_();
}

bool Onb::learnAvailable(const JsonView& shop, bool desk) {
    try {
        if (shop.b("admin_session")) return false;
        const QStringList ids = tourList(shop, "learn_chapters");
        return !ids.isEmpty() && !onb_chapters::buildChapters(desk, ids).isEmpty();
    } catch (...) {
        return false;
    }
}

void Onb::reset() {
    Onb& o = instance();
    const bool wasNone = o.phase == OnbPhase::None;
    if (o.phase == OnbPhase::Tour) ++o.run;
    _clearRun();
    o.phase = OnbPhase::None;
    o.started = false;
    o.chapters.clear();
    o.ctx = TourCtx{};
    if (!wasNone) o.notify_();
}

int Onb::minutesSpent() {
    const Onb& o = instance();
    if (!o.startedAt) return 0;
    const qint64 ms = o.startedAt->msecsTo(clock_::now());
    return int(std::max<qint64>(1, ms / 60000));
}

void Onb::resetState() {
    Onb& o = instance();
    o.phase = OnbPhase::None;
    o.desk = false;
    o.started = false;
    o.recordKey.reset();
    o.replay = false;
    o.chapters.clear();
    o.stepReached = 0;
    o.completed.clear();
    o.startedAt.reset();
    o.stepsShown = 0;
    o.ctx = TourCtx{};
    o.recorded = false;
    _clearRun();
    o.run = 0;
    o.startChapter = 0;
    o.savedValues.clear();
    onb_chapters::setTable(nullptr);
}

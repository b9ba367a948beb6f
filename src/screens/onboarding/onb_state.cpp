/*
 * Decides whether the introduction starts, records how it ended, and runs the guided tour over the
 * live screens. All state sits in the one Onb instance: phase says what is showing, and notify_()
 * follows a change that listeners should see. maybeStart or openLearn loads the chapters;
 * startTour then detaches _prepare, which flattens them into entries and hands over to _show, the
 * coroutine that navigates, waits for a target and types demos. The tour coroutines carry the run
 * number they were given and compare it after sleeping, so raising run cancels them. Leaving a
 * tour goes through _exitCurrent while entries still exist, because the exit hooks are found
 * there.
 */
#include "screens/onboarding/onb_state.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/models/ai.h"
#include "core/perms.h"
#include "core/session.h"
#include "core/storage.h"
#include "shell/tour_keys.h"

#include <QDebug>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

namespace {

void log(const QString& line) { qDebug().noquote() << line; }

QString whatOf(const std::exception_ptr& e) { return api::errorText(e); }

// The width the shell gives the tab bodies now; none before a shell is laid out.
std::optional<int> shellBodyWidth() {
    const int w = Shell::instance().bodyWidth;
    return w > 0 ? std::optional<int>(w) : std::nullopt;
}

// The integer 0 itself: 0.0, "0" or false are other answers.
bool isIntZero(const Json& v) { return v.is_number_integer() && v.get<int64_t>() == 0; }

std::optional<JsonView> employeeOf(const JsonView& shop) { return shop.m("employee"); }

// The chapter ids of the shop's tour setting under key; all ten without a tour object.
QStringList tourList(const JsonView& shop, const char* key) {
    const auto tour = shop.m("tour");
    if (!tour) return onb_chapters::canonicalIds();
    return onb_state::_cleanList((*tour)[key]);
}

// A plain int shared by sendTask and _sending, so the count holds only while sends start and
// resume on one thread.
int& inFlight() {
    static int n = 0;
    return n;
}

// The parameters are taken by value because the coroutine outlives the call that started it. The
// catch also makes sure a failed post still reaches the decrement.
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
    // Lowered before onOk, so the callback no longer counts its own send as in flight.
    --inFlight();
    if (ok && onOk) onOk();
}

} // namespace

namespace onb_state {

// Accepts an array or a comma-separated string and returns known ids in canonical order, without
// duplicates. With a, b and c as the canonical ids, "c, a ,a,x" gives a, c.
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
        // A value of another type, null included, means no choice was made and gives all chapters.
        // An empty array is a choice and gives none.
        return onb_chapters::canonicalIds();
    }
    QSet<QString> set;
    for (const QString& s : items) set.insert(s.trimmed());
    QStringList out;
    for (const QString& id : onb_chapters::canonicalIds())
        if (set.contains(id)) out << id;
    return out;
}

// Only false, a number equal to zero and the string "0" switch off. Null or the string "false"
// count as on.
bool _isOff(const Json& value) {
    if (value.is_boolean()) return !value.get<bool>();
    if (value.is_number()) return value.get<double>() == 0.0;
    if (value.is_string()) return value.get<std::string>() == "0";
    return false;
}

} // namespace onb_state

// Created on first use and never deleted, so a coroutine that resumes late still finds it.
Onb& Onb::instance() {
    static Onb* onb = new Onb;
    return *onb;
}

// Shop 12 ends in :12:0 without an employee and in :12:7 for employee 7, so people sharing a
// device keep separate records.
QString Onb::_localKey(int64_t shopId, std::optional<int64_t> employeeId) {
    return QStringLiteral("velkor.tourDone.v1:%1:%2").arg(shopId).arg(employeeId.value_or(0));
}

// nullopt means nothing is stored under the key. Otherwise the fields are brought into range: a
// step_reached of 14 comes back as 10 and -3 as 0.
std::optional<Json> Onb::_readSaved(const QString& key) {
    const std::optional<QString> raw = Store::get(key);
    if (!raw) return std::nullopt;
    const std::optional<Json> parsed = json::parse(*raw);
    // Unreadable text still counts as an earlier run, reported as skipped at step 0, so maybeStart
    // does not show the introduction again.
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

// Returns without waiting for the answer. The caller hears of a success through onOk; a failure is
// only logged.
void Onb::_send(int stepReached, bool skipped, std::function<void()> onOk, bool replay) {
    async::detach(sendTask(stepReached, skipped, std::move(onOk), replay), QStringLiteral("onboardingDone"));
}

// The early returns leave started false, so a later call with newer shop data decides afresh. Once
// a result is sent again or the chapters are built, started blocks further calls until reset.
void Onb::maybeStart(const JsonView& shop, bool desk) {
    Onb& o = instance();
    try {
        if (shop.b("admin_session") || o.started || o.phase != OnbPhase::None) return;
        const auto emp = employeeOf(shop);
        // With an employee present their own flag decides, not the shop's.
        const Json& done = emp ? (*emp)["onboarding_done"] : shop["onboarding_done"];
        if (!isIntZero(done)) return;
        const QString key = _localKey(shop.i("id"), emp ? std::optional<int64_t>(emp->i("id")) : std::nullopt);
        if (const auto saved = _readSaved(key)) {
            // Told again until the service's answer says it knows; nothing is shown.
            o.started = true;
            // This copy already says synced but is written only from onOk, so a failed post leaves
            // the stored record unchanged.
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

// Prepares a first run, as opposed to the replay of openLearn, and notifies last so listeners see
// the finished state. No entries are built yet; that waits for startTour.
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
    // The desk layout wins over the role: an employee there gets DeskWelcome, and Staff appears
    // only outside it.
    const bool employee = employeeOf(shop).has_value() || session::perms.has_value();
    o.phase = desk ? OnbPhase::DeskWelcome : employee ? OnbPhase::Staff : OnbPhase::Splash;
    o.notify_();
}

// A first run is reported once, however often this is called. A replay is reported each time and
// writes nothing locally.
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
    // The key is copied because recordKey may belong to another run when the answer arrives. The
    // record is stored as unsynced before the post, so a process that ends in between still leaves
    // something for maybeStart to send.
    const std::optional<QString> key = o.recordKey;
    if (key) _writeSaved(*key, record);
    Json synced = record;
    synced["synced"] = true;
    _send(n, skipped, [key, synced] {
        if (key) _writeSaved(*key, synced);
    });
}

// Drops the position in the tour but not savedValues, so demo fields must be restored before this.
// run is left alone too; callers raise it themselves.
void Onb::_clearRun() {
    Onb& o = instance();
    o.entries.clear();
    o.current = -1;
    o.pending = -1;
    o.cachedTarget = nullptr;
    o.lastRouteKey.reset();
    o.busy = false;
}

// The order matters: run goes up first so sleeping coroutines stop, the exit hooks run while
// entries exist, and only then is the position cleared. Outside the Tour phase there is no step to
// exit, but the result is still recorded.
void Onb::finish(bool done) {
    Onb& o = instance();
    if (o.phase == OnbPhase::None) return;
    ++o.run;
    if (o.phase == OnbPhase::Tour) {
        _safe([] { _exitCurrent(); });
        if (done) _safe([] { TourRoute{.tab = AppTab::Home}.go(); });
    }
    _clearRun();
    _record(!done);
    o.phase = done ? OnbPhase::Finish : OnbPhase::None;
    o.notify_();
}

// Tip follows only outside the desk layout; on the desk the introduction ends here.
void Onb::closeFinish() {
    Onb& o = instance();
    o.phase = o.desk ? OnbPhase::None : OnbPhase::Tip;
    o.notify_();
}

void Onb::close() { go(OnbPhase::None); }

// Changes the phase and nothing else. Leaving a running tour belongs to finish or reset, which
// also run the exit hooks and put demo values back.
void Onb::go(OnbPhase phase) {
    Onb& o = instance();
    o.phase = phase;
    o.notify_();
}

// Starts a replay on request, whatever onboarding_done says. An introduction already on screen is
// left alone, and an empty chapter list opens nothing.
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

// Builds the chapters just to see whether openLearn would have something to show; an exception
// counts as no.
bool Onb::learnAvailable(const JsonView& shop, bool desk) {
    try {
        if (shop.b("admin_session")) return false;
        const QStringList ids = tourList(shop, "learn_chapters");
        return !ids.isEmpty() && !onb_chapters::buildChapters(desk, ids).isEmpty();
    } catch (...) {
        return false;
    }
}

// Unlike finish it records nothing, and it lowers started so maybeStart can run again. The exit
// hooks run before ctx is replaced because they receive it.
void Onb::reset() {
    Onb& o = instance();
    const bool wasNone = o.phase == OnbPhase::None;
    if (o.phase == OnbPhase::Tour) {
        ++o.run;
        _safe([] { _exitCurrent(); });
    }
    _clearRun();
    o.phase = OnbPhase::None;
    o.started = false;
    o.chapters.clear();
    o.ctx = TourCtx{};
    if (!wasNone) o.notify_();
}

// Without a start the answer is 0, otherwise at least 1: 30 seconds give 1 and 150 seconds give 2.
int Onb::minutesSpent() {
    const Onb& o = instance();
    if (!o.startedAt) return 0;
    const qint64 ms = o.startedAt->msecsTo(clock_::now());
    return int(std::max<qint64>(1, ms / 60000));
}

// Unlike reset this runs no exit hook, notifies nobody and drops saved demo values without writing
// them back.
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
    // Raised, never rewound: work of an earlier test still waiting sees itself stale.
    ++o.run;
    o.startChapter = 0;
    o.savedValues.clear();
    onb_chapters::setTable(nullptr);
}

// ---- the runner -------------------------------------------------------------------------

namespace {

constexpr int kSettleMs = 60;
// The budget for a newly opened screen to show one of its targets: 12000 / 120 makes 100 polls.
constexpr int kChapterWaitMs = 12000;
// Used for a step without its own waitMs: 6000 ms if the step changed the route, 3000 ms if it
// stayed on the screen.
constexpr int kStepWaitNavMs = 6000;
constexpr int kStepWaitMs = 3000;
constexpr int kPollMs = 120;
constexpr int kConfirmMs = 250;
constexpr int kAfterEnterMs = 80;
constexpr int kTypeStartMs = 350;
constexpr int kAiStatusMs = 2500;
constexpr int kAiPollMs = 20;

bool validIndex(int i, qsizetype size) { return i >= 0 && i < size; }

// Splits into what a reader sees as characters, so typing never shows half an emoji or a letter
// without its combining accent. Empty text gives an empty list.
QStringList graphemes(const QString& text) {
    QStringList out;
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (f.toNextBoundary() != -1) {
        const qsizetype end = f.position();
        if (end > start) out << text.mid(start, end - start);
        start = end;
    }
    return out;
}

// Shared by fetchAi and _prepare through a shared_ptr, because _prepare may give up while the
// request is still running. done with an empty status means the request failed.
struct AiFetch {
    bool done = false;
    std::optional<AiStatus> status;
};

QCoro::Task<void> fetchAi(std::shared_ptr<AiFetch> st) {
    try {
        auto call = Api::aiStatus();
        st->status = co_await std::move(call);
    } catch (...) {
        // Unknown stays unknown: the table decides what that shows.
    }
    // Set after a failure as well, so the poll in _prepare ends at once and does not use up its
    // whole wait.
    st->done = true;
}

} // namespace

// To be asked after a co_await and before touching state again: meanwhile the tour may have ended
// or another _show taken over.
bool Onb::_stale(int r) {
    const Onb& o = instance();
    return o.run != r || o.phase != OnbPhase::Tour;
}

// Runs a hook so that its exception is logged and the clean-up around it carries on. An empty
// function is accepted.
void Onb::_safe(const std::function<void()>& action) {
    try {
        if (action) action();
    } catch (...) {
        log(QStringLiteral("onb: ") + whatOf(std::current_exception()));
    }
}

// The pointer leads into entries and dies when that list is rebuilt or cleared, so copy the entry
// before running a hook.
const Onb::Entry* Onb::_entry() {
    const Onb& o = instance();
    return validIndex(o.current, o.entries.size()) ? &o.entries[o.current] : nullptr;
}

bool Onb::_ready() { return _entry() != nullptr; }

// Aims at about 700 ms for the whole text within 22 to 60 ms a character: 20 parts give 35 ms, 5
// give 60 instead of 140, and 100 give 22 instead of 7.
int Onb::_typeDelay(int n) {
    if (n <= 0) return 60;
    return std::clamp(int(std::lround(700.0 / n)), 22, 60);
}

// Entries stay empty until _prepare has built them; until then chapter() answers with startChapter
// and busy blocks next and back.
void Onb::startTour(int chapter) {
    Onb& o = instance();
    if (o.chapters.isEmpty()) {
        finish(true);
        return;
    }
    o.startChapter = std::clamp(chapter, 0, int(o.chapters.size()) - 1);
    o.entries.clear();
    o.current = -1;
    o.pending = -1;
    o.lastRouteKey.reset();
    o.cachedTarget = nullptr;
    o.savedValues.clear();
    o.busy = true;
    const int r = ++o.run;
    const auto& shop = Session::shop();
    o.ctx = TourCtx{.desk = o.desk,
                    .learnAvailable = shop ? learnAvailable(*shop, o.desk) : false,
                    .bodyWidth = shellBodyWidth()};
    // The phase must be Tour before _prepare starts, since _stale treats any other phase as
    // cancelled.
    o.phase = OnbPhase::Tour;
    o.notify_();
    async::detach(_prepare(r, o.startChapter), QStringLiteral("onb tour"));
}

// Continues at the first chapter not yet completed, or at the first of all when none is left.
void Onb::resumeTour() {
    const Onb& o = instance();
    int at = 0;
    for (int i = 0; i < o.chapters.size(); ++i)
        if (!o.completed.contains(o.chapters[i].id)) {
            at = i;
            break;
        }
    startTour(at);
}

QCoro::Task<void> Onb::_prepare(int r, int chapter) {
    Onb& o = instance();
    try {
        const bool hasAi = std::any_of(o.chapters.begin(), o.chapters.end(),
                                       [](const TourChapter& c) { return c.id == QLatin1String("ai"); });
        if (!o.ctx.aiOn && hasAi && perms::navAllowed(QStringLiteral("navAi"))) {
            auto st = std::make_shared<AiFetch>();
            async::detach(fetchAi(st), QStringLiteral("onb ai status"));
            // Polled on the injectable clock, so a hung answer costs the same 2.5 s in a test.
            int left = kAiStatusMs;
            // At most 2500 / 20 = 125 polls; after that the tour goes on without the status.
            while (!st->done && left > 0 && !_stale(r)) {
                co_await clock_::sleep(kAiPollMs);
                left -= kAiPollMs;
            }
            if (!_stale(r) && st->done && st->status) {
                o.ctx.aiOn = st->status->enabled();
                o.ctx.aiLimit = st->status->dailyLimit();
            }
        }
        if (_stale(r)) co_return;
        o.entries = _build();
        if (o.entries.isEmpty()) {
            finish(true);
            co_return;
        }
        int first = 0;
        // Chapters without visible steps have no entries, so the next heading at or after the
        // wanted chapter is taken. If only chapters 0 and 3 have entries, asking for 1 starts at
        // 3; with none later, entry 0 is used.
        for (int i = 0; i < o.entries.size(); ++i)
            if (!o.entries[i].step && o.entries[i].chapterIndex >= chapter) {
                first = i;
                break;
            }
        // _show raises run, so r is stale from here on and nothing that relies on it may follow.
        co_await _show(first, 1);
    } catch (...) {
        log(QStringLiteral("onb tour: ") + whatOf(std::current_exception()));
        _abort();
    }
}

// Each chapter with visible steps gives a heading, marked by an empty step and index -1, then its
// steps. Chapters with 2, 0 and 3 steps give 7 entries, and chapterIndex still counts in chapters:
// 0 and 2.
QList<Onb::Entry> Onb::_build() {
    const Onb& o = instance();
    QList<Entry> out;
    for (int ci = 0; ci < o.chapters.size(); ++ci) {
        const QList<TourStep> steps = o.chapters[ci].visibleSteps(o.ctx.desk, o.ctx);
        if (steps.isEmpty()) continue;
        out << Entry{ci, -1, std::nullopt};
        for (int k = 0; k < steps.size(); ++k) out << Entry{ci, k, steps[k]};
    }
    return out;
}

// A step's own route goes before its chapter's.
TourRoute Onb::_routeOf(const Entry& e) {
    const Onb& o = instance();
    if (e.step && e.step->route) return *e.step->route;
    if (!validIndex(e.chapterIndex, o.chapters.size())) return {};
    const TourChapter& c = o.chapters[e.chapterIndex];
    return c.route ? c.route(o.ctx) : TourRoute{};
}

// Collects the targets of all steps in this chapter that share the route. One of them showing is
// enough to tell that the screen has loaded, even if another is absent.
QStringList Onb::_readyIds(const Entry& entry, const TourRoute& route) {
    const Onb& o = instance();
    const QString key = route.key();
    QStringList ids;
    for (const Entry& e : o.entries)
        if (e.step && e.chapterIndex == entry.chapterIndex && _routeOf(e).key() == key) ids << e.step->targets;
    return ids;
}

// Gives the first shown target once it has held for kConfirmMs, or null on timeout or when stale.
// Only empty looks use up the budget: 3000 ms allow 25 pauses and 26 looks.
QCoro::Task<TourTarget*> Onb::_wait(int r, QStringList ids, int ms) {
    while (!_stale(r)) {
        QPointer<TourTarget> seen = TourTargets::first(ids);
        if (!seen) {
            if (ms <= 0) co_return nullptr;
            co_await clock_::sleep(kPollMs);
            ms -= kPollMs;
            continue;
        }
        co_await clock_::sleep(kConfirmMs);
        if (_stale(r)) co_return nullptr;
        // The very same one again: a target that came and went costs no budget.
        TourTarget* again = TourTargets::first(ids);
        // seen is a QPointer and turns null if the widget died during the pause, so a new widget
        // at the same address cannot pass for it.
        if (seen && again == seen.data()) co_return again;
    }
    co_return nullptr;
}

QCoro::Task<void> Onb::_type(int r, QPointer<TourTarget> t, QString text) {
    Onb& o = instance();
    if (!t) co_return;
    // Only the first value is kept per target. A second demo on the same field would otherwise
    // save typed text as the user's own.
    const bool saved = std::any_of(o.savedValues.begin(), o.savedValues.end(),
                                   [&](const auto& p) { return p.first == t; });
    if (!saved) o.savedValues.append({t, t->value()});
    const QStringList parts = graphemes(text);
    const int d = _typeDelay(int(parts.size()));
    t->setValue(QString());
    QString typed;
    for (const QString& g : parts) {
        if (_stale(r) || !t) co_return;
        typed += g;
        t->setValue(typed);
        co_await clock_::sleep(d);
    }
}

// Runs the exit hook of the current step before the move to entry a, and ends the chapter if a
// lies in another one or outside the list.
void Onb::_leave(int a) {
    Onb& o = instance();
    const Entry* cur = _entry();
    if (!cur) return;
    // Copied because the hook may change entries under the pointer.
    const Entry e = *cur;
    if (e.step && e.step->onExit) _safe([&] { e.step->onExit(o.ctx); });
    if (!validIndex(a, o.entries.size()) || o.entries[a].chapterIndex != e.chapterIndex) _endChapter(e.chapterIndex);
}

// The user's values go back before onEnd runs, so the hook does not see demo text.
void Onb::_endChapter(int ci) {
    Onb& o = instance();
    _restoreDemos();
    if (validIndex(ci, o.chapters.size()) && o.chapters[ci].onEnd) {
        const TourAction end = o.chapters[ci].onEnd;
        _safe([&] { end(o.ctx); });
    }
}

void Onb::_restoreDemos() {
    Onb& o = instance();
    // Taken out of the shared list first, so a setValue that leads back here finds nothing to
    // restore twice.
    auto pairs = std::move(o.savedValues);
    o.savedValues.clear();
    for (auto it = pairs.crbegin(); it != pairs.crend(); ++it) {
        const QPointer<TourTarget> t = it->first;
        const QString was = it->second;
        _safe([&] {
            if (t && t->value() != was) t->setValue(was);
        });
    }
}

// While _show is at work two entries can need undoing: the current one and the pending one, whose
// onEnter may already have run. A chapter they share ends once; with current in chapter 1 and
// pending in chapter 2, both end.
void Onb::_exitCurrent() {
    Onb& o = instance();
    std::optional<Entry> e;
    if (const Entry* cur = _entry()) e = *cur;
    std::optional<Entry> p;
    if (validIndex(o.pending, o.entries.size()) && o.pending != o.current) p = o.entries[o.pending];
    o.pending = -1;
    if (e && e->step && e->step->onExit) _safe([&] { e->step->onExit(o.ctx); });
    if (p && p->step && p->step->onExit) _safe([&] { p->step->onExit(o.ctx); });
    if (!e) _restoreDemos();
    else _endChapter(e->chapterIndex);
    if (p && (!e || p->chapterIndex != e->chapterIndex)) _endChapter(p->chapterIndex);
}

// Ends a tour that failed, without recording a result, so a first run can be offered again at a
// later process start.
void Onb::_abort() {
    Onb& o = instance();
    if (o.phase != OnbPhase::Tour) return;
    ++o.run;
    _safe([] { _exitCurrent(); });
    _clearRun();
    o.phase = OnbPhase::None;
    o.notify_();
}

// Shows entry a; dir is 1 or -1 and says where to go on if its target is missing. Every call takes
// a new run number, which also makes its caller stale, so callers return right after awaiting it.
QCoro::Task<void> Onb::_show(int a, int dir) {
    Onb& o = instance();
    if (o.phase != OnbPhase::Tour) co_return;
    const int r = ++o.run;
    o.busy = true;
    o.notify_();
    try {
        _leave(a);
        if (_stale(r)) co_return;
        // Outside the list, a backward move returns to entry 0 and a forward one finishes the
        // tour.
        if (!validIndex(a, o.entries.size())) {
            if (dir < 1) co_await _show(0, 1);
            else finish(true);
            co_return;
        }
        // From here _exitCurrent can undo this entry, although it is not current yet.
        o.pending = a;
        const Entry e = o.entries[a];
        const QString chapterId = o.chapters[e.chapterIndex].id;
        // Only grows, so going back does not lower the result. It counts the canonical position,
        // so a shortened chapter list still reports the same number for a chapter.
        o.stepReached = std::max(o.stepReached, onb_chapters::canonicalPos(chapterId));
        const TourRoute route = _routeOf(e);
        bool navigated = false;
        if (route.key() != o.lastRouteKey) {
            o.lastRouteKey = route.key();
            route.go();
            co_await clock_::sleep(kSettleMs);
            if (_stale(r)) co_return;
            navigated = true;
        }
        if (!e.step) {
            o.current = a;
            o.pending = -1;
            o.cachedTarget = nullptr;
            o.notify_();
            const QStringList ids = _readyIds(e, route);
            // The heading is already visible while its screen loads. busy holds next and back
            // until a target appears or the time is up; either way the tour goes on.
            if (navigated && !ids.isEmpty()) co_await _wait(r, ids, kChapterWaitMs);
            if (!_stale(r)) {
                o.busy = false;
                o.notify_();
            }
            co_return;
        }
        const TourStep st = *e.step;
        if (navigated) {
            const QStringList ids = _readyIds(e, route);
            if (!ids.isEmpty()) {
                co_await _wait(r, ids, kChapterWaitMs);
                if (_stale(r)) co_return;
            }
        }
        if (st.onEnter) {
            // Unguarded: a form that cannot open ends the tour.
            st.onEnter(o.ctx);
            co_await clock_::sleep(kAfterEnterMs);
            if (_stale(r)) co_return;
        }
        QPointer<TourTarget> found;
        if (!st.targets.isEmpty()) {
            const int ms = st.waitMs ? *st.waitMs : navigated ? kStepWaitNavMs : kStepWaitMs;
            found = co_await _wait(r, st.targets, ms);
            if (_stale(r)) co_return;
            // A step whose target never showed is passed over in the direction of travel, after
            // its onExit has undone what onEnter did.
            if (!found) {
                QStringList why;
                for (const QString& id : st.targets)
                    why << id + QLatin1Char(':') + (TourTargets::exists(id) ? QStringLiteral("yashirin") : QStringLiteral("yo'q"));
                log(QStringLiteral("onb: ") + st.id + QStringLiteral(" — nishon yo'q (") + why.join(QStringLiteral(", ")) +
                    QLatin1Char(')'));
                if (st.onExit) _safe([&] { st.onExit(o.ctx); });
                o.pending = -1;
                const int g = a + dir;
                if (g < 0) {
                    co_await _show(a + 1, 1);
                } else if (g < o.entries.size()) {
                    // Skipping forward over a chapter's last step completes the chapter; going
                    // back does not.
                    if (dir > 0 && o.entries[g].chapterIndex != e.chapterIndex) o.completed.insert(chapterId);
                    co_await _show(g, dir);
                } else {
                    o.completed.insert(chapterId);
                    finish(true);
                }
                co_return;
            }
            auto reveal = found->reveal();
            co_await std::move(reveal);
            if (_stale(r)) co_return;
        }
        // The step becomes current only now, so until its target was revealed chapter() and step()
        // answered for the entry before it.
        o.current = a;
        o.pending = -1;
        o.cachedTarget = found;
        ++o.stepsShown;
        // Released before the typing starts, so the user can move on during a demo; the new run
        // number then stops _type.
        o.busy = false;
        o.notify_();
        if (st.demos.isEmpty()) co_return;
        co_await clock_::sleep(kTypeStartMs);
        for (const TourDemo& d : st.demos) {
            if (_stale(r)) co_return;
            QPointer<TourTarget> t = TourTargets::find(d.target);
            QString text;
            try {
                text = d.text(o.ctx);
            } catch (...) {
                text.clear();
            }
            if (!t) continue;
            if ((t->hooks().write || t->hooks().controller) && !text.isEmpty()) {
                o.notify_();
                co_await _type(r, t, text);
            }
        }
        if (!_stale(r)) o.notify_();
    } catch (...) {
        log(QStringLiteral("onb show: ") + whatOf(std::current_exception()));
        _abort();
    }
}

// Leaving a chapter's last entry marks the chapter completed before the next one is shown.
void Onb::next() {
    Onb& o = instance();
    if (o.phase != OnbPhase::Tour || o.busy || !_ready()) return;
    const int a = o.current + 1;
    const int ci = o.entries[o.current].chapterIndex;
    if (a >= o.entries.size() || o.entries[a].chapterIndex != ci) o.completed.insert(o.chapters[ci].id);
    if (a < o.entries.size()) async::detach(_show(a, 1), QStringLiteral("onb show"));
    else finish(true);
}

// From a heading this leads to the last step of the chapter before it. Completed chapters stay
// completed.
void Onb::back() {
    Onb& o = instance();
    if (o.phase != OnbPhase::Tour || o.busy || o.current <= 0) return;
    async::detach(_show(o.current - 1, -1), QStringLiteral("onb show"));
}

// Works while busy too, unlike next. The chapter jumped over is not marked completed, so
// resumeTour comes back to it.
void Onb::nextChapter() {
    Onb& o = instance();
    if (o.phase != OnbPhase::Tour) return;
    if (_ready()) {
        const int c = chapter();
        for (int i = o.current + 1; i < o.entries.size(); ++i)
            if (!o.entries[i].step && o.entries[i].chapterIndex != c) {
                async::detach(_show(i, 1), QStringLiteral("onb show"));
                return;
            }
        finish(true);
        return;
    }
    // The entries are not built yet, so there is no heading to look for: the start moves on by one
    // and a new _prepare replaces the running one.
    if (chapter() + 1 < o.chapters.size()) {
        o.startChapter = chapter() + 1;
        o.notify_();
        const int r = ++o.run;
        async::detach(_prepare(r, o.startChapter), QStringLiteral("onb tour"));
    } else {
        finish(true);
    }
}

// Rebuilds the tour for the other layout, where other steps may be visible, so it resumes at the
// chapter's heading and not at the same step. The exit hooks run before ctx.desk changes, because
// they undo work done in the old layout.
void Onb::relayout(bool d) {
    Onb& o = instance();
    if (o.phase != OnbPhase::Tour || d == o.desk) return;
    const int c = chapter();
    ++o.run;
    _safe([] { _exitCurrent(); });
    o.desk = d;
    o.ctx.desk = d;
    o.ctx.bodyWidth = shellBodyWidth();
    // Forgotten so that _show opens the route again even if its key is the same.
    o.lastRouteKey.reset();
    o.entries = _build();
    o.current = -1;
    if (o.entries.isEmpty()) {
        finish(true);
        return;
    }
    int at = 0;
    for (int i = 0; i < o.entries.size(); ++i)
        if (!o.entries[i].step && o.entries[i].chapterIndex == c) {
            at = i;
            break;
        }
    async::detach(_show(at, 1), QStringLiteral("onb show"));
}

int Onb::chapter() {
    const Entry* e = _entry();
    return e ? e->chapterIndex : instance().startChapter;
}

// -1 stands both for a chapter heading and for a tour with no current entry.
int Onb::step() {
    const Entry* e = _entry();
    return e ? e->stepIndex : -1;
}

const TourChapter* Onb::currentChapter() {
    const Onb& o = instance();
    const int c = chapter();
    return validIndex(c, o.chapters.size()) ? &o.chapters[c] : nullptr;
}

const TourStep* Onb::currentStep() {
    const Entry* e = _entry();
    return e && e->step ? &*e->step : nullptr;
}

QList<TourStep> Onb::currentSteps() {
    const TourChapter* c = currentChapter();
    return c ? c->visibleSteps(instance().desk, instance().ctx) : QList<TourStep>();
}

bool Onb::lastEntry() {
    const Onb& o = instance();
    return _ready() && o.current == o.entries.size() - 1;
}

// Also true on the last entry, where no heading follows.
bool Onb::nextIsChapter() {
    const Onb& o = instance();
    if (!_ready()) return false;
    return o.current + 1 >= o.entries.size() || !o.entries[o.current + 1].step;
}

// Before the entries exist this can only count chapters; afterwards it looks for a later heading,
// so chapters without visible steps no longer count.
bool Onb::hasNextChapter() {
    const Onb& o = instance();
    if (!_ready()) return chapter() + 1 < o.chapters.size();
    for (int i = o.current + 1; i < o.entries.size(); ++i)
        if (!o.entries[i].step) return true;
    return false;
}

// Null while busy, so nothing points at the old target during a move. The cached target serves
// while it is shown; once it hides or is destroyed the step's ids are searched again.
TourTarget* Onb::target() {
    Onb& o = instance();
    const TourStep* st = currentStep();
    if (!st || st->targets.isEmpty() || o.busy) return nullptr;
    if (o.cachedTarget && o.cachedTarget->shown()) return o.cachedTarget;
    if (TourTarget* t = TourTargets::first(st->targets)) {
        o.cachedTarget = t;
        return t;
    }
    return nullptr;
}

std::optional<QRect> Onb::targetRect() {
    TourTarget* t = target();
    return t ? t->rect() : std::nullopt;
}

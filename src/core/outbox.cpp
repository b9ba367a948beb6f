#include "core/outbox.h"

#include "core/api.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/offline.h"
#include "core/offline_files.h"
#include "core/storage.h"

#include <QRegularExpression>

#include <algorithm>
#include <memory>

namespace {

using Op = std::shared_ptr<Json>;

// One shop's queue. A run keeps the queue it started with, so that its
// outcomes land in that shop's file even when the shop changed meanwhile.
struct Queue {
    std::optional<int64_t> shop;
    std::vector<Op> ops;
    Json ids = Json::object();
};
using QueuePtr = std::shared_ptr<Queue>;

struct State {
    QueuePtr live = std::make_shared<Queue>();
    bool running = false;
    bool syncing = false;
    int changed = 0;
};

State& st() {
    static State s;
    return s;
}

const Json& field(const Json& m, const char* key) {
    if (!m.is_object()) return json::nullValue();
    auto it = m.find(key);
    return it == m.end() ? json::nullValue() : *it;
}
QString status(const Op& op) { return json::asStr(field(*op, "status")).value_or(QString()); }
bool isWaiting(const QString& s) { return s == QLatin1String("pending") || s == QLatin1String("sending"); }

QString fileName(int64_t shop) { return QStringLiteral("outbox_%1.json").arg(shop); }

void setSyncing(bool on) {
    if (st().syncing == on) return;
    st().syncing = on;
    emit Outbox::instance().syncingChanged(on);
}

QByteArray encode(const Queue& q) {
    Json list = Json::array();
    for (const Op& op : q.ops) list.push_back(*op);
    Json file = Json::object();
    file["ops"] = std::move(list);
    file["ids"] = q.ids;
    return QByteArray::fromStdString(file.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QCoro::Task<void> save(QueuePtr q) {
    ++st().changed;
    emit Outbox::instance().changed(st().changed);
    if (!q->shop) co_return;
    std::function<QByteArray()> content = [q] { return encode(*q); };
    co_await Files_::write(fileName(*q->shop), std::move(content));
}

bool contains(const Queue& q, const Op& op) { return std::find(q.ops.begin(), q.ops.end(), op) != q.ops.end(); }

std::optional<int64_t> realId(const Queue& q, int64_t temp) {
    auto it = q.ids.find(std::to_string(temp));
    if (it == q.ids.end()) return std::nullopt;
    return json::asInt(*it);
}

Json walk(const Queue& q, const Json& v, const std::string* key, bool& unresolved) {
    if (v.is_object()) {
        Json out = Json::object();
        for (auto it = v.begin(); it != v.end(); ++it) out[it.key()] = walk(q, it.value(), &it.key(), unresolved);
        return out;
    }
    if (v.is_array()) {
        Json out = Json::array();
        for (const Json& x : v) out.push_back(walk(q, x, key, unresolved));
        return out;
    }
    if (key && v.is_number_integer() && !v.is_number_unsigned() && v.get<int64_t>() < 0) {
        const std::string& k = *key;
        const bool idKey = k == "id" || (k.size() >= 3 && k.compare(k.size() - 3, 3, "_id") == 0);
        if (idKey) {
            if (auto real = realId(q, v.get<int64_t>())) return Json(*real);
            unresolved = true;
        }
    }
    return v;
}

Outbox::Resolved resolveIn(const Queue& q, const QString& path, const Json& body) {
    Outbox::Resolved r;
    static const QRegularExpression tempInPath(QStringLiteral("/(-\\d+)(?=/|$)"));
    QString out;
    qsizetype last = 0;
    auto it = tempInPath.globalMatch(path);
    while (it.hasNext()) {
        const auto m = it.next();
        out += path.mid(last, m.capturedStart() - last);
        bool ok = false;
        const qint64 temp = m.captured(1).toLongLong(&ok);
        const auto real = ok ? realId(q, temp) : std::nullopt;
        if (real) {
            out += QStringLiteral("/%1").arg(*real);
        } else {
            out += m.captured(0);
            r.unresolved = true;
        }
        last = m.capturedEnd();
    }
    out += path.mid(last);
    r.path = out;
    r.body = walk(q, body, nullptr, r.unresolved);
    return r;
}

void done(Queue& q, const Op& op, const Json& answer) {
    const auto temp = json::asInt(field(*op, "temp"));
    const auto real = json::asInt(field(answer, "id"));
    if (temp && real) q.ids[std::to_string(*temp)] = *real;
    q.ops.erase(std::remove(q.ops.begin(), q.ops.end(), op), q.ops.end());
    if (q.ops.empty() && q.ids.size() > size_t(Outbox::kIdMapCap)) q.ids = Json::object();
}

double ageDays(const Queue& q, bool waitingOnly) {
    const int64_t now = offline::now_();
    std::optional<int64_t> oldest;
    for (const Op& op : q.ops) {
        if (waitingOnly && !isWaiting(status(op))) continue;
        const int64_t at = json::asInt(field(*op, "at")).value_or(now);
        if (!oldest || at < *oldest) oldest = at;
    }
    if (!oldest) return 0.0;
    return double(now - *oldest) / 86'400'000.0;
}

enum class Next { Go, Stop };

// One attempt of a pending operation; the table of outcomes.
QCoro::Task<Next> attempt(QueuePtr q, Op op, int& sent, int& failed) {
    const Outbox::Resolved r = resolveIn(*q, json::asStr(field(*op, "path")).value_or(QString()), field(*op, "body"));
    if (r.unresolved) {
        const bool otherPending = std::any_of(q->ops.begin(), q->ops.end(), [&](const Op& o) {
            return o != op && status(o) == QLatin1String("pending");
        });
        if (otherPending) co_return Next::Go;  // the record it names may still be created in this run
        (*op)["status"] = "failed";
        (*op)["error"] = i18n::tx(QStringLiteral("Bog'liq amal yuborilmadi (oflayn mijoz yoki savdo)"),
                                  QStringLiteral("Связанное действие не отправлено"))
                             .toStdString();
        co_await save(q);
        ++failed;
        co_return Next::Go;
    }

    // A record damaged on disk may name no API path; it must not reach an arbitrary address.
    if (!r.path.startsWith(QLatin1Char('/'))) {
        (*op)["status"] = "failed";
        (*op)["error"] = api::errorText(static_cast<const std::exception*>(nullptr)).toStdString();
        co_await save(q);
        ++failed;
        co_return Next::Go;
    }

    (*op)["status"] = "sending";
    (*op)["tries"] = json::asInt(field(*op, "tries")).value_or(0) + 1;
    co_await save(q);
    // Removed during the save: not sent. Shop switched: never send with another shop's token.
    if (!contains(*q, op)) co_return Next::Go;
    if (st().live != q) {
        (*op)["status"] = "pending";
        co_await save(q);
        co_return Next::Stop;
    }

    const QString method = json::asStr(field(*op, "method")).value_or(QStringLiteral("POST"));
    std::optional<Json> body;
    if (!r.body.is_null()) body = r.body;

    std::optional<Json> answer;
    std::optional<ApiError> apiErr;
    std::optional<QString> otherErr;
    try {
        answer = co_await Api::request_(r.path, method, body, Outbox::kReplayTimeoutMs);
    } catch (const ApiError& e) {
        apiErr = e;
    } catch (const std::exception& e) {
        otherErr = QString::fromUtf8(e.what());
    } catch (...) {
        otherErr = QStringLiteral("unknown error");
    }

    const bool idem = json::asBool(field(*op, "idem"));
    Next next = Next::Go;
    if (answer) {
        done(*q, op, *answer);
        ++sent;
    } else if (apiErr) {
        const ApiError& e = *apiErr;
        const QString kind = json::asStr(field(*op, "kind")).value_or(QString());
        const int status = e.status.value_or(0);
        if (e.offline) {
            (*op)["status"] = idem ? "pending" : (e.maybeSent ? "unsure" : "pending");
            next = Next::Stop;
        } else if (e.sessionExpired || e.shopBlocked || e.branchClosed || e.termsRequired) {
            (*op)["status"] = "pending";
            next = Next::Stop;
        } else if (e.code == QLatin1String("phone_taken") && kind == QLatin1String("customer")) {
            const Json& c = field(e.details, "customer");
            done(*q, op, c.is_object() ? c : Json());
            ++sent;
        } else if (!e.status || (status < 500 && status != 429)) {
            (*op)["status"] = "failed";
            (*op)["error"] = e.message.toStdString();
            if (e.code) (*op)["code"] = e.code->toStdString();
            else (*op)["code"] = nullptr;
            ++failed;
        } else {
            (*op)["status"] = idem ? "pending" : "unsure";
            (*op)["error"] = e.message.toStdString();
            next = Next::Stop;
        }
    } else {
        (*op)["status"] = "failed";
        (*op)["error"] = otherErr.value_or(QString()).toStdString();
        ++failed;
    }
    co_await save(q);
    co_return next;
}

QCoro::Task<void> runOps(QueuePtr q, int& sent, int& failed) {
    const std::vector<Op> copy = q->ops;
    for (const Op& op : copy) {
        if (st().live != q) break;  // the shop changed: its queue waits for its next sign-in
        if (!contains(*q, op) || status(op) != QLatin1String("pending")) continue;
        if (co_await attempt(q, op, sent, failed) == Next::Stop) break;
    }
}

} // namespace

Outbox& Outbox::instance() {
    static Outbox o;
    return o;
}

int64_t Outbox::newTempId() {
    const int64_t last = json::asInt(Json(Store::get(QStringLiteral("offline.tmp")).value_or(QString()).toStdString())).value_or(0);
    const int64_t candidate = -offline::now_();
    const int64_t id = candidate < last ? candidate : last - 1;
    Store::set(QStringLiteral("offline.tmp"), QString::number(id));
    return id;
}

Outbox::Resolved Outbox::resolve(const QString& path, const Json& body) { return resolveIn(*st().live, path, body); }

QCoro::Task<void> Outbox::add(QString kind, QString path, Json body, bool idem, std::optional<int64_t> temp,
                              QString label, Json amount, bool unsure) {
    QueuePtr q = st().live;
    ApiError::Opts o;
    o.offline = true;
    o.maybeSent = false;
    if (!q->shop) throw ApiError(offline::needInternetText(), o);
    // Only waiting operations hold new ones back: failed and unsure ones cannot be sent by reconnecting.
    if (ageDays(*q, true) > kMaxAgeDays)
        throw ApiError(i18n::tx(QStringLiteral("Oflayn navbat 7 kundan eski — avval internetga ulanib yuboring"),
                                QStringLiteral("Офлайн-очередь старше 7 дней — сначала подключитесь к интернету")),
                       o);
    auto op = std::make_shared<Json>(Json::object());
    Json& r = *op;
    r["id"] = api::newClientUid().toStdString();
    r["kind"] = kind.toStdString();
    r["method"] = "POST";
    r["path"] = path.toStdString();
    r["body"] = std::move(body);
    r["idem"] = idem;
    r["temp"] = temp ? Json(*temp) : Json();
    r["label"] = label.toStdString();
    r["amount"] = json::asNum(amount).value_or(Json(int64_t(0)));
    r["at"] = offline::now_();
    r["status"] = unsure ? "unsure" : "pending";
    r["tries"] = 0;
    q->ops.push_back(op);
    co_await save(q);
    if (onQueued) onQueued(label);
}

QCoro::Task<void> Outbox::sync() {
    auto& s = st();
    QueuePtr q = s.live;
    if (s.running || !q->shop || !Offline::authed_()) co_return;
    if (std::none_of(q->ops.begin(), q->ops.end(), [](const Op& o) { return status(o) == QLatin1String("pending"); }))
        co_return;
    s.running = true;
    setSyncing(true);
    int sent = 0, failed = 0;
    std::exception_ptr escaped;
    try {
        co_await runOps(q, sent, failed);
    } catch (...) {
        escaped = std::current_exception();
    }
    st().running = false;
    setSyncing(false);
    if (escaped) std::rethrow_exception(escaped);
    if (sent > 0 || failed > 0) {
        if (onSynced) onSynced(sent, failed);
        async::detach(Offline::prefetch(true), QStringLiteral("prefetch"));
    }
}

QCoro::Task<void> Outbox::retry(QString id, std::optional<Json> patch) {
    QueuePtr q = st().live;
    Op op;
    for (const Op& o : q->ops)
        if (json::asStr(field(*o, "id")) == id) {
            op = o;
            break;
        }
    if (!op) co_return;
    if (patch && patch->is_object()) {
        Json body = json::asMap(field(*op, "body"));
        for (auto it = patch->begin(); it != patch->end(); ++it) body[it.key()] = it.value();
        (*op)["body"] = std::move(body);
        if (auto a = patch->find("amount"); a != patch->end() && !a->is_null()) (*op)["amount"] = *a;
    }
    (*op)["status"] = "pending";
    (*op)["error"] = nullptr;
    (*op)["code"] = nullptr;
    co_await save(q);
    async::detach(sync(), QStringLiteral("outbox replay"));
}

QCoro::Task<void> Outbox::remove(QString id) {
    QueuePtr q = st().live;
    q->ops.erase(std::remove_if(q->ops.begin(), q->ops.end(),
                                [&](const Op& o) { return json::asStr(field(*o, "id")) == id; }),
                 q->ops.end());
    co_await save(q);
}

QCoro::Task<void> Outbox::load(std::optional<int64_t> shop) {
    auto q = std::make_shared<Queue>();
    q->shop = shop;
    st().live = q;
    if (shop) {
        std::shared_ptr<Json> file = co_await Files_::read(fileName(*shop));
        if (st().live != q) co_return;
        const Json content = file ? json::asMap(std::move(*file)) : Json::object();
        for (Json& rec : json::asMapList(field(content, "ops"))) {
            auto op = std::make_shared<Json>(std::move(rec));
            // An operation without a usable id could be neither retried nor removed.
            if (json::asStr(field(*op, "id")).value_or(QString()).isEmpty()) (*op)["id"] = api::newClientUid().toStdString();
            const QString s = status(op);
            const bool known = s == QLatin1String("pending") || s == QLatin1String("unsure") || s == QLatin1String("failed");
            // "sending" (the program ended during an attempt) and an unreadable state: it may have been sent.
            if (!known) (*op)["status"] = json::asBool(field(*op, "idem")) ? "pending" : "unsure";
            q->ops.push_back(std::move(op));
        }
        q->ids = json::asMap(field(content, "ids"));
    }
    ++st().changed;
    emit instance().changed(st().changed);
}

std::vector<Json> Outbox::ops() {
    std::vector<Json> out;
    for (const Op& op : st().live->ops) out.push_back(*op);
    return out;
}
int Outbox::total() { return int(st().live->ops.size()); }
int Outbox::waiting() {
    const auto& ops = st().live->ops;
    return int(std::count_if(ops.begin(), ops.end(), [](const Op& o) { return isWaiting(status(o)); }));
}
int Outbox::problems() {
    const auto& ops = st().live->ops;
    return int(std::count_if(ops.begin(), ops.end(), [](const Op& o) {
        const QString s = status(o);
        return s == QLatin1String("failed") || s == QLatin1String("unsure");
    }));
}
bool Outbox::hasReplayable() { return waiting() > 0; }
double Outbox::oldestDays() { return ageDays(*st().live, false); }
Json Outbox::ids() { return st().live->ids; }
std::optional<int64_t> Outbox::shop() { return st().live->shop; }
int Outbox::changedCount() { return st().changed; }
bool Outbox::syncing() { return st().syncing; }

void Outbox::reset() {
    auto& s = st();
    s.live = std::make_shared<Queue>();
    s.running = false;
    s.syncing = false;
    s.changed = 0;
    onQueued = nullptr;
    onSynced = nullptr;
}

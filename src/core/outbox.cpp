#include "core/outbox.h"

#include "core/api.h"
#include "core/async.h"
#include "core/barcode.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/offline.h"
#include "core/offline_files.h"
#include "core/storage.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <memory>

namespace {

using Op = std::shared_ptr<Json>;

struct Queue {
    std::optional<int64_t> shop;
    std::vector<Op> ops;
    Json ids = Json::object();
};
using QueuePtr = std::shared_ptr<Queue>;

// One shop's files: "outbox_<shop>.json" holds the whole queue, as it always
// did, and names the generation that the journal beside it continues. Every
// save appends one synced line to the journal, so that a step costs the same
// whatever the length of the queue; the journal is folded into the file at
// load and whenever it outgrows the file.
struct Disk {
    QString gen;
    qint64 mainBytes = 0;
    qint64 journalBytes = 0;
    // The queue that stands for this shop's files: the live one while the shop
    // is loaded, else the one of its last load (a replay may still finish there).
    QueuePtr owner;
    // Lines saved while a load reads the files: the load applies them too.
    int reading = 0;
    std::vector<Json> sinceRead;
};
using DiskPtr = std::shared_ptr<Disk>;

constexpr qint64 kFoldSlack = 64 * 1024;

struct State {
    QueuePtr live = std::make_shared<Queue>();
    bool running = false;
    bool again = false;  // asked for while a run went on
    bool syncing = false;
    int changed = 0;
    std::map<int64_t, DiskPtr> disks;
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
QString idOf(const Json& op) { return json::asStr(field(op, "id")).value_or(QString()); }
bool isWaiting(const QString& s) { return s == QLatin1String("pending") || s == QLatin1String("sending"); }

QString fileName(int64_t shop) { return QStringLiteral("outbox_%1.json").arg(shop); }
QString journalName(int64_t shop) { return QStringLiteral("outbox_%1.journal").arg(shop); }

DiskPtr diskOf(int64_t shop) {
    auto& d = st().disks[shop];
    if (!d) d = std::make_shared<Disk>();
    return d;
}

// The queue that stands for q's shop now (q itself without a shop or files).
QueuePtr ownerOf(const QueuePtr& q) {
    // The live queue stands for its shop, also while its load still reads the files.
    if (!q->shop || q == st().live) return q;
    auto it = st().disks.find(*q->shop);
    if (it == st().disks.end() || !it->second->owner) return q;
    return it->second->owner;
}

Op findOp(const Queue& q, const QString& id) {
    for (const Op& o : q.ops)
        if (idOf(*o) == id) return o;
    return nullptr;
}

void setSyncing(bool on) {
    if (st().syncing == on) return;
    st().syncing = on;
    emit Outbox::instance().syncingChanged(on);
}

QByteArray dumpLine(const Json& v) {
    return QByteArray::fromStdString(v.dump(-1, ' ', false, Json::error_handler_t::replace)) + '\n';
}

QByteArray encodeMain(const Queue& q, const QString& gen) {
    Json list = Json::array();
    for (const Op& op : q.ops) list.push_back(*op);
    Json file = Json::object();
    file["ops"] = std::move(list);
    file["ids"] = q.ids;
    file["journal"] = gen.toStdString();
    return QByteArray::fromStdString(file.dump(-1, ' ', false, Json::error_handler_t::replace));
}

Json header(const QString& gen) { return Json{{"journal", gen.toStdString()}}; }

// One saved change: records put in place (or appended), ids removed, id map entries, the id map cleared.
Json putLine(const Json& op) { return Json{{"put", Json::array({op})}}; }

// The operations of a queue by id, the first of equal ids, for replaying many lines.
using OpsById = std::unordered_map<QString, Op>;

OpsById opsById(const Queue& q) {
    OpsById index;
    index.reserve(q.ops.size());
    for (const Op& o : q.ops) index.emplace(idOf(*o), o);
    return index;
}

void applyLine(Queue& q, OpsById& index, const Json& line) {
    if (!line.is_object()) return;
    if (const Json& del = field(line, "del"); del.is_array()) {
        std::unordered_set<QString> gone;
        for (const Json& id : del) {
            QString text = json::asStr(id).value_or(QString());
            if (index.erase(text)) gone.insert(std::move(text));
        }
        if (!gone.empty())
            q.ops.erase(std::remove_if(q.ops.begin(), q.ops.end(), [&](const Op& o) { return gone.count(idOf(*o)) > 0; }),
                        q.ops.end());
    }
    if (const Json& put = field(line, "put"); put.is_array())
        for (const Json& rec : put) {
            if (!rec.is_object()) continue;
            auto [it, added] = index.try_emplace(idOf(rec));
            if (!added) {
                *it->second = rec;
                continue;
            }
            it->second = std::make_shared<Json>(rec);
            q.ops.push_back(it->second);
        }
    if (const Json& ids = field(line, "ids"); ids.is_object())
        for (auto it = ids.begin(); it != ids.end(); ++it) q.ids[it.key()] = it.value();
    if (json::asBool(field(line, "clearIds"))) q.ids = Json::object();
}

// The queue a file's content holds with the journal beside it applied when it
// continues that file.
Queue queueOfFiles(Json content, const QByteArray& journal) {
    Queue q;
    for (Json& rec : json::asMapList(std::move(content["ops"]))) q.ops.push_back(std::make_shared<Json>(std::move(rec)));
    q.ids = json::asMap(std::move(content["ids"]));
    // The journal continues this file only when it names the file's generation.
    const QString gen = json::asStr(field(content, "journal")).value_or(QString());
    OpsById index = opsById(q);
    qsizetype pos = 0;
    bool first = true;
    while (!gen.isEmpty() && pos < journal.size()) {
        const qsizetype nl = journal.indexOf('\n', pos);
        if (nl < 0) break;  // a line cut by a crash was never reported as saved
        const auto line = json::parse(journal.constData() + pos, journal.constData() + nl);
        pos = nl + 1;
        if (!line) break;
        if (first) {
            first = false;
            if (json::asStr(field(*line, "journal")).value_or(QString()) != gen) break;
            continue;
        }
        applyLine(q, index, *line);
    }
    return q;
}

QCoro::Task<void> fold(int64_t shop, DiskPtr d) {
    if (!d->owner) co_return;
    d->gen = api::newClientUid();
    const QByteArray main = encodeMain(*d->owner, d->gen);
    const QByteArray head = dumpLine(header(d->gen));
    d->mainBytes = main.size();
    d->journalBytes = 0;
    const QString name = fileName(shop), jname = journalName(shop);
    std::function<std::function<void()>()> step = [name, jname, main, head]() -> std::function<void()> {
        const auto dir = Files_::dir();
        if (!dir) return {};
        return [d = *dir, name, jname, main, head] {
            // The file first: a journal of the older generation beside it is then ignored.
            if (!Files_::writeAtomic(d, name, main) || !Files_::writeAtomic(d, jname, head))
                qWarning().noquote() << "outbox: could not write" << name;
        };
    };
    co_await Files_::inOrder(name, std::move(step));
}

// Records one change of q's shop: in memory already, now on disk before the caller goes on.
QCoro::Task<void> save(QueuePtr q, Json line) {
    ++st().changed;
    emit Outbox::instance().changed(st().changed);
    if (!q->shop) co_return;
    const int64_t shop = *q->shop;
    DiskPtr d = diskOf(shop);
    if (d->reading) d->sinceRead.push_back(line);
    // No generation yet (a file of an older version, or none): the whole queue
    // is written once, which holds this change, and the journal starts.
    if (d->gen.isEmpty() && !d->reading && d->owner == q) {
        co_await fold(shop, d);
        co_return;
    }
    const QByteArray bytes = dumpLine(line);
    const QByteArray head = dumpLine(header(d->gen));
    d->journalBytes += bytes.size();
    const QString jname = journalName(shop);
    const QString name = fileName(shop);
    std::function<std::function<void()>()> step = [jname, head, bytes]() -> std::function<void()> {
        const auto dir = Files_::dir();
        if (!dir) return {};
        return [d = *dir, jname, head, bytes] {
            if (!Files_::appendSynced(d, jname, head, bytes)) qWarning().noquote() << "outbox: could not write" << jname;
        };
    };
    co_await Files_::inOrder(name, std::move(step));
    if (!d->reading && d->owner && d->journalBytes > 4 * d->mainBytes + kFoldSlack) co_await fold(shop, d);
}

// Records op as it is now.
QCoro::Task<void> savePut(QueuePtr q, Op op) {
    Json line = putLine(*op);
    co_await save(std::move(q), std::move(line));
}

bool contains(const Queue& q, const Op& op) { return std::find(q.ops.begin(), q.ops.end(), op) != q.ops.end(); }

std::optional<int64_t> realId(const Queue& q, int64_t temp) {
    auto it = q.ids.find(std::to_string(temp));
    if (it == q.ids.end()) return std::nullopt;
    return json::asInt(*it);
}

// The temporary ids a path and body name that the id map does not know yet.
using Temps = std::vector<int64_t>;

Json walk(const Queue& q, const Json& v, const std::string* key, bool& unresolved, Temps* temps) {
    if (v.is_object()) {
        Json out = Json::object();
        for (auto it = v.begin(); it != v.end(); ++it) out[it.key()] = walk(q, it.value(), &it.key(), unresolved, temps);
        return out;
    }
    if (v.is_array()) {
        Json out = Json::array();
        for (const Json& x : v) out.push_back(walk(q, x, key, unresolved, temps));
        return out;
    }
    if (key && v.is_number_integer() && !v.is_number_unsigned() && v.get<int64_t>() < 0) {
        const std::string& k = *key;
        const bool idKey = k == "id" || (k.size() >= 3 && k.compare(k.size() - 3, 3, "_id") == 0);
        if (idKey) {
            if (auto real = realId(q, v.get<int64_t>())) return Json(*real);
            unresolved = true;
            if (temps) temps->push_back(v.get<int64_t>());
        }
    }
    return v;
}

Outbox::Resolved resolveIn(const Queue& q, const QString& path, const Json& body, Temps* temps = nullptr) {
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
            if (temps && ok) temps->push_back(temp);
        }
        last = m.capturedEnd();
    }
    out += path.mid(last);
    r.path = out;
    r.body = walk(q, body, nullptr, r.unresolved, temps);
    return r;
}

// ---- Records that wait on another one -----------------------------------------
//
// A write may name a record made offline by an earlier operation (its
// temporary id). While that operation can still be sent, the write waits for
// it; once it needs a person ("unsure" or "failed"), every write that names it
// is held: "failed" with the dependent-operation text and "hold" naming the
// operation a person must decide on, so that none of them is tried, counted as
// waiting or left pending without a word. When that operation is resolved
// (sent, confirmed, retried or removed), its held writes follow at once: they
// wait again for it or go out with the real id, or fail when it is gone. Files
// of older versions load as they are: "hold" is an extra key on a "failed"
// record, and today's statuses keep their meaning.

QString dependentText() {
    return i18n::tx(QStringLiteral("Bog'liq amal yuborilmadi (oflayn mijoz yoki savdo)"),
                    QStringLiteral("Связанное действие не отправлено"));
}

QString holdOf(const Json& op) { return json::asStr(field(op, "hold")).value_or(QString()); }
bool isHeld(const Op& op) { return status(op) == QLatin1String("failed") && !holdOf(*op).isEmpty(); }
bool needsPerson(const QString& s) { return s == QLatin1String("failed") || s == QLatin1String("unsure"); }

Temps unresolvedTemps(const Queue& q, const Json& op) {
    Temps temps;
    resolveIn(q, json::asStr(field(op, "path")).value_or(QString()), field(op, "body"), &temps);
    return temps;
}

// The operation that creates the record of a temporary id.
Op creatorOf(const Queue& q, int64_t temp) {
    for (const Op& o : q.ops)
        if (json::asInt(field(*o, "temp")) == temp) return o;
    return nullptr;
}

struct Dep {
    enum Kind { Free, Waits, Held, Orphan } kind = Free;
    Op on;  // Held: the operation a person must decide on
};

// Where an operation stands towards the records it names. A record whose
// operation is gone (or can itself never be sent) makes it an orphan; one whose
// operation needs a person holds it, on that operation or on the one that
// holds that operation in turn; one still to be sent makes it wait.
Dep assess(const Queue& q, const Op& op, int depth = 0) {
    const Temps temps = unresolvedTemps(q, *op);
    if (temps.empty()) return {};
    Dep out{Dep::Waits, nullptr};
    for (int64_t t : temps) {
        const Op c = creatorOf(q, t);
        if (!c || c == op || depth > 16) return {Dep::Orphan, nullptr};
        const QString s = status(c);
        if (isWaiting(s)) continue;
        if (isHeld(c)) {
            const Op root = findOp(q, holdOf(*c));
            if (!root) return {Dep::Orphan, nullptr};
            if (!out.on) out = {Dep::Held, root};
            continue;
        }
        if (s == QLatin1String("failed") && assess(q, c, depth + 1).kind == Dep::Orphan) return {Dep::Orphan, nullptr};
        if (!out.on) out = {Dep::Held, c};
    }
    return out;
}

void holdOn(Json& r, const QString& root) {
    r["status"] = "failed";
    r["error"] = dependentText().toStdString();
    r["hold"] = root.toStdString();
}
void orphan(Json& r) {
    r["status"] = "failed";
    r["error"] = dependentText().toStdString();
    r.erase("hold");
}
void release(Json& r) {
    r["status"] = "pending";
    r["error"] = nullptr;
    r["code"] = nullptr;
    r.erase("hold");
}

// Brings every pending or held operation in line with the records it names;
// returns those it changed, in queue order. newlyFailed counts the pending ones
// it held or failed.
std::vector<Op> reassess(Queue& q, int* newlyFailed = nullptr) {
    std::vector<Op> changed;
    auto mark = [&](const Op& op) {
        if (std::find(changed.begin(), changed.end(), op) == changed.end()) changed.push_back(op);
    };
    // Creators come before the writes that name them, so one pass settles a
    // chain; a queue in another order settles in a few more.
    for (int pass = 0; pass < 4; ++pass) {
        bool any = false;
        for (const Op& op : q.ops) {
            const QString s = status(op);
            const bool held = isHeld(op);
            if (s != QLatin1String("pending") && !held) continue;
            const Dep d = assess(q, op);
            const bool wasPending = s == QLatin1String("pending");
            switch (d.kind) {
            case Dep::Free:
            case Dep::Waits:
                if (held) {
                    release(*op);
                } else if (op->contains("hold")) {
                    op->erase("hold");  // left by a version that knew no holds
                } else {
                    continue;
                }
                break;
            case Dep::Held:
                if (held && holdOf(*op) == idOf(*d.on)) continue;
                holdOn(*op, idOf(*d.on));
                if (wasPending && newlyFailed) ++*newlyFailed;
                break;
            case Dep::Orphan:
                orphan(*op);
                if (wasPending && newlyFailed) ++*newlyFailed;
                break;
            }
            any = true;
            mark(op);
        }
        if (!any) break;
    }
    std::vector<Op> ordered;
    for (const Op& op : q.ops)
        if (std::find(changed.begin(), changed.end(), op) != changed.end()) ordered.push_back(op);
    return ordered;
}

bool anyHeld(const Queue& q) { return std::any_of(q.ops.begin(), q.ops.end(), [](const Op& o) { return isHeld(o); }); }

// Adds the records to a saved line's puts.
void addPuts(Json& line, const std::vector<Op>& ops) {
    if (ops.empty()) return;
    if (!line.is_object()) line = Json::object();
    if (!line.contains("put") || !line["put"].is_array()) line["put"] = Json::array();
    for (const Op& op : ops) line["put"].push_back(*op);
}

// Removes a sent operation; returns the line that records it.
Json done(Queue& q, const Op& op, const Json& answer) {
    Json line = Json::object();
    const auto temp = json::asInt(field(*op, "temp"));
    const auto real = json::asInt(field(answer, "id"));
    if (temp && real) {
        q.ids[std::to_string(*temp)] = *real;
        line["ids"] = Json{{std::to_string(*temp), *real}};
    }
    line["del"] = Json::array({idOf(*op).toStdString()});
    q.ops.erase(std::remove(q.ops.begin(), q.ops.end(), op), q.ops.end());
    if (q.ops.empty() && q.ids.size() > size_t(Outbox::kIdMapCap)) {
        q.ids = Json::object();
        line["clearIds"] = true;
    }
    return line;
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

// The fields one attempt decides, for the record in the queue and the run's own copy.
struct Outcome {
    std::optional<Json> status, error, code;

    // Unset fields take from's value where it has one.
    void fillFrom(const Json& from) {
        each([&](const char* k, std::optional<Json>& v) {
            if (!v && from.contains(k)) v = from[k];
        });
    }
    void applyTo(Json& rec) {
        each([&](const char* k, std::optional<Json>& v) {
            if (v) rec[k] = *v;
        });
    }

private:
    template <class F>
    void each(F f) {
        f("status", status);
        f("error", error);
        f("code", code);
    }
};

// One attempt of a pending operation; the table of outcomes. The outcome goes
// to the queue that stands for the shop's files when it comes (a switch away
// and back meanwhile loads a new one), found by the operation's id.
QCoro::Task<Next> attempt(QueuePtr q, Op op, int& sent, int& failed) {
    const QString opId = idOf(*op);
    const Outbox::Resolved r = resolveIn(*q, json::asStr(field(*op, "path")).value_or(QString()), field(*op, "body"));
    if (r.unresolved) {
        // Only the operation that creates the record can make it wait: other
        // writes held on the same record are no reason to stay pending.
        const Dep d = assess(*q, op);
        if (d.kind == Dep::Waits) co_return Next::Go;  // its record is still to be sent
        if (d.kind == Dep::Held) holdOn(*op, idOf(*d.on));
        else orphan(*op);
        co_await savePut(q, op);
        ++failed;
        co_return Next::Go;
    }

    // A record damaged on disk may name no API path; it must not reach an arbitrary address.
    if (!r.path.startsWith(QLatin1Char('/'))) {
        (*op)["status"] = "failed";
        (*op)["error"] = api::errorText(static_cast<const std::exception*>(nullptr)).toStdString();
        co_await savePut(q, op);
        ++failed;
        co_return Next::Go;
    }

    (*op)["status"] = "sending";
    (*op)["tries"] = json::asInt(field(*op, "tries")).value_or(0) + 1;
    co_await savePut(q, op);
    // Removed during the save: not sent. Shop switched: never send with another shop's token.
    if (!contains(*q, op)) co_return Next::Go;
    if (st().live != q) {
        QueuePtr owner = ownerOf(q);
        if (Op cur = owner == q ? op : findOp(*owner, opId)) {
            (*cur)["status"] = "pending";
            co_await savePut(owner, cur);
        }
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

    QueuePtr owner = ownerOf(q);
    Op cur = owner == q && contains(*q, op) ? op : findOp(*owner, opId);
    const bool idem = json::asBool(field(*op, "idem"));
    Next next = Next::Go;
    std::optional<Json> line;
    auto sentWith = [&](const Json& a) {
        if (cur) {
            line = done(*owner, cur, a);
        } else {
            // Removed by hand meanwhile: it was still sent, and later writes may name its record.
            const auto temp = json::asInt(field(*op, "temp"));
            const auto real = json::asInt(field(a, "id"));
            if (temp && real) {
                owner->ids[std::to_string(*temp)] = *real;
                line = Json{{"ids", Json{{std::to_string(*temp), *real}}}};
            }
        }
        ++sent;
    };
    Outcome out;
    if (answer) {
        sentWith(*answer);
    } else if (apiErr) {
        const ApiError& e = *apiErr;
        const QString kind = json::asStr(field(*op, "kind")).value_or(QString());
        const int status = e.status.value_or(0);
        if (e.offline) {
            out.status = idem ? "pending" : (e.maybeSent ? "unsure" : "pending");
            next = Next::Stop;
        } else if (e.sessionExpired || e.shopBlocked || e.branchClosed || e.termsRequired) {
            out.status = "pending";
            next = Next::Stop;
        } else if (e.code == QLatin1String("phone_taken") && kind == QLatin1String("customer")) {
            const Json& c = field(e.details, "customer");
            sentWith(c.is_object() ? c : Json());
        } else if (!e.status || (status < 500 && status != 429)) {
            out.status = "failed";
            out.error = e.message.toStdString();
            if (e.code) out.code = e.code->toStdString();
            else out.code = Json(nullptr);
            ++failed;
        } else {
            out.status = idem ? "pending" : "unsure";
            out.error = e.message.toStdString();
            next = Next::Stop;
        }
    } else {
        out.status = "failed";
        out.error = otherErr.value_or(QString()).toStdString();
        ++failed;
    }
    const bool wasSent = bool(line);
    if (!line && cur) {
        // The run's own copy carries the fields the outcome leaves as they were.
        if (cur != op) out.fillFrom(*op);
        out.applyTo(*cur);
        line = putLine(*cur);
    }
    if (op != cur) out.applyTo(*op);  // the run's own copy judges the rest of its run
    Json saved = line ? std::move(*line) : Json::object();
    // Its record sent: the writes held on it follow in this run. Its record in
    // doubt or refused: the writes that name it are held on it at once.
    const bool nowNeedsPerson = cur && contains(*owner, cur) && needsPerson(status(cur));
    if ((wasSent && anyHeld(*owner)) || nowNeedsPerson) {
        int held = 0;
        addPuts(saved, reassess(*owner, &held));
        failed += held;
    }
    co_await save(owner, std::move(saved));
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
                              QString label, Json amount, bool unsure, std::optional<int64_t> shop) {
    // A write belongs to the shop that made it: to its queue while it is loaded, else to its files.
    QueuePtr q = st().live;
    if (shop && q->shop != shop) {
        auto it = st().disks.find(*shop);
        q = it != st().disks.end() && it->second->owner ? it->second->owner : nullptr;
    }
    ApiError::Opts o;
    o.offline = true;
    o.maybeSent = false;
    if (!q || !q->shop) throw ApiError(offline::needInternetText(), o);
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
    // A write naming a record that already waits on a person is held with the others at once.
    if (!unsure)
        if (const Dep d = assess(*q, op); d.kind == Dep::Held) holdOn(r, idOf(*d.on));
    co_await savePut(q, op);
    if (onQueued) onQueued(label);
}

QCoro::Task<void> Outbox::sync() {
    auto& s = st();
    QueuePtr q = s.live;
    if (s.running) {
        // The run under way may have passed this write already: it goes round once more before it ends.
        s.again = true;
        co_return;
    }
    if (!q->shop || !Offline::authed_()) co_return;
    if (std::none_of(q->ops.begin(), q->ops.end(), [](const Op& o) { return status(o) == QLatin1String("pending"); }))
        co_return;
    s.running = true;
    setSyncing(true);
    int sent = 0, failed = 0;
    std::exception_ptr escaped;
    try {
        for (;;) {
            st().again = false;
            co_await runOps(q, sent, failed);
            if (!st().again || st().live != q) break;
        }
    } catch (...) {
        escaped = std::current_exception();
    }
    st().running = false;
    st().again = false;
    setSyncing(false);
    if (escaped) std::rethrow_exception(escaped);
    if (sent > 0 || failed > 0) {
        if (onSynced) onSynced(sent, failed);
        async::detach(Offline::prefetch(true), QStringLiteral("prefetch"));
    }
}

QCoro::Task<void> Outbox::retry(QString id, std::optional<Json> patch) {
    QueuePtr q = st().live;
    Op op = findOp(*q, id);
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
    op->erase("hold");
    // The writes held on it wait for it again (and are held again at once when it is refused again).
    std::vector<Op> changed = reassess(*q);
    changed.erase(std::remove(changed.begin(), changed.end(), op), changed.end());
    Json line = putLine(*op);  // as it is now: a held write retried alone is held again at once
    addPuts(line, changed);
    co_await save(q, std::move(line));
    async::detach(sync(), QStringLiteral("outbox replay"));
}

QCoro::Task<void> Outbox::remove(QString id) {
    QueuePtr q = st().live;
    q->ops.erase(std::remove_if(q->ops.begin(), q->ops.end(), [&](const Op& o) { return idOf(*o) == id; }), q->ops.end());
    Json line = Json::object();
    line["del"] = Json::array();
    line["del"].push_back(id.toStdString());
    // The writes that named its record can never be sent now: they fail with the reason.
    addPuts(line, reassess(*q));
    co_await save(q, std::move(line));
}

QCoro::Task<void> Outbox::confirm(QString id, std::optional<int64_t> realId) {
    QueuePtr q = st().live;
    Op op = findOp(*q, id);
    if (!op) co_return;
    Json answer = Json::object();
    if (realId) answer["id"] = *realId;
    Json line = done(*q, op, answer);
    const std::vector<Op> changed = reassess(*q);
    addPuts(line, changed);
    co_await save(q, std::move(line));
    if (std::any_of(changed.begin(), changed.end(), [](const Op& o) { return status(o) == QLatin1String("pending"); }))
        async::detach(sync(), QStringLiteral("outbox replay"));
}

QCoro::Task<Outbox::Found> Outbox::lookUp(QString id) {
    Found found;
    Op op = findOp(*st().live, id);
    if (!op) co_return found;
    const Json snapshot = *op;
    const QString kind = json::asStr(field(snapshot, "kind")).value_or(QString());
    const Json body = json::asMap(field(snapshot, "body"));
    auto text = [&](const char* key) { return json::asStr(field(body, key)).value_or(QString()).trimmed(); };
    // Several records may match (the same goods taken in twice): the newest is the one this write made.
    auto newest = [](const Json& list, const std::function<bool(const Json&)>& match) {
        std::optional<int64_t> best;
        if (!list.is_array()) return best;
        for (const Json& rec : list) {
            const auto rid = json::asInt(field(rec, "id"));
            if (rid && *rid > 0 && match(rec) && (!best || *rid > *best)) best = rid;
        }
        return best;
    };
    if (kind == QLatin1String("intake")) {
        // The service's own rule for "the same goods": the code when there is one, else the name and size.
        const QString code = text("barcode"), name = text("name"), size = json::asStr(field(body, "size")).value_or(QString());
        if (code.isEmpty() && name.isEmpty()) co_return found;
        found.searched = true;
        const QString path = QStringLiteral("/products") +
                             api::qs_({{QStringLiteral("barcode"), code.isEmpty() ? Json() : Json(code.toStdString())},
                                       {QStringLiteral("q"), code.isEmpty() ? Json(name.toStdString()) : Json()}});
        const QString get = QStringLiteral("GET");
        const Json list = co_await Api::request_(path, get, std::nullopt, kReplayTimeoutMs);
        found.id = newest(list, [&](const Json& p) {
            if (!code.isEmpty()) return barcode::kodlarTeng(json::asStr(field(p, "barcode")).value_or(QString()), code);
            return json::asStr(field(p, "name")).value_or(QString()).trimmed().toLower() == name.toLower() &&
                   json::asStr(field(p, "size")).value_or(QString()) == size;
        });
    } else if (kind == QLatin1String("customer")) {
        const QString phone = text("phone"), name = text("name");
        if (phone.isEmpty() && name.isEmpty()) co_return found;
        found.searched = true;
        const QString get = QStringLiteral("GET");
        if (!phone.isEmpty()) {
            const QString path = QStringLiteral("/customers/lookup?phone=") + api::q_(phone);
            const Json answer = co_await Api::request_(path, get, std::nullopt, kReplayTimeoutMs);
            const Json& c = field(answer, "customer");
            if (const auto rid = json::asInt(field(c, "id")); rid && *rid > 0) found.id = rid;
        } else {
            const QString path = QStringLiteral("/customers");
            const Json list = co_await Api::request_(path, get, std::nullopt, kReplayTimeoutMs);
            found.id = newest(list, [&](const Json& c) {
                return json::asStr(field(c, "name")).value_or(QString()).trimmed().toLower() == name.toLower();
            });
        }
    }
    co_return found;
}

Json Outbox::fileState(const std::optional<Json>& main, const QByteArray& journal) {
    Queue q = queueOfFiles(main ? json::asMap(*main) : Json::object(), journal);
    Json list = Json::array();
    for (const Op& op : q.ops) list.push_back(std::move(*op));
    return Json{{"ops", std::move(list)}, {"ids", std::move(q.ids)}};
}

QCoro::Task<void> Outbox::load(std::optional<int64_t> shop) {
    auto q = std::make_shared<Queue>();
    q->shop = shop;
    st().live = q;
    if (shop) {
        DiskPtr d = diskOf(*shop);
        if (d->reading++ == 0) d->sinceRead.clear();
        struct Read {
            std::optional<Json> main;
            qint64 mainBytes = 0;
            QByteArray journal;
        };
        auto got = std::make_shared<Read>();
        const QString name = fileName(*shop), jname = journalName(*shop);
        std::function<std::function<void()>()> step = [got, name, jname]() -> std::function<void()> {
            const auto dir = Files_::dir();
            if (!dir) return {};
            return [got, d = *dir, name, jname] {
                got->main = Files_::readWithFallback(d, name);
                got->mainBytes = QFileInfo(QDir(d).filePath(name)).size();
                got->journal = Files_::readBytes(d, jname).value_or(QByteArray());
            };
        };
        co_await Files_::inOrder(name, std::move(step));
        if (st().live != q) {  // another load won
            if (--d->reading == 0) d->sinceRead.clear();
            co_return;
        }
        // The file's content is not needed after this: its records move into the queue.
        const QString gen = got->main ? json::asStr(field(*got->main, "journal")).value_or(QString()) : QString();
        Queue loaded = queueOfFiles(got->main ? json::asMap(std::move(*got->main)) : Json::object(), got->journal);
        for (Op& op : loaded.ops) {
            // An operation without a usable id could be neither retried nor removed.
            if (idOf(*op).isEmpty()) (*op)["id"] = api::newClientUid().toStdString();
            const QString s = status(op);
            const bool known = s == QLatin1String("pending") || s == QLatin1String("unsure") || s == QLatin1String("failed");
            // "sending" (the program ended during an attempt) and an unreadable state: it may have been sent.
            if (!known) (*op)["status"] = json::asBool(field(*op, "idem")) ? "pending" : "unsure";
        }
        // What was saved while the files were read: writes queued meanwhile, a replay's outcomes.
        OpsById index = opsById(loaded);
        for (const Json& line : d->sinceRead) applyLine(loaded, index, line);
        const bool savedMeanwhile = !d->sinceRead.empty();
        if (--d->reading == 0) d->sinceRead.clear();
        q->ops = std::move(loaded.ops);
        q->ids = std::move(loaded.ids);
        // Writes left pending behind a record that waits on a person (as older
        // versions left them) are held on it, and stale holds are settled.
        const bool settled = !reassess(*q).empty();
        d->owner = q;
        ++st().changed;
        emit instance().changed(st().changed);
        // The journal is folded in when it holds anything beyond its header
        // (a line cut by a crash included, which must not stay in front of new lines).
        const QByteArray bare = dumpLine(header(gen));
        if (savedMeanwhile || settled || (!gen.isEmpty() && got->journal != bare)) {
            co_await fold(*shop, d);
        } else {
            d->gen = gen;
            d->mainBytes = got->mainBytes;
            d->journalBytes = bare.size();
        }
        co_return;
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
int Outbox::held() {
    const auto& ops = st().live->ops;
    return int(std::count_if(ops.begin(), ops.end(), [](const Op& o) { return isHeld(o); }));
}
int Outbox::decisions() { return problems() - held(); }
int Outbox::heldOn(const QString& id) {
    if (id.isEmpty()) return 0;
    const auto& ops = st().live->ops;
    return int(std::count_if(ops.begin(), ops.end(), [&](const Op& o) { return isHeld(o) && holdOf(*o) == id; }));
}
bool Outbox::hasReplayable() { return waiting() > 0; }
double Outbox::oldestDays() { return ageDays(*st().live, false); }
double Outbox::sendableDays() { return ageDays(*st().live, true); }
QString Outbox::dependentText() { return ::dependentText(); }
Json Outbox::ids() { return st().live->ids; }
std::optional<int64_t> Outbox::shop() { return st().live->shop; }
int Outbox::changedCount() { return st().changed; }
bool Outbox::syncing() { return st().syncing; }

void Outbox::reset() {
    auto& s = st();
    s.live = std::make_shared<Queue>();
    s.disks.clear();
    s.running = false;
    s.syncing = false;
    s.changed = 0;
    onQueued = nullptr;
    onSynced = nullptr;
}

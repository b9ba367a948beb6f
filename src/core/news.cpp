/*
 * Polls for news and shows what is new: a repeating timer, a delayed first shot and a return to
 * the window all lead to check, which asks for items after the stored marker, moves the marker and
 * then shows the items. check and initOs_ suspend while they wait, so both note generation_ first
 * and compare it afterwards; reset raises that number, and older work then leaves the new state
 * alone. The flags checking_ and dialogShowing_ turn away a second check while one is running or
 * its dialog is open.
 */
#include "core/news.h"

#include "core/api.h"
#include "core/async.h"
#include "core/platform/notifications.h"
#include "core/session.h"
#include "core/storage.h"

#include <qcoro/qcorofuture.h>

#include <QDebug>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <optional>

namespace {

// The number as the service sent it, cut to an integer; none for any other value.
std::optional<int64_t> lastIdOf(const Json& answer) {
    auto it = answer.find("last_id");
    if (it == answer.end()) return std::nullopt;
    if (it->is_number_integer()) return it->get<int64_t>();
    if (it->is_number_unsigned()) return int64_t(it->get<uint64_t>());
    if (it->is_number_float()) {
        const double d = it->get<double>();
        // The bound lies below 2^63 (about 9.22e18), so the cast stays in range; 41.9 gives 41.
        if (std::isfinite(d) && std::fabs(d) < 9e18) return int64_t(std::trunc(d));
    }
    return std::nullopt;
}

QString textOf(const Json& item, const char* key) {
    auto it = item.find(key);
    if (it == item.end()) return {};
    return json::asStr(*it).value_or(QString());
}

} // namespace

NewsWatcher& NewsWatcher::instance() {
    // Created on first use and held by a plain pointer, so no static destructor takes down the
    // object and its timer after the application object has gone.
    static NewsWatcher* w = new NewsWatcher;
    return *w;
}

QString NewsWatcher::key_() {
    int64_t id = 0;
    // Without a shop, or with a shop that has no id, the key ends in 0; shop 12 gives
    // "zm.news.seen:12".
    if (const auto& shop = Session::shop()) id = shop->iN("id").value_or(0);
    return QStringLiteral("zm.news.seen:") + QString::number(id);
}

QString NewsWatcher::xml_(const QString& text) { return platform::xmlEscape(text); }

void NewsWatcher::start() {
    auto& w = instance();
    async::detach(initOs_(), QStringLiteral("news os-notif"));
    // observing_ survives reset because the connection does too; a start after a reset must not
    // connect the slot a second time.
    if (!w.observing_) {
        w.observing_ = true;
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            w.resume_.begin(QGuiApplication::applicationState() == Qt::ApplicationActive);
            QObject::connect(app, &QGuiApplication::applicationStateChanged, &w,
                             [](Qt::ApplicationState s) { instance().didChangeAppLifecycleState(s); });
        }
    }
    if (!w.timer_) {
        w.timer_ = new QTimer(&w);
        w.timer_->setInterval(w.periodMs_);
        QObject::connect(w.timer_, &QTimer::timeout, &w,
                         [] { async::detach(check(), QStringLiteral("news check")); });
        w.timer_->start();
    }
    // The single shot is not stopped by reset, so it carries the generation of its start and does
    // nothing if that has changed when it fires.
    const int gen = w.generation_;
    QTimer::singleShot(w.firstDelayMs_, &w, [gen] {
        if (gen == instance().generation_) async::detach(check(), QStringLiteral("news check"));
    });
}

void NewsWatcher::didChangeAppLifecycleState(Qt::ApplicationState state) {
    // Only a return to the window counts; the first activation at start-up is
    // covered by the delayed first check.
    if (resume_.returned(state)) async::detach(check(), QStringLiteral("news check"));
}

QCoro::Task<void> NewsWatcher::initOs_() {
    QPointer<NewsWatcher> self(&instance());
    const int gen = instance().generation_;
    // Held, not borrowed: the notifier may be replaced while the work runs.
    auto n = platform::sharedNotifier();
    // Success and error text come back together by value, so the worker thread touches no member
    // of the watcher.
    struct Outcome {
        bool ok;
        QString error;
    };
    // Named futures: a lambda temporary inside co_await is destroyed twice by GCC 12.
    QFuture<Outcome> work = QtConcurrent::run([n] {
        Outcome o{false, {}};
        o.ok = n->init(&o.error);
        return o;
    });
    const Outcome r = co_await work;
    // After a reset this outcome belongs to an earlier start; using it would set the cleared
    // ready_ again.
    if (!self || gen != instance().generation_) co_return;
    if (r.ok) {
        instance().ready_ = true;
    } else {
        qDebug().noquote() << "news os-notif:" << r.error;
    }
}

QCoro::Task<void> NewsWatcher::osShow_(Json item) {
    // Until initOs_ has succeeded the item is passed over here; the dialog does not depend on
    // ready_.
    if (!instance().ready_) co_return;
    QString title = textOf(item, "title");
    if (!item.contains("title") || item["title"].is_null()) title = QStringLiteral("Zelmora");
    const QString body = textOf(item, "body").trimmed();
    auto n = platform::sharedNotifier();
    QFuture<QString> work = QtConcurrent::run([n, title, body] {
        QString e;
        // A failure without a reason still gets a text, because an empty string means success
        // after the await.
        if (!n->show(title, body, &e) && e.isEmpty()) e = QStringLiteral("not shown");
        return e;
    });
    const QString error = co_await work;
    if (!error.isEmpty()) qDebug().noquote() << "news os-notif show:" << error;
}

QCoro::Task<void> NewsWatcher::check() {
    auto& w = instance();
    if (w.checking_ || w.dialogShowing_) co_return;
    if (!Session::authed() || !Session::shop()) co_return;
    // Set before the first suspension, so a trigger that arrives during the request returns at the
    // guard above.
    w.checking_ = true;
    const int gen = w.generation_;
    // Filled by the handlers and only logged. A failure before the marker is written leaves it in
    // place, and the next poll asks from the same id.
    QString failure;
    try {
        // Taken once before the request: if the shop changes meanwhile, the marker is still
        // written under the shop that was current at the start.
        const QString key = key_();
        const std::optional<QString> marker = Store::get(key);
        bool numeric = false;
        int64_t lastSeen = marker ? marker->trimmed().toLongLong(&numeric) : 0;
        // A marker that is no number asks from 0, as a missing one does, but still counts as
        // present when the items are chosen below.
        if (!numeric) lastSeen = 0;

        const Json answer = json::asMap(
            co_await Api::request(QStringLiteral("/me/news?after=") + QString::number(lastSeen)));
        QList<Json> items;
        if (auto it = answer.find("items"); it != answer.end() && !it->is_null()) {
            if (!it->is_array()) throw std::runtime_error("items is not a list");
            for (const auto& e : *it) items.push_back(json::asMap(e));
        }
        // Without a last id the marker cannot move on: showing the items would
        // bring them back on every poll, so the answer is left alone.
        const std::optional<int64_t> lastId = lastIdOf(answer);
        if (!lastId) throw std::runtime_error("answer without last_id");

        if (gen == w.generation_) {
            if (items.isEmpty()) {
                // With nothing to show the marker only moves forward: from 40, a last id of 45 is
                // stored and 38 is not.
                if (lastSeen < *lastId) Store::set(key, QString::number(*lastId));
            } else if (marker && *lastId <= lastSeen) {
                // A newest id that is not past the marker names nothing unseen:
                // showing these again, or moving the marker back, would repeat
                // them at every poll.
                qDebug().noquote() << "news: last_id" << *lastId << "is not after" << lastSeen;
            } else {
                // A shop without a marker gets just the first item instead of the whole backlog,
                // while the marker still moves to the last id.
                if (!marker) items = items.mid(0, 1);
                // Written before anything is shown, so nothing is shown twice.
                Store::set(key, QString::number(*lastId));
                // Sent one at a time from the end of the list, so the first item goes out last.
                for (qsizetype i = items.size() - 1; i >= 0; --i) co_await osShow_(items[i]);
                if (showDialog && gen == w.generation_) {
                    w.dialogShowing_ = true;
                    co_await showDialog(items);
                }
            }
        }
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    if (!failure.isEmpty()) qDebug().noquote() << "news:" << failure;
    // After a reset the flags may already belong to a newer check, which an older one must not
    // unlock.
    if (gen == w.generation_) {
        w.dialogShowing_ = false;
        w.checking_ = false;
    }
}

void NewsWatcher::reset() {
    auto& w = instance();
    ++w.generation_;
    delete w.timer_;
    w.timer_ = nullptr;
    w.checking_ = w.dialogShowing_ = w.ready_ = false;
    w.resume_ = {};
    w.firstDelayMs_ = kFirstDelayMs;
    w.periodMs_ = kPeriodMs;
    showDialog = nullptr;
}

void NewsWatcher::setIntervals(int firstDelayMs, int periodMs) {
    auto& w = instance();
    w.firstDelayMs_ = firstDelayMs > 0 ? firstDelayMs : kFirstDelayMs;
    w.periodMs_ = periodMs > 0 ? periodMs : kPeriodMs;
    // A running timer takes the new period at once; the first delay counts only from the next
    // start.
    if (w.timer_) w.timer_->setInterval(w.periodMs_);
}

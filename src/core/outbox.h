#pragma once
// The per-shop outbox of writes that could not be sent, replayed in queue
// order until each is sent or needs a person. Records created offline carry
// negative temporary ids, replaced by the real ids before later writes go out.

#include "core/json.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class Outbox : public QObject {
    Q_OBJECT
public:
    static constexpr double kMaxAgeDays = 7.0;
    static constexpr int kIdMapCap = 500;
    static constexpr int kReplayTimeoutMs = 45'000;

    static Outbox& instance();
    static inline std::function<void(const QString& label)> onQueued;
    static inline std::function<void(int sent, int failed)> onSynced;

    // Appends one operation, or fails with an offline ApiError (no shop, or a waiting operation older than 7 days).
    // shop: the shop whose write it is (none: the loaded one); when another is loaded now, it goes to that shop's files.
    static QCoro::Task<void> add(QString kind, QString path, Json body, bool idem, std::optional<int64_t> temp,
                                 QString label, Json amount, bool unsure = false,
                                 std::optional<int64_t> shop = std::nullopt);
    static int64_t newTempId();

    struct Resolved {
        QString path;
        Json body;
        bool unresolved = false;
    };
    static Resolved resolve(const QString& path, const Json& body);

    // One replay run; returns at once when one runs, no shop is loaded, nothing is pending or nobody is signed in.
    static QCoro::Task<void> sync();
    // Makes an operation pending again; the writes held on it wait for it again.
    static QCoro::Task<void> retry(QString id, std::optional<Json> patch = std::nullopt);
    // Deletes an operation; the writes held on it fail with the dependent-operation text.
    static QCoro::Task<void> remove(QString id);
    // A person says the service has it: it leaves the queue as sent, its
    // temporary id mapped to realId when that is known, and the writes held on
    // it go out with the real id (or fail with the dependent-operation text
    // when it is not known).
    static QCoro::Task<void> confirm(QString id, std::optional<int64_t> realId);
    // Asks the service for the record an operation creates (the goods of an
    // intake by code or name and size, a customer by phone or name).
    struct Found {
        bool searched = false;         // the kind has a look-up and the operation names enough for it
        std::optional<int64_t> id;     // the record's real id when the service has it
    };
    // Fails with the request's ApiError (offline included).
    static QCoro::Task<Found> lookUp(QString id);
    static QCoro::Task<void> load(std::optional<int64_t> shop);
    // The queue a shop's files hold ({"ops", "ids"}): the file's content with
    // the journal beside it applied when it continues that file.
    static Json fileState(const std::optional<Json>& main, const QByteArray& journal);

    // Read-only views.
    static std::vector<Json> ops();
    static int total();
    static int waiting();   // "pending" or "sending"
    static int problems();  // "failed" or "unsure"
    // Of the problems: the writes held on a record that waits on a person
    // ("failed" with a "hold": the id of that record's operation).
    static int held();
    // The problems a person decides on directly: problems() - held().
    static int decisions();
    // The writes held on this operation's record.
    static int heldOn(const QString& id);
    static bool hasReplayable();
    static double oldestDays();
    // The age of the oldest operation that can still be sent ("pending" or
    // "sending"): what holds new offline writes back after 7 days.
    static double sendableDays();
    // The error of a write whose record could not be sent (in the language of now).
    static QString dependentText();
    static Json ids();
    static std::optional<int64_t> shop();
    static int changedCount();
    static bool syncing();

    static void reset();

signals:
    // Raised on every load and save; carries the new counter.
    void changed(int count);
    void syncingChanged(bool syncing);
};

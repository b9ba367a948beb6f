#pragma once
// The small file store of the offline cache and the outbox: one folder,
// files replaced through a temporary file, a sync and a rename, so that a
// reader finds the old or the new complete content, never half of one.

#include "core/json.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Files_ {
public:
    // The offline folder, created on first use; none when it cannot be had
    // (then everything lives in memory for the rest of the process).
    static std::optional<QString> dir();
    // The decoded content of name, else of name + ".tmp"; none when neither decodes.
    // Waits for the writes to name requested so far. Null for none (a pointer,
    // so that a large content is handed over without a copy).
    static QCoro::Task<std::shared_ptr<Json>> read(QString name);
    // The text of a file, handed to decode on the worker thread; decode says
    // false for a text it cannot use, and is then called again with the text
    // of name + ".tmp". True when one of them decoded. Waits like read.
    using Decode = std::function<bool(const QByteArray& text)>;
    static QCoro::Task<bool> readWith(QString name, Decode decode);
    // Writes to one name run one after the other; encode runs when the write
    // starts, so the file gets the content of that moment. Never fails.
    static QCoro::Task<void> write(QString name, std::function<QByteArray()> encode);
    // Steps on one group of files, run one after the other in the order asked.
    // prepare runs on this thread when the step's turn comes and returns the
    // blocking work (or nothing), which then runs on a worker thread.
    static QCoro::Task<void> inOrder(QString group, std::function<std::function<void()>()> prepare);
    // A step of the same line that waits itself (it reads and writes through
    // this store): the next step starts when it has finished. Its failure is
    // rethrown here.
    static QCoro::Task<void> inOrderAsync(QString group, std::function<QCoro::Task<void>()> step);
    // Appends bytes to name and syncs it; a missing file is created through a
    // temporary file with header in front of the bytes.
    static bool appendSynced(const QString& dir, const QString& name, const QByteArray& header, const QByteArray& bytes);
    // The whole content of name; none when it cannot be read.
    static std::optional<QByteArray> readBytes(const QString& dir, const QString& name);
    // Blocks until the worker threads are idle (tests, reset).
    static void waitIdle();
    // Files written since the start (tests count saves with it).
    static int writesCompleted();
    // Bytes written to files since the start (benchmarks).
    static qint64 bytesWritten();
    static void reset();

    // The blocking steps, run on a worker thread.
    static bool writeAtomic(const QString& dir, const QString& name, const QByteArray& bytes);
    static std::optional<Json> readWithFallback(const QString& dir, const QString& name);
    static bool readWithFallback(const QString& dir, const QString& name, const Decode& decode);
};

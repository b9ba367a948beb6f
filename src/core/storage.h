#pragma once
// Persisted text preferences of this device. Failure-proof: reads before init
// or of a damaged store give nothing, writes never raise. Structured values
// are stored by their owners as JSON text.

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>

class Store {
public:
    // Opens the store once (reads the preferences file off the UI thread).
    static QCoro::Task<void> init();
    // The same, blocking (tools and tests that have no event loop running yet).
    static void initSync();
    static bool isOpen();

    static std::optional<QString> get(const QString& key);
    static void set(const QString& key, const QString& value);
    static void remove(const QString& key);
    // Told of every removal while the store is open (tests follow the order of removals).
    static inline std::function<void(const QString& key)> onRemoved;

    // Waits until every write so far is on disk.
    static void flush();
    // Closes the store and forgets it (tests); the file stays.
    static void reset();
    // Where the preferences live.
    static QString filePath();
};

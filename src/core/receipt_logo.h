#pragma once
// The receipt logo: a cache of exactly one logo (server path and picture
// bytes), mirrored in the preference "receipt_logo_data" so receipts carry
// it after a restart and without a connection. One download per path, shared
// by concurrent callers; a print waits for a missing logo at most 2.5 s.

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

class ReceiptLogo : public QObject {
    Q_OBJECT
public:
    static constexpr int kEnsureWaitMs = 2500;
    static inline const QString kKey = QStringLiteral("receipt_logo_data");

    static ReceiptLogo* instance();

    // Fetches the logo of the path unless it is cached or already coming; no
    // path forgets the cached logo. Completes when there is nothing more to
    // do for the path; callers need not wait. Never fails.
    static QCoro::Task<void> warm(std::optional<QString> path);
    static void put(const QString& path, const QByteArray& bytes);
    static void clear();
    // The cached bytes when path is the cached path.
    static std::optional<QByteArray> bytesFor(const std::optional<QString>& path);
    // The logo for a print: at once when cached, else after the download, or
    // none when that takes longer than kEnsureWaitMs (it goes on in the background).
    static QCoro::Task<std::optional<QByteArray>> ensure(std::optional<QString> path);
    // Fills the cache from the preference; never fails, does not count as a change.
    static void loadCached();

    // Stores and forgets so far.
    static int changedCount();
    // Empty cache, no download followed, counter at 0 (tests).
    static void reset();

signals:
    void changed(int count);

private:
    int count_ = 0;
};

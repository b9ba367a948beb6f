#pragma once
// The one client of the service's HTTPS JSON API: builds each request, sends
// it, turns every failure into an ApiError with user text, and handles the
// expired session, blocked shop, required terms and lost network in one place.

#include "core/api_error.h"
#include "core/json.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

class QNetworkAccessManager;

// How a request failed before any answer arrived; decides whether it may
// have reached the service.
enum class TransportFailure { HostNotFound, ConnectionRefused, NetworkUnreachable, Timeout, Other };

class Api {
public:
    static constexpr int kDefaultTimeoutMs = 90'000;
    static constexpr int kDownloadTimeoutMs = 120'000;

    // The hooks the session installs; until then they do nothing.
    static inline std::function<std::optional<QString>()> tokenGetter;
    static inline std::function<void(std::optional<QString>)> onAuthExpired;
    static inline std::function<void()> onDropToken;
    static inline std::function<void()> onTermsRequired;

    // The service's base address, without a trailing slash.
    static QString baseEndpoint();
    static void setBaseEndpoint(const QString& base);
    // The built-in default, overridden by ZELMORA_API_BASE, then by --api URL.
    static QString resolveBaseEndpoint(const QStringList& args);
    static QString defaultBaseEndpoint();

    static QNetworkAccessManager& network();
    // Drops hooks and the network client (tests).
    static void reset();

    // With the offline cache for GET requests.
    static QCoro::Task<Json> request(QString path, QString method = QStringLiteral("GET"),
                                     std::optional<Json> body = std::nullopt,
                                     std::optional<int> timeoutMs = std::nullopt);
    // The single exchange, without the cache.
    static QCoro::Task<Json> request_(QString path, QString method = QStringLiteral("GET"),
                                      std::optional<Json> body = std::nullopt,
                                      std::optional<int> timeoutMs = std::nullopt);

    static QList<QPair<QByteArray, QByteArray>> headers_(bool json = false);

    static QCoro::Task<Json> map_(QCoro::Task<Json> answer);
    static QCoro::Task<Json> list_(QCoro::Task<Json> answer);
    static QCoro::Task<Json> get_(QString path) { return request(std::move(path)); }
    static QCoro::Task<Json> post_(QString path, std::optional<Json> body = std::nullopt);
    static QCoro::Task<Json> patch_(QString path, Json map);
    static QCoro::Task<Json> put_(QString path, Json map);
    static QCoro::Task<Json> delete_(QString path);

    // The body bytes and the file name of a download.
    static QCoro::Task<std::pair<QByteArray, QString>> download(QString pathOrUrl, QString defaultName);

    static bool notSent_(TransportFailure failure);
};

namespace api {
// Query-component encoding: a blank becomes "+".
QString q_(const QString& value);
QString q_(const Json& value);
// "?k=v&..." for the entries whose value is not null and not empty; "" when none.
QString qs_(const QList<QPair<QString, Json>>& entries);
// Fills the {min} and {max} slots of a translated server error.
QString chegaraQoy_(const QString& text, const Json& details);
// 32 lower-case hexadecimal digits from 16 secure random bytes.
QString newClientUid();
// The file name carried by a content-disposition header's filename*=UTF-8'' form.
std::optional<QString> dispositionName(const QString& header);
} // namespace api

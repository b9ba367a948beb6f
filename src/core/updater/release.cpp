/*
 * Turns a JSON manifest into a Release and judges download addresses. Missing or null fields
 * become empty, zero or false, while a number field of another type throws std::invalid_argument.
 * Release::uri only builds the address; whether it is acceptable is a separate question for
 * updater::secureAddress.
 */
#include "core/updater/release.h"

#include "core/api.h"

#include <QHostAddress>

#include <cmath>

namespace {

QString text(const Json& m, const char* key) {
    auto it = m.find(key);
    if (it == m.end() || it->is_null()) return {};
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    // Other types keep their JSON text, so a version given as 12 reads as "12".
    return QString::fromStdString(it->dump());
}

int64_t number(const Json& m, const char* key) {
    auto it = m.find(key);
    if (it == m.end() || it->is_null()) return 0;
    if (!it->is_number()) throw std::invalid_argument(std::string("manifest: ") + key + " is not a number");
    if (it->is_number_integer()) return it->get<int64_t>();
    const double d = it->get<double>();
    // The bound stays below 2^53, so the cast cannot overflow; 12.9 becomes 12.
    if (!std::isfinite(d) || std::fabs(d) > 9.0e15)
        throw std::invalid_argument(std::string("manifest: ") + key + " is out of range");
    return int64_t(std::trunc(d));
}

// Only a JSON true counts: 1 and "true" both read as false.
bool isTrue(const Json& m, const char* key) {
    auto it = m.find(key);
    return it != m.end() && it->is_boolean() && it->get<bool>();
}

} // namespace

Release Release::fromJson(const Json& map) {
    Release r;
    r.version = text(map, "version");
    r.build = number(map, "build");
    r.notes = text(map, "notes");
    r.force = isTrue(map, "force");
    r.size = number(map, "size");
    r.url = text(map, "url");
    r.sha256 = text(map, "sha256").trimmed();
    r.signature = text(map, "signature").trimmed();
    return r;
}

QUrl Release::uri() const {
    if (url.startsWith(QLatin1String("http"))) return QUrl(url);
    QString base = Api::baseEndpoint();
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    // Exactly one slash joins the parts, whether or not url brings its own.
    return QUrl(base + (url.startsWith(QLatin1Char('/')) ? url : QStringLiteral("/") + url));
}

namespace updater {

bool secureAddress(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) return true;
    if (scheme != QLatin1String("http") || !allowPlainLoopback) return false;
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost")) return true;
    QHostAddress addr;
    return addr.setAddress(host) && addr.isLoopback();
}

} // namespace updater

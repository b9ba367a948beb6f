#pragma once
// One release as the release endpoint describes it, and the failure type of
// every updater step.

#include "core/json.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <stdexcept>

namespace updater {

// A failure whose text is shown to the user after the failure prefix.
class UpdateError : public std::runtime_error {
public:
    explicit UpdateError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const { return text_; }

private:
    QString text_;
};

} // namespace updater

struct Release {
    QString version;
    int64_t build = 0;
    QString notes;
    bool force = false;
    int64_t size = 0;
    QString url;
    // The archive's SHA-256 digest (hex) and the publisher's Ed25519 signature
    // over the raw digest (base64).
    QString sha256;
    QString signature;

    // Throws std::invalid_argument for a value of the wrong type.
    static Release fromJson(const Json& map);
    // The download address: absolute when url begins with "http", else below the base endpoint.
    QUrl uri() const;
};

namespace updater {
// True for an https address, and for plain http to a loopback host while
// allowPlainLoopback is set (tests against the local stand-in service).
bool secureAddress(const QUrl& url);
inline bool allowPlainLoopback = false;
} // namespace updater

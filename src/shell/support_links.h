#pragma once
// The links built from the support contacts the service sends: only a phone
// number or a Telegram handle becomes a link; any other value shows nothing.

#include "core/json.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace support_links {
// One contact of the service's support answer as text; empty when absent or
// not a text.
QString contact(const Json& support, const char* key);
// The phone as the user reads it: softly formatted, or as sent when that fails.
QString shownPhone(const QString& phone);
// "tel:" with "+" and the text's digits; none for a text without a digit.
std::optional<QUrl> supportTelLink(const QString& phone);
// https://t.me/<handle> for a Telegram handle of 5 to 32 letters, digits or
// underscores once its first at-sign is dropped; none otherwise.
std::optional<QUrl> supportTelegramLink(const QString& contact);
} // namespace support_links

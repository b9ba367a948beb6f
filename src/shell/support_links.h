#pragma once
// The links built from the support contacts the service sends: only a phone
// number or a Telegram handle becomes a link; any other value shows nothing.

#include <QString>
#include <QUrl>

#include <optional>

namespace support_links {
// "tel:" with the "+" (when the text starts with one) and the digits; none for a
// text that is not a phone number (letters, another scheme, too few or too many digits).
std::optional<QUrl> supportTelLink(const QString& phone);
// https://t.me/<handle> for a Telegram handle (its first at-sign dropped); none otherwise.
std::optional<QUrl> supportTelegramLink(const QString& contact);
} // namespace support_links

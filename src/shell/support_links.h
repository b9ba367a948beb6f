#pragma once
// The links built from the support contacts the service sends: only a phone
// number or a Telegram handle becomes a link; any other value shows nothing.

#include <QString>
#include <QUrl>

#include <optional>

namespace support_links {
// "tel:" with "+" and the text's digits; none for a text without a digit.
std::optional<QUrl> supportTelLink(const QString& phone);
// https://t.me/<handle> for a Telegram handle of 5 to 32 letters, digits or
// underscores once its first at-sign is dropped; none otherwise.
std::optional<QUrl> supportTelegramLink(const QString& contact);
} // namespace support_links

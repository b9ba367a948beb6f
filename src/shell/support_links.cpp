#include "shell/support_links.h"

#include <QRegularExpression>

namespace support_links {

std::optional<QUrl> supportTelLink(const QString& phone) {
    const QString text = phone.trimmed();
    // Digits with the usual separators, a "+" only in front.
    static const QRegularExpression shape(QStringLiteral("^\\+?[0-9 ()\\-.]+$"));
    if (!shape.match(text).hasMatch()) return std::nullopt;
    QString digits;
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
    if (digits.size() < 3 || digits.size() > 15) return std::nullopt;
    const QString plus = text.startsWith(QLatin1Char('+')) ? QStringLiteral("+") : QString();
    return QUrl(QStringLiteral("tel:") + plus + digits);
}

std::optional<QUrl> supportTelegramLink(const QString& contact) {
    QString handle = contact.trimmed();
    if (handle.startsWith(QLatin1Char('@'))) handle.remove(0, 1);
    // Telegram's user names: 5 to 32 Latin letters, digits and underscores, a letter first.
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{4,31}$"));
    if (!shape.match(handle).hasMatch()) return std::nullopt;
    return QUrl(QStringLiteral("https://t.me/") + handle);
}

} // namespace support_links

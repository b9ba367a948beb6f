/*
 * Picks a contact text out of a JSON answer and turns a phone number or a Telegram handle into a
 * link. The functions keep no state, and the two link builders answer an unusable text with no
 * value.
 */
#include "shell/support_links.h"

#include "core/format.h"

#include <QRegularExpression>

namespace support_links {

QString contact(const Json& support, const char* key) {
    if (!support.is_object() || !support.contains(key)) return {};
    return json::asStr(support[key]).value_or(QString());
}

QString shownPhone(const QString& phone) {
    const QString soft = format::formatPhoneSoft(phone);
    return soft.isEmpty() ? phone : soft;
}

std::optional<QUrl> supportTelLink(const QString& phone) {
    // Only the digits are taken, so nothing else of the text reaches the link.
    QString digits;
    // The range test takes ASCII digits alone, so "+1 (23) 4-5" becomes "tel:+12345".
    for (const QChar c : phone)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
    if (digits.isEmpty()) return std::nullopt;
    return QUrl(QStringLiteral("tel:+") + digits);
}

std::optional<QUrl> supportTelegramLink(const QString& contact) {
    QString handle = contact;
    if (const qsizetype at = handle.indexOf(QLatin1Char('@')); at >= 0) handle.remove(at, 1);
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_]{5,32}$"));
    // One at-sign was removed before this test, so "@shop_help" passes while "@@shop_help" still
    // holds one and gives no link.
    if (!shape.match(handle).hasMatch()) return std::nullopt;
    return QUrl(QStringLiteral("https://t.me/") + handle);
}

} // namespace support_links

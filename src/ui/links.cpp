/*
 * Builds tel, sms and Telegram share links and hands them to the platform's URL opener. The call,
 * SMS and share tasks only compose a link and then await openExternal, which is the one place that
 * checks the scheme and turns a failure into a toast. Copying goes to the platform clipboard
 * instead and reports success as well as failure.
 */
#include "ui/links.h"

#include "core/i18n.h"
#include "core/platform/platform.h"
#include "ui/toast.h"

#include <QUrl>

namespace links {

QString linkPhone(const QString& phone) {
    // A stored phone holding "?", "&" or "#" must not change the link or its message.
    const QString trimmed = phone.trimmed();
    QString out;
    // A plus counts only as the first character after trimming: "+998 (90) 12" gives "+9989012",
    // while a plus further on is dropped.
    if (trimmed.startsWith(QLatin1Char('+'))) out += QLatin1Char('+');
    for (const QChar c : trimmed)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) out += c;
    return out;
}

QString encodeComponent(const QString& text) {
    // The text is encoded as UTF-8 bytes, so the result is plain ASCII and fromLatin1 loses
    // nothing. "a b&c" becomes "a%20b%26c", which cannot start a new parameter in the link.
    return QString::fromLatin1(text.toUtf8().toPercentEncoding(QByteArrayLiteral("!~*'()")));
}

QString telLink(const QString& phone) { return QStringLiteral("tel:") + linkPhone(phone); }

QString smsLink(const QString& phone, const QString& text) {
    return QStringLiteral("sms:") + linkPhone(phone) + QStringLiteral("?&body=") + encodeComponent(text);
}

QString telegramShareLink(const QString& link, const QString& text) {
    return QStringLiteral("https://t.me/share/url?url=") + encodeComponent(link) + QStringLiteral("&text=") +
           encodeComponent(text);
}

// The url is taken by value because the coroutine still needs it after a suspension, for the
// toast.
QCoro::Task<void> openExternal(QString url) {
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    const bool allowed = scheme == QLatin1String("tel") || scheme == QLatin1String("sms") ||
                         scheme == QLatin1String("http") || scheme == QLatin1String("https");
    bool opened = false;
    // opened stays false for a malformed link or another scheme, so these end in the same toast as
    // a failed launch.
    if (parsed.isValid() && allowed) {
        try {
            auto launch = platform::urls().openExternal(parsed);
            opened = co_await std::move(launch);
        } catch (const std::exception&) {
            opened = false;
        }
    }
    if (!opened) Toast::error(i18n::t(QStringLiteral("error")), url);
}

QCoro::Task<void> callPhone(QString phone) {
    const QString url = telLink(phone);
    auto open = openExternal(url);
    co_await std::move(open);
}

QCoro::Task<void> sendSms(QString phone, QString text) {
    const QString url = smsLink(phone, text);
    auto open = openExternal(url);
    co_await std::move(open);
}

QCoro::Task<void> shareTelegram(QString link, QString text) {
    const QString url = telegramShareLink(link, text);
    auto open = openExternal(url);
    co_await std::move(open);
}

// Nothing is awaited here; co_return is what makes this a coroutine like the others. withSub only
// decides whether the failure toast carries a second line.
QCoro::Task<void> copyToClipboard(QString text, bool withSub) {
    bool ok = false;
    try {
        ok = platform::clipboard().setText(text);
    } catch (const std::exception&) {
        ok = false;
    }
    if (ok) Toast::success(i18n::t(QStringLiteral("copied")));
    else Toast::error(i18n::t(QStringLiteral("copyFailed")), withSub ? i18n::t(QStringLiteral("copyFailedSub")) : QString());
    co_return;
}

} // namespace links

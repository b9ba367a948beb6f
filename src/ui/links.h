#pragma once
// Handing a contact to another application or to the clipboard: call, SMS,
// Telegram share, any link, copy. None of them fails towards the caller:
// every failure ends in a toast.

#include <qcoro/qcorotask.h>

#include <QString>

namespace links {

QCoro::Task<void> callPhone(QString phone);
QCoro::Task<void> sendSms(QString phone, QString text);
QCoro::Task<void> shareTelegram(QString link, QString text);
// Opens only tel, sms, http and https links.
QCoro::Task<void> openExternal(QString url);
QCoro::Task<void> copyToClipboard(QString text, bool withSub = true);

// The links the first three open.
QString telLink(const QString& phone);
QString smsLink(const QString& phone, const QString& text);
QString telegramShareLink(const QString& link, const QString& text);
// The phone as it goes into a link: a leading "+" and the digits, nothing else.
QString linkPhone(const QString& phone);
// Percent-encoding of a URI component (what stays: letters, digits, - _ . ! ~ * ' ( )).
QString encodeComponent(const QString& text);

} // namespace links

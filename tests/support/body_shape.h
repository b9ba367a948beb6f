#pragma once
// A sale's raw request body with its client_uid written as %UID%, so a test
// can compare the bytes sent with a fixed text.

#include "core/json.h"
#include "support/stub_service.h"

#include <QString>

namespace support {

inline QString bodyShape(const RecordedRequest& r) {
    QString body = QString::fromStdString(r.body);
    const QString uid = json::asStr(r.json().value("client_uid", Json())).value_or(QString());
    if (!uid.isEmpty()) body.replace(uid, QStringLiteral("%UID%"));
    return body;
}

} // namespace support

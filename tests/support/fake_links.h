#pragma once
// A URL launcher that records what it was asked to open and a clipboard that
// can refuse, for tests of the contact links; and the decoded SMS body of a link.

#include "core/platform/platform.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <stdexcept>

namespace support {

struct RecordingLauncher final : platform::UrlLauncher {
    QList<QUrl> opened;
    bool answer = true;
    bool raise = false;
    bool open(const QUrl& url) override {
        opened << url;
        return answer;
    }
    QCoro::Task<bool> openExternal(QUrl url) override {
        opened << url;
        if (raise) throw std::runtime_error("launcher broke");
        co_return answer;
    }
};

struct FakeClipboard final : platform::Clipboard {
    bool accept = true;
    QStringList texts;
    bool setText(const QString& text) override {
        texts << text;
        return accept;
    }
};

// The "body=" part of an sms: link, decoded; "<none>" without one.
inline QString smsBodyOf(const QUrl& url) {
    const QString q = url.query(QUrl::FullyEncoded);
    const qsizetype at = q.indexOf(QStringLiteral("body="));
    return at < 0 ? QStringLiteral("<none>") : QUrl::fromPercentEncoding(q.mid(at + 5).toUtf8());
}

} // namespace support

#pragma once
// Signs the demo shop's owner in against the stand-in service, as the sign-in
// screen would: a code is asked for and accepted, and the session starts.

#include "core/api.h"
#include "core/offline.h"
#include "core/session.h"
#include "support/demo/demo.h"
#include "support/wait.h"

#include <QString>

#include <string>

namespace support {

// A new shop's session starts the offline prefetch (/products, /customers,
// /dashboard); a test that counts those requests waits for it to end first.
inline bool waitSignInPrefetch() {
    return spinUntil([] { return Offline::lastPrefetch_() && !Offline::prefetching_(); });
}

// True when the session holds the shop afterwards.
inline bool signInDemoOwner() {
    const QString phone = QString::fromLatin1(demo::kOwnerPhone);
    await(Api::requestOtp(phone));
    const Json answer = await(Api::verify(phone, QStringLiteral("482913")));
    await(Session::loginSuccess(QString::fromStdString(answer.value("token", std::string())), answer["shop"]));
    return bool(Session::shop());
}

} // namespace support

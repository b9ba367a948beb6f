#pragma once
// The install id and the partner attribution of this installation: the
// installation is reported to the service once ("claim"); the service may
// attribute it to a partner's referral code, which travels with the owner's
// sign-in together with the install id.

#include "core/json.h"

#include <qcoro/qcorotask.h>

#include <QString>

class PartnerAttribution {
public:
    static constexpr int kReadyTimeoutMs = 4'000;

    // Starts the claim unless one is running; the task ends when that claim is over.
    static QCoro::Task<void> start();
    // Ends when no claim runs, when it ends, or after the time-out; never fails.
    static QCoro::Task<void> ready();
    // "install_id", "partner_ref" and "partner_source" for the sign-in
    // verification, each only when it has a value.
    static Json verifyFields();
    // The install id, made and stored when none valid is stored.
    static QString installId();

    static bool validRef(const QString& code);
    static bool running();

    static QCoro::Task<void> run_();
    static QString version_();

    // Forgets the running claim and the time-out (tests).
    static void reset();
    static void setReadyTimeoutMs(int ms);
};

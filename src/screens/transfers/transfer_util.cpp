/*
 * Maps a transfer's status to a tone and a text, and turns a failed read into a toast. Status
 * comparisons are exact and fall through in order, so an unknown status gets the muted tone and
 * the cancelled text. Failed reads arrive as an exception or as an exception pointer, and the
 * pointer form unpacks its content and passes it to the other.
 */
#include "screens/transfers/transfer_util.h"

#include "core/api_error.h"
#include "core/i18n.h"
#include "ui/toast.h"

namespace transfer_util {

QString transferStatusTone(const TransferRow& row) {
    const QString s = row.status();
    if (s == QLatin1String("pending")) return QStringLiteral("warn");
    if (s == QLatin1String("accepted")) return QStringLiteral("ok");
    if (s == QLatin1String("rejected")) return QStringLiteral("bad");
    return QStringLiteral("muted");
}

QString transferStatusText(const TransferRow& row) {
    const QString s = row.status();
    if (s == QLatin1String("pending"))
        return i18n::t(row.direction() == QLatin1String("in") ? QStringLiteral("trStPendingIn")
                                                             : QStringLiteral("trStPendingOut"));
    if (s == QLatin1String("accepted")) return i18n::t(QStringLiteral("trStAccepted"));
    if (s == QLatin1String("rejected")) return i18n::t(QStringLiteral("trStRejected"));
    return i18n::t(QStringLiteral("trStCancelled"));
}

// Only an ApiError that carries a code can get its own subtitle; a null code or another exception
// type drops to the general toast.
void readFailed(const std::exception& error) {
    if (const auto* a = dynamic_cast<const ApiError*>(&error); a && a->code) {
        if (*a->code == QLatin1String("not_found")) {
            Toast::error(i18n::t(QStringLiteral("loadFailed")), i18n::t(QStringLiteral("trNotFound")));
            return;
        }
        if (*a->code == QLatin1String("no_permission")) {
            Toast::error(i18n::t(QStringLiteral("loadFailed")), i18n::t(QStringLiteral("noPermission")));
            return;
        }
    }
    toast::loadFailed(error);
}

void readFailed(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        readFailed(e);
        return;
    } catch (...) {
    }
    // Reached with a null pointer or with something not derived from std::exception, where there
    // is no detail to pass on.
    toast::loadFailed(std::exception_ptr());
}

} // namespace transfer_util

#pragma once
// The signed-in state: the bearer token, the loaded shop (GET /me), the
// expiry state shown by the sign-in screen and the data version that tells
// open screens to reload. Applies every loaded shop to the rest of the
// program (offline store, permissions, shop type, gold prices, barcode rule,
// print settings, language).

#include "core/json.h"
#include "core/json_view.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class Session : public QObject {
    Q_OBJECT
public:
    static Session& instance();

    // Start-up, synchronous: reads the token back, installs the request
    // core's hooks, loads the cached print settings and permissions.
    static void init();

    static const std::optional<QString>& token();
    // The token of a sign-up still in its setup: requests carry it in place of
    // the stored token until the sign-in completes, the user signs out or it
    // is dropped (none). It is never written to disk.
    static void setPendingToken(std::optional<QString> token);
    static const std::optional<QString>& pendingToken();
    // What a request is sent with: the pending token, else the stored one.
    static std::optional<QString> requestToken();
    // A token is present and not empty.
    static bool authed();
    static const std::optional<JsonView>& shop();
    static bool expired();
    static QString expiredMessage();
    // A shop is loaded and it carries an employee.
    static bool isEmployee();
    static std::optional<JsonView> employee();

    static int dataVersion();
    // Raises the data version by one; returns the value before the raise.
    static int bumpData();

    static QCoro::Task<void> loginSuccess(QString token, std::optional<Json> shopMap = std::nullopt);
    // Re-reads the shop; never fails.
    static QCoro::Task<void> refreshMe();
    static void updateShop(const Json& shopMap);
    // Moves the session to another branch with that branch's token.
    static QCoro::Task<void> switchShopToken(QString token);
    static void logout();
    static void setLang(const QString& code);

    // Forgets everything in memory (tests); preferences stay.
    static void reset();

    // What may be applied as the shop: an object with at least one key.
    static bool isShop(const Json& answer);

signals:
    void changed();
    void dataVersionChanged(int version);

private:
    // Applies a shop; false (and nothing changed) for what is no shop.
    static bool applyShop_(const Json& shopMap);
    static void clearLocal_();
    static void expire_(std::optional<QString> message);
    static void setToken_(const QString& token);
    static void notify_();

    std::optional<QString> token_;
    std::optional<QString> pendingToken_;
    std::optional<JsonView> shop_;
    bool expired_ = false;
    QString expiredMessage_;
    int dataVersion_ = 0;
};

// Module state set from every applied shop and reset at sign-out.
namespace session {
// The employee's permission keys; none for the owner, who may do everything.
inline std::optional<QStringList> perms;
inline std::optional<QString> shopType;
// The gold price table as JSON object text.
inline std::optional<QString> goldPrices;
inline bool requireBarcode = false;
} // namespace session

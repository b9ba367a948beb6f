#pragma once
// Why the service could not deliver a receipt to the customer's Telegram, and
// the sheet that says so with the way out: the bot's invite link as a QR code
// to scan, to copy or to share, or the customer's card to link them there.

#include "core/json.h"
#include "ui/anim/kf.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class DsButton;
class QrImage;

struct ReceiptNotSent {
    QString reason;                      // never empty: "bot_off", "tg_failed" or another
    std::optional<int64_t> customerId;
    std::optional<QString> customerName;
    std::optional<QString> link;         // never empty

    // The reason of an error answer's body: only a "sent" that is the boolean
    // false with a reason counts (a 0, a text or no key give none).
    static std::optional<ReceiptNotSent> fromDetails(const Json& details);
};

namespace receipt_not_sent {

// The send icon's flight (4 s): a short hop to the upper right and back.
const KfSpec& aFly();

// Opens the customer's card; the feature layer installs it (the design layer
// cannot see the customers' screens). Without one the customer button is left out.
using CustomerOpener = std::function<QCoro::Task<void>(QWidget* context, int64_t customerId)>;
void setCustomerOpener(CustomerOpener open);
const CustomerOpener& customerOpener();

// The sheet over the context's navigator; completes when it is closed.
QCoro::Task<void> showReceiptNotSent(QWidget* context, ReceiptNotSent reason);

// Telegram's web share link of the invite, both parts URI-component encoded.
QString shareLink(const QString& link);
// Copies the link and says so; the sheet stays.
void _copy(const QString& link);
// Opens the share link in the external application; a failure shows nothing.
QCoro::Task<void> _share(QString link);

} // namespace receipt_not_sent

// The sheet's content.
class NotSentBody : public QWidget {
    Q_OBJECT
public:
    explicit NotSentBody(ReceiptNotSent reason, QWidget* parent = nullptr);
    const ReceiptNotSent& reason() const { return reason_; }
    // The link the sheet offers: none for "bot_off", whatever came.
    std::optional<QString> shownLink() const;
    // The message's translation key for the reason and link.
    QString messageKey() const;
    // "bad" for "tg_failed", else "warn".
    QString tone() const;
    // Whether the customer button shows: no link, a known id and a name.
    bool customerButtonShown() const;

private:
    void openCustomer();
    void closeSheet();
    ReceiptNotSent reason_;
};

#pragma once
// The card of one sale, pushed over the current screen: its lines with what
// was returned of each, the total, the payments, the customer and the seller;
// printing, sending the receipt and a return start here. Other features open
// it through the shell's openSale maker.

#include "core/models/sales.h"
#include "screens/history/sale_receipt_preview.h"
#include "ui/ds_controls.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

// What the card reads of a sale, worked out again on every build.
namespace sale_card {
// The sum of the returns' "total" (absent or not numeric: 0).
double returnedSum(const SaleDetail& d);
// Some line has a returned quantity above 0.
bool someReturned(const SaleDetail& d);
// Some line returned, and none has anything left.
bool fullyReturned(const SaleDetail& d);
// Some line has something left to return.
bool canReturn(const SaleDetail& d);
// The "customer" object's id, else the sale's "customer_id".
std::optional<int64_t> customerId(const SaleDetail& d);

struct PayChip {
    QString method;
    double amount = 0;
    std::optional<QString> label;
    std::optional<QString> tone;  // a palette colour name
};
// One chip below two payments (the sale's label and tone), else one per payment.
QList<PayChip> chips(const SaleDetail& d);
// The chip's token tone, glyph and text.
QString chipTone(const PayChip& c);
QString chipGlyph(const QString& method);
QString chipText(const PayChip& c);
// "seller: name", or the owner's text without a seller name.
QString sellerLine(const SaleDetail& d);
// The header badge: none without a returned line.
std::optional<QString> badgeText(const SaleDetail& d);
} // namespace sale_card

// What the card knows and does apart from its looks: the detail or the
// failure of its load, the sellers flag and the print and send in progress.
class SaleCardState : public QObject {
    Q_OBJECT
public:
    SaleCardState(int64_t saleId, std::optional<bool> showSeller, QObject* parent = nullptr);

    int64_t saleId() const { return saleId_; }
    const std::optional<SaleDetail>& detail() const { return detail_; }
    std::exception_ptr error() const { return error_; }
    bool loading() const { return loading_; }
    bool sending() const { return sending_; }
    bool printing() const { return printing_; }
    bool sellersLoaded() const { return sellersLoaded_; }
    bool hasSellers() const { return hasSellers_; }
    bool _showSeller(const SaleDetail& d) const;

    // Whether the card is still shown; answers after that are dropped.
    void setShownCheck(std::function<bool()> shown) { shown_ = std::move(shown); }

    QCoro::Task<void> _load();
    // GET /sales/sellers; a failure leaves the line hidden.
    QCoro::Task<void> loadSellers();
    // One print or one send at a time each; the context is the card's view.
    QCoro::Task<void> _print(SaleDetail detail);
    QCoro::Task<void> _sendReceipt(QWidget* context, int64_t saleId);

    // The state as the gallery and tests hand it in.
    void applyDetail(const SaleDetail& d);
    void applyError(std::exception_ptr e);
    void applySellers(bool any);

signals:
    // The detail, the failure or the sellers changed: the body is built again.
    void changed();
    // Only a busy flag changed.
    void busyChanged();

private:
    bool shown() const { return !shown_ || shown_(); }
    int64_t saleId_;
    std::optional<bool> showSeller_;
    std::function<bool()> shown_;
    std::optional<SaleDetail> detail_;
    std::exception_ptr error_;
    bool loading_ = true;
    bool sending_ = false, printing_ = false;
    bool sellersLoaded_ = false, hasSellers_ = false;
    int loadSeq_ = 0;
};

class SaleDetailPage : public QWidget {
    Q_OBJECT
public:
    struct Opts {
        bool autoLoad = true;  // false: the gallery hands the state in
    };
    SaleDetailPage(int64_t saleId, std::optional<bool> showSeller = std::nullopt, std::function<void()> onChanged = {},
                   QWidget* parent = nullptr);
    SaleDetailPage(int64_t saleId, std::optional<bool> showSeller, std::function<void()> onChanged, Opts opts,
                   QWidget* parent = nullptr);

    int64_t saleId() const { return saleId_; }
    SaleCardState* state() const { return st_; }
    // The desk layout: the body is given at least 1000 logical pixels.
    bool wide() const { return wide_; }
    SaleReceiptPreview* preview() const { return preview_; }

    // The return form in a sheet; after a saved return the opener is told, the
    // data version raised and the card loaded again.
    QCoro::Task<void> _openReturn(SaleDetail detail);
    // A saved return: the data version moves on; a card still shown reloads and tells its opener.
    QCoro::Task<void> afterReturn();

signals:
    void rebuilt();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void rebuild();
    void syncBusy();
    bool stillShown() const;
    int bodyWidth() const;
    QWidget* body(const SaleDetail& d);
    QWidget* card(const SaleDetail& d);
    QWidget* actions(const SaleDetail& d);
    QWidget* history(const SaleDetail& d);
    QWidget* _itemRow(const SaleItem& item, bool divider, bool animate, int index);
    QWidget* customerBlock(const SaleDetail& d);

    int64_t saleId_;
    std::optional<bool> showSeller_;
    std::function<void()> onChanged_;
    SaleCardState* st_;
    QVBoxLayout* lay_ = nullptr;
    QWidget* page_ = nullptr;
    QPointer<DsButton> print_, send_;
    QPointer<SaleReceiptPreview> preview_;
    bool wide_ = false;
    bool autoLoad_ = true;
};

namespace sale_detail {
// Pushes the card on the context's navigator; completes when it is closed.
QCoro::Task<void> openSale(QWidget* context, int64_t saleId, std::optional<bool> showSeller = std::nullopt,
                           std::function<void()> onChanged = {});
} // namespace sale_detail

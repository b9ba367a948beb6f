#pragma once
// The state of the desk's receipts tab, outside its widgets: the search text
// and its pending load, the latest 60 sales, the "all" or "returned" tab, the
// highlighted sale and its receipt, and whether its receipt was sent. Loads
// and selects are numbered; only the newest answer of each is taken.

#include "core/models/sales.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>

struct ReceiptData;
class QWidget;

class PosReceiptsState : public QObject {
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 300;
    static constexpr int kLimit = 60;

    // Tests put their own print and send in place of the real ones.
    using Printer = std::function<QCoro::Task<bool>(ReceiptData)>;
    using Sender = std::function<QCoro::Task<bool>(QWidget* context, int64_t saleId)>;
    static inline Printer printer_;
    static inline Sender sender_;

    explicit PosReceiptsState(QObject* parent = nullptr);
    ~PosReceiptsState() override;

    const QString& search() const { return search_; }
    const QList<SaleRow>& rows() const { return rows_; }
    bool loading() const { return loading_; }
    bool returnedTab() const { return returnedTab_; }
    const std::optional<int64_t>& selectedId() const { return selectedId_; }
    const std::optional<SaleDetail>& detail() const { return detail_; }
    bool sent() const { return sent_; }
    int loadSeq() const { return loadSeq_; }
    int selectSeq() const { return selectSeq_; }
    bool debouncePending() const { return debounceAt_.has_value(); }
    bool closed() const { return closed_; }

    // ---- rules
    // The text as it is asked for: trimmed, its first "#" taken out.
    static QString query(const QString& text);
    // The rows of the active tab: all, or those with money returned.
    QList<SaleRow> list() const;
    // The tab's own payment names and the tone of their chip.
    static QString payName(const QString& paymentType);
    static QString payTone(const QString& paymentType);
    // "qisman qaytarilgan" in the bad tone when money came back, else the payment.
    static QString chipText(const SaleRow& row);
    static QString chipTone(const SaleRow& row);
    // The trimmed customer name, else "Mijozsiz".
    static QString customerOf(const SaleRow& row);
    // The parts of "items" that are not blank.
    static int positions(const SaleRow& row);
    static double netTotal(const SaleRow& row) { return row.total() - row.returned(); }

    // The receipt panel's values.
    static double lineSum(const SaleItem& item);
    static double returnedValue(const SaleDetail& d);
    static double detailTotal(const SaleDetail& d);
    // The seller's name; a sale without one is the owner's.
    static QString sellerOf(const SaleDetail& d);
    static QString customerOf(const SaleDetail& d);

    // ---- what the user does
    // Every change restarts the wait before the next load.
    void setSearch(const QString& text);
    // The pending load whose time has come starts (tests move the clock, then call it).
    void checkDebounce();
    void tapTab(bool returned);
    // The first load.
    void start();
    QCoro::Task<void> load();
    QCoro::Task<void> select(int64_t id);
    // Hands the shown receipt to the print service without waiting for it.
    void print();
    // The send flow for the shown sale; its button reads "sent" only once the flow says so.
    QCoro::Task<void> send(QWidget* context);

    // Stops the pending load; answers that come later change nothing.
    void close();

signals:
    void changed();

private:
    void cancelDebounce();
    QCoro::Task<void> printDetached(ReceiptData data);

    QString search_;
    QList<SaleRow> rows_;
    bool loading_ = true;
    bool returnedTab_ = false;
    std::optional<int64_t> selectedId_;
    std::optional<SaleDetail> detail_;
    bool sent_ = false;
    int loadSeq_ = 0;
    int selectSeq_ = 0;
    std::optional<int64_t> debounceAt_;
    QTimer timer_;
    bool closed_ = false;
};

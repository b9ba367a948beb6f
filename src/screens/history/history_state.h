#pragma once
// What the sales history knows and does, apart from its looks: the loaded
// sales, the search with its debounce, the seller and payment filters, the
// month's returns, the sellers and the desk's selection. Both bodies (the
// list and the desk table) read this one object; it owns the loads in flight
// and drops an answer that a newer load has overtaken.

#include "core/models/sales.h"

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <exception>
#include <optional>

class QWidget;

namespace history {

inline constexpr int kDebounceMs = 300;
inline constexpr int kLimit = 50;

// The Uzbek date (dd.mm.yyyy) of now, and of the instant a day before.
QString todayText(const QDateTime& now);
QString yesterdayText(const QDateTime& now);
// "Bugun", "Kecha", the date, or empty for a time that does not parse.
QString dayLabel(const QString& createdAt, const QDateTime& now);
bool isToday(const SaleRow& s, const QDateTime& now);

QStringList methodsOf(const SaleRow& s);
// "ok", "accent", "warn" or "bad" from the payment icon's colour.
QString payTone(const SaleRow& s);
QString payLabel(const SaleRow& s);
bool fullyReturned(const SaleRow& s);
// The payment chips: "", "cash", "card", "debt", "returned".
bool payMatch(const SaleRow& s, const QString& filter);

// The day groups of the list layout, in the order of their first sale.
struct Group {
    QString label;
    double sum = 0;
    QList<SaleRow> rows;
};
QList<Group> groups(const QList<SaleRow>& sales, const QDateTime& now);

// Today's figures of the desk tiles.
struct Figures {
    int receipts = 0;
    double revenue = 0;
    int cashCount = 0;
    double cash = 0;
    int cardCount = 0;
    double card = 0;
    int returnsCount = 0;
    double returned = 0;
    bool operator==(const Figures&) const = default;
};
Figures figures(const QList<SaleRow>& sales, const QDateTime& now);

// The table's initials avatar and its tone.
QString initials(const QString& name);
QString avatarTone(const SaleRow& s);

// A seller of the filter: its value, and its label with the deleted mark.
QString sellerValue(const SaleSeller& s);
QString sellerChipLabel(const SaleSeller& s);

} // namespace history

class HistoryState : public QObject {
    Q_OBJECT
public:
    explicit HistoryState(QObject* parent = nullptr);
    ~HistoryState() override;

    // The field's text as typed; the query sent is its trimmed form.
    const QString& text() const { return text_; }
    const QList<SaleRow>& sales() const { return sales_; }
    bool loaded() const { return loaded_; }
    const QString& view() const { return view_; }
    const std::optional<ReturnsInfo>& returns() const { return returns_; }
    // 0 until the returns have been loaded.
    int returnsCount() const { return returns_ ? int(returns_->count()) : 0; }
    const QString& sellerFilter() const { return seller_; }
    const QList<SaleSeller>& sellers() const { return sellers_; }
    bool sellersArrived() const { return sellersArrived_; }
    bool scanning() const { return scanning_; }
    int loadNo() const { return loadNo_; }
    const QString& payFilter() const { return pay_; }
    std::optional<int64_t> selectedId() const { return selected_; }

    bool showSeller() const;
    QString emptyText() const;
    // The loaded sales that pass the payment filter.
    QList<SaleRow> shownSales() const;
    // The stored selection while it passes the filter, else the first that does.
    std::optional<int64_t> effectiveSelection() const;
    // The seller menu's label (the plain name, without the deleted mark).
    QString sellerLabel() const;

    // Opening: the sellers, the sales and the data-version watch.
    void start();
    QCoro::Task<void> loadSales();
    QCoro::Task<void> loadReturns();
    QCoro::Task<void> loadSellers();
    // The list layout's pull: the returns in the returns view, else the sales.
    QCoro::Task<void> refresh();
    // The code dialog; a code that comes back is taken as a scanned one.
    QCoro::Task<void> scan(QWidget* context);

    void onQueryChanged(const QString& text);
    // Enter: the load runs at once.
    void submit();
    // A scanned code: sales view, no seller filter, the code as the search, a load at once.
    void takeCode(const QString& code);
    void chooseSeller(const QString& value);
    void setView(const QString& view);
    void setPayFilter(const QString& filter);
    void select(int64_t id);

    // The pending load runs once the clock has reached its moment; its timer
    // calls this, tests call it after moving the clock.
    bool debouncePending() const { return debounceAt_.has_value(); }
    void checkDebounce();
    void cancelDebounce();

    // The state as the gallery hands it in.
    void applySales(const QList<SaleRow>& sales);
    void applySellers(const QList<SaleSeller>& sellers);
    void applyReturns(const std::optional<ReturnsInfo>& returns);
    // The search text and the seller filter, without a load.
    void applyQuery(const QString& text, const QString& seller);

signals:
    void changed();
    // Only the desk's selection moved.
    void selectionChanged();
    // A scanned code replaced the field's text.
    void textReplaced(const QString& text);
    void scanningChanged(bool on);
    void loadFailed(std::exception_ptr error);

private:
    void onData();
    void loadNow();

    QString text_;
    QList<SaleRow> sales_;
    bool loaded_ = false;
    QString view_ = QStringLiteral("sales");
    std::optional<ReturnsInfo> returns_;
    QString seller_;
    QList<SaleSeller> sellers_;
    bool sellersArrived_ = false;
    bool sellersAsked_ = false;
    int loadNo_ = 0;
    bool scanning_ = false;
    QString pay_;
    std::optional<int64_t> selected_;
    std::optional<int64_t> debounceAt_;
    QTimer timer_;
    QMetaObject::Connection dataLink_;
};

#pragma once
// What the stocktake page knows and does, apart from its looks: the products
// counted, the marks the server holds (and those it holds without a readable
// count), the tab, the search, the typed counts, the finish and its result.
// The phone and desk layouts and the rows read and call this one object; it
// owns the marks on their way and drops what a restart made stale.

#include "core/models/goods.h"
#include "screens/inventory/inv_derive.h"
#include "screens/inventory/stocktake_rules.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class StocktakeState : public QObject {
    Q_OBJECT
public:
    StocktakeState(const QList<Product>& products, int pendingTransfers, QObject* parent = nullptr);

    int productCount() const { return int(products_.size()); }
    int pending() const { return pending_; }
    const QList<Product>& products() const { return products_; }
    const Product* productById(int64_t id) const;

    const stocktake::Marks& marks() const { return marks_; }
    // Products whose mark the server holds without a readable count: shown
    // as unreadable among those left to count, and not sent by the finish.
    const QList<int64_t>& unreadable() const { return unreadable_; }
    bool isUnreadable(int64_t id) const { return unreadable_.contains(id); }
    // The status a product's row shows.
    stocktake::Status rowStatus(const Product& p) const;
    int64_t total() const { return total_; }
    QString tab() const { return tab_; }
    QString search() const { return search_; }
    bool busy() const { return busy_; }
    const std::optional<QList<JsonView>>& result() const { return result_; }
    QString resultFilter() const { return resultFilter_; }
    // The text typed into a product's count field (kept for the page's life).
    QString countText(int64_t id) const { return countTexts_.value(id); }
    void setCountText(int64_t id, const QString& text) { countTexts_.insert(id, text); }
    // Marks and unmarks still on their way.
    int inFlight() const { return inFlight_; }

    // The derived values. The desk's "all" tab lists every product.
    int64_t jami() const { return stocktake::jami(total_, int(products_.size())); }
    QList<int> leftList() const;
    QList<int> doneList() const;
    QList<int> shownList(bool desk) const;
    // Over every product and the marks; kept until the marks change, so that a
    // search keystroke in a big shop's count does not read every product again.
    stocktake::OverShort overShort() const;
    stocktake::Money money() const;

    QCoro::Task<void> loadSession();
    QCoro::Task<bool> mark(Product product, std::optional<double> actual = std::nullopt);
    QCoro::Task<void> unmark(int64_t productId);
    // A scanned code: the product it names is marked (asked of the service when no barcode here matches).
    QCoro::Task<void> onScan(QString code);
    // The finish: waits for the marks on their way, then applies them all.
    QCoro::Task<void> apply();
    // The restart was done (its sheet sent the code): the marks are gone.
    void restarted();
    // The confirm button of a row not yet counted.
    void confirmRow(int64_t productId);
    void setTab(const QString& tab);
    void setSearch(const QString& text);
    void setResultFilter(const QString& filter);
    // The session as the gallery hands it in (no request).
    void applySession(const stocktake::Session& s);
    void applyResult(const stocktake::CountResult& r);

signals:
    void changed();
    // The last mark or unmark on its way has ended.
    void settled();

private:
    void endRequest();

    QList<Product> products_;
    QHash<int64_t, int> index_;
    // Per product, read once: its id (0: none) and what the search reads.
    QList<int64_t> ids_;
    QList<InvSearchKey> keys_;
    QList<stocktake::Goods> goods_;
    struct Figures {
        stocktake::Marks marks;
        stocktake::OverShort overShort;
        stocktake::Money money;
    };
    const Figures& figures() const;
    mutable std::optional<Figures> figures_;
    int pending_ = 0;

    stocktake::Marks marks_;
    QList<int64_t> unreadable_;
    int64_t total_ = 0;
    QString tab_ = QStringLiteral("left");
    std::optional<QList<JsonView>> result_;
    QString search_;
    QHash<int64_t, QString> countTexts_;
    bool busy_ = false;
    QString resultFilter_ = QStringLiteral("all");
    int inFlight_ = 0;
    // While the session loads: what was marked (a count) or unmarked or left unreadable (none) here meanwhile.
    bool sessionLoading_ = false;
    QHash<int64_t, std::optional<double>> madeWhileLoading_;
    int epoch_ = 0;  // a restart makes an earlier session's marks stale
};

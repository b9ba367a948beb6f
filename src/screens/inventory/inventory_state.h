#pragma once
// What the stock screen knows and does, apart from its looks: the loaded
// products and what they are read into, the filter, the search, the
// category, size and fineness picks, the transfer summary, the export flag,
// and what all of it derives to. The phone list and the desk table read and
// call this one object; it owns the product and summary loads on their way
// and drops an answer a newer load or its own end has made stale.

#include "core/models/goods.h"
#include "core/models/transfers.h"
#include "screens/inventory/inv_derive.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QObject>

#include <exception>
#include <optional>

class InventoryState : public QObject {
    Q_OBJECT
public:
    explicit InventoryState(QObject* parent = nullptr);

    bool loaded() const { return loaded_; }
    // The failure of the first load (a later failure keeps the list shown).
    std::exception_ptr error() const { return error_; }
    const QList<Product>& products() const { return products_; }
    const QList<InvItem>& items() const { return items_; }
    // A new number for every load read in: views that hold rows of the items compare it.
    quint64 itemsGen() const { return itemsGen_; }
    const InvDerived& derived() const { return d_; }
    const InvPicks& picks() const { return picks_; }
    const InvShop& shop() const { return shop_; }
    const std::optional<TransferSummary>& summary() const { return summary_; }
    bool exporting() const { return exporting_; }
    int64_t nowMs() const { return now_; }
    std::optional<Product> byId(std::optional<int64_t> id) const;
    // The first product of each id.
    const QHash<int64_t, Product>& productsById() const { return byIdIndex_; }
    // Loads still on their way.
    bool loading() const { return loadsOut_ > 0; }

    // The loads. A product load started later wins over one started earlier;
    // a failure is told (failed) and shown only while nothing was loaded.
    QCoro::Task<void> load();
    QCoro::Task<void> loadSummary();
    // A scanned code looked up; a product the service names but the list lacks
    // is looked for again after one reload of the list.
    struct ScanHit {
        std::optional<BarcodeLookup> answer;
        std::optional<Product> named, found;
    };
    QCoro::Task<ScanHit> lookupScanned(QString code);

    void setFilter(const QString& key);
    void setCategory(const QString& v);
    void setSize(const QString& v);
    void setProba(const QString& v);
    void setQuery(const QString& text);
    void setExporting(bool on);
    // The error view's retry: the error goes while the list loads again.
    void clearError();

    // What the gallery and tests hand in, and what a load ends with.
    void applyProducts(const QList<Product>& products);
    void applyError(std::exception_ptr e);
    void applySummary(std::optional<TransferSummary> s);

signals:
    // Anything the screen shows changed.
    void changed();
    // A load failed (the list may still be shown).
    void failed(std::exception_ptr e);

private:
    void derive();

    QList<Product> products_;
    QList<InvItem> items_;
    QHash<int64_t, Product> byIdIndex_;
    quint64 itemsGen_ = 0;
    bool loaded_ = false;
    std::exception_ptr error_;
    InvPicks picks_;
    InvShop shop_;
    InvDerived d_;
    bool derivedOnce_ = false;
    std::optional<TransferSummary> summary_;
    bool exporting_ = false;
    int64_t now_ = 0;
    quint64 loadSeq_ = 0, summarySeq_ = 0;
    int loadsOut_ = 0;
};

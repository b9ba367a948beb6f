#pragma once
// What the sale screen knows and does, apart from its looks: the whole cart
// store (read at creation, saved whole after every change, read back when a
// save is made elsewhere), the search with its found goods and flags, the
// scanned code waiting to be tied to a product, the grid's every-product list,
// today's figures, and the payment of the active cart (PayState). The narrow
// and the wide layout both read this one object and call its operations; it
// owns the requests in flight and drops an answer that came too late.

#include "core/carts/carts.h"
#include "core/json.h"
#include "core/models/goods.h"
#include "core/models/reports.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class PayState;
class QTimer;
class QWidget;

namespace sale_mode {
// A scan request of the shell is pending: its counter is above the last handled one.
bool kassaScanPending();
// Takes every pending request: stores the shell's counter as handled and returns it.
int markKassaScanHandled();
// The last handled number back to 0 (tests).
void resetScanHandled();
} // namespace sale_mode

class SaleState : public QObject {
    Q_OBJECT
public:
    // screen: the view that hosts the state's dialogs and sheets (the code
    // dialog, the code-not-found and rename sheets); the state is its child.
    explicit SaleState(QWidget* screen);
    ~SaleState() override;

    // --- what the screen knows
    const CartState& carts() const { return carts_; }
    const Cart* active() const { return carts_.active(); }
    // Raised by every change.
    int revision() const { return revision_; }
    // The search text as typed.
    const QString& query() const { return query_; }
    const QList<Product>& results() const { return results_; }
    const std::optional<QString>& attachCode() const { return attachCode_; }
    bool searchOpen() const { return searchOpen_; }
    bool searchOffline() const { return searchOffline_; }
    // The typed text the last answered search found nothing for.
    QString noMatch() const { return noMatch_; }
    double todaySales() const { return todaySales_; }
    double dailyGoal() const { return dailyGoal_; }
    const std::optional<MyKpi>& myKpi() const { return myKpi_; }
    const Json& saleUids() const { return saleUids_; }
    // Codes handed to the look-up so far.
    const QStringList& handledCodes() const { return handled_; }
    PayState* pay() const { return pay_; }
    QWidget* screen() const { return screen_.data(); }

    // The grid of every product (the wide layout).
    const std::optional<QList<Product>>& pcAll() const { return pcAll_; }
    bool pcAllLoading() const { return pcAllLoading_; }
    const std::optional<QString>& pcCategory() const { return pcCategory_; }
    QList<Product> _pcBase() const;
    QList<Product> _shownResults() const;
    // "Narx o'zgardi (avval 4 000)" for a line whose price changed since it was
    // added or last seen; empty for the others.
    QString _priceNote(int64_t cartId, int64_t productId) const;

    // The trimmed name, else "Savat" and the number (toasts).
    static QString _cartName(const Cart& cart);
    // The first line of the cart whose product has this id (0 for none), or null.
    static CartLine* _lineOf(Cart& cart, int64_t productId);
    // Six or more digits: a barcode typed or pasted, looked up instead of searched.
    static bool _codeLike(const QString& text);

    // --- changes
    // Applies the change, raises the change counter, tells the views.
    void setState(const std::function<void()>& change = {});
    // A change, then the whole store saved.
    void _commit();
    // The screen is built: the payment from the active cart, today's figures,
    // the listeners and the first reload.
    void start();
    // The layout shows the grid of every product: it wants the list loaded.
    void setGridShown(bool on) { gridShown_ = on; }
    // The screen became visible: a reload held back while it was hidden goes now.
    void screenShown();

    // --- scanning and the attachment
    void _maybeAutoScan();
    QCoro::Task<void> _openScanner();
    QCoro::Task<void> _handleCode(QString code);
    QCoro::Task<void> _codeNotFound(QString code);
    // Ties a waiting code to the product first, then adds the quantity to the active cart.
    QCoro::Task<void> _addToCart(Product product, double qty = 1);
    void dropAttachCode();

    // --- search
    // The typed text: a code after a pause, a search after a longer one, nothing under 2 characters.
    void _search(const QString& text);
    QCoro::Task<void> _sendSearch(QString query);
    // Enter in the search field: a code-like text is looked up at once.
    void codeEntered(const QString& text);
    // The text, the found goods, the flags and the waiting code go.
    void _clearSearch();
    // The text typed empties (its field follows through queryCleared); no search goes out for it.
    void clearQuery();
    void openSearch();
    // The field lost or took the focus: an empty one closes the section.
    void searchFocusChanged(bool focused);

    // --- carts
    // The active cart becomes the cart with this id.
    void _switchCart(int64_t id);
    // Another cart becomes active; the active one opens its rename sheet.
    void _selectCart(int64_t id);
    void _addCart();
    QCoro::Task<void> _renameCart();
    // Asks first for a cart with lines; cart 1 when none is left.
    QCoro::Task<void> _removeCart(int64_t id);
    // Renames the cart with this id (the rename sheet as the cashier types).
    void renameCart(int64_t id, const QString& name);
    // The active cart's lines and discount go; its payment and customer stay.
    void clearActiveLines();
    // One step of 0.5 (measured units) or 1 up or down; up is refused beyond the stock, 0 removes the line.
    void _changeQty(int64_t productId, int direction);
    // A typed quantity, capped at the stock; 0 keeps the line.
    void _setQty(int64_t productId, double qty);

    // --- the grid and the products
    void _setPcCategory(std::optional<QString> category);
    // Every product for the grid and for the carts' lines: at the start of a
    // desk layout or of a screen with lines, and again after each change of the
    // shop's data (a sale, an intake, a stocktake, a saved card); a request
    // asked for while one runs is sent after it.
    QCoro::Task<void> _loadPcAll();
    // The reload above, after this frame, when the grid or a cart needs it.
    void _queueProductReload();
    // Newer copies of products from any answer: the grid, the found goods and
    // every cart's lines take them; a line whose price changed keeps a notice.
    void _takeProducts(const QList<Product>& fresh);

    // --- loads and the recorded sale
    QCoro::Task<void> _loadToday();
    QCoro::Task<void> _loadMyKpi();
    // Reads the sale back, prints or sends it as the switches ask, shows the
    // after-sale sheet; collected: the sum taken, against which the sheet reads the sale's total.
    QCoro::Task<void> _afterSale(int64_t id, std::optional<int64_t> collected = std::nullopt);
    // A sale was recorded for this cart: its key goes, the cart leaves the store.
    void soldCart(int64_t cartId);
    void _saveUids();
    // The key map, for the checkout that reuses and drops its keys.
    Json& saleUidsRef() { return saleUids_; }

    // The state's own copy of the store, changed without a save (tests, the pay state).
    CartState& editCarts_() { return carts_; }
    // Test hooks that set what the later parts of the screen set.
    void setResults_(QList<Product> results) { setState([&] { results_ = std::move(results); }); }
    void setAttachCode_(std::optional<QString> code) { setState([&] { attachCode_ = std::move(code); }); }
    void setSearchOpen_(bool on) { setState([&] { searchOpen_ = on; }); }
    void setSearchOffline_(bool on) { setState([&] { searchOffline_ = on; }); }
    void setPcAll_(std::optional<QList<Product>> all) { setState([&] { pcAll_ = std::move(all); }); }

signals:
    void changed();
    // The state emptied the search text: the field shows it empty (without searching).
    void queryCleared();

private:
    void _onData();
    void _onShell();
    void _onStoreSaved();

    QPointer<QWidget> screen_;
    PayState* pay_ = nullptr;
    CartState carts_;
    QString query_;
    QList<Product> results_;
    bool searchOffline_ = false;
    QString noMatch_;
    // Raised by every search sent, add and reset: an older answer is dropped.
    int searchSeq_ = 0;
    bool searchOpen_ = false;
    std::optional<QString> attachCode_;
    int revision_ = 0;
    Json saleUids_ = Json::object();
    std::optional<QList<Product>> pcAll_;
    bool pcAllLoading_ = false;
    std::optional<QString> pcCategory_;
    bool gridShown_ = false;
    bool pcLoadQueued_ = false;
    // A reload asked for while one was on the way.
    bool pcLoadAgain_ = false;
    // A reload was due while the screen was hidden.
    bool reloadWhenShown_ = false;
    // The price each changed line showed before.
    carts::PriceNotes priceNotes_;
    double todaySales_ = 0;
    double dailyGoal_ = 0;
    std::optional<MyKpi> myKpi_;
    int kpiSeq_ = 0;
    QStringList handled_;
    bool autoScanQueued_ = false;
    // Set while the state saves the store itself.
    bool ownSave_ = false;
    QTimer* codeTimer_ = nullptr;
    QTimer* searchTimer_ = nullptr;
    QString timedText_;
};

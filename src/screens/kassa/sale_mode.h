#pragma once
// The sale screen of the kassa tab: the cashier scans or searches goods into
// one of the parked carts and goes on to payment. One state object shared by
// every layout: the whole cart store, read at creation and saved whole after
// every change; a save made elsewhere (a sale answered after its screen had
// gone, a cleared store) is read back, so a sold cart never returns.

#include "core/carts/carts.h"
#include "core/json.h"
#include "core/models/goods.h"
#include "core/models/reports.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class CartChip;
class DsCard;
class CartLineTile;
class ResultTile;
class SaleWide;
class QLineEdit;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class RouteScanListener;
namespace decor { class OneShot; }
class TotalButton;
class PayPanel;

namespace sale_mode {
// A scan request of the shell is pending: its counter is above the last handled one.
bool kassaScanPending();
// Takes every pending request: stores the shell's counter as handled and returns it.
int markKassaScanHandled();
// The last handled number back to 0 (tests).
void resetScanHandled();
} // namespace sale_mode

class SaleMode : public QWidget {
    Q_OBJECT
public:
    // From this width of its own the screen takes the wide arrangement.
    static constexpr int kWideWidth = 900;
    static constexpr int kMaxListWidth = 860;

    // top: a view shown above the screen's own content (the kassa tab's mode control).
    explicit SaleMode(QWidget* top = nullptr, QWidget* parent = nullptr);
    ~SaleMode() override;

    // --- state (read by the kassa tab's tests and by the later parts of the screen)
    const CartState& carts() const { return carts_; }
    const Cart* active() const { return carts_.active(); }
    int revision() const { return revision_; }
    bool wideLayout() const { return wide_; }
    QString searchText() const;
    const QList<Product>& results() const { return results_; }
    const std::optional<QString>& attachCode() const { return attachCode_; }
    bool searchOpen() const { return searchOpen_; }
    bool searchOffline() const { return searchOffline_; }
    QString noMatch() const { return noMatch_; }
    double todaySales() const { return todaySales_; }
    double dailyGoal() const { return dailyGoal_; }
    const std::optional<MyKpi>& myKpi() const { return myKpi_; }
    const Json& saleUids() const { return saleUids_; }
    // How the active cart is paid (the pay page and its state).
    PayPanel* pay() const { return pay_; }
    QString payment() const;
    QLineEdit* searchField() const { return searchField_; }
    TotalButton* totalButton() const { return total_; }
    RouteScanListener* scanListener() const { return listener_; }
    // Codes handed to the look-up so far.
    const QStringList& handledCodes() const { return handled_; }

    // The search section shows while any of these holds.
    static bool showSearchRow(bool open, bool cartEmpty, const QString& text, bool codeWaiting, bool focus);
    bool _showSearchRow() const;

    // --- the state's operations
    // Applies the change, rebuilds, raises the change counter.
    void setState(const std::function<void()>& change = {});
    // Rebuild, then the whole store saved.
    void _commit();
    void _maybeAutoScan();
    QCoro::Task<void> _openScanner();
    QCoro::Task<void> _handleCode(QString code);
    QCoro::Task<void> _codeNotFound(QString code);
    // Ties a waiting code to the product first, then adds the quantity to the active cart.
    QCoro::Task<void> _addToCart(Product product, double qty = 1);
    void _goSearch();
    void _search(const QString& text);
    QCoro::Task<void> _sendSearch(QString query);
    // Six or more digits: a barcode typed or pasted, looked up instead of searched.
    static bool _codeLike(const QString& text);
    void _clearSearch();
    // The active cart becomes the cart with this id.
    void _switchCart(int64_t id);

    // --- carts: chips, new, rename, remove
    // The trimmed name, else "Savat" and the number (toasts).
    static QString _cartName(const Cart& cart);
    // The row of chips, one per cart, and the new-cart chip while fewer than 8 are open.
    QWidget* _cartChips();
    CartChip* _cartChip(const Cart& cart);
    // Another cart becomes active; the active one opens its rename sheet.
    void _selectCart(int64_t id);
    void _addCart();
    QCoro::Task<void> _renameCart();
    // Asks first for a cart with lines; cart 1 when none is left.
    QCoro::Task<void> _removeCart(int64_t id);

    // --- the wide layout
    const std::optional<QList<Product>>& pcAll() const { return pcAll_; }
    bool pcAllLoading() const { return pcAllLoading_; }
    const std::optional<QString>& pcCategory() const { return pcCategory_; }
    void _setPcCategory(std::optional<QString> category);
    QList<Product> _pcBase() const;
    QList<Product> _shownResults() const;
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
    // "Narx o'zgardi (avval 4 000)" for a line whose price changed since it was
    // added or last seen; empty for the others.
    QString _priceNote(int64_t cartId, int64_t productId) const;
    // Brings the payment panel into view; never sells.
    void _goCheckout();
    SaleWide* wideView() const { return wideView_; }
    // The views of the wide layout for this width.
    void _pcLayout(int width);
    // The note of a search that found nothing offline (both layouts).
    DsCard* _offlineNote();
    // The empty-cart card (also the wide grid's empty view).
    QWidget* _emptyCart();

    // --- after a recorded sale
    // Reads the sale back, prints or sends it as the switches ask, shows the
    // after-sale sheet; collected: the sum taken, against which the sheet reads the sale's total.
    QCoro::Task<void> _afterSale(int64_t id, std::optional<int64_t> collected = std::nullopt);
    void _saveUids();

    // --- cart lines
    // The first line of the cart whose product has this id (0 for none), or null.
    static CartLine* _lineOf(Cart& cart, int64_t productId);
    // The shop type's detail of a product: fineness, weight and stone for gold, the size where sizes count.
    static QString _itemLine(const Product& product);
    // One step of 0.5 (measured units) or 1 up or down; up is refused beyond the stock, 0 removes the line.
    void _changeQty(int64_t productId, int direction);
    // A typed quantity, capped at the stock; 0 keeps the line.
    void _setQty(int64_t productId, double qty);
    // The tile shown now for a product of the active cart (tests), or null.
    CartLineTile* lineTile(int64_t productId) const;

    // The screen's own copy of the store, changed without a save (tests).
    CartState& editCarts_() { return carts_; }
    // Test hooks that set what the later parts of the screen set.
    void setResults_(QList<Product> results) { setState([&] { results_ = std::move(results); }); }
    void setAttachCode_(std::optional<QString> code) { setState([&] { attachCode_ = std::move(code); }); }
    void setSearchOpen_(bool on) { setState([&] { searchOpen_ = on; }); }
    void setSearchOffline_(bool on) { setState([&] { searchOffline_ = on; }); }
    void setPcAll_(std::optional<QList<Product>> all) { setState([&] { pcAll_ = std::move(all); }); }

signals:
    void revisionChanged(int revision);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void initState();
    void rebuild();
    void buildFrame();
    void rebuildTop();
    void rebuildSearch();
    void rebuildLines();
    void rebuildEmpty();
    QWidget* _noMatchCard(const QString& query);
    void rebuildBottom();
    // The search row and the top view go to the layout shown.
    void placeShared(bool wide);
    void _onData();
    void _onShell();
    void _onSearchFocus();
    void _onStoreSaved();
    QCoro::Task<void> _loadToday();
    QCoro::Task<void> _loadMyKpi();
    // Empties the field without running the typing handler.
    void clearField();
    ResultTile* _resultTile(const Product& product);
    CartLineTile* _cartLineTile(const QString& key, const CartLine& line);

    QPointer<QWidget> top_;
    CartState carts_;
    QList<Product> results_;
    bool searchOffline_ = false;
    QString noMatch_;       // the typed text the last answered search found nothing for
    QString emptyNoMatch_;  // what the empty slot shows it for (empty: the empty cart)
    int searchSeq_ = 0;
    bool searchOpen_ = false;
    std::optional<QString> attachCode_;
    int revision_ = 0;
    Json saleUids_ = Json::object();
    friend class PayPanel;
    friend class SaleWide;
    std::optional<QList<Product>> pcAll_;
    bool pcAllLoading_ = false;
    std::optional<QString> pcCategory_;
    SaleWide* wideView_ = nullptr;
    QWidget* narrowBody_ = nullptr;
    bool pcLoadQueued_ = false;
    // A reload asked for while one was on the way.
    bool pcLoadAgain_ = false;
    // A reload was due while the screen was hidden.
    bool reloadWhenShown_ = false;
    // The price each changed line showed before.
    carts::PriceNotes priceNotes_;
    decor::OneShot* payScroll_ = nullptr;
    PayPanel* pay_ = nullptr;
    double todaySales_ = 0;
    double dailyGoal_ = 0;
    std::optional<MyKpi> myKpi_;
    int kpiSeq_ = 0;
    QStringList handled_;
    bool wide_ = false;
    bool building_ = false;
    bool autoScanQueued_ = false;
    // Set while a focus change waits for the release of the press that caused it.
    QObject* focusAfterRelease_ = nullptr;
    // Set while the screen saves the store itself.
    bool ownSave_ = false;

    RouteScanListener* listener_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* goalSlot_ = nullptr;
    QWidget* topSlot_ = nullptr;
    QWidget* planSlot_ = nullptr;
    QWidget* chipsSlot_ = nullptr;
    QWidget* searchSection_ = nullptr;
    QWidget* searchRow_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    QWidget* bannerSlot_ = nullptr;
    QWidget* offlineSlot_ = nullptr;
    class GlowPulse* scanPing_ = nullptr;
    QTimer* codeTimer_ = nullptr;
    QTimer* searchTimer_ = nullptr;
    QString timedText_;
    QWidget* resultsSlot_ = nullptr;
    QWidget* linesGap_ = nullptr;
    QWidget* linesSlot_ = nullptr;
    QWidget* linesCard_ = nullptr;
    QWidget* linesList_ = nullptr;
    // The line tiles by their quantity box's key: a rebuild keeps a tile (and the box being edited).
    QHash<QString, QPointer<CartLineTile>> lineTiles_;
    QWidget* emptyGap_ = nullptr;
    QWidget* emptySlot_ = nullptr;
    TotalButton* total_ = nullptr;
    decor::OneShot* scrollUp_ = nullptr;
    int scrollFrom_ = 0;
    // What each rebuilt part was last built from; a part is built anew only when it changes.
    QString goalSig_, planSig_, chipsSig_, resultsSig_;
    std::optional<QString> bannerCode_;
};

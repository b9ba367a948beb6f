#pragma once
// The sale screen of the kassa tab: the cashier scans or searches goods into
// one of the parked carts and goes on to payment. This is its narrow layout
// and the frame that switches to the wide one (SaleWide); what the screen
// knows and does is its SaleState, shared by both layouts.

#include "core/carts/carts.h"
#include "core/models/goods.h"
#include "core/models/reports.h"
#include "screens/kassa/sale_state.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class CartChip;
class DsCard;
class CartLineTile;
class ResultTile;
class SaleWide;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class RouteScanListener;
namespace decor { class OneShot; }
class TotalButton;
class PayState;

class SaleMode : public QWidget {
    Q_OBJECT
public:
    // From this width of its own the screen takes the wide arrangement.
    static constexpr int kWideWidth = 900;
    static constexpr int kMaxListWidth = 860;

    // top: a view shown above the screen's own content (the kassa tab's mode control).
    explicit SaleMode(QWidget* top = nullptr, QWidget* parent = nullptr);
    ~SaleMode() override;

    // What the screen knows and its operations.
    SaleState* state() const { return state_; }
    // --- read from the state (the kassa tab's tests read these)
    const CartState& carts() const { return state_->carts(); }
    const Cart* active() const { return state_->active(); }
    int revision() const { return state_->revision(); }
    QString searchText() const { return state_->query(); }
    const QList<Product>& results() const { return state_->results(); }
    const std::optional<QString>& attachCode() const { return state_->attachCode(); }
    bool searchOpen() const { return state_->searchOpen(); }
    bool searchOffline() const { return state_->searchOffline(); }
    QString noMatch() const { return state_->noMatch(); }
    double todaySales() const { return state_->todaySales(); }
    double dailyGoal() const { return state_->dailyGoal(); }
    const std::optional<MyKpi>& myKpi() const { return state_->myKpi(); }
    const Json& saleUids() const { return state_->saleUids(); }
    const QStringList& handledCodes() const { return state_->handledCodes(); }
    const std::optional<QList<Product>>& pcAll() const { return state_->pcAll(); }
    bool pcAllLoading() const { return state_->pcAllLoading(); }
    const std::optional<QString>& pcCategory() const { return state_->pcCategory(); }
    // How the active cart is paid (the pay page and its state).
    PayState* pay() const { return state_->pay(); }
    QString payment() const;

    // --- the views
    bool wideLayout() const { return wide_; }
    QLineEdit* searchField() const { return searchField_; }
    TotalButton* totalButton() const { return total_; }
    RouteScanListener* scanListener() const { return listener_; }
    SaleWide* wideView() const { return wideView_; }
    // The tile shown now for a product of the active cart (tests), or null.
    CartLineTile* lineTile(int64_t productId) const;

    // The search section shows while any of these holds.
    static bool showSearchRow(bool open, bool cartEmpty, const QString& text, bool codeWaiting, bool focus);
    bool _showSearchRow() const;
    // The shop type's detail of a product: fineness, weight and stone for gold, the size where sizes count.
    static QString _itemLine(const Product& product);
    // Scrolls up and puts the focus in the search field, opening its section.
    void _goSearch();
    // Brings the payment panel into view; never sells.
    void _goCheckout();

signals:
    // The state changed and this screen's views follow it.
    void revisionChanged(int revision);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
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
    // The views of the wide layout for this width.
    void _pcLayout(int width);
    void _onSearchFocus();
    // Empties the field without running the typing handler.
    void clearField();
    // The row of chips, one per cart, and the new-cart chip while fewer than 8 are open.
    QWidget* _cartChips();
    CartChip* _cartChip(const Cart& cart);
    ResultTile* _resultTile(const Product& product);
    CartLineTile* _cartLineTile(const QString& key, const CartLine& line);

    QPointer<QWidget> top_;
    SaleState* state_ = nullptr;
    SaleWide* wideView_ = nullptr;
    QWidget* narrowBody_ = nullptr;
    decor::OneShot* payScroll_ = nullptr;
    QString emptyNoMatch_;  // what the empty slot shows the no-match card for (empty: the empty cart)
    bool wide_ = false;
    bool building_ = false;
    // Set while a focus change waits for the release of the press that caused it.
    QObject* focusAfterRelease_ = nullptr;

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

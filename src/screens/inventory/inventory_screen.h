#pragma once
// The stock screen: every product of the shop with its stock and prices, the
// stock values, filters, search, category, size and fineness picks, the scan
// lookup, the export to a spreadsheet and the openers of the card, the
// transfers, the stocktake and the intake. One list: a head (cards, search,
// chips) and the painted product rows, which scroll together.

#include "core/models/goods.h"
#include "core/models/transfers.h"
#include "screens/inventory/inv_derive.h"
#include "screens/inventory/inv_desk.h"
#include "screens/inventory/inv_pick.h"
#include "screens/inventory/inventory_state.h"

#include <qcoro/qcorotask.h>

#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <exception>
#include <optional>

class SubPage;
class SearchField;
class InvEditPanel;
class InvTableView;
class InvPickView;
class InvPickModel;
class InvPickStepper;
struct InvMoreEntry;
class QVBoxLayout;
class InventoryScreen;

// The rows of the list: the shown products.
class InvListModel : public InvTableModel {
    Q_OBJECT
public:
    using InvTableModel::InvTableModel;
    void setRows(const QList<InvItem>* items, QList<int> shown) {
        // The same rows: nothing to lay out or paint again.
        if (items == items_ && shown == rows()) return;
        InvTableModel::setRows(items, std::move(shown));
    }
};

// Paints one product row inside the grouped card.
class InvRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit InvRowDelegate(InventoryScreen* screen, QObject* parent = nullptr)
        : QStyledItemDelegate(parent), screen_(screen) {}
    static constexpr int kRowHeight = 72;
    static constexpr int kSide = 16;  // the card's margin inside the list
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& index) const override;
    // The thumbnail's square in a row's rectangle.
    static QRectF thumbRect(const QRect& row);

private:
    InventoryScreen* screen_;
};

class InvListView : public PaintedListView {
    Q_OBJECT
public:
    explicit InvListView(InventoryScreen* screen, QWidget* parent = nullptr);
    // The first product row's rectangle in the view (the tour's spotlight); empty without rows.
    QRect firstRowRect() const;
    // A tap on a product row as the pointer would give it (the thumbnail or the row).
    void tapRow(int productIndex, bool onThumb = false);
    // As tall as its rows: the page around it scrolls.
    void fitRows();

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    InventoryScreen* screen_;
};

class InventoryScreen : public QWidget {
    Q_OBJECT
public:
    struct Opts {
        bool autoLoad = true;  // false: the gallery hands the state in
    };
    explicit InventoryScreen(const QString& key, std::optional<int> transferId = std::nullopt,
                             QWidget* parent = nullptr);
    InventoryScreen(const QString& key, std::optional<int> transferId, Opts opts, QWidget* parent = nullptr);
    ~InventoryScreen() override;

    // A rebuild of the shell with another transfer id.
    void setTransfer(std::optional<int> transferId);
    std::optional<int> openedTransfer() const { return openedTransfer_; }
    static bool deskWidth(int width) { return width >= 1000; }
    // The desk's table and edit panel never get less than this; a shorter window scrolls the page.
    static constexpr int kDeskRowMinH = 440;

    // The state's operations.
    QCoro::Task<void> load();
    QCoro::Task<void> loadSummary();
    QCoro::Task<void> scanFound(QString code);
    // A scanned code looked up; a product the service names but the list lacks
    // is looked for again after one reload of the list.
    using ScanHit = InventoryState::ScanHit;
    QCoro::Task<ScanHit> lookupScanned(QString code);
    QCoro::Task<void> openEdit(Product product);
    QCoro::Task<void> exportExcel();
    QCoro::Task<void> openTransfers(std::optional<int64_t> id = std::nullopt);
    QCoro::Task<void> openStocktake();
    void openIntake();
    void openScanner();
    std::optional<Product> byId(std::optional<int64_t> id) const;

    void setFilter(const QString& key);
    void setCategory(const QString& v);
    void setSize(const QString& v);
    void setProba(const QString& v);
    void setQuery(const QString& text);
    QString filterKey() const { return state_->picks().filter; }
    const InvPicks& picks() const { return state_->picks(); }
    // What the screen knows; both layouts read it.
    InventoryState* state() const { return state_; }

    // The state as the gallery and tests set and read it.
    void applyProducts(const QList<Product>& products);
    void applyError(std::exception_ptr e);
    void applySummary(std::optional<TransferSummary> s);
    bool loaded() const { return state_->loaded(); }
    bool exporting() const { return state_->exporting(); }
    std::exception_ptr error() const { return state_->error(); }
    const QList<Product>& products() const { return state_->products(); }
    const QList<InvItem>& items() const { return state_->items(); }
    const InvDerived& derived() const { return state_->derived(); }
    const InvShop& shop() const { return state_->shop(); }
    const std::optional<TransferSummary>& summary() const { return state_->summary(); }
    InvListView* list() const { return list_; }
    class QScrollArea* scroller() const { return content_; }
    // The search field of the layout in use.
    SearchField* searchField() const { return desk_ ? deskSearch_ : search_; }
    SubPage* page() const { return page_; }
    int64_t nowMs() const { return state_->nowMs(); }
    int rebuilds() const { return rebuilds_; }

    // The desk layout: the table's selection and the quick-edit panel.
    bool desk() const { return desk_; }
    std::optional<Product> selectedProduct() const;
    void selectRow(int64_t id);
    void closePanel();
    bool panelClosed() const { return panelClosed_; }
    InvEditPanel* panel() const { return panel_; }
    InvTableView* table() const { return table_; }
    QList<InvMoreEntry> moreEntries() const;
    // F5 and the refresh action: the summary and the list again.
    void refresh();

    // Transfer pick mode.
    bool pickMode() const { return pickMode_; }
    const inv_pick::PickMap& pickMap() const { return pickMap_; }
    void startSelect();
    void exitSelect();
    void togglePick(const Product& p);
    void addPick(const Product& p, double amount);
    void minusPick(const Product& p);
    void typePick(const Product& p, const QString& typed);
    void blurPick(const Product& p);
    QCoro::Task<void> scanPick(QString code);
    QList<PickLine> pickLines() const;
    void commitPicks(inv_pick::PickMap next, std::optional<int64_t> typedId = std::nullopt);
    QCoro::Task<void> openSend();
    InvPickView* pickList() const { return pickView_; }
    // The stepper of a picked product while it is shown.
    InvPickStepper* pickField(int64_t id) const;
    // A back navigation: true when it only left pick mode.
    bool handleBack();

signals:
    void rebuilt();

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void placePickSteppers();
    void rebuildDesk();
    void refreshDeskTable();
    void syncDeskCounts();
    void clearPhoneHead();
    QWidget* deskTiles();
    QWidget* wideToolbar();
    QWidget* pickBanner();
    void syncPanel();
    // While the search is typed the panel follows the first row after the frame
    // that shows the rows: a fast run of keys builds it once.
    void syncPanelSoon();
    void syncPickRows();
    void placeTrailing();
    void showPickToast(inv_pick::Outcome o, const Product& p);
    void applyPickStep(const inv_pick::Step& s, std::optional<int64_t> typedId = std::nullopt);
    QWidget* discountButton();
    static void clearBox(QVBoxLayout* lay, QList<QWidget*>& kept);
    void rebuild();
    void showBody();
    void rebuildHead();
    // What each rebuilt part of the head is made from: a part is built anew only when it changes.
    QString headTopSig() const;
    QString headBottomSig() const;
    void syncHeadCounts();
    QString deskTopSig() const;
    QWidget* buildTail();
    QWidget* valuesCard();
    QWidget* noPriceStrip(int n);
    QWidget* noCodeBanner(int n);
    QWidget* filterChips();
    QWidget* actionChips();
    QWidget* pickerRow(const QString& name, const QString& allKey, int allCount, const QList<InvPick>& picks,
                       const QString& picked, const QString& noneKey, std::function<void(const QString&)> set);
    QWidget* probaWeights();
    void startDetached(QCoro::Task<void>&& t);

    QString key_;
    std::optional<int> transferId_, openedTransfer_;
    bool autoLoad_ = true;
    bool started_ = false;

    InventoryState* state_ = nullptr;
    std::optional<QString> deskSubtitle_;
    QString headTopSig_, headBottomSig_, deskTopSig_;
    bool typing_ = false, panelQueued_ = false;
    int rebuilds_ = 0;

    SubPage* page_ = nullptr;
    QWidget* bodyHost_ = nullptr;
    QVBoxLayout* bodyLay_ = nullptr;
    QWidget* shownBody_ = nullptr;
    class QScrollArea* content_ = nullptr;
    QWidget* tailHost_ = nullptr;
    QVBoxLayout* tailLay_ = nullptr;
    QWidget* tail_ = nullptr;
    InvListView* list_ = nullptr;
    InvListModel* model_ = nullptr;
    QWidget* head_ = nullptr;
    QVBoxLayout* headLay_ = nullptr;
    QVBoxLayout* phoneCol_ = nullptr;
    QWidget* headDynamicTop_ = nullptr;
    QWidget* headDynamicBottom_ = nullptr;
    SearchField* search_ = nullptr;
    QWidget* scanAction_ = nullptr;
    class QShortcut* backKey_ = nullptr;
    QWidget* intakeAction_ = nullptr;

    // desk
    bool desk_ = false;
    std::optional<int64_t> selectedId_;
    bool panelClosed_ = false;
    QWidget* deskHost_ = nullptr;
    QVBoxLayout* deskTopLay_ = nullptr;
    QList<QWidget*> deskTopKept_;
    QWidget* deskTableRow_ = nullptr;
    QWidget* tableCard_ = nullptr;
    class InvTableHead* tableHead_ = nullptr;
    InvTableView* table_ = nullptr;
    InvTableModel* tableModel_ = nullptr;
    QPointer<QWidget> tableTrailing_;
    InvEditPanel* panel_ = nullptr;
    class QScrollArea* deskScroll_ = nullptr;
    QVBoxLayout* deskScrollLay_ = nullptr;
    QList<QWidget*> deskScrollKept_;
    SearchField* deskSearch_ = nullptr;
    InvToolbar* toolbar_ = nullptr;

    // picking
    bool pickMode_ = false;
    inv_pick::PickMap pickMap_;
    QHash<int64_t, QPointer<InvPickStepper>> pickFields_;
    InvPickView* pickView_ = nullptr;
    InvPickModel* pickModel_ = nullptr;
    QList<int> pickShown_;
    const QList<InvItem>* pickItems_ = nullptr;
    QWidget* pickBar_ = nullptr;
    class QLabel* pickBarText_ = nullptr;
    class DsButton* pickContinue_ = nullptr;
    QList<int> tableShown_;
    bool tableTrailingOn_ = false;
    quint64 tableGen_ = 0, pickGen_ = 0;
};

// The per-fineness weights of a gold shop: count, grams and cost per "proba".
class ProbaWeights : public QWidget {
    Q_OBJECT
public:
    struct Group {
        QString key;
        int count = 0;
        double grams = 0, cost = 0;
    };
    ProbaWeights(const QList<Product>& products, bool costHidden, QWidget* parent = nullptr);
    static QList<Group> groups(const QList<Product>& products);
};

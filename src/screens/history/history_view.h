#pragma once
// The sales history of the kassa's history mode: the last 50 sales found by
// typing, by a scanner or through the code dialog, narrowed to a seller, and
// this month's returns. At least 1000 wide and 480 high it is the desk layout
// (today's tiles, the tool row, the table and the selected sale's receipt);
// otherwise one scrolling column of day groups (the table's card form from
// 1000 wide). The whole view listens to the keyboard-wedge scanner.

#include "screens/history/history_state.h"
#include "screens/history/sale_receipt_preview.h"

#include <QPointer>
#include <QWidget>

class DsButton;
class HistoryListView;
class HardwareScanListener;
class QLineEdit;
class QMenu;
class QScrollArea;
class QVBoxLayout;

class SearchField;
namespace anim { class Loop; }

class HistoryView : public QWidget {
    Q_OBJECT
public:
    struct Opts {
        bool autoLoad = true;  // false: the gallery hands the state in
    };
    HistoryView(bool autoScan, QWidget* deskTabs = nullptr, QWidget* parent = nullptr);
    HistoryView(bool autoScan, QWidget* deskTabs, Opts opts, QWidget* parent = nullptr);
    ~HistoryView() override;

    static bool deskLayout(const QSize& size) { return size.width() >= 1000 && size.height() >= 480; }

    HistoryState* state() const { return state_; }
    // The search field of the layout in use.
    QLineEdit* search() const;
    bool deskShown() const { return desk_; }
    HardwareScanListener* listener() const { return listener_; }
    // The day groups, the card form or the desk table (null while none shows).
    HistoryListView* list() const { return list_; }
    SaleReceiptPreview* preview() const { return preview_; }
    QMenu* sellerMenu() const;
    int rebuilds() const { return rebuilds_; }
    // A later build asked for the scan focus (the kassa reopened for a scan).
    void setAutoScan(bool on);

    QCoro::Task<void> _scan() { return state_->scan(this); }
    void _openSale(int64_t id);
    void _openSellerMenu();

signals:
    void rebuilt();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void rebuild();
    void showSelection();
    void autoScanSoon();
    void makeSearch(bool desk);
    QWidget* buildList();
    QWidget* buildDesk();
    QWidget* searchRow();
    QWidget* viewSwitch();
    QWidget* sellerChips();
    QWidget* emptyCard();
    QWidget* groupsList();
    QWidget* tableCard(bool desk, const QList<SaleRow>& rows);
    QWidget* deskTiles();
    QWidget* deskTools();
    QWidget* returnsView();
    QWidget* scanButton(bool ring);
    void placePreview(class QHBoxLayout* row);

    HistoryState* state_;
    bool autoScan_;
    bool autoLoad_;
    QPointer<QWidget> deskTabs_;
    bool desk_ = false;
    int rebuilds_ = 0;
    HardwareScanListener* listener_ = nullptr;
    QWidget* host_ = nullptr;
    QVBoxLayout* lay_ = nullptr;
    QWidget* body_ = nullptr;
    SearchField* search_ = nullptr;
    bool searchDesk_ = false;
    HistoryListView* list_ = nullptr;
    QPointer<SaleReceiptPreview> preview_;
    std::optional<bool> previewSeller_;
    QScrollArea* scroll_ = nullptr;
    QPointer<QMenu> menu_;
    anim::Loop* nudge_ = nullptr;
};

#pragma once
// The stocktake page: counts the shop's stock against the books in the one
// open stocktake the server holds. Each mark goes to the server as it is
// made; the finish applies them and shows what changed; the restart drops
// them with a one-time code.

#include "core/models/goods.h"
#include "screens/inventory/stocktake_rules.h"
#include "screens/inventory/stocktake_state.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <optional>

class SubPage;
class SearchField;
class DsButton;
class DsIconButton;
class QVBoxLayout;
class QScrollArea;
class StocktakeRowsView;
class StocktakeProgress;
class StocktakePillTabs;

namespace stocktake_result {
// The figure of a result tile: one signed figure per unit ("+4 dona · +0.75 kg"); no rows give "0".
// Rows are the rows of one side (all short or all over).
QString diffByUnit(const QList<JsonView>& rows, const QList<Product>& products, const QString& sign);
} // namespace stocktake_result

class StocktakePage : public QWidget {
    Q_OBJECT
public:
    StocktakePage(const QList<Product>& products, int pendingTransfers, QWidget* parent = nullptr);
    // autoLoad false: the gallery hands the session in.
    StocktakePage(const QList<Product>& products, int pendingTransfers, bool autoLoad, QWidget* parent = nullptr);
    ~StocktakePage() override;
    static bool deskWidth(int width) { return width >= 1000; }

    // What the page shows and does; the rows read and call it too.
    StocktakeState* state() const { return state_; }
    int productCount() const { return state_->productCount(); }
    int pending() const { return state_->pending(); }
    bool desk() const { return desk_; }

    QCoro::Task<void> openScanner();
    // Asks for the one-time code in a sheet; a done restart drops the marks.
    QCoro::Task<void> restart();

    // The views in use.
    SubPage* subPage() const { return page_; }
    StocktakeRowsView* rows() const { return rows_; }
    DsButton* finishButton() const { return finish_; }
    DsButton* scannerButton() const { return scanner_; }
    DsIconButton* restartButton() const { return restartBtn_; }
    SearchField* searchField() const { return searchField_; }
    QScrollArea* scroller() const { return scroll_; }
    int rebuilds() const { return rebuilds_; }

    // Tests run the detached work through this; the page logs failures.
    static void startDetached(QCoro::Task<void>&& t);

signals:
    void rebuilt();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void rebuild();
    void buildCounting();
    void syncCounting();
    QWidget* resultView();
    void setTitleAfterFrame();
    void showPage(SubPage* page, QWidget* top);

    StocktakeState* state_;
    bool desk_ = false;
    bool built_ = false;
    bool titleSet_ = false;
    int rebuilds_ = 0;
    bool shownResult_ = false;

    QVBoxLayout* lay_ = nullptr;
    SubPage* page_ = nullptr;
    QWidget* top_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* headHost_ = nullptr;
    QVBoxLayout* headLay_ = nullptr;
    QWidget* emptyHost_ = nullptr;
    QVBoxLayout* emptyLay_ = nullptr;
    StocktakeRowsView* rows_ = nullptr;
    SearchField* searchField_ = nullptr;
    DsButton* finish_ = nullptr;
    DsButton* scanner_ = nullptr;
    DsIconButton* restartBtn_ = nullptr;
    StocktakeProgress* progress_ = nullptr;
    QString emptyKey_;
};

#pragma once
// The stocktake page: counts the shop's stock against the books in the one
// open stocktake the server holds. Each mark goes to the server as it is
// made; the finish applies them and shows what changed; the restart drops
// them with a one-time code.

#include "core/models/goods.h"
#include "screens/inventory/stocktake_rules.h"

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

    int productCount() const { return int(products_.size()); }
    int pending() const { return pending_; }
    const QList<Product>& products() const { return products_; }

    // The state.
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
    bool desk() const { return desk_; }
    const std::optional<QList<JsonView>>& result() const { return result_; }
    QString resultFilter() const { return resultFilter_; }
    // The text typed into a product's count field (kept for the page's life).
    QString countText(int64_t id) const { return countTexts_.value(id); }
    void setCountText(int64_t id, const QString& text) { countTexts_.insert(id, text); }
    // Marks and unmarks still on their way.
    int inFlight() const { return inFlight_; }

    // The derived values.
    int64_t jami() const { return stocktake::jami(total_, int(products_.size())); }
    QList<int> leftList() const;
    QList<int> doneList() const;
    QList<int> shownList() const;

    // The operations.
    QCoro::Task<void> loadSession();
    QCoro::Task<bool> mark(Product product, std::optional<double> actual = std::nullopt);
    QCoro::Task<void> unmark(int64_t productId);
    QCoro::Task<void> onScan(QString code);
    QCoro::Task<void> openScanner();
    QCoro::Task<void> apply();
    QCoro::Task<void> restart();
    // The confirm button of a row not yet counted.
    void confirmRow(int64_t productId);
    void setTab(const QString& tab);
    void setSearch(const QString& text);
    void setResultFilter(const QString& filter);
    // The session as the gallery hands it in (no request).
    void applySession(const stocktake::Session& s);
    void applyResult(const stocktake::CountResult& r);

    // The views in use.
    SubPage* subPage() const { return page_; }
    StocktakeRowsView* rows() const { return rows_; }
    DsButton* finishButton() const { return finish_; }
    DsButton* scannerButton() const { return scanner_; }
    DsIconButton* restartButton() const { return restartBtn_; }
    SearchField* searchField() const { return searchField_; }
    QScrollArea* scroller() const { return scroll_; }
    int rebuilds() const { return rebuilds_; }
    const Product* productById(int64_t id) const;

    // Tests run the detached work through this; the page logs failures.
    static void startDetached(QCoro::Task<void>&& t);

signals:
    void rebuilt();
    // The last mark or unmark on its way has ended.
    void settled();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    friend class StocktakeRowsView;
    void rebuild();
    void buildCounting();
    void syncCounting();
    QWidget* resultView();
    void setTitleAfterFrame();
    void showPage(SubPage* page, QWidget* top);
    void endRequest();

    QList<Product> products_;
    QHash<int64_t, int> index_;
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

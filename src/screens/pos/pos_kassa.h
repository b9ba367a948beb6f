#pragma once
// The desk's kassa tab: the product catalog (category tabs, the voice and
// scan buttons, a grid of painted tiles) beside the cart panel (cart tabs,
// the active cart's lines with their steppers, the totals, the bargain and
// the pay button). Everything shown comes from the desk's controller and
// every change goes back through it; the views rebuild from it on each of its
// notices and keep nothing of their own beyond what their motion needs (the
// quantity a badge showed last, a tab's look on its way to the new one).

#include "core/carts/carts.h"
#include "core/models/goods.h"
#include "screens/pos/pos_ui.h"
#include "ui/row_list.h"

#include <qcoro/qcorotask.h>

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QStyledItemDelegate>
#include <QWidget>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

class ErrorView;
class PosController;
class PosLabel;
class PosPrimary;
class PosSpinner;
class PosTap;
class QHBoxLayout;
class QStackedLayout;
class QVBoxLayout;
namespace decor {
class OneShot;
}

namespace pos_kassa {

// The unit the product is sold in, "dona" when it has none.
QString unitOf(const Product& p);
// "12 dona" while there is stock, else "qolmadi" / "нет".
QString posStockText(const Product& p);
// The stock's colour: none left bad, five or less a warning, else muted.
QColor posStockColor(const Product& p, const AppTokens& t);
// Which of the six art shapes (bottle, loaf, carton, sack, can, fruit) a product gets.
int posShapeIndex(const Product& p);
const pos_ui::ArtShape& posShape(const Product& p);
// The hash behind the shapes of products no keyword names: x 31 plus each
// UTF-16 code unit, kept to 31 bits.
uint32_t posShapeHash(const QString& text);
// The line's price times its quantity, to the whole so'm, halves away from zero
// (before the cart's discount).
int64_t jsRoundLine(const CartLine& line);

// One category tab: the key picked (empty: all), its label and how many products it holds.
struct CategoryTab {
    QString key;
    QString label;
    int count = 0;
    bool operator==(const CategoryTab&) const = default;
};
// "Hammasi" with every product, then the controller's categories, largest first.
QList<CategoryTab> categoryTabs(const PosController& c);

inline constexpr int kPanelWidth = 468;
inline constexpr int kColumns = 4;
inline constexpr int kGap = 12;
inline constexpr int kTileHeight = 196;

} // namespace pos_kassa

// A look that moves from one state to the next: 0 is off, 1 on; a view on
// screen eases over the duration, anything else (or reduced motion) jumps.
class PosLookTween : public QObject {
    Q_OBJECT
public:
    PosLookTween(QWidget* host, int durationMs, double initial);
    void to(double target);
    double value() const { return value_; }
    double target() const { return to_; }
    bool running() const;

private:
    QWidget* host_;
    decor::OneShot* run_;
    double from_ = 0, to_ = 0, value_ = 0;
};

// ---- the catalog -------------------------------------------------------------------------

// The visible products as rows of the grid.
class PosTileModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { ProductIdRole = Qt::UserRole + 1, ObjectNameRole };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // The same products in the same order only repaint (the grid keeps its place).
    void setProducts(const QList<Product>& products);
    const Product* at(int row) const;
    int rowOf(int64_t productId) const;

private:
    QList<Product> rows_;
};

// The grid: four columns 12 apart, tiles 196 high; a tap on a tile (not the gap) adds one.
class PosTileGrid : public PaintedListView {
    Q_OBJECT
public:
    explicit PosTileGrid(PosController* controller, QWidget* parent = nullptr);
    PosTileModel* tiles() const { return model_; }
    // The cell each item takes (a tile and the gap to its right and below it).
    QSize cellSize() const;
    // The tile of a row in viewport coordinates.
    QRect tileRect(int row) const;
    QRect tileRect(const QModelIndex& index) const { return tileRect(index.row()); }
    // Reads the controller anew: rows, badges and outlines, with their motion.
    void refresh();

    // What a tile shows of the cart: the quantity on its badge, its pop and its outline.
    struct Motion {
        double qty = 0;
        double pop = 1;      // the badge's scale
        double outline = 0;  // 0 transparent, 1 the accent
    };
    Motion motionOf(int64_t productId) const;
    bool moving(int64_t productId) const;
    int pressedRow() const { return pressed_; }

signals:
    void tileTapped(const Product& product);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    struct Run {
        double qty = 0;
        PosLookTween* outline = nullptr;
        decor::OneShot* pop = nullptr;
        double popAt = 1;
    };
    Run& runOf(int64_t productId);
    QPointer<PosController> controller_;
    PosTileModel* model_;
    QHash<int64_t, Run> runs_;
    int pressed_ = -1;
};

// Paints one tile: the picture area in the product's tone with its photo or
// art, the badge while it is in the cart, the name, the price and the stock.
class PosProductTile : public QStyledItemDelegate {
public:
    PosProductTile(PosTileGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& index) const override;
    // The two colours of a product's tone (by its id modulo 4; none counts as 0).
    static ToneColors tone(const Product& p, const AppTokens& t);

private:
    PosTileGrid* grid_;
};

// A row that scrolls sideways under faded edges (the category tabs).
class PosTabStrip : public QScrollArea {
    Q_OBJECT
public:
    explicit PosTabStrip(QWidget* parent = nullptr);
    static constexpr int kFadeLeft = 14;
    static constexpr int kFadeRight = 30;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void updateFade();
};

class PosCatalog : public QWidget {
    Q_OBJECT
public:
    // The body shown: the spinner, the load's error, or the grid.
    enum class Body { spinner, error, grid };

    PosCatalog(PosController* controller, std::function<void()> onScan, QWidget* parent = nullptr);
    void refresh();
    Body body() const { return body_; }
    PosTileGrid* grid() const { return grid_; }
    ErrorView* errorView() const { return error_; }
    PosTabStrip* strip() const { return strip_; }
    // The tabs as shown, in order.
    const QList<pos_kassa::CategoryTab>& tabs() const { return tabs_; }
    PosTap* tab(const QString& key) const;
    // The voice cart, then each line it returns added in order, one after the other.
    QCoro::Task<void> voice();

private:
    void refreshTabs();
    void setBody(Body b);
    QPointer<PosController> controller_;
    std::function<void()> onScan_;
    PosTabStrip* strip_ = nullptr;
    QWidget* tabRow_ = nullptr;
    QHBoxLayout* tabLay_ = nullptr;
    QList<pos_kassa::CategoryTab> tabs_;
    QHash<QString, PosTap*> tabByKey_;
    QStackedLayout* stack_ = nullptr;
    QWidget* spinnerPage_ = nullptr;
    QWidget* errorPage_ = nullptr;
    ErrorView* error_ = nullptr;
    std::exception_ptr shownError_;
    PosTileGrid* grid_ = nullptr;
    Body body_ = Body::spinner;
};

// ---- the cart panel ----------------------------------------------------------------------

// The active cart's lines, the one added last on top.
class PosCartLineModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // True when a line came that was not there (the list then shows its top).
    bool setLines(int64_t cartId, const QList<CartLine>& lines);
    const CartLine* at(int row) const;
    int rowOf(int64_t productId) const;

private:
    int64_t cartId_ = 0;
    QList<CartLine> rows_;
};

class PosCartLines : public PaintedListView {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 76;
    static constexpr int kRowGap = 6;
    static constexpr int kStepButton = 56;
    static constexpr int kSumBox = 92;
    static constexpr int kQtyMin = 40;

    explicit PosCartLines(PosController* controller, QWidget* parent = nullptr);
    PosCartLineModel* lines() const { return model_; }
    void refresh();

    // The parts of a row, in viewport coordinates.
    struct Parts {
        QRectF card, name, sub, ground, minus, qty, plus, sum;
    };
    Parts partsOf(int row) const;
    // The quantity's box: one width for every line, so that the steppers line up.
    qreal qtyWidth() const { return qtyWidth_; }
    static qreal qtyWidthFor(const QList<CartLine>& lines);
    static Parts partsIn(const QRectF& rowRect, qreal qtyWidth);
    // The press on a step button now (row and +1 or -1), for its look.
    std::optional<std::pair<int, int>> pressed() const { return pressed_; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    std::optional<std::pair<int, int>> buttonAt(const QPoint& pos) const;
    QPointer<PosController> controller_;
    PosCartLineModel* model_;
    std::optional<std::pair<int, int>> pressed_;
    qreal qtyWidth_ = kQtyMin;
};

class PosCartLineRow : public QStyledItemDelegate {
public:
    explicit PosCartLineRow(PosCartLines* list) : QStyledItemDelegate(list), list_(list) {}
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& index) const override;

private:
    PosCartLines* list_;
};

// One cart's tab: its name and what it holds; the active one in the accent.
class PosCartTab : public QWidget {
    Q_OBJECT
public:
    PosCartTab(const Cart& cart, bool active, QWidget* parent = nullptr);
    void take(const Cart& cart, bool active);
    QString nameText() const { return name_; }
    QString subText() const { return sub_; }
    bool active() const { return active_; }
    PosLookTween* look() const { return look_; }
    static QString subFor(const Cart& cart);
    QSize sizeHint() const override { return {96, 56}; }
    QSize minimumSizeHint() const override { return {24, 56}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString name_, sub_;
    bool active_;
    PosLookTween* look_;
};

class PosCartPanel : public QWidget {
    Q_OBJECT
public:
    PosCartPanel(PosController* controller, std::function<void()> onPay, QWidget* parent = nullptr);
    void refresh();
    PosCartLines* linesView() const { return lines_; }
    PosTap* cartTab(int64_t cartId) const { return tabById_.value(cartId); }
    QList<PosTap*> cartTabs() const;
    PosTap* newCartButton() const { return newCart_; }
    PosTap* bargainButton() const { return bargain_; }
    PosPrimary* payButton() const { return pay_; }
    PosLabel* countLabel() const { return count_; }
    PosLabel* discountLabel() const { return discount_; }
    PosLabel* totalLabel() const { return total_; }
    QWidget* emptyState() const { return empty_; }
    // The bargain dialog for the active cart; an agreed discount (0 too) goes
    // to the cart and the payment follows at once.
    QCoro::Task<void> bargain();

    // "N xil tovar", the discount text, and the pay button's label for a cart.
    static QString countText(const Cart& cart);
    static QString discountText(const Cart& cart);
    static QString payText(const Cart& cart);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refreshTabs(const CartState& state);
    void refreshTotals(const Cart* cart);
    QPointer<PosController> controller_;
    std::function<void()> onPay_;
    QWidget* tabRow_ = nullptr;
    QHBoxLayout* tabLay_ = nullptr;
    QList<int64_t> tabIds_;
    QHash<int64_t, PosTap*> tabById_;
    PosTap* newCart_ = nullptr;
    QStackedLayout* body_ = nullptr;
    QWidget* empty_ = nullptr;
    PosCartLines* lines_ = nullptr;
    QVBoxLayout* totalsLay_ = nullptr;
    QWidget* totals_ = nullptr;
    PosLabel* count_ = nullptr;
    PosLabel* discount_ = nullptr;
    PosLabel* total_ = nullptr;
    PosTap* bargain_ = nullptr;
    PosPrimary* pay_ = nullptr;
    QWidget* payHost_ = nullptr;
    QVBoxLayout* payLay_ = nullptr;
};

// ---- the screen --------------------------------------------------------------------------

class PosKassa : public QWidget {
    Q_OBJECT
public:
    PosKassa(PosController* controller, std::function<void()> onPay, std::function<void()> onScan,
             QWidget* parent = nullptr);
    PosCatalog* catalog() const { return catalog_; }
    PosCartPanel* cartPanel() const { return panel_; }

private:
    void refresh();
    PosCatalog* catalog_;
    PosCartPanel* panel_;
};

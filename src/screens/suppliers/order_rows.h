#pragma once
// The painted lists of the orders screen: the composer's suggestion rows (tick,
// stock line, steppers and one quantity editor opened on the row typed into)
// and the history's order cards. Ticks, quantities and typed texts live in the
// state, by product id, so an editor that closes loses nothing.

#include "screens/suppliers/orders_state.h"
#include "ui/row_list.h"

#include <QFont>
#include <QHash>
#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

class QLineEdit;
namespace anim {
class Loop;
}

// What a suggestion row shows apart from its line (tick, quantity, text).
struct OrderRowEntry {
    int64_t productId = 0;
    QString name;
    double stock = 0, sold30 = 0;
    bool operator==(const OrderRowEntry&) const = default;
};

class OrderRowsModel : public RowListModel<OrderRowEntry> {
public:
    explicit OrderRowsModel(const OrdersState* st, QObject* parent = nullptr) : RowListModel(parent), st_(st) {}
    Qt::ItemFlags flags(const QModelIndex& index) const override;

protected:
    // DisplayRole: the name; UserRole: the product id; CheckStateRole: the tick; EditRole: the field's text.
    QVariant roleData(const OrderRowEntry& row, int role) const override;

private:
    const OrdersState* st_;
};

class OrderRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit OrderRowDelegate(OrdersState* st, QObject* parent = nullptr) : QStyledItemDelegate(parent), st_(st) {}
    static constexpr int kAnimated = 5;
    static constexpr int kMinInner = 51;  // the steppers and a one-line name over the stock line
    // The parts of a row, in the view's coordinates.
    struct Parts {
        QRectF tick, texts, minus, field, plus;
    };
    Parts parts(const QRect& row, int index, bool chosen) const;
    // The stock line fits on one line, or "sotildi" goes under it.
    bool soldBelow(const OrderRowEntry& e, qreal width) const;
    int rowHeight(const OrderRowEntry& e, int width, int index, bool chosen) const;

    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& opt, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& opt, const QModelIndex& index) const override;
    void setEditorData(QWidget*, const QModelIndex&) const override {}
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}

    // The loops' phases of the first rows: the stock line's pulse and the field's swell.
    double pulse = 1, swell = 1;
    std::optional<int64_t> editing;  // its text is the editor's, not painted

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    struct HeightKey {
        QString name;
        double stock = 0, sold30 = 0;
        int width4 = 0;  // the texts' width in quarter pixels
        bool operator==(const HeightKey&) const = default;
        friend size_t qHash(const HeightKey& k, size_t seed = 0) { return qHashMulti(seed, k.name, k.stock, k.sold30, k.width4); }
    };
    mutable QHash<HeightKey, qreal> heights_;
    mutable std::pair<QFont, QFont> heightFonts_;
    mutable QString heightLang_;

private:
    OrdersState* st_;
};

// The composer's rows, as tall as its rows inside the page that scrolls.
class OrderRowsView : public PaintedListView {
    Q_OBJECT
public:
    explicit OrderRowsView(OrdersState* st, QWidget* parent = nullptr);
    OrderRowsModel* rowsModel() const { return model_; }
    OrderRowDelegate* rowDelegate() const { return delegate_; }
    // The visible suggestions that have a line; the same rows only repaint, and an
    // editor being typed into comes back on its row with its cursor.
    void sync();
    int rowOf(int64_t productId) const;
    int64_t idAt(int row) const;
    // The quantity editor of a ticked row (null for an unticked one).
    QLineEdit* openEditor(int64_t productId);
    QLineEdit* editor() const { return editor_; }
    std::optional<int64_t> editingId() const { return editor_ ? std::optional<int64_t>(editingId_) : std::nullopt; }
    // The parts of a product's row in the viewport.
    QRect tickRect(int64_t productId) const;
    QRect minusRect(int64_t productId) const;
    QRect plusRect(int64_t productId) const;
    QRect fieldRect(int64_t productId) const;
    // What the page keeps across its own rebuild: the editor typed into, its cursor and focus.
    struct Typing {
        int64_t id = 0;
        int cursor = 0;
        bool focused = false;
    };
    std::optional<Typing> typing() const;
    void resume(const Typing& t);
    // As tall as its rows at a width (names wrap by it): the page around it scrolls.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override { return {width(), heightForWidth(width())}; }
    QSize minimumSizeHint() const override { return {0, 0}; }
    void editorMade(QLineEdit* e, int64_t id);

protected:
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void step(int64_t id, double by);
    OrdersState* st_;
    OrderRowsModel* model_;
    OrderRowDelegate* delegate_;
    QPointer<QLineEdit> editor_;
    int64_t editingId_ = 0;
    // The heights at the widths asked for since the rows last changed.
    mutable bool fitsStale_ = true;
    mutable QHash<int, int> fits_;
    anim::Loop *pulse_ = nullptr, *swell_ = nullptr;
};

// The saved orders, one painted card each, 8 apart.
class OrderHistoryModel : public RowListModel<Order> {
public:
    using RowListModel<Order>::RowListModel;

protected:
    // DisplayRole: the title; UserRole: the order id; ToolTipRole: the sub-line; StatusTipRole: the status label.
    QVariant roleData(const Order& o, int role) const override;
};

class OrderHistoryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int kCard = 64, kGap = 8;
    static QString subLine(const Order& o);
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& index) const override;
    double hop = 0;  // the first cards' tile offset
};

class OrderHistoryView : public PaintedListView {
    Q_OBJECT
public:
    explicit OrderHistoryView(QWidget* parent = nullptr);
    OrderHistoryModel* ordersModel() const { return model_; }
    void setOrders(const QList<Order>& orders);
    void setOnOpen(std::function<void(const Order&)> f) { onOpen_ = std::move(f); }
    void openRow(int row);
    int rowOf(int64_t orderId) const;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    OrderHistoryModel* model_;
    OrderHistoryDelegate* delegate_;
    std::function<void(const Order&)> onOpen_;
    anim::Loop* hop_ = nullptr;
};

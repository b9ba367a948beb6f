#pragma once
// The stocktake's product rows: one painted list for the phone layout's
// grouped card and the desk layout's table, with one count editor opened on
// the row being typed into. The texts typed live in the state, by product id.

#include "core/models/goods.h"
#include "ui/row_list.h"

#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <optional>

class StocktakeState;
class QLineEdit;
namespace anim {
class Loop;
}

// The shown products, as indices into the state's product list.
class StocktakeRowsModel : public RowListModel<int> {
    Q_OBJECT
public:
    explicit StocktakeRowsModel(const StocktakeState* state, QObject* parent = nullptr)
        : RowListModel<int>(parent), state_(state) {}
    // Qt::UserRole: the product index; Qt::AccessibleTextRole: the name and what the row tells of its count.
    static QString accessibleText(const StocktakeState& state, const Product& p);
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    int productIndex(int row) const { return at(row) ? *at(row) : -1; }

protected:
    QVariant roleData(const int& productIndex, int role) const override;

private:
    const StocktakeState* state_;
};

class StocktakeRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    StocktakeRowDelegate(StocktakeState* state, bool desk, QObject* parent = nullptr)
        : QStyledItemDelegate(parent), state_(state), desk_(desk) {}
    static constexpr int kPhoneRow = 72;
    static constexpr int kDeskRow = 60;
    static constexpr int kSide = 16;
    static constexpr int kTableRadius = 22;  // the desk table card's corners
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& opt, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& opt, const QModelIndex& index) const override;
    void setEditorData(QWidget*, const QModelIndex&) const override {}
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}

    // The parts of a row (in the row's coordinates of the view).
    QRectF fieldRect(const QRect& row) const;
    QRectF confirmRect(const QRect& row) const;
    QRectF undoRect(const QRect& row) const;
    // The desk table's columns: product, books, counted, difference, status, undo.
    static QList<QRectF> deskColumns(const QRectF& row);
    // The animation phases of the first rows' icons.
    double blinkT = 0, drawT = 1;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void paintPhone(QPainter* p, const QStyleOptionViewItem& opt, int row, int count, const Product& product) const;
    void paintDesk(QPainter* p, const QStyleOptionViewItem& opt, int row, int count, const Product& product) const;
    void paintField(QPainter* p, const QRectF& r, const Product& product, const QWidget* w) const;
    StocktakeState* state_;
    bool desk_;
};

class StocktakeRowsView : public PaintedListView {
    Q_OBJECT
public:
    StocktakeRowsView(StocktakeState* state, bool desk, QWidget* parent = nullptr);
    StocktakeRowsModel* rowsModel() const { return model_; }
    StocktakeRowDelegate* rowDelegate() const { return delegate_; }
    bool desk() const { return desk_; }
    // Shows these rows; an editor being typed into comes back on its row.
    void setRows(const QList<int>& rows);
    int rowOf(int64_t productId) const;
    // The count editor of a product's row, opened when asked (tests and taps).
    QLineEdit* openEditor(int64_t productId);
    QLineEdit* editor() const { return editor_; }
    std::optional<int64_t> editingId() const { return editor_ ? editingId_ : std::nullopt; }
    // The parts of a product's row in the viewport.
    QRect fieldRect(int64_t productId) const;
    QRect confirmRect(int64_t productId) const;
    QRect undoRect(int64_t productId) const;
    // As tall as its rows: the page around it scrolls.
    void fitRows();
    // Called by the delegate.
    void editorMade(QLineEdit* e, int64_t id);

protected:
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void closeOpenEditor();
    StocktakeState* state_;
    bool desk_;
    StocktakeRowsModel* model_;
    StocktakeRowDelegate* delegate_;
    QPointer<QLineEdit> editor_;
    std::optional<int64_t> editingId_;
    anim::Loop *blink_ = nullptr, *draw_ = nullptr;
};

// The desk table's head row.
class StocktakeTableHead : public QWidget {
    Q_OBJECT
public:
    explicit StocktakeTableHead(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {600, 40}; }

protected:
    void paintEvent(QPaintEvent*) override;
};

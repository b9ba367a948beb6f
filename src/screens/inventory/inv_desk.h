#pragma once
// The desk layout's pieces of the stock screen: the stat tiles, the filter
// pills, the toolbar buttons, the "more" button, the stock table (head,
// painted rows, a trailing item) and the transfer pick list with its painted
// rows and the stepper of a picked row.

#include "screens/inventory/inv_derive.h"
#include "screens/inventory/inv_pick.h"
#include "ui/count_chip.h"
#include "ui/ds_controls.h"
#include "ui/row_list.h"
#include "ui/text_fit.h"

#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>

class InventoryScreen;
class QLabel;
class QLineEdit;

// One tile of the desk's row: glyph square, label, value, subtitle.
class InvStatTile : public DsTappable {
    Q_OBJECT
public:
    struct Opts {
        QString glyph, tone, label, value, subtitle, tooltip;
        DsTap onTap;
    };
    explicit InvStatTile(Opts o, QWidget* parent = nullptr);
    const Opts& opts() const { return o_; }
    QSize sizeHint() const override { return QSize(220, 84 + shadowRoom().top() + shadowRoom().bottom()); }
    QSize minimumSizeHint() const override { return QSize(120, sizeHint().height()); }

protected:
    DsShadows shadows() const override;
    void paintEvent(QPaintEvent*) override;

private:
    Opts o_;
};

// A desk filter pill: label and count, accent soft when active.
class InvPill : public DsCountChip {
    Q_OBJECT
public:
    InvPill(const QString& label, int count, bool active, DsTap tap, QWidget* parent = nullptr);
    bool active() const { return chosen(); }
    void setActive(bool active) { setChosen(active); }
};

// A toolbar button: 44 tall, an 18-pixel icon and a 14 label.
class InvToolButton : public DsTappable {
    Q_OBJECT
public:
    InvToolButton(const QString& icon, const QString& label, bool primary, DsTap tap, QWidget* parent = nullptr);
    QString label() const { return label_; }
    void setLabel(const QString& l);
    QSize sizeHint() const override;

protected:
    DsShadows shadows() const override;
    void paintEvent(QPaintEvent*) override;

private:
    QString icon_, label_;
    bool primary_;
};

// The desk's toolbar: the filter pills and the "more" control, the search
// field, then the buttons after it. One row while every pill fits whole beside
// the rest; else the pills and the "more" control take a row of their own above
// the search and the buttons, so no pill loses its count behind the field.
class InvToolbar : public QWidget {
    Q_OBJECT
public:
    explicit InvToolbar(QWidget* search, QWidget* parent = nullptr);
    // The parts around the search field; the ones before it had are deleted.
    void setParts(DsChipRow* pills, QWidget* more, const QList<QWidget*>& after);
    DsChipRow* pills() const { return pills_; }
    bool twoRows() const { return twoRows_; }
    // After the pills' counts changed in place: their width may call for the other arrangement.
    void refit();
    // The width that holds every part on one row, the pills whole.
    int oneRowWidth() const;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void place(bool twoRows);

    QWidget* search_;
    int searchWidth_;  // its width on the one row
    QPointer<DsChipRow> pills_;
    QPointer<QWidget> more_;
    QList<QPointer<QWidget>> after_;
    class QHBoxLayout* top_;
    class QHBoxLayout* bottom_;
    bool twoRows_ = false;
    bool sized_ = false;  // given its width by a layout
};

// One entry of the "more" menu.
struct InvMoreEntry {
    QString key;  // a filter key, "transfers", "pick", "stocktake", "scanner"
    QString icon, label;
    bool highlighted = false;
    std::function<void()> action;
};

// The 36-pixel "more" circle; accent soft while an entry is highlighted.
class InvMoreButton : public DsTappable {
    Q_OBJECT
public:
    InvMoreButton(QList<InvMoreEntry> entries, QWidget* parent = nullptr);
    const QList<InvMoreEntry>& entries() const { return entries_; }
    void setEntries(QList<InvMoreEntry> entries);
    bool highlighted() const;
    // The menu, built for the entries (the tests read it without showing it).
    class QMenu* buildMenu(QWidget* parent) const;
    QSize sizeHint() const override { return QSize(36, 36); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QList<InvMoreEntry> entries_;
};

// The rows of a product list: the shown products as indices into the loaded
// items, then (the table) one trailing item when there is one.
class InvTableModel : public RowListModel<int> {
    Q_OBJECT
public:
    using RowListModel<int>::RowListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    void setRows(const QList<InvItem>* items, QList<int> shown, bool trailing = false);
    const InvItem* item(int row) const;
    int productCount() const { return int(rows().size()); }
    bool trailing() const { return trailing_; }
    // The row of a product id among the shown rows, -1 when not shown.
    int rowOf(int64_t id) const;

protected:
    QVariant roleData(const int& shown, int role) const override;
    const QList<InvItem>* items_ = nullptr;

private:
    bool trailing_ = false;
};

// The table's head: 44 tall on the surface-2 colour, the columns' names.
class InvTableHead : public QWidget {
    Q_OBJECT
public:
    explicit InvTableHead(bool costHidden, QWidget* parent = nullptr);
    void setCostHidden(bool on);
    QSize sizeHint() const override { return QSize(600, 44); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool costHidden_;
};

// The columns of the head and the rows, right to left from the row's right edge.
struct InvColumns {
    QRectF product, stock, cost, sell, status;
    static InvColumns of(const QRectF& row, bool costHidden);
};

class InvTableDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit InvTableDelegate(InventoryScreen* screen, QObject* parent = nullptr)
        : QStyledItemDelegate(parent), screen_(screen) {}
    static constexpr int kRowHeight = 56;
    // A product's name in a name cell that wide: one line that may step down, else two lines
    // (the line under it then takes a smaller size).
    static text_fit::Fit nameFit(const QString& name, qreal width);
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& index) const override;

private:
    InventoryScreen* screen_;
};

class InvTableView : public PaintedListView {
    Q_OBJECT
public:
    explicit InvTableView(InventoryScreen* screen, QWidget* parent = nullptr);
    QRect firstRowRect() const;
    // A tap and a double tap on a row, as the pointer gives them.
    void tapRow(int row);
    void doubleTapRow(int row);

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    InventoryScreen* screen_;
};

// The pick list's rows: the shown products.
class InvPickModel : public InvTableModel {
    Q_OBJECT
public:
    using InvTableModel::InvTableModel;
};

// The stepper of a picked row: minus, the quantity field, plus.
class InvPickStepper : public QWidget {
    Q_OBJECT
public:
    InvPickStepper(InventoryScreen* screen, const Product& product, const QString& text, QWidget* parent = nullptr);
    QLineEdit* field() const { return field_; }
    DsIconButton* minusButton() const { return minus_; }
    DsIconButton* plusButton() const { return plus_; }
    int64_t productId() const { return id_; }
    // The plus button follows the picked quantity.
    void sync(double q, double sendable);
    static constexpr int kWidth = 44 * 2 + 52 + 8;  // minus, field, plus and their gaps

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    QPointer<InventoryScreen> screen_;
    Product product_;
    int64_t id_ = 0;
    QLineEdit* field_ = nullptr;
    DsIconButton *minus_ = nullptr, *plus_ = nullptr;
};

class InvPickDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit InvPickDelegate(InventoryScreen* screen, QObject* parent = nullptr)
        : QStyledItemDelegate(parent), screen_(screen) {}
    static constexpr int kRowHeight = 84;  // the card (76) and its gap (8)
    static constexpr int kSide = 16;
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& opt, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& opt, const QModelIndex& index) const override;
    void setEditorData(QWidget*, const QModelIndex&) const override {}
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
    static QRectF cardRect(const QRect& row);
    static QRectF stepperRect(const QRect& row);

private:
    InventoryScreen* screen_;
};

class InvPickView : public PaintedListView {
    Q_OBJECT
public:
    explicit InvPickView(InventoryScreen* screen, QWidget* parent = nullptr);
    void tapRow(int row);
    void fitRows();
    // The stepper shown on a row, when there is one.
    InvPickStepper* stepperAt(int row) const;

signals:
    // The rows moved: the steppers over them follow.
    void resized();

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    InventoryScreen* screen_;
};

#pragma once
// The suppliers list's painted rows: the narrow layout's cards (as tall as its
// rows, in the page's scrolling column) and the desk's list pane (it scrolls
// itself), where a tap selects a row and a double tap opens its page.

#include "core/models/suppliers.h"
#include "ui/row_list.h"

#include <QStyledItemDelegate>

#include <functional>
#include <optional>

class SupplierRowsModel : public RowListModel<Supplier> {
public:
    enum Role { SubRole = Qt::UserRole + 1, ToneRole, PhoneRole, SelectedRole };
    SupplierRowsModel(bool desk, QObject* parent = nullptr) : RowListModel(parent), desk_(desk) {}
    void setSelected(std::optional<int64_t> id);
    std::optional<int64_t> selected() const { return selected_; }

protected:
    // DisplayRole: the name; UserRole: the id; SubRole: the line under it; ToneRole: the avatar's
    // tone; PhoneRole: a phone is known; SelectedRole: the desk's selected row.
    QVariant roleData(const Supplier& s, int role) const override;

private:
    bool desk_;
    std::optional<int64_t> selected_;
};

class SupplierRowDelegate : public QStyledItemDelegate {
public:
    SupplierRowDelegate(bool desk, QObject* parent) : QStyledItemDelegate(parent), desk_(desk) {}
    static constexpr int kCard = 68, kCardGap = 10, kPcRow = 56, kPcGap = 2;
    QSize sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& index) const override;
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override;

private:
    void paintCard(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const;
    void paintPcRow(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const;
    bool desk_;
};

class SupplierListView : public PaintedListView {
    Q_OBJECT
public:
    using OnRow = std::function<void(const Supplier&)>;
    // desk: the list pane (scrolls itself, selection); else the cards in a page that scrolls.
    explicit SupplierListView(bool desk, QWidget* parent = nullptr);
    SupplierRowsModel* rowsModel() const { return model_; }
    void setSuppliers(const QList<Supplier>& items, std::optional<int64_t> selected);
    void setOnTap(OnRow f) { onTap_ = std::move(f); }
    void setOnDoubleTap(OnRow f) { onDouble_ = std::move(f); }
    void tapRow(int row);
    void doubleTapRow(int row);
    int count() const { return model_->rowCount(); }
    QVariant roleAt(int row, int role) const { return model_->index(row).data(role); }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    bool onRowPart(const QPoint& pos, QModelIndex* idx) const;
    bool desk_;
    SupplierRowsModel* model_;
    OnRow onTap_, onDouble_;
};

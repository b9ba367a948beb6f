#pragma once
// The list plumbing every painted list shares: a model that holds one value per
// row and answers the roles a screen asks of it, and a list view set up to draw
// nothing of its own (no frame, no selection, no background), so that only the
// screen's delegate paints.

#include <QAbstractListModel>
#include <QList>
#include <QListView>
#include <QVariant>

#include <functional>
#include <utility>

// One value per row. The roles come from a function of the row's value, or from
// roleData() in a subclass; rows outside the list answer nothing.
template <class T>
class RowListModel : public QAbstractListModel {
public:
    using Roles = std::function<QVariant(const T& row, int role)>;

    explicit RowListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}
    explicit RowListModel(Roles roles, QObject* parent = nullptr) : QAbstractListModel(parent), roles_(std::move(roles)) {}

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.model() != this) return {};
        const T* row = at(index.row());
        return row ? roleData(*row, role) : QVariant();
    }

    // A reset: every view asks again.
    void setRows(QList<T> rows) {
        resetRows(std::move(rows), [] {});
    }
    // The same rows again only repaint; true when they changed (a reset).
    bool setRowsIfChanged(QList<T> rows) {
        if (rows == rows_) return false;
        setRows(std::move(rows));
        return true;
    }
    const QList<T>& rows() const { return rows_; }
    const T* at(int row) const { return row >= 0 && row < rows_.size() ? &rows_[row] : nullptr; }
    // The first row whose value passes, or -1.
    template <class Pred>
    int indexWhere(Pred&& pred) const {
        for (int r = 0; r < rows_.size(); ++r)
            if (pred(rows_[r])) return r;
        return -1;
    }

protected:
    // A reset that changes more than the rows (what the roles read): `also` runs inside it.
    template <class F>
    void resetRows(QList<T> rows, F&& also) {
        beginResetModel();
        rows_ = std::move(rows);
        also();
        endResetModel();
    }
    virtual QVariant roleData(const T& row, int role) const { return roles_ ? roles_(row, role) : QVariant(); }

private:
    QList<T> rows_;
    Roles roles_;
};

// A list view whose rows a delegate paints over what lies behind the list.
class PaintedListView : public QListView {
    Q_OBJECT
public:
    struct Options {
        // Rows of one height: the view measures one row, not all of them.
        bool uniformRows = true;
        // Pixel scrolling; off for a list as tall as its rows inside a page that scrolls.
        bool pixelScroll = true;
        // The vertical bar: off for a list that the page around it scrolls.
        Qt::ScrollBarPolicy verticalBar = Qt::ScrollBarAsNeeded;
        bool focusable = true;
        bool hover = false;  // mouse tracking, for rows that follow the pointer
        bool editTriggers = true;
    };
    explicit PaintedListView(QWidget* parent = nullptr) : PaintedListView(Options{}, parent) {}
    explicit PaintedListView(const Options& options, QWidget* parent = nullptr);
};

#pragma once
// The painted rows of the sales history: the day groups of the list layout
// and the sales table in its desk form (selection, scrolling) and its card
// form (every row, as tall as its rows, in the page's scrolling column).

#include "core/models/sales.h"
#include "ui/row_list.h"

#include <QStyledItemDelegate>

#include <functional>
#include <optional>

class HistoryState;

namespace history {

// One entry of the day-group list: a group's header or a sale.
struct GroupEntry {
    bool header = false;
    QString label;
    double sum = 0;
    SaleRow sale;
    bool firstInGroup = false, lastInGroup = false;
    int index = 0;  // the sale's place in the whole list
};
QList<GroupEntry> groupEntries(const QList<SaleRow>& sales, const QDateTime& now);

// The table's columns in one row: x and width of each cell.
struct TableColumns {
    qreal numX, numW, timeX, timeW, custX, custW, payX, payW, amtX, amtW;
};
TableColumns tableColumns(const QRectF& row, bool desk, bool allToday);
// The time cell: HH:MM today, dd.mm HH:MM otherwise.
QString whenText(const SaleRow& s, const QDateTime& now);
// The customer cell's subline (empty when there is nothing to join).
QString tableSubline(const SaleRow& s, bool showSeller);
// The day-group row's subline without its returned piece.
QString groupSubline(const SaleRow& s, bool showSeller);

inline constexpr int kGroupHeaderH = 40, kGroupRowH = 64, kDeskRowH = 52, kCardRowH = 56, kHeadH = 44;
inline constexpr int kNudgeRows = 5;

} // namespace history

class HistoryRowsModel : public RowListModel<history::GroupEntry> {
public:
    using RowListModel<history::GroupEntry>::RowListModel;

protected:
    QVariant roleData(const history::GroupEntry& e, int role) const override;
};

class HistorySalesModel : public RowListModel<SaleRow> {
public:
    using RowListModel<SaleRow>::RowListModel;

protected:
    QVariant roleData(const SaleRow& s, int role) const override;
};

// The day groups: headers with their sums, the rows on one card per group.
class HistoryGroupDelegate : public QStyledItemDelegate {
public:
    HistoryGroupDelegate(const HistoryState* state, QObject* parent) : QStyledItemDelegate(parent), state_(state) {}
    QSize sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& index) const override;
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override;
    void setNudge(double dx) { nudge_ = dx; }

private:
    const HistoryState* state_;
    double nudge_ = 0;
};

// The sales table's rows in either form.
class HistoryTableDelegate : public QStyledItemDelegate {
public:
    HistoryTableDelegate(const HistoryState* state, bool desk, QObject* parent)
        : QStyledItemDelegate(parent), state_(state), desk_(desk) {}
    QSize sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& index) const override;
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override;
    bool allToday() const { return allToday_; }
    void setAllToday(bool on) { allToday_ = on; }

private:
    const HistoryState* state_;
    bool desk_;
    bool allToday_ = false;
};

// The table's header over the same columns.
class HistoryTableHead : public QWidget {
public:
    HistoryTableHead(bool desk, bool allToday, QWidget* parent = nullptr);
    QStringList labels() const;
    bool allToday() const { return allToday_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool desk_, allToday_;
};

// A painted list whose taps (and double taps) go to callbacks.
class HistoryListView : public PaintedListView {
public:
    using OnRow = std::function<void(int row)>;
    HistoryListView(bool scrolls, QWidget* parent = nullptr);
    void setOnTap(OnRow f) { onTap_ = std::move(f); }
    void setOnDoubleTap(OnRow f) { onDouble_ = std::move(f); }
    void tapRow(int row) {
        if (onTap_) onTap_(row);
    }
    void doubleTapRow(int row) {
        if (onDouble_) onDouble_(row);
    }
    // As tall as its rows.
    void fitRows();

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    bool scrolls_;
    OnRow onTap_, onDouble_;
};

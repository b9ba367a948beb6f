#pragma once
// The sold or to-be-paid lines of a cart as one painted list: the payment
// screen's summary (the name, " × " and the quantity muted, the sum at the
// right) and the receipt preview's two-row lines in the paper's typeface.

#include "ui/theme.h"

#include <QAbstractListModel>
#include <QListView>
#include <QString>

class PosLineList : public QListView {
    Q_OBJECT
public:
    struct Row {
        QString name, detail, sum;
        bool operator==(const Row&) const = default;
    };
    // summary: one row a line; receipt: the name over the detail and the sum.
    enum class Look { summary, receipt };

    explicit PosLineList(Look look, QWidget* parent = nullptr);
    void setRows(const QList<Row>& rows);
    const QList<Row>& rows() const { return rows_; }
    Look look() const { return look_; }
    int rowHeight() const;
    QFont nameFont() const;
    QFont detailFont() const;

private:
    Look look_;
    QList<Row> rows_;
    QAbstractListModel* model_;
};

#pragma once
// The desk log's table: the filtered logs as painted 56-pixel rows (client,
// debt, due, status) with the chosen row highlighted.

#include "core/models/reminders.h"
#include "ui/row_list.h"
#include "ui/text_fit.h"

#include <QList>
#include <QListView>
#include <QString>
#include <QStyledItemDelegate>

#include <cstdint>
#include <optional>

class RemindersScreen;
namespace decor { class OneShot; }

class RemDeskModel : public RowListModel<ReminderLog> {
    Q_OBJECT
public:
    using RowListModel<ReminderLog>::RowListModel;
    const ReminderLog* log(int row) const { return at(row); }

protected:
    QVariant roleData(const ReminderLog& l, int role) const override;
};

class RemDeskDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRow = 56;
    static constexpr int kDebtW = 140, kDueW = 130, kStatusW = 210;
    struct Columns {
        qreal client = 0, clientW = 0, debt = 0, due = 0, status = 0;
        qreal debtW = kDebtW, dueW = kDueW, statusW = kStatusW;
    };
    static Columns columns(const QRectF& row);
    // A status pill's label in a status column that wide: a smaller step, then two lines.
    static text_fit::Fit statusFit(const QString& label, qreal statusW);

    explicit RemDeskDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}
    // Today and tomorrow in the shop, worked out once per table build.
    void setDays(const QString& today, const QString& tomorrow) { today_ = today, tomorrow_ = tomorrow; }
    QString today() const { return today_; }
    QString tomorrow() const { return tomorrow_; }
    // The chosen row and how far its highlight has come in (the one before fades out).
    void setChosen(std::optional<int64_t> now, std::optional<int64_t> before, double mix) {
        chosen_ = now, before_ = before, mix_ = mix;
    }
    std::optional<int64_t> chosen() const { return chosen_; }
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& index) const override;

private:
    QString today_, tomorrow_;
    std::optional<int64_t> chosen_, before_;
    double mix_ = 1;
};

class RemDeskTable : public PaintedListView {
    Q_OBJECT
public:
    RemDeskTable(RemindersScreen* screen, const QList<ReminderLog>& rows, QWidget* parent = nullptr);
    RemDeskModel* rows() const { return model_; }
    RemDeskDelegate* rowDelegate() const { return delegate_; }
    // A tap on a row as the pointer would give it.
    void clickRow(int row);
    // The screen's chosen log changed: the highlight moves over 200 ms.
    void chosenChanged();

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    RemindersScreen* screen_;
    RemDeskModel* model_;
    RemDeskDelegate* delegate_;
    decor::OneShot* fade_ = nullptr;
    std::optional<int64_t> before_;
};

// The desk table's header over the rows' columns.
class RemDeskHead : public QWidget {
    Q_OBJECT
public:
    RemDeskHead();
    QStringList labels() const { return labels_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QStringList labels_;
};

#pragma once
// The recent shifts as the shift screen last loaded them: a strip of totals
// over the whole list, the all / short / over chips, and one row per shift
// that passes. The page sends nothing and is not told of later loads.

#include "core/models/shifts.h"
#include "ui/frames.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QVBoxLayout;

// One field: the chosen filter ("" all, "short", "over").
class ShiftHistoryState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const QString& filter() const { return filter_; }
    void setFilter(const QString& f);

signals:
    void changed();

private:
    QString filter_;
};

namespace shift_screen {
// The card of rows, one per shift in the given order; the first five tiles wiggle.
QWidget* historyList(const QList<Shift>& list);
}

class ShiftHistoryPage : public SubPage {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 860;
    static constexpr int kWiggling = 5;
    explicit ShiftHistoryPage(QList<Shift> list, QWidget* parent = nullptr);
    ShiftHistoryState* state() const { return state_; }
    const QList<Shift>& list() const { return list_; }
    void rebuild();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    QWidget* strip();
    QWidget* chips();

    QList<Shift> list_;
    ShiftHistoryState* state_;
    QVBoxLayout* hostLay_;
    QPointer<QWidget> content_;
};

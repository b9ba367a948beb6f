#pragma once
// The daily goal sheet: presets from today's sales, the amount field, the
// progress of the typed goal, save and switch-off.

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <optional>

class AmountField;
class DsButton;
class DsChip;
class DsTappable;
class QVBoxLayout;

namespace goal {
// Three whole amounts above today's sales, in steps that grow with them.
QList<qint64> presets(double sales);
// The saved goal, or none when the sheet is closed without saving.
QCoro::Task<std::optional<double>> showGoalSheet(QWidget* context, double goal, double sales);
} // namespace goal

class GoalSheetBody : public QWidget {
    Q_OBJECT
public:
    GoalSheetBody(double goal, double sales, QWidget* sheet, QWidget* parent = nullptr);
    AmountField* field() const { return field_; }
    const QList<qint64>& presets() const { return presets_; }
    const QList<DsChip*>& chips() const { return chips_; }
    DsButton* saveButton() const { return save_; }
    DsTappable* offButton() const { return off_; }
    // The progress box (null while the typed amount is 0).
    QWidget* progress() const { return progress_; }
    qint64 typed() const;
    bool saving() const { return saving_; }
    QCoro::Task<void> _save(qint64 amount);
    // The saving look without a request (pictures of the state).
    void showSaving(bool on) {
        saving_ = on;
        refresh();
    }

private:
    void refresh();
    double goal_, sales_;
    QPointer<QWidget> sheet_;
    QList<qint64> presets_;
    QList<DsChip*> chips_;
    AmountField* field_ = nullptr;
    QVBoxLayout* progressSlot_ = nullptr;
    QPointer<QWidget> progress_;
    DsButton* save_ = nullptr;
    DsTappable* off_ = nullptr;
    bool saving_ = false;
};

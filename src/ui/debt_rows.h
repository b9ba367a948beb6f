#pragma once
// The one display of a list of debts and the sheet that records a payment
// against one debt. They know nothing of customers or suppliers: the caller
// turns its records into rows and hands over a callback that sends the
// payment and says whether it was accepted.

#include "ui/ds_controls.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

class BigAmountInput;
class DsBadge;
class DsElidedText;
class Kf;
class QLabel;
class Route;
class ThinBar;
class GlowPulse;

struct DebtRowData {
    int64_t id = 0;
    double amount = 0;
    double paidAmount = 0;
    std::optional<QString> note;
    std::optional<QString> dueDate;  // yyyy-mm-dd
    QString status = QStringLiteral("active");

    bool open() const { return status != QLatin1String("paid"); }
};

// Sends one payment (debt id, whole amount); true when it was recorded. It
// shows its own notices and does not raise.
using DebtPayFn = std::function<QCoro::Task<bool>(int64_t id, int64_t amount)>;

namespace debt_rows {
QString debtStatusText(const QString& status);
// "Muddat: 5-mart" / "Срок: 5 марта"; empty without a due date.
QString _dueText(const std::optional<QString>& dueDate);
// The row's sub line: note, due text, paid part, joined by " · ".
QString _sub(const DebtRowData& row);
// The inline text under a debt form whose save failed: the offline pair for
// a lost connection, else "error", ": " and the error's text.
QString failText(const std::exception_ptr& error);
// amount - paid, rounded with halves away from zero.
int64_t leftOf(const DebtRowData& row);
// paid / amount, 0 for an amount of 0 or less.
double paidShareOf(const DebtRowData& row);

// Opens the take-payment sheet; returns its route (null without a navigator).
Route* openDebtPaySheet(QWidget* context, DebtPayFn onPay, const QString& label, const DebtRowData& row,
                        const std::optional<QString>& who = std::nullopt);
// Opens it and completes when it closes.
QCoro::Task<void> showDebtPaySheet(QWidget* context, DebtPayFn onPay, QString label, DebtRowData row,
                                   std::optional<QString> who = std::nullopt);
} // namespace debt_rows

// One row of the list.
class DebtRow : public DsTappable {
    Q_OBJECT
public:
    DebtRow(DebtRowData row, bool pulse, DsTap onTap, QWidget* parent = nullptr);
    const DebtRowData& row() const { return row_; }
    bool pulsing() const { return pulse_ != nullptr; }
    bool chevronShown() const { return chevron_ != nullptr; }
    DsBadge* badge() const { return badge_; }
    QString subText() const;
    QSize sizeHint() const override;

private:
    DebtRowData row_;
    DsBadge* badge_ = nullptr;
    Kf* pulse_ = nullptr;
    QWidget* chevron_ = nullptr;
    QLabel* sub_ = nullptr;
};

class DebtRows : public QWidget {
    Q_OBJECT
public:
    DebtRows(QList<DebtRowData> rows, QString payLabel, DebtPayFn onPay, bool animate, QWidget* parent = nullptr);
    QList<DebtRow*> rowViews() const { return rowViews_; }

private:
    QList<DebtRow*> rowViews_;
    QString payLabel_;
    DebtPayFn onPay_;
};

// The content of the take-payment sheet.
class PaySheet : public QWidget {
    Q_OBJECT
public:
    PaySheet(DebtRowData row, QString label, DebtPayFn onPay, QWidget* parent = nullptr);
    int64_t left() const { return left_; }
    double paidShare() const { return share_; }
    int64_t typed() const;
    bool busy() const { return busy_; }
    BigAmountInput* input() const { return input_; }
    DsChip* allChip() const { return all_; }  // null when nothing is left
    QLabel* remainder() const { return remainder_; }
    DsButton* confirm() const { return confirm_; }
    ThinBar* bar() const { return bar_; }
    GlowPulse* dueGlow() const { return glow_; }
    DsElidedText* leftFigure() const { return leftFigure_; }
    // The keyboard's and the button's submit.
    QCoro::Task<void> submit();

private:
    void refresh();
    void submitDetached();
    DebtRowData row_;
    QString label_;
    DebtPayFn onPay_;
    int64_t left_ = 0;
    double share_ = 0;
    bool busy_ = false;
    BigAmountInput* input_ = nullptr;
    DsChip* all_ = nullptr;
    QLabel* remainder_ = nullptr;
    DsButton* confirm_ = nullptr;
    ThinBar* bar_ = nullptr;
    GlowPulse* glow_ = nullptr;
    DsElidedText* leftFigure_ = nullptr;
};

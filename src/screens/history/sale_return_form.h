#pragma once
// The return form of the sale card: a quantity for every line with something
// left, the refund type and a reason, saved as one return of the sale.

#include "core/json.h"
#include "core/models/sales.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class PrimaryButton;
class QLineEdit;

// What the form holds and does apart from its looks.
class ReturnFormState : public QObject {
    Q_OBJECT
public:
    explicit ReturnFormState(SaleDetail detail, QObject* parent = nullptr);

    const SaleDetail& detail() const { return detail_; }
    // What is left of a line to return: "qty" less "returned_qty".
    static double leftOf(const SaleItem& item);
    // The lines with something left, in the sale's order.
    QList<SaleItem> rows() const;
    // Whether the sale had a debt part (then "debt" is offered and chosen first).
    bool _debtPart() const;
    // The refund choices in order: cash, card and, with a debt part, debt.
    QStringList refundOptions() const;
    // A typed quantity: trimmed, "," as ".", one number or 0.
    static double parseQty(const QString& text);

    QString qty(int64_t lineId) const { return qty_.value(lineId); }
    void setQty(int64_t lineId, const QString& text) { qty_[lineId] = text; }
    const QString& reason() const { return reason_; }
    void setReason(const QString& text) { reason_ = text; }
    const QString& refund() const { return refund_; }
    void setRefund(const QString& type) { refund_ = type; }
    bool busy() const { return busy_; }

    // The lines to return with a quantity above 0, in the sale's order.
    Json items() const;

    // Whether the form is still shown (its sheet open).
    void setShownCheck(std::function<bool()> shown) { shown_ = std::move(shown); }
    // Told when a save ends well after the form was closed meanwhile (the return is saved all the same).
    void setSavedAfterClose(std::function<void()> then) { savedAfterClose_ = std::move(then); }
    // Saves the return; true when it was saved (and the form should close).
    QCoro::Task<bool> _submit();

signals:
    void busyChanged();

private:
    bool shown() const { return !shown_ || shown_(); }
    SaleDetail detail_;
    QMap<int64_t, QString> qty_;
    QString reason_;
    QString refund_;
    bool busy_ = false;
    std::function<bool()> shown_;
    std::function<void()> savedAfterClose_;
};

// The form as the sheet's content; the sheet closes with true once saved.
class ReturnForm : public QWidget {
    Q_OBJECT
public:
    explicit ReturnForm(SaleDetail detail, QWidget* parent = nullptr);
    ReturnFormState* state() const { return st_; }
    // The quantity field of a line (null for a line without a row).
    QLineEdit* qtyField(int64_t lineId) const { return fields_.value(lineId); }
    QList<int64_t> rowIds() const { return fields_.keys(); }
    // The confirm, which the sheet pins under the lines (out of the form's children).
    PrimaryButton* confirmButton() const { return confirm_; }

private:
    QWidget* line(const SaleItem& item, double left);
    void syncBusy();
    bool stillShown() const;
    ReturnFormState* st_;
    QMap<int64_t, QLineEdit*> fields_;
    PrimaryButton* confirm_ = nullptr;
};

namespace sale_return {
// Opens the form in a sheet; true only when a return was saved while it was open. A save that
// ends after the sheet was dismissed is told to `savedAfterClose` instead.
QCoro::Task<bool> openReturnForm(QWidget* context, SaleDetail detail, std::function<void()> savedAfterClose = {});
} // namespace sale_return

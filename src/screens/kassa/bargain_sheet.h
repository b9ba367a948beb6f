#pragma once
// The bargain sheet of the sale screen: the cashier types the total agreed with
// the customer (or picks a ready-made one) and sees at once the total the cart
// really reaches once the discount is spread over whole-unit line prices.
// It returns the whole-cart discount; the caller stores and saves it.

#include "core/narx.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>

class AmountField;
class DsButton;
class DsChip;
class QLabel;
class DsCard;

namespace bargain_sheet {

// What the sheet works out from the field on every change.
struct Figures {
    int64_t typed = 0;    // the field's amount within 0..full
    int64_t reached = 0;  // the total the spread reaches for typed
    int64_t off = 0;      // full - reached, at least 0: what the sheet returns
    double percent = 0;   // off as a percent of full (0 for a full sum below 1)
};
Figures figures(const QList<SavdoQator>& rows, int64_t full, const QString& fieldText);

// The rounding step of the round chip for a full sum.
int64_t stepFor(int64_t full);
// The full sum rounded down to its step.
int64_t roundedFor(int64_t full);
// What the "−N%" chip puts into the field.
int64_t percentChipValue(int64_t full, int n);
// The discount line: "−12 345 so'm" and, from 1 so'm off, " · −5.0%".
QString offText(int64_t off, double percent);

// new discount on apply, 0 on clear, none when the sheet is closed otherwise.
QCoro::Task<std::optional<int64_t>> showBargainSheet(QWidget* context, int64_t discount, int64_t full,
                                                     QList<SavdoQator> rows);

} // namespace bargain_sheet

// The sheet's body.
class BargainBody : public QWidget {
    Q_OBJECT
public:
    BargainBody(QWidget* sheet, int64_t discount, int64_t full, QList<SavdoQator> rows, QWidget* parent = nullptr);
    AmountField* field() const { return field_; }
    bargain_sheet::Figures figures() const;
    // The percent chips, then the round chip when there is one.
    const QList<DsChip*>& chips() const { return chips_; }
    DsButton* applyButton() const { return apply_; }
    // Null unless the cart had a discount when the sheet opened.
    QWidget* clearButton() const { return clear_; }
    QString offShown() const;
    QString wasShown() const;
    bool wasStruck() const;
    // Puts the amount into the field and works the figures out again.
    void _set(int64_t amount);

private:
    void refresh();
    void buildChips();
    QList<SavdoQator> rows_;
    int64_t full_;
    QList<int64_t> chipValues_;
    AmountField* field_ = nullptr;
    QList<DsChip*> chips_;
    QWidget* chipsSlot_ = nullptr;
    int chipsSelected_ = -1;  // one bit per chip
    DsButton* apply_ = nullptr;
    QWidget* clear_ = nullptr;
    QLabel* was_ = nullptr;
    QLabel* off_ = nullptr;
    class GlowPulse* offGlow_ = nullptr;
    DsCard* box_ = nullptr;
    QWidget* paysSlot_ = nullptr;
    int64_t paysShown_ = -1;
};

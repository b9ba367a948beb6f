#pragma once
// The question put when the service refuses a sale for short stock: one card
// per short product (in the cart, in stock, after the sale) and the choice to
// sell into minus stock anyway. The sale rules ask it through their hook.

#include "core/json.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QWidget>

class DsButton;

namespace sell_anyway_sheet {

// True only when "sell anyway" closed the sheet.
QCoro::Task<bool> askSellAnyway(QObject* context, QList<Json> rows);
// Puts the sheet behind sale_core's question.
void install();

} // namespace sell_anyway_sheet

class SellAnywayBody : public QWidget {
    Q_OBJECT
public:
    SellAnywayBody(const QList<Json>& rows, QWidget* sheet, QWidget* parent = nullptr);
    DsButton* sellButton() const { return sell_; }
    DsButton* cancelButton() const { return cancel_; }
    // "Sotuvdan keyin" figure of each card, as shown.
    QStringList afterTexts() const { return after_; }

private:
    DsButton* sell_;
    DsButton* cancel_;
    QStringList after_;
};

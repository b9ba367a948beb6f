#pragma once
// The customer card's compact desk form: the whole customer in one fixed
// height (header with contact squares, balance block, a payment box with quick
// amounts, the debt list and the remind and pay buttons). It keeps no state of
// its own: the customer, the pay amount and the paying flag are the card's
// state, and the card builds a new panel on every change of it.

#include "core/models/customers.h"
#include "ui/ds_controls.h"
#include "ui/row_list.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class AmountField;
class CustomerDetailPage;
class PaintedListView;
class QLabel;

namespace desk_panel {
// "bad" when something is owed and overdue; else the trust record's tone; "accent" without one.
QString panelTone(const CustomerDetail& d);
struct QuickAmount {
    QString label;
    double amount = 0;
};
// 200 000, 500 000 and the whole balance.
QList<QuickAmount> quickAmounts(const CustomerDetail& d);
// The typed amount is at least 1 and equals the amount rounded.
bool quickSelected(const QString& typed, double amount);
// Every debt, paid ones too, newest first by creation time.
QList<Debt> listedDebts(const CustomerDetail& d);
// The row texts: title line, creation time and the signed amount.
QString rowTitle(const Debt& debt);
QString rowAmount(const Debt& debt);
// "Muddat: dd.mm.yyyy" (or "—"), and the limit when there is one.
QString dueLine(const CustomerDetail& d);
// The SMS of the remind button.
QString remindText(double balance);
} // namespace desk_panel

// The painted rows of the panel's debt list (only the rows in view are drawn).
class DeskDebtModel : public RowListModel<Debt> {
    Q_OBJECT
public:
    explicit DeskDebtModel(QList<Debt> debts, QObject* parent = nullptr) : RowListModel<Debt>(parent) {
        setRows(std::move(debts));
    }
    const Debt& debtAt(int row) const { return rows().at(row); }

protected:
    QVariant roleData(const Debt& d, int role) const override;
};

class CustomerDeskPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 46;
    CustomerDeskPanel(CustomerDetailPage* card, const CustomerDetail& d, QWidget* parent = nullptr);

    QString tone() const { return tone_; }
    AmountField* amountField() const { return amount_; }
    QList<DsTappable*> quickButtons() const { return quick_; }
    DsTappable* payButton() const { return pay_; }
    DsTappable* remindButton() const { return remind_; }
    DsTappable* callSquare() const { return call_; }
    DsTappable* editSquare() const { return edit_; }
    PaintedListView* debtList() const { return list_; }  // null without debts
    DeskDebtModel* debtModel() const { return model_; }
    // A tap on a row of the list (what a click on it does).
    void tapRow(int row);
    QSize sizeHint() const override;

private:
    void syncQuick();
    QPointer<CustomerDetailPage> card_;
    QString tone_;
    bool anyOpen_ = false;
    AmountField* amount_ = nullptr;
    QList<DsTappable*> quick_;
    QList<desk_panel::QuickAmount> amounts_;
    DsTappable* pay_ = nullptr;
    DsTappable* remind_ = nullptr;
    DsTappable* call_ = nullptr;
    DsTappable* edit_ = nullptr;
    PaintedListView* list_ = nullptr;
    DeskDebtModel* model_ = nullptr;
};

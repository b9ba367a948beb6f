#pragma once
// The expenses screen: for a chosen period the total, each category's share,
// the records by day and the monthly expenses not yet recorded; the form in a
// sheet to add or change a record, one tap for a suggestion, and the export.
// Below 1000 px one scrolling column; from there a hero band with category
// bars and suggestions over the records table, with a compact form beside it.

#include "screens/expenses/expense_form.h"
#include "screens/expenses/expenses_state.h"
#include "ui/frames.h"
#include "ui/row_list.h"

#include <QColor>
#include <QHash>
#include <QPointer>

class DsIconButton;
class QVBoxLayout;

class ExpensesScreen : public SubPage {
    Q_OBJECT
public:
    // Without `load` the state waits to be filled (fixtures).
    explicit ExpensesScreen(bool load = true, QWidget* parent = nullptr);
    ~ExpensesScreen() override;
    ExpensesScreenState* state() const { return state_; }
    bool wideShown() const { return wide_; }
    // The header's add button (hidden in the wide layout).
    QWidget* addButton() const { return add_; }
    // The records list of the layout shown (narrow day list or wide table); null when none.
    PaintedListView* recordsView() const { return records_; }
    // The wide layout's inline form; null in the narrow layout.
    ExpenseForm* inlineForm() const { return inline_; }
    void rebuild();

    QCoro::Task<void> _openDraft(std::optional<Expense> expense);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    ExpensesScreen(bool load, QWidget* parent, std::pair<QWidget*, QWidget*> add);
    QWidget* buildNarrow();
    QWidget* buildWide();
    QWidget* _summary();
    QWidget* _suggestions();
    QWidget* _days();
    QWidget* _pcHero();
    QWidget* _pcHeroInner(QWidget* hero);
    QWidget* _pcCats();
    QWidget* _pcMonthly();
    QWidget* _pcTable();
    QWidget* _pcCard(const QString& title, QWidget* content);
    QWidget* inlinePanel();
    void openRecord(const Expense& e);
    int bodyWidth() const;

    ExpensesScreenState* state_;
    QVBoxLayout* hostLay_;
    QPointer<QWidget> content_;
    QWidget* add_;
    QWidget* addSlot_;
    QPointer<PaintedListView> records_;
    QPointer<ExpenseForm> inline_;
    int inlineGenShown_ = -1;
    // The colours each hero pill showed when the content was last made again, by period.
    QHash<QString, QList<QColor>> pillColors_;
    bool wide_ = false;
};

#pragma once
// The owner's sales report for a period: revenue and sales, gross and net
// profit, expenses, the payment split, expenses by category, the staff, the
// best sellers with a page per product. One column; the period tabs and the
// range fields stay while the body below them follows the state.

#include "screens/reports/reports_state.h"
#include "ui/frames.h"

#include <QPointer>

class DateField;
class PeriodTabs;
class QLabel;
class QScrollArea;
class QVBoxLayout;

class ReportsScreen : public SubPage {
    Q_OBJECT
public:
    // Without `load` the state waits to be filled (pictures) and rebuild() shows it.
    explicit ReportsScreen(bool load = true, QWidget* parent = nullptr);
    ~ReportsScreen() override;
    ReportsScreenState* state() const { return state_; }
    PeriodTabs* tabs() const { return tabs_; }
    DateField* fromField() const { return fromField_; }
    DateField* toField() const { return toField_; }
    QWidget* bodyView() const { return content_; }
    void rebuild();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    QWidget* buildBody();
    QWidget* loaded(const Report& r);
    void syncHead();

    ReportsScreenState* state_;
    PeriodTabs* tabs_;
    QWidget* dates_;
    DateField* fromField_;
    DateField* toField_;
    QLabel* hint_;
    QVBoxLayout* bodyHost_;
    QScrollArea* scroll_;
    QPointer<QWidget> content_;
};

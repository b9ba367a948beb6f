#pragma once
// The owner's sales report for a period: revenue and sales, gross and net
// profit, expenses, the payment split, expenses by category, the staff, the
// best sellers with a page per product. One column; the period tabs and the
// range fields stay while the body below them follows the state.

#include "screens/reports/reports_state.h"
#include "ui/frames.h"

#include <QPointer>

class DateField;
class DsIconButton;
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
    // The header's export icon; null while it is not offered.
    DsIconButton* exportButton() const { return export_; }
    void rebuild();
    // The views under the period selector; the narrow ones at every width
    // until the desk layout exists.
    QWidget* _body(bool wide);
    // At least this much room for the body gives the wide layout.
    static constexpr int kWideFrom = 1000;
    // A window this wide or wider exports from the desk toolbar instead.
    static constexpr int kHeaderExportBelow = 1400;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    ReportsScreen(bool load, QWidget* actions, QWidget* parent);
    void syncExport();
    QWidget* loaded(const Report& r);
    void syncHead();

    ReportsScreenState* state_;
    PeriodTabs* tabs_;
    QWidget* dates_;
    DateField* fromField_;
    DateField* toField_;
    QLabel* hint_;
    QVBoxLayout* bodyHost_;
    QWidget* actions_;
    QScrollArea* scroll_;
    QPointer<QWidget> content_;
    QPointer<DsIconButton> export_;
    QPointer<QWidget> exportHop_;
    QPointer<QWidget> watchedWindow_;
};

#pragma once
// The owner's sales report for a period: revenue and sales, gross and net
// profit, expenses, the payment split, expenses by category, the staff, the
// best sellers with a page per product. One column of at most 860 px, or on a
// body of 1000 or more the desk layout of at most 1600 with its toolbar; the
// period selector stays while the body below it follows the state.

#include "screens/reports/reports_state.h"
#include "ui/frames.h"

#include <QPointer>

class Constrained;
class DateField;
class DsButton;
class DsIconButton;
class PcPill;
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
    // The desk toolbar and its parts.
    QWidget* toolbar() const { return toolbar_; }
    PeriodTabs* deskTabs() const { return deskTabs_; }
    PcPill* pill() const { return pill_; }
    DateField* deskFrom() const { return deskFrom_; }
    DateField* deskTo() const { return deskTo_; }
    DsButton* excelButton() const { return excel_; }
    DsButton* eveningButton() const { return evening_; }
    bool wide() const { return wide_; }
    QWidget* bodyView() const { return content_; }
    // The header's export icon; null while it is not offered.
    DsIconButton* exportButton() const { return export_; }
    void rebuild();
    // The views under the period selector, narrow or wide.
    QWidget* _body(bool wide);
    // The desk layout's period selector, export and evening report.
    QWidget* _pcToolbar();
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
    QWidget* loadedWide(const Report& r);
    void syncHead();
    void syncToolbar();
    bool bodyWide() const;

    ReportsScreenState* state_;
    PeriodTabs* tabs_;
    QWidget* dates_;
    DateField* fromField_;
    DateField* toField_;
    QLabel* hint_;
    QWidget* narrowHead_;
    QWidget* toolbar_ = nullptr;
    PeriodTabs* deskTabs_ = nullptr;
    PcPill* pill_ = nullptr;
    QWidget* deskDates_ = nullptr;
    DateField* deskFrom_ = nullptr;
    DateField* deskTo_ = nullptr;
    DsButton* excel_ = nullptr;
    DsButton* evening_ = nullptr;
    Constrained* column_ = nullptr;
    QWidget* col_ = nullptr;
    bool wide_ = false;
    QVBoxLayout* bodyHost_;
    QWidget* actions_;
    QScrollArea* scroll_;
    QPointer<QWidget> content_;
    QPointer<DsIconButton> export_;
    QPointer<QWidget> exportHop_;
    QPointer<QWidget> watchedWindow_;
};

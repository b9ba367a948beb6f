#pragma once
// The owner's monthly employee KPI screen: a month bar, the shop's totals,
// one card per seller and the detail pane with the plan editor. Below 1000 px
// a list with the detail as a page of its own; from there a top bar of totals
// over a two-column grid of cards beside a 420 px detail card.

#include "screens/kpi/kpi_detail.h"
#include "screens/kpi/kpi_state.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;
class QScrollArea;
class PullToRefresh;

class KpiScreen : public QWidget {
    Q_OBJECT
public:
    // Without `load` the state waits to be filled (fixtures).
    explicit KpiScreen(bool load = true, QWidget* parent = nullptr);
    ~KpiScreen() override;
    KpiScreenState* state() const { return state_; }
    bool wideShown() const { return wide_; }
    // The pane shown, null when none.
    // Out of line: reading the guard needs the whole class, which this header only names.
    KpiDetail* detail() const;
    KpiDetailState* detailState() const { return detailState_; }
    QWidget* page() const { return page_; }
    PullToRefresh* pull() const { return pull_; }
    // The narrow back: with a row selected the selection is cleared and the screen stays (true).
    bool handleBack();
    void rebuild();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    QWidget* buildNarrowList();
    QWidget* buildNarrowDetail(const kpi_screen::Row& row);
    QWidget* buildWide();
    QWidget* monthButton(bool next);
    QWidget* loadFailed();
    QWidget* detailFor(const kpi_screen::Row& row);

    KpiScreenState* state_;
    QVBoxLayout* host_;
    QPointer<QWidget> page_;
    QPointer<KpiDetail> detail_;
    QPointer<KpiDetailState> detailState_;
    PullToRefresh* pull_ = nullptr;  // owned by the list, which each rebuild replaces
    bool wide_ = false;
    bool willPopSet_ = false;
    bool load_ = true;  // fixtures fill the panes' plan info themselves
};

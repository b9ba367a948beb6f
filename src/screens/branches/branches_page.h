#pragma once
// The owner's page of the shop group: a card per shop with its state, address
// and employees, the cap notes, the new-branch form, and the branch sheet that
// renames, closes, reopens or switches to a branch. A list on narrow content,
// a two-column grid beside a fixed side form from 900.

#include "screens/branches/branches_state.h"
#include "ui/frames.h"

#include <qcoro/qcorotask.h>

#include <QPointer>

class QVBoxLayout;
class DsButton;

class BranchesPage : public SubPage {
    Q_OBJECT
public:
    explicit BranchesPage(QWidget* parent = nullptr);
    BranchesState* state() const { return state_; }
    bool deskForm() const { return desk_; }
    bool gridShown() const { return grid_; }
    // The header's add button (phone form only).
    QWidget* headerAdd() const { return headerAdd_; }
    // Builds the content again from the state.
    void rebuild();
    // Shows the given data, or the failure of a first load, without loading (fixtures).
    void preload(std::optional<BranchesInfo> info, const QString& loadError = {});
    // The branch sheet's content for a row, following this page's state.
    QWidget* sheetContent(BranchRow row);
    // The branch sheet of a row; completes when it has closed.
    QCoro::Task<void> _openRow(BranchRow row);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QWidget* loadedBody(const BranchesInfo& info, int contentWidth);
    QWidget* card(const BranchRow& row, bool pc);
    QWidget* pcGrid(const BranchesInfo& info);
    QList<QWidget*> newBranch(const BranchesInfo& info, bool aside);
    QWidget* addTile();
    void syncCreate();
    int contentWidth() const;

    BranchesState* state_;
    QWidget* host_;
    QVBoxLayout* hostLay_;
    QPointer<QWidget> content_;
    QWidget* headerAdd_ = nullptr;
    QList<QPointer<DsButton>> createButtons_;
    bool desk_ = false;
    bool grid_ = false;
    bool built_ = false;
    bool loadStarted_ = false;
    int sheetNo_ = 0;
};

#pragma once
// The branches page's state: the one read of the owner's group, the new-branch
// form's texts, the one write or switch under way, and the branch operations
// (create, rename, close, reopen, switch) with their common ending.

#include "core/models/branches.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// The one operation under way on the page.
enum class BranchBusy { none, create, edit, close, reopen, switching };

namespace branches_rules {
// Not current, not closed, not blocked.
bool switchable(const BranchRow& row);
// Closed or blocked.
bool dimmed(const BranchRow& row);
// The trimmed address; empty when none.
QString address(const BranchRow& row);
// The desk form from a window of 1000.
bool deskForm(int windowWidth);
// The widest the content may grow in that form.
int maxWidth(bool desk);
// The grid from a content of 900.
bool gridLayout(int contentWidth);
// "1 asosiy do‘kon · 3 filial".
QString deskSub(const BranchesInfo& info);
// The cap note: "branchLimitZero" without a cap, else the page's or the reopen's text with {n}.
QString blockNote(const BranchesInfo& info, bool forReopen);

// The branch sheet's buttons, in order, each with whether it may be tapped now.
enum class SheetButton { switchTo, reopen, capNote, rename, close, pendingNote };
struct SheetEntry {
    SheetButton kind;
    bool enabled = true;
};
QList<SheetEntry> sheetButtons(const BranchRow& row, const std::optional<BranchesInfo>& info, BranchBusy busy);
} // namespace branches_rules

class BranchesState : public QObject {
    Q_OBJECT
public:
    // The page the state belongs to: dialogs and the desk title go through it.
    explicit BranchesState(QWidget* page);

    std::optional<BranchesInfo> info;
    QString loadError;
    bool adding = false;
    QString nameText, addressText;
    BranchBusy busy = BranchBusy::none;
    // Rebuilds the branch sheet open now; empty while none is open.
    std::function<void()> sheetRefresh;
    // Opens a branch's sheet (the page sets it); the creation opens the new branch's.
    std::function<void(BranchRow row)> openRow;

    // The row of the latest data with this id.
    std::optional<BranchRow> rowById(int64_t id) const;
    bool canCreateNow() const { return busy == BranchBusy::none && !nameText.trimmed().isEmpty(); }

    QCoro::Task<void> _reload();
    void _setBusy(BranchBusy b);
    void _afterWrite();
    void _refreshSheet();
    void _setDeskSub(const BranchesInfo& info);
    void setAdding(bool on);
    // The form's texts; a change tells the page's button, not a rebuild.
    void setNameText(const QString& t);
    void setAddressText(const QString& t);
    // Back to the loading placeholder, then a fresh load.
    void retry();

    QCoro::Task<void> _create();
    QCoro::Task<void> _saveEdit(QWidget* sheet, BranchRow row, QString name, QString address);
    QCoro::Task<void> _close(QWidget* sheet, BranchRow row);
    QCoro::Task<void> _reopen(QWidget* sheet, BranchRow row);
    QCoro::Task<void> _go(QWidget* context, BranchRow row);
    static void _closeSheet(QWidget* sheet);

signals:
    void changed();
    void formChanged();

private:
    // The failure half of the common ending.
    void failed(std::exception_ptr e, const QString& title, BranchBusy mine);
    QCoro::Task<void> _sheetWrite(QPointer<QWidget> sheet, BranchBusy kind, QString title, QCoro::Task<Json> request,
                                  QString okText, QString okDetail);
    QPointer<QWidget> page_;
};

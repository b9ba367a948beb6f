#pragma once
// The desk's branch switch dialog: the group's shops with the one the desk is
// in marked, a warning that the open carts will be cleared, and the switch
// that moves the session to the chosen shop. The state lives in
// PosBranchState; the view follows it.

#include "core/models/branches.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>

class QVBoxLayout;
class PosTap;

class PosBranchState : public QObject {
    Q_OBJECT
public:
    // Kept for as long as the dialog is open; none shows the progress indicator.
    explicit PosBranchState(std::optional<BranchesInfo> branches, QObject* parent = nullptr);

    const std::optional<BranchesInfo>& branches() const { return branches_; }
    QList<BranchRow> rows() const;
    const std::optional<int64_t>& selected() const { return selected_; }
    bool busy() const { return busy_; }
    bool closed() const { return closed_; }

    // ---- derived on every build
    bool here(const BranchRow& row) const;
    // Closed, blocked or here: cannot be chosen.
    bool off(const BranchRow& row) const;
    // The tapped shop, else the first that is not off.
    std::optional<int64_t> effective() const;
    std::optional<BranchRow> chosen() const;
    bool isChosen(const BranchRow& row) const;
    // The carts of this device holding a line, read anew each time.
    static int openCarts();
    // The warning's text; empty with no open cart.
    static QString warning();

    enum class Badge { here, closed, main, employees };
    Badge badge(const BranchRow& row) const;
    QString badgeText(const BranchRow& row) const;
    // The trimmed address; else "Asosiy" for the main shop; else empty.
    static QString secondLine(const BranchRow& row);
    bool canSwitch() const;
    QString switchLabel() const;

    // ---- actions
    // A tap on a row that is not off, while not busy.
    void tap(const BranchRow& row);
    // Moves the session to the row's shop; context: the dialog, for its own navigator.
    QCoro::Task<void> go(QWidget* context, BranchRow row);
    void close();

signals:
    void changed();

private:
    void notify();
    std::optional<BranchesInfo> branches_;
    std::optional<int64_t> selected_;
    bool busy_ = false;
    bool closed_ = false;
};

class PosBranch : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 640;
    // Takes the state over.
    explicit PosBranch(PosBranchState* state, QWidget* parent = nullptr);
    ~PosBranch() override;
    PosBranchState* state() const { return state_; }
    PosTap* row(int64_t id) const;
    PosTap* switchButton() const;
    PosTap* cancelButton() const;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void refresh();
    PosBranchState* state_;
    QVBoxLayout* bodyLay_ = nullptr;
    QWidget* body_ = nullptr;
};

namespace pos_branch {

inline constexpr int kWidth = PosBranch::kWidth;

// Completes when the dialog closes.
QCoro::Task<void> showPosBranch(QWidget* context, BranchesInfo branches);

} // namespace pos_branch

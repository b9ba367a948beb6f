#pragma once
// The full-screen point-of-sale desk: a rail of tabs, a header and one
// screen at a time, or the lock screen, or the customer display. The state
// (which screen, paying, the last sale, the sub-modes, the branches) lives in
// PosShellState outside the widgets; the desk rebuilds whole from it on
// every change of the state or of its controller.

#include "core/models/branches.h"
#include "core/models/goods.h"
#include "screens/pos/pos_controller.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class HardwareScanListener;
class PosIntake;

enum class PosTab { kassa, search, shift, display, receipts };
// "PosTab.kassa", ...
QString posTabText(PosTab tab);

struct PosStart {
    // The tab a new desk opens on.
    static inline PosTab tab = PosTab::kassa;
};

// The channel of scanned codes to the return screen; set(none) then set(code)
// delivers the same code twice.
class PosCodeNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const std::optional<QString>& value() const { return value_; }
    void set(std::optional<QString> v) {
        value_ = std::move(v);
        emit changed();
    }

signals:
    void changed();

private:
    std::optional<QString> value_;
};

class PosShellState : public QObject {
    Q_OBJECT
public:
    // What the screen area shows, first match wins.
    enum class Screen { done, intakeEmpty, intake, ret, pay, shift, search, receipts, kassa };

    explicit PosShellState(QObject* parent = nullptr);
    ~PosShellState() override;

    PosController* controller() const { return controller_; }
    PosCodeNotifier* returnCode() const { return returnCode_; }

    PosTab tab() const { return tab_; }
    bool paying() const { return paying_; }
    bool locked() const { return locked_; }
    bool display() const { return display_; }
    const std::optional<PosSaleResult>& result() const { return result_; }
    const std::optional<QString>& mode() const { return mode_; }
    const std::optional<Product>& intakeProduct() const { return intakeProduct_; }
    const std::optional<QString>& intakeBarcode() const { return intakeBarcode_; }
    bool newProduct() const { return newProduct_; }
    const std::optional<BranchesInfo>& branches() const { return branches_; }
    bool closed() const { return closed_; }

    // ---- what the desk shows
    Screen screen() const;
    // The rail item lit now (none on the sale-done screen; never Xaridor).
    std::optional<PosTab> highlighted() const;
    QString title() const;
    bool showsBranchChip() const;
    // The current branch's name: the row flagged current or of the current
    // id, else the signed-in shop's name, else empty.
    QString branchName() const;
    // The signed-in employee's name, else the owner's, else the shop's, trimmed.
    static QString seller();

    // ---- transitions
    void go(PosTab tab);
    void setLocked(bool on);
    void setDisplay(bool on);
    void setPaying(bool on);
    void clearMode();
    // The payment ended with a sale.
    void finishSale(PosSaleResult result);
    // Back from the sale-done screen.
    void clearResult();
    void setNewProduct();
    void clearIntake();
    void openIntake(const QString& code);
    void openReturn();
    // A code from the scanner (context: the desk, for the dialogs it may open).
    void onCode(QWidget* context, const QString& code);
    QCoro::Task<void> intakeCode(QString code);
    void takeBranches(BranchesInfo info);

    // Loads the products and shift, and asks for the branches without waiting.
    void start();
    // Releases the controller and the code channel; nothing changes after it.
    void close();

signals:
    void changed();

private:
    void notify();
    QCoro::Task<void> loadBranches_();

    PosController* controller_;
    PosCodeNotifier* returnCode_;
    PosTab tab_ = PosStart::tab;
    bool paying_ = false;
    bool locked_ = false;
    bool display_ = false;
    std::optional<PosSaleResult> result_;
    std::optional<QString> mode_;
    std::optional<Product> intakeProduct_;
    std::optional<QString> intakeBarcode_;
    bool newProduct_ = false;
    int intakeSeq_ = 0;
    std::optional<BranchesInfo> branches_;
    QString shiftShown_;
    bool closed_ = false;
};

class PosShell : public QWidget {
    Q_OBJECT
public:
    explicit PosShell(QWidget* parent = nullptr);
    ~PosShell() override;
    PosShellState* state() const { return state_; }
    PosController* controller() const { return state_->controller(); }
    HardwareScanListener* scanListener() const { return listener_; }
    // How many times the desk was built (tests).
    int builds() const { return builds_; }
    // The scanner's way in (also the camera scan's).
    void deliverCode(const QString& code);
    // Below this width the header's chips drop their secondary texts.
    static constexpr int kCompactBelow = 1180;
    bool compact() const { return compact_; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void rebuild();
    QWidget* buildDesk();
    QWidget* rail();
    QWidget* header();
    QWidget* screenArea();
    void exitPos();
    void scanCamera();

    PosShellState* state_;
    HardwareScanListener* listener_ = nullptr;
    QWidget* host_ = nullptr;
    QPointer<QWidget> current_;
    // Views moved into each new desk while their screen stays: the desk redraws on every change of
    // its controller, and the kassa's scroll, the search's query, the shift's typing, a sale or a
    // print on its way outlast it.
    QPointer<QWidget> search_, kassa_, shift_, pay_, done_, receipts_, return_;
    QPointer<QWidget> lock_, display_;
    // The intake keeps what was typed while the frame hands it the same product and code.
    QPointer<PosIntake> intake_;
    int builds_ = 0;
    bool compact_ = true;
};

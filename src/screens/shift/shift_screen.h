#pragma once
// The cash shift screen: with no shift open, the card that opens one with the
// cash in the drawer; while one is open, since when and by whom, how long, the
// drawer's movements and the cash it should hold, and the count that closes
// it. One column below 1000 px; from there a hero band, the movements table,
// a close panel with quick amounts and the last closed shifts.

#include "screens/shift/shift_state.h"
#include "ui/frames.h"

#include <QPointer>

#include <optional>

class AmountField;
class DsButton;
class DsIconButton;
class InputBox;
class QLabel;
class QVBoxLayout;

class ShiftScreen : public SubPage {
    Q_OBJECT
public:
    // Without `load` the state waits to be filled (fixtures) and rebuild() shows it.
    explicit ShiftScreen(bool load = true, QWidget* parent = nullptr);
    ~ShiftScreen() override;
    ShiftScreenState* state() const { return state_; }
    bool wideShown() const { return wide_; }
    DsIconButton* historyButton() const { return historyButton_; }
    // The narrow layout's close bar (hidden in the other states and layouts).
    QWidget* bottomBar() const { return bottom_; }
    DsButton* closeBarButton() const { return closeBar_; }
    // The desk block's height now (0 outside the open desk layout).
    int blockHeight() const;
    void rebuild();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    struct Parts {
        DsIconButton* history;
        QWidget* historySlot;
        DsButton* closeBar;
        QWidget* bottom;
        static Parts make();
    };
    ShiftScreen(bool load, Parts parts, QWidget* parent);
    QWidget* scrollOf(QWidget* inner, bool constrained);
    QWidget* buildNarrow();
    QWidget* buildWide();
    QWidget* _noneView();
    QWidget* _statusCard(const Shift& s);
    QWidget* _breakdown(const Shift& s);
    QWidget* _countedBlock();
    QWidget* _pcHero(const Shift& s);
    QWidget* _pcBreakdown(const Shift& s);
    QWidget* _pcClosePanel();
    QWidget* _pcClosed();
    QWidget* _pcClosedTile(const Shift& s);
    QWidget* noteField();
    void syncTyped();
    void syncTick();
    void syncCloseButtons();
    void setCounted(double amount);
    int bodyWidth() const;

    ShiftScreenState* state_;
    QVBoxLayout* hostLay_;
    QPointer<QWidget> content_;
    DsIconButton* historyButton_;
    QWidget* bottom_;
    DsButton* closeBar_;
    bool wide_ = false;
    // Views that follow the typed count or the clock without a rebuild.
    QPointer<QWidget> block_;
    QPointer<QVBoxLayout> diffHost_;
    QPointer<QWidget> diffShown_;
    QPointer<QWidget> noteBox_;
    QPointer<QVBoxLayout> chipsHost_;
    QPointer<QWidget> chipsShown_;
    QPointer<DsButton> panelClose_;
    QPointer<QLabel> elapsed_, elapsedCaption_, heroTitle_;
    QString diffKey_;
    std::optional<double> shownExpected_;
};

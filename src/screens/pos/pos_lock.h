#pragma once
// The desk's lock screen, in place of the whole desk between cashiers: the
// time, the date, the shop and the shift on the left; the seller tiles, the
// PIN's dots and the keypad on the right. The state lives in PosLockState;
// the view follows it.

#include "screens/pos/pos_lock_state.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class ColorTween;
class PosController;
class PosKeypad;
class PosLabel;
class PosTap;
class QBoxLayout;
class QHBoxLayout;
class QVBoxLayout;

// The four dots of the PIN: filled in the accent up to the digits typed.
class PosPinDots : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDot = 20;
    static constexpr int kGap = 18;
    static constexpr int kFillMs = 150;
    explicit PosPinDots(int count = PosLockState::kPinLength, QWidget* parent = nullptr);
    void setFilled(int n);
    int filled() const { return filled_; }
    // How far dot i has turned from a ring to a filled dot (1: filled).
    double fillOf(int i) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int count_;
    int filled_ = 0;
    QList<ColorTween*> fills_;
};

class PosLock : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPanelWidth = 520;
    static constexpr int kTileHeight = 104;
    static constexpr int kTileMs = 180;
    static constexpr int kKeyHeight = 84;
    static constexpr int kMinKeyHeight = 44;
    // Below this height two rows of tiles are shorter.
    static constexpr int kShortBelow = 700;
    static constexpr int kShortTileHeight = 84;
    // Below this width the panel narrows and the pills stack.
    static constexpr int kCompactBelow = 1100;
    static constexpr int kCompactPanelWidth = 440;

    PosLock(PosController* controller, const QString& seller, std::function<void()> onUnlock, QWidget* parent = nullptr);
    ~PosLock() override;
    PosLockState* state() const { return state_; }
    PosTap* tile(int index) const;
    // How far tile i's accent border has come in (1: the selected tile's).
    double tileBorder(int index) const;
    PosKeypad* keypad() const { return keypad_; }
    PosPinDots* dots() const { return dots_; }
    int keyHeight() const { return keyHeight_; }
    int tileHeight() const;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QWidget* infoColumn();
    QWidget* sellerPanel();
    void refresh();
    void rebuildTiles();
    void rebuildKeypad();
    void fitKeys();

    PosLockState* state_;
    QWidget* info_ = nullptr;
    QWidget* panel_ = nullptr;
    QBoxLayout* pills_ = nullptr;
    bool compact_ = false;
    PosLabel* clock_ = nullptr;
    PosLabel* date_ = nullptr;
    PosLabel* shop_ = nullptr;
    QWidget* shiftPill_ = nullptr;
    QVBoxLayout* shiftHost_ = nullptr;
    QString shiftShown_;
    PosLabel* saved_ = nullptr;
    QVBoxLayout* tilesLay_ = nullptr;
    QWidget* tiles_ = nullptr;
    QString tilesShown_;
    QList<PosTap*> tileTaps_;
    QList<ColorTween*> tileLooks_;
    PosLabel* prompt_ = nullptr;
    PosLabel* line_ = nullptr;
    PosPinDots* dots_ = nullptr;
    QVBoxLayout* keypadLay_ = nullptr;
    PosKeypad* keypad_ = nullptr;
    int keyHeight_ = kKeyHeight;
};

// The owner's sign-in code typed on a keypad: six digits, then "Ochish"
// closes the dialog with them; cancel closes it with nothing.
class PosOwnerCode : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 560;
    static constexpr int kLength = 6;
    explicit PosOwnerCode(QWidget* parent = nullptr);
    const QString& code() const { return code_; }
    void key(const QString& k);
    PosTap* openButton() const;
    PosTap* cancelButton() const;

private:
    void refresh();
    void finish(std::optional<QString> code);
    QString code_;
    QWidget* boxes_ = nullptr;
    QHBoxLayout* buttons_ = nullptr;
    QWidget* open_ = nullptr;
    QWidget* cancel_ = nullptr;
};

namespace pos_lock {

// The code dialog over the context's navigator; none when cancelled.
QCoro::Task<std::optional<QString>> askOwnerCode(QWidget* context);

} // namespace pos_lock

#pragma once
// The desk's shift tab: an information card (the mode tabs, then the prompt
// to count the drawer or the open shift's cash figures), an entry card (the
// amount typed on the keypad, the difference to the expected cash and its
// reason, quick chips and the open or close button) and the keypad. The
// state lives in PosShiftState; the view follows it.

#include "screens/pos/pos_shift_state.h"

#include "ui/text_fit.h"

#include <QColor>
#include <QLineEdit>
#include <QString>
#include <QWidget>

class PosController;
class PosKeypad;
class PosLabel;
class PosPrimary;
class QHBoxLayout;
class QVBoxLayout;
namespace decor {
class OneShot;
}

// The difference box: symbol, "Farq · status" and the signed amount, its
// colours moving to the new tone over 200 ms.
class PosShiftDiffBox : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFadeMs = 200;
    explicit PosShiftDiffBox(QWidget* parent = nullptr);
    void setDifference(const PosShiftState::Difference& d);
    const QString& tone() const { return tone_; }
    const QString& heading() const { return heading_; }
    const QString& amount() const { return amount_; }
    const QString& symbol() const { return symbol_; }
    // How far the colours have moved to the current tone (1: there).
    double mix() const { return mix_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {120, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    struct Colors {
        QColor soft, strong;
    };
    Colors colorsNow() const;
    Colors target() const;
    QString tone_, heading_, amount_, symbol_;
    Colors from_;
    double mix_ = 1;
    decor::OneShot* fade_ = nullptr;
};

// The reason's one-line field. Its hint is long in Russian: on a narrow desk
// it takes a smaller step and then a second line instead of being cut.
class PosShiftNote : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int kHintSize = 16;
    static constexpr int kHintSmallest = 13;
    explicit PosShiftNote(QWidget* parent = nullptr);
    void setHint(const QString& hint);
    const QString& hint() const { return hint_; }
    // The hint as it fits the field's width now.
    text_fit::Fit hintFit() const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QRectF hintBox() const;
    QString hint_;
};

class PosShift : public QWidget {
    Q_OBJECT
public:
    static constexpr int kKeypadCardWidth = 380;
    static constexpr int kKeyHeight = 132;
    static constexpr int kCaretHeight = 38;
    // Below this width the keypad card narrows to kCompactKeypadWidth.
    static constexpr int kCompactBelow = 1000;
    static constexpr int kCompactKeypadWidth = 232;

    PosShift(PosController* controller, const QString& seller, QWidget* parent = nullptr);
    ~PosShift() override;
    PosShiftState* state() const { return state_; }
    const QString& seller() const { return seller_; }
    PosShiftNote* noteField() const { return note_; }
    PosKeypad* keypad() const { return keypad_; }
    PosShiftDiffBox* diffBox() const { return diff_; }
    // The typed amount as the entry shows it, grouped.
    QString amountText() const;
    // The key height the keypad is built with for the room it has.
    int keyHeight() const { return keyHeight_; }
    bool compact() const { return compact_; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QWidget* infoCard();
    QWidget* entryCard();
    QWidget* keypadCard();
    void refresh();
    void rebuildInfo();
    void rebuildFoot();
    void rebuildKeypad();
    QWidget* tabs();
    QWidget* openPrompt();
    QWidget* openShift();
    // What the information card shows, to rebuild it only when that changes.
    QString infoKey() const;
    QString footKey() const;

    PosShiftState* state_;
    QString seller_;
    QVBoxLayout* infoLay_ = nullptr;
    QWidget* infoBody_ = nullptr;
    QString infoShown_;
    PosLabel* entryLabel_ = nullptr;
    QWidget* amount_ = nullptr;
    PosLabel* caption_ = nullptr;
    PosShiftDiffBox* diff_ = nullptr;
    QWidget* closeOnly_ = nullptr;
    PosShiftNote* note_ = nullptr;
    QVBoxLayout* footLay_ = nullptr;
    QWidget* foot_ = nullptr;
    QString footShown_;
    PosLabel* keypadHeading_ = nullptr;
    QVBoxLayout* keypadLay_ = nullptr;
    PosKeypad* keypad_ = nullptr;
    int keyHeight_ = kKeyHeight;
    QWidget* keypadCard_ = nullptr;
    QWidget* infoCard_ = nullptr;
    QWidget* entryCard_ = nullptr;
    bool compact_ = false;
};

#pragma once
// The desk's payment screen: the order summary, the method tiles with the
// cash + card switch, the amount card (what was given and what follows, the
// quick sums, the finish) and the keypad. It reads and calls PosPayState; the
// desk keeps one view while the payment lasts, so a sale on its way outlives
// the desk's redraws.

#include "screens/pos/pos_pay_state.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class PosController;
class PosKeypad;
class PosLabel;
class PosLineList;
class PosPrimary;
class PosTap;
class QHBoxLayout;
class QVBoxLayout;
struct PosSaleResult;

// The amount in the biggest bold figures up to a size that fit the width.
class PosPayFigure : public QWidget {
    Q_OBJECT
public:
    PosPayFigure(qreal maxSize, QColor color, QWidget* parent = nullptr);
    void setText(const QString& text);
    void setColor(const QColor& c);
    QString text() const { return text_; }
    QColor color() const { return color_; }
    // The size the text is drawn at for the current width.
    qreal fittedSize() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    qreal max_;
    QColor color_;
};

// The cash + card switch: the knob slides in 180 ms (at once without motion).
class PosPaySwitch : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSlideMs = 180;
    explicit PosPaySwitch(bool on, QWidget* parent = nullptr);
    void setOn(bool on);
    bool isOn() const { return on_; }
    // 0 off, 1 on, between while sliding.
    qreal knob() const { return knob_; }
    QVariantAnimation* slide() const { return slide_; }
    QSize sizeHint() const override { return {52, 30}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool on_;
    qreal knob_;
    QVariantAnimation* slide_;
};

// The right box of the amount card: its tone's colours change over 200 ms.
class PosPayRightBox : public QWidget {
    Q_OBJECT
public:
    static constexpr int kToneMs = 200;
    explicit PosPayRightBox(qreal figureSize, QWidget* parent = nullptr);
    void setBox(const PosPayState::RightBox& box);
    const PosPayState::RightBox& box() const { return box_; }
    // The fill and ink now (between two tones while changing).
    QColor fill() const { return fill_; }
    QColor ink() const { return ink_; }
    QVariantAnimation* fade() const { return fade_; }
    PosLabel* label() const { return label_; }
    PosPayFigure* figure() const { return figure_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void apply(const QColor& fill, const QColor& ink);
    PosPayState::RightBox box_;
    QColor fill_, ink_, fromFill_, fromInk_, toFill_, toInk_;
    PosLabel* label_;
    PosPayFigure* figure_;
    QVariantAnimation* fade_;
};

class PosPay : public QWidget {
    Q_OBJECT
public:
    PosPay(PosController* controller, std::function<void(PosSaleResult)> onDone,
           std::function<void(const QString&)> openIntake, QWidget* parent = nullptr);
    ~PosPay() override;
    PosPayState* state() const { return state_; }

    // The column widths and key height a size gets.
    struct Metrics {
        bool narrow = false;
        int summary = 330, keypad = 380, gap = 18, pad = 20, keyHeight = 132;
        bool operator==(const Metrics&) const = default;
    };
    static Metrics metricsFor(const QSize& size);
    const Metrics& metrics() const { return metrics_; }

    // Views the tests and the gallery read.
    PosKeypad* keypad() const { return keypad_; }
    PosPrimary* finishButton() const { return finish_; }
    PosPayRightBox* rightBox() const { return right_; }
    PosPaySwitch* mixedSwitch() const { return switch_; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void build();
    QWidget* summaryColumn();
    QWidget* middleColumn();
    QWidget* keypadColumn();
    void refresh();
    void refreshTiles();
    void refreshQuick();
    void refreshFinish();
    void startFinish();

    PosPayState* state_;
    Metrics metrics_;
    QWidget* body_ = nullptr;
    // The summary.
    PosLabel* heading_ = nullptr;
    PosLineList* lines_ = nullptr;
    QWidget* discountRow_ = nullptr;
    PosLabel* discount_ = nullptr;
    PosPayFigure* totalFigure_ = nullptr;
    // The controls.
    QHBoxLayout* tilesRow_ = nullptr;
    QString tilesKey_;
    PosTap* mixedRow_ = nullptr;
    PosPaySwitch* switch_ = nullptr;
    PosLabel* mixedTitle_ = nullptr;
    PosLabel* mixedState_ = nullptr;
    PosLabel* givenLabel_ = nullptr;
    PosPayFigure* given_ = nullptr;
    PosPayRightBox* right_ = nullptr;
    QWidget* restRow_ = nullptr;
    PosLabel* rest_ = nullptr;
    QList<QWidget*> slots_;
    QString quickKey_;
    QVBoxLayout* finishHost_ = nullptr;
    PosPrimary* finish_ = nullptr;
    QString finishKey_;
    PosKeypad* keypad_ = nullptr;
};

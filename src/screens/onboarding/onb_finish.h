#pragma once
// The end of a tour: the finish screen with the run's figures or its learnt
// chapters and the way to the first sale or home; on the phone the tip that
// points at where the tour can be replayed.

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace onb_finish {

// The first sale is offered only to whom the kassa tab is open; the home button is primary without it.
bool firstSaleShown();
// The owner's body or the employee's.
QString bodyKey();

struct Stat {
    QString value;
    QString label;
    bool accent = false;
    bool operator==(const Stat&) const = default;
};
// Chapters done over the run's, steps shown, minutes spent.
QList<Stat> stats();
// "✓ title" for each completed chapter of the run, in chapter order.
QStringList learnt();

// Both close the pages, open their place, then close the finish screen.
void firstSale();
void home();

// The tip's arrow only in a window at most 452 wide.
bool tipArrow(int windowWidth);

} // namespace onb_finish

#include <QObject>
#include <QPointer>

class OnbButton;
class QVBoxLayout;

// Which of the two segments shows: the figures or the learnt chapters.
class OnbFinishState : public QObject {
    Q_OBJECT
public:
    explicit OnbFinishState(QObject* parent = nullptr) : QObject(parent) {}
    bool learnt() const { return learnt_; }
    void setLearnt(bool on);

signals:
    void changed();

private:
    bool learnt_ = false;
};

// The two segments; the selected one in the accent colour.
class OnbFinishSegments : public QWidget {
    Q_OBJECT
public:
    OnbFinishSegments(OnbFinishState* state, QWidget* parent = nullptr);
    QWidget* segment(int i) const { return i == 0 ? first_ : second_; }

private:
    QWidget* first_ = nullptr;
    QWidget* second_ = nullptr;
};

class OnbFinish : public QWidget {
    Q_OBJECT
public:
    // modal: inside the desk card, as high as its content; else full screen with the middle scrolling.
    explicit OnbFinish(bool modal, QWidget* parent = nullptr);
    bool modal() const { return modal_; }
    OnbFinishState* state() const { return state_; }
    OnbButton* firstSaleButton() const { return sale_; }
    OnbButton* homeButton() const { return home_; }
    OnbFinishSegments* segments() const { return segments_; }
    // What the middle shows now: the tiles' values, or the learnt pills' texts.
    QStringList statValues() const { return statValues_; }
    QStringList pillTexts() const { return pills_; }
    QList<QWidget*> confetti() const { return confetti_; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void buildMiddle();
    bool modal_;
    OnbFinishState* state_;
    QWidget* middle_ = nullptr;
    QVBoxLayout* middleLay_ = nullptr;
    QWidget* confettiLayer_ = nullptr;
    QList<QWidget*> confetti_;
    OnbFinishSegments* segments_ = nullptr;
    OnbButton* sale_ = nullptr;
    OnbButton* home_ = nullptr;
    QStringList statValues_, pills_;
};

// On the phone, after the finish screen: points at the last tab, where the tour is replayed.
class OnbTip : public QWidget {
    Q_OBJECT
public:
    explicit OnbTip(QWidget* parent = nullptr);
    QWidget* card() const { return card_; }
    QWidget* arrow() const { return arrow_; }
    QWidget* beacon() const { return beacon_; }
    OnbButton* okButton() const { return ok_; }
    // The height of the phone tab bar the tip stands above.
    static constexpr int kTabBarHeight = 64;

protected:
    void resizeEvent(QResizeEvent*) override;
    bool event(QEvent* e) override;

private:
    void place();
    QWidget* widgetUnder(const QPoint& global);
    QWidget* card_ = nullptr;
    QWidget* arrow_ = nullptr;
    QWidget* beacon_ = nullptr;
    OnbButton* ok_ = nullptr;
    QPointer<QWidget> pressed_;
};

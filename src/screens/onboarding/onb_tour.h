#pragma once
// What the user sees during the guided tour: a dimmed coat over the whole
// window with a rounded, ringed hole around the current step's element, a
// step card beside it (desk) or above or below it (phone) with a caret
// pointing at it, and on desk a chapter progress pill at the top. It draws
// the tour controller's state and turns its buttons and the arrow keys,
// Enter and Escape into the controller's commands; it drives nothing itself.

#include "screens/onboarding/onb_tour_geom.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <optional>

class QTimer;
class QLabel;
class QScrollArea;
class QGraphicsOpacityEffect;
class OnbButton;
namespace decor {
class OneShot;
}

// The coat: fills the window except a rounded hole, rings the hole, and takes
// every click without doing anything with it.
class OnbScrim : public QWidget {
    Q_OBJECT
public:
    explicit OnbScrim(QWidget* parent = nullptr);
    // Repaints only when something drawn changes.
    void set(const std::optional<QRectF>& hole, double radius, const QColor& scrim, const QColor& ring);
    std::optional<QRectF> hole() const { return hole_; }
    double radius() const { return radius_; }
    int paints() const { return paints_; }
    int clicksTaken() const { return clicks_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    std::optional<QRectF> hole_;
    double radius_ = 14;
    QColor scrim_, ring_;
    int paints_ = 0;
    int clicks_ = 0;
};

class OnbTour : public QWidget {
    Q_OBJECT
public:
    // Lies over the whole parent (the window's top view) and follows its size.
    explicit OnbTour(QWidget* parent);
    ~OnbTour() override;

    // The card's texts for the controller's current entry.
    static QString _nextText();
    static QString _skipText();
    static QString _title();
    static QString _body();
    static QString _stepText();
    static QString _chapterText();
    static int _chapterNo();
    static double _estHeight(bool desk);
    // The step's preferred side; a side function that throws counts as none.
    static std::optional<TourSide> _stepSide();
    // A key event as the tour takes it: true when handled (swallowed).
    static bool _onKey(const QKeyEvent* e);
    static bool _navKey(int key);

    void _measure(bool force);
    void _sync();

    // What is laid out now (tests and the gallery).
    std::optional<QRect> measured() const { return rect_; }
    std::optional<QRectF> spot() const { return spot_; }
    const onb_tour::CardPlace& place() const { return place_; }
    // Where the card, the caret and the spot are heading (their places once the move ends).
    QRectF cardTarget() const { return cardTo_; }
    QRectF caretTarget() const { return caretTo_; }
    OnbScrim* scrim() const { return scrim_; }
    QWidget* card() const { return card_; }
    QWidget* caret() const { return caret_; }
    QWidget* spotGlow() const { return spotGlow_; }
    QWidget* deskPill() const { return pill_; }
    QWidget* content() const { return content_; }
    QString contentKey() const { return key_; }
    int builds() const { return builds_; }
    // Settles every running move and fade at its end (the gallery's pictures).
    void settle();

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void rebuild_();
    void layoutAll_(bool animate);
    void applyMove_(double v);
    QWidget* deskCard_();
    QWidget* phoneCard_();
    QWidget* deskPill_();
    QWidget* buttonsRow_(bool desk);
    void setDim_(OnbButton* next);
    QWidget* mock_();
    void crossFade_(QWidget* fresh, bool fade);
    void retire_();

    std::optional<QRect> rect_;
    std::optional<QRectF> spot_;
    onb_tour::CardPlace place_;
    QTimer* timer_ = nullptr;
    OnbScrim* scrim_ = nullptr;
    QWidget* card_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QPointer<QLabel> outgoing_;
    QWidget* caret_ = nullptr;
    QWidget* caretBody_ = nullptr;
    onb_tour::CaretBob caretBob_ = onb_tour::CaretBob::None;
    QWidget* spotGlow_ = nullptr;
    double spotRadius_ = -1;
    QWidget* pill_ = nullptr;
    QString key_;
    int builds_ = 0;
    bool lastBusy_ = false;
    bool instant_ = false;
    std::optional<bool> relayoutAsked_;
    // The move from the places shown to the new ones.
    decor::OneShot* move_ = nullptr;
    decor::OneShot* fade_ = nullptr;
    decor::OneShot* dim_ = nullptr;
    QRectF cardFrom_, cardTo_, caretFrom_, caretTo_;
    std::optional<QRectF> spotFrom_, spotTo_;
    std::optional<QRectF> holeShown_;
    double dimFrom_ = 1, dimTo_ = 1;
    QPointer<QGraphicsOpacityEffect> dimEffect_;
};

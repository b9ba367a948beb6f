#pragma once
// The layer that lays the onboarding over the whole app: the app's navigator
// below, the view of the current phase above it (full screen, as a modal over
// the blurred app, or on a clear surface for the tour and the tip), the
// meaning of the back action while a phase shows, and the reset of the
// onboarding when the token goes or the shop changes.

#include "screens/onboarding/onb_state.h"
#include "screens/onboarding/onb_tour.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <optional>

namespace decor { class OneShot; }

// An opaque page over the whole app: the page background with its backdrop
// holding the child. Nothing below it can be touched.
class OnbFull : public QWidget {
    Q_OBJECT
public:
    explicit OnbFull(QWidget* child, QWidget* parent = nullptr);
    QWidget* child() const { return child_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    QWidget* child_;
};

// The app blurred under the scrim behind a catcher that takes every click;
// the child above, alone or centred in a rounded card that clips it.
class OnbModal : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCardWidth = 520;
    static constexpr int kCardGap = 48;  // the card stays this much shorter than the window
    static constexpr int kCardRadius = 24;

    // `app` is the view whose picture lies blurred below (none: only the scrim).
    OnbModal(QWidget* child, bool card, QWidget* app, QWidget* parent = nullptr);
    QWidget* child() const { return child_; }
    // The card (none without one).
    QWidget* card() const { return card_; }
    const QPixmap& backdrop() const { return backdrop_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void place();
    void snapshot();
    QWidget* child_;
    QWidget* card_ = nullptr;
    QPointer<QWidget> app_;
    QPixmap backdrop_;
};

// A see-through surface: the app below takes every click outside the areas
// that its view marked with onb_layer::markHitArea (the tip's card); a view
// that marks none takes the whole surface (the tour's own scrim).
class OnbClear : public QWidget {
    Q_OBJECT
public:
    explicit OnbClear(QWidget* child, QWidget* parent = nullptr);
    QWidget* child() const { return child_; }
    // For a view that is made with the surface as its parent (the tour overlay).
    void setChild(QWidget* child);
    // What takes input now, in the surface's coordinates (empty: the whole surface).
    QRegion hitRegion() const;

protected:
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    bool event(QEvent* e) override;

private:
    void updateMask();
    void scheduleMask();
    QWidget* child_;
    bool queued_ = false;
};

namespace onb_layer {
// Marks w as an area of its surface that takes input (see OnbClear).
void markHitArea(QWidget* w);
// How the phase is framed in this layout: "none", "full", "modal", "card" or "clear".
QString frameOf(OnbPhase phase, bool desk);
} // namespace onb_layer

class OnbLayer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFadeMs = 280;

    explicit OnbLayer(QWidget* child, QWidget* parent = nullptr);

    QWidget* child() const { return child_; }
    // The frame of the current phase (none in phase none) and the one fading out.
    QWidget* phaseView() const { return view_; }
    QWidget* outgoing() const { return out_; }
    // The tour overlay while the tour is the current phase, else null.
    OnbTour* tour() const;
    bool fading() const;

    // The system back action: true when the onboarding took it.
    bool didPopRoute();

    // The session watch: resets the onboarding when the token goes or the shop id changes.
    void _onSession();
    std::optional<int64_t> shopId() const { return shopId_; }

protected:
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void onOnb();
    QWidget* build(OnbPhase phase, bool desk);
    void fadeTo(QWidget* next);
    void endFade();
    bool ownsEvent(QObject* o) const;

    QWidget* child_;
    QPointer<QWidget> view_;
    QPointer<QWidget> out_;
    QString shownKey_;
    decor::OneShot* fade_ = nullptr;
    std::optional<int64_t> shopId_;
};

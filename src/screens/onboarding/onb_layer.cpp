/*
 * Puts one onboarding view at a time over the app widget and cross-fades when the phase changes. A
 * change in Onb runs onOnb, which has build make a frame for the phase and hands it to fadeTo;
 * view_ holds the frame coming in and out_ the one going out, until endFade removes it. The frames
 * differ in how they treat the app below: painted over, shown as a blurred picture, or left
 * reachable outside a mask. A filter on the whole application sees back keys and the mouse back
 * button before the app does.
 */
#include "screens/onboarding/onb_layer.h"

#include "core/session.h"
#include "screens/onboarding/onb_phase_views.h"
#include "screens/onboarding/onb_shop_type.h"
#include "screens/onboarding/onb_slides.h"
#include "screens/onboarding/onb_splash.h"
#include "ui/anim/anim.h"
#include "ui/anim/decor_paint.h"
#include "ui/ds_labels.h"
#include "ui/frames.h"
#include "ui/theme.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

constexpr char kHitProperty[] = "onbHitArea";

// The picture of the app softened as a blur of about `radius` pixels would:
// shrunk and stretched back with smooth scaling, twice.
QPixmap onbBlurred(const QPixmap& src, int radius) {
    // Leaving on a radius of zero also keeps the divisions below valid.
    if (src.isNull() || radius <= 0) return src;
    const QSize full = src.size();
    // With radius 4 a picture of 800 × 600 shrinks to 200 × 150. The lower bound of 1 keeps a
    // picture smaller than the radius from shrinking to nothing.
    const QSize small(std::max(1, full.width() / radius), std::max(1, full.height() / radius));
    QImage img = src.toImage().scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    img = img.scaled(full, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The second pass shrinks only to twice the small size, 400 × 300 in that example, and so
    // evens out the blocks left by the first stretch.
    img = img.scaled(small * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
              .scaled(full, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPixmap out = QPixmap::fromImage(img);
    // The sizes above are device pixels. Setting the ratio again keeps the source's logical size
    // on a dense screen.
    out.setDevicePixelRatio(src.devicePixelRatio());
    return out;
}

// A child onbCentred with a width limit, filling the height (the phone's finish view).
QWidget* onbCentred(QWidget* child, int maxWidth) {
    // The child has the only stretch factor, so it takes all the width up to its maximum; what is
    // left goes to the two side stretches in equal parts. With 800 pixels and a limit of 560 each
    // side gets 120.
    auto* box = new QWidget;
    auto* lay = new QHBoxLayout(box);
    lay->setContentsMargins(0, 0, 0, 0);
    child->setMaximumWidth(maxWidth);
    child->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    lay->addStretch(0);
    lay->addWidget(child, 1);
    lay->addStretch(0);
    return box;
}

// Escape counts only when pressed without modifiers, while the platform's back key counts with
// any.
bool onbBackKey(const QKeyEvent* e) {
    return (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) || e->key() == Qt::Key_Back;
}

} // namespace

// ---- frames -------------------------------------------------------------------------------

OnbFull::OnbFull(QWidget* child, QWidget* parent) : QWidget(parent), child_(child) {
    setObjectName(QStringLiteral("onbFull"));
    // This promises Qt that paintEvent fills every pixel, so the background is not cleared first.
    // paintEvent must go on covering the whole rect.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(new DsBackdrop(child));
}

void OnbFull::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tk(this).bg);
}

// The page covers the app: what falls through the views above is taken here.
void OnbFull::mousePressEvent(QMouseEvent* e) { e->accept(); }
// QWidget's own handlers ignore these events, which would pass them on to the parent. A double
// click needs no override here, as its default handler calls mousePressEvent.
void OnbFull::mouseReleaseEvent(QMouseEvent* e) { e->accept(); }
void OnbFull::wheelEvent(QWheelEvent* e) { e->accept(); }

namespace {

// Clips its one child to a rounded card of the page background.
class OnbCardFrame : public QWidget {
public:
    explicit OnbCardFrame(QWidget* child, QWidget* parent = nullptr) : QWidget(parent), child_(child) {
        setObjectName(QStringLiteral("onbCard"));
        child->setParent(this);
    }
    QWidget* child_;

protected:
    void resizeEvent(QResizeEvent*) override {
        // There is no layout in the card, so the child has to follow its size by hand.
        child_->setGeometry(rect());
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), OnbModal::kCardRadius, OnbModal::kCardRadius);
        // The painted round corners lie under the child, which would cover them with square ones.
        // The mask cuts the child as well.
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tk(this).bg);
        p.drawRoundedRect(QRectF(rect()), OnbModal::kCardRadius, OnbModal::kCardRadius);
    }
};

} // namespace

OnbModal::OnbModal(QWidget* child, bool card, QWidget* app, QWidget* parent)
    : QWidget(parent), child_(child), app_(app) {
    // card_ stays null without a card, and place() reads that as "the child fills the surface".
    // The picture is not taken here, because the size is not known before the view is placed and
    // shown.
    setObjectName(card ? QStringLiteral("onbModalCard") : QStringLiteral("onbModal"));
    if (card) {
        card_ = new OnbCardFrame(child, this);
    } else {
        child->setParent(this);
    }
}

void OnbModal::snapshot() {
    // app_ turns null by itself if the app view is destroyed. The picture taken before is then
    // kept, or paintEvent draws the scrim alone.
    if (!app_ || size().isEmpty()) return;
    // grab() renders app_ and its children. The layer passes its own child, a sibling of this
    // modal, so the modal is not part of its own backdrop.
    backdrop_ = onbBlurred(app_->grab(), 4);
}

void OnbModal::showEvent(QShowEvent*) {
    snapshot();
    place();
}

void OnbModal::resizeEvent(QResizeEvent*) {
    // A resize before the first show only places the child; showEvent takes the picture, and
    // taking it here too would render the app twice.
    if (isVisible()) snapshot();
    place();
}

// In a window of 800 × 600 the card is 520 wide and at most 552 high. A child that wants 700 gets
// 552 and the card lies at (140, 24). A window 400 wide gives a card of 400 at x = 0.
void OnbModal::place() {
    if (!card_) {
        child_->setGeometry(rect());
        return;
    }
    const int w = std::min(kCardWidth, width());
    // std::clamp needs an upper bound that is not below the lower one, so a window shorter than
    // the gap gives 0 here.
    const int maxH = std::max(0, height() - kCardGap);
    // Wrapped text needs more height in a narrow card, so such a child is asked for its height at
    // this very width. A child without a size hint reports -1, which the clamp raises to 0.
    const int wanted = child_->hasHeightForWidth() ? child_->heightForWidth(w) : child_->sizeHint().height();
    const int h = std::clamp(wanted, 0, maxH);
    card_->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

void OnbModal::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!backdrop_.isNull()) p.drawPixmap(rect(), backdrop_);
    p.fillRect(rect(), tk(this).scrim);
}

// The catcher: a tap on the scrim does nothing and never reaches the app.
void OnbModal::mousePressEvent(QMouseEvent* e) { e->accept(); }
void OnbModal::mouseReleaseEvent(QMouseEvent* e) { e->accept(); }
void OnbModal::mouseDoubleClickEvent(QMouseEvent* e) { e->accept(); }
void OnbModal::wheelEvent(QWheelEvent* e) { e->accept(); }

OnbClear::OnbClear(QWidget* child, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("onbClear"));
    setChild(child);
}

void OnbClear::setChild(QWidget* child) {
    child_ = child;
    // Nothing to show: nothing to catch either.
    setAttribute(Qt::WA_TransparentForMouseEvents, !child);
    if (!child) return;
    // The marks must be set before this call: only descendants that carry one by now get the
    // filter that keeps the mask up to date.
    child->setParent(this);
    child->setGeometry(rect());
    for (QWidget* w : child->findChildren<QWidget*>())
        if (w->property(kHitProperty).toBool()) w->installEventFilter(this);
    // The layout may not have placed the marked widgets yet, so the mask waits for the event loop.
    scheduleMask();
}

// isVisibleTo asks whether a widget would show if this surface did, so the answer also holds
// before the surface itself is shown. The child is added to the list because findChildren leaves
// it out.
QRegion OnbClear::hitRegion() const {
    QRegion r;
    if (!child_) return r;
    QList<QWidget*> all = child_->findChildren<QWidget*>();
    all.prepend(child_);
    for (QWidget* w : all)
        if (w->property(kHitProperty).toBool() && w->isVisibleTo(this))
            r += QRect(w->mapTo(this, QPoint(0, 0)), w->size());
    return r;
}

void OnbClear::updateMask() {
    queued_ = false;
    const QRegion r = hitRegion();
    // A mask cuts painting as well as input, so whatever a view draws outside its marked areas is
    // not seen.
    if (r.isEmpty()) clearMask();
    else setMask(r);
}

void OnbClear::scheduleMask() {
    // One layout pass can move several marked widgets. The flag folds their events into a single
    // update, which runs once the current event is done.
    if (queued_) return;
    queued_ = true;
    QTimer::singleShot(0, this, [this] { updateMask(); });
}

void OnbClear::resizeEvent(QResizeEvent*) {
    if (child_) child_->setGeometry(rect());
    updateMask();
}

// This only watches: the base call lets each event go on to its widget.
bool OnbClear::eventFilter(QObject* o, QEvent* e) {
    switch (e->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide: scheduleMask(); break;
    default: break;
    }
    return QWidget::eventFilter(o, e);
}

bool OnbClear::event(QEvent* e) {
    // A layout request means that sizes inside the view are about to change, and the mask with
    // them.
    if (e->type() == QEvent::LayoutRequest || e->type() == QEvent::Show) scheduleMask();
    return QWidget::event(e);
}

namespace onb_layer {

void markHitArea(QWidget* w) {
    // The mark is a dynamic property, so a widget of any class can carry it.
    if (w) w->setProperty(kHitProperty, true);
}

QString frameOf(OnbPhase phase, bool desk) {
    // Only Chapters and Finish depend on desk. build() makes the same choice in a switch of its
    // own, so a change to one has to be made in the other.
    switch (phase) {
    case OnbPhase::None: return QStringLiteral("none");
    case OnbPhase::Splash:
    case OnbPhase::Slides:
    case OnbPhase::ShopType:
    case OnbPhase::Ready:
    case OnbPhase::Staff: return QStringLiteral("full");
    case OnbPhase::DeskWelcome: return QStringLiteral("modal");
    case OnbPhase::Chapters:
    case OnbPhase::Finish: return desk ? QStringLiteral("card") : QStringLiteral("full");
    case OnbPhase::Tour:
    case OnbPhase::Tip: return QStringLiteral("clear");
    }
    return QStringLiteral("none");
}

} // namespace onb_layer

// ---- the layer ----------------------------------------------------------------------------

OnbLayer::OnbLayer(QWidget* child, QWidget* parent) : QWidget(parent), child_(child ? child : new QWidget) {
    setObjectName(QStringLiteral("onbLayer"));
    child_->setParent(this);
    // A layer rebuilt over a loaded shop (a language change) still tells the next shop from this one.
    if (const auto& shop = Session::shop()) shopId_ = shop->i("id");
    connect(&Session::instance(), &Session::changed, this, &OnbLayer::_onSession);
    connect(&Onb::instance(), &Onb::changed, this, &OnbLayer::onOnb);
    // Asked before the app's own back handling (see eventFilter).
    qApp->installEventFilter(this);
    // The old view fades out evenly while the new one follows the curve. Each effect is looked up
    // on every step, because a view may be gone or may have lost its effect.
    fade_ = new decor::OneShot(
        std::chrono::milliseconds(kFadeMs),
        [this](double v) {
            static const anim::Curve in = anim::Curve::bezier(0.2, 0.8, 0.2, 1.0);
            if (view_)
                if (auto* fx = qobject_cast<QGraphicsOpacityEffect*>(view_->graphicsEffect())) fx->setOpacity(in(v));
            if (out_)
                if (auto* fx = qobject_cast<QGraphicsOpacityEffect*>(out_->graphicsEffect())) fx->setOpacity(1 - v);
            // endFade stops this very animation and removes the effects, so it waits until the
            // callback has returned. If a new fade has started by then, it is left to run.
            if (v >= 1) QTimer::singleShot(0, this, [this] { if (!fade_->running()) endFade(); });
        },
        this);
    // Onb may already be in a phase, and no signal would come for that one.
    onOnb();
    // A view built before the first fade has nothing to fade from.
    endFade();
}

void OnbLayer::resizeEvent(QResizeEvent*) {
    // No layout is used: the app and both views share the same rect and have to be resized
    // together.
    child_->setGeometry(rect());
    if (view_) view_->setGeometry(rect());
    if (out_) out_->setGeometry(rect());
}

OnbTour* OnbLayer::tour() const {
    // The phase can be ahead of view_ until onOnb has run. The search then finds no overlay in the
    // old view and gives null.
    return view_ && Onb::instance().phase == OnbPhase::Tour ? view_->findChild<OnbTour*>() : nullptr;
}

bool OnbLayer::fading() const { return out_ != nullptr || (fade_ && fade_->running()); }

// The frames are made without a parent; fadeTo adopts them. Null means that nothing lies over the
// app.
QWidget* OnbLayer::build(OnbPhase phase, bool desk) {
    switch (phase) {
    case OnbPhase::None: return nullptr;
    case OnbPhase::Splash: return new OnbFull(new OnbSplash);
    case OnbPhase::Slides: return new OnbFull(new OnbSlides);
    case OnbPhase::ShopType: return new OnbFull(new OnbShopType);
    case OnbPhase::Ready: return new OnbFull(onb_views::ready());
    case OnbPhase::Staff: return new OnbFull(onb_views::staff());
    case OnbPhase::DeskWelcome: return new OnbModal(onb_views::deskWelcome(), false, child_);
    case OnbPhase::Chapters:
        if (desk) return new OnbModal(onb_views::chapters(true), true, child_);
        return new OnbFull(onb_views::chapters(false));
    case OnbPhase::Finish:
        if (desk) return new OnbModal(onb_views::finish(true), true, child_);
        return new OnbFull(onbCentred(onb_views::finish(false), 560));
    case OnbPhase::Tour: {
        auto* surface = new OnbClear(nullptr);
        // The overlay takes its parent's size when made: a surface of no size would look like a layout change.
        surface->resize(size());
        // The overlay needs the surface as its parent when it is made, so the surface starts
        // without a child and gets it here.
        surface->setChild(new OnbTour(surface));
        return surface;
    }
    case OnbPhase::Tip: return new OnbClear(onb_views::tip());
    }
    return nullptr;
}

void OnbLayer::onOnb() {
    const Onb& o = Onb::instance();
    const QString frame = onb_layer::frameOf(o.phase, o.desk);
    // Keyed by the phase (and its frame): a new tour step keeps the view it has.
    const QString key = QString::number(int(o.phase)) + QLatin1Char('|') + frame;
    // If desk flips during Ready, the frame stays "full", the key is equal and the view is kept.
    // During Chapters it goes from "full" to "card" and the view is rebuilt.
    if (key == shownKey_) return;
    // Stored before building, so a change signal for the same phase raised during the build does
    // not make a second view.
    shownKey_ = key;
    QWidget* next = build(o.phase, o.desk);
    fadeTo(next);
}

void OnbLayer::fadeTo(QWidget* next) {
    // A fade still running gives way: its outgoing view goes at once.
    if (out_) {
        out_->hide();
        // The phase may have been changed by a handler of this view that is still running, so
        // deletion waits for the event loop.
        out_->deleteLater();
        out_ = nullptr;
    }
    fade_->stop();
    out_ = view_;
    view_ = next;
    if (out_) {
        // What fades out no longer takes input.
        out_->setAttribute(Qt::WA_TransparentForMouseEvents);
        out_->setEnabled(false);
        // A view replaced in the middle of its own fade-in starts again from full opacity;
        // setGraphicsEffect deletes the effect it had.
        auto* fx = new QGraphicsOpacityEffect(out_);
        fx->setOpacity(1);
        out_->setGraphicsEffect(fx);
    }
    if (view_) {
        view_->setParent(this);
        view_->setGeometry(rect());
        auto* fx = new QGraphicsOpacityEffect(view_);
        // Set before show(), or the new view would flash once at full strength.
        fx->setOpacity(0);
        view_->setGraphicsEffect(fx);
        // A child added to a parent that is already visible stays hidden until it is shown.
        // raise() then puts it above the app and the outgoing view.
        view_->show();
        view_->raise();
        // The page takes the keys from the app below; the tip leaves them there.
        const OnbPhase phase = Onb::instance().phase;
        // Focus that a widget inside the new view has already taken is left where it is.
        QWidget* focused = QApplication::focusWidget();
        if (phase != OnbPhase::Tip && phase != OnbPhase::Tour && !(focused && view_->isAncestorOf(focused))) {
            view_->setFocusPolicy(Qt::StrongFocus);
            view_->setFocus(Qt::OtherFocusReason);
        }
    }
    // Without animation endFade must still run, or the new view would stay at opacity 0 and the
    // old one would remain.
    if (anim::reduceMotion(this)) {
        endFade();
        return;
    }
    fade_->start();
}

void OnbLayer::endFade() {
    fade_->stop();
    if (out_) {
        out_->hide();
        out_->deleteLater();
        out_ = nullptr;
    }
    // Removing the effect makes the view fully opaque and spares it the offscreen drawing that an
    // effect costs on every repaint.
    if (view_) view_->setGraphicsEffect(nullptr);
}

bool OnbLayer::didPopRoute() {
    // False leaves the action to the app. ShopType steps back to Slides and the tour asks Onb for
    // its own step; the other phases take the action and do nothing, so back cannot leave them.
    switch (Onb::instance().phase) {
    case OnbPhase::None:
    case OnbPhase::Tip: return false;
    case OnbPhase::ShopType: Onb::go(OnbPhase::Slides); return true;
    case OnbPhase::Tour: Onb::back(); return true;
    case OnbPhase::Splash:
    case OnbPhase::Slides:
    case OnbPhase::Ready:
    case OnbPhase::Staff:
    case OnbPhase::DeskWelcome:
    case OnbPhase::Chapters:
    case OnbPhase::Finish: return true;
    }
    return false;
}

bool OnbLayer::ownsEvent(QObject* o) const {
    // The application filter also sees objects that are not widgets, such as the native window
    // through which a key passes first. The cast drops those, so one key press counts once, and
    // the window test leaves dialogs alone.
    auto* w = qobject_cast<QWidget*>(o);
    return w && isVisible() && w->window() == window();
}

bool OnbLayer::eventFilter(QObject* o, QEvent* e) {
    const OnbPhase phase = Onb::instance().phase;
    if (phase == OnbPhase::None || phase == OnbPhase::Tip) return QWidget::eventFilter(o, e);
    switch (e->type()) {
    case QEvent::ShortcutOverride: {
        // The app's own back shortcuts stay quiet while the onboarding holds the screen.
        auto* k = static_cast<QKeyEvent*>(e);
        if (onbBackKey(k) && ownsEvent(o)) {
            // Accepting this event tells Qt to deliver the key as an ordinary press instead of
            // firing a shortcut. That press then arrives in the case below, or at the tour
            // overlay.
            e->accept();
            return true;
        }
        break;
    }
    case QEvent::KeyPress: {
        auto* k = static_cast<QKeyEvent*>(e);
        if (!onbBackKey(k) || !ownsEvent(o)) break;
        // Escape in the tour is the overlay's own key (it ends the tour).
        if (phase == OnbPhase::Tour && k->key() == Qt::Key_Escape) break;
        // A held key counts as one step back; its repeats are swallowed.
        if (k->isAutoRepeat()) return true;
        return didPopRoute();
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() != Qt::BackButton || !ownsEvent(o)) break;
        // The press has already done the step. Its release is taken too, so that the app does not
        // get one without a press.
        if (e->type() == QEvent::MouseButtonRelease) return true;
        return didPopRoute();
    }
    default: break;
    }
    return QWidget::eventFilter(o, e);
}

void OnbLayer::_onSession() {
    const auto& shop = Session::shop();
    const std::optional<int64_t> id = shop ? std::optional<int64_t>(shop->i("id")) : std::nullopt;
    // Both ids must be known: going from shop 7 to 9 is a change, going from none to 7 is a first
    // load.
    const bool shopChanged = id && shopId_ && *id != *shopId_;
    if (!Session::authed() || shopChanged) Onb::reset();
    // Forgetting the id at sign-out makes the next shop a first load. While signed in, a moment
    // without a shop keeps the old id, so 7, none, 9 still counts as a change.
    if (!Session::authed()) shopId_.reset();
    if (id) shopId_ = id;
}

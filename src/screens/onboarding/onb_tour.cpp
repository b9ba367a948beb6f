/*
 * Covers its parent widget with the guided tour: a dark coat with a hole over the current target,
 * a card with texts and buttons, a caret and, on desk, a progress pill. The run itself lives in
 * Onb; clicks and keys here only call Onb. Each changed() signal, a timer and a resize of the
 * parent lead through _measure() to rebuild_(), which builds fresh card content, picks the places
 * and leaves the geometry to layoutAll_(). The movement then runs in applyMove_(), which records
 * the hole on screen so that the next move can start from it. Outside the Tour phase rebuilds do
 * nothing.
 */
#include "screens/onboarding/onb_tour.h"

#include "core/i18n.h"
#include "screens/onboarding/onb_kit.h"
#include "screens/onboarding/onb_mocks.h"
#include "screens/onboarding/onb_state.h"
#include "shell/tour_keys.h"
#include "ui/anim/anim.h"
#include "ui/anim/decor.h"
#include "ui/anim/glow.h"
#include "ui/anim/kf.h"
#include "ui/fonts.h"
#include "ui/perf.h"
#include "ui/plain_label.h"
#include "ui/text_fit.h"
#include "ui/theme.h"
#include "ui/trust_views.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

// When true, the card's move, the content's cross-fade and the button's dimming jump to their end
// state instead of playing.
bool onbTourFrozen(const QWidget* w) { return Perf::lite() || anim::reduceMotion(w); }

// Mixes position and size separately: e of 0 gives a and 1 gives b, so a left edge going from 100
// to 200 stands at 125 for e = 0.25.
QRectF onbLerp(const QRectF& a, const QRectF& b, double e) {
    const auto mix = [e](double x, double y) { return x + (y - x) * e; };
    return QRectF(mix(a.left(), b.left()), mix(a.top(), b.top()), mix(a.width(), b.width()), mix(a.height(), b.height()));
}

// The caret: a square of the card's colour turned by 45 degrees.
class OnbCaretDiamond : public QWidget {
public:
    OnbCaretDiamond() {
        setFixedSize(16, 16);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        markStaticPicture(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The origin moves to the middle of the 16 by 16 box first, so the rotation turns the
        // square around its own centre.
        p.translate(8, 8);
        p.rotate(45);
        p.setPen(Qt::NoPen);
        p.setBrush(tk(this).surface);
        // 16 on the side would reach past the box once turned: the visible tip is what counts.
        p.drawRoundedRect(QRectF(-5.66, -5.66, 11.31, 11.31), 3, 3);
    }
};

// The rounded surface that holds the card's content.
class OnbCardShell : public QWidget {
public:
    // Covers the mouse events without a handler here, such as double clicks: they stop at the card
    // instead of going up to the tour widget.
    OnbCardShell() { setAttribute(Qt::WA_NoMousePropagation); }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset keeps the 1-wide border, which is drawn centred on its path, inside
        // the widget and sharp.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(t.line, 1));
        p.setBrush(t.surface);
        p.drawRoundedRect(r, theme::radius::x4l, theme::radius::x4l);
    }
    // The card keeps its clicks: they never reach the coat below.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
};

// The desk card's skip control: a text link filling the free width, its whole 44-high area tappable.
class OnbTourLink : public DsTappable {
public:
    OnbTourLink(const QString& text, DsTap tap) : text_(text) {
        setOnTap(std::move(tap));
        setFixedHeight(44);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setMinimumWidth(40);
        onb_kit::markButton(this, i18n::t(QStringLiteral("tourSkipChapterAria")));
    }
    QString text() const { return text_; }
    // The width of the text on one line at the largest size, plus 4 of slack. The layout may give
    // less, down to the minimum of 40, and fit() then adapts the text.
    QSize sizeHint() const override {
        return QSize(qCeil(QFontMetricsF(DsType::font(14, 600)).horizontalAdvance(text_)) + 4, 44);
    }

protected:
    // A long text takes the next smaller size, then a second line, before it is cut.
    text_fit::Fit fit() const { return text_fit::fit(text_, width(), 14, 600, 12, 2); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setPen(isPressed() ? tk(this).accentStrong : tk(this).muted);
        text_fit::draw(p, QRectF(rect()), fit(), Qt::AlignLeft | Qt::AlignVCenter);
    }

private:
    QString text_;
};

// One small bar of the desk pill per chapter of the run.
class OnbPillBar : public QWidget {
public:
    // The colour is fixed for the bar's life: progress shows because rebuild_() makes a new pill
    // with new bars each time.
    explicit OnbPillBar(QColor c) : c_(c) { setFixedSize(14, 4); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(c_);
        p.drawRoundedRect(QRectF(rect()), 2, 2);
    }

private:
    QColor c_;
};

// The capsule behind the desk pill's content. It takes presses and releases itself, so a click
// beside the close button does nothing to the tour.
class OnbPillFrame : public QWidget {
public:
    OnbPillFrame() { setAttribute(Qt::WA_NoMousePropagation); }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(t.line, 1));
        p.setBrush(t.surface);
        // A radius of half the height turns both ends into half circles.
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
};

// The accent dot at the start of the desk pill; it only paints itself, and the Kf wrapper in
// deskPill_() does the pulsing.
class OnbDot : public QWidget {
public:
    OnbDot() {
        setFixedSize(8, 8);
        markStaticPicture(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tk(this).accent);
        p.drawEllipse(QRectF(rect()));
    }
};

// Makes a label for the tour's texts. A one-line label ignores its own width hint, so a long text
// cannot widen the card; a caller therefore has to give it stretch or a minimum width to keep it
// readable.
QLabel* onbTourText(const QString& text, const DsTextStyle& style, bool wrap) {
    QLabel* l = ds::plainLabel(text, style, wrap);
    if (!wrap) l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return l;
}

} // namespace

// ---- OnbScrim ------------------------------------------------------------------

OnbScrim::OnbScrim(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("onb-scrim")); }

// Runs on every tick of the move, so unchanged values return early and cost no repaint of the
// full-window coat.
void OnbScrim::set(const std::optional<QRectF>& hole, double radius, const QColor& scrim, const QColor& ring) {
    if (hole == hole_ && radius == radius_ && scrim == scrim_ && ring == ring_) return;
    hole_ = hole;
    radius_ = radius;
    scrim_ = scrim;
    ring_ = ring;
    update();
}

// Fills the whole widget when there is no hole. Otherwise the rounded hole is cut out of the coat
// and outlined with a ring 2 wide, centred on the hole's edge: half of it lies on the coat, half
// inside the hole.
void OnbScrim::paintEvent(QPaintEvent*) {
    ++paints_;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath coat;
    coat.addRect(QRectF(rect()));
    if (!hole_) {
        p.fillPath(coat, scrim_);
        return;
    }
    QPainterPath hole;
    hole.addRoundedRect(*hole_, radius_, radius_);
    p.fillPath(coat.subtracted(hole), scrim_);
    p.setPen(QPen(ring_, 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(hole);
}

// The mouse handlers do not look at hole_, so a press on the spotlighted element is swallowed like
// one on the dark part; the tour advances by its buttons and keys alone.
void OnbScrim::mousePressEvent(QMouseEvent* e) {
    ++clicks_;
    e->accept();
}
void OnbScrim::mouseReleaseEvent(QMouseEvent* e) { e->accept(); }
void OnbScrim::mouseDoubleClickEvent(QMouseEvent* e) { e->accept(); }
// Keeps the page below from scrolling away under the spotlight.
void OnbScrim::wheelEvent(QWheelEvent* e) { e->accept(); }

// ---- texts ---------------------------------------------------------------------

QString OnbTour::_nextText() {
    // The first match wins: a chapter header offers to start whatever follows it, the last entry
    // of the run comes next, then a step followed by another chapter.
    if (!Onb::currentStep()) return i18n::t(QStringLiteral("tourStart"));
    if (Onb::lastEntry()) return i18n::t(QStringLiteral("tourDone"));
    if (Onb::nextIsChapter()) return i18n::t(QStringLiteral("tourNextChapter"));
    return i18n::t(QStringLiteral("tourNext"));
}

QString OnbTour::_skipText() {
    // Only the label depends on this: the skip control calls Onb::nextChapter() in both cases.
    return Onb::hasNextChapter() ? i18n::t(QStringLiteral("tourSkipChapter")) : i18n::t(QStringLiteral("tourSkip"));
}

QString OnbTour::_title() {
    // A chapter header has no step, so it falls through to the chapter's own title; with neither,
    // the title is empty.
    if (const TourStep* s = Onb::currentStep()) return i18n::t(s->title);
    const TourChapter* c = Onb::currentChapter();
    return c ? i18n::t(c->title()) : QString();
}

QString OnbTour::_body() {
    // A step's body is a function run with the tour's context and may throw. The exception must
    // not travel on through a timer slot or event handler, so the card then shows an empty body.
    try {
        if (const TourStep* s = Onb::currentStep()) return onb_chapters::tourText(s->body(Onb::instance().ctx));
        const TourChapter* c = Onb::currentChapter();
        return c ? i18n::t(c->intro()) : QString();
    } catch (...) {
        return {};
    }
}

QString OnbTour::_stepText() {
    // step() counts from 0, so step 0 of 4 reads 1/4. The cards call this only for real steps,
    // never for a header.
    const QString n = QString::number(Onb::step() + 1);
    const QString total = QString::number(Onb::currentSteps().size());
    return i18n::tx(QStringLiteral("Qadam {n}/{total}"), QStringLiteral("Шаг {n}/{total}"),
                    {{QStringLiteral("n"), n}, {QStringLiteral("total"), total}});
}

int OnbTour::_chapterNo() { return Onb::chapter() + 1; }

QString OnbTour::_chapterText() {
    // The total is the number of chapters in this run, so a run with fewer chapters counts to its
    // own end.
    return i18n::t(QStringLiteral("tourChapterOf"), {{QStringLiteral("n"), QString::number(_chapterNo())},
                                                    {QStringLiteral("total"), QString::number(Onb::instance().chapters.size())}});
}

double OnbTour::_estHeight(bool desk) {
    const TourStep* s = Onb::currentStep();
    // The placement is chosen from this estimate before the real content is measured in
    // layoutAll_(). A step's mock counts even while mock_() holds it back during preparation, so
    // its later arrival does not change the estimate.
    return onb_tour::estHeight(desk, s && s->mock.has_value());
}

std::optional<TourSide> OnbTour::_stepSide() {
    const TourStep* s = Onb::currentStep();
    // No step or no side function means no preference, and so does a side function that throws:
    // the placement then gets an empty side.
    if (!s || !s->side) return std::nullopt;
    try {
        return s->side(Onb::instance().ctx);
    } catch (...) {
        return std::nullopt;
    }
}

bool OnbTour::_navKey(int key) {
    // Return is the main key and Enter the one on the number pad; Qt reports them as two different
    // keys.
    return key == Qt::Key_Right || key == Qt::Key_Left || key == Qt::Key_Return || key == Qt::Key_Enter;
}

bool OnbTour::_onKey(const QKeyEvent* e) {
    if (e->type() != QEvent::KeyPress) return false;
    const int key = e->key();
    // A held navigation key is consumed without effect, so keeping Right pressed moves one entry
    // and not through the whole tour. Repeats of other keys count as not handled.
    if (e->isAutoRepeat()) return _navKey(key);
    switch (key) {
    case Qt::Key_Right:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Onb::next();
        return true;
    case Qt::Key_Left:
        Onb::back();
        return true;
    case Qt::Key_Escape:
        // Ends the tour as skipped, like the close buttons of the phone card and the desk pill.
        Onb::finish(false);
        return true;
    default:
        return false;
    }
}

// ---- OnbTour -------------------------------------------------------------------

OnbTour::OnbTour(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("onb-tour"));
    setAccessibleName(QStringLiteral("onb-tour"));
    setFocusPolicy(Qt::StrongFocus);
    // A child widget does not follow its parent's size by itself: eventFilter() repeats this
    // geometry on every resize of the parent.
    if (parent) {
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }
    scrim_ = new OnbScrim(this);
    card_ = new OnbCardShell;
    card_->setParent(this);
    card_->setObjectName(QStringLiteral("onb-card"));
    onb_kit::markLive(card_);
    auto* cardLay = new QVBoxLayout(card_);
    cardLay->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(card_);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The content takes the card's width, and when the card's height is capped in layoutAll_() the
    // rest is reached by scrolling vertically.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    cardLay->addWidget(scroll_);
    // An empty holder that the move shifts around. The diamond inside it plays its own bob, so the
    // two motions never set the same widget's geometry.
    caret_ = new QWidget(this);
    caret_->setObjectName(QStringLiteral("onb-caret"));
    caret_->setAttribute(Qt::WA_TransparentForMouseEvents);
    caret_->hide();

    // The three transitions get a progress v whose end is 1; other methods call set(1) to jump
    // straight to the end state.
    move_ = new decor::OneShot(std::chrono::milliseconds(onb_tour::kMoveMs), [this](double v) { applyMove_(v); }, this);
    dim_ = new decor::OneShot(std::chrono::milliseconds(onb_tour::kDimMs), [this](double v) {
        if (!dimEffect_) return;
        const double o = dimFrom_ + (dimTo_ - dimFrom_) * v;
        // Reaching full opacity switches the effect off, so the button paints directly again; a
        // dim that ends below 1 keeps its effect.
        if (v >= 1 && o >= 1) dimEffect_->setEnabled(false);
        else dimEffect_->setOpacity(o);
    }, this);
    // The new content shows at v while the picture of the old one shows at 1 - v, so 0.25 stands
    // against 0.75. At the end the effect is removed, which also deletes it, and the picture goes.
    fade_ = new decor::OneShot(std::chrono::milliseconds(onb_tour::kFadeMs), [this](double v) {
        if (auto* fx = content_ ? qobject_cast<QGraphicsOpacityEffect*>(content_->graphicsEffect()) : nullptr) {
            if (v >= 1) content_->setGraphicsEffect(nullptr);
            else fx->setOpacity(v);
        }
        if (outgoing_) {
            if (v >= 1) outgoing_->deleteLater();
            else if (auto* ofx = qobject_cast<QGraphicsOpacityEffect*>(outgoing_->graphicsEffect())) ofx->setOpacity(1 - v);
        }
    }, this);

    // The target can move without a signal from Onb, for example when its page scrolls or is laid
    // out again, so its place is polled. An unforced measure rebuilds only when the rectangle has
    // changed.
    timer_ = new QTimer(this);
    timer_->setInterval(onb_tour::kMeasureMs);
    connect(timer_, &QTimer::timeout, this, [this] { _measure(false); });
    timer_->start();
    connect(&Onb::instance(), &Onb::changed, this, [this] { _sync(); });
    // Runs after the direct call below, once the event loop turns: by then the creator of this
    // widget has had the chance to show it and lay it out.
    QTimer::singleShot(0, this, [this] { _sync(); });
    _sync();
}

OnbTour::~OnbTour() {
    if (parentWidget()) parentWidget()->removeEventFilter(this);
}

void OnbTour::_measure(bool force) {
    if (Onb::instance().phase != OnbPhase::Tour) return;
    std::optional<QRect> r = Onb::targetRect();
    // The target's rectangle comes in window coordinates, while the hole, the card and the caret
    // are placed in this widget's own. Without a parent this widget is the window and the two
    // agree.
    if (r && window() && window() != this) r = QRect(mapFrom(window(), r->topLeft()), r->size());
    // The comparison also catches a target that appears or vanishes. Callers force the rebuild
    // when something else may have changed, such as the texts, the busy state or the window's
    // size.
    if (!force && r == rect_) return;
    rect_ = r;
    rebuild_();
}

void OnbTour::_sync() {
    if (Onb::instance().phase != OnbPhase::Tour) return;
    _measure(true);
    // The keys are read in event(), which gets them only while this widget has the focus.
    if (!hasFocus()) setFocus(Qt::OtherFocusReason);
}

// Brings running transitions to their end state at once; those not running are left alone.
void OnbTour::settle() {
    if (move_->running()) move_->set(1);
    if (fade_->running()) fade_->set(1);
    if (dim_->running()) dim_->set(1);
}

bool OnbTour::event(QEvent* e) {
    if (e->type() == QEvent::ShortcutOverride) {
        // The tour's keys win over the window's shortcuts (Escape closing a page, say).
        auto* k = static_cast<QKeyEvent*>(e);
        // Qt asks with this event before it matches shortcuts. Accepting it makes the key arrive
        // as an ordinary KeyPress, which the block below handles.
        if (_navKey(k->key()) || k->key() == Qt::Key_Escape) {
            e->accept();
            return true;
        }
    }
    if (e->type() == QEvent::KeyPress) {
        if (_onKey(static_cast<QKeyEvent*>(e))) {
            e->accept();
            return true;
        }
        // Keys the tour does not use go up to the parent widget, without QWidget's own key
        // handling here.
        e->ignore();
        return false;
    }
    return QWidget::event(e);
}

bool OnbTour::eventFilter(QObject* o, QEvent* e) {
    if (o == parentWidget() && e->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        // A new window size is no new step: everything jumps to its place.
        instant_ = true;
        // Forced, because the placement depends on the window even if the target stayed put.
        // rebuild_() reads the flag within this very call, so it can be cleared right after.
        _measure(true);
        instant_ = false;
    }
    return QWidget::eventFilter(o, e);
}

void OnbTour::rebuild_() {
    const Onb& o = Onb::instance();
    if (o.phase != OnbPhase::Tour) return;
    ++builds_;
    const QSizeF win = size();
    // Compares the actual width with the layout Onb runs. For a phone layout grown wide, the first
    // rebuild notes true and queues one relayout; further rebuilds see the same value and queue
    // nothing, until Onb has switched and the note is cleared.
    const bool wide = width() >= onb_tour::kDeskFrom;
    if (wide != o.desk && relayoutAsked_ != wide) {
        relayoutAsked_ = wide;
        // Deferred, because the relayout changes the run and its changed() signal would lead back
        // into this rebuild halfway through.
        QTimer::singleShot(0, this, [wide] { Onb::relayout(wide); });
    } else if (wide == o.desk) {
        relayoutAsked_.reset();
    }
    const TourChapter* chapter = Onb::currentChapter();
    scrim_->setGeometry(rect());
    // With no chapter to show, the coat stays up without a hole and keeps blocking the app, while
    // everything else hides.
    if (!chapter) {
        card_->hide();
        caret_->hide();
        if (pill_) pill_->hide();
        if (spotGlow_) spotGlow_->hide();
        scrim_->set(std::nullopt, 14, tk(this).scrim, tk(this).accent);
        return;
    }
    spot_ = onb_tour::spot(rect_, win);

    // The card's content, cross-faded when the entry changes.
    const QString key = chapter->id + QLatin1Char(':') + QString::number(Onb::step());
    // Built anew on every rebuild, also for the same entry, so the card always reads the current
    // texts and busy state.
    QWidget* fresh = o.desk ? deskCard_() : phoneCard_();
    // The key joins the chapter id and the step index. A rebuild of the same entry swaps the
    // content without a fade, and so does the very first one, whose old key is empty.
    const bool newEntry = key != key_ && !key_.isEmpty();
    if (key != key_) onb_kit::announce(card_, _title() + QStringLiteral(". ") + _body());
    key_ = key;
    crossFade_(fresh, newEntry);
    // Must come after the card is built: setDim_(), called while building the buttons, still needs
    // the busy state of the previous rebuild as its starting point.
    lastBusy_ = o.busy;

    const double est = _estHeight(o.desk);
    if (o.desk) {
        // The desk placement also gets the app's content area, mapped into this widget's
        // coordinates the same way as the target in _measure().
        place_ = onb_tour::deskPlace(win, spot_, _stepSide(), est, [this]() -> std::optional<QRect> {
            const auto r = TourKeys::rectOf(TourKeys::content);
            if (!r || !window() || window() == this) return r;
            return QRect(mapFrom(window(), r->topLeft()), r->size());
        }());
    } else {
        place_ = onb_tour::phonePlace(win, spot_, _stepSide(), est, {});
    }

    // The desk pill, rebuilt as it reads the progress.
    if (pill_) {
        // Hidden at once because deleteLater() waits for the event loop, and until then the old
        // pill would show together with the new one.
        pill_->hide();
        pill_->deleteLater();
        pill_ = nullptr;
    }
    if (o.desk) {
        pill_ = deskPill_();
        pill_->setParent(this);
        const QSize s = pill_->sizeHint();
        // Leaves at least 16 on each side: in a window 500 wide, a pill asking for 600 gets 468
        // and starts at 16.
        const int w = std::min(s.width(), width() - 32);
        pill_->setGeometry((width() - w) / 2, 12, w, 40);
        pill_->show();
    }

    // The spot glow over the spot, with corners of the hole's radius.
    const double radius = onb_tour::holeRadius(spot_);
    if (spot_) {
        // The glow takes its radius only when it is made, so a clearly different radius needs a
        // new one. A change from 14 to 14.3 keeps the running glow, one from 14 to 20 replaces it.
        // Its geometry is set in applyMove_().
        if (!spotGlow_ || std::abs(radius - spotRadius_) > 0.5) {
            if (spotGlow_) {
                spotGlow_->hide();
                spotGlow_->deleteLater();
            }
            auto* body = new QWidget;
            body->setAttribute(Qt::WA_TransparentForMouseEvents);
            spotGlow_ = new Spot(body, {.radius = radius});
            spotGlow_->setParent(this);
            spotGlow_->setObjectName(QStringLiteral("onb-spot"));
            spotGlow_->setAttribute(Qt::WA_TransparentForMouseEvents);
            spotRadius_ = radius;
        }
        spotGlow_->show();
    } else if (spotGlow_) {
        spotGlow_->hide();
    }

    // The caret's bob follows the side of the card.
    if (place_.bob != caretBob_) {
        // Replaced only when the kind of bob changes, so an ordinary rebuild leaves a running bob
        // undisturbed.
        if (caretBody_) {
            caretBody_->hide();
            caretBody_->deleteLater();
        }
        caretBody_ = nullptr;
        caretBob_ = place_.bob;
        if (caretBob_ != onb_tour::CaretBob::None) {
            auto* diamond = new OnbCaretDiamond;
            if (caretBob_ == onb_tour::CaretBob::Horizontal) caretBody_ = new ArrowX(diamond);
            else caretBody_ = new ArrowBob(diamond);
            caretBody_->setParent(caret_);
            caretBody_->setAttribute(Qt::WA_TransparentForMouseEvents);
            caretBody_->setGeometry(0, 0, 16, 16);
            caretBody_->show();
        }
    }
    // Comes after the content, the place, the spot and the glow are set: a jump applies the
    // geometry within this call and uses all of them.
    layoutAll_(!instant_);

    // Stack, bottom to top: coat, spot glow, pill, card, caret.
    scrim_->lower();
    // Qt puts new children on top of their siblings, and the glow and the pill may have just been
    // made, so the order is restored on every rebuild.
    if (spotGlow_) spotGlow_->raise();
    if (pill_) pill_->raise();
    card_->raise();
    caret_->raise();
}

void OnbTour::layoutAll_(bool animate) {
    const int cw = int(place_.width);
    // The content's natural height at the card's width decides the card's height, up to the limit.
    int contentH = 0;
    if (content_) {
        // Wrapped texts need more height the narrower they are, so a plain size hint would be
        // wrong for them at this width.
        contentH = content_->hasHeightForWidth() ? content_->heightForWidth(cw) : content_->sizeHint().height();
    }
    const QRectF card = onb_tour::cardRect(place_, contentH, size());
    const QRectF caret = place_.bob == onb_tour::CaretBob::None ? QRectF() : QRectF(place_.caret, QSizeF(16, 16));

    // cardTo_ is null until the first layout, so the first card appears in its place instead of
    // sliding in.
    const bool wasShown = card_->isVisible() && !cardTo_.isNull();
    // Starts from where the card is right now, not from its last goal, so a move cut short by
    // another goes on without a jump.
    cardFrom_ = wasShown ? QRectF(card_->geometry()) : card;
    // The caret glides only if it was visible and stays visible; otherwise it appears directly at
    // its new place.
    caretFrom_ = caret_->isVisible() && !caretTo_.isNull() && !caret.isNull() ? QRectF(caret_->geometry()) : caret;
    // A hole that shows after a step without one shows at once.
    spotFrom_ = holeShown_ && spot_ ? holeShown_ : spot_;
    cardTo_ = card;
    caretTo_ = caret;
    spotTo_ = spot_;
    // Showing comes after the visibility checks above; done earlier, it would make a first
    // appearance look like a move.
    card_->show();
    caret_->setVisible(!caret.isNull());
    if (!animate || onbTourFrozen(this) || !wasShown) move_->set(1);
    else move_->start();
}

void OnbTour::applyMove_(double v) {
    static const anim::Curve ease = anim::Curve::bezier(0.2, 0.8, 0.2, 1.0);
    // The exact 1 at the end makes the final geometry the goal itself, free of any rounding in the
    // curve.
    const double e = v >= 1 ? 1 : ease(v);
    // The smallest whole-pixel rectangle around the mixed one, so the card is never rounded down
    // below the height its content needs.
    card_->setGeometry(onbLerp(cardFrom_, cardTo_, e).toAlignedRect());
    if (!caretTo_.isNull()) {
        const QRectF c = onbLerp(caretFrom_, caretTo_, e);
        // Only the corner is mixed; the size stays at 16 so the diamond is never squeezed on the
        // way.
        caret_->setGeometry(qRound(c.left()), qRound(c.top()), 16, 16);
    }
    std::optional<QRectF> hole;
    if (spotTo_) hole = spotFrom_ ? onbLerp(*spotFrom_, *spotTo_, e) : *spotTo_;
    // layoutAll_() takes this as the start of the next move, so the hole too carries on from where
    // it stands. With no new spot it becomes empty and the hole closes at once.
    holeShown_ = hole;
    const AppTokens& t = tk(this);
    // The radius is worked out from the hole of this tick, so the corners change along with its
    // size.
    scrim_->set(hole, onb_tour::holeRadius(hole), t.scrim, t.accent);
    if (spotGlow_ && hole) spotGlow_->setGeometry(hole->toAlignedRect());
}

void OnbTour::retire_() {
    // A button of the old content may be inside its own click handler right now: it goes after the event.
    if (QWidget* old = scroll_->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
}

void OnbTour::crossFade_(QWidget* fresh, bool fade) {
    QWidget* old = content_;
    // A fade cut short still has its picture on the card, which would otherwise stay under the
    // next one.
    if (outgoing_) outgoing_->deleteLater();
    if (fade && old && !onbTourFrozen(this) && card_->isVisible()) {
        // The outgoing content stays under the incoming one, both at the top, while they cross.
        auto* shot = new QLabel(card_);
        shot->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Has to happen before retire_() below, while the old content is still in the scroll area.
        // The label gets the viewport's exact place and size, so the old text does not jump when
        // its picture takes over.
        shot->setPixmap(scroll_->viewport()->grab());
        shot->setGeometry(scroll_->geometry().topLeft().x(), scroll_->geometry().topLeft().y(),
                          scroll_->viewport()->width(), scroll_->viewport()->height());
        shot->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
        auto* ofx = new QGraphicsOpacityEffect(shot);
        ofx->setOpacity(1);
        shot->setGraphicsEffect(ofx);
        shot->show();
        shot->lower();
        outgoing_ = shot;
        auto* fx = new QGraphicsOpacityEffect(fresh);
        fx->setOpacity(0);
        fresh->setGraphicsEffect(fx);
        // Set before the fade starts, since the fade finds the effect it drives through content_.
        content_ = fresh;
        retire_();
        scroll_->setWidget(fresh);
        fresh->setAutoFillBackground(false);
        scroll_->raise();
        fade_->start();
    } else {
        content_ = fresh;
        retire_();
        scroll_->setWidget(fresh);
        // The scroll area fills its content with the window colour: the card's own surface shows instead.
        fresh->setAutoFillBackground(false);
        // The new content is already at full opacity, so a fade still running from the entry
        // before is brought to its end.
        if (fade_->running()) fade_->set(1);
    }
    // Every swap shows the content from its top, wherever the old one was scrolled to.
    scroll_->verticalScrollBar()->setValue(0);
}

QWidget* OnbTour::mock_() {
    const TourStep* s = Onb::currentStep();
    // While an entry is being prepared its mock is held back. The cards take null as a sign to
    // leave out the spacing above it too.
    if (!s || !s->mock || Onb::instance().busy) return nullptr;
    return new TourMockView(*s->mock);
}

void OnbTour::setDim_(OnbButton* next) {
    const bool busy = Onb::instance().busy;
    // The button is new on every rebuild, so the fade has to start from the look of the previous
    // one: going from ready to busy dims it, from busy to ready brightens it, and busy to busy
    // stays dim without moving.
    dimFrom_ = lastBusy_ ? onb_tour::kDimOpacity : 1.0;
    dimTo_ = busy ? onb_tour::kDimOpacity : 1.0;
    // Stopped before the early return below, so an old dimming cannot run on after its button has
    // been replaced.
    if (dim_->running()) dim_->stop();
    // A button at full opacity carries no effect: an effect would render it offscreen on every paint.
    if (dimFrom_ == 1.0 && dimTo_ == 1.0) return;
    auto* fx = new QGraphicsOpacityEffect(next);
    next->setGraphicsEffect(fx);
    dimEffect_ = fx;
    if (dimFrom_ == dimTo_ || onbTourFrozen(this)) {
        fx->setOpacity(dimTo_);
    } else {
        fx->setOpacity(dimFrom_);
        dim_->start();
    }
}

QWidget* OnbTour::buttonsRow_(bool desk) {
    const Onb& o = Onb::instance();
    const bool header = !Onb::currentStep();
    auto* row = new QWidget;
    auto* lay = new QHBoxLayout(row);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(theme::space::sm);
    const int h = desk ? 48 : 52;
    const int r = desk ? 14 : 16;
    // While an entry is prepared, next and back get an empty tap; the skip controls keep theirs,
    // as a chapter may be skipped at that time.
    const DsTap next = o.busy ? DsTap() : DsTap([] { Onb::next(); });
    const DsTap back = o.busy ? DsTap() : DsTap([] { Onb::back(); });
    auto* nextBtn = new OnbButton({.label = _nextText(), .onTap = next, .primary = true, .height = h, .radius = r});
    nextBtn->setObjectName(QStringLiteral("onbNext"));
    setDim_(nextBtn);
    if (desk) {
        auto* skip = new OnbTourLink(_skipText(), [] { Onb::nextChapter(); });
        skip->setObjectName(QStringLiteral("onbSkip"));
        // The link's middle on the buttons' middle: their boxes hold the room of their glow, most of it below.
        const QMargins room = nextBtn->face()->shadowRoom();
        auto* holder = new QWidget;
        auto* hl = new QVBoxLayout(holder);
        // The button is 48 high and the link 44, so 2 more go above and below the link on top of
        // the glow's room.
        hl->setContentsMargins(0, room.top() + (h - 44) / 2, 0, room.bottom() + (h - 44) / 2);
        hl->addWidget(skip);
        lay->addWidget(holder, 1);
        // Only the header of the first chapter has nothing before it to go back to.
        if (!header || Onb::chapter() > 0) {
            auto* b = new OnbButton({.label = i18n::t(QStringLiteral("tourBack")), .onTap = back, .primary = false,
                                     .height = h, .radius = r});
            b->setObjectName(QStringLiteral("onbBack"));
            b->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
            lay->addWidget(b);
        }
        // Back and next stay at their natural width, which leaves the rest of the row to the skip
        // link.
        nextBtn->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        lay->addWidget(nextBtn);
        return row;
    }
    // On the phone a header pairs skip with next in equal halves. A step has back in that place,
    // and phoneCard_() adds its skip as a text below the row.
    if (header) {
        auto* skip = new OnbButton({.label = _skipText(), .onTap = [] { Onb::nextChapter(); }, .primary = false});
        skip->setObjectName(QStringLiteral("onbSkip"));
        lay->addWidget(skip, 1);
        lay->addWidget(nextBtn, 1);
    } else {
        auto* b = new OnbButton({.label = i18n::t(QStringLiteral("tourBack")), .onTap = back, .primary = false});
        b->setObjectName(QStringLiteral("onbBack"));
        // The 104 is the width of the visible face; the room for its glow on both sides comes on
        // top.
        b->setFixedWidth(104 + b->face()->shadowRoom().left() + b->face()->shadowRoom().right());
        lay->addWidget(b);
        lay->addWidget(nextBtn, 1);
    }
    return row;
}

// The chapter's title goes into the pill and the counter reads the chapter's number on a header,
// the step's on a step. The card has no close button: on desk that sits in the pill made by
// deskPill_().
QWidget* OnbTour::deskCard_() {
    const AppTokens& t = tk(this);
    const TourChapter* ch = Onb::currentChapter();
    const bool header = !Onb::currentStep();
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("onbCardContent"));
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(theme::space::xxl, 18, theme::space::xxl, theme::space::base);
    col->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setSpacing(theme::space::sm);
    auto* pill = new OnbPill(ch ? i18n::t(ch->title()) : QString(), t.accentSoft, t.accentStrong);
    pill->setObjectName(QStringLiteral("onbChapterPill"));
    top->addWidget(pill, 0, Qt::AlignVCenter);
    auto* counter = onbTourText(header ? _chapterText() : _stepText(), DsType::text(12, {.color = t.muted, .weight = 600}), false);
    counter->setObjectName(QStringLiteral("onbCounter"));
    // The one-line label ignores its own width hint, so without this minimum the key hint beside
    // it could squeeze the counter away.
    counter->setMinimumWidth(QFontMetrics(counter->font()).horizontalAdvance(counter->text()) + 2);
    top->addWidget(counter, 0, Qt::AlignVCenter);
    auto* hint = new QLabel(QStringLiteral("← →  Esc"));
    QFont mono(fonts::kMono);
    mono.setPixelSize(11);
    hint->setFont(mono);
    hint->setStyleSheet(QStringLiteral("color:%1;").arg(t.muted.name(QColor::HexArgb)));
    hint->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    hint->setObjectName(QStringLiteral("onbKeyHint"));
    top->addWidget(hint, 1);
    col->addLayout(top);
    col->addSpacing(theme::space::base);

    auto* title = onbTourText(_title(), DsType::text(19, {.color = t.text, .height = 1.25, .weight = 800}), true);
    title->setObjectName(QStringLiteral("onbTitle"));
    col->addWidget(title);
    col->addSpacing(theme::space::xs);
    auto* body = onbTourText(_body(), DsType::text(14, {.color = t.muted, .height = 1.45}), true);
    body->setObjectName(QStringLiteral("onbBody"));
    col->addWidget(body);
    if (QWidget* m = mock_()) {
        col->addSpacing(theme::space::md);
        col->addWidget(m);
    }
    // The segments show the place among the chapter's steps, which a header does not have.
    if (!header) {
        col->addSpacing(theme::space::lg);
        auto* seg = new OnbSegments(int(Onb::currentSteps().size()), Onb::step());
        seg->setObjectName(QStringLiteral("onbSegments"));
        col->addWidget(seg);
    }
    col->addSpacing(theme::space::sm);
    col->addWidget(buttonsRow_(true));
    return w;
}

QWidget* OnbTour::phoneCard_() {
    const AppTokens& t = tk(this);
    const Onb& o = Onb::instance();
    const TourChapter* ch = Onb::currentChapter();
    const bool header = !Onb::currentStep();
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("onbCardContent"));
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(theme::space::xl, theme::space::md, theme::space::md, theme::space::base);
    col->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setSpacing(theme::space::sm);
    // The other way round from the desk card: the chapter's number is in the pill, as the phone
    // has no progress pill, and the title or step count stands beside it.
    auto* pill = new OnbPill(_chapterText(), t.accentSoft, t.accentStrong);
    pill->setObjectName(QStringLiteral("onbChapterPill"));
    top->addWidget(pill, 0, Qt::AlignVCenter);
    auto* what = onbTourText(header ? (ch ? i18n::t(ch->title()) : QString()) : _stepText(),
                             DsType::text(13, {.color = t.muted, .weight = 600}), false);
    what->setObjectName(QStringLiteral("onbCounter"));
    top->addWidget(what, 1, Qt::AlignVCenter);
    auto* close = new OnbClose([] { Onb::finish(false); });
    close->setObjectName(QStringLiteral("onbClose"));
    top->addWidget(close);
    col->addLayout(top);
    col->addSpacing(theme::space::xxs);

    auto* inner = new QVBoxLayout;
    // The texts get an extra margin on the right that the row with the close button does not have.
    inner->setContentsMargins(0, 0, theme::space::xs, 0);
    inner->setSpacing(0);
    auto* title = onbTourText(_title(), DsType::text(18, {.color = t.text, .height = 1.25, .weight = 800}), true);
    title->setObjectName(QStringLiteral("onbTitle"));
    inner->addWidget(title);
    inner->addSpacing(theme::space::xs);
    auto* body = onbTourText(_body(), DsType::text(14, {.color = t.muted, .height = 1.45}), true);
    body->setObjectName(QStringLiteral("onbBody"));
    inner->addWidget(body);
    if (QWidget* m = mock_()) {
        inner->addSpacing(theme::space::md);
        inner->addWidget(m);
    }
    inner->addSpacing(theme::space::lg);
    if (header) {
        // At most 12 dots fit: with 15 chapters, chapter index 13 is shown as the last of 12. An
        // empty list still gives one dot.
        const int n = std::clamp(int(o.chapters.size()), 1, 12);
        auto* dots = new OnbDots(n, std::clamp(Onb::chapter(), 0, 11), 22);
        dots->setObjectName(QStringLiteral("onbDots"));
        inner->addWidget(dots);
    } else {
        auto* seg = new OnbSegments(int(Onb::currentSteps().size()), Onb::step());
        seg->setObjectName(QStringLiteral("onbSegments"));
        inner->addWidget(seg);
    }
    inner->addSpacing(theme::space::sm);
    inner->addWidget(buttonsRow_(false));
    if (!header) {
        auto* skip = new OnbTextButton(_skipText(), [] { Onb::nextChapter(); }, i18n::t(QStringLiteral("tourSkipChapterAria")));
        skip->setObjectName(QStringLiteral("onbTextSkip"));
        inner->addWidget(skip, 0, Qt::AlignHCenter);
    }
    col->addLayout(inner);
    return w;
}

QWidget* OnbTour::deskPill_() {
    const AppTokens& t = tk(this);
    const Onb& o = Onb::instance();
    const TourChapter* ch = Onb::currentChapter();
    auto* pill = new OnbPillFrame;
    pill->setObjectName(QStringLiteral("onbDeskPill"));
    auto* lay = new QHBoxLayout(pill);
    lay->setContentsMargins(theme::space::lg, 0, theme::space::xxs, 0);
    lay->setSpacing(theme::space::md);
    lay->addWidget(new Kf(customer_motion::a2Pulse(), new OnbDot), 0, Qt::AlignVCenter);
    const QString text = i18n::tx(QStringLiteral("O'qitish"), QStringLiteral("Обучение")) + QStringLiteral(" · ") +
                         _chapterText() + QStringLiteral(" — ") + (ch ? i18n::t(ch->title()) : QString());
    auto* label = onbTourText(text, DsType::text(13, {.color = t.text, .weight = 700}), false);
    label->setObjectName(QStringLiteral("onbDeskPillText"));
    // Asks for the full text up to 420 wide; beyond that the label relies on the stretch it gets
    // from the pill.
    label->setMinimumWidth(std::min(QFontMetrics(label->font()).horizontalAdvance(text) + 2, 420));
    lay->addWidget(label, 1, Qt::AlignVCenter);
    auto* bars = new QHBoxLayout;
    bars->setSpacing(theme::space::xxs);
    const int current = Onb::chapter();
    for (int i = 0; i < o.chapters.size(); ++i) {
        // Goes by position, not by the completed set: at index 2 of 5 the first two bars are in
        // the ok colour, the third in the accent and the last two in the line colour. A skipped
        // chapter therefore counts as passed.
        const QColor c = i < current ? t.ok : i == current ? t.accent : t.line;
        auto* bar = new OnbPillBar(c);
        bar->setObjectName(QStringLiteral("onbPillBar"));
        bars->addWidget(bar, 0, Qt::AlignVCenter);
    }
    lay->addLayout(bars);
    auto* close = new OnbClose([] { Onb::finish(false); });
    close->setObjectName(QStringLiteral("onbPillClose"));
    // Smaller than the pill's height of 40, which leaves 2 above and below.
    close->setFixedSize(36, 36);
    lay->addWidget(close, 0, Qt::AlignVCenter);
    return pill;
}

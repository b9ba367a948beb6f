/*
 * Shows short notices over a host widget, one at a time. The Toast calls and the failure helpers
 * choose wording, tone and stickiness, then hand a new ToastNotice to the Messenger found through
 * the global key. The Messenger queues it, and next() makes the front one current_, sets its
 * deadline, places it and runs the entrance. Expiry, the close button or a newer notice leads to
 * hideCurrent(), which normally keeps the notice in leaving_ for its fade and calls next() when
 * that ends. While current_ or leaving_ is set, next() shows nothing further.
 */
#include "ui/toast.h"

#include "core/api_error.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/offline.h"
#include "ui/anim/anim.h"
#include "ui/appearance.h"
#include "ui/theme.h"

#include <QAbstractButton>
#include <QDebug>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <limits>

namespace {

// Gap in logical pixels between a notice and the host's edges, and also between a notice and a
// marked view.
constexpr int kInset = 12;
constexpr int kEnterMs = 320;
constexpr int kExitMs = 180;
constexpr double kSlide = 16;

// show_ builds a notice before it has a parent, so the set is picked by the process-wide flag and
// not looked up through the widget's ancestors.
const AppTokens& tokensNow() { return theme::activeDark() ? AppTokens::darkSet() : AppTokens::lightSet(); }

// The tinted circle with the notice's icon.
class ToneDot : public QWidget {
public:
    ToneDot(GlyphIcon icon, QColor soft, QColor strong, QWidget* parent)
        : QWidget(parent), icon_(icon), soft_(soft), strong_(strong) {
        setFixedSize(26, 26);
        setObjectName(QStringLiteral("toastIcon"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(soft_);
        p.drawEllipse(rect());
        glyph::paintIcon(p, rect(), icon_, 16, strong_);
    }

private:
    GlyphIcon icon_;
    QColor soft_, strong_;
};

class CloseButton : public QAbstractButton {
public:
    CloseButton(QColor color, QWidget* parent) : QAbstractButton(parent), color_(color) {
        setObjectName(QStringLiteral("toastClose"));
        setFixedSize(32, 32);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("close"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        glyph::paintIcon(p, rect(), glyph::icons::close, 20, color_);
    }

private:
    QColor color_;
};

} // namespace

// ---- keys ---------------------------------------------------------------------

void NavigatorKey::attach(Navigator* nav) {
    // The base call must stay: it stores the pointer that currentState() returns.
    GlobalKey<Navigator>::attach(nav);
    // The callback looks the navigator up when it runs instead of capturing nav. After the
    // navigator is destroyed or the key detached it finds null and does nothing, and after a
    // second attach it reaches the new one.
    Appearance::setPopToFirst([] {
        if (Navigator* n = toast::navigatorKey().currentState()) n->popToFirst();
    });
}

namespace toast {

GlobalKey<Messenger>& messengerKey() {
    // Built on first use, so callers need no particular start-up order. The key holds a QPointer,
    // so it reads as null once the messenger is gone.
    static GlobalKey<Messenger> k;
    return k;
}

NavigatorKey& navigatorKey() {
    static NavigatorKey k;
    return k;
}

void reset() {
    messengerKey().detach();
    navigatorKey().detach();
    Toast::haptic = nullptr;
}

void loadFailed(const std::exception& e) {
    const auto* a = dynamic_cast<const ApiError*>(&e);
    // An ApiError brings its own message as the second line; other exceptions get the general
    // sentence.
    Toast::error(i18n::t(QStringLiteral("loadFailed")), a ? a->message : i18n::t(QStringLiteral("loadFailedSub")));
}

void loadFailed(std::exception_ptr e) {
    try {
        // Rethrowing is how the type behind the pointer is recovered. A null pointer skips the
        // throw, and something that is not a std::exception is swallowed below; both end at the
        // general text after the block.
        if (e) std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        loadFailed(ex);
        return;
    } catch (...) {
    }
    Toast::error(i18n::t(QStringLiteral("loadFailed")), i18n::t(QStringLiteral("loadFailedSub")));
}

void actionFailed(const std::exception& e, const std::optional<QString>& title) {
    const auto* a = dynamic_cast<const ApiError*>(&e);
    // Being offline is tested first because it changes both lines: the default title says the
    // change was not saved, and the subtitle says that the internet is needed, in place of the
    // error's own message.
    if (a && a->offline) {
        Toast::fail(title.value_or(i18n::t(QStringLiteral("offlineNotSaved"))), offline::needInternetText());
        return;
    }
    const QString head = title.value_or(i18n::t(QStringLiteral("error")));
    if (a) {
        QString sub = a->message;
        if (a->details.is_object()) {
            const auto it = a->details.find("message");
            // A string under "message" in the details wins over the error's general message.
            // Details that are not an object, or a "message" of another type, leave the general
            // one in place.
            if (it != a->details.end() && it->is_string()) sub = QString::fromStdString(it->get<std::string>());
        }
        Toast::fail(head, sub);
        return;
    }
    Toast::fail(head, api::errorText(&e));
}

void actionFailed(std::exception_ptr e, const std::optional<QString>& title) {
    try {
        if (e) std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        actionFailed(ex, title);
        return;
    } catch (...) {
    }
    // Reached with a null pointer or a thrown value that is not a std::exception; the null pointer
    // passed on asks errorText for its wording without an exception.
    Toast::fail(title.value_or(i18n::t(QStringLiteral("error"))), api::errorText(std::exception_ptr()));
}

} // namespace toast

// ---- Toast ----------------------------------------------------------------------

void Toast::info(const QString& title, const QString& subtitle) {
    // The haptic runs before show_, so it is given even when no messenger is attached and nothing
    // appears. The hook may be empty, hence the test.
    if (haptic) haptic(Haptic::Selection);
    show_(title, subtitle, QStringLiteral("accent"), glyph::icons::infoOutline);
}

void Toast::success(const QString& title, const QString& subtitle) {
    if (haptic) haptic(Haptic::LightImpact);
    show_(title, subtitle, QStringLiteral("ok"), glyph::icons::check);
}

void Toast::error(const QString& title, const QString& subtitle) {
    // Differs from fail() in that this notice leaves by itself after 2600 ms, while a failed
    // action stays up to be closed or replaced.
    if (haptic) haptic(Haptic::HeavyImpact);
    show_(title, subtitle, QStringLiteral("bad"), glyph::icons::priorityHigh);
}

void Toast::fail(const QString& title, const QString& subtitle) {
    if (haptic) haptic(Haptic::HeavyImpact);
    show_(title, subtitle, QStringLiteral("bad"), glyph::icons::close, true);
}

void Toast::show_(const QString& title, const QString& subtitle, const QString& tone, const GlyphIcon& icon,
                  bool sticky) {
    Messenger* m = toast::messengerKey().currentState();
    // Checked before the notice is created, so without a messenger or host there is no widget left
    // to free.
    if (!m || !m->host()) return;
    m->hideCurrent();
    // A notice still waiting behind the leaving one is already out of date:
    // the newest one shows next (a sticky one in between would hide it for a day).
    m->clearQueue();
    // With a fade under way the new notice waits in the queue until leaving_ is empty; otherwise
    // showNotice shows it at once. The messenger owns it from here.
    m->showNotice(new ToastNotice(title, subtitle, tone, icon, sticky));
}

// ---- the notice -----------------------------------------------------------------

ToastNotice::ToastNotice(const QString& title, const QString& subtitle, const QString& tone, const GlyphIcon& icon,
                         bool sticky, QWidget* parent)
    : QWidget(parent), title_(title), subtitle_(subtitle), tone_(tone), icon_(icon), sticky_(sticky),
      dark_(theme::activeDark()) {
    setObjectName(QStringLiteral("toast"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Text and tone colours are fixed here, and dark_ fixes the background and border, so a notice
    // on screen keeps one consistent look if the darkness flips.
    const AppTokens& t = tokensNow();
    const ToneColors tc = t.tone(tone);

    auto* outer = new QHBoxLayout(this);
    const QMargins sm = shadowMargins();
    // The shadow room is added to the inner padding because the visible box is smaller than the
    // widget: on the left 8 + 16 = 24, at the bottom 14 + 14 = 28. A sticky notice has less
    // padding on the right, where its close button is wider than the glyph in it.
    outer->setContentsMargins(sm.left() + 16, sm.top() + 14, sm.right() + (sticky ? 8 : 16), sm.bottom() + 14);
    outer->setSpacing(8);

    row_ = new QHBoxLayout;
    row_->setSpacing(10);
    row_->setContentsMargins(0, 0, 0, 0);
    const bool twoLines = !subtitle.isEmpty();
    // With two lines the dot lines up with the top of the text; with one it is centred on it.
    const Qt::Alignment va = twoLines ? Qt::AlignTop : Qt::AlignVCenter;
    row_->addWidget(new ToneDot(icon, tc.soft, tc.strong, this), 0, va);

    auto* col = new QVBoxLayout;
    col->setSpacing(0);
    col->setContentsMargins(0, 0, 0, 0);
    titleLabel_ = new QLabel(title, this);
    titleLabel_->setObjectName(QStringLiteral("toastTitle"));
    // Titles and subtitles can carry text from an API error. Plain text keeps QLabel from reading
    // tags in it as rich text.
    titleLabel_->setTextFormat(Qt::PlainText);
    // Wrapping makes the height depend on the width, which is why restingRect() settles the width
    // first and then asks for heightForWidth.
    titleLabel_->setWordWrap(true);
    DsType::text(15, {.color = t.text, .weight = 700}).applyTo(titleLabel_);
    col->addWidget(titleLabel_);
    if (twoLines) {
        col->addSpacing(2);
        subtitleLabel_ = new QLabel(subtitle, this);
        subtitleLabel_->setObjectName(QStringLiteral("toastSubtitle"));
        subtitleLabel_->setTextFormat(Qt::PlainText);
        subtitleLabel_->setWordWrap(true);
        DsType::text(13, {.color = t.muted}).applyTo(subtitleLabel_);
        col->addWidget(subtitleLabel_);
    }
    row_->addLayout(col, 1);
    row_->setAlignment(col, va);
    outer->addLayout(row_, 1);

    if (sticky) {
        auto* b = new CloseButton(t.muted, this);
        closeButton_ = b;
        outer->addWidget(b, 0, Qt::AlignVCenter);
        connect(b, &QAbstractButton::clicked, this, &ToastNotice::closeRequested);
    }
}

int64_t ToastNotice::durationMs() const { return sticky_ ? Toast::kStickyMs : Toast::kDurationMs; }

// The notice's own two backgrounds, not tokens.
QColor ToastNotice::background() const { return QColor::fromRgba(dark_ ? 0xF2141B2E : 0xF7FFFFFF); }

// Follows the darkness stored at construction, not the current flag, so the edge matches the
// background.
QColor ToastNotice::border() const { return (dark_ ? AppTokens::darkSet() : AppTokens::lightSet()).hairline; }

void ToastNotice::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The same margins that restingRect() adds around the body are taken off here, so the painted
    // box lands exactly on the computed body.
    const QRectF box = QRectF(rect()).marginsRemoved(QMarginsF(shadowMargins()));
    // Elevation 10, as the toolkit draws it.
    theme::paintShadows(p, box, 16,
                        {DsShadow{QColor(0, 0, 0, 0x33), {0, 6}, 14, 0}, DsShadow{QColor(0, 0, 0, 0x1F), {0, 2}, 4, 0}});
    QPainterPath path;
    // The half-pixel inset centres the one-pixel border on the pixel grid, which keeps it sharp
    // and inside the box.
    path.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    p.fillPath(path, background());
    p.setPen(QPen(border(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// ---- the messenger --------------------------------------------------------------

Messenger::Messenger(QWidget* host) : QObject(host), host_(host) {
    // Single shot: checkExpiry() starts it again itself when the deadline has not been reached.
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &Messenger::checkExpiry);
    if (host) host->installEventFilter(this);
}

Messenger::~Messenger() {
    // Waiting notices are hidden children of the host, so without this they would stay there for
    // as long as the host lives.
    for (auto& n : queue_)
        if (n) n->deleteLater();
}

void Messenger::showNotice(ToastNotice* notice) {
    if (!notice) return;
    if (!host_) {
        notice->deleteLater();
        return;
    }
    notice->setParent(host_);
    notice->hide();
    // The QPointer and the comparison with current_ let a click on a notice that is already fading
    // out pass without dismissing the one after it.
    connect(notice, &ToastNotice::closeRequested, this, [this, n = QPointer<ToastNotice>(notice)] {
        if (n && n == current_) hideCurrent();
    });
    queue_.push_back(notice);
    if (!current_ && !leaving_) next();
}

void Messenger::hideCurrent() {
    ToastNotice* n = current_;
    if (!n) return;
    // Cleared before anything else, because the entrance animation compares its notice with
    // current_ on every frame. Replacing the graphics effect below deletes the entrance's effect,
    // and this check keeps a later frame from touching it.
    current_.clear();
    timer_.stop();
    emit currentChanged(nullptr);
    if (anim::reduceMotion(n) || !n->isVisible()) {
        // Deferred deletion is needed because this can run inside the click signal of the notice's
        // own close button.
        n->deleteLater();
        next();
        return;
    }
    // Holds back next() during the fade, so two notices do not overlap.
    leaving_ = n;
    auto* fx = new QGraphicsOpacityEffect(n);
    n->setGraphicsEffect(fx);
    auto* a = new QVariantAnimation(n);
    a->setDuration(kExitMs);
    a->setStartValue(1.0);
    a->setEndValue(0.0);
    connect(a, &QVariantAnimation::valueChanged, fx, [fx](const QVariant& v) { fx->setOpacity(v.toDouble()); });
    connect(a, &QVariantAnimation::finished, this, [this, n] {
        n->deleteLater();
        if (leaving_ == n) leaving_.clear();
        next();
    });
    a->start(QAbstractAnimation::DeleteWhenStopped);
}

void Messenger::clearQueue() {
    for (auto& n : queue_)
        if (n) n->deleteLater();
    queue_.clear();
}

void Messenger::next() {
    // Called after each departure and each arrival, so it must do nothing while the place is
    // taken.
    if (current_ || leaving_) return;
    while (!queue_.empty() && !queue_.front()) queue_.pop_front();
    // Entries at the front whose widget was destroyed while waiting have been dropped by now, so
    // the front one is alive.
    if (queue_.empty() || !host_) return;
    ToastNotice* n = queue_.front();
    queue_.pop_front();
    current_ = n;
    // The time runs from before the entrance: at clock 10000 an ordinary notice expires at 12600,
    // its 320 ms of sliding included. The exit fade comes on top.
    deadline_ = clock_::monotonicMs() + n->durationMs();
    armTimer();
    // Places it at the start of the slide before show(), so it does not flash at its resting place
    // first.
    place(n, anim::reduceMotion(n) ? 0 : kSlide);
    n->show();
    n->raise();
    if (!anim::reduceMotion(n)) {
        // The entrance: a fade while sliding up 16 into place.
        auto* fx = new QGraphicsOpacityEffect(n);
        fx->setOpacity(0);
        n->setGraphicsEffect(fx);
        auto* a = new QVariantAnimation(n);
        a->setDuration(kEnterMs);
        a->setStartValue(0.0);
        a->setEndValue(1.0);
        const anim::Curve curve = anim::Curve::bezier(0.2, 0.8, 0.2, 1.0);
        QPointer<ToastNotice> np(n);
        connect(a, &QVariantAnimation::valueChanged, n, [this, np, fx, curve](const QVariant& v) {
            // Once the notice is dismissed, the exit owns its opacity effect and fx may be gone,
            // so this test must come before fx is used.
            if (!np || np != current_) return;
            const double e = curve(v.toDouble());
            fx->setOpacity(e);
            place(np, kSlide * (1 - e));
        });
        connect(a, &QVariantAnimation::finished, n, [this, np] {
            if (!np || np != current_) return;
            // Removing the effect lets the settled notice paint directly instead of through an
            // offscreen picture. The placement after it works the resting place out afresh.
            np->setGraphicsEffect(nullptr);
            place(np);
        });
        a->start(QAbstractAnimation::DeleteWhenStopped);
    }
    emit currentChanged(n);
}

void Messenger::checkExpiry() {
    if (!current_) return;
    // The timer is only a wake-up and the clock decides. A coarse Qt timer may fire slightly
    // early, and then the remaining time is armed again.
    if (clock_::monotonicMs() >= deadline_) {
        hideCurrent();
        return;
    }
    armTimer();
}

void Messenger::armTimer() {
    // At least 1 ms, so that a deadline already passed still goes through the event loop and not
    // through a negative interval. The upper bound protects the conversion to int; the sticky
    // 86,400,000 ms fits well below it.
    const int64_t left = std::max<int64_t>(1, deadline_ - clock_::monotonicMs());
    timer_.start(int(std::min<int64_t>(left, std::numeric_limits<int>::max())));
}

namespace {
// Moves the current notice out of the way when a marked view shows, goes or moves.
class KeepClearWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        switch (e->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
            // The messenger is looked up at each event, so a view marked before the messenger was
            // attached still works. The event itself is passed on.
            if (Messenger* m = toast::messengerKey().currentState()) m->replaceCurrent();
            break;
        default: break;
        }
        return QObject::eventFilter(o, e);
    }
};
} // namespace

void Messenger::keepClear(QWidget* w) {
    // The property is both the mark restingRect() searches for and the guard against installing a
    // second watch on the same view.
    if (!w || w->property("toastKeepClear").toBool()) return;
    w->setProperty("toastKeepClear", true);
    // The watch is a child of the view and is deleted with it.
    w->installEventFilter(new KeepClearWatch(w));
}

void Messenger::replaceCurrent() {
    if (current_) place(current_);
}

QRect Messenger::restingRect(ToastNotice* n) const {
    const QMargins sm = ToastNotice::shadowMargins();
    // Example: a 1400 by 800 host gives an area from 12 to 1387 across and from 12 to 787 down,
    // since QRect's right and bottom are inclusive.
    const QRect area = host_->rect().adjusted(kInset, kInset, -kInset, -kInset);
    // The marked views now shown, in the host's coordinates.
    QList<QRect> clear;
    for (QWidget* w : host_->findChildren<QWidget*>()) {
        // The search covers all descendants, so a marked view deep inside a page counts; mapTo
        // below brings it into the host's coordinates.
        if (!w->property("toastKeepClear").toBool() || !w->isVisibleTo(host_) || w->width() <= 0) continue;
        clear << QRect(w->mapTo(host_, QPoint(0, 0)), w->size());
    }
    // Columns standing along the left or right edge (the side panel, a desk
    // panel) narrow the band the notice runs in.
    int left = area.left(), right = area.right();
    for (const QRect& r : std::as_const(clear)) {
        // Views lower than half the host are not columns and are dealt with by the upward step
        // below.
        if (r.height() < host_->height() / 2) continue;
        // A column narrows the band only if more than about 200 px remain. In the 1400 px host a
        // 240 px panel at the left edge has right() 239, so the band starts at 239 + 1 + 12 = 252.
        if (r.left() <= area.left() && r.right() + kInset + 200 <= area.right()) left = std::max(left, r.right() + 1 + kInset);
        else if (r.right() >= area.right() && r.left() - kInset - 200 >= left) right = std::min(right, r.left() - 1 - kInset);
    }
    // On a wide window a notice is a card, not a bar across the whole width.
    constexpr int kWideCard = 560;
    int w = right - left + 1;
    int x = left;
    // In the 1400 px host without columns the band is 1376 wide, so the card starts at 12 + (1376
    // - 560) / 2 = 420. With columns it is centred in what they leave.
    if (host_->width() > 2 * kWideCard && w > kWideCard) {
        x = left + (w - kWideCard) / 2;
        w = kWideCard;
    }
    const int fullW = w + sm.left() + sm.right();
    const int h = n->hasHeightForWidth() ? n->heightForWidth(fullW) : n->sizeHint().height();
    const int bodyH = h - sm.top() - sm.bottom();
    // Then up above whatever marked view the band still meets (a sheet's action row).
    int y = area.bottom() + 1 - bodyH;
    for (int pass = 0; pass < 8; ++pass) {
        const QRect body(x, y, w, bodyH);
        // Takes the highest position that any met view asks for: with a body 60 high and a view
        // whose top is 700, that is 700 - 12 - 60 = 628. Moving up can meet another view, hence
        // the repeated passes; each move goes strictly upwards, and the loop ends early once
        // nothing is met.
        int above = y;
        for (const QRect& r : std::as_const(clear))
            if (r.intersects(body)) above = std::min(above, r.top() - kInset - bodyH);
        if (above == y) break;
        y = above;
    }
    // When the views leave no room, staying inside the host's top margin wins over keeping clear
    // of them.
    y = std::max(y, area.top());
    return QRect(x - sm.left(), y - sm.top(), fullW, h);
}

void Messenger::place(ToastNotice* n, double slide) {
    if (!n || !host_) return;
    // The resting place is worked out once per notice and on a resize, not on every frame of the slide.
    QRect at = n->property("toastRest").toRect();
    // A slide of 0 doubles as the request to work the place out again, so resizes, marked views
    // and the end of the entrance refresh the stored rectangle. Frames with a slide reuse it.
    if (!at.isValid() || slide == 0) {
        at = restingRect(n);
        n->setProperty("toastRest", at);
    }
    n->setGeometry(at.translated(0, int(slide)));
}

bool Messenger::eventFilter(QObject* o, QEvent* e) {
    if (o == host_ && e->type() == QEvent::Resize) {
        // An entrance still running picks up the new resting place on its next frame. The leaving
        // notice is moved too, so its fade does not hang at the old position.
        if (current_) place(current_);
        if (leaving_) place(leaving_);
    }
    return QObject::eventFilter(o, e);
}

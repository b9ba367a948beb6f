/*
 * Opens a modal card over the outermost navigator and lets a coroutine wait for the value it is
 * closed with. openPosDialog wraps the built content in a DialogBox, hands it to the navigator
 * with a placing callback and starts the entrance animation. The callback asks the box for its
 * wanted height and posDialogRect for a centred rectangle; a content that changes size triggers
 * the same placing again. The widget is larger than its card by the shadow's room, which is added
 * after the geometry is worked out and taken off again for painting.
 */
#include "screens/pos/pos_dialog.h"

#include "core/i18n.h"
#include "screens/pos/pos_ui.h"
#include "ui/anim/decor_paint.h"
#include "ui/anim/kf.h"
#include "ui/frames.h"
#include "ui/theme.h"
#include "ui/toast.h"

#include <QEvent>

#include <algorithm>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <memory>

namespace pos_dialog {

namespace {

QMargins shadowRoomOfRaised() {
    return theme::shadowRoom(+[](const AppTokens& t) { return t.raisedShadow; });
}

// The card and the room its raised shadow needs around it.
class DialogBox : public QWidget {
public:
    explicit DialogBox(int width) : width_(width) {
        setObjectName(QStringLiteral("posDialogBox"));
        setAttribute(Qt::WA_TranslucentBackground);
        room_ = shadowRoomOfRaised();
        pos_ui::posText(tk(this).text, 16).applyTo(this);
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(room_ + QMargins(kInner, kInner, kInner, kInner));
        col->setSpacing(0);
        col_ = col;
    }

    // Meant for one call per box, since a second would add another scroller to the column. A null
    // content becomes an empty widget, so the scroller and the event filter have something to work
    // on.
    void setContent(QWidget* content) {
        content_ = content ? content : new QWidget;
        scroll_ = verticalScroller(this, content_);
        scroll_->setObjectName(QStringLiteral("posDialogScroll"));
        // The scroll area fills what it holds; the card shows through instead.
        content_->setAutoFillBackground(false);
        col_->addWidget(scroll_);
        content_->installEventFilter(this);
    }

    QMargins room() const { return room_; }
    int boxWidth() const { return width_; }
    QWidget* content() const { return content_; }

    // The card's height the content asks for at a card width.
    int wantedHeight(int cardWidth) const {
        // The padding counts on both sides: a 520 px card leaves its content 520 - 2 * 24 = 472
        // px.
        const int inner = std::max(0, cardWidth - 2 * kInner);
        int h = 0;
        if (content_) {
            const int hfw = content_->hasHeightForWidth() ? content_->heightForWidth(inner) : -1;
            // The largest hint wins. A content without height-for-width gives -1 here and so falls
            // back on its size hint.
            h = std::max(hfw, content_->sizeHint().height());
            h = std::max({h, content_->minimumSizeHint().height(), content_->minimumHeight()});
        }
        return h + 2 * kInner;
    }

    QRectF cardRect() const { return QRectF(rect().marginsRemoved(room_)); }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        // A content that grows or shrinks gets its box laid out again.
        if (o == content_ && e->type() == QEvent::LayoutRequest)
            if (Navigator* nav = Navigator::of(this)) nav->relayout();
        // The event is only watched: the base returns false, so the content still handles it
        // itself.
        return QWidget::eventFilter(o, e);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        pos_ui::posCard(tk(this), {.floating = true, .r = kRadius}).paint(p, cardRect());
    }

private:
    int width_;
    QMargins room_;
    QVBoxLayout* col_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
};

// The navigator under everything: dialogs of the desk lie over the whole window.
Navigator* rootNavigator(QWidget* context) {
    Navigator* found = nullptr;
    // No break at the first match: the last one found is the outermost navigator.
    for (QWidget* p = context; p; p = p->parentWidget())
        if (auto* n = qobject_cast<Navigator*>(p)) found = n;
    return found ? found : toast::navigatorKey().currentState();
}

// Fade along easeOut while growing from 0.97 along the page curve.
void playEntrance(QWidget* box) {
    if (anim::reduceMotion(box)) return;
    auto* effect = new KfEffect(box);
    box->setGraphicsEffect(effect);
    QPointer<QWidget> target(box);
    QPointer<KfEffect> fx(effect);
    const anim::Curve fade = anim::Curve::easeOut();
    const anim::Curve grow = anim::Curve::bezier(0.2, 0.8, 0.2, 1.0);
    auto step = [target, fx, fade, grow](double v) {
        if (!target || !fx) return;
        // Removing the effect makes Qt delete it, so fx turns null and a later step returns at the
        // check above.
        if (v >= 1.0) {
            target->setGraphicsEffect(nullptr);
            return;
        }
        const qreal s = kScaleFrom + (1.0 - kScaleFrom) * grow(v);
        const QPointF c = QRectF(target->rect()).center();
        QTransform tr;
        // Scales about the centre: a point is shifted to the origin, scaled and shifted back. With
        // grow(v) at 0.5 the scale is 0.97 + 0.03 * 0.5 = 0.985.
        tr.translate(c.x(), c.y());
        tr.scale(s, s);
        tr.translate(-c.x(), -c.y());
        KfLayers layers;
        layers.transform = true;
        layers.opacity = true;
        fx->set(layers, tr, 0, fade(v));
    };
    // Owned by the box: it goes with the dialog, stopped or not.
    auto* shot = new decor::OneShot(std::chrono::milliseconds(kTransitionMs), step, box);
    shot->start();
}

} // namespace

// kRoom is the total for both sides, not for one. In a 1366 x 768 area a box of 520 by 900 becomes
// 520 x 736 at (423, 16).
QRect posDialogRect(const QSize& area, int width, int wantedHeight) {
    const int w = std::max(0, std::min(width, area.width() - kRoom));
    const int h = std::max(0, std::min(wantedHeight, area.height() - kRoom));
    return QRect((area.width() - w) / 2, (area.height() - h) / 2, w, h);
}

Route* openPosDialog(QWidget* context, const Builder& content, int width) {
    Navigator* nav = rootNavigator(context);
    if (!nav) return nullptr;
    auto* box = new DialogBox(width);
    // The box has no parent yet while the builder runs, so a lookup through its parents belongs in
    // the content's later handlers.
    box->setContent(content ? content(box) : nullptr);
    ModalOpts opts;
    opts.name = QStringLiteral("posDialog");
    opts.barrier = tk(nav).scrim;
    opts.dismissible = true;
    opts.place = [](const QSize& area, QWidget* panel) {
        auto* b = static_cast<DialogBox*>(panel);
        // The height depends on the width, so the first call passes height 0 and serves to get the
        // width the window allows; the second uses it to ask for the height.
        const QRect card = posDialogRect(area, b->boxWidth(), 0);
        const QRect placed = posDialogRect(area, b->boxWidth(), b->wantedHeight(card.width()));
        return placed.marginsAdded(b->room());
    };
    Route* r = nav->openModal(box, std::move(opts));
    if (QWidget* barrier = r->widget()) barrier->setAccessibleName(i18n::tx(QStringLiteral("Yopish"), QStringLiteral("Закрыть")));
    playEntrance(box);
    return r;
}

QCoro::Task<QVariant> showPosDialogValue(QWidget* context, Builder content, int width) {
    Route* r = openPosDialog(context, content, width);
    if (!r) co_return QVariant();
    std::shared_ptr<RouteState> st = r->state();
    // The awaiter holds a raw pointer, so st has to stay in this frame until the wait is over.
    RouteAwaiter closed{st.get()};
    const QVariant v = co_await closed;
    co_return v;
}

} // namespace pos_dialog

/*
 * Builds the assistant's panels beside the chat: the saved chats with their new-chat and clear
 * buttons, and the day's quota as a compact block, a ring card and a sheet. The panels read
 * AiScreenState once while they are built, and taps go back to it as detached tasks. The chats
 * sheet also listens to the state's changed signal and rebuilds its contents, while the quota
 * sheet keeps the status it was opened with. Callbacks that may run after the screen or a sheet
 * has gone hold QPointers and test them first. One row builder serves both the desk panel and the
 * sheet, and a close callback passed to it selects the sheet's form.
 */
#include "screens/ai/ai_side.h"

#include "core/async.h"
#include "core/format.h"
#include "core/i18n.h"
#include "screens/ai/ai_screen.h"
#include "screens/ai/ai_states.h"
#include "shell/tour_keys.h"
#include "ui/anim/kf.h"
#include "ui/anim/kf_decor.h"
#include "ui/anim/motions.h"
#include "ui/ds_icons.h"
#include "ui/frames.h"
#include "ui/glyph.h"
#include "ui/navigator.h"
#include "ui/plain_label.h"
#include "ui/sheets.h"
#include "ui/text_runs.h"
#include "ui/theme.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Turns a Latin-1 key literal into the translated text, so the keys below can stay plain C
// strings.
QString sideT(const char* key) { return i18n::t(QString::fromLatin1(key)); }

// Zero minimum width lets a layout squeeze the label below its text. A wrapping label also ignores
// its horizontal size hint, so a long translation breaks into lines at the width it is given
// instead of widening the panel.
QLabel* sideLabel(const QString& s, qreal size, int weight, const QColor& color, bool wrap = false) {
    QLabel* l = ds::plainLabel(s, DsType::text(size, {.color = color, .weight = weight}), wrap);
    l->setMinimumWidth(0);
    if (wrap) l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return l;
}

// A box filled with one colour and rounded.
PaintedBox* sideBox(QColor fill, qreal radius = 14) {
    // The fill and the radius are captured by value because the painter runs long after this
    // function has returned.
    return new PaintedBox([fill, radius](QPainter& p, const QRectF& r) {
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(r, radius, radius);
        p.fillPath(path, fill);
    });
}

} // namespace

// The quota's bar: the fill shrinks and grows back now and then, and a white shine runs across it.
AiQuotaBar::AiQuotaBar(double ratio, QColor fill, QWidget* parent) : QWidget(parent), ratio_(ratio), fill_(fill) {
    // Repainted only when the fill or the shine has moved by half a pixel: both rest most of their period.
    grow_ = new anim::Loop(this, motions::axGrowX().period, [this](double t) {
        // placeholder
        const double before = fillWidth();
        growT_ = t;
        if (std::abs(fillWidth() - before) >= 0.5) update();
    });
    shine_ = new anim::Loop(this, motions::axRun().period, [this](double t) {
        // The offset fx counts in band widths, so the step in pixels is the change of fx times the
        // band. With a fill of 90 px the band is 30 px, and a change of 0.02 moves the shine by
        // 0.6 px. The band is worked out as in paintEvent and the two must stay alike.
        const double before = motions::axRun().at(shineT_).fx, now = motions::axRun().at(t).fx;
        shineT_ = t;
        if (std::abs(now - before) * std::max(8.0, fillWidth() / 3) >= 0.5) update();
    });
}

// The quota's share of the widget, scaled by the grow animation at its current time. A bar 200 px
// wide with a ratio of 0.5 and a scale of 0.8 gives 80 px. The painting and both loops take the
// width from here, so they agree on where the fill ends.
double AiQuotaBar::fillWidth() const { return width() * ratio_ * motions::axGrowX().at(growT_).scaleX; }

void AiQuotaBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF rect(this->rect());
    QPainterPath track;
    track.addRoundedRect(rect, 3, 3);
    p.fillPath(track, tk(this).surface);
    const double w = fillWidth();
    // With nothing asked yet the ratio is 0: the track stays bare, and the shine, which needs a
    // fill to run on, is left out too.
    if (w <= 0) return;
    QPainterPath fill;
    fill.addRoundedRect(QRectF(rect.left(), rect.top(), w, rect.height()), 3, 3);
    p.fillPath(fill, fill_);
    // The shine: a band a third of the fill wide, moved by fractions of its own width.
    const double band = std::max(8.0, w / 3);
    // With a fill of 90 px the band is 30 px, so fx = -1 puts it just before the left edge, fx = 0
    // on the first third and fx = 2 on the last.
    const double x = motions::axRun().at(shineT_).fx * band;
    QLinearGradient g(x, 0, x + band, 0);
    g.setColorAt(0, QColor(255, 255, 255, 0));
    g.setColorAt(0.5, QColor(255, 255, 255, 110));
    g.setColorAt(1, QColor(255, 255, 255, 0));
    // The clip keeps the shine inside the fill's rounded shape. Without it the band would run over
    // the bare track, most visibly when the fill is narrower than the band's minimum of 8 px.
    p.setClipPath(fill);
    p.fillRect(QRectF(x, rect.top(), band, rect.height()), g);
}

namespace ai_screen {

// A chat with an empty title still gets a readable row, by way of the translated fallback.
QString chatTitle(const AiChatRow& row) {
    const QString t = row.s("title");
    return t.isEmpty() ? sideT("aiChatNoTitle") : t;
}

QWidget* newChatButton(std::function<void()> onTap, bool primary) {
    auto* b = new DsButton(sideT("aiNewChat"), std::move(onTap), primary ? DsButtonKind::primary : DsButtonKind::secondary);
    b->setObjectName(QStringLiteral("aiNewChat"));
    b->setIcon(QStringLiteral("add"));
    b->setButtonHeight(primary ? 52 : 48);
    b->setExpand(true);
    // The button passes its own icon widget through the wrapper, which puts it inside a Bob; the
    // secondary form keeps the plain icon.
    if (primary) b->setIconWrapper([](QWidget* icon) -> QWidget* { return new Bob(icon); });
    return b;
}

// Colours follow the quota level: the level picks a tone, whose soft shade fills the box, its fg
// the bar and its strong shade the text below. With 12 asked of 30 the count reads "12 / 30" and
// the bar gets a ratio of 0.4.
QWidget* quotaBlock(const AiStatus& status) {
    const AppTokens& t = tk();
    const ToneColors tone = t.tone(ai_states::levelTone(ai_states::quotaLevel(status)));
    auto* box = sideBox(tone.soft);
    box->setObjectName(QStringLiteral("aiQuotaBlock"));
    auto* col = ds::column(box, 8, QMargins(14, 12, 14, 12));
    auto* top = new QWidget;
    auto* tl = ds::rowOf(top, 8);
    tl->addWidget(sideLabel(sideT("aiQuota"), 14, 600, t.text));
    tl->addStretch(1);
    auto* count = sideLabel(QStringLiteral("%1 / %2").arg(status.askedToday()).arg(status.dailyLimit()), 14, 700, t.text);
    count->setObjectName(QStringLiteral("aiQuotaCount"));
    tl->addWidget(count);
    col->addWidget(top);
    const double r = ai_states::ratio(status);
    auto* bar = new AiQuotaBar(r, tone.fg);
    bar->setObjectName(QStringLiteral("aiQuotaBar"));
    // The ratio is also set as a dynamic property, so it can be read by name from a plain QWidget
    // pointer.
    bar->setProperty("ratio", r);
    bar->setFixedHeight(6);
    col->addWidget(bar);
    auto* left = sideLabel(ai_states::leftText(status) + QStringLiteral(" · ") + sideT("aiQuotaReset"), 13, 600, tone.strong, true);
    left->setObjectName(QStringLiteral("aiQuotaLeft"));
    col->addWidget(left);
    return box;
}

// The label is shown as passed, so the caller shortens the model's name first; both callers here
// run it through ai_states::modelLabel.
QWidget* quotaFacts(const QString& modelLabel) {
    const AppTokens& t = tk();
    auto* box = sideBox(t.surface2, 12);
    box->setObjectName(QStringLiteral("aiQuotaFacts"));
    auto* row = ds::rowOf(box, 8);
    row->setContentsMargins(theme::space::base, theme::space::md, theme::space::base, theme::space::md);
    row->addWidget(sideLabel(sideT("aiQuotaModel"), 13, 500, t.muted));
    row->addStretch(1);
    auto* model = sideLabel(modelLabel, 13, 700, t.text);
    model->setObjectName(QStringLiteral("aiQuotaModelLabel"));
    row->addWidget(model);
    return box;
}

} // namespace ai_screen

// ---- a text button ---------------------------------------------------------------------------------

AiTextButton::AiTextButton(const QString& label, QColor color, int height, DsTap tap, QWidget* parent)
    : DsTappable(parent), label_(label), color_(color) {
    // The height is fixed while the width expands, so the button fills its column; sizeHint relies
    // on this height being set already.
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setOnTap(std::move(tap));
}

// Switching off makes tapEnabled() false even with a tap handler set, and the repaint then draws
// the button at 0.45 opacity.
void AiTextButton::setOn(bool on) {
    on_ = on;
    update();
}

// Measured with the same font that paintEvent draws with, plus 16 px on each side. The two fonts
// have to change together, or the label would be cut in a button of its preferred size.
QSize AiTextButton::sizeHint() const {
    return {QFontMetrics(DsType::font(15, 700)).horizontalAdvance(label_) + 32, height()};
}

void AiTextButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(tapEnabled() ? 1.0 : 0.45);
    if (isPressed()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), theme::radius::xl, theme::radius::xl);
        p.fillPath(path, theme::withOpacity(color_, 0.1));
    }
    p.setFont(DsType::font(15, 700));
    p.setPen(color_);
    // A label too long for the button ends in an ellipsis, with 8 px kept free on each side.
    p.drawText(rect(), Qt::AlignCenter, QFontMetrics(p.font()).elidedText(label_, Qt::ElideRight, width() - 16));
}

// ---- a chat's row ----------------------------------------------------------------------------------

AiChatRowView::AiChatRowView(const AiChatRow& row, bool current, bool sheet, std::function<void()> onOpen,
                             std::function<void()> onDelete, QWidget* parent)
    : DsTappable(parent), current_(current), sheet_(sheet) {
    // The chat's id makes the object name distinct for each chat: id 17 gives "aiChatRow-17".
    setObjectName(QStringLiteral("aiChatRow-%1").arg(row.i("id")));
    setAttribute(Qt::WA_Hover);
    setMinimumHeight(sheet ? 52 : 56);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    const AppTokens& t = tk();
    auto* lay = ds::rowOf(this, 8);
    lay->setContentsMargins(sheet ? theme::space::lg : theme::space::xl, theme::space::sm, theme::space::xs, theme::space::sm);
    auto* texts = new QWidget;
    auto* tc = ds::column(texts, 2);
    auto* title = new TextRuns({{ai_screen::chatTitle(row), DsType::font(14, 600), sheet && current ? t.accentStrong : t.text}});
    title->setObjectName(QStringLiteral("aiChatTitle"));
    tc->addWidget(title);
    tc->addWidget(new TextRuns({{format::fmtWhen(row.s("updated_at")), DsType::font(12, 400), t.muted}}));
    lay->addWidget(texts, 1);
    // onDelete is tested on each tap, as calling an empty std::function would throw.
    auto* del = new DsIconButton(QStringLiteral("delete_outline"), [onDelete] {
        if (onDelete) onDelete();
    });
    del->setObjectName(QStringLiteral("aiChatDelete"));
    del->setTip(sideT("delete"));
    del->setFixedSize(36, 36);
    delete_ = del;
    lay->addWidget(del, 0, Qt::AlignVCenter);
    // On the desk the button starts hidden and a 12 px spacer stands in its place, so the texts
    // keep clear of the right edge. The two are swapped by setHover. The sheet's form gets no
    // spacer, so gap_ stays null there.
    if (!sheet) {
        gap_ = new QWidget;
        gap_->setFixedWidth(12);
        lay->addWidget(gap_);
        del->setVisible(false);
    }
    setOnTap(std::move(onOpen));
}

// The early return skips layout work when nothing changed. On the desk exactly one of the button
// and the spacer is visible afterwards; in the sheet the button stays as it is, and the check of
// sheet_ also guards the null gap_.
void AiChatRowView::setHover(bool on) {
    if (hover_ == on) return;
    hover_ = on;
    if (!sheet_) {
        delete_->setVisible(on);
        gap_->setVisible(!on);
    }
    update();
}

void AiChatRowView::enterEvent(QEnterEvent* e) {
    DsTappable::enterEvent(e);
    setHover(true);
}

// Qt sends no leave event to a parent when the pointer moves onto its child, so the delete button
// stays visible while the pointer is on it.
void AiChatRowView::leaveEvent(QEvent* e) {
    DsTappable::leaveEvent(e);
    setHover(false);
}

void AiChatRowView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppTokens& t = tk(this);
    // Moving the edges in by half a pixel centres the 1 px outline on a pixel row, which keeps it
    // sharp and inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, theme::radius::xxl, theme::radius::xxl);
    // The current chat's look wins over hover. In the sheet it is a soft fill with an outline, on
    // the desk a soft fill with a bar at the left.
    if (current_) {
        p.fillPath(path, t.accentSoft);
        if (sheet_) {
            p.setPen(QPen(t.accentLine, 1));
            p.drawPath(path);
        } else {
            // The bar leaves 10 px free above and below: in a row 56 px high r is 55 px high, so
            // the bar is 35 px.
            p.fillRect(QRectF(r.left(), r.top() + 10, 3, r.height() - 20), t.accent);
        }
    } else if (hover_ && !sheet_) {
        p.fillPath(path, t.surface2);
    }
}

// ---- the screen's panels ---------------------------------------------------------------------------

QWidget* AiScreen::chatRows(QWidget* context, std::function<void()> closeSheet) {
    // The list is a snapshot: rows are made from _chats as it stands now, so whoever shows them
    // has to call this again after a change. An empty closeSheet asks for the desk form.
    const AiScreenState& s = *state_;
    const bool sheet = bool(closeSheet);
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("aiChatRows"));
    auto* col = ds::column(box, 4);
    if (s._chats.isEmpty()) {
        auto* none = sideLabel(sideT("aiNoChats"), 14, 400, tk().muted, true);
        none->setObjectName(QStringLiteral("aiNoChats"));
        none->setAlignment(Qt::AlignHCenter);
        col->addWidget(none);
        return box;
    }
    // The row callbacks hold guarded pointers and their own copy of the id, never a reference into
    // _chats, whose elements may be replaced while the rows are still on screen.
    QPointer<AiScreenState> st(state_);
    QPointer<QWidget> ctx(context);
    for (const AiChatRow& c : s._chats) {
        const int64_t id = c.i("id");
        // The sheet is closed before the chat is opened; on the desk closeSheet is empty and the
        // step is skipped.
        auto open = [st, id, closeSheet] {
            if (closeSheet) closeSheet();
            if (st) async::detach(st->_openChat(id), QStringLiteral("ai open chat"));
        };
        // Deleting leaves the sheet open, and passes on the context, which the guarded pointer
        // turns into null if that widget has gone.
        auto remove = [st, id, ctx] {
            if (st) async::detach(st->_removeChat(ctx, id), QStringLiteral("ai delete chat"));
        };
        // _chatId is optional: with no chat chosen it equals no id, so no row is marked as
        // current.
        col->addWidget(new AiChatRowView(c, s._chatId == id, sheet, open, remove));
    }
    col->addStretch(1);  // rows keep their height however tall the list
    return box;
}

// The desk's left panel: the primary new-chat button above a card holding the list and the clear
// button.
QWidget* AiScreen::sidePanelContent() {
    auto* box = new QWidget;
    auto* col = ds::column(box, 12);
    QPointer<AiScreenState> st(state_);
    col->addWidget(ai_screen::newChatButton([st] {
        if (st) st->_newChat();
    }, true));
    auto* inner = new QWidget;
    auto* ic = ds::column(inner, 8);
    ic->addWidget(sideLabel(sideT("aiChats"), 13, 700, tk().muted));
    // The empty close callback selects the desk form. The stretch of 1 hands the scroller the
    // spare height, so a long list scrolls while the clear button stays at the bottom of the card.
    auto* scroll = verticalScroller(nullptr, chatRows(this, {}));
    ic->addWidget(scroll, 1);
    auto* clear = new AiTextButton(sideT("aiClear"), tk().muted, 40, [st, this] {
        if (st) async::detach(st->_clear(this), QStringLiteral("ai clear"));
    });
    clear->setObjectName(QStringLiteral("aiClear"));
    ic->addWidget(clear);
    auto* card = new DsCard(inner);
    card->setPadding(12);
    col->addWidget(card, 1);
    return box;
}

QWidget* AiScreen::quotaAsideContent() {
    // Needs a status: reading an empty optional is undefined, so the caller has to check _status
    // before asking for this panel.
    const AiStatus status = *state_->_status;
    const AppTokens& t = tk();
    const QString level = ai_states::quotaLevel(status);
    const ToneColors tone = t.tone(ai_states::levelTone(level));
    auto* inner = new QWidget;
    auto* col = ds::column(inner, 12);
    col->addWidget(sideLabel(sideT("aiQuota"), 16, 700, t.text));
    // The count and the limit sit in a widget handed to the ring as its centre, with a stretch at
    // each end to hold them in the middle. For 12 asked of 30 they read "12" over "30 tadan" or
    // "из 30", and the ring gets 0.4.
    auto* centre = new QWidget;
    auto* cc = ds::column(centre, 0);
    cc->addStretch(1);
    auto* asked = sideLabel(QString::number(status.askedToday()), 34, 800, t.text);
    asked->setAlignment(Qt::AlignHCenter);
    cc->addWidget(asked);
    const QString limit = QString::number(status.dailyLimit());
    auto* of = sideLabel(i18n::tx(limit + QStringLiteral(" tadan"), QStringLiteral("из ") + limit), 13, 500, t.muted);
    of->setAlignment(Qt::AlignHCenter);
    cc->addWidget(of);
    cc->addStretch(1);
    // While the level is "ok" the arc takes the accent colour rather than the tone's own; "low"
    // and "out" switch it to the warning or error tone. The remaining-questions text below follows
    // the same split.
    auto* ring = new RingDraw(ai_states::ratio(status), 150, motions::pcRing(),
                              {.stroke = 12, .arc = level == QLatin1String("ok") ? t.accent : tone.fg, .track = t.surface2}, centre);
    ring->setObjectName(QStringLiteral("aiQuotaRing"));
    ring->setProperty("ratio", ai_states::ratio(status));
    ring->setFixedSize(150, 150);
    // The ring is wrapped in a tappable, so a tap on it opens the quota sheet.
    auto* tap = new DsTappable;
    auto* tl = ds::column(tap, 0);
    tl->addWidget(ring, 0, Qt::AlignHCenter);
    tap->setOnTap([this] { openQuota(); });
    tap->setCursor(Qt::PointingHandCursor);
    col->addWidget(tap);
    auto* left = sideLabel(ai_states::leftText(status), 15, 700, level == QLatin1String("ok") ? t.text : tone.strong, true);
    left->setObjectName(QStringLiteral("aiQuotaLeft"));
    left->setAlignment(Qt::AlignHCenter);
    col->addWidget(left);
    auto* reset = sideLabel(sideT("aiQuotaReset"), 13, 400, t.muted, true);
    reset->setAlignment(Qt::AlignHCenter);
    col->addWidget(reset);
    col->addWidget(ai_screen::quotaFacts(ai_states::modelLabel(status.model())));
    // The stretch pushes the photo hint to the bottom of the card.
    col->addStretch(1);
    auto* hint = sideBox(t.accentSoft, 14);
    auto* hl = ds::rowOf(hint, 10);
    hl->setContentsMargins(theme::space::base, theme::space::md, theme::space::base, theme::space::md);
    auto* cam = new DsIcon(QStringLiteral("photo_camera"), 20);
    cam->setColor(t.accentStrong);
    hl->addWidget(cam, 0, Qt::AlignTop);
    hl->addWidget(sideLabel(sideT("aiPhotoHint"), 13, 500, t.accentStrong, true), 1);
    col->addWidget(hint);
    auto* card = new DsCard(inner);
    card->setPadding(16);
    return card;
}

// Does nothing until a status has arrived. The status is copied into the builder, so the sheet
// does not depend on the state later and its numbers stay those of the moment it was opened.
void AiScreen::openQuota() {
    if (!state_->_status) return;
    const AiStatus status = *state_->_status;
    sheets::openSheet(
        this,
        [status](QWidget*) -> QWidget* {
            auto* box = new QWidget;
            box->setObjectName(QStringLiteral("aiQuotaSheet"));
            auto* col = ds::column(box, 12, QMargins(20, 4, 20, 20));
            col->addWidget(ai_screen::quotaBlock(status));
            col->addWidget(ai_screen::quotaFacts(ai_states::modelLabel(status.model())));
            return box;
        },
        {.title = sideT("aiQuota")});
}

void AiScreen::openChats() {
    // The load is started without waiting, so the sheet opens at once with the chats already
    // known; a later changed signal refills it.
    async::detach(state_->_loadChats(), QStringLiteral("ai chats"));
    QPointer<AiScreen> self(this);
    sheets::openSheet(
        this,
        [self](QWidget* sheet) -> QWidget* {
            // The close callback can outlive the sheet, so it tests the pointer before looking up
            // the navigator, and closes the sheet's own route rather than whichever is on top.
            QPointer<QWidget> sh(sheet);
            return self ? self->chatsSheetContent(sheet, [sh] {
                if (sh)
                    if (auto* nav = Navigator::of(sh)) nav->close(nav->routeOf(sh));
            })
                        : new QWidget;
        },
        {.title = sideT("aiChats")});
}

QWidget* AiScreen::chatsSheetContent(QWidget* sheet, std::function<void()> close) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("aiChatsSheet"));
    auto* col = ds::column(box, 12, QMargins(20, 4, 20, 20));
    QPointer<QWidget> sh(sheet);
    QPointer<AiScreen> self(this);
    // The sheet follows the list while it is open.
    auto* holder = new QWidget;
    auto* hl = ds::column(holder, 12);
    // Empties the holder and builds it again, since the rows are only a snapshot. It runs once
    // below and then on each changed signal, and returns early when the screen has gone.
    auto fill = [self, holder, hl, close, sh] {
        if (!self) return;
        // takeAt gives up ownership of the layout item, so the item is deleted here. Its widget is
        // hidden at once, so that old and new rows do not overlap, but is freed by deleteLater,
        // because the signal may come from a tap still running inside one of these widgets.
        while (QLayoutItem* it = hl->takeAt(0)) {
            if (it->widget()) {
                it->widget()->hide();
                it->widget()->deleteLater();
            }
            delete it;
        }
        AiScreenState* st = self->state();
        QPointer<AiScreenState> stp(st);
        // Each action closes the sheet first and then calls the state through a guarded pointer.
        hl->addWidget(ai_screen::newChatButton([close, stp] {
            close();
            if (stp) stp->_newChat();
        }));
        hl->addWidget(self->chatRows(sh ? sh.data() : holder, close));
        // Without a positive daily limit there is no quota to show, so the block is left out.
        if (st->_status && st->_status->dailyLimit() > 0) hl->addWidget(ai_screen::quotaBlock(*st->_status));
        auto* clear = new AiTextButton(sideT("aiClear"), tk().badStrong, 44, [close, stp, self] {
            close();
            if (stp) async::detach(stp->_clear(self), QStringLiteral("ai clear"));
        });
        clear->setObjectName(QStringLiteral("aiClear"));
        hl->addWidget(clear);
        // A widget added to a layout whose parent is already visible is not shown at once, so each
        // is shown here, without waiting for the event loop.
        for (int i = 0; i < hl->count(); ++i)
            if (QWidget* w = hl->itemAt(i)->widget()) w->show();
    };
    fill();
    // The holder is the connection's context object: when the sheet destroys it the connection
    // ends, so fill cannot run on a freed layout.
    QObject::connect(state_, &AiScreenState::changed, holder, fill);
    col->addWidget(holder);
    return box;
}

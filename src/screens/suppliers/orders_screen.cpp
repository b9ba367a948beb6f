/*
 * Builds the purchase order screen, its Telegram sheet and the page of one saved order. The screen
 * draws what OrdersState holds: taps call the state, the state emits changed or qtyTyped, and the
 * screen then either builds its page anew or renews the rows and figures in place. The rows widget
 * belongs to the screen and moves from one page to the next, so typing survives a rebuild. Opening
 * an order from the history pushes a detail page with a state object of its own; when that page
 * closes with true, the screen loads the orders again.
 */
#include "screens/suppliers/orders_screen.h"

#include "screens/suppliers/order_rows.h"

#include "core/async.h"
#include "core/format.h"
#include "core/i18n.h"
#include "ui/anim/decor.h"
#include "ui/anim/glow.h"
#include "ui/anim/kf.h"
#include "ui/ds_labels.h"
#include "ui/frames.h"
#include "ui/glyph.h"
#include "ui/navigator.h"
#include "ui/plain_label.h"
#include "ui/pull_refresh.h"
#include "ui/sheets.h"
#include "ui/theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QGraphicsOpacityEffect>
#include <QVBoxLayout>

using namespace std::chrono_literals;
using namespace orders_screen;

namespace {

QString orT(const char* key) { return i18n::t(QString::fromLatin1(key)); }
// Both texts are read as UTF-8 because the literals passed here hold Cyrillic, while the plain
// keys of orT are read as Latin-1.
QString orTx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

QLabel* orLabel(const QString& text, qreal size, int weight, const QColor& color, bool wrap = false) {
    return ds::plainLabel(text, DsType::text(size, {.color = color, .weight = weight}), wrap);
}

// The glyph takes half the tile's side, so a 36 pixel tile carries an 18 pixel icon. The fill is
// captured by value because painting happens long after this function has returned.
QWidget* orTile(const QString& icon, int size, const QColor& fill, const QColor& ink) {
    auto* tile = new PaintedBox([fill](QPainter& p, const QRectF& r) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(r, theme::radius::xl, theme::radius::xl);
    });
    tile->setFixedSize(size, size);
    ds::rowOf(tile, 0)->addWidget(new Glyph(icon, size * 0.5, ink), 0, Qt::AlignCenter);
    return tile;
}

// The colour is copied into the painter callback, so the line doesn't hold on to the token
// reference it was built from.
QWidget* orDivider(const AppTokens& t) {
    auto* line = new PaintedBox([c = t.line](QPainter& p, const QRectF& r) { p.fillRect(r, c); });
    line->setFixedHeight(1);
    return line;
}

// The wide "send by Telegram" button of the composer's side panel and the order card: spinning and inert
// while a send is on its way.
DsButton* orTelegramButton(bool sending, std::function<void()> send, const QString& name) {
    // While sending, the button gets an empty tap, so the passed action is dropped. The state is
    // fixed at construction: the owner has to build a new button once the send has ended.
    auto* tg = new DsButton(orT("orderTgTitle"), sending ? DsTap() : DsTap(std::move(send)));
    tg->setObjectName(name);
    tg->setIcon(QStringLiteral("send"));
    tg->setExpand(true);
    tg->setButtonHeight(56);
    tg->setLoading(sending);
    return tg;
}

} // namespace

// ---- the two shared views ----------------------------------------------------------------------

OrderTextBox::OrderTextBox(const QString& text, const std::optional<QString>& title, QWidget* parent)
    : QWidget(parent) {
    // The text view is kept in body_ even though the Sheen wraps it for display, so text() and
    // setText() reach it directly. Without a title no label is added and the text starts at the
    // top margin.
    setObjectName(QStringLiteral("orderTextBox"));
    const AppTokens& t = tk(this);
    auto* col = ds::column(this, 4, QMargins(12, 10, 12, 10));
    if (title) col->addWidget(orLabel(*title, 13, 600, t.muted));
    body_ = new OrderTextView(text);
    DsType::mono(t.text, 13, 0, 500).applyTo(body_);
    body_->setObjectName(QStringLiteral("orderText"));
    col->addWidget(new Sheen(body_, Sheen::Opts{.radius = theme::radius::md, .period = 5000ms, .alpha = 0.12}));
}

QString OrderTextBox::text() const { return body_->text(); }

void OrderTextBox::setText(const QString& text) { body_->setText(text); }

void OrderTextBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppTokens& t = tk(this);
    p.setPen(QPen(t.line, 1));
    p.setBrush(t.surface2);
    // The rectangle is drawn in by half a pixel on each side so that the one pixel border falls
    // wholly inside the widget instead of being cut at its edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::card, theme::radius::card);
}

OrderActionGrid::OrderActionGrid(const QList<Action>& actions, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("orderActions"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(theme::space::sm);
    grid->setVerticalSpacing(theme::space::sm);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    for (int i = 0; i < actions.size(); ++i) {
        const Action& a = actions[i];
        auto* b = new DsButton(a.label, a.tap, DsButtonKind::outline);
        b->setObjectName(a.name);
        b->setIcon(a.icon);
        b->setButtonHeight(44);
        b->setExpand(true);
        // Ignoring the width hint lets the equal column stretches decide, so a long label can't
        // make its column wider than the other one.
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // Cells fill row by row: index 3 goes to row 1, column 1, and index 4 to row 2, column 0.
        grid->addWidget(b, i / 2, i % 2);
    }
}

// ---- the screen --------------------------------------------------------------------------------

OrdersScreen::OrdersScreen(QWidget* parent) : OrdersScreen(true, parent) {}

OrdersScreen::OrdersScreen(bool autoLoad, QWidget* parent) : QWidget(parent), st_(new OrdersState(this)) {
    setObjectName(QStringLiteral("ordersScreen"));
    // The state asks this check after its awaited calls, so an answer that arrives once the screen
    // has left the navigator is not applied.
    st_->setShownCheck([this] { return stillShown(); });
    connect(st_, &OrdersState::changed, this, &OrdersScreen::onChanged);
    connect(st_, &OrdersState::qtyTyped, this, &OrdersScreen::refreshFigures);
    // The signals are connected and the layout exists before start(), because a load that finishes
    // at once emits changed, and that leads straight into rebuild(), which adds its page to lay_.
    lay_ = new QVBoxLayout(this);
    lay_->setContentsMargins(0, 0, 0, 0);
    if (autoLoad) st_->start();
    else st_->_shop = std::nullopt;
    // The first page is built whatever has been loaded so far; with nothing there yet newTab()
    // shows the loading view.
    rebuild();
}

// Without a navigator around it the screen counts as shown, which lets it work when embedded on
// its own. Inside a navigator it counts as shown for as long as it still has a route there.
bool OrdersScreen::stillShown() const {
    Navigator* nav = Navigator::of(this);
    return !nav || nav->routeOf(this) != nullptr;
}

void OrdersScreen::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The tab's width: the content less its margins, at most 1100.
    const bool side = std::min(width() - 32, 1100) >= 900;
    // Only crossing the threshold costs a rebuild: 932 pixels of width leave 900 and put the side
    // panel beside the card, 931 leave 899 and put it below. rebuild() works out side_ again by
    // itself with the same formula, so the two must stay alike.
    if (side != side_) rebuild();
}

// Sums up everything that decides which widgets the composer's page consists of, as opposed to the
// figures inside them. onChanged() compares it with the key stored by the last rebuild. An empty
// key means there is no frame to keep, so the history, loading, error and empty views are rebuilt
// on each change.
QString OrdersScreen::frameKey() const {
    // Only the composing tab has a frame to keep.
    if (st_->_tab != QLatin1String("new") || !st_->_suggest || st_->_suggest->isEmpty()) return {};
    // With all suppliers shown, five suggestions, the panel at the side, nothing in progress and
    // something chosen, the key begins "-2|5|1000". The saving and sending flags must be part of
    // it: the buttons get their tap and spinner when they are built, so only a rebuild can switch
    // them.
    QString key = QString::number(st_->_filter) + QLatin1Char('|') + QString::number(st_->_suggest->size()) + QLatin1Char('|') +
                  QString::number(side_) + QString::number(st_->_saving) + QString::number(st_->_sending) +
                  QString::number(st_->_chosen().isEmpty());
    // The groups are included because the chips carry their names and counts; a reload that
    // renames a supplier or moves a product to another one has to redraw the chip row.
    for (const OrderGroup& g : st_->_groups()) key += QLatin1Char('|') + QString::number(g.id) + QLatin1Char(':') + g.name + QLatin1Char(':') + QString::number(g.count);
    return key;
}

// Chooses between the cheap update and the full one. Keeping the frame spares the scroll area and
// the side panel, which matters as each tick and each step ends up here.
void OrdersScreen::onChanged() {
    const QString key = frameKey();
    // Rows that are hidden or not yet made can't be synced into view, so the page is rebuilt even
    // when the key matches.
    if (!page_ || key.isEmpty() || key != frameKey_ || !rows_ || !rows_->isVisibleTo(this)) {
        rebuild();
        return;
    }
    rows_->sync();
    refreshFigures();
    // Emitted on the cheap path as well, so listeners hear of each handled change; rebuilds()
    // counts just the full builds.
    emit rebuilt();
}

// Replaces the whole page while carrying over the scroll position and the open quantity field. The
// order matters: read the scroll value and the typing from the old page, take the rows out of it,
// discard it, build the new one, then restore both.
void OrdersScreen::rebuild() {
    ++rebuilds_;
    // A tick or a step deep down the list must not throw the page back to its top.
    const int scrolled = scroll_ ? scroll_->verticalScrollBar()->value() : 0;
    side_ = std::min(width() - 32, 1100) >= 900;
    // The rows outlive the page: the quantity typed into stays open, with its cursor and focus.
    std::optional<OrderRowsView::Typing> typing;
    if (rows_) {
        typing = rows_->typing();
        rows_->hide();
        // The rows are a child of the old page at this point. Giving them back to the screen keeps
        // them from being destroyed together with that page.
        rows_->setParent(this);
    }
    if (page_) {
        page_->hide();
        // Deletion is put off because a rebuild is often set off by a button on this very page,
        // whose handler is still running.
        page_->deleteLater();
    }
    auto* column = new QWidget;
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(theme::space::xl, theme::space::sm, theme::space::xl, theme::space::x4l);
    col->setSpacing(theme::space::base);
    // Callbacks below hold a guarded pointer to the state and test it, since a tap or a pull may
    // be delivered when the screen is already going away.
    QPointer<OrdersState> st(st_);
    auto* tabs = new DsSegTabs(st_->_tab, {{QStringLiteral("new"), orT("orderNew")}, {QStringLiteral("history"), orT("orderHistory")}},
                               [st](const QString& v) {
                                   if (st) st->setTab(v);
                               },
                               QStringLiteral("history"));
    tabs->setObjectName(QStringLiteral("ordersTabs"));
    col->addWidget(tabs);
    col->addWidget(st_->_tab == QLatin1String("history") ? historyTab() : newTab());
    col->addStretch(1);
    auto* scroll = verticalScroller(nullptr, new Constrained(column, 1100));
    scroll->setObjectName(QStringLiteral("ordersScroll"));
    new PullToRefresh(scroll, [st] {
        if (st) async::detach(st->_refresh(), QStringLiteral("orders refresh"));
    });
    page_ = new SubPage({.title = orT("navOrders"), .body = scroll});
    lay_->addWidget(page_);
    page_->show();
    scroll_ = scroll;
    // Typing resumes only if composer() has put the rows into the new page. On the history tab or
    // a loading view they stay hidden under the screen and the typing is dropped.
    if (typing && rows_ && rows_->isVisibleTo(this)) rows_->resume(*typing);
    scroll->verticalScrollBar()->setValue(scrolled);
    // The new scroll area may not know its full range yet, and a scroll bar cuts a value to its
    // range. The position is therefore set again from the event loop, after the pending layout
    // work, and guarded in case another rebuild has removed the area by then.
    QPointer<QScrollArea> s(scroll);
    QMetaObject::invokeMethod(
        this, [s, scrolled] { if (s) s->verticalScrollBar()->setValue(scrolled); }, Qt::QueuedConnection);
    // Stored last, from the same state the page was built from, so the next change is compared
    // with what is on display.
    frameKey_ = frameKey();
    emit rebuilt();
}

// Picks one of four views for the composing tab. A missing list means loading or a first load that
// failed; an empty list means there is nothing to reorder. Once a list has arrived, a later failed
// reload leaves the composer standing, because the error is looked at only while there is no list.
QWidget* OrdersScreen::newTab() {
    QPointer<OrdersState> st(st_);
    if (!st_->_suggest) {
        if (st_->_suggestError) {
            auto* v = new ErrorView(st_->_suggestError, [st] {
                if (st) async::detach(st->retrySuggest(), QStringLiteral("orders retry"));
            });
            v->setObjectName(QStringLiteral("ordersError"));
            return v;
        }
        auto* v = new LoadingView(4);
        v->setObjectName(QStringLiteral("ordersLoading"));
        return v;
    }
    if (st_->_suggest->isEmpty()) {
        auto* e = new EmptyState(QStringLiteral("inventory_2"), orT("orderNothingLow"), orT("orderNothingLowSub"));
        e->setObjectName(QStringLiteral("ordersEmpty"));
        return e;
    }
    return composer();
}

QString OrdersScreen::headerSub() const {
    return QString::number(st_->_chosen().size()) + QStringLiteral(" ") + orTx("xil", "поз.") + QStringLiteral(" · ") +
           orT("orderEstCost") + QStringLiteral(" ") + i18n::fmt(st_->_estCost());
}

// Lays out the supplier chips, the card with the rows, and the side panel with the order text. It
// leaves headerSub_, sideHost_ and textBox_ pointing into the new page, which is how
// refreshFigures() later updates the numbers without a rebuild.
QWidget* OrdersScreen::composer() {
    const AppTokens& t = tk(this);
    QPointer<OrdersState> st(st_);
    auto* w = new QWidget;
    auto* col = ds::column(w, 12);
    const QList<OrderGroup> groups = st_->_groups();
    // A single group would offer the same choice as "all", so the chips appear from two groups on.
    if (groups.size() >= 2) {
        auto* chips = new DsChipRow;
        chips->setObjectName(QStringLiteral("ordersChips"));
        auto chip = [&](const QString& label, int64_t id, int count) {
            auto* c = new DsChip(label, st_->_filter == id, [st, id] {
                if (st) st->setFilter(id);
            });
            c->setObjectName(QStringLiteral("ordersChip"));
            c->setProperty("groupId", qlonglong(id));
            c->setCount(count);
            c->setChipHeight(40);
            chips->addChild(c);
        };
        // The id -2 stands for no filter and its count covers the whole list. The group chips pass
        // the supplier id, or -1 for products without a supplier.
        chip(orT("all"), -2, int(st_->_suggest->size()));
        for (const OrderGroup& g : groups) chip(g.name, g.id, g.count);
        col->addWidget(chips);
    }

    auto* card = new DsCard;
    card->setObjectName(QStringLiteral("ordersCard"));
    card->setPadding(QMargins(0, 0, 0, 4));
    auto* inner = new QWidget;
    auto* ic = ds::column(inner, 0);
    auto* head = new QWidget;
    auto* hr = ds::rowOf(head, 12);
    hr->setContentsMargins(theme::space::xl, theme::space::lg, theme::space::xl, theme::space::base);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(theme::space::hair);
    auto* title = new DsElidedText(st_->_groupName().value_or(orT("orderToBuy")), DsType::text(16, {.color = t.text, .weight = 700}));
    title->setObjectName(QStringLiteral("ordersCardTitle"));
    texts->addWidget(title);
    headerSub_ = orLabel(headerSub(), 13, 400, t.muted, true);
    headerSub_->setObjectName(QStringLiteral("ordersCardSub"));
    texts->addWidget(headerSub_);
    hr->addLayout(texts, 1);
    hr->addWidget(orTile(QStringLiteral("truck"), 36, t.accentSoft, t.accentStrong), 0, Qt::AlignTop);
    ic->addWidget(head);
    ic->addWidget(orDivider(t));
    // Created once and then reused by later pages; sync() brings it up to date with the current
    // lines and filter before it is placed.
    if (!rows_) rows_ = new OrderRowsView(st_, this);
    rows_->sync();
    ic->addWidget(rows_);
    // rebuild() has hidden the rows explicitly, and a widget hidden that way doesn't reappear just
    // by being added to a layout.
    rows_->show();
    card->setChild(inner);

    auto* side = new QWidget;
    sideHost_ = side;
    auto* sl = ds::column(side, 0);
    if (QWidget* panel = sidePanel()) sl->addWidget(panel);
    // The host is made even with nothing chosen, so that the first tick has a place to put its
    // panel.
    side->setVisible(!st_->_chosen().isEmpty());

    auto* both = new QWidget;
    // Side by side, the card and the panel share the width three to two and are aligned to the
    // top, so the shorter one isn't stretched.
    if (side_) {
        auto* row = ds::rowOf(both, 16);
        row->addWidget(card, 3, Qt::AlignTop);
        row->addWidget(side, 2, Qt::AlignTop);
    } else {
        auto* c = ds::column(both, 4);
        c->addWidget(card);
        c->addWidget(side);
    }
    col->addWidget(both);
    return w;
}

// Renews the count, the cost and the order text. It runs on the cheap path of onChanged() and
// after each typed character, so it must not touch the rows, where the cursor stands.
void OrdersScreen::refreshFigures() {
    if (headerSub_) headerSub_->setText(headerSub());
    if (!sideHost_) return;
    const bool any = !st_->_chosen().isEmpty();
    // The panel stays; its text box takes the new text, whose unchanged lines keep their layout.
    if (any && textBox_ && textBox_->isVisibleTo(sideHost_)) {
        // The action buttons need no update here, as they ask the state for the text when they are
        // tapped.
        textBox_->setText(st_->_orderText());
        sideHost_->setVisible(true);
        return;
    }
    // Reached when nothing is chosen any more, or when the first line becomes chosen and there is
    // no usable panel. The old panel is hidden at once, which also keeps its text box from passing
    // the visibility test above before it is really deleted.
    QLayout* l = sideHost_->layout();
    while (QLayoutItem* item = l->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        // takeAt() hands the layout item over to the caller, and deleting the item doesn't delete
        // its widget; the two are disposed of separately.
        delete item;
    }
    if (QWidget* panel = sidePanel()) {
        l->addWidget(panel);
        panel->show();
    }
    sideHost_->setVisible(any);
}

// Returns null when nothing is chosen, which the callers take as "no panel". Apart from the text
// box, what it builds depends on the sending and saving flags, and those are part of frameKey().
QWidget* OrdersScreen::sidePanel() {
    const QList<OrderLine> chosen = st_->_chosen();
    if (chosen.isEmpty()) return nullptr;
    QPointer<OrdersState> st(st_);
    QPointer<OrdersScreen> self(this);
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("ordersSide"));
    auto* col = ds::column(w, 10);
    textBox_ = new OrderTextBox(st_->_orderText(), orT("orderTextTitle"));
    col->addWidget(textBox_);
    // The panel outlives ticks and typed quantities: each action takes the text as it stands.
    col->addWidget(orTelegramButton(st_->_sending, [self, st] {
        if (self && st) async::detach(st->_tg(self, st->_orderText(), st->_supplierIdForSave()), QStringLiteral("order telegram"));
    }, QStringLiteral("ordersTg")));
    QList<OrderActionGrid::Action> actions;
    actions << OrderActionGrid::Action{QStringLiteral("content_copy"), orT("copy"),
                                       [st] {
                                           if (st) async::detach(_copy(st->_orderText()), QStringLiteral("order copy"));
                                       },
                                       QStringLiteral("ordersCopy")};
    actions << OrderActionGrid::Action{QStringLiteral("call"), QStringLiteral("SMS"),
                                       [st] {
                                           if (st) async::detach(_sms(st->_orderText(), st->_supplierPhone()), QStringLiteral("order sms"));
                                       },
                                       QStringLiteral("ordersSms")};
    actions << OrderActionGrid::Action{QStringLiteral("print"), orT("orderPrint"),
                                       [st] {
                                           if (!st) return;
                                           QList<TextLine> lines;
                                           for (const OrderLine& l : st->_chosen()) lines << TextLine{l.name, l.qty, l.unit};
                                           // The lines are gathered at the moment of the tap and
                                           // passed by value, so later ticks don't alter a print
                                           // job under way. The group name is empty when all
                                           // suppliers are shown.
                                           async::detach(printComposer(lines, st->_shop, st->_groupName()), QStringLiteral("order print"));
                                       },
                                       QStringLiteral("ordersPrint")};
    // During a save both save buttons lose their tap; _save() refuses a second run as well.
    actions << OrderActionGrid::Action{QStringLiteral("description"), orT("orderSaveDraft"),
                                       st_->_saving ? DsTap() : DsTap([st] {
                                           if (st) async::detach(st->_save(QStringLiteral("draft")), QStringLiteral("order draft"));
                                       }),
                                       QStringLiteral("ordersDraft")};
    col->addWidget(new OrderActionGrid(actions));
    auto* sent = new DsButton(orT("orderSaveSent"), st_->_saving ? DsTap() : DsTap([st] {
        if (st) async::detach(st->_save(QStringLiteral("sent")), QStringLiteral("order sent"));
    }), DsButtonKind::secondary);
    sent->setObjectName(QStringLiteral("ordersSaveSent"));
    sent->setIcon(QStringLiteral("check"));
    sent->setExpand(true);
    sent->setButtonHeight(56);
    sent->setLoading(st_->_saving);
    col->addWidget(sent);
    return w;
}

// A failed load also sets _ordersLoaded, so after an error this shows the empty view, or the
// orders from before, rather than loading without end.
QWidget* OrdersScreen::historyTab() {
    if (!st_->_ordersLoaded) {
        auto* v = new LoadingView(4);
        v->setObjectName(QStringLiteral("ordersHistoryLoading"));
        return v;
    }
    if (st_->_orders.isEmpty()) {
        auto* e = new EmptyState(QStringLiteral("schedule"), orT("orderNoHistory"), orT("orderNoHistorySub"));
        e->setObjectName(QStringLiteral("ordersHistoryEmpty"));
        return e;
    }
    auto* view = new OrderHistoryView;
    view->setOrders(st_->_orders);
    QPointer<OrdersScreen> self(this);
    view->setOnOpen([self](const Order& o) {
        if (self) async::detach(self->_openOrder(o), QStringLiteral("order open"));
    });
    history_ = view;
    return view;
}

// The order is taken by value because a coroutine keeps its parameters in its own frame, while a
// reference could dangle once the history view is rebuilt during the wait.
QCoro::Task<void> OrdersScreen::_openOrder(Order order) {
    QPointer<OrdersScreen> self(this);
    Navigator* nav = Navigator::of(this);
    if (!nav) co_return;
    auto pushed = nav->push(new OrderDetailPage(order, st_->_shop), QStringLiteral("order"));
    const QVariant result = co_await std::move(pushed);
    // The screen may have been destroyed or closed while the card was open, so nothing of it is
    // used before this test.
    if (!self || !self->stillShown()) co_return;
    // The detail page closes with a true value after a change or a delete. Any other result, such
    // as an empty one, leaves the list as it is.
    if (result.typeId() == QMetaType::Bool && result.toBool()) co_await self->st_->_loadOrders();
}

// ---- the Telegram sheet ------------------------------------------------------------------------

namespace orders_screen {

// Builds the body of the sheet shown when the order didn't go out by Telegram. With an invite in
// the answer it offers that text to copy, and to send by SMS if a phone came along; without one
// just the close button remains. The message sent or copied is the invitation sentence, a line
// break and the invite.
QWidget* telegramSheetContent(const Json& answer, QWidget* sheet) {
    const JsonView a(answer);
    const QString invite = a.s("invite");
    const QString phone = a.s("phone");
    QPointer<QWidget> panel(sheet);
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("orderTgSheet"));
    auto* col = ds::column(w, 10, QMargins(16, 4, 16, 12));
    const QString message = orT("orderTgInviteText") + QStringLiteral("\n") + invite;
    if (!invite.isEmpty()) {
        col->addWidget(new OrderTextBox(invite));
        if (!phone.isEmpty()) {
            auto* sms = new DsButton(orT("orderTgInviteSms"), [message, phone] {
                async::detach(_sms(message, phone), QStringLiteral("invite sms"));
            });
            sms->setObjectName(QStringLiteral("orderTgSms"));
            sms->setIcon(QStringLiteral("call"));
            sms->setExpand(true);
            col->addWidget(sms);
        }
        auto* copy = new DsButton(orT("orderTgInviteCopy"), [message] {
            async::detach(_copy(message), QStringLiteral("invite copy"));
        }, DsButtonKind::outline);
        copy->setObjectName(QStringLiteral("orderTgCopy"));
        copy->setIcon(QStringLiteral("content_copy"));
        copy->setExpand(true);
        col->addWidget(copy);
    }
    auto* close = new DsButton(orT("close"), [panel] {
        if (!panel) return;
        // The route is looked up from the sheet widget at the time of the tap, so exactly this
        // sheet is closed and not whatever lies on top.
        if (Navigator* nav = Navigator::of(panel)) nav->close(nav->routeOf(panel));
    }, DsButtonKind::ghost);
    close->setObjectName(QStringLiteral("orderTgClose"));
    close->setExpand(true);
    col->addWidget(close);
    return w;
}

QCoro::Task<void> _showTelegramSheet(QWidget* context, Json answer) {
    const SheetTexts texts = telegramSheetTexts(answer);
    sheets::SheetOpts opts;
    opts.title = texts.title;
    if (!texts.sub.isEmpty()) opts.subtitle = texts.sub;
    // The builder captures its own copy of the answer, so it doesn't depend on this coroutine's
    // parameter.
    sheets::ContentBuilder build = [answer](QWidget* sheet) -> QWidget* { return telegramSheetContent(answer, sheet); };
    auto shown = sheets::showSheetValue(context, build, opts);
    co_await std::move(shown);
}

} // namespace orders_screen

// ---- the order card ----------------------------------------------------------------------------

OrderDetailPage::OrderDetailPage(Order order, std::optional<JsonView> shop, QWidget* parent)
    : QWidget(parent), st_(new OrderCardState(std::move(order), std::move(shop), this)) {
    setObjectName(QStringLiteral("orderDetailPage"));
    // Both hooks are plain callbacks into the page. The state calls them after its awaits, behind
    // its guarded pointer; since the state is a child of the page, it doesn't outlive what they
    // capture.
    st_->shown = [this] { return stillShown(); };
    // Closing with true is the signal that _openOrder() waits for to load the history again.
    st_->closeChanged = [this] {
        if (Navigator* nav = Navigator::of(this))
            if (Route* r = nav->routeOf(this)) nav->close(r, true);
    };
    connect(st_, &OrderCardState::changed, this, &OrderDetailPage::rebuild);
    lay_ = new QVBoxLayout(this);
    lay_->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

bool OrderDetailPage::stillShown() const {
    Navigator* nav = Navigator::of(this);
    return !nav || nav->routeOf(this) != nullptr;
}

// Redraws the card from the state after each change of its busy and sending flags. Unlike the
// composer it keeps nothing from the old body, so the scroll position starts over.
void OrderDetailPage::rebuild() {
    if (body_) {
        body_->hide();
        body_->deleteLater();
    }
    const AppTokens& t = tk(this);
    const Order& o = st_->order();
    const QString text = st_->text();
    QPointer<OrderCardState> st(st_);
    QPointer<OrderDetailPage> self(this);
    auto* column = new QWidget;
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(theme::space::xl, theme::space::sm, theme::space::xl, theme::space::x4l);
    col->setSpacing(theme::space::sm);

    auto* card = new DsCard;
    card->setObjectName(QStringLiteral("orderCard"));
    card->setPadding(QMargins(16, 14, 16, 14));
    auto* inner = new QWidget;
    auto* ic = ds::column(inner, 10);
    auto* head = new QWidget;
    auto* hr = ds::rowOf(head, 10);
    auto* ht = new QVBoxLayout;
    ht->setSpacing(theme::space::hair);
    ht->addWidget(orLabel(o.supplierName().value_or(orT("noSupplierGroup")), 15, 700, t.text, true));
    auto* date = orLabel(orT("orderDate") + QStringLiteral(": ") + format::fmtDateTime(o.createdAt()), 13, 400, t.muted);
    date->setObjectName(QStringLiteral("orderCardDate"));
    ht->addWidget(date);
    hr->addLayout(ht, 1);
    auto* badge = new DsBadge(_statusLabel(o.status()), _statusTone(o.status()));
    badge->setObjectName(QStringLiteral("orderCardBadge"));
    hr->addWidget(badge, 0, Qt::AlignTop);
    ic->addWidget(head);
    for (const TextLine& l : itemsOf(o)) {
        auto* r = new QWidget;
        r->setObjectName(QStringLiteral("orderCardItem"));
        auto* rl = ds::rowOf(r, 8);
        rl->addWidget(orLabel(l.name, 14, 400, t.muted, true), 1);
        rl->addWidget(orLabel(_trimNum(l.qty) + QStringLiteral(" ") + l.unit, 14, 700, t.text), 0, Qt::AlignTop);
        ic->addWidget(r);
    }
    // An order already received has no further step to take, so the divider and the button are
    // left out.
    if (o.status() != QLatin1String("received")) {
        ic->addWidget(orDivider(t));
        // The receive and delete buttons share the busy flag: while one request is on its way,
        // neither has a tap.
        auto* recv = new DsButton(orT("markReceived"), st_->_busy ? DsTap() : DsTap([st] {
            if (st) async::detach(st->_markReceived(), QStringLiteral("order received"));
        }), DsButtonKind::secondary);
        recv->setObjectName(QStringLiteral("orderReceive"));
        recv->setIcon(QStringLiteral("check"));
        recv->setButtonHeight(44);
        recv->setLoading(st_->_busy);
        auto* glowRow = new QHBoxLayout;
        glowRow->addStretch(1);
        glowRow->addWidget(new GlowPulse(Glows::aRecv(), recv, GlowPulse::Opts{.radius = theme::radius::xxl}));
        ic->addLayout(glowRow);
    }
    card->setChild(inner);
    col->addWidget(card);
    col->addWidget(new DsSectionLabel(orT("orderTextTitle")));
    col->addWidget(new OrderTextBox(text));
    col->addSpacing(theme::space::hair);
    col->addWidget(orTelegramButton(st_->_sending, [st, self] {
        if (st && self) async::detach(st->_tg(self), QStringLiteral("order card telegram"));
    }, QStringLiteral("orderCardTg")));
    QList<OrderActionGrid::Action> actions;
    actions << OrderActionGrid::Action{QStringLiteral("content_copy"), orT("copy"),
                                       [text] { async::detach(_copy(text), QStringLiteral("order copy")); }, QStringLiteral("orderCardCopy")};
    // The SMS button exists only when the order carries a phone. The text and phone are captured
    // by value, as a saved order's text doesn't change while its card is open.
    if (const auto phone = o.supplierPhone(); phone && !phone->isEmpty())
        actions << OrderActionGrid::Action{QStringLiteral("call"), QStringLiteral("SMS"),
                                           [text, p = *phone] { async::detach(_sms(text, p), QStringLiteral("order sms")); },
                                           QStringLiteral("orderCardSms")};
    actions << OrderActionGrid::Action{QStringLiteral("print"), orT("orderPrint"),
                                       [o, shop = st_->shop()] { async::detach(printCard(o, shop), QStringLiteral("order print")); },
                                       QStringLiteral("orderCardPrint")};
    col->addWidget(new OrderActionGrid(actions));
    auto* del = new DsButton(orT("delete"), st_->_busy ? DsTap() : DsTap([st] {
        if (st) async::detach(st->_remove(), QStringLiteral("order delete"));
    }), DsButtonKind::danger);
    del->setObjectName(QStringLiteral("orderDelete"));
    del->setIcon(QStringLiteral("delete"));
    del->setExpand(true);
    del->setButtonHeight(48);
    col->addWidget(del);
    col->addStretch(1);
    auto* scroll = verticalScroller(nullptr, new Constrained(column, 860));
    body_ = new SubPage({.title = o.supplierName().value_or(orT("navOrders")), .body = scroll});
    lay_->addWidget(body_);
    body_->show();
}

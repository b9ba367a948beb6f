/*
 * Builds the history page from HistoryState, and builds it again on each changed signal, as a list
 * or a desk layout by the view's size. The desk tabs, the receipt preview and, while the layout
 * stays the same, the search field outlive a rebuild: they are moved to the view, the old body is
 * dropped, and the builders place them in the new one. Taps, chips and typing go to the state,
 * whose signals lead back here; a moved selection only repaints the list and switches the preview.
 */
#include "screens/history/history_view.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "screens/history/history_rows.h"
#include "screens/history/sale_receipt_preview.h"
#include "shell/nav.h"
#include "ui/anim/anim.h"
#include "ui/anim/glow.h"
#include "ui/anim/kf.h"
#include "ui/common_views.h"
#include "ui/ds_controls.h"
#include "ui/frames.h"
#include "ui/inputs/fields.h"
#include "ui/plain_label.h"
#include "ui/pull_refresh.h"
#include "ui/returns_list.h"
#include "ui/scanner/scan_listener.h"
#include "ui/theme.h"
#include "ui/toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

QString hvTx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

// The chevron nudge of the first rows: still until 0.7, 3 px at 0.8, back from 0.9.
const KfSpec& aNudge() {
    // Built on first use and shared. The keys are fractions of the 4 s period, so the move starts
    // at 2.8 s, peaks at 3.2 s and ends at 3.6 s.
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("aNudge");
        k.period = 4s;
        k.curve = anim::Curve::easeInOut();
        k.tx = anim::Track{{0, 0}, {0.7, 0}, {0.8, 3}, {0.9, 0}, {1, 0}};
        return k;
    }();
    return s;
}

QScrollArea* hvScroller(QWidget* inner) {
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    scroll->setWidget(inner);
    return scroll;
}

} // namespace

HistoryView::HistoryView(bool autoScan, QWidget* deskTabs, QWidget* parent) : HistoryView(autoScan, deskTabs, Opts{}, parent) {}

HistoryView::HistoryView(bool autoScan, QWidget* deskTabs, Opts opts, QWidget* parent)
    : QWidget(parent), state_(new HistoryState(this)), autoScan_(autoScan), autoLoad_(opts.autoLoad), deskTabs_(deskTabs) {
    setObjectName(QStringLiteral("historyView"));
    // A click beside the field takes the focus from it, so that a scanner's burst is the history's.
    setFocusPolicy(Qt::ClickFocus);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    host_ = new QWidget;
    lay_ = new QVBoxLayout(host_);
    lay_->setContentsMargins(0, 0, 0, 0);
    // The state is the view's first child and is deleted before the listener, so the callback
    // checks that it is still there.
    QPointer<HistoryState> st(state_);
    // Off while the code dialog is open; on other pages the listener's route is not the current one.
    listener_ = new HardwareScanListener(host_, [st](const QString& code) {
        if (st) st->takeCode(code);
    });
    listener_->setObjectName(QStringLiteral("historyScanListener"));
    outer->addWidget(listener_);
    if (deskTabs_) deskTabs_->setParent(this);

    connect(state_, &HistoryState::changed, this, &HistoryView::rebuild);
    connect(state_, &HistoryState::selectionChanged, this, &HistoryView::showSelection);
    connect(state_, &HistoryState::scanningChanged, this, [this](bool on) { listener_->setScanEnabled(!on); });
    connect(state_, &HistoryState::loadFailed, this, [](std::exception_ptr e) { toast::loadFailed(e); });
    connect(state_, &HistoryState::textReplaced, this, [this](const QString& text) {
        if (!search_) return;
        QLineEdit* e = search_->edit();
        // Blocked, or setText would reach onQueryChanged and arm a second load behind the one
        // takeCode starts. The clear button is then set by hand.
        const QSignalBlocker block(e);
        e->setText(text);
        e->setCursorPosition(int(text.size()));
        if (auto* clear = search_->clearButton()) clear->setVisible(!text.isEmpty());
    });
    // The size may still change before the view is shown; showEvent and resizeEvent compare the
    // layout with desk_ and rebuild when it differs.
    desk_ = deskLayout(size());
    rebuild();
    if (opts.autoLoad) state_->start();
    if (autoScan_) autoScanSoon();
}

// state_ is a child and still alive here: QObject deletes it after this destructor's body.
HistoryView::~HistoryView() {
    // The debounce goes with the view.
    state_->cancelDebounce();
}

QMenu* HistoryView::sellerMenu() const { return menu_.data(); }

QLineEdit* HistoryView::search() const { return search_ ? search_->edit() : nullptr; }

void HistoryView::setAutoScan(bool on) {
    const bool was = autoScan_;
    autoScan_ = on;
    if (on && !was) autoScanSoon();
}

void HistoryView::autoScanSoon() {
    QPointer<HistoryView> self(this);
    // Waits one turn of the event loop, so that a call from the constructor acts after the caller
    // has had time to place the view. It only focuses the search field and opens no dialog.
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->search_) return;
        self->search_->edit()->setFocus(Qt::OtherFocusReason);
    });
}

void HistoryView::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (deskLayout(size()) != desk_) rebuild();
}

void HistoryView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The list body keeps in its property whether it was built for 1000 px or more, which decides
    // between the card table and the day groups. Going from 980 to 1010 rebuilds, from 1010 to
    // 1200 does not; on the desk this width test is skipped.
    const bool wasWide = body_ && body_->property("wide").toBool();
    if (deskLayout(size()) != desk_ || (!desk_ && (width() >= 1000) != wasWide)) rebuild();
}

void HistoryView::_openSale(int64_t id) {
    const auto& open = shell_screens::makers().openSale;
    if (!open) return;
    async::detach(open(this, id, state_->showSeller(), {}), QStringLiteral("history: open sale"));
}

// Readies the field for the next body. In the same layout the field itself is kept, so its text,
// caret and undo history survive; on a change of layout a new one is made, since the clear button
// is chosen at construction, and text, caret and focus are carried over. Both ways it ends up
// hidden under the view until a builder places it.
void HistoryView::makeSearch(bool desk) {
    QString text;
    int caret = 0;
    bool focus = false;
    if (search_) {
        text = search_->edit()->text();
        caret = search_->edit()->cursorPosition();
        focus = search_->edit()->hasFocus();
        if (searchDesk_ == desk) {
            search_->hide();
            search_->setParent(this);
            return;
        }
        search_->deleteLater();
        search_ = nullptr;
    }
    // The list layout's field has a clear button, the desk's none.
    search_ = new SearchField({.hint = i18n::t(QStringLiteral("historySearch")), .clearable = !desk}, this);
    search_->hide();
    searchDesk_ = desk;
    QLineEdit* e = search_->edit();
    e->setObjectName(QStringLiteral("historySearch"));
    {
        const QSignalBlocker block(e);
        e->setText(text);
        e->setCursorPosition(caret);
    }
    if (auto* clear = search_->clearButton()) clear->setVisible(!text.isEmpty());
    QPointer<HistoryState> st(state_);
    connect(e, &QLineEdit::textChanged, state_, &HistoryState::onQueryChanged);
    connect(e, &QLineEdit::returnPressed, state_, &HistoryState::submit);
    if (focus) {
        QPointer<QLineEdit> pe(e);
        // The new field is hidden now and cannot hold the focus yet. By the next turn of the event
        // loop rebuild has shown it, unless the list layout shows the returns, which have no
        // search row.
        QTimer::singleShot(0, e, [pe] {
            if (pe && pe->isVisible()) pe->setFocus(Qt::OtherFocusReason);
        });
    }
}

// The order matters: note focus and scroll position, pull the lasting widgets out of the old body,
// drop it, build the new one, then show what was placed. A lasting widget left in the old body
// would be deleted with it.
void HistoryView::rebuild() {
    ++rebuilds_;
    // Read before makeSearch, which hides the field and so takes its focus.
    const bool hadFocus = search_ && search_->edit()->hasFocus();
    const int scrollY = scroll_ ? scroll_->verticalScrollBar()->value() : 0;
    const bool wasDesk = desk_;
    desk_ = deskLayout(size());
    makeSearch(desk_);
    if (deskTabs_) {
        deskTabs_->hide();
        deskTabs_->setParent(this);
    }
    if (preview_) {
        preview_->hide();
        preview_->setParent(this);
    }
    // These point into the old body; the builders set again those they make, so a null means the
    // new body has none.
    list_ = nullptr;
    scroll_ = nullptr;
    nudge_ = nullptr;
    if (body_) {
        body_->hide();
        lay_->removeWidget(body_);
        // Deleted later because a rebuild can start inside a callback of the old body: a tapped
        // seller chip calls chooseSeller, which emits changed() before the tap has returned.
        body_->deleteLater();
    }
    body_ = desk_ ? buildDesk() : buildList();
    lay_->addWidget(body_);
    body_->show();
    // A parent other than the view means a builder placed the widget. The search field stays out,
    // and hidden, in the list layout's returns.
    if (deskTabs_ && deskTabs_->parent() != this) deskTabs_->show();
    if (search_->parent() != this) search_->show();
    if (hadFocus && search_->isVisible()) search_->edit()->setFocus(Qt::OtherFocusReason);
    // The position holds only within the same layout, and the new scroll bar has its range only
    // after the layout has run, hence the wait. Past the new end it is clamped.
    if (scroll_ && wasDesk == desk_) {
        QPointer<QScrollArea> sc(scroll_);
        QTimer::singleShot(0, sc, [sc, scrollY] {
            if (sc) sc->verticalScrollBar()->setValue(scrollY);
        });
    }
    emit rebuilt();
}

void HistoryView::showSelection() {
    // The rows are repainted rather than rebuilt, which keeps the table's scroll position and lets
    // the second click of a double click reach the same view.
    if (list_) list_->viewport()->update();
    if (preview_) {
        if (const auto id = state_->effectiveSelection(); id && preview_->saleId() != *id) preview_->setSaleId(*id);
    }
}

// ---- list layout ----------------------------------------------------------------------------

QWidget* HistoryView::scanButton(bool ring) {
    QPointer<HistoryView> self(this);
    auto* b = new DsIconButton(QStringLiteral("qr_code_scanner"), [self] {
        if (self) async::detach(self->_scan(), QStringLiteral("history: scan"));
    });
    b->setObjectName(QStringLiteral("historyScan"));
    b->setFilled(true);
    b->setTip(i18n::t(QStringLiteral("scanTitle")));
    if (!ring) return b;
    return new GlowPulse(Glows::aPing(), b);
}

QWidget* HistoryView::searchRow() {
    auto* row = new QWidget;
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(theme::space::md);
    search_->setParent(row);
    // The field takes the width the button leaves and may shrink freely, unlike the desk's, which
    // is fixed at 260 px.
    search_->setMinimumWidth(0);
    search_->setMaximumWidth(QWIDGETSIZE_MAX);
    l->addWidget(search_, 1, Qt::AlignVCenter);
    l->addWidget(scanButton(true), 0, Qt::AlignVCenter);
    return row;
}

QWidget* HistoryView::viewSwitch() {
    QString returnsLabel = i18n::t(QStringLiteral("historyReturns"));
    if (state_->returnsCount() >= 1) returnsLabel += QStringLiteral(" · ") + QString::number(state_->returnsCount());
    QPointer<HistoryState> st(state_);
    auto* tabs = new DsSegTabs(state_->view(),
                               {{QStringLiteral("sales"), i18n::t(QStringLiteral("historySales"))},
                                {QStringLiteral("returns"), returnsLabel}},
                               [st](const QString& v) {
                                   if (st) st->setView(v);
                               },
                               state_->view());
    tabs->setObjectName(QStringLiteral("historyViewSwitch"));
    return tabs;
}

QWidget* HistoryView::sellerChips() {
    QList<QWidget*> chips;
    QPointer<HistoryState> st(state_);
    // The chips are made anew after each choice, so the selected look is set once here. The value
    // is empty text for all, "owner", or a seller's id, and goes into Api::sales as it stands.
    auto add = [&](const QString& value, const QString& label) {
        const bool selected = value == state_->sellerFilter();
        auto* chip = new DsChip(label, selected, [st, value] {
            if (st) st->chooseSeller(value);
        });
        chip->setInverted(true);
        chip->setBreathing(selected);
        chip->setObjectName(QStringLiteral("historySeller-") + (value.isEmpty() ? QStringLiteral("all") : value));
        chip->setProperty("value", value);
        chips << chip;
    };
    add(QString(), i18n::t(QStringLiteral("all")));
    add(QStringLiteral("owner"), i18n::t(QStringLiteral("staffOwner")));
    for (const SaleSeller& s : state_->sellers()) add(history::sellerValue(s), history::sellerChipLabel(s));
    auto* row = new DsChipRow(chips);
    row->setObjectName(QStringLiteral("historySellerChips"));
    return row;
}

QWidget* HistoryView::emptyCard() {
    const AppTokens& t = tk(this);
    auto* l = ds::plainLabel(state_->emptyText(), DsType::text(15, {.color = t.muted, .weight = 500}), true);
    l->setAlignment(Qt::AlignCenter);
    l->setObjectName(QStringLiteral("historyEmptyText"));
    auto* card = new DsCard(l);
    card->setObjectName(QStringLiteral("historyEmpty"));
    card->setPadding(QMargins(theme::space::xl, theme::space::x4l, theme::space::xl, theme::space::x4l));
    return card;
}

QWidget* HistoryView::groupsList() {
    auto* view = new HistoryListView(false);
    view->setObjectName(QStringLiteral("historyGroups"));
    auto* model = new HistoryRowsModel(view);
    // Shows all loaded sales: the payment filter belongs to the desk and is not applied here. The
    // day labels are those of the moment of building.
    model->setRows(history::groupEntries(state_->sales(), clock_::now()));
    auto* delegate = new HistoryGroupDelegate(state_, view);
    view->setModel(model);
    view->setItemDelegate(delegate);
    view->fitRows();
    QPointer<HistoryView> self(this);
    // model is a child of the view that keeps this callback, so the plain pointer holds as long as
    // the view can call it. Headers are rows too and do not react.
    view->setOnTap([self, model](int row) {
        const history::GroupEntry* e = model->at(row);
        if (self && e && !e->header) self->_openSale(e->sale.id());
    });
    // Only the first five rows' chevrons move: only their strip is repainted.
    int stripBottom = 0, seen = 0;
    // Adds up heights until five sales are passed, counting the headers between: header, two
    // sales, header, three sales is 40 + 128 + 40 + 192 = 400 px.
    for (int r = 0; r < model->rowCount() && seen < history::kNudgeRows; ++r) {
        const history::GroupEntry* e = model->at(r);
        stripBottom += e->header ? history::kGroupHeaderH : history::kGroupRowH;
        if (!e->header) ++seen;
    }
    if (seen > 0) {
        QPointer<HistoryListView> v(view);
        nudge_ = new anim::Loop(view, aNudge().period, [v, delegate, stripBottom](double t) {
            if (!v) return;
            delegate->setNudge(aNudge().at(t).tx);
            const int w = v->viewport()->width();
            v->viewport()->update(QRect(w - 60, 0, 60, stripBottom));
        });
    }
    list_ = view;
    return view;
}

QWidget* HistoryView::tableCard(bool desk, const QList<SaleRow>& rows) {
    const AppTokens& t = tk(this);
    const QDateTime now = clock_::now();
    // One older sale is enough to clear the flag for the whole table. Head and delegate get the
    // same flag and the same desk, or their columns would not line up.
    bool allToday = true;
    for (const SaleRow& s : rows) allToday = allToday && history::isToday(s, now);
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(new HistoryTableHead(desk, allToday));
    auto* view = new HistoryListView(desk);
    view->setObjectName(desk ? QStringLiteral("historyTable") : QStringLiteral("historyCardTable"));
    auto* model = new HistorySalesModel(view);
    model->setRows(rows);
    auto* delegate = new HistoryTableDelegate(state_, desk, view);
    delegate->setAllToday(allToday);
    view->setModel(model);
    view->setItemDelegate(delegate);
    view->setProperty("timeWidth", history::tableColumns(QRectF(0, 0, 1000, 10), desk, allToday).timeW);
    QPointer<HistoryView> self(this);
    QPointer<HistoryState> st(state_);
    // On the desk one tap selects for the preview and a double tap opens, and the view scrolls its
    // rows in the space left. The card form has no preview: a tap opens the sale, and the view is
    // as tall as its rows because the page scrolls.
    if (desk) {
        view->setOnTap([st, model](int row) {
            if (const SaleRow* s = model->at(row); s && st) st->select(s->id());
        });
        view->setOnDoubleTap([self, model](int row) {
            if (const SaleRow* s = model->at(row); s && self) self->_openSale(s->id());
        });
        col->addWidget(view, 1);
    } else {
        view->setOnTap([self, model](int row) {
            if (const SaleRow* s = model->at(row); s && self) self->_openSale(s->id());
        });
        view->fitRows();
        col->addWidget(view);
    }
    list_ = view;
    auto* card = new DsCard(box);
    card->setObjectName(desk ? QStringLiteral("historyTablePanel") : QStringLiteral("historyCardForm"));
    card->setShadow(true);
    card->setRadius(theme::radius::x4l);
    card->setPadding(0);
    card->setColor(t.surface);
    return card;
}

QWidget* HistoryView::returnsView() {
    // Captures nothing, so it does not depend on this view; nullopt stands where _openSale passes
    // showSeller().
    auto open = [](QWidget* context, int64_t saleId) {
        const auto& opener = shell_screens::makers().openSale;
        if (opener) async::detach(opener(context, saleId, std::nullopt, {}), QStringLiteral("returns: open sale"));
    };
    auto* list = new ReturnsList(state_->returns(), open);
    return list;
}

QWidget* HistoryView::buildList() {
    const bool wide = width() >= 1000;
    auto* column = new QWidget;
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(theme::space::xl, theme::space::sm, theme::space::xl, theme::space::page);
    col->setSpacing(theme::space::base);
    if (deskTabs_) {
        deskTabs_->setParent(column);
        col->addWidget(deskTabs_, 0, Qt::AlignLeft);
    }
    // The search row stays through loading and an empty result, so the query can still be changed;
    // it is left out only for the returns.
    const bool sales = state_->view() != QLatin1String("returns");
    if (sales) col->addWidget(searchRow());
    col->addWidget(viewSwitch());
    if (sales && state_->sellersArrived() && !state_->sales().isEmpty()) col->addWidget(sellerChips());
    // The order of the cases decides: not loaded comes before empty, or opening would show the
    // empty card until the first answer.
    if (!sales) {
        col->addWidget(returnsView());
    } else if (!state_->loaded()) {
        col->addWidget(new LoadingView(4));
    } else if (state_->sales().isEmpty()) {
        col->addWidget(emptyCard());
    } else if (wide) {
        col->addWidget(tableCard(false, state_->sales()));
    } else {
        col->addWidget(groupsList());
    }
    col->addStretch(1);

    auto* inner = new QWidget;
    auto* il = new QVBoxLayout(inner);
    il->setContentsMargins(0, 0, 0, 0);
    il->addWidget(new Constrained(column, wide ? 1100 : 860));
    il->addStretch(1);
    auto* scroll = hvScroller(inner);
    scroll->setObjectName(QStringLiteral("historyScroll"));
    scroll->setProperty("wide", wide);
    QPointer<HistoryState> st(state_);
    new PullToRefresh(scroll, [st] {
        if (st) async::detach(st->refresh(), QStringLiteral("history refresh"));
    });
    scroll_ = scroll;
    return scroll;
}

// ---- desk layout ----------------------------------------------------------------------------

QWidget* HistoryView::deskTiles() {
    // Counted over all loaded sales, so the payment chips do not change the tiles. A search or a
    // seller does, because it changes what is loaded, and a load asks with a limit of 50 sales.
    const history::Figures f = history::figures(state_->sales(), clock_::now());
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("historyTiles"));
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(theme::space::base);
    auto add = [&](const char* name, const char* icon, const char* tone, const QString& label, const QString& value,
                   const QString& note) {
        auto* tile = new StatTile(QString::fromLatin1(icon), QString::fromLatin1(tone), label, value, note);
        tile->setObjectName(QString::fromLatin1(name));
        tile->setProperty("value", value);
        tile->setProperty("note", note);
        l->addWidget(tile, 1);
    };
    const QString currency = QLatin1Char(' ') + i18n::t(QStringLiteral("currency"));
    add("historyTileReceipts", "receipt_long", "accent", hvTx("Bugungi cheklar", "Чеки за сегодня"),
        QString::number(f.receipts) + QLatin1Char(' ') + i18n::txn(QStringLiteral("ta"), QStringLiteral("чек|чека|чеков"), f.receipts), i18n::fmt(f.revenue));
    add("historyTileCash", "payments", "ok", i18n::t(QStringLiteral("payCash")), i18n::group(f.cash),
        QString::number(f.cashCount) + QLatin1Char(' ') + hvTx("chek", "чек."));
    add("historyTileCard", "credit_card", "accent", i18n::t(QStringLiteral("payCard")), i18n::group(f.card),
        QString::number(f.cardCount) + QLatin1Char(' ') + hvTx("chek", "чек."));
    add("historyTileReturns", "undo", "bad", i18n::t(QStringLiteral("historyReturns")),
        QString::number(f.returnsCount) + QLatin1Char(' ') + i18n::txn(QStringLiteral("ta"), QStringLiteral("возврат|возврата|возвратов"), f.returnsCount),
        f.returned > 0 ? QStringLiteral("−") + i18n::fmt(f.returned) : i18n::fmt(0));
    return row;
}

QWidget* HistoryView::deskTools() {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("historyTools"));
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(theme::space::md);
    search_->setParent(row);
    search_->setFixedWidth(260);
    l->addWidget(search_, 0, Qt::AlignVCenter);

    QList<QWidget*> chips;
    QPointer<HistoryState> st(state_);
    // The values are the ones payMatch knows; the empty one lets every sale through. A tap filters
    // loaded rows and starts no load.
    const QList<QPair<QString, QString>> pays = {{QString(), i18n::t(QStringLiteral("all"))},
                                                  {QStringLiteral("cash"), i18n::t(QStringLiteral("payCash"))},
                                                  {QStringLiteral("card"), i18n::t(QStringLiteral("payCard"))},
                                                  {QStringLiteral("debt"), i18n::t(QStringLiteral("payDebt"))},
                                                  {QStringLiteral("returned"), i18n::t(QStringLiteral("historyReturns"))}};
    for (const auto& [value, label] : pays) {
        auto* chip = new DsChip(label, value == state_->payFilter(), [st, v = value] {
            if (st) st->setPayFilter(v);
        });
        chip->setObjectName(QStringLiteral("historyPay-") + (value.isEmpty() ? QStringLiteral("all") : value));
        chip->setChipHeight(40);
        chips << chip;
    }
    auto* chipRow = new DsChipRow(chips);
    chipRow->setObjectName(QStringLiteral("historyPayChips"));
    l->addWidget(chipRow, 1, Qt::AlignVCenter);

    // No button before the sellers have arrived, after their load failed, or when there are none,
    // since the menu would have no seller to list.
    if (state_->sellersArrived() && !state_->sellers().isEmpty()) {
        QPointer<HistoryView> self(this);
        auto* b = new DsButton(i18n::t(QStringLiteral("seller")) + QStringLiteral(": ") + state_->sellerLabel(), [self] {
            if (self) self->_openSellerMenu();
        }, DsButtonKind::outline);
        b->setObjectName(QStringLiteral("historySellerMenu"));
        b->setIcon(QStringLiteral("person"));
        b->setButtonHeight(44);
        b->setToolTip(i18n::t(QStringLiteral("seller")));
        b->setMaximumWidth(280);
        l->addWidget(b, 0, Qt::AlignVCenter);
    }
    l->addWidget(scanButton(false), 0, Qt::AlignVCenter);
    return row;
}

void HistoryView::_openSellerMenu() {
    if (menu_) menu_->deleteLater();
    // Its parent is the view, not the button: the button goes with each rebuild, and a load may
    // finish while the menu is open.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("historySellerMenuList"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<HistoryState> st(state_);
    auto add = [&](const QString& value, const QString& label) {
        QAction* a = menu->addAction(label);
        a->setData(value);
        a->setCheckable(true);
        a->setChecked(value == state_->sellerFilter());
        connect(a, &QAction::triggered, state_, [st, value] {
            if (st) st->chooseSeller(value);
        });
    };
    add(QString(), i18n::t(QStringLiteral("all")));
    add(QStringLiteral("owner"), i18n::t(QStringLiteral("staffOwner")));
    for (const SaleSeller& s : state_->sellers()) add(history::sellerValue(s), history::sellerChipLabel(s));
    menu_ = menu;
    // Found by name because each rebuild makes a new button. Without one the menu opens at the
    // view's top left corner.
    QWidget* anchor = findChild<QWidget*>(QStringLiteral("historySellerMenu"));
    menu->popup(anchor ? anchor->mapToGlobal(QPoint(0, anchor->height())) : mapToGlobal(QPoint(0, 0)));
}

// Keeps the preview in step with the effective selection. It is reused across rebuilds and given a
// new id only when that differs, so a reload that leaves the same sale chosen does not switch it.
// If 5 was shown and a filter hides it, the first passing sale, say 7, is set instead.
void HistoryView::placePreview(QHBoxLayout* row) {
    const auto id = state_->effectiveSelection();
    if (state_->view() == QLatin1String("returns") || !id) {
        if (preview_) preview_->deleteLater();
        preview_ = nullptr;
        return;
    }
    const bool seller = state_->showSeller();
    // Whether the seller shows is handed over only at construction, so a change, as when the
    // sellers arrive, needs a new preview.
    if (preview_ && previewSeller_ != seller) {
        preview_->deleteLater();
        preview_ = nullptr;
    }
    if (!preview_) {
        QPointer<HistoryState> st(state_);
        // When the preview reports a change the sales are loaded again, which rebuilds the page
        // around this same preview.
        preview_ = new SaleReceiptPreview(*id, seller, [st] {
            if (st) async::detach(st->loadSales(), QStringLiteral("history: preview changed"));
        }, {}, SaleReceiptPreview::Opts{.autoLoad = autoLoad_});
        previewSeller_ = seller;
    } else if (preview_->saleId() != *id) {
        preview_->setSaleId(*id);
    }
    preview_->setFixedWidth(380);
    row->addWidget(preview_);
    preview_->show();
}

QWidget* HistoryView::buildDesk() {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("historyDesk"));
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(theme::space::xxl, theme::space::base, theme::space::xxl, theme::space::xl);
    col->setSpacing(theme::space::lg);
    if (deskTabs_) {
        deskTabs_->setParent(w);
        col->addWidget(deskTabs_, 0, Qt::AlignLeft);
    }
    col->addWidget(deskTiles());
    col->addWidget(deskTools());
    auto* row = new QHBoxLayout;
    row->setSpacing(theme::space::xl);
    QWidget* area = nullptr;
    // The table holds only rows that pass the payment filter, the same set effectiveSelection
    // picks from, so the previewed sale is among them.
    const QList<SaleRow> shown = state_->shownSales();
    if (state_->view() == QLatin1String("returns")) {
        auto* inner = new QWidget;
        auto* il = new QVBoxLayout(inner);
        il->setContentsMargins(0, 0, 0, 0);
        il->addWidget(returnsView());
        il->addStretch(1);
        area = hvScroller(inner);
    } else if (!state_->loaded()) {
        auto* box = new QWidget;
        auto* bl = new QVBoxLayout(box);
        bl->setContentsMargins(0, 0, 0, 0);
        bl->addWidget(new LoadingView(4));
        bl->addStretch(1);
        area = box;
    } else if (!shown.isEmpty()) {
        area = tableCard(true, shown);
    } else {
        // Reached also when sales are loaded but none pass the payment filter.
        auto* box = new QWidget;
        auto* bl = new QVBoxLayout(box);
        bl->setContentsMargins(0, 0, 0, 0);
        bl->addWidget(emptyCard());
        bl->addStretch(1);
        area = box;
    }
    row->addWidget(area, 1);
    placePreview(row);
    col->addLayout(row, 1);
    return w;
}

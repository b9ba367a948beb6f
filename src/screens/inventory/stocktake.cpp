/*
 * Builds the stock-counting page over a StocktakeState and redraws it each time that state emits
 * changed. The counting view is built once and then updated in place, while a finished count shows
 * a result view that is made anew on every rebuild. Taps, typing and scans go to the state first,
 * and its signal leads back to rebuild(). Crossing the desk width throws the counting view away
 * and builds the other layout. Waiting work runs in coroutines that hold the page through a
 * QPointer, because it can be closed in the meantime.
 */
#include "screens/inventory/stocktake.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/async.h"
#include "core/barcode.h"
#include "core/i18n.h"
#include "core/units.h"
#include "screens/inventory/stocktake_restart.h"
#include "screens/inventory/stocktake_rows.h"
#include "screens/inventory/stocktake_views.h"
#include "shell/nav.h"
#include "ui/anim/decor.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/frames.h"
#include "ui/glyph.h"
#include "ui/inputs/fields.h"
#include "ui/navigator.h"
#include "ui/scanner/scan_barcode.h"
#include "ui/scanner/scan_listener.h"
#include "ui/sheets.h"
#include "ui/theme.h"
#include "ui/toast.h"

#include <qcoro/qcorosignal.h>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <tuple>

namespace {

// The key is read as Latin-1, so this is for plain ASCII translation keys and not for display text
// such as Cyrillic.
QString stT(const char* key, const i18n::Params& p = {}) { return i18n::t(QString::fromLatin1(key), p); }

} // namespace

// The figure of a result tile: one signed figure per unit, so that kilograms are never
// added to pieces. A row without its own unit takes its product's; one of neither counts as pieces.
QString stocktake_result::diffByUnit(const QList<JsonView>& rows, const QList<Product>& products, const QString& sign) {
    // Products without an id are skipped, and if an id comes twice the later product's unit
    // replaces the earlier one.
    QHash<int64_t, QString> unitOf;
    for (const Product& p : products)
        if (const auto id = p.id()) unitOf.insert(*id, p.s("unit", QStringLiteral("dona")));
    QList<QPair<QString, double>> qtys;
    // One row with a unit is enough to set this; rows still without one then go to totalsText()
    // with an empty unit. It stays false for an empty list, which therefore takes the plain sum
    // below.
    bool known = false;
    for (const JsonView& r : rows) {
        const auto id = r.iN("product_id");
        // A row with no product id, or with an id missing from the list, falls back to an empty
        // string.
        const QString unit = r.s("unit", id ? unitOf.value(*id) : QString());
        known = known || !unit.isEmpty();
        // The size of the difference is taken without its sign, so -2 and +3 would be passed on as
        // 2 and 3 and not cancel out. Callers therefore filter the rows to one side first and give
        // the direction in sign.
        qtys.append({unit, std::abs(r.n("diff"))});
    }
    // Rows that name no product and no unit can only be added up as they are.
    if (!known) return stocktake::tileValue(stocktake::sumDiff(rows, QStringLiteral("all")));
    return units::totalsText(qtys, sign);
}

namespace {

// The page's cards all carry the card shadow.
DsCard* stocktakeCard(QWidget* content, const QMargins& padding, int radius) {
    auto* card = new DsCard(content);
    card->setPadding(padding);
    card->setRadius(radius);
    card->setShadow(true);
    return card;
}

// A column at most 860 wide, centred in a scrolling area.
QScrollArea* stocktakeColumn(QWidget* column) {
    auto* inner = new QWidget;
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    column->setMaximumWidth(860);
    // The weights 1, 100, 1 give the column nearly all the width until it reaches its maximum. At
    // 600 it gets about 588; at 1000 it stops at 860 and the two stretches share the other 140,
    // which centres it.
    row->addStretch(1);
    row->addWidget(column, 100);
    row->addStretch(1);
    return verticalScroller(nullptr, inner);
}

} // namespace

// The public way in always loads the session; the overload below can also build the page without
// starting that load.
StocktakePage::StocktakePage(const QList<Product>& products, int pendingTransfers, QWidget* parent)
    : StocktakePage(products, pendingTransfers, true, parent) {}

// The state is a child of the page, so Qt deletes it together with the page.
StocktakePage::StocktakePage(const QList<Product>& products, int pendingTransfers, bool autoLoad, QWidget* parent)
    : QWidget(parent), state_(new StocktakeState(products, pendingTransfers, this)) {
    setObjectName(QStringLiteral("stocktakePage"));
    connect(state_, &StocktakeState::changed, this, [this] {
        // Text is written back only when it differs. While the user types, the two are already
        // equal, so the cursor is not moved and setText() does not set off another round of
        // textChanged, setSearch() and changed. The field is null in the result view.
        if (searchField_ && searchField_->text() != state_->search()) searchField_->setText(state_->search());
        rebuild();
    });
    lay_ = new QVBoxLayout(this);
    lay_->setContentsMargins(0, 0, 0, 0);
    lay_->setSpacing(0);
    // Must be set before rebuild(), which picks the layout by it. The width may not be final yet;
    // resizeEvent() switches the layout if the real width falls on the other side of the limit.
    desk_ = deskWidth(width());
    rebuild();
    // Started last, so a change that arrives at once finds the signal connected and the widgets
    // built.
    if (autoLoad) startDetached(state_->loadSession());
}

StocktakePage::~StocktakePage() = default;

// Takes the task over by move and lets it run with nobody awaiting it. The button and scan
// callbacks call this without capturing the page itself, so it has to stay a static member.
void StocktakePage::startDetached(QCoro::Task<void>&& t) { async::detach(std::move(t), QStringLiteral("stocktake")); }

QCoro::Task<void> StocktakePage::openScanner() {
    // The page may be closed while the scanner is open, in which case this pointer turns null.
    QPointer<StocktakePage> self(this);
    const std::optional<QString> code = co_await scanner::scanBarcode(this);
    // No code means the scan ended without a result, and the count stays as it is.
    if (!self || !code) co_return;
    auto scanned = self->state_->onScan(*code);
    // Nothing touches the page after this await, so no second check of self is needed.
    co_await std::move(scanned);
}

// ---- the restart --------------------------------------------------------------------------------------

QCoro::Task<void> StocktakePage::restart() {
    QPointer<StocktakePage> self(this);
    // Copied before the sheet opens, so the sheet's builder depends neither on the page nor on
    // later marks.
    const int count = state_->marks().size();
    const sheets::ContentBuilder content = [count](QWidget* sheet) -> QWidget* {
        return new StocktakeRestartSheet(count, sheet);
    };
    sheets::SheetOpts opts;
    opts.title = stT("invRestartTitle");
    const std::optional<bool> done = co_await sheets::showSheet<bool>(this, content, opts);
    // The answer has three forms: empty when the sheet closes without one, false, and true. Only
    // true goes on to reset the state.
    if (!self || !done || !*done) co_return;
    self->state_->restarted();
}

// ---- state changes -------------------------------------------------------------------------------------

void StocktakePage::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Only crossing the desk limit matters; any other resize leaves the widgets, the scroll
    // position and the focus alone.
    if (deskWidth(width()) != desk_) {
        desk_ = deskWidth(width());
        // Makes rebuild() create the counting view again, because the phone and desk layouts nest
        // the shared widgets differently. What has to survive, such as the marks, tab and search
        // text, is read back from the state.
        built_ = false;
        rebuild();
    }
}

void StocktakePage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Only the first show sets the title; later shows of the same page leave it alone.
    if (!titleSet_) {
        titleSet_ = true;
        setTitleAfterFrame();
    }
}

void StocktakePage::setTitleAfterFrame() {
    QPointer<StocktakePage> self(this);
    // A zero timer waits for the next turn of the event loop, when the page has its place in the
    // window and pageOnTop() can judge it. With this as the context object, Qt drops the call if
    // the page is destroyed first.
    QTimer::singleShot(0, this, [self] {
        // The self test has to come first, since the others use the pointer. The width asked for
        // is the window's and not the page's, which can be narrower.
        if (!self || self->window()->width() < 1000 || !Shell::pageOnTop(self)) return;
        const QString title = i18n::tx(QStringLiteral("Inventarizatsiya"), QStringLiteral("Инвентаризация"));
        // With 3 products the Uzbek line reads "Ombor › Inventarizatsiya · 3 xil tovar"; the
        // Russian noun takes its form from the same count.
        const QString sub = i18n::tx(QStringLiteral("Ombor"), QStringLiteral("Склад")) + QStringLiteral(" › ") + title +
                            QStringLiteral(" · ") + QString::number(self->state_->productCount()) + QLatin1Char(' ') +
                            i18n::txn(QStringLiteral("xil tovar"), QStringLiteral("вид товара|вида товара|видов товара"),
                                      self->state_->productCount());
        Shell::setDeskTitle(title, sub);
    });
}

// ---- building -------------------------------------------------------------------------------------------

void StocktakePage::showPage(SubPage* page, QWidget* top) {
    // Here top is the widget that goes into the layout: the page itself for a result, or the scan
    // listener around it while counting. On the first call there is no old view to remove.
    if (top_) {
        // Out of the page at once, so that nothing finds the old views; deleted once its events are done.
        lay_->removeWidget(top_);
        top_->hide();
        top_->setParent(nullptr);
        // Deleting at once would be wrong here: a tap on a filter chip leads through the state to
        // this line while that chip's own handler is still running.
        top_->deleteLater();
    }
    // Has to be current before syncCounting() runs, as that method looks for the pills, money card
    // and chips under page_.
    page_ = page;
    top_ = top;
    lay_->addWidget(top);
}

void StocktakePage::rebuild() {
    // Goes up on every pass, including those that only update figures in place.
    ++rebuilds_;
    if (state_->result()) {
        // The result view is final; a filter change builds it again.
        rows_ = nullptr;
        // These widgets belong to the counting view, which showPage() is about to discard.
        // Clearing the pointers keeps later code, such as the search check on a state change, from
        // reaching deleted widgets.
        searchField_ = nullptr;
        finish_ = scanner_ = nullptr;
        restartBtn_ = nullptr;
        progress_ = nullptr;
        auto* page = new SubPage({.title = stT("stocktake"), .body = resultView(), .bottomBar = stocktakeResultCta(this)});
        page->setObjectName(QStringLiteral("stocktake-result"));
        // The page is passed as its own top, with no listener around it, so the result view takes
        // no scans.
        showPage(page, page);
        shownResult_ = true;
    } else {
        // Building comes before syncing, because syncCounting() uses the pointers that
        // buildCounting() sets.
        if (!built_) buildCounting();
        syncCounting();
    }
    emit rebuilt();
}

// Creates the widgets common to both layouts first, then places them according to desk_. Counts,
// tab selection and rows are left blank here, since syncCounting() fills them in straight
// afterwards and again on each change.
void StocktakePage::buildCounting() {
    built_ = true;
    QPointer<StocktakePage> self(this);
    auto* column = new QWidget;
    auto* col = new QVBoxLayout(column);
    col->setSpacing(theme::space::base);
    headHost_ = new QWidget;
    headLay_ = new QVBoxLayout(headHost_);
    headLay_->setContentsMargins(0, 0, 0, 0);
    headLay_->setSpacing(theme::space::base);
    rows_ = new StocktakeRowsView(state_, desk_);
    emptyHost_ = new QWidget;
    emptyLay_ = new QVBoxLayout(emptyHost_);
    emptyLay_->setContentsMargins(0, 0, 0, 0);
    // The new empty-hint layout has nothing in it, so the remembered key must go too. Otherwise
    // syncCounting() could find the same key as before the rebuild and leave the hint out.
    emptyKey_.clear();

    restartBtn_ = new DsIconButton(QStringLiteral("restart_alt"), [self] {
        if (self) startDetached(self->restart());
    });
    restartBtn_->setObjectName(QStringLiteral("stocktake-restart"));
    restartBtn_->setTip(stT("invRestart"));

    finish_ = new DsButton(i18n::tx(QStringLiteral("Yakunlash"), QStringLiteral("Завершить")), [self] {
        if (self) startDetached(self->state_->apply());
    }, DsButtonKind::secondary);
    finish_->setObjectName(QStringLiteral("stocktake-finish"));
    scanner_ = new DsButton(stT("scanner"), [self] {
        if (self) startDetached(self->openScanner());
    });
    scanner_->setObjectName(QStringLiteral("stocktake-scanner"));
    scanner_->setIcon(QStringLiteral("qr_code_scanner"));

    SearchField::Params sp;
    if (desk_) sp.hint = i18n::tx(QStringLiteral("Tovar nomi yoki kod"), QStringLiteral("Название или код"));
    sp.clearable = true;
    searchField_ = new SearchField(sp);
    searchField_->setObjectName(QStringLiteral("stocktake-search"));
    searchField_->setText(state_->search());
    // Connected after setText() on purpose: putting the saved search back into a new field then
    // does not reach the state as if the user had typed it.
    connect(searchField_->edit(), &QLineEdit::textChanged, state_, &StocktakeState::setSearch);

    QWidget* bottom = nullptr;
    SubPage::Params pp;
    pp.title = stT("stocktake");
    pp.actions = {restartBtn_};
    if (!desk_) {
        col->setContentsMargins(StocktakeRowDelegate::kSide, theme::space::sm, StocktakeRowDelegate::kSide, theme::space::xl);
        progress_ = new StocktakeProgress(false);
        headLay_->addWidget(progress_);
        // Decided once, when the view is built; syncCounting() does not touch this banner or the
        // desk layout's badge.
        if (state_->pending() >= 1)
            headLay_->addWidget(new DsBanner(stT("trCountPendingWarn", {{QStringLiteral("n"), QString::number(state_->pending())}}),
                                             {.tone = QStringLiteral("warn")}));
        headLay_->addWidget(searchField_);
        // Made without items; syncCounting() finds the tabs by type and gives them their labels
        // and counts.
        auto* pills = new StocktakePillTabs([self](const QString& key) {
            if (self) self->state_->setTab(key);
        });
        pills->setObjectName(QStringLiteral("stocktake-pills"));
        headLay_->addWidget(pills);
        // The phone's scanner icon blinks (2200 ms).
        scanner_->setIconWrapper([](QWidget* icon) -> QWidget* { return new Blink(icon, std::chrono::milliseconds(2200)); });
        finish_->setMaximumWidth(200);
        finish_->setButtonHeight(52);
        scanner_->setButtonHeight(52);
        scanner_->setExpand(true);  // takes the bar's free width
        auto* bar = new QWidget;
        auto* bl = new QHBoxLayout(bar);
        bl->setContentsMargins(0, 0, 0, 0);
        bl->setSpacing(theme::space::md);
        bl->addWidget(scanner_, 1);
        // The finish stands in the room of the scanner's shadow, so both bodies line up.
        auto* finishBox = new QWidget;
        auto* fl = new QVBoxLayout(finishBox);
        const QMargins room = scanner_->shadowRoom();
        fl->setContentsMargins(0, room.top(), 0, room.bottom());
        fl->addWidget(finish_);
        bl->addWidget(finishBox, 0);
        auto* glass = new DsGlass(bar, QMargins(12, 12, 12, 12));
        // The shadow room is added on both sides so that the visible bar, not its shadow, stops at
        // 860 and lines up with the column. With 10 on each side the limit would be 880.
        glass->setMaximumWidth(860 + DsGlass::shadowRoom().left() + DsGlass::shadowRoom().right());
        auto* holder = new QWidget;
        auto* hl = new QHBoxLayout(holder);
        hl->setContentsMargins(theme::space::xxs, 0, theme::space::xxs, 0);
        hl->addWidget(glass);
        bottom = holder;
    } else {
        col->setContentsMargins(theme::space::page, theme::space::base, theme::space::page, theme::space::page);
        pp.subtitle = i18n::tx(QStringLiteral("Ombor"), QStringLiteral("Склад")) + QStringLiteral(" › ") + stT("stocktake");
        progress_ = new StocktakeProgress(true);
        auto* summary = new QWidget;
        auto* sl = new QHBoxLayout(summary);
        sl->setContentsMargins(0, 0, 0, 0);
        sl->setSpacing(theme::space::xl);
        auto* progCard = new QWidget;
        auto* pl = new QHBoxLayout(progCard);
        pl->setContentsMargins(0, 0, 0, 0);
        pl->setSpacing(theme::space::xl);
        auto* btns = new QWidget;
        auto* bv = new QVBoxLayout(btns);
        bv->setContentsMargins(0, 0, 0, 0);
        bv->setSpacing(theme::space::sm);
        scanner_->setButtonHeight(48);
        finish_->setButtonHeight(48);
        finish_->setIcon(QStringLiteral("done_all"));
        bv->addStretch(1);
        bv->addWidget(scanner_);
        bv->addWidget(finish_);
        bv->addStretch(1);
        btns->setFixedWidth(210);
        pl->addWidget(progress_, 1);
        pl->addWidget(btns);
        DsCard* pc = stocktakeCard(progCard, QMargins(18, 18, 18, 18), 22);
        auto* money = new StocktakeMoneyCard;
        money->setObjectName(QStringLiteral("stocktake-money"));
        DsCard* mc = stocktakeCard(money, QMargins(18, 18, 18, 18), 22);
        // The progress and money cards share the row 3 to 2, so 1000 of free width is split into
        // 600 and 400.
        sl->addWidget(pc, 3);
        sl->addWidget(mc, 2);
        headLay_->addWidget(summary);

        auto* toolbar = new QWidget;
        auto* tl = new QHBoxLayout(toolbar);
        tl->setContentsMargins(0, 0, 0, 0);
        tl->setSpacing(theme::space::sm);
        // Each key serves twice: setTab() receives it on a tap, and the chip's object name ends
        // with it, which is how syncCounting() tells the chips apart.
        for (const char* key : {"all", "done", "left"}) {
            const QString k = QString::fromLatin1(key);
            const QString label = k == QLatin1String("all")    ? stT("filterAll")
                                  : k == QLatin1String("done") ? stT("invTabDone")
                                                               : stT("invTabLeft");
            auto* chip = new DsChip(label, false, [self, k] {
                if (self) self->state_->setTab(k);
            });
            chip->setObjectName(QStringLiteral("stocktake-chip-") + k);
            tl->addWidget(chip);
        }
        searchField_->setMaximumWidth(280);
        tl->addSpacing(theme::space::sm);
        tl->addWidget(searchField_, 1);
        tl->addStretch(0);
        if (state_->pending() > 0) {
            auto* badge = new DsBadge(stT("trCountPendingWarn", {{QStringLiteral("n"), QString::number(state_->pending())}}),
                                      QStringLiteral("warn"), glyph::glyphIcon(QStringLiteral("warning")), 28);
            badge->setObjectName(QStringLiteral("stocktake-pending"));
            // Ignored lets the badge shrink below the width of its text, so a long warning cannot
            // force the toolbar wider than the page.
            badge->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            tl->addWidget(badge, 1);
        }
        headLay_->addWidget(toolbar);
        auto* table = new QWidget;
        auto* tv = new QVBoxLayout(table);
        tv->setContentsMargins(0, 0, 0, 0);
        tv->setSpacing(0);
        tv->addWidget(new StocktakeTableHead);
        tv->addWidget(rows_);
        tv->addWidget(emptyHost_);
        DsCard* card = stocktakeCard(table, QMargins(0, 0, 0, 0), StocktakeRowDelegate::kTableRadius);
        card->setObjectName(QStringLiteral("stocktake-table"));
        headLay_->addWidget(card);
    }
    col->addWidget(headHost_);
    // On the desk layout both widgets already sit inside the table card; on the phone they go
    // straight into the column.
    if (!desk_) {
        col->addWidget(rows_);
        col->addWidget(emptyHost_);
    }
    col->addStretch(1);
    // The desk layout uses the full width, while the phone layout is held to the centred column.
    scroll_ = desk_ ? verticalScroller(nullptr, column) : stocktakeColumn(column);
    scroll_->setObjectName(QStringLiteral("stocktake-scroll"));
    pp.body = scroll_;
    pp.bottomBar = bottom;
    auto* page = new SubPage(pp);
    page->setObjectName(desk_ ? QStringLiteral("stocktake-desk") : QStringLiteral("stocktake-phone"));
    auto* listener = new RouteScanListener(page, [self](const QString& code) {
        // The result test covers a scan that arrives after the count has ended but before this
        // view is deleted.
        if (self && !self->state_->result()) startDetached(self->state_->onScan(code));
    });
    showPage(page, listener);
}

// Copies the state into the widgets that are already there, without replacing the view. It needs
// buildCounting() to have run, as progress_, rows_, finish_ and the empty-hint layout are used
// without a null check.
void StocktakePage::syncCounting() {
    const StocktakeState& st = *state_;
    const QList<int> left = st.leftList(), done = st.doneList(), shown = st.shownList(desk_);
    const int counted = st.marks().size();
    const int64_t j = st.jami();
    const stocktake::OverShort os = st.overShort();
    progress_->setValues(counted, j, stocktake::fraction(counted, j), os.over, os.shortCount);
    // Only the phone layout has these tabs, and only the desk layout has the money card and the
    // chips below, so a search that finds nothing is normal.
    if (auto* pills = page_->findChild<StocktakePillTabs*>()) {
        pills->setItems(st.tab(), {{QStringLiteral("left"), stT("invTabLeft"), int(left.size())},
                               {QStringLiteral("done"), stT("invTabDone"), int(done.size())}});
    }
    if (auto* money = page_->findChild<StocktakeMoneyCard*>()) money->setMoney(st.money());
    for (DsChip* chip : page_->findChildren<DsChip*>()) {
        const QString name = chip->objectName();
        // The type search returns every chip under the page, so the name decides which are tab
        // chips.
        if (!name.startsWith(QLatin1String("stocktake-chip-"))) continue;
        // The prefix is 15 characters long, so "stocktake-chip-done" gives "done". Changing the
        // prefix means changing this number too.
        const QString k = name.mid(15);
        chip->setSelected(k == st.tab());
        chip->setCount(k == QLatin1String("all") ? st.productCount() : k == QLatin1String("done") ? int(done.size())
                                                                                                       : int(left.size()));
    }
    rows_->setRows(shown);
    rows_->fitRows();
    rows_->setVisible(!shown.isEmpty());
    // Holds the translation key and the glyph name joined by a bar, or nothing when there are rows
    // to show.
    QString key;
    if (shown.isEmpty()) {
        const bool leftTab = st.tab() == QLatin1String("left");
        // A search text wins over the tab: a search without matches on the left tab gives
        // "noProductsFilter|check". Without a search, an empty "all" tab falls to
        // "invNoneDone|boxes", the same as the done tab.
        key = !st.search().isEmpty() ? QStringLiteral("noProductsFilter") : leftTab ? QStringLiteral("invNoneLeft")
                                                                                 : QStringLiteral("invNoneDone");
        key += leftTab ? QStringLiteral("|check") : QStringLiteral("|boxes");
    }
    // The hint is replaced only when its text or glyph changes, so typing on in a search without
    // matches does not recreate it at each letter.
    if (key != emptyKey_) {
        emptyKey_ = key;
        ds::clearLayout(emptyLay_);
        if (!key.isEmpty()) {
            const QStringList parts = key.split(QLatin1Char('|'));
            auto* e = new EmptyState(parts[1], i18n::t(parts[0]));
            e->setObjectName(QStringLiteral("stocktake-empty"));
            emptyLay_->addWidget(e);
        }
    }
    emptyHost_->setVisible(!key.isEmpty());
    // At least one mark is needed before the count can be finished.
    finish_->setEnabled(!st.marks().isEmpty());
    finish_->setLoading(st.busy());
}

// Reads the result without testing it, so call this only while the state has one, as rebuild()
// does. The returned column has no parent yet; the page it is handed to as body takes it in.
QWidget* StocktakePage::resultView() {
    const QList<JsonView>& rows = *state_->result();
    const QList<Product>& products = state_->products();
    const QString resultFilter = state_->resultFilter();
    QPointer<StocktakePage> self(this);
    auto* column = new QWidget;
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(StocktakeRowDelegate::kSide, theme::space::sm, StocktakeRowDelegate::kSide, theme::space::page);
    col->setSpacing(theme::space::base);
    col->addWidget(new StocktakeDoneBanner(QString::number(rows.size()) + QLatin1Char(' ') + i18n::tn(QStringLiteral("stocktakeDone"), rows.size())));
    if (rows.isEmpty()) {
        auto* e = new EmptyState(QStringLiteral("boxes"), stT("noProducts"));
        e->setObjectName(QStringLiteral("stocktake-empty"));
        col->addWidget(e);
    } else {
        // Counted over all the rows and not the filtered ones, so the tiles and chip counts stay
        // the same whichever filter is picked.
        const int nShort = int(stocktake::filterRows(rows, QStringLiteral("short")).size());
        const int nOver = int(stocktake::filterRows(rows, QStringLiteral("over")).size());
        const QString shortLabel = i18n::tx(QStringLiteral("Kamomad"), QStringLiteral("Недостача"));
        const QString overLabel = i18n::tx(QStringLiteral("Ortiqcha"), QStringLiteral("Излишек"));
        auto* tiles = new QWidget;
        auto* tl = new QHBoxLayout(tiles);
        tl->setContentsMargins(0, 0, 0, 0);
        tl->setSpacing(theme::space::base);
        // The number after the dot is how many rows fall short, so 3 such rows read "Kamomad · 3";
        // the figure below it is the quantity missing.
        auto* shortTile = new StocktakeTile(shortLabel + QStringLiteral(" · ") + QString::number(nShort),
                                            stocktake_result::diffByUnit(stocktake::filterRows(rows, QStringLiteral("short")),
                                                                         products, QStringLiteral("\u2212")),
                                            QStringLiteral("bad"));
        shortTile->setObjectName(QStringLiteral("stocktake-tile-short"));
        auto* overTile = new StocktakeTile(overLabel + QStringLiteral(" · ") + QString::number(nOver),
                                           stocktake_result::diffByUnit(stocktake::filterRows(rows, QStringLiteral("over")),
                                                                        products, QStringLiteral("+")),
                                           QStringLiteral("ok"));
        overTile->setObjectName(QStringLiteral("stocktake-tile-over"));
        tl->addWidget(shortTile, 1);
        tl->addWidget(overTile, 1);
        col->addWidget(tiles);
        QList<QWidget*> chips;
        const QList<std::tuple<QString, QString, int>> defs = {{QStringLiteral("all"), stT("filterAll"), int(rows.size())},
                                                               {QStringLiteral("short"), shortLabel, nShort},
                                                               {QStringLiteral("over"), overLabel, nOver}};
        for (const auto& [key, label, n] : defs) {
            // The tap handler needs a copy of its own: key refers into defs, which is gone once
            // this method returns, and C++17 does not let a lambda capture a structured binding.
            const QString k = key;
            auto* chip = new DsChip(label, resultFilter == k, [self, k] {
                if (self) self->state_->setResultFilter(k);
            });
            chip->setCount(n);
            chip->setObjectName(QStringLiteral("stocktake-filter-") + k);
            chips << chip;
        }
        col->addWidget(new DsChipRow(chips));
        // This list is the one part that follows the chosen filter; the banner, tiles and counts
        // describe the whole result.
        auto* list = new StocktakeResultList(stocktake::filterRows(rows, resultFilter));
        list->setObjectName(QStringLiteral("stocktake-result-rows"));
        DsCard* card = stocktakeCard(list, QMargins(0, 4, 0, 4), 20);
        col->addWidget(card);
    }
    col->addStretch(1);
    return stocktakeColumn(column);
}

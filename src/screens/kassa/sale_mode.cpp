#include "screens/kassa/sale_mode.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/async.h"
#include "core/beep.h"
#include "core/i18n.h"
#include "core/sale_core.h"
#include "core/session.h"
#include "core/units.h"
#include "screens/kassa/cart_chips.h"
#include "screens/kassa/code_not_found_sheet.h"
#include "screens/kassa/pay_panel.h"
#include "screens/kassa/sale_results.h"
#include "screens/kassa/sale_views.h"
#include "screens/kassa/sale_wide.h"
#include "shell/nav.h"
#include "ui/anim/decor_paint.h"
#include "ui/inputs/fields.h"
#include "ui/anim/glow.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/my_plan_strip.h"
#include "ui/scanner/scan_barcode.h"
#include "ui/scanner/scan_listener.h"
#include "ui/toast.h"
#include "ui/tour_target.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using namespace std::chrono_literals;

namespace sale_mode {

namespace {
int gHandled = 0;
} // namespace

bool kassaScanPending() { return Shell::instance().scanNonce > gHandled; }

int markKassaScanHandled() {
    gHandled = Shell::instance().scanNonce;
    return gHandled;
}

void resetScanHandled() { gHandled = 0; }

} // namespace sale_mode

namespace {

QVBoxLayout* column(QWidget* w, int spacing = 0) {
    auto* lay = new QVBoxLayout(w);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(spacing);
    return lay;
}

// The empty cart's and the no-match card's centred title over its muted line.
void centredTexts(QVBoxLayout* col, const AppTokens& t, const QString& title, const QString& sub,
                  const QString& titleName) {
    auto* head = new QLabel(title);
    head->setObjectName(titleName);
    head->setTextFormat(Qt::PlainText);
    head->setAlignment(Qt::AlignHCenter);
    head->setWordWrap(true);
    DsType::text(18, {.color = t.text, .weight = 700}).applyTo(head);
    col->addWidget(head);
    col->addSpacing(4);
    auto* line = new QLabel(sub);
    line->setTextFormat(Qt::PlainText);
    line->setAlignment(Qt::AlignHCenter);
    line->setWordWrap(true);
    DsType::text(14, {.color = t.muted, .height = 1.35}).applyTo(line);
    col->addWidget(line);
}

QWidget* slotWidget(QWidget* parent, const char* name) {
    auto* w = new QWidget(parent);
    w->setObjectName(QString::fromLatin1(name));
    column(w);
    return w;
}

// Puts the view into the slot in place of what it held. The old views may be
// running a handler of their own (the tap that changed the state): they leave
// the tree now and are deleted later.
void fill(QWidget* slot, QWidget* view) {
    auto* lay = static_cast<QVBoxLayout*>(slot->layout());
    while (QLayoutItem* it = lay->takeAt(0)) {
        if (QWidget* old = it->widget()) {
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
        delete it;
    }
    if (view) lay->addWidget(view);
    slot->setVisible(view != nullptr);
}

QWidget* gap(QWidget* parent, int h) {
    auto* w = new QWidget(parent);
    w->setFixedHeight(h);
    return w;
}

// Calls once the mouse buttons held now are up and that release has been
// handled where it landed.
class AfterRelease : public QObject {
public:
    AfterRelease(QObject* owner, std::function<void()> call) : QObject(owner), call_(std::move(call)) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonRelease && !fired_ &&
            static_cast<QMouseEvent*>(e)->buttons() == Qt::NoButton) {
            fired_ = true;
            qApp->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                const std::function<void()> call = std::move(call_);
                deleteLater();
                call();
            });
        }
        return QObject::eventFilter(watched, e);
    }

private:
    std::function<void()> call_;
    bool fired_ = false;
};

} // namespace

// ---- SaleMode -------------------------------------------------------------------

SaleMode::SaleMode(QWidget* top, QWidget* parent) : QWidget(parent), top_(top) {
    setObjectName(QStringLiteral("kassa-sale"));
    carts_ = Carts::load();
    pay_ = new PayPanel(this);
    buildFrame();
    initState();
    rebuild();
}

SaleMode::~SaleMode() {
    // The field and the slots go with the screen; their focus handler must not run on a half-gone state.
    if (searchField_) searchField_->removeEventFilter(this);
}

void SaleMode::initState() {
    saleUids_ = sale_core::readSaleUids();
    pay_->start();
    async::detach(_loadToday(), QStringLiteral("kassa: today's figures"));
    async::detach(_loadMyKpi(), QStringLiteral("kassa: my KPI"));
    connect(&Session::instance(), &Session::dataVersionChanged, this, [this] { _onData(); });
    connect(&Shell::instance(), &Shell::changed, this, [this] { _onShell(); });
    connect(Carts::instance(), &Carts::changed, this, [this] { _onStoreSaved(); });
    searchField_->installEventFilter(this);
    // Parked lines may carry yesterday's prices and stock: the service's list tells today's.
    _queueProductReload();
    // After the first frame: the pending scan request of the kassa tab.
    QPointer<SaleMode> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->_maybeAutoScan();
    });
}

QString SaleMode::payment() const { return pay_->payment(); }

QString SaleMode::searchText() const { return searchField_ ? searchField_->text() : QString(); }

bool SaleMode::showSearchRow(bool open, bool cartEmpty, const QString& text, bool codeWaiting, bool focus) {
    return open || cartEmpty || !text.isEmpty() || codeWaiting || focus;
}

bool SaleMode::_showSearchRow() const {
    const Cart* a = active();
    return showSearchRow(searchOpen_, !a || a->lines.isEmpty(), searchText(), attachCode_.has_value(),
                         searchField_ && searchField_->hasFocus());
}

void SaleMode::setState(const std::function<void()>& change) {
    if (change) change();
    priceNotes_.prune(carts_);
    rebuild();
    ++revision_;
    emit revisionChanged(revision_);
}

void SaleMode::_commit() {
    setState();
    ownSave_ = true;
    Carts::save(carts_);
    ownSave_ = false;
}

void SaleMode::_onStoreSaved() {
    if (ownSave_) return;
    const int64_t before = active() ? active()->id : 0;
    CartState stored = Carts::load();
    carts_ = std::move(stored);
    if ((active() ? active()->id : 0) != before) {
        _clearSearch();
        pay_->_onCartSwitched(false);
        return;
    }
    pay_->_syncCartFields();
    setState();
}

// ---- frame ----------------------------------------------------------------------

void SaleMode::buildFrame() {
    auto* body = new QWidget;
    auto* bodyCol = column(body);

    // The list: centred, at most 860 wide, filling the height above the bottom bar.
    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("kassaListInner"));
    auto* centre = new QHBoxLayout(inner);
    centre->setContentsMargins(0, 0, 0, 0);
    auto* list = new QWidget(inner);
    list->setObjectName(QStringLiteral("kassaList"));
    list->setMaximumWidth(kMaxListWidth);
    list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    centre->addStretch(0);
    centre->addWidget(list, 1);
    centre->addStretch(0);
    auto* col = column(list);
    col->setContentsMargins(16, 8, 16, 24);

    goalSlot_ = slotWidget(list, "kassaGoalSlot");
    col->addWidget(goalSlot_);
    topSlot_ = slotWidget(list, "kassaTopSlot");
    col->addWidget(topSlot_);
    if (top_) {
        static_cast<QVBoxLayout*>(topSlot_->layout())->setContentsMargins(0, 8, 0, 0);
        topSlot_->layout()->addWidget(top_);
    } else {
        topSlot_->hide();
    }
    planSlot_ = slotWidget(list, "kassaPlanSlot");
    col->addWidget(planSlot_);
    col->addWidget(gap(list, 12));
    chipsSlot_ = slotWidget(list, "kassaChipsSlot");
    col->addWidget(chipsSlot_);
    col->addWidget(gap(list, 4));

    // The search section: the row stays for the screen's life (its text and focus are state).
    searchSection_ = slotWidget(list, "kassaSearchSection");
    searchRow_ = new QWidget(searchSection_);
    searchRow_->setObjectName(QStringLiteral("kassaSearchRow"));
    auto* rowLay = new QHBoxLayout(searchRow_);
    rowLay->setContentsMargins(0, 0, 0, 0);
    auto* searchBox = new SearchField({.hint = i18n::t(QStringLiteral("searchProduct")), .clearable = true}, searchRow_);
    searchBox->setObjectName(QStringLiteral("kassaSearchBox"));
    searchField_ = searchBox->edit();
    rowLay->addWidget(searchBox, 1);
    searchField_->setObjectName(QStringLiteral("kassaSearchField"));
    tour::registerTarget(searchField_, QStringLiteral("kassa-search"),
                         {.text = searchField_, .onTextChanged = [this](const QString& t) { _search(t); }});
    // Programmatic clears (an add, a reset) take care of the results themselves.
    connect(searchField_, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (!building_) _search(t);
    });
    connect(searchField_, &QLineEdit::returnPressed, this, [this] {
        const QString code = searchField_->text().trimmed();
        if (!_codeLike(code)) return;
        codeTimer_->stop();
        async::detach(_handleCode(code), QStringLiteral("kassa: typed code"));
    });
    rowLay->addSpacing(8);
    auto* rowScan = new SquareButton(QStringLiteral("qr_code_scanner"), SquareButton::Style::Filled, [this] {
        async::detach(_openScanner(), QStringLiteral("kassa: code dialog"));
    });
    rowScan->setObjectName(QStringLiteral("kassaSearchScan"));
    rowScan->setToolTip(i18n::t(QStringLiteral("scanner")));
    // It pulses while a code waits for a product.
    scanPing_ = new GlowPulse(Glows::aPing(), rowScan, GlowPulse::Opts{.radius = 18.0, .enabled = false});
    rowLay->addWidget(scanPing_);
    tour::registerTarget(rowScan, QStringLiteral("kassa-scan"));
    // Its accent shadow falls below the row: painted from the list, under the section, taking no room.
    new decor::Halo(searchSection_, 24, [this, rowScan](QPainter& p, const QSizeF&) {
        const QRectF body(QPointF(rowScan->mapTo(searchSection_, QPoint(0, 0))), QSizeF(rowScan->size()));
        theme::paintShadows(p, body, 18, tk(searchSection_).accentShadow());
    });
    codeTimer_ = new QTimer(this);
    codeTimer_->setSingleShot(true);
    codeTimer_->setInterval(200);
    connect(codeTimer_, &QTimer::timeout, this, [this] {
        async::detach(_handleCode(timedText_), QStringLiteral("kassa: typed code"));
    });
    searchTimer_ = new QTimer(this);
    searchTimer_->setSingleShot(true);
    searchTimer_->setInterval(250);
    connect(searchTimer_, &QTimer::timeout, this, [this] {
        async::detach(_sendSearch(timedText_), QStringLiteral("kassa: search"));
    });
    searchSection_->layout()->addWidget(searchRow_);
    bannerSlot_ = slotWidget(searchSection_, "kassaBannerSlot");
    searchSection_->layout()->addWidget(bannerSlot_);
    offlineSlot_ = slotWidget(searchSection_, "kassaOfflineSlot");
    searchSection_->layout()->addWidget(offlineSlot_);
    resultsSlot_ = slotWidget(searchSection_, "kassaResultsSlot");
    searchSection_->layout()->addWidget(resultsSlot_);
    col->addWidget(searchSection_);

    linesGap_ = gap(list, 4);
    col->addWidget(linesGap_);
    linesSlot_ = slotWidget(list, "kassaLinesSlot");
    col->addWidget(linesSlot_);
    emptyGap_ = gap(list, 12);
    col->addWidget(emptyGap_);
    emptySlot_ = slotWidget(list, "kassaEmptySlot");
    col->addWidget(emptySlot_);
    col->addStretch(1);

    scroll_ = new QScrollArea(body);
    scroll_->setObjectName(QStringLiteral("kassaListScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea{background:transparent}"));
    scroll_->viewport()->setAutoFillBackground(false);
    inner->setAutoFillBackground(false);
    scroll_->setWidget(inner);
    bodyCol->addWidget(scroll_, 1);

    // The bottom bar: a glass panel, centred and at most 860 wide.
    total_ = new TotalButton;
    total_->setOnTap([this] { async::detach(pay_->_openPayPage(), QStringLiteral("kassa: pay page")); });
    // The total keeps room for its shadow around its body: the squares line up with the body.
    const QMargins room = total_->shadowRoom();
    auto* barRow = new QWidget;
    auto* barLay = new QHBoxLayout(barRow);
    barLay->setContentsMargins(6, qMax(0, 6 - room.top()), qMax(0, 6 - room.right()), qMax(0, 6 - room.bottom()));
    barLay->setSpacing(0);
    auto* squares = new QWidget(barRow);
    auto* sqLay = new QHBoxLayout(squares);
    sqLay->setContentsMargins(0, room.top(), 0, room.bottom());
    sqLay->setSpacing(6);
    auto* scan = new SquareButton(QStringLiteral("qr_code_scanner"), SquareButton::Style::Accent, [this] {
        async::detach(_openScanner(), QStringLiteral("kassa: code dialog"));
    });
    scan->setToolTip(i18n::t(QStringLiteral("scanner")));
    tour::registerTarget(scan, QStringLiteral("kassa-scan"));
    sqLay->addWidget(scan);
    auto* find = new SquareButton(QStringLiteral("search"), SquareButton::Style::Neutral, [this] { _goSearch(); });
    find->setObjectName(QStringLiteral("kassaSearchSquare"));
    find->setToolTip(i18n::t(QStringLiteral("searchProduct")));
    sqLay->addWidget(find);
    barLay->addWidget(squares);
    barLay->addSpacing(qMax(0, 6 - room.left()));
    barLay->addWidget(total_, 1);
    auto* glass = new DsGlass(barRow, QMargins(0, 0, 0, 0));
    glass->setObjectName(QStringLiteral("kassaBottomBar"));
    // A notice (the one of an add) sits above the bar, never over the total the cashier taps next.
    Messenger::keepClear(glass);
    glass->setMaximumWidth(kMaxListWidth);
    auto* barHolder = new QWidget;
    auto* holderLay = new QHBoxLayout(barHolder);
    holderLay->setContentsMargins(4, 0, 4, 0);
    holderLay->addStretch(0);
    holderLay->addWidget(glass, 1);
    holderLay->addStretch(0);
    bodyCol->addWidget(barHolder);

    narrowBody_ = body;
    auto* layouts = new QWidget;
    layouts->setObjectName(QStringLiteral("kassaLayouts"));
    column(layouts)->addWidget(body);
    listener_ = new RouteScanListener(layouts, [this](const QString& code) {
        async::detach(_handleCode(code), QStringLiteral("kassa: scanned code"));
    });
    column(this)->addWidget(listener_);
}

void SaleMode::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (!reloadWhenShown_) return;
    reloadWhenShown_ = false;
    _queueProductReload();
}

void SaleMode::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The layout follows the screen's own width; crossing it keeps the state.
    const bool wide = width() >= kWideWidth;
    // The wide columns follow every width (1040, 1240); the narrow one only the crossing.
    if (wide != wide_ || wide) rebuild();
}

void SaleMode::placeShared(bool wide) {
    if (wide) {
        if (!wideView_) {
            wideView_ = new SaleWide(this);
            narrowBody_->parentWidget()->layout()->addWidget(wideView_);
        }
        if (searchRow_->parentWidget() != wideView_->findChild<QWidget*>(QStringLiteral("kassaWideTop")))
            wideView_->adopt(searchRow_, top_);
        narrowBody_->hide();
        wideView_->show();
        return;
    }
    if (wideView_) wideView_->hide();
    if (searchRow_->parentWidget() != searchSection_) {
        static_cast<QVBoxLayout*>(searchSection_->layout())->insertWidget(0, searchRow_);
        searchRow_->show();
    }
    if (top_ && top_->parentWidget() != topSlot_) {
        topSlot_->layout()->addWidget(top_);
        top_->show();
    }
    narrowBody_->show();
}

// ---- rebuild --------------------------------------------------------------------

void SaleMode::rebuild() {
    if (building_) return;
    building_ = true;
    // From 900 the wide arrangement; until it is built, its width shows this one.
    wide_ = width() >= kWideWidth;
    placeShared(wide_);
    if (wide_) {
        _pcLayout(width());
        building_ = false;
        return;
    }
    rebuildTop();
    rebuildSearch();
    rebuildLines();
    rebuildEmpty();
    rebuildBottom();
    building_ = false;
}

void SaleMode::rebuildTop() {
    const QString goalSig = QStringLiteral("%1/%2").arg(todaySales_).arg(dailyGoal_);
    if (goalSig != goalSig_) {
        goalSig_ = goalSig;
        auto* g = new GoalLine(todaySales_, dailyGoal_);
        fill(goalSlot_, g->empty() ? nullptr : g);
        if (g->empty()) delete g;
    }
    const QString planSig = myKpi_ ? QString::fromStdString(myKpi_->map().dump()) : QStringLiteral("-");
    if (planSig != planSig_) {
        planSig_ = planSig;
        auto* strip = new MyPlanStrip(myKpi_);
        fill(planSlot_, strip->shown() ? strip : nullptr);
        if (!strip->shown()) delete strip;
    }
    QString chipsSig = QString::number(carts_.activeId);
    for (const Cart& c : carts_.carts)
        chipsSig += QStringLiteral("|%1:%2:%3:%4:%5:%6")
                        .arg(c.id)
                        .arg(c.no)
                        .arg(c.name)
                        .arg(c.lines.size())
                        .arg(carts::cartTotal(c))
                        .arg(active() == &c);
    if (chipsSig != chipsSig_) {
        chipsSig_ = chipsSig;
        QWidget* row = _cartChips();
        tour::registerTarget(row, QStringLiteral("kassa-carts"));
        fill(chipsSlot_, row);
    }
}

void SaleMode::rebuildSearch() {
    const bool shown = _showSearchRow();
    searchSection_->setVisible(shown);

    if (attachCode_ != bannerCode_) {
        bannerCode_ = attachCode_;
        QWidget* banner = nullptr;
        if (attachCode_) {
            QPointer<SaleMode> self(this);
            auto* b = new AttachBanner(*attachCode_, [self] {
                if (self) self->setState([&] { self->attachCode_.reset(); });
            });
            banner = new GlowPulse(Glows::aWarn(), b, GlowPulse::Opts{.radius = 20.0});
            static_cast<QVBoxLayout*>(bannerSlot_->layout())->setContentsMargins(0, 10, 0, 0);
        }
        fill(bannerSlot_, banner);
    }

    scanPing_->setLoopEnabled(attachCode_.has_value());
    const bool note = searchOffline_ && results_.isEmpty();
    if (note != (offlineSlot_->layout()->count() > 0)) {
        QWidget* box = nullptr;
        if (note) {
            box = new QWidget;
            box->setObjectName(QStringLiteral("kassaOfflineNote"));
            auto* outer = column(box);
            outer->setContentsMargins(0, 10, 0, 0);
            DsCard* card = _offlineNote();
            outer->addWidget(card);
        }
        fill(offlineSlot_, box);
    }

    QString sig;
    // Stock and prices count too: a search again after a sale shows fresh figures.
    for (const Product& p : results_) sig += QString::fromStdString(p.map().dump()) + QLatin1Char('|');
    if (sig == resultsSig_ && (results_.isEmpty() == resultsSlot_->isHidden())) return;
    resultsSig_ = sig;
    if (results_.isEmpty()) {
        fill(resultsSlot_, nullptr);
        return;
    }
    auto* box = new QWidget;
    auto* col = column(box);
    col->setContentsMargins(0, 4, 0, 0);
    auto* count = new DsElidedText(QString::number(results_.size()), DsType::text(13, {.color = tk().muted}));
    QString label = i18n::t(QStringLiteral("searchProduct"));
    label.remove(QStringLiteral("..."));
    col->addWidget(new DsSectionLabel(label.trimmed().toUpper(), count));
    auto* list = new QWidget;
    auto* listCol = column(list);
    for (int i = 0; i < results_.size(); ++i) {
        ResultTile* tile = _resultTile(results_[i]);
        tile->setDivider(i > 0);
        listCol->addWidget(tile);
    }
    auto* card = new DsCard(list);
    card->setObjectName(QStringLiteral("kassaResults"));
    card->setPadding(0);
    card->setRadius(24);
    col->addWidget(card);
    fill(resultsSlot_, box);
}

DsCard* SaleMode::_offlineNote() {
    const AppTokens& t = tk(this);
    auto* card = new DsCard;
    card->setColor(t.badSoft);
    card->setRadius(16);
    card->setPadding(QMargins(14, 12, 14, 12));
    auto* inner = new QWidget;
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* icon = new DsIcon(QStringLiteral("wifi_off"), 18);
    icon->setColor(t.badStrong);
    row->addWidget(icon);
    auto* text = new QLabel(i18n::t(QStringLiteral("offlineSearch")));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    DsType::text(14, {.color = t.badStrong, .weight = 600}).applyTo(text);
    row->addWidget(text, 1);
    card->setChild(inner);
    return card;
}

QWidget* SaleMode::_emptyCart() {
    const AppTokens& t = tk(this);
    auto* box = new QWidget;
    auto* col = column(box, 0);
    col->setContentsMargins(8, 12, 8, 8);
    col->setAlignment(Qt::AlignHCenter);
    col->addWidget(new ScanTile, 0, Qt::AlignHCenter);
    col->addSpacing(14);
    centredTexts(col, t, i18n::t(QStringLiteral("cartEmptyTitle")), i18n::t(QStringLiteral("cartEmptySub")),
                 QStringLiteral("kassaEmptyTitle"));
    col->addSpacing(16);
    auto* scan = new DsButton(i18n::t(QStringLiteral("scanToSell")), [this] {
        async::detach(_openScanner(), QStringLiteral("kassa: code dialog"));
    });
    scan->setObjectName(QStringLiteral("kassaEmptyScan"));
    scan->setIcon(QStringLiteral("qr_code_scanner"));
    scan->setButtonHeight(48);
    scan->setExpand(true);
    col->addWidget(scan);
    auto* card = new DsCard(box);
    card->setRadius(24);
    tour::registerTarget(card, QStringLiteral("kassa-empty"));
    return card;
}

// A search that matched nothing says so, in place of the empty cart's invitation to scan.
QWidget* SaleMode::_noMatchCard(const QString& query) {
    const AppTokens& t = tk(this);
    auto* box = new QWidget;
    auto* col = column(box, 0);
    col->setContentsMargins(8, 12, 8, 8);
    col->setAlignment(Qt::AlignHCenter);
    centredTexts(col, t, i18n::t(QStringLiteral("searchNoMatch"), {{QStringLiteral("q"), query}}),
                 i18n::t(QStringLiteral("searchNoMatchSub")), QStringLiteral("kassaNoMatchTitle"));
    auto* card = new DsCard(box);
    card->setObjectName(QStringLiteral("kassaNoMatch"));
    card->setRadius(24);
    return card;
}

void SaleMode::rebuildEmpty() {
    const Cart* a = active();
    const bool shown = (!a || a->lines.isEmpty()) && results_.isEmpty();
    const QString noMatch = shown && !searchOffline_ && !searchText().trimmed().isEmpty() ? noMatch_ : QString();
    emptyGap_->setVisible(shown);
    if (shown == !emptySlot_->isHidden() && (emptySlot_->layout()->count() > 0) == shown && noMatch == emptyNoMatch_)
        return;
    emptyNoMatch_ = noMatch;
    fill(emptySlot_, !shown ? nullptr : noMatch.isEmpty() ? _emptyCart() : _noMatchCard(noMatch));
}

void SaleMode::rebuildBottom() {
    const Cart* a = active();
    total_->setTotal(a ? carts::cartTotal(*a) : 0, a && !a->lines.isEmpty());
}

// ---- listeners ------------------------------------------------------------------

void SaleMode::_onData() {
    if (searchText().trimmed().size() >= 2) _search(searchText());
    // A sale, an intake, a stocktake or a saved card: the tiles' and the lines' figures are read again.
    _queueProductReload();
}

void SaleMode::_takeProducts(const QList<Product>& fresh) {
    if (fresh.isEmpty()) return;
    QHash<int64_t, const Product*> byId;
    for (const Product& p : fresh)
        if (const auto id = p.id()) byId.insert(*id, &p);
    bool shown = false;
    const auto take = [&](QList<Product>& list) {
        for (Product& p : list) {
            const auto it = byId.constFind(p.id().value_or(0));
            if (it == byId.constEnd() || (*it)->map() == p.map()) continue;
            p = **it;
            shown = true;
        }
    };
    if (pcAll_) take(*pcAll_);
    take(results_);
    const QList<carts::LineRefresh> changed = carts::refreshLines(carts_, fresh);
    priceNotes_.take(changed);
    if (!changed.isEmpty()) _commit();
    else if (shown) setState();
}

QString SaleMode::_priceNote(int64_t cartId, int64_t productId) const { return priceNotes_.note(cartId, productId); }

void SaleMode::_onShell() {
    if (!sale_mode::kassaScanPending() || Shell::instance().requestedView != QLatin1String("sale")) return;
    if (autoScanQueued_) return;
    autoScanQueued_ = true;
    QPointer<SaleMode> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        self->autoScanQueued_ = false;
        self->_maybeAutoScan();
    });
}

void SaleMode::_onSearchFocus() {
    if (!searchField_->hasFocus() && searchField_->text().isEmpty()) searchOpen_ = false;
    // Whether the section shows depends on the focus.
    setState();
}

bool SaleMode::eventFilter(QObject* watched, QEvent* e) {
    if (watched == searchField_ && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut)) {
        if (e->type() == QEvent::FocusOut && QGuiApplication::mouseButtons() != Qt::NoButton) {
            // The press that took the focus (a result, a stepper, a chip) lands first: the
            // section closing under it would move its target before the release.
            if (!focusAfterRelease_) {
                QPointer<SaleMode> self(this);
                focusAfterRelease_ = new AfterRelease(this, [self] {
                    if (!self) return;
                    self->focusAfterRelease_ = nullptr;
                    self->_onSearchFocus();
                });
            }
        } else if (building_) {
            QPointer<SaleMode> self(this);
            QTimer::singleShot(0, this, [self] {
                if (self) self->_onSearchFocus();
            });
        } else {
            _onSearchFocus();
        }
    }
    return QWidget::eventFilter(watched, e);
}

// ---- scanning -------------------------------------------------------------------

void SaleMode::_maybeAutoScan() {
    if (Shell::instance().requestedView != QLatin1String("sale") || !sale_mode::kassaScanPending()) return;
    sale_mode::markKassaScanHandled();
    async::detach(_openScanner(), QStringLiteral("kassa: code dialog"));
}

QCoro::Task<void> SaleMode::_openScanner() {
    QPointer<SaleMode> self(this);
    const QString title = i18n::t(QStringLiteral("scanner"));
    QCoro::Task<std::optional<QString>> dialog = scanner::scanBarcode(this, title);
    const std::optional<QString> code = co_await std::move(dialog);
    if (!self || !code) co_return;
    QCoro::Task<void> handle = self->_handleCode(*code);
    co_await std::move(handle);
}

namespace {

// The rows of an answer that the cart can keep: those with an id.
QList<Product> withId(const QList<Product>& rows) {
    QList<Product> out;
    for (const Product& p : rows)
        if (p.id()) out << p;
    return out;
}

bool isOffline(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const ApiError& a) {
        return a.offline;
    } catch (...) {
    }
    return false;
}

std::optional<QString> errorCode(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const ApiError& a) {
        return a.code;
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace

void SaleMode::clearField() {
    // What was typed is gone: a search still waiting on its timer must not go out for it.
    codeTimer_->stop();
    searchTimer_->stop();
    const bool was = building_;
    building_ = true;
    searchField_->clear();
    building_ = was;
}

QCoro::Task<void> SaleMode::_handleCode(QString code) {
    QPointer<SaleMode> self(this);
    handled_ << code;
    std::exception_ptr failure;
    try {
        QCoro::Task<BarcodeLookup> lookup = Api::lookupBarcode(code);
        const BarcodeLookup answer = co_await std::move(lookup);
        if (!self) co_return;
        // The product of an answer is the service's latest: the carts' lines of it take its price and stock.
        if (const auto product = answer.product()) self->_takeProducts({*product});
        if (const auto scale = answer.scale()) {
            // The service decodes scale codes: the client only reads its quantity.
            self->setState([&] { self->attachCode_.reset(); });
            const auto product = answer.product();
            if (product && scale->qty() > 0) {
                QCoro::Task<void> add = self->_addToCart(*product, scale->qty());
                co_await std::move(add);
            } else {
                Beep::scanFail();
                Toast::error(i18n::t(QStringLiteral("scalePluUnknown")), QStringLiteral("PLU ") + scale->plu());
            }
            if (!self) co_return;
            self->clearField();
            self->setState([&] { self->results_.clear(); });
            co_return;
        }
        if (const auto product = answer.product()) {
            self->setState([&] { self->attachCode_.reset(); });
            QCoro::Task<void> add = self->_addToCart(*product);
            co_await std::move(add);
            co_return;
        }
        // A code that no product of the shop has.
        Beep::scanFail();
        Toast::error(i18n::t(QStringLiteral("toastNotFound")), answer.code());
        ++self->searchSeq_;
        const QString pending = answer.code().isEmpty() ? code : answer.code();
        self->clearField();
        self->setState([&] { self->attachCode_ = pending; });
        QList<Product> offer;
        if (const auto hit = answer.catalog()) {
            QCoro::Task<QList<Product>> byName = Api::products(hit->name());
            const QList<Product> rows = co_await std::move(byName);
            if (!self) co_return;
            offer = withId(rows);
        }
        if (offer.isEmpty()) {
            QCoro::Task<QList<Product>> all = Api::products();
            const QList<Product> rows = co_await std::move(all);
            if (!self) co_return;
            offer = withId(rows);
        }
        self->setState([&] {
            self->results_ = offer;
            self->searchOffline_ = false;
        });
        self->_takeProducts(offer);
        QCoro::Task<void> sheet = self->_codeNotFound(pending);
        co_await std::move(sheet);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (isOffline(failure)) {
        Beep::scanFail();
        toast::actionFailed(failure, i18n::t(QStringLiteral("offlineSearch")));
    } else {
        Toast::error(i18n::t(QStringLiteral("error")), api::errorText(failure));
    }
}

QCoro::Task<void> SaleMode::_codeNotFound(QString code) {
    QPointer<SaleMode> self(this);
    QCoro::Task<std::optional<CodeNotFoundAction>> sheet = code_not_found_sheet::showCodeNotFound(this, code);
    const std::optional<CodeNotFoundAction> action = co_await std::move(sheet);
    if (!self || !action) co_return;
    switch (*action) {
    case CodeNotFoundAction::Intake:
        self->setState([&] { self->attachCode_.reset(); });
        Shell::openKassa(QStringLiteral("intake"), code);
        break;
    case CodeNotFoundAction::Rescan: {
        ++self->searchSeq_;
        self->setState([&] {
            self->attachCode_.reset();
            self->results_.clear();
        });
        QCoro::Task<void> scan = self->_openScanner();
        co_await std::move(scan);
        break;
    }
    case CodeNotFoundAction::Search:
        // The offered products stay under the banner; a pick ties the code to it.
        break;
    }
}

QCoro::Task<void> SaleMode::_addToCart(Product product, double qty) {
    QPointer<SaleMode> self(this);
    if (attachCode_ && product.id()) {
        const QString code = *attachCode_;
        std::exception_ptr failure;
        try {
            QCoro::Task<Product> attach = Api::attachBarcode(*product.id(), code);
            const Product answered = co_await std::move(attach);
            // The answer is the product as it is now: that copy goes into the cart.
            if (answered.id() == product.id()) product = answered;
            Toast::success(i18n::t(QStringLiteral("barcodeAttached"), {{QStringLiteral("name"), product.name()}}), code);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            if (errorCode(failure) == QLatin1String("barcode_taken"))
                Toast::error(i18n::t(QStringLiteral("barcodeTaken")));
            else
                toast::actionFailed(failure, i18n::t(QStringLiteral("barcodeNotAttached")));
        }
        if (!self) co_return;
        // Attached, taken or failed: the code is not offered again.
        self->attachCode_.reset();
        if (!failure) self->_takeProducts({product});
    }
    if (!self) co_return;
    Cart* cart = self->carts_.active();
    if (!cart) co_return;
    const std::optional<double> q = sale_core::addLineToCart(*cart, product, qty);
    if (!q) {
        self->setState();
        co_return;
    }
    const QString unit = product.s("unit", QStringLiteral("dona"));
    Toast::success(product.name(), QStringList{units::qtyWithUnit(*q, unit), i18n::fmt(carts::productLinePrice(product) * *q),
                                               cart->displayName()}
                                       .join(QStringLiteral(" · ")));
    self->codeTimer_->stop();
    self->searchTimer_->stop();
    ++self->searchSeq_;
    self->clearField();
    self->results_.clear();
    self->_commit();
}

// ---- search ---------------------------------------------------------------------

bool SaleMode::_codeLike(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^\\d{6,}$"));
    return re.match(text).hasMatch();
}

void SaleMode::_search(const QString& text) {
    codeTimer_->stop();
    searchTimer_->stop();
    const QString trimmed = text.trimmed();
    if (trimmed.size() >= 2) {
        setState();
        if (_codeLike(trimmed)) {
            timedText_ = trimmed;
            codeTimer_->start();
        } else {
            // Sent as typed: the blanks count for the service, not for the two characters.
            timedText_ = text;
            searchTimer_->start();
        }
        return;
    }
    ++searchSeq_;
    setState([&] {
        results_.clear();
        searchOffline_ = false;
        noMatch_.clear();
    });
}

QCoro::Task<void> SaleMode::_sendSearch(QString query) {
    QPointer<SaleMode> self(this);
    const int seq = ++searchSeq_;
    std::exception_ptr failure;
    try {
        QCoro::Task<QList<Product>> t = Api::products(query);
        const QList<Product> rows = co_await std::move(t);
        // Overtaken by later typing, an add or a reset: dropped.
        if (!self || self->searchSeq_ != seq) co_return;
        const QList<Product> shown = withId(rows);
        self->setState([&] {
            self->searchOffline_ = false;
            self->results_ = shown;
            self->noMatch_ = shown.isEmpty() ? query.trimmed() : QString();
        });
        self->_takeProducts(shown);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || self->searchSeq_ != seq) co_return;
    self->setState([&] {
        self->results_.clear();
        self->noMatch_.clear();
    });
    if (isOffline(failure)) {
        self->setState([&] { self->searchOffline_ = true; });
    } else {
        self->setState([&] { self->searchOffline_ = false; });
        Toast::error(i18n::t(QStringLiteral("error")), api::errorText(failure));
    }
}

void SaleMode::_goSearch() {
    if (wide_) {
        // The search row is always shown at a desk.
        searchField_->setFocus();
        return;
    }
    QScrollBar* bar = scroll_->verticalScrollBar();
    if (bar->value() > 0) {
        scrollFrom_ = bar->value();
        if (!scrollUp_)
            scrollUp_ = new decor::OneShot(250ms, [this](double v) {
                // Ease-out cubic.
                const double e = 1 - std::pow(1 - v, 3);
                scroll_->verticalScrollBar()->setValue(int(std::lround(scrollFrom_ * (1 - e))));
            }, this);
        scrollUp_->start();
    }
    if (_showSearchRow() && !searchSection_->isHidden()) {
        searchField_->setFocus();
        return;
    }
    setState([&] { searchOpen_ = true; });
    QPointer<SaleMode> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->searchField_->setFocus();
    });
}

void SaleMode::_clearSearch() {
    codeTimer_->stop();
    searchTimer_->stop();
    ++searchSeq_;
    {
        const bool was = building_;
        building_ = true;
        searchField_->clear();
        building_ = was;
    }
    results_.clear();
    searchOffline_ = false;
    noMatch_.clear();
    attachCode_.reset();
}

void SaleMode::_switchCart(int64_t id) {
    if (carts_.activeId == id && active() && active()->id == id) return;
    carts_.activeId = id;
    _clearSearch();
    pay_->_onCartSwitched();
}

// ---- loads ----------------------------------------------------------------------

QCoro::Task<void> SaleMode::_loadToday() {
    QPointer<SaleMode> self(this);
    std::optional<Dashboard> got;
    try {
        QCoro::Task<Dashboard> t = Api::dashboard();
        Dashboard d = co_await std::move(t);
        got = std::move(d);
    } catch (...) {
        // The old figures stay.
        co_return;
    }
    if (!self || !got) co_return;
    const bool visible = got->salesVisible();
    const double sales = visible ? got->today().revenue() : 0;
    const double goal = visible ? got->dailyGoal() : 0;
    self->setState([&] {
        self->todaySales_ = sales;
        self->dailyGoal_ = goal;
    });
}

QCoro::Task<void> SaleMode::_loadMyKpi() {
    QPointer<SaleMode> self(this);
    const int seq = ++kpiSeq_;
    if (!Session::isEmployee()) {
        if (myKpi_) setState([&] { myKpi_.reset(); });
        co_return;
    }
    std::optional<MyKpi> got;
    try {
        QCoro::Task<MyKpi> t = Api::myKpi();
        MyKpi k = co_await std::move(t);
        got = std::move(k);
    } catch (...) {
        co_return;
    }
    if (!self || self->kpiSeq_ != seq || !got) co_return;
    self->setState([&] { self->myKpi_ = std::move(got); });
}

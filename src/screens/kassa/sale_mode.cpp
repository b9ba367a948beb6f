/*
 * Builds the narrow sale screen once as a column of fixed slots, then refreshes it from SaleState.
 * A changed signal leads to rebuild(), which picks the wide or narrow arrangement from the
 * widget's own width and, when narrow, runs one step per section; the steps compare what a slot
 * was last built from with the present data to avoid needless new views. Typing, scanned codes and
 * taps go the other way, into the state, and come back as its next signal. The search row and the
 * caller's top view are single widgets carried between the two arrangements. The flag building_ is
 * shared by all of this: it stops nested rebuilds, mutes the typing handler and delays focus
 * reports.
 */
#include "screens/kassa/sale_mode.h"

#include "core/async.h"
#include "core/i18n.h"
#include "screens/kassa/cart_chips.h"
#include "screens/kassa/pay_panel.h"
#include "screens/kassa/sale_results.h"
#include "screens/kassa/sale_views.h"
#include "screens/kassa/sale_wide.h"
#include "ui/anim/decor_paint.h"
#include "ui/inputs/fields.h"
#include "ui/anim/glow.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/my_plan_strip.h"
#include "ui/scanner/scan_listener.h"
#include "ui/theme.h"
#include "ui/toast.h"
#include "shell/tour_keys.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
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

namespace {

// Puts a layout on w, which must not have one yet, as Qt refuses a second. The layout comes back
// so that callers can change its margins.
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
    // The no-match title carries the cashier's own query: as plain text, typed tags show as they
    // are instead of being rendered.
    head->setTextFormat(Qt::PlainText);
    head->setAlignment(Qt::AlignHCenter);
    head->setWordWrap(true);
    DsType::text(18, {.color = t.text, .weight = 700}).applyTo(head);
    col->addWidget(head);
    col->addSpacing(theme::space::xxs);
    auto* line = new QLabel(sub);
    line->setTextFormat(Qt::PlainText);
    line->setAlignment(Qt::AlignHCenter);
    line->setWordWrap(true);
    DsType::text(14, {.color = t.muted, .height = 1.35}).applyTo(line);
    col->addWidget(line);
}

// Every slot gets a vertical layout here, and fill() casts to that type without checking, so a
// widget made in another way must not be passed to it.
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
    // takeAt() hands over the layout item but does not touch its widget, so the two are disposed
    // of separately: the widget below, the item at the end of each turn.
    while (QLayoutItem* it = lay->takeAt(0)) {
        if (QWidget* old = it->widget()) {
            old->hide();
            old->setParent(nullptr);
            // With its parent gone nothing else owns the old view; this frees it once control is
            // back in the event loop.
            old->deleteLater();
        }
        delete it;
    }
    // A null view leaves the slot empty and hidden, taking no room. That hidden flag is also a
    // record of what was built: rebuildSearch() and rebuildEmpty() read it to decide whether there
    // is work to do.
    if (view) lay->addWidget(view);
    slot->setVisible(view != nullptr);
}

// The tap that opens the code dialog.
std::function<void()> scanAction(SaleState* state) {
    // A guarded pointer, because the button that keeps this action does not keep the state alive;
    // after the state is deleted a tap does nothing.
    QPointer<SaleState> st(state);
    return [st] {
        if (st) async::detach(st->_openScanner(), QStringLiteral("kassa: code dialog"));
    };
}

// A widget rather than layout spacing, so that it can be hidden along with what it separates, as
// rebuildEmpty() does with emptyGap_.
QWidget* gap(QWidget* parent, int h) {
    auto* w = new QWidget(parent);
    w->setFixedHeight(h);
    return w;
}

// Calls once the mouse buttons held now are up and that release has been
// handled where it landed.
class AfterRelease : public QObject {
public:
    // The filter sits on the whole application, since the release may go to any widget. Having the
    // owner as parent ends the wait without a call if the owner is destroyed first.
    AfterRelease(QObject* owner, std::function<void()> call) : QObject(owner), call_(std::move(call)) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        // On a release, buttons() lists the buttons still down, without the one just let go. With
        // left and right both held, letting go of left still reports right, so the wait goes on
        // until the second release.
        if (e->type() == QEvent::MouseButtonRelease && !fired_ &&
            static_cast<QMouseEvent*>(e)->buttons() == Qt::NoButton) {
            fired_ = true;
            qApp->removeEventFilter(this);
            // A filter runs before the event is delivered. The zero timer puts the call behind
            // that delivery, so the widget under the pointer handles its click first.
            QTimer::singleShot(0, this, [this] {
                // Held in a local variable, the function stays whole even if running it destroys
                // the owner and this object with it.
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
    state_ = new SaleState(this);
    // Views are rebuilt before the signal goes out, so its listeners find them following the
    // state. A change that arrives in the middle of a rebuild is the exception: the nested rebuild
    // is skipped, but the signal is still sent.
    connect(state_, &SaleState::changed, this, [this] {
        rebuild();
        emit revisionChanged(state_->revision());
    });
    connect(state_, &SaleState::queryCleared, this, [this] { clearField(); });
    // The frame has to exist before start(): a signal sent from there would reach rebuild() or
    // clearField(), and both use these widgets.
    buildFrame();
    state_->start();
    searchField_->installEventFilter(this);
    rebuild();
}

SaleMode::~SaleMode() {
    // The field and the slots go with the screen; their focus handler must not run on a half-gone state.
    if (searchField_) searchField_->removeEventFilter(this);
}

QString SaleMode::payment() const { return state_->pay()->payment(); }

// Example: with goods in the cart, the section closed, no text and no waiting code, the focus
// alone keeps the row up; when it leaves, all five are false and the row goes.
bool SaleMode::showSearchRow(bool open, bool cartEmpty, const QString& text, bool codeWaiting, bool focus) {
    return open || cartEmpty || !text.isEmpty() || codeWaiting || focus;
}

// Having no active cart counts as an empty one. The text is the state's query, not read from the
// field.
bool SaleMode::_showSearchRow() const {
    const Cart* a = active();
    return showSearchRow(state_->searchOpen(), !a || a->lines.isEmpty(), searchText(), state_->attachCode().has_value(),
                         searchField_ && searchField_->hasFocus());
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
    // The outer stretches have factor 0, so the list takes the width first and they share only
    // what its maximum leaves over: in 880 of room the list gets 860 and each side 10.
    centre->addStretch(0);
    centre->addWidget(list, 1);
    centre->addStretch(0);
    auto* col = column(list);
    col->setContentsMargins(theme::space::xl, theme::space::sm, theme::space::xl, theme::space::page);

    goalSlot_ = slotWidget(list, "kassaGoalSlot");
    col->addWidget(goalSlot_);
    topSlot_ = slotWidget(list, "kassaTopSlot");
    col->addWidget(topSlot_);
    // Added by hand and not with fill(), which would delete the view it replaces; this one is
    // moved between the arrangements for as long as it exists.
    if (top_) {
        static_cast<QVBoxLayout*>(topSlot_->layout())->setContentsMargins(0, theme::space::sm, 0, 0);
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
    TourTarget::attach(searchField_, QStringLiteral("kassa-search"),
                         {.controller = searchField_, .onChanged = [this](const QString& t) { state_->_search(t); }});
    // Programmatic clears (an add, a reset) take care of the results themselves.
    connect(searchField_, &QLineEdit::textChanged, this, [this](const QString& t) {
        // clearField() raises building_ around its clear(), so the textChanged it causes stops
        // here.
        if (!building_) state_->_search(t);
    });
    connect(searchField_, &QLineEdit::returnPressed, this, [this] {
        state_->codeEntered(searchField_->text().trimmed());
    });
    rowLay->addSpacing(theme::space::sm);
    auto* rowScan = new SquareButton(QStringLiteral("qr_code_scanner"), SquareButton::Style::Filled, [this] {
        async::detach(state_->_openScanner(), QStringLiteral("kassa: code dialog"));
    });
    rowScan->setObjectName(QStringLiteral("kassaSearchScan"));
    rowScan->setToolTip(i18n::t(QStringLiteral("scanner")));
    // It pulses while a code waits for a product.
    scanPing_ = new GlowPulse(Glows::aPing(), rowScan, GlowPulse::Opts{.radius = 18.0, .enabled = false});
    // The pulse wraps the button, so the wrapper is what goes into the row. It starts switched
    // off, and rebuildSearch() turns its loop on and off.
    rowLay->addWidget(scanPing_);
    TourTarget::attach(rowScan, QStringLiteral("kassa-scan"));
    // Its accent shadow falls below the row: painted from the list, under the section, taking no room.
    new decor::Halo(searchSection_, 24, [this, rowScan](QPainter& p, const QSizeF&) {
        // Worked out at each painting, so the shadow follows the button. mapTo() needs the button
        // to be inside searchSection_; the row leaves it only when placeShared() hides the narrow
        // body, and then this is not painted.
        const QRectF body(QPointF(rowScan->mapTo(searchSection_, QPoint(0, 0))), QSizeF(rowScan->size()));
        theme::paintShadows(p, body, 18, tk(searchSection_).accentShadow());
    });
    // The row must be the first item of the section: placeShared() puts it back at index 0 when it
    // returns from the wide layout.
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
    // Takes the spare height when the content is short, so the sections stay together at the top.
    col->addStretch(1);

    scroll_ = new QScrollArea(body);
    scroll_->setObjectName(QStringLiteral("kassaListScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Makes the inner widget follow the viewport's size; without it the centring and the stretch
    // at the bottom would have no spare room to work with.
    scroll_->setWidgetResizable(true);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea{background:transparent}"));
    scroll_->viewport()->setAutoFillBackground(false);
    inner->setAutoFillBackground(false);
    scroll_->setWidget(inner);
    bodyCol->addWidget(scroll_, 1);

    // The bottom bar: a glass panel, centred and at most 860 wide.
    total_ = new TotalButton;
    total_->setOnTap([this] { async::detach(state_->pay()->_openPayPage(), QStringLiteral("kassa: pay page")); });
    // The total keeps room for its shadow around its body: the squares line up with the body.
    const QMargins room = total_->shadowRoom();
    auto* barRow = new QWidget;
    auto* barLay = new QHBoxLayout(barRow);
    // The aim is 6 between the edge and the button's visible body, part of which its shadow room
    // already gives. A room of 4 leaves a margin of 2; a room of 10 gives 0, and the body then
    // sits 10 in. The gap between the squares and the total follows the same rule.
    barLay->setContentsMargins(theme::space::xs, qMax(0, 6 - room.top()), qMax(0, 6 - room.right()), qMax(0, 6 - room.bottom()));
    barLay->setSpacing(0);
    auto* squares = new QWidget(barRow);
    auto* sqLay = new QHBoxLayout(squares);
    sqLay->setContentsMargins(0, room.top(), 0, room.bottom());
    sqLay->setSpacing(theme::space::xs);
    auto* scan = new SquareButton(QStringLiteral("qr_code_scanner"), SquareButton::Style::Accent, [this] {
        async::detach(state_->_openScanner(), QStringLiteral("kassa: code dialog"));
    });
    scan->setToolTip(i18n::t(QStringLiteral("scanner")));
    TourTarget::attach(scan, QStringLiteral("kassa-scan"));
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
    holderLay->setContentsMargins(theme::space::xxs, 0, theme::space::xxs, 0);
    holderLay->addStretch(0);
    holderLay->addWidget(glass, 1);
    holderLay->addStretch(0);
    bodyCol->addWidget(barHolder);

    narrowBody_ = body;
    auto* layouts = new QWidget;
    layouts->setObjectName(QStringLiteral("kassaLayouts"));
    // Both arrangements live in this column. placeShared() adds the wide one when it is first
    // needed and shows one of the two at a time.
    column(layouts)->addWidget(body);
    // The listener wraps the column and not the narrow body, so scanned codes take the same path
    // whichever arrangement is visible.
    listener_ = new RouteScanListener(layouts, [this](const QString& code) {
        async::detach(state_->_handleCode(code), QStringLiteral("kassa: scanned code"));
    });
    column(this)->addWidget(listener_);
}

// Runs on every show and not just the first, so the state also hears of a return to the screen.
void SaleMode::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    state_->screenShown();
}

// Example: 880 to 890 rebuilds nothing, 890 to 910 rebuilds as wide, and 910 to 920 rebuilds again
// because the wide columns depend on the exact width.
void SaleMode::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The layout follows the screen's own width; crossing it keeps the state.
    const bool wide = width() >= kWideWidth;
    // The wide columns follow every width (1040, 1240); the narrow one only the crossing.
    if (wide != wide_ || wide) rebuild();
}

// Each move first checks where the widget is now, so repeated calls for the same arrangement leave
// it alone. Reparenting on every rebuild would take the focus from the search field while the
// cashier types.
void SaleMode::placeShared(bool wide) {
    if (wide) {
        // The wide view is made at the first wide width and then kept, merely hidden when narrow;
        // a screen that stays narrow never builds it.
        if (!wideView_) {
            QPointer<SaleMode> self(this);
            wideView_ = new SaleWide(state_, {.goSearch = [self] { if (self) self->_goSearch(); },
                                              .goCheckout = [self] { if (self) self->_goCheckout(); }});
            narrowBody_->parentWidget()->layout()->addWidget(wideView_);
        }
        // This test relies on adopt() leaving the row directly inside the widget named
        // kassaWideTop. If the row ended up deeper, each wide rebuild would move it again.
        if (searchRow_->parentWidget() != wideView_->findChild<QWidget*>(QStringLiteral("kassaWideTop")))
            wideView_->adopt(searchRow_, top_);
        narrowBody_->hide();
        wideView_->show();
        return;
    }
    if (wideView_) wideView_->hide();
    if (searchRow_->parentWidget() != searchSection_) {
        static_cast<QVBoxLayout*>(searchSection_->layout())->insertWidget(0, searchRow_);
        // Qt hides a widget when its parent changes, so it has to be shown again.
        searchRow_->show();
    }
    // top_ is a guarded pointer: it may be null from the start, or become null if the view is
    // deleted elsewhere.
    if (top_ && top_->parentWidget() != topSlot_) {
        topSlot_->layout()->addWidget(top_);
        top_->show();
    }
    narrowBody_->show();
}

// ---- rebuild --------------------------------------------------------------------

void SaleMode::rebuild() {
    // A changed signal raised while views are being built ends here instead of starting a second
    // pass inside the first.
    if (building_) return;
    // Every way out below must lower this flag again. Left up, it would block all later rebuilds
    // and the searches run by typing.
    building_ = true;
    // From 900 the wide arrangement; until it is built, its width shows this one.
    wide_ = width() >= kWideWidth;
    state_->setGridShown(wide_);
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
    const double todaySales = state_->todaySales(), dailyGoal = state_->dailyGoal();
    const QString goalSig = QStringLiteral("%1/%2").arg(todaySales).arg(dailyGoal);
    if (goalSig != goalSig_) {
        goalSig_ = goalSig;
        auto* g = new GoalLine(todaySales, dailyGoal);
        fill(goalSlot_, g->empty() ? nullptr : g);
        // A goal line with nothing to show was not given to the slot, so nothing owns it and it is
        // deleted here. The plan strip below is handled alike.
        if (g->empty()) delete g;
    }
    const std::optional<MyKpi>& kpi = state_->myKpi();
    // The dash stands for no figures. It also differs from the empty planSig_ of a new screen, so
    // the first pass runs its step even then.
    const QString planSig = kpi ? QString::fromStdString(kpi->map().dump()) : QStringLiteral("-");
    if (planSig != planSig_) {
        planSig_ = planSig;
        auto* strip = new MyPlanStrip(kpi);
        fill(planSlot_, strip->shown() ? strip : nullptr);
        if (!strip->shown()) delete strip;
    }
    const CartState& carts = state_->carts();
    // The active id comes first, then one group per cart. An active, unnamed cart with id 3,
    // number 1, two lines and a total of 50 gives "3|3:1::2:50:1". The last field compares
    // addresses, so it relies on active() pointing into this same list.
    QString chipsSig = QString::number(carts.activeId);
    for (const Cart& c : carts.carts)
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
        TourTarget::attach(row, QStringLiteral("kassa-carts"));
        fill(chipsSlot_, row);
    }
}

void SaleMode::rebuildSearch() {
    const bool shown = _showSearchRow();
    searchSection_->setVisible(shown);

    const std::optional<QString>& attachCode = state_->attachCode();
    const QList<Product>& results = state_->results();
    // The code itself is the key: another code replaces the banner, a dropped one clears it, and
    // the same one keeps the banner so that its pulse does not start over.
    if (attachCode != bannerCode_) {
        bannerCode_ = attachCode;
        QWidget* banner = nullptr;
        if (attachCode) {
            QPointer<SaleState> st(state_);
            auto* b = new AttachBanner(*attachCode, [st] {
                if (st) st->dropAttachCode();
            });
            banner = new GlowPulse(Glows::aWarn(), b, GlowPulse::Opts{.radius = 20.0});
            static_cast<QVBoxLayout*>(bannerSlot_->layout())->setContentsMargins(0, theme::space::md, 0, 0);
        }
        fill(bannerSlot_, banner);
    }

    scanPing_->setLoopEnabled(attachCode.has_value());
    // Any results at hand keep the note away. Its content does not vary, so the slot's item count
    // is enough to tell whether it is already there, and no signature is kept.
    const bool note = state_->searchOffline() && results.isEmpty();
    if (note != (offlineSlot_->layout()->count() > 0)) {
        QWidget* box = nullptr;
        if (note) {
            box = new QWidget;
            box->setObjectName(QStringLiteral("kassaOfflineNote"));
            auto* outer = column(box);
            outer->setContentsMargins(0, theme::space::md, 0, 0);
            DsCard* card = sale_views::offlineNote(this);
            outer->addWidget(card);
        }
        fill(offlineSlot_, box);
    }

    QString sig;
    // Stock and prices count too: a search again after a sale shows fresh figures.
    for (const Product& p : results) sig += QString::fromStdString(p.map().dump()) + QLatin1Char('|');
    // The second test matters on a new screen without results: both signatures are empty, but the
    // slot is not hidden yet, so the code goes on and hides it. isHidden() is used because
    // isVisible() is also false when just the screen around the slot is off.
    if (sig == resultsSig_ && (results.isEmpty() == resultsSlot_->isHidden())) return;
    resultsSig_ = sig;
    if (results.isEmpty()) {
        fill(resultsSlot_, nullptr);
        return;
    }
    auto* box = new QWidget;
    auto* col = column(box);
    col->setContentsMargins(0, theme::space::xxs, 0, 0);
    auto* count = new DsElidedText(QString::number(results.size()), DsType::text(13, {.color = tk().muted}));
    // The section title is made from the field's hint: "Find goods..." would become "FIND GOODS".
    QString label = i18n::t(QStringLiteral("searchProduct"));
    label.remove(QStringLiteral("..."));
    col->addWidget(new DsSectionLabel(label.trimmed().toUpper(), count));
    auto* list = new QWidget;
    auto* listCol = column(list);
    for (int i = 0; i < results.size(); ++i) {
        ResultTile* tile = _resultTile(results[i]);
        // Dividers go between tiles, so the first tile gets none.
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

// The context only supplies the theme's colours and does not become the parent. The card comes
// back unowned, and the caller has to place it in a layout.
DsCard* sale_views::offlineNote(const QWidget* context) {
    const AppTokens& t = tk(context);
    auto* card = new DsCard;
    card->setColor(t.badSoft);
    card->setRadius(16);
    card->setPadding(QMargins(14, 12, 14, 12));
    auto* inner = new QWidget;
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme::space::md);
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

// Also returned without a parent. onScan lives as long as the button does, so it must cope by
// itself with a state that has gone, as the action from scanAction() does.
QWidget* sale_views::emptyCart(const QWidget* context, std::function<void()> onScan) {
    const AppTokens& t = tk(context);
    auto* box = new QWidget;
    auto* col = column(box, 0);
    col->setContentsMargins(theme::space::sm, theme::space::base, theme::space::sm, theme::space::sm);
    col->setAlignment(Qt::AlignHCenter);
    col->addWidget(new ScanTile, 0, Qt::AlignHCenter);
    col->addSpacing(theme::space::lg);
    centredTexts(col, t, i18n::t(QStringLiteral("cartEmptyTitle")), i18n::t(QStringLiteral("cartEmptySub")),
                 QStringLiteral("kassaEmptyTitle"));
    col->addSpacing(theme::space::xl);
    auto* scan = new DsButton(i18n::t(QStringLiteral("scanToSell")), std::move(onScan));
    scan->setObjectName(QStringLiteral("kassaEmptyScan"));
    scan->setIcon(QStringLiteral("qr_code_scanner"));
    scan->setButtonHeight(48);
    scan->setExpand(true);
    col->addWidget(scan);
    auto* card = new DsCard(box);
    card->setRadius(24);
    TourTarget::attach(card, QStringLiteral("kassa-empty"));
    return card;
}

// A search that matched nothing says so, in place of the empty cart's invitation to scan.
QWidget* SaleMode::_noMatchCard(const QString& query) { return sale_views::noMatchCard(this, query); }

QWidget* sale_views::noMatchCard(const QWidget* context, const QString& query) {
    const AppTokens& t = tk(context);
    auto* box = new QWidget;
    auto* col = column(box, 0);
    col->setContentsMargins(theme::space::sm, theme::space::base, theme::space::sm, theme::space::sm);
    col->setAlignment(Qt::AlignHCenter);
    centredTexts(col, t, i18n::t(QStringLiteral("searchNoMatch"), {{QStringLiteral("q"), query}}),
                 i18n::t(QStringLiteral("searchNoMatchSub")), QStringLiteral("kassaNoMatchTitle"));
    auto* card = new DsCard(box);
    card->setObjectName(QStringLiteral("kassaNoMatch"));
    card->setRadius(24);
    return card;
}

// Has three outcomes: no card when the cart has lines or there are results, the no-match card for
// a search that found nothing, and otherwise the invitation to scan.
void SaleMode::rebuildEmpty() {
    const Cart* a = active();
    const bool shown = (!a || a->lines.isEmpty()) && state_->results().isEmpty();
    // Being offline rules the no-match card out, as a search that could not run proves nothing
    // about the goods. With "abc" typed and an empty cart, the offline case shows the invitation
    // under the offline note.
    const QString noMatch =
        shown && !state_->searchOffline() && !searchText().trimmed().isEmpty() ? state_->noMatch() : QString();
    emptyGap_->setVisible(shown);
    // All three must agree before the work is skipped: visibility, content and the query shown.
    // The content test is for the first pass, when a new slot is not hidden but holds nothing;
    // visibility alone would then leave it blank.
    if (shown == !emptySlot_->isHidden() && (emptySlot_->layout()->count() > 0) == shown && noMatch == emptyNoMatch_)
        return;
    emptyNoMatch_ = noMatch;
    fill(emptySlot_, !shown ? nullptr : noMatch.isEmpty() ? sale_views::emptyCart(this, scanAction(state_)) : _noMatchCard(noMatch));
}

// Having no cart gives a total of 0. The second argument looks at the lines and not at the sum, so
// a cart of goods priced at 0 still passes true.
void SaleMode::rebuildBottom() {
    const Cart* a = active();
    total_->setTotal(a ? carts::cartTotal(*a) : 0, a && !a->lines.isEmpty());
}

// ---- listeners ------------------------------------------------------------------

void SaleMode::_onSearchFocus() {
    // Reads the focus at the time of the call, not from the event. If the focus left and came back
    // before a delayed call, the state is told that the field has it.
    state_->searchFocusChanged(searchField_->hasFocus());
}

// Only watches: the event still goes on to the field. The report to the state is made at once,
// after a held mouse button is released, or after the running rebuild.
bool SaleMode::eventFilter(QObject* watched, QEvent* e) {
    if (watched == searchField_ && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut)) {
        if (e->type() == QEvent::FocusOut && QGuiApplication::mouseButtons() != Qt::NoButton) {
            // The press that took the focus (a result, a stepper, a chip) lands first: the
            // section closing under it would move its target before the release.
            if (!focusAfterRelease_) {
                QPointer<SaleMode> self(this);
                focusAfterRelease_ = new AfterRelease(this, [self] {
                    if (!self) return;
                    // AfterRelease deletes itself, so the pointer is given up here. If it were
                    // kept, no later press could start a wait of its own.
                    self->focusAfterRelease_ = nullptr;
                    self->_onSearchFocus();
                });
            }
        } else if (building_) {
            // Moving or hiding the row during a rebuild can itself change the focus. A state
            // change raised now would be dropped by rebuild(), so the report waits until the event
            // loop runs again.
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

void SaleMode::clearField() {
    // The old value is put back, not plain false, because the state may ask for a clear while a
    // rebuild is running, and that rebuild's guard must stay up.
    const bool was = building_;
    building_ = true;
    searchField_->clear();
    building_ = was;
}

void SaleMode::_goSearch() {
    if (wide_) {
        // The search row is always shown at a desk.
        searchField_->setFocus();
        return;
    }
    QScrollBar* bar = scroll_->verticalScrollBar();
    if (bar->value() > 0) {
        // The animation is made once and reused, so its starting point is a member set before each
        // start. From 400, half of the time gives e = 1 - 0.125 = 0.875, and the bar stands at 50:
        // fast at first, then slowing towards the top.
        scrollFrom_ = bar->value();
        if (!scrollUp_)
            scrollUp_ = new decor::OneShot(250ms, [this](double v) {
                // Ease-out cubic.
                const double e = 1 - std::pow(1 - v, 3);
                scroll_->verticalScrollBar()->setValue(int(std::lround(scrollFrom_ * (1 - e))));
            }, this);
        scrollUp_->start();
    }
    // The first test is what the state calls for now, the second what the last rebuild did. The
    // field takes the focus directly only if both say the row is there.
    if (_showSearchRow() && !searchSection_->isHidden()) {
        searchField_->setFocus();
        return;
    }
    state_->openSearch();
    QPointer<SaleMode> self(this);
    // Opening the section reaches the views through the state's signal and a rebuild. Waiting one
    // turn of the event loop lets that come first, so the focus goes to a field that is on screen.
    QTimer::singleShot(0, this, [self] {
        if (self) self->searchField_->setFocus();
    });
}


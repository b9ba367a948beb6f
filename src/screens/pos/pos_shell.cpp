/*
 * Runs the cashier's desk: PosShellState holds what is going on, and PosShell draws it. Taps and
 * scans call the state's setters, which change fields and emit changed(). PosShell answers that
 * signal with rebuild(), which makes a fresh rail and header but moves the current screen's widget
 * over, so its contents survive. Codes from the hardware scanner and the camera meet in
 * deliverCode() and are routed by onCode() to the return screen, the intake look-up or the
 * controller. Network work runs in detached coroutines that test a weak pointer after waiting, and
 * close() ends the state's life once, whichever destructor reaches it first.
 */
#include "screens/pos/pos_shell.h"

#include "core/api.h"
#include "core/async.h"
#include "core/carts/carts.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/session.h"
#include "screens/pos/pos_branch.h"
#include "screens/pos/pos_customer_display.h"
#include "screens/pos/pos_done.h"
#include "screens/pos/pos_intake.h"
#include "screens/pos/pos_kassa.h"
#include "screens/pos/pos_lock.h"
#include "screens/pos/pos_pay.h"
#include "screens/pos/pos_prefs.h"
#include "screens/pos/pos_receipts.h"
#include "screens/pos/pos_return.h"
#include "screens/pos/pos_search.h"
#include "screens/pos/pos_shift.h"
#include "screens/pos/pos_ui.h"
#include "screens/pos/pos_views.h"
#include "ui/anim/decor.h"
#include "ui/appearance.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/scanner/scan_barcode.h"
#include "ui/scanner/scan_listener.h"
#include "ui/sheets.h"
#include "ui/standin_page.h"
#include "ui/theme.h"
#include "ui/toast.h"
#include "ui/frames.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

using namespace pos_ui;

QString posTabText(PosTab tab) {
    switch (tab) {
    case PosTab::kassa: return QStringLiteral("PosTab.kassa");
    case PosTab::search: return QStringLiteral("PosTab.search");
    case PosTab::shift: return QStringLiteral("PosTab.shift");
    case PosTab::display: return QStringLiteral("PosTab.display");
    case PosTab::receipts: return QStringLiteral("PosTab.receipts");
    }
    return {};
}

namespace {

// The mode is an optional string, not an enum. header() compares it with the same words written
// out again, so a changed value here has to change there too.
const QString kIntake = QStringLiteral("intake");
const QString kReturn = QStringLiteral("return");

// Both texts are decoded as UTF-8 because the literals hold Cyrillic. The choice of language
// happens at the call, so a text built earlier keeps its language until the next redraw.
QString tx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

// What the header's shift chip shows of a shift.
QString shiftKey(const std::optional<Shift>& shift) {
    // No shift gives an empty key and a closed shift gives "closed". The two must differ because
    // the chip shows the same words for both but in another ink.
    if (!shift) return {};
    // The opening time is part of the key, so one open shift replaced by another between two
    // signals still counts as a change.
    return shift->isOpen() ? QStringLiteral("open ") + shift->openedAt() : QStringLiteral("closed");
}

} // namespace

// ---- the state --------------------------------------------------------------------------

PosShellState::PosShellState(QObject* parent)
    : QObject(parent), controller_(new PosController(this)), returnCode_(new PosCodeNotifier(this)),
      locked_(PosPrefs::locked()) {
    // The desk's frame shows of the controller only its shift; the screens in it follow the controller
    // themselves. Redrawing the frame on every scan re-styled the whole desk under it.
    shiftShown_ = shiftKey(controller_->shift());
    // The controller signals for much more than its shift. Comparing keys lets those signals end
    // here without a redraw of the frame.
    connect(controller_, &PosController::changed, this, [this] {
        QString key = shiftKey(controller_->shift());
        if (key == shiftShown_) return;
        shiftShown_ = std::move(key);
        notify();
    });
}

// The controller and the notifier are children and are deleted only after this body, so close()
// can still use them.
PosShellState::~PosShellState() { close(); }

// After close() the setters may still alter fields, but nobody is told.
void PosShellState::notify() {
    if (!closed_) emit changed();
}

// The order of the tests is the priority: a finished sale covers everything, then the mode, then
// payment, and the tab decides only when none of these is set. With the receipts tab and the
// return mode, for example, the answer is the return screen.
PosShellState::Screen PosShellState::screen() const {
    if (result_) return Screen::done;
    // The intake counts as empty only while product, barcode and the new-product flag are all
    // unset. Any one of them is enough to open the form.
    if (mode_ == kIntake) return !intakeProduct_ && !intakeBarcode_ && !newProduct_ ? Screen::intakeEmpty : Screen::intake;
    if (mode_ == kReturn) return Screen::ret;
    if (paying_) return Screen::pay;
    switch (tab_) {
    case PosTab::shift: return Screen::shift;
    case PosTab::search: return Screen::search;
    case PosTab::receipts: return Screen::receipts;
    case PosTab::kassa:
    // go() turns the display item into a flag and does not store it as the tab, so the desk
    // beneath the display keeps its own screen.
    case PosTab::display: return Screen::kassa;
    }
    return Screen::kassa;
}

// Intake and payment light the till and a return lights the receipts, since that is where each of
// them belongs. Without a mode or payment, a finished sale lights nothing.
std::optional<PosTab> PosShellState::highlighted() const {
    if (mode_ == kIntake) return PosTab::kassa;
    if (mode_ == kReturn) return PosTab::receipts;
    if (paying_) return PosTab::kassa;
    if (result_) return std::nullopt;
    if (tab_ == PosTab::display) return std::nullopt;
    return tab_;
}

// Intake has no title of its own: openIntake() sets the tab to kassa, so the switch gives the
// till's title.
QString PosShellState::title() const {
    if (result_) return tx("Sotuv yakunlandi", "Продажа завершена");
    if (paying_) return tx("To'lov", "Оплата");
    if (mode_ == kReturn) return tx("Qaytarish", "Возврат");
    switch (tab_) {
    case PosTab::kassa:
    case PosTab::display: return tx("Kassa", "Касса");
    case PosTab::search: return tx("Qidiruv", "Поиск");
    case PosTab::shift: return tx("Smena", "Смена");
    case PosTab::receipts: return tx("Cheklar", "Чеки");
    }
    return {};
}

// With fewer than two shops there is nothing to switch to. The chip also waits for the branches to
// be loaded, because branches_ is empty until then.
bool PosShellState::showsBranchChip() const {
    return !mode_ && !paying_ && !result_ && tab_ == PosTab::kassa && branches_ && branches_->shops().size() >= 2;
}

// The first row that is flagged as current or carries the current id wins. An id of zero is not
// compared, so then only the flag can match. With no match, or before the branches arrive, the
// session's shop gives the name.
QString PosShellState::branchName() const {
    if (branches_) {
        const int64_t cur = branches_->currentId();
        for (const BranchRow& row : branches_->shops())
            if (row.b("current") || (cur && row.i("id") == cur)) return row.s("name");
    }
    if (const auto& shop = Session::shop()) return shop->s("name");
    return {};
}

// Takes the first name that is not blank: the employee's, the shop owner's, then the shop's own,
// which may itself come back empty. An employee named with spaces only is trimmed to nothing, so
// the owner's name is used.
QString PosShellState::seller() {
    if (const auto emp = Session::employee()) {
        const QString n = emp->s("name").trimmed();
        if (!n.isEmpty()) return n;
    }
    if (const auto& shop = Session::shop()) {
        const QString owner = shop->s("owner_name").trimmed();
        if (!owner.isEmpty()) return owner;
        return shop->s("name").trimmed();
    }
    return {};
}

void PosShellState::go(PosTab tab) {
    if (closed_) return;
    // The hook may be unset, hence the test before the call.
    if (Toast::haptic) Toast::haptic(Haptic::Selection);
    if (tab == PosTab::display) {
        // The customer display lays over the desk; what was shown comes back after it.
        display_ = true;
    } else {
        // Choosing a tab drops payment, result and mode even when the tab is already the current
        // one, so a tap on the lit item leaves an intake. The intake's own fields stay behind, and
        // openIntake() resets them on the next visit.
        tab_ = tab;
        paying_ = false;
        result_.reset();
        mode_.reset();
    }
    notify();
}

// The lock is written to the preferences as well as the field. The constructor reads it back, so a
// desk that was locked when the program ended starts locked.
void PosShellState::setLocked(bool on) {
    if (closed_) return;
    locked_ = on;
    PosPrefs::setLocked(on);
    notify();
}

void PosShellState::setDisplay(bool on) {
    display_ = on;
    notify();
}

// Only the flag changes. Turning it off uncovers the tab that was chosen before payment.
void PosShellState::setPaying(bool on) {
    paying_ = on;
    notify();
}

// The tab is left alone on purpose: openIntake() set it to kassa and openReturn() to receipts, so
// leaving the mode lands on the matching tab.
void PosShellState::clearMode() {
    mode_.reset();
    notify();
}

// Payment ends and the result appears under a single notify(), so the desk goes from payment to
// the done screen in one redraw with no cart in between.
void PosShellState::finishSale(PosSaleResult result) {
    paying_ = false;
    result_ = std::move(result);
    notify();
}

void PosShellState::clearResult() {
    result_.reset();
    tab_ = PosTab::kassa;
    notify();
}

void PosShellState::setNewProduct() {
    newProduct_ = true;
    notify();
}

// The mode stays on, so the desk falls back to the empty intake and waits for the next code
// instead of leaving for the till.
void PosShellState::clearIntake() {
    intakeProduct_.reset();
    intakeBarcode_.reset();
    newProduct_ = false;
    notify();
}

// Opens the intake in two steps: the form appears at once with the bare code, then intakeCode()
// fills in the product when the service answers. An empty code opens the empty intake and asks
// nothing.
void PosShellState::openIntake(const QString& code) {
    if (closed_) return;
    mode_ = kIntake;
    tab_ = PosTab::kassa;
    paying_ = false;
    result_.reset();
    intakeProduct_.reset();
    // An empty code must become no barcode at all. An optional holding an empty string would count
    // as set in screen() and open the form instead of the empty intake.
    intakeBarcode_ = code.isEmpty() ? std::nullopt : std::optional<QString>(code);
    newProduct_ = false;
    // A lookup still on its way belongs to an earlier intake.
    ++intakeSeq_;
    // Drawn before the look-up starts, so the cashier sees the code while the request is under
    // way.
    notify();
    if (!code.isEmpty()) async::detach(intakeCode(code), QStringLiteral("pos: intake look-up"));
}

void PosShellState::openReturn() {
    mode_ = kReturn;
    tab_ = PosTab::receipts;
    paying_ = false;
    result_.reset();
    notify();
}

// The code is taken by value because the coroutine outlives the caller's string. After the wait
// the object may be gone, so everything below it goes through the weak pointer.
QCoro::Task<void> PosShellState::intakeCode(QString code) {
    QPointer<PosShellState> self(this);
    // Each look-up remembers its own number. If one holds 5 and a second scan raises the counter
    // to 6, the answer for 5 no longer matches and is dropped, even if it arrives last.
    const int seq = ++intakeSeq_;
    std::optional<Product> found;
    try {
        QCoro::Task<BarcodeLookup> look = Api::lookupBarcode(code);
        const BarcodeLookup answer = co_await std::move(look);
        found = answer.product();
    } catch (const std::exception& e) {
        // A failed request is not the end: the code below still runs with no product, so the form
        // opens with the barcode and the goods can be entered by hand.
        qInfo() << "pos: intake look-up failed:" << e.what();
    }
    // Only the newest scan decides: a slow answer for an earlier code must not
    // open the intake for the wrong product, nor redraw a desk that left the intake.
    if (!self || self->closed_ || self->intakeSeq_ != seq || self->mode_ != kIntake) co_return;
    self->intakeProduct_ = std::move(found);
    // Set again here because a scan made inside the intake comes straight from onCode(), without
    // openIntake() having stored the code.
    self->intakeBarcode_ = code;
    self->newProduct_ = false;
    self->notify();
}

// Routes a code by what the desk is doing. A locked or closed desk drops it, a return gets it
// through the notifier, an intake looks it up, and otherwise the controller handles it.
void PosShellState::onCode(QWidget* context, const QString& code) {
    if (closed_ || locked_) return;
    if (!paying_ && !result_ && mode_ == kReturn) {
        // None first, so that the same code twice still reaches the screen.
        returnCode_->set(std::nullopt);
        returnCode_->set(code);
        return;
    }
    // The form keeps showing the previous product until the answer arrives, since nothing is
    // redrawn before then.
    if (!paying_ && !result_ && mode_ == kIntake) {
        async::detach(intakeCode(code), QStringLiteral("pos: intake code"));
        return;
    }
    // A scan during payment or on the done screen goes back to the till first, and only then is
    // the code handled. On the other tabs the screen stays as it is while the controller still
    // gets the code.
    if (paying_ || result_) {
        paying_ = false;
        result_.reset();
        tab_ = PosTab::kassa;
        notify();
    }
    QPointer<PosShellState> self(this);
    // The controller decides whether to hand a code back through this callback. If it does, the
    // intake opens for that code, provided the desk still exists.
    async::detach(controller_->handleCode(context, code, [self](const QString& c) {
                      if (self) self->openIntake(c);
                  }),
                  QStringLiteral("pos: scanned code"));
}

// The header is redrawn because both the branch chip and its name depend on this answer.
void PosShellState::takeBranches(BranchesInfo info) {
    if (closed_) return;
    branches_ = std::move(info);
    notify();
}

QCoro::Task<void> PosShellState::loadBranches_() {
    QPointer<PosShellState> self(this);
    try {
        QCoro::Task<BranchesInfo> asked = Api::branches();
        BranchesInfo info = co_await std::move(asked);
        // A late answer finds the desk closed and changes nothing.
        if (!self || self->closed_) co_return;
        self->takeBranches(std::move(info));
    } catch (const std::exception& e) {
        // Without the branches there is simply no branch chip.
        qInfo() << "pos: branches not read:" << e.what();
    }
}

// The two loads run side by side and neither waits for the other, so a failure in reading the
// branches does not hold up the products.
void PosShellState::start() {
    async::detach(controller_->load(), QStringLiteral("pos: products"));
    async::detach(loadBranches_(), QStringLiteral("pos: branches"));
}

// Safe to call twice, and that happens: the shell's destructor calls it, then the state's own. The
// flag is set first so that whatever the steps below set off already finds the desk closed.
void PosShellState::close() {
    if (closed_) return;
    closed_ = true;
    // Cut before dispose(), so a signal sent while the controller winds down cannot reach the
    // shift comparison.
    disconnect(controller_, nullptr, this, nullptr);
    controller_->dispose();
    returnCode_->deleteLater();
}

// ---- the desk's building blocks ------------------------------------------------------------

namespace {

const Icon kExit{QStringLiteral("M9 21H5a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2h4"), QStringLiteral("m16 17 5-5-5-5"),
                 QStringLiteral("M21 12H9")};
const Icon kSun{QStringLiteral("circle:12,12,4"),
                QStringLiteral("M12 2v2M12 20v2M4.9 4.9l1.4 1.4M17.7 17.7l1.4 1.4M2 12h2M20 12h2M4.9 19.1l1.4-1.4M17.7 6.3l1.4-1.4")};
const Icon kMoon{QStringLiteral("M21 12.8A9 9 0 1 1 11.2 3a7 7 0 0 0 9.8 9.8z")};
const Icon kChevron{QStringLiteral("m15 18-6-6 6-6")};

void rounded(QPainter& p, const QRectF& r, qreal radius, const QColor& c) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, c);
}

// A chip: a rounded pill in a fill with an optional icon, text parts and trailing views.
PaintedBox* pill(const QColor& fill, qreal radius = 14) {
    // The colour and radius are captured by value because painting happens long after this
    // function has returned.
    auto* w = new PaintedBox([fill, radius](QPainter& p, const QRectF& r) { rounded(p, r, radius, fill); });
    // A default only: the seller chip sets a greater height after the call.
    w->setFixedHeight(40);
    return w;
}

// The texts are kept in both languages and chosen by rail() at build time. The icon is held by
// address, so filling this table reads no other global while globals are still being set up. The
// key ends the object name, as in "posRail-kassa".
struct RailItem {
    PosTab tab;
    const char* uz;
    const char* ru;
    const Icon* icon;
    const char* key;
};

// The order here is the order on the rail, from top to bottom.
const RailItem kRail[] = {
    {PosTab::kassa, "Kassa", "Касса", &icons::kassa, "kassa"},
    {PosTab::search, "Qidiruv", "Поиск", &icons::search, "search"},
    {PosTab::shift, "Smena", "Смена", &icons::clock, "shift"},
    {PosTab::display, "Xaridor", "Клиент", &icons::customerDisplay, "display"},
    {PosTab::receipts, "Cheklar", "Чеки", &icons::receipt, "receipts"},
};

} // namespace

// ---- PosShell ---------------------------------------------------------------------------

PosShell::PosShell(QWidget* parent) : QWidget(parent), state_(new PosShellState(this)) {
    setObjectName(QStringLiteral("posShell"));
    // The host sits in the backdrop, the backdrop in the scan listener and the listener in the
    // layout. rebuild() swaps only what is inside the host, so the listener lives through every
    // redraw.
    host_ = new QWidget;
    host_->setObjectName(QStringLiteral("posHost"));
    auto* hostLay = new QVBoxLayout(host_);
    hostLay->setContentsMargins(0, 0, 0, 0);
    hostLay->setSpacing(0);
    auto* backdrop = new DsBackdrop(host_);
    QPointer<PosShell> self(this);
    listener_ = new HardwareScanListener(backdrop, [self](const QString& code) {
        if (self) self->deliverCode(code);
    }, !state_->locked());
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(listener_);
    // Connected only after the host and the listener exist, because rebuild() uses both.
    connect(state_, &PosShellState::changed, this, [this] { rebuild(); });
    // The first desk is drawn before any loading starts, so the cashier does not look at an empty
    // window while the requests run.
    rebuild();
    state_->start();
}

// The state is a child and would outlive this body. Closing it now keeps a late change from
// calling rebuild() on a widget that is already being destroyed.
PosShell::~PosShell() { state_->close(); }

void PosShell::deliverCode(const QString& code) { state_->onCode(this, code); }

void PosShell::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Only crossing the threshold redraws. Without this test, dragging the window's edge would
    // rebuild the whole desk at every step.
    const bool compact = width() < kCompactBelow;
    if (compact == compact_) return;
    compact_ = compact;
    rebuild();
}

// Picks the widget to show, takes the old one out, puts the new one in, then settles which kept
// screens live on. That order matters: the new desk must adopt the current screen before the old
// desk is deleted.
void PosShell::rebuild() {
    if (state_->closed()) return;
    // The listener is switched off under the lock. A camera scan can still finish then, and
    // onCode() refuses it.
    listener_->setScanEnabled(!state_->locked());
    ++builds_;
    QWidget* next = nullptr;
    const QString seller = PosShellState::seller();
    QPointer<PosShellState> st(state_);
    // The lock and the display stay while they are up: the lock keeps its tiles, PIN and check,
    // the display its mode, and both follow the controller themselves.
    if (state_->locked()) {
        // The lock is tested before the display and does not clear the display's flag, so
        // unlocking brings the customer display back if it was up.
        if (!lock_) lock_ = new PosLock(state_->controller(), seller, [st] { if (st) st->setLocked(false); });
        next = lock_;
    } else if (state_->display()) {
        if (!display_)
            display_ = new PosCustomerDisplay(state_->controller(), seller, state_->result(),
                                              [st] { if (st) st->setDisplay(false); });
        next = display_;
    } else {
        next = buildDesk();
    }
    if (current_ && current_ != next) {
        // The old tree may hold the view whose tap brought us here.
        current_->hide();
        host_->layout()->removeWidget(current_);
        // Adding a kept screen to the new desk's layout has already changed its parent, so it
        // escapes this deletion. A screen the new desk did not take is deleted along with the old
        // tree.
        current_->deleteLater();
    }
    // A lock or display that stays up is the same widget as before and is already in the layout,
    // so it is not added a second time.
    if (current_ != next) host_->layout()->addWidget(next);
    next->show();
    // A view kept across the desk's redraws was hidden by the move into the new desk; one the new
    // desk does not hold was left, and the next visit starts anew.
    for (QPointer<QWidget>* kept :
         {&search_, &kassa_, &shift_, &pay_, &done_, &receipts_, &return_, &lock_, &display_}) {
        // deleteLater() leaves the widget alive for a moment, so its pointer would still look
        // valid. Clearing it by hand makes the next visit build a new screen; otherwise a quick
        // change from till to search and back could show a widget about to vanish.
        if (!*kept) continue;
        if (*kept == next || next->isAncestorOf(*kept)) (*kept)->show();
        else *kept = nullptr;
    }
    // Treated apart from the list because this pointer has the form's own type, which screenArea()
    // needs for configure().
    if (intake_) {
        if (next->isAncestorOf(intake_)) intake_->show();
        else intake_ = nullptr;
    }
    current_ = next;
}

// The rail keeps its fixed width and the right column takes the rest, where the screen gets all
// the height the header leaves. The result has no parent until rebuild() adds it to the host.
QWidget* PosShell::buildDesk() {
    auto* desk = new QWidget;
    desk->setObjectName(QStringLiteral("posDesk"));
    auto* row = pos_ui::posRow(desk);
    row->addWidget(rail());
    auto* right = new QWidget;
    auto* col = new QVBoxLayout(right);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(header());
    col->addWidget(screenArea(), 1);
    row->addWidget(right, 1);
    return desk;
}

QWidget* PosShell::rail() {
    auto* rail = new PaintedBox([this](QPainter& p, const QRectF& r) {
        const AppTokens& t = tk(this);
        p.fillRect(r, t.glass);
        p.fillRect(QRectF(r.right() - 0.5, r.top(), 1, r.height()), t.hairline);
    });
    rail->setObjectName(QStringLiteral("posRail"));
    rail->setFixedWidth(72);
    auto* col = new QVBoxLayout(rail);
    col->setContentsMargins(0, theme::space::xl, 0, theme::space::xl);
    col->setSpacing(theme::space::xs);
    auto* logo = new PosLogo(44, 26);
    logo->setObjectName(QStringLiteral("posLogo"));
    col->addWidget(logo, 0, Qt::AlignHCenter);
    col->addSpacing(theme::space::base);
    const AppTokens& t = tk();
    // With no highlighted tab the optional is empty and equals no item, so the whole rail stays
    // unlit.
    const std::optional<PosTab> lit = state_->highlighted();
    QPointer<PosShellState> st(state_);
    for (const RailItem& item : kRail) {
        const bool on = lit == item.tab;
        const QColor ink = on ? t.accentStrong : t.muted;
        const QColor fill = on ? t.accentSoft : QColor(Qt::transparent);
        // A transparent fill is skipped, so unlit items draw no background at all.
        auto* face = new PaintedBox([fill](QPainter& p, const QRectF& r) { if (fill.alpha()) rounded(p, r, 18, fill); });
        face->setFixedSize(60, 58);
        auto* fc = new QVBoxLayout(face);
        fc->setContentsMargins(0, theme::space::sm, 0, theme::space::xs);
        fc->setSpacing(3);
        fc->addWidget(new PosIcon(*item.icon, 22, ink), 0, Qt::AlignHCenter);
        auto* label = new PosLabel(tx(item.uz, item.ru), posText(ink, 11, {.weight = 700}), 1, Qt::AlignCenter);
        fc->addWidget(label);
        QWidget* body = face;
        if (on) body = new PosGlow(face, 18);
        const PosTab tab = item.tab;
        auto* tap = new PosTap(body, [st, tab] {
            if (st) st->go(tab);
        }, 0.94);
        tap->setObjectName(QStringLiteral("posRail-") + QLatin1String(item.key));
        tap->setProperty("highlighted", on);
        // The bar just outside the lit item's left edge, at the rail's edge.
        const QColor bar = t.accent;
        // The slot spans the rail's full width, so x = 0 is the rail's edge. The bar is centred by
        // starting 12 above the middle with a height of 24: in a slot 58 high it runs from 17 to
        // 41.
        auto* slot = new PaintedBox([on, bar](QPainter& p, const QRectF& r) {
            if (on) rounded(p, QRectF(0, r.center().y() - 12, 4, 24), 2, bar);
        });
        auto* sr = pos_ui::posRow(slot);
        sr->addStretch(1);
        sr->addWidget(tap);
        sr->addStretch(1);
        col->addWidget(slot);
    }
    col->addStretch(1);
    auto* exitFace = new PaintedBox([](QPainter&, const QRectF&) {});
    exitFace->setFixedSize(52, 48);
    pos_ui::posRow(exitFace)->addWidget(new PosIcon(kExit, 22, t.muted), 0, Qt::AlignCenter);
    QPointer<PosShell> self(this);
    auto* exit = new PosTap(exitFace, [self] { if (self) self->exitPos(); }, 0.94);
    exit->setObjectName(QStringLiteral("posExit"));
    exit->setToolTip(tx("POS rejimidan chiqish", "Выйти из режима POS"));
    col->addWidget(exit, 0, Qt::AlignHCenter);
    auto* lockFace = new PaintedBox([](QPainter&, const QRectF&) {});
    lockFace->setFixedSize(52, 48);
    pos_ui::posRow(lockFace)->addWidget(new PosIcon(icons::lock, 22, t.muted), 0, Qt::AlignCenter);
    auto* lock = new PosTap(lockFace, [st] { if (st) st->setLocked(true); }, 0.94);
    lock->setObjectName(QStringLiteral("posLockButton"));
    lock->setToolTip(tx("Qulflash", "Заблокировать"));
    col->addWidget(lock, 0, Qt::AlignHCenter);
    return rail;
}

namespace {

// An absent icon is simply left out. The selected chips carry an empty tap, since they stand for
// the place the cashier is already in.
struct HeaderChip {
    QString name;
    QString label;
    const Icon* icon = nullptr;
    bool selected = false;
    DsTap tap;
};

// Chips on a surface2 track; the selected one raised on the surface.
QWidget* tabGroup(const QList<HeaderChip>& chips) {
    const AppTokens& t = tk();
    const QColor track = t.surface2;
    auto* group = new PaintedBox([track](QPainter& p, const QRectF& r) { rounded(p, r, 14, track); });
    group->setObjectName(QStringLiteral("posTabs"));
    auto* row = pos_ui::posRow(group, QMargins(4, 4, 4, 4), 4);
    for (const HeaderChip& c : chips) {
        const QColor fill = c.selected ? t.surface : QColor(Qt::transparent);
        const DsShadows sh = c.selected ? t.cardShadow : DsShadows{};
        auto* face = new PaintedBox([fill, sh](QPainter& p, const QRectF& r) {
            // The shadow goes first so that the chip's fill covers the part of it lying under the
            // face.
            if (!sh.isEmpty()) theme::paintShadows(p, r, 10, sh);
            if (fill.alpha()) rounded(p, r, 10, fill);
        });
        face->setFixedHeight(32);
        auto* fr = pos_ui::posRow(face, QMargins(12, 0, 12, 0), 6);
        if (c.icon) fr->addWidget(new PosIcon(*c.icon, 16, t.accentStrong), 0, Qt::AlignVCenter);
        auto* label = new PosLabel(c.label, posText(c.selected ? t.accentStrong : t.muted, 14, {.weight = 700}));
        // Holds the label at its full width, so a crowded header cannot squeeze the chip's text.
        label->setMinimumWidth(label->sizeHint().width());
        fr->addWidget(label, 0, Qt::AlignVCenter);
        auto* tap = new PosTap(face, c.tap, 0.94);
        tap->setObjectName(c.name);
        tap->setProperty("selected", c.selected);
        row->addWidget(tap);
    }
    return group;
}

} // namespace

// Lays out the title, then the mode's chips or the branch chip, then the way back from payment.
// The stretch after them pushes the scanner, theme, shift and seller chips to the right. It is
// made anew on each redraw, so no widget here has to be updated in place.
QWidget* PosShell::header() {
    const AppTokens& t = tk();
    auto* bar = new PaintedBox([this](QPainter& p, const QRectF& r) {
        p.fillRect(QRectF(r.left(), r.bottom() - 0.5, r.width(), 1), tk(this).line);
    });
    bar->setObjectName(QStringLiteral("posHeader"));
    bar->setFixedHeight(64);
    const bool compact = compact_;
    auto* row = pos_ui::posRow(bar, compact ? QMargins(16, 0, 12, 0) : QMargins(20, 0, 16, 0), compact ? 8 : 12);
    auto* title = new PosLabel(state_->title(), DsType::title(t.text, 22));
    title->setObjectName(QStringLiteral("posTitle"));
    // The title is never the one to give way.
    title->setMinimumWidth(title->sizeHint().width());
    title->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(title, 0, Qt::AlignVCenter);
    QPointer<PosShellState> st(state_);
    QPointer<PosShell> self(this);

    // The mode chips and the branch chip share one place and cannot meet, because
    // showsBranchChip() is false in any mode.
    if (state_->mode() == QStringLiteral("intake")) {
        row->addWidget(tabGroup({
            {QStringLiteral("posChip-sale"), tx("Sotuv", "Продажа"), nullptr, false, [st] { if (st) st->clearMode(); }},
            {QStringLiteral("posChip-intake"), tx("Tovar kirimi", "Приход"), &icons::box, true, {}},
            {QStringLiteral("posChip-history"), tx("Tarix", "История"), nullptr, false,
             [st] { if (st) st->go(PosTab::receipts); }},
        }), 0, Qt::AlignVCenter);
    } else if (state_->mode() == QStringLiteral("return")) {
        row->addWidget(tabGroup({
            {QStringLiteral("posChip-scan"), tx("Skanerlash", "Сканирование"), &icons::scanFrame, true, {}},
            {QStringLiteral("posChip-returned"), tx("Qaytarilgan", "Возвращённые"), nullptr, false,
             [st] { if (st) st->clearMode(); }},
        }), 0, Qt::AlignVCenter);
    } else if (state_->showsBranchChip()) {
        auto* chip = pill(t.accentSoft);
        auto* cr = pos_ui::posRow(chip, QMargins(12, 0, 6, 0), 8);
        cr->addWidget(new PosIcon(icons::shop, 18, t.accentStrong), 0, Qt::AlignVCenter);
        auto* name = new PosLabel(tx("Filial", "Филиал") + QStringLiteral(": ") + state_->branchName(),
                                  posText(t.accentStrong, 14, {.weight = 700}));
        name->setObjectName(QStringLiteral("posBranchName"));
        cr->addWidget(name, 1, Qt::AlignVCenter);
        const QColor surface = t.surface;
        auto* change = new PaintedBox([surface](QPainter& p, const QRectF& r) { rounded(p, r, 10, surface); });
        change->setFixedHeight(28);
        pos_ui::posRow(change, QMargins(10, 0, 10, 0))->addWidget(
            new PosLabel(tx("Almashtirish", "Сменить"), posText(t.accentStrong, 13, {.weight = 700})));
        cr->addWidget(change, 0, Qt::AlignVCenter);
        // On a narrow desk the chip itself is the way to change.
        change->setVisible(!compact);
        auto* tap = new PosTap(chip, [self, st] {
            // The branches are read at the tap, not when the chip was built, so the dialog starts
            // from the list held at that moment.
            if (!self || !st || !st->branches()) return;
            async::detach(pos_branch::showPosBranch(self, *st->branches()), QStringLiteral("pos: branch dialog"));
        }, 0.94);
        tap->setObjectName(QStringLiteral("posBranchChip"));
        tap->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        row->addWidget(tap, 0, Qt::AlignVCenter);
    }

    if (state_->paying()) {
        auto* face = pill(t.surface2);
        auto* fr = pos_ui::posRow(face, QMargins(10, 0, 14, 0), 6);
        fr->addWidget(new PosIcon(kChevron, 18, t.text), 0, Qt::AlignVCenter);
        fr->addWidget(new PosLabel(tx("Savatga qaytish", "Назад к корзине"), posText(t.text, 14, {.weight = 700})), 0,
                      Qt::AlignVCenter);
        auto* back = new PosTap(face, [st] { if (st) st->setPaying(false); }, 0.94);
        back->setObjectName(QStringLiteral("posBackToCart"));
        row->addWidget(back, 0, Qt::AlignVCenter);
    }

    row->addStretch(1);

    auto* ready = pill(t.okSoft);
    ready->setObjectName(QStringLiteral("posScannerReady"));
    auto* rr = pos_ui::posRow(ready, QMargins(12, 0, 14, 0), 8);
    rr->addWidget(new PosLiveDot(10), 0, Qt::AlignVCenter);
    rr->addWidget(new PosIcon(icons::scanFrame, 18, t.okStrong), 0, Qt::AlignVCenter);
    // On a narrow desk the dot and the icon say it; the text is the tooltip.
    if (compact) ready->setToolTip(tx("Skaner tayyor", "Сканер готов"));
    else
        rr->addWidget(new PosLabel(tx("Skaner tayyor", "Сканер готов"), posText(t.okStrong, 14, {.weight = 700})), 0,
                      Qt::AlignVCenter);
    row->addWidget(ready, 0, Qt::AlignVCenter);

    // The look follows the token set in force; the tap asks the appearance.
    const bool dark = t.dark;
    const QColor surface2 = t.surface2;
    auto* toggleFace = new PaintedBox([surface2](QPainter& p, const QRectF& r) {
        p.setPen(Qt::NoPen);
        p.setBrush(surface2);
        p.drawEllipse(r);
    });
    toggleFace->setFixedSize(40, 40);
    pos_ui::posRow(toggleFace)->addWidget(new PosIcon(dark ? kSun : kMoon, 20, dark ? QColor::fromRgba(0xFFFFC53D) : t.text), 0,
                                 Qt::AlignCenter);
    auto* toggle = new PosTap(toggleFace, [] {
        // An explicit mode, so that a "system" setting stops following the platform.
        Appearance::instance().setMode(Appearance::instance().isDark() ? QStringLiteral("light") : QStringLiteral("dark"));
    }, 0.94);
    toggle->setObjectName(QStringLiteral("posThemeToggle"));
    toggle->setToolTip(dark ? tx("Kunduzgi rejim", "Светлая тема") : tx("Tungi rejim", "Тёмная тема"));
    toggle->setProperty("dark", dark);
    row->addWidget(toggle, 0, Qt::AlignVCenter);

    const std::optional<Shift>& shift = state_->controller()->shift();
    const bool open = shift && shift->isOpen();
    const QColor shiftInk = shift ? t.text : t.warnStrong;
    auto* shiftFace = pill(t.surface2);
    auto* sr = pos_ui::posRow(shiftFace, QMargins(12, 0, 14, 0), 8);
    sr->addWidget(new PosIcon(icons::clock, 18, shiftInk), 0, Qt::AlignVCenter);
    const QString shiftText = open ? tx("Smena ochiq", "Смена открыта") + QStringLiteral(" · ") + format::fmtTime(shift->openedAt())
                                   : tx("Smena yopiq", "Смена закрыта");
    auto* shiftLabel = new PosLabel(shiftText, posText(shiftInk, 14, {.weight = 700}));
    shiftLabel->setObjectName(QStringLiteral("posShiftText"));
    shiftLabel->setMinimumWidth(shiftLabel->sizeHint().width());
    sr->addWidget(shiftLabel, 0, Qt::AlignVCenter);
    auto* shiftChip = new PosTap(shiftFace, [st] { if (st) st->go(PosTab::shift); }, 0.94);
    shiftChip->setObjectName(QStringLiteral("posShiftChip"));
    shiftChip->setProperty("ink", shiftInk);
    row->addWidget(shiftChip, 0, Qt::AlignVCenter);

    const QString seller = PosShellState::seller();
    auto* sellerFace = pill(t.surface2, 20);
    sellerFace->setFixedHeight(44);
    auto* slr = pos_ui::posRow(sellerFace, QMargins(14, 0, 5, 0), 8);
    const QString sellerPrefix = tx("Sotuvchi", "Продавец") + QStringLiteral(": ");
    // Only the first word fits the chip: a name of two words shows just the first. The tooltip and
    // the avatar still get the whole name.
    const QString firstWord = seller.section(QLatin1Char(' '), 0, 0);
    auto* sellerLabel = new PosLabel(compact ? firstWord : sellerPrefix + firstWord, posText(t.text, 14, {.weight = 700}));
    sellerLabel->setObjectName(QStringLiteral("posSellerText"));
    sellerLabel->setMinimumWidth(sellerLabel->sizeHint().width());
    slr->addWidget(sellerLabel, 0, Qt::AlignVCenter);
    // A narrow desk with the mode chips leaves room for the avatar alone.
    if (compact && state_->mode()) {
        // With the label hidden, the margins become even around the avatar: 5 + 34 + 5 makes 44,
        // the same as the chip's height.
        sellerLabel->hide();
        slr->setContentsMargins(5, 0, 5, 0);
    }
    slr->addWidget(new PosAvatar(seller, 34, 14), 0, Qt::AlignVCenter);
    // Does the same as the rail's lock button, so changing the seller begins at the lock.
    auto* sellerChip = new PosTap(sellerFace, [st] { if (st) st->setLocked(true); }, 0.94);
    sellerChip->setToolTip(sellerPrefix + seller);
    sellerChip->setObjectName(QStringLiteral("posSellerChip"));
    row->addWidget(sellerChip, 0, Qt::AlignVCenter);
    return bar;
}

// Returns the widget for the current screen, building it only if no earlier one is kept. A kept
// screen holds the arguments of its first build, which is why its callbacks carry weak pointers to
// the state and the shell and nothing of the frame around it.
QWidget* PosShell::screenArea() {
    using S = PosShellState::Screen;
    QPointer<PosShellState> st(state_);
    QPointer<PosShell> self(this);
    PosController* c = state_->controller();
    auto scan = [self] { if (self) self->scanCamera(); };
    switch (state_->screen()) {
    case S::done:
        // Reading the result is sound here because screen() answers done only while one is set.
        if (!done_) done_ = new PosDone(*state_->result(), PosShellState::seller(), [st] { if (st) st->clearResult(); });
        return done_;
    // Built anew on every redraw, unlike its neighbours, as it is given nothing but two callbacks.
    case S::intakeEmpty: return new PosIntakeEmpty(scan, [st] { if (st) st->setNewProduct(); });
    case S::intake: {
        auto done = [st] { if (st) st->clearIntake(); };
        // The form is kept but must be given its data again: it is usually built with the bare
        // barcode, and the product arrives with a later redraw.
        if (!intake_) intake_ = new PosIntake(c, state_->intakeProduct(), state_->intakeBarcode(), done);
        else intake_->configure(state_->intakeProduct(), state_->intakeBarcode(), done);
        return intake_;
    }
    case S::ret:
        // Kept across the desk's redraws: a look-up or a save on its way and the counts outlast them.
        if (!return_) return_ = new PosReturn(state_->returnCode(), scan);
        return return_;
    case S::pay:
        // Both callbacks leave payment: finishSale() puts up the done screen, and openIntake()
        // clears the payment flag before showing the intake.
        if (!pay_)
            pay_ = new PosPay(c, [st](PosSaleResult r) { if (st) st->finishSale(std::move(r)); },
                              [st](const QString& code) { if (st) st->openIntake(code); });
        return pay_;
    case S::shift:
        if (!shift_) shift_ = new PosShift(c, PosShellState::seller());
        return shift_;
    case S::search:
        // The desk redraws on every change of its controller; the search keeps its query, results and pick.
        if (!search_) search_ = new PosSearch(c, [st] { if (st) st->go(PosTab::kassa); });
        return search_;
    case S::receipts:
        if (!receipts_) receipts_ = new PosReceipts(scan, [st] { if (st) st->openReturn(); });
        return receipts_;
    case S::kassa:
        // Kept like the search: the grid keeps its place and the tiles their motion on every change.
        if (!kassa_) kassa_ = new PosKassa(c, [st] { if (st) st->setPaying(true); }, scan);
        return kassa_;
    }
    // rebuild() uses the result without a null test, so even a value outside the enum has to yield
    // a widget.
    return new QWidget;
}

void PosShell::exitPos() {
    QPointer<PosShell> self(this);
    // The lambda captures nothing and takes the pointer as a parameter. Parameters are copied into
    // the coroutine's frame, while captures would live in the lambda object, which is gone once
    // exitPos() returns and the dialog is still open.
    auto ask = [](QPointer<PosShell> self) -> QCoro::Task<void> {
        sheets::ConfirmOpts o;
        o.message = tx("Ilova oddiy ko'rinishda ochiladi. Qayta yoqish: Profil → Sozlamalar → POS rejimi.",
                       "Приложение откроется в обычном виде. Включить снова: Профиль → Настройки → Режим POS.");
        o.okText = tx("Chiqish", "Выйти");
        QCoro::Task<bool> asked = sheets::confirmDialog(self, tx("POS rejimidan chiqilsinmi?", "Выйти из режима POS?"), o);
        const bool yes = co_await std::move(asked);
        // Only a yes changes anything, and all it does here is write the preference.
        if (yes) PosPrefs::set(false);
    };
    async::detach(ask(self), QStringLiteral("pos: exit"));
}

void PosShell::scanCamera() {
    QPointer<PosShell> self(this);
    auto scan = [](QPointer<PosShell> self) -> QCoro::Task<void> {
        QCoro::Task<std::optional<QString>> scanned = scanner::scanBarcode(self, i18n::t(QStringLiteral("scanner")));
        const std::optional<QString> code = co_await std::move(scanned);
        // A scan given up returns no code, or an empty one, and is dropped. The shell is tested
        // too, as it may have closed while the camera was open.
        if (self && code && !code->isEmpty()) self->deliverCode(*code);
    };
    async::detach(scan(self), QStringLiteral("pos: camera scan"));
}

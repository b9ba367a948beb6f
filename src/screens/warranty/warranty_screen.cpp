/*
 * Shows the warranty standing of a device found by its IMEI, as one scrolling column in a narrow
 * window and as a search card over a result pane and a list of recent checks from a width of 1000.
 * Typing, scans and taps go into WarrantyState, and its signals come back: typed refreshes the
 * buttons, textReplaced rewrites the field, changed rebuilds the result. Crossing that width
 * replaces the whole frame, while the single input field is carried from the old frame to the new
 * one. buildFrame creates the slots and buttons first, and rebuild then fills the slots from the
 * state, so the pointers into a frame hold only until the next buildFrame.
 */
#include "screens/warranty/warranty_screen.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/format.h"
#include "core/i18n.h"
#include "shell/nav.h"
#include "ui/anim/decor.h"
#include "ui/anim/glow.h"
#include "ui/anim/kf.h"
#include "ui/anim/kf_decor.h"
#include "ui/anim/motions.h"
#include "ui/ds_controls.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/frames.h"
#include "ui/inputs/fields.h"
#include "ui/plain_label.h"
#include "ui/scanner/scan_listener.h"
#include "ui/theme.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using namespace std::chrono_literals;
using namespace warranty_rules;

namespace {

QString wt(const char* key) { return i18n::t(QString::fromLatin1(key)); }
// Takes both languages inline for texts that have no translation key. The literals are read as
// UTF-8 because of the Cyrillic, where wt() gets by with Latin-1 for its plain ASCII keys.
QString wtx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

// Fills in the name and the period alone; the caller sets the one track it animates, and the other
// tracks keep their defaults.
KfSpec spec(const char* name, std::chrono::milliseconds period) {
    KfSpec k;
    k.name = QString::fromLatin1(name);
    k.period = period;
    return k;
}
// Track points pair a fraction of the period with a value. Here the tile rests for 84% of 5000 ms,
// that is 4200 ms, and shakes in the last 800 ms. The spec is built on first use and kept for the
// life of the program, so the returned reference stays valid; the specs below work the same way.
const KfSpec& axShake() {
    static const KfSpec s = [] {
        KfSpec k = spec("axShake", 5000ms);
        k.tx = anim::Track{{0, 0}, {0.84, 0}, {0.87, -3}, {0.90, 3}, {0.93, -2}, {0.96, 1}, {1, 0}};
        return k;
    }();
    return s;
}
// Starts and ends at -6, so one sweep runs into the next without a jump.
const KfSpec& kfLaser() {
    static const KfSpec s = [] {
        KfSpec k = spec("kfLaser", 1800ms);
        k.ty = anim::Track{{0, -6}, {0.5, 6}, {1, -6}};
        return k;
    }();
    return s;
}
// Goes out by 30 in the first 1300 ms and back in the next 1300 ms, a slower and longer sweep than
// the phone's.
const KfSpec& pcLaser() {
    static const KfSpec s = [] {
        KfSpec k = spec("pcLaser", 2600ms);
        k.ty = anim::Track{{0, 0}, {0.5, 30}, {1, 0}};
        return k;
    }();
    return s;
}
// Rests at full size until 3500 ms, swells to 1.08 at 3800 ms, dips to 0.98 at 4200 ms and is back
// at 1 when the period ends.
const KfSpec& pcPop() {
    static const KfSpec s = [] {
        KfSpec k = spec("pcPop", 5000ms);
        k.scale = anim::Track{{0, 1}, {0.7, 1}, {0.76, 1.08}, {0.84, 0.98}, {1, 1}};
        return k;
    }();
    return s;
}
// Stays fully drawn for the first 60%, is wiped between 60% and 64%, then draws itself again over
// the remaining 36%. It begins and ends complete, so the mark is whole for most of the loop.
const KfSpec& axDraw() {
    static const KfSpec s = [] {
        KfSpec k = spec("axDraw", 5000ms);
        k.draw = anim::Track{{0, 1}, {0.6, 1}, {0.64, 0}, {1, 1}};
        return k;
    }();
    return s;
}

using ds::column;
using ds::rowOf;
QLabel* label(const QString& text, const DsTextStyle& style, bool wrap = false) { return ds::plainLabel(text, style, wrap); }

// The card comes without a parent, so the caller has to put it into a layout or another card,
// which then owns it.
DsCard* card(const char* name, int padding = theme::space::xl) {
    auto* c = new DsCard;
    c->setObjectName(QString::fromLatin1(name));
    c->setPadding(padding);
    return c;
}

// The size is that of the icon; the tile adds its padding on each side and so comes out larger.
// Background and icon take the soft and the strong colour of one tone, which keeps them matched.
QWidget* iconTile(const QString& icon, int size, const ToneColors& tone, qreal radius = theme::radius::xl) {
    auto* tile = new DsCard;
    tile->setShadow(false);
    tile->setColor(tone.soft);
    tile->setRadius(radius);
    tile->setPadding(theme::space::md);
    auto* i = new DsIcon(icon, size);
    i->setColor(tone.strong);
    tile->setChild(i);
    return tile;
}

// A frame whose laser line sweeps behind its content.
class LaserFrame : public QWidget {
public:
    LaserFrame(const KfSpec& spec, QColor color, double inset, double top) {
        laser_ = new Laser(spec, {.color = color, .thickness = 2, .inset = inset, .top = top}, this);
        // The laser widget is as large as the frame, so it is taken out of mouse handling: a press
        // between the content's widgets goes to the frame and on to the card that holds it.
        laser_->setAttribute(Qt::WA_TransparentForMouseEvents);
        laser_->lower();
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        // The laser is in no layout, since the frame's layout belongs to the content, so its size
        // has to follow the frame by hand.
        laser_->setGeometry(rect());
    }

private:
    Laser* laser_;
};

// A name of up to two lines that claims the height of the lines it shows,
// so a short panel scrolls instead of drawing the lines over the next row.
class TwoLineName : public DsElidedText {
public:
    TwoLineName(const QString& text, const DsTextStyle& style) : DsElidedText(text, style) { setMaxLines(2); }

protected:
    void resizeEvent(QResizeEvent* e) override {
        DsElidedText::resizeEvent(e);
        // The height is asked for the present width, so the further resize that a new minimum
        // brings finds the same value and the adjusting ends there.
        const int h = heightForWidth(width());
        if (h != minimumHeight()) setMinimumHeight(h);
    }
};

QScrollArea* scroller(QWidget* inner, const char* name) {
    QScrollArea* s = verticalScroller(nullptr, inner);
    s->setObjectName(QString::fromLatin1(name));
    return s;
}

} // namespace


// SubPage gets an empty body. The scan listener goes into it around host_, and each frame is later
// added to host_'s layout. Building the frame comes last because it uses the state, the listener
// and the field.
WarrantyScreen::WarrantyScreen(QWidget* parent)
    : SubPage({.title = i18n::t(QStringLiteral("navWarranty")), .body = new QWidget}, parent) {
    setObjectName(QStringLiteral("warrantyScreen"));
    state_ = new WarrantyState(this);
    host_ = new QWidget;
    hostLay_ = column(host_, 0);
    // Callbacks hold the state through a QPointer, so one that fires after the state is deleted
    // finds null and does nothing.
    QPointer<WarrantyState> st(state_);
    listener_ = new HardwareScanListener(
        host_,
        [st](const QString& code) {
            if (st) st->_useCode(code);
        },
        true);
    column(body(), 0)->addWidget(listener_);

    field_ = new QLineEdit(host_);
    field_->setObjectName(QStringLiteral("warrantyImei"));
    field_->setPlaceholderText(wt("warrantyFind"));
    field_->setFrame(false);
    field_->setInputMethodHints(Qt::ImhDigitsOnly);
    field_->setAttribute(Qt::WA_TranslucentBackground);
    field_->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;border:none;padding:0}"));
    // Until buildFrame puts it into a row the field is a loose child of host_ and would show at
    // the corner.
    field_->hide();
    // Typing tells the state, which only refreshes the buttons: the field is
    // never replaced while it handles its own key (the scanner gives held keys
    // back into it at any moment, even while the window hides).
    connect(field_, &QLineEdit::textEdited, state_, [st](const QString& v) {
        if (st) st->setText(v);
    });
    // Enter calls _look whatever the text is, while the button gets its action only after the
    // tests in refreshControls.
    connect(field_, &QLineEdit::returnPressed, state_, [st] {
        if (st) async::detach(st->_look(), QStringLiteral("warranty look"));
    });
    // On the next turn of the loop: keys given back while the window hides or
    // goes arrive here, and nothing may be drawn or made in a window on its way out.
    connect(state_, &WarrantyState::typed, this, [this] { queueRefresh(); });
    // setText does not emit textEdited, so text coming from the state is not reported back to it
    // as typing. The comparison leaves an equal text untouched, and the cursor goes to the end in
    // both cases.
    connect(state_, &WarrantyState::textReplaced, this, [this](const QString& text) {
        if (field_->text() != text) field_->setText(text);
        field_->setCursorPosition(int(text.size()));
    });
    // Runs at once, not queued like typed, so the new result is in place when the signal returns
    // to the state.
    connect(state_, &WarrantyState::changed, this, [this] { rebuild(); });
    // The layout is chosen by the body's width, which need not change together with the screen's,
    // so the body's own resizes are watched.
    body()->installEventFilter(this);
    buildFrame();
}

// The child widgets are deleted by the base class after this body has run, when the members
// declared here are already gone. The links are therefore cut now, while the pointers and
// QPointers still hold.
WarrantyScreen::~WarrantyScreen() {
    // Keys given back while the children go must reach nothing of this screen
    // (only our own links: Qt's, such as the style's, stay).
    QObject::disconnect(field_, nullptr, state_, nullptr);
    state_->disconnect(this);
    // The listener may still deliver a code while it goes, so its callback is replaced by one that
    // does nothing.
    listener_->setOnCode([](const QString&) {});
}

// The body's width decides; the screen's own width stands in while the body has none. A body of
// 980 in a screen of 1200 gives the phone layout, and exactly 1000 gives the desk.
bool WarrantyScreen::wantsDesk() const {
    const int w = body()->width() > 0 ? body()->width() : width();
    return w >= 1000;
}

void WarrantyScreen::showEvent(QShowEvent* e) {
    SubPage::showEvent(e);
    // The field takes the focus on the first show only, so coming back to the screen does not move
    // it. The call waits for the next turn of the loop, when the show is finished, and is dropped
    // if the field was hidden again by then.
    if (!focusedOnce_) {
        focusedOnce_ = true;
        QPointer<QLineEdit> f(field_);
        QTimer::singleShot(0, this, [f] {
            if (f && f->isVisible()) f->setFocus();
        });
    }
}

// Only watches: the event goes on to SubPage in any case. The body already has its new width when
// the resize event arrives, so wantsDesk() answers for the new size.
bool WarrantyScreen::eventFilter(QObject* o, QEvent* e) {
    if (o == body() && e->type() == QEvent::Resize && wantsDesk() != desk_) {
        QPointer<WarrantyScreen> self(this);
        // After the resize is done: the frame is replaced outside the layout pass.
        QTimer::singleShot(0, this, [self] {
            // Asked again because the width may have changed since the call was queued. Going from
            // 1010 to 990 and back within one turn builds nothing, and of several queued calls the
            // first does the work while the rest find desk_ up to date.
            if (self && self->wantsDesk() != self->desk_) self->buildFrame();
        });
    }
    return SubPage::eventFilter(o, e);
}

void WarrantyScreen::resizeEvent(QResizeEvent* e) {
    SubPage::resizeEvent(e);
    // While the screen is hidden the frame is replaced directly, so the first show already has the
    // right layout. A visible screen leaves this to the event filter and its delayed call.
    if (!isVisible() && wantsDesk() != desk_) buildFrame();
}

// Replaces the whole frame, also when the layout kind stays the same. The order matters: forget
// the old pointers, rescue the field, drop the old frame, set desk_, build, then fill.
void WarrantyScreen::buildFrame() {
    // Read before the field is hidden, since hiding takes the focus away.
    const bool hadFocus = field_->hasFocus();
    // The field is lifted out of the old frame first: it outlives every frame.
    clear_ = nullptr;
    check_ = nullptr;
    dim_ = nullptr;
    resultSlot_ = nullptr;
    recentSlot_ = nullptr;
    result_ = nullptr;
    recent_ = nullptr;
    // Without this move the field would be deleted together with the old frame that holds it.
    field_->setParent(host_);
    field_->hide();
    if (frame_) {
        // Hidden at once so that the layout gives it no more room, and deleted only when control
        // is back in the event loop.
        frame_->hide();
        frame_->deleteLater();
    }
    // Set before building because the font size, refreshControls and rebuild all branch on it.
    desk_ = wantsDesk();
    DsType::mono(tk(this).text, desk_ ? 20 : 18, 0.06, 600).applyTo(field_);
    frame_ = desk_ ? buildDesk() : buildPhone();
    hostLay_->addWidget(frame_);
    frame_->show();
    // The field was hidden explicitly above, and a widget hidden that way stays hidden when its
    // new parent is shown.
    field_->show();
    refreshControls();
    rebuild();
    // Gives the focus back to someone who was typing when the window crossed the threshold. The
    // cursor goes to the end of the text, not to its former place.
    if (hadFocus) {
        field_->setFocus();
        field_->setCursorPosition(int(field_->text().size()));
    }
}

// Joins refreshes: five keys handled before the loop turns lead to one call. The call is bound to
// this screen, so Qt drops it if the screen is destroyed first.
void WarrantyScreen::queueRefresh() {
    if (refreshQueued_) return;
    refreshQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the refresh, so a typed signal raised during it can queue another
            // one.
            refreshQueued_ = false;
            refreshControls();
        },
        Qt::QueuedConnection);
}

// Brings the scanner and the buttons in line with the state without replacing any widget, so it
// can run on every keystroke. Between frames the button pointers are null and those parts are
// skipped.
void WarrantyScreen::refreshControls() {
    // The hardware scanner is switched off while the state runs a scan of its own.
    listener_->setScanEnabled(!state_->_scanning);
    if (clear_) clear_->setVisible(!state_->_text.isEmpty());
    if (!check_) return;
    QPointer<WarrantyState> st(state_);
    const DsTap look = [st] {
        if (st) async::detach(st->_look(), QStringLiteral("warranty look"));
    };
    if (desk_) {
        // The desk's button has no action while a check runs; a spinner takes
        // the icon's place and the label stays.
        check_->setOnTap(state_->canLook() ? look : DsTap());
        // The property remembers which icon is up, so wrapper and icon change only when a check
        // starts or ends and typing does not restart the spinner. On a new button the property is
        // unset and reads as false, which matches its search icon.
        if (check_->property("spinning").toBool() != state_->_looking) {
            check_->setProperty("spinning", state_->_looking);
            if (state_->_looking) {
                check_->setIconWrapper([](QWidget* icon) {
                    auto* s = new Spin(icon, 1000ms);
                    s->setObjectName(QStringLiteral("warrantySpinner"));
                    return s;
                });
                check_->setIcon(QStringLiteral("refresh"));
            } else {
                check_->setIconWrapper(nullptr);
                check_->setIcon(QStringLiteral("search"));
            }
        }
        // The effect has a fixed opacity of 0.5, so enabling it dims the button and disabling it
        // gives full strength.
        if (dim_) dim_->setEnabled(!state_->canLook());
    } else {
        // The phone's button keeps its action while a check runs, as only the digits are tested
        // here; the running check is shown through the loading state.
        check_->setOnTap(state_->enoughDigits() ? look : DsTap());
        check_->setLoading(state_->_looking);
    }
}

// Makes new result views from the state in place of the old ones. The recent list exists on the
// desk alone, as buildPhone leaves its slot null.
void WarrantyScreen::rebuild() {
    refreshControls();
    // The old views are hidden and deleted later: a tapped recent entry may be
    // the one asking for this.
    const auto replace = [](QVBoxLayout* slot, QPointer<QWidget>& shown, QWidget* made) {
        if (shown) {
            shown->hide();
            shown->deleteLater();
        }
        shown = made;
        // Inserted at the top, so the view stays above the stretch that ends the desk's result
        // slot.
        if (slot) slot->insertWidget(0, made);
        made->show();
    };
    if (resultSlot_) replace(resultSlot_, result_, desk_ ? deskResult() : phoneResults());
    if (desk_ && recentSlot_) replace(recentSlot_, recent_, recentPanel());
}

// Does nothing when no maker for the sale card has been registered with the shell.
void WarrantyScreen::openSale(int64_t saleId) {
    if (shell_screens::makers().openSale)
        async::detach(shell_screens::makers().openSale(this, saleId, std::nullopt, {}), QStringLiteral("open sale"));
}

// Made anew for each frame; refreshControls decides whether it shows, which is only while there is
// text.
DsIconButton* WarrantyScreen::clearButton() {
    QPointer<WarrantyState> st(state_);
    auto* clear = new DsIconButton(QStringLiteral("close"), [st] {
        if (st) st->_clear();
    });
    clear->setObjectName(QStringLiteral("warrantyClear"));
    clear->setTip(wt("close"));
    return clear;
}

// Builds the phone page with an empty result slot and a check button that has no action yet. Both
// are filled in by the calls that follow in buildFrame.
QWidget* WarrantyScreen::buildPhone() {
    const AppTokens& t = tk(this);
    auto* page = new QWidget;
    auto* col = column(page, theme::space::base, QMargins(theme::space::xl, theme::space::base, theme::space::xl, theme::space::xl));
    QPointer<WarrantyState> st(state_);

    auto* boxCard = card("warrantyImeiBox", theme::space::lg);
    auto* bin = new QWidget;
    auto* bl = column(bin, theme::space::xxs);
    bl->addWidget(label(wt("imeiLabel"), DsType::text(12, {.color = t.muted, .weight = 600})));
    auto* fr = new QWidget;
    auto* frl = rowOf(fr, theme::space::sm);
    // Adding the field to this row moves it under the new frame, and the stretch lets it take the
    // width the buttons leave.
    frl->addWidget(field_, 1);
    clear_ = clearButton();
    frl->addWidget(clear_);
    auto* scan = new DsCard;
    scan->setObjectName(QStringLiteral("warrantyScan"));
    scan->setToolTip(wt("scanner"));
    scan->setColor(t.accent);
    scan->setRadius(theme::radius::xl);
    scan->setPadding(0);
    auto* sframe = new LaserFrame(kfLaser(), Qt::white, 8, 22);
    sframe->setFixedSize(48, 48);
    auto* sicon = new DsIcon(QStringLiteral("qr_code_scanner"), 24);
    sicon->setColor(t.onAccent);
    column(sframe, 0)->addWidget(sicon, 0, Qt::AlignCenter);
    scan->setChild(sframe);
    scan->setOnTap([st] {
        if (st) async::detach(st->_scan(), QStringLiteral("warranty scan"));
    });
    frl->addWidget(scan);
    bl->addWidget(fr);
    boxCard->setChild(bin);
    col->addWidget(boxCard);
    col->addWidget(label(wt("imeiHint"), DsType::text(12, {.color = t.muted}), true));

    check_ = new DsButton(wt("warrantyCheck"));
    check_->setObjectName(QStringLiteral("warrantyCheck"));
    check_->setExpand(true);
    check_->setButtonHeight(56);
    col->addWidget(check_);

    auto* results = new QWidget;
    results->setObjectName(QStringLiteral("warrantyResults"));
    resultSlot_ = column(results, 0);
    col->addWidget(results);
    // Takes up the spare height, so a short page keeps its content at the top.
    col->addStretch(1);
    return scroller(new Constrained(page, 640), "warrantyScroll");
}

// With nothing looked up the result is an empty widget, so the slot stays valid and takes no
// visible room. The two tests are independent: when the state holds both, the not-found card
// stands above the device.
QWidget* WarrantyScreen::phoneResults() {
    auto* w = new QWidget;
    auto* col = column(w, theme::space::base);
    if (state_->_notFound) col->addWidget(notFoundCard());
    if (state_->_shown) {
        col->addWidget(deviceCard(*state_->_shown));
        col->addWidget(warrantyBox(*state_->_shown));
        col->addWidget(soldCard(*state_->_shown));
    }
    return w;
}

// The page itself does not scroll. The search card keeps its height and the row below takes the
// rest, with the results and the recent list each scrolling on their own.
QWidget* WarrantyScreen::buildDesk() {
    const AppTokens& t = tk(this);
    auto* page = new QWidget;
    auto* col = column(page, theme::space::xl, QMargins(theme::space::page, theme::space::base, theme::space::page, theme::space::page));
    QPointer<WarrantyState> st(state_);

    auto* search = card("warrantySearch");
    auto* sin = new QWidget;
    auto* sl = column(sin, theme::space::sm);
    sl->addWidget(label(wt("imeiLabel"), DsType::text(12, {.color = t.muted, .weight = 600})));
    auto* row = new QWidget;
    auto* rl = rowOf(row, theme::space::base);
    auto* fieldBox = new DsCard;
    fieldBox->setShadow(false);
    fieldBox->setColor(t.surface2);
    fieldBox->setBorder(t.line, 1);
    fieldBox->setPadding(0);
    QColor laser = t.accent;
    laser.setAlphaF(0.45);
    auto* fframe = new LaserFrame(pcLaser(), laser, 16, 10);
    // The same height as the two buttons beside it, so the search row lines up.
    fframe->setFixedHeight(56);
    auto* fl = rowOf(fframe, theme::space::sm);
    fl->setContentsMargins(theme::space::lg, 0, theme::space::sm, 0);
    auto* ph = new DsIcon(QStringLiteral("phone_iphone"), 22);
    ph->setColor(t.muted);
    fl->addWidget(ph);
    fl->addWidget(field_, 1);
    clear_ = clearButton();
    fl->addWidget(clear_);
    fieldBox->setChild(fframe);
    rl->addWidget(fieldBox, 1);
    auto* scan = new DsButton(
        wtx("Skaner", "Сканер"),
        [st] {
            if (st) async::detach(st->_scan(), QStringLiteral("warranty scan"));
        },
        DsButtonKind::secondary);
    scan->setObjectName(QStringLiteral("warrantyScan"));
    scan->setIcon(QStringLiteral("qr_code_scanner"));
    scan->setButtonHeight(56);
    rl->addWidget(scan);
    check_ = new DsButton(wt("warrantyCheck"));
    check_->setObjectName(QStringLiteral("warrantyCheck"));
    check_->setIcon(QStringLiteral("search"));
    check_->setButtonHeight(56);
    dim_ = new QGraphicsOpacityEffect(check_);
    dim_->setOpacity(0.5);
    // The button owns the effect from here on, which is why buildFrame clears dim_ together with
    // check_.
    check_->setGraphicsEffect(dim_);
    rl->addWidget(check_);
    sl->addWidget(row);
    sl->addWidget(label(wt("imeiHint"), DsType::text(12, {.color = t.muted}), true));
    search->setChild(sin);
    col->addWidget(search);

    auto* below = new QWidget;
    auto* bl = rowOf(below, theme::space::xl);
    auto* rwrap = new QWidget;
    rwrap->setObjectName(QStringLiteral("warrantyResults"));
    resultSlot_ = column(rwrap, 0);
    // Holds a short result at the top of the pane; rebuild inserts its view above this stretch.
    resultSlot_->addStretch(1);
    bl->addWidget(scroller(rwrap, "warrantyScroll"), 1);
    auto* side = new QWidget;
    // The recent list keeps 360 at any window width, and the result pane takes what is left.
    side->setFixedWidth(360);
    recentSlot_ = column(side, 0);
    bl->addWidget(side);
    col->addWidget(below, 1);
    return page;
}

// A shown device wins over the not-found flag, unlike on the phone, where both can appear. Without
// a device one card serves the idle and the not-found case, with its own icon, tone, text and
// object name for each.
QWidget* WarrantyScreen::deskResult() {
    if (state_->_shown) return hero(*state_->_shown);
    const AppTokens& t = tk(this);
    auto* idle = card(state_->_notFound ? "warrantyNotFound" : "warrantyIdle", theme::space::x4l);
    auto* iin = new QWidget;
    auto* il = column(iin, theme::space::base);
    il->addWidget(iconTile(state_->_notFound ? QStringLiteral("search") : QStringLiteral("shield"), 36,
                           t.tone(state_->_notFound ? QStringLiteral("bad") : QStringLiteral("accent"))),
                  0, Qt::AlignHCenter);
    auto* text = label(state_->_notFound ? wt("warrantyNotFound") : wt("imeiHint"), DsType::text(15, {.color = t.muted}), true);
    text->setAlignment(Qt::AlignCenter);
    il->addWidget(text);
    idle->setChild(iin);
    return idle;
}

QWidget* WarrantyScreen::notFoundCard() {
    const AppTokens& t = tk(this);
    auto* c = card("warrantyNotFound");
    auto* inner = new QWidget;
    auto* r = rowOf(inner, theme::space::base);
    // Only the tile is wrapped in the shake, so the message beside it stays still and readable.
    r->addWidget(new Kf(axShake(), iconTile(QStringLiteral("search"), 24, t.tone(QStringLiteral("bad")))));
    r->addWidget(label(wt("warrantyNotFound"), DsType::text(15, {.weight = 600}), true), 1);
    c->setChild(inner);
    return c;
}

QWidget* WarrantyScreen::deviceCard(const ImeiInfo& info) {
    const AppTokens& t = tk(this);
    auto* c = card("warrantyDevice");
    auto* inner = new QWidget;
    auto* r = rowOf(inner, theme::space::base);
    r->addWidget(iconTile(QStringLiteral("phone_iphone"), 24, t.tone(QStringLiteral("accent"))));
    auto* texts = new QWidget;
    auto* tl = column(texts, 2);
    tl->addWidget(label(info.product().name(), DsType::text(16, {.weight = 700}), true));
    const auto imei = info.product().sN("imei");
    // A product without an IMEI gets an empty label instead of a bare "IMEI" prefix.
    auto* im = label(imei ? QStringLiteral("IMEI ") + *imei : QString(), DsType::text(13, {.color = t.muted}).withTabularFigures());
    im->setObjectName(QStringLiteral("warrantyDeviceImei"));
    tl->addWidget(im);
    r->addWidget(texts, 1);
    c->setChild(inner);
    return c;
}

// The rules' box() settles tone, icon, title and subtitle; this method only turns them into
// widgets. Its tone is also kept as a property on the card.
QWidget* WarrantyScreen::warrantyBox(const ImeiInfo& info) {
    const AppTokens& t = tk(this);
    const Box b = box(info);
    const ToneColors tone = t.tone(b.tone);
    auto* c = new DsCard;
    c->setObjectName(QStringLiteral("warrantyBox"));
    c->setProperty("tone", b.tone);
    c->setColor(tone.soft);
    c->setShadow(false);
    c->setPadding(theme::space::xl);
    auto* inner = new QWidget;
    auto* r = rowOf(inner, theme::space::base);
    QWidget* icon;
    // Only "check" gets the self-drawing mark; any other icon name falls to the warning sign.
    if (b.icon == QLatin1String("check")) {
        icon = DrawLoop::check(tone.strong, 22, 2.4, axDraw(), 5600ms);
        icon->setFixedSize(22, 22);
    } else {
        auto* i = new DsIcon(QStringLiteral("warning"), 22);
        i->setColor(tone.strong);
        icon = i;
    }
    auto* disc = new DsCard;
    disc->setShadow(false);
    disc->setColor(t.surface);
    disc->setRadius(22);
    disc->setPadding(theme::space::md);
    disc->setChild(icon);
    // Aligned to the top so that a taller text column does not stretch the round disc.
    r->addWidget(new GlowPulse(Glows::axPing(tone.strong, 0.45), disc, GlowPulse::Opts{.period = 2800ms}), 0, Qt::AlignTop);
    auto* texts = new QWidget;
    auto* tl = column(texts, 2);
    // A neutral box takes the ordinary text colour for its title; the other tones colour it with
    // their strong shade.
    auto* title = label(b.title, DsType::text(16, {.color = b.tone == QLatin1String("neutral") ? t.text : tone.strong, .weight = 700}));
    title->setObjectName(QStringLiteral("warrantyBoxTitle"));
    tl->addWidget(title);
    if (!b.subtitle.isEmpty()) {
        auto* sub = label(b.subtitle, DsType::text(13, {.color = tone.strong}), true);
        sub->setObjectName(QStringLiteral("warrantyBoxSubtitle"));
        tl->addWidget(sub);
    }
    r->addWidget(texts, 1);
    c->setChild(inner);
    return c;
}

// An unsold device gives a single row. A sold one gives the sale, then the customer if a name is
// recorded, then the return if there was one.
QWidget* WarrantyScreen::soldCard(const ImeiInfo& info) {
    auto* c = card("warrantySold", theme::space::xs);
    auto* inner = new QWidget;
    auto* col = column(inner, 0);
    const auto sold = info.sold();
    if (!sold) {
        auto* row = new DsListRow({.title = wt("warrantyNotSold"), .glyph = QStringLiteral("boxes")});
        row->setObjectName(QStringLiteral("warrantyNotSoldRow"));
        col->addWidget(row);
    } else {
        DsListRow::Params p;
        p.title = wt("warrantySoldAt");
        p.subtitle = format::fmtWhen(sold->s("sold_at"));
        p.icon = QStringLiteral("receipt_long");
        p.trailingText = i18n::fmt(sold->n("total"));
        // Without a sale id the row still shows date and total but cannot be tapped.
        if (const auto id = sold->iN("sale_id")) {
            QPointer<WarrantyScreen> self(this);
            // The id is copied into the callback because info belongs to the state and may be
            // replaced before the tap.
            const int64_t saleId = *id;
            p.onTap = [self, saleId] {
                if (self) self->openSale(saleId);
            };
        }
        auto* row = new DsListRow(p);
        row->setObjectName(QStringLiteral("warrantySoldRow"));
        col->addWidget(row);
        const QString customer = sold->s("customer_name");
        if (!customer.isEmpty()) {
            const QString phone = sold->s("customer_phone");
            // An empty phone leaves the subtitle out and is never passed to the formatter.
            auto* cr = new DsListRow({.title = customer, .subtitle = phone.isEmpty() ? QString() : format::formatPhone(phone),
                                      .icon = QStringLiteral("person"), .topDivider = true});
            cr->setObjectName(QStringLiteral("warrantyCustomerRow"));
            col->addWidget(cr);
        }
        if (sold->b("returned")) {
            auto* rr = new DsListRow({.title = wt("warrantyReturned"), .glyph = QStringLiteral("arrowDown"),
                                      .tone = QStringLiteral("bad"), .danger = true, .topDivider = true});
            rr->setObjectName(QStringLiteral("warrantyReturnedRow"));
            col->addWidget(rr);
        }
    }
    c->setChild(inner);
    return c;
}

// Puts on one card what the phone spreads over several: ring and name on top, a grid of facts, the
// history, and a button for the sale. The colours of the ring, its figure and the pill come from
// one heroTone(), so they agree.
QWidget* WarrantyScreen::hero(const ImeiInfo& info) {
    const AppTokens& t = tk(this);
    const QString toneName = heroTone(info);
    const ToneColors tone = t.tone(toneName);
    auto* c = card("warrantyHero", theme::space::page);
    c->setProperty("tone", toneName);
    auto* inner = new QWidget;
    auto* col = column(inner, theme::space::xl);

    auto* top = new QWidget;
    auto* tr = rowOf(top, theme::space::page);
    auto* centre = new QWidget;
    auto* cl = column(centre, 0);
    cl->addStretch(1);
    auto* fig = label(centreFigure(info), DsType::big(34, tone.strong));
    fig->setObjectName(QStringLiteral("warrantyRingFigure"));
    fig->setAlignment(Qt::AlignCenter);
    cl->addWidget(new PopIn(fig, {}, pcPop()), 0, Qt::AlignHCenter);
    auto* word = label(centreWord(info), DsType::text(12, {.color = t.muted, .weight = 600}));
    word->setObjectName(QStringLiteral("warrantyRingWord"));
    word->setAlignment(Qt::AlignCenter);
    cl->addWidget(word, 0, Qt::AlignHCenter);
    cl->addStretch(1);
    // The figure and the word are built first and handed to the ring as its centre. The fraction
    // is also kept as a property, next to the drawn arc.
    auto* ring = new RingDraw(ringFraction(info), 136, motions::pcRing(), {.stroke = 12, .arc = tone.fg, .track = t.surface2}, centre);
    ring->setObjectName(QStringLiteral("warrantyRing"));
    ring->setProperty("fraction", ringFraction(info));
    ring->setFixedSize(136, 136);
    tr->addWidget(ring, 0, Qt::AlignTop);

    auto* side = new QWidget;
    auto* sl = column(side, theme::space::sm);
    const auto w = info.warranty();
    // Three cases: no warranty recorded, one still active, one that has run out. The icon below
    // knows only two, so a missing warranty and an expired one share the warning sign.
    const QString pillText = !w ? wt("warrantyNone") : w->b("active") ? wt("warrantyActive") : wt("warrantyExpired");
    auto* pill = new DsCard;
    pill->setObjectName(QStringLiteral("warrantyPill"));
    pill->setShadow(false);
    pill->setColor(tone.soft);
    pill->setRadius(16);
    pill->setPadding(QMargins(theme::space::base, theme::space::xxs, theme::space::base, theme::space::xxs));
    auto* pin = new QWidget;
    auto* pl = rowOf(pin, theme::space::xs);
    auto* picon = new DsIcon(w && w->b("active") ? QStringLiteral("verified_user") : QStringLiteral("warning"), 18);
    picon->setColor(tone.strong);
    pl->addWidget(new Pop(picon, 5000ms));
    pl->addWidget(label(pillText, DsType::text(13, {.color = tone.strong, .weight = 700})));
    pill->setChild(pin);
    sl->addWidget(pill, 0, Qt::AlignLeft);
    auto* name = label(info.product().name(), DsType::text(22, {.weight = 700}), true);
    name->setObjectName(QStringLiteral("warrantyHeroName"));
    sl->addWidget(name);
    const auto imei = info.product().sN("imei");
    sl->addWidget(label(QStringLiteral("IMEI ") + imei.value_or(QString()), DsType::mono(t.muted, 14, 0.06, 600)));
    sl->addStretch(1);
    tr->addWidget(side, 1);
    col->addWidget(top);

    // Six cells, three to a row.
    auto* grid = new QWidget;
    auto* gl = column(grid, theme::space::md);
    const QList<Cell> cs = cells(info);
    for (int rowNo = 0; rowNo < 2; ++rowNo) {
        auto* row = new QWidget;
        auto* rl = rowOf(row, theme::space::md);
        // The second row covers the indexes 3, 4 and 5. The list is read without a bounds check,
        // so cells() has to return at least six entries.
        for (int i = rowNo * 3; i < rowNo * 3 + 3; ++i) {
            auto* cell = new DsCard;
            cell->setObjectName(QStringLiteral("warrantyCell-%1").arg(i));
            cell->setShadow(false);
            cell->setColor(t.surface2);
            cell->setPadding(theme::space::base);
            auto* cin = new QWidget;
            auto* cil = column(cin, 2);
            cil->addWidget(label(cs[i].label, DsType::text(11, {.color = t.muted, .weight = 600})));
            // A cell has only a third of the row, so a long value is shortened instead of widening
            // the grid.
            auto* v = new DsElidedText(cs[i].value, DsType::text(14, {.weight = 700}));
            v->setObjectName(QStringLiteral("value"));
            cil->addWidget(v);
            cell->setChild(cin);
            rl->addWidget(cell, 1);
        }
        gl->addWidget(row);
    }
    col->addWidget(grid);

    col->addWidget(label(wtx("Tarix", "История"), DsType::text(13, {.color = t.muted, .weight = 700})));
    // The steps are worked out against the time of this build, so a card left open keeps them
    // until the next rebuild.
    const QList<Step> steps = timeline(info, clock_::now());
    for (int i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("warrantyStep-%1").arg(i));
        auto* rl = rowOf(row, theme::space::base);
        auto* dot = new DsCard;
        dot->setShadow(false);
        dot->setRadius(5);
        dot->setColor(t.tone(s.tone).fg);
        dot->setFixedSize(10, 10);
        rl->addWidget(dot, 0, Qt::AlignVCenter);
        auto* title = label(s.title, DsType::text(14, {.weight = 600}));
        title->setObjectName(QStringLiteral("title"));
        rl->addWidget(title, 1);
        rl->addWidget(label(s.date, DsType::mono(t.muted, 13, 0.02, 500)));
        col->addWidget(row);
    }
    if (const auto sold = info.sold())
        if (const auto id = sold->iN("sale_id")) {
            QPointer<WarrantyScreen> self(this);
            // Copied by value, as in soldCard, so the button does not depend on info after this
            // method returns.
            const int64_t saleId = *id;
            auto* open = new DsButton(wtx("Chekni ochish", "Открыть чек"), [self, saleId] {
                if (self) self->openSale(saleId);
            }, DsButtonKind::secondary);
            open->setObjectName(QStringLiteral("warrantyOpenSale"));
            open->setIcon(QStringLiteral("receipt_long"));
            open->setButtonHeight(44);
            col->addWidget(open, 0, Qt::AlignLeft);
        }
    c->setChild(inner);
    return c;
}

// Lists the earlier checks and marks the one now shown. It is built anew on every rebuild, so the
// marking follows the state.
QWidget* WarrantyScreen::recentPanel() {
    const AppTokens& t = tk(this);
    auto* panel = card("warrantyRecent");
    auto* inner = new QWidget;
    auto* col = column(inner, theme::space::sm);
    col->addWidget(label(wtx("Oxirgi tekshiruvlar", "Последние проверки"), DsType::text(16, {.weight = 700})));
    // Read from the class and not from state_, so the list does not belong to this one screen's
    // state.
    const QList<ImeiInfo>& list = WarrantyState::_recent();
    const QString shownKey = state_->_shown ? keyOf(*state_->_shown) : QString();
    // Marking needs an IMEI on the shown device; without one no entry is lit, even where the keys
    // are equal.
    const bool shownHasImei = state_->_shown && state_->_shown->product().sN("imei").has_value();
    QPointer<WarrantyState> st(state_);
    if (list.isEmpty()) {
        // Together with the stretch after the loop this centres the hint in the space above the
        // note.
        col->addStretch(1);
        auto* empty = label(wt("warrantyFind"), DsType::text(14, {.color = t.muted}), true);
        empty->setAlignment(Qt::AlignCenter);
        empty->setObjectName(QStringLiteral("warrantyRecentEmpty"));
        col->addWidget(empty);
    }
    for (int i = 0; i < list.size(); ++i) {
        const ImeiInfo& info = list[i];
        // The pair holds the tone's name first and the badge's text second; the tone colours both
        // the tile and the badge.
        const auto status = WarrantyState::_statusOf(info);
        const ToneColors tone = t.tone(status.first);
        const bool on = shownHasImei && keyOf(info) == shownKey;
        auto* entry = new DsCard;
        entry->setObjectName(QStringLiteral("warrantyRecent-%1").arg(i));
        entry->setProperty("highlighted", on);
        entry->setShadow(false);
        entry->setColor(on ? t.accentSoft : t.surface2);
        if (on) entry->setBorder(t.accent, 2);
        entry->setPadding(theme::space::md);
        auto* ein = new QWidget;
        auto* el = rowOf(ein, theme::space::md);
        el->addWidget(iconTile(QStringLiteral("phone_iphone"), 20, tone, theme::radius::lg), 0, Qt::AlignTop);
        auto* texts = new QWidget;
        auto* tl = column(texts, 1);
        auto* name = new TwoLineName(info.product().name(), DsType::text(14, {.weight = 700}));
        tl->addWidget(name);
        tl->addWidget(new DsElidedText(keyOf(info), DsType::mono(t.muted, 12, 0.04, 500)));
        el->addWidget(texts, 1);
        el->addWidget(new DsBadge(status.second, status.first), 0, Qt::AlignVCenter);
        entry->setChild(ein);
        // Passes the position, not the device, so it has to match the list as it was when this
        // panel was built. Each changed signal builds a new panel with fresh positions.
        entry->setOnTap([st, i] {
            if (st) st->tapRecent(i);
        });
        col->addWidget(entry);
    }
    // Pushes the note to the bottom of the panel when the entries leave room.
    col->addStretch(1);
    auto* note = new QWidget;
    auto* nl = rowOf(note, theme::space::sm);
    auto* info = new DsIcon(QStringLiteral("info"), 18);
    info->setColor(t.muted);
    nl->addWidget(info, 0, Qt::AlignTop);
    nl->addWidget(label(wtx("IMEI tovar kirimida yoziladi — kafolat va qaytarishda shu bo‘yicha topiladi.",
                            "IMEI записывается при приходе — по нему находят гарантию и возврат."),
                        DsType::text(12, {.color = t.muted}), true),
                  1);
    col->addWidget(note);
    panel->setChild(inner);
    return scroller(panel, "warrantyRecentScroll");
}


/*
 * Builds the returns screen out of ReturnsState, as one column on a phone or as a work area beside
 * a fixed panel on a desk. Taps, typed text and scanned codes go into the state; its changed
 * signal leads to rebuild(), which drops the whole content and makes a new one from the state's
 * fields. Widgets therefore keep nothing of their own between changes: what must survive is in the
 * state, or is carried over by rebuild() (focus and caret) and lastDeskSum_ (the sum last shown).
 * The form builders dereference the product and the picked line unchecked, so buildPhone(),
 * buildDesk() and deskPanel() test for both before calling them.
 */
#include "screens/returns/returns_screen.h"

#include "core/async.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/payments.h"
#include "core/units.h"
#include "shell/nav.h"
#include "ui/anim/decor.h"
#include "ui/anim/glow.h"
#include "ui/anim/kf.h"
#include "ui/anim/kf_decor.h"
#include "ui/common_views.h"
#include "ui/ds_controls.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/flow_layout.h"
#include "ui/frames.h"
#include "ui/glyph.h"
#include "ui/inputs/fields.h"
#include "ui/plain_label.h"
#include "ui/returns_list.h"
#include "ui/scanner/scan_listener.h"
#include "ui/theme.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <map>
#include <string>

using namespace std::chrono_literals;

namespace {

// The key is read as Latin-1, which is enough for plain ASCII keys; texts with other letters go
// through rtx().
QString rt(const char* key) { return i18n::t(QString::fromLatin1(key)); }
// For texts written in place instead of looked up by key. They hold Cyrillic and curly
// apostrophes, so they must be read as UTF-8; Latin-1 would garble them.
QString rtx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

// A vertical there-and-back movement: offset 0 at the start, `down` at half the period, 0 again at
// the end, so one round joins the next without a jump. A negative `down` moves up first. With 3200
// ms and 52 the far point comes at 1600 ms.
KfSpec ySpec(const char* name, std::chrono::milliseconds period, double down) {
    KfSpec k;
    k.name = QString::fromLatin1(name);
    k.period = period;
    k.ty = anim::Track{{0, 0}, {0.5, down}, {1, 0}};
    return k;
}
// Each of these specs is built on its first call and then lives as long as the program, so the
// returned reference stays good for widgets that are rebuilt again and again.
const KfSpec& bsScan() { static const KfSpec s = ySpec("bsScan", 3200ms, 52); return s; }
const KfSpec& pcLaser() { static const KfSpec s = ySpec("pcLaser", 2600ms, 30); return s; }
const KfSpec& a2Float() { static const KfSpec s = ySpec("a2Float", 4500ms, -4); return s; }
const KfSpec& floatIcon() { static const KfSpec s = ySpec("returnsFloat", 4000ms, -2); return s; }
// Made once for each name and kept. The name alone is the key: `peak` counts on the first call
// only, so one name must go with one peak (a2Pop with 1.06, pcPop with 1.08). References into a
// std::map stay valid when more entries are added, so handing them out is fine.
const KfSpec& pulse(const char* name, double peak) {
    static std::map<std::string, KfSpec> made;
    auto it = made.find(name);
    if (it != made.end()) return it->second;
    KfSpec k;
    k.name = QString::fromLatin1(name);
    k.period = 5000ms;
    // Still for the first 70% of the period, then a short beat. Over 5000 ms that means rest until
    // 3500 ms, the peak at 3800 ms, a slight dip to 0.98 at 4200 ms and normal size again at 5000
    // ms.
    k.scale = anim::Track{{0, 1}, {0.7, 1}, {0.76, peak}, {0.84, 0.98}, {1, 1}};
    return made.emplace(name, k).first->second;
}

using ds::column;
using ds::rowOf;

// The name becomes the object name, by which the card can be found; padding is the roomy default
// unless the caller asks for less.
DsCard* card(const char* name, int padding = theme::space::xl) {
    auto* c = new DsCard;
    c->setObjectName(QString::fromLatin1(name));
    c->setPadding(padding);
    return c;
}

QLabel* label(const QString& text, const DsTextStyle& style, bool wrap = false) { return ds::plainLabel(text, style, wrap); }

QWidget* spinner(int size = 20) {
    auto* icon = new DsIcon(QString::fromLatin1(ds::kSpinnerIcon), size);
    icon->setColor(tk().accent);
    auto* s = new Spin(icon, 1000ms);
    s->setObjectName(QStringLiteral("returnsSpinner"));
    return s;
}

// A frame whose laser line sweeps across it.
class LaserFrame : public QWidget {
public:
    // The laser is a plain child and is never put in a layout, so a caller may give the frame its
    // own layout for the icon and texts; resizeEvent() keeps the laser over the whole frame.
    LaserFrame(const KfSpec& spec, QColor color, double inset, double top) {
        laser_ = new Laser(spec, {.color = color, .thickness = 2, .inset = inset, .top = top}, this);
        // The laser covers the whole frame, so without this it would take the clicks meant for the
        // tappable card beneath.
        laser_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void hideLaser() { laser_->hide(); }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        laser_->setGeometry(rect());
        // The contents are added after the laser was made and would be stacked above it; raising
        // it lets the line pass over them.
        laser_->raise();
    }

private:
    Laser* laser_;
};

QScrollArea* scroller(QWidget* inner, const char* name) {
    QScrollArea* s = verticalScroller(nullptr, inner);
    s->setObjectName(QString::fromLatin1(name));
    return s;
}

QString candidateWhen(const ReturnCandidate& c) { return format::fmtWhen(c.s("created_at")); }

// Candidates are handed about as copies, so they are matched by ids and not by address. The sale
// id alone would not do: one sale can hold several lines, which differ in sale_item_id.
bool sameLine(const ReturnCandidate& a, const ReturnCandidate& b) {
    return a.saleId() == b.saleId() && a.i("sale_item_id") == b.i("sale_item_id");
}

} // namespace

using namespace returns_rules;

// The order matters. The state comes first because the listener, the connection and rebuild() use
// it; listener_ and hostLay_ must exist before the first rebuild(), which switches the one and
// fills the other.
ReturnsScreen::ReturnsScreen(bool autoScan, QWidget* parent)
    : SubPage({.title = i18n::t(QStringLiteral("navReturns")), .body = new QWidget}, parent), autoScan_(autoScan) {
    setObjectName(QStringLiteral("returnsScreen"));
    state_ = new ReturnsState(this);
    host_ = new QWidget;
    hostLay_ = column(host_, 0);
    // Handlers here and in the builders hold the state through a QPointer and test it before use,
    // so a late call after the screen has gone does nothing.
    QPointer<ReturnsState> st(state_);
    // The listener wraps host_, which stays for the screen's life, while rebuild() replaces only
    // the content inside host_. The listener therefore never has to be set up again.
    listener_ = new HardwareScanListener(
        host_,
        [st](const QString& code) {
            // A code from the hardware scanner is looked up directly; the on-screen scan buttons
            // go through _scan() instead. The task is detached because this callback cannot wait
            // for it.
            if (st) async::detach(st->_lookup(code), QStringLiteral("returns lookup"));
        },
        true);
    column(body(), 0)->addWidget(listener_);
    // The body can change width without the page's own resizeEvent() telling the final figure, so
    // its resizes are watched as well; see eventFilter().
    body()->installEventFilter(this);
    connect(state_, &ReturnsState::changed, this, [this] { rebuild(); });
    rebuild();
}

// A widget can be shown many times, after being hidden for instance. autoScanDone_ limits the
// automatic scan to the first showing, and it is set before the timer runs so that a second show
// event cannot queue another.
void ReturnsScreen::showEvent(QShowEvent* e) {
    SubPage::showEvent(e);
    if (autoScan_ && !autoScanDone_) {
        autoScanDone_ = true;
        // After the first frame, so the dialog opens over a drawn screen.
        QPointer<ReturnsState> st(state_);
        QTimer::singleShot(0, this, [st] {
            if (st) async::detach(st->_scan(), QStringLiteral("returns auto scan"));
        });
    }
}

// Rebuilds only when the new width changes the choice between phone and desk; other resizes are
// left to the layouts. The event is only observed here and goes on to the base class.
bool ReturnsScreen::eventFilter(QObject* o, QEvent* e) {
    if (o == body() && e->type() == QEvent::Resize && returns_rules::deskLayout(window()->width(), body()->width()) != desk_) {
        // The screen may be destroyed between the resize and the timer, hence the guarded pointer.
        // Several queued calls do no harm, since each rebuild() works out the layout afresh.
        QPointer<ReturnsScreen> self(this);
        // After the resize is done: the content is replaced outside the layout pass.
        QTimer::singleShot(0, this, [self] {
            if (self) self->rebuild();
        });
    }
    return SubPage::eventFilter(o, e);
}

void ReturnsScreen::resizeEvent(QResizeEvent* e) {
    SubPage::resizeEvent(e);
    // Before the first layout pass the body may have no width yet; the page's new width then
    // stands in for it, so that the choice is not made from 0.
    const int bodyWidth = body()->width() > 0 ? body()->width() : e->size().width();
    if (deskLayout(window()->width(), bodyWidth) != desk_) rebuild();
}

// Replaces the content with one made from the current state. It runs on every changed signal and
// whenever the layout choice flips, so anything set on a content widget by hand is lost at the
// next call unless it is carried over here.
void ReturnsScreen::rebuild() {
    // The hardware scanner is switched on or off by the state's own rule on each change, so a
    // state that stops listening must emit changed for it to take effect.
    listener_->setScanEnabled(state_->listening());
    // The field being typed in keeps the focus and the caret across the rebuild.
    QString focusName;
    int caret = -1;
    // Only a field inside the old content counts. Focus in a dialog or elsewhere in the window is
    // not touched, and on the first call content_ is still null.
    if (auto* f = qobject_cast<QLineEdit*>(QApplication::focusWidget()); f && content_ && content_->isAncestorOf(f)) {
        focusName = f->objectName();
        caret = f->cursorPosition();
    }
    const int bodyWidth = body()->width() > 0 ? body()->width() : width();
    // The window's width, not the page's: a desk window keeps the desk layout beside the side menu.
    desk_ = deskLayout(window()->width(), bodyWidth);
    // The old content is hidden at once, so the two are not laid out side by side, but deleted
    // later: this call may come from a handler of one of its own buttons or fields, which must
    // still exist when the handler returns.
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    content_ = desk_ ? buildDesk() : buildPhone();
    hostLay_->addWidget(content_);
    // Shown now, not on the next turn of the loop: the focus below needs a visible field.
    content_->show();
    // The field is found again by its object name, so the names must stay the same from one build
    // to the next. If the new content has no such field, as after a switch to the list, the focus
    // is simply not restored.
    if (!focusName.isEmpty())
        if (auto* f = content_->findChild<QLineEdit*>(focusName)) {
            f->setFocus();
            // The state may have put a shorter text in the field. With the caret at 5 and the text
            // now "12" it lands at 2, the end.
            if (caret >= 0) f->setCursorPosition(std::min(caret, int(f->text().size())));
        }
    built_ = true;
}

// ---- shared parts -----------------------------------------------------------

QWidget* ReturnsScreen::listView(int maxWidth) {
    // Opening a sale belongs to the shell, which registers a maker for it. Where none is
    // registered, a tap on a row does nothing.
    ReturnsList::OpenSale openSale = [](QWidget* context, int64_t saleId) {
        if (shell_screens::makers().openSale)
            async::detach(shell_screens::makers().openSale(context, saleId, std::nullopt, {}), QStringLiteral("open sale"));
    };
    auto* list = new ReturnsList(state_->_monthList, openSale);
    list->setObjectName(QStringLiteral("returnsMonthList"));
    // The phone passes 640 and the desk 1400; the list itself is the same in both.
    return new Constrained(list, maxWidth);
}

// Both layouts use this field under one object name, so typing goes on undisturbed even when a
// resize switches the layout in mid-word.
QWidget* ReturnsScreen::qtyField(bool desk) {
    auto* edit = new QLineEdit(state_->_qtyText);
    edit->setObjectName(QStringLiteral("returnsQty"));
    // Limits the characters only: digits, point and comma in any order, and an empty text too.
    // Turning the text into a number is left to the state, whose _num() the forms read.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[\\d.,]*")), edit));
    edit->setFixedWidth(64);
    edit->setAlignment(desk ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignCenter);
    edit->setFrame(false);
    DsType::text(20, {.weight = 700}).withTabularFigures().applyTo(edit);
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    QPointer<ReturnsState> st(state_);
    // textEdited fires for the user's typing and not for text set by code, so filling the field in
    // a rebuild does not call back into the state.
    connect(edit, &QLineEdit::textEdited, state_, [st](const QString& t) {
        if (st) st->setQtyText(t);
    });
    return edit;
}

// The choices come from the state and are asked for anew at each build, so they can differ from
// one line to another.
QWidget* ReturnsScreen::refundSegments() {
    DsSegTabs::Items items;
    for (const QString& o : state_->refundOptions()) items.append({o, refundLabel(o)});
    QPointer<ReturnsState> st(state_);
    auto* tabs = new DsSegTabs(state_->_refundType, items, [st](const QString& v) {
        if (st) st->setRefund(v);
    });
    tabs->setObjectName(QStringLiteral("returnsRefund"));
    return tabs;
}

// The wording follows the state: too large a quantity replaces the label in both layouts,
// otherwise the desk shows the bare action and the phone adds the sum after a dot.
QWidget* ReturnsScreen::submitButton(bool desk) {
    const bool too = state_->_tooMany();
    const QString text = too ? rt("returnTooMany")
                             : desk ? rt("returnDo") : rt("returnDo") + QStringLiteral(" · ") + i18n::fmt(state_->_sum());
    QPointer<ReturnsState> st(state_);
    // The tap stays empty unless the state allows saving, so the button then has nothing to run.
    DsTap tap;
    if (state_->_canSubmit())
        tap = [st] {
            if (st) async::detach(st->_submit(), QStringLiteral("returns save"));
        };
    auto* b = new DsButton(text, tap, DsButtonKind::danger);
    b->setObjectName(QStringLiteral("returnsSubmit"));
    b->setIcon(desk ? QStringLiteral("arrow_downward") : QStringLiteral("undo"));
    b->setButtonHeight(56);
    b->setExpand(true);
    b->setLoading(state_->_saving);
    // The glow invites a press, so it is left out while a save is running or cannot start. The
    // wrapper takes its radius from the button so that the two outlines match.
    if (desk && state_->_canSubmit() && !state_->_saving)
        return new GlowPulse(Glows::pcPingBad(), b, GlowPulse::Opts{.radius = b->radius()});
    return b;
}

// ---- phone ------------------------------------------------------------------

QWidget* ReturnsScreen::phoneSwitch() {
    QPointer<ReturnsState> st(state_);
    auto* tabs = new DsSegTabs(state_->_view,
                               {{QStringLiteral("scan"), rt("returnScanTab")}, {QStringLiteral("list"), rt("historyReturns")}},
                               [st](const QString& v) {
                                   // Tapping the tab already shown is ignored, so the view is not
                                   // set again for nothing.
                                   if (st && v != st->_view) st->_setView(v);
                               });
    tabs->setObjectName(QStringLiteral("returnsSwitch"));
    return tabs;
}

// The phone's entry to scanning. While the state is busy the laser stops, a spinner takes the
// icon's place and the card loses its tap.
QWidget* ReturnsScreen::scanCard() {
    const AppTokens& t = tk(this);
    auto* c = card("returnsScanCard", theme::space::lg);
    auto* inner = new QWidget;
    auto* r = rowOf(inner, theme::space::lg);
    // The line starts 6 from the top and bsScan moves it by 52, so it turns at 58, still inside
    // the frame's height of 64. Changing one of the three means checking the others.
    auto* frame = new LaserFrame(bsScan(), t.accent, 8, 6);
    frame->setFixedSize(64, 64);
    auto* fl = column(frame, 0);
    auto* icon = new DsIcon(QStringLiteral("qr_code_scanner"), 30);
    icon->setColor(t.accent);
    if (state_->_busy) {
        frame->hideLaser();
        fl->addWidget(spinner(24), 0, Qt::AlignCenter);
    } else {
        fl->addWidget(icon, 0, Qt::AlignCenter);
    }
    r->addWidget(frame);
    auto* texts = new QWidget;
    auto* tl = column(texts, 2);
    tl->addWidget(label(rt("returnScanBtn"), DsType::text(16, {.weight = 700})));
    tl->addWidget(label(rt("returnScanHint"), DsType::text(13, {.color = t.muted}), true));
    r->addWidget(texts, 1);
    c->setChild(inner);
    c->setBorder(t.accentSoft, 2);
    // Without a tap while busy, the card cannot start a second scan on top of the running one.
    if (!state_->_busy) {
        QPointer<ReturnsState> st(state_);
        c->setOnTap([st] {
            if (st) async::detach(st->_scan(), QStringLiteral("returns scan"));
        });
    }
    return c;
}

// Needs _lastDone to be set; buildPhone() calls it only then.
QWidget* ReturnsScreen::doneCard() {
    const AppTokens& t = tk(this);
    const ReturnDone& d = *state_->_lastDone;
    auto* c = card("returnsDoneCard", theme::space::lg);
    c->setColor(t.okSoft);
    auto* inner = new QWidget;
    auto* r = rowOf(inner, theme::space::md);
    auto* icon = new DsIcon(QStringLiteral("check_circle"), 26);
    icon->setColor(t.okStrong);
    r->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QWidget;
    auto* tl = column(texts, 2);
    tl->addWidget(label(rt("returnDone"), DsType::text(15, {.color = t.okStrong, .weight = 700})));
    // Reads as name, quantity with unit, refunded total. All of it comes from the stored
    // ReturnDone, so it does not depend on the product of a later scan.
    QString line = d.name + QStringLiteral(" · ") + units::qtyWithUnit(d.qty, d.unit) + QStringLiteral(" · ") + i18n::fmt(d.total);
    auto* l = label(line, DsType::text(13, {.color = t.okStrong}), true);
    l->setObjectName(QStringLiteral("returnsDoneLine"));
    tl->addWidget(l);
    r->addWidget(texts, 1);
    c->setChild(inner);
    return c;
}

// For a product that was found but has no line picked; callers check that the product exists
// before coming here.
QWidget* ReturnsScreen::nothingLeft() {
    const Product p = *state_->product();
    auto* e = new EmptyState(QStringLiteral("boxes"), p.name() + QStringLiteral(" — ") + rt("returnNothingLeft"),
                             rt("returnNothingLeftSub"));
    e->setObjectName(QStringLiteral("returnsNothingLeft"));
    return e;
}

// Needs a product and a picked line. The quantity part depends on what is left on that line, and
// each edit goes to the state, which has this form built again with new limits and a new sum.
QWidget* ReturnsScreen::phoneForm() {
    const AppTokens& t = tk(this);
    const Product p = *state_->product();
    const ReturnCandidate& line = *state_->_picked;
    const QString unit = p.s("unit", QStringLiteral("dona"));
    const double q = state_->_num();
    const double left = line.leftQty();
    QPointer<ReturnsState> st(state_);

    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("returnsForm"));
    auto* col = column(form, theme::space::base);

    // Product card.
    auto* pc = card("returnsProductCard", theme::space::lg);
    auto* pin = new QWidget;
    auto* pr = rowOf(pin, theme::space::base);
    pr->addWidget(new Kf(a2Float(), new ProductThumb(p.sN("image_url"), p.name(), 48)), 0, Qt::AlignTop);
    auto* texts = new QWidget;
    auto* tl = column(texts, 2);
    tl->addWidget(label(p.name(), DsType::text(16, {.weight = 700}), true));
    QString sub = candidateWhen(line);
    // The customer is left out when the sale has none, so no empty place appears between two dots.
    if (!line.s("customer_name").isEmpty()) sub += QStringLiteral(" · ") + line.s("customer_name");
    sub += QStringLiteral(" · ") + i18n::fmt(line.n("price"));
    auto* subL = label(sub, DsType::text(13, {.color = t.muted}), true);
    subL->setObjectName(QStringLiteral("returnsLineText"));
    tl->addWidget(subL);
    pr->addWidget(texts, 1);
    pc->setChild(pin);
    col->addWidget(pc);

    // Another sale can be offered only when the answer holds at least two candidate lines.
    if (state_->_result->candidates().size() >= 2) {
        auto* other = new DsButton(rt("returnOtherSale"), [st] {
            if (st) async::detach(st->_chooseOther(), QStringLiteral("returns other sale"));
        }, DsButtonKind::ghost);
        other->setObjectName(QStringLiteral("returnsOtherSale"));
        other->setIcon(QStringLiteral("history"));
        other->setButtonHeight(40);
        col->addWidget(other, 0, Qt::AlignLeft);
    }

    // Quantity.
    if (left > 1) {
        // The steppers appear only when more than 1 is left. Take a line with 3 left: at 1 minus
        // has no tap, plus works and the "all" chip shows; at 2 everything works; at 3 plus loses
        // its tap and its fill, and the chip goes.
        auto* qrow = new QWidget;
        auto* qr = rowOf(qrow, theme::space::md);
        auto* minus = new DsIconButton(QStringLiteral("remove"), q > 1 ? DsTap([st] { if (st) st->stepMinus(); }) : DsTap());
        minus->setObjectName(QStringLiteral("returnsMinus"));
        minus->setTip(QStringLiteral("−"));
        auto* plus = new DsIconButton(QStringLiteral("add"), q < left ? DsTap([st] { if (st) st->stepPlus(); }) : DsTap());
        plus->setObjectName(QStringLiteral("returnsPlus"));
        plus->setTip(QStringLiteral("+"));
        plus->setFilled(q < left);
        qr->addStretch(1);
        qr->addWidget(minus);
        qr->addWidget(new Kf(pulse("a2Pop", 1.06), qtyField(false)));
        qr->addWidget(plus);
        qr->addWidget(label(units::unitName(unit), DsType::text(14, {.color = t.muted})));
        if (q < left) {
            auto* all = new DsChip(rt("returnAll"), false, [st] { if (st) st->stepAll(); });
            all->setObjectName(QStringLiteral("returnsAll"));
            qr->addWidget(all);
        }
        qr->addStretch(1);
        col->addWidget(qrow);
        auto* max = label(rt("returnLeftMax") + QStringLiteral(": ") + units::qtyWithUnit(left, unit),
                          DsType::text(12, {.color = t.muted}));
        max->setAlignment(Qt::AlignCenter);
        col->addWidget(max);
    } else {
        // With 1 or less left, such as a single piece or 0.5 of a weighed unit, there is nothing
        // to step through, so the quantity is plain text.
        auto* only = label(units::qtyWithUnit(q, unit), DsType::text(18, {.weight = 700}).withTabularFigures());
        only->setObjectName(QStringLiteral("returnsQtyText"));
        only->setAlignment(Qt::AlignCenter);
        col->addWidget(only);
    }

    // Reason.
    auto* reason = new InputBox;
    reason->setObjectName(QStringLiteral("returnsReasonBox"));
    reason->edit()->setObjectName(QStringLiteral("returnsReason"));
    reason->edit()->setPlaceholderText(rt("returnReason"));
    reason->edit()->setText(state_->_reasonText);
    // Each keystroke is stored in the state, for the next rebuild() fills a new field from
    // _reasonText.
    connect(reason->edit(), &QLineEdit::textEdited, state_, [st](const QString& v) {
        if (st) st->setReasonText(v);
    });
    col->addWidget(reason);

    col->addWidget(label(rt("returnRefund"), DsType::text(13, {.color = t.muted, .weight = 600})));
    col->addWidget(refundSegments());

    auto* rc = card("returnsRefundCard", theme::space::lg);
    rc->setColor(t.badSoft);
    auto* rin = new QWidget;
    auto* rr = rowOf(rin, theme::space::md);
    rr->addWidget(label(rt("returnWillRefund"), DsType::text(14, {.color = t.badStrong, .weight = 600}), true), 1);
    auto* fig = label(i18n::fmt(state_->_sum()), DsType::text(24, {.color = t.badStrong, .weight = 700}).withTabularFigures());
    fig->setObjectName(QStringLiteral("returnsRefundSum"));
    rr->addWidget(new Kf(pulse("a2Pop", 1.06), fig));
    rc->setChild(rin);
    col->addWidget(rc);

    col->addWidget(submitButton(false));
    return form;
}

// The list view leaves early and shows just the switch and the month's returns. In the scan view
// the parts below the scan card depend on the result, the product and the picked line.
QWidget* ReturnsScreen::buildPhone() {
    auto* page = new QWidget;
    auto* col = column(page, theme::space::base, QMargins(theme::space::xl, theme::space::base, theme::space::xl, theme::space::xl));
    col->addWidget(phoneSwitch());
    if (state_->_view == QLatin1String("list")) {
        col->addWidget(listView(640));
        col->addStretch(1);
        return scroller(new Constrained(page, 640), "returnsScroll");
    }
    const AppTokens& t = tk(this);
    // The running count and sum of returns appear once the first one is done.
    if (state_->_doneCount > 0) {
        auto* visit = new QWidget;
        visit->setObjectName(QStringLiteral("returnsVisit"));
        auto* vr = rowOf(visit, theme::space::xs);
        auto* ok = new DsIcon(QStringLiteral("check_circle"), 18);
        ok->setColor(t.ok);
        vr->addWidget(ok);
        vr->addWidget(label(rt("returnSession") + QStringLiteral(": "), DsType::text(13, {.color = t.muted})));
        auto* figs = label(QString::number(state_->_doneCount) + QStringLiteral(" · ") + i18n::fmt(state_->_doneSum),
                           DsType::text(13, {.weight = 700}).withTabularFigures());
        figs->setObjectName(QStringLiteral("returnsVisitFigures"));
        vr->addWidget(figs);
        vr->addStretch(1);
        col->addWidget(visit);
    }
    col->addWidget(scanCard());
    // The confirmation of the last return makes way as soon as a new line is picked, so it cannot
    // be mistaken for part of the form.
    if (state_->_lastDone && !state_->_picked) col->addWidget(doneCard());
    // These two cases exclude each other: a product without a picked line has nothing left to
    // return, one with a picked line gets the form. A result without a product adds neither.
    if (state_->_result && !state_->_picked && state_->product()) col->addWidget(nothingLeft());
    if (state_->product() && state_->_picked) col->addWidget(phoneForm());
    col->addStretch(1);
    return scroller(new Constrained(page, 640), "returnsScroll");
}

// ---- desk -------------------------------------------------------------------

QWidget* ReturnsScreen::viewChip() {
    // The chip names the view it leads to, not the current one. `scan` is captured when the chip
    // is built, which holds because a change of view builds a new chip.
    const bool scan = state_->_view == QLatin1String("scan");
    QPointer<ReturnsState> st(state_);
    auto* chip = new DsChip(scan ? rt("historyReturns") : rt("returnScanTab"), false, [st, scan] {
        if (st) st->_setView(scan ? QStringLiteral("list") : QStringLiteral("scan"));
    });
    chip->setIcon(scan ? QStringLiteral("history") : QStringLiteral("qr_code_scanner"));
    chip->setChipHeight(44);
    chip->setObjectName(QStringLiteral("returnsViewChip"));
    return chip;
}

// The desk's counterpart of scanCard(). The whole bar is the button; the pill at its end is a
// badge without a handler of its own.
QWidget* ReturnsScreen::scanBar() {
    const AppTokens& t = tk(this);
    auto* bar = new DsCard;
    bar->setObjectName(QStringLiteral("returnsScanBar"));
    bar->setBorder(t.accent, 2);
    bar->setPadding(QMargins(theme::space::xl, 0, theme::space::base, 0));
    // Here the laser frame also holds the row of contents. The line starts at 14 and pcLaser moves
    // it by 30, so it turns at 44, inside the height of 60.
    auto* frame = new LaserFrame(pcLaser(), t.bad, 12, 14);
    frame->setFixedHeight(60);
    auto* r = rowOf(frame, theme::space::base);
    auto* icon = new DsIcon(QStringLiteral("qr_code_scanner"), 26);
    icon->setColor(t.accent);
    r->addWidget(icon);
    auto* texts = new QWidget;
    auto* tl = column(texts, 0);
    tl->addStretch(1);
    tl->addWidget(label(rt("returnScanBtn"), DsType::text(11, {.color = t.muted, .weight = 600})));
    // Once there is a result, its code takes the place of the hint, so the cashier can see what
    // was scanned.
    if (state_->_result) {
        auto* code = label(state_->_result->s("code"), DsType::mono(t.text, 15, 0.04, 700));
        code->setObjectName(QStringLiteral("returnsScanCode"));
        tl->addWidget(code);
    } else {
        // Wraps rather than widening the bar past its column (it pushed the view chip out of sight).
        tl->addWidget(label(rt("returnScanHint"), DsType::text(14, {.weight = 600}), true));
    }
    tl->addStretch(1);
    r->addWidget(texts, 1);
    if (state_->_busy) r->addWidget(spinner(20));
    auto* pill = new DsBadge(rtx("Skanerlash", "Сканировать"), QStringLiteral("accent"), glyph::glyphIcon(QStringLiteral("scan")), 30);
    r->addWidget(pill);
    bar->setChild(frame);
    // As on the phone, the tap is missing while a scan or lookup is under way; on the desk the
    // laser keeps moving and a spinner is added beside the texts.
    if (!state_->_busy) {
        QPointer<ReturnsState> st(state_);
        bar->setOnTap([st] {
            if (st) async::detach(st->_scan(), QStringLiteral("returns scan"));
        });
    }
    return bar;
}

// One sale line that the return may be taken from. It has three looks: chosen (accent, border and
// glow), selectable, and used up, which is dimmed and cannot be tapped.
QWidget* ReturnsScreen::candidateTile(const ReturnCandidate& c, bool chosen, const QString& unit) {
    const AppTokens& t = tk(this);
    const bool none = c.leftQty() <= 0;
    auto* tile = new DsCard;
    // Named by the sale item, since two tiles may come from the same sale and would share a name
    // made from the sale id.
    tile->setObjectName(QStringLiteral("returnsCand-%1").arg(c.i("sale_item_id")));
    tile->setProperty("chosen", chosen);
    tile->setPadding(QMargins(theme::space::base, theme::space::xs, theme::space::base, theme::space::xs));
    tile->setColor(chosen ? t.accentSoft : t.surface2);
    if (chosen) tile->setBorder(t.accent, 2);
    tile->setShadow(false);
    tile->setMinimumHeight(56);
    auto* inner = new QWidget;
    auto* r = rowOf(inner, theme::space::md);
    auto* radio = new DsIcon(chosen ? QStringLiteral("radio_button_checked") : QStringLiteral("radio_button_unchecked"), 22);
    radio->setColor(chosen ? t.accent : t.muted);
    r->addWidget(radio);
    auto* texts = new QWidget;
    auto* tl = column(texts, 1);
    tl->addWidget(label(rtx("Chek", "Чек") + QStringLiteral(" #") + QString::number(c.saleId()) + QStringLiteral(" · ") +
                            candidateWhen(c),
                        DsType::text(14, {.weight = 700})));
    const QString customer = c.s("customer_name");
    // A sale without a customer gets a fixed text here, unlike the phone form, which drops that
    // part. Missing payment methods are passed on as an empty string.
    tl->addWidget(label((customer.isEmpty() ? rtx("Mijozsiz", "Без клиента") : customer) + QStringLiteral(" · ") +
                            payments::payLabel(c.paymentType(), Json(), c.payMethods().value_or(QString())),
                        DsType::text(12, {.color = t.muted})));
    tl->addWidget(label(none ? rtx("qaytariladigani qolmagan", "нечего возвращать")
                             : rtx("qaytariladigani", "можно вернуть") + QLatin1Char(' ') + units::qtyWithUnit(c.leftQty(), unit),
                        DsType::text(12, {.color = none ? t.muted : t.text})));
    r->addWidget(texts, 1);
    // The price times what can still be returned; a used-up line shows price times its full
    // quantity instead of 0. At a price of 1000 with 5 sold and 3 left it shows 3000, with none
    // left 5000.
    auto* money = label(i18n::group(c.n("price") * (none ? c.n("qty") : c.leftQty())),
                        DsType::text(15, {.weight = 700}).withTabularFigures());
    money->setFixedWidth(110);
    money->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    r->addWidget(money);
    tile->setChild(inner);
    if (!chosen && !none) {
        QPointer<ReturnsState> st(state_);
        // The candidate is captured by value: deskProductCard() builds the tiles from a local list
        // that is gone by the time of the tap.
        tile->setOnTap([st, c] {
            if (st) st->choose(c);
        });
    }
    QWidget* out = tile;
    if (chosen) out = new BreathOn(Glows::a2Breath(), true, theme::radius::card, std::nullopt, tile);
    // The fading goes on `out`, the outermost widget, so that a wrapper, if there is one, fades
    // together with its tile. The widget takes ownership of the effect.
    if (none) {
        auto* effect = new QGraphicsOpacityEffect(out);
        effect->setOpacity(0.55);
        out->setGraphicsEffect(effect);
    }
    return out;
}

// Shows the product and every candidate line to choose from. It reads both the product and the
// result without a test, so it must be called only when buildDesk() has found a product and a
// picked line.
QWidget* ReturnsScreen::deskProductCard() {
    const AppTokens& t = tk(this);
    const Product p = *state_->product();
    const QString unit = p.s("unit", QStringLiteral("dona"));
    auto* c = card("returnsProductCard");
    auto* inner = new QWidget;
    auto* col = column(inner, theme::space::base);
    auto* head = new QWidget;
    auto* hr = rowOf(head, theme::space::base);
    auto* tileBox = new DsCard;
    tileBox->setColor(t.accentSoft);
    tileBox->setShadow(false);
    tileBox->setRadius(theme::radius::xl);
    tileBox->setPadding(theme::space::md);
    auto* inv = new DsIcon(QStringLiteral("inventory_2"), 26);
    inv->setColor(t.accentStrong);
    tileBox->setChild(inv);
    hr->addWidget(tileBox);
    auto* texts = new QWidget;
    auto* tl = column(texts, 2);
    auto* name = new DsElidedText(p.name(), DsType::text(17, {.weight = 700}));
    tl->addWidget(name);
    QStringList bits;
    // The parts are collected first and joined afterwards, so a product without a category does
    // not begin with a stray dot.
    if (!p.s("category").isEmpty()) bits << p.s("category");
    bits << i18n::fmt(p.n("sell_price"));
    bits << rtx("omborda", "на складе") + QLatin1Char(' ') + units::qtyWithUnit(p.n("stock"), unit);
    tl->addWidget(label(bits.join(QStringLiteral(" · ")), DsType::text(13, {.color = t.muted}), true));
    hr->addWidget(texts, 1);
    hr->addWidget(new DsBadge(QStringLiteral("● ") + rtx("Sotilgan", "Продан"), QStringLiteral("ok")), 0, Qt::AlignTop);
    col->addWidget(head);
    col->addWidget(label(rtx("Mijoz qaysi kuni olgan bo‘lsa — o‘shani tanlang", "Выберите день, когда клиент купил"),
                         DsType::text(13, {.color = t.muted, .weight = 600}), true));
    const QList<ReturnCandidate> cands = state_->_result->candidates();
    // The chosen tile is found by comparing ids with the picked line. Used-up lines are listed
    // too, so the cashier sees why they cannot be taken.
    for (const ReturnCandidate& cand : cands)
        col->addWidget(candidateTile(cand, state_->_picked && sameLine(cand, *state_->_picked), unit));
    if (cands.size() > 1) {
        QPointer<ReturnsState> st(state_);
        auto* other = new DsButton(rtx("Boshqa sotuvdan", "Из другой продажи"), [st] {
            if (st) async::detach(st->_chooseOther(), QStringLiteral("returns other sale"));
        }, DsButtonKind::ghost);
        other->setObjectName(QStringLiteral("returnsOtherSale"));
        other->setIcon(QStringLiteral("history"));
        other->setButtonHeight(36);
        col->addWidget(other, 0, Qt::AlignLeft);
    }
    c->setChild(inner);
    return c;
}

// Which chip is lit is worked out from the state's two reason fields at each build; the chips
// remember nothing. The presets are named by their position, so reordering them changes the object
// names.
QWidget* ReturnsScreen::reasonChips() {
    auto* box = new QWidget;
    auto* flow = new FlowLayout(box, theme::space::sm, theme::space::sm);
    const QStringList ps = presets();
    QPointer<ReturnsState> st(state_);
    for (int i = 0; i < ps.size(); ++i) {
        // A copy for the handler, which outlives both the loop and the list of presets.
        const QString preset = ps[i];
        auto* chip = new DsChip(preset, presetOn(preset, state_->_otherReason, state_->_reasonText), [st, preset] {
            if (st) st->tapPreset(preset);
        });
        chip->setObjectName(QStringLiteral("returnsPreset-%1").arg(i));
        chip->setChipHeight(36);
        flow->addWidget(chip);
    }
    auto* other = new DsChip(rtx("Boshqa", "Другое"), otherChipOn(state_->_otherReason, state_->_reasonText), [st] {
        if (st) st->tapOther();
    });
    other->setObjectName(QStringLiteral("returnsPresetOther"));
    other->setChipHeight(36);
    flow->addWidget(other);
    return box;
}

// Needs a product and a picked line, like phoneForm(). The differences are that steppers and the
// "all" chip stay in place even with 1 left, the reason is chosen by chips, and the submit button
// is added by deskPanel().
QWidget* ReturnsScreen::deskForm() {
    const AppTokens& t = tk(this);
    const Product p = *state_->product();
    const ReturnCandidate& line = *state_->_picked;
    const QString unit = p.s("unit", QStringLiteral("dona"));
    const double q = state_->_num();
    const double left = line.leftQty();
    QPointer<ReturnsState> st(state_);

    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("returnsForm"));
    auto* col = column(form, theme::space::base);
    auto* lr = new QWidget;
    auto* lrl = rowOf(lr, theme::space::sm);
    lrl->addWidget(label(rtx("Qancha qaytariladi", "Сколько вернуть"), DsType::text(13, {.color = t.muted, .weight = 600})), 1);
    lrl->addWidget(label(rtx("Ko‘pi bilan", "Макс.") + QLatin1Char(' ') + units::qtyWithUnit(left, unit),
                         DsType::text(12, {.color = t.muted})));
    col->addWidget(lr);

    auto* qrow = new QWidget;
    auto* qr = rowOf(qrow, theme::space::sm);
    // The same limits as on the phone: minus works above 1, plus below what is left. With 1 left
    // and 1 entered both are there without a tap, so the row keeps its shape.
    auto* minus = new DsIconButton(QStringLiteral("remove"), q > 1 ? DsTap([st] { if (st) st->stepMinus(); }) : DsTap());
    minus->setObjectName(QStringLiteral("returnsMinus"));
    minus->setTip(QStringLiteral("−"));
    qr->addWidget(minus);
    auto* qbox = new DsCard;
    qbox->setShadow(false);
    qbox->setColor(t.surface2);
    qbox->setBorder(t.line, 1);
    qbox->setPadding(QMargins(theme::space::base, theme::space::xxs, theme::space::base, theme::space::xxs));
    auto* qin = new QWidget;
    auto* qil = rowOf(qin, theme::space::sm);
    qil->addStretch(1);
    qil->addWidget(qtyField(true));
    qil->addWidget(label(units::unitName(unit), DsType::text(14, {.color = t.muted})));
    qbox->setChild(qin);
    qr->addWidget(qbox, 1);
    auto* plus = new DsIconButton(QStringLiteral("add"), q < left ? DsTap([st] { if (st) st->stepPlus(); }) : DsTap());
    plus->setObjectName(QStringLiteral("returnsPlus"));
    plus->setTip(QStringLiteral("+"));
    qr->addWidget(plus);
    auto* all = new DsChip(rt("returnAll"), false, [st] { if (st) st->stepAll(); });
    all->setObjectName(QStringLiteral("returnsAll"));
    all->setChipHeight(40);
    qr->addWidget(all);
    col->addWidget(qrow);

    col->addWidget(label(rt("returnReason"), DsType::text(13, {.color = t.muted, .weight = 600})));
    col->addWidget(reasonChips());
    // The text field exists only while the "other" chip is lit. Chip and field ask the same
    // otherChipOn(), so they cannot disagree.
    if (otherChipOn(state_->_otherReason, state_->_reasonText)) {
        auto* reason = new InputBox;
        reason->setObjectName(QStringLiteral("returnsReasonBox"));
        reason->edit()->setObjectName(QStringLiteral("returnsReason"));
        reason->edit()->setPlaceholderText(rt("returnReasonPlaceholder"));
        reason->edit()->setText(state_->_reasonText);
        connect(reason->edit(), &QLineEdit::textEdited, state_, [st](const QString& v) {
            if (st) st->setReasonText(v);
        });
        col->addWidget(reason);
        // The focus has to wait, because the form is not yet in a visible window while it is being
        // built. By the time the timer runs another rebuild may have replaced the field, hence the
        // guarded pointer and the test for visibility. A field that already has text is left
        // alone.
        QPointer<QLineEdit> e(reason->edit());
        // Focused at once when the chip turns it on.
        if (state_->_reasonText.isEmpty())
            QTimer::singleShot(0, e, [e] {
                if (e && e->isVisible() && !e->hasFocus()) e->setFocus();
            });
    }
    col->addWidget(label(rt("returnRefund"), DsType::text(13, {.color = t.muted, .weight = 600})));
    col->addWidget(refundSegments());

    auto* rc = card("returnsRefundCard", theme::space::lg);
    rc->setColor(t.badSoft);
    rc->setShadow(false);
    auto* rin = new QWidget;
    auto* rr = rowOf(rin, theme::space::md);
    rr->addWidget(label(rt("returnWillRefund"), DsType::text(14, {.color = t.badStrong, .weight = 600}), true), 1);
    auto* fig = label(i18n::fmt(state_->_sum()), DsType::text(26, {.color = t.badStrong, .weight = 700}).withTabularFigures());
    fig->setObjectName(QStringLiteral("returnsRefundSum"));
    // The box is built anew on every change: it pops from the sum it showed before.
    const double shownSum = state_->_sum();
    // Starts from the earlier sum and is then given the new one, so only a real difference counts
    // as a change. After 10 000, a sum of 15 000 is set over 10 000 and pops; an unchanged sum is
    // set over itself. On the first build both values are equal.
    auto* pop = new PopOnChange(QVariant(lastDeskSum_ ? *lastDeskSum_ : shownSum), new Kf(pulse("pcPop", 1.08), fig));
    pop->setValue(QVariant(shownSum));
    // Stored only after the old value has been used above; stored earlier, the two values would be
    // the same at every build.
    lastDeskSum_ = shownSum;
    rr->addWidget(pop);
    rc->setChild(rin);
    col->addWidget(rc);
    // A tall panel keeps the rows together at the top rather than spreading them apart.
    col->addStretch(1);
    return form;
}

// The right-hand column: a heading, then either the form with its button or an idle hint, and
// below it the returns already done. The width is fixed, so the left column takes up all change in
// the window's width.
QWidget* ReturnsScreen::deskPanel() {
    const AppTokens& t = tk(this);
    auto* panel = new DsCard;
    panel->setObjectName(QStringLiteral("returnsPanel"));
    panel->setBorder(t.accentSoft, 1);
    panel->setPadding(theme::space::xl);
    panel->setFixedWidth(420);
    auto* inner = new QWidget;
    auto* col = column(inner, theme::space::base);
    col->addWidget(label(rt("returnDo"), DsType::title(t.text, 20)));
    // Both are needed, since deskForm() dereferences both. A product with no picked line gets the
    // idle hint here, while buildDesk() explains it on the left.
    const bool form = state_->product() && state_->_picked;
    if (!form) {
        auto* idle = new QWidget;
        auto* il = column(idle, theme::space::sm);
        il->addStretch(1);
        auto* icon = new DsIcon(QStringLiteral("qr_code_scanner"), 44);
        icon->setColor(t.accent);
        il->addWidget(new Kf(floatIcon(), icon), 0, Qt::AlignHCenter);
        auto* hint = label(rt("returnScanHint"), DsType::text(14, {.color = t.muted}), true);
        hint->setAlignment(Qt::AlignCenter);
        il->addWidget(hint);
        il->addStretch(1);
        col->addWidget(idle, 1);
    } else {
        // The button sits outside the scroll area, so it stays in view when the form is taller
        // than the panel.
        col->addWidget(scroller(deskForm(), "returnsFormScroll"), 1);
        col->addWidget(submitButton(true));
    }
    if (state_->_doneCount > 0) {
        auto* rule = new QWidget;
        rule->setFixedHeight(1);
        // A plain QWidget does not paint its palette's window colour unless this is switched on;
        // without it the one-pixel rule would be invisible.
        rule->setAutoFillBackground(true);
        QPalette pal = rule->palette();
        pal.setColor(QPalette::Window, t.line);
        rule->setPalette(pal);
        col->addWidget(rule);
        auto* sum = new QWidget;
        sum->setObjectName(QStringLiteral("returnsDeskDone"));
        auto* sr = rowOf(sum, theme::space::sm);
        sr->addWidget(label(rtx("Hozir qaytarildi", "Только что возвращено"), DsType::text(13, {.color = t.muted})), 1);
        auto* figs = label(QString::number(state_->_doneCount) + QStringLiteral(" · ") + i18n::fmt(state_->_doneSum),
                           DsType::text(14, {.weight = 700}).withTabularFigures());
        figs->setObjectName(QStringLiteral("returnsVisitFigures"));
        sr->addWidget(figs);
        col->addWidget(sum);
        // Unlike the phone's card, this line stays while the next return is being filled in,
        // because it has a place of its own below the form.
        if (state_->_lastDone) {
            const ReturnDone& d = *state_->_lastDone;
            auto* last = new QWidget;
            last->setObjectName(QStringLiteral("returnsDoneCard"));
            auto* lr = rowOf(last, theme::space::sm);
            auto* tileBox = new DsCard;
            tileBox->setColor(t.badSoft);
            tileBox->setShadow(false);
            tileBox->setRadius(theme::radius::md);
            tileBox->setPadding(theme::space::xxs);
            auto* down = new DsIcon(QStringLiteral("arrow_downward"), 16);
            down->setColor(t.badStrong);
            tileBox->setChild(down);
            lr->addWidget(tileBox);
            // Shortened rather than wrapped: a long product name must not push the total out of
            // the fixed-width panel.
            auto* what = new DsElidedText(d.name + QStringLiteral(" · ") + units::qtyWithUnit(d.qty, d.unit), DsType::text(13));
            what->setObjectName(QStringLiteral("returnsDoneLine"));
            lr->addWidget(what, 1);
            lr->addWidget(label(i18n::group(d.total), DsType::text(13, {.weight = 700}).withTabularFigures()));
            col->addWidget(last);
        }
    }
    panel->setChild(inner);
    return panel;
}

// The list view uses the full page. The scan view puts the scan bar and the found product on the
// left in a scroll area of their own, with the panel beside them, so scrolling through many
// candidate lines leaves the form where it is.
QWidget* ReturnsScreen::buildDesk() {
    auto* page = new QWidget;
    if (state_->_view == QLatin1String("list")) {
        auto* inner = new QWidget;
        auto* col = column(inner, theme::space::base, QMargins(theme::space::page, theme::space::base, theme::space::page, theme::space::page));
        col->addWidget(viewChip(), 0, Qt::AlignRight);
        col->addWidget(listView(1400));
        col->addStretch(1);
        column(page, 0)->addWidget(scroller(inner, "returnsScroll"));
        return page;
    }
    auto* r = rowOf(page, theme::space::xl);
    r->setContentsMargins(theme::space::page, theme::space::base, theme::space::page, theme::space::page);
    auto* left = new QWidget;
    auto* lc = column(left, theme::space::base);
    auto* top = new QWidget;
    auto* tr = rowOf(top, theme::space::base);
    tr->addWidget(scanBar(), 1);
    tr->addWidget(viewChip());
    lc->addWidget(top);
    // The order of the tests decides the left side: a picked line shows the product with its
    // candidates, no result yet shows the idle hint, and a product without a picked line shows
    // that nothing is left. A result without a product adds no card.
    if (state_->product() && state_->_picked) {
        lc->addWidget(deskProductCard());
    } else if (!state_->_result) {
        auto* idle = card("returnsIdleCard", theme::space::x4l);
        auto* in = new QWidget;
        auto* il = column(in, theme::space::base);
        auto* icon = new DsIcon(QStringLiteral("qr_code_scanner"), 56);
        icon->setColor(tk(this).accent);
        il->addWidget(icon, 0, Qt::AlignHCenter);
        auto* hint = label(rt("returnScanHint"), DsType::text(15, {.color = tk(this).muted}), true);
        hint->setAlignment(Qt::AlignCenter);
        il->addWidget(hint);
        idle->setChild(in);
        lc->addWidget(idle);
    } else if (state_->product()) {
        lc->addWidget(nothingLeft());
    }
    lc->addStretch(1);
    // Only this column has a stretch factor, so it gets the width that the fixed panel leaves
    // over.
    r->addWidget(scroller(left, "returnsScroll"), 1);
    r->addWidget(deskPanel());
    return page;
}

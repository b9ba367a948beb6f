/*
 * Draws the open carts as a sideways scrolling row of pill chips and builds the body of the sheet
 * that renames a cart or asks for its removal. SaleMode::_cartChips reads the sale state and makes
 * one chip per cart, plus a chip for a new cart while there is room. A chip copies its texts,
 * active flag and cart id when it is made and has no setters, so a changed cart shows only on a
 * newly built chip. Taps go back to the sale state through a guarded pointer. The rename body
 * stores each edit at once, then calls sync() to bring its own buttons and limit text in line.
 */
#include "screens/kassa/cart_chips.h"

#include "core/async.h"
#include "core/carts/carts.h"
#include "core/i18n.h"
#include "core/sale_core.h"
#include "screens/kassa/pay_panel.h"
#include "screens/kassa/sale_mode.h"
#include "screens/kassa/sale_state.h"
#include "ui/anim/glow.h"
#include "ui/ds_icons.h"
#include "ui/inputs/fields.h"
#include "ui/navigator.h"
#include "ui/plain_label.h"
#include "ui/sheets.h"
#include "ui/theme.h"
#include "ui/toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

using namespace std::chrono_literals;

namespace {

constexpr int kChipHeight = 56;
// The cap holds for the first line only: sizeHint() does not cap the second line, so a long one
// can make the chip wider than this.
constexpr int kChipTextMax = 200;

QFont chipMainFont() { return DsType::text(16, {.weight = 700}).font; }
QFont chipSubFont() { return DsType::text(13, {.weight = 600}).font; }

// Room for the larger of the two shadows, so a chip keeps its place when it becomes active.
QMargins chipRoom() {
    // The maximum is taken side by side, since either shadow may be the larger one on a given
    // side.
    const QMargins a = theme::accentShadowRoom();
    const QMargins c = theme::cardShadowRoom();
    return {qMax(a.left(), c.left()), qMax(a.top(), c.top()), qMax(a.right(), c.right()),
            qMax(a.bottom(), c.bottom())};
}

// The pointer leads into the state's own list, so use it at once and keep the id instead. It is
// null when no cart has the id.
const Cart* cartById(const CartState& st, int64_t id) {
    for (const Cart& c : st.carts)
        if (c.id == id) return &c;
    return nullptr;
}

} // namespace

namespace cart_chips {

QString mainText(const Cart& cart) {
    const QString name = cart.name.trimmed();
    // A name of spaces alone counts as no name: cart number 3 then reads "№3".
    QString s = name.isEmpty() ? QStringLiteral("№") + QString::number(cart.no) : name;
    // An empty cart gets no total here, and subText() shows the short empty text for it instead of
    // a line count.
    if (!cart.lines.isEmpty()) s += QStringLiteral(" · ") + i18n::group(double(carts::cartTotal(cart)));
    return s;
}

QString subText(const Cart& cart) {
    if (cart.lines.isEmpty()) return i18n::t(QStringLiteral("cartEmptyShort"));
    return QString::number(cart.lines.size()) + QLatin1Char(' ') + i18n::tx(QStringLiteral("ta"), QStringLiteral("поз."));
}

QString limitText(int open) {
    // Each arg() call fills the lowest marker still left, so the limit has to come first and the
    // open count second. With 3 carts open the numbers read 8, then 3.
    return i18n::tx(QStringLiteral("Bir vaqtda %1 tagacha savat ochiladi — hozir %2 tasi ochiq"),
                    QStringLiteral("Одновременно до %1 корзин — сейчас открыто %2"))
        .arg(kMaxCarts)
        .arg(open);
}

const KfSpec& a2Pulse() {
    // Built once on the first call and then shared, so the returned reference stays valid for as
    // long as the program uses it.
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("a2Pulse");
        k.period = 2000ms;
        k.curve = anim::Curve::easeInOut();
        k.scale = anim::Track{{0, 1}, {0.5, 0.85}, {1, 1}};
        k.opacity = anim::Track{{0, 1}, {0.5, 0.6}, {1, 1}};
        return k;
    }();
    return s;
}

const KfSpec& a2Swing() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("a2Swing");
        k.period = 5000ms;
        k.curve = anim::Curve::easeInOut();
        k.origin = {0, -0.8};
        // The icon rests for the first 84% of the period and swings in the rest with shrinking
        // angles. At 5000 ms that is 4200 ms of rest and 800 ms of movement.
        k.rotate = anim::Track{{0, 0}, {0.84, 0}, {0.87, 14}, {0.90, -11}, {0.93, 7}, {0.96, -3}, {1, 0}};
        return k;
    }();
    return s;
}

} // namespace cart_chips

// ---- CartChip -------------------------------------------------------------------

CartChip::CartChip(const Cart& cart, bool active, DsTap tap, QWidget* parent)
    : DsTappable(parent), main_(cart_chips::mainText(cart)), sub_(cart_chips::subText(cart)), active_(active),
      id_(cart.id) {
    setObjectName(QStringLiteral("kassaCart-%1").arg(cart.no));
    setOnTap(std::move(tap));
    setPressScale(0.98);
    setCursor(Qt::PointingHandCursor);
    // The same room is set for active and inactive chips, although shadows() picks a different
    // shadow for each.
    setShadowRoom(chipRoom());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize CartChip::sizeHint() const {
    const QFontMetricsF mf(chipMainFont());
    const QFontMetricsF sf(chipSubFont());
    // The extra 20 px hold the arrow that paintEvent() draws after the first line of the active
    // chip. The paddings of 18 and 16 below also have to match those used there, or the text is
    // cut although the chip took its preferred size.
    const qreal main = qMin<qreal>(kChipTextMax, mf.horizontalAdvance(main_)) + (active_ ? 20 : 0);
    const qreal w = 18 + qMax(main, sf.horizontalAdvance(sub_)) + 16;
    const QMargins r = shadowRoom();
    return {int(std::ceil(w)) + r.left() + r.right(), kChipHeight + r.top() + r.bottom()};
}

DsShadows CartChip::shadows() const { return active_ ? tk(this).accentShadow() : tk(this).cardShadow; }

void CartChip::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Comes before the drawing calls, so that what it sets on the painter covers the shadow, the
    // body and the texts alike.
    applyPress(p);
    const QRectF body = bodyRect();
    const qreal r = body.height() / 2;
    paintShadow(p, r);
    if (active_) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme::accentGradient(body, t));
        p.drawRoundedRect(body, r, r);
    } else {
        p.setPen(QPen(t.line, 1));
        p.setBrush(t.surface);
        // A 1 px pen is centred on its path. Moving the path in by half a pixel keeps the whole
        // outline inside the body.
        p.drawRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    }
    const QFont mf = chipMainFont();
    const QFont sf = chipSubFont();
    const QFontMetricsF mm(mf), sm(sf);
    // Both lines and the 2 px gap between them are centred as one block, so the chip looks
    // balanced whatever the font heights are.
    const qreal block = mm.height() + 2 + sm.height();
    const qreal top = body.top() + (body.height() - block) / 2;
    const qreal left = body.left() + 18;
    // The arrow's 20 px are taken off before the text is cut, so a long name cannot push the arrow
    // out of the chip.
    const qreal mainW = qMin<qreal>(kChipTextMax, body.right() - 16 - left - (active_ ? 20 : 0));
    const QString shown = mm.elidedText(main_, Qt::ElideRight, mainW);
    p.setFont(mf);
    p.setPen(active_ ? QColor(Qt::white) : t.text);
    // A point given to drawText is the baseline, not the top of the text, hence the added ascent.
    p.drawText(QPointF(left, top + mm.ascent()), shown);
    if (active_) {
        // Measured on the cut text, so the arrow follows what is really drawn and not the full
        // name.
        const qreal x = left + mm.horizontalAdvance(shown);
        ds::paintIcon(p, QRectF(x, top + (mm.height() - 20) / 2, 20, 20), QStringLiteral("keyboard_arrow_down"),
                      Qt::white, 20);
    }
    p.setFont(sf);
    p.setPen(active_ ? theme::withOpacity(Qt::white, 0.82) : t.muted);
    p.drawText(QPointF(left, top + mm.height() + 2 + sm.ascent()),
               sm.elidedText(sub_, Qt::ElideRight, body.right() - 16 - left));
}

// ---- NewCartChip ----------------------------------------------------------------

NewCartChip::NewCartChip(DsTap tap, QWidget* parent) : DsTappable(parent) {
    setObjectName(QStringLiteral("kassaNewCart"));
    setOnTap(std::move(tap));
    setPressScale(0.98);
    setCursor(Qt::PointingHandCursor);
    setShadowRoom(chipRoom());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize NewCartChip::sizeHint() const {
    const QFontMetricsF fm(DsType::text(15, {.weight = 600}).font);
    // From left to right: padding, icon, gap, text, padding. The text offset of 26 in paintEvent()
    // is the icon's 20 plus the gap of 6, so change these together.
    const qreal w = 18 + 20 + 6 + fm.horizontalAdvance(i18n::t(QStringLiteral("newCart"))) + 18;
    const QMargins r = shadowRoom();
    return {int(std::ceil(w)) + r.left() + r.right(), kChipHeight + r.top() + r.bottom()};
}

void NewCartChip::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    applyPress(p);
    // Half of the 1.5 px pen, so the outline is not clipped at the edge of the body.
    const QRectF body = bodyRect().adjusted(0.75, 0.75, -0.75, -0.75);
    const qreal r = body.height() / 2;
    p.setPen(QPen(theme::withOpacity(t.accent, 0.35), 1.5));
    p.setBrush(t.accentSoft);
    p.drawRoundedRect(body, r, r);
    const QFont f = DsType::text(15, {.weight = 600}).font;
    const qreal x = body.left() + 18;
    ds::paintIcon(p, QRectF(x, body.center().y() - 10, 20, 20), QStringLiteral("add"), t.accentStrong, 20);
    p.setFont(f);
    p.setPen(t.accentStrong);
    p.drawText(QRectF(x + 26, body.top(), body.right() - x - 26, body.height()), Qt::AlignLeft | Qt::AlignVCenter,
               i18n::t(QStringLiteral("newCart")));
}

// ---- the rename sheet's body ----------------------------------------------------

CartRenameBody::CartRenameBody(SaleState* sale, int64_t cartId, QWidget* sheet)
    : QWidget(sheet), sale_(sale), cartId_(cartId) {
    setObjectName(QStringLiteral("kassaCartRename"));
    const AppTokens& t = tk(sheet);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // Used only to fill the field below. The callbacks keep the id, because the list may change
    // while the sheet is open.
    const Cart* cart = cartById(sale->carts(), cartId);

    auto* fieldCol = new QWidget;
    auto* fc = new QVBoxLayout(fieldCol);
    fc->setContentsMargins(0, 0, 0, 0);
    fc->setSpacing(theme::space::xs);
    fc->addWidget(new FieldLabel(i18n::tx(QStringLiteral("Savat nomi"), QStringLiteral("Название корзины"))));
    field_ = new InputBox;
    field_->setObjectName(QStringLiteral("kassaCartName"));
    fc->addWidget(new GlowPulse(Glows::a2Breath(), field_, GlowPulse::Opts{.radius = 16.0}));
    field_->edit()->setPlaceholderText(i18n::t(QStringLiteral("cartNamePlaceholder")));
    // A cart that is already gone gives an empty field. Setting the text from code does not emit
    // textEdited, so filling the field renames nothing.
    field_->edit()->setText(cart ? cart->name : QString());
    auto* clear = new DsTappable;
    clear->setObjectName(QStringLiteral("kassaCartNameClear"));
    clear->setCursor(Qt::PointingHandCursor);
    clear->setToolTip(i18n::t(QStringLiteral("close")));
    clear->setFixedSize(32, 32);
    auto* clearIcon = new DsIcon(QStringLiteral("cancel"), 20, clear);
    clearIcon->setColor(t.muted);
    clearIcon->setGeometry(6, 6, 20, 20);
    // Lets a press on the icon reach the tappable under it.
    clearIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    clear_ = clear;
    field_->addSuffix(clear);
    // The callbacks hold this guarded pointer and check it first, since one may still be called
    // after the body has been destroyed.
    QPointer<CartRenameBody> self(this);
    auto rename = [self](const QString& text) {
        if (!self || !self->sale_) return;
        self->sale_->renameCart(self->cartId_, text);
        // Runs after the rename, because an edit can make the field empty or non-empty and the
        // clear button is shown only for a non-empty one.
        self->sync();
    };
    clear->setOnTap([self, rename] {
        if (!self) return;
        self->field_->edit()->clear();  // the edit handler stores the empty name
        // textEdited reports edits made by the user, not a clear from code, so this call is what
        // stores the empty name.
        rename(QString());
    });
    connect(field_->edit(), &QLineEdit::textEdited, this, rename);
    // Enter only closes the sheet, as the save button does: the name has been stored with each
    // edit, so nothing is left to write.
    connect(field_->edit(), &QLineEdit::returnPressed, this, [self] {
        if (!self) return;
        if (Navigator* nav = Navigator::of(self)) nav->pop();
    });
    col->addWidget(fieldCol);
    field_->edit()->setFocus();

    col->addSpacing(theme::space::md);
    auto* infoBox = new DsCard;
    infoBox->setColor(t.surface2);
    infoBox->setRadius(14);
    infoBox->setShadow(false);
    infoBox->setPadding(QMargins(14, 10, 14, 10));
    auto* infoRow = new QWidget;
    auto* ir = new QHBoxLayout(infoRow);
    ir->setContentsMargins(0, 0, 0, 0);
    ir->setSpacing(theme::space::md);
    auto* icon = new DsIcon(QStringLiteral("info"), 16);
    icon->setColor(t.muted);
    ir->addWidget(new Kf(cart_chips::a2Pulse(), icon, KfOptions{.period = 2600ms}), 0, Qt::AlignTop);
    info_ = ds::plainLabel(QString(), DsType::text(13, {.color = t.muted, .height = 1.35}), true);
    info_->setObjectName(QStringLiteral("kassaCartLimitInfo"));
    ir->addWidget(info_, 1);
    infoBox->setChild(infoRow);
    col->addWidget(infoBox);

    col->addSpacing(theme::space::lg);
    auto* save = new DsButton(i18n::t(QStringLiteral("save")), [self] {
        if (!self) return;
        if (Navigator* nav = Navigator::of(self)) nav->pop();
    });
    save->setObjectName(QStringLiteral("kassaCartSave"));
    save->setButtonHeight(56);
    save->setExpand(true);
    col->addWidget(save);

    // The holder carries the gap above the button as its top margin, so hiding the holder takes
    // the gap away too.
    deleteHolder_ = new QWidget;
    auto* dl = new QVBoxLayout(deleteHolder_);
    dl->setContentsMargins(0, theme::space::md, 0, 0);
    auto* del = new DsButton(i18n::tx(QStringLiteral("Savatni o'chirish"), QStringLiteral("Удалить корзину")), [self] {
        if (!self) return;
        // Nothing is removed here. The sheet closes with the result "delete", and acting on it is
        // left to whoever opened the sheet.
        if (Navigator* nav = Navigator::of(self)) nav->pop(QStringLiteral("delete"));
    }, DsButtonKind::danger);
    del->setObjectName(QStringLiteral("kassaCartDelete"));
    del->setIcon(QStringLiteral("delete"));
    del->setIconWrapper([](QWidget* i) { return new Kf(cart_chips::a2Swing(), i, KfOptions{.period = 7000ms}); });
    del->setButtonHeight(56);
    del->setExpand(true);
    delete_ = del;
    dl->addWidget(del);
    col->addWidget(deleteHolder_);
    // Has to come last: sync() uses the field, the clear button, the info text and the delete
    // holder without null checks.
    sync();
}

void CartRenameBody::sync() {
    if (!sale_) return;
    const int open = int(sale_->carts().carts.size());
    clear_->setVisible(!field_->edit()->text().isEmpty());
    info_->setText(cart_chips::limitText(open));
    // The last open cart cannot be deleted from here: with one cart the button is hidden, with two
    // it appears.
    deleteHolder_->setVisible(open >= 2);
}

// ---- the narrow layout's row of chips -------------------------------------------

CartChip* SaleMode::_cartChip(const Cart& cart) {
    const int64_t id = cart.id;
    QPointer<SaleState> st(state_);
    // Compares addresses, so the cart must be the element of the state's list itself. A copy with
    // the same id would give an inactive chip. The tap carries the id, as the reference may be
    // stale by then.
    return new CartChip(cart, active() == &cart, [st, id] {
        if (st) st->_selectCart(id);
    });
}

namespace {
class InViewKeeper : public QObject {
public:
    // A child of the area, so it is destroyed together with it. It watches the viewport for a
    // change of window size and the content for a change in the row itself.
    InViewKeeper(QScrollArea* area, QWidget* item) : QObject(area), area_(area), item_(item) {
        area->viewport()->installEventFilter(this);
        if (area->widget()) area->widget()->installEventFilter(this);
        soon();
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Resize || e->type() == QEvent::Show) soon();
        // The event is only observed and goes on to its receiver.
        return QObject::eventFilter(o, e);
    }

private:
    // After the layout has placed the item.
    void soon() {
        // A zero timer fires once control is back in the event loop. With this object as its
        // context, it is dropped if the keeper is destroyed first.
        QTimer::singleShot(0, this, [this] {
            if (area_ && item_) area_->ensureWidgetVisible(item_, 0, 0);
        });
    }
    QPointer<QScrollArea> area_;
    QPointer<QWidget> item_;
};
} // namespace

void cart_chips::keepInView(QScrollArea* area, QWidget* item) {
    // Without an active cart the item is null and no keeper is made, so the row stays where it is.
    if (area && item) new InViewKeeper(area, item);
}

QWidget* SaleMode::_cartChips() {
    auto* strip = new QWidget;
    strip->setObjectName(QStringLiteral("kassaCartChips"));
    auto* row = new QHBoxLayout(strip);
    // The ring and shadows of the chips stay inside the strip: none is cut at its edges.
    const QMargins room = chipRoom();
    // The shadow room inside each chip already counts as margin, so only the remainder is added.
    // The goal is 6 px above and 10 px below the pill: a top room of 4 leaves 2, and one of 9
    // leaves 0, never a negative margin.
    row->setContentsMargins(theme::space::sm, qMax(0, 2 + 4 - room.top()), theme::space::sm, qMax(0, 6 - room.bottom() + 4));
    // Between two pills lie the right room of one and the left room of the next. With 3 px on each
    // side, 2 px are left to reach the gap of 8.
    row->setSpacing(qMax(0, 8 - room.left() - room.right()));
    const Cart* a = active();
    QWidget* activeChip = nullptr;
    const CartState& carts = state_->carts();
    for (const Cart& c : carts.carts) {
        CartChip* chip = _cartChip(c);
        if (&c == a) {
            // The radius is half the pill's height, 28 px. The shadow room is passed as the inset
            // because the chip widget is larger than the pill it draws.
            auto* ring = new GlowPulse(Glows::nkPing(), chip,
                                       GlowPulse::Opts{.radius = kChipHeight / 2.0, .inset = chip->shadowRoom()});
            row->addWidget(ring);
            // The ring is what sits in the row and holds the chip, so the ring is the widget to
            // scroll into view.
            activeChip = ring;
        } else {
            row->addWidget(chip);
        }
    }
    // With 7 carts the chip for a new one is still offered, with 8 it is left out.
    if (carts.carts.size() < cart_chips::kMaxCarts) {
        QPointer<SaleState> st(state_);
        row->addWidget(new NewCartChip([st] {
            if (st) st->_addCart();
        }));
    }
    // The strip is stretched to the width of the area, and this takes up the spare width so the
    // chips stay together on the left.
    row->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("kassaCartChipsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent}"));
    scroll->viewport()->setAutoFillBackground(false);
    strip->setAutoFillBackground(false);
    scroll->setWidget(strip);
    // The scroll area fills what it holds with the window colour; the card shows through instead.
    strip->setAutoFillBackground(false);
    // The height follows the strip's hint, since the vertical scroll bar is off and a shorter area
    // would cut the chips.
    scroll->setFixedHeight(strip->sizeHint().height());
    cart_chips::keepInView(scroll, activeChip);
    return scroll;
}

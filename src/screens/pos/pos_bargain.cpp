/*
 * Turns a total agreed with the customer into a whole-cart discount. A state object keeps the
 * entry as text and derives the reached sum, discount, percent and loss from it on demand, so
 * these cannot go stale. The keypad, the chips and the remove button write through one setter,
 * whose signal makes the view refill its labels and repaint its chips. When the window crosses the
 * short-form height the widgets are thrown away and built again, while the state carries the entry
 * across. Confirming closes the route with the discount, which the awaiting coroutine hands to its
 * caller.
 */
#include "screens/pos/pos_bargain.h"

#include "core/i18n.h"
#include "core/narx.h"
#include "screens/pos/pos_dialog.h"
#include "screens/pos/pos_ui.h"
#include "screens/pos/pos_views.h"
#include "ui/frames.h"
#include "ui/navigator.h"
#include "ui/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

using namespace pos_ui;

namespace {

QString btx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

// Whole sums stay exact in a double up to 2^53.
QString bargainGrouped(int64_t v) { return i18n::group(double(v)); }

} // namespace

// ---- the state ---------------------------------------------------------------------------------

PosBargainState::PosBargainState(const Cart& cart, QObject* parent)
    : QObject(parent), rows_(carts::cartRows(cart)), full_(carts::cartFull(cart)) {
    // The purchase cost goes through narx as rows of its own, with the cost price in place of the
    // selling price and the same quantities.
    QList<SavdoQator> costs;
    costs.reserve(cart.lines.size());
    // A cost below zero is no cost.
    for (const CartLine& l : cart.lines) costs.push_back(SavdoQator{std::max(0.0, l.product.costPrice()), l.qty});
    cost_ = narx::jamiHisobla(costs);
    // The entry starts at the full sum less the discount the cart already has, so the dialog opens
    // on the total in force. A discount above the full sum starts it at 0.
    val_ = QString::number(std::max<int64_t>(0, full_ - carts::cartDiscount(cart)));
}

// The order here is the order of the chips on screen. The keys also end up in the chips' object
// names, from which refresh() reads them back.
QStringList PosBargainState::chipKeys() {
    return {QStringLiteral("3"), QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("r"), QStringLiteral("x")};
}

QString PosBargainState::chipLabel(const QString& key) {
    if (key == QLatin1String("r")) return btx("Yaxlitlash", "Округлить");
    if (key == QLatin1String("x")) return btx("Asl narx", "Исх. цена");
    return QStringLiteral("\u2212") + key + QLatin1Char('%');
}

int64_t PosBargainState::targetFor(const QString& key, int64_t full) {
    // An empty cart gives 0 for each key, so the code below can count on a positive sum.
    if (full <= 0) return 0;
    if (key == QLatin1String("x")) return full;
    if (key == QLatin1String("r")) {
        // The step grows with the sum and the division always rounds down: 47 300 takes step 5000
        // and gives 45 000, 1 234 000 takes step 10 000 and gives 1 230 000. A sum below 500 gives
        // 0.
        const int64_t step = full >= 1000000 ? 10000 : full >= 20000 ? 5000 : full >= 10000 ? 1000 : 500;
        return full / step * step;
    }
    bool ok = false;
    const int p = key.toInt(&ok);
    // toInt clears ok for a key that is not a number. The range keeps 100 − p between 0 and 100,
    // so the result cannot fall below zero.
    if (!ok || p < 0 || p > 100) return 0;
    // full × (100 − p) / 100 / 500 to the nearest whole number, halves up, in integers.
    const int64_t scaled = full * (100 - p);
    // 50 000 is the 100 of the percent times the step of 500, and 25 000 is half of it. For 47 300
    // and "3": 4 588 100 + 25 000 = 4 613 100, divided by 50 000 is 92, times 500 is 46 000.
    // Rounding up can pass a small full sum (900 at 3% gives 1000); reached() clamps that.
    return (scaled + 25000) / 50000 * 500;
}

// An entry deleted down to nothing counts as 0, which also keeps loss() false.
int64_t PosBargainState::v() const { return val_.isEmpty() ? 0 : val_.toLongLong(); }

int64_t PosBargainState::reached() const {
    // An entry above the full sum is cut to it, so bargaining never raises the price. The total
    // that comes back is the sum of the spread rows and may differ from the entry.
    const int64_t target = std::clamp<int64_t>(v(), 0, full_);
    return narx::taqsimla(rows_, double(target)).total;
}

// Taken from the reached sum and not from the entry, so that the discount and what the customer
// pays always add up to the full sum.
int64_t PosBargainState::discount() const { return std::max<int64_t>(0, full_ - reached()); }

int PosBargainState::percent() const {
    if (full_ < 1) return 0;
    // Rounds to the nearest whole percent, halves up, without fractions. Full 47 300 and discount
    // 1 300: (260 000 + 47 300) / 94 600 = 3. The check above keeps the divisor from being zero.
    return int((discount() * 200 + full_) / (2 * full_));
}

void PosBargainState::setVal(QString val) {
    // The same text again emits nothing, so a key that changes nothing causes no refresh.
    if (val == val_) return;
    val_ = std::move(val);
    emit changed();
}

void PosBargainState::key(const QString& k) { setVal(posKeyApply(val_, k)); }

// The target replaces the entry as plain digits, so the keypad can go on editing it from there.
void PosBargainState::chip(const QString& key) { setVal(QString::number(target(key))); }

void PosBargainState::clear() { setVal(QString::number(full_)); }

// ---- the view ----------------------------------------------------------------------------------

PosBargain::PosBargain(PosBargainState* state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("posBargainDialog"));
    // The state is created without a parent; from here the dialog owns it and deletes it.
    state_->setParent(this);
    auto* holder = new QVBoxLayout(this);
    holder->setContentsMargins(0, 0, 0, 0);
    // The connection is to the state, which outlives each body, so it is made once and not in
    // build().
    connect(state_, &PosBargainState::changed, this, [this] { refresh(); });
    build();
}

void PosBargain::build() {
    // A rebuild can be started from the window's resize event, so the old body is only hidden and
    // detached now and deleted once control is back in the event loop.
    if (body_) {
        body_->hide();
        layout()->removeWidget(body_);
        body_->setParent(nullptr);
        body_->deleteLater();
    }
    // These pointers lead into the old body. column() fills the list again and also replaces the
    // label pointers, so it has to run before refresh().
    chipFaces_.clear();
    body_ = new QWidget;
    auto* row = new QHBoxLayout(body_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme::space::page);
    row->addWidget(column(), 1, Qt::AlignTop);
    QPointer<PosBargain> self(this);
    auto* pad = new PosKeypad([self](const QString& k) { if (self) self->state_->key(k); }, compact_ ? 84 : 96,
                              QStringLiteral("000"));
    pad->setObjectName(QStringLiteral("posBargainKeypad"));
    pad->setFixedWidth(kKeypadWidth);
    row->addWidget(pad, 0, Qt::AlignTop);
    layout()->addWidget(body_);
    body_->show();
    // The new labels are empty until this call writes the current figures into them.
    refresh();
}

void PosBargain::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The window's height decides the form; it is followed while the dialog is open.
    if (!watched_) {
        // Looked up on the first show because the dialog is built without a parent, when window()
        // would give the dialog itself.
        watched_ = window();
        if (watched_ && watched_ != this) watched_->installEventFilter(this);
    }
    fitWindow();
}

bool PosBargain::eventFilter(QObject* o, QEvent* e) {
    // Only watches: the event goes on to the base class and still reaches the window.
    if (o == watched_ && e->type() == QEvent::Resize) fitWindow();
    return QWidget::eventFilter(o, e);
}

void PosBargain::fitWindow() {
    if (!watched_) return;
    const bool shortWindow = watched_->height() < kShortWindow;
    // Rebuilds only when the form changes, not on each resize step: 759 high takes the short form,
    // 760 the full one.
    if (shortWindow != compact_) {
        compact_ = shortWindow;
        build();
    }
    // The frame sizes the card by the content's hints; the wrapped lines count only for a width.
    const int inner = std::min(kWidth, watched_->width() - pos_dialog::kRoom) - 2 * pos_dialog::kInner;
    // Runs after a possible rebuild, because the two forms differ in height. The width is what
    // remains of the card after its inner margins; zero or less says nothing about the height and
    // is skipped.
    if (inner > 0 && layout()) setMinimumHeight(layout()->totalHeightForWidth(inner));
}

QWidget* PosBargain::column() {
    const AppTokens& t = tk();
    auto* host = new QWidget;
    const int gap = compact_ ? 8 : 14;
    auto* col = pos_ui::posColumn(host, {}, gap);
    QPointer<PosBargain> self(this);

    auto* head = new PosDialogHead(icons::percent, t.warnSoft, t.warnStrong, btx("Savdolashish", "Торг"),
                                   btx("Xaridor arzonroq so'radimi - kelishilgan jamini yozing.",
                                       "Покупатель просит дешевле — введите итог."),
                                   52, 24);
    head->setObjectName(QStringLiteral("posBargainHead"));
    col->addWidget(head);

    auto* fullRow = new QHBoxLayout;
    fullRow->setSpacing(theme::space::base);
    fullRow->addWidget(new PosLabel(btx("Savat narxi", "Цена корзины"), posText(t.muted, 15, {.weight = 600})), 1);
    // The undiscounted sum is struck through, as the old price beside the agreed one.
    DsTextStyle struck = posText(t.muted, 18, {.weight = 700});
    struck.font.setStrikeOut(true);
    auto* full = new PosLabel(bargainGrouped(state_->full()), struck, 1, Qt::AlignRight | Qt::AlignVCenter);
    full->setObjectName(QStringLiteral("posBargainFull"));
    full->setMinimumWidth(full->sizeHint().width());
    fullRow->addWidget(full);
    col->addLayout(fullRow);

    auto* agreed = new PaintedBox([this](QPainter& p, const QRectF& r) {
        const AppTokens& tt = tk(this);
        pos_ui::posFill(p, r, 20, tt.surface, tt.accent, 2);
    });
    agreed->setObjectName(QStringLiteral("posBargainAgreed"));
    auto* ac = pos_ui::posColumn(agreed, compact_ ? QMargins(20, 8, 20, 8) : QMargins(20, 14, 20, 14), 4);
    ac->addWidget(new PosLabel(btx("Kelishilgan jami", "Согласованный итог"), posText(t.muted, 14, {.weight = 700})));
    // Created without text; refresh() fills the label through value_.
    auto* big = compact_ ? new PosBigValue(QString(), 40, 34) : new PosBigValue(QString());
    value_ = big->label();
    value_->setObjectName(QStringLiteral("posBargainValue"));
    // The caret follows the figures.
    ac->addWidget(big, 0, Qt::AlignLeft);
    col->addWidget(agreed);

    chips_ = new QWidget;
    auto* cr = new QHBoxLayout(chips_);
    cr->setContentsMargins(0, 0, 0, 0);
    cr->setSpacing(theme::space::sm);
    for (const QString& key : PosBargainState::chipKeys()) {
        auto* face = new PaintedBox([this, key](QPainter& p, const QRectF& r) {
            const AppTokens& tt = tk(this);
            // Read while painting, so a repaint is enough to show a change. Chips whose targets
            // coincide light together: with a full sum of 1000 all five give 1000.
            const bool on = state_->lit(key);
            pos_ui::posFill(p, r, 14, on ? tt.warnSoft : tt.surface2, on ? tt.warn : QColor(Qt::transparent), 2);
            p.setPen(on ? tt.warnStrong : tt.text);
            // The label steps down the type scale before it is cut.
            const QString label = PosBargainState::chipLabel(key);
            qreal size = 15;
            while (size > 12 && QFontMetricsF(DsType::font(size, 700)).horizontalAdvance(label) > r.width() - 8) --size;
            p.setFont(DsType::font(size, 700));
            p.drawText(r.adjusted(4, 0, -4, 0), Qt::AlignCenter,
                       QFontMetricsF(p.font()).elidedText(label, Qt::ElideRight, r.width() - 8));
        });
        face->setFixedHeight(compact_ ? 44 : 52);
        face->setMinimumWidth(10);
        auto* tap = new PosTap(face, [self, key] { if (self) self->state_->chip(key); }, 0.94);
        tap->setObjectName(QStringLiteral("posBargainChip-") + key);
        // With the width hint ignored and equal stretch, the chips share the row evenly whatever
        // their label lengths.
        tap->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        cr->addWidget(tap, 1);
        chipFaces_ << tap;
    }
    col->addWidget(chips_);

    auto* boxes = new QHBoxLayout;
    boxes->setSpacing(theme::space::base);
    const int boxPad = compact_ ? 8 : 12;
    // Returns a tinted box and passes its value label out through the last argument, so that
    // refresh() can fill it.
    auto sumBox = [this, boxPad](const QString& label, const QString& tone, const QString& name, PosLabel** value) {
        auto* b = new PaintedBox([this, tone](QPainter& p, const QRectF& r) {
            pos_ui::posFill(p, r, 18, tk(this).tone(tone).soft);
        });
        b->setObjectName(name);
        const ToneColors tc = tk().tone(tone);
        auto* bc = pos_ui::posColumn(b, QMargins(16, boxPad, 16, boxPad), 4);
        bc->addWidget(new PosLabel(label, posText(tc.strong, 13, {.weight = 700})));
        *value = new PosLabel(QString(), posText(tc.strong, 22, {.weight = 800}));
        (*value)->setObjectName(name + QStringLiteral("Value"));
        bc->addWidget(*value);
        return b;
    };
    boxes->addWidget(sumBox(btx("Tushirildi", "Скидка"), QStringLiteral("ok"), QStringLiteral("posBargainDiscount"), &discount_), 1);
    boxes->addWidget(sumBox(btx("To'laydi", "Заплатит"), QStringLiteral("accent"), QStringLiteral("posBargainPays"), &pays_), 1);
    col->addLayout(boxes);

    loss_ = new PosLabel(QString(), posText(t.badStrong, 15, {.weight = 700}), 2, Qt::AlignLeft | Qt::AlignVCenter);
    loss_->setObjectName(QStringLiteral("posBargainLoss"));
    col->addWidget(loss_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(theme::space::base);
    auto* remove = new PosButton({.label = btx("Chegirmani olib tashlash", "Убрать скидку"),
                                  .onTap = [self] { if (self) self->state_->clear(); },
                                  .height = compact_ ? 54 : 60,
                                  .fontSize = 15});
    remove->label()->setColor(t.badStrong);
    remove->setObjectName(QStringLiteral("posBargainRemove"));
    buttons->addWidget(remove, 1);
    auto* ok = new PosButton({.label = btx("Tasdiqlash", "Подтвердить"), .icon = icons::check,
                              .onTap = [self] {
                                  if (!self) return;
                                  // Stored as qlonglong, the type showPosBargain() asks the dialog
                                  // for. It is read before the close, while the state certainly
                                  // exists.
                                  const QVariant value = QVariant::fromValue<qlonglong>(self->state_->discount());
                                  if (Navigator* nav = Navigator::of(self))
                                      if (Route* r = nav->routeOf(self)) nav->close(r, value);
                              },
                              .height = compact_ ? 54 : 60,
                              .fontSize = 18,
                              .primary = true});
    ok->setObjectName(QStringLiteral("posBargainConfirm"));
    buttons->addWidget(ok, 1);
    col->addLayout(buttons);
    return host;
}

// Shows the raw entry in the large field but the reached sum under what the customer pays, so the
// two can differ while typing.
void PosBargain::refresh() {
    value_->setText(bargainGrouped(state_->v()));
    discount_->setText(QStringLiteral("\u2212") + bargainGrouped(state_->discount()) + QStringLiteral(" · ") +
                       QString::number(state_->percent()) + QLatin1Char('%'));
    pays_->setText(bargainGrouped(state_->reached()));
    const bool loss = state_->loss();
    // The loss is measured against the entry: a cost of 50 000 and an entry of 45 000 show 5 000.
    loss_->setText(loss ? btx("Kelgan narxdan past — zarar", "Ниже закупки — убыток") + QLatin1Char(' ') +
                              bargainGrouped(state_->cost() - state_->v()) + QLatin1Char(' ') + btx("so'm", "сум")
                        : QString());
    loss_->setVisible(loss);
    for (QWidget* chip : chipFaces_) {
        // "posBargainChip-10" gives "10": all that follows the first hyphen, so the prefix must
        // not contain one.
        const QString key = chip->objectName().section(QLatin1Char('-'), 1);
        chip->setProperty("lit", state_->lit(key));
        // The face asks the state itself when it paints; the property alone would not repaint it.
        if (auto* tap = qobject_cast<PosTap*>(chip)) tap->child()->update();
    }
}

namespace pos_bargain {

QCoro::Task<std::optional<int64_t>> showPosBargain(QWidget* context, Cart cart) {
    // The cart is held by value, since the caller's own may change or go away while the dialog is
    // open.
    auto build = [cart](QWidget*) -> QWidget* { return new PosBargain(new PosBargainState(cart)); };
    QCoro::Task<std::optional<qlonglong>> shown = pos_dialog::showPosDialog<qlonglong>(context, build, PosBargain::kWidth);
    const std::optional<qlonglong> discount = co_await std::move(shown);
    // A closed dialog gives no value and a negative one is dropped, while 0 passes through: it
    // means the full price was confirmed.
    if (!discount || *discount < 0) co_return std::nullopt;
    co_return int64_t(*discount);
}

} // namespace pos_bargain

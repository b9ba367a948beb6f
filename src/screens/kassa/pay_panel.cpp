/*
 * Builds the checkout page of a sale: the sum to pay, the payment methods, the split of a payment,
 * the debt customer's details and the finish button. Edits and taps go to one shared PayState; its
 * SaleState then signals a change, and the header, panel, split box, debt block and page each run
 * their own sync() to bring the widgets in line. Parts whose structure depends on the state live
 * in slots and are rebuilt only when a signature string or a null pointer says so, which keeps
 * focus and typed text in place. When the active cart has no lines left, the page hides its
 * content and closes its own route.
 */
#include "screens/kassa/pay_panel.h"

#include "core/api.h"
#include "core/async.h"
#include "core/carts/carts.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/perms.h"
#include "screens/kassa/bargain_sheet.h"
#include "screens/kassa/sale_mode.h"
#include "screens/kassa/sale_state.h"
#include "ui/anim/decor.h"
#include "ui/anim/glow.h"
#include "ui/anim/kf.h"
#include "ui/ds_controls.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/inputs/fields.h"
#include "ui/navigator.h"
#include "ui/theme.h"
#include "ui/toast.h"
#include "ui/trust_views.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;

namespace {

// Keys of the two methods told apart here by name; the code below treats a key that is neither of
// them as debt.
const QString kCash = QStringLiteral("cash");
const QString kCard = QStringLiteral("card");

QString tr_(const char* key) { return i18n::t(QString::fromLatin1(key)); }

// Installs the layout on the widget, so it may run only once per widget. Margins start at zero; a
// caller that wants an inset sets it on the returned layout.
QVBoxLayout* payColumn(QWidget* w, int spacing = 0) {
    auto* lay = new QVBoxLayout(w);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(spacing);
    return lay;
}

// Plain text is forced because customer names pass through here: QLabel would otherwise detect
// markup in a name and render it. The label has no parent until a layout or wrapper takes it.
QLabel* payText(const QString& text, const DsTextStyle& style, bool wrap = false) {
    auto* l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(wrap);
    style.applyTo(l);
    return l;
}

// Empties a slot; the old views may be running the handler that changed the state.
void emptySlot(QWidget* slot) {
    // The slot must already have a layout, which payColumn gives it. takeAt hands over the layout
    // item but not the widget inside it, so the two are disposed of separately, and a spacer item
    // has no widget at all.
    auto* lay = slot->layout();
    while (QLayoutItem* it = lay->takeAt(0)) {
        if (QWidget* old = it->widget()) {
            old->hide();
            // Leaving the slot's child tree at once means searches under the slot no longer meet
            // the old view, while the object itself lives on until the event loop deletes it.
            old->setParent(nullptr);
            old->deleteLater();
        }
        delete it;
    }
}

// Adds the view to the layout and shows it now: a layout shows a new child only on the next turn of the loop.
void addShown(QLayout* lay, QWidget* view) {
    lay->addWidget(view);
    view->show();
}

// A null view empties the slot and hides it, so it takes no room in the column; this is how the
// debt block disappears.
void putInSlot(QWidget* slot, QWidget* view) {
    emptySlot(slot);
    if (view) addShown(slot->layout(), view);
    slot->setVisible(view != nullptr);
}

// The bounce of the split's rest: still, a small swell at 0.72 (4 s).
const KfSpec& aRest() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("aRest");
        k.period = 4000ms;
        k.curve = anim::Curve::bezier(0.2, 0.8, 0.2, 1.0);
        // Positions are fractions of the period: with 4000 ms the scale rests at 1 until 2560 ms,
        // peaks at 1.08 at 2880 ms and is back at 1 by 3200 ms.
        k.scale = anim::Track{{0, 1}, {0.64, 1}, {0.72, 1.08}, {0.8, 1}, {1, 1}};
        return k;
    }();
    return s;
}

// The known customer's check: a dip and a pop (played every 3.4 s).
const KfSpec& aPopCheck() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("aPop");
        k.period = 3400ms;
        k.curve = anim::Curve::bezier(0.2, 0.8, 0.2, 1.0);
        // With a period of 3400 ms the check is still until about 2108 ms, dips to 0.8 at 2312 ms,
        // overshoots to 1.14 at 2584 ms and settles by 2856 ms.
        k.scale = anim::Track{{0, 1}, {0.62, 1}, {0.68, 0.8}, {0.76, 1.14}, {0.84, 1}, {1, 1}};
        return k;
    }();
    return s;
}

// A one-line text field with its caption above (the debt customer's name).
class PayTextField : public FieldBase {
public:
    PayTextField(const QString& label, const QString& hint, QWidget* parent = nullptr) : FieldBase(parent) {
        auto* col = payColumn(this, 6);
        col->addWidget(new FieldLabel(label, this));
        col->addWidget(box_);
        edit()->setPlaceholderText(hint);
        wire();
    }
};

// A text button: an optional icon and a label in one colour.
DsTappable* payLink(const QString& icon, const QString& text, const QColor& color, int size, QWidget* parent = nullptr) {
    // The tap handler is left to the caller. The minimum height keeps the tap area tall although
    // the text itself is small.
    auto* b = new DsTappable(parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(40);
    auto* row = new QHBoxLayout(b);
    row->setContentsMargins(theme::space::xxs, 0, theme::space::xxs, 0);
    row->setSpacing(theme::space::xs);
    // An empty icon name gives a bare label, as the cancel link of the split box uses it.
    if (!icon.isEmpty()) {
        auto* i = new DsIcon(icon, 18, b);
        i->setColor(color);
        row->addWidget(i);
    }
    auto* l = payText(text, DsType::text(size, {.color = color, .weight = 600}));
    row->addWidget(l);
    return b;
}

} // namespace

// The sum to pay in the big style with the currency after it, shrunk to fit one line.
class PaySumText : public QWidget {
public:
    // The height is fixed and the width takes what the row gives; a long sum is made to fit while
    // painting, so it never asks the layout for more room.
    explicit PaySumText(QWidget* parent = nullptr) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(36);
    }
    // Takes the grouped figures alone, since paintEvent adds the currency word. A repaint is
    // enough because the size hints don't depend on the text.
    void setAmount(const QString& digits) {
        digits_ = digits;
        update();
    }
    QSize sizeHint() const override { return {200, 36}; }
    QSize minimumSizeHint() const override { return {40, 36}; }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        QFont big = DsType::big(26).font;
        QFont unit = DsType::text(13, {.weight = 600}).font;
        const QString word = QLatin1Char(' ') + i18n::t(QStringLiteral("currency"));
        qreal bw = QFontMetricsF(big).horizontalAdvance(digits_);
        qreal uw = QFontMetricsF(unit).horizontalAdvance(word);
        if (bw + uw > width() && bw + uw > 0) {
            // Both fonts shrink by the same factor, so their proportion holds. For a width of 150
            // with figures of 160 and a word of 40, k is 0.75: a 26 px font becomes 19 px and a 13
            // px one 9 px. The floors of 8 and 7 stop the sizes from reaching zero on a very
            // narrow widget.
            const qreal k = width() / (bw + uw);
            big.setPixelSize(std::max(8, int(big.pixelSize() * k)));
            unit.setPixelSize(std::max(7, int(unit.pixelSize() * k)));
            // Measured again because the currency word is drawn from the end of the figures; the
            // old width would leave a gap there.
            bw = QFontMetricsF(big).horizontalAdvance(digits_);
        }
        const QFontMetricsF fm(big);
        // Centres the span from ascent to descent. With a height of 36, an ascent of 24 and a
        // descent of 6 the baseline lies at 27, and the text covers 3 to 33. The currency word
        // shares this baseline.
        const qreal base = (height() + fm.ascent() - fm.descent()) / 2;
        p.setFont(big);
        p.setPen(t.text);
        p.drawText(QPointF(0, base), digits_);
        p.setFont(unit);
        p.setPen(theme::withOpacity(t.text, 0.75));
        p.drawText(QPointF(bw, base), word);
    }

private:
    QString digits_;
};

// ---- LocalPhoneFormatter_ -------------------------------------------------------

TextValue LocalPhoneFormatter_::format(const TextValue& o, const TextValue& n) const {
    // Works on bare digits and lets _localPhone put the grouping back. If an edit shortens the
    // text but leaves the digits equal, regrouping alone would restore the same text and the
    // deletion would have no effect. So the last digit is dropped: digits 901 become 90.
    QString digits = format::phoneDigits(n.text);
    const QString oldDigits = format::phoneDigits(o.text);
    // Only a blank was deleted: the digit before it goes.
    if (n.text.size() < o.text.size() && digits == oldDigits) digits = oldDigits.left(oldDigits.size() - 1);
    // The blanks may have moved in the regrouped text, so the caret goes to its end instead of
    // keeping its old offset.
    return TextValue::atEnd(PayState::_localPhone(digits));
}

// ---- method buttons -------------------------------------------------------------

PayMethodButton::PayMethodButton(const QString& method, bool selected, std::function<void(const QString&)> onPick,
                                 QWidget* parent)
    : QWidget(parent), method_(method), selected_(selected), onPick_(std::move(onPick)) {
    // The method key is part of the object name, so a button can be looked up by its method.
    setObjectName(QStringLiteral("payMethod-") + method);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Lets the row become narrower than its labels; paintEvent then stacks the icon over the label
    // and elides what still does not fit.
    setMinimumWidth(40);
}

// An unknown key falls through to the debt label, and iconFor does the same with the icon. A new
// method needs a case in both, or it will look like debt.
QString PayMethodButton::labelFor(const QString& method) {
    if (method == kCash) return tr_("payCash");
    if (method == kCard) return tr_("payCard");
    return tr_("payDebt");
}

QString PayMethodButton::iconFor(const QString& method) {
    if (method == kCash) return QStringLiteral("payments");
    if (method == kCard) return QStringLiteral("credit_card");
    return QStringLiteral("menu_book");
}

QString PayMethodButton::label() const { return labelFor(method_); }

// Acts on release, and only with the left button inside the bounds, so dragging off the button
// before letting go cancels the pick.
void PayMethodButton::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onPick_) {
        // Copies keep the call independent of this button's members: picking a method changes the
        // state, and the panel's sync() may take the whole row out of its slot before the call
        // returns.
        const auto pick = onPick_;
        const QString m = method_;
        pick(m);
    }
}

void PayMethodButton::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (selected_) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.accent);
        p.drawRoundedRect(QRectF(rect()), theme::radius::xl, theme::radius::xl);
    }
    const QColor ink = selected_ ? QColor(Qt::white) : t.text;
    const QColor iconInk = selected_ ? QColor(Qt::white) : t.muted;
    const QFont f = DsType::text(14, {.weight = 600}).font;
    const QFontMetricsF fm(f);
    const QString text = label();
    // Every button of the row keeps the one label size; when some label does not
    // fit beside its icon ("Наличные" on a narrow panel), every icon goes above its label.
    const auto fitsInline = [&fm](const PayMethodButton* b) {
        // The numbers are 8 px of spare room, the 17 px icon and the 6 px gap, 31 in all: a button
        // 100 px wide keeps its icon inline for a label of up to 69 px.
        return fm.horizontalAdvance(b->label()) <= b->width() - 8 - 17 - 6;
    };
    // The direct parent is not always the row, because the selected button sits inside a
    // GlowPulse. Without an ancestor of that name the button decides by its own width alone.
    QWidget* row = parentWidget();
    while (row && row->objectName() != QLatin1String("payButtons")) row = row->parentWidget();
    // The button's own label is tested first; the other buttons are measured only if it fits,
    // since one label that doesn't fit settles the layout.
    bool stacked = !fitsInline(this);
    if (row && !stacked)
        for (const PayMethodButton* b : row->findChildren<PayMethodButton*>())
            stacked = stacked || !fitsInline(b);
    p.setFont(f);
    p.setPen(ink);
    if (!stacked) {
        const qreal tw = fm.horizontalAdvance(text);
        // Centres icon, gap and label as one group. For a width of 120 and a label of 60 the icon
        // starts at 18.5 and the label 23 px further on, past the 17 px icon and the 6 px gap.
        const qreal x = (width() - 17 - 6 - tw) / 2;
        ds::paintIcon(p, QRectF(x, (height() - 17) / 2.0, 17, 17), iconFor(method_), iconInk, 17);
        p.drawText(QRectF(x + 23, 0, tw + 2, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        return;
    }
    // Centres the 17 px icon, 1 px of space and the label line as a block. With a height of 40 and
    // a line of 18 the icon starts at 2 and the label at 20.
    const qreal top = (height() - 17 - 1 - fm.height()) / 2;
    ds::paintIcon(p, QRectF((width() - 17) / 2.0, top, 17, 17), iconFor(method_), iconInk, 17);
    p.drawText(QRectF(2, top + 18, width() - 4, fm.height()), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
               fm.elidedText(text, Qt::ElideRight, width() - 4));
}

PayButtons::PayButtons(const QStringList& methods, std::function<void(const QString&)> onPick,
                       const QString& selected, int height, std::optional<QColor> background, QWidget* parent)
    : QWidget(parent), background_(background) {
    setObjectName(QStringLiteral("payButtons"));
    setFixedHeight(height);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(theme::space::xxs, theme::space::xxs, theme::space::xxs, theme::space::xxs);
    row->setSpacing(theme::space::xxs);
    // The selection is fixed when the row is built, so the owners here create a new row for
    // another choice. If the selected key is not in the list, no button is highlighted.
    for (const QString& m : methods) {
        auto* b = new PayMethodButton(m, m == selected, onPick);
        // The list keeps the buttons themselves, not the glow wrapper, so button() also finds the
        // selected one.
        buttons_ << b;
        if (m == selected)
            row->addWidget(new GlowPulse(Glows::zmBreath(), b, GlowPulse::Opts{.radius = 12.0}), 1);
        else
            row->addWidget(b, 1);
    }
}

// Gives null for a method this row does not offer.
PayMethodButton* PayButtons::button(const QString& method) const {
    for (auto* b : buttons_)
        if (b->method() == method) return b;
    return nullptr;
}

void PayButtons::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    // The default fill is looked up on each paint, while a background passed to the constructor is
    // used as it was given.
    ds::paintOutlinedBox(p, rect(), background_.value_or(t.surface2), t.line, 16);
}

// ---- split box ------------------------------------------------------------------

SplitBox::SplitBox(PayState* pay, QWidget* parent) : QWidget(parent), pay_(pay) {
    setObjectName(QStringLiteral("kassaSplitBox"));
    const AppTokens& t = tk(this);
    auto* col = payColumn(this, 10);
    col->setContentsMargins(theme::space::base, theme::space::base, theme::space::base, theme::space::base);

    // The label starts empty because it depends on the payment method; sync() sets it as a
    // floating label.
    amount_ = new AmountField(AmountField::Params{.label = QString(), .autofocus = true});
    amount_->setObjectName(QStringLiteral("kassaSplitAmount"));
    // Filled before the signal is connected, so the initial value isn't sent back to the state as
    // an edit by the user.
    amount_->setText(pay->splitAmount());
    connect(amount_, &FieldBase::changed, this, [this](const QString& text) {
        if (pay_) pay_->editSplitAmount(text);
    });
    col->addWidget(amount_);

    auto* stripBody = new QWidget;
    auto* stripRow = new QHBoxLayout(stripBody);
    stripRow->setContentsMargins(0, 0, 0, 0);
    restLabel_ = payText(QString(), DsType::text(14, {.weight = 600}), true);
    stripRow->addWidget(restLabel_, 1);
    rest_ = payText(QString(), DsType::text(17, {.weight = 700}));
    rest_->setObjectName(QStringLiteral("kassaSplitRest"));
    stripRow->addWidget(new Kf(aRest(), rest_));
    strip_ = new DsCard(stripBody);
    strip_->setRadius(12);
    strip_->setPadding(QMargins(12, 6, 12, 6));
    strip_->setMinimumHeight(36);
    col->addWidget(strip_);

    auto* hintRow = new QHBoxLayout;
    hintRow->setContentsMargins(0, 0, 0, 0);
    hint_ = payText(QString(), DsType::text(13, {.color = t.muted}), true);
    hintRow->addWidget(hint_, 1);
    auto* cancel = payLink(QString(), tr_("cancel"), t.badStrong, 14);
    cancel->setObjectName(QStringLiteral("kassaSplitCancel"));
    cancel->setOnTap([this] {
        if (pay_) pay_->_closeSplit();
    });
    hintRow->addWidget(cancel);
    col->addLayout(hintRow);

    methodsSlot_ = new QWidget;
    payColumn(methodsSlot_);
    col->addWidget(methodsSlot_);
    connect(pay->sale(), &SaleState::changed, this, [this] { sync(); });
    // Comes last because sync() writes to the labels, the strip and the slot created above.
    sync();
}

QString SplitBox::restShown() const { return rest_->text(); }
QString SplitBox::restLabelShown() const { return restLabel_->text(); }
QString SplitBox::hintShown() const { return hint_->text(); }

void SplitBox::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    ds::paintOutlinedBox(p, rect(), Qt::NoBrush, t.line, 18);
}

void SplitBox::sync() {
    // The box can still hear the very change that closed the split: the panel has then taken it
    // out of the slot, but its deletion is pending. Returning here also protects the dereferences
    // of splitMethod() below.
    if (!pay_ || !pay_->splitMethod()) return;
    const AppTokens& t = tk(this);
    // This one flag switches the whole box between two readings: the amount handed over with the
    // rest going to debt, in the bad tone, or the part paid by the main method with a rest for
    // another method, in the accent tone.
    const bool first = pay_->_debtFirst();
    const QString label = first ? tr_("debtGiven")
                                : tr_("splitPaid") + QStringLiteral(" — ") +
                                      (pay_->payment() == kCash ? tr_("payCash") : tr_("payCard"));
    if (amount_->box()->floatingLabel() != label) amount_->box()->setFloatingLabel(label);
    // Typing comes back here through the state's change signal. Setting equal text again would
    // throw the caret to the end, so the field is written only when the state holds something
    // else.
    if (amount_->text() != pay_->splitAmount()) amount_->setText(pay_->splitAmount());

    bad_ = first;
    const ToneColors tone = t.tone(first ? QStringLiteral("bad") : QStringLiteral("accent"));
    strip_->setColor(tone.soft);
    restLabel_->setText(first ? tr_("debtGoesToDebt") : tr_("splitRest"));
    DsType::text(14, {.color = tone.strong, .weight = 600}).applyTo(restLabel_);
    rest_->setText(i18n::fmt(double(pay_->rest())));
    DsType::text(17, {.color = tone.strong, .weight = 700}).applyTo(rest_);
    hint_->setText(first ? tr_("debtGivenHow") : tr_("splitRestTo"));

    QStringList others = PayState::_methods();
    others.removeAll(pay_->payment());
    // Joins the offered methods and the chosen one. With cash and card on offer, cash as the
    // payment and card picked, it reads card/card. Typing an amount leaves it unchanged, so the
    // row is not rebuilt and its glow is not restarted on each keystroke.
    const QString sig = others.join(QLatin1Char(',')) + QLatin1Char('/') + *pay_->splitMethod();
    if (sig != methodsSig_) {
        methodsSig_ = sig;
        // The callback holds a guarded pointer to the state instead of this box, so it does
        // nothing once the state is gone.
        QPointer<PayState> pay = pay_;
        methods_ = new PayButtons(others, [pay](const QString& m) {
            if (pay) pay->_pickSplitMethod(m);
        }, *pay_->splitMethod(), 44, t.surface);
        methods_->setObjectName(QStringLiteral("kassaSplitMethods"));
        putInSlot(methodsSlot_, methods_);
    }
}

// ---- debt block -----------------------------------------------------------------

DebtFields::DebtFields(PayState* pay, QWidget* parent) : QWidget(parent), pay_(pay) {
    setObjectName(QStringLiteral("kassaDebtFields"));
    const AppTokens& t = tk(this);
    auto* col = payColumn(this);
    col->setContentsMargins(0, theme::space::md, 0, 0);

    col->addWidget(new FieldLabel(tr_("debtPhoneLabel")));
    col->addSpacing(theme::space::xs);
    phone_ = new PhoneField(PhoneField::Params{.label = tr_("debtPhoneLabel"), .prefixed = true});
    phone_->setObjectName(QStringLiteral("kassaDebtPhone"));
    // The local groups only; the "+998" stands before the field.
    inputs::bind(phone_->edit(), {std::make_shared<LocalPhoneFormatter_>()});
    // Set after the formatter is bound and before the change signal is connected, so the stored
    // number does not come back as an edit.
    phone_->setText(pay->debtPhone());
    check_ = new DsIcon(QStringLiteral("check_circle"), 20);
    check_->setObjectName(QStringLiteral("kassaDebtCheck"));
    check_->setColor(t.okStrong);
    phone_->box()->addSuffix(check_);
    connect(phone_, &FieldBase::changed, this, [this](const QString& text) {
        if (pay_) pay_->editDebtPhone(text);
    });
    col->addWidget(phone_);

    odd_ = payText(tr_("phoneOddCode"), DsType::text(13, {.color = t.warnStrong, .weight = 500}), true);
    odd_->setObjectName(QStringLiteral("kassaPhoneOdd"));
    col->addSpacing(theme::space::xxs);
    col->addWidget(odd_);
    col->addSpacing(theme::space::sm);

    // Holds one of the note, the name field or the known customer's card, the card possibly with a
    // warning below it; sync() swaps them.
    statusSlot_ = new QWidget;
    payColumn(statusSlot_, 10);
    col->addWidget(statusSlot_);
    col->addSpacing(theme::space::md);

    due_ = new DateField(DateField::Params{
        .label = tr_("payDeadline") + QStringLiteral(" (") + tr_("optional") + QLatin1Char(')'),
        .quickDays = {7, 14, 30}});
    due_->setObjectName(QStringLiteral("kassaDueDate"));
    // As with the phone, the stored date goes in before the signal is connected.
    due_->setText(pay->dueDate());
    connect(due_, &FieldBase::changed, this, [this](const QString& text) {
        if (pay_) pay_->editDueDate(text);
    });
    col->addWidget(due_);
    col->addSpacing(theme::space::sm);
    col->addWidget(payText(tr_("phoneWhy"), DsType::text(13, {.color = t.muted, .height = 1.35}), true));
    col->addSpacing(theme::space::xxs);
    col->addWidget(payText(tr_("dataNotice"), DsType::text(13, {.color = t.muted, .height = 1.35}), true));

    connect(pay->sale(), &SaleState::changed, this, [this] { sync(); });
    sync();
}

// Asks for the icon's own hidden flag. isVisible() would also be false whenever a parent is not on
// screen, and so would not tell what sync() decided.
bool DebtFields::checkShown() const { return !check_->isHidden(); }
bool DebtFields::oddShown() const { return !odd_->isHidden(); }

void DebtFields::sync() {
    if (!pay_) return;
    const AppTokens& t = tk(this);
    // The state may hold another text than the field, for instance after a change made elsewhere.
    // Equal text is left alone to keep the caret where the user is typing.
    if (phone_->text() != pay_->debtPhone()) phone_->setText(pay_->debtPhone());
    if (due_->text() != pay_->dueDate()) due_->setText(pay_->dueDate());
    const auto& known = pay_->knownCustomer();
    check_->setVisible(known.has_value());
    const QString phone = pay_->debtPhone();
    // The warning waits for a complete number, so that a half-typed one is not called odd.
    odd_->setVisible(format::isPhoneFilled(phone) && !format::isKnownOperator(phone));

    QString status;
    // The order matters: an incomplete number comes before everything else, and a running lookup
    // hides the name field until it is known whether the customer exists.
    if (!format::isPhoneFilled(phone)) status = QStringLiteral("first");
    else if (pay_->lookingUp()) status = QStringLiteral("looking");
    else if (!known) status = QStringLiteral("name");
    else status = QStringLiteral("known");
    // The customer's data is part of the signature, so a new balance rebuilds the card although
    // the status is still known. While a name is being typed the signature stays the same and the
    // field keeps its focus.
    const QString sig = status + (known ? QString::fromStdString(known->map().dump()) : QString());
    if (sig == statusSig_) {
        // The view stays, but the name in the state may have changed without the field, so only
        // its text is brought in line.
        if (name_ && name_->text() != pay_->debtName()) name_->setText(pay_->debtName());
        return;
    }
    statusSig_ = sig;
    status_ = status;
    // Both pointers are cleared before the slot is emptied, so neither is left pointing at a view
    // that is about to be deleted; the branch below sets the one that applies.
    name_ = nullptr;
    known_ = nullptr;
    emptySlot(statusSlot_);
    auto* lay = statusSlot_->layout();
    if (status == QLatin1String("first") || status == QLatin1String("looking")) {
        auto* note = payText(tr_(status == QLatin1String("first") ? "debtPhoneFirst" : "debtLooking"),
                             DsType::text(13, {.color = t.muted}), true);
        note->setObjectName(QStringLiteral("kassaDebtNote"));
        addShown(lay, note);
        return;
    }
    if (status == QLatin1String("name")) {
        auto* name = new PayTextField(tr_("debtNameLabel"), tr_("debtCustomerPlaceholder"));
        name->setObjectName(QStringLiteral("kassaDebtName"));
        name->setText(pay_->debtName());
        connect(name, &FieldBase::changed, this, [this](const QString& text) {
            if (pay_) pay_->editDebtName(text);
        });
        name_ = name;
        addShown(lay, name);
        return;
    }

    // The known customer.
    const QString cname = known->s("name");
    const double balance = known->n("balance");
    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme::space::md);
    auto* left = new QVBoxLayout;
    left->setSpacing(theme::space::hair);
    auto* foundRow = new QHBoxLayout;
    foundRow->setSpacing(theme::space::xs);
    auto* tick = new DsIcon(QStringLiteral("check_circle"), 16);
    tick->setColor(t.okStrong);
    foundRow->addWidget(new Kf(aPopCheck(), tick));
    foundRow->addWidget(payText(tr_("debtKnownFound"), DsType::text(13, {.color = t.okStrong, .weight = 600})), 1);
    left->addLayout(foundRow);
    auto* nameLabel = payText(cname, DsType::text(16, {.color = t.text, .weight = 700}), true);
    nameLabel->setObjectName(QStringLiteral("kassaKnownName"));
    left->addWidget(nameLabel);
    row->addLayout(left, 1);
    auto* right = new QVBoxLayout;
    right->setSpacing(theme::space::hair);
    // Only a positive balance counts as debt; zero or a negative one shows the note that there is
    // none. Both labels carry the same object name, so a lookup finds whichever is shown.
    if (balance > 0) {
        auto* cap = payText(tr_("knownCustomerDebt"), DsType::text(13, {.color = t.muted}));
        cap->setAlignment(Qt::AlignRight);
        right->addWidget(cap, 0, Qt::AlignRight);
        auto* owed = payText(i18n::fmt(balance), DsType::text(15, {.color = t.badStrong, .weight = 700}));
        owed->setObjectName(QStringLiteral("kassaKnownBalance"));
        right->addWidget(new GlowPulse(Glows::aRed(), owed, GlowPulse::Opts{.radius = 8.0}), 0, Qt::AlignRight);
    } else {
        auto* none = payText(tr_("debtNoDebtYet"), DsType::text(13, {.color = t.muted}));
        none->setObjectName(QStringLiteral("kassaKnownBalance"));
        right->addWidget(none, 0, Qt::AlignRight);
    }
    row->addLayout(right);
    auto* card = new DsCard(body);
    card->setObjectName(QStringLiteral("kassaKnownCustomer"));
    card->setColor(t.okSoft);
    card->setBorder(theme::withOpacity(t.ok, 0.35));
    card->setRadius(16);
    card->setPadding(QMargins(14, 12, 14, 12));
    known_ = card;
    addShown(lay, card);

    const std::optional<Trust> trust = known->trust();
    // The warning itself decides from the trust data whether it has something to show. If not, it
    // is deleted directly, which is possible because it has no parent or layout yet.
    auto* warning = new TrustWarning(trust, cname, true);
    if (!warning->shown()) {
        delete warning;
        return;
    }
    // A customer without trust data is taken as new, which shows the warning without a pulse; only
    // the bad and warn levels pulse.
    const QString level = trust ? trust->level() : QStringLiteral("new");
    const bool pulse = level == QLatin1String("bad") || level == QLatin1String("warn");
    addShown(lay, new GlowPulse(Glows::zmWarn(), warning, GlowPulse::Opts{.radius = 16.0, .enabled = pulse}));
}

// ---- checkout header ------------------------------------------------------------

CheckoutHeader::CheckoutHeader(PayState* pay, QWidget* parent) : QWidget(parent), pay_(pay) {
    setObjectName(QStringLiteral("kassaCheckoutHeader"));
    const AppTokens& t = tk(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme::space::sm);
    auto* col = new QVBoxLayout;
    col->setSpacing(theme::space::hair);
    first_ = payText(QString(), DsType::text(13, {.color = t.muted}));
    first_->setObjectName(QStringLiteral("kassaCheckoutFirst"));
    col->addWidget(first_);
    sum_ = new PaySumText;
    sum_->setObjectName(QStringLiteral("kassaCheckoutSum"));
    // The sum breathes a blue glow behind its figures.
    auto* shadow = new QGraphicsDropShadowEffect(sum_);
    shadow->setOffset(0, 0);
    shadow->setBlurRadius(0);
    shadow->setColor(Qt::transparent);
    sum_->setGraphicsEffect(shadow);
    // The effect belongs to the sum widget, while the glow keeps calling this handler; the guarded
    // pointer turns a call after the effect's deletion into nothing.
    QPointer<QGraphicsDropShadowEffect> fx(shadow);
    auto* glow = new TextGlow(Glows::nkGlowTxt(), [fx](const QVector<TextShadow>& shadows) {
        if (!fx) return;
        if (shadows.isEmpty()) {
            fx->setColor(Qt::transparent);
            return;
        }
        fx->setColor(shadows.first().color);
        // A drop shadow effect draws a single shadow, so only the first of the list is used, with
        // its radius doubled: 8 becomes 16.
        fx->setBlurRadius(shadows.first().blurRadius * 2);
    }, std::nullopt, true, sum_);
    const Cart* shownCart = pay->sale()->active();
    // Starts from the current total, or 0 without a cart, so that the first sync() brings an equal
    // value and not a jump from zero.
    pop_ = new PopOnChange(QVariant(qlonglong(shownCart ? carts::cartTotal(*shownCart) : 0)), glow);
    col->addWidget(pop_);
    discountRow_ = new QWidget;
    auto* dRow = new QHBoxLayout(discountRow_);
    dRow->setContentsMargins(0, 0, 0, 0);
    dRow->setSpacing(theme::space::sm);
    full_ = payText(QString(), DsType::text(13, {.color = t.muted}));
    full_->setObjectName(QStringLiteral("kassaCheckoutFull"));
    QFont struck = full_->font();
    struck.setStrikeOut(true);
    full_->setFont(struck);
    dRow->addWidget(full_);
    off_ = payText(QString(), DsType::text(13, {.color = t.okStrong, .weight = 600}), true);
    off_->setObjectName(QStringLiteral("kassaCheckoutOff"));
    dRow->addWidget(off_, 1);
    col->addWidget(discountRow_);
    row->addLayout(col, 1);
    // The permission is read once, when the header is built. Without it there is no pill, which is
    // why sync() tests the pointer before setting the label.
    if (Perms::can(QStringLiteral("pos_discount"))) {
        QPointer<PayState> p(pay);
        pill_ = new DsButton(QString(), [p] {
            if (p) async::detach(p->_openBargain(), QStringLiteral("kassa: bargain"));
        }, DsButtonKind::secondary);
        pill_->setObjectName(QStringLiteral("kassaBargainPill"));
        pill_->setIcon(QStringLiteral("sell"));
        pill_->setButtonHeight(44);
        row->addWidget(pill_, 0, Qt::AlignVCenter);
    }
    connect(pay->sale(), &SaleState::changed, this, [this] { sync(); });
    sync();
}

QString CheckoutHeader::firstLine() const { return first_->text(); }

// Returns an empty string when no discount is shown, otherwise the full price and the reduction
// separated by a space.
QString CheckoutHeader::discountShown() const {
    return discountRow_->isHidden() ? QString() : full_->text() + QLatin1Char(' ') + off_->text();
}

void CheckoutHeader::sync() {
    if (!pay_) return;
    const Cart* c = pay_->sale()->active();
    // Without an active cart the header keeps its last texts; the page hides its content in that
    // case.
    if (!c) return;
    const QString name = c->name.trimmed();
    // A name of blanks counts as no name, and the cart is then shown by its number.
    const QString who = name.isEmpty() ? tr_("cartNo") + QStringLiteral(" №") + QString::number(c->no) : name;
    first_->setText(who + QStringLiteral(" · ") + QString::number(c->lines.size()) + QLatin1Char(' ') +
                    tr_("itemsShort") + QStringLiteral(" · ") + tr_("total"));
    const int64_t total = carts::cartTotal(*c);
    // Grouped figures without a currency, because the sum widget draws the currency word itself.
    sumText_ = i18n::group(double(total));
    sum_->setAmount(sumText_);
    pop_->setValue(QVariant(qlonglong(total)));
    const int64_t discount = carts::cartDiscount(*c);
    discountRow_->setVisible(discount > 0);
    if (discount > 0) {
        full_->setText(i18n::fmt(double(carts::cartFull(*c))));
        off_->setText(tr_("bargainOff") + QStringLiteral(" −") + i18n::fmt(double(discount)));
    }
    if (pill_) pill_->setLabel(tr_(discount < 1 ? "bargainOpen" : "bargainEdit"));
}

// ---- checkout panel -------------------------------------------------------------

CheckoutPanel::CheckoutPanel(PayState* pay, QWidget* parent) : QWidget(parent), pay_(pay) {
    // Carries the panel's key, so that the panel can be scrolled into view.
    setObjectName(QStringLiteral("kassaPayState"));
    // The methods, the split and the debt block each have a slot inside the card, which fixes
    // their order however often they come and go. The finish button stands below the card.
    auto* col = payColumn(this);
    auto* inner = new QWidget;
    auto* innerCol = payColumn(inner);
    methodsSlot_ = new QWidget;
    payColumn(methodsSlot_);
    innerCol->addWidget(methodsSlot_);
    innerCol->addSpacing(theme::space::xs);
    splitSlot_ = new QWidget;
    payColumn(splitSlot_);
    innerCol->addWidget(splitSlot_);
    debtSlot_ = new QWidget;
    payColumn(debtSlot_);
    innerCol->addWidget(debtSlot_);
    auto* card = new DsCard(inner);
    card->setRadius(24);
    card->setPadding(QMargins(14, 14, 14, 14));
    col->addWidget(card);
    col->addSpacing(theme::space::base);
    finish_ = new DsButton(tr_("finishSale"));
    finish_->setObjectName(QStringLiteral("kassaFinish"));
    finish_->setIcon(QStringLiteral("check"));
    finish_->setButtonHeight(56);
    finish_->setExpand(true);
    col->addWidget(finish_);
    connect(pay->sale(), &SaleState::changed, this, [this] { sync(); });
    sync();
}

void CheckoutPanel::sync() {
    if (!pay_) return;
    // The offered methods are part of the signature along with the payment, so the row is rebuilt
    // if either changes and left alone on other changes of the sale.
    const QString sig = PayState::_methods().join(QLatin1Char(',')) + QLatin1Char('/') + pay_->payment();
    if (sig != methodsSig_) {
        methodsSig_ = sig;
        QPointer<PayState> pay = pay_;
        methods_ = new PayButtons(PayState::_methods(), [pay](const QString& m) {
            if (pay) pay->_setPayment(m);
        }, pay_->payment());
        putInSlot(methodsSlot_, methods_);
    }

    // The split slot holds either the box or the link that opens it. Each branch clears the
    // other's pointer, because those pointers decide at the next sync() what has to be built.
    if (pay_->splitMethod()) {
        if (!split_) {
            link_ = nullptr;
            // The box fills itself from the state in its constructor, so it may only be created
            // while a split method is set.
            split_ = new SplitBox(pay_);
            putInSlot(splitSlot_, split_);
        }
    } else if (!link_) {
        split_ = nullptr;
        QPointer<PayState> pay = pay_;
        auto* link = payLink(QStringLiteral("call_split"), tr_("splitPay"), tk(this).accentStrong, 14);
        link->setObjectName(QStringLiteral("kassaSplitLink"));
        link->setOnTap([pay] {
            if (pay) pay->_openSplit();
        });
        // The holder's stretch keeps the link at the left and its tap area no wider than the link,
        // as the slot would otherwise stretch it across the card.
        auto* holder = new QWidget;
        auto* h = new QHBoxLayout(holder);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(link);
        h->addStretch(1);
        link_ = link;
        putInSlot(splitSlot_, holder);
    }

    if (pay_->_debtInvolved()) {
        // The block is built once and kept as long as debt is involved, so switching other details
        // of the payment does not cost the user the focus in its fields.
        if (!debt_) {
            debt_ = new DebtFields(pay_);
            putInSlot(debtSlot_, debt_);
        }
    } else if (debt_) {
        debt_ = nullptr;
        putInSlot(debtSlot_, nullptr);
    }

    const Cart* c = pay_->sale()->active();
    const bool lines = c && !c->lines.isEmpty();
    finish_->setLoading(pay_->busy());
    QPointer<PayState> pay = pay_;
    // The handler is attached only when there are lines and no checkout is running; otherwise the
    // button gets an empty one, so a second tap during a checkout does not start another.
    if (!pay_->busy() && lines)
        finish_->setOnTap([pay] {
            if (pay) async::detach(pay->_checkout(), QStringLiteral("kassa: checkout"));
        });
    else
        finish_->setOnTap({});
}

// ---- pay page -------------------------------------------------------------------

PayPage::PayPage(PayState* pay, QWidget* parent) : QWidget(parent), pay_(pay) {
    setObjectName(QStringLiteral("kassaPayPage"));
    content_ = new QWidget;
    auto* col = payColumn(content_);
    col->setContentsMargins(theme::space::xl, theme::space::base, theme::space::xl, theme::space::page);
    auto* top = new QHBoxLayout;
    top->setSpacing(theme::space::base);
    auto* back = new DsIconButton(QStringLiteral("arrow_back"), [this] {
        Navigator* nav = Navigator::of(this);
        // Goes back only if this page is the top route, so a second tap, or a tap while something
        // lies above the page, cannot pop another route.
        if (nav && nav->top() == nav->routeOf(this) && nav->canPop()) nav->maybePop();
    });
    back->setObjectName(QStringLiteral("kassaPayBack"));
    back->setToolTip(i18n::tx(QStringLiteral("Orqaga"), QStringLiteral("Назад")));
    back->setFixedSize(44, 44);
    back_ = back;
    top->addWidget(back, 0, Qt::AlignTop);
    header_ = new CheckoutHeader(pay);
    top->addWidget(header_, 1);
    col->addLayout(top);
    col->addSpacing(theme::space::base);
    panel_ = new CheckoutPanel(pay);
    col->addWidget(panel_);
    col->addStretch(1);

    auto* list = new QWidget;
    auto* centre = new QHBoxLayout(list);
    centre->setContentsMargins(0, 0, 0, 0);
    // On a window wider than this limit the layout centres the content, since it may not grow to
    // fill its cell.
    content_->setMaximumWidth(SaleMode::kMaxListWidth);
    centre->addWidget(content_, 1);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("kassaPayScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    // The scroll area, its viewport and the list all leave their background unpainted, so that the
    // backdrop around them shows through.
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent}"));
    scroll->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    scroll->setWidget(list);
    payColumn(this)->addWidget(new DsBackdrop(scroll));
    connect(pay->sale(), &SaleState::changed, this, [this] { sync(); });
    sync();
}

void PayPage::sync() {
    if (!pay_) return;
    const Cart* c = pay_->sale()->active();
    const bool lines = c && !c->lines.isEmpty();
    // The content is hidden at once, so an empty cart is not displayed while the page waits to be
    // closed.
    content_->setVisible(lines);
    // The flag lets the close be scheduled once, however many changes arrive before the timer
    // fires. It is not reset here, so a cart that gets lines again in between does not keep the
    // page.
    if (lines || leaving_) return;
    // Sold, emptied or replaced: the page goes after this frame, if it is still there.
    leaving_ = true;
    QPointer<PayPage> self(this);
    // The change may come from a handler of a widget on this page, such as the finish button;
    // waiting for the next turn of the event loop lets that handler return first.
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        Navigator* nav = Navigator::of(self);
        Route* route = nav ? nav->routeOf(self) : nullptr;
        // Closes this page's own route, wherever it is in the stack, and only if the back button
        // or something else has not closed it already.
        if (route && route->isOpen()) nav->close(route);
    });
}

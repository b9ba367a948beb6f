/*
 * Builds the payment column of the wide sale layout and turns its taps and typing into calls on
 * PayState. WidePayPanel lays out a fixed frame with empty slots once; from then on the sale's
 * changed signal runs its sync, which reads PayState and the active cart and swaps views in and
 * out of the slots. Widgets hold no payment data of their own beyond the last total, so a tap
 * changes PayState first and the screen follows. The cash box gets its total pushed from sync, and
 * the pay_wide functions hold the arithmetic for the proposed cash and the change. PayState is
 * held through QPointer, so handlers do nothing once it is gone.
 */
#include "screens/kassa/pay_panel_wide.h"

#include "core/async.h"
#include "core/carts/carts.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/perms.h"
#include "screens/kassa/pay_panel.h"
#include "screens/kassa/sale_mode.h"
#include "screens/kassa/sale_state.h"
#include "screens/kassa/sale_views.h"
#include "screens/kassa/sale_wide.h"
#include "ui/anim/decor.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/plain_label.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

QVBoxLayout* pwColumn(QWidget* w, int spacing = 0) {
    auto* lay = new QVBoxLayout(w);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(spacing);
    return lay;
}

QWidget* pwSlot() {
    auto* w = new QWidget;
    pwColumn(w);
    return w;
}

// Callers that keep a pointer to the view in a slot reset it before they pass nullptr or another
// view here, so the pointer is not left on a view that has been taken out.
void pwPut(QWidget* slot, QWidget* view) { sale_wide::fillSlot(slot, view); }

QString som() { return i18n::tx(QStringLiteral("so'm"), QStringLiteral("сум")); }

// A filled quick-amount button.
class QuickAmount : public DsTappable {
public:
    // The Ignored width policy drops the text from the size hint, so buttons added with equal
    // stretch get equal widths whatever their labels say.
    QuickAmount(const QString& text, DsTap tap) : text_(text) {
        setOnTap(std::move(tap));
        setCursor(Qt::PointingHandCursor);
        setPressScale(0.96);
        setFixedHeight(36);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        applyPress(p);
        p.setPen(Qt::NoPen);
        p.setBrush(t.accentSoft);
        p.drawRoundedRect(QRectF(rect()), theme::radius::xl, theme::radius::xl);
        // The font is fitted to the width less 8, which leaves 4 pixels on each side of the
        // centred text.
        p.setFont(sale_views::fitFont(DsType::text(13, {.weight = 700}).font, text_, width() - 8));
        p.setPen(t.accentStrong);
        p.drawText(rect(), Qt::AlignCenter, text_);
    }

private:
    QString text_;
};

} // namespace

// ---- rules ------------------------------------------------------------------------

namespace pay_wide {

// Rounds the total up to the next multiple of 50 000, the sum assumed to be handed over while
// nothing is typed. Adding 49 999 before the integer division lifts any remainder to the next step
// but leaves exact multiples alone: 120 000 gives 169 999 / 50 000 = 3, so 150 000, and 150 000
// gives 199 999 / 50 000 = 3, again 150 000. A zero or negative total gives 0.
int64_t cashProposal(int64_t total) {
    if (total <= 0) return 0;
    return (total + 49999) / 50000 * 50000;
}

// A parsed amount below 1 counts as nothing typed and falls back to the proposal, so typing 0 acts
// like an empty field. An amount smaller than the total is returned as it is, not raised.
int64_t cashGiven(const QString& typed, int64_t total) {
    const int64_t given = format::amountValue(typed);
    return given < 1 ? cashProposal(total) : given;
}

// Change is never negative. For a total of 120 000, a typed 200 000 gives 80 000, an empty field
// gives 150 000 − 120 000 = 30 000, and a typed 100 000 gives 0, so a shortfall does not show up
// here.
int64_t changeOf(const QString& typed, int64_t total) { return std::max<int64_t>(0, cashGiven(typed, total) - total); }

// Does nothing without an active cart, with an empty one, or when the user lacks the pos_discount
// permission. The pay pointer is used unchecked, so callers test it first. The bargain runs as a
// detached coroutine, and this function returns without its result.
void offerDiscount(PayState* pay) {
    const Cart* c = pay->sale()->active();
    if (!c || c->lines.isEmpty() || !Perms::can(QStringLiteral("pos_discount"))) return;
    async::detach(pay->_openBargain(), QStringLiteral("kassa: bargain"));
}

} // namespace pay_wide

// ---- PcMethodTab -----------------------------------------------------------------

PcMethodTab::PcMethodTab(const QString& method, bool selected, DsTap tap, QWidget* parent)
    : DsTappable(parent), method_(method), selected_(selected) {
    // WidePayPanel::methodTab finds a tab by this exact name, so the prefix has to stay the same
    // in both places.
    setObjectName(QStringLiteral("kassaPcMethod-") + method);
    setOnTap(std::move(tap));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(44);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void PcMethodTab::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Debt takes the warning colours when selected; the other methods share the accent ones.
    // Unselected tabs are drawn without a background, so the track behind them shows.
    const bool debt = method_ == QLatin1String("debt");
    QColor fg = t.muted;
    if (selected_) {
        fg = debt ? t.badStrong : t.accentStrong;
        p.setPen(QPen(debt ? t.bad : t.accent, 1));
        p.setBrush(debt ? t.badSoft : t.surface);
        // The half-pixel inset centres the 1-pixel outline on whole pixels and keeps it inside the
        // widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::xl, theme::radius::xl);
    }
    const QString label = PayMethodButton::labelFor(method_);
    const QFont f = DsType::text(14, {.weight = selected_ ? 700 : 600}).font;
    // The tabs keep one label size: when some label (in the selected weight) does not fit
    // beside its icon ("Наличные" on a narrow panel), every tab puts its icon above the label.
    const QFontMetricsF wide(DsType::text(14, {.weight = 700}).font);
    // The inline form needs 12 pixels of side room, 17 for the icon and 6 for the gap, so a tab
    // 120 wide has 85 left for its label. Measuring in the bold weight even for unselected tabs
    // keeps the form from flipping when the selection moves.
    const auto fitsInline = [&wide](const PcMethodTab* tab) {
        return wide.horizontalAdvance(PayMethodButton::labelFor(tab->method())) <= tab->width() - 12 - 17 - 6;
    };
    // This tab is measured first, and the siblings are searched only if it fits. Each tab runs the
    // same test over the same set, so they reach the same answer without sharing any state.
    bool stacked = !fitsInline(this);
    if (parentWidget() && !stacked)
        for (const PcMethodTab* tab : parentWidget()->findChildren<PcMethodTab*>()) stacked = stacked || !fitsInline(tab);
    const QFontMetricsF fm(f);
    p.setFont(f);
    p.setPen(fg);
    if (!stacked) {
        const qreal lw = fm.horizontalAdvance(label);
        // Icon, gap and label are centred as one group. With a width of 120 and a label of 60, x
        // is (120 − 17 − 6 − 60) / 2 = 18.5 and the label starts 23 further on, at 41.5. The extra
        // pixel in the text rectangle keeps rounding from clipping the last letter.
        const qreal x = (width() - 17 - 6 - lw) / 2;
        ds::paintIcon(p, QRectF(x, (height() - 17) / 2.0, 17, 17), PayMethodButton::iconFor(method_), fg, 17);
        p.drawText(QRectF(x + 23, 0, lw + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, label);
        return;
    }
    // Centres the stack of icon, 1-pixel gap and text line. At the fixed height of 44 with a line
    // height of 18, top is 4 and the label starts at 22.
    const qreal top = (height() - 17 - 1 - fm.height()) / 2;
    ds::paintIcon(p, QRectF((width() - 17) / 2.0, top, 17, 17), PayMethodButton::iconFor(method_), fg, 17);
    // Even with the whole width to itself a label may be too long, so it is cut with an ellipsis,
    // 2 pixels from each edge.
    p.drawText(QRectF(2, top + 18, width() - 4, fm.height()), Qt::AlignHCenter | Qt::AlignVCenter,
               fm.elidedText(label, Qt::ElideRight, width() - 4));
}

// ---- PcCashBox -------------------------------------------------------------------

PcCashBox::PcCashBox(PayState* pay, QWidget* parent) : QWidget(parent), pay_(pay) {
    setObjectName(QStringLiteral("kassaCashBox"));
    const AppTokens& t = tk(this);
    auto* col = pwColumn(this);
    inputBox_ = new QWidget;
    inputBox_->setObjectName(QStringLiteral("kassaCashInput"));
    inputBox_->setMinimumHeight(56);
    auto* ic = pwColumn(inputBox_, 2);
    ic->setContentsMargins(theme::space::lg, theme::space::sm, theme::space::lg, theme::space::sm);
    ic->addWidget(ds::plainLabel(i18n::tx(QStringLiteral("Olingan summa"), QStringLiteral("Получено")),
                                 DsType::text(13, {.color = t.muted})));
    auto* row = new QHBoxLayout;
    row->setSpacing(theme::space::xs);
    field_ = new QLineEdit;
    field_->setObjectName(QStringLiteral("kassaCashGiven"));
    field_->setFrame(false);
    field_->setInputMethodHints(Qt::ImhDigitsOnly);
    // Digits and blanks only; the text is kept as typed.
    static const QRegularExpression digits(QStringLiteral("[0-9 ]*"));
    field_->setValidator(new QRegularExpressionValidator(digits, field_));
    field_->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;border:none;padding:0}"));
    DsType::text(18, {.color = t.text, .weight = 800}).applyTo(field_);
    // The handler holds a guarded pointer because PayState is not owned by this box and may be
    // destroyed first.
    QPointer<PayState> guard(pay);
    // textEdited fires for the user's typing but not for setText, so the text that sync writes
    // back does not return to PayState as a new edit.
    connect(field_, &QLineEdit::textEdited, this, [guard](const QString& text) {
        if (guard) guard->editCashGiven(text);
    });
    row->addWidget(field_, 1);
    row->addWidget(ds::plainLabel(som(), DsType::text(15, {.color = t.muted, .weight = 700})));
    ic->addLayout(row);
    col->addWidget(inputBox_);
    col->addSpacing(theme::space::md);
    auto* quick = new QHBoxLayout;
    quick->setSpacing(theme::space::xs);
    // The second and third captions spell out the amounts that the tap handler below picks by
    // index; change both together.
    const QString labels[3] = {i18n::tx(QStringLiteral("Aniq"), QStringLiteral("Без сдачи")), QStringLiteral("100 000"),
                               QStringLiteral("200 000")};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QuickAmount(labels[i], [this, i] {
            if (!pay_) return;
            // The exact button reads total_ at the time of the tap, so it pays the total from the
            // latest sync and the change comes out as 0.
            const int64_t amount = i == 0 ? total_ : (i == 1 ? 100000 : 200000);
            // Goes through the same call as typing, so a quick amount replaces whatever was in the
            // field, and the field itself is filled later by sync.
            pay_->editCashGiven(i18n::group(double(amount)));
        });
        b->setObjectName(QStringLiteral("kassaCashQuick-%1").arg(i));
        quick_[i] = b;
        quick->addWidget(b, 1);
    }
    col->addLayout(quick);
    col->addSpacing(theme::space::md);
    auto* strip = new DsCard;
    strip->setObjectName(QStringLiteral("kassaChangeStrip"));
    strip->setColor(t.okSoft);
    strip->setShadow(false);
    strip->setRadius(12);
    strip->setPadding(QMargins(14, 0, 14, 0));
    auto* stripInner = new QWidget;
    stripInner->setFixedHeight(44);
    auto* sr = new QHBoxLayout(stripInner);
    sr->setContentsMargins(0, 0, 0, 0);
    sr->addWidget(ds::plainLabel(i18n::tx(QStringLiteral("Qaytim"), QStringLiteral("Сдача")),
                                 DsType::text(14, {.color = t.okStrong, .weight = 700})),
                  1);
    // Left empty until the first sync, which the panel runs right after it creates the box.
    change_ = ds::plainLabel(QString(), DsType::text(17, {.color = t.okStrong, .weight = 700}));
    change_->setObjectName(QStringLiteral("kassaChange"));
    sr->addWidget(change_);
    strip->setChild(stripInner);
    col->addWidget(strip);
}

QString PcCashBox::hintShown() const { return field_->placeholderText(); }
QString PcCashBox::changeShown() const { return change_->text(); }

// The frame of the input is drawn by the box itself: inputBox_ is its direct child, so that
// child's geometry is already in the coordinates of this painter. The inset of 1 keeps the 2-pixel
// outline within those bounds.
void PcCashBox::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.accent, 2));
    p.setBrush(t.surface);
    p.drawRoundedRect(QRectF(inputBox_->geometry()).adjusted(1, 1, -1, -1), theme::radius::xxl, theme::radius::xxl);
}

// Brings the box in line with PayState and the given total. The total is stored first because the
// exact button uses it between syncs.
void PcCashBox::sync(int64_t total) {
    if (!pay_) return;
    total_ = total;
    const QString typed = pay_->cashGiven();
    // The text is written only when it differs. setText moves the cursor to the end, so writing
    // the same text back would disturb a cashier who is editing in the middle of the number.
    if (field_->text() != typed) field_->setText(typed);
    // The placeholder shows the sum that counts while the field is empty, from the same function
    // that the change is based on. For a total of 120 000 it reads 150 000 and the change below it
    // 30 000.
    field_->setPlaceholderText(i18n::group(double(pay_wide::cashGiven(QString(), total))));
    change_->setText(i18n::group(double(pay_wide::changeOf(typed, total))) + QLatin1Char(' ') + som());
}

// ---- PcSideButton ----------------------------------------------------------------

PcSideButton::PcSideButton(const QString& icon, const QString& label, bool on, DsTap tap, const QString& tooltip,
                           QWidget* parent)
    : DsTappable(parent), icon_(icon), label_(label), on_(on) {
    setOnTap(std::move(tap));
    setToolTip(tooltip);
    setCursor(Qt::PointingHandCursor);
    setPressScale(0.97);
    setFixedHeight(44);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

// Sync calls this on every change of the sale, so an unchanged state returns early without a
// repaint.
void PcSideButton::setOn(bool on) {
    if (on == on_) return;
    on_ = on;
    update();
}

void PcSideButton::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    applyPress(p);
    p.setPen(Qt::NoPen);
    p.setBrush(on_ ? t.accentSoft : t.surface2);
    p.drawRoundedRect(QRectF(rect()), theme::radius::xl, theme::radius::xl);
    const QColor fg = on_ ? t.accentStrong : t.text;
    // The label gets what remains after 16 pixels of side room, the 17-pixel icon and the 6-pixel
    // gap: 111 on a button 150 wide. Its width is then measured in the fitted font, otherwise the
    // group would sit off centre.
    const QFont f = sale_views::fitFont(DsType::text(14, {.weight = 600}).font, label_, width() - 16 - 17 - 6);
    const qreal lw = QFontMetricsF(f).horizontalAdvance(label_);
    const qreal x = (width() - 17 - 6 - lw) / 2;
    // When on, a check mark takes the place of the button's own icon, so the state does not rest
    // on colour alone.
    ds::paintIcon(p, QRectF(x, (height() - 17) / 2.0, 17, 17), on_ ? QStringLiteral("check") : icon_, fg, 17);
    p.setFont(f);
    p.setPen(fg);
    p.drawText(QRectF(x + 23, 0, lw + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, label_);
}

// ---- WidePayPanel ----------------------------------------------------------------

WidePayPanel::WidePayPanel(PayState* pay, QWidget* parent) : QWidget(parent), pay_(pay) {
    // Carries the panel's key: F9 brings it into view.
    setObjectName(QStringLiteral("kassaPcPayPanel"));
    const AppTokens& t = tk(this);
    auto* col = pwColumn(this);
    auto* head = new QHBoxLayout;
    head->addWidget(ds::plainLabel(i18n::tx(QStringLiteral("To'lov"), QStringLiteral("Оплата")),
                                   DsType::text(18, {.color = t.text, .weight = 700})),
                    1);
    head->addWidget(new KeyCap(QStringLiteral("F9"), i18n::tx(QStringLiteral("to'lovga o'tish"), QStringLiteral("к оплате"))));
    col->addLayout(head);
    col->addSpacing(theme::space::lg);
    // The slots are made once and keep their place in the layout; sync decides what stands in
    // them.
    tabsSlot_ = pwSlot();
    tabsSlot_->setObjectName(QStringLiteral("kassaPcMethods"));
    col->addWidget(tabsSlot_);
    col->addSpacing(theme::space::base);

    // Only the blocks between the tabs and the totals scroll. The tabs, the sums and the finish
    // button lie outside this area, so they stay in view however tall the debt or split block
    // grows.
    area_ = new QScrollArea;
    area_->setObjectName(QStringLiteral("kassaPcPayScroll"));
    area_->setFrameShape(QFrame::NoFrame);
    area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area_->setWidgetResizable(true);
    area_->setStyleSheet(QStringLiteral("QScrollArea{background:transparent}"));
    area_->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* cc = pwColumn(content, 10);
    cashSlot_ = pwSlot();
    cc->addWidget(cashSlot_);
    cardSlot_ = pwSlot();
    cc->addWidget(cardSlot_);
    splitSlot_ = pwSlot();
    cc->addWidget(splitSlot_);
    debtSlot_ = pwSlot();
    cc->addWidget(debtSlot_);
    emptyText_ = ds::plainLabel(i18n::t(QStringLiteral("cartEmptySub")), DsType::text(14, {.color = t.muted}), true);
    emptyText_->setObjectName(QStringLiteral("kassaPcPayEmpty"));
    cc->addWidget(emptyText_);
    cc->addStretch(1);
    area_->setWidget(content);
    // The scroll area fills what it holds with the window colour; the card shows through instead.
    content->setAutoFillBackground(false);
    col->addWidget(area_, 1);

    col->addSpacing(theme::space::md);
    auto* fullRow = new QHBoxLayout;
    fullRow->addWidget(ds::plainLabel(i18n::t(QStringLiteral("total")), DsType::text(14, {.color = t.muted})), 1);
    full_ = ds::plainLabel(QString(), DsType::text(14, {.color = t.muted}).withTabularFigures());
    full_->setObjectName(QStringLiteral("kassaPcFull"));
    fullRow->addWidget(full_);
    col->addLayout(fullRow);
    col->addSpacing(theme::space::xs);
    discountRow_ = new DsTappable;
    discountRow_->setObjectName(QStringLiteral("kassaPcDiscountRow"));
    auto* dr = new QHBoxLayout(discountRow_);
    dr->setContentsMargins(0, 0, 0, 0);
    auto* dl = ds::plainLabel(i18n::tx(QStringLiteral("Chegirma"), QStringLiteral("Скидка")),
                              DsType::text(14, {.color = t.muted}));
    // The labels cover most of the row, so they let mouse events through; the tap then lands on
    // the row that handles it.
    dl->setAttribute(Qt::WA_TransparentForMouseEvents);
    dr->addWidget(dl, 1);
    discount_ = ds::plainLabel(QString(), DsType::text(14, {.color = t.muted}));
    discount_->setObjectName(QStringLiteral("kassaPcDiscount"));
    discount_->setAttribute(Qt::WA_TransparentForMouseEvents);
    dr->addWidget(discount_);
    QPointer<PayState> guard(pay);
    // The row stays tappable in every state; offerDiscount itself turns down an empty cart or a
    // missing permission.
    discountRow_->setOnTap([guard] {
        if (guard) pay_wide::offerDiscount(guard);
    });
    col->addWidget(discountRow_);
    col->addSpacing(theme::space::sm);
    auto* divider = new QWidget;
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette pal = divider->palette();
    pal.setColor(QPalette::Window, t.line);
    divider->setPalette(pal);
    col->addWidget(divider);
    col->addSpacing(theme::space::sm);
    auto* payRow = new QHBoxLayout;
    payRow->setSpacing(theme::space::md);
    payRow->addWidget(ds::plainLabel(i18n::tx(QStringLiteral("To'lov"), QStringLiteral("К оплате")),
                                     DsType::text(15, {.color = t.text, .weight = 700})),
                      0, Qt::AlignBottom);
    toPay_ = new FittedText(DsType::text(30, {.color = t.text, .weight = 800}));
    toPay_->setObjectName(QStringLiteral("kassaPcToPay"));
    toPay_->setHorizontalAlignment(Qt::AlignRight);
    // The pop wrapper takes toPay_ as its child, so it is the wrapper that goes into the row. It
    // starts with an invalid value, and the first sync gives it a real total.
    pop_ = new PopOnChange(QVariant(), toPay_);
    payRow->addWidget(pop_, 1);
    col->addLayout(payRow);
    col->addSpacing(theme::space::base);
    // No key cap on the button: F9 only brings the panel into view, it never sells.
    finish_ = new DsButton(i18n::t(QStringLiteral("finishSale")));
    finish_->setObjectName(QStringLiteral("kassaPcFinish"));
    finish_->setIcon(QStringLiteral("check"));
    finish_->setButtonHeight(60);
    finish_->setExpand(true);
    col->addWidget(finish_);
    col->addSpacing(theme::space::md);
    auto* switches = new QHBoxLayout;
    switches->setSpacing(theme::space::sm);
    print_ = new PcSideButton(QStringLiteral("print"), i18n::tx(QStringLiteral("Chek chiqarish"), QStringLiteral("Печать чека")),
                              false, [guard] {
                                  // The flag is flipped inside the sale's setState, and the
                                  // button's look is left alone here: it follows through setOn in
                                  // sync. The inner lambda captures guard by reference, so it
                                  // relies on setState running it before returning.
                                  if (guard) guard->sale()->setState([&] { guard->setPrintAfterSale(!guard->printAfterSale()); });
                              },
                              i18n::tx(QStringLiteral("Sotuvdan keyin chek chop etiladi"),
                                       QStringLiteral("Чек напечатается после продажи")));
    print_->setObjectName(QStringLiteral("kassaPcPrint"));
    telegram_ = new PcSideButton(
        QStringLiteral("send"), i18n::tx(QStringLiteral("Telegramga"), QStringLiteral("В Telegram")), false,
        [guard] {
            if (guard) guard->sale()->setState([&] { guard->setTelegramAfterSale(!guard->telegramAfterSale()); });
        },
        i18n::tx(QStringLiteral("Sotuvdan keyin chek mijozning Telegramiga yuboriladi"),
                 QStringLiteral("Чек уйдёт клиенту в Telegram после продажи")));
    telegram_->setObjectName(QStringLiteral("kassaPcTelegram"));
    switches->addWidget(print_, 1);
    switches->addWidget(telegram_, 1);
    col->addLayout(switches);
    // Passing this as the context ends the connection when the panel is destroyed, so the signal
    // cannot reach a dead panel.
    connect(pay->sale(), &SaleState::changed, this, [this] { sync(); });
    // Must stay last: sync uses the slots, labels and buttons created above without checking them
    // for null.
    sync();
}

// Returns null when the method has no tab. Look the tab up again after a change instead of keeping
// the pointer, since sync builds new tabs whenever the method list or the selection changes.
PcMethodTab* WidePayPanel::methodTab(const QString& method) const {
    return tabsSlot_->findChild<PcMethodTab*>(QStringLiteral("kassaPcMethod-") + method);
}

QString WidePayPanel::fullShown() const { return full_->text(); }
QString WidePayPanel::discountShown() const { return discount_->text(); }
QString WidePayPanel::toPayShown() const { return toPay_->text(); }

// Brings the whole panel in line with PayState and the active cart, and may run any number of
// times. Each block is created when its condition first holds and then kept, so the cursor and the
// typed text survive the syncs that typing itself causes. A block is dropped once its condition
// fails and built anew the next time.
void WidePayPanel::sync() {
    if (!pay_) return;
    const AppTokens& t = tk(this);
    const QStringList methods = PayState::_methods();
    // The signature joins the methods and the selected one, for example "cash,card/cash". A tab
    // takes its selected state at construction, so choosing card has to change the signature and
    // rebuild the strip, while other changes leave it alone.
    const QString sig = methods.join(QLatin1Char(',')) + QLatin1Char('/') + pay_->payment();
    if (sig != tabsSig_) {
        tabsSig_ = sig;
        auto* track = new DsCard;
        track->setColor(t.surface2);
        track->setShadow(false);
        track->setRadius(16);
        track->setPadding(4);
        auto* inner = new QWidget;
        auto* r = new QHBoxLayout(inner);
        r->setContentsMargins(0, 0, 0, 0);
        r->setSpacing(theme::space::xs);
        // The tap handlers capture a guarded copy and the method name, not the panel, so they
        // depend on neither the panel nor the loop variable.
        QPointer<PayState> guard = pay_;
        for (const QString& m : methods)
            r->addWidget(new PcMethodTab(m, m == pay_->payment(), [guard, m] {
                if (guard) guard->_setPayment(m);
            }), 1);
        track->setChild(inner);
        pwPut(tabsSlot_, track);
    }

    const Cart* c = pay_->sale()->active();
    // An absent cart and a cart without lines are treated alike: the payment blocks go away and
    // the empty text shows.
    const bool has = c && !c->lines.isEmpty();
    const bool split = pay_->splitMethod().has_value();
    const int64_t total = c ? carts::cartTotal(*c) : 0;
    const QString payment = pay_->payment();

    // A split takes the place of the cash box and the card note even while cash or card is the
    // selected method.
    const bool cashShown = has && payment == QLatin1String("cash") && !split;
    if (cashShown && !cash_) {
        cash_ = new PcCashBox(pay_);
        pwPut(cashSlot_, cash_);
    } else if (!cashShown && cash_) {
        // The pointer is cleared before the slot is emptied, so the cash_ check further down skips
        // a box that is on its way out.
        cash_ = nullptr;
        pwPut(cashSlot_, nullptr);
    }
    // Runs on each sync without the block, not just on removal, because at the first sync the slot
    // has never been filled. A hidden slot takes no part in the layout, so it leaves no extra
    // 10-pixel gap in the column.
    if (!cashShown) cashSlot_->hide();
    // Comes after the creation above, so a new box gets its total and texts in the same pass.
    if (cash_) cash_->sync(total);

    const bool cardShown = has && payment == QLatin1String("card") && !split;
    // The note holds fixed text, so once built it needs no further updates until it is removed.
    if (cardShown && !cardNote_) {
        auto* note = new DsCard;
        note->setObjectName(QStringLiteral("kassaCardNote"));
        note->setColor(t.accentSoft);
        note->setShadow(false);
        note->setRadius(14);
        note->setPadding(QMargins(14, 12, 14, 12));
        auto* inner = new QWidget;
        auto* r = new QHBoxLayout(inner);
        r->setContentsMargins(0, 0, 0, 0);
        r->setSpacing(theme::space::md);
        auto* icon = new DsIcon(QStringLiteral("credit_card"), 22);
        icon->setColor(t.accentStrong);
        r->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QWidget;
        auto* tc = pwColumn(texts, 2);
        tc->addWidget(ds::plainLabel(i18n::tx(QStringLiteral("Terminal orqali to'lov"), QStringLiteral("Оплата через терминал")),
                                     DsType::text(14, {.color = t.accentStrong, .weight = 700}), true));
        tc->addWidget(ds::plainLabel(i18n::tx(QStringLiteral("Kartani terminalga tuting, so'ng yakunlang"),
                                              QStringLiteral("Приложите карту к терминалу и завершите")),
                                     DsType::text(13, {.color = t.muted}), true));
        r->addWidget(texts, 1);
        note->setChild(inner);
        cardNote_ = note;
        pwPut(cardSlot_, note);
    } else if (!cardShown && cardNote_) {
        cardNote_ = nullptr;
        pwPut(cardSlot_, nullptr);
    }
    if (!cardShown) cardSlot_->hide();

    // The split box and the link that opens it share one slot, so at most one of split_ and link_
    // is set. Each branch clears the other pointer before it fills the slot, and does nothing if
    // its own view is already there, which keeps the split fields intact while the cashier types.
    if (has && split) {
        if (!split_) {
            link_ = nullptr;
            split_ = new SplitBox(pay_);
            pwPut(splitSlot_, split_);
        }
    } else if (has) {
        if (!link_) {
            split_ = nullptr;
            auto* b = new DsTappable;
            b->setObjectName(QStringLiteral("kassaPcSplitLink"));
            b->setCursor(Qt::PointingHandCursor);
            b->setMinimumHeight(40);
            auto* r = new QHBoxLayout(b);
            r->setContentsMargins(theme::space::xxs, 0, theme::space::xxs, 0);
            r->setSpacing(theme::space::xs);
            auto* i = new DsIcon(QStringLiteral("call_split"), 18);
            i->setColor(t.accentStrong);
            r->addWidget(i);
            r->addWidget(ds::plainLabel(i18n::t(QStringLiteral("splitPay")),
                                        DsType::text(14, {.color = t.accentStrong, .weight = 600})));
            r->addStretch(1);
            QPointer<PayState> guard = pay_;
            // The link does not create the box itself: it asks PayState to open the split, and a
            // later sync sees the second method and swaps the views.
            b->setOnTap([guard] {
                if (guard) guard->_openSplit();
            });
            link_ = b;
            pwPut(splitSlot_, b);
        }
    } else if (link_ || split_) {
        link_ = nullptr;
        split_ = nullptr;
        pwPut(splitSlot_, nullptr);
    }
    if (!has) splitSlot_->hide();

    // PayState decides whether debt plays a part, and a split does not rule it out, so the debt
    // block can stand below the split box.
    const bool debtShown = has && pay_->_debtInvolved();
    if (debtShown && !debt_) {
        debt_ = new DebtFields(pay_);
        pwPut(debtSlot_, debt_);
    } else if (!debtShown && debt_) {
        debt_ = nullptr;
        pwPut(debtSlot_, nullptr);
    }
    if (!debtShown) debtSlot_->hide();
    emptyText_->setVisible(!has);

    full_->setText(i18n::group(double(c ? carts::cartFull(*c) : 0)));
    const int64_t discount = c ? carts::cartDiscount(*c) : 0;
    // A discount below 1 shows as a plain 0. Both branches set the style as well as the text,
    // because the label is reused and would otherwise stay green and bold after the discount is
    // removed.
    if (discount < 1) {
        discount_->setText(QStringLiteral("0"));
        DsType::text(14, {.color = t.muted}).applyTo(discount_);
    } else {
        discount_->setText(QStringLiteral("−") + i18n::group(double(discount)));
        DsType::text(14, {.color = t.okStrong, .weight = 700}).applyTo(discount_);
    }
    toPay_->setText(i18n::group(double(total)));
    pop_->setValue(QVariant::fromValue<qint64>(total));

    // While a checkout is busy the button shows loading and has no tap handler, so a second tap
    // cannot start another sale. An empty cart also leaves it without one. The handler comes back
    // with the first sync after both conditions clear.
    const bool ready = has && !pay_->busy();
    finish_->setLoading(pay_->busy());
    QPointer<PayState> guard = pay_;
    if (ready)
        finish_->setOnTap([guard] {
            if (guard) async::detach(guard->_checkout(), QStringLiteral("kassa: checkout"));
        });
    else
        finish_->setOnTap({});
    print_->setOn(pay_->printAfterSale());
    telegram_->setOn(pay_->telegramAfterSale());
}

/*
 * Lays out debts as tappable rows and runs the sheet that takes a payment against one of them. A
 * tap on an open row starts showDebtPaySheet with copies of the list's callback and label; it
 * opens a PaySheet on a route and waits for that route to close. In the sheet each edit of the
 * amount runs refresh, which derives the chip, the remainder and the button from the text, and
 * both keyboard and button end in submit. There busy_ bars a second payment while the first one
 * runs, and only an accepted payment closes the sheet.
 */
#include "ui/debt_rows.h"

#include "core/api_error.h"
#include "core/async.h"
#include "core/format.h"
#include "core/i18n.h"
#include "ui/due_picker.h"
#include "ui/anim/glow.h"
#include "ui/anim/kf.h"
#include "ui/common_views.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/navigator.h"
#include "ui/sheets.h"
#include "ui/theme.h"
#include "ui/trust_views.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cmath>

namespace {
// Notes are free text, so the format is fixed to plain: QLabel's default would guess, and show a
// note that looks like markup as rich text.
QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// A 1-pixel line in the line colour, indented at both ends.
class Divider final : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Below a width of 28 the two indents of 14 leave nothing, and the line gets width 0
        // instead of a negative one.
        p.fillRect(QRect(14, 0, std::max(0, width() - 28), 1), tk(this).line);
    }
};
} // namespace

namespace debt_rows {

// Rethrowing is the way to learn the type behind an exception_ptr. Everything but an offline
// ApiError, a null pointer included, drops out of the try block to the general text at the end.
QString failText(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const ApiError& e) {
        if (e.offline)
            return i18n::t(QStringLiteral("offlineNotSaved")) + QStringLiteral(" — ") + i18n::t(QStringLiteral("offlineNotSavedSub"));
    } catch (...) {
    }
    return i18n::t(QStringLiteral("error")) + QStringLiteral(": ") + api::errorText(error);
}

} // namespace debt_rows

namespace debt_rows {

// A status other than "paid" and "overdue", an unknown one included, reads as active.
QString debtStatusText(const QString& status) {
    if (status == QLatin1String("paid")) return i18n::t(QStringLiteral("statusPaid"));
    if (status == QLatin1String("overdue")) return i18n::t(QStringLiteral("statusOverdue"));
    return i18n::t(QStringLiteral("statusActive"));
}

QString _dueText(const std::optional<QString>& dueDate) {
    if (!dueDate || dueDate->isEmpty()) return {};
    return i18n::tx(QStringLiteral("Muddat"), QStringLiteral("Срок")) + QStringLiteral(": ") + ds_bits::dayMonth(dueDate);
}

QString _sub(const DebtRowData& row) {
    QStringList parts;
    if (row.note && !row.note->isEmpty()) parts << *row.note;
    const QString due = _dueText(row.dueDate);
    if (!due.isEmpty()) parts << due;
    // The paid part is worth a mention only while something is still owed; on a paid debt it would
    // repeat the amount.
    if (row.paidAmount > 0 && row.status != QLatin1String("paid"))
        parts << i18n::t(QStringLiteral("paidLabel")) + QStringLiteral(": ") + i18n::fmt(row.paidAmount);
    return parts.join(QStringLiteral(" · "));
}

// The result is negative for an overpaid debt: 100 less 120 gives -20. A difference that is not
// finite counts as 0, because llround has no defined result for it.
int64_t leftOf(const DebtRowData& row) {
    const double left = row.amount - row.paidAmount;
    if (!std::isfinite(left)) return 0;
    return int64_t(std::llround(left));
}

// The share is not clamped: 120 paid of 100 gives 1.2.
double paidShareOf(const DebtRowData& row) { return row.amount > 0 ? row.paidAmount / row.amount : 0; }

// The name in who only goes into the subtitle, before the note, and an empty subtitle is left
// unset. The builder captures the callback, label and row by value, so it does not depend on the
// caller's variables when it runs.
Route* openDebtPaySheet(QWidget* context, DebtPayFn onPay, const QString& label, const DebtRowData& row,
                        const std::optional<QString>& who) {
    QStringList sub;
    if (who && !who->isEmpty()) sub << *who;
    if (row.note && !row.note->isEmpty()) sub << *row.note;
    sheets::SheetOpts opts;
    opts.title = i18n::t(QStringLiteral("acceptPayment"));
    if (!sub.isEmpty()) opts.subtitle = sub.join(QStringLiteral(" · "));
    return sheets::openSheet(
        context, [onPay, label, row](QWidget*) -> QWidget* { return new PaySheet(row, label, onPay); }, opts);
}

// The label, row and name are taken by value because a coroutine's reference parameters could
// dangle once it is suspended.
QCoro::Task<void> showDebtPaySheet(QWidget* context, DebtPayFn onPay, QString label, DebtRowData row,
                                   std::optional<QString> who) {
    Route* r = openDebtPaySheet(context, std::move(onPay), label, row, who);
    if (!r) co_return;
    // The awaiter holds only a raw pointer to the route's state; this shared pointer in the
    // coroutine's frame keeps the state alive until the wait is over.
    std::shared_ptr<RouteState> st = r->state();
    RouteAwaiter closed{st.get()};
    co_await closed;
}

} // namespace debt_rows

// ---------------------------------------------------------------------------

DebtRow::DebtRow(DebtRowData row, bool pulse, DsTap onTap, QWidget* parent)
    : DsTappable(parent), row_(std::move(row)) {
    setObjectName(QStringLiteral("debtRow"));
    const AppTokens& t = tk(parent ? parent : this);
    setMinimumHeight(64);
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(theme::space::lg, theme::space::md, theme::space::lg, theme::space::md);
    l->setSpacing(0);
    auto* col = new QVBoxLayout;
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::hair);
    auto* amount = plainLabel(i18n::fmt(row_.amount), this);
    amount->setObjectName(QStringLiteral("debtRowAmount"));
    DsType::text(16, {.color = t.text, .weight = 600}).applyTo(amount);
    col->addWidget(amount);
    const QString sub = debt_rows::_sub(row_);
    if (!sub.isEmpty()) {
        // Sums do not break between their digit groups or before the currency word.
        QString shown = sub;
        // The lookahead leaves the second digit unconsumed for the next match, so in "1 2 3" both
        // spaces are replaced. It runs over the whole line, so digits in the note are bound
        // together too.
        static const QRegularExpression inSum(QStringLiteral("(\\d) (?=\\d)"));
        shown.replace(inSum, QStringLiteral("\\1\u00A0"));
        // The space is part of the search text, so only a currency word after a space matches;
        // mid(1) then drops that space in favour of the no-break one.
        const QString currency = QLatin1Char(' ') + i18n::t(QStringLiteral("currency"));
        shown.replace(currency, QString(QChar(0x00A0)) + currency.mid(1));
        sub_ = plainLabel(shown, this);
        sub_->setObjectName(QStringLiteral("debtRowSub"));
        sub_->setWordWrap(true);
        DsType::text(14, {.color = t.muted}).applyTo(sub_);
        col->addWidget(sub_);
    }
    l->addLayout(col, 1);
    l->addSpacing(theme::space::md);
    // The badge starts without a parent, as it goes either into the pulse wrapper or straight into
    // the row.
    badge_ = new DsBadge(debt_rows::debtStatusText(row_.status), ds_bits::debtStatusTone(row_.status), std::nullopt, 24);
    if (pulse) {
        pulse_ = new Kf(customer_motion::aPill(), badge_, {}, this);
        l->addWidget(pulse_, 0, Qt::AlignVCenter);
    } else {
        badge_->setParent(this);
        l->addWidget(badge_, 0, Qt::AlignVCenter);
    }
    // Only an open debt gets the action and the chevron. For a paid one the given onTap is
    // dropped, and the row does nothing when clicked.
    if (row_.open()) {
        l->addSpacing(theme::space::hair);
        auto* chev = new DsIcon(QStringLiteral("chevron_right"), 20, this);
        chev->setColor(t.muted);
        chevron_ = chev;
        l->addWidget(chev, 0, Qt::AlignVCenter);
        setOnTap(std::move(onTap));
        setCursor(Qt::PointingHandCursor);
    }
}

// Turns the no-break spaces put in for display back into plain ones, so the text can be compared
// with what _sub returns. A row without a sub line gives an empty string.
QString DebtRow::subText() const { return sub_ ? QString(sub_->text()).replace(QChar(0x00A0), QLatin1Char(' ')) : QString(); }

QSize DebtRow::sizeHint() const { return QWidget::sizeHint().expandedTo(QSize(0, 64)); }

// The rows are built once from the given list. An empty list gives a card with a single text and
// leaves rowViews_ empty.
DebtRows::DebtRows(QList<DebtRowData> rows, QString payLabel, DebtPayFn onPay, bool animate, QWidget* parent)
    : QWidget(parent), payLabel_(std::move(payLabel)), onPay_(std::move(onPay)) {
    setObjectName(QStringLiteral("debtRows"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    const AppTokens& t = tk(parent ? parent : this);
    if (rows.isEmpty()) {
        auto* empty = plainLabel(i18n::t(QStringLiteral("noDebts")), nullptr);
        empty->setObjectName(QStringLiteral("noDebts"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setWordWrap(true);
        empty->setContentsMargins(0, theme::space::base, 0, theme::space::base);
        DsType::text(15, {.color = t.muted}).applyTo(empty);
        outer->addWidget(new DsCard(empty, this));
        return;
    }
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    for (int i = 0; i < rows.size(); ++i) {
        if (i > 0) col->addWidget(new Divider(body));
        const DebtRowData row = rows.at(i);
        // The tap is stored in the row, so it holds the list weakly and does nothing once the list
        // is gone.
        QPointer<DebtRows> self(this);
        // At most the first five rows pulse, and only when animate is set.
        auto* view = new DebtRow(row, animate && i < 5, [self, row] {
            if (!self) return;
            // The callback and label go in as copies, so an open sheet still has them if the list
            // is rebuilt or deleted meanwhile.
            async::detach(debt_rows::showDebtPaySheet(self, self->onPay_, self->payLabel_, row),
                          QStringLiteral("debt pay sheet"));
        }, body);
        rowViews_ << view;
        col->addWidget(view);
    }
    auto* card = new DsCard(body, this);
    // The rows bring their own margins; with no padding the pressed area reaches the card's edges.
    card->setPadding(0);
    outer->addWidget(card);
}

// ---------------------------------------------------------------------------

namespace {
// Builds a caption above a figure and returns it without a parent, for a layout to adopt.
// figureOut receives the figure itself, also when hop wraps it in an animation.
QWidget* statBox(const QString& caption, const QString& figure, const QColor& color, const AppTokens& t,
              DsElidedText** figureOut = nullptr, bool hop = false) {
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::hair);
    col->addWidget(new DsElidedText(caption, DsType::text(13, {.color = t.muted})));
    auto* fig = new DsElidedText(figure, DsType::text(15, {.color = color, .weight = 700}));
    if (figureOut) *figureOut = fig;
    if (hop) col->addWidget(new Kf(customer_motion::aPaid(), fig));
    else col->addWidget(fig);
    return w;
}

class SummaryBox final : public QWidget {
public:
    explicit SummaryBox(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tk(this).surface2);
        p.drawRoundedRect(QRectF(rect()), theme::radius::x4l, theme::radius::x4l);
    }
};
} // namespace

PaySheet::PaySheet(DebtRowData row, QString label, DebtPayFn onPay, QWidget* parent)
    : QWidget(parent), row_(std::move(row)), label_(std::move(label)), onPay_(std::move(onPay)) {
    setObjectName(QStringLiteral("paySheet"));
    // Both values are worked out once and hold for the sheet's life; refresh measures the typed
    // amount against left_.
    left_ = debt_rows::leftOf(row_);
    share_ = debt_rows::paidShareOf(row_);
    const AppTokens& t = tk(parent ? parent : this);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(theme::space::xl, theme::space::sm, theme::space::xl, theme::space::xl);
    col->setSpacing(0);

    auto* summary = new SummaryBox(this);
    auto* sl = new QVBoxLayout(summary);
    sl->setContentsMargins(theme::space::lg, theme::space::lg, theme::space::lg, theme::space::lg);
    sl->setSpacing(0);
    auto* stats = new QHBoxLayout;
    stats->setSpacing(theme::space::sm);
    stats->addWidget(statBox(i18n::t(QStringLiteral("amount")), i18n::group(row_.amount), t.text, t), 1);
    stats->addWidget(statBox(i18n::t(QStringLiteral("paidLabel")), i18n::group(row_.paidAmount), t.okStrong, t, nullptr, true),
                     1);
    stats->addWidget(statBox(i18n::t(QStringLiteral("leftShort")), i18n::group(double(left_)),
                          left_ > 0 ? t.badStrong : t.okStrong, t, &leftFigure_),
                     1);
    sl->addLayout(stats);
    sl->addSpacing(theme::space::md);
    bar_ = new ThinBar(share_, t.ok, true, summary);
    bar_->setObjectName(QStringLiteral("paySheetBar"));
    sl->addWidget(bar_);
    sl->addSpacing(theme::space::md);
    auto* dueRow = new QHBoxLayout;
    dueRow->setSpacing(theme::space::sm);
    auto* due = plainLabel(debt_rows::_dueText(row_.dueDate), summary);
    due->setObjectName(QStringLiteral("paySheetDue"));
    DsType::text(13, {.color = t.muted}).applyTo(due);
    // The due text gives up its own width, so a long one cannot push the badge out of the row.
    // When empty it still takes the stretch and keeps the badge at the right.
    due->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    dueRow->addWidget(due, 1);
    auto* badge = new DsBadge(debt_rows::debtStatusText(row_.status), ds_bits::debtStatusTone(row_.status), std::nullopt, 24);
    GlowPulse::Opts go;
    go.enabled = row_.open();
    glow_ = new GlowPulse(Glows::aDue(), badge, go, summary);
    glow_->setObjectName(QStringLiteral("paySheetBadge"));
    dueRow->addWidget(glow_, 0, Qt::AlignVCenter);
    sl->addLayout(dueRow);
    col->addWidget(summary);

    col->addSpacing(theme::space::base);
    BigAmountInput::Params ip;
    ip.caption = i18n::t(QStringLiteral("paymentAmount"));
    ip.autofocus = true;
    ip.fontSize = 26;
    // The hint shows the full rest as a suggestion; for a settled or overpaid debt it is "0", not
    // a negative sum.
    ip.hint = left_ >= 1 ? i18n::group(double(left_)) : QStringLiteral("0");
    ip.breathing = true;
    input_ = new BigAmountInput(ip, this);
    input_->setObjectName(QStringLiteral("paySheetAmount"));
    input_->edit()->setObjectName(QStringLiteral("paySheetAmountEdit"));
    col->addWidget(input_);

    col->addSpacing(theme::space::md);
    auto* chips = new QHBoxLayout;
    chips->setContentsMargins(0, 0, 0, 0);
    // With nothing left there is no chip and all_ stays null, so refresh has to test it.
    if (left_ > 0) {
        all_ = new DsChip(i18n::t(QStringLiteral("all")), false, [this] {
            // Setting the text fires textChanged, and it is the refresh behind that which marks
            // the chip as selected.
            input_->edit()->setText(format::formatAmount(QString::number(left_)));
        }, this);
        all_->setObjectName(QStringLiteral("paySheetAll"));
        all_->setChipHeight(36);
        chips->addWidget(all_);
    }
    chips->addStretch(1);
    remainder_ = plainLabel(QString(), this);
    remainder_->setObjectName(QStringLiteral("paySheetRemainder"));
    DsType::text(14, {.color = t.muted, .weight = 600}).applyTo(remainder_);
    chips->addWidget(remainder_);
    // The row keeps the chip's height when only the remainder shows.
    auto* chipsBox = new QWidget(this);
    chipsBox->setLayout(chips);
    chipsBox->setMinimumHeight(36);
    col->addWidget(chipsBox);

    col->addSpacing(theme::space::lg);
    confirm_ = new DsButton(label_, {}, DsButtonKind::primary, this);
    confirm_->setObjectName(QStringLiteral("paySheetConfirm"));
    confirm_->setIcon(QStringLiteral("check"));
    confirm_->setExpand(true);
    confirm_->setButtonHeight(56);
    col->addWidget(confirm_);

    // Connected after all the parts exist, since refresh touches the remainder and the button. The
    // call below then sets their first state for an empty field.
    connect(input_->edit(), &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(input_, &BigAmountInput::submitted, this, [this] { submitDetached(); });
    refresh();
}

int64_t PaySheet::typed() const { return format::amountValue(input_->edit()->text()); }

// Derives everything shown from the text and busy_, so it has to run after a change to either.
// With 100 000 left, typing 40 000 shows 60 000 remaining and typing 100 000 selects the chip;
// beyond that the remainder stays at 0.
void PaySheet::refresh() {
    const int64_t v = typed();
    if (all_) all_->setSelected(v == left_);
    remainder_->setVisible(v > 0);
    remainder_->setText(v > 0 ? i18n::t(QStringLiteral("leftShort")) + QStringLiteral(": ") +
                                    i18n::fmt(double(std::max<int64_t>(left_ - v, 0)))
                              : QString());
    confirm_->setLoading(busy_);
    // Below 1 the button gets an empty tap, which leaves it nothing to run and takes it out of the
    // tab order.
    if (v >= 1) confirm_->setOnTap([this] { submitDetached(); });
    else confirm_->setOnTap({});
}

// Nobody waits for the payment here; an error rethrown by submit goes on to the detached task.
void PaySheet::submitDetached() { async::detach(submit(), QStringLiteral("debt payment")); }

QCoro::Task<void> PaySheet::submit() {
    const int64_t amount = typed();
    // The keyboard reaches this without passing the button, so the amount and a running payment
    // are checked here again.
    if (amount == 0 || busy_ || !onPay_) co_return;
    // Set before the first suspension, so a second Enter during the call returns at the check
    // above.
    busy_ = true;
    refresh();
    // The sheet may be deleted while the call is awaited. From then on a member may be touched
    // only after self has been tested, and the id is copied for the same reason.
    QPointer<PaySheet> self(this);
    const int64_t id = row_.id;
    // The callback outlives the sheet when the sheet is closed meanwhile.
    const DebtPayFn pay = onPay_;
    bool accepted = false;
    try {
        // The call itself is inside the try as well, since it may throw before it hands back a
        // task.
        auto call = pay(id, amount);
        accepted = co_await std::move(call);
    } catch (...) {
        // The sheet is made usable again before the error travels on, so the user can try once
        // more.
        if (self) {
            self->busy_ = false;
            self->refresh();
        }
        throw;
    }
    if (!self) co_return;
    busy_ = false;
    refresh();
    // A refused payment leaves the sheet open with the typed amount in place.
    if (!accepted) co_return;
    // Looks up the sheet's own route instead of closing the top one, as something else may have
    // opened above it meanwhile.
    if (Navigator* nav = Navigator::of(this)) {
        if (Route* r = nav->routeOf(this)) nav->close(r);
    }
}

/*
 * Takes goods back from one sale: the form shows a row for each line with something left and
 * gathers quantities, a refund type and a reason, which go out as one return. The widgets write
 * every edit into ReturnFormState as it happens, and the texts are parsed only when the confirm is
 * tapped. The state then checks them, awaits the service and tells the outcome in a toast. A save
 * that ends while the sheet is open closes it with true; one that ends later goes to the
 * savedAfterClose callback. Form and state may both be deleted during that wait, so code after it
 * relies on QPointers and local copies.
 */
#include "screens/history/sale_return_form.h"

#include "core/api.h"
#include "core/async.h"
#include "core/i18n.h"
#include "core/payments.h"
#include "core/units.h"
#include "ui/common_views.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/inputs/fields.h"
#include "ui/navigator.h"
#include "ui/plain_label.h"
#include "ui/sheets.h"
#include "ui/theme.h"
#include "ui/toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A quantity may pass what is left by this much (the rounding of a weighed line).
constexpr double kLeftSlack = 1e-9;

int64_t lineIdOf(const SaleItem& item) { return item.i("id"); }

// Saves, then closes the sheet with true when the return was saved and the sheet is still there.
QCoro::Task<void> submitAndClose(QPointer<ReturnForm> form) {
    if (!form) co_return;
    QCoro::Task<bool> saving = form->state()->_submit();
    const bool saved = co_await std::move(saving);
    // A false also covers a return that was saved after the sheet was dismissed, so a route
    // already gone is not closed again.
    if (!saved || !form) co_return;
    if (Navigator* nav = Navigator::of(form))
        if (Route* r = nav->routeOf(form)) nav->close(r, QVariant(true));
}

} // namespace

// ---- the state -------------------------------------------------------------------------------

ReturnFormState::ReturnFormState(SaleDetail detail, QObject* parent) : QObject(parent), detail_(std::move(detail)) {
    // The debt check reads detail_, which the initialiser list has filled by now.
    refund_ = _debtPart() ? QStringLiteral("debt") : QStringLiteral("cash");
    // Lines with nothing left get an entry too; it stays empty, parses to 0 and is skipped by
    // items().
    for (const SaleItem& item : detail_.items()) qty_.insert(lineIdOf(item), QString());
}

// 5 sold with 2 already returned leaves 3.
double ReturnFormState::leftOf(const SaleItem& item) { return item.qty() - item.returnedQty(); }

QList<SaleItem> ReturnFormState::rows() const {
    QList<SaleItem> out;
    for (const SaleItem& item : detail_.items())
        if (leftOf(item) > 0) out << item;
    return out;
}

bool ReturnFormState::_debtPart() const {
    return payments::hasDebtPart(detail_.paymentType(), detail_["payments"]);
}

QStringList ReturnFormState::refundOptions() const {
    QStringList out{QStringLiteral("cash"), QStringLiteral("card")};
    if (_debtPart()) out << QStringLiteral("debt");
    return out;
}

// " 1,5 " gives 1.5, ".5" gives 0.5 and "2." gives 2, while "1,2,3" becomes "1.2.3", fails the
// pattern and gives 0. The caller cannot tell a bad text from a typed zero.
double ReturnFormState::parseQty(const QString& text) {
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    // Only a plain decimal counts: no sign, exponent, spaces or words.
    static const QRegularExpression plain(QStringLiteral("^(\\d+(\\.\\d*)?|\\.\\d+)$"));
    if (!plain.match(t).hasMatch()) return 0;
    bool ok = false;
    const double v = t.toDouble(&ok);
    // A run of digits too long for a double ends here as 0 and not as infinity.
    return ok && std::isfinite(v) ? v : 0;
}

Json ReturnFormState::items() const {
    Json out = Json::array();
    // Walks the sale and not qty_, since the map is sorted by line id.
    for (const SaleItem& item : detail_.items()) {
        const double q = parseQty(qty_.value(lineIdOf(item)));
        if (q > 0) out.push_back(Json{{"sale_item_id", lineIdOf(item)}, {"qty", q}});
    }
    return out;
}

QCoro::Task<bool> ReturnFormState::_submit() {
    // A second tap during a save stops here. Nothing is awaited between this test and setting
    // busy_, so two taps cannot both get through.
    if (busy_) co_return false;
    // The list is fixed before the wait, so typing during the save does not change what is sent.
    const Json list = items();
    if (list.empty()) {
        Toast::error(i18n::t(QStringLiteral("returnNothing")));
        co_return false;
    }
    // More than is left would be refused by the service; offline it would be queued and the money handed back first.
    for (const SaleItem& item : detail_.items())
        if (parseQty(qty_.value(lineIdOf(item))) > leftOf(item) + kLeftSlack) {
            // With 4 typed and 3 left the whole return stops here. With 1 sold and 0.9 returned,
            // doubles leave 0.09999999999999998, so a typed 0.1 is over by about 3e-17 and the
            // slack lets it pass.
            Toast::error(i18n::t(QStringLiteral("returnTooMany")));
            co_return false;
        }
    // Set only after the checks, so their early exits leave the confirm ready for another tap.
    busy_ = true;
    emit busyChanged();
    QPointer<ReturnFormState> self(this);
    // The form and this state may be gone by the answer, taking the member with them.
    const std::function<void()> savedAfterClose = savedAfterClose_;
    const QString reason = reason_.trimmed();
    QCoro::Task<ReturnRow> call = Api::createReturn(detail_.id(), list, reason, refund_);
    // The outcome is told even when the sheet was dismissed meanwhile: the return may be saved.
    auto saving = async::attempt(nullptr, std::move(call));
    // From here this may be deleted: no member may be touched until self has been tested, and the
    // toasts below use only locals and statics.
    const auto got = co_await std::move(saving);
    if (got.error) {
        const std::optional<ApiError> api = got.apiError();
        if (api && api->code == QStringLiteral("too_many")) Toast::error(i18n::t(QStringLiteral("returnTooMany")));
        else toast::actionFailed(got.error, i18n::t(QStringLiteral("returnNotSaved")));
    } else {
        if (Toast::haptic) Toast::haptic(Haptic::MediumImpact);
        Toast::success(i18n::t(QStringLiteral("returnDone")));
    }
    // The test of self must come first, as shown() runs on the object. The callback is called from
    // the local copy for the same reason, and only for a saved return; a failed one ends with its
    // toast.
    if (!self || !self->shown()) {
        if (!got.error && savedAfterClose) savedAfterClose();
        co_return false;
    }
    busy_ = false;
    emit busyChanged();
    // After an error the sheet stays open with what was typed, ready for another try.
    co_return !got.error;
}

// ---- the form --------------------------------------------------------------------------------

ReturnForm::ReturnForm(SaleDetail detail, QWidget* parent) : QWidget(parent), st_(new ReturnFormState(std::move(detail), this)) {
    setObjectName(QStringLiteral("returnForm"));
    // The state is a child of the form and does not outlive it, so the check can hold a plain
    // this.
    st_->setShownCheck([this] { return stillShown(); });
    const AppTokens& t = tk(this);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::sm);

    // Rows are built once, from the sale as it was when the form opened.
    for (const SaleItem& item : st_->rows()) col->addWidget(line(item, ReturnFormState::leftOf(item)));

    col->addSpacing(theme::space::xs);
    auto* refundCaption = ds::plainLabel(i18n::t(QStringLiteral("returnRefund")), DsType::text(13, {.color = t.muted}));
    refundCaption->setObjectName(QStringLiteral("rf-refund-caption"));
    col->addWidget(refundCaption);
    Segmented<QString>::Items choices;
    for (const QString& type : st_->refundOptions()) {
        const QString key = type == QLatin1String("cash")   ? QStringLiteral("returnRefundCash")
                            : type == QLatin1String("card") ? QStringLiteral("returnRefundCard")
                                                            : QStringLiteral("returnRefundDebt");
        choices << qMakePair(type, i18n::t(key));
    }
    QPointer<ReturnFormState> st(st_);
    auto* refund = new Segmented<QString>(st_->refund(), choices, [st](const QString& type) {
        if (st) st->setRefund(type);
    });
    refund->setObjectName(QStringLiteral("rf-refund"));
    col->addWidget(refund);

    auto* reason = new InputBox;
    reason->setObjectName(QStringLiteral("rf-reason"));
    reason->edit()->setPlaceholderText(i18n::t(QStringLiteral("returnReasonPlaceholder")));
    connect(reason->edit(), &QLineEdit::textChanged, st_, &ReturnFormState::setReason);
    col->addWidget(reason);

    col->addSpacing(theme::space::xs);
    confirm_ = new PrimaryButton(i18n::t(QStringLiteral("returnConfirm")), {}, QStringLiteral("check"));
    confirm_->setObjectName(QStringLiteral("rf-confirm"));
    // The sheet may hold the button outside the form, so a tap must not count on the form still
    // existing.
    QPointer<ReturnForm> self(this);
    confirm_->setOnTap([self] {
        // The tap handler cannot await, so the save runs on as a detached task.
        if (self) async::detach(submitAndClose(self), QStringLiteral("sale return"));
    });
    col->addWidget(confirm_);
    connect(st_, &ReturnFormState::busyChanged, this, &ReturnForm::syncBusy);
}

// False only when the form sits under a navigator that no longer has a route for it. Without a
// navigator, or outside its widget tree, there is no route to ask and the form counts as shown.
bool ReturnForm::stillShown() const {
    Navigator* nav = Navigator::of(const_cast<ReturnForm*>(this));
    if (!nav) return true;
    for (const QWidget* p = parentWidget(); p; p = p->parentWidget())
        if (p == nav) return nav->routeOf(this) != nullptr;
    return true;
}

void ReturnForm::syncBusy() {
    if (confirm_) confirm_->setLoading(st_->busy());
}

QWidget* ReturnForm::line(const SaleItem& item, double left) {
    const AppTokens& t = tk(this);
    const int64_t id = lineIdOf(item);
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("rf-line"));
    w->setProperty("lineId", QVariant::fromValue<qlonglong>(id));
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, theme::space::xs, 0, theme::space::xs);
    row->setSpacing(theme::space::xs);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(theme::space::hair);
    auto* name = new DsElidedText(item.name(), DsType::text(15, {.color = t.text, .weight = 600}));
    name->setObjectName(QStringLiteral("rf-name"));
    name->setMaxLines(2);
    texts->addWidget(name);
    const QString sub = units::qtyWithUnit(left, item.unit()) + QLatin1Char(' ') + i18n::t(QStringLiteral("returnLeft")) +
                        QStringLiteral(" · ") + i18n::fmt(item.price());
    auto* leftText = new DsElidedText(sub, DsType::text(13, {.color = t.muted}));
    leftText->setObjectName(QStringLiteral("rf-left"));
    texts->addWidget(leftText);
    row->addLayout(texts, 1);

    auto* box = new InputBox;
    box->setObjectName(QStringLiteral("rf-qty"));
    box->setDense(true);
    box->setFixedWidth(76);
    QLineEdit* field = box->edit();
    field->setAlignment(Qt::AlignCenter);
    field->setPlaceholderText(QStringLiteral("0"));
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Limits the characters only: "1,2,3" can still be typed and is turned into 0 by parseQty.
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[\\d.,]*")), field));
    QPointer<ReturnFormState> st(st_);
    // The raw text is stored under the line's id, the key items() later looks it up by.
    connect(field, &QLineEdit::textChanged, this, [st, id](const QString& text) {
        if (st) st->setQty(id, text);
    });
    fields_.insert(id, field);
    row->addWidget(box, 0, Qt::AlignVCenter);

    const QString all = units::qtyText(left);
    QPointer<QLineEdit> target(field);
    auto* chip = new DsChip(i18n::t(QStringLiteral("returnAll")), false, [target, all] {
        if (!target) return;
        // Setting the text fires textChanged, so the state learns the quantity by the same path as
        // typing.
        target->setText(all);
        target->setCursorPosition(int(all.size()));
        target->setFocus();
    });
    chip->setObjectName(QStringLiteral("rf-all"));
    chip->setChipHeight(36);
    row->addWidget(chip, 0, Qt::AlignVCenter);
    return w;
}

namespace sale_return {

QCoro::Task<bool> openReturnForm(QWidget* context, SaleDetail detail, std::function<void()> savedAfterClose) {
    sheets::SheetOpts opts;
    opts.title = i18n::t(QStringLiteral("returnTitle"));
    opts.subtitle = i18n::t(QStringLiteral("returnHint"));
    // The builder holds its own copies of the sale and the callback, so it does not lean on this
    // coroutine's parameters.
    sheets::ContentBuilder build = [detail, savedAfterClose](QWidget* sheet) -> QWidget* {
        auto* form = new ReturnForm(detail);
        form->state()->setSavedAfterClose(savedAfterClose);
        // The confirm stays in sight under the lines however short the window.
        sheets::pinActions(sheet, form->confirmButton());
        return form;
    };
    auto shown = sheets::showSheet<bool>(context, build, opts);
    const std::optional<bool> saved = co_await std::move(shown);
    // A sheet dismissed without a result gives false, even if a save is still running;
    // savedAfterClose then reports its success.
    co_return saved.value_or(false);
}

} // namespace sale_return

/*
 * Builds a page with a name field, a phone field and a save button, and turns a press of that
 * button into one create-customer request. The constructor wires the widgets; the button starts
 * _addCustomer, which checks the name, then the phone, raises the busy flag and awaits the API
 * call. Success closes the page's route with the result true, while a failure shows a toast and
 * leaves the typed values in place. busy_ is the shared state: it stops a second save and keeps
 * _cancel from leaving while a request runs. The page can be destroyed during the await, so the
 * code after it goes through a QPointer.
 */
#include "screens/customers/add_customer_page.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/async.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/json.h"
#include "ui/anim/glow.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/frames.h"
#include "ui/inputs/fields.h"
#include "ui/inputs/formatters.h"
#include "ui/navigator.h"
#include "ui/toast.h"
#include "shell/tour_keys.h"
#include "ui/theme.h"

#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

AddCustomerPage::AddCustomerPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("addCustomerPage"));
    auto* form = new QWidget;
    auto* col = new QVBoxLayout(form);
    col->setContentsMargins(theme::space::xl, theme::space::base, theme::space::xl, theme::space::xl);
    col->setSpacing(theme::space::sm);

    col->addWidget(new FieldLabel(i18n::t(QStringLiteral("name")), form));
    name_ = new InputBox;
    name_->edit()->setPlaceholderText(i18n::t(QStringLiteral("tdCustomer")));
    name_->edit()->setObjectName(QStringLiteral("addCustomerName"));
    inputs::bind(name_->edit(), {std::make_shared<WordCapsFormatter>()});
    connect(name_->edit(), &QLineEdit::textEdited, this, &AddCustomerPage::_onField);
    auto* nameGlow = new FieldBreathG3(name_, 16);
    // QLineEdit emits textEdited for the user's typing but not for setText, so the tour target
    // gets its own route to _onField.
    TourTarget::attach(nameGlow, QStringLiteral("customers-add-name"),
                         {.controller = name_->edit(), .onChanged = [this](const QString& t) { _onField(t); }});
    col->addWidget(nameGlow);
    col->addSpacing(theme::space::sm);

    phone_ = new PhoneField({.label = i18n::t(QStringLiteral("phoneForReminders"))});
    phone_->edit()->setObjectName(QStringLiteral("addCustomerPhone"));
    connect(phone_, &FieldBase::changed, this, &AddCustomerPage::_onField);
    // The read and write callbacks hold a QPointer, which turns null once the field is destroyed:
    // read then gives an empty string and write returns at once.
    QPointer<PhoneField> phone(phone_);
    TourTarget::attach(phone_, QStringLiteral("customers-add-phone"),
                         {.controller = phone_->edit(),
                          .read = [phone] { return phone ? PhoneFormatter::national_(phone->text()) : QString(); },
                          .write = [this, phone](const QString& value) {
                              if (!phone) return;
                              const QString digits = format::phoneDigits(value);
                              // A value without digits clears the field; formatPhone is called
                              // only when there is something to format.
                              const QString shown = digits.isEmpty() ? QString() : format::formatPhone(digits);
                              phone->setText(shown);
                              phone->edit()->setCursorPosition(int(shown.size()));
                              _onField(shown);
                          }});
    col->addWidget(phone_);
    col->addWidget(new HintText(i18n::t(QStringLiteral("phoneWhy")), std::nullopt, Qt::AlignLeft, form));
    col->addStretch(1);
    TourTarget::attach(form, QStringLiteral("customers-add-form"));

    save_ = new DsButton(i18n::t(QStringLiteral("addCustomer")), [this] {
        async::detach(_addCustomer(), QStringLiteral("add customer"));
    });
    save_->setIcon(QStringLiteral("check"));
    save_->setExpand(true);
    save_->setButtonHeight(56);
    TourTarget::attach(save_, QStringLiteral("customers-add-save"));

    auto* page = new SubPage({.title = i18n::t(QStringLiteral("addCustomer")),
                              .body = new Constrained(form, 560),
                              .bottomBar = new DsBottomCta(new Constrained(save_, 560))});
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(page);
    TourTarget::attach(this, QStringLiteral("customers-add-cancel"), {.onTap = [this] { _cancel(); }});
    // The zero timer sets the focus from the event loop, after construction has finished. The edit
    // is also the timer's context object, so the call is dropped if the edit is destroyed first.
    QTimer::singleShot(0, name_->edit(), [e = name_->edit()] { e->setFocus(Qt::OtherFocusReason); });
}

QLineEdit* AddCustomerPage::nameEdit() const { return name_->edit(); }
QLineEdit* AddCustomerPage::phoneEdit() const { return phone_->edit(); }

void AddCustomerPage::_onField(const QString&) {
    // Nothing on the page depends on the typed values beyond the fields themselves.
    update();
}

// Keeps the flag and the button's loading state in step; busy_ is changed only here.
void AddCustomerPage::setBusy(bool on) {
    busy_ = on;
    save_->setLoading(on);
}

void AddCustomerPage::_cancel() {
    if (busy_ || !isVisible()) return;
    if (Navigator* nav = Navigator::of(this)) nav->maybePop();
}

QCoro::Task<void> AddCustomerPage::_addCustomer() {
    const QString name = name_->edit()->text().trimmed();
    // No co_await lies between this check and setBusy(true), so two calls on the same thread
    // cannot both get through.
    if (busy_) co_return;
    if (name.isEmpty()) {
        Toast::error(i18n::tx(QStringLiteral("Mijoz ismini kiriting"), QStringLiteral("Введите имя клиента")));
        co_return;
    }
    const QString typed = phone_->text();
    if (!format::isPhoneFilled(typed)) {
        Toast::error(i18n::tx(QStringLiteral("Telefon raqamini to‘liq kiriting"), QStringLiteral("Введите номер телефона полностью")),
                     i18n::tx(QStringLiteral("9 ta raqam: 90 123 45 67"), QStringLiteral("9 цифр: 90 123 45 67")));
        co_return;
    }
    setBusy(true);
    QPointer<AddCustomerPage> self(this);
    const QString phone = format::phoneE164(typed);
    std::exception_ptr failure;
    try {
        auto call = Api::createCustomer(name, phone);
        co_await std::move(call);
    } catch (...) {
        // The exception is kept instead of handled here, so that success and failure both pass the
        // same check of the page before touching it.
        failure = std::current_exception();
    }
    if (!self || !self->isVisible()) co_return;
    self->setBusy(false);
    if (!failure) {
        Toast::success(i18n::t(QStringLiteral("toastCustomerAdded")), name);
        // The route is looked up from the page itself, so the one closed is this page's own.
        if (Navigator* nav = Navigator::of(self)) {
            if (Route* r = nav->routeOf(self)) nav->close(r, true);
        }
        co_return;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError& e) {
        const bool taken = e.code == QStringLiteral("phone_taken");
        QString sub;
        // Example: phone_taken with a customer named Ali in the details shows the phoneTaken title
        // with "Ali" below it. Without a name, phone_taken has no second line, while other codes
        // fall back to the error's message.
        const Json customer = json::asMap(e.details.is_object() && e.details.contains("customer") ? e.details["customer"] : Json());
        if (const auto n = json::asStr(customer.contains("name") ? customer["name"] : Json()); n && !n->isEmpty()) sub = *n;
        else if (!taken) sub = e.message;
        Toast::error(i18n::t(taken ? QStringLiteral("phoneTaken") : QStringLiteral("error")), sub);
    } catch (...) {
        Toast::error(i18n::t(QStringLiteral("error")));
    }
}

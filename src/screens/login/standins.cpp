// The employee step and the new-shop setup as small stand-ins.
#include "screens/login/employee_login.h"
#include "screens/login/setup_view.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/async.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/session.h"
#include "ui/ds_controls.h"
#include "ui/inputs/fields.h"
#include "ui/plain_label.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

// Stacks a header, a phone field, a PIN field, a hidden error line and the enter button in one
// column. Adding them to the layout makes them children of this view, and the tap handler relies
// on that: it holds them as raw pointers and checks only the view itself.
EmployeeLogin_::EmployeeLogin_(std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), onBack_(std::move(onBack)) {
    setObjectName(QStringLiteral("employeeLogin"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 16, 16, 16);
    DsHeader::Params hp;
    hp.title = i18n::t(QStringLiteral("employeeLoginTitle"));
    hp.back = true;
    hp.onBack = [this] { if (onBack_) onBack_(); };
    col->addWidget(new DsHeader(hp));
    PhoneFieldParams pp;
    pp.label = i18n::t(QStringLiteral("employeeShopPhone"));
    auto* phone = new PhoneField(pp);
    phone->setObjectName(QStringLiteral("employeePhone"));
    col->addWidget(phone);
    auto* pin = new QLineEdit;
    pin->setObjectName(QStringLiteral("employeePin"));
    pin->setEchoMode(QLineEdit::Password);
    pin->setMaxLength(4);
    pin->setPlaceholderText(i18n::t(QStringLiteral("pinCode")));
    col->addWidget(pin);
    auto* error = ds::plainLabel(QString());
    error->setObjectName(QStringLiteral("employeeError"));
    error->setWordWrap(true);
    error->hide();
    col->addWidget(error);
    auto* enter = new DsButton(i18n::t(QStringLiteral("loginEnter")));
    enter->setObjectName(QStringLiteral("employeeEnter"));
    enter->setExpand(true);
    QPointer<EmployeeLogin_> self(this);
    enter->setOnTap([self, phone, pin, error, enter] {
        // The loading flag doubles as the lock against a second tap while a sign-in is still
        // running.
        if (!self || enter->loading()) return;
        const QString digits = format::phoneDigits(phone->text());
        // An incomplete phone or a short PIN ends the tap silently. With the field's limit of 4,
        // only a PIN of exactly four characters gets through.
        if (!format::isPhoneComplete(digits) || pin->text().size() < 4) return;
        enter->setLoading(true);
        error->hide();
        // The coroutine lambda captures nothing and takes its values as parameters. Parameters are
        // copied into the coroutine's own frame, while captures would die with the lambda object
        // when the tap handler returns, before the request is answered.
        auto run = [](QPointer<EmployeeLogin_> self, QString e164, QString code, QLabel* error,
                      DsButton* enter) -> QCoro::Task<void> {
            QString failure;
            try {
                auto request = Api::employeeLogin(e164, code);
                const Json answer = co_await std::move(request);
                // A missing token or one that is not a string becomes an empty string, which is
                // then raised as an ApiError and shown by the handler below.
                const QString token = json::asStr(answer.value("token", Json())).value_or(QString());
                if (token.isEmpty()) throw ApiError(i18n::t(QStringLiteral("error")));
                const Json& shop = answer.contains("shop") ? answer["shop"] : json::nullValue();
                std::optional<Json> shopMap;
                // Only a real object is handed on; a missing or null shop leaves shopMap empty.
                if (shop.is_object()) shopMap = shop;
                auto signIn = Session::loginSuccess(token, shopMap);
                co_await std::move(signIn);
            } catch (const ApiError& e) {
                failure = e.code == QStringLiteral("invalid_pin") ? i18n::t(QStringLiteral("employeeWrongPin"))
                                                                  : i18n::t(QStringLiteral("error")) + QStringLiteral(": ") + e.message;
            } catch (const std::exception&) {
                failure = i18n::t(QStringLiteral("error"));
            }
            // The view may have been destroyed during the awaits. The label and the button went
            // with it, so neither may be touched before this check.
            if (!self) co_return;
            enter->setLoading(false);
            // After a success failure is still empty, so the same lines clear and hide the error
            // label.
            error->setText(failure);
            error->setVisible(!failure.isEmpty());
        };
        async::detach(run(self, format::phoneE164(digits), pin->text(), error, enter), QStringLiteral("employee sign-in"));
    });
    col->addWidget(enter);
    col->addStretch(1);
}

// Lays out two required fields, the owner's name and the shop's name, over a save button. As
// children of the view they live as long as it does, which is what the tap handler's raw pointers
// depend on.
SetupView::SetupView(Json shop, std::function<void(const Json&)> onDone, std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), shop_(std::move(shop)), onDone_(std::move(onDone)), onBack_(std::move(onBack)) {
    setObjectName(QStringLiteral("setupView"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 16, 16, 16);
    DsHeader::Params hp;
    hp.title = i18n::tx(QStringLiteral("Do'konni sozlash"), QStringLiteral("Настройка магазина"));
    hp.back = true;
    hp.onBack = [this] { if (onBack_) onBack_(); };
    col->addWidget(new DsHeader(hp));
    auto* owner = new QLineEdit;
    owner->setObjectName(QStringLiteral("setupOwnerName"));
    owner->setPlaceholderText(i18n::tx(QStringLiteral("Ismingiz"), QStringLiteral("Ваше имя")));
    col->addWidget(owner);
    auto* name = new QLineEdit;
    name->setObjectName(QStringLiteral("setupShopName"));
    name->setPlaceholderText(i18n::tx(QStringLiteral("Do'kon nomi"), QStringLiteral("Название магазина")));
    col->addWidget(name);
    auto* save = new DsButton(i18n::t(QStringLiteral("save")));
    save->setObjectName(QStringLiteral("setupSave"));
    save->setExpand(true);
    QPointer<SetupView> self(this);
    save->setOnTap([self, owner, name, save] {
        // Names are trimmed before the test, so a field of spaces counts as empty.
        if (!self || save->loading() || owner->text().trimmed().isEmpty() || name->text().trimmed().isEmpty()) return;
        save->setLoading(true);
        auto run = [](QPointer<SetupView> self, Json changes, DsButton* save) -> QCoro::Task<void> {
            // Filled only when the request succeeds. After a failure it stays empty, so the button
            // is released and onDone_ is not called.
            std::optional<Json> answer;
            try {
                auto request = Api::updateMe(std::move(changes));
                const Shop shop = co_await std::move(request);
                answer = shop.map();
            } catch (...) {
            }
            if (!self) co_return;
            // The button is released before onDone_ runs, so nothing here uses it after a callback
            // that might take the view down.
            save->setLoading(false);
            if (answer && self->onDone_) self->onDone_(*answer);
        };
        // Sends the trimmed text that was checked above: " Ali " is saved as "Ali".
        Json changes{{"owner_name", owner->text().trimmed().toStdString()}, {"name", name->text().trimmed().toStdString()}};
        async::detach(run(self, std::move(changes), save), QStringLiteral("setup save"));
    });
    col->addWidget(save);
    col->addStretch(1);
}

// The employee sign-in, the terms gate, the employee's wait screen and the
// new-shop setup with its terms step.
#include "gallery.h"

#include "core/i18n.h"
#include "screens/login/employee_login.h"
#include "screens/login/otp_boxes.h"
#include "screens/login/setup_view.h"
#include "screens/terms/terms_gate.h"
#include "ui/inputs/fields.h"

#include <QLineEdit>

namespace {

using gallery::Register;

// Defined above the Register objects and read by their lambdas without a capture, which works
// because it has static storage.
const QString kVersion = QStringLiteral("2026-12");

// An accept action that finishes at once with success. The waiting and failed pictures below are
// set by hand and don't come from it.
QCoro::Task<void> nothing() { co_return; }

// The two blanks differ in kind: the name is an empty text and the owner's name is null, so the
// form meets both.
Json newShop() {
    return Json{{"id", 2}, {"name", ""}, {"phone", "+998935550011"}, {"shop_type", "oziq"}, {"owner_name", nullptr}};
}

EmployeeLogin_* employee() {
    auto* e = new EmployeeLogin_([] {});
    return e;
}

Register employeeEmpty("signin-employee", [] { return employee(); }, 820);
// The number is typed first and the refusal shown last, with no PIN entered.
Register employeeError("signin-employee-error", [] {
    auto* e = employee();
    e->phoneField()->edit()->setText(QStringLiteral("90 123 45 67"));
    e->showError_(QStringLiteral("PIN kod noto'g'ri"));
    return e;
}, 860);
Register employeeReady("signin-employee-ready", [] {
    auto* e = employee();
    // PIN first: the button waits, enabled and pulsing.
    e->pinDots()->setText(QStringLiteral("1234"));
    e->phoneField()->edit()->setText(QStringLiteral("90 123 45 67"));
    return e;
}, 820);

// No date and an empty third argument, where "terms-gate-later" passes both a date and a function.
// An empty argument and a function that does nothing are not the same to code that tests for a
// callback, so don't swap {} for [] {}.
Register gateBlocking("terms-gate", [] {
    return new TermsGate(kVersion, std::nullopt, {}, [] { return nothing(); });
}, 980);
Register gateLater("terms-gate-later", [] {
    return new TermsGate(kVersion, QStringLiteral("2027-01-15T00:00:00+05:00"), [] {}, [] { return nothing(); });
}, 1040);
Register gateAgreedError("terms-gate-error", [] {
    auto* g = new TermsGate(kVersion, std::nullopt, {}, [] { return nothing(); });
    g->view()->setAgreed(true);
    // The busy flag comes first and the message second here; SetupView's preview_ below takes them
    // the other way round.
    g->view()->preview_(false, QStringLiteral("Internet aloqasi yo'q"));
    return g;
}, 1060);
Register gateBusy("terms-gate-busy", [] {
    auto* g = new TermsGate(kVersion, std::nullopt, [] {}, [] { return nothing(); });
    g->view()->setAgreed(true);
    g->view()->preview_(true, QString());
    return g;
}, 1000);
Register ownerNeeded("terms-owner-needed", [] { return new TermsOwnerNeeded([] { return nothing(); }); }, 760);

Register setupEmpty("setup-form", [] { return new SetupView(newShop(), {}, [] {}); }, 1240);
// The fields are found by object name and skipped when missing, so a renamed field leaves the
// scene standing but blank. The card has 10 digits, and its message comes from the dictionary, so
// it follows the app's wording.
Register setupCardError("setup-card-error", [] {
    auto* s = new SetupView(newShop(), {}, [] {});
    if (auto* e = s->findChild<QLineEdit*>(QStringLiteral("setupShopNameEdit"))) e->setText(QStringLiteral("Baraka market"));
    if (auto* e = s->findChild<QLineEdit*>(QStringLiteral("setupCardEdit"))) e->setText(QStringLiteral("8600 1234 56"));
    s->preview_(i18n::t(QStringLiteral("cardInvalid")), false);
    return s;
}, 1320);
// The values go into the shop record before the view is made, so the form fills itself from them
// instead of being typed into.
Register setupBusy("setup-busy", [] {
    Json shop = newShop();
    shop["name"] = "Baraka market";
    shop["owner_name"] = "Akmal Karimov";
    shop["shop_type"] = "dorixona";
    shop["card_number"] = "8600123456789012";
    shop.erase("language");
    auto* s = new SetupView(shop, {}, [] {});
    s->preview_(QString(), true);
    return s;
}, 1240);
Register setupTerms("setup-terms", [] {
    auto* s = new SetupView(newShop(), {}, [] {});
    // The version as a third argument brings up the terms step; the two scenes above leave it out
    // and stay on the form.
    s->preview_(QString(), false, kVersion);
    return s;
}, 980);

} // namespace

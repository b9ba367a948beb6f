// The customer card (loading, failed, the debtor in view mode, the debt form
// with the phone asked for and an inline error, the embedded card's debt
// form) and the Telegram link sheet in each of its states.

#include "gallery.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/session.h"
#include "screens/customers/customer_detail.h"
#include "screens/customers/customer_telegram_sheet.h"
#include "ui/common_views.h"
#include "ui/theme.h"

#include <QDateTime>
#include <QLineEdit>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

namespace {
using gallery::Register;
using gallery::Scene;

// Wednesday 5 March 2025 in the shop.
void cardSceneDay() {
    // A request that a scene still sets off goes to a port on the local machine, so the pictures
    // don't depend on the shop's real service.
    Api::setBaseEndpoint(QStringLiteral("http://127.0.0.1:9"));
    Session::reset();
    Session::updateShop(Json{{"id", 1}, {"name", "Baraka do'koni"}, {"shop_type", "oziq"}});
    // 05:00 UTC is 10:00 in the shop. The fixture dates are chosen around this day: a debt due on
    // 2025-02-21 is 12 days late, one due on 2025-03-15 has 10 days left. Move the clock and those
    // dates and the overdue_days figure no longer agree.
    clock_::setManual(QDateTime(QDate(2025, 3, 5), QTime(5, 0), Qt::UTC).toMSecsSinceEpoch());
}
void cardSceneDone() {
    // The clock and the session are shared by the whole process, so both are put back here;
    // otherwise the next scene would inherit March 2025 and this shop.
    clock_::reset();
    Session::reset();
}

// A null due or note becomes a JSON null under its key, not a missing key. The check has to come
// first, because a JSON string can't be built from a null char pointer.
Json cardSceneDebt(int64_t id, double amount, double paid, const char* status, const char* due, const char* note) {
    return {{"id", id},         {"amount", amount},       {"paid_amount", paid},
            {"status", status}, {"due_date", due ? Json(due) : Json()}, {"note", note ? Json(note) : Json()},
            {"created_at", "2025-02-01T10:00:00Z"}};
}

// The figures agree with each other: 550 000 left on 5003, 700 000 on 5002 and nothing on 5001 add
// up to the balance of 1 250 000, which is 250 000 under the credit limit. Change a debt and the
// balance has to follow.
CustomerDetail cardSceneDebtor() {
    return CustomerDetail(Json{
        {"id", 101},
        {"name", "Dilshod Rahimov"},
        {"phone", "+998901112233"},
        {"balance", 1250000},
        {"credit_limit", 1500000},
        {"is_blocked", false},
        {"reminder_mode", "medium"},
        {"telegram_user_id", 58213377},
        {"trust", {{"level", "bad"}, {"on_time", 3}, {"late", 4}, {"closed", 5}, {"overdue_days", 12}, {"avg_late_days", 9.5}}},
        {"debts", Json::array({cardSceneDebt(5003, 800000, 250000, "active", "2025-03-15", "Shakar, yog'"),
                               cardSceneDebt(5002, 700000, 0, "overdue", "2025-02-21", "Un 2 qop"),
                               cardSceneDebt(5001, 300000, 300000, "paid", "2025-01-24", "Guruch 10 kg")})}});
}

// The sparse counterpart of the debtor: phone and due date are null, trust and credit_limit are
// left out entirely, and the customer is blocked. The long double surname also tests the width of
// the header.
CustomerDetail cardSceneNoPhone() {
    return CustomerDetail(Json{{"id", 105},
                               {"name", "Sardor Aliyev-Xudoyberdiyev"},
                               {"phone", nullptr},
                               {"balance", 320000},
                               {"is_blocked", true},
                               {"debts", Json::array({cardSceneDebt(5010, 320000, 0, "active", nullptr, "Non va sut")})}});
}

// The builder runs after this function has returned, so it captures embedded and fill by value.
// fill gets a finished card and brings it into the pictured state before the card is handed over.
Scene cardScene(const char* name, bool embedded, std::function<void(CustomerDetailPage*)> fill, int height) {
    return Scene{QString::fromLatin1(name),
                 [embedded, fill] {
                     auto* card = new CustomerDetailPage(101, embedded, {.autoLoad = false});
                     fill(card);
                     return card;
                 },
                 height, cardSceneDay, cardSceneDone};
}

// Register objects are built during static initialisation, before a QApplication exists, so
// widgets may be created only inside the builder lambdas. This fill does nothing: with autoLoad
// off, the card stays as constructed.
Register cardLoading(cardScene("customer-card-loading", false, [](CustomerDetailPage*) {}, 600));
Register cardFailed(cardScene("customer-card-error", false, [](CustomerDetailPage* c) {
    ApiError::Opts o;
    o.offline = true;
    c->applyError(std::make_exception_ptr(ApiError(QStringLiteral("Internet aloqasi yo'q"), o)));
}, 600));
Register cardView(cardScene("customer-card-view", false, [](CustomerDetailPage* c) { c->applyDetail(cardSceneDebtor()); },
                            1400));
Register cardDebt(cardScene("customer-card-debt", false, [](CustomerDetailPage* c) {
    c->applyDetail(cardSceneDebtor());
    c->startDebt();
    // The order matters: the customer's detail is applied and the form opened before its fields
    // are filled. The due date, 12.03.2025, is one week after the scene's day.
    c->setDebtAmount(QStringLiteral("150 000"));
    c->state()->setDebtNote(QStringLiteral("Yog' 5 litr"));
    c->dueField()->setText(QStringLiteral("12.03.2025"));
    c->startDebt();
}, 1900));
Register cardDebtPhone(cardScene("customer-card-debt-phone", false, [](CustomerDetailPage* c) {
    c->applyDetail(cardSceneNoPhone());
    c->startDebt();
    c->dueField()->setText(QStringLiteral("31.02.2025"));
    c->setDebtAmount(QStringLiteral("40 000"));
    // The date and the amount are entered first because addDebt judges what the form holds at the
    // moment of the call.
    auto run = c->state()->addDebt();  // refused at once: the date does not exist
    Q_UNUSED(run);
}, 1500));
Register cardEmbedded(cardScene("customer-card-embedded-debt", true, [](CustomerDetailPage* c) {
    c->applyDetail(cardSceneDebtor());
    c->startDebt();
}, 1700));


// link has three cases: nullopt applies no answer at all, a Json whose link is null is an answer
// without a link, and a full Json is the ordinary answer. failed delivers an error instead, in the
// form of a caught exception.
QWidget* tgSceneSheet(const CustomerDetail& who, std::optional<Json> link, bool failed = false) {
    auto* sheet = new CustomerTelegramSheet(who, {}, {.autoFetch = false});
    if (link) sheet->applyLink(CustomerTelegram(*link));
    if (failed) sheet->applyError(std::make_exception_ptr(ApiError(QStringLiteral("Server javob bermadi"))));
    return gallery::onSheetSurface(sheet, QMargins(16, 12, 16, 16));
}

Register tgSheet(Scene{QStringLiteral("customer-telegram-sheet"),
                       [] {
                           const Json link = Json{{"link", "https://t.me/zelmora_bot?start=c101"}, {"linked", true}};
                           const Json open = Json{{"link", "https://t.me/zelmora_bot?start=c106"}, {"linked", false}};
                           const Json none = Json{{"link", nullptr}, {"linked", false}};
                           // The negative id marks a customer who is not on the server yet. This
                           // sheet and the "loading" one both get nullopt, so the customer alone
                           // accounts for the difference between them.
                           CustomerDetail offline(Json{{"id", -3}, {"name", "Umid Saidov"}, {"phone", "+998901110099"},
                                                       {"balance", 0}});
                           return gallery::sheet({
                               {"linked, with the link", tgSceneSheet(cardSceneDebtor(), link)},
                               {"not linked, no phone", tgSceneSheet(cardSceneNoPhone(), open)},
                               {"no link from the service", tgSceneSheet(cardSceneDebtor(), none)},
                               {"customer not sent yet", tgSceneSheet(offline, std::nullopt)},
                               {"loading", tgSceneSheet(cardSceneDebtor(), std::nullopt)},
                               {"failed", tgSceneSheet(cardSceneDebtor(), std::nullopt, true)},
                           });
                       },
                       0, cardSceneDay, cardSceneDone});

} // namespace

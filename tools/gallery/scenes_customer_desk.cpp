// The customer card's desk panel (in the customers tab's side panel, and as a
// centred card on a wide page; a customer without a phone and nothing open,
// an amount typed that a quick button matches) and the edit form (a blocked
// debtor with a limit), the side panel of a short window, and the question
// that deleting a customer asks.

#include "gallery.h"

#include "core/api.h"
#include "core/clock.h"
#include "core/json.h"
#include "core/session.h"
#include "core/platform/appearance_source.h"
#include "screens/customers/customer_detail.h"
#include "screens/customers/customer_edit_form.h"
#include "ui/ds_controls.h"
#include "ui/navigator.h"

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>

namespace {
using gallery::Register;
using gallery::Scene;

// Wednesday 5 March 2025 in the shop.
void deskSceneDay() {
    Api::setBaseEndpoint(QStringLiteral("http://127.0.0.1:9"));
    Session::reset();
    Session::updateShop(Json{{"id", 1}, {"name", "Baraka do'koni"}, {"shop_type", "oziq"}});
    clock_::setManual(QDateTime(QDate(2025, 3, 5), QTime(5, 0), Qt::UTC).toMSecsSinceEpoch());
}
void deskSceneDone() {
    clock_::reset();
    Session::reset();
}

Json deskSceneDebt(int64_t id, double amount, double paid, const char* status, const char* due, const char* note,
                   const char* created) {
    return {{"id", id},         {"amount", amount},       {"paid_amount", paid},
            {"status", status}, {"due_date", due ? Json(due) : Json()}, {"note", note ? Json(note) : Json()},
            {"created_at", created}};
}

CustomerDetail deskSceneDebtor(bool blocked = false) {
    return CustomerDetail(Json{
        {"id", 101},
        {"name", "Dilshod Rahimov"},
        {"phone", "+998901112233"},
        {"balance", 1250000},
        {"credit_limit", 1500000},
        {"is_blocked", blocked},
        {"language", "uz"},
        {"reminder_mode", "medium"},
        {"trust", {{"level", "bad"}, {"on_time", 3}, {"late", 4}, {"closed", 5}, {"overdue_days", 12}, {"avg_late_days", 9.5}}},
        {"debts", Json::array({deskSceneDebt(5001, 300000, 300000, "paid", "2025-01-24", "Guruch 10 kg", "2025-01-09T06:40:00Z"),
                               deskSceneDebt(5002, 700000, 0, "overdue", "2025-02-21", "Un 2 qop", "2025-02-03T11:15:00Z"),
                               deskSceneDebt(5003, 800000, 250000, "active", "2025-03-15", "Shakar, yog', guruch va boshqa oziq-ovqat", "2025-02-27T09:05:00Z"),
                               deskSceneDebt(5004, 150000, 150000, "paid", nullptr, nullptr, "2024-12-18T13:30:00Z")})}});
}

CustomerDetail deskScenePaidUp() {
    return CustomerDetail(Json{
        {"id", 104},
        {"name", "Malika Karimova-Abdurahmonova"},
        {"phone", nullptr},
        {"balance", 0},
        {"trust", {{"level", "good"}, {"on_time", 12}, {"late", 1}, {"closed", 11}, {"overdue_days", 0}, {"avg_late_days", 1}}},
        {"debts", Json::array({deskSceneDebt(5008, 420000, 420000, "paid", "2025-02-18", "Bolalar kiyimi", "2025-01-20T08:00:00Z")})}});
}

// The card embedded in the 380 wide side panel of the customers tab.
QWidget* deskSceneEmbedded(std::function<void(CustomerDetailPage*)> fill) {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(12, 12, 12, 12);
    auto* card = new CustomerDetailPage(101, true, {.autoLoad = false});
    fill(card);
    auto* panel = new DsCard(card);
    panel->setShadow(true);
    panel->setPadding(0);
    panel->setFixedWidth(366);
    row->addWidget(panel);
    row->addStretch(1);
    return box;
}

Scene deskScene(const char* name, std::function<QWidget*()> build, int height) {
    return Scene{QString::fromLatin1(name), std::move(build), height, deskSceneDay, deskSceneDone};
}

Register deskEmbedded(deskScene("customer-desk-panel", [] {
    return deskSceneEmbedded([](CustomerDetailPage* c) {
        c->state()->setPayAmount(QStringLiteral("500 000"));
        c->applyDetail(deskSceneDebtor());
    });
}, 760));
Register deskPaidUp(deskScene("customer-desk-panel-paid-up", [] {
    return deskSceneEmbedded([](CustomerDetailPage* c) { c->applyDetail(deskScenePaidUp()); });
}, 700));
// The side panel of a window 720 high: the debt rows take what is left, the balance keeps its size.
Register deskShort(deskScene("customer-desk-panel-short", [] {
    return deskSceneEmbedded([](CustomerDetailPage* c) { c->applyDetail(deskSceneDebtor()); });
}, 560));

// The customer's card with the delete question open over it; the platform asks for no
// motion, so the dialog is pictured in place.
class DeleteAskHost : public Navigator {
public:
    DeleteAskHost() {
        card_ = new CustomerDetailPage(104, false, {.autoLoad = false});
        card_->applyDetail(deskScenePaidUp());
        card_->_toggleEdit();
        setFirst(card_);
    }

protected:
    void showEvent(QShowEvent* e) override {
        Navigator::showEvent(e);
        if (asked_) return;
        asked_ = true;
        if (auto* form = card_->findChild<CustomerEditForm*>()) form->deleteButton()->tap();
        QApplication::processEvents();
    }

private:
    CustomerDetailPage* card_;
    bool asked_ = false;
};

Register deleteAsk(Scene{QStringLiteral("customer-delete-question"), [] { return new DeleteAskHost; }, 760,
                         [] {
                             deskSceneDay();
                             platform::setAppearance(std::make_shared<platform::FixedAppearance>(false, true));
                         },
                         [] {
                             platform::setAppearance(nullptr);
                             deskSceneDone();
                         }});

Register deskPage(deskScene("customer-desk-page", [] {
    auto* card = new CustomerDetailPage(101, false, {.autoLoad = false});
    card->applyDetail(deskSceneDebtor());
    return card;
}, 820));
Register deskEdit(deskScene("customer-edit-form", [] {
    auto* card = new CustomerDetailPage(101, false, {.autoLoad = false});
    card->applyDetail(deskSceneDebtor(true));
    card->_toggleEdit();
    return card;
}, 1100));

} // namespace

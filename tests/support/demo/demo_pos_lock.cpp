// The desk's lock screen and customer display: the shop's cashiers with their
// PINs (one of them no longer working there), GET /employees for the owner's
// tiles, and the shop's bank card number as the owner typed it, with blanks.
#include "support/demo/demo.h"

#include <mutex>
#include <string>

namespace support::demo {

namespace {

Json employee(int64_t id, const char* name, bool active, const char* pin) {
    return {{"id", id},
            {"name", name},
            {"is_active", active},
            {"permissions", Json::array({"pos", "pos_return", "customers", "stock"})},
            {"onboarding_done", 1},
            {"shop_id", 1},
            {"pin", pin}};
}

} // namespace

void installPosLock(StubService& svc, const StatePtr& st) {
    {
        std::lock_guard lock(st->mu);
        st->employees[8] = employee(8, "Jasur Toshmatov", true, kSecondCashierPin);
        st->employees[9] = employee(9, "Malika Ergasheva", false, kFormerCashierPin);
        st->employees[10] = employee(10, "Sardor Aliyev", true, "3690");
        st->shops[1]["card_number"] = "8600 1234 5678 9012";
    }

    // The owner's list of the shop's employees, in the order they were added; never their PINs.
    svc.on("GET", "/employees", [st](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        const auto who = st->tokens.find(bearerOf(r.header("authorization").toStdString()));
        if (who == st->tokens.end()) return StubReply::json({{"error", "unauthorized"}, {"message", "Avtorizatsiya talab qilinadi"}}, 401);
        if (who->second.employeeId) return StubReply::json({{"error", "forbidden"}, {"message", "Faqat egasi uchun"}}, 403);
        Json list = Json::array();
        for (const auto& [id, e] : st->employees) {
            if (e.value("shop_id", int64_t(0)) != who->second.shopId) continue;
            Json row = e;
            row.erase("pin");
            row.erase("shop_id");
            list.push_back(std::move(row));
        }
        return StubReply::json(list);
    });
}

} // namespace support::demo

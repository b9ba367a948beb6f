// A small shop whose owner is long set up and whose new cashier signs in for
// the first time: the onboarding greets the cashier with the employee's
// welcome on the phone (the desk welcome in a wide window) and walks the few
// chapters the cashier's permissions open.
#include "support/demo/demo.h"
#include "support/demo/demo_state.h"

namespace support::demo {

void installOnboarding(StubService&, const StatePtr& st) {
    std::lock_guard lock(st->mu);
    st->shops[kLearnerShopId] = {
        {"id", kLearnerShopId},
        {"name", "Mehr market"},
        {"phone", kLearnerShopPhone},
        {"address", "Namangan, Davlatobod tumani, 3-mavze"},
        {"shop_type", "oziq"},
        {"language", "uz"},
        {"owner_name", "Bahodir Qodirov"},
        {"terms", {{"required", "2026-01"}, {"accepted", true}}},
        {"onboarding_done", 1},
    };
    st->employees[kLearnerShopId] = {
        {"id", kLearnerShopId},
        {"name", "Kamola Nazarova"},
        {"is_active", true},
        {"permissions", Json::array({"pos", "pos_debt", "customers"})},
        {"onboarding_done", 0},
        {"shop_id", kLearnerShopId},
        {"pin", kLearnerPin},
    };
}

} // namespace support::demo

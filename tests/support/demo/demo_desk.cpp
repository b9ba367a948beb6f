// The demo owner's shop as a branch of a group, for the desk chrome's branch pill and bar.
#include "support/demo/demo.h"

namespace support::demo {

void installDeskChrome(StubService&, const StatePtr& st) {
    std::lock_guard lock(st->mu);
    st->shops[1]["group"] = {
        {"is_branch", true},
        {"root_name", "Baraka savdo"},
        {"branches", Json::array({
                         {{"id", 1}, {"name", "Baraka do'koni"}, {"address", "Toshkent, Chilonzor 9-kvartal, 14-uy"},
                          {"is_main", false}, {"current", true}},
                         {{"id", 4}, {"name", "Baraka savdo"}, {"address", "Toshkent, Yunusobod 4-mavze, 21-uy"},
                          {"is_main", true}, {"current", false}},
                     })},
    };
}

} // namespace support::demo

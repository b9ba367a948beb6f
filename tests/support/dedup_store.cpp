/*
 * Answers sale posts from memory, with the handler and the counters sharing one mutex, and gives a
 * repeated client_uid the id it got first.
 */
#include "support/dedup_store.h"

namespace support {

void DedupStore::install(StubService& service, const std::string& path) {
    // The handler holds a bare this, so the store must outlive its use by the service.
    service.on("POST", path, [this](const RecordedRequest& r) {
        const Json body = r.json();
        std::string uid;
        if (body.is_object() && body.contains("client_uid") && body["client_uid"].is_string())
            uid = body["client_uid"].get<std::string>();
        std::lock_guard lock(mu_);
        // Counted before the uid check, so refused posts count too.
        ++total_;
        ++received_[uid];
        if (uid.empty()) return StubReply::json({{"error", "client_uid_required"}}, 400);
        auto it = byUid_.find(uid);
        // nextId_ is raised before use, so the first new uid gets 1001.
        if (it == byUid_.end()) it = byUid_.emplace(uid, ++nextId_).first;
        return StubReply::json({{"id", it->second}, {"client_uid", uid}});
    });
}

int DedupStore::count() const {
    std::lock_guard lock(mu_);
    return int(byUid_.size());
}
int DedupStore::received() const {
    std::lock_guard lock(mu_);
    return total_;
}
int DedupStore::receivedFor(const std::string& clientUid) const {
    std::lock_guard lock(mu_);
    auto it = received_.find(clientUid);
    return it == received_.end() ? 0 : it->second;
}

} // namespace support

#pragma once
// A sale store for the stand-in service that de-duplicates by client_uid,
// as the real service does: the same sale sent twice is stored once.

#include "support/stub_service.h"

#include <map>
#include <mutex>
#include <string>

namespace support {

class DedupStore {
public:
    // Serves POST path on the service: {"id": n, "client_uid": ...}, the same n for a repeated client_uid.
    void install(StubService& service, const std::string& path = "/sales");
    int count() const;           // sales stored
    int received() const;        // requests received
    int receivedFor(const std::string& clientUid) const;

private:
    mutable std::mutex mu_;
    std::map<std::string, int> byUid_;
    std::map<std::string, int> received_;
    int nextId_ = 1000;
    int total_ = 0;
};

} // namespace support

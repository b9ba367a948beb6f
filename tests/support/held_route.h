#pragma once
// An answer of the stand-in service held back until the test lets it go, so
// that a test can look at a view while its request is still on the way.

#include "core/json.h"
#include "support/stub_service.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace support {

using Release = std::shared_ptr<std::atomic<bool>>;

// Routes the method and path to the answer, given only once the flag returned
// is set. The wait is bounded: a test that fails before its release must not
// leave the server's thread stuck.
inline Release holdRoute(StubService& stub, const std::string& method, const std::string& path, Json answer) {
    auto release = std::make_shared<std::atomic<bool>>(false);
    stub.on(method, path, [release, answer](const RecordedRequest&) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!*release && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return StubReply::json(answer);
    });
    return release;
}

} // namespace support

#pragma once
// A test against the stand-in service: a temporary home that outlives the
// test, and the service the request core points at. A test class takes it as
// a second base, so its slots keep reading `home` and `stub`.

#include "core/api.h"
#include "core/session.h"
#include "support/demo_sign_in.h"
#include "support/fixtures.h"
#include "support/stub_service.h"
#include "support/wait.h"

#include <memory>

namespace support {

enum class StubShop { Blank, Demo };

struct ServiceFixture : CleanCase {
    std::unique_ptr<StubService> stub;

    // A fresh home, then the running service; false when it cannot start.
    bool startHomeAndService(StubShop shop = StubShop::Blank) {
        home = std::make_unique<TempHome>();
        return startService(shop);
    }
    // The service alone, for a test that made its home (and what lives in it) first.
    bool startService(StubShop shop = StubShop::Blank) {
        stub = std::make_unique<StubService>();
        if (shop == StubShop::Demo) stub->installDemo();
        if (!stub->start()) return false;
        Api::setBaseEndpoint(stub->base());
        return true;
    }
    // The demo shop's owner signed in on a started demo service. The sign-in's
    // prefetch of the offline lists reads the customers too: it lands and is
    // forgotten, so that a test counts its screen's own requests only.
    bool signInDemoShop(int settleMs = 100) {
        Session::init();
        if (!signInDemoOwner()) return false;
        spinUntil([&] { return !stub->requestsTo("GET", "/customers").empty(); }, 3000);
        spinFor(settleMs);
        stub->clearRequests();
        return true;
    }
    // Loads still on their way end first; the service stops before the home goes.
    void stopService(int settleMs = 0) {
        if (settleMs > 0) spinFor(settleMs);
        stub.reset();
        home.reset();
    }
};

} // namespace support

// zelmora-stub-service --port N [--demo]: the stand-in service on 127.0.0.1.
#include "support/stub_service.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {
// The handler does nothing but set this flag, because very little may be done inside a signal
// handler; main polls it.
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }
} // namespace

int main(int argc, char** argv) {
    int port = 0;
    bool demo = false;
    for (int i = 1; i < argc; ++i) {
        // A trailing --port with no value is ignored, and atoi turns text that is no number into
        // 0, which asks for a free port.
        if (!std::strcmp(argv[i], "--port") && i + 1 < argc) port = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--demo")) demo = true;
    }
    support::StubService svc;
    // Routes go in before listening starts, so even the first request finds them.
    if (demo) svc.installDemo();
    if (!svc.start(port)) {
        std::fprintf(stderr, "zelmora-stub-service: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("zelmora-stub-service listening on %s\n", svc.base().toUtf8().constData());
    // A piped stdout is block-buffered, so without this a waiting parent process would not see the
    // address.
    std::fflush(stdout);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    svc.stop();
    return 0;
}

// Entry point of a test executable that holds several modules:
//   <program> <module> [QtTest options...]
// runs the module registered as <module> (tst_api for tst_api.cpp).
#include "group.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {
std::map<std::string, zelmora_tests::ModuleMain>& modules() {
    static std::map<std::string, zelmora_tests::ModuleMain> all;
    return all;
}
}

int zelmora_tests::registerModule(const char* file, ModuleMain main) {
    std::string name(file);
    const auto slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    const auto dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    if (!modules().emplace(name, main).second) {
        std::fprintf(stderr, "test module %s registered twice\n", name.c_str());
        std::abort();
    }
    return 0;
}

int main(int argc, char* argv[]) {
    const auto found = argc >= 2 ? modules().find(argv[1]) : modules().end();
    if (found == modules().end()) {
        std::fprintf(stderr, "usage: %s <module> [test options]\nmodules:\n", argv[0]);
        for (const auto& [name, _] : modules()) std::fprintf(stderr, "  %s\n", name.c_str());
        return 2;
    }
    // The module sees the program name followed by its own options.
    argv[1] = argv[0];
    return found->second(argc - 1, argv + 1);
}

// Included ahead of every test module that shares an executable with the
// other modules of its layer. QTEST_MAIN, QTEST_GUILESS_MAIN and
// QTEST_APPLESS_MAIN all expand QTEST_MAIN_WRAPPER: redefined here, it
// registers the module's main (same application type, same set-up) under the
// module's file name instead of defining main(); group_main.cpp runs the one
// named on the command line, so every module still gets a process of its own.
// The names it defines carry the test class's name: modules are compiled
// several to a translation unit.
#pragma once

#include <QtTest/QtTest>

namespace zelmora_tests {
using ModuleMain = int (*)(int argc, char* argv[]);
// `file` is the module's __FILE__; it is registered under its base name.
int registerModule(const char* file, ModuleMain main);
}

#undef QTEST_MAIN_WRAPPER
#define QTEST_MAIN_WRAPPER(TestObject, ...)                                          \
    namespace {                                                                       \
    int zelmoraModuleMain_##TestObject(int argc, char* argv[]) {                      \
        TESTLIB_SELFCOVERAGE_START(#TestObject)                                       \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();            \
        __VA_ARGS__                                                                   \
        TestObject tc;                                                                \
        QTEST_SET_MAIN_SOURCE_PATH                                                    \
        return QTest::qExec(&tc, argc, argv);                                         \
    }                                                                                 \
    [[maybe_unused]] const int zelmoraModuleRegistered_##TestObject =                \
        ::zelmora_tests::registerModule(__FILE__, &zelmoraModuleMain_##TestObject);   \
    }

#pragma once
// Parts of the program that pull in large libraries (printing, PDF drawing,
// the update unpacker) are built as modules of their own and loaded on the
// first call that needs them, so a start maps none of those libraries. A
// module exports one extern "C" factory; a module is looked for in the
// folders added (a build tree's programs add the build's module folder, see
// src/CMakeLists.txt), then beside the program.

#include <QFunctionPointer>
#include <QString>
#include <QStringList>

namespace module_loader {

// The module's file name on this system ("zelmora_print" -> "libzelmora_print.so").
QString fileName(const QString& name);

// Folders searched ahead of the program's own, in the order added.
void addFolder(const QString& folder);
// Replaces every folder searched, the program's own included, and forgets
// what was loaded so that the next call looks again (tests).
void setFolders(const QStringList& folders);
// The folders searched now, in order.
QStringList folders();
// addFolder before main(): what a build tree's generated file calls.
void addBuildFolder(const char* folder);

struct Entry {
    QFunctionPointer function = nullptr;
    QString error;  // why there is none: the module is missing, or lacks the entry
};

// The entry `symbol` of the module `name`. The first module found is loaded
// and stays loaded; a failure is looked for again on the next call.
// Safe to call from any thread.
Entry resolve(const QString& name, const char* symbol);

} // namespace module_loader

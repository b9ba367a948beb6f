#pragma once
// The install step of an update, run by the installed program itself
// ("zelmora.exe --apply-update <order>"), elevated when the installation
// folder is closed to the user. Everything it is handed comes from folders
// the same user can write, so nothing in the order is trusted on its own:
// the archive digest counts only once a publisher key built into this
// program signed it, the archive is read once into a staging folder inside
// the installation while it is hashed, and every file of the unpacked tree
// must be one of the signed archive's files with the same bytes. Only then
// is anything copied.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace updater {

struct ApplyOrder {
    QString archive;    // the checked copy of the release archive
    QString sha256;     // its digest (hex) as the release named it
    QString signature;  // the publisher's signature over that digest and the build (base64)
    QString tree;       // the unpacked program folder
    int64_t build = 0;  // the release's build, signed with the digest; must be newer than this program's
};

inline constexpr const char* kApplyOption = "--apply-update";

// Written and read as a small JSON object. Reading throws UpdateError for a
// missing or malformed order.
void writeApplyOrder(const QString& path, const ApplyOrder& order);
ApplyOrder readApplyOrder(const QString& path);

// Checks the order against the built-in publisher keys and the tree against
// the signed archive, then replaces the files of installDir with the tree's.
// Throws UpdateError saying why and leaves installDir as it was when any
// check fails or a file cannot be put in place.
void applyUpdate(const ApplyOrder& order, const QString& installDir);

// Exit codes of the install mode.
enum ApplyExit { kApplied = 0, kApplyUsage = 1, kApplyRefused = 2 };

// The install mode when args (the program's arguments, the program first)
// ask for it: runs it into installDir, writes the reason of a refusal to
// standard error and returns the exit code. None when args ask for something else.
std::optional<int> runApplyMode(const QStringList& args, const QString& installDir);

} // namespace updater

#pragma once
// The archive's integrity and origin: its SHA-256 digest must be the one the
// manifest names, and the manifest's Ed25519 signature over that digest must
// come from one of the publisher keys built into the program.

#include "core/updater/release.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace updater {

// The built-in publisher keys (32 bytes each); malformed entries are left out.
QList<QByteArray> publisherKeys();

// The SHA-256 digest of a file, read in chunks; throws UpdateError when it cannot be read.
QByteArray sha256File(const QString& path);

// Throws UpdateError with the reason when the archive does not match the release.
void verifyArchive(const QString& path, const Release& release);

} // namespace updater

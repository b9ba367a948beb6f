#pragma once
// The archive's integrity and origin: its SHA-256 digest must be the one the
// manifest names, and the manifest's Ed25519 signature over that digest must
// come from one of the publisher keys built into the program.

#include "core/updater/release.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace updater {

// The publisher keys set at build time (32 bytes each); malformed entries are
// left out. None in a build without them: then every archive is refused.
QList<QByteArray> publisherKeys();

// Tests trust their own keys through this instead of the built-in ones; an
// empty list restores the built-in keys.
void setTestKeys(const QList<QByteArray>& keys);

// The raw digest the release names, once one of the publisher keys signed
// it; throws UpdateError (no keys, malformed digest, bad signature) otherwise.
QByteArray signedDigest(const Release& release);

// Copies the archive to target while taking its digest, and verifies the
// copied bytes: what is unpacked afterwards is what was checked, whatever
// happens to the downloaded file meanwhile. Throws UpdateError (target removed).
void copyVerified(const QString& archive, const QString& target, const Release& release);

// The failure text when no publisher key is built in.
QString noKeysText();

} // namespace updater

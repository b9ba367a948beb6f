#pragma once
// The archive's integrity and origin: its SHA-256 digest must be the one the
// manifest names, and the manifest's Ed25519 signature over that digest and
// the release's build number must come from one of the publisher keys built
// into the program. A correctly signed build that is not newer than the
// running one is refused too: an older release cannot be brought back.

#include "core/updater/release.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace updater {

// The publisher keys set at build time (32 bytes each); malformed entries are
// left out. None in a build without them: then every archive is refused.
QList<QByteArray> publisherKeys();

// Tests trust their own keys through this instead of the built-in ones; an
// empty list restores the built-in keys.
void setTestKeys(const QList<QByteArray>& keys);

// What the publisher signs for a release (the "signature" of the manifest,
// base64 of the detached Ed25519 signature): the archive's raw SHA-256 digest
// (32 bytes) followed by the release's build number as 8 bytes, most
// significant first (two's complement). A signature over the digest alone, as
// made before the build was signed, verifies for no build.
QByteArray signedMessage(const QByteArray& digest, int64_t build);

// The raw digest the release names, once one of the publisher keys signed
// it together with the release's build and that build is newer than the
// running one (AppUpdater::currentBuild); throws UpdateError (no keys,
// malformed digest, bad signature, a build not newer) otherwise.
QByteArray signedDigest(const Release& release);

// Throws UpdateError with olderBuildText unless build is above the running
// build; a running build that is not numeric refuses every build.
void requireNewer(int64_t build, std::optional<int64_t> running);
// The failure text of a signed build that is not newer than the running one.
QString olderBuildText(int64_t build, std::optional<int64_t> running);

// Copies the archive to target while taking its digest, and verifies the
// copied bytes: what is unpacked afterwards is what was checked, whatever
// happens to the downloaded file meanwhile. Throws UpdateError (target removed).
void copyVerified(const QString& archive, const QString& target, const Release& release);

// The failure text when no publisher key is built in.
QString noKeysText();

} // namespace updater

/*
 * Decides whether a release is acceptable by its SHA-256 digest, its Ed25519 signature and its
 * build number. signedDigest judges the manifest's values alone; copyVerified also hashes the
 * archive while copying it, compares that digest, then goes through the same signature and build
 * check. Both need libsodium ready and at least one publisher key before they start. Failures
 * throw UpdateError, and keys given to setTestKeys take the place of the built-in ones for the
 * whole process.
 */
#include "core/updater/verify.h"

#include "core/i18n.h"
#include "core/updater/app_updater.h"

#include <QFile>

#include <sodium.h>

#ifndef ZELMORA_UPDATE_KEYS
#define ZELMORA_UPDATE_KEYS ""
#endif

namespace updater {
namespace {

void ensureSodium() {
    // The static runs sodium_init once, even with several threads. A result of 1 means it was
    // already initialised, so only negative values are failures, and a failure is remembered.
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw UpdateError(QStringLiteral("libsodium"));
}

QString integrityText() {
    return i18n::tx(QStringLiteral("fayl butunligi tasdiqlanmadi"), QStringLiteral("целостность файла не подтверждена"));
}

QString signatureText() {
    return i18n::tx(QStringLiteral("fayl imzosi tasdiqlanmadi"), QStringLiteral("подпись файла не подтверждена"));
}

QList<QByteArray>& testKeys() {
    static QList<QByteArray> keys;
    return keys;
}

QByteArray signedDigestWith(const Release& release, const QList<QByteArray>& keys) {
    const QByteArray digest = QByteArray::fromHex(release.sha256.toLatin1());
    // fromHex skips characters that are not hex digits, so both lengths are tested: 64 digits with
    // two blanks among them still decode to 32 bytes, and only the text length refuses them.
    if (release.sha256.size() != 64 || digest.size() != int(crypto_hash_sha256_BYTES)) throw UpdateError(integrityText());
    // With this option a stray character fails the decoding instead of being skipped.
    const auto sig = QByteArray::fromBase64Encoding(release.signature.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!sig || sig.decoded.size() != int(crypto_sign_BYTES)) throw UpdateError(signatureText());
    // The build is signed with the digest: a manifest cannot name another build for the archive.
    const QByteArray message = signedMessage(digest, release.build);
    // One matching key is enough, so a release signed with either key passes during a rotation. A
    // build that is not newer throws out of the loop at once, without trying further keys.
    for (const QByteArray& key : keys) {
        if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig.decoded.constData()),
                                        reinterpret_cast<const unsigned char*>(message.constData()), quint64(message.size()),
                                        reinterpret_cast<const unsigned char*>(key.constData())) == 0) {
            // Only a signed build is compared: the text names what the publisher signed.
            requireNewer(release.build, AppUpdater::currentBuild());
            return digest;
        }
    }
    throw UpdateError(signatureText());
}

void checkDigestAndSignature(const QByteArray& actual, const Release& release, const QList<QByteArray>& keys) {
    const QByteArray expected = QByteArray::fromHex(release.sha256.toLatin1());
    // The order of the tests matters: sodium_memcmp reads 32 bytes from both sides, so the
    // expected digest must be known to be that long first.
    if (release.sha256.size() != 64 || expected.size() != int(crypto_hash_sha256_BYTES) ||
        sodium_memcmp(actual.constData(), expected.constData(), crypto_hash_sha256_BYTES) != 0)
        throw UpdateError(integrityText());
    // The comparison above ties the bytes to the manifest only; this ties the manifest to a
    // publisher key and refuses old builds.
    signedDigestWith(release, keys);
}

} // namespace

QString noKeysText() {
    return i18n::tx(QStringLiteral("dasturda yangilanish kaliti yo‘q: yangilash faqat saytdan"),
                    QStringLiteral("в программе нет ключа обновлений: обновление только с сайта"));
}

void setTestKeys(const QList<QByteArray>& keys) { testKeys() = keys; }

QByteArray signedMessage(const QByteArray& digest, int64_t build) {
    QByteArray message = digest;
    const auto b = uint64_t(build);
    // Build 258 appends 00 00 00 00 00 00 01 02. Signatures cover these exact bytes, so changing
    // width or order would invalidate existing ones.
    for (int shift = 56; shift >= 0; shift -= 8) message.append(char((b >> shift) & 0xFF));
    return message;
}

QString olderBuildText(int64_t build, std::optional<int64_t> running) {
    const QString runningText = running ? QString::number(*running) : QStringLiteral("?");
    return i18n::tx(QStringLiteral("bu yangilanish o‘rnatilgan versiyadan yangi emas (yangilanish {build}, o‘rnatilgan {running})"),
                    QStringLiteral("это обновление не новее установленной версии (обновление {build}, установлена {running})"),
                    {{QStringLiteral("build"), QString::number(build)}, {QStringLiteral("running"), runningText}});
}

void requireNewer(int64_t build, std::optional<int64_t> running) {
    // Equality is refused too: a running build 41 accepts 42 but not 41.
    if (!running || build <= *running) throw UpdateError(olderBuildText(build, running));
}

QList<QByteArray> publisherKeys() {
    if (!testKeys().isEmpty()) return testKeys();
    QList<QByteArray> keys;
    const QString all = QStringLiteral(ZELMORA_UPDATE_KEYS);
    for (const QString& part : all.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QByteArray hex = part.trimmed().toLatin1();
        const QByteArray key = QByteArray::fromHex(hex);
        // A malformed part is skipped and does not use up one of the two places.
        if (hex.size() == 64 && key.size() == int(crypto_sign_PUBLICKEYBYTES)) keys.append(key);
        if (keys.size() == 2) break;  // the current key and the one being rotated in
    }
    return keys;
}

QByteArray signedDigest(const Release& release) {
    ensureSodium();
    const QList<QByteArray> keys = publisherKeys();
    if (keys.isEmpty()) throw UpdateError(noKeysText());
    return signedDigestWith(release, keys);
}

void copyVerified(const QString& archive, const QString& target, const Release& release) {
    ensureSodium();
    const QList<QByteArray> keys = publisherKeys();
    if (keys.isEmpty()) throw UpdateError(noKeysText());
    QFile in(archive);
    if (!in.open(QIODevice::ReadOnly)) throw UpdateError(in.errorString());
    QFile out(target);
    // Truncating discards whatever target held. A failure to open is thrown outside the try block,
    // so nothing is removed then.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw UpdateError(out.errorString());
    try {
        crypto_hash_sha256_state st;
        crypto_hash_sha256_init(&st);
        QByteArray buf(1 << 16, Qt::Uninitialized);
        for (;;) {
            const qint64 n = in.read(buf.data(), buf.size());
            if (n < 0) throw UpdateError(in.errorString());
            if (n == 0) break;
            if (out.write(buf.constData(), n) != n) throw UpdateError(out.errorString());
            // Hashes the same buffer that was just written, so the archive is read once and the
            // digest describes the copied bytes.
            crypto_hash_sha256_update(&st, reinterpret_cast<const unsigned char*>(buf.constData()), quint64(n));
        }
        if (!out.flush()) throw UpdateError(out.errorString());
        out.close();
        QByteArray digest(crypto_hash_sha256_BYTES, Qt::Uninitialized);
        crypto_hash_sha256_final(&st, reinterpret_cast<unsigned char*>(digest.data()));
        // The copy already exists under its final name here, so target may be used only after this
        // function has returned normally.
        checkDigestAndSignature(digest, release, keys);
    } catch (...) {
        // Windows does not delete a file that is still open, so closing comes before removal; the
        // rethrow keeps the original failure.
        out.close();
        QFile::remove(target);
        throw;
    }
}

} // namespace updater

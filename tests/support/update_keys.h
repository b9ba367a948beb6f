#pragma once
// Signing keys of the updater tests: the private halves of the two keys the
// tests trust and of one they do not, and the signing and digest steps a
// publisher would take.

#include <QByteArray>
#include <QString>

#include <sodium.h>

namespace support {

inline constexpr const char* kSeed1 = "a6d881444d6fc6bde046a9e49139695a636c661f27ff84a6a7c5b01821120edb";
inline constexpr const char* kSeed2 = "2eb28331497900aa08279ead2c498e3c62fce07cbfa706ac980b8986453e88f7";
inline constexpr const char* kStranger = "3180e6f4116a5d8244acfc2eab7d8420c18e3fe2f53c6473816612ab92b587aa";

inline QByteArray sha256(const QByteArray& data) {
    QByteArray d(crypto_hash_sha256_BYTES, Qt::Uninitialized);
    crypto_hash_sha256(reinterpret_cast<unsigned char*>(d.data()), reinterpret_cast<const unsigned char*>(data.constData()),
                       quint64(data.size()));
    return d;
}

inline QByteArray publicKey(const char* seedHex) {
    const QByteArray seed = QByteArray::fromHex(seedHex);
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(pk, sk, reinterpret_cast<const unsigned char*>(seed.constData()));
    return QByteArray(reinterpret_cast<const char*>(pk), crypto_sign_PUBLICKEYBYTES);
}

// The base64 Ed25519 signature over a message.
inline QString sign(const QByteArray& digest, const char* seedHex) {
    const QByteArray seed = QByteArray::fromHex(seedHex);
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(pk, sk, reinterpret_cast<const unsigned char*>(seed.constData()));
    QByteArray sig(crypto_sign_BYTES, Qt::Uninitialized);
    crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(digest.constData()), quint64(digest.size()), sk);
    return QString::fromLatin1(sig.toBase64());
}

// What a publisher signs for a release: the raw digest followed by the build
// number as 8 bytes, most significant first.
inline QString signRelease(const QByteArray& digest, int64_t build, const char* seedHex) {
    QByteArray message = digest;
    for (int shift = 56; shift >= 0; shift -= 8) message.append(char((uint64_t(build) >> shift) & 0xFF));
    return sign(message, seedHex);
}

} // namespace support

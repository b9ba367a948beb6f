/*
 * Turns a secret into prefixed base64 text and back, through the store that secrets() hands out.
 * That store is built on first use: DPAPI on Windows, elsewhere a key file under the
 * application-support folder, whose path is read at that moment, so replacement folders must be
 * installed earlier. protect and unprotect answer none when a check fails. The prefix decides
 * which store may open a text, while isProtected knows both prefixes on every platform.
 */
#include "core/platform/secret_store.h"

#include "core/platform/platform.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sodium.h>

#ifdef Q_OS_WIN
#include <windows.h>
#include <dpapi.h>
#endif

namespace platform {
namespace {

const QString kSealedPrefix = QStringLiteral("zsb1:");
const QString kDpapiPrefix = QStringLiteral("zdp1:");

// sodium_init gives 0 or 1 when the library is ready and -1 on failure. The static keeps the first
// answer for the whole run.
bool sodiumReady() {
    static const bool ok = sodium_init() >= 0;
    return ok;
}

// Sealed with libsodium's secretbox under a random per-user key.
class KeyFileSecrets final : public SecretStore {
public:
    // An empty path makes a store that refuses everything, as loadKey can neither open nor create
    // the file.
    explicit KeyFileSecrets(QString keyPath) : keyPath_(std::move(keyPath)) {}

    std::optional<QString> protect(const QString& secret) override {
        if (!sodiumReady()) return std::nullopt;
        const QByteArray key = loadKey(true);
        if (key.size() != crypto_secretbox_KEYBYTES) return std::nullopt;
        const QByteArray plain = secret.toUtf8();
        // Layout before base64: 24 bytes of nonce, 16 of tag, then the ciphertext, as long as the
        // plain text. A 10-byte secret gives 50 bytes, which is 68 base64 characters after the
        // prefix.
        QByteArray out(int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + plain.size(), '\0');
        auto* nonce = reinterpret_cast<unsigned char*>(out.data());
        // A nonce must not repeat under one key, so each call draws a new one; sealing the same
        // secret twice gives different texts.
        randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
        crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                              reinterpret_cast<const unsigned char*>(plain.constData()), quint64(plain.size()),
                              nonce, reinterpret_cast<const unsigned char*>(key.constData()));
        return kSealedPrefix + QString::fromLatin1(out.toBase64());
    }

    std::optional<QString> unprotect(const QString& stored) override {
        if (!stored.startsWith(kSealedPrefix) || !sodiumReady()) return std::nullopt;
        const QByteArray raw = QByteArray::fromBase64(stored.mid(kSealedPrefix.size()).toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        const int head = int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES);
        if (raw.size() < head) return std::nullopt;
        // Without creating: a new key could not open a text sealed under a lost one.
        const QByteArray key = loadKey(false);
        if (key.size() != crypto_secretbox_KEYBYTES) return std::nullopt;
        QByteArray plain(raw.size() - head, '\0');
        const auto* nonce = reinterpret_cast<const unsigned char*>(raw.constData());
        // The tag is verified first, so a wrong key or an altered text ends here with none. The
        // length passed covers tag and ciphertext, without the nonce.
        if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                       nonce + crypto_secretbox_NONCEBYTES,
                                       quint64(raw.size()) - crypto_secretbox_NONCEBYTES, nonce,
                                       reinterpret_cast<const unsigned char*>(key.constData())) != 0)
            return std::nullopt;
        return QString::fromUtf8(plain);
    }

    bool isProtected(const QString& stored) const override {
        return stored.startsWith(kSealedPrefix) || stored.startsWith(kDpapiPrefix);
    }

private:
    QByteArray loadKey(bool create) {
        if (!key_.isEmpty()) return key_;
        QFile f(keyPath_);
        if (f.open(QIODevice::ReadOnly)) {
            // One byte more than a key is asked for, so that a longer file shows up as 33 bytes
            // and is refused. A file of the wrong size is not replaced, as the method returns here
            // with an empty key.
            const QByteArray k = f.read(crypto_secretbox_KEYBYTES + 1);
            if (k.size() == int(crypto_secretbox_KEYBYTES)) key_ = k;
            return key_;
        }
        if (!create || keyPath_.isEmpty()) return {};
        const QString dir = QFileInfo(keyPath_).absolutePath();
        if (!QDir().mkpath(dir)) return {};
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QByteArray k(int(crypto_secretbox_KEYBYTES), '\0');
        randombytes_buf(k.data(), size_t(k.size()));
        QSaveFile out(keyPath_);
        if (!out.open(QIODevice::WriteOnly)) return {};
        // Owner-only before the key is written into it.
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        out.write(k);
        // A failed write above also makes commit fail. The key is cached only after this, so
        // nothing is sealed under a key that never reached the disk.
        if (!out.commit()) return {};
        QFile::setPermissions(keyPath_, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        key_ = k;
        return key_;
    }

    QString keyPath_;
    QByteArray key_;
};

#ifdef Q_OS_WIN
// DPAPI bound to the current Windows user.
class DpapiSecrets final : public SecretStore {
public:
    std::optional<QString> protect(const QString& secret) override {
        QByteArray plain = secret.toUtf8();
        DATA_BLOB in{DWORD(plain.size()), reinterpret_cast<BYTE*>(plain.data())};
        DATA_BLOB out{};
        if (!CryptProtectData(&in, L"Zelmora", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
            return std::nullopt;
        // Copied first, because DPAPI allocates the output and the caller must release it with
        // LocalFree.
        const QByteArray sealed(reinterpret_cast<const char*>(out.pbData), int(out.cbData));
        LocalFree(out.pbData);
        return kDpapiPrefix + QString::fromLatin1(sealed.toBase64());
    }
    std::optional<QString> unprotect(const QString& stored) override {
        if (!stored.startsWith(kDpapiPrefix)) return std::nullopt;
        QByteArray raw = QByteArray::fromBase64(stored.mid(kDpapiPrefix.size()).toLatin1(),
                                                QByteArray::AbortOnBase64DecodingErrors);
        if (raw.isEmpty()) return std::nullopt;
        DATA_BLOB in{DWORD(raw.size()), reinterpret_cast<BYTE*>(raw.data())};
        DATA_BLOB out{};
        if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
            return std::nullopt;
        const QByteArray plain(reinterpret_cast<const char*>(out.pbData), int(out.cbData));
        LocalFree(out.pbData);
        return QString::fromUtf8(plain);
    }
    bool isProtected(const QString& stored) const override {
        return stored.startsWith(kDpapiPrefix) || stored.startsWith(kSealedPrefix);
    }
};
#endif

std::shared_ptr<SecretStore> systemSecrets() {
#ifdef Q_OS_WIN
    return std::make_shared<DpapiSecrets>();
#else
    const QString base = folders().appSupport();
    const QString path = base.isEmpty() ? QString()
                                        : QDir(base).filePath(QStringLiteral("keys/token.key"));
    return keyFileSecrets(path);
#endif
}

std::shared_ptr<SecretStore>& current() {
    static std::shared_ptr<SecretStore> s;
    return s;
}

} // namespace

// Fetch the store anew instead of keeping the reference, since setSecrets drops the store behind
// it. After a null pointer was set, the next call builds a new system store, which has no key
// cached yet.
SecretStore& secrets() {
    auto& s = current();
    if (!s) s = systemSecrets();
    return *s;
}

void setSecrets(std::shared_ptr<SecretStore> s) { current() = std::move(s); }

std::shared_ptr<SecretStore> keyFileSecrets(const QString& keyPath) {
    return std::make_shared<KeyFileSecrets>(keyPath);
}

} // namespace platform

#pragma once
// Protection of secrets at rest (the bearer token): the text kept in the
// preferences is never the secret itself. Windows uses DPAPI for the current
// user; elsewhere the secret is sealed with a per-user key kept in a file that
// only the user can read. Tests put a fake in its place.

#include <QString>

#include <memory>
#include <optional>

namespace platform {

struct SecretStore {
    virtual ~SecretStore() = default;
    // The protected form to store, or none when protection is not possible
    // (then the caller keeps the secret in memory only).
    virtual std::optional<QString> protect(const QString& secret) = 0;
    // The secret back from its protected form; none when the text is not a
    // protected form of this store or cannot be opened.
    virtual std::optional<QString> unprotect(const QString& stored) = 0;
    // Whether the text looks like a protected form (of any version of this
    // store), as opposed to a secret stored in the clear by an older build.
    virtual bool isProtected(const QString& stored) const = 0;
};

SecretStore& secrets();
// Installs a replacement (tests); a null pointer restores the system one.
void setSecrets(std::shared_ptr<SecretStore> s);

// The sealed-file store over a key file at the given path (the system store
// on Linux uses one under the application-support folder).
std::shared_ptr<SecretStore> keyFileSecrets(const QString& keyPath);

} // namespace platform

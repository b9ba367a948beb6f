#pragma once
// What the signed-in user may do and see. The owner may do everything; an
// employee only what the owner granted.

#include <QString>

class Perms {
public:
    // True for the owner (no permission list) or when the list holds key exactly.
    static bool can(const QString& key);
};

namespace perms {
// Whether a navigation entry (a tab or menu key) is shown.
bool navAllowed(const QString& key);
} // namespace perms

/*
 * Keeps the desk switch as a cached copy of its stored text, while the lock is read from the store
 * at each call.
 */
#include "screens/pos/pos_prefs.h"

#include "core/storage.h"

PosPrefs& PosPrefs::instance() {
    static PosPrefs p;
    return p;
}

bool PosPrefs::enabled() {
    auto& p = instance();
    // Before the store opens the answer is off and nothing is marked loaded, so a later call still
    // reads the stored value.
    if (!p.loaded_ && Store::isOpen()) {
        p.loaded_ = true;
        p.enabled_ = Store::get(QStringLiteral("zm.pos.v1")) == QStringLiteral("1");
    }
    return p.enabled_;
}

void PosPrefs::setEnabled(bool on) {
    auto& p = instance();
    p.loaded_ = true;
    Store::set(QStringLiteral("zm.pos.v1"), on ? QStringLiteral("1") : QStringLiteral("0"));
    if (p.enabled_ == on) return;
    p.enabled_ = on;
    emit p.enabledChanged(on);
}

bool PosPrefs::active(const QSizeF& size) {
    return enabled() && size.width() >= 900.0 && size.width() > size.height();
}

void PosPrefs::reset() {
    auto& p = instance();
    p.loaded_ = false;
    p.enabled_ = false;
}

bool PosPrefs::locked() { return Store::isOpen() && Store::get(kLockKey) == QStringLiteral("1"); }

void PosPrefs::setLocked(bool on) {
    // Setting the current state again writes nothing and emits nothing.
    if (locked() == on) return;
    if (on) Store::set(kLockKey, QStringLiteral("1"));
    else Store::remove(kLockKey);
    emit instance().lockedChanged(on);
}

/*
 * Holds a single process-wide flag; markOffline and markOnline store the new value before they
 * emit, so a slot reads the current state.
 */
#include "core/net.h"

Net& Net::instance() {
    static Net n;
    return n;
}
bool Net::isOffline() { return instance().offline_; }
void Net::markOffline() {
    if (instance().offline_) return;
    instance().offline_ = true;
    emit instance().offlineChanged(true);
}
void Net::markOnline() {
    if (!instance().offline_) return;
    instance().offline_ = false;
    emit instance().offlineChanged(false);
}
void Net::reset() { instance().offline_ = false; }

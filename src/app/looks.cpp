/*
 * Keeps both flags in one shared instance created on first use. A setter emits changed() only when
 * its value differs; reset() restores dark and not lite without a signal.
 */
#include "app/looks.h"

RootLooks& RootLooks::instance() {
    static RootLooks l;
    return l;
}
bool RootLooks::dark() { return instance().dark_; }
bool RootLooks::lite() { return instance().lite_; }
void RootLooks::setDark(bool on) {
    if (instance().dark_ == on) return;
    instance().dark_ = on;
    emit instance().changed();
}
void RootLooks::setLite(bool on) {
    if (instance().lite_ == on) return;
    instance().lite_ = on;
    emit instance().changed();
}
void RootLooks::reset() {
    instance().dark_ = true;
    instance().lite_ = false;
}

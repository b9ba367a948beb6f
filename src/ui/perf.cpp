#include "ui/perf.h"

#include "core/platform/appearance_source.h"
#include "core/storage.h"

#include <memory>

namespace {

const QString kKey = QStringLiteral("perf.lite.v1");

struct PerfState {
    bool loaded = false;
    std::optional<bool> choice;
    std::unique_ptr<PerfNotifier> notifier;
    bool stale = false;  // after a reset: take the value of the next first use
};

PerfState& st() {
    static PerfState s;
    return s;
}

void load() {
    auto& s = st();
    if (s.loaded) return;
    // Read before the store is open, the choice is taken as not set for now
    // and read again next time, so that an early look does not lose it.
    if (!Store::isOpen()) return;
    s.loaded = true;
    const auto v = Store::get(kKey);
    if (v == QLatin1String("1")) s.choice = true;
    else if (v == QLatin1String("0")) s.choice = false;
}

} // namespace

void PerfNotifier::setValue(bool v) {
    if (v == value_) return;
    value_ = v;
    emit valueChanged(v);
}

bool Perf::lite() {
    load();
    if (st().choice) return *st().choice;
    return platform::appearance().reduceMotion();
}

std::optional<bool> Perf::userChoice() {
    load();
    return st().choice;
}

PerfNotifier& Perf::changed() {
    auto& s = st();
    if (!s.notifier) s.notifier = std::make_unique<PerfNotifier>(lite());
    if (s.stale) {
        s.stale = false;
        QSignalBlocker b(s.notifier.get());
        s.notifier->setValue(lite());
    }
    return *s.notifier;
}

void Perf::setLite(bool on) {
    load();
    PerfNotifier& n = changed();  // created (or refreshed) with the value before the change
    st().choice = on;
    Store::set(kKey, on ? QStringLiteral("1") : QStringLiteral("0"));
    n.setValue(on);
}

void Perf::reset() {
    auto& s = st();
    s.loaded = false;
    s.choice.reset();
    // Listeners hold the notifier: the object stays, and its value is taken
    // afresh (silently) at the next use, once the store is open again.
    s.stale = true;
}

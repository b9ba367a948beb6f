#include "core/carts/carts.h"

#include "core/storage.h"

Carts& Carts::instance() {
    static Carts c;
    return c;
}

int Carts::changed() { return instance().changed_; }

void Carts::raiseChanged() {
    auto& c = instance();
    ++c.changed_;
    emit c.changedTo(c.changed_);
}

void Carts::clear() {
    Store::remove(QStringLiteral("velkor.carts.v1"));
    raiseChanged();
}

void Carts::reset() { instance().changed_ = 0; }

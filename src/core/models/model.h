#pragma once
// Common helpers of the data model classes: each class is a thin JsonView with
// named getters over one object of the service and no fields of its own.

#include "core/json_view.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <string_view>
#include <utility>

// The constructors every model class has: an empty object, a view (the
// document is shared, not copied) or a map of its own.
#define ZELMORA_MODEL(Name, Base)                                        \
public:                                                                  \
    Name() = default;                                                    \
    explicit Name(const JsonView& view) : Base(view) {}                  \
    explicit Name(Json map) : Base(JsonView(std::move(map))) {}

namespace models {

// A T over the key's object, or null when the key holds no object.
template <class T>
std::optional<T> objectOrNull(const JsonView& owner, std::string_view key) {
    auto sub = owner.m(key);
    if (!sub) return std::nullopt;
    return T(*sub);
}

// A T over the key's object; an empty object when the key holds none.
template <class T>
T objectOrEmpty(const JsonView& owner, std::string_view key) {
    auto sub = owner.m(key);
    return sub ? T(*sub) : T();
}

// Null when the key is absent or null, else the value read as a flag.
inline std::optional<bool> flagOrNull(const JsonView& owner, std::string_view key) {
    if (!owner.has(key)) return std::nullopt;
    return owner.b(key);
}

// True when the object has the key at all, even with the value null.
inline bool hasKey(const JsonView& owner, std::string_view key) {
    const Json& m = owner.map();
    for (auto it = m.begin(); it != m.end(); ++it)
        if (it.key() == key) return true;
    return false;
}

} // namespace models

#pragma once
// The base of every data model class: one shared JSON object read through
// lenient getters with fixed defaults, so absent or mistyped keys never fail.

#include "core/json.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <string_view>

class JsonView {
public:
    // An empty map.
    JsonView();
    // Wraps the given value; a value that is not an object reads as an empty map.
    explicit JsonView(Json map);
    explicit JsonView(std::shared_ptr<const Json> map);
    // A view of a node inside a shared document (the document stays alive).
    JsonView(std::shared_ptr<const Json> root, const Json* node);

    // The wrapped map (an empty object when the view was given a non-object).
    const Json& map() const;
    const Json& operator[](std::string_view key) const;

    QString s(std::string_view key, const QString& def = QString()) const;
    std::optional<QString> sN(std::string_view key) const;
    int64_t i(std::string_view key) const;
    std::optional<int64_t> iN(std::string_view key) const;
    double n(std::string_view key, double def = 0.0) const;
    std::optional<double> nN(std::string_view key) const;
    bool b(std::string_view key) const;
    std::optional<JsonView> m(std::string_view key) const;
    QList<JsonView> l(std::string_view key) const;
    bool has(std::string_view key) const;
    QString toString() const;

    // Shares the document: views of a list's items keep it alive.
    const std::shared_ptr<const Json>& root() const { return root_; }

private:
    std::shared_ptr<const Json> root_;
    const Json* node_;
};

namespace models {

// Every object item of a JSON list wrapped in T (T is constructed from a JsonView).
template <class T>
QList<T> mapList(const JsonView& owner, std::string_view key) {
    QList<T> out;
    for (const auto& v : owner.l(key)) out.push_back(T(v));
    return out;
}

// The same for a whole answer: the list is shared, not copied per item.
template <class T>
QList<T> mapList(Json value) {
    QList<T> out;
    if (!value.is_array()) return out;
    auto root = std::make_shared<const Json>(std::move(value));
    out.reserve(qsizetype(root->size()));
    for (const auto& item : *root)
        if (item.is_object()) out.push_back(T(JsonView(root, &item)));
    return out;
}

} // namespace models

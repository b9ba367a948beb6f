/*
 * Reads named values out of one JSON object without failing on absent keys. Each getter finds its
 * key by a scan of the current node, and the scalar ones hand the value, or the shared null, to
 * the converters in json. Nested views point into the same document and share its ownership, so no
 * subtree is copied.
 */
#include "core/json_view.h"

namespace {
const Json& emptyObject() {
    static const Json e = Json::object();
    return e;
}
const Json* lookup(const Json* node, std::string_view key) {
    if (!node || !node->is_object()) return nullptr;
    // ordered_json keeps keys in a vector; objects are small, a scan is cheap.
    for (auto it = node->begin(); it != node->end(); ++it)
        if (it.key() == key) return &it.value();
    return nullptr;
}
} // namespace

JsonView::JsonView() : root_(), node_(&emptyObject()) {}

// The initialisers rely on root_ being declared before node_: the map is moved to the heap first,
// then its address is taken.
JsonView::JsonView(Json map) : root_(std::make_shared<const Json>(std::move(map))), node_(root_.get()) {}

JsonView::JsonView(std::shared_ptr<const Json> map) : root_(std::move(map)), node_(root_ ? root_.get() : &emptyObject()) {}

// A non-null node must lie inside root, since only root is kept alive.
JsonView::JsonView(std::shared_ptr<const Json> root, const Json* node)
    : root_(std::move(root)), node_(node ? node : &emptyObject()) {}

const Json& JsonView::map() const { return node_->is_object() ? *node_ : emptyObject(); }

const Json& JsonView::operator[](std::string_view key) const {
    const Json* v = lookup(node_, key);
    return v ? *v : json::nullValue();
}

QString JsonView::s(std::string_view key, const QString& def) const {
    auto v = json::asStr((*this)[key]);
    return v ? *v : def;
}

std::optional<QString> JsonView::sN(std::string_view key) const { return json::asStr((*this)[key]); }

int64_t JsonView::i(std::string_view key) const { return json::asInt((*this)[key]).value_or(0); }

std::optional<int64_t> JsonView::iN(std::string_view key) const { return json::asInt((*this)[key]); }

double JsonView::n(std::string_view key, double def) const { return json::asDouble((*this)[key]).value_or(def); }

std::optional<double> JsonView::nN(std::string_view key) const { return json::asDouble((*this)[key]); }

bool JsonView::b(std::string_view key) const { return json::asBool((*this)[key]); }

std::optional<JsonView> JsonView::m(std::string_view key) const {
    const Json* v = lookup(node_, key);
    if (!v || !v->is_object()) return std::nullopt;
    return JsonView(root_, v);
}

QList<JsonView> JsonView::l(std::string_view key) const {
    QList<JsonView> out;
    const Json* v = lookup(node_, key);
    if (!v || !v->is_array()) return out;
    // Other items are skipped, so positions can shift: [5, {"id": 1}] gives one view, at index 0.
    for (const auto& item : *v)
        if (item.is_object()) out.push_back(JsonView(root_, &item));
    return out;
}

// A key holding null counts as absent, unlike in models::hasKey; 0, false and "" count as present.
bool JsonView::has(std::string_view key) const {
    const Json* v = lookup(node_, key);
    return v && !v->is_null();
}

// The replace handler substitutes invalid UTF-8, where the default one would throw.
QString JsonView::toString() const { return QString::fromStdString(map().dump(-1, ' ', false, Json::error_handler_t::replace)); }

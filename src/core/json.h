#pragma once
// Lenient reading of the service's JSON: numbers may come as text, flags as 1
// or "true", lists and objects may be missing or of another kind. Nothing here
// throws for a JSON value.

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

// The one JSON value type: keys keep their order and integers stay apart from
// reals, which the service, the stored files and the signatures rely on.
using Json = nlohmann::ordered_json;

namespace json {

// floor(x + 0.5): halves go up, also below zero (-2.5 gives -2).
// Values beyond the 64-bit range are clamped.
int64_t jsRound(double x);

std::optional<QString> asStr(const Json& v);
// An integer or a real number, or null.
std::optional<Json> asNum(const Json& v);
std::optional<int64_t> asInt(const Json& v);
std::optional<double> asDouble(const Json& v);
bool asBool(const Json& v);
// A map, never null: anything that is not an object gives an empty object.
Json asMap(const Json& v);
Json asMap(Json&& v);
std::optional<Json> asMapOrNull(const Json& v);
// A JSON array holding only the object items of v, in order.
Json asMapList(const Json& v);
Json asMapList(Json&& v);
QStringList asStrList(const Json& v);

// Deepest nesting of lists and objects a parsed document may have. Copies,
// dumps and readers of a value recurse, so deeper documents are refused at
// parse time, like any malformed text.
constexpr int kMaxDepth = 128;

// Parses text leniently: invalid JSON (or nested deeper than kMaxDepth) gives
// std::nullopt, never an exception.
std::optional<Json> parse(const QByteArray& utf8);
std::optional<Json> parse(const QString& text);
std::optional<Json> parse(const char* first, const char* last);

// Text form used by asStr for non-text values (2.5 gives "2.5", 5.0 gives "5").
QString numberText(double d);

inline QString qs(const std::string& s) { return QString::fromStdString(s); }
inline std::string ss(const QString& s) { return s.toStdString(); }

// A reference to the shared null, for lookups of absent keys.
const Json& nullValue();

} // namespace json

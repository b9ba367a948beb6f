/*
 * Parses JSON text into documents and reads loosely typed values out of them without throwing on a
 * wrong type. Text goes through a depth-limited parser that yields either a whole document or
 * nothing. The scalar readers then convert what they find: numeric reads pass through one
 * normalising step, which also understands numbers written as strings, and asInt and asDouble
 * build on its result. Scalars that cannot be converted come back as an empty optional, or false
 * for booleans, while the map and list readers mostly fall back to an empty container. No state is
 * shared except one constant null value.
 */
#include "core/json.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace json {

// The function-local static lives until program exit, so callers may keep the reference.
const Json& nullValue() {
    static const Json n;
    return n;
}

// Halves go towards positive infinity: 2.5 gives 3, but -2.5 gives floor(-2.0) = -2. NaN gives 0.
int64_t jsRound(double x) {
    if (std::isnan(x)) return 0;
    const double r = std::floor(x + 0.5);
    // The bound is 2^63, one above the largest int64_t, and casting it would be undefined; hence
    // >= and clamping before the cast. Infinities end here too.
    if (r >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
    if (r <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(r);
}

QString numberText(double d) {
    if (std::isnan(d)) return QStringLiteral("NaN");
    if (std::isinf(d)) return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // Whole values print without point or exponent, so 3.0 becomes "3".
    if (d == std::floor(d)) return QString::number(d, 'f', 0);
    char buf[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // such as "0.1". It adds no terminator, so the length comes from res.ptr.
    auto res = std::to_chars(buf, buf + sizeof buf, d);
    return QString::fromLatin1(buf, int(res.ptr - buf));
}

std::optional<QString> asStr(const Json& v) {
    switch (v.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        return std::nullopt;
    case Json::value_t::string:
        return QString::fromStdString(v.get_ref<const std::string&>());
    case Json::value_t::number_float:
        return numberText(v.get<double>());
    case Json::value_t::number_integer:
        return QString::number(v.get<int64_t>());
    case Json::value_t::number_unsigned:
        return QString::number(v.get<uint64_t>());
    case Json::value_t::boolean:
        return v.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        // Lists and objects become compact JSON. The replace handler substitutes invalid UTF-8, on
        // which dump would otherwise throw.
        return QString::fromStdString(v.dump(-1, ' ', false, Json::error_handler_t::replace));
    }
}

namespace {

bool isDecimalInt(std::string_view s) {
    size_t i = 0;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) i = 1;
    if (i >= s.size()) return false;
    for (; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// Accepts signed decimal or 0x-prefixed hexadecimal that fits int64_t: "-0x10" gives -16. The sign
// is split off first because from_chars takes no plus and, for unsigned targets, no minus.
std::optional<Json> parseIntText(std::string_view s) {
    bool neg = false;
    std::string_view body = s;
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
        neg = body[0] == '-';
        body.remove_prefix(1);
    }
    int base = 10;
    if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
        base = 16;
        body.remove_prefix(2);
        for (char c : body)
            if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    } else if (!isDecimalInt(s)) {
        return std::nullopt;
    }
    uint64_t u = 0;
    auto r = std::from_chars(body.data(), body.data() + body.size(), u, base);
    if (r.ec != std::errc() || r.ptr != body.data() + body.size()) return std::nullopt;
    if (neg) {
        // The negative range reaches one further than the positive. Its lowest value, -2^63, is
        // returned directly because 2^63 has no positive int64_t to negate.
        if (u > uint64_t(std::numeric_limits<int64_t>::max()) + 1) return std::nullopt;
        return Json(u == uint64_t(std::numeric_limits<int64_t>::max()) + 1
                        ? std::numeric_limits<int64_t>::min()
                        : -static_cast<int64_t>(u));
    }
    // Too large for int64_t; asNum then retries the text as a real, so decimal
    // "9223372036854775808" becomes a double, while hexadecimal of that size is refused.
    if (u > uint64_t(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return Json(static_cast<int64_t>(u));
}

// Decimal with an optional sign, point and exponent, or the words NaN and
// Infinity; hexadecimal floats and other words are not numbers here.
std::optional<double> parseRealText(std::string_view s) {
    if (s == "NaN") return std::numeric_limits<double>::quiet_NaN();
    if (s == "Infinity" || s == "+Infinity") return std::numeric_limits<double>::infinity();
    if (s == "-Infinity") return -std::numeric_limits<double>::infinity();
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) { ++i; ++digits; }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) { ++i; ++digits; }
    }
    // At least one digit is needed on either side of the point: ".5" and "5." pass, "." does not.
    if (digits == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t ed = 0;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) { ++i; ++ed; }
        if (ed == 0) return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
    std::string_view num = s;
    // from_chars rejects a leading plus, though the scan above allows it.
    if (!num.empty() && num[0] == '+') num.remove_prefix(1);
    double d = 0;
    auto r = std::from_chars(num.data(), num.data() + num.size(), d);
    // On this error d is left unset, so strtod supplies the value: "1e999" becomes infinity and
    // "1e-999" becomes 0.
    if (r.ec == std::errc::result_out_of_range) {
        // from_chars refuses overflow; the number is still a (huge or tiny) real.
        return std::strtod(std::string(num).c_str(), nullptr);
    }
    if (r.ec != std::errc()) return std::nullopt;
    return d;
}

// Returns a view into the caller's characters, which must outlive it.
std::string_view trimmed(std::string_view s) {
    auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && ws(s.front())) s.remove_prefix(1);
    while (!s.empty() && ws(s.back())) s.remove_suffix(1);
    return s;
}

} // namespace

// Normalises to a signed integer or a double, so callers have just two number kinds to handle.
// Unsigned values above the int64_t range turn into doubles and may lose low digits.
std::optional<Json> asNum(const Json& v) {
    switch (v.type()) {
    case Json::value_t::number_integer:
    case Json::value_t::number_float:
        return v;
    case Json::value_t::number_unsigned: {
        const auto u = v.get<uint64_t>();
        if (u <= uint64_t(std::numeric_limits<int64_t>::max())) return Json(static_cast<int64_t>(u));
        return Json(static_cast<double>(u));
    }
    case Json::value_t::boolean:
        return Json(v.get<bool>() ? int64_t(1) : int64_t(0));
    case Json::value_t::string: {
        const auto t = trimmed(v.get_ref<const std::string&>());
        // Integers are tried first to keep large ones exact; a double cannot hold every integer
        // above 2^53.
        if (auto i = parseIntText(t)) return i;
        if (auto d = parseRealText(t)) return Json(*d);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<int64_t> asInt(const Json& v) {
    auto n = asNum(v);
    if (!n) return std::nullopt;
    // Integers skip the double path and keep all their digits; only reals are rounded, so "2.5"
    // gives 3.
    if (n->is_number_integer()) return n->get<int64_t>();
    const double d = n->get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return jsRound(d);
}

std::optional<double> asDouble(const Json& v) {
    auto n = asNum(v);
    if (!n) return std::nullopt;
    const double d = n->get<double>();
    // Drops NaN and infinities, including those from text such as "Infinity" or "1e999".
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

bool asBool(const Json& v) {
    switch (v.type()) {
    case Json::value_t::boolean:
        return v.get<bool>();
    case Json::value_t::number_integer:
        return v.get<int64_t>() != 0;
    case Json::value_t::number_unsigned:
        return v.get<uint64_t>() != 0;
    case Json::value_t::number_float:
        return v.get<double>() != 0.0;
    case Json::value_t::string: {
        std::string t(trimmed(v.get_ref<const std::string&>()));
        for (auto& c : t) c = char(std::tolower(static_cast<unsigned char>(c)));
        // Strings follow a narrower rule than numbers: the number 2 is true, the string "2" is
        // false.
        return t == "1" || t == "true";
    }
    default:
        return false;
    }
}

Json asMap(const Json& v) { return v.is_object() ? v : Json::object(); }
Json asMap(Json&& v) { return v.is_object() ? std::move(v) : Json::object(); }

std::optional<Json> asMapOrNull(const Json& v) {
    if (v.is_object()) return v;
    return std::nullopt;
}

// Entries that are not objects are dropped, so positions can shift against the source list.
Json asMapList(const Json& v) {
    Json out = Json::array();
    if (!v.is_array()) return out;
    for (const auto& item : v)
        if (item.is_object()) out.push_back(item);
    return out;
}

Json asMapList(Json&& v) {
    if (!v.is_array()) return Json::array();
    bool allMaps = true;
    for (const auto& item : v)
        if (!item.is_object()) { allMaps = false; break; }
    // With nothing to filter, the whole list is moved instead of copied; one foreign entry sends
    // it to the copying overload through the cast below.
    if (allMaps) return std::move(v);
    return asMapList(static_cast<const Json&>(v));
}

QStringList asStrList(const Json& v) {
    QStringList out;
    if (!v.is_array()) return out;
    // Nulls are skipped and other entries converted: [1, null, "a"] gives "1", "a".
    for (const auto& item : v)
        if (auto s = asStr(item)) out.push_back(*s);
    return out;
}

namespace {

// The plain document builder, stopped as soon as a list or object opens below the limit.
class DepthLimitedSax : public nlohmann::detail::json_sax_dom_parser<Json> {
    using Base = nlohmann::detail::json_sax_dom_parser<Json>;

public:
    // The false turns off exceptions in the base, so syntax errors show up as a failed parse.
    explicit DepthLimitedSax(Json& root) : Base(root, false) {}
    // Counts before comparing, so exactly kMaxDepth nested levels pass. Returning false at the
    // next one stops the parser before the base builds that level. Lists and objects share the
    // counter, and each end call must lower it, or siblings would add up as nesting.
    bool start_object(std::size_t n) { return ++depth_ <= kMaxDepth && Base::start_object(n); }
    bool end_object() { return --depth_, Base::end_object(); }
    bool start_array(std::size_t n) { return ++depth_ <= kMaxDepth && Base::start_array(n); }
    bool end_array() { return --depth_, Base::end_array(); }

private:
    int depth_ = 0;
};

} // namespace

std::optional<Json> parse(const char* first, const char* last) {
    Json j;
    DepthLimitedSax sax(j);
    // A failure discards the partly built document. Text left over after the first value also
    // counts as an error.
    if (!Json::sax_parse(first, last, &sax) || sax.is_errored()) return std::nullopt;
    return j;
}

std::optional<Json> parse(const QByteArray& utf8) { return parse(utf8.constBegin(), utf8.constEnd()); }

// The temporary UTF-8 bytes last until the call returns, which is enough because the document owns
// its strings.
std::optional<Json> parse(const QString& text) { return parse(text.toUtf8()); }

} // namespace json

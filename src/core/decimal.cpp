#include "core/decimal.h"

#include <charconv>
#include <cmath>
#include <string>

namespace decimal {

namespace {
// Magnitudes kept below 10^36 so that a sum of a few such values still fits.
const Int kLimit = pow10(36);

// Reads "[sign]digits[.digits][e[sign]digits]" into a digit run, a sign and a
// power of ten: value = (neg ? -1 : 1) x digits x 10^exp10.
bool split(std::string_view s, bool& neg, std::string& digits, long& exp10) {
    size_t i = 0;
    neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        neg = s[i] == '-';
        ++i;
    }
    digits.clear();
    long fracDigits = 0;
    bool seenPoint = false, anyDigit = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            anyDigit = true;
            if (!(digits.empty() && c == '0')) digits.push_back(c);  // leading zeros add nothing
            if (seenPoint) ++fracDigits;
        } else if (c == '.' && !seenPoint) {
            seenPoint = true;
        } else {
            break;
        }
    }
    if (!anyDigit) return false;
    long e = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool eneg = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            eneg = s[i] == '-';
            ++i;
        }
        if (i >= s.size()) return false;
        for (; i < s.size(); ++i) {
            const char c = s[i];
            if (c < '0' || c > '9') return false;
            if (e < 100000) e = e * 10 + (c - '0');
        }
        if (eneg) e = -e;
    }
    if (i != s.size()) return false;
    exp10 = e - fracDigits;
    return true;
}

std::optional<Int> scaled(bool neg, const std::string& digits, long exp10, int scale, Rounding mode) {
    if (digits.empty()) return Int(0);
    // value x 10^scale = digits x 10^shift
    const long shift = exp10 + scale;
    const long len = long(digits.size());
    if (len + shift > 37) return std::nullopt;  // too large
    if (len + shift < -1)                        // below a tenth of a unit
        return (mode == Rounding::Floor && neg) ? Int(-1) : Int(0);
    Int out = 0;
    if (shift >= 0) {
        for (char c : digits) out = out * 10 + (c - '0');
        out *= pow10(int(shift));
    } else {
        // Keep the digits that make whole units, and round on the rest.
        const long keep = len + shift;  // may be 0 or -1
        Int whole = 0;
        for (long k = 0; k < keep; ++k) whole = whole * 10 + (digits[size_t(k)] - '0');
        // Half up: a positive value goes up from the half on; a negative one only
        // when the dropped part is above the half.
        const long firstDropped = keep;  // index into digits; -1 means an implied 0
        const int d0 = firstDropped >= 0 ? digits[size_t(firstDropped)] - '0' : 0;
        bool restNonZero = false;
        for (long k = std::max(0L, firstDropped + 1); k < len; ++k)
            if (digits[size_t(k)] != '0') { restNonZero = true; break; }
        if (mode == Rounding::Floor) {
            const bool dropped = d0 != 0 || restNonZero;
            out = whole + (neg && dropped ? 1 : 0);
        } else if (!neg) {
            out = whole + (d0 >= 5 ? 1 : 0);
        } else {
            // floor(-x + 1/2): -whole when the dropped part is at most a half.
            const bool aboveHalf = d0 > 5 || (d0 == 5 && restNonZero);
            out = whole + (aboveHalf ? 1 : 0);
        }
        if (out >= kLimit) return std::nullopt;
        return neg ? -out : out;
    }
    if (out >= kLimit) return std::nullopt;
    return neg ? -out : out;
}
} // namespace

Int pow10(int n) {
    Int r = 1;
    for (int i = 0; i < n; ++i) r *= 10;
    return r;
}

Int floorDiv(Int n, Int d) {
    Int q = n / d;
    if ((n % d != 0) && ((n < 0) != (d < 0))) --q;
    return q;
}

Int roundDiv(Int n, Int d) {
    // floor(n/d + 1/2) without forming 2n, which could overflow.
    const Int q = floorDiv(n, d);
    const Int r = n - q * d;  // 0 <= r < d
    return 2 * r >= d ? q + 1 : q;
}

bool mul(Int a, Int b, Int& out) {
    if (__builtin_mul_overflow(a, b, &out)) return false;
    return out < kLimit * 100 && out > -kLimit * 100;
}

bool add(Int a, Int b, Int& out) {
    if (__builtin_add_overflow(a, b, &out)) return false;
    return out < kLimit * 100 && out > -kLimit * 100;
}

std::optional<Int> fromDouble(double v, int scale) {
    if (!std::isfinite(v)) return std::nullopt;
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    bool neg;
    std::string digits;
    long exp10;
    if (!split(std::string_view(buf, size_t(res.ptr - buf)), neg, digits, exp10)) return std::nullopt;
    return scaled(neg, digits, exp10, scale, Rounding::HalfUp);
}

std::optional<Int> fromText(std::string_view text, int scale, Rounding mode) {
    bool neg;
    std::string digits;
    long exp10;
    if (!split(text, neg, digits, exp10)) return std::nullopt;
    return scaled(neg, digits, exp10, scale, mode);
}

bool isNumberText(std::string_view text) {
    bool neg;
    std::string digits;
    long exp10;
    return split(text, neg, digits, exp10);
}

QString text(Int n, int scale) {
    const bool neg = n < 0;
    Int a = neg ? -n : n;
    std::string s;
    do {
        s.insert(s.begin(), char('0' + int(a % 10)));
        a /= 10;
    } while (a > 0);
    if (scale > 0) {
        while (int(s.size()) <= scale) s.insert(s.begin(), '0');
        s.insert(s.end() - scale, '.');
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    if (neg && s != "0") s.insert(s.begin(), '-');
    return QString::fromLatin1(s.data(), int(s.size()));
}

double toDouble(Int n, int scale) {
    const std::string s = text(n, scale).toStdString();
    double d = 0;
    std::from_chars(s.data(), s.data() + s.size(), d);
    return d;
}

} // namespace decimal

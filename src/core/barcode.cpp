/*
 * Cleans and compares product codes, matches them against a search, and turns a code into the
 * string of '1' and '0' modules a label draws. The drawing path comes together in labelSymbol: it
 * tries EAN-13 first and falls back to Code 128, where the text becomes a list of symbol values
 * and each value is expanded through a width table. No state is kept between calls. Digits are
 * checked as ASCII before they index the EAN tables.
 */
#include "core/barcode.h"

#include <array>

namespace barcode {

namespace {

// False for an empty string. Only ASCII 0 to 9 pass, because callers subtract '0' to get the
// digit's value.
bool allDigits(const QString& s) {
    if (s.isEmpty()) return false;
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

bool isDecimal(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Stops before the last character, so "000" becomes "0" and not an empty string.
QString withoutLeadingZeros(const QString& digits) {
    qsizetype i = 0;
    while (i < digits.size() - 1 && digits[i] == QLatin1Char('0')) ++i;
    return digits.mid(i);
}

// EAN-13 code set L; R is its complement and G the reverse of R.
constexpr std::array<const char*, 10> kEanL = {
    "0001101", "0011001", "0010011", "0111101", "0100011",
    "0110001", "0101111", "0111011", "0110111", "0001011",
};
// Parity of digits 2 to 7 chosen by the first digit (L or G).
constexpr std::array<const char*, 10> kEanParity = {
    "LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
    "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL",
};

QString eanR(int d) {
    QString s = QString::fromLatin1(kEanL[d]);
    for (QChar& c : s) c = c == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

// Digit 0 goes from L 0001101 to R 1110010, which reversed gives G 0100111.
QString eanG(int d) {
    QString r = eanR(d);
    std::reverse(r.begin(), r.end());
    return r;
}

// Element widths (bar, space, bar, space, bar, space) of the Code 128 values 0..105.
constexpr std::array<const char*, 106> kCode128 = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232",
};
constexpr const char* kCode128Stop = "2331112";  // value 106, with its final bar

constexpr int kCodeC = 99;
constexpr int kCodeB = 100;
constexpr int kStartB = 104;
constexpr int kStartC = 105;

// Each character is a run length, and runs alternate starting with a bar: "212222" gives
// 11011001100, eleven modules.
void appendWidths(QString& out, const char* widths) {
    bool bar = true;
    for (const char* p = widths; *p; ++p) {
        out += QString(*p - '0', bar ? QLatin1Char('1') : QLatin1Char('0'));
        bar = !bar;
    }
}

} // namespace

QString kodTozala(const QString& code) {
    const QString t = code.trimmed();
    QString out;
    out.reserve(t.size());
    for (const QChar c : t)
        if (!c.isSpace() && c != QLatin1Char('-') && c != QLatin1Char('_')) out += c;
    return out.toUpper();
}

// A code that is empty after cleaning equals nothing, not even another empty one. "0012" equals
// "12", but "A012" and "A12" differ because zeros are dropped only when both are all digits.
bool kodlarTeng(const QString& a, const QString& b) {
    const QString x = kodTozala(a);
    const QString y = kodTozala(b);
    if (x.isEmpty() || y.isEmpty()) return false;
    if (x == y) return true;
    if (allDigits(x) && allDigits(y)) return withoutLeadingZeros(x) == withoutLeadingZeros(y);
    return false;
}

// A blank query matches every product. The name is tested before the barcode, so a product without
// a barcode can still be found. The final equality test catches spellings that containment misses,
// such as "12-34" for 1234.
bool tovarMos(const QString& query, const QString& barcode, const QString& name) {
    const QString q = query.trimmed();
    if (q.isEmpty()) return true;
    const QString lq = q.toLower();
    if (name.toLower().contains(lq)) return true;
    if (barcode.isEmpty()) return false;
    if (barcode.toLower().contains(lq)) return true;
    return kodlarTeng(barcode, q);
}

// Weights 3 and 1 alternate from the rightmost digit, so a leading zero does not change the
// result. The outer % 10 turns 10 into 0 when the sum is a multiple of ten. The caller must pass
// digits only.
int ean13CheckDigit(const QString& twelveDigits) {
    int sum = 0;
    int weight = 3;
    for (qsizetype i = twelveDigits.size() - 1, n = 0; i >= 0 && n < 12; --i, ++n) {
        sum += (twelveDigits[i].unicode() - '0') * weight;
        weight = weight == 3 ? 1 : 3;
    }
    return (10 - sum % 10) % 10;
}

bool isEan13(const QString& text) {
    const QString t = text.trimmed();
    if (t.size() != 13 || !allDigits(t)) return false;
    return ean13CheckDigit(t.left(12)) == t[12].unicode() - '0';
}

// Twelve digits get a leading 0, and fourteen are accepted only when the first is 0, which is
// dropped. Every form must then pass the check digit; other lengths give none.
std::optional<QString> labelEan13(const QString& code) {
    QString d;
    for (const QChar c : code)
        if (!c.isSpace() && c != QLatin1Char('-')) d += c;
    if (!allDigits(d)) return std::nullopt;
    switch (d.size()) {
    case 13:
        return isEan13(d) ? std::optional(d) : std::nullopt;
    case 12: {
        const QString e = QLatin1Char('0') + d;
        return isEan13(e) ? std::optional(e) : std::nullopt;
    }
    case 14: {
        if (d[0] != QLatin1Char('0')) return std::nullopt;
        const QString e = d.mid(1);
        return isEan13(e) ? std::optional(e) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// The first digit has no bars of its own: it selects the L/G pattern of the next six. The total is
// 3 + 42 + 5 + 42 + 3 = 95 modules. The check digit is not verified here.
std::optional<QString> ean13Modules(const QString& text) {
    const QString t = text.trimmed();
    if (t.size() != 13 || !allDigits(t)) return std::nullopt;
    auto digit = [&](int i) { return t[i].unicode() - '0'; };
    const char* parity = kEanParity[digit(0)];
    QString out = QStringLiteral("101");
    for (int i = 1; i <= 6; ++i)
        out += parity[i - 1] == 'L' ? QString::fromLatin1(kEanL[digit(i)]) : eanG(digit(i));
    out += QStringLiteral("01010");
    for (int i = 7; i <= 12; ++i) out += eanR(digit(i));
    out += QStringLiteral("101");
    return out;
}

// "AB1234" gives 104 (start B), 33, 34, 99 (switch to C), 12, 34 and the check value 102. Empty
// text, more than 80 characters, or a character outside 32 to 126 gives none.
std::optional<QList<int>> code128Values(const QString& text) {
    if (text.isEmpty() || text.size() > 80) return std::nullopt;
    QList<int> v;
    enum class Set { None, B, C } set = Set::None;
    auto inB = [&](QChar c) {
        const char16_t u = c.unicode();
        if (u < 32 || u > 126) return false;
        // The first value must be a start code; later changes of set use a switch code instead.
        if (set != Set::B) {
            v << (v.isEmpty() ? kStartB : kCodeB);
            set = Set::B;
        }
        v << int(u) - 32;
        return true;
    };
    const qsizetype n = text.size();
    qsizetype p = 0;
    while (p < n) {
        qsizetype r = 0;
        while (p + r < n && isDecimal(text[p + r])) ++r;
        // Set C packs two digits into one value, but switching costs a value. It is used for text
        // that is all digits, for runs of four or more at either end, and for runs of six or more
        // anywhere.
        const bool toC = r >= 2 && ((p == 0 && r == n) || (r >= 4 && p == 0) || (r >= 4 && p + r == n) || r >= 6);
        if (!toC) {
            if (!inB(text[p])) return std::nullopt;
            ++p;
            continue;
        }
        // Set C needs pairs, so an odd run puts its first digit in set B: "123" becomes 104, 17,
        // 99, 23.
        if (r % 2 == 1) {
            inB(text[p]);
            ++p;
            --r;
        }
        if (set != Set::C) {
            v << (v.isEmpty() ? kStartC : kCodeC);
            set = Set::C;
        }
        for (qsizetype i = 0; i < r; i += 2)
            v << (text[p + i].unicode() - '0') * 10 + (text[p + i + 1].unicode() - '0');
        p += r;
    }
    // The start value counts once and each later value is multiplied by its position. v is not
    // empty here, since the text has at least one character and the first one encoded adds a start
    // code.
    int check = v[0];
    for (qsizetype i = 1; i < v.size(); ++i) check += int(i) * v[i];
    v << check % 103;
    return v;
}

std::optional<QString> code128Modules(const QString& text) {
    const auto values = code128Values(text);
    if (!values) return std::nullopt;
    QString out;
    // Each value takes 11 modules and the stop takes 13.
    out.reserve(values->size() * 11 + 13);
    for (const int value : *values) appendWidths(out, kCode128[value]);
    appendWidths(out, kCode128Stop);
    return out;
}

// The EAN branch returns the normalised thirteen digits as text, so what is printed matches the
// bars. A code that is not a valid EAN goes to Code 128 with its inner dashes and spaces kept.
std::optional<LabelSymbol> labelSymbol(const QString& code) {
    const QString t = code.trimmed();
    if (t.isEmpty()) return std::nullopt;
    if (const auto ean = labelEan13(t)) {
        if (const auto modules = ean13Modules(*ean))
            return LabelSymbol{QStringLiteral("ean13"), *ean, *modules, 11};
    }
    if (const auto modules = code128Modules(t)) return LabelSymbol{QStringLiteral("code128"), t, *modules, 10};
    return std::nullopt;
}

int pickModuleDots(int totalModules, double preferredMm, double maxMm) {
    // Keeps a symbol that fits exactly from being rejected by floating-point rounding.
    constexpr double kEps = 0.000001;
    if (totalModules < 0) return 0;
    // In floating point: modules times dots overflows an int for very long symbols.
    const double modules = totalModules;
    // An EAN-13 with its quiet zones has 117 modules: 43.875 mm at 3 dots and 29.25 mm at 2. With
    // 40 mm preferred the result is 2.
    for (const int dots : {3, 2})
        if (modules * dots / 8.0 <= preferredMm + kEps) return dots;
    // Only the narrower width may go beyond the preferred size, up to maxMm.
    if (modules * 2 / 8.0 <= maxMm + kEps) return 2;
    return 0;
}

QString scaleBarcode(const QString& plu) {
    QString d;
    for (const QChar c : plu)
        if (isDecimal(c)) d += c;
    // Pads short numbers with zeros and keeps the first five digits of longer ones. PLU 12 becomes
    // 00012, and the whole code 2200012020005.
    d = d.rightJustified(5, QLatin1Char('0')).left(5);
    const QString twelve = QStringLiteral("22") + d + QStringLiteral("02000");
    return twelve + QString::number(ean13CheckDigit(twelve));
}

} // namespace barcode

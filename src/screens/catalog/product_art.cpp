/*
 * Turns a product's texts into a small tile: one path picks a shape name, a separate one picks a
 * colour pair, and the painter joins the two. The shape comes from ordered pattern tables tried on
 * the name and then the category, with the units as fallback; the colour comes from a hash of the
 * brand or the name's first word. The widget resolves both once, in its constructor, and
 * afterwards only repaints them. The compiled rules and the colour pairs are shared by every tile,
 * built on first use and never changed.
 */
#include "screens/catalog/product_art.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace product_art {

namespace {

// Ties a shape name to its glyph. Row order matters at the end of the table: the last row is what
// pictogram falls back to.
struct ShapeIcon {
    const char* shape;
    GlyphIcon icon;
};

// Code points of the bundled Material icon fonts; all rounded, generic outlined.
const ShapeIcon kShapeIcons[] = {
    {"bottle", {0xE544, GlyphStyle::Round}},    // local_drink
    {"can", {0xF1F3, GlyphStyle::Round}},       // sports_bar
    {"carton", {0xE541, GlyphStyle::Round}},    // local_cafe
    {"box", {0xE179, GlyphStyle::Round}},       // inventory
    {"pouch", {0xF1CC, GlyphStyle::Round}},     // shopping_bag
    {"jar", {0xEB47, GlyphStyle::Round}},       // kitchen
    {"tube", {0xE3AE, GlyphStyle::Round}},      // brush
    {"spray", {0xF21D, GlyphStyle::Round}},     // sanitizer
    {"flask", {0xEA4B, GlyphStyle::Round}},     // science
    {"bar", {0xEAAC, GlyphStyle::Round}},       // cookie
    {"bread", {0xEA53, GlyphStyle::Round}},     // bakery_dining
    {"sausage", {0xE842, GlyphStyle::Round}},   // kebab_dining
    {"sack", {0xE8CB, GlyphStyle::Round}},      // shopping_basket
    {"shirt", {0xF19E, GlyphStyle::Round}},     // checkroom
    {"shoe", {0xE536, GlyphStyle::Round}},      // directions_walk
    {"cable", {0xEFE6, GlyphStyle::Round}},     // cable
    {"battery", {0xE1A4, GlyphStyle::Round}},   // battery_full
    {"bulb", {0xE0F0, GlyphStyle::Round}},      // lightbulb
    {"book", {0xEA19, GlyphStyle::Round}},      // menu_book
    {"pen", {0xE3C9, GlyphStyle::Round}},       // edit
    {"pill", {0xF033, GlyphStyle::Round}},      // medication
    {"canister", {0xEC15, GlyphStyle::Round}},  // oil_barrel
    {"fruit", {0xEA35, GlyphStyle::Round}},     // eco
    {"generic", {0xE179, GlyphStyle::Outlined}},  // inventory
};

// One uncompiled rule. The shape has to be spelled as in kShapeIcons, otherwise the tile silently
// gets the generic pictogram.
struct RuleText {
    const char* pattern;
    const char* shape;
};

// The spaces after "^sok" and "sut" keep them from matching longer words.
const RuleText kWordRules[] = {
    {"^sharbat|^sok |^сок|nektar", "carton"},
    {"muzqaymoq|мороже", "pouch"},
    {"shokolad|snickers|twix|mars|alpen", "bar"},
    {"non|bulochka|хлеб", "bread"},
    {"kolbasa|sosiska|колбас", "sausage"},
    {"tush[oy]nka|konserva|murabbo|консерв", "jar"},
    {"tish pasta|krem|colgate|zubn", "tube"},
    {"atir|parfy?um|dezodorant|парфюм", "flask"},
    {"shampun|balzam|suyuq sovun|gel", "spray"},
    {"spray|xushbo|osvej|oyna tozala|chivin", "spray"},
    {"kukun|poroshok|порошок", "box"},
    {"batareyka|батарей|quvvat bank", "battery"},
    {"lampochka|fonar|лампа", "bulb"},
    {"kabel|zaryadlagich|uzaytirgich|quloqchin|kolonka|adapter", "cable"},
    {"daftar|qog|тетрад|бумаг", "book"},
    {"ruchka|qalam|marker|chizg|o.chirg", "pen"},
    {"vitamin|bint|plastir|termometr|antiseptik|niqob|витамин", "pill"},
    {"moy|antifriz|oyna suyuq|масло мотор", "canister"},
    {"futbolka|ko.ylagi|shim|bluzka|kiyim|paypoq|kepka|sharf", "shirt"},
    {"krossovka|tufli|shippak|etik|oyoq kiyim|обув", "shoe"},
    {"olma|banan|apelsin|kartoshka|piyoz|sabzi|pomidor|meva", "fruit"},
    {"sut |qaymoq|kefir|qatiq|ayron|молок", "carton"},
    {"yog.i|kungaboqar|paxta yog", "canister"},
};

// Tried from the top, so a row wins over those below it: "bolalar kiyimi" meets "kiyim" before
// "bolalar" and becomes a shirt, not a box. A "." stands for exactly one character, so "o.yinchoq"
// accepts any form of apostrophe but not the spelling without one.
const RuleText kCategoryRules[] = {
    {"gazli|suvlar|sharbat", "bottle"},
    {"energetik|pivo", "can"},
    {"choy va kofe", "pouch"},
    {"sut va qaymoq|qatiq", "carton"},
    {"yogurt|pishloq|sariyog", "box"},
    {"pechenye|saqich|konfet", "pouch"},
    {"meva|sabzavot|ko.kat|quruq meva", "fruit"},
    {"kir yuvish|idish yuvish|tozalash", "spray"},
    {"kosmetika|yuz parvarish|soch|tirnoq", "flask"},
    {"gigiena|ustara|bir martalik|ayollar gigiena", "tube"},
    {"telefon|maishiy|xotira", "cable"},
    {"kiyim|paypoq|bosh kiyim|sumka", "shirt"},
    {"oyoq kiyim", "shoe"},
    {"o.yinchoq|bolalar", "box"},
    {"kanselyariya|maktab|ofis", "book"},
    {"vitamin|tibbiy|niqob", "pill"},
    {"avto|moy", "canister"},
    {"asbob|bo.yoq|urug|elektr moll", "generic"},
    {"hayvon|mushuk", "pouch"},
    {"baqqollik|un va yorma|shakar|makaron|ziravor", "sack"},
};

template <size_t N>
QList<ArtRule> compileArtRules(const RuleText (&rows)[N]) {
    QList<ArtRule> out;
    out.reserve(qsizetype(N));
    // The patterns hold Cyrillic and must be read as UTF-8; the shape names are plain ASCII.
    for (const RuleText& r : rows) out.push_back({_re(QString::fromUtf8(r.pattern)), QString::fromLatin1(r.shape)});
    return out;
}

// Patterns match anywhere in the text unless they start with "^". An empty result means no match,
// which works because no table row has an empty shape.
QString firstArtMatch(const QList<ArtRule>& rules, const QString& text) {
    for (const ArtRule& r : rules)
        if (r.re.match(text).hasMatch()) return r.shape;
    return {};
}

} // namespace

QRegularExpression _re(const QString& pattern) {
    // Qt's engine always reads UTF-16 text; its case folding covers Cyrillic
    // without the Unicode property classes, and "." never takes a line end.
    QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption);
    // Compiles the pattern now instead of after several uses; the rules live for the whole
    // process, so the cost is paid once.
    re.optimize();
    return re;
}

const QList<ArtRule>& _byWord() {
    // A local static is built on the first call, even when threads race for it, and the returned
    // reference stays valid afterwards.
    static const QList<ArtRule> rules = compileArtRules(kWordRules);
    return rules;
}

const QList<ArtRule>& _byCategory() {
    static const QList<ArtRule> rules = compileArtRules(kCategoryRules);
    return rules;
}

QString shapeFor(const std::optional<QString>& category, const QString& name, const QString& unit,
                 const std::optional<QString>& volumeUnit) {
    if (QString s = firstArtMatch(_byWord(), name); !s.isEmpty()) return s;
    // A missing category is searched as empty text, which no row matches, so the units decide. The
    // name has gone first: "Sharbat olma" is a carton whatever its section.
    if (QString s = firstArtMatch(_byCategory(), category.value_or(QString())); !s.isEmpty()) return s;
    if (volumeUnit && (*volumeUnit == QLatin1String("l") || *volumeUnit == QLatin1String("ml")))
        return QStringLiteral("bottle");
    // Reached only when the volume unit is neither "l" nor "ml"; both unit tests are
    // case-sensitive.
    if (unit == QLatin1String("kg")) return QStringLiteral("sack");
    return QStringLiteral("generic");
}

QString colorKey(const std::optional<QString>& brand, const QString& name) {
    if (brand && !brand->isEmpty()) return *brand;
    // The hyphen also ends the first word: "Coca-Cola Zero" without a brand gives "Coca".
    static const QRegularExpression sep(QStringLiteral("[\\s-]"));
    const qsizetype at = name.indexOf(sep);
    const QString first = at < 0 ? name : name.left(at);
    // A name that is empty or begins with a separator has no first word.
    return first.isEmpty() ? QStringLiteral("?") : first;
}

uint32_t keyHash(const QString& key) {
    uint32_t h = 0;
    // Unsigned arithmetic wraps around on overflow, so long keys are fine. "AB" and "ab" both give
    // 97 * 31 + 98 = 3105.
    for (const QChar c : key.toLower()) h = h * 31u + c.unicode();
    return h;
}

// The order is part of the result: moving a pair recolours the products that hash to its index.
const QList<QPair<QColor, QColor>>& pairs() {
    static const QList<QPair<QColor, QColor>> p = {
        {QColor::fromRgba(0xFF5AA9FF), QColor::fromRgba(0xFF0A6BE8)},
        {QColor::fromRgba(0xFF4FD2F0), QColor::fromRgba(0xFF0E9BD6)},
        {QColor::fromRgba(0xFF5FDF77), QColor::fromRgba(0xFF1CB33F)},
        {QColor::fromRgba(0xFF57E0C4), QColor::fromRgba(0xFF12AE92)},
        {QColor::fromRgba(0xFFFFC15C), QColor::fromRgba(0xFFF58A0C)},
        {QColor::fromRgba(0xFFEDB07C), QColor::fromRgba(0xFFC4762C)},
        {QColor::fromRgba(0xFFFFDA55), QColor::fromRgba(0xFFF5AE06)},
        {QColor::fromRgba(0xFFC68BF7), QColor::fromRgba(0xFF8B3DDB)},
        {QColor::fromRgba(0xFF8F96F5), QColor::fromRgba(0xFF4149D1)},
        {QColor::fromRgba(0xFFFF93A8), QColor::fromRgba(0xFFEA3B5E)},
        {QColor::fromRgba(0xFFFF8577), QColor::fromRgba(0xFFE5372A)},
        {QColor::fromRgba(0xFF7FD3E8), QColor::fromRgba(0xFF2F87A8)},
    };
    return p;
}

QPair<QColor, QColor> artColors(const std::optional<QString>& brand, const QString& name) {
    // The divisor must equal the number of pairs. A hash of 3105 leaves 9, the tenth pair.
    return pairs().at(qsizetype(keyHash(colorKey(brand, name)) % 12u));
}

QStringList shapes() {
    QStringList out;
    for (const ShapeIcon& s : kShapeIcons) out << QString::fromLatin1(s.shape);
    return out;
}

GlyphIcon pictogram(const QString& shape) {
    for (const ShapeIcon& s : kShapeIcons)
        if (shape == QLatin1String(s.shape)) return s.icon;
    return kShapeIcons[std::size(kShapeIcons) - 1].icon;
}

void paint(QPainter& p, const QRectF& box, const QString& shape, const QPair<QColor, QColor>& colors) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal size = qMin(box.width(), box.height());
    // Centres the largest square that fits: a 100 by 60 box at the origin gives a 60 square
    // starting at x = 20.
    const QRectF sq(box.center().x() - size / 2, box.center().y() - size / 2, size, size);
    // A copy, so thinning the light colour to 16% opacity leaves the caller's pair intact.
    QColor fill = colors.first;
    fill.setAlphaF(0.16f);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(sq, 0.22 * size, 0.22 * size);
    glyph::paintIcon(p, sq, pictogram(shape), 0.6 * size, colors.second);
    p.restore();
}

} // namespace product_art

// Shape and colours are fixed here, so a changed product needs a new widget. Name and unit are
// both plain strings, and swapping them would still compile.
ProductArt::ProductArt(const QString& name, const std::optional<QString>& brand, const QString& unit,
                       const std::optional<QString>& volumeUnit, const std::optional<QString>& category, qreal size,
                       QWidget* parent)
    : QWidget(parent), shape_(product_art::shapeFor(category, name, unit, volumeUnit)),
      colors_(product_art::artColors(brand, name)), size_(size) {
    setObjectName(QStringLiteral("productArt"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
}

// Rounded up so that a fractional size is not clipped: 40.5 gives a 41 pixel widget.
QSize ProductArt::sizeHint() const { return QSize(qCeil(size_), qCeil(size_)); }

void ProductArt::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Uses the exact size rather than the rounded widget rectangle, keeping the tile's proportions
    // as requested.
    product_art::paint(p, QRectF(0, 0, size_, size_), shape_, colors_);
}

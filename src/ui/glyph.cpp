/*
 * Turns short glyph names into icons of the bundled fonts and draws them. A constant table holds
 * the name, code point, style and optional colour of each icon, and an index built from it on
 * first use serves the lookups by name. The two widgets end in the same drawing function, which
 * picks the font by style and draws one character. Glyph resolves its name once, on construction,
 * whereas AppIcon keeps the name and looks up icon and colour again whenever it paints.
 */
#include "ui/glyph.h"

#include "ui/fonts.h"
#include "ui/theme.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace {

// One row of kTable. Both strings point at literals, so rows can be copied around without any
// ownership, and a null colour means that AppIcon ends up at "blue" unless it was given a palette
// name.
struct Entry {
    const char* name;
    GlyphIcon icon;
    const char* color;  // AppIcon's default, or null
};

// Code points of the bundled Material icon fonts.
const Entry kTable[] = {
    {"house", {0xE88A, GlyphStyle::Outlined}, "blue"},  // home
    {"houseFill", {0xE88A, GlyphStyle::Round}, nullptr},  // home
    {"people", {0xEA21, GlyphStyle::Outlined}, "teal"},  // people_alt
    {"peopleFill", {0xEA21, GlyphStyle::Round}, nullptr},  // people_alt
    {"note", {0xE745, GlyphStyle::Outlined}, "green"},  // edit_note
    {"cart", {0xE8CC, GlyphStyle::Outlined}, "orange"},  // shopping_cart
    {"cartFill", {0xE8CC, GlyphStyle::Round}, nullptr},  // shopping_cart
    {"gear", {0xE8B8, GlyphStyle::Outlined}, "gray"},  // settings
    {"scan", {0xF206, GlyphStyle::Round}, "indigo"},  // qr_code_scanner
    {"truck", {0xE558, GlyphStyle::Outlined}, "amber"},  // local_shipping
    {"boxes", {0xE1A1, GlyphStyle::Outlined}, "indigo"},  // inventory_2
    {"box", {0xE1A1, GlyphStyle::Outlined}, nullptr},  // inventory_2
    {"cube", {0xE9FE, GlyphStyle::Round}, nullptr},  // view_in_ar
    {"arrowDown", {0xE5DB, GlyphStyle::Round}, "green"},  // arrow_downward
    {"arrowUp", {0xE5D8, GlyphStyle::Round}, "red"},  // arrow_upward
    {"calendar", {0xEBCC, GlyphStyle::Outlined}, "red"},  // calendar_month
    {"chart", {0xE26A, GlyphStyle::Round}, "purple"},  // insert_chart_outlined
    {"wallet", {0xE850, GlyphStyle::Outlined}, "pink"},  // account_balance_wallet
    {"banknote", {0xEF63, GlyphStyle::Outlined}, "green"},  // payments
    {"phone", {0xE32C, GlyphStyle::Outlined}, "gray"},  // smartphone
    {"sparkle", {0xE65F, GlyphStyle::Outlined}, "pink"},  // auto_awesome
    {"employee", {0xEA67, GlyphStyle::Outlined}, "gray"},  // badge
    {"person", {0xE7FF, GlyphStyle::Round}, nullptr},  // person_outline
    {"personFill", {0xE7FD, GlyphStyle::Round}, nullptr},  // person
    {"crown", {0xE7AF, GlyphStyle::Outlined}, "yellow"},  // workspace_premium
    {"gift", {0xE8F6, GlyphStyle::Outlined}, "pink"},  // card_giftcard
    {"card", {0xE870, GlyphStyle::Outlined}, "indigo"},  // credit_card
    {"globe", {0xE894, GlyphStyle::Outlined}, "teal"},  // language
    {"bell", {0xE7F5, GlyphStyle::Round}, "orange"},  // notifications_none
    {"check", {0xE5CA, GlyphStyle::Round}, nullptr},  // check
    {"chevron", {0xE5CC, GlyphStyle::Round}, nullptr},  // chevron_right
    {"close", {0xE5CD, GlyphStyle::Round}, "gray"},  // close
    {"warning", {0xF083, GlyphStyle::Round}, "orange"},  // warning_amber
    {"plus", {0xE145, GlyphStyle::Round}, "green"},  // add
    {"plusCircle", {0xE147, GlyphStyle::Round}, nullptr},  // add_circle
    {"send", {0xE163, GlyphStyle::Outlined}, nullptr},  // send
    {"search", {0xE8B6, GlyphStyle::Round}, "teal"},  // search
    {"copy", {0xE14D, GlyphStyle::Outlined}, nullptr},  // content_copy
    {"call", {0xE0B0, GlyphStyle::Outlined}, nullptr},  // call
    {"camera", {0xE412, GlyphStyle::Outlined}, nullptr},  // photo_camera
    {"clock", {0xE8B5, GlyphStyle::Outlined}, "orange"},  // schedule
    {"trophy", {0xEA23, GlyphStyle::Outlined}, nullptr},  // emoji_events
    {"flash", {0xE3E7, GlyphStyle::Round}, nullptr},  // flash_on
    {"book", {0xEA19, GlyphStyle::Outlined}, "amber"},  // menu_book
    {"trash", {0xE92E, GlyphStyle::Round}, nullptr},  // delete_outline
    {"star", {0xF06F, GlyphStyle::Round}, "yellow"},  // star_outline
    {"pencil", {0xE3C9, GlyphStyle::Outlined}, nullptr},  // edit
    {"mic", {0xE02A, GlyphStyle::Round}, "red"},  // mic_none
    {"tag", {0xF05B, GlyphStyle::Outlined}, nullptr},  // sell
    {"shield", {0xE8E8, GlyphStyle::Outlined}, nullptr},  // verified_user
    {"menu", {0xE5D2, GlyphStyle::Round}, nullptr},  // menu
    {"android", {0xE859, GlyphStyle::Round}, nullptr},  // android
    {"apple", {0xEA80, GlyphStyle::Plain}, nullptr},  // apple
    {"undo", {0xE166, GlyphStyle::Round}, nullptr},  // undo
    {"share", {0xE80D, GlyphStyle::Round}, nullptr},  // share
    {"help", {0xE8FD, GlyphStyle::Round}, nullptr},  // help_outline
    {"download", {0xF090, GlyphStyle::Round}, nullptr},  // download
    {"logout", {0xE9BA, GlyphStyle::Round}, "red"},  // logout
    {"printer", {0xE8AD, GlyphStyle::Outlined}, "gray"},  // print
    {"spray", {0xF21D, GlyphStyle::Round}, "indigo"},  // sanitizer
    {"ring", {0xEAD5, GlyphStyle::Plain}, "yellow"},  // diamond
    {"shirt", {0xF19E, GlyphStyle::Round}, "purple"},  // checkroom
    {"tool", {0xEA3C, GlyphStyle::Round}, "gray"},  // construction
    {"pill", {0xF033, GlyphStyle::Round}, "mint"},  // medication
    {"bottle", {0xE544, GlyphStyle::Round}, "blue"},  // local_drink
    {"milk", {0xE541, GlyphStyle::Round}, "teal"},  // local_cafe
    {"bread", {0xEA53, GlyphStyle::Round}, "orange"},  // bakery_dining
    {"meat", {0xF1EA, GlyphStyle::Round}, "red"},  // set_meal
    {"leaf", {0xEA35, GlyphStyle::Round}, "green"},  // eco
    {"drop", {0xE798, GlyphStyle::Plain}, "mint"},  // water_drop
    {"plug", {0xE63C, GlyphStyle::Round}, "gray"},  // power
    {"paw", {0xE91D, GlyphStyle::Round}, "amber"},  // pets
    {"heart", {0xE87D, GlyphStyle::Round}, "red"},  // favorite
    {"snow", {0xEB3B, GlyphStyle::Round}, "teal"},  // ac_unit
    {"back", {0xE5C4, GlyphStyle::Round}, nullptr},  // arrow_back
    {"eye", {0xE8F4, GlyphStyle::Outlined}, nullptr},  // visibility
    {"refresh", {0xE5D5, GlyphStyle::Round}, nullptr},  // refresh
    {"filter", {0xE152, GlyphStyle::Round}, nullptr},  // filter_list
    {"more", {0xE5D3, GlyphStyle::Round}, nullptr},  // more_horiz
    {"info", {0xE88F, GlyphStyle::Round}, nullptr},  // info_outline
    {"link", {0xE157, GlyphStyle::Round}, nullptr},  // link
    {"excel", {0xF1BE, GlyphStyle::Round}, nullptr},  // table_view
    {"image", {0xE3F4, GlyphStyle::Outlined}, nullptr},  // image
    {"percent", {0xEB58, GlyphStyle::Plain}, nullptr},  // percent
    {"lock", {0xE899, GlyphStyle::Round}, nullptr},  // lock_outline
    {"store", {0xEA12, GlyphStyle::Outlined}, nullptr},  // storefront
    {"transfer", {0xE8D4, GlyphStyle::Round}, nullptr},  // swap_horiz
    {"history", {0xE889, GlyphStyle::Round}, nullptr},  // history
    {"minus", {0xE15B, GlyphStyle::Round}, nullptr},  // remove
    {"keyboard", {0xE312, GlyphStyle::Round}, nullptr},  // keyboard
    {"torch", {0xF00B, GlyphStyle::Round}, nullptr},  // flashlight_on
    {"sun", {0xE518, GlyphStyle::Outlined}, nullptr},  // light_mode
    {"moon", {0xE51C, GlyphStyle::Outlined}, nullptr},  // dark_mode
    {"grid", {0xE9B0, GlyphStyle::Round}, nullptr},  // grid_view
    {"kassa", {0xF17E, GlyphStyle::Outlined}, nullptr},  // point_of_sale
    {"sidebar", {0xF114, GlyphStyle::Outlined}, nullptr},  // view_sidebar
};

// Maps each name to its row number in kTable; i advances in step with the loop, so the stored
// number is the array position. Names have to be unique: QHash::insert replaces the value of an
// existing key, so with a repeated name the later row would win while names would list it twice.
struct Index {
    QHash<QString, int> byName;
    QStringList names;
    Index() {
        int i = 0;
        for (const Entry& e : kTable) {
            const QString n = QString::fromLatin1(e.name);
            byName.insert(n, i++);
            names << n;
        }
    }
};

// The static local is built by the first caller and shared from then on, so the lookups cost one
// hash access and nothing runs at program start. C++ guarantees that concurrent first calls build
// it once.
const Index& index() {
    static const Index ix;
    return ix;
}

} // namespace

// Round leaves the switch and shares the final return, so a style value outside the enum also
// yields the rounded font instead of running off the end.
QString GlyphIcon::family() const {
    switch (style) {
    case GlyphStyle::Plain: return fonts::kIcons;
    case GlyphStyle::Outlined: return fonts::kIconsOutlined;
    case GlyphStyle::Round: break;
    }
    return fonts::kIconsRound;
}

namespace glyph {

// The "box" and "boxes" rows use the same code point in the outlined style, so this icon compares
// unequal to both. To find out whether a name was recognised, ask known() rather than comparing
// icons.
GlyphIcon defaultIcon() { return {0xE1A1, GlyphStyle::Round}; }

// The hash value is a row number, so the icon is copied straight out of kTable. Matching is exact
// and case-sensitive: "cart" finds its row, "Cart" gives the default icon.
GlyphIcon glyphIcon(const QString& name) {
    const auto it = index().byName.constFind(name);
    return it == index().byName.cend() ? defaultIcon() : kTable[*it].icon;
}

GlyphIcon glyphIcon(const std::optional<QString>& name) { return name ? glyphIcon(*name) : defaultIcon(); }

bool known(const QString& name) { return index().byName.contains(name); }

// An empty result has two causes, an unknown name or a row without a colour. The end check has to
// come first, because the iterator may only be dereferenced when the name was found.
std::optional<QString> defaultColor(const QString& name) {
    const auto it = index().byName.constFind(name);
    if (it == index().byName.cend() || !kTable[*it].color) return std::nullopt;
    return QString::fromLatin1(kTable[*it].color);
}

QStringList names() { return index().names; }

QColor toneColor(const std::optional<QString>& name, const QColor& fallback) {
    return theme::namedColor(name).value_or(fallback);
}

// The fonts are registered before the QFont is made, since the family name can only resolve to a
// bundled font once that font is known to Qt.
QFont iconFont(GlyphStyle style, qreal px) {
    fonts::ensureLoaded();
    // The code 0 is a filler: family() reads only the style.
    const QString fam = GlyphIcon{0, style}.family();
    QFont f(fam);
    f.setFamilies({fam});
    // Qt accepts only pixel sizes above zero, hence the lower limit of 1. Fractions are rounded,
    // so 13.44 becomes 13 and 0.3 becomes 1.
    f.setPixelSize(std::max(1, qRound(px)));
    // Without hinting the outlines are not snapped to the pixel grid, which would distort small
    // icons.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// The size is the font's pixel size and is independent of the box, which only sets the centre.
// Saving and restoring the painter keeps the caller's font, pen and render hints as they were, so
// this can be called in the middle of other drawing.
void paintIcon(QPainter& p, const QRectF& box, const GlyphIcon& icon, qreal size, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(iconFont(icon.style, size));
    p.setPen(color);
    // One QChar is enough because the code is a single UTF-16 unit; an icon beyond U+FFFF would
    // need a wider field in GlyphIcon and a surrogate pair here.
    p.drawText(box, Qt::AlignCenter, QString(icon.ch()));
    p.restore();
}

} // namespace glyph

// ---- Glyph ------------------------------------------------------------------

Glyph::Glyph(const QString& name, qreal size, const QColor& color, QWidget* parent)
    : Glyph(glyph::glyphIcon(name), size, color, parent) {}

// The constructor taking a name delegates here after the lookup, so the widget holds only the
// resolved icon and no longer knows the name.
Glyph::Glyph(const GlyphIcon& icon, qreal size, const QColor& color, QWidget* parent)
    : QWidget(parent), icon_(icon), size_(size), color_(color) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// A repaint is enough: the size hint depends on size_ alone, so the layout need not be told.
void Glyph::setColor(const QColor& c) {
    color_ = c;
    update();
}

// Rounds up so that a fractional size still fits: 22.5 asks for 23 pixels.
QSize Glyph::sizeHint() const {
    const int s = qCeil(size_);
    return {s, s};
}

// The whole widget is the box, so the icon stays centred if the widget is made larger than its
// hint.
void Glyph::paintEvent(QPaintEvent*) {
    QPainter p(this);
    glyph::paintIcon(p, rect(), icon_, size_, color_);
}

// ---- AppIcon ----------------------------------------------------------------

AppIcon::AppIcon(const QString& glyph, std::optional<QString> color, qreal size, QWidget* parent)
    : QWidget(parent), glyph_(glyph), color_(std::move(color)), size_(size) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString AppIcon::colorName() const {
    // Only palette names count here; a colour written in hex falls back.
    if (color_ && theme::palette().contains(*color_)) return *color_;
    // For example, "truck" with a hex colour gives "amber" from the table, while "check", which
    // has no colour there, gives "blue". A glyph name missing from the table also ends at "blue".
    return glyph::defaultColor(glyph_).value_or(QStringLiteral("blue"));
}

// Worked out on each call, so a change between dark and light shows at the next paint. The name is
// used as a palette key, so the colours written in kTable have to exist in the palette, or the
// lookup returns an empty pair.
QColor AppIcon::iconColor() const {
    const auto pair = theme::palette().value(colorName());
    return tk(this).dark ? pair.first : pair.second;
}

QColor AppIcon::fillColor() const { return theme::withOpacity(iconColor(), tk(this).dark ? 0.16 : 0.12); }

QSize AppIcon::sizeHint() const {
    const int s = qCeil(size_);
    return {s, s};
}

void AppIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, size_, size_);
    // Centres a square of the exact size in the widget, whose hint is rounded up: a size of 40.5
    // in a widget of 41 leaves a quarter pixel on each side.
    const QRectF sq = box.translated((width() - size_) / 2, (height() - size_) / 2);
    QPainterPath path;
    // Radius and icon both scale with the square. At size 40 the corner radius is 13.2 and the
    // icon is asked for at 22.4, which iconFont rounds to 22 pixels.
    path.addRoundedRect(sq, 0.33 * size_, 0.33 * size_);
    p.fillPath(path, fillColor());
    glyph::paintIcon(p, sq, icon(), 0.56 * size_, iconColor());
}

// The catalog browser: every product-art shape and colour pair, and the
// browser at its root, inside a section, searching, loading, with nothing
// found and without its sections (both layouts come from the two widths).
#include "gallery.h"

#include "core/api.h"
#include "core/json.h"
#include "core/session.h"
#include "screens/catalog/catalog_screen.h"
#include "screens/catalog/product_art.h"
#include "ui/theme.h"

#include <QPainter>

namespace {

using gallery::Register;
using gallery::Scene;

// Every shape in a pair of its own, then the twelve pairs on one shape.
class ArtSheet : public QWidget {
public:
    // Gives a starting minimum for a width of 390. The real height follows from heightForWidth(),
    // which uses the same formula.
    ArtSheet() { setMinimumHeight(sheetHeight(390)); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return sheetHeight(w); }

protected:
    // One index runs over the shapes and then on over the pairs, so both groups share a single
    // grid with no gap between them. The column count comes from the same function that
    // sheetHeight() uses; if the two differed, the last rows would be cut off.
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.fillRect(rect(), t.bg);
        const QStringList shapes = product_art::shapes();
        const int cols = columns(width());
        const auto& pairs = product_art::pairs();
        p.setFont(DsType::text(11, {.weight = 600}).font);
        for (int i = 0; i < shapes.size() + pairs.size(); ++i) {
            const bool shapeCell = i < shapes.size();
            // At width 390 there are 4 columns, so i = 5 lands in column 1, row 1: x = 16 + 88 =
            // 104 and y = 16 + 92 = 108.
            const QRectF cell(16 + (i % cols) * kCell, 16 + (i / cols) * (kCell + 4), kCell, kCell);
            // Half of 56 is 28, which centres the tile across the cell. For the cell at 104, 108
            // the tile covers 120 to 176 across and 112 to 168 down, and the label below takes 172
            // to 188, still inside the cell.
            const QRectF tile(cell.center().x() - 28, cell.top() + 4, 56, 56);
            const QString shape = shapeCell ? shapes.at(i) : QStringLiteral("bottle");
            // When there are more shapes than pairs, the remainder starts again at the first pair.
            // In the second group the index is already below the number of pairs and stays as it
            // is.
            const auto& pair = pairs.at((shapeCell ? i : i - shapes.size()) % pairs.size());
            product_art::paint(p, tile, shape, pair);
            p.setPen(t.muted);
            p.drawText(QRectF(cell.left(), tile.bottom() + 4, cell.width(), 16), Qt::AlignCenter,
                       shapeCell ? shape : QStringLiteral("#%1").arg(i - shapes.size()));
        }
    }

private:
    // Both the side of a cell and the step between columns. Rows step by 4 more, in paintEvent()
    // and in sheetHeight() alike.
    static constexpr int kCell = 88;
    // Takes off the 16 pixel margin on both sides. The result is at least 1, because callers
    // divide by it: a width of 100 gives 68 / 88 = 0, raised to 1.
    static int columns(int w) { return qMax(1, (w - 32) / kCell); }
    // Rounds the number of rows up. With 30 cells in 4 columns, (30 + 3) / 4 = 8 rows, and the
    // height is 32 + 8 * 92 = 768.
    static int sheetHeight(int w) {
        const int n = int(product_art::shapes().size() + product_art::pairs().size());
        return 32 + ((n + columns(w) - 1) / columns(w)) * (kCell + 4);
    }
};

// Only the first section has children, and the scenes inside a section rely on it being first. The
// last two have no colour, and the last one also has a product count of 0, so the root shows those
// cases too.
Json galleryCats() {
    return Json::array({
        {{"id", 1}, {"name_uz", "Ichimliklar"}, {"name_ru", "Напитки"}, {"glyph", "bottle"}, {"color", "blue"}, {"product_count", 1240},
         {"children", Json::array({{{"id", 11}, {"name_uz", "Gazli ichimliklar"}, {"name_ru", "Газированные напитки"}, {"product_count", 520}},
                                   {{"id", 12}, {"name_uz", "Suvlar"}, {"name_ru", "Вода"}, {"product_count", 310}},
                                   {{"id", 13}, {"name_uz", "Sharbatlar"}, {"name_ru", "Соки"}, {"product_count", 280}},
                                   {{"id", 14}, {"name_uz", "Energetik ichimliklar"}, {"name_ru", "Энергетики"}, {"product_count", 130}}})}},
        {{"id", 2}, {"name_uz", "Sut mahsulotlari"}, {"name_ru", "Молочные продукты"}, {"glyph", "milk"}, {"color", "teal"}, {"product_count", 486}},
        {{"id", 3}, {"name_uz", "Non va shirinliklar"}, {"name_ru", "Хлеб и сладости"}, {"glyph", "bread"}, {"color", "orange"}, {"product_count", 912}},
        {{"id", 4}, {"name_uz", "Baqqollik"}, {"name_ru", "Бакалея"}, {"glyph", "cart"}, {"color", "amber"}, {"product_count", 1530}},
        {{"id", 5}, {"name_uz", "Maishiy kimyo"}, {"name_ru", "Бытовая химия"}, {"glyph", "spray"}, {"color", "indigo"}, {"product_count", 644}},
        {{"id", 6}, {"name_uz", "Gigiena va kosmetika"}, {"name_ru", "Гигиена и косметика"}, {"glyph", "drop"}, {"color", "mint"}, {"product_count", 1102}},
        {{"id", 7}, {"name_uz", "Meva va sabzavot"}, {"name_ru", "Фрукты и овощи"}, {"glyph", "leaf"}, {"color", "green"}, {"product_count", 168}},
        {{"id", 8}, {"name_uz", "Kanselyariya"}, {"name_ru", "Канцтовары"}, {"glyph", "book"}, {"color", "amber"}, {"product_count", 375}},
        {{"id", 9}, {"name_uz", "Telefon aksessuarlari"}, {"name_ru", "Аксессуары для телефона"}, {"glyph", "phone"}, {"product_count", 220}},
        {{"id", 10}, {"name_uz", "Avto tovarlar"}, {"name_ru", "Автотовары"}, {"glyph", "tool"}, {"product_count", 0}},
    });
}

Json galleryProducts() {
    // Writes an optional key only when there is a value for it, so a product without a Russian
    // name or photo lacks the key instead of holding an empty one.
    auto p = [](int id, const char* uz, const char* ru, const char* brand, double vol, const char* vu, const char* cat,
                bool photo = false) {
        Json j = {{"id", id}, {"name_uz", uz}, {"unit", "dona"}, {"category_uz", cat}};
        if (ru) j["name_ru"] = ru;
        if (brand) j["brand"] = brand;
        // Value and unit go in together or not at all; vu is not read when the volume is zero or
        // less.
        if (vol > 0) {
            j["volume_value"] = vol;
            j["volume_unit"] = vu;
        }
        if (photo) j["image_url"] = "/demo/img/cola.png";
        return j;
    };
    return Json::array({
        p(9001, "Coca-Cola 1.5 l", "Кока-Кола 1,5 л", "Coca-Cola", 1.5, "l", "Gazli ichimliklar", true),
        p(9002, "Coca-Cola Zero 1 l", "Кока-Кола Зеро 1 л", "Coca-Cola", 1, "l", "Gazli ichimliklar"),
        p(9003, "Fanta apelsin 1.5 l", "Фанта апельсин 1,5 л", "Fanta", 1.5, "l", "Gazli ichimliklar"),
        p(9004, "Sprite 1 l", "Спрайт 1 л", "Sprite", 1, "l", "Gazli ichimliklar"),
        p(9005, "Pepsi banka 330 ml", "Пепси банка 330 мл", "Pepsi", 330, "ml", "Gazli ichimliklar"),
        p(9006, "7up 1.5 l", nullptr, "7up", 1.5, "l", "Gazli ichimliklar"),
        p(9007, "Hydrolife suv 0.5 l", "Вода Hydrolife 0,5 л", "Hydrolife", 0.5, "l", "Suvlar"),
        p(9008, "Sharbat olma 1 l", "Сок яблочный 1 л", "Dena", 1, "l", "Sharbatlar"),
        p(9009, "Flash Up energetik 0.5 l", "Энергетик Flash Up 0,5 л", "Flash Up", 0.5, "l", "Energetik ichimliklar"),
        p(9010, "Nestle Pure Life 0.33 l", nullptr, "Nestle", 0.333, "l", "Suvlar"),
    });
}

enum class CatScene { Root, Loading, Inside, InsideLoading, Searching, Nothing, NoSections };

// Writes the wanted state directly into the screen's state object and announces it once at the
// end. The order of the steps matters: the text change comes before the request number is raised,
// and the loading flag and items come after both.
QWidget* catalogScene(CatScene kind) {
    auto* s = new CatalogScreen;
    CatalogScreenState* st = s->state();
    const QList<CatalogCategory> cats = models::mapList<CatalogCategory>(galleryCats());
    // The two scenes left out keep the section list as the constructor made it, which is how
    // missing sections are shown.
    if (kind != CatScene::Loading && kind != CatScene::NoSections) st->_cats = cats;
    if (kind == CatScene::Inside || kind == CatScene::InsideLoading || kind == CatScene::Nothing) {
        st->_cat = cats.first();
        // 14 is the last child of the first section, so the empty result appears under a chosen
        // subsection.
        if (kind == CatScene::Nothing) st->_subId = 14;
    }
    // This has to come before the request number is raised below. A search started after that
    // would carry the current number, and its answer could replace the prepared picture.
    if (kind == CatScene::Searching || kind == CatScene::NoSections) st->replaceText(QStringLiteral("co"));
    // The search the changes above started is not answered in a picture.
    ++st->_reqNo;
    // Set after replaceText(), so it overrides whatever the text change did to the flag.
    st->_loading = kind == CatScene::InsideLoading || kind == CatScene::Loading;
    // An empty list means an answer with no products. Root and the two loading scenes leave the
    // items untouched, which is a different state; the other three get the ten sample products.
    if (kind == CatScene::Nothing) st->_items = QList<CatalogProduct>{};
    else if (kind != CatScene::InsideLoading && kind != CatScene::Loading && kind != CatScene::Root)
        st->_items = models::mapList<CatalogProduct>(galleryProducts());
    // The fields above are assigned directly, so listeners learn of them only through this signal,
    // sent once the state is complete.
    emit st->changed();
    return s;
}

// Points the API at this machine, so requests a scene sends do not go to a real server. The hook
// that runs after the scene resets only the session, so the endpoint stays as set here.
void catalogBefore() {
    Session::reset();
    Session::updateShop({{"id", 1}, {"name", "Baraka do'koni"}, {"shop_type", "oziq-ovqat"}});
    Api::setBaseEndpoint(QStringLiteral("http://127.0.0.1:9"));
}

// The registration happens in the constructor, so a temporary object is enough. The kind is
// captured by value, because the builder runs long after this function has returned.
void reg(const char* name, CatScene kind) {
    Register(Scene{QString::fromLatin1(name), [kind] { return catalogScene(kind); }, 820, catalogBefore, [] { Session::reset(); }});
}

const Register artSheet(QStringLiteral("catalog-art-sheet"), [] { return new ArtSheet; });
// The value is never read. Initialising it runs the lambda with the other statics, which is what
// registers the scenes; each new CatScene needs a line here.
const bool catalogScenes = [] {
    reg("catalog-root", CatScene::Root);
    reg("catalog-loading", CatScene::Loading);
    reg("catalog-inside", CatScene::Inside);
    reg("catalog-inside-loading", CatScene::InsideLoading);
    reg("catalog-search", CatScene::Searching);
    reg("catalog-nothing", CatScene::Nothing);
    reg("catalog-no-sections", CatScene::NoSections);
    return true;
}();

} // namespace

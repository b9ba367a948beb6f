// The desk catalog's own shelf: the bread and the canned goods the cash desk
// sells from its tiles (one with a photo, some sold out), under their own
// categories. Goods running low are the shelf's already.
#include "support/demo/demo.h"

#include <algorithm>

namespace support::demo {

namespace {

struct DeskGood {
    const char* name;
    const char* barcode;
    double price, stock;
    const char* category;
    const char* photo = nullptr;
    double discount = 0;
};

const DeskGood kDeskGoods[] = {
    {"Obi non (tandir)", "4780110000016", 5000, 40, "Non", "non"},
    {"Patir non", "4780110000023", 7000, 18, "Non"},
    {"Lepyoshka kunjutli", "4780110000030", 4500, 0, "Non"},
    {"Tushonka mol go'shti 325 g", "4780110000047", 32000, 14, "Konserva", nullptr, 5},
    {"No'xat konserva 400 g", "4780110000054", 12000, 26, "Konserva"},
    {"Baliq konservasi Saira 250 g", "4780110000061", 18000, 22, "Konserva"},
    {"Pomidor pastasi 380 g", "4780110000078", 15000, 0, "Konserva"},
};

} // namespace

void addPosKassaGoods(Json& products) {
    int64_t next = 300;
    for (const auto& p : products) next = std::max(next, p.value("id", int64_t(0)) + 1);
    for (const DeskGood& g : kDeskGoods) {
        Json p = {{"id", next++},
                  {"name", g.name},
                  {"barcode", g.barcode},
                  {"sell_price", g.price},
                  {"cost_price", g.price * 0.8},
                  {"stock", g.stock},
                  {"unit", "dona"},
                  {"category", g.category},
                  {"discount_percent", g.discount},
                  {"low_stock_threshold", 5},
                  {"image_url", g.photo ? Json(std::string("/demo/img/") + g.photo + ".png") : Json()}};
        products.push_back(std::move(p));
    }
}

void installPosKassa(StubService&, const StatePtr& st) {
    std::lock_guard lock(st->mu);
    addPosKassaGoods(st->products);
}

} // namespace support::demo

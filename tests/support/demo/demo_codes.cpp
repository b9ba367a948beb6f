// The product card's codes on the demo shelf: each product's barcodes (its
// own code first, some goods with a second one), adding a code that no other
// product holds, removing one, a generated in-store code, and the scale PLU
// of goods sold by weight.
#include "support/demo/demo_codes.h"

#include "core/barcode.h"

#include <QString>

#include <map>
#include <memory>
#include <vector>

namespace support::demo {

namespace {

struct CodesShelf {
    std::mutex mu;
    std::map<int64_t, std::vector<std::string>> codes;  // by product id, in the order they came
    bool filled = false;
    int64_t nextInStore = 1;
    int nextPlu = 41;
};

bool codesSignedIn(DemoState& st, const RecordedRequest& r) {
    return st.tokens.count(bearerOf(r.header("authorization").toStdString())) > 0;
}

StubReply codesUnauthorized() {
    return StubReply::json({{"error", "unauthorized"}, {"message", "Avtorizatsiya talab qilinadi"}}, 401);
}

StubReply codesNotFound() { return StubReply::json({{"error", "not_found"}, {"message", "Tovar topilmadi"}}, 404); }

int64_t codesProductId(const std::string& path) {
    const std::string rest = path.substr(std::string("/products/").size());
    return std::stoll(rest.substr(0, rest.find('/')));
}

Json* codesProduct(DemoState& st, int64_t id) {
    for (auto& p : st.products)
        if (p.value("id", int64_t(0)) == id) return &p;
    return nullptr;
}

// The lists start from the products' own codes the first time they are asked for.
void fillCodes(CodesShelf& shelf, DemoState& st) {
    if (shelf.filled) return;
    shelf.filled = true;
    for (const auto& p : st.products) {
        auto& list = shelf.codes[p.value("id", int64_t(0))];
        const std::string own = str(p, "barcode");
        if (!own.empty()) list.push_back(own);
    }
    // A second code on the box of some goods; the oil's belongs to it, so no other product can take it.
    shelf.codes[102].push_back("4780012340108");
    shelf.codes[108].push_back("4780050000026");
    shelf.codes[103].push_back("54490000");
}

// Which product holds the code, 0 when none does.
int64_t holderOf(const CodesShelf& shelf, const std::string& code) {
    const QString c = QString::fromStdString(code);
    for (const auto& [id, list] : shelf.codes)
        for (const auto& held : list)
            if (barcode::kodlarTeng(QString::fromStdString(held), c)) return id;
    return 0;
}

Json codesList(const std::vector<std::string>& list) {
    Json out = Json::array();
    for (const auto& c : list) out.push_back({{"barcode", c}});
    return out;
}

// The product's "barcode" follows its list: the first code, or none.
void syncOwnCode(Json& product, const std::vector<std::string>& list) {
    product["barcode"] = list.empty() ? Json() : Json(list.front());
    // The cash desk's look-up reads the whole list.
    product["barcodes"] = list;
}

} // namespace

void installProductCodes(StubService& svc, const StatePtr& st) {
    auto shelf = std::make_shared<CodesShelf>();
    {
        std::lock_guard lock(st->mu);
        // Goods weighed at the counter carry their scale code.
        const std::pair<int64_t, const char*> plus[] = {{109, "109"}, {110, "110"}, {112, "12"}};
        for (auto& p : st->products)
            for (const auto& [id, plu] : plus)
                if (p.value("id", int64_t(0)) == id) p["plu"] = plu;
    }

    svc.on("GET", "^/products/(\\d+)/barcodes$", [st, shelf](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        if (!codesSignedIn(*st, r)) return codesUnauthorized();
        const int64_t id = codesProductId(r.path);
        if (!codesProduct(*st, id)) return codesNotFound();
        std::lock_guard lock2(shelf->mu);
        fillCodes(*shelf, *st);
        return StubReply::json(codesList(shelf->codes[id]));
    });

    svc.on("POST", "^/products/(\\d+)/barcodes$", [st, shelf](const RecordedRequest& r) {
        const Json body = r.json();
        std::lock_guard lock(st->mu);
        if (!codesSignedIn(*st, r)) return codesUnauthorized();
        const int64_t id = codesProductId(r.path);
        Json* product = codesProduct(*st, id);
        if (!product) return codesNotFound();
        const std::string code = body.is_object() ? str(body, "barcode") : std::string();
        if (code.size() < 6)
            return StubReply::json({{"error", "bad_barcode"}, {"message", "Shtrix-kod juda qisqa"}}, 400);
        std::lock_guard lock2(shelf->mu);
        fillCodes(*shelf, *st);
        const int64_t holder = holderOf(*shelf, code);
        if (holder != 0 && holder != id)
            return StubReply::json(
                {{"error", "barcode_taken"}, {"message", "Bu shtrix-kod boshqa tovarga biriktirilgan"}}, 409);
        auto& list = shelf->codes[id];
        if (holder == 0) list.push_back(code);
        syncOwnCode(*product, list);
        return StubReply::json(*product);
    });

    svc.on("DELETE", "^/products/(\\d+)/barcodes/(.+)$", [st, shelf](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        if (!codesSignedIn(*st, r)) return codesUnauthorized();
        const int64_t id = codesProductId(r.path);
        Json* product = codesProduct(*st, id);
        if (!product) return codesNotFound();
        // The path arrives decoded: the code is everything after the collection.
        const std::string prefix = "/products/" + std::to_string(id) + "/barcodes/";
        const std::string code = r.path.substr(prefix.size());
        std::lock_guard lock2(shelf->mu);
        fillCodes(*shelf, *st);
        auto& list = shelf->codes[id];
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (*it != code) continue;
            list.erase(it);
            syncOwnCode(*product, list);
            return StubReply::json({{"ok", true}});
        }
        return StubReply::json({{"error", "not_found"}, {"message", "Bunday shtrix-kod yo'q"}}, 404);
    });

    svc.on("POST", "^/products/(\\d+)/barcode$", [st, shelf](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        if (!codesSignedIn(*st, r)) return codesUnauthorized();
        const int64_t id = codesProductId(r.path);
        Json* product = codesProduct(*st, id);
        if (!product) return codesNotFound();
        std::lock_guard lock2(shelf->mu);
        fillCodes(*shelf, *st);
        // In-store codes: "2", the shop's eleven-digit counter, the check digit.
        std::string code;
        do {
            const QString twelve =
                QStringLiteral("2") + QString::number(1000000000 + shelf->nextInStore++).rightJustified(11, '0');
            code = (twelve + QString::number(barcode::ean13CheckDigit(twelve))).toStdString();
        } while (holderOf(*shelf, code) != 0);
        auto& list = shelf->codes[id];
        list.push_back(code);
        syncOwnCode(*product, list);
        return StubReply::json({{"barcode", code}});
    });

    svc.on("POST", "^/products/(\\d+)/plu$", [st, shelf](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        if (!codesSignedIn(*st, r)) return codesUnauthorized();
        Json* product = codesProduct(*st, codesProductId(r.path));
        if (!product) return codesNotFound();
        std::string plu = str(*product, "plu");
        if (plu.empty()) {
            std::lock_guard lock2(shelf->mu);
            plu = std::to_string(shelf->nextPlu++);
            (*product)["plu"] = plu;
        }
        const QString sample = barcode::scaleBarcode(QString::fromStdString(plu));
        return StubReply::json({{"plu", plu}, {"sample_barcode", sample.toStdString()}});
    });

    svc.on("DELETE", "^/products/(\\d+)/plu$", [st](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        if (!codesSignedIn(*st, r)) return codesUnauthorized();
        Json* product = codesProduct(*st, codesProductId(r.path));
        if (!product) return codesNotFound();
        (*product)["plu"] = nullptr;
        return StubReply::json({{"ok", true}});
    });
}

} // namespace support::demo

// The goods intake's writes: a received line raises a product's stock or adds
// a product, and a photographed label is read.
#include "support/demo/demo.h"

#include <algorithm>
#include <cctype>

namespace support::demo {

namespace {

// Turns a received line into a change of the demo's shared products, either more stock on a
// matching product or a new one, and answers a label photo with fixed data. Both handlers parse
// the body, take the state's lock, then check the sign-in before anything else, and refusals leave
// through one helper with a code, a message and a status. Every check of an intake comes before
// the first write, so a refused line changes nothing.
bool intakeSaveSignedIn(DemoState& st, const RecordedRequest& r) {
    return st.tokens.count(bearerOf(r.header("authorization").toStdString())) > 0;
}

StubReply intakeSaveRefusal(const char* code, const char* message, int status) {
    return StubReply::json({{"error", code}, {"message", message}}, status);
}

// Used to compare names only. The unsigned char step matters because tolower is undefined for
// negative values, which the bytes of non-ASCII text can be.
std::string intakeSaveLower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

} // namespace

void installIntakeSave(StubService& svc, const StatePtr& st) {
    svc.on("POST", "/products/intake", [st](const RecordedRequest& r) {
        const Json body = r.json();
        std::lock_guard lock(st->mu);
        if (!intakeSaveSignedIn(*st, r)) return intakeSaveRefusal("unauthorized", "Avtorizatsiya talab qilinadi", 401);
        // The object test must stay first, since the field reads after it expect an object.
        // Written as "not above zero", the quantity test refuses zero as well as negative amounts.
        if (!body.is_object() || str(body, "name").empty() || !(num(body, "qty") > 0))
            return intakeSaveRefusal("bad_request", "Nomi va miqdori kerak", 400);
        const std::string code = str(body, "barcode");
        // Shop 1's setting decides whether a line may come without a code; if the shop or the
        // setting is absent, it may.
        const auto shop = st->shops.find(1);
        if (code.empty() && shop != st->shops.end() && shop->second.value("require_barcode", false))
            return intakeSaveRefusal("barcode_required", "Shtrix-kod majburiy", 422);

        Json* product = nullptr;
        // With a code, the code alone decides, so a known name under a new code becomes a new
        // product. Without one, the name has to match regardless of case and the size exactly. The
        // first match wins.
        for (auto& p : st->products) {
            const bool same = !code.empty() ? str(p, "barcode") == code
                                            : intakeSaveLower(str(p, "name")) == intakeSaveLower(str(body, "name")) &&
                                                  str(p, "size") == str(body, "size");
            if (same) {
                product = &p;
                break;
            }
        }
        // The pointer leads into the products list, so this branch has to finish before anything
        // is appended there. Stock is added to, 5 + 3 = 8, while prices and the expiry date are
        // replaced, and only if the line brings them.
        if (product) {
            (*product)["stock"] = num(*product, "stock") + num(body, "qty");
            for (const char* k : {"cost_price", "sell_price", "price_qty"})
                if (body.contains(k)) (*product)[k] = body[k];
            if (body.contains("expiry_date")) (*product)["expiry_date"] = body["expiry_date"];
            return StubReply::json(*product);
        }
        // One above the highest id in use, or 1 for an empty list: ids 7 and 12 give 13.
        int64_t next = 1;
        for (const auto& p : st->products) next = std::max(next, p.value("id", int64_t(0)) + 1);
        // Starts from the whole body, so any field not erased below is kept on the product. The
        // quantity is dropped here and comes back as the opening stock.
        Json made = body;
        made.erase("qty");
        made.erase("catalog_id");
        made.erase("warranty_months");
        if (made.contains("image")) {
            // The demo keeps no uploads: the product shows a photo of its own kind.
            made.erase("image");
            made["image_url"] = "/demo/img/olma.png";
        }
        made["id"] = next;
        made["stock"] = num(body, "qty");
        if (!made.contains("category")) made["category"] = nullptr;
        made["created_at"] = "2026-12-16T09:30:00Z";
        st->products.push_back(made);
        // A copy taken after the product is stored, so the replacement notes added below reach the
        // caller without becoming part of the product.
        Json answer = made;
        // This code was printed on an old product of the shop: it moves over.
        if (code == "4780055500012") {
            answer["code_replaced"] = true;
            answer["code_owner"] = {{"name", "Choy Ahmad 100 g (eski)"}, {"belgi", "arxiv"}};
        }
        return StubReply::json(answer);
    });

    svc.on("POST", "/products/read-name", [st](const RecordedRequest& r) {
        const Json body = r.json();
        std::lock_guard lock(st->mu);
        if (!intakeSaveSignedIn(*st, r)) return intakeSaveRefusal("unauthorized", "Avtorizatsiya talab qilinadi", 401);
        // The prefix is the one thing tested: rfind from position 0 matches at the very start or
        // not at all. A body that is not an object gives empty text and the same 422; any image
        // data URL gets the same fixed label.
        const std::string image = body.is_object() ? str(body, "image") : std::string();
        if (image.rfind("data:image/", 0) != 0)
            return intakeSaveRefusal("label_unreadable", "Yorliqni o'qib bo'lmadi", 422);
        return StubReply::json({{"name", "Nesquik kakao ichimligi 250 g"},
                                {"barcode", "7613032970011"},
                                {"expiry_date", "2027-08-14"},
                                {"price", 38000}});
    });
}

} // namespace support::demo

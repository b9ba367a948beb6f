// The product card's writes on the demo shelf: a PATCH changes the product
// (refused with "stock_changed" when the stock it started from is stale), a
// DELETE is refused with "has_sales" for goods the demo has sold, and the
// shop's suppliers.
#include "support/demo/demo.h"

#include <QString>
#include <QStringList>

#include <cmath>
#include <set>

namespace support::demo {

namespace {

// Reads the token table without locking; the handlers call it with st->mu held.
bool cardSignedIn(DemoState& st, const RecordedRequest& r) {
    return st.tokens.count(bearerOf(r.header("authorization").toStdString())) > 0;
}

StubReply cardUnauthorized() {
    return StubReply::json({{"error", "unauthorized"}, {"message", "Avtorizatsiya talab qilinadi"}}, 401);
}

// Relies on the route pattern, which lets through only "/products/" followed by digits:
// "/products/104" gives 104.
int64_t cardProductId(const RecordedRequest& r) {
    return std::stoll(r.path.substr(std::string("/products/").size()));
}

// The names in the demo's sales lines ("Non × 2, Sut 1 l"), without the counts.
std::set<std::string> soldNames(const Json& sales) {
    // Works on the display text of a sale, so it depends on the exact separators. Items are split
    // at a comma with a blank after it, which keeps "Coca-Cola 1,5 l" whole, and a count is cut
    // off only where the multiplication sign has a blank on both sides.
    std::set<std::string> out;
    for (const auto& s : sales) {
        const QStringList parts = QString::fromStdString(str(s, "items")).split(QStringLiteral(", "));
        for (QString part : parts) {
            const qsizetype x = part.indexOf(QStringLiteral(" × "));
            if (x >= 0) part.truncate(x);
            out.insert(part.trimmed().toStdString());
        }
    }
    return out;
}

const Json& cardSuppliers() {
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    // The ids are 1 to 5; installProductCard links one product to id 9, which is absent here.
    static const Json list = Json::array({
        {{"id", 1}, {"name", "Toshkent sut kombinati"}, {"phone", "+998712345001"}, {"balance", 1250000}},
        {{"id", 2}, {"name", "Coca-Cola Ichimligi O'zbekiston"}, {"phone", "+998712345002"}, {"balance", 0}},
        {{"id", 3}, {"name", "Samarqand non uyi"}, {"phone", "+998662345003"}, {"balance", 320000}},
        {{"id", 4}, {"name", "Farg'ona meva-sabzavot savdo"}, {"phone", "+998732345004"}, {"balance", 0}},
        {{"id", 5}, {"name", "Baraka ulgurji bazasi"}, {"phone", nullptr}, {"balance", 4780000}},
    });
    return list;
}

} // namespace

void installProductCard(StubService& svc, const StatePtr& st) {
    {
        // The products are changed under the lock, and the block releases it before the routes are
        // registered.
        std::lock_guard lock(st->mu);
        // Some goods come from a supplier; one from a supplier the shop no longer has.
        const std::pair<int64_t, int64_t> links[] = {{101, 3}, {102, 1}, {103, 2}, {109, 4}, {110, 4}, {104, 9}};
        for (auto& p : st->products) {
            // A product without an id counts as 0, which matches no link, and stays without a
            // supplier.
            const int64_t id = p.value("id", int64_t(0));
            for (const auto& [pid, sid] : links)
                if (pid == id) {
                    p["supplier_id"] = sid;
                    std::string name;
                    for (const auto& s : cardSuppliers())
                        if (s["id"] == sid) name = s["name"].get<std::string>();
                    // Id 9 is not among the suppliers, so the search above leaves name empty and
                    // the name is given here. The product thus shows a supplier that GET
                    // /suppliers doesn't list.
                    p["supplier_name"] = sid == 9 ? Json("Xorazm guruch savdo") : Json(name);
                }
        }
    }

    svc.on("GET", "/suppliers", [st](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        if (!cardSignedIn(*st, r)) return cardUnauthorized();
        return StubReply::json(cardSuppliers());
    });

    svc.on("PATCH", "^/products/(\\d+)$", [st](const RecordedRequest& r) {
        const int64_t id = cardProductId(r);
        const Json body = r.json();
        std::lock_guard lock(st->mu);
        if (!cardSignedIn(*st, r)) return cardUnauthorized();
        if (!body.is_object()) return StubReply::json({{"error", "bad_request"}, {"message", "Noto'g'ri so'rov"}}, 400);
        for (auto& p : st->products) {
            if (p.value("id", int64_t(0)) != id) continue;
            // A stock write must name the stock it started from. With 12 on the shelf, stock 10
            // and stock_before 12 pass; if a sale has made it 11 meanwhile, the answer is 409 with
            // current 11. A missing or non-numeric stock_before is refused the same way. The check
            // runs before the first field is written, so a refusal leaves the product as it was.
            if (body.contains("stock")) {
                const double now = num(p, "stock");
                const auto before = body.find("stock_before");
                if (before == body.end() || !before->is_number() || std::fabs(before->get<double>() - now) > 1e-9)
                    return StubReply::json({{"error", "stock_changed"},
                                            {"message", "Qoldiq boshqa joyda o'zgargan"},
                                            {"current", now}},
                                           409);
            }
            // The remaining keys are copied onto the product as sent, null values included, and
            // keys the body leaves out keep their old value.
            for (const auto& [k, v] : body.items()) {
                // This one is a condition of the write, not a field of the product, and must not
                // end up in the stored object.
                if (k == "stock_before") continue;
                if (k == "image") {
                    // The demo keeps no uploads: the product shows a photo of its own kind.
                    p["image_url"] = "/demo/img/olma.png";
                    continue;
                }
                p[k] = v;
            }
            // The name is derived from the id, so it is looked up again after the fields are
            // copied. An id that the list doesn't have gives a null name.
            if (p.contains("supplier_id") && p["supplier_id"].is_number()) {
                p["supplier_name"] = nullptr;
                for (const auto& s : cardSuppliers())
                    if (s["id"] == p["supplier_id"]) p["supplier_name"] = s["name"];
            }
            return StubReply::json(p);
        }
        return StubReply::json({{"error", "not_found"}, {"message", "Tovar topilmadi"}}, 404);
    });

    svc.on("DELETE", "^/products/(\\d+)$", [st](const RecordedRequest& r) {
        const int64_t id = cardProductId(r);
        std::lock_guard lock(st->mu);
        if (!cardSignedIn(*st, r)) return cardUnauthorized();
        // Computed from the current sales on each request, so a product sold a moment ago is
        // already protected. Sales lines hold names rather than ids, hence the comparison by exact
        // name below.
        const std::set<std::string> sold = soldNames(st->sales);
        for (auto it = st->products.begin(); it != st->products.end(); ++it) {
            if (it->value("id", int64_t(0)) != id) continue;
            if (sold.count(str(*it, "name")))
                return StubReply::json(
                    {{"error", "has_sales"}, {"message", "Bu tovar sotilgan, uni o'chirib bo'lmaydi"}}, 409);
            // Erasing invalidates the iterator, so the handler has to return without going on with
            // the loop.
            st->products.erase(it);
            return StubReply::json({{"ok", true}});
        }
        return StubReply::json({{"error", "not_found"}, {"message", "Tovar topilmadi"}}, 404);
    });
}

} // namespace support::demo

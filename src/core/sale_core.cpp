/*
 * Adds products to a cart within stock, builds the items of a sale, keeps one idempotency key per
 * cart and turns a failed sale into a notice. For a sale, saleItemsOf makes the rows and
 * saleUidFor finds or makes the key for the payload. After a failure explainSaleError either
 * notifies or returns false, and then saleStockRows and askSellAnyway serve the question. Calls
 * share the two hooks, held in function-local statics, and the key map, which the caller holds and
 * this code writes to Store.
 */
#include "core/sale_core.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/decimal.h"
#include "core/i18n.h"
#include "core/storage.h"
#include "core/units.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QSet>

#include <cmath>

namespace sale_core {

namespace {

// Session::switchShopToken removes this preference by the same literal text, so the two must
// change together.
const QString kUidsKey = QStringLiteral("velkor.saleuid.v1");

void logNotice(const Notice& n) {
    qInfo().noquote() << "sale:" << n.title << n.subtitle;
}

QCoro::Task<bool> answerNo(QObject*, QList<Json>) { co_return false; }

Notifier& notifier() {
    static Notifier n = logNotice;
    return n;
}

SellAnywayAsker& asker() {
    static SellAnywayAsker a = answerNo;
    return a;
}

void notify(Notice n) {
    // A failing hook must not take the sale flow down with it.
    try {
        notifier()(n);
    } catch (const std::exception& e) {
        qWarning() << "sale: notice failed:" << e.what();
    } catch (...) {
        qWarning() << "sale: notice failed";
    }
}

void errorNotice(QString title, QString subtitle = {}) {
    Notice n;
    n.kind = Notice::Error;
    n.title = std::move(title);
    n.subtitle = std::move(subtitle);
    notify(std::move(n));
}

// Gives a null value for a missing key or a non-object, so lookups can be nested without tests. A
// found value is a reference into the map and lasts only as long as its entry.
const Json& field(const Json& map, const char* key) {
    if (!map.is_object()) return json::nullValue();
    auto it = map.find(key);
    return it == map.end() ? json::nullValue() : *it;
}

// floor(x x 1000 + 0.5) / 1000 on the decimals the numbers stand for, so that
// 0.1 + 0.1 + 0.1 is 0.3 and 1.0005 is 1.001.
std::optional<double> sumRounded3(double a, double b) {
    // Nine places are kept for the sum and six rounded off at the end: 0.1 + 0.2 becomes 100000000
    // + 200000000 = 300000000, divided by 1000000 is 300, read with 3 places as 0.3.
    constexpr int kScale = 9;
    const auto da = decimal::fromDouble(a, kScale);
    const auto db = decimal::fromDouble(b, kScale);
    if (!da || !db) return std::nullopt;
    decimal::Int sum;
    if (!decimal::add(*da, *db, sum)) return std::nullopt;
    return decimal::toDouble(decimal::roundDiv(sum, decimal::pow10(kScale - 3)), 3);
}

bool isUid(const QString& s) {
    if (s.size() != 32) return false;
    for (QChar c : s)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}

// The payload without what a retry may add, as a digest: the map must not
// keep the customer's name and phone in clear.
QString signatureOf(const Json& payload) {
    // Without these two fields a retry that adds "allow_negative" keeps its digest, and so its
    // key. The object test comes first because erasing by key throws on other JSON types.
    Json p = payload;
    if (p.is_object()) {
        p.erase("allow_negative");
        p.erase("client_uid");
    }
    const std::string text = p.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256).toHex());
}

} // namespace

// An empty std::function throws when called, so null is exchanged for the default here and notify
// needs no test.
void setNotifier(Notifier n) { notifier() = n ? std::move(n) : Notifier(logNotice); }

void setSellAnywayAsker(SellAnywayAsker a) { asker() = a ? std::move(a) : SellAnywayAsker(answerNo); }

void resetHooks() {
    setNotifier(nullptr);
    setSellAnywayAsker(nullptr);
}

// ---- adding to a cart -------------------------------------------------------

std::optional<double> addLineToCart(Cart& cart, const Product& product, double qty) {
    const auto pid = product.id();
    if (!pid) {
        // The store drops lines without a product id, so it would vanish.
        qWarning() << "sale: product without an id not added";
        return std::nullopt;
    }
    CartLine* line = nullptr;
    // There is no break, so the last matching line wins. The pointer stays good because lines are
    // appended only when none was found.
    for (auto& l : cart.lines)
        if (l.product.id() == pid) line = &l;

    // The stock test is on the line's whole new quantity: with 4 in the line and a stock of 5,
    // adding 2 gives 6 and is refused with the cart unchanged, while adding 1 gives 5 and passes.
    const auto next = sumRounded3(line ? line->qty : 0.0, qty);
    if (!next) return std::nullopt;

    const double stock = product.n("stock");
    if (*next > stock) {
        const QString unit = product.sN("unit").value_or(QStringLiteral("dona"));
        errorNotice(product.name(), i18n::t(QStringLiteral("stockShort")) + QStringLiteral(": ") +
                                        units::qtyText(stock) + QLatin1Char(' ') + unit);
        return std::nullopt;
    }
    if (line) {
        line->qty = *next;
        // The copy added now is the latest word on the product: the line
        // shows and charges what the stock test above just read.
        line->product = product;
    } else {
        cart.lines.push_back(CartLine(product, *next));
    }
    return *next;
}

// ---- the items of a sale ----------------------------------------------------

Json saleItemsOf(const Cart& cart) {
    const bool discounted = carts::cartDiscount(cart) >= 1;
    const Taqsim spread = discounted ? carts::cartPrices(cart) : Taqsim{};
    Json items = Json::array();
    for (qsizetype i = 0; i < cart.lines.size(); ++i) {
        const auto& l = cart.lines[i];
        // A line stepped down to 0 sells nothing; the service would refuse it
        // or book an empty row.
        if (!l.sold()) continue;

        Json item = Json::object();
        if (auto id = l.product.id())
            item["product_id"] = *id;
        else
            item["product_id"] = nullptr;
        // 2.0 goes out as 2 and 1.5 stays 1.5. Below 9e15 a double holds whole numbers exactly and
        // the cast fits int64_t; a cast out of range would be undefined.
        if (l.qty == std::floor(l.qty) && std::fabs(l.qty) < 9e15)
            item["qty"] = static_cast<int64_t>(l.qty);
        else
            item["qty"] = l.qty;
        if (discounted && i < spread.prices.size()) item["price"] = json::jsRound(spread.prices[i]);
        items.push_back(std::move(item));
    }
    return items;
}

// ---- the idempotency keys ---------------------------------------------------

Json readSaleUids() {
    const auto text = Store::get(kUidsKey);
    if (!text || text->isEmpty()) return Json::object();
    auto doc = json::parse(*text);
    if (!doc || !doc->is_object()) return Json::object();
    return std::move(*doc);
}

void saveSaleUids(const Json& map) {
    try {
        Store::set(kUidsKey, json::qs(map.dump(-1, ' ', false, Json::error_handler_t::replace)));
    } catch (...) {
        // A failed save is only logged: the key is still in the caller's map, so a retry with that
        // map finds it, though a restart would not.
        qWarning() << "sale: keys not stored";
    }
}

QString saleUidFor(Json& map, int64_t cartId, const Json& payload) {
    if (!map.is_object()) map = Json::object();
    const std::string key = std::to_string(cartId);
    const QString sig = signatureOf(payload);

    // The kept key is reused only for an equal digest. A cart resent with "allow_negative" keeps
    // its key; after a quantity change the digest differs and a new key replaces the entry.
    QString uid;
    const Json& entry = field(map, key.c_str());
    if (entry.is_object() && json::asStr(field(entry, "sig")) == sig) {
        const QString kept = json::asStr(field(entry, "uid")).value_or(QString());
        if (isUid(kept)) uid = kept;
    }
    if (uid.isEmpty()) uid = api::newClientUid();

    // Keys of carts that were sold elsewhere or removed are of no more use.
    QSet<QString> live;
    for (const auto& c : Carts::load().carts) live.insert(QString::number(c.id));
    // The current cart's entry is spared even when the store does not list that cart. Erasing
    // returns the next position, so only kept entries step forward.
    for (auto it = map.begin(); it != map.end();) {
        if (it.key() != key && !live.contains(QString::fromStdString(it.key())))
            it = map.erase(it);
        else
            ++it;
    }

    map[key] = Json{{"sig", json::ss(sig)}, {"uid", json::ss(uid)}};
    // Saved before the key is returned, so that a sale repeated after a restart can go out under
    // the same key.
    saveSaleUids(map);
    return uid;
}

void dropSaleUid(Json& map, int64_t cartId) {
    if (!map.is_object()) map = Json::object();
    map.erase(std::to_string(cartId));
    saveSaleUids(map);
}

// ---- sale errors ------------------------------------------------------------

namespace {

double amountOr0(const Json& v) { return json::asDouble(v).value_or(0.0); }

QString stockList(const Json& body) {
    QStringList parts;
    for (const Json& row : json::asMapList(field(body, "items"))) {
        parts << json::asStr(field(row, "name")).value_or(QString()) + QStringLiteral(": ") +
                     i18n::t(QStringLiteral("stock")) + QLatin1Char(' ') +
                     units::qtyText(amountOr0(field(row, "stock")));
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace

bool explainSaleError(std::exception_ptr error) {
    std::optional<QString> code;
    Json body = Json::object();
    try {
        // Rethrowing gets the type out of an exception_ptr. A null pointer or another exception
        // type leaves the code unset, which ends in the last branch.
        if (error) std::rethrow_exception(error);
    } catch (const ApiError& e) {
        code = e.code;
        body = e.details;
    } catch (...) {
    }

    const QString c = code.value_or(QString());
    if (c == QLatin1String("insufficient_stock")) return false;
    if (c == QLatin1String("customer_blocked")) {
        errorNotice(i18n::t(QStringLiteral("blockedCustomer")));
    } else if (c == QLatin1String("credit_limit_exceeded")) {
        // The limit figures sit one level deeper, under "details" of the body, while stockList
        // reads "items" at its top.
        const Json& d = field(body, "details");
        errorNotice(i18n::t(QStringLiteral("limitExceeded")),
                    i18n::t(QStringLiteral("limitDetail"), {{"limit", i18n::fmt(amountOr0(field(d, "limit")))},
                                                           {"current", i18n::fmt(amountOr0(field(d, "current")))}}));
    } else if (c == QLatin1String("customer_phone_required")) {
        errorNotice(i18n::t(QStringLiteral("phoneRequired")));
    } else if (c == QLatin1String("stock_blocked")) {
        errorNotice(i18n::t(QStringLiteral("stockBlocked")), stockList(body));
    } else {
        Notice n;
        n.kind = Notice::ActionFailed;
        n.title = i18n::t(QStringLiteral("saleNotSaved"));
        n.subtitle = api::errorText(error);
        n.error = error;
        notify(std::move(n));
    }
    return true;
}

bool explainSaleError(const std::exception& error) {
    // make_exception_ptr copies by static type, so a plain std::exception reference would lose its
    // real type: ApiError is copied as itself, other errors keep only their text.
    if (auto* api = dynamic_cast<const ApiError*>(&error)) return explainSaleError(std::make_exception_ptr(*api));
    return explainSaleError(std::make_exception_ptr(std::runtime_error(error.what())));
}

QList<Json> saleStockRows(std::exception_ptr error) {
    QList<Json> rows;
    try {
        if (error) std::rethrow_exception(error);
    } catch (const ApiError& e) {
        for (const Json& row : json::asMapList(field(e.details, "items"))) rows.push_back(row);
    } catch (...) {
    }
    return rows;
}

QList<Json> saleStockRows(const std::exception& error) {
    QList<Json> rows;
    if (auto* api = dynamic_cast<const ApiError*>(&error))
        for (const Json& row : json::asMapList(field(api->details, "items"))) rows.push_back(row);
    return rows;
}

QCoro::Task<bool> askSellAnyway(QObject* context, QList<Json> rows) {
    // Copied first: the sheet may replace the hook while it is open.
    SellAnywayAsker ask = asker();
    // The copy stays in this coroutine's frame until the answer comes; a lambda coroutine reads
    // its captures from the function object, which must therefore outlive the wait.
    co_return co_await ask(context, std::move(rows));
}

// ---- what was booked --------------------------------------------------------

bool totalDiffers(double booked, int64_t collected) {
    // A booked total that is not finite counts as no difference. Against 4500 collected, 4499.5
    // rounds to 4500 and gives false; 4499.4 rounds to 4499 and gives true.
    return std::isfinite(booked) && json::jsRound(booked) != collected;
}

QString collectedAndBooked(double collected, double booked) {
    return i18n::t(QStringLiteral("saleTotalBoth"),
                   {{QStringLiteral("collected"), i18n::fmt(collected)}, {QStringLiteral("booked"), i18n::fmt(booked)}});
}

} // namespace sale_core

// The seven writes that must survive a lost connection. Online they are sent
// at once; offline, behind a record created offline, or when the network
// fails on the way, they wait in the outbox, the cached lists are changed as
// if the service had accepted them, and the caller gets an answer built here,
// marked "offline".
#include "core/api.h"

#include "core/barcode.h"
#include "core/clock.h"
#include "core/decimal.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/net.h"
#include "core/offline.h"

#include <QDebug>

namespace {

// Returns a reference into m, or to a shared null when m is no object or lacks the key. The
// reference lives as long as m does, so m must not be a temporary whose member is used later.
const Json& field(const Json& m, const char* key) {
    if (!m.is_object()) return json::nullValue();
    auto it = m.find(key);
    return it == m.end() ? json::nullValue() : *it;
}

// A missing, null or non-numeric value counts as 0, so the sums below need no checks of their own.
double num(const Json& v) { return json::asDouble(v).value_or(0.0); }

std::string str(const QString& s) { return s.toStdString(); }

// price x qty / basis summed exactly at six decimals, then rounded half up.
class ExactSum {
public:
    // The three factors become integers in millionths. For price 12000, qty 0.3 and basis 1 the
    // product is 12000000000 x 300000, and dividing by 1000000 gives 3600000000, which is 3600 in
    // millionths. A negative basis is turned positive for roundDiv and the sign is put back
    // outside.
    void add(double price, double qty, double basis) {
        const auto p = decimal::fromDouble(price, 6), q = decimal::fromDouble(qty, 6), b = decimal::fromDouble(basis, 6);
        decimal::Int pq = 0, next = 0;
        if (exact_ && p && q && b && *b != 0 && decimal::mul(*p, *q, pq) &&
            decimal::add(sum_, *b > 0 ? decimal::roundDiv(pq, *b) : -decimal::roundDiv(pq, -*b), next)) {
            sum_ = next;
        } else {
            // One line that fails, through overflow, a value that does not convert or a zero
            // basis, ends exact counting for good. sum_ then lacks that line and is not read
            // again.
            exact_ = false;
        }
        // Kept up for each line, also while the exact sum holds, because a later line may fail and
        // rounded() then needs the plain total of all of them.
        plain_ += basis != 0 ? price * qty / basis : 0.0;
    }
    int64_t rounded() const {
        if (!exact_) return json::jsRound(plain_);
        return int64_t(decimal::roundDiv(sum_, decimal::pow10(6)));
    }

private:
    decimal::Int sum_ = 0;
    double plain_ = 0;
    bool exact_ = true;
};

// No cached entry and an entry that is not a list both read as an empty list, so callers can loop
// over the result without a test.
Json cachedList(const QString& path) {
    auto v = OfflineCache::get(path);
    return v && v->is_array() ? std::move(*v) : Json::array();
}

// Returns a copy of the first product with this id. The early return matters: without it a missing
// id would equal the missing id of a cached row.
std::optional<Json> cachedProduct(const Json& products, const Json& productId) {
    const auto id = json::asInt(productId);
    if (!id) return std::nullopt;
    for (const Json& p : products)
        if (json::asInt(field(p, "id")) == id) return p;
    return std::nullopt;
}

QString joinLabel(const QString& uz, const QString& ru, const QString& tail) {
    return i18n::tx(uz, ru) + tail;
}

} // namespace

// UTC with no zone mark in the text, so a reader must know it is UTC: 15:00 at five hours ahead is
// written as 10:00:00.
QString Api::nowUtc_() {
    return clock_::now().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The shared path of the writes in this file. It tries the service when it can, and otherwise
// stores the write, runs patch on the cache and returns what local builds. idem marks a write that
// may be sent twice without a second effect, and it decides below which failures lead to the
// queue.
QCoro::Task<Json> Api::queued_(QString path, Json body, QString kind, QString label, bool idem, Json amount,
                               std::function<void(int64_t)> patch, std::function<Json(int64_t)> local) {
    // The shop whose write this is: a branch switch while it is on the way must
    // not move it, its patch or its later replay to the other branch.
    const std::optional<int64_t> shop = Outbox::shop();
    // Captures by reference, which holds because each call is awaited inside queued_, so its
    // parameters and this lambda are still alive when the inner coroutine resumes.
    auto queue = [&](bool unsure) -> QCoro::Task<Json> {
        const int64_t temp = Outbox::newTempId();
        // The caller's path and body: temporary ids are resolved again at replay.
        co_await Outbox::add(kind, path, body, idem, temp, label, amount, unsure, shop);
        std::function<void()> step = [&patch, temp] { patch(temp); };
        // By now the write is in the outbox. A failed cache change is therefore logged and
        // swallowed: an error to the caller would say the write was lost and invite a second one.
        // If Outbox::add itself throws, neither the patch nor the answer happens.
        try {
            co_await OfflineCache::patchShop(shop, std::move(step));
        } catch (const std::exception& e) {
            qWarning().noquote() << "offline patch failed:" << e.what();
        }
        // local must run after the patch. payDebt and intake both hand a result from one to the
        // other.
        Json answer = json::asMap(local(temp));
        answer["offline"] = true;
        co_return answer;
    };

    const Outbox::Resolved r = Outbox::resolve(path, body);
    // Nothing has been sent in either case, so the write is queued as not unsure. An unresolved
    // temporary id has to wait even with a connection, since the service would not know it.
    if (Net::isOffline() || r.unresolved) co_return co_await queue(false);

    // The error is carried out of the handler because C++ does not allow co_await inside a catch
    // block, and queueing needs one. Errors of other types are not caught and go straight to the
    // caller.
    std::optional<ApiError> failed;
    try {
        co_return json::asMap(co_await request_(r.path, QStringLiteral("POST"), r.body));
    } catch (const ApiError& e) {
        failed = e;
    }
    // unsure is set when the request may have arrived and a repeat could count twice. A debt that
    // was maybe sent is stored as unsure; a sale, which is marked idem, is not.
    if (failed->offline) co_return co_await queue(!idem && failed->maybeSent);
    const int st = failed->status.value_or(0);
    // These gateway statuses leave open whether the service did the work. An idem write can simply
    // be queued again; for the others the error is thrown, so that a payment is not repeated
    // unseen.
    if (idem && (st == 502 || st == 503 || st == 504)) co_return co_await queue(false);
    // A refusal such as 400 ends here: nothing is queued, the cache is unchanged and the caller
    // sees the service's own error.
    throw *failed;
}

Json Api::saleBody(Json items, QString paymentType, std::optional<Json> payments, std::optional<int64_t> customerId,
                   QString customerName, QString customerPhone, QString dueDate) {
    Json body = Json::object();
    body["items"] = std::move(items);
    body["payment_type"] = str(paymentType);
    // Presence counts, not content: an empty payments array is still sent. sendSale looks for this
    // key to decide how the debt is worked out, so it must not be added for a sale without split
    // payments.
    if (payments) body["payments"] = std::move(*payments);
    if (customerId) body["customer_id"] = *customerId;
    if (!customerName.isEmpty()) body["customer_name"] = str(customerName);
    if (!customerPhone.isEmpty()) body["customer_phone"] = str(customerPhone);
    if (!dueDate.isEmpty()) body["due_date"] = str(dueDate);
    return body;
}

QCoro::Task<Sale> Api::createSale(Json items, QString paymentType, QString clientUid, std::optional<Json> payments,
                                  std::optional<int64_t> customerId, QString customerName, QString customerPhone,
                                  QString dueDate, std::optional<bool> allowNegative, std::optional<int64_t> collected) {
    Json body = saleBody(std::move(items), paymentType, std::move(payments), customerId, customerName, customerPhone,
                         dueDate);
    if (allowNegative) body["allow_negative"] = *allowNegative;
    // Set here and not in saleBody, so a body made by saleBody alone and passed to sendSale has no
    // client_uid until its caller adds one.
    body["client_uid"] = str(clientUid);
    QCoro::Task<Sale> sending = sendSale(std::move(body), collected);
    co_return co_await std::move(sending);
}

// Works from a finished body, so it reads back what it needs for the offline answer. These reads
// must come before body is moved into queued_; payments is a reference into it.
QCoro::Task<Sale> Api::sendSale(Json body, std::optional<int64_t> collected) {
    const Json items = field(body, "items");
    const QString paymentType = json::asStr(field(body, "payment_type")).value_or(QString());
    const Json& payments = field(body, "payments");
    const std::optional<int64_t> customerId = json::asInt(field(body, "customer_id"));
    const QString customerName = json::asStr(field(body, "customer_name")).value_or(QString());
    const QString customerPhone = json::asStr(field(body, "customer_phone")).value_or(QString());
    const QString clientUid = json::asStr(field(body, "client_uid")).value_or(QString());

    const Json products = cachedList(QStringLiteral("/products"));
    ExactSum sum;
    if (items.is_array()) {
        for (const Json& line : items) {
            const auto product = cachedProduct(products, field(line, "product_id"));
            // The first price found wins: the one on the line, then the cached discounted price,
            // then the cached sell price. A line with no price for a product that is not cached
            // counts as 0.
            double price = 0;
            if (auto p = json::asDouble(field(line, "price"))) price = *p;
            else if (product && json::asDouble(field(*product, "price_after_discount"))) price = num(field(*product, "price_after_discount"));
            else if (product) price = num(field(*product, "sell_price"));
            // The price is for price_qty units: 5000 per 100 with a quantity of 250 makes 12500.
            // An unknown product or a zero basis is read as 1, which also keeps ExactSum away from
            // a division by zero.
            double basis = product ? num(field(*product, "price_qty")) : 0.0;
            if (basis == 0) basis = 1;
            sum.add(price, num(field(line, "qty")), basis);
        }
    }
    // What the cashier took, when the seller says: the cached prices may be older or newer than its cart's.
    const int64_t total = collected ? *collected : sum.rounded();

    // The share of the sale that goes on the customer's balance. With a payments key its debt
    // entries alone count and payment_type is ignored: 30000 in cash and 20000 as debt give 20000.
    // Without the key, a debt sale counts in full.
    double debtPart = 0;
    if (body.contains("payments")) {
        if (payments.is_array())
            for (const Json& p : payments)
                if (json::asStr(field(p, "method")) == QStringLiteral("debt")) debtPart += num(field(p, "amount"));
    } else if (paymentType == QLatin1String("debt")) {
        debtPart = double(total);
    }

    const QString label = joinLabel(QStringLiteral("Savdo"), QStringLiteral("Продажа"),
                                    customerName.isEmpty() ? QString() : QStringLiteral(": ") + customerName);
    // Captures copies, since it runs later inside queued_, after body has been moved away. Lines
    // without a product_id change no stock, and a sale without a debt part leaves the balances
    // alone.
    auto patch = [items, debtPart, customerId, customerPhone](int64_t) {
        if (items.is_array())
            for (const Json& line : items)
                if (auto pid = json::asInt(field(line, "product_id")))
                    OfflineCache::addStock(*pid, Json(-num(field(line, "qty"))));
        if (debtPart > 0)
            OfflineCache::addBalance(customerId, Json(debtPart),
                                     customerPhone.isEmpty() ? std::nullopt : std::optional<QString>(customerPhone));
    };
    auto local = [total, paymentType, clientUid](int64_t temp) {
        return Json{{"id", temp}, {"total", total}, {"payment_type", str(paymentType)}, {"discount", 0},
                    {"client_uid", str(clientUid)}, {"created_at", str(nowUtc_())}};
    };
    // The total goes along as the amount of the outbox entry, so the entry and the answer show the
    // same figure.
    Json answer = co_await queued_(QStringLiteral("/sales"), std::move(body), QStringLiteral("sale"), label, true, Json(total),
                                   patch, local);
    co_return Sale(JsonView(std::move(answer)));
}

QCoro::Task<ReturnRow> Api::createReturn(int64_t saleId, Json items, QString reason, QString refundType) {
    if (saleId < 0) {
        // A sale made offline has no card at the service yet to return against.
        ApiError::Opts o;
        o.offline = true;
        throw ApiError(offline::needInternetText(), o);
    }
    Json body = Json::object();
    body["items"] = items;
    if (!reason.isEmpty()) body["reason"] = str(reason);
    body["refund_type"] = str(refundType);

    // The same path that Api::sale asks for, so a sale opened before has its card here. Without a
    // card there are no lines to count from: the offline answer then has a refund of 0 and no
    // stock goes back.
    const QString salePath = QStringLiteral("/sales/") + QString::number(saleId);
    const auto card = OfflineCache::get(salePath);
    const Json cachedItems = card ? field(*card, "items") : Json();
    decimal::Int refund6 = 0;
    double refundPlain = 0;
    bool exact = true;
    QList<QPair<int64_t, double>> back;  // product id, returned quantity
    if (items.is_array() && cachedItems.is_array()) {
        for (const Json& ret : items) {
            const auto itemId = json::asInt(field(ret, "sale_item_id"));
            const double qty = num(field(ret, "qty"));
            for (const Json& it : cachedItems) {
                if (!itemId || json::asInt(field(it, "id")) != itemId) continue;
                // The stored total of the line comes first; price times quantity stands in when
                // the card has none.
                const double lineTotal = json::asDouble(field(it, "total")) ? num(field(it, "total"))
                                                                             : num(field(it, "price")) * num(field(it, "qty"));
                const double soldQty = num(field(it, "qty"));
                // The refund is the returned share of the line: a total of 30000 for 3 pieces
                // gives 20000 for 2. The test guards the division, and the stock below is still
                // returned when it fails.
                if (soldQty > 0) {
                    refundPlain += lineTotal * qty / soldQty;
                    const auto t = decimal::fromDouble(lineTotal, 6), q = decimal::fromDouble(qty, 6), s = decimal::fromDouble(soldQty, 6);
                    decimal::Int tq = 0, next = 0;
                    if (exact && t && q && s && decimal::mul(*t, *q, tq) && decimal::add(refund6, decimal::roundDiv(tq, *s), next))
                        refund6 = next;
                    else
                        exact = false;
                }
                // Lines of the same product are merged into one entry, so returning 1 from one
                // line and 2 from another adds 3 to the stock in a single step.
                if (auto pid = json::asInt(field(it, "product_id"))) {
                    bool found = false;
                    for (auto& b : back)
                        if (b.first == *pid) { b.second += qty; found = true; }
                    if (!found) back.append({*pid, qty});
                }
            }
        }
    }
    // refund6 is in millionths, hence the division by 10^6. If one line could not be counted
    // exactly, the plain sum, which holds all lines, is rounded in its place.
    const int64_t refund = exact ? int64_t(decimal::roundDiv(refund6, decimal::pow10(6))) : json::jsRound(refundPlain);

    const QString label = joinLabel(QStringLiteral("Qaytarish"), QStringLiteral("Возврат"), QStringLiteral(" #") + QString::number(saleId));
    auto patch = [back](int64_t) {
        for (const auto& [pid, qty] : back) OfflineCache::addStock(pid, Json(qty));
    };
    auto local = [saleId, refund, reason, refundType](int64_t temp) {
        return Json{{"id", temp}, {"sale_id", saleId}, {"total", refund}, {"reason", str(reason)},
                    {"refund_type", str(refundType)}, {"created_at", str(nowUtc_())}};
    };
    // Not marked idem, so a return whose reply was lost is queued as unsure, and a gateway error
    // is thrown to the caller.
    Json answer = co_await queued_(salePath + QStringLiteral("/returns"), std::move(body), QStringLiteral("return"), label, false,
                                   Json(refund), patch, local);
    co_return ReturnRow(JsonView(std::move(answer)));
}

QCoro::Task<Debt> Api::createDebt(Json amount, std::optional<QString> customerPhone, QString dueDate, QString note,
                                  std::optional<int64_t> customerId, std::optional<QString> customerName,
                                  std::optional<QString> source) {
    Json body = Json::object();
    if (customerId) body["customer_id"] = *customerId;
    if (customerName) body["customer_name"] = str(*customerName);
    // An optional that is set is sent even when its text is empty, while note and dueDate below
    // are dropped when empty.
    if (customerPhone) body["customer_phone"] = str(*customerPhone);
    body["amount"] = amount;
    if (!note.isEmpty()) body["note"] = str(note);
    if (!dueDate.isEmpty()) body["due_date"] = str(dueDate);
    if (source) body["source"] = str(*source);

    const QString name = customerName.value_or(QString());
    // trimmed() removes the space left after the colon when there is no name.
    const QString label = (i18n::tx(QStringLiteral("Qarz"), QStringLiteral("Долг")) + QStringLiteral(": ") + name).trimmed();
    // Builds the record the service would have returned. Without a customer, customer_id is 0, and
    // the nested customer object appears when an id or a name is known.
    auto local = [=](int64_t temp) {
        Json d{{"id", temp}, {"customer_id", customerId.value_or(0)}, {"amount", amount}, {"paid_amount", 0},
               {"note", str(note)}, {"due_date", str(dueDate)}, {"status", "active"}, {"created_at", str(nowUtc_())},
               {"customer_name", str(name)}};
        if (customerId || customerName)
            d["customer"] = Json{{"id", customerId ? Json(*customerId) : Json()}, {"name", customerName ? Json(str(*customerName)) : Json()}};
        return d;
    };
    // Calls local with the same temporary id, so the debt added to the customer's detail matches
    // the one the caller receives. Without an id there is no detail to add to, but the balance may
    // still be found by phone.
    auto patch = [=](int64_t temp) {
        OfflineCache::addBalance(customerId, amount, customerPhone);
        if (customerId) OfflineCache::addDebtToDetail(*customerId, local(temp));
    };
    Json answer = co_await queued_(QStringLiteral("/debts"), std::move(body), QStringLiteral("debt"), label, false, amount, patch, local);
    co_return Debt(JsonView(std::move(answer)));
}

QCoro::Task<Debt> Api::payDebt(int64_t debtId, Json amount) {
    // Shared between the two lambdas: patch stores the changed debt here and local returns it. It
    // stays empty when the debt is not cached or the patch failed, and local then falls back to
    // its short answer.
    auto changed = std::make_shared<std::optional<Json>>();
    auto patch = [debtId, amount, changed](int64_t) {
        auto [debt, customer] = OfflineCache::payDebt(debtId, amount);
        *changed = debt;
        // The payment lowers the balance, so the amount goes in negated, and only when the cache
        // could tell whose debt it was.
        if (customer) OfflineCache::addBalance(customer, Json(-num(amount)));
    };
    auto local = [debtId, amount, changed](int64_t) {
        if (*changed) return **changed;
        // Not cached: the debt's size is unknown here, so the answer must not
        // claim it is settled; it says what was paid and that it stays open.
        return Json{{"id", debtId}, {"paid_amount", amount}, {"status", "active"}};
    };
    // Arguments are named first: GCC 12 miscompiles brace-initialised temporaries inside co_await.
    const QString path = QStringLiteral("/debts/") + QString::number(debtId) + QStringLiteral("/payments");
    Json body = Json::object();
    body["amount"] = amount;
    const QString label = i18n::tx(QStringLiteral("Qarz to'lovi"), QStringLiteral("Оплата долга"));
    Json answer = co_await queued_(path, std::move(body), QStringLiteral("payment"), label, false, amount, patch, local);
    co_return Debt(JsonView(std::move(answer)));
}

QCoro::Task<Expense> Api::createExpense(Json amount, QString category, bool recurring, QString spentAt, QString note) {
    Json body = Json::object();
    body["category"] = str(category);
    body["amount"] = amount;
    if (!note.isEmpty()) body["note"] = str(note);
    // An empty day is left out of the request, so the service picks it. The offline record below
    // fills in format::uzToday(), because the cached list needs a day to show.
    if (!spentAt.isEmpty()) body["spent_at"] = str(spentAt);
    body["is_recurring"] = recurring;

    auto local = [=](int64_t temp) {
        return Json{{"id", temp}, {"category", str(category)}, {"amount", amount}, {"note", str(note)},
                    {"spent_at", str(spentAt.isEmpty() ? format::uzToday() : spentAt)}, {"is_recurring", recurring},
                    {"created_at", str(nowUtc_())}};
    };
    // The cache gets the same fields as the caller, built from the same temporary id. The
    // "offline" mark is added later by queued_, to the answer alone.
    auto patch = [=](int64_t temp) { OfflineCache::addExpense(local(temp)); };
    const QString label = joinLabel(QStringLiteral("Xarajat"), QStringLiteral("Расход"), QStringLiteral(": ") + category);
    Json answer = co_await queued_(QStringLiteral("/expenses"), std::move(body), QStringLiteral("expense"), label, false, amount,
                                   patch, local);
    co_return Expense(JsonView(std::move(answer)));
}

QCoro::Task<Customer> Api::createCustomer(QString name, QString phone) {
    Json body = Json::object();
    body["name"] = str(name);
    if (!phone.isEmpty()) body["phone"] = str(phone);
    // The request carries the name as typed, while the offline record holds it trimmed. The
    // balance starts at 0.
    auto local = [=](int64_t temp) {
        return Json{{"id", temp}, {"name", str(name.trimmed())}, {"phone", str(phone)}, {"balance", 0},
                    {"language", "uz"}, {"created_at", str(nowUtc_())}};
    };
    auto patch = [=](int64_t temp) { OfflineCache::addCustomer(local(temp)); };
    const QString label = joinLabel(QStringLiteral("Yangi mijoz"), QStringLiteral("Новый клиент"), QStringLiteral(": ") + name.trimmed());
    Json answer = co_await queued_(QStringLiteral("/customers"), std::move(body), QStringLiteral("customer"), label, true, Json(0),
                                   patch, local);
    co_return Customer(JsonView(std::move(answer)));
}

QCoro::Task<Product> Api::intake(Json intakeMap) {
    const Json m = json::asMap(intakeMap);
    const double qty = num(field(m, "qty"));
    const QString name = json::asStr(field(m, "name")).value_or(QString());
    // Built once, at first use, then shared by the patch and the answer.
    auto built = std::make_shared<std::optional<Json>>();
    // Finds out whether the goods are new or add to a cached product, and returns a reference into
    // built. The reference stays valid because the lambdas that hold build also hold the shared
    // pointer.
    auto build = [m, qty, name, built](int64_t temp) -> const Json& {
        // Without this early return the quantity would count twice. With stock 5 and qty 10 the
        // patch writes 15 to the cache; a second build for the answer would find that 15 and make
        // 25.
        if (*built) return **built;
        const QString code = json::asStr(field(m, "barcode")).value_or(QString());
        const QString size = json::asStr(field(m, "size")).value_or(QString());
        std::optional<Json> existing;
        for (const Json& p : cachedList(QStringLiteral("/products"))) {
            // With a barcode in the intake the barcode alone decides, even if the names differ.
            // Without one, the name must match apart from case and outer spaces, and the size
            // exactly, so two sizes of one article stay separate.
            const bool match = !code.isEmpty()
                                   ? barcode::kodlarTeng(json::asStr(field(p, "barcode")).value_or(QString()), code)
                                   : json::asStr(field(p, "name")).value_or(QString()).trimmed().toLower() == name.trimmed().toLower() &&
                                         json::asStr(field(p, "size")).value_or(QString()) == size;
            if (match) {
                existing = p;
                break;
            }
        }
        Json product;
        if (!existing) {
            product = m;
            // The picture is still sent to the service with m; the cached row goes without it.
            product.erase("image");
            product["id"] = temp;
            product["stock"] = qty;
            product["created_at"] = str(nowUtc_());
        } else {
            product = *existing;
            product["stock"] = num(field(product, "stock")) + qty;
            // A price replaces the cached one when the intake names it. Missing or null prices
            // leave the old values, and the other fields of the known product, its id included,
            // stay as they were.
            for (const char* k : {"sell_price", "cost_price"})
                if (!field(m, k).is_null()) product[k] = field(m, k);
        }
        *built = std::move(product);
        return **built;
    };
    // patch and local each hold their own copy of build, but both copies point to the same built,
    // so whichever runs first does the work for both.
    auto patch = [build](int64_t temp) { OfflineCache::upsertProduct(build(temp)); };
    auto local = [build](int64_t temp) { return build(temp); };
    const QString label = joinLabel(QStringLiteral("Kirim"), QStringLiteral("Приход"), QStringLiteral(": ") + name);
    Json answer = co_await queued_(QStringLiteral("/products/intake"), m, QStringLiteral("intake"), label, false, Json(0), patch, local);
    co_return Product(JsonView(std::move(answer)));
}

// One operation per endpoint of the service: path, query, body keys in their
// order, and the shape of the answer. Screens never build a path themselves.
#include "core/api.h"

#include "core/print_settings.h"

#include <QUrl>

namespace {

// Gives plain decimal digits, with a leading minus for a negative id, so the result goes into a
// path or a query without any encoding.
QString id(int64_t v) { return QString::number(v); }

// A text path parameter as one percent-encoded path component, dots
// included. "." and ".." alone cannot travel as a component: the URL layer
// decodes "%2E" back to a dot and the path would lose or climb a segment, so
// they get none (no record can be named by them).
std::optional<QString> seg(const QString& s) {
    // The empty optional tells the caller to send nothing. removeBarcode and imeiLookup then put
    // unknownRecord in the place of the request.
    if (s == QLatin1String(".") || s == QLatin1String("..")) return std::nullopt;
    // A slash is encoded too, so a code that holds one stays a single component: "a/b.1" becomes
    // "a%2Fb%2E1". The dot has to be named in the third argument because toPercentEncoding leaves
    // it as it is by default.
    return QString::fromLatin1(QUrl::toPercentEncoding(s, QByteArray(), QByteArrayLiteral(".")));
}

// The answer of the service for a record it does not know, given without asking it.
QCoro::Task<Json> unknownRecord() {
    // Status 404 with no code and no details, not marked offline, so a caller that handles a 404
    // needs no second branch for names that cannot travel in a path.
    ApiError::Opts o;
    o.status = 404;
    throw ApiError(QStringLiteral("HTTP 404"), o);
    // Never reached, but needed: a co_return makes this function a coroutine. The throw above is
    // then kept in the task and comes out where the task is awaited, like the error of a real
    // request, and not at the call itself.
    co_return Json();
}

// Folds a missing value and a value of nothing but spaces into the same empty string, so
// reportQuery_ has a single test for "not given".
QString text(const std::optional<QString>& s) { return s.value_or(QString()).trimmed(); }

// Turns a pending answer into one model. The task is taken by value, so it lives in this
// coroutine's frame until it is done, and an error from the request passes through the co_await to
// the caller unchanged.
template <class T>
QCoro::Task<T> one(QCoro::Task<Json> answer) {
    co_return T(JsonView(json::asMap(co_await std::move(answer))));
}

// The list counterpart of one(): waits for the answer, reads it as a list of maps and builds a T
// from the entries. A failed request throws here too, so an empty result does not stand for an
// error.
template <class T>
QCoro::Task<QList<T>> many(QCoro::Task<Json> answer) {
    co_return models::mapList<T>(json::asMapList(co_await std::move(answer)));
}

// Works on an answer that is still pending, unlike json::asMap, which takes a Json already
// received. It is for endpoints whose answer has no model type and reaches the caller as raw Json.
QCoro::Task<Json> asMap(QCoro::Task<Json> answer) { return Api::map_(std::move(answer)); }
QCoro::Task<Json> asList(QCoro::Task<Json> answer) { return Api::list_(std::move(answer)); }

// T made from the answer's key when that holds an object; none otherwise.
template <class T>
QCoro::Task<std::optional<T>> inner(QCoro::Task<Json> answer, const char* key) {
    // key is held as a bare pointer across this wait, so it must outlive the call. The callers
    // pass string literals, which do.
    Json m = json::asMap(co_await std::move(answer));
    auto it = m.find(key);
    // A missing key, a null and a value of another type all end as "none". For {"shift": null}
    // currentShift gives an empty optional, while a failed request still throws, so the two cases
    // stay apart.
    if (it == m.end() || !it->is_object()) co_return std::nullopt;
    co_return T(JsonView(Json(std::move(*it))));
}

// Same lookup as inner(), but for calls whose result type has no room for "none": when the key
// holds no object, T is built from an empty object and the caller gets whatever T reads from that.
template <class T>
QCoro::Task<T> innerOrEmpty(QCoro::Task<Json> answer, const char* key) {
    Json m = json::asMap(co_await std::move(answer));
    auto it = m.find(key);
    if (it == m.end() || !it->is_object()) co_return T(JsonView(Json::object()));
    co_return T(JsonView(Json(std::move(*it))));
}

// Forwards to the api:: function, so that the report methods below can use the short name while
// the logic stays in one place.
QString reportQuery(const QString& period, const std::optional<QString>& from, const std::optional<QString>& to) {
    return api::reportQuery_(period, from, to);
}

} // namespace

namespace api {
// Builds the part after the "?" for the report paths. An explicit range wins over the period: as
// soon as from or to holds text, period is left out of the query.
QString reportQuery_(const QString& period, const std::optional<QString>& from, const std::optional<QString>& to) {
    const QString f = text(from), t = text(to);
    // Both ends must be blank for the period to count. With period "month" and from set to two
    // spaces the query still names the month, since text() has trimmed the spaces away.
    if (f.isEmpty() && t.isEmpty()) return QStringLiteral("period=") + q_(period);
    QStringList parts;
    // The range may be open at one end. With a from and no to, the list has one part and join adds
    // no "&"; with both ends given, from stands first.
    if (!f.isEmpty()) parts << QStringLiteral("from=") + q_(f);
    if (!t.isEmpty()) parts << QStringLiteral("to=") + q_(t);
    return parts.join(QLatin1Char('&'));
}
} // namespace api

// ---- Authentication ----
QCoro::Task<Json> Api::requestOtp(QString phone) { return asMap(post_("/auth/request-otp", Json{{"phone", phone.toStdString()}})); }

QCoro::Task<Json> Api::verify(QString phone, QString code, Json extraFields, QString ref) {
    Json body{{"phone", phone.toStdString()}, {"code", code.toStdString()}};
    // The ref key is sent when there is a text for it. An empty one is left out and not sent as an
    // empty string.
    if (!ref.isEmpty()) body["ref"] = ref.toStdString();
    // Copied in last, so an extra field named like one set above replaces it. Anything but an
    // object, such as null, adds nothing.
    if (extraFields.is_object())
        for (auto it = extraFields.begin(); it != extraFields.end(); ++it) body[it.key()] = it.value();
    return asMap(post_("/auth/verify", std::move(body)));
}

QCoro::Task<Json> Api::employeeLogin(QString phone, QString pin) {
    return asMap(post_("/auth/employee", Json{{"phone", phone.toStdString()}, {"pin", pin.toStdString()}}));
}

// ---- The signed-in shop ----
QCoro::Task<Shop> Api::me() { return one<Shop>(getShaped_("/me", Shape::Object)); }
// The changes go out as given, without a check or an added key, so the caller decides which fields
// of the shop are touched. The other update methods that take a Json of changes work the same way.
QCoro::Task<Shop> Api::updateMe(Json changes) { return one<Shop>(patch_("/me", std::move(changes))); }
QCoro::Task<Shop> Api::uploadReceiptLogo(QByteArray png) {
    // The prefix declares PNG whatever the bytes are, so the caller must pass data already encoded
    // as PNG. Base64 makes four characters out of three bytes: an image of 3000 bytes travels as
    // 4000 characters plus the prefix.
    const std::string url = "data:image/png;base64," + png.toBase64().toStdString();
    return one<Shop>(post_("/me/receipt-logo", Json{{"image", url}}));
}
QCoro::Task<Shop> Api::deleteReceiptLogo() { return one<Shop>(delete_("/me/receipt-logo")); }
QCoro::Task<TermsState> Api::acceptTerms(QString version, QString lang) {
    return one<TermsState>(post_("/me/terms/accept", Json{{"version", version.toStdString()}, {"lang", lang.toStdString()}}));
}
QCoro::Task<Json> Api::onboardingDone(int64_t stepReached, bool skipped, bool replay) {
    Json body{{"step_reached", stepReached}, {"skipped", skipped}};
    // Sent only when true. A first run leaves the key out, whereas skipped is sent with either
    // value.
    if (replay) body["replay"] = true;
    return asMap(post_("/me/onboarding", std::move(body)));
}
QCoro::Task<MyKpi> Api::myKpi() { return one<MyKpi>(request("/me/kpi")); }
QCoro::Task<NotifPage> Api::notifications(QString cursor) {
    // The page size is fixed at 30. An empty cursor leaves before out and so asks for the first
    // page; later pages need a cursor from the caller.
    QString path = QStringLiteral("/me/notifications?limit=30");
    if (!cursor.isEmpty()) path += QStringLiteral("&before=") + api::q_(cursor);
    return one<NotifPage>(request(path));
}
QCoro::Task<Json> Api::notifUnread() { return asMap(request("/me/notifications/unread")); }
QCoro::Task<Json> Api::notifSeen(QString at) { return asMap(post_("/me/notifications/seen", Json{{"at", at.toStdString()}})); }
QCoro::Task<BranchesInfo> Api::branches() { return one<BranchesInfo>(request("/me/branches")); }
QCoro::Task<Json> Api::createBranch(QString name, std::optional<QString> address) {
    // A missing address is sent as an explicit null and the key stays in the body. Json() is null
    // here, not an empty object.
    return asMap(post_("/me/branches", Json{{"name", name.toStdString()}, {"address", address ? Json(address->toStdString()) : Json()}}));
}
// A branch id travels in the path for this call and for close, reopen and switch, so the changes
// need not repeat it.
QCoro::Task<Json> Api::updateBranch(int64_t bid, Json changes) { return asMap(patch_("/me/branches/" + id(bid), std::move(changes))); }
QCoro::Task<Json> Api::closeBranch(int64_t bid) { return asMap(post_("/me/branches/" + id(bid) + "/close")); }
QCoro::Task<Json> Api::reopenBranch(int64_t bid) { return asMap(post_("/me/branches/" + id(bid) + "/reopen")); }
QCoro::Task<Json> Api::switchBranch(int64_t bid) { return asMap(post_("/me/branches/" + id(bid) + "/switch")); }

// ---- Goods ----
QCoro::Task<QList<Product>> Api::products(QString q) {
    // A page or a cut body in place of the list is no empty list: the stored list answers instead.
    return many<Product>(getShaped_("/products" + api::qs_({{"q", Json(q.toStdString())}, {"barcode", Json()}, {"category", Json()}}),
                                    Shape::List));
}
QCoro::Task<Product> Api::updateProduct(int64_t pid, Json changes) { return one<Product>(patch_("/products/" + id(pid), std::move(changes))); }
QCoro::Task<Json> Api::deleteProduct(int64_t pid) { return asMap(delete_("/products/" + id(pid))); }
QCoro::Task<QList<ProductBarcode>> Api::productBarcodes(int64_t pid) { return many<ProductBarcode>(request("/products/" + id(pid) + "/barcodes")); }
QCoro::Task<Product> Api::attachBarcode(int64_t pid, QString barcode) {
    // The new barcode goes in the body, so it needs no seg() here. removeBarcode has to put its
    // code in the path and does need it.
    return one<Product>(post_("/products/" + id(pid) + "/barcodes", Json{{"barcode", barcode.toStdString()}}));
}
QCoro::Task<Json> Api::removeBarcode(int64_t pid, QString code) {
    // A code that cannot be a path component ends as a 404 without a request. Joining it unchecked
    // could turn the address into that of another resource, and this is a delete.
    const auto part = seg(code);
    return asMap(part ? delete_("/products/" + id(pid) + "/barcodes/" + *part) : unknownRecord());
}
QCoro::Task<Json> Api::generateBarcode(int64_t pid) { return asMap(post_("/products/" + id(pid) + "/barcode")); }
QCoro::Task<Json> Api::setPlu(int64_t pid) { return asMap(post_("/products/" + id(pid) + "/plu", Json::object())); }
QCoro::Task<Json> Api::removePlu(int64_t pid) { return asMap(delete_("/products/" + id(pid) + "/plu")); }
QCoro::Task<QList<Batch>> Api::productBatches(int64_t pid) { return many<Batch>(request("/products/" + id(pid) + "/batches")); }
QCoro::Task<QList<Batch>> Api::setBatchExpiry(int64_t pid, int64_t batchId, std::optional<QString> expiryDate) {
    // No date is sent as an explicit null, which keeps "clear the date" apart from a body without
    // the key. The answer is read as a list of batches, so the caller can replace the one it
    // shows.
    return many<Batch>(patch_("/products/" + id(pid) + "/batches/" + id(batchId),
                              Json{{"expiry_date", expiryDate ? Json(expiryDate->toStdString()) : Json()}}));
}
QCoro::Task<Json> Api::setDiscount(QList<int64_t> ids, int64_t percent) {
    // Starts as an array and not as a default Json, so that an empty selection is sent as [] and
    // not as null. One percent applies to the whole list of ids.
    Json list = Json::array();
    for (int64_t i : ids) list.push_back(i);
    return asMap(post_("/products/discount", Json{{"ids", std::move(list)}, {"percent", percent}}));
}
QCoro::Task<Json> Api::readName(QByteArray jpeg) {
    // The bytes must already be JPEG, since the prefix says so and nothing here converts them. The
    // picture travels inside the JSON body as a data URL, as the receipt logo does.
    const std::string url = "data:image/jpeg;base64," + jpeg.toBase64().toStdString();
    return asMap(post_("/products/read-name", Json{{"image", url}}));
}
QCoro::Task<BarcodeLookup> Api::lookupBarcode(QString code) {
    return one<BarcodeLookup>(request(QStringLiteral("/barcodes/lookup?code=") + api::q_(code)));
}
QCoro::Task<Json> Api::newBarcode() { return asMap(request("/barcodes/new")); }
QCoro::Task<QList<CatalogCategory>> Api::catalogCategories() { return many<CatalogCategory>(request("/catalog/categories")); }
QCoro::Task<QList<CatalogProduct>> Api::catalogProducts(QString category, QString q) {
    // The limit is fixed at 60 and offset is left null, so a caller narrows the result with
    // category or q and cannot page through it.
    return many<CatalogProduct>(request("/catalog/products" + api::qs_({{"q", Json(q.toStdString())},
                                                                          {"category", Json(category.toStdString())},
                                                                          {"barcode", Json()},
                                                                          {"limit", Json(60)},
                                                                          {"offset", Json()}})));
}
// Given on as a raw Json list through list_, with no model built, unlike catalogCategories, which
// returns typed rows.
QCoro::Task<Json> Api::categories() { return asList(request("/categories")); }

// ---- Sales, returns and warranty ----
QCoro::Task<QList<SaleRow>> Api::sales(int64_t limit, QString q, QString seller) {
    // limit is always present, so the optional filters can each begin with "&". sales(50) with
    // both texts empty asks for "/sales?limit=50".
    QString path = "/sales?limit=" + id(limit);
    if (!q.isEmpty()) path += "&q=" + api::q_(q);
    if (!seller.isEmpty()) path += "&seller=" + api::q_(seller);
    return many<SaleRow>(request(path));
}
QCoro::Task<QList<SaleSeller>> Api::salesSellers() { return many<SaleSeller>(request("/sales/sellers")); }
// Waits for the answer itself, where its neighbours hand on a task, because the raw map is needed
// before it becomes a SaleDetail. An answer without a shop object leaves the print settings
// untouched.
QCoro::Task<SaleDetail> Api::sale(int64_t sid) {
    Json m = json::asMap(co_await request("/sales/" + id(sid)));
    // The receipt printed from this sale uses the design the service sent with it.
    if (auto it = m.find("shop"); it != m.end() && it->is_object()) PrintPrefs::syncReceiptFromShop(Json(*it));
    // Must stay the last use of m: the move empties it, and the shop lookup above reads from it.
    co_return SaleDetail(JsonView(std::move(m)));
}
QCoro::Task<Json> Api::sendReceipt(int64_t sid) { return asMap(post_("/sales/" + id(sid) + "/receipt")); }
// The period is fixed to the month, so the caller has no say in the range.
QCoro::Task<ReturnsInfo> Api::returns() { return one<ReturnsInfo>(request("/returns?period=month")); }
QCoro::Task<ReturnLookup> Api::returnLookup(QString code) { return one<ReturnLookup>(request("/returns/lookup?code=" + api::q_(code))); }
QCoro::Task<ImeiInfo> Api::imeiLookup(QString imei) {
    const auto part = seg(imei);
    // Both branches give a task of the same type, so one() treats them alike and the 404 from
    // unknownRecord reaches the caller just as one from the service would.
    return one<ImeiInfo>(part ? request("/imei/" + *part) : unknownRecord());
}

// ---- Customers and debts ----
QCoro::Task<QList<Customer>> Api::customers() { return many<Customer>(request("/customers")); }
QCoro::Task<CustomerDetail> Api::customer(int64_t cid) { return one<CustomerDetail>(request("/customers/" + id(cid))); }
QCoro::Task<Customer> Api::updateCustomer(int64_t cid, Json changes) { return one<Customer>(patch_("/customers/" + id(cid), std::move(changes))); }
QCoro::Task<Json> Api::deleteCustomer(int64_t cid) { return asMap(delete_("/customers/" + id(cid))); }
QCoro::Task<std::optional<Customer>> Api::lookupCustomer(QString phone) {
    // An unknown phone is an ordinary result here: no customer object gives an empty optional and
    // not an error.
    return inner<Customer>(request("/customers/lookup?phone=" + api::q_(phone)), "customer");
}
QCoro::Task<CustomerTelegram> Api::customerTelegram(int64_t cid) { return one<CustomerTelegram>(request("/customers/" + id(cid) + "/telegram")); }
QCoro::Task<Json> Api::unlinkCustomerTelegram(int64_t cid) { return asMap(delete_("/customers/" + id(cid) + "/telegram")); }

// ---- Debt reminders ----
QCoro::Task<RemindersInfo> Api::reminders() { return one<RemindersInfo>(request("/reminders")); }
QCoro::Task<Json> Api::runReminders() { return asMap(post_("/reminders/run")); }
QCoro::Task<Json> Api::setReminderDefault(QString mode, bool applyToAll) {
    // The flag is sent with either value, so the service is told in plain words whether the mode
    // is for the customers that exist already or not.
    return asMap(patch_("/reminders/settings", Json{{"default_reminder_mode", mode.toStdString()}, {"apply_to_all", applyToAll}}));
}

// ---- Suppliers and orders ----
QCoro::Task<QList<Supplier>> Api::suppliers() { return many<Supplier>(request("/suppliers")); }
QCoro::Task<SupplierDetail> Api::supplier(int64_t sid) { return one<SupplierDetail>(request("/suppliers/" + id(sid))); }
QCoro::Task<SupplierTelegram> Api::supplierTelegram(int64_t sid) { return one<SupplierTelegram>(request("/suppliers/" + id(sid) + "/telegram")); }
QCoro::Task<SupplierDebt> Api::createSupplierDebt(QString supplierName, int64_t amount, QString note, QString dueDate) {
    // Name and amount are sent whatever they hold. The note and the due date are added below when
    // they have text, so an empty field on the screen leaves no key behind.
    Json body{{"supplier_name", supplierName.toStdString()}, {"amount", amount}};
    if (!note.isEmpty()) body["note"] = note.toStdString();
    if (!dueDate.isEmpty()) body["due_date"] = dueDate.toStdString();
    return one<SupplierDebt>(post_("/supplier-debts", std::move(body)));
}
QCoro::Task<SupplierDebt> Api::paySupplierDebt(int64_t did, int64_t amount) {
    // The answer is read as the supplier's debt and not as a payment, so the caller gets the debt
    // back from the same call.
    return one<SupplierDebt>(post_("/supplier-debts/" + id(did) + "/payments", Json{{"amount", amount}}));
}
QCoro::Task<QList<Order>> Api::orders() { return many<Order>(request("/orders")); }
QCoro::Task<Order> Api::createOrder(Json items, std::optional<int64_t> supplierId) {
    // An order without a supplier still carries supplier_id, as null. The items are moved in as
    // they come, so their shape is up to the caller.
    return one<Order>(post_("/orders", Json{{"supplier_id", supplierId ? Json(*supplierId) : Json()}, {"items", std::move(items)}}));
}
// Status is the one field this call can change; the items and the supplier of an order have no way
// through it.
QCoro::Task<Order> Api::updateOrder(int64_t oid, QString status) { return one<Order>(patch_("/orders/" + id(oid), Json{{"status", status.toStdString()}})); }
QCoro::Task<Json> Api::deleteOrder(int64_t oid) { return asMap(delete_("/orders/" + id(oid))); }
QCoro::Task<QList<OrderSuggestion>> Api::orderSuggest() { return many<OrderSuggestion>(request("/orders/suggest")); }
QCoro::Task<Json> Api::sendOrderTelegram(std::optional<int64_t> supplierId, QString txt) {
    // No supplier is sent as null, as in createOrder, and the text goes out in the words the
    // caller passed.
    return asMap(post_("/orders/send-telegram", Json{{"supplier_id", supplierId ? Json(*supplierId) : Json()}, {"text", txt.toStdString()}}));
}

// ---- Stocktake and transfers ----
QCoro::Task<InventorySession> Api::invSession() { return one<InventorySession>(request("/inventory/session")); }
QCoro::Task<Json> Api::invMark(int64_t productId, std::optional<double> actual) {
    Json body{{"product_id", productId}};
    // Tests whether a count was given, not its value, so a counted zero is sent: 0 for product 5
    // gives both keys, while no count gives product_id alone.
    if (actual) body["actual"] = *actual;
    return asMap(post_("/inventory/mark", std::move(body)));
}
QCoro::Task<Json> Api::invUnmark(int64_t productId) { return asMap(delete_("/inventory/mark/" + id(productId))); }
QCoro::Task<Json> Api::stocktake(Json items) { return asMap(post_("/inventory/count", Json{{"items", std::move(items)}})); }
QCoro::Task<Json> Api::invResetCode() { return asMap(post_("/inventory/reset/code", Json::object())); }
// Needs the code that belongs to the call before it: invResetCode comes first, then this one with
// what the user typed.
QCoro::Task<Json> Api::invReset(QString code) { return asMap(post_("/inventory/reset", Json{{"code", code.toStdString()}})); }
QCoro::Task<Json> Api::transfers(QString box, std::optional<int64_t> before) {
    QString path = "/inventory/transfers?box=" + api::q_(box);
    // before is the paging mark. Without it the key is missing and the list starts from its
    // beginning; an id of 0 would still be sent, since the test is for presence.
    if (before) path += "&before=" + id(*before);
    return asMap(request(path));
}
QCoro::Task<TransferDetail> Api::transfer(int64_t tid) { return one<TransferDetail>(request("/inventory/transfers/" + id(tid))); }
QCoro::Task<TransferDetail> Api::sendTransfer(QString clientUid, Json items, QString note, int64_t targetShopId) {
    // to_shop_id and items are moved or copied in before the optional note, so the note is the one
    // key of the body that can be missing.
    Json body{{"to_shop_id", targetShopId}, {"items", std::move(items)}};
    if (!note.isEmpty()) body["note"] = note.toStdString();
    // The uid comes from the caller and is not made here. A caller that repeats a send must pass
    // the same value if the two requests are to carry the same mark.
    body["client_uid"] = clientUid.toStdString();
    return one<TransferDetail>(post_("/inventory/transfers", std::move(body)));
}
QCoro::Task<TransferDetail> Api::acceptTransfer(int64_t tid, Json items) {
    return one<TransferDetail>(post_("/inventory/transfers/" + id(tid) + "/accept", Json{{"items", std::move(items)}}));
}
QCoro::Task<Json> Api::rejectTransfer(int64_t tid, QString reason) {
    // The reason is sent even when empty, in contrast to cancelTransfer, which drops an empty one.
    return asMap(post_("/inventory/transfers/" + id(tid) + "/reject", Json{{"reason", reason.toStdString()}}));
}
QCoro::Task<Json> Api::cancelTransfer(int64_t tid, QString reason) {
    // Json::object() keeps the body an empty object when there is no reason. A default Json would
    // be null.
    Json body = reason.isEmpty() ? Json::object() : Json{{"reason", reason.toStdString()}};
    return asMap(post_("/inventory/transfers/" + id(tid) + "/cancel", std::move(body)));
}
QCoro::Task<QList<TransferBrief>> Api::transferCandidates(int64_t tid, int64_t itemId, QString q) {
    // q is sent even when empty, and item_id names the line of the transfer for which a match is
    // sought.
    return many<TransferBrief>(request("/inventory/transfers/" + id(tid) + "/candidates?item_id=" + id(itemId) + "&q=" + api::q_(q)));
}
QCoro::Task<TransferSummary> Api::transferSummary() { return one<TransferSummary>(request("/inventory/transfers/summary")); }
QCoro::Task<Json> Api::transferTargets() { return asList(request("/inventory/transfers/targets")); }

// ---- Cash shifts and expenses ----
QCoro::Task<std::optional<Shift>> Api::currentShift() { return inner<Shift>(request("/shifts/current"), "shift"); }
QCoro::Task<Shift> Api::openShift(int64_t openingCash) {
    return innerOrEmpty<Shift>(post_("/shifts/open", Json{{"opening_cash", openingCash}}), "shift");
}
QCoro::Task<Shift> Api::closeShift(int64_t countedCash, QString note) {
    Json body{{"counted_cash", countedCash}};
    // An empty note is left out, while counted_cash is sent even at zero, since an empty till is a
    // valid count.
    if (!note.isEmpty()) body["note"] = note.toStdString();
    return innerOrEmpty<Shift>(post_("/shifts/close", std::move(body)), "shift");
}
QCoro::Task<QList<Shift>> Api::shifts(int64_t limit) { return many<Shift>(request("/shifts?limit=" + id(limit))); }
QCoro::Task<ExpensesInfo> Api::expenses(QString period, QString category) {
    QString path = "/expenses?period=" + api::q_(period);
    // Without a category the filter key is missing from the query, and the period alone decides.
    if (!category.isEmpty()) path += "&category=" + api::q_(category);
    return one<ExpensesInfo>(request(path));
}
QCoro::Task<Expense> Api::updateExpense(int64_t eid, Json changes) { return one<Expense>(patch_("/expenses/" + id(eid), std::move(changes))); }
QCoro::Task<Json> Api::deleteExpense(int64_t eid) { return asMap(delete_("/expenses/" + id(eid))); }
// Returns the path and sends nothing. The caller has to make the download itself.
QString Api::expensesExportPath(const QString& period) { return "/expenses/export?period=" + api::q_(period); }

// ---- Reports and the dashboard ----
QCoro::Task<Report> Api::reports(QString period, std::optional<QString> from, std::optional<QString> to) {
    // Shares reportQuery with employeeReport and reportsExportPath, so the same three arguments
    // give the same range on the screen, by employee and in the exported file.
    return one<Report>(request("/reports/summary?" + reportQuery(period, from, to)));
}
QCoro::Task<QList<EmployeeStat>> Api::employeeReport(QString period, std::optional<QString> from, std::optional<QString> to) {
    return many<EmployeeStat>(request("/reports/employees?" + reportQuery(period, from, to)));
}
QCoro::Task<Json> Api::productSales(QString period, std::optional<QString> from, std::optional<QString> to, QString name,
                                    std::optional<int64_t> productId) {
    // reportQuery gives at least one key=value part in each of its cases, so "&name=" can follow
    // without a check.
    QString path = "/reports/product?" + reportQuery(period, from, to) + "&name=" + api::q_(name);
    // The id is added when the caller knows it; the name is sent either way, so a product without
    // an id can still be asked for.
    if (productId) path += "&product_id=" + id(*productId);
    return asMap(request(path));
}
QString Api::reportsExportPath(const QString& period, const std::optional<QString>& from, const std::optional<QString>& to) {
    return "/reports/export?" + reportQuery(period, from, to);
}
QCoro::Task<Json> Api::kpi(QString month) {
    // An empty month drops the whole query, "?" included, and leaves the choice of month to the
    // service.
    return asMap(request(month.isEmpty() ? QStringLiteral("/reports/kpi") : "/reports/kpi?month=" + api::q_(month)));
}
QCoro::Task<Json> Api::dailyReportPreview() { return asMap(request("/reports/daily/preview")); }
QCoro::Task<Json> Api::sendDailyReport() { return asMap(post_("/reports/daily/send")); }
QCoro::Task<Dashboard> Api::dashboard() { return one<Dashboard>(request("/dashboard")); }

// ---- Employees ----
QCoro::Task<QList<Employee>> Api::employees() { return many<Employee>(request("/employees")); }
QCoro::Task<Employee> Api::createEmployee(QString name, std::optional<QStringList> permissions, QString pin) {
    Json body{{"name", name.toStdString()}, {"pin", pin.toStdString()}};
    // No list and an empty list differ: without one the key is missing, while an empty one is sent
    // as [], which says "no permissions". The array is made by hand so that it never becomes null.
    if (permissions) {
        Json list = Json::array();
        for (const QString& p : *permissions) list.push_back(p.toStdString());
        body["permissions"] = std::move(list);
    }
    return one<Employee>(post_("/employees", std::move(body)));
}
QCoro::Task<Employee> Api::updateEmployee(int64_t eid, Json changes) { return one<Employee>(patch_("/employees/" + id(eid), std::move(changes))); }
QCoro::Task<Json> Api::deleteEmployee(int64_t eid) { return asMap(delete_("/employees/" + id(eid))); }
QCoro::Task<QList<EmployeeLogin>> Api::employeeLogins() { return many<EmployeeLogin>(request("/employees/logins")); }
QCoro::Task<PermCatalog> Api::permCatalog() { return one<PermCatalog>(request("/employees/permissions")); }
QCoro::Task<Json> Api::employeePlan(int64_t eid) { return asMap(request("/employees/" + id(eid) + "/plan")); }
QCoro::Task<Json> Api::setEmployeePlan(int64_t eid, QString month, int64_t planAmount, double bonusPercent, int64_t planBonus) {
    // The four values go out together on each call, so a caller that changes one must pass the
    // present values of the others or it overwrites them.
    return asMap(put_("/employees/" + id(eid) + "/plan", Json{{"month", month.toStdString()},
                                                              {"plan_amount", planAmount},
                                                              {"bonus_percent", bonusPercent},
                                                              {"plan_bonus", planBonus}}));
}

// ---- Referral, voice, public and install attribution ----
QCoro::Task<Json> Api::referral() { return asMap(request("/referral")); }
// The cart variant below sends the same body to another path; the path alone decides how the text
// is read.
QCoro::Task<Json> Api::parseVoice(QString txt) { return asMap(post_("/voice/parse", Json{{"text", txt.toStdString()}})); }
QCoro::Task<Json> Api::parseVoiceCart(QString txt) { return asMap(post_("/voice/cart", Json{{"text", txt.toStdString()}})); }
QCoro::Task<Json> Api::support() { return asMap(request("/public/support")); }
QCoro::Task<Announce> Api::announce() { return one<Announce>(request("/public/announce")); }
QCoro::Task<Json> Api::claimInstall(QString appVersion, QString installId) {
    // The platform is a constant of this client. The install id comes from the caller, so it must
    // be the same one on a later call if both are to name the same install.
    return asMap(post_("/public/partner/claim-install",
                       Json{{"platform", "windows"}, {"app_version", appVersion.toStdString()}, {"install_id", installId.toStdString()}}));
}

// ---- AI assistant ----
QCoro::Task<AiStatus> Api::aiStatus() { return one<AiStatus>(request("/ai/status")); }
QCoro::Task<QList<AiChatRow>> Api::aiChats() { return many<AiChatRow>(request("/ai/chats")); }
QCoro::Task<Json> Api::aiDeleteChat(int64_t cid) { return asMap(delete_("/ai/chats/" + id(cid))); }
QCoro::Task<QList<AiMessage>> Api::aiHistory(std::optional<int64_t> chatId) {
    // Without a chat id the path has no query at all. QStringLiteral on the second branch gives
    // both sides a QString.
    return many<AiMessage>(request(chatId ? "/ai/history?chat_id=" + id(*chatId) : QStringLiteral("/ai/history")));
}
// Names no chat, unlike aiDeleteChat, which removes the single chat given by its id.
QCoro::Task<Json> Api::aiClear() { return asMap(delete_("/ai/history")); }
QCoro::Task<Json> Api::aiToTelegram(QString txt, QString title) {
    return asMap(post_("/ai/telegram", Json{{"text", txt.toStdString()}, {"title", title.toStdString()}}));
}
QCoro::Task<Json> Api::aiIntakePending() { return asList(request("/ai/intake/pending")); }
QCoro::Task<Json> Api::aiIntakeConfirm(int64_t draftId, Json items) {
    // The items travel back with the draft id, so what is confirmed is the list as the caller
    // holds it. aiPriceConfirm sends the draft id alone.
    return asMap(post_("/ai/intake/confirm", Json{{"draft_id", draftId}, {"items", std::move(items)}}));
}
QCoro::Task<Json> Api::aiIntakeCancel(int64_t draftId) { return asMap(post_("/ai/intake/cancel", Json{{"draft_id", draftId}})); }
QCoro::Task<Json> Api::aiPricePending() { return asList(request("/ai/price/pending")); }
QCoro::Task<Json> Api::aiPriceConfirm(int64_t draftId) { return asMap(post_("/ai/price/confirm", Json{{"draft_id", draftId}})); }
QCoro::Task<Json> Api::aiPriceCancel(int64_t draftId) { return asMap(post_("/ai/price/cancel", Json{{"draft_id", draftId}})); }
// Takes a batch id, which is text, where confirm and cancel take the numeric draft id. The two are
// not interchangeable.
QCoro::Task<Json> Api::aiPriceUndo(QString batchId) { return asMap(post_("/ai/price/undo", Json{{"batch_id", batchId.toStdString()}})); }

// ---- Image addresses ----
std::optional<QString> Api::imageUrl(const std::optional<QString>& path) {
    // No path and an empty path both mean "no image", so the caller never gets the bare base
    // address.
    if (!path || path->isEmpty()) return std::nullopt;
    const QString& p = *path;
    if (p.startsWith(QLatin1String("http://")) || p.startsWith(QLatin1String("https://")) || p.startsWith(QLatin1String("data:")))
        return p;
    // A slash is put in when the path has none in front: "img/a.png" and "/img/a.png" both end as
    // the base followed by "/img/a.png".
    return baseEndpoint() + (p.startsWith(QLatin1Char('/')) ? p : QLatin1Char('/') + p);
}

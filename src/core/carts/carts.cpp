/*
 * Turns the stored JSON document into carts and back, prices those carts, and brings their lines
 * up to newer product data. Reading is forgiving: an unusable cart or line is dropped by itself,
 * and when no cart remains the caller gets one fresh cart. Since a state is saved whole, two
 * states loaded side by side overwrite each other and the last save wins. Saving and clearing
 * touch the store first and signal after, so a listener that loads again sees the new content. The
 * lines changed by a product refresh are what the price notes are built from.
 */
#include "core/carts/carts.h"

#include "core/clock.h"
#include "core/i18n.h"
#include "core/storage.h"

#include <QDebug>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>

namespace {

// The result may point into map, so map must outlive it. A value that is not an object reads like
// one without the key, which lets callers chain reads without checking each level.
const Json& field(const Json& map, const char* key) {
    if (!map.is_object()) return json::nullValue();
    auto it = map.find(key);
    return it == map.end() ? json::nullValue() : *it;
}

QString textOr(const Json& map, const char* key, const QString& def) {
    return json::asStr(field(map, key)).value_or(def);
}

} // namespace

// ---- lines and carts --------------------------------------------------------

std::optional<CartLine> CartLine::fromJson(const Json& map) {
    const Json& product = field(map, "product");
    if (!product.is_object() || field(product, "id").is_null()) return std::nullopt;
    return CartLine(Product(product), json::asDouble(field(map, "qty")).value_or(1.0));
}

// Thousandths decide: 0.0004 becomes 0.4 and rounds to 0, so it is not sold, while 0.001 becomes 1
// and is. The finite test comes first because infinity and NaN have no whole number to round to.
bool CartLine::sold() const { return std::isfinite(qty) && json::jsRound(qty * 1000) > 0; }

Json CartLine::toJson() const {
    Json out = Json::object();
    out["product"] = product.map();
    // A real even when whole, so the stored text reads 1.0.
    out["qty"] = static_cast<double>(qty);
    return out;
}

std::optional<Cart> Cart::fromJson(const Json& map, int index) {
    const auto id = json::asInt(field(map, "id"));
    if (!id) return std::nullopt;
    const Json& lines = field(map, "lines");
    if (!lines.is_array()) return std::nullopt;

    // Clamped before the cast, as a stored number outside the range of int would otherwise turn
    // into a different one. A cart at index 2 without "no" gets number 3.
    const int64_t no = json::asInt(field(map, "no")).value_or(index + 1);
    Cart c(*id, int(std::clamp<int64_t>(no, INT_MIN, INT_MAX)));
    c.name = textOr(map, "name", QString());
    c.payment = textOr(map, "payment", QStringLiteral("cash"));
    c.customerName = textOr(map, "customerName", QString());
    c.customerPhone = textOr(map, "customerPhone", QString());
    // Only the lower bound is applied here. The upper one depends on the lines, which can still
    // change, so cartDiscount applies it on reading.
    if (auto d = json::asNum(field(map, "discount")))
        c.discount = std::max<int64_t>(0, json::jsRound(d->get<double>()));
    for (const Json& item : lines) {
        if (!item.is_object()) continue;
        auto line = CartLine::fromJson(item);
        // A line of no quantity is not sold, so it must not count in the total either.
        if (line && line->sold()) c.lines.push_back(std::move(*line));
    }
    return c;
}

Json Cart::toJson() const {
    Json out = Json::object();
    out["id"] = id;
    out["no"] = no;
    out["name"] = json::ss(name);
    Json ls = Json::array();
    for (const auto& l : lines) ls.push_back(l.toJson());
    out["lines"] = std::move(ls);
    out["payment"] = json::ss(payment);
    out["customerName"] = json::ss(customerName);
    out["customerPhone"] = json::ss(customerPhone);
    out["discount"] = discount;
    return out;
}

QString Cart::displayName() const {
    const QString n = name.trimmed();
    if (!n.isEmpty()) return n;
    return i18n::t(QStringLiteral("cartNo")) + QLatin1Char(' ') + QString::number(no);
}

// The pointer leads into the carts list, so fetch it again after adding or removing carts. When
// activeId matches no cart the first one is returned, but activeId itself is not corrected.
Cart* CartState::active() {
    for (auto& c : carts)
        if (c.id == activeId) return &c;
    return carts.isEmpty() ? nullptr : &carts.first();
}

// Shares the lookup with the overload above, which therefore must not start changing the carts: it
// also runs on const states.
const Cart* CartState::active() const { return const_cast<CartState*>(this)->active(); }

// ---- the store --------------------------------------------------------------

Carts* Carts::instance() {
    static Carts c;
    return &c;
}

CartState Carts::load() {
    try {
        const auto text = Store::get(QString::fromLatin1(kKey));
        if (!text) return carts::emptyCartState();
        const auto doc = json::parse(*text);
        if (!doc) return carts::emptyCartState();
        const Json top = json::asMap(*doc);
        const Json list = json::asMapList(field(top, "carts"));
        CartState st;
        int i = 0;
        for (const Json& item : list) {
            auto c = Cart::fromJson(item, i);
            // Skipped items count too, so a fallback number follows the place in the stored list,
            // not the place among the carts kept.
            ++i;
            if (!c) continue;
            // The id keys the sale's idempotency entry: a repeated one would
            // let two carts share it, so only the first cart with it stays.
            const int64_t id = c->id;
            if (std::any_of(st.carts.begin(), st.carts.end(), [id](const Cart& k) { return k.id == id; })) continue;
            st.carts.push_back(std::move(*c));
        }
        if (st.carts.isEmpty()) return carts::emptyCartState();
        const auto active = json::asInt(field(top, "activeId"));
        // The active cart may itself have been dropped above, so its id is checked against the
        // carts that remain.
        const bool known = active && std::any_of(st.carts.begin(), st.carts.end(),
                                                 [&](const Cart& c) { return c.id == *active; });
        st.activeId = known ? *active : st.carts.first().id;
        return st;
    } catch (const std::exception& e) {
        qWarning() << "carts: unreadable store:" << e.what();
    } catch (...) {
        qWarning() << "carts: unreadable store";
    }
    return carts::emptyCartState();
}

void Carts::save(const CartState& state) {
    Json doc = Json::object();
    Json list = Json::array();
    for (const auto& c : state.carts) list.push_back(c.toJson());
    doc["carts"] = std::move(list);
    doc["activeId"] = state.activeId;
    // With the replace handler, dump substitutes invalid UTF-8 instead of throwing, so one bad
    // text does not stop the save.
    Store::set(QString::fromLatin1(kKey),
               json::qs(doc.dump(-1, ' ', false, Json::error_handler_t::replace)));
    raiseChanged();
}

void Carts::clear() {
    Store::remove(QString::fromLatin1(kKey));
    raiseChanged();
}

int Carts::openCount() {
    const auto st = load();
    return int(std::count_if(st.carts.begin(), st.carts.end(), [](const Cart& c) { return !c.lines.isEmpty(); }));
}

int Carts::changedCount() { return instance()->count_; }

void Carts::raiseChanged() {
    auto* c = instance();
    // Raised before the signal, so a slot that reads changedCount() finds this change already
    // counted.
    ++c->count_;
    emit c->changed(c->count_);
}

void Carts::reset() { instance()->count_ = 0; }

// ---- new carts and prices ---------------------------------------------------

namespace carts {

namespace {
std::atomic<int64_t> g_seq{0};
}

// The id is the time with two digits appended: 1000 ms and sequence 7 give 100007. The double
// remainder keeps those digits in 0..99 even if the counter has wrapped to a negative value, where
// -1 gives 99.
Cart newCart(int no) {
    const int64_t ms = clock_::nowMs();
    const int64_t seq = g_seq.fetch_add(1);
    const int64_t rest = ((seq % 100) + 100) % 100;
    return Cart(ms * 100 + rest, no);
}

CartState emptyCartState() {
    CartState st;
    st.carts.push_back(newCart(1));
    st.activeId = st.carts.first().id;
    return st;
}

// Freed numbers are used again: with 1, 3 and 4 open the next cart is 2. The count matters only
// once 1 to 9 are all taken, so nine such carts give 10.
int nextCartNo(const QList<Cart>& list) {
    for (int n = 1; n <= 9; ++n)
        if (std::none_of(list.begin(), list.end(), [n](const Cart& c) { return c.no == n; })) return n;
    return int(list.size()) + 1;
}

double productLinePrice(const Product& product) {
    return narx::priceAfter(product.n("sell_price"), product.n("discount_percent"));
}

// Rows keep the order of the lines. Their unit price includes the product's own percentage but not
// the cart's discount, which cartPrices works in afterwards.
QList<SavdoQator> cartRows(const Cart& cart) {
    QList<SavdoQator> rows;
    rows.reserve(cart.lines.size());
    for (const auto& l : cart.lines) rows.push_back(SavdoQator{productLinePrice(l.product), l.qty});
    return rows;
}

int64_t cartFull(const Cart& cart) { return narx::jamiHisobla(cartRows(cart)); }

// The stored discount can exceed the sum once lines are removed, so it is limited on reading and
// left as set: 5000 against a full sum of 3000 gives 3000, and the whole 5000 counts again when
// the lines come back.
int64_t cartDiscount(const Cart& cart) {
    return std::max<int64_t>(0, std::min(cart.discount, cartFull(cart)));
}

// Repeats the limit of cartDiscount so that the rows are built only once; change both together. A
// full sum of 10000 with a discount of 1500 hands 8500 to taqsimla as the amount to reach.
Taqsim cartPrices(const Cart& cart) {
    const auto rows = cartRows(cart);
    const int64_t full = narx::jamiHisobla(rows);
    const int64_t discount = std::max<int64_t>(0, std::min(cart.discount, full));
    return narx::taqsimla(rows, double(full - discount));
}

int64_t cartTotal(const Cart& cart) { return cartPrices(cart).total; }

// Works on the given state only; the caller has to save it for the new copies to last.
QList<LineRefresh> refreshLines(CartState& state, const QList<Product>& fresh) {
    // Holds pointers into fresh, which must stay unchanged during the call.
    QHash<int64_t, const Product*> byId;
    for (const Product& p : fresh)
        if (const auto id = p.id()) byId.insert(*id, &p);
    QList<LineRefresh> changed;
    if (byId.isEmpty()) return changed;
    for (Cart& c : state.carts) {
        for (CartLine& l : c.lines) {
            const auto id = l.product.id();
            if (!id) continue;
            const auto it = byId.constFind(*id);
            // Whole maps are compared, so a change of stock alone also replaces the copy and is
            // reported, with equal prices before and after.
            if (it == byId.constEnd() || (*it)->map() == l.product.map()) continue;
            // Read before the assignment below, which overwrites the product this price comes
            // from.
            const double before = productLinePrice(l.product);
            l.product = **it;
            changed.push_back(LineRefresh{c.id, *id, before, productLinePrice(l.product)});
        }
    }
    return changed;
}

// A move from 4000 to 5000 stores 4000, a further one to 6000 leaves that note alone, and a return
// to 4000 removes it. The middle step gives false although the price moved, because the note still
// reads the same.
bool PriceNotes::take(const QList<LineRefresh>& changed) {
    bool moved = false;
    for (const LineRefresh& c : changed) {
        if (!c.priceChanged()) continue;
        const QPair<int64_t, int64_t> key(c.cartId, c.productId);
        const auto it = was_.constFind(key);
        if (it == was_.constEnd()) {
            was_.insert(key, c.before);
            moved = true;
        } else if (*it == c.after) {
            was_.remove(key);
            moved = true;
        }
    }
    return moved;
}

void PriceNotes::prune(const CartState& state) {
    if (was_.isEmpty()) return;
    QSet<QPair<int64_t, int64_t>> present;
    for (const Cart& c : state.carts)
        for (const CartLine& l : c.lines) present.insert({c.id, l.product.id().value_or(0)});
    // erase returns the following entry, so the loop never steps on from a removed one.
    for (auto it = was_.begin(); it != was_.end();) it = present.contains(it.key()) ? std::next(it) : was_.erase(it);
}

std::optional<double> PriceNotes::was(int64_t cartId, int64_t productId) const {
    const auto it = was_.constFind({cartId, productId});
    if (it == was_.constEnd()) return std::nullopt;
    return *it;
}

QString PriceNotes::note(int64_t cartId, int64_t productId) const {
    const auto before = was(cartId, productId);
    if (!before) return {};
    // The figure stays on one line when the notice wraps.
    const QString figure = i18n::group(*before).replace(QLatin1Char(' '), QChar(0x00A0));
    return i18n::t(QStringLiteral("priceChangedLine"), {{QStringLiteral("was"), figure}});
}

} // namespace carts

#pragma once
// The open carts of the cash desk (up to eight, one per waiting customer),
// kept as one JSON document in the preferences so that they survive a restart
// and are shared by the kassa sale screen and the POS desk. The store keeps no
// copy in memory: each seller loads its own state, edits it and saves it whole.
// Also the prices every screen shows and charges for a cart.

#include "core/json.h"
#include "core/models/goods.h"
#include "core/narx.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

// One line: the product exactly as the service sent it, and the quantity.
struct CartLine {
    Product product;
    double qty = 1;

    CartLine() = default;
    CartLine(Product p, double q) : product(std::move(p)), qty(q) {}

    // None when "product" is no map or has no "id"; an unreadable "qty" is 1.
    static std::optional<CartLine> fromJson(const Json& map);
    // {"product", "qty"}; qty always as a real (1.0).
    Json toJson() const;
    // Whether the line sells anything: a finite quantity above 0 to three
    // decimals. The cart keeps and counts only what the sale would send.
    bool sold() const;
};

struct Cart {
    int64_t id = 0;     // creation time in ms x 100 + a sequence number
    int no = 1;         // number shown to the cashier
    QString name;       // given by the user; empty = none
    QList<CartLine> lines;
    QString payment = QStringLiteral("cash");  // "cash", "card" or "debt"
    QString customerName;
    QString customerPhone;  // national digits
    int64_t discount = 0;   // as set; read through carts::cartDiscount

    Cart() = default;
    Cart(int64_t id_, int no_) : id(id_), no(no_) {}

    // None when "id" is unreadable or "lines" is not an array; index is the
    // cart's position in the stored list (gives the number when "no" is missing).
    static std::optional<Cart> fromJson(const Json& map, int index);
    // The eight keys in their stored order.
    Json toJson() const;
    // The trimmed name, or "Savat" and the number.
    QString displayName() const;
};

struct CartState {
    QList<Cart> carts;
    int64_t activeId = 0;

    // The cart with activeId, else the first one; null only for a state
    // without carts, which the store never hands out.
    Cart* active();
    const Cart* active() const;
};

// The store. Every save and clear raises the counter and emits changed()
// before it returns.
class Carts : public QObject {
    Q_OBJECT
public:
    static Carts* instance();

    // The stored carts, or one new empty cart. Never writes the store.
    static CartState load();
    static void save(const CartState& state);
    // Removes the stored document.
    static void clear();
    // Stored carts that hold at least one line.
    static int openCount();

    // Saves and clears so far (and raises by others, e.g. a branch switch).
    static int changedCount();
    // For those who remove the document themselves (a branch switch).
    static void raiseChanged();
    // The counter back to 0 (tests).
    static void reset();

    static constexpr const char* kKey = "velkor.carts.v1";

signals:
    void changed(int count);

private:
    int count_ = 0;
};

namespace carts {

// A cart numbered no with a fresh id; carts made within one millisecond differ
// as long as fewer than a hundred are made in it.
Cart newCart(int no);
// One new cart numbered 1, active.
CartState emptyCartState();
// The smallest of 1..9 that no cart uses, else the count of carts + 1.
int nextCartNo(const QList<Cart>& carts);

// "sell_price" after "discount_percent" (narx::priceAfter).
double productLinePrice(const Product& product);
QList<SavdoQator> cartRows(const Cart& cart);
// The full sum of the lines, rounded half up.
int64_t cartFull(const Cart& cart);
// The cart's discount within 0..full sum.
int64_t cartDiscount(const Cart& cart);
// The discount spread over the lines' unit prices.
Taqsim cartPrices(const Cart& cart);
// The sum to pay: what the spread prices add up to.
int64_t cartTotal(const Cart& cart);

// A line that took a newer copy of its product.
struct LineRefresh {
    int64_t cartId = 0;
    int64_t productId = 0;
    double before = 0;  // productLinePrice of the copy it had
    double after = 0;   // and of the one it has now
    bool priceChanged() const { return before != after; }
};
// Every line of every cart whose product is in fresh (matched by id; the last
// copy of an id wins) takes that copy when it differs from the one it holds:
// the price it shows and charges, its stock and its texts are the service's
// latest. Returns the lines changed, in cart and line order.
QList<LineRefresh> refreshLines(CartState& state, const QList<Product>& fresh);

// The price each line showed before its product's price changed, for the
// short notice under the line: the first price the cashier saw is kept
// through later changes, and a line back at it has nothing to tell.
class PriceNotes {
public:
    // Takes the lines refreshLines changed; true when a note came or went.
    bool take(const QList<LineRefresh>& changed);
    // A note lives as long as its line: those of lines no longer in the carts go.
    void prune(const CartState& state);
    // The price the line showed before; none when it has not changed.
    std::optional<double> was(int64_t cartId, int64_t productId) const;
    // "Narx o'zgardi (avval 4 000)" (key "priceChangedLine"); empty when unchanged.
    QString note(int64_t cartId, int64_t productId) const;
    bool isEmpty() const { return was_.isEmpty(); }
    void clear() { was_.clear(); }

private:
    QHash<QPair<int64_t, int64_t>, double> was_;  // (cart id, product id) -> the price before
};

} // namespace carts

#pragma once
// The stocktake's rules apart from its views: the marks as the server holds
// them, the figures of the count, the differences against the books, the money
// of the desk layout and the reading of the finish's answer.

#include "core/json.h"
#include "core/models/goods.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace stocktake {

// Counted quantities by product id in the order they were first marked. A
// value type: every change makes a new one, which the page swaps in.
class Marks {
public:
    bool contains(int64_t id) const { return qty_.contains(id); }
    std::optional<double> value(int64_t id) const;
    int size() const { return int(order_.size()); }
    bool isEmpty() const { return order_.isEmpty(); }
    const QList<int64_t>& ids() const { return order_; }
    // A copy with the id set (a known id keeps its place).
    Marks with(int64_t id, double actual) const;
    Marks without(int64_t id) const;
    bool operator==(const Marks& o) const { return order_ == o.order_ && qty_ == o.qty_; }

private:
    QList<int64_t> order_;
    QHash<int64_t, double> qty_;
};

struct Session {
    Marks marks;
    int64_t total = 0;
    // Products the server holds a mark for whose count is missing or not a
    // number, in the order met: not counted here and left out of the finish
    // (a count of 0 would zero their stock) until they are counted again.
    QList<int64_t> unreadable;
};
// GET /inventory/session read leniently: integer ids (numeric text, rounded
// reals), marks without a usable id skipped, a later mark replacing an earlier;
// a mark whose "actual" is missing or unreadable goes to the unreadable list.
Session parseSession(const Json& answer);
// The count a mark's answer records: its "actual" when that is a number, else
// the quantity sent with the mark; none when neither is there.
std::optional<double> markedActual(const Json& answer, std::optional<double> sent);

// The quantity a confirmed count field sends: none for an empty text; "," is
// read as "."; a text that is not a number sends 0.
std::optional<double> confirmedActual(const QString& text);

// The number the count is measured against, the clamped fraction, the
// percentage and the figure.
int64_t jami(int64_t total, int productCount);
double fraction(int counted, int64_t jami);
QString percentText(double fraction);
QString figureText(int counted, int64_t jami);

// mark − books, rounded to grams.
double difference(double mark, double stock);

// What the figures below read of a product, read once.
struct Goods {
    std::optional<int64_t> id;
    double stock = 0, cost = 0, sell = 0;
};
QList<Goods> goodsOf(const QList<Product>& products);

struct OverShort {
    int over = 0, shortCount = 0;
};
OverShort overShort(const QList<Goods>& goods, const Marks& marks);
inline OverShort overShort(const QList<Product>& products, const Marks& marks) { return overShort(goodsOf(products), marks); }

struct Money {
    double atCost = 0, atSell = 0, diff = 0;
    int notPriced = 0;
};
Money money(const QList<Goods>& goods, const Marks& marks);
inline Money money(const QList<Product>& products, const Marks& marks) { return money(goodsOf(products), marks); }
// floor(sum + 0.5) in groups.
QString moneyText(double sum);
// "+" above 0, the grouped sum and " so‘m".
QString moneyDiffText(double sum);
// The warn note after the money lines ("" when every counted product is priced).
QString notPricedText(int n);

// The status of a product: its tone and label.
struct Status {
    QString tone, label;
};
Status status(std::optional<double> mark, double stock);
// A product whose mark the server holds without a readable count.
Status unreadableStatus();
// "+" only above 0, then the quantity text.
QString signedQty(double diff);
// Two letters of the name for the desk row's tile.
QString initials(const QString& name);

// The finish's answer.
struct CountResult {
    QList<JsonView> rows;  // "diff" not 0, in the answer's order
    QStringList skipped;   // the names of the items not applied
};
CountResult parseCountResult(const Json& answer);
QList<JsonView> filterRows(const QList<JsonView>& rows, const QString& filter);
// A tile's value: "+" above 0, "−" (U+2212) below, nothing at 0, and the size.
QString tileValue(double sum);
double sumDiff(const QList<JsonView>& rows, const QString& filter);

// The body of the finish: one item per mark, in the marks' order.
Json countItems(const Marks& marks);

} // namespace stocktake

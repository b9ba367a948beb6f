#pragma once
// The rules of picking goods for a transfer to a branch, apart from any view:
// the sendable quantity, the insertion-ordered pick map and the steps that
// each give a new map (the old one is never changed in place), and the lines
// handed to the send sheet.

#include "core/models/goods.h"
#include "core/transfer_util.h"

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace inv_pick {

inline constexpr int kMaxPicks = 300;

QString unitOf(const Product& p);
// The stock rounded to grams for a measured unit, whole pieces otherwise; never below 0.
double maxSendable(const Product& p);

// Product id to the quantity text, in the order the products were picked.
class PickMap {
public:
    bool contains(int64_t id) const { return text_.contains(id); }
    QString text(int64_t id) const { return text_.value(id); }
    int size() const { return int(order_.size()); }
    bool isEmpty() const { return order_.isEmpty(); }
    const QList<int64_t>& ids() const { return order_; }
    // A new entry goes to the end; an existing one keeps its place.
    void set(int64_t id, const QString& text);
    void remove(int64_t id);
    bool operator==(const PickMap& o) const { return order_ == o.order_ && text_ == o.text_; }

private:
    QList<int64_t> order_;
    QHash<int64_t, QString> text_;
};

enum class Outcome {
    Changed,     // the new map differs; a selection click
    Unchanged,   // nothing to do, nothing to tell
    TooMany,     // a 301st product: error toast
    MaxReached,  // already at the sendable quantity: info toast
};

struct Step {
    PickMap map;
    Outcome outcome = Outcome::Unchanged;
};

// The picked quantity read for the product's unit; 0 when not picked or empty.
double pickedQty(const PickMap& m, const Product& p);
Step toggle(const PickMap& m, const Product& p);
Step add(const PickMap& m, const Product& p, double amount);
Step minus(const PickMap& m, const Product& p);
// Only the digits, "." and "," of the typed text are kept, unbounded.
Step type(const PickMap& m, const Product& p, const QString& typed);
Step blur(const PickMap& m, const Product& p);
QString typedDigits(const QString& typed);

// The lines in the map's order: products still in the list whose quantity is above 0.
QList<PickLine> lines(const PickMap& m, const QHash<int64_t, Product>& products);
// The names of the lines above their sendable quantity.
QStringList overSendable(const QList<PickLine>& lines);
// The amount a scan adds: the scale's quantity when above 0, else 1.
double scanAmount(const std::optional<BarcodeLookup>& answer);

} // namespace inv_pick

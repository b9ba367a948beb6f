#pragma once
// The stock screen's derived values: what one load is read into once (names
// and codes normalised), and what every rebuild computes from it in single
// passes: categories, the filtered list, sizes, finenesses, the shown list,
// the figures, the counts and the offered filter chips.

#include "core/models/goods.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

// What the product search reads of a product's name and barcode, normalised once.
struct InvSearchKey {
    QString nameLower;
    bool hasBarcode = false;  // a barcode was sent
    QString barcodeLower, barcodeClean;
    bool barcodeDigits = false;
    QString barcodeNoZeros;
    static InvSearchKey of(const QString& name, const QString& barcode);
};

// One product of a load, with what the filters and rows read of it.
struct InvItem {
    Product p;
    std::optional<int64_t> id;
    QString name;
    QString barcode;  // as sent (none: empty)
    InvSearchKey search;
    QString category;  // none: empty
    QString size, proba;  // trimmed; none: empty
    QString unit;  // "dona" when the product names none
    double stock = 0, sell = 0, cost = 0, discount = 0, sellAfter = 0;
    double lowLimit = 0;
    std::optional<int64_t> expiryMs;
    bool noCode = false;
    int tone = 0;
};

// What the shop and the user decide about the rules.
struct InvShop {
    QString type = QStringLiteral("oziq");
    bool requireBarcode = false;
    bool gold = false;
    bool hasExpiry = false;
    bool singlePiece = false;
    bool hasSizes = false;
    double lowDefault = 0;
    bool costHidden = false;
    // The signed-in shop and user.
    static InvShop current();
    static InvShop forType(const QString& type, bool requireBarcode, bool costHidden);
};

QList<InvItem> invItems(const QList<Product>& products, const InvShop& shop);

struct InvFigures {
    int kinds = 0;
    double units = 0;  // every unit added up: a count of stock, not a figure to show
    QList<QPair<QString, double>> stockByUnit;  // (unit, stock) of every item in stock, for units::totalsText
    std::optional<double> cost;
    double sell = 0;
    std::optional<int64_t> markup;
    int low = 0, out = 0, noPrice = 0, noCode = 0;
};

struct InvChip {
    QString key;
    QString label;
    int count = -1;  // -1: no number
};

struct InvPick {
    QString value;  // "" = the empty value (stored as "—")
    int count = 0;
};

struct InvPicks {
    QString query;
    QString filter = QStringLiteral("all");
    QString category, proba, size;
};

// What derive works out once for a load and a shop: nothing in it depends on
// the picks or the time, so a later derive over the same items reuses it.
struct InvBase {
    quint64 serial = 0;  // a new number for every base read
    InvShop shop;
    qsizetype count = 0;  // the items it was read from
    QStringList categories;  // in order of first appearance
    InvFigures fig;
    // Per item: the position of its category in categories (-1: none), of its
    // size in sizes and of its fineness in probas (every value, "" included).
    QList<int> catNo, sizeNo, probaNo;
    QStringList sizes, probas;
    QHash<QString, int> categoryAt, sizeAt, probaAt;  // the positions above by value
    // Per item: the rules that do not depend on the time (kFlag*).
    QList<quint8> flags;
    static constexpr quint8 kLow = 1, kOut = 2, kNoPrice = 4, kNoCode = 8;
};

struct InvDerived {
    QStringList categories;
    QList<int> filtered;  // indexes into the items
    QStringList sizes, probas;
    QList<int> shown;
    InvFigures fig;
    QList<InvChip> chips;
    QString shownFilter;
    int allCategories = 0, allSizes = 0, allProbas = 0;
    QList<InvPick> categoryCounts, sizeCounts, probaCounts;
    QHash<QString, int> counts;  // filterCount per key over the matched list
    int filterCount(const QString& key) const { return counts.value(key, -1); }
    // What the next derive over the same items and shop starts from: the
    // load's own values, and the items the search matched, for its text.
    std::shared_ptr<const InvBase> base;
    QString matchedText;  // the search as typed, trimmed
    QList<int> matched;
};

namespace inv_rules {

bool narxsiz(const InvItem& it, const InvShop& shop);
bool kodsiz(const InvItem& it, const InvShop& shop);
// The filter key's rule (the search applies apart).
bool passes(const QString& key, const InvItem& it, const InvShop& shop, int64_t nowMs);
// The search: blank matches everything; else name or barcode contains the text, or equal codes.
struct Query {
    explicit Query(const QString& text);
    bool blank = true;
    QString lower, clean, noZeros;
    bool digits = false;
    bool matches(const InvSearchKey& key) const;
    bool matches(const InvItem& it) const { return matches(it.search); }
    // The barcode equals the search text as a code (a matching part of it is not enough).
    bool sameCode(const InvSearchKey& key) const;
};
// previous: an earlier result over the same items (the same list, unchanged),
// or null. Its load values are taken when its shop is this one, and a search
// that only grew from its text looks among the items it matched.
InvDerived derive(const QList<InvItem>& items, const InvPicks& picks, const InvShop& shop, int64_t nowMs,
                  const InvDerived* previous = nullptr);

// The phone row's pieces.
struct Tag {
    QString text;
    QString tone;
};
bool lowMark(const InvItem& it, const InvShop& shop);
// The row status of the desk table: ("bad"/"warn", text) or none.
std::optional<Tag> status(const InvItem& it, const InvShop& shop, int64_t nowMs);
std::optional<Tag> tag(const InvItem& it, const InvShop& shop, int64_t nowMs);
// "bad", "warn" or none: the tone of the stock figure.
QString stockTone(const InvItem& it, const InvShop& shop);
QString priceText(const Product& p, double price);
// The right column: the price text and the second line (struck when the first is a discount).
struct PriceLines {
    QString price;
    bool discounted = false;
    QString second;
    bool struck = false;
};
PriceLines priceLines(const InvItem& it, bool costHidden);
QString belgi(const InvItem& it, const InvShop& shop);
QString shortSum(double amount);

} // namespace inv_rules

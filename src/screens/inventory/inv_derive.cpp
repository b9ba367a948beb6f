/*
 * Turns the product list into what the stock screen shows: matched and filtered rows, chip and
 * picker counts, totals over the whole stock, and the tags and price texts of a single row.
 * invItems flattens each product into plain values once, and derive then works with indices into
 * that list. derive narrows in three steps, search, then filter, then picks, and counts along the
 * way. What depends only on the items and the shop's rules sits in a shared InvBase, which the
 * next derive call reuses when it is given the previous result. That previous result must
 * therefore come from the same items in the same order.
 */
#include "screens/inventory/inv_derive.h"

#include "core/barcode.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/narx.h"
#include "core/perms.h"
#include "core/session.h"
#include "core/shop_types.h"
#include "core/units.h"
#include "screens/inventory/inv_common.h"
#include "ui/ds_bits.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// Accepts ASCII digits only and says false for empty text, so an empty cleaned code never takes
// part in the comparison without leading zeros.
bool invAllDigits(const QString& s) {
    if (s.isEmpty()) return false;
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

// Cuts leading zeros: "00123" gives "123", and a text of zeros only gives an empty one.
QString invNoZeros(const QString& s) {
    qsizetype i = 0;
    while (i < s.size() && s[i] == QLatin1Char('0')) ++i;
    return s.mid(i);
}

} // namespace

// An empty type falls back to "oziq" before the profile is looked up, so type, profile and gold
// flag always describe the same shop.
InvShop InvShop::forType(const QString& type, bool requireBarcode, bool costHidden) {
    InvShop s;
    s.type = type.isEmpty() ? QStringLiteral("oziq") : type;
    const ShopProfile prof = shop_types::shopProfile(s.type);
    s.requireBarcode = requireBarcode;
    s.gold = shop_types::isGoldType(s.type);
    s.hasExpiry = prof.hasExpiry;
    s.singlePiece = prof.singlePiece;
    s.hasSizes = prof.hasSizes;
    s.lowDefault = prof.lowStock;
    s.costHidden = costHidden;
    return s;
}

// Reads the session and the permission at the moment of the call; a later change of either needs a
// new InvShop. Note the negation: costHidden is true when the right is missing.
InvShop InvShop::current() {
    return forType(session::shopType.value_or(QStringLiteral("oziq")), session::requireBarcode,
                   !Perms::can(QStringLiteral("cost_view")));
}

// Does the lowercasing and code cleaning once per product, so that a search over the whole list
// only compares ready strings. Query prepares its text in the same way; the two must stay alike or
// equal codes stop matching.
InvSearchKey InvSearchKey::of(const QString& name, const QString& barcode) {
    InvSearchKey k;
    k.nameLower = name.toLower();
    k.hasBarcode = !barcode.isEmpty();
    k.barcodeLower = barcode.toLower();
    k.barcodeClean = barcode::kodTozala(barcode);
    k.barcodeDigits = invAllDigits(k.barcodeClean);
    k.barcodeNoZeros = invNoZeros(k.barcodeClean);
    return k;
}

// The result keeps the order of the products, one item for each, because derive addresses items by
// their position.
QList<InvItem> invItems(const QList<Product>& products, const InvShop& shop) {
    QList<InvItem> out;
    out.reserve(products.size());
    for (const Product& p : products) {
        InvItem it;
        it.p = p;
        it.id = p.id();
        it.name = p.name();
        it.barcode = p.barcode().value_or(QString());
        it.search = InvSearchKey::of(it.name, it.barcode);
        it.category = p.category().value_or(QString());
        it.size = p.size().value_or(QString()).trimmed();
        it.proba = p.proba().value_or(QString()).trimmed();
        it.unit = p.s("unit", QStringLiteral("dona"));
        // NaN and infinity become 0. A NaN stock would be neither above zero nor at or below it,
        // so the item would count as neither in stock nor sold out, and one such value would spoil
        // every sum.
        auto finite = [](double v) { return std::isfinite(v) ? v : 0.0; };
        it.stock = finite(p.stock());
        it.sell = finite(p.sellPrice());
        it.cost = finite(p.costPrice());
        it.discount = finite(p.discountPercent());
        // Worked out from the already cleaned price and discount, then cleaned again, since the
        // result goes straight into the sell total.
        it.sellAfter = finite(narx::priceAfter(it.sell, it.discount));
        it.lowLimit = inv_common::lowLimit(p, shop.lowDefault);
        it.expiryMs = inv_common::dateMs(p.expiryDate());
        it.noCode = p.noCode();
        it.tone = inv_common::toneIndex(it.name);
        out.push_back(std::move(it));
    }
    return out;
}

namespace inv_rules {

// Only goods in stock can lack a price. A zero or negative price counts as missing; when cost is
// hidden, a missing cost alone does not put the item on the list.
bool narxsiz(const InvItem& it, const InvShop& shop) {
    if (!(it.stock > 0)) return false;
    if (!(it.sell > 0)) return true;
    if (shop.costHidden) return false;
    return !(it.cost > 0);
}

// Needs all three: a shop that demands barcodes, the product's own no-code mark, and a barcode
// that is empty or blank.
bool kodsiz(const InvItem& it, const InvShop& shop) {
    return shop.requireBarcode && it.noCode && it.barcode.trimmed().isEmpty();
}

// "Kam qolgan" on the tile, the chip and the filter alike: still in stock, at or
// under its limit. Sold-out goods are counted and filtered as "Tugagan".
namespace {
// With a limit of 5, a stock of 5 is low, 6 is not, and 0 is sold out instead. Low and out never
// hold together.
bool runningLow(const InvItem& it) { return it.stock > 0 && it.stock <= it.lowLimit; }
} // namespace

// Tests one item against a filter key; an unknown key lets everything through. derive applies the
// same rules through its flags and its own expiry test, so a change here must be made there too.
bool passes(const QString& key, const InvItem& it, const InvShop& shop, int64_t nowMs) {
    if (key == QLatin1String("low")) return runningLow(it);
    if (key == QLatin1String("out")) return it.stock <= 0;
    // There is no lower bound, so goods already past their date pass as well; an item without a
    // date never does.
    if (key == QLatin1String("expiry")) return it.expiryMs && inv_common::daysFrom(*it.expiryMs, nowMs) <= 7;
    if (key == QLatin1String("narxsiz")) return narxsiz(it, shop);
    if (key == QLatin1String("kodsiz")) return kodsiz(it, shop);
    return true;
}

Query::Query(const QString& text) {
    const QString q = text.trimmed();
    blank = q.isEmpty();
    lower = q.toLower();
    clean = barcode::kodTozala(q);
    digits = invAllDigits(clean);
    noZeros = invNoZeros(clean);
}

// Goes from the name to the code: text inside the name, text inside the barcode as entered, and
// last an equal cleaned code, which also finds codes differing only in leading zeros.
bool Query::matches(const InvSearchKey& key) const {
    if (blank) return true;
    if (key.nameLower.contains(lower)) return true;
    if (!key.hasBarcode) return false;
    if (key.barcodeLower.contains(lower)) return true;
    return sameCode(key);
}

// Cleaned codes "00123" and "123" are the same, as both are all digits and leave "123". "A01" and
// "A1" are not, because zeros are ignored only between purely numeric codes. The empty check keeps
// two codes that clean to nothing from being equal.
bool Query::sameCode(const InvSearchKey& key) const {
    if (!key.hasBarcode || clean.isEmpty() || key.barcodeClean.isEmpty()) return false;
    if (clean == key.barcodeClean) return true;
    return digits && key.barcodeDigits && noZeros == key.barcodeNoZeros;
}

namespace {

// Decides whether an earlier InvBase may be reused. A new InvShop field that affects the base must
// be compared here, or old flags and figures would survive a change of the rule.
bool sameRules(const InvShop& a, const InvShop& b) {
    return a.type == b.type && a.requireBarcode == b.requireBarcode && a.gold == b.gold && a.hasExpiry == b.hasExpiry &&
           a.singlePiece == b.singlePiece && a.hasSizes == b.hasSizes && a.lowDefault == b.lowDefault &&
           a.costHidden == b.costHidden;
}

// Reads every item once and keeps what neither search, picks nor time can change. The number and
// flag lists run parallel to items, and each new base takes the next serial, so two bases can be
// told apart by it.
std::shared_ptr<const InvBase> readBase(const QList<InvItem>& items, const InvShop& shop) {
    static quint64 serials = 0;
    auto b = std::make_shared<InvBase>();
    b->serial = ++serials;
    b->shop = shop;
    b->count = items.size();
    b->catNo.resize(items.size());
    b->sizeNo.resize(items.size());
    b->probaNo.resize(items.size());
    b->flags.resize(items.size());
    // Gives each distinct value the next number in order of first appearance, which is also its
    // index in values. Later counting can then use plain arrays instead of hashing strings for
    // each item.
    auto numberOf = [](QHash<QString, int>& at, QStringList& values, const QString& v) {
        auto it = at.constFind(v);
        if (it != at.constEnd()) return *it;
        const int n = int(values.size());
        at.insert(v, n);
        values << v;
        return n;
    };
    double costSum = 0;
    InvFigures& fig = b->fig;
    for (int i = 0; i < items.size(); ++i) {
        const InvItem& it = items[i];
        // An item without a category gets -1 and adds no entry, whereas an empty size or fineness
        // is a value with a number of its own.
        b->catNo[i] = it.category.isEmpty() ? -1 : numberOf(b->categoryAt, b->categories, it.category);
        b->sizeNo[i] = numberOf(b->sizeAt, b->sizes, it.size);
        b->probaNo[i] = numberOf(b->probaAt, b->probas, it.proba);
        ++fig.kinds;
        if (it.stock > 0) {
            fig.units += it.stock;
            // One entry per item in stock, not per unit. fig.units beside it adds all amounts
            // together whatever their unit.
            fig.stockByUnit.append({it.unit, it.stock});
        }
        // Stands outside the stock check, so a negative stock lowers both the cost and the sell
        // total, while fig.units leaves it out.
        costSum += it.stock * it.cost;
        fig.sell += it.stock * it.sellAfter;
        quint8 f = 0;
        if (runningLow(it)) f |= InvBase::kLow;
        if (it.stock <= 0) f |= InvBase::kOut;
        if (narxsiz(it, shop)) f |= InvBase::kNoPrice;
        if (kodsiz(it, shop)) f |= InvBase::kNoCode;
        b->flags[i] = f;
        if (f & InvBase::kLow) ++fig.low;
        if (f & InvBase::kOut) ++fig.out;
        if (f & InvBase::kNoPrice) ++fig.noPrice;
        if (f & InvBase::kNoCode) ++fig.noCode;
    }
    // Without the right to see costs the figure stays unset, and so the markup below, which would
    // give the cost away, is not worked out either.
    if (!shop.costHidden) fig.cost = costSum;
    if (!shop.requireBarcode) fig.noCode = 0;
    if (fig.cost && *fig.cost > 0) {
        // Markup over cost in whole percent: sell 150 against cost 120 gives 30 / 120 * 100 = 25.
        // The finite check comes before the cast because converting infinity or NaN to an integer
        // is undefined.
        const double m = (fig.sell - *fig.cost) / *fig.cost * 100.0;
        if (std::isfinite(m)) fig.markup = int64_t(std::round(m));
    }
    return b;
}

// The items the search matches, in list order. A text that only grew from
// the previous one matches a part of what that matched: a name or a code that
// holds the longer text holds the shorter. Only an equal code can be new, and
// comparing codes for equality is cheap next to looking inside every name.
QList<int> matchedItems(const QList<InvItem>& items, const Query& query, const QString& text, const InvDerived* previous) {
    QList<int> out;
    // A blank search matches every index; an earlier full list is handed back as it is.
    if (query.blank) {
        if (previous && previous->matchedText.isEmpty() && previous->matched.size() == items.size()) return previous->matched;
        out.resize(items.size());
        for (int i = 0; i < items.size(); ++i) out[i] = i;
        return out;
    }
    if (previous && previous->matchedText == text) return previous->matched;
    const Query before(previous ? previous->matchedText : QString());
    // The longer text must contain the earlier one anywhere, not just at its start, so "col" may
    // grow from "ol" as well. After a blank or unrelated text the whole list is searched.
    if (!previous || before.blank || !query.lower.contains(before.lower)) {
        for (int i = 0; i < items.size(); ++i)
            if (query.matches(items[i])) out << i;
        return out;
    }
    out.reserve(previous->matched.size());
    for (const int i : previous->matched)
        if (query.matches(items[i])) out << i;
    // Without a cleaned code sameCode can match nothing, so the second pass over all items is
    // skipped.
    if (query.clean.isEmpty()) return out;
    QList<int> equal;
    // Finds items the shorter text missed. With cleaned barcode "123", the text "012" does not
    // match, but "0123" does, being equal without leading zeros. The binary search relies on out
    // being in ascending order, which each path of this function keeps.
    for (int i = 0; i < items.size(); ++i)
        if (query.sameCode(items[i].search) && !std::binary_search(out.cbegin(), out.cend(), i)) equal << i;
    if (equal.isEmpty()) return out;
    QList<int> merged;
    merged.reserve(out.size() + equal.size());
    // Both lists are ascending and share no index, so the merge restores list order without
    // duplicates, as the next narrowing call needs.
    std::merge(out.cbegin(), out.cend(), equal.cbegin(), equal.cend(), std::back_inserter(merged));
    return merged;
}

} // namespace

InvDerived derive(const QList<InvItem>& items, const InvPicks& picks, const InvShop& shop, int64_t nowMs,
                  const InvDerived* previous) {
    // Only the count and the shop's rules are compared here, not the items themselves. A caller
    // that has changed an item must pass no previous result, or the old flags and matches would be
    // used for the new data.
    if (previous && (!previous->base || previous->base->count != items.size() || !sameRules(previous->base->shop, shop)))
        previous = nullptr;
    InvDerived d;
    d.base = previous ? previous->base : readBase(items, shop);
    const InvBase& base = *d.base;
    d.categories = base.categories;
    // These figures cover the whole stock and do not move with the search, the filter or the
    // picks.
    d.fig = base.fig;

    const QString text = picks.query.trimmed();
    const Query query(text);
    d.matchedText = query.blank ? QString() : text;
    d.matched = matchedItems(items, query, d.matchedText, previous);

    // The counts over the matched list, and the filtered list.
    const QString& key = picks.filter;
    // The key is turned into an enum once, so the loop below compares no strings. An unknown key
    // keeps everything, as in passes.
    enum class Keep { All, Low, Out, Expiry, NoPrice, NoCode } keep = Keep::All;
    if (key == QLatin1String("low")) keep = Keep::Low;
    else if (key == QLatin1String("out")) keep = Keep::Out;
    else if (key == QLatin1String("expiry")) keep = Keep::Expiry;
    else if (key == QLatin1String("narxsiz")) keep = Keep::NoPrice;
    else if (key == QLatin1String("kodsiz")) keep = Keep::NoCode;
    const int matched = int(d.matched.size());
    int cLow = 0, cOut = 0, cExp = 0, cNoPrice = 0, cNoCode = 0;
    if (keep != Keep::All) d.filtered.reserve(matched / 4);
    for (const int i : std::as_const(d.matched)) {
        const quint8 f = base.flags[i];
        const InvItem& it = items[i];
        // Worked out on each call rather than kept as a flag, because it depends on nowMs while
        // the base outlives a single call.
        const bool exp = it.expiryMs && inv_common::daysFrom(*it.expiryMs, nowMs) <= 7;
        cLow += (f & InvBase::kLow) ? 1 : 0;
        cOut += (f & InvBase::kOut) ? 1 : 0;
        cExp += exp ? 1 : 0;
        cNoPrice += (f & InvBase::kNoPrice) ? 1 : 0;
        cNoCode += (f & InvBase::kNoCode) ? 1 : 0;
        bool in = true;
        switch (keep) {
        // Continues the loop over items, not just the switch. The counts are already taken by
        // then, and the whole matched list is copied after the loop.
        case Keep::All: continue;
        case Keep::Low: in = f & InvBase::kLow; break;
        case Keep::Out: in = f & InvBase::kOut; break;
        case Keep::Expiry: in = exp; break;
        case Keep::NoPrice: in = f & InvBase::kNoPrice; break;
        case Keep::NoCode: in = f & InvBase::kNoCode; break;
        }
        if (in) d.filtered << i;
    }
    if (keep == Keep::All) d.filtered = d.matched;
    d.counts.insert(QStringLiteral("all"), matched);
    d.counts.insert(QStringLiteral("low"), cLow);
    d.counts.insert(QStringLiteral("out"), cOut);
    d.counts.insert(QStringLiteral("expiry"), cExp);
    d.counts.insert(QStringLiteral("narxsiz"), cNoPrice);
    d.counts.insert(QStringLiteral("kodsiz"), cNoCode);

    // Sizes, probas, the shown list and the picker counts, over the filtered list.
    // -1: no pick, every value passes; -2: a value no item has, none passes.
    // A size or fineness picked as "—" is the empty value.
    auto pickedNo = [](const QString& picked, const QHash<QString, int>& at, bool dash) {
        // The two negative values must differ: an item without a category carries -1, so an
        // unknown category has to become -2 to match no item at all.
        if (picked.isEmpty()) return -1;
        return at.value(dash && picked == QStringLiteral("—") ? QString() : picked, -2);
    };
    const int pickCat = pickedNo(picks.category, base.categoryAt, false);
    const int pickSize = pickedNo(picks.size, base.sizeAt, true), pickProba = pickedNo(picks.proba, base.probaAt, true);
    QList<int> sizeN(base.sizes.size(), 0), probaN(base.probas.size(), 0), catN(base.categories.size(), 0);
    QList<quint8> sizeSeen(base.sizes.size(), 0), probaSeen(base.probas.size(), 0);
    const bool everyShown = pickCat == -1 && pickSize == -1 && pickProba == -1;
    for (const int i : std::as_const(d.filtered)) {
        const int sz = base.sizeNo[i], pr = base.probaNo[i], cat = base.catNo[i];
        // In order of first appearance in the filtered list: the sorts below keep it for equal places.
        if (!sizeSeen[sz]) {
            sizeSeen[sz] = 1;
            d.sizes << base.sizes[sz];
        }
        if (!probaSeen[pr]) {
            probaSeen[pr] = 1;
            d.probas << base.probas[pr];
        }
        const bool c = pickCat == -1 || cat == pickCat;
        const bool s = pickSize == -1 || sz == pickSize;
        const bool p = pickProba == -1 || pr == pickProba;
        // Sizes and finenesses are counted under the category pick only, so choosing one size does
        // not bring the others to zero. With sizes 38 and 40 in one category and 38 picked, both
        // still count 1.
        if (c) {
            ++sizeN[sz];
            ++probaN[pr];
            ++d.allSizes;
            ++d.allProbas;
        }
        // Categories are counted the other way round, under the size and fineness picks. Items
        // without a category enter the total only, so the total can exceed the sum of the
        // categories.
        if (p && s) {
            ++d.allCategories;
            if (cat >= 0) ++catN[cat];
        }
        if (!everyShown && c && p && s) d.shown << i;
    }
    if (everyShown) d.shown = d.filtered;
    inv_common::sortSizes(d.sizes);
    inv_common::sortProbas(d.probas);
    // Sorting has moved the values away from their numbers, so each count is found through the
    // value. A size stays listed with 0 when the picked category has none of it.
    for (const QString& s : d.sizes) d.sizeCounts << InvPick{s, sizeN[base.sizeAt.value(s)]};
    for (const QString& p : d.probas) d.probaCounts << InvPick{p, probaN[base.probaAt.value(p)]};
    // Lists every category of the stock, including those the current search or filter leaves at 0.
    for (int k = 0; k < base.categories.size(); ++k) d.categoryCounts << InvPick{base.categories[k], catN[k]};

    // Offered chips and the shown filter.
    d.chips << InvChip{QStringLiteral("all"), i18n::t(QStringLiteral("filterAll")), matched};
    if (!shop.singlePiece) d.chips << InvChip{QStringLiteral("low"), i18n::t(QStringLiteral("filterLow")), cLow};
    if (shop.hasExpiry) d.chips << InvChip{QStringLiteral("expiry"), i18n::t(QStringLiteral("filterExpiry")), cExp};
    // Offered while any item in the whole stock lacks a price, whatever the search finds, and also
    // while it is the chosen filter, so the active chip does not vanish when the last such item is
    // corrected.
    if (d.fig.noPrice > 0 || key == QLatin1String("narxsiz"))
        d.chips << InvChip{QStringLiteral("narxsiz"), i18n::t(QStringLiteral("filterNoPrice")), cNoPrice};
    if (shop.requireBarcode && (d.fig.noCode > 0 || key == QLatin1String("kodsiz")))
        d.chips << InvChip{QStringLiteral("kodsiz"), i18n::tx(QStringLiteral("Kodsiz"), QStringLiteral("Без кода")), cNoCode};
    // Carries -1 in place of a count, as no number is worked out for it.
    if (shop.gold) d.chips << InvChip{QStringLiteral("proba"), i18n::t(QStringLiteral("probaTab")), -1};
    d.shownFilter = QStringLiteral("all");
    // "out" never has a chip, so it is accepted here by name; any other key must be among the
    // offered chips, else "all" is reported.
    if (key == QLatin1String("out")) d.shownFilter = key;
    for (const InvChip& c : d.chips)
        if (c.key == key) d.shownFilter = key;
    return d;
}

// A shop of single pieces never marks goods as low, though the low flag and figure in the base are
// still set.
bool lowMark(const InvItem& it, const InvShop& shop) {
    return !shop.singlePiece && runningLow(it);
}

// The first rule that applies wins: sold out, then past its date, then at most 7 days left, then
// low. Zero days still counts as days left, with the "warn" tone.
std::optional<Tag> status(const InvItem& it, const InvShop& shop, int64_t nowMs) {
    if (it.stock <= 0) return Tag{i18n::tx(QStringLiteral("Tugagan"), QStringLiteral("Закончился")), QStringLiteral("bad")};
    if (shop.hasExpiry && it.expiryMs) {
        const int days = inv_common::daysFrom(*it.expiryMs, nowMs);
        const QString head = i18n::t(QStringLiteral("expiry")) + QStringLiteral(": ");
        if (days < 0)
            return Tag{head + QString::number(-days) + QLatin1Char(' ') + i18n::t(QStringLiteral("daysPassed")),
                       QStringLiteral("bad")};
        if (days <= 7)
            return Tag{head + QString::number(days) + QLatin1Char(' ') + i18n::t(QStringLiteral("daysLeft")),
                       QStringLiteral("warn")};
    }
    if (!shop.singlePiece && it.stock <= it.lowLimit)
        return Tag{i18n::tx(QStringLiteral("Kam qolgan"), QStringLiteral("Мало")), QStringLiteral("warn")};
    return std::nullopt;
}

// Orders the rules differently from status: a discount hides an expiry warning, and only a
// negative stock is named. An item at exactly zero gets no stock tag here.
std::optional<Tag> tag(const InvItem& it, const InvShop& shop, int64_t nowMs) {
    if (it.stock < 0) return Tag{i18n::tx(QStringLiteral("manfiy"), QStringLiteral("минус")), QStringLiteral("bad")};
    if (it.discount > 0)
        return Tag{QStringLiteral("−") + format::numText(it.discount) + QLatin1Char('%'), QStringLiteral("ok")};
    if (shop.hasExpiry && it.expiryMs) {
        const int days = inv_common::daysFrom(*it.expiryMs, nowMs);
        if (days <= 7) {
            if (days < 0)
                return Tag{QString::number(-days) + QLatin1Char(' ') + i18n::t(QStringLiteral("daysPassed")),
                           QStringLiteral("bad")};
            return Tag{i18n::tx(QStringLiteral("srogi"), QStringLiteral("срок")) + QLatin1Char(' ') + QString::number(days) +
                           QLatin1Char(' ') + i18n::tx(QStringLiteral("kun"), QStringLiteral("дн.")),
                       QStringLiteral("warn")};
        }
    }
    if (lowMark(it, shop)) return Tag{i18n::tx(QStringLiteral("kam qoldi"), QStringLiteral("мало")), QStringLiteral("warn")};
    return std::nullopt;
}

// Empty text means an ordinary stock with no special tone.
QString stockTone(const InvItem& it, const InvShop& shop) {
    if (it.stock <= 0) return QStringLiteral("bad");
    if (lowMark(it, shop)) return QStringLiteral("warn");
    return {};
}

// The part after " / " appears only when priceParts gives a text for it.
QString priceText(const Product& p, double price) {
    const units::PriceParts parts = units::priceParts(p.s("unit", QStringLiteral("dona")), p.priceQty(), price);
    QString out = i18n::group(parts.price);
    if (parts.text) out += QStringLiteral(" / ") + *parts.text;
    return out;
}

// With a discount the reduced price comes first and the full one is struck through below it,
// leaving no room for the cost. Otherwise the second line shows the cost or asks for one, and
// stays empty when costs are hidden.
PriceLines priceLines(const InvItem& it, bool costHidden) {
    PriceLines l;
    l.discounted = it.discount > 0;
    if (it.sell > 0) l.price = priceText(it.p, l.discounted ? it.sellAfter : it.sell);
    else l.price = QStringLiteral("—");
    if (l.discounted) {
        l.second = priceText(it.p, it.sell);
        l.struck = true;
    } else if (!costHidden) {
        if (it.cost > 0) l.second = i18n::tx(QStringLiteral("kelgan"), QStringLiteral("приход")) + QLatin1Char(' ') + i18n::group(it.cost);
        else l.second = i18n::tx(QStringLiteral("narx kiriting"), QStringLiteral("введите цену"));
    }
    return l;
}

// Missing fineness, size or stone go in as empty text, and the shop's type goes along with them.
QString belgi(const InvItem& it, const InvShop& shop) {
    return shop_types::itemLine(shop.type, it.p.proba().value_or(QString()), it.p.size().value_or(QString()),
                                it.p.stone().value_or(QString()), it.p.weightG());
}

QString shortSum(double amount) { return ds_bits::shortSum(amount); }

} // namespace inv_rules

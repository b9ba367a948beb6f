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

#include <QSet>

#include <cmath>

namespace {

bool invAllDigits(const QString& s) {
    if (s.isEmpty()) return false;
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

QString invNoZeros(const QString& s) {
    qsizetype i = 0;
    while (i < s.size() && s[i] == QLatin1Char('0')) ++i;
    return s.mid(i);
}

} // namespace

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

InvShop InvShop::current() {
    return forType(session::shopType.value_or(QStringLiteral("oziq")), session::requireBarcode,
                   !Perms::can(QStringLiteral("cost_view")));
}

QList<InvItem> invItems(const QList<Product>& products, const InvShop& shop) {
    QList<InvItem> out;
    out.reserve(products.size());
    for (const Product& p : products) {
        InvItem it;
        it.p = p;
        it.id = p.id();
        it.name = p.name();
        it.nameLower = it.name.toLower();
        it.barcode = p.barcode().value_or(QString());
        it.barcodeLower = it.barcode.toLower();
        it.barcodeClean = barcode::kodTozala(it.barcode);
        it.barcodeDigits = invAllDigits(it.barcodeClean);
        it.barcodeNoZeros = invNoZeros(it.barcodeClean);
        it.category = p.category().value_or(QString());
        it.size = p.size().value_or(QString()).trimmed();
        it.proba = p.proba().value_or(QString()).trimmed();
        auto finite = [](double v) { return std::isfinite(v) ? v : 0.0; };
        it.stock = finite(p.stock());
        it.sell = finite(p.sellPrice());
        it.cost = finite(p.costPrice());
        it.discount = finite(p.discountPercent());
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

bool narxsiz(const InvItem& it, const InvShop& shop) {
    if (!(it.stock > 0)) return false;
    if (!(it.sell > 0)) return true;
    if (shop.costHidden) return false;
    return !(it.cost > 0);
}

bool kodsiz(const InvItem& it, const InvShop& shop) {
    return shop.requireBarcode && it.noCode && it.barcode.trimmed().isEmpty();
}

// "Kam qolgan" on the tile, the chip and the filter alike: still in stock, at or
// under its limit. Sold-out goods are counted and filtered as "Tugagan".
namespace {
bool runningLow(const InvItem& it) { return it.stock > 0 && it.stock <= it.lowLimit; }
} // namespace

bool passes(const QString& key, const InvItem& it, const InvShop& shop, int64_t nowMs) {
    if (key == QLatin1String("low")) return runningLow(it);
    if (key == QLatin1String("out")) return it.stock <= 0;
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

bool Query::matches(const InvItem& it) const {
    if (blank) return true;
    if (it.nameLower.contains(lower)) return true;
    if (it.barcode.isEmpty()) return false;
    if (it.barcodeLower.contains(lower)) return true;
    if (clean.isEmpty() || it.barcodeClean.isEmpty()) return false;
    if (clean == it.barcodeClean) return true;
    return digits && it.barcodeDigits && noZeros == it.barcodeNoZeros;
}

InvDerived derive(const QList<InvItem>& items, const InvPicks& picks, const InvShop& shop, int64_t nowMs) {
    InvDerived d;
    const Query query(picks.query);
    const QString& key = picks.filter;
    const QString pickSize = picks.size == QStringLiteral("—") ? QString() : picks.size;
    const QString pickProba = picks.proba == QStringLiteral("—") ? QString() : picks.proba;
    auto catOk = [&](const InvItem& it) { return picks.category.isEmpty() || it.category == picks.category; };
    auto sizeOk = [&](const InvItem& it) { return picks.size.isEmpty() || it.size == pickSize; };
    auto probaOk = [&](const InvItem& it) { return picks.proba.isEmpty() || it.proba == pickProba; };

    int matched = 0;
    int cLow = 0, cOut = 0, cExp = 0, cNoPrice = 0, cNoCode = 0;
    QSet<QString> seenCat;
    double costSum = 0;
    for (int i = 0; i < items.size(); ++i) {
        const InvItem& it = items[i];
        // 1. categories, in order of first appearance
        if (!it.category.isEmpty() && !seenCat.contains(it.category)) {
            seenCat.insert(it.category);
            d.categories << it.category;
        }
        // 6. figures over the whole list
        ++d.fig.kinds;
        if (it.stock > 0) {
            d.fig.units += it.stock;
            d.fig.stockByUnit.append({it.p.s("unit", QStringLiteral("dona")), it.stock});
        }
        costSum += it.stock * it.cost;
        d.fig.sell += it.stock * it.sellAfter;
        if (runningLow(it)) ++d.fig.low;
        if (it.stock <= 0) ++d.fig.out;
        const bool np = narxsiz(it, shop);
        const bool nc = kodsiz(it, shop);
        if (np) ++d.fig.noPrice;
        if (nc) ++d.fig.noCode;
        // 7. matched list: the counts
        if (!query.matches(it)) continue;
        ++matched;
        if (runningLow(it)) ++cLow;
        if (it.stock <= 0) ++cOut;
        if (it.expiryMs && inv_common::daysFrom(*it.expiryMs, nowMs) <= 7) ++cExp;
        if (np) ++cNoPrice;
        if (nc) ++cNoCode;
        // 2. filtered list
        bool keep = true;
        if (key == QLatin1String("low")) keep = runningLow(it);
        else if (key == QLatin1String("out")) keep = it.stock <= 0;
        else if (key == QLatin1String("expiry")) keep = it.expiryMs && inv_common::daysFrom(*it.expiryMs, nowMs) <= 7;
        else if (key == QLatin1String("narxsiz")) keep = np;
        else if (key == QLatin1String("kodsiz")) keep = nc;
        if (keep) d.filtered << i;
    }
    if (!shop.costHidden) d.fig.cost = costSum;
    if (!shop.requireBarcode) d.fig.noCode = 0;
    if (d.fig.cost && *d.fig.cost > 0) {
        const double m = (d.fig.sell - *d.fig.cost) / *d.fig.cost * 100.0;
        if (std::isfinite(m)) d.fig.markup = int64_t(std::round(m));
    }
    d.counts.insert(QStringLiteral("all"), matched);
    d.counts.insert(QStringLiteral("low"), cLow);
    d.counts.insert(QStringLiteral("out"), cOut);
    d.counts.insert(QStringLiteral("expiry"), cExp);
    d.counts.insert(QStringLiteral("narxsiz"), cNoPrice);
    d.counts.insert(QStringLiteral("kodsiz"), cNoCode);

    // 3.-5. sizes, probas, shown list and the picker counts, over the filtered list
    QHash<QString, int> sizeN, probaN, catN;
    for (int i : d.filtered) {
        const InvItem& it = items[i];
        if (!sizeN.contains(it.size)) d.sizes << it.size;
        if (!probaN.contains(it.proba)) d.probas << it.proba;
        const bool c = catOk(it), s = sizeOk(it), pr = probaOk(it);
        sizeN[it.size] += c ? 1 : 0;
        probaN[it.proba] += c ? 1 : 0;
        if (c) {
            ++d.allSizes;
            ++d.allProbas;
        }
        if (pr && s) {
            ++d.allCategories;
            if (!it.category.isEmpty()) catN[it.category] += 1;
        }
        if (c && pr && s) d.shown << i;
    }
    inv_common::sortSizes(d.sizes);
    inv_common::sortProbas(d.probas);
    for (const QString& s : d.sizes) d.sizeCounts << InvPick{s, sizeN.value(s)};
    for (const QString& p : d.probas) d.probaCounts << InvPick{p, probaN.value(p)};
    for (const QString& c : d.categories) d.categoryCounts << InvPick{c, catN.value(c)};

    // 8. offered chips and the shown filter
    d.chips << InvChip{QStringLiteral("all"), i18n::t(QStringLiteral("filterAll")), matched};
    if (!shop.singlePiece) d.chips << InvChip{QStringLiteral("low"), i18n::t(QStringLiteral("filterLow")), cLow};
    if (shop.hasExpiry) d.chips << InvChip{QStringLiteral("expiry"), i18n::t(QStringLiteral("filterExpiry")), cExp};
    if (d.fig.noPrice > 0 || key == QLatin1String("narxsiz"))
        d.chips << InvChip{QStringLiteral("narxsiz"), i18n::t(QStringLiteral("filterNoPrice")), cNoPrice};
    if (shop.requireBarcode && (d.fig.noCode > 0 || key == QLatin1String("kodsiz")))
        d.chips << InvChip{QStringLiteral("kodsiz"), i18n::tx(QStringLiteral("Kodsiz"), QStringLiteral("Без кода")), cNoCode};
    if (shop.gold) d.chips << InvChip{QStringLiteral("proba"), i18n::t(QStringLiteral("probaTab")), -1};
    d.shownFilter = QStringLiteral("all");
    if (key == QLatin1String("out")) d.shownFilter = key;
    for (const InvChip& c : d.chips)
        if (c.key == key) d.shownFilter = key;
    return d;
}

bool lowMark(const InvItem& it, const InvShop& shop) {
    return !shop.singlePiece && runningLow(it);
}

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

QString stockTone(const InvItem& it, const InvShop& shop) {
    if (it.stock <= 0) return QStringLiteral("bad");
    if (lowMark(it, shop)) return QStringLiteral("warn");
    return {};
}

QString priceText(const Product& p, double price) {
    const units::PriceParts parts = units::priceParts(p.s("unit", QStringLiteral("dona")), p.priceQty(), price);
    QString out = i18n::group(parts.price);
    if (parts.text) out += QStringLiteral(" / ") + *parts.text;
    return out;
}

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

QString belgi(const InvItem& it, const InvShop& shop) {
    return shop_types::itemLine(shop.type, it.p.proba().value_or(QString()), it.p.size().value_or(QString()),
                                it.p.stone().value_or(QString()), it.p.weightG());
}

QString shortSum(double amount) { return ds_bits::shortSum(amount); }

} // namespace inv_rules

/*
 * Turns the stocktake's answers and typed counts into marks, and the marks into figures, labels
 * and the body of the finish. Marks come out of parseSession or grow through with(), are compared
 * with the books via goodsOf by overShort and money, and leave as JSON through countItems. The
 * finish's answer then goes through parseCountResult, and its rows through filterRows and sumDiff
 * to tileValue. The functions keep no state between calls: each result is a new value.
 */
#include "screens/inventory/stocktake_rules.h"
#include "core/monogram.h"

#include "core/i18n.h"
#include "core/transfer_util.h"
#include "core/units.h"

#include <algorithm>
#include <cmath>

namespace stocktake {

// None means not counted, which differs from a count of 0: callers skip the first and compare the
// second with the books.
std::optional<double> Marks::value(int64_t id) const {
    const auto it = qty_.constFind(id);
    if (it == qty_.constEnd()) return std::nullopt;
    return *it;
}

Marks Marks::with(int64_t id, double actual) const {
    Marks m = *this;
    // Must run before the insert below, which would make every id look known. order_ and qty_ hold
    // the same ids, each once; countItems relies on that.
    if (!m.qty_.contains(id)) m.order_.push_back(id);
    m.qty_.insert(id, actual);
    return m;
}

Marks Marks::without(int64_t id) const {
    Marks m = *this;
    if (m.qty_.remove(id) > 0) m.order_.removeOne(id);
    return m;
}

Session parseSession(const Json& answer) {
    Session s;
    if (!answer.is_object()) return s;
    // A missing or unreadable total stays 0, which jami() takes as a cue to use the number of
    // products.
    if (const auto it = answer.find("total"); it != answer.end()) s.total = json::asInt(*it).value_or(0);
    const auto marks = answer.find("marks");
    if (marks == answer.end() || !marks->is_array()) return s;
    for (const Json& m : *marks) {
        if (!m.is_object()) continue;
        const auto idIt = m.find("product_id");
        if (idIt == m.end()) continue;
        const std::optional<int64_t> id = json::asInt(*idIt);
        if (!id) continue;
        const auto a = m.find("actual");
        const std::optional<double> actual = a == m.end() ? std::nullopt : json::asDouble(*a);
        if (actual) {
            s.marks = s.marks.with(*id, *actual);
            // An id is in marks or in unreadable, not in both, and its last entry decides. Id 7
            // sent as 3, then null, then 4 ends as a mark of 4, placed in the order by its return.
            s.unreadable.removeAll(*id);
        } else {
            s.marks = s.marks.without(*id);
            if (!s.unreadable.contains(*id)) s.unreadable << *id;
        }
    }
    return s;
}

std::optional<double> markedActual(const Json& answer, std::optional<double> sent) {
    if (answer.is_object())
        if (const auto a = answer.find("actual"); a != answer.end())
            if (const std::optional<double> v = json::asDouble(*a)) return v;
    return sent;
}

std::optional<double> confirmedActual(const QString& text) {
    // "2,5" is read as 2.5, while "1,234.5" becomes "1.234.5", which is no number and so gives 0.
    const QString t = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).trimmed();
    if (t.isEmpty()) return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

int64_t jami(int64_t total, int productCount) { return total != 0 ? total : productCount; }

double fraction(int counted, int64_t jami) {
    // Keeps an empty list from dividing by zero; the clamp below covers more marks than the total.
    if (jami < 1) return 0;
    return std::clamp(double(counted) / double(jami), 0.0, 1.0);
}

// 1 of 8 is 0.125, so 12.5 rounds to "13%".
QString percentText(double fraction) {
    // Halves away from zero; the fraction is already clamped to 0..1.
    return QString::number(int64_t(std::round(fraction * 100))) + QLatin1Char('%');
}

QString figureText(int counted, int64_t jami) {
    return QString::number(counted) + QStringLiteral(" / ") + QString::number(jami);
}

// overShort and status both judge by this rounded value, so the tallies and the row labels agree,
// and the tiny remainders of floating-point subtraction don't turn a match into a difference.
double difference(double mark, double stock) { return transfer_util::r3(mark - stock); }

QList<Goods> goodsOf(const QList<Product>& products) {
    QList<Goods> out;
    out.reserve(products.size());
    for (const Product& p : products) out << Goods{p.id(), p.stock(), p.costPrice(), p.sellPrice()};
    return out;
}

OverShort overShort(const QList<Goods>& goods, const Marks& marks) {
    OverShort o;
    for (const Goods& g : goods) {
        const std::optional<double> m = g.id ? marks.value(*g.id) : std::nullopt;
        if (!m) continue;
        const double d = difference(*m, g.stock);
        if (d > 0) ++o.over;
        else if (d < 0) ++o.shortCount;
    }
    return o;
}

Money money(const QList<Goods>& goods, const Marks& marks) {
    Money m;
    for (const Goods& g : goods) {
        // The totals take in uncounted products too; only the lines after the mark check need a
        // count.
        m.atCost += g.cost * g.stock;
        m.atSell += g.sell * g.stock;
        const std::optional<double> mark = g.id ? marks.value(*g.id) : std::nullopt;
        if (!mark) continue;
        // Books 10, counted 8, cost 500: adds -1000. A cost of 0 would add nothing whatever the
        // gap, so such products are tallied apart in notPriced.
        m.diff += (*mark - g.stock) * g.cost;
        if (g.cost == 0 && *mark != g.stock) ++m.notPriced;
    }
    return m;
}

// Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2.
QString moneyText(double sum) { return i18n::group(std::floor(sum + 0.5)); }

QString moneyDiffText(double sum) {
    const double whole = std::floor(0.5 + sum);
    QString out = sum > 0 ? QStringLiteral("+") : QString();
    // The minus follows the rounded sum, so -0.4 shows as 0 without a sign. It is written here and
    // group() gets the positive size.
    out += whole < 0 ? QStringLiteral("-") + i18n::group(-whole) : i18n::group(whole);
    return out + QLatin1Char(' ') + i18n::t(QStringLiteral("currency"));
}

QString notPricedText(int n) {
    if (n <= 0) return {};
    const QString num = QString::number(n);
    // The first text already carries the number; the second keeps {n} and offers its plural forms
    // parted by "|".
    return i18n::txn(num + QStringLiteral(" ta tovarning narxi yo\u2018q \u2014 summalarga kirmadi"),
                     QStringLiteral("\u0423 {n} товара нет цены \u2014 не учтён|\u0423 {n} товаров нет цены \u2014 не учтены|"
                                    "\u0423 {n} товаров нет цены \u2014 не учтены"),
                     n);
}

Status status(std::optional<double> mark, double stock) {
    if (!mark) return {QStringLiteral("accent"), i18n::tx(QStringLiteral("Sanalmagan"), QStringLiteral("Не посчитан"))};
    const double d = difference(*mark, stock);
    if (d > 0) return {QStringLiteral("warn"), i18n::tx(QStringLiteral("Ortiqcha"), QStringLiteral("Излишек"))};
    if (d < 0) return {QStringLiteral("bad"), i18n::tx(QStringLiteral("Kamomad"), QStringLiteral("Недостача"))};
    return {QStringLiteral("ok"), i18n::tx(QStringLiteral("Mos keldi"), QStringLiteral("Совпало"))};
}

Status unreadableStatus() { return {QStringLiteral("warn"), i18n::t(QStringLiteral("invUnreadable"))}; }

QString signedQty(double diff) { return (diff > 0 ? QStringLiteral("+") : QString()) + units::qtyText(diff); }

QString initials(const QString& name) { return monogram::initials(name); }

CountResult parseCountResult(const Json& answer) {
    CountResult r;
    if (!answer.is_object()) return r;
    if (const auto items = answer.find("items"); items != answer.end() && items->is_array()) {
        for (const Json& it : *items) {
            if (!it.is_object()) continue;
            const JsonView row(it);
            if (row.n("diff") != 0) r.rows.push_back(row);
        }
    }
    if (const auto sk = answer.find("skipped"); sk != answer.end() && sk->is_array()) {
        for (const Json& it : *sk) {
            if (it.is_object()) r.skipped << JsonView(it).s("name");
        }
    }
    return r;
}

QList<JsonView> filterRows(const QList<JsonView>& rows, const QString& filter) {
    // Any other filter keeps all rows, so for diffs 3 and -5 sumDiff gives 3 for "over", -5 for
    // "short" and the net -2 otherwise.
    if (filter != QLatin1String("short") && filter != QLatin1String("over")) return rows;
    const bool over = filter == QLatin1String("over");
    QList<JsonView> out;
    for (const JsonView& r : rows)
        if (over ? r.n("diff") > 0 : r.n("diff") < 0) out.push_back(r);
    return out;
}

double sumDiff(const QList<JsonView>& rows, const QString& filter) {
    double s = 0;
    for (const JsonView& r : filterRows(rows, filter)) s += r.n("diff");
    return s;
}

QString tileValue(double sum) {
    const QString sign = sum > 0 ? QStringLiteral("+") : sum < 0 ? QStringLiteral("\u2212") : QString();
    // The size goes in without its sign, as the sign is already chosen above; a negative sum would
    // otherwise bring its own.
    return sign + units::qtyText(std::abs(sum));
}

Json countItems(const Marks& marks) {
    Json items = Json::array();
    // The dereference holds because each id in the order list has a quantity in the hash.
    for (const int64_t id : marks.ids()) items.push_back(Json{{"product_id", id}, {"actual", *marks.value(id)}});
    return items;
}

} // namespace stocktake

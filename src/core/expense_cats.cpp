/*
 * Answers lookups in a constant table of expense categories. The label and icon functions both go
 * through find_, a linear scan by exact key, and each has its own fallback, so an expense with an
 * unknown key can still be shown.
 */
#include "core/expense_cats.h"

#include "core/i18n.h"

namespace expense_cats {

const QList<ExpenseCat>& expenseCats() {
    static const QList<ExpenseCat> cats = {
        {"rent", "expCatRent", "house", "blue"},
        {"utilities", "expCatUtilities", "warning", "yellow"},
        {"salary", "expCatSalary", "employee", "teal"},
        {"transport", "expCatTransport", "truck", "amber"},
        {"tax", "expCatTax", "book", "indigo"},
        {"ads", "expCatAds", "star", "purple"},
        {"repair", "expCatRepair", "gear", "gray"},
        {"other", "expCatOther", "wallet", "pink"},
    };
    return cats;
}

std::optional<ExpenseCat> find_(const QString& key) {
    for (const auto& c : expenseCats())
        if (c.key == key) return c;
    return std::nullopt;
}

QString expenseCatLabel(const QString& key) {
    const auto c = find_(key);
    return c ? i18n::t(c->labelKey) : key;
}

std::pair<QString, QString> expenseCatIcon(const QString& key) {
    const auto c = find_(key);
    if (!c) return {QStringLiteral("gray"), QStringLiteral("wallet")};
    // The table row holds glyph before colour, while the returned pair holds colour first.
    return {c->color, c->glyph};
}

} // namespace expense_cats

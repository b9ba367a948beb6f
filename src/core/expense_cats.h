#pragma once
// The fixed expense categories, with their label keys and icons.

#include <QList>
#include <QString>

#include <optional>
#include <utility>

struct ExpenseCat {
    QString key;
    QString labelKey;  // translation key
    QString glyph;
    QString color;     // palette colour name
};

namespace expense_cats {

// The eight categories in their fixed order.
const QList<ExpenseCat>& expenseCats();
// The category's translated label; an unknown key shows as itself.
QString expenseCatLabel(const QString& key);
// (colour, glyph); an unknown key gets ("gray", "wallet").
std::pair<QString, QString> expenseCatIcon(const QString& key);
std::optional<ExpenseCat> find_(const QString& key);

} // namespace expense_cats

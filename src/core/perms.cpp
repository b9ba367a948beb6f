/*
 * Decides which navigation entries the current user sees and which permission keys that user
 * holds. navAllowed applies two conditions on the shop type, then looks up the entry's rule in a
 * static table and settles it against session::perms, directly for owner entries and through
 * Perms::can for permission keys. Session state is read on each call, so answers follow changes
 * there.
 */
#include "core/perms.h"

#include "core/session.h"

#include <QHash>

bool Perms::can(const QString& key) {
    const auto& list = session::perms;
    return !list || list->contains(key);
}

namespace perms {
namespace {

// Empty rule: always shown; kOwner: the owner only; else a permission key.
const QString kOwner = QStringLiteral("#owner");

const QHash<QString, QString>& navTable() {
    static const QHash<QString, QString> t = {
        {"tabHome", {}},
        {"tabCustomers", "customers"},
        {"tabAdd", "debt_add"},
        {"tabKassa", "pos"},
        {"tabProfile", {}},
        {"navScanner", "pos"},
        {"navSuppliers", "suppliers"},
        {"navOrders", "orders"},
        {"navReturns", "pos_return"},
        {"navReminders", "reminders"},
        {"navReports", "reports"},
        {"navExpenses", "expenses"},
        {"navInventory", "inventory"},
        {"navCatalog", "intake"},
        {"navAi", "ai"},
        {"navEmployees", kOwner},
        {"navKpi", kOwner},
        {"navBranches", kOwner},
        {"navNotifications", "stock"},
        {"navReferral", kOwner},
        {"navShop", "settings"},
        {"navLanguage", {}},
        {"navSettings", {}},
        {"navShift", {}},
        {"navWarranty", {}},
    };
    return t;
}

} // namespace

bool navAllowed(const QString& key) {
    const auto& type = session::shopType;
    // With no shop type set, navCatalog passes this test while navWarranty fails the next.
    if (key == QLatin1String("navCatalog") && type && *type == QLatin1String("oltin")) return false;
    if (key == QLatin1String("navWarranty") && !(type && *type == QLatin1String("telefon"))) return false;
    // An unlisted key yields an empty string too, so it counts as always shown.
    const QString rule = navTable().value(key);
    if (rule.isEmpty()) return true;
    if (rule == kOwner) return !session::perms.has_value();
    return Perms::can(rule);
}

} // namespace perms

/*
 * Checks which actions and menu entries a session is granted, by writing the permission list and
 * shop type straight into the global session state and asking Perms::can and perms::navAllowed.
 * Both inputs are optional values, so the data rows encode a missing one as text: "null" for no
 * list, an empty string for no shop type. A test body only sets that state and compares one
 * boolean, and the cases themselves live in the data tables. The state outlives a row, so it is
 * cleared after each one.
 */
#include "core/perms.h"
#include "core/session.h"

#include <QtTest>

namespace {
// "null" = the owner (no list); otherwise comma-separated permission keys ("" = an empty list).
void setPerms(const QString& spec) {
    // The empty spec needs its own branch because splitting "" at commas gives a list with one
    // empty string, not an empty list. "pos,stock" becomes the two keys pos and stock.
    if (spec == QLatin1String("null")) session::perms.reset();
    else session::perms = spec.isEmpty() ? QStringList() : spec.split(QLatin1Char(','));
}
void setType(const QString& type) {
    if (type.isEmpty()) session::shopType.reset();
    else session::shopType = type;
}
} // namespace

class TstPerms : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this after each data row, also when a failed QCOMPARE has left the test body
    // early.
    void cleanup() {
        session::perms.reset();
        session::shopType.reset();
    }

    void can_data() {
        QTest::addColumn<QString>("perms");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("owner may do anything") << "null" << "anything" << true;
        QTest::newRow("empty list grants nothing") << "" << "pos" << false;
        QTest::newRow("listed key") << "pos,stock" << "stock" << true;
        // "pos" is a prefix of "pos_return", so a prefix or substring match would wrongly pass
        // here.
        QTest::newRow("exact match only") << "pos" << "pos_return" << false;
        QTest::newRow("case matters") << "pos" << "POS" << false;
    }
    void can() {
        QFETCH(QString, perms);
        QFETCH(QString, key);
        QFETCH(bool, allowed);
        setPerms(perms);
        QCOMPARE(Perms::can(key), allowed);
    }

    void navAllowed_data() {
        QTest::addColumn<QString>("perms");
        QTest::addColumn<QString>("shopType");  // "" = none
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("allowed");
        // Shop-type rules come before the table, for the owner too.
        QTest::newRow("catalog hidden for oltin owner") << "null" << "oltin" << "navCatalog" << false;
        QTest::newRow("catalog for oziq owner") << "null" << "oziq" << "navCatalog" << true;
        QTest::newRow("catalog needs intake") << "pos" << "oziq" << "navCatalog" << false;
        QTest::newRow("catalog with intake") << "intake" << "oziq" << "navCatalog" << true;
        QTest::newRow("warranty oziq owner") << "null" << "oziq" << "navWarranty" << false;
        QTest::newRow("warranty no type") << "null" << "" << "navWarranty" << false;
        QTest::newRow("warranty telefon owner") << "null" << "telefon" << "navWarranty" << true;
        // The empty list still shows the entry: for warranty the shop type alone decides, with no
        // permission asked.
        QTest::newRow("warranty telefon employee") << "" << "telefon" << "navWarranty" << true;
        // Always-shown entries.
        for (const char* k : {"tabHome", "tabProfile", "navLanguage", "navSettings", "navShift"})
            QTest::newRow(qPrintable(QStringLiteral("%1 for bare employee").arg(k))) << "" << "oziq" << k << true;
        // Permission entries: hidden without, shown with.
        const std::pair<const char*, const char*> rules[] = {
            {"tabCustomers", "customers"}, {"tabAdd", "debt_add"},       {"tabKassa", "pos"},
            {"navScanner", "pos"},         {"navSuppliers", "suppliers"}, {"navOrders", "orders"},
            {"navReturns", "pos_return"},  {"navReminders", "reminders"}, {"navReports", "reports"},
            {"navExpenses", "expenses"},   {"navInventory", "inventory"}, {"navAi", "ai"},
            {"navNotifications", "stock"}, {"navShop", "settings"},
        };
        // Each pair gives two rows. For navReturns the list "other" hides the entry and the list
        // "pos_return" shows it. Because "other" is not empty, the first row also proves that
        // holding just some key is not enough.
        for (const auto& [key, perm] : rules) {
            QTest::newRow(qPrintable(QStringLiteral("%1 without %2").arg(key, perm))) << "other" << "oziq" << key << false;
            QTest::newRow(qPrintable(QStringLiteral("%1 with %2").arg(key, perm))) << perm << "oziq" << key << true;
        }
        // Owner-only entries: not even an employee holding every other key.
        for (const char* k : {"navEmployees", "navKpi", "navBranches", "navReferral"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 owner").arg(k))) << "null" << "oziq" << k << true;
            // The list contains employees, kpi, branches and referral, so a key named like the
            // entry does not open it either.
            QTest::newRow(qPrintable(QStringLiteral("%1 employee").arg(k)))
                << "pos,stock,settings,reports,employees,kpi,branches,referral" << "oziq" << k << false;
        }
        // Entries without a rule are visible by default, even with an empty list. A new entry that
        // must be restricted therefore needs its own rule.
        QTest::newRow("unknown key is shown") << "" << "oziq" << "navSomethingNew" << true;
    }
    void navAllowed() {
        QFETCH(QString, perms);
        QFETCH(QString, shopType);
        QFETCH(QString, key);
        QFETCH(bool, allowed);
        setPerms(perms);
        setType(shopType);
        // The local QString called perms does not hide the namespace, since only namespaces, types
        // and templates are considered for a name before "::".
        QCOMPARE(perms::navAllowed(key), allowed);
    }
};

QTEST_GUILESS_MAIN(TstPerms)
#include "tst_perms.moc"

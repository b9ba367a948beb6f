// The stock screen at desk width: the tiles, pills and "more" menu per shop
// profile, permission and transfer summary; the table's selection through
// reloads and the closed panel; the quick-edit panel's stepper, bar, markup
// and saves against the stand-in service; transfer picking by taps, typing
// and scans up to the send sheet; and one end-to-end run of all of it.
#include "core/api.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/session.h"
#include "screens/inventory/inv_desk.h"
#include "screens/inventory/inv_panel.h"
#include "screens/inventory/inventory_screen.h"
#include "screens/inventory/product_edit.h"
#include "screens/inventory/stocktake.h"
#include "screens/shell_screens.h"
#include "shell/nav.h"
#include "ui/common_views.h"
#include "ui/ds_controls.h"
#include "ui/inputs/fields.h"
#include "ui/navigator.h"
#include "ui/toast.h"
#include "shell/tour_keys.h"

#include "support/demo/demo.h"
#include "support/demo_sign_in.h"
#include "support/fixtures.h"
#include "support/notice_window.h"
#include "support/service_fixture.h"
#include "support/stub_service.h"
#include "support/wait.h"
#include "support/wedge.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <cmath>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include <atomic>

namespace {

// The stock screen as the desk shell mounts it: the first page of a wide navigator.
// The send sheet as the stock screen reaches it through the shell: every call
// recorded with its lines, answered at once as the case scripts it.
struct SendScript {
    QList<QList<PickLine>> calls;
    std::function<bool(const QList<PickLine>&, const std::function<void()>&)> answer;
};
SendScript& sendScript() {
    static SendScript s;
    return s;
}
QCoro::Task<bool> scriptedSendSheet(QWidget*, QList<PickLine> lines, std::function<void()> reload) {
    sendScript().calls << lines;
    co_return sendScript().answer ? sendScript().answer(lines, reload) : false;
}

struct DeskWindow : support::NoticeWindow {
    InventoryScreen* screen;
    explicit DeskWindow(bool autoLoad = true, int width = 1280, int height = 900)
        : screen(new InventoryScreen(QStringLiteral("stock-1"), std::nullopt, {.autoLoad = autoLoad})) {
        mount(screen, width, height);
    }
    template <class T>
    T* find(const QString& name) const {
        return screen->findChild<T*>(name);
    }
    QStringList moreKeys() const {
        QStringList out;
        for (const InvMoreEntry& e : screen->moreEntries()) out << e.key;
        return out;
    }
    InvTableModel* table() const { return qobject_cast<InvTableModel*>(screen->table()->model()); }
    InvTableModel* picks() const { return qobject_cast<InvTableModel*>(screen->pickList()->model()); }
    int pickRow(int64_t id) const { return picks()->rowOf(id); }
    void clickPickRow(int64_t id) {
        auto* v = screen->pickList();
        const QRect r = v->visualRect(picks()->index(pickRow(id)));
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 40, r.center().y()));
    }
};

Json deskRow(int64_t id, const char* name, double stock, const char* unit = "dona", Json extra = Json::object()) {
    Json p = {{"id", id}, {"name", name}, {"stock", stock}, {"unit", unit}, {"sell_price", 10000}, {"cost_price", 8000}};
    for (auto it = extra.begin(); it != extra.end(); ++it) p[it.key()] = it.value();
    return p;
}

QList<Product> deskList(const Json& rows) { return models::mapList<Product>(rows); }

// A shop of the type; an employee with the given permissions when the list is not null.
void deskShop(const char* type, const Json& permissions = Json()) {
    Json s = {{"id", 1}, {"name", "Baraka do'koni"}, {"shop_type", type}, {"require_barcode", false}};
    if (!permissions.is_null()) s["employee"] = {{"id", 7}, {"name", "Dilnoza"}, {"permissions", permissions}};
    Session::updateShop(s);
}

} // namespace

class TstInventoryDesk : public QObject, public support::ServiceFixture {
    Q_OBJECT

    int gets(const std::string& path) const { return int(stub->requestsTo("GET", path).size()); }

    void signIn() {
        QVERIFY(support::signInDemoOwner());
        QVERIFY(Session::shop());
        // Its prefetch reads /products too: the loads counted below are the screen's own.
        QVERIFY(support::waitSignInPrefetch());
    }
    bool loaded(DeskWindow& w) {
        return support::spinUntil([&] { return w.screen->loaded() && gets("/inventory/transfers/summary") >= 1; });
    }

private slots:
    void init() {
        support::resetAll();
        sendScript() = SendScript{};
        QVERIFY(startHomeAndService(support::StubShop::Demo));
        shell_screens::makers().sendSheet = &scriptedSendSheet;
        Session::init();
    }
    void cleanup() {
        support::spinFor(100);
        clock_::reset();
        stopService();
    }

    // The stock page hands its title to the desk's top bar only while it is the page on top: a reload
    // under another page (the reminders opened over it) leaves that page's title alone.
    void deskTitleOnlyWhileOnTop() {
        deskShop("oziq");
        Shell::instance().deskMode = true;
        DeskWindow w(false);
        const QString stock = i18n::t(QStringLiteral("navInventory"));
        auto titled = [](const QString& title, const QString& sub) {
            const auto t = Shell::currentDeskTitle();
            return t && t->title == title && t->subtitle.value_or(QString()) == sub;
        };
        w.screen->applyProducts(deskList(Json::array({deskRow(1, "Non", 60), deskRow(2, "Sut", 2)})));
        QVERIFY(support::spinUntil([&] { return titled(stock, "2 xil tovar"); }));
        auto* over = new QWidget;
        w.root.pushRoute(over, QStringLiteral("navReminders"));
        Shell::setDeskTitle(QStringLiteral("Eslatmalar"), QStringLiteral("2 ta eslatma tayyor"));
        w.screen->applyProducts(deskList(Json::array({deskRow(1, "Non", 60), deskRow(2, "Sut", 2), deskRow(3, "Un", 0)})));
        support::spinFor(100);
        QVERIFY2(titled("Eslatmalar", "2 ta eslatma tayyor"), qPrintable(Shell::currentDeskTitle()->title));
        // On top again, its next figures are handed over.
        w.root.pop();
        QVERIFY(support::spinUntil([&] { return w.root.depth() == 1; }));
        w.screen->applyProducts(deskList(Json::array({deskRow(1, "Non", 60), deskRow(2, "Sut", 2), deskRow(3, "Un", 0),
                                                      deskRow(4, "Tuz", 9)})));
        QVERIFY(support::spinUntil([&] { return titled(stock, "4 xil tovar"); }));
        Shell::instance().deskMode = false;
    }

    // --- tiles, pills, toolbar and the more menu -------------------------------------------------------

    // The stock figure gives one figure per unit (kilograms are not pieces); counts of kinds carry no "шт".
    void stockFiguresKeepUnitsApart_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("stock");
        QTest::addColumn<QString>("kinds");
        QTest::addColumn<QString>("low");
        QTest::newRow("uz") << "uz" << "62 dona · 12.5 kg" << "4 xil" << "1 ta";
        QTest::newRow("ru") << "ru" << "62 шт · 12.5 кг" << "4 вида" << "1";
    }
    void stockFiguresKeepUnitsApart() {
        QFETCH(QString, lang);
        QFETCH(QString, stock);
        QFETCH(QString, kinds);
        QFETCH(QString, low);
        // A shop that names no language brings Uzbek back: the reader's language is chosen after it.
        deskShop("oziq", Json());
        I18n::setLang(lang);
        DeskWindow w(false);
        w.screen->applyProducts(deskList(Json::array(
            {deskRow(1, "Non", 60), deskRow(2, "Sut", 2), deskRow(3, "Kartoshka", 12.5, "kg"), deskRow(4, "Un", -1, "kg")})));
        const InvStatTile* summary = w.find<InvStatTile>("inv-summary");
        QCOMPARE(summary->opts().subtitle, stock);
        QCOMPARE(summary->opts().value, kinds);
        QCOMPARE(w.find<InvStatTile>("inv-tile-low")->opts().value, low);
        QVERIFY(!w.find<InvStatTile>("inv-tile-out")->opts().value.contains(QStringLiteral("шт")));
        I18n::setLang("uz");
    }

    void tilesPillsAndButtons_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("permissions");  // "" = the owner
        QTest::addColumn<bool>("lowTile");
        QTest::addColumn<bool>("outPill");
        QTest::addColumn<bool>("costs");
        QTest::addColumn<bool>("addButton");
        QTest::newRow("grocery owner") << "oziq" << QByteArray() << true << true << true << true;
        QTest::newRow("phones") << "telefon" << QByteArray() << false << false << true << true;
        QTest::newRow("employee without costs") << "oziq" << QByteArray(R"(["stock"])") << true << true << false << false;
        QTest::newRow("employee with intake") << "kiyim" << QByteArray(R"(["stock", "intake", "cost_view"])") << true
                                              << true << true << true;
    }
    void tilesPillsAndButtons() {
        QFETCH(QString, type);
        QFETCH(QByteArray, permissions);
        QFETCH(bool, lowTile);
        QFETCH(bool, outPill);
        QFETCH(bool, costs);
        QFETCH(bool, addButton);
        deskShop(type.toLatin1().constData(), permissions.isEmpty() ? Json() : *json::parse(permissions));
        DeskWindow w(false);
        QVERIFY(w.screen->desk());
        w.screen->applyProducts(deskList(Json::array({deskRow(1, "Non", 60), deskRow(2, "Sut", 2), deskRow(3, "Un", 0)})));
        QCOMPARE(bool(w.find<InvStatTile>("inv-tile-low")), lowTile);
        QVERIFY(w.find<InvStatTile>("inv-tile-out"));
        QCOMPARE(bool(w.find<InvPill>("inv-pill-out")), outPill);
        QVERIFY(w.find<InvPill>("inv-pill-all")->active());
        QCOMPARE(w.find<InvPill>("inv-pill-all")->count(), 3);
        auto* value = w.find<InvStatTile>("inv-values");
        QCOMPARE(value->opts().value, costs ? QStringLiteral("496 000") : QStringLiteral("—"));
        // The sell value stays in the tooltip either way.
        QVERIFY2(value->toolTip().endsWith(i18n::fmt(620000)), qPrintable(value->toolTip()));
        QCOMPARE(w.screen->shop().costHidden, !costs);
        QCOMPARE(bool(w.find<InvToolButton>("inv-add")), addButton);
        QCOMPARE(w.find<InvStatTile>("inv-summary")->opts().value, QStringLiteral("3 xil"));
        // The low tile sets its filter.
        if (lowTile) {
            // One meaning for "Kam qolgan": Sut (2 left); Un is sold out and counted as "Tugagan".
            QCOMPARE(w.find<InvStatTile>("inv-tile-low")->opts().value, QStringLiteral("1 ta"));
            QCOMPARE(w.find<InvPill>("inv-pill-low")->count(), 1);
            w.find<InvStatTile>("inv-tile-low")->tap();
            QCOMPARE(w.screen->filterKey(), QStringLiteral("low"));
            QVERIFY(w.find<InvPill>("inv-pill-low")->active());
            QCOMPARE(w.screen->table()->model()->rowCount(), 1);
        }
        // The phone's widgets are not in the desk's way.
        QVERIFY(!w.screen->list()->isVisibleTo(w.screen));
        QVERIFY(w.screen->table()->isVisibleTo(w.screen));
        // The tour finds the desk's views and types into its search.
        QCOMPARE(TourTargets::widgetOf("inv-summary"), static_cast<QWidget*>(w.find<InvStatTile>("inv-summary")));
        QCOMPARE(TourTargets::widgetOf("inv-list-item"), static_cast<QWidget*>(w.screen->table()));
        QCOMPARE(TourTargets::widgetOf("inv-scan")->findChild<InvMoreButton*>(), w.find<InvMoreButton>("inv-more"));
        QVERIFY(TourTargets::write("inv-search", "Sut"));
        QCOMPARE(w.screen->picks().query, QStringLiteral("Sut"));
        QCOMPARE(w.table()->productCount(), 1);
    }

    // The desk search shows its hint whole at 1280 in every language (the pills make room instead).
    void searchHintWhole_data() {
        QTest::addColumn<QString>("lang");
        QTest::newRow("uz") << "uz";
        QTest::newRow("uz_cyrl") << "uz_cyrl";
        QTest::newRow("ru") << "ru";
    }
    void searchHintWhole() {
        QFETCH(QString, lang);
        I18n::setLang(lang);
        deskShop("oziq");
        DeskWindow w(false);
        w.screen->applyProducts(deskList(Json::array({deskRow(1, "Non", 60), deskRow(2, "Sut", 2), deskRow(3, "Un", 0)})));
        QApplication::processEvents();
        auto* field = qobject_cast<SearchField*>(TourTargets::widgetOf("inv-search"));
        QVERIFY(field && field->isVisibleTo(w.screen));
        QLineEdit* e = field->edit();
        const int room = e->contentsRect().width() - e->textMargins().left() - e->textMargins().right();
        const int hint = int(std::ceil(QFontMetricsF(e->font()).horizontalAdvance(e->placeholderText())));
        QVERIFY2(hint <= room, qPrintable(QStringLiteral("%1: %2 > %3").arg(e->placeholderText()).arg(hint).arg(room)));
        I18n::setLang(QStringLiteral("uz"));
    }

    // Every filter pill shows whole with its count beside the search and the
    // buttons, in each language, from the widest desk down to the stock page
    // beside the side panel of a 1366 window (1060) and a 1100 window (1024).
    void pillsWholeWithTheirCounts_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("lang");
        for (const int width : {1280, 1060, 1024, 1000})
            for (const char* lang : {"uz", "uz_cyrl", "ru"})
                QTest::addRow("%d %s", width, lang) << width << QString::fromLatin1(lang);
    }
    void pillsWholeWithTheirCounts() {
        QFETCH(int, width);
        QFETCH(QString, lang);
        I18n::setLang(lang);
        deskShop("oziq");
        DeskWindow w(false, width);
        // Two-digit counts on every pill: 26 in all, 12 low, 10 sold out.
        Json rows = Json::array();
        for (int i = 1; i <= 26; ++i)
            rows.push_back(deskRow(i, "Tovar", i <= 12 ? 2 : i <= 22 ? 0 : 40, "dona",
                                   {{"low_stock_threshold", 5}, {"category", i % 2 ? "Bakaleya" : "Ichimliklar"}}));
        w.screen->applyProducts(deskList(rows));
        QVERIFY(w.screen->desk());
        const QHash<QString, int> counts{{"all", 26}, {"low", 12}, {"out", 10}};
        auto* toolbar = w.find<InvToolbar>("inv-toolbar");
        QVERIFY(toolbar);
        // What stands in the way, or nothing once the row is laid out at the window's width.
        auto fault = [&]() -> QString {
            if (w.screen->width() != width || !toolbar->isVisible() || toolbar->width() < 100) return QStringLiteral("not laid out");
            QWidget* viewport = toolbar->pills()->scroller()->viewport();
            for (auto it = counts.begin(); it != counts.end(); ++it) {
                auto* pill = w.find<InvPill>("inv-pill-" + it.key());
                if (!pill || !pill->isVisibleTo(w.screen)) return it.key() + QStringLiteral(" missing");
                if (pill->count() != it.value()) return it.key() + QStringLiteral(" counts %1").arg(pill->count());
                const QRect shown(pill->mapTo(viewport, QPoint(0, 0)), pill->size());
                if (!viewport->rect().contains(shown) || pill->width() < pill->sizeHint().width())
                    return QStringLiteral("%1 cut: %2 wide of %3, at %4 in %5")
                        .arg(pill->label()).arg(pill->width()).arg(pill->sizeHint().width()).arg(shown.x()).arg(viewport->width());
            }
            // The parts of the row stand apart, inside it.
            QList<QWidget*> parts{toolbar->pills(), w.screen->searchField()};
            for (const char* name : {"inv-scan", "inv-category", "inv-excel", "inv-add"})
                parts << toolbar->findChild<QWidget*>(QString::fromLatin1(name));
            for (int i = 0; i < parts.size(); ++i) {
                if (!parts[i] || !parts[i]->isVisibleTo(w.screen)) return QStringLiteral("part %1 missing").arg(i);
                const QRect a(parts[i]->mapTo(toolbar, QPoint(0, 0)), parts[i]->size());
                if (!toolbar->rect().contains(a)) return QStringLiteral("part %1 outside the row").arg(i);
                for (int j = 0; j < i; ++j)
                    if (a.intersects(QRect(parts[j]->mapTo(toolbar, QPoint(0, 0)), parts[j]->size())))
                        return QStringLiteral("parts %1 and %2 overlap").arg(j).arg(i);
            }
            return QString();
        };
        support::spinUntil([&] { return fault().isEmpty(); });
        const QString f = fault();
        I18n::setLang(QStringLiteral("uz"));
        QVERIFY2(f.isEmpty(), qPrintable(f));
    }

    // The counts on the filters and the pickers follow every search and tap,
    // in both layouts, though the rows around them are not built again.
    void countsFollowTheSearch_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("desk") << 1280;
        QTest::newRow("phone") << 390;
    }
    void countsFollowTheSearch() {
        QFETCH(int, width);
        deskShop("kiyim");
        DeskWindow w(false, width);
        const bool desk = w.screen->desk();
        QCOMPARE(desk, width >= 1000);
        w.screen->applyProducts(deskList(Json::array({
            deskRow(1, "Ko'ylak oq", 2, "dona", {{"size", "M"}, {"category", "Kiyim"}, {"low_stock_threshold", 5}}),
            deskRow(2, "Ko'ylak ko'k", 0, "dona", {{"size", "L"}, {"category", "Kiyim"}}),
            deskRow(3, "Shim", 10, "dona", {{"size", "M"}, {"category", "Shim"}}),
        })));
        auto filterCount = [&](const QString& key) {
            if (desk) {
                auto* pill = w.find<InvPill>("inv-pill-" + key);
                return pill ? pill->count() : -100;
            }
            auto* chip = w.find<CountChip>("inv-chip-" + key);
            return chip ? chip->count() : -100;
        };
        auto pickCount = [&](const QString& name) {
            auto* chip = w.find<CountChip>(name);
            return chip ? chip->count() : -100;
        };
        auto shown = [&] { return desk ? w.table()->productCount() : w.screen->list()->model()->rowCount(); };
        QCOMPARE(filterCount("all"), 3);
        QCOMPARE(pickCount("inv-size-row-M"), 2);
        QLineEdit* edit = w.screen->searchField()->edit();
        edit->setText("ko'ylak");
        QCOMPARE(shown(), 2);
        QCOMPARE(filterCount("all"), 2);
        QCOMPARE(filterCount("low"), 1);
        QCOMPARE(pickCount("inv-size-row-M"), 1);
        QCOMPARE(pickCount("inv-size-row-L"), 1);
        QCOMPARE(pickCount("inv-size-row-all"), 2);
        if (desk) {
            QCOMPARE(filterCount("out"), 1);
        } else {
            QCOMPARE(pickCount("inv-category-row-Kiyim"), 2);
            QCOMPARE(pickCount("inv-category-row-Shim"), 0);
        }
        // One letter more, then back to nothing.
        edit->setText("ko'ylak o");
        QCOMPARE(filterCount("all"), 1);
        QCOMPARE(pickCount("inv-size-row-M"), 1);
        QVERIFY(!w.find<CountChip>("inv-size-row-L"));
        edit->clear();
        QCOMPARE(filterCount("all"), 3);
        QCOMPARE(pickCount("inv-size-row-M"), 2);
        if (!desk) QCOMPARE(pickCount("inv-category-row-Shim"), 1);
        // A tap on the low filter: its selection, the rows and the picker counts follow.
        w.screen->setFilter("low");
        QCOMPARE(shown(), 1);
        QCOMPARE(pickCount("inv-size-row-all"), 1);
        if (desk) {
            QVERIFY(w.find<InvPill>("inv-pill-low")->active());
            QVERIFY(!w.find<InvPill>("inv-pill-all")->active());
            w.screen->setFilter("all");
            QVERIFY(w.find<InvPill>("inv-pill-all")->active());
            QVERIFY(!w.find<InvPill>("inv-pill-low")->active());
        } else {
            QVERIFY(w.find<CountChip>("inv-chip-low")->selected());
        }
    }

    void theExcelButtonsState() {
        deskShop("oziq");
        DeskWindow w(false);
        w.screen->applyProducts({});
        QVERIFY(!w.find<InvToolButton>("inv-excel")->isEnabled());
        w.screen->applyProducts(deskList(Json::array({deskRow(1, "Non", 60)})));
        QVERIFY(w.find<InvToolButton>("inv-excel")->isEnabled());
        // A filter that hides every product keeps it.
        w.screen->setQuery(QStringLiteral("pista"));
        QVERIFY(w.find<InvToolButton>("inv-excel")->isEnabled());
        QVERIFY(w.find<QWidget>("inv-empty"));
        w.screen->setQuery({});
        w.screen->startSelect();
        QVERIFY(!w.find<InvToolButton>("inv-excel"));
        QVERIFY(!w.find<InvToolButton>("inv-add"));
    }

    void moreMenuEntries_data() {
        QTest::addColumn<QByteArray>("summary");  // "" = none
        QTest::addColumn<QByteArray>("permissions");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("transfersLabel");
        QTest::newRow("no summary") << QByteArray() << QByteArray() << "expiry|stocktake|scanner" << "";
        QTest::newRow("no branches, no history") << QByteArray(R"({"targets": 0, "has_any": false})") << QByteArray()
                                                 << "expiry|stocktake|scanner" << "";
        QTest::newRow("history only") << QByteArray(R"({"targets": 0, "has_any": true, "incoming_pending": 0})")
                                      << QByteArray() << "expiry|transfers|stocktake|scanner" << "O'tkazmalar";
        QTest::newRow("branches and incoming") << QByteArray(R"({"targets": 2, "incoming_pending": 3})") << QByteArray()
                                               << "expiry|transfers|pick|stocktake|scanner" << "O'tkazmalar · 3";
        QTest::newRow("no transfer right") << QByteArray(R"({"targets": 2})") << QByteArray(R"(["stock"])")
                                           << "expiry|transfers|stocktake|scanner" << "O'tkazmalar";
    }
    void moreMenuEntries() {
        QFETCH(QByteArray, summary);
        QFETCH(QByteArray, permissions);
        QFETCH(QString, keys);
        QFETCH(QString, transfersLabel);
        deskShop("oziq", permissions.isEmpty() ? Json() : *json::parse(permissions));
        DeskWindow w(false);
        w.screen->applyProducts(deskList(Json::array({deskRow(1, "Non", 60), deskRow(2, "Sut", 2)})));
        if (!summary.isEmpty()) w.screen->applySummary(TransferSummary(*json::parse(summary)));
        QCOMPARE(w.moreKeys().join('|'), keys);
        for (const InvMoreEntry& e : w.screen->moreEntries())
            if (e.key == "transfers") QCOMPARE(e.label, transfersLabel);
        auto* more = w.find<InvMoreButton>("inv-more");
        QVERIFY(more);
        // The tour's scan step points at the holder around the stocktake one around the button.
        QCOMPARE(more->parentWidget()->objectName(), QStringLiteral("inv-stocktake"));
        QCOMPARE(more->parentWidget()->parentWidget()->objectName(), QStringLiteral("inv-scan"));
        QVERIFY(!more->highlighted());
        // A menu filter highlights its entry and the button.
        w.screen->setFilter(QStringLiteral("expiry"));
        more = w.find<InvMoreButton>("inv-more");
        QVERIFY(more->highlighted());
        std::unique_ptr<QMenu> menu(more->buildMenu(nullptr));
        QCOMPARE(menu->actions().size(), int(keys.count('|')) + 1);
        QVERIFY(menu->actions().first()->font().bold());
        QVERIFY(menu->actions().first()->text().startsWith(i18n::t("filterExpiry") + " · "));
        // Choosing the scanner entry runs its action; choosing the filter entry sets it.
        w.screen->setFilter(QStringLiteral("all"));
        w.screen->moreEntries().first().action();
        QCOMPARE(w.screen->filterKey(), QStringLiteral("expiry"));
        // Picking hides the transfers, pick and stocktake entries.
        if (keys.contains("pick")) {
            w.screen->startSelect();
            QCOMPARE(w.moreKeys().join('|'), QStringLiteral("expiry|scanner"));
        }
    }

    void stocktakeGetsThePendingCount_data() {
        QTest::addColumn<QByteArray>("summary");
        QTest::addColumn<int>("pending");
        QTest::newRow("both ways") << QByteArray(R"({"targets": 1, "incoming_pending": 2, "outgoing_pending": 1})") << 3;
        QTest::newRow("none") << QByteArray() << 0;
    }
    void stocktakeGetsThePendingCount() {
        QFETCH(QByteArray, summary);
        QFETCH(int, pending);
        deskShop("oziq");
        DeskWindow w(false);
        w.screen->applyProducts(deskList(Json::array({deskRow(1, "Non", 60), deskRow(2, "Sut", 2)})));
        if (!summary.isEmpty()) w.screen->applySummary(TransferSummary(*json::parse(summary)));
        auto t = w.screen->openStocktake();
        QVERIFY(support::spinUntil([&] { return w.root.depth() == 2; }));
        auto* page = dynamic_cast<StocktakePage*>(w.root.top()->widget());
        QVERIFY(page);
        QCOMPARE(page->pending(), pending);
        QCOMPARE(page->productCount(), 2);
        w.root.pop();
    }

    // --- the table's selection -------------------------------------------------------------------------

    void selectionThroughReloadsAndClosing() {
        deskShop("oziq");
        DeskWindow w(false);
        const Json rows = Json::array({deskRow(1, "Non", 60), deskRow(2, "Sut", 2), deskRow(3, "Un", 9)});
        w.screen->applyProducts(deskList(rows));
        // The first shown row by default, with its panel.
        QCOMPARE(w.screen->selectedProduct()->id(), std::optional<int64_t>(1));
        QVERIFY(w.find<InvEditPanel>("inv-panel-1"));
        // A tap selects; the panel is built fresh for it.
        auto* view = w.screen->table();
        const QRect r = view->visualRect(w.table()->index(2));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
        QCOMPARE(w.screen->selectedProduct()->id(), std::optional<int64_t>(3));
        QVERIFY(!w.find<InvEditPanel>("inv-panel-1"));
        auto* panel = w.find<InvEditPanel>("inv-panel-3");
        QVERIFY(panel);
        // A reload keeps the id selected and resets the panel's typing.
        panel->nameBox()->setText(QStringLiteral("Un 2 kg"));
        w.screen->applyProducts(deskList(rows));
        QCOMPARE(w.screen->selectedProduct()->id(), std::optional<int64_t>(3));
        QCOMPARE(w.screen->panel(), panel);
        QCOMPARE(panel->nameBox()->text(), QStringLiteral("Un"));
        // A rebuild over the same data keeps the typing.
        panel->nameBox()->setText(QStringLiteral("Un 2 kg"));
        w.screen->setCategory({});
        QCOMPARE(panel->nameBox()->text(), QStringLiteral("Un 2 kg"));
        // Not shown any more: the first shown row.
        w.screen->setFilter(QStringLiteral("low"));
        QCOMPARE(w.screen->selectedProduct()->id(), std::optional<int64_t>(2));
        // Closing removes the panel and the highlight until the next tap.
        QTest::mouseClick(w.screen->panel()->findChild<DsIconButton*>("inv-panel-close"), Qt::LeftButton);
        QVERIFY(support::spinUntil([&] { return !w.screen->panel(); }));
        QVERIFY(!w.screen->selectedProduct());
        w.screen->applyProducts(deskList(rows));
        QVERIFY(!w.screen->selectedProduct());
        view->tapRow(0);
        QVERIFY(w.screen->panel());
        QCOMPARE(w.screen->selectedProduct()->id(), std::optional<int64_t>(2));
        // A double tap opens the card.
        view->doubleTapRow(0);
        QVERIFY(support::spinUntil([&] { return w.root.depth() == 2; }));
        QCOMPARE(dynamic_cast<ProductEditPage*>(w.root.top()->widget())->product().name(), QStringLiteral("Sut"));
        w.root.pop();
    }

    // --- the quick-edit panel ---------------------------------------------------------------------------

    void panelStepperBarAndMarkup() {
        deskShop("oziq");
        DeskWindow w(false);
        w.screen->applyProducts(deskList(Json::array({deskRow(1, "Shakar", 0.4, "kg", {{"low_stock_threshold", 5}})})));
        InvEditPanel* p = w.screen->panel();
        QVERIFY(p);
        QVERIFY(p->minusButton()->isEnabled());
        QTest::mouseClick(p->minusButton(), Qt::LeftButton);
        QCOMPARE(p->stockEdit()->text(), QStringLiteral("0"));
        QVERIFY(!p->minusButton()->isEnabled());
        QCOMPARE(p->levelBar()->level().tone, QStringLiteral("bad"));
        p->stockEdit()->clear();
        QTest::mouseClick(p->plusButton(), Qt::LeftButton);
        QCOMPARE(p->stockEdit()->text(), QStringLiteral("1"));
        QCOMPARE(p->levelBar()->level().tone, QStringLiteral("warn"));
        QTest::keyClicks(p->stockEdit(), "0");  // 10 of a limit of 5
        QCOMPARE(p->levelBar()->level().fill, 1.0);
        QCOMPARE(p->levelBar()->level().tone, QStringLiteral("ok"));
        // Markup: 10 000 over 8 000; hidden at a cost of 0; a loss in the bad tone.
        QVERIFY(p->markupStrip()->isVisibleTo(p));
        QCOMPARE(p->markupLabel()->text(), QStringLiteral("+25% · 2 000 so'm"));
        p->costBox()->edit()->setText(QStringLiteral("0"));
        QVERIFY(!p->markupStrip()->isVisibleTo(p));
        p->costBox()->edit()->setText(QStringLiteral("12500"));
        QCOMPARE(p->costBox()->text(), QStringLiteral("12 500"));  // reformatted on every change
        QVERIFY(p->markupStrip()->isVisibleTo(p));
        QCOMPARE(p->markupStrip()->property("tone").toString(), QStringLiteral("bad"));
        QCOMPARE(p->markupLabel()->text(), QStringLiteral("-20% · -2 500 so'm"));
        QCOMPARE(p->findChild<QLabel*>("inv-panel-threshold")->text(), QStringLiteral("Kam qolgan chegarasi: 5 kg"));
    }

    // A name the cell cannot hold on one line (beside the panel at 1366: "Kolbasa Doktorsk…")
    // takes two lines instead of a cut; a short one keeps its one line at its size.
    void tableNamesWhole_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("lines");
        QTest::newRow("short") << "Non" << 1;
        QTest::newRow("two words") << "Kolbasa Doktorskaya 500 g" << 2;
        QTest::newRow("three words") << "Pechenye Yubileynoe sutli" << 2;
    }
    void tableNamesWhole() {
        QFETCH(QString, name);
        QFETCH(int, lines);
        // The name cell of a 1366 desk with the side panel and the edit panel open.
        const qreal cell = 118;
        const text_fit::Fit fit = InvTableDelegate::nameFit(name, cell);
        QVERIFY2(!fit.cut, qPrintable(fit.shown()));
        QCOMPARE(int(fit.lines.size()), lines);
        if (lines == 1) QCOMPARE(fit.font.pixelSize(), 14);
        // Two lines and the category under them stand inside the row.
        QVERIFY(text_fit::linesHeight(fit) + QFontMetricsF(DsType::font(11, 400)).height() <= InvTableDelegate::kRowHeight - 4);
    }

    // However short the window, the table keeps five rows in view and the edit panel its
    // name field above its buttons (at 1366 x 768 it showed three rows and only the buttons):
    // the page scrolls instead, and its bar takes none of the table's width.
    void shortWindowKeepsTableAndPanel_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("1060 x 560") << 1060 << 560;
        QTest::newRow("1280 x 460") << 1280 << 460;
        QTest::newRow("1280 x 900") << 1280 << 900;
    }
    void shortWindowKeepsTableAndPanel() {
        QFETCH(int, width);
        QFETCH(int, height);
        deskShop("oziq");
        DeskWindow w(false, width, height);
        Json rows = Json::array();
        for (int i = 1; i <= 30; ++i) rows.push_back(deskRow(i, "Guruch", 10 + i));
        w.screen->applyProducts(deskList(rows));
        InvEditPanel* p = w.screen->panel();
        QVERIFY(p);
        QVERIFY(support::spinUntil([&] { return w.screen->table()->viewport()->height() >= 5 * InvTableDelegate::kRowHeight; }));
        QWidget* name = p->findChild<QWidget*>("inv-panel-name-box");
        QVERIFY(name && name->isVisibleTo(p));
        const QRect nameInPanel(name->mapTo(p, QPoint(0, 0)), name->size());
        const QRect save(p->findChild<QWidget*>("inv-panel-cancel")->mapTo(p, QPoint(0, 0)), QSize(1, 1));
        QVERIFY2(nameInPanel.bottom() < save.top(), "the panel's name field is hidden under its buttons");
        // A tall window shows no needless scroll; a short one scrolls to the panel's buttons.
        auto* page = w.screen->findChild<QScrollArea*>("inv-desk-page");
        QVERIFY(page);
        if (height >= 900) QCOMPARE(page->verticalScrollBar()->maximum(), 0);
        if (height < 500) QVERIFY(page->verticalScrollBar()->maximum() > 0);
        auto* card = w.find<QWidget>("inv-table");
        QVERIFY(card);
        QVERIFY2(card->mapTo(w.screen, QPoint(card->width(), 0)).x() + theme::space::xl + p->width() <= w.screen->width(),
                 "the panel is pushed past the screen's edge");
    }

    void panelWithoutRights() {
        deskShop("oziq", Json::array({"stock"}));
        DeskWindow w(false);
        w.screen->applyProducts(deskList(Json::array({deskRow(1, "Non", 6)})));
        InvEditPanel* p = w.screen->panel();
        QVERIFY(!p->costBox()->isVisibleTo(p));
        QVERIFY(!p->markupStrip()->isVisibleTo(p));
        QVERIFY(!p->sellBox()->isEnabled());
        QVERIFY(p->nameBox()->isEnabled());
        const Json b = *p->body();
        QVERIFY(!b.contains("sell_price") && !b.contains("cost_price") && !b.contains("discount_percent"));
    }

    void panelSavesRebasesAndStays() {
        signIn();
        std::atomic<int> patches{0};
        std::mutex mu;
        QList<Json> bodies;
        stub->on("PATCH", "^/products/(\\d+)$", [&](const support::RecordedRequest& r) {
            std::lock_guard lock(mu);
            bodies << r.json();
            if (++patches == 1)
                return support::StubReply::json({{"error", "stock_changed"}, {"message", "Qoldiq o'zgargan"},
                                                 {"current", 57}}, 409);
            return support::StubReply::json({{"id", 101}});
        });
        DeskWindow w;
        QVERIFY(loaded(w));
        InvEditPanel* p = w.screen->panel();
        QVERIFY(p);
        const QString name = p->product().name();
        const int loadsBefore = gets("/products");
        p->stockEdit()->setText(QStringLiteral("65"));
        QTest::mouseClick(p->saveButton(), Qt::LeftButton);
        QVERIFY(support::spinUntil([&] { return !p->saving() && patches == 1; }));
        QCOMPARE(w.toastTitle(), i18n::t("stock_changed"));
        QCOMPARE(p->stockBase(), 57.0);
        QCOMPARE(p->stockEdit()->text(), QStringLiteral("65"));
        w.messenger.hideCurrent();
        // The second save sends the typed stock over the server's.
        QTest::mouseClick(p->saveButton(), Qt::LeftButton);
        QVERIFY(support::spinUntil([&] { return gets("/products") == loadsBefore + 1; }));
        {
            std::lock_guard lock(mu);
            QCOMPARE(bodies.size(), 2);
            QCOMPARE(bodies[1]["stock"].get<int64_t>(), 65);
            QCOMPARE(bodies[1]["stock_before"].get<double>(), 57.0);
        }
        QVERIFY(support::spinUntil([&] { return w.toastTitle() == i18n::t("toastProductSaved"); }));
        QCOMPARE(w.toastText(), name);
        // The panel stays on the same product.
        QVERIFY(support::spinUntil([&] { return w.screen->panel() && w.screen->panel()->stockEdit()->text() == "60"; }));
        // An empty name sends nothing and says nothing.
        w.screen->panel()->nameBox()->setText(QStringLiteral("  "));
        support::await(w.screen->panel()->save());
        QCOMPARE(patches.load(), 2);
    }

    // --- pick mode --------------------------------------------------------------------------------------

    void pickModeEntersAndLeaves() {
        deskShop("oltin");
        DeskWindow w(false);
        w.screen->applyProducts(deskList(Json::array({deskRow(1, "Uzuk", 2, "dona", {{"proba", "585"}}),
                                                      deskRow(2, "Zanjir", 12.5, "gramm", {{"proba", "750"}}),
                                                      deskRow(3, "Sirg'a", 0)})));
        w.screen->setFilter(QStringLiteral("proba"));
        w.screen->startSelect();
        QCOMPARE(w.screen->filterKey(), QStringLiteral("all"));
        QVERIFY(w.find<QWidget>("inv-pick-banner"));
        QVERIFY(!w.find<QWidget>("inv-summary"));
        QVERIFY(!w.screen->table()->isVisibleTo(w.screen));
        QCOMPARE(w.picks()->productCount(), 3);
        QCOMPARE(w.find<QLabel>("inv-pick-count")->text(), i18n::t("trSelectedN", {{"n", "0"}}));
        QVERIFY(!w.find<DsButton>("inv-pick-continue")->isEnabled());
        // A dimmed row ignores taps; others tick.
        w.clickPickRow(3);
        QVERIFY(w.screen->pickMap().isEmpty());
        w.clickPickRow(1);
        w.clickPickRow(2);
        QCOMPARE(w.screen->pickMap().ids(), (QList<int64_t>{1, 2}));
        QCOMPARE(w.find<QLabel>("inv-pick-count")->text(), i18n::t("trSelectedN", {{"n", "2"}}));
        // Steppers on the picked rows that carry one: a piece with 2 and a measured unit.
        QVERIFY(w.screen->pickField(1));
        QVERIFY(w.screen->pickField(2));
        // The fineness view while picking keeps the picks and the bar.
        w.screen->setFilter(QStringLiteral("proba"));
        QVERIFY(w.find<QWidget>("inv-proba-weights"));
        QVERIFY(!w.screen->pickList()->isVisibleTo(w.screen));
        QVERIFY(w.find<QWidget>("inv-pick-bar")->isVisibleTo(w.screen));
        QCOMPARE(w.screen->pickMap().size(), 2);
        // Back leaves pick mode, not the page; a second back is the page's own.
        QVERIFY(w.screen->handleBack());
        QVERIFY(!w.screen->pickMode());
        QVERIFY(!w.screen->handleBack());
        QVERIFY(w.screen->pickMap().isEmpty());
        QVERIFY(!w.find<QWidget>("inv-pick-bar")->isVisibleTo(w.screen));
        support::spinFor(20);
        QVERIFY(!w.screen->pickField(1));
    }

    void pickFieldsTypeBlurAndStep() {
        deskShop("oziq");
        DeskWindow w(false);
        w.screen->applyProducts(deskList(Json::array({deskRow(1, "Guruch", 2.3456, "kg"), deskRow(2, "Gugurt", 1),
                                                      deskRow(3, "Non", 7)})));
        w.root.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.root));
        w.screen->startSelect();
        w.clickPickRow(1);
        w.clickPickRow(2);
        // A piece with one to send shows no stepper, only its quantity.
        QVERIFY(!w.screen->pickField(2));
        QCOMPARE(w.screen->pickMap().text(2), QStringLiteral("1"));
        InvPickStepper* st = w.screen->pickField(1);
        QVERIFY(st);
        QCOMPARE(st->field()->text(), QStringLiteral("1"));
        st->field()->setFocus();
        QVERIFY(support::spinUntil([&] { return st->field()->hasFocus(); }));
        st->field()->selectAll();
        QTest::keyClicks(st->field(), "1,5x", {}, 60);  // at a person's pace, not a scanner's
        QCOMPARE(st->field()->text(), QStringLiteral("1,5"));  // no letter gets in
        QCOMPARE(w.screen->pickMap().text(1), QStringLiteral("1,5"));
        QCOMPARE(w.screen->pickField(1), st);  // typing keeps the field
        QTest::mouseClick(st->plusButton(), Qt::LeftButton);
        QCOMPARE(w.screen->pickMap().text(1), QStringLiteral("2.346"));
        QCOMPARE(st->field()->text(), QStringLiteral("2.346"));
        QVERIFY(!st->plusButton()->isEnabled());
        // A scan at the sendable quantity says so by name.
        w.screen->addPick(w.screen->byId(1).value(), 1);
        QCOMPARE(w.toastTitle(), i18n::t("trMaxReached"));
        QCOMPARE(w.toastText(), QStringLiteral("Guruch"));
        // Typed above it: kept until the field is left, then cut.
        st->field()->setFocus();
        st->field()->selectAll();
        QTest::keyClicks(st->field(), "9", {}, 60);
        QCOMPARE(w.screen->pickMap().text(1), QStringLiteral("9"));
        // Continue refuses while it stands above the stock; leaving the field happens first and cuts it.
        st->field()->selectAll();
        QTest::keyClicks(st->field(), "9", {}, 60);
        w.screen->setFocus();
        QCOMPARE(w.screen->pickMap().text(1), QStringLiteral("2.346"));
        // Typed zero unticks on leaving.
        st->field()->setFocus();
        st->field()->selectAll();
        QTest::keyClicks(st->field(), "0", {}, 60);
        w.screen->setFocus();
        QVERIFY(!w.screen->pickMap().contains(1));
        QCOMPARE(w.screen->pickMap().ids(), QList<int64_t>{2});
    }

    void pickRowsAtPhoneWidth() {
        deskShop("oziq");
        DeskWindow w(false, 390);
        QVERIFY(!w.screen->desk());
        w.screen->applyProducts(deskList(Json::array({deskRow(1, "Guruch", 5, "kg"), deskRow(2, "Non", 0)})));
        w.screen->applySummary(TransferSummary(Json{{"targets", 1}}));
        // The phone's pick chip enters pick mode; the same painted rows and steppers.
        w.find<DsChip>("inv-pick")->tap();
        QVERIFY(w.screen->pickMode());
        QVERIFY(!w.find<DsChip>("inv-excel"));
        QVERIFY(w.screen->pickList()->isVisibleTo(w.screen));
        QVERIFY(!w.screen->list()->isVisibleTo(w.screen));
        w.clickPickRow(1);
        w.clickPickRow(2);  // nothing to send: ignored
        QCOMPARE(w.screen->pickMap().ids(), QList<int64_t>{1});
        QVERIFY(support::spinUntil([&] { return w.screen->pickField(1) && w.screen->pickField(1)->isVisibleTo(w.screen); }));
        QVERIFY(w.screen->pickField(1)->geometry().right() <= w.screen->pickList()->viewport()->width());
        QTest::mouseClick(w.screen->pickField(1)->minusButton(), Qt::LeftButton);
        QVERIFY(w.screen->pickMap().isEmpty());
    }

    void continueRefusesAndSends() {
        signIn();
        DeskWindow w;
        QVERIFY(loaded(w));
        const Product non = w.screen->byId(101).value();
        const Product sut = w.screen->byId(102).value();
        w.screen->startSelect();
        w.screen->togglePick(non);
        w.screen->togglePick(sut);
        // Above the stock as typed (no field shown to cut it): refused by name.
        inv_pick::PickMap over = w.screen->pickMap();
        over.set(*sut.id(), "25");
        w.screen->commitPicks(over, sut.id());
        support::await(w.screen->openSend());
        QCOMPARE(w.toastTitle(), i18n::t("trMaxReached"));
        QCOMPARE(w.toastText(), sut.name());
        QVERIFY(sendScript().calls.isEmpty());
        // Dismissed: the picks stay.
        over.set(*sut.id(), "3");
        w.screen->commitPicks(over);
        sendScript().answer = [](const QList<PickLine>&, const std::function<void()>&) { return false; };
        support::await(w.screen->openSend());
        QCOMPARE(sendScript().calls.size(), 1);
        QVERIFY(w.screen->pickMode());
        // Sent: pick mode ends, the list and the summary load again.
        sendScript().answer = [](const QList<PickLine>&, const std::function<void()>&) { return true; };
        const int loads = gets("/products"), summaries = gets("/inventory/transfers/summary");
        support::await(w.screen->openSend());
        const QList<PickLine> sent = sendScript().calls.last();
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[0].product.name(), non.name());
        QCOMPARE(sent[0].qty, 1.0);
        QCOMPARE(sent[1].qty, 3.0);
        QVERIFY(!w.screen->pickMode());
        QVERIFY(support::spinUntil([&] {
            return gets("/products") == loads + 1 && gets("/inventory/transfers/summary") == summaries + 1;
        }));
    }

    void scanPicks_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("toast");   // a key, "" = none
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("picked");  // id=text, "" = nothing picked
        QTest::addColumn<int>("reloads");
        QTest::newRow("unknown") << "123456" << "invScanNotFound" << "123456" << "" << 0;
        QTest::newRow("no stock") << "4780030000029" << "trScanNoStock" << "Un Oliy nav 2 kg" << "" << 0;
        QTest::newRow("a piece") << "4780000100013" << "" << "" << "101=1" << 0;
        QTest::newRow("a scale code") << "scale" << "" << "" << "104=0.75" << 0;
        QTest::newRow("not listed until the reload") << "4780000999990" << "" << "" << "900=1" << 1;
    }
    void scanPicks() {
        QFETCH(QString, code);
        QFETCH(QString, toast);
        QFETCH(QString, second);
        QFETCH(QString, picked);
        QFETCH(int, reloads);
        signIn();
        std::atomic<int> productLoads{0};
        const Json base = support::demo::demoShelf();
        stub->on("GET", "/products", [&, base](const support::RecordedRequest&) {
            Json list = base;
            if (++productLoads > 1) list.push_back(deskRow(900, "Yangi sharbat", 6));
            return support::StubReply::json(list);
        });
        stub->on("GET", "/barcodes/lookup", [&, base](const support::RecordedRequest&) {
            Json out = {{"product", nullptr}};
            for (const auto& p : base)
                if (p.value("barcode", Json()).is_string() && p["barcode"].get<std::string>() == code.toStdString())
                    out["product"] = p;
            if (code == "4780000999990") out["product"] = deskRow(900, "Yangi sharbat", 6);
            if (code == "scale") {
                for (const auto& p : base)
                    if (p.value("id", 0) == 104) out["product"] = p;
                out["scale"] = {{"plu", "104"}, {"qty", 0.75}};
            }
            return support::StubReply::json(out);
        });
        std::vector<Haptic> haptics;
        Toast::haptic = [&](Haptic h) { haptics.push_back(h); };
        DeskWindow w;
        QVERIFY(loaded(w));
        w.screen->startSelect();
        const int before = productLoads;
        support::await(w.screen->scanPick(code));
        QCOMPARE(productLoads - before, reloads);
        QCOMPARE(w.toastTitle(), toast.isEmpty() ? QString() : i18n::t(toast));
        QCOMPARE(w.toastText(), second);
        if (picked.isEmpty()) {
            QVERIFY(w.screen->pickMap().isEmpty());
            QCOMPARE(int(std::count(haptics.begin(), haptics.end(), Haptic::HeavyImpact)), 1);
        } else {
            const QStringList kv = picked.split('=');
            QCOMPARE(w.screen->pickMap().ids(), QList<int64_t>{kv[0].toLongLong()});
            QCOMPARE(w.screen->pickMap().text(kv[0].toLongLong()), kv[1]);
            QCOMPARE(int(std::count(haptics.begin(), haptics.end(), Haptic::Selection)), 1);
        }
        Toast::haptic = nullptr;
    }

    // --- end to end ------------------------------------------------------------------------------------

    void editInThePanelThenPickAndSend() {
        support::ManualClock clock(clock_::nowMs());
        signIn();
        stub->clearRequests();
        DeskWindow w;
        w.root.activateWindow();
        const bool active = QTest::qWaitForWindowActive(&w.root);
        QVERIFY(loaded(w));
        const int rows = w.table()->productCount();
        QVERIFY(rows > 10);
        // Select the third row with the pointer; the panel opens on it.
        auto* view = w.screen->table();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(w.table()->index(2)).center());
        InvEditPanel* p = w.screen->panel();
        QVERIFY(p);
        const Product chosen = p->product();
        QCOMPARE(chosen.name(), QStringLiteral("Coca-Cola 1.5 l"));
        // Edit and save: the PATCH body, then a reload that keeps the row selected.
        p->nameBox()->edit()->setText(QStringLiteral("Coca-Cola 1,5 l"));
        QTest::mouseClick(p->plusButton(), Qt::LeftButton);
        const int loads = gets("/products");
        QTest::mouseClick(p->saveButton(), Qt::LeftButton);
        QVERIFY(support::spinUntil([&] { return gets("/products") == loads + 1 && w.screen->panel() &&
                                                w.screen->panel()->product().name() == "Coca-Cola 1,5 l"; }));
        const auto patches = stub->requestsTo("PATCH", "/products/103");
        QCOMPARE(int(patches.size()), 1);
        const Json body = patches[0].json();
        QCOMPARE(body["name"].get<std::string>(), std::string("Coca-Cola 1,5 l"));
        QCOMPARE(body["stock"].get<int64_t>(), int64_t(chosen.stock()) + 1);
        QCOMPARE(body["stock_before"].get<double>(), chosen.stock());
        QCOMPARE(body["sell_price"].get<int64_t>(), int64_t(chosen.sellPrice()));
        QVERIFY(!body.contains("image"));
        QCOMPARE(w.screen->selectedProduct()->id(), chosen.id());
        QCOMPARE(w.screen->table()->isVisibleTo(w.screen), true);

        // Pick two products: one by a tap, one by a wedge scan.
        const auto pickEntry = [&] {
            for (const InvMoreEntry& e : w.screen->moreEntries())
                if (e.key == "pick") return e;
            return InvMoreEntry{};
        }();
        QVERIFY(pickEntry.action);
        pickEntry.action();
        QVERIFY(w.screen->pickMode());
        w.clickPickRow(101);
        QCOMPARE(w.screen->pickMap().text(101), QStringLiteral("1"));
        w.root.activateWindow();
        if (!active || !QTest::qWaitForWindowActive(&w.root)) QSKIP("the platform gives no active window");
        w.screen->searchField()->edit()->setFocus();
        QVERIFY(support::spinUntil([&] { return w.screen->searchField()->edit()->hasFocus(); }));
        support::wedgeScan("4780012340017");
        QVERIFY(support::spinUntil([&] { return w.screen->pickMap().contains(102); }));
        QCOMPARE(w.screen->searchField()->edit()->text(), QString());
        QCOMPARE(w.find<QLabel>("inv-pick-count")->text(), i18n::t("trSelectedN", {{"n", "2"}}));
        // Continue hands both lines to the send sheet.
        sendScript().answer = [](const QList<PickLine>&, const std::function<void()>&) { return true; };
        QTest::mouseClick(w.find<DsButton>("inv-pick-continue"), Qt::LeftButton);
        QVERIFY(support::spinUntil([&] { return sendScript().calls.size() == 1; }));
        const QList<PickLine> lines = sendScript().calls.first();
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].product.id(), std::optional<int64_t>(101));
        QCOMPARE(lines[1].product.id(), std::optional<int64_t>(102));
        QVERIFY(support::spinUntil([&] { return !w.screen->pickMode(); }));
        QVERIFY(w.screen->table()->isVisibleTo(w.screen));
    }
};

QTEST_MAIN(TstInventoryDesk)
#include "tst_inventory_desk.moc"

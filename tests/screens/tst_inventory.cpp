// The stock screen end to end at phone width against the stand-in service with
// its demo shop: what it asks the service, what the user sees, the search,
// the chips, a row opening the card, the scan look-up, the export saving a
// workbook, the transfer ids and hostile answers.
#include "core/api.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/platform/platform.h"
#include "core/session.h"
#include "screens/inventory/inv_common.h"
#include "screens/inventory/inventory_screen.h"
#include "screens/inventory/product_edit.h"
#include "screens/transfers/transfers_screen.h"
#include "ui/common_views.h"
#include "ui/ds_controls.h"
#include "ui/frames.h"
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

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QScrollArea>
#include <QUrlQuery>
#include <QtTest>

#include <atomic>
#include <mutex>

namespace {

// Folders of a test: Downloads may be undeterminable.
struct InvFolders : platform::KnownFolders {
    QString root;
    bool noDownloads = false;
    std::shared_ptr<platform::KnownFolders> base;
    QString appSupport() const override { return base->appSupport(); }
    QString documents() const override { return root + "/Documents"; }
    QString downloads() const override { return noDownloads ? QString() : root + "/Downloads"; }
    QString temp() const override { return base->temp(); }
    QString localAppData() const override { return base->localAppData(); }
};

struct InvUrls : platform::UrlLauncher {
    QList<QUrl> opened;
    bool open(const QUrl& url) override {
        opened << url;
        return true;
    }
};

// The stock screen as the shell mounts it: the first page of the root navigator.
struct InvWindow : support::NoticeWindow {
    InventoryScreen* screen;
    explicit InvWindow(int width = 390, std::optional<int> transfer = std::nullopt)
        : screen(new InventoryScreen(QStringLiteral("stock-1"), transfer)) {
        mount(screen, width, 800);
    }
    QStringList rowNames() const {
        QStringList out;
        for (int i = 0; i < screen->list()->model()->rowCount(); ++i)
            out << screen->list()->model()->index(i, 0).data().toString();
        return out;
    }
    CountChip* chip(const QString& key) const { return screen->findChild<CountChip*>("inv-chip-" + key); }
};

QString queryCode(const support::RecordedRequest& r) {
    const auto q = r.target.find('?');
    // A blank travels as "+", a plus sign as "%2B".
    QUrlQuery query(QString::fromStdString(r.target.substr(q + 1)).replace('+', "%20"));
    return query.queryItemValue("code", QUrl::FullyDecoded);
}

} // namespace

class TstInventory : public QObject, public support::ServiceFixture {
    Q_OBJECT

    std::shared_ptr<InvFolders> folders;
    std::shared_ptr<InvUrls> urls;

    int gets(const std::string& path) const { return int(stub->requestsTo("GET", path).size()); }

    void signIn() {
        QVERIFY(support::signInDemoOwner());
        QVERIFY(Session::shop());
        // The prefetch loads /products too: it ends before the requests are counted.
        QVERIFY(support::waitSignInPrefetch());
    }
    bool loaded(InvWindow& w) {
        const bool ok = support::spinUntil([&] { return w.screen->loaded() && gets("/inventory/transfers/summary") >= 1; });
        if (!ok)
            for (const auto& r : stub->requests()) qWarning() << r.method.c_str() << r.target.c_str();
        return ok;
    }

private slots:
    void init() {
        beginCase();
        folders = std::make_shared<InvFolders>();
        folders->root = home->path();
        folders->base = platform::foldersUnder(home->path());
        QDir().mkpath(home->path() + "/Downloads");
        QDir().mkpath(home->path() + "/Documents");
        platform::setFolders(folders);
        urls = std::make_shared<InvUrls>();
        platform::setUrls(urls);
        QVERIFY(startService(support::StubShop::Demo));
        Session::init();
        signIn();
        stub->clearRequests();
    }
    void cleanup() {
        // Loads still on their way finish before the next test resets the request core.
        support::spinFor(150);
        platform::setUrls(nullptr);
        platform::setFolders(nullptr);
        clock_::reset();
        stopService();
    }

    // --- the phone page, end to end ---------------------------------------------------------

    void loadsAndShowsTheStock() {
        InvWindow w;
        QVERIFY(w.screen->findChild<LoadingView*>("inv-loading"));
        QVERIFY(loaded(w));
        // One products load without a query, one summary load.
        const auto loads = stub->requestsTo("GET", "/products");
        QCOMPARE(int(loads.size()), 1);
        QCOMPARE(QString::fromStdString(loads[0].target), QStringLiteral("/products"));
        QVERIFY(loads[0].header("authorization").startsWith("Bearer "));
        const Json demo = support::demo::demoShelf();
        QCOMPARE(w.rowNames().size(), int(demo.size()));
        QCOMPARE(w.rowNames().first(), QStringLiteral("Non"));
        QVERIFY(!w.screen->findChild<LoadingView*>("inv-loading") ||
                !w.screen->findChild<LoadingView*>("inv-loading")->isVisible());
        // The values card and the filter chips as the user reads them.
        QVERIFY(w.screen->findChild<QWidget*>("inv-values")->isVisibleTo(w.screen));
        QCOMPARE(w.chip("all")->count(), int(demo.size()));
        QVERIFY(w.chip("all")->selected());
        QVERIFY(w.chip("low"));
        QVERIFY(w.chip("expiry"));
        QVERIFY(w.chip("narxsiz"));
        QCOMPARE(w.chip("narxsiz")->count(), 3);  // Mosh and Loviya have no price; Lag'mon no cost
        QVERIFY(w.chip("kodsiz"));  // the demo shop requires codes
        QCOMPARE(w.chip("kodsiz")->count(), 4);
        QVERIFY(!w.chip("out"));
        QVERIFY(!w.chip("proba"));
        QVERIFY(w.screen->findChild<QWidget*>("inv-nocode"));
        QVERIFY(w.screen->findChild<QWidget*>("inv-noprice"));
        // The summary, a load of its own that may answer after the products, gives the transfers chip.
        DsChip* tr = nullptr;
        QVERIFY(support::spinUntil([&] { return (tr = w.screen->findChild<DsChip*>("inv-transfers")) != nullptr; }));
        QVERIFY(w.screen->findChild<DsChip*>("inv-stocktake"));
        QVERIFY(w.screen->findChild<DsChip*>("inv-excel")->hasTap());
        // The tour's list item: the list with its first row's rectangle.
        auto* list = w.screen->findChild<InvListView*>("inv-list-item");
        QVERIFY(list);
        QVERIFY(!list->firstRowRect().isEmpty());
        QCOMPARE(list->firstRowRect().height(), InvRowDelegate::kRowHeight);
    }

    // The guided tour finds each phone view by its id; the empty state once the tour typed a search that finds nothing.
    void tourFindsThePhoneViews_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("typed");
        for (const char* id : {"inv-values", "inv-search", "inv-scan", "inv-filters", "inv-stocktake", "inv-list-item"})
            QTest::newRow(id) << QString(id) << QString();
        QTest::newRow("inv-empty") << QStringLiteral("inv-empty") << QStringLiteral("zzqqx");
    }
    void tourFindsThePhoneViews() {
        QFETCH(QString, id);
        QFETCH(QString, typed);
        InvWindow w;
        QVERIFY(loaded(w));
        if (!typed.isEmpty()) {
            QVERIFY(TourTargets::write("inv-search", typed));
            QCOMPARE(w.screen->searchField()->edit()->text(), typed);
            QVERIFY(w.rowNames().isEmpty());
        }
        // The chip row is made again when a late answer (the transfers' count) arrives: wait for the shown one.
        // A chip the row holds past the window's edge counts as hidden (as the tour sees it), so it is
        // scrolled into the row's view first, as a user would.
        QWidget* found = nullptr;
        QVERIFY(support::spinUntil([&] {
            if (auto* named = w.screen->findChild<QWidget*>(id))
                for (QWidget* p = named->parentWidget(); p; p = p->parentWidget())
                    if (auto* row = qobject_cast<DsChipRow*>(p)) row->scroller()->ensureWidgetVisible(named, 0, 0);
            return (found = TourTargets::widgetOf(id)) != nullptr && found->isVisibleTo(&w.root);
        }));
        QCOMPARE(found->objectName(), id);
        QVERIFY(w.root.isAncestorOf(found));
        QVERIFY(found->isVisibleTo(&w.root));
        if (id == QLatin1String("inv-list-item")) {
            QCOMPARE(found, static_cast<QWidget*>(w.screen->list()));
            QVERIFY(!w.screen->list()->firstRowRect().isEmpty());
        }
    }

    void searchAndChipsNarrowTheRows() {
        InvWindow w;
        QVERIFY(loaded(w));
        const int before = gets("/products");
        QLineEdit* edit = w.screen->searchField()->edit();
        // At a person's pace: a fast run of keys is a hardware scanner's.
        QTest::keyClicks(edit, "sut", {}, 60);
        QCOMPARE(w.rowNames().join("|"), QStringLiteral("Sut 1 l"));
        QCOMPARE(w.chip("all")->count(), 1);
        // A code finds its product; a code without its leading zero too.
        edit->clear();
        QTest::keyClicks(edit, "54881005470", {}, 60);
        QCOMPARE(w.rowNames(), QStringList{"Choy Ahmad 100 g"});
        edit->clear();
        QCOMPARE(w.rowNames().size(), int(support::demo::demoShelf().size()));
        // The search never asks the service.
        QCOMPARE(gets("/products"), before);

        // The low chip: still in stock, at or under the limit (5 in a grocery); sold-out goods are not "low".
        QTest::mouseClick(w.chip("low"), Qt::LeftButton);
        QVERIFY(w.chip("low")->selected());
        const QStringList low{"Shakar", "Pomidor", "Pishloq Gollandiya", "Kolbasa Doktorskaya", "Dinay sharbat 1 l",
                              "Pechenye Yubileynoe", "Kir yuvish kukuni Ariel 3 kg", "Gugurt", "Qo'y go'shti", "Fanta 1 l"};
        QCOMPARE(w.rowNames(), low);
        // A category pick over the filter; a second tap on it shows them all again.
        auto* cat = w.screen->findChild<CountChip*>("inv-category-row-Bakaleya");
        QVERIFY(cat);
        QTest::mouseClick(cat, Qt::LeftButton);
        QCOMPARE(w.rowNames(), (QStringList{"Shakar"}));
        cat = w.screen->findChild<CountChip*>("inv-category-row-Bakaleya");
        QVERIFY(cat->selected());
        QTest::mouseClick(cat, Qt::LeftButton);
        QCOMPARE(w.rowNames(), low);
        // The no-code banner's button shows the goods without a code; the close returns to all.
        QTest::mouseClick(w.screen->findChild<DsButton*>("inv-nocode-show"), Qt::LeftButton);
        QCOMPARE(w.screen->filterKey(), QStringLiteral("kodsiz"));
        QCOMPARE(w.rowNames(), (QStringList{"Mol go'shti", "Tovuq soni", "Mosh", "Paket katta"}));
        // A search that finds nothing: the empty state with the filter text.
        QTest::keyClicks(edit, "pista", {}, 60);
        QVERIFY(w.rowNames().isEmpty());
        auto* empty = w.screen->findChild<EmptyState*>("inv-empty");
        QVERIFY(empty && empty->isVisibleTo(w.screen));
    }

    // The search's close button on the phone and the desk layout: whole inside the
    // field while there is text; a click shows every product again and keeps the cursor.
    void searchClearButton_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("phone") << 390;
        QTest::newRow("desk") << 1280;
    }
    void searchClearButton() {
        QFETCH(int, width);
        InvWindow w(width);
        QVERIFY(loaded(w));
        QCOMPARE(w.screen->desk(), InventoryScreen::deskWidth(width));
        SearchField* search = w.screen->searchField();
        QVERIFY(search->isVisibleTo(&w.root));
        auto* clear = search->findChild<DsTappable*>("searchClear");
        QVERIFY(clear);
        QVERIFY(!clear->isVisibleTo(search));
        w.root.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.root));
        QLineEdit* edit = search->edit();
        edit->setFocus();
        QTest::keyClicks(edit, "sut", {}, 60);
        QCOMPARE(w.screen->derived().filterCount("all"), 1);
        QVERIFY(clear->isVisibleTo(search));
        const QRect inBox(clear->mapTo(search->box(), QPoint(0, 0)), clear->size());
        QVERIFY2(search->box()->rect().contains(inBox), "the clear button is cut by the field");
        QTest::mouseClick(clear, Qt::LeftButton);
        QCOMPARE(edit->text(), QString());
        QCOMPARE(w.screen->derived().filterCount("all"), int(support::demo::demoShelf().size()));
        const bool focused = support::spinUntil([&] { return edit->hasFocus(); }, 500);
        QWidget* f = QApplication::focusWidget();
        QVERIFY2(focused, qPrintable(f ? QString::fromLatin1(f->metaObject()->className()) + " " + f->objectName() + " in " +
                                             (f->parentWidget() ? f->parentWidget()->objectName() : QString())
                                       : QStringLiteral("no focus")));
        QVERIFY(!clear->isVisibleTo(search));
    }

    void aRowOpensTheCardAndASaveReloads() {
        InvWindow w;
        QVERIFY(loaded(w));
        auto* list = w.screen->list();
        const QRect r = list->visualRect(list->model()->index(2, 0));
        // Rows are painted in the page; the click goes where the user sees the row.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center() + QPoint(40, 0));
        QVERIFY(support::spinUntil([&] { return w.root.depth() == 2; }));
        auto* card = dynamic_cast<ProductEditPage*>(w.root.top()->widget());
        QVERIFY(card);
        QCOMPARE(card->product().name(), QStringLiteral("Coca-Cola 1.5 l"));
        // Saved: the list loads again; the demo shop requires codes, so even a plain close reloads.
        const int before = gets("/products");
        QTest::mouseClick(card->findChild<DsButton*>("productEditSave"), Qt::LeftButton);
        QVERIFY(support::spinUntil([&] { return gets("/products") == before + 1; }));
        QCOMPARE(w.root.depth(), 1);
    }

    void closingTheCardReloadsOnlyWhenCodesAreRequired_data() {
        QTest::addColumn<bool>("requireBarcode");
        QTest::addColumn<int>("reloads");
        QTest::newRow("codes required") << true << 1;
        QTest::newRow("codes not required") << false << 0;
    }
    void closingTheCardReloadsOnlyWhenCodesAreRequired() {
        QFETCH(bool, requireBarcode);
        QFETCH(int, reloads);
        Json shop = Session::shop()->map();
        shop["require_barcode"] = requireBarcode;
        Session::updateShop(shop);
        InvWindow w;
        QVERIFY(loaded(w));
        const int before = gets("/products");
        w.screen->list()->tapRow(0);
        QVERIFY(support::spinUntil([&] { return w.root.depth() == 2; }));
        w.root.pop();
        support::spinFor(300);
        QCOMPARE(gets("/products"), before + reloads);
    }

    void theExcelChipSavesTheWorkbook() {
        InvWindow w;
        QVERIFY(loaded(w));
        auto* excel = w.screen->findChild<DsChip*>("inv-excel");
        QTest::mouseClick(excel, Qt::LeftButton);
        QVERIFY(w.screen->exporting());
        QCOMPARE(w.screen->findChild<DsChip*>("inv-excel")->label(), QStringLiteral("Excel…"));
        QVERIFY(!w.screen->findChild<DsChip*>("inv-excel")->hasTap());
        QVERIFY(support::spinUntil([&] { return !w.screen->exporting(); }, 15000));
        QCOMPARE(gets("/products/export.xlsx"), 1);
        const QString name = "ombor-" + QDate::currentDate().toString(Qt::ISODate) + ".xlsx";
        const QString path = QDir(home->path() + "/Downloads").filePath(name);
        QVERIFY(QFile::exists(path));
        QCOMPARE(w.toastTitle(), i18n::t("excelReady"));
        QCOMPARE(w.toastText(), QDir::toNativeSeparators(path));
        QCOMPARE(urls->opened, QList<QUrl>{QUrl::fromLocalFile(path)});
        // Byte-equal to the service's answer.
        const auto [bytes, served] = support::await(Api::download("/products/export.xlsx", "x.xlsx"));
        QCOMPARE(served, name);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), bytes);
        // Read back by an independent reader: the demo's products, row by row.
        QProcess py;
        py.start("/usr/bin/python3", {"-c",
                             "import openpyxl,sys\n"
                             "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
                             "for r in ws.iter_rows(min_row=2,values_only=True): print(int(r[0]), r[1], sep='\\t')\n",
                             path});
        QVERIFY(py.waitForFinished(30000));
        QVERIFY2(py.exitCode() == 0, py.readAllStandardError().constData());
        const QStringList lines = QString::fromUtf8(py.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        const Json demo = support::demo::demoShelf();
        QCOMPARE(lines.size(), int(demo.size()));
        for (int i = 0; i < lines.size(); ++i)
            QCOMPARE(lines[i], QString::number(demo[i]["id"].get<int64_t>()) + "\t" +
                                   QString::fromStdString(demo[i]["name"].get<std::string>()));
        // A second export the same day keeps the first file.
        QTest::mouseClick(w.screen->findChild<DsChip*>("inv-excel"), Qt::LeftButton);
        QVERIFY(support::spinUntil([&] { return !w.screen->exporting(); }, 15000));
        QVERIFY(QFile::exists(QDir(home->path() + "/Downloads").filePath(name.chopped(5) + " (2).xlsx")));
    }

    void exportFailuresAndFallbacks_data() {
        QTest::addColumn<QString>("disposition");  // empty: the route fails with 500
        QTest::addColumn<bool>("noDownloads");
        QTest::addColumn<QString>("saved");  // the folder and name of the file; empty: none
        QTest::newRow("server name") << "ostatki.xlsx" << false << "Downloads/ostatki.xlsx";
        QTest::newRow("path characters") << "..%2F..%2Fombor%3A1.xlsx" << false << "Downloads/.._.._ombor_1.xlsx";
        QTest::newRow("another extension") << "ombor.exe" << false << "Downloads/ombor.xlsx";
        QTest::newRow("dot only") << "." << false << "Downloads/ombor-2025-03-07.xlsx";
        QTest::newRow("control characters") << "%20a%0Ab.xlsx%20" << false << "Downloads/ab.xlsx";
        QTest::newRow("documents fallback") << "ostatki.xlsx" << true << "Documents/ostatki.xlsx";
        QTest::newRow("service fails") << "" << false << "";
    }
    void exportFailuresAndFallbacks() {
        QFETCH(QString, disposition);
        QFETCH(bool, noDownloads);
        QFETCH(QString, saved);
        folders->noDownloads = noDownloads;
        // 7 March 2025, noon local time.
        clock_::setManual(QDateTime(QDate(2025, 3, 7), QTime(12, 0)).toMSecsSinceEpoch(), 1'000'000);
        const std::string cd = "attachment; filename*=UTF-8''" + disposition.toStdString();
        stub->on("GET", "/products/export.xlsx", [cd, disposition](const support::RecordedRequest&) {
            if (disposition.isEmpty()) return support::StubReply::json({{"error", "export_failed"}}, 500);
            auto r = support::StubReply::text("PK-workbook", 200, "application/octet-stream");
            r.headers.push_back({"Content-Disposition", cd});
            return r;
        });
        InvWindow w;
        QVERIFY(loaded(w));
        auto t = w.screen->exportExcel();
        support::await(std::move(t));
        QVERIFY(!w.screen->exporting());
        if (saved.isEmpty()) {
            QCOMPARE(w.toastTitle(), i18n::t("excelFailed"));
            QVERIFY(QDir(home->path() + "/Downloads").isEmpty());
            QVERIFY(urls->opened.isEmpty());
            return;
        }
        const QString path = QDir(home->path()).filePath(saved);
        QVERIFY2(QFile::exists(path), qPrintable(QDir(home->path() + "/Downloads").entryList().join(",")));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("PK-workbook"));
        QCOMPARE(w.toastTitle(), i18n::t("excelReady"));
        QCOMPARE(urls->opened, QList<QUrl>{QUrl::fromLocalFile(path)});
    }

    // The one saver of exports makes a missing Downloads folder (with its parents) rather than failing.
    void aMissingFolderIsMadeForTheExport() {
        QDir(home->path() + "/Downloads").removeRecursively();
        InvWindow w;
        QVERIFY(loaded(w));
        auto t = w.screen->exportExcel();
        support::await(std::move(t));
        QCOMPARE(w.toastTitle(), i18n::t("excelReady"));
        const QDir down(home->path() + "/Downloads");
        QVERIFY(down.exists());
        QCOMPARE(down.entryList(QDir::Files).size(), qsizetype(1));
    }

    // --- scan ------------------------------------------------------------------------------------

    void scanCases_data() {
        QTest::addColumn<QString>("shopType");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("lookupId");  // 0: no product in the answer; -1: the look-up fails
        QTest::addColumn<bool>("listedAfterReload");
        QTest::addColumn<QString>("card");  // the card that opens, or empty
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("reloads");
        QTest::newRow("listed") << "oziq" << "5449000000996" << 103 << false << "Coca-Cola 1.5 l" << "" << "" << 0;
        QTest::newRow("found after the reload") << "oziq" << "4780000999990" << 900 << true << "Yangi sharbat" << ""
                                                << "" << 1;
        QTest::newRow("sold (single pieces)") << "telefon" << "356938035643809" << 901 << false << "" << "invScanSold"
                                              << "" << 1;
        QTest::newRow("unknown code") << "oziq" << "4780000000000" << 0 << false << "" << "invScanNotFound"
                                      << "4780000000000" << 0;
        QTest::newRow("look-up fails") << "oziq" << "123" << -1 << false << "" << "invScanNotFound" << "123" << 0;
        QTest::newRow("code with / & + # and a blank") << "oziq" << "A/B&C+D#E F" << 0 << false << ""
                                                       << "invScanNotFound" << "A/B&C+D#E F" << 0;
    }
    void scanCases() {
        QFETCH(QString, shopType);
        QFETCH(QString, code);
        QFETCH(int, lookupId);
        QFETCH(bool, listedAfterReload);
        QFETCH(QString, card);
        QFETCH(QString, toast);
        QFETCH(QString, search);
        QFETCH(int, reloads);
        Json shop = Session::shop()->map();
        shop["shop_type"] = shopType.toStdString();
        Session::updateShop(shop);
        std::atomic<int> productLoads{0};
        Json base = support::demo::demoShelf();
        stub->on("GET", "/products", [&, base](const support::RecordedRequest&) {
            Json list = base;
            if (++productLoads > 1 && listedAfterReload)
                list.push_back({{"id", lookupId}, {"name", "Yangi sharbat"}, {"barcode", "4780000999990"}, {"stock", 6}});
            return support::StubReply::json(list);
        });
        stub->on("GET", "/barcodes/lookup", [&](const support::RecordedRequest&) {
            if (lookupId < 0) return support::StubReply::json({{"error", "boom"}}, 500);
            Json product;
            if (lookupId == 103) product = base[2];
            else if (lookupId > 0) product = {{"id", lookupId}, {"name", lookupId == 900 ? "Yangi sharbat" : "iPhone 13"}};
            return support::StubReply::json({{"code", code.toStdString()}, {"product", product}});
        });
        std::vector<Haptic> haptics;
        Toast::haptic = [&](Haptic h) { haptics.push_back(h); };
        InvWindow w;
        QVERIFY(support::spinUntil([&] { return w.screen->loaded(); }));
        // The shop change above may still bring a refresh of its own on a busy machine;
        // what the scan itself loads is counted from here.
        support::spinFor(50);
        const int loadsBefore = productLoads.load();
        QVERIFY(loadsBefore >= 1);
        auto t = w.screen->scanFound(code);
        if (!card.isEmpty()) {
            QVERIFY(support::spinUntil([&] { return w.root.depth() == 2; }));
            QCOMPARE(dynamic_cast<ProductEditPage*>(w.root.top()->widget())->product().name(), card);
            w.root.pop();
        }
        support::await(std::move(t));
        // The code goes to the service as one value.
        const auto lookups = stub->requestsTo("GET", "/barcodes/lookup");
        QCOMPARE(int(lookups.size()), 1);
        QCOMPARE(queryCode(lookups[0]), code);
        QCOMPARE(productLoads.load() - loadsBefore, reloads + (card.isEmpty() ? 0 : 1));  // the card's close reloads too
        QCOMPARE(w.toastTitle(), toast.isEmpty() ? QString() : i18n::t(toast));
        if (toast == "invScanSold") QCOMPARE(w.toastText(), QStringLiteral("iPhone 13"));
        if (toast == "invScanNotFound") QCOMPARE(w.toastText(), code);
        QCOMPARE(w.screen->searchField()->edit()->text(), search);
        QCOMPARE(int(std::count(haptics.begin(), haptics.end(), Haptic::HeavyImpact)), toast.isEmpty() ? 0 : 1);
        if (!search.isEmpty()) QCOMPARE(w.screen->picks().query, search);
        Toast::haptic = nullptr;
    }

    // --- transfer ids and widths -------------------------------------------------------------------

    void transferIds_data() {
        QTest::addColumn<int>("start");  // -1: none
        QTest::addColumn<QList<int>>("later");
        QTest::addColumn<QList<int>>("opened");
        QTest::newRow("none") << -1 << QList<int>{} << QList<int>{};
        QTest::newRow("zero") << 0 << QList<int>{0} << QList<int>{};
        QTest::newRow("five, then five again") << 5 << QList<int>{5} << QList<int>{5};
        QTest::newRow("five, then six") << 5 << QList<int>{6} << QList<int>{5, 6};
        QTest::newRow("none, then seven") << -1 << QList<int>{7, 7} << QList<int>{7};
    }
    void transferIds() {
        QFETCH(int, start);
        QFETCH(QList<int>, later);
        QFETCH(QList<int>, opened);
        InvWindow w(390, start < 0 ? std::nullopt : std::optional<int>(start));
        QList<int> seen;
        auto collect = [&] {
            support::spinFor(50);
            while (w.root.depth() > 1) {
                if (auto* t = dynamic_cast<TransfersScreen*>(w.root.top()->widget())) seen << int(t->transferId().value_or(-1));
                w.root.pop();
                support::spinFor(30);
            }
        };
        collect();
        for (int id : later) {
            w.screen->setTransfer(id);
            collect();
        }
        QCOMPARE(seen, opened);
        QVERIFY(loaded(w));
    }

    // A transfer handed to the screen while picking shows over the plain list.
    void aTransferHandedWhilePickingLeavesPickMode() {
        InvWindow w(390);
        QVERIFY(loaded(w));
        w.screen->startSelect();
        QVERIFY(w.screen->pickMode());
        const QList<Product>& shelf = w.screen->products();
        const auto stocked = std::find_if(shelf.begin(), shelf.end(), [](const Product& p) { return p.stock() >= 1; });
        QVERIFY(stocked != shelf.end());
        w.screen->togglePick(*stocked);
        QCOMPARE(w.screen->pickMap().size(), 1);
        w.screen->setTransfer(6);
        QVERIFY(support::spinUntil([&] { return w.root.depth() == 2; }));
        QVERIFY(!w.screen->pickMode());
        QVERIFY(w.screen->pickMap().isEmpty());
        auto* transfers = dynamic_cast<TransfersScreen*>(w.root.top()->widget());
        QVERIFY(transfers);
        QCOMPARE(transfers->transferId(), std::optional<int64_t>(6));
        w.root.pop();
        QVERIFY(support::spinUntil([&] { return w.root.depth() == 1; }));
        auto* banner = w.screen->findChild<QWidget*>(QStringLiteral("inv-pick-banner"));
        QVERIFY(!banner || !banner->isVisibleTo(w.screen));
    }

    void layoutThreshold_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("desk");
        QTest::newRow("999") << 999 << false;
        QTest::newRow("1000") << 1000 << true;
    }
    void layoutThreshold() {
        QFETCH(int, width);
        QFETCH(bool, desk);
        QCOMPARE(InventoryScreen::deskWidth(width), desk);
    }

    // --- hostile answers ---------------------------------------------------------------------------

    void hostileAnswers_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("rows");  // -1: the error view
        // An answer of the wrong kind is the service being unavailable: the stored list stays.
        const int stored = int(support::demo::demoShelf().size());
        QTest::newRow("object instead of a list") << QByteArray(R"({"products": 5})") << stored;
        QTest::newRow("wrong types") << QByteArray(R"([{"id": "x", "name": 5, "stock": "lots", "sell_price": [1],
            "cost_price": {"a": 1}, "barcode": 7, "expiry_date": 12, "category": false, "size": 3, "proba": null,
            "discount_percent": "10", "image_url": 9, "low_stock_threshold": "a"},
            {"id": 2, "name": "Non", "stock": 1e308, "sell_price": -1e308, "expiry_date": "not a date"},
            5, "text", null, [1, 2]])") << 2;
        QTest::newRow("html") << QByteArray("<html>Bad gateway</html>") << stored;
    }
    void hostileAnswers() {
        QFETCH(QByteArray, body);
        QFETCH(int, rows);
        const std::string b = body.toStdString();
        stub->on("GET", "/products", [b](const support::RecordedRequest&) {
            return support::StubReply::text(b, 200, "application/json");
        });
        stub->on("GET", "/inventory/transfers/summary", [](const support::RecordedRequest&) {
            return support::StubReply::text(R"({"targets": "many", "has_any": "yes", "incoming_pending": []})", 200,
                                            "application/json");
        });
        InvWindow w;
        QVERIFY(support::spinUntil([&] { return w.screen->loaded() || w.screen->error(); }));
        if (rows < 0) {
            QVERIFY2(w.screen->findChild<ErrorView*>("inv-error"), qPrintable(QString("loaded %1 rows %2").arg(w.screen->loaded()).arg(w.rowNames().size())));
            return;
        }
        QCOMPARE(w.rowNames().size(), rows);
        w.screen->setFilter("expiry");
        w.screen->setQuery("5");
        w.screen->setFilter("all");
        QVERIFY(w.screen->grab().width() > 0);
    }

    void failureBeforeAndAfterTheFirstLoad() {
        std::atomic<bool> fail{true};
        Json base = support::demo::demoShelf();
        stub->on("GET", "/products", [&, base](const support::RecordedRequest&) {
            if (fail) return support::StubReply::json({{"error", "server_error"}}, 500);
            return support::StubReply::json(base);
        });
        InvWindow w;
        QVERIFY(support::spinUntil([&] { return bool(w.screen->findChild<ErrorView*>("inv-error")); }));
        QCOMPARE(w.toastTitle(), i18n::t("loadFailed"));
        fail = false;
        QTest::mouseClick(w.screen->findChild<ErrorView*>("inv-error")->retryButton(), Qt::LeftButton);
        QVERIFY(support::spinUntil([&] { return w.screen->loaded(); }));
        QCOMPARE(w.rowNames().size(), int(base.size()));
        // A later failure keeps the list.
        fail = true;
        support::await(w.screen->load());
        QCOMPARE(w.rowNames().size(), int(base.size()));
        QVERIFY(w.screen->scroller()->isVisibleTo(w.screen));
    }

    void aHugeListLoads() {
        Json many = Json::array();
        for (int i = 0; i < 50000; ++i)
            many.push_back({{"id", i + 1}, {"name", "Tovar " + std::to_string(i)}, {"barcode", std::to_string(4780000000000LL + i)},
                            {"stock", i % 7 - 1}, {"sell_price", 1000 + i}, {"cost_price", 900}, {"category", i % 2 ? "A" : "B"}});
        stub->on("GET", "/products", [many](const support::RecordedRequest&) { return support::StubReply::json(many); });
        InvWindow w;
        // Generous: the answer is ~5 MB, parsed and read in an unoptimised build on a busy machine.
        QVERIFY(support::spinUntil([&] { return w.screen->loaded(); }, 120000));
        QCOMPARE(w.screen->list()->model()->rowCount(), 50000);
        QCOMPARE(w.chip("all")->count(), 50000);
        w.screen->searchField()->edit()->setText("4780000049999");
        QCOMPARE(w.rowNames(), QStringList{"Tovar 49999"});
    }
};

QTEST_MAIN(TstInventory)
#include "tst_inventory.moc"

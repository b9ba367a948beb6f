// The offline read cache: validity, eviction, derived answers, patches and its file.

#include "core/api.h"
#include "core/clock.h"
#include "core/format.h"
#include "core/offline.h"
#include "core/offline_files.h"
#include "core/platform/platform.h"
#include "core/storage.h"

#include "support/fault_server.h"
#include "support/fixtures.h"
#include "support/wait.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QtTest>

#include <memory>

using support::await;

namespace {

// Products 1 and 5 carry the same barcode apart from the leading zero, so tests can tell first
// match from all matches. Their categories "Drinks" and "drinks" differ only in letter case, and
// product 3 has a null barcode, so it can be found by imei but not by code. Many expected values
// rest on these positions and ids: p(0) is id 1, p(4) is id 5.
Json products() {
    return Json::parse(R"([
      {"id": 1, "name": "Coca-Cola 1L", "barcode": "0478000012345", "category": "Drinks", "stock": 10},
      {"id": 2, "name": "Pepsi", "barcode": "ABC-1", "category": "Drinks", "stock": 4.5},
      {"id": 3, "name": "iPhone 13", "barcode": null, "imei": "356789012345678", "category": "Phones"},
      {"id": 4, "name": "Olma", "plu": "17", "category": "Fruit", "stock": 3},
      {"id": 5, "name": "Second cola", "barcode": "478000012345", "category": "drinks"}
    ])");
}

// The phones are stored in mixed forms on purpose: "90 123 45 67" has nine digits, "8 901 112 233"
// has ten and "+998 93 000 00 01" has the country code. The negative id stands for a customer made
// offline, and the last one has neither phone nor balance.
Json customers() {
    return Json::parse(R"([
      {"id": 10, "name": "Ali", "phone": "90 123 45 67", "balance": 0},
      {"id": 11, "name": "Vali", "phone": "8 901 112 233", "balance": 5000},
      {"id": -5, "name": "Offline one", "phone": "+998 93 000 00 01", "balance": 0},
      {"id": 12, "name": "No phone"}
    ])");
}

QString offlineDir() { return Files_::dir().value_or(QString()); }

// A missing file and an empty one both give an empty array, so tests that look for absent bytes
// also check for something that must be there.
QByteArray rawFile(const QString& name) {
    QFile f(QDir(offlineDir()).filePath(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A cache file for shop holding the customer list, valid now.
void writeCustomersOf(int64_t shop) {
    QDir().mkpath(offlineDir());
    QFile f(QDir(offlineDir()).filePath(QStringLiteral("cache_%1.json").arg(shop)));
    if (!f.open(QIODevice::WriteOnly)) return;
    Json file = Json::object();
    // The nested braces become an object with "at" and "d", because the JSON library reads a list
    // of pairs that start with a string as an object. This is the shape of one stored entry: its
    // time in milliseconds and its data.
    file["/customers"] = {{"at", clock_::nowMs()}, {"d", customers()}};
    f.write(QByteArray::fromStdString(file.dump()));
}

// A missing file gives null and one that does not parse gives the string "not json", so the two
// cases stay apart in a failed comparison.
Json readFile(const QString& name) {
    QFile f(QDir(offlineDir()).filePath(name));
    if (!f.open(QIODevice::ReadOnly)) return Json();
    return json::parse(f.readAll()).value_or(Json("not json"));
}

} // namespace

// Each test runs in a temporary home with a clock moved by hand. The usual path is to load a shop,
// put answers, ask for them through get or fallback, and then save and read the shop's file
// cache_<shop>.json directly. Tests that start from a file write it before loadShop, since the
// load is what reads it.
class TstOfflineCache : public QObject {
    Q_OBJECT

    std::unique_ptr<support::TempHome> home;
    // Entry ages follow this clock and change only when a test advances it. The save delay runs in
    // real time, so tests of saving spin or wait instead.
    std::unique_ptr<support::ManualClock> clock;

    void loadShop(int64_t shop) { await(OfflineCache::load(shop)); }
    // Brings a pending save to disk without waiting out the debounce: flushSave starts it,
    // waitIdle waits for the file work, and the short spins on both sides let queued events run.
    // Call it before reading a cache file that a put or a load should have changed.
    void waitSaved() {
        OfflineCache::flushSave();
        QVERIFY(support::spinUntil([] { return true; }, 10));
        support::spinFor(30);
        Files_::waitIdle();
        support::spinFor(30);
    }

private slots:
    // Qt Test calls this before every test function and again for every data row, so rows share
    // neither files nor clock.
    void init() {
        home = std::make_unique<support::TempHome>();
        clock = std::make_unique<support::ManualClock>();
    }
    // The clock goes first, then the home it was created after, the reverse of init.
    void cleanup() {
        clock.reset();
        home.reset();
    }

    // The limit itself still counts as valid: at an age of exactly kValidMs the entry answers, one
    // millisecond later it does not. get and has must agree on both sides of the limit.
    void validityBoundary() {
        loadShop(12);
        OfflineCache::put("/dashboard", Json{{"sum", 5}});
        clock->advance(OfflineCache::kValidMs);
        QCOMPARE(OfflineCache::get("/dashboard").value_or(Json()), (Json{{"sum", 5}}));
        QVERIFY(OfflineCache::has("/dashboard"));
        clock->advance(1);
        QVERIFY(!OfflineCache::get("/dashboard"));
        QVERIFY(!OfflineCache::has("/dashboard"));
        // Expired entries stay until evicted, also in the file.
        QCOMPARE(OfflineCache::size(), 1);
        waitSaved();
        QVERIFY(readFile("cache_12.json").contains("/dashboard"));
    }

    // get returns its own copy, so a caller may change the answer freely without altering what the
    // next caller sees.
    void getHandsOutCopies() {
        loadShop(12);
        OfflineCache::put("/products", products());
        Json a = *OfflineCache::get("/products");
        a[0]["name"] = "changed";
        QCOMPARE(json::asStr((*OfflineCache::get("/products"))[0]["name"]).value(), QStringLiteral("Coca-Cola 1L"));
    }

    void eviction_data() {
        QTest::addColumn<bool>("reputFirst");
        QTest::addColumn<QString>("evicted");
        QTest::newRow("oldest path goes, not the older /me") << false << "/p0";
        QTest::newRow("a stored-again path counts by its new time") << true << "/p1";
    }
    // The cache holds at most 400 entries, and storing one more drops the entry with the oldest
    // time. The four paths stored first are older than all the others, yet they are exempt and
    // must survive.
    void eviction() {
        QFETCH(bool, reputFirst);
        QFETCH(QString, evicted);
        loadShop(12);
        OfflineCache::put("/me", Json{{"id", 12}});
        OfflineCache::put("/products", Json::array());
        OfflineCache::put("/customers", Json::array());
        OfflineCache::put("/dashboard", Json::object());
        // 4 fixed paths and 396 numbered ones make exactly 400. The clock moves 1 ms before each
        // put, so every numbered path has its own time: /p0 at 1, /p1 at 2, and so on.
        for (int i = 0; i < 396; ++i) {
            clock->advance(1);
            OfflineCache::put(QStringLiteral("/p%1").arg(i), Json(i));
        }
        QCOMPARE(OfflineCache::size(), 400);
        // Storing /p0 again gives it time 397, which leaves /p1 with time 2 as the oldest numbered
        // path. The entry is replaced, not added, so the size stays 400 until /p-new arrives.
        if (reputFirst) {
            clock->advance(1);
            OfflineCache::put("/p0", Json("again"));
        }
        clock->advance(1);
        OfflineCache::put("/p-new", Json(1));
        QCOMPARE(OfflineCache::size(), 400);
        QVERIFY(!OfflineCache::has(evicted));
        for (const char* keep : {"/me", "/products", "/customers", "/dashboard", "/p-new", "/p2"})
            QVERIFY2(OfflineCache::has(keep), keep);
        // The order of the map stays the order of first storing.
        const QStringList keys = OfflineCache::keysWhere([](const QString&) { return true; });
        // The put of /p-new removes one entry and adds another, and neither that nor a repeated
        // put may reorder the rest.
        QCOMPARE(keys.first(), QStringLiteral("/me"));
        QCOMPARE(keys.last(), QStringLiteral("/p-new"));
    }

    // Filtered product lists and lookups are not stored under their own paths, because fallback
    // derives them from the full "/products" and "/customers" lists. Expenses have no such
    // derivation, so their filtered paths are stored as they are.
    void cacheable_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("ok");
        QTest::newRow("products") << "/products" << true;
        QTest::newRow("filtered products") << "/products?q=cola" << false;
        QTest::newRow("card") << "/customers/12" << true;
        QTest::newRow("auth") << "/auth/login" << false;
        QTest::newRow("public") << "/public/app/latest" << false;
        QTest::newRow("ai") << "/ai/chat" << false;
        QTest::newRow("new barcode") << "/barcodes/new" << false;
        QTest::newRow("barcode lookup") << "/barcodes/lookup?code=1" << false;
        QTest::newRow("customer lookup") << "/customers/lookup?phone=1" << false;
        QTest::newRow("unread") << "/me/notifications/unread" << false;
        QTest::newRow("news") << "/me/news?after=4" << false;
        QTest::newRow("expenses") << "/expenses?from=2025-01-01" << true;
    }
    void cacheable() {
        QFETCH(QString, path);
        QFETCH(bool, ok);
        QCOMPARE(OfflineCache::cacheable(path), ok);
    }

    // The expected texts are built from the fixtures by position, so a changed fixture changes
    // them too. An answer that says nothing was found, such as [] or a null customer, is a real
    // answer; "none" means that fallback has no answer at all.
    void fallback_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");  // JSON text, or "none"
        const auto p = [](int i) { return QString::fromStdString(products()[size_t(i)].dump()); };
        const auto c = [](int i) { return QString::fromStdString(customers()[size_t(i)].dump()); };
        // Products 1 and 5 both match once leading zeros are dropped, but a barcode query gives
        // only the first in list order.
        QTest::newRow("barcode without leading zeros") << "/products?barcode=478000012345" << "[" + p(0) + "]";
        // The plus sign decodes to a blank. Without dash and blank the code is 0478000012345, and
        // without its leading zero it is 478000012345, the same as product 1 after the same
        // cleaning.
        QTest::newRow("barcode with dashes and blanks") << "/products?barcode=0-4780000+12345" << "[" + p(0) + "]";
        // Both sides are cleaned: abc_1 and the stored ABC-1 each become ABC1.
        QTest::newRow("letters cleaned and upper-cased") << "/products?barcode=abc_1" << "[" + p(1) + "]";
        // q=zzz and category=None would match nothing, so an answer here shows that the other
        // filters are ignored once a barcode is given.
        QTest::newRow("barcode wins over q and category") << "/products?barcode=abc1&q=zzz&category=None" << "[" + p(1) + "]";
        QTest::newRow("unknown barcode") << "/products?barcode=999" << "[]";
        QTest::newRow("category, empty q") << "/products?category=Drinks" << "[" + p(0) + "," + p(1) + "]";
        QTest::newRow("category is case-sensitive") << "/products?category=drinks" << "[" + p(4) + "]";
        QTest::newRow("q by name") << "/products?q=COLA" << "[" + p(0) + "," + p(4) + "]";
        QTest::newRow("q by name within category") << "/products?q=cola&category=Drinks" << "[" + p(0) + "]";
        QTest::newRow("q by imei part") << "/products?q=90123" << "[" + p(2) + "]";
        QTest::newRow("q by plu") << "/products?q=17" << "[" + p(3) + "]";
        // Unlike the barcode filter, a search by q gives every match, so both products with this
        // code appear.
        QTest::newRow("q by barcode without zeros") << "/products?q=0000478000012345" << "[" + p(0) + "," + p(4) + "]";
        QTest::newRow("lookup by code")
            << "/barcodes/lookup?code=abc-1" << R"({"code":"abc-1","valid":null,"product":)" + p(1) + R"(,"catalog":null})";
        QTest::newRow("lookup by imei")
            << "/barcodes/lookup?code=356789012345678"
            << R"({"code":"356789012345678","valid":null,"product":)" + p(2) + R"(,"catalog":null})";
        QTest::newRow("lookup, no product")
            << "/barcodes/lookup?code=zzz" << R"({"code":"zzz","valid":null,"product":null,"catalog":null})";
        QTest::newRow("lookup, empty code") << "/barcodes/lookup?code=" << R"({"code":"","valid":null,"product":null,"catalog":null})";
        // The numbers agree in their last nine digits: 998901234567 ends in 901234567, and so does
        // the stored "90 123 45 67".
        QTest::newRow("phone with 998") << "/customers/lookup?phone=998901234567" << R"({"customer":)" + c(0) + "}";
        // %2B decodes to a plus sign and each + to a blank, so the phone asked for is "+998 90 123
        // 45 67".
        QTest::newRow("phone +998 encoded") << "/customers/lookup?phone=%2B998+90+123+45+67" << R"({"customer":)" + c(0) + "}";
        // The stored "8 901 112 233" has ten digits; without the first it is 901112233, the number
        // asked for.
        QTest::newRow("stored with a leading 8") << "/customers/lookup?phone=901112233" << R"({"customer":)" + c(1) + "}";
        // Eight digits are too few to name a customer, so the answer is a null customer, although
        // 90123456 is the start of a stored phone.
        QTest::newRow("fewer than 9 digits") << "/customers/lookup?phone=90123456" << R"({"customer":null})";
        QTest::newRow("no digits") << "/customers/lookup?phone=abc" << R"({"customer":null})";
        QTest::newRow("unknown phone") << "/customers/lookup?phone=991234567" << R"({"customer":null})";
        // A customer card that is not cached is built from the list entry with an empty list of
        // debts added. That is how a customer made offline can be opened before the server knows
        // it.
        Json card = customers()[2];
        card["debts"] = Json::array();
        QTest::newRow("card of an offline customer") << "/customers/-5" << QString::fromStdString(card.dump());
        // An id that is not in the list gives no answer, unlike a phone lookup without a match,
        // which answers with a null customer.
        QTest::newRow("card of an unknown customer") << "/customers/99" << "none";
        QTest::newRow("card path with more") << "/customers/10/debts" << "none";
        QTest::newRow("any other path") << "/dashboard" << "none";
    }
    void fallback() {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        loadShop(12);
        OfflineCache::put("/products", products());
        OfflineCache::put("/customers", customers());
        const auto got = OfflineCache::fallback(path);
        if (expected == QLatin1String("none")) {
            QVERIFY2(!got, got ? got->dump().c_str() : "");
            return;
        }
        QVERIFY(got);
        // The expected text is parsed and dumped again, so its spacing does not matter in the
        // comparison.
        QCOMPARE(QString::fromStdString(got->dump()), QString::fromStdString(Json::parse(expected.toStdString()).dump()));
    }

    // Texts of every kind, plain ASCII or not, strings or numbers, answer the
    // same from a put list and from a loaded file.
    void productTextsAreFoundAsTyped_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QList<int>>("ids");
        QTest::newRow("Cyrillic name, lower case") << QString::fromUtf8("/products?q=кока") << QList<int>{1};
        QTest::newRow("Cyrillic name, upper case") << QString::fromUtf8("/products?q=КОЛА") << QList<int>{1};
        QTest::newRow("ASCII name, any case") << "/products?q=cHoY" << QList<int>{2};
        QTest::newRow("Uzbek letter") << QString::fromUtf8("/products?q=oʻrik") << QList<int>{3};
        QTest::newRow("barcode given as a number") << "/products?q=4780002" << QList<int>{2};
        QTest::newRow("barcode letters in the text") << "/products?q=ab_c" << QList<int>{3};
        QTest::newRow("code without zeros and dash") << "/products?barcode=4780001" << QList<int>{1};
        QTest::newRow("code of a number") << "/products?barcode=04780002" << QList<int>{2};
        QTest::newRow("code with blanks and underscore") << "/products?barcode=abc9" << QList<int>{3};
        // Dropping all zeros would leave nothing to compare, yet 0 must still find the stored
        // "0000", and must not find products that have no usable code.
        QTest::newRow("code of zeros alone") << "/products?barcode=0" << QList<int>{4};
        QTest::newRow("code between tabs") << "/products?barcode=12" << QList<int>{5};
        // Case folding covers Cyrillic as well: ж-7 and the stored "Ж 7" meet once both are
        // cleaned and upper-cased.
        QTest::newRow("Cyrillic code") << QString::fromUtf8("/products?barcode=ж-7") << QList<int>{6};
        QTest::newRow("Cyrillic category") << QString::fromUtf8("/products?category=Ичимликлар") << QList<int>{1};
        QTest::newRow("plu") << "/products?q=17" << QList<int>{2};
        QTest::newRow("imei part") << "/products?q=678901" << QList<int>{3};
        QTest::newRow("lookup by imei") << "/barcodes/lookup?code=356789012345678" << QList<int>{3};
    }
    void productTextsAreFoundAsTyped() {
        QFETCH(QString, path);
        QFETCH(QList<int>, ids);
        // Product 2 has a barcode that is a JSON number, not a string, and must be found like the
        // others. The \t in product 5 is a JSON escape, so its barcode really starts and ends with
        // a tab.
        const Json list = Json::parse(R"([
          {"id": 1, "name": "Кока-Кола 1Л", "barcode": "00478-0001", "category": "Ичимликлар"},
          {"id": 2, "name": "CHOY Ahmad", "barcode": 4780002, "plu": "17", "category": "Choy"},
          {"id": 3, "name": "Oʻrik qoqi", "barcode": "ab_c 9", "imei": "356789012345678"},
          {"id": 4, "name": "Zero", "barcode": "0000"},
          {"id": 5, "name": "Tab", "barcode": "\t12\t"},
          {"id": 6, "name": "Жўхори", "barcode": "Ж 7"}
        ])");
        // Brings both answer shapes to a list of ids: a lookup object gives the id of its product
        // or nothing, a product list gives all its ids in order. No answer and an empty answer
        // both give an empty list.
        auto idsOf = [](const std::optional<Json>& got) {
            QList<int> out;
            if (!got) return out;
            if (got->is_object()) {
                if ((*got)["product"].is_object()) out << (*got)["product"]["id"].get<int>();
                return out;
            }
            for (const Json& p : *got) out << p["id"].get<int>();
            return out;
        };
        loadShop(12);
        OfflineCache::put("/products", list);
        QCOMPARE(idsOf(OfflineCache::fallback(path)), ids);
        waitSaved();
        // Loading another shop in between takes shop 12 out of memory, so the next load must read
        // its file and the second check uses the index made from it.
        loadShop(13);
        loadShop(12);
        QCOMPARE(OfflineCache::get("/products").value_or(Json()), list);
        QCOMPARE(idsOf(OfflineCache::fallback(path)), ids);
    }

    // With no list cached, a product filter and a customer card have no answer, while the two
    // lookups still answer with nulls. Callers must therefore not take a lookup answer as a sign
    // that a list is cached.
    void fallbackWithNothingCached() {
        loadShop(12);
        QVERIFY(!OfflineCache::fallback("/products?barcode=123"));
        QVERIFY(!OfflineCache::fallback("/customers/10"));
        QCOMPARE(OfflineCache::fallback("/barcodes/lookup?code=X").value(),
                 Json::parse(R"({"code":"X","valid":null,"product":null,"catalog":null})"));
        QCOMPARE(OfflineCache::fallback("/customers/lookup?phone=901234567").value(), Json::parse(R"({"customer":null})"));
        // An expired list counts as not cached; an empty valid one answers.
        OfflineCache::put("/products", products());
        // One millisecond past the limit, so the stored products no longer count for derived
        // answers either.
        clock->advance(OfflineCache::kValidMs + 1);
        QVERIFY(!OfflineCache::fallback("/products?q=cola"));
        OfflineCache::put("/products", Json::array());
        QCOMPARE(OfflineCache::fallback("/products?q=cola").value(), Json::array());
    }

    // Only the text search is limited, to the first 50 matches in list order, so index 49 holds id
    // 49. A category filter and the plain list give all 120 products.
    void searchIsCapped() {
        loadShop(12);
        Json list = Json::array();
        for (int i = 0; i < 120; ++i) list.push_back({{"id", i}, {"name", "Non " + std::to_string(i)}, {"category", "Bread"}});
        OfflineCache::put("/products", list);
        QCOMPARE(OfflineCache::fallback("/products?q=non")->size(), size_t(50));
        QCOMPARE((*OfflineCache::fallback("/products?q=non"))[49]["id"], Json(49));
        QCOMPARE(OfflineCache::fallback("/products?category=Bread")->size(), size_t(120));
        QCOMPARE(OfflineCache::fallback("/products")->size(), size_t(120));
    }

    // The barcode index must change along with the list. After the patch NEW-2 is found as new2,
    // and the old code abc1 finds nothing; an entry left under the old code would still lead to
    // product 2.
    void indexFollowsPatches() {
        loadShop(12);
        OfflineCache::put("/products", products());
        OfflineCache::upsertProduct(Json{{"id", 2}, {"barcode", "NEW-2"}});
        QCOMPARE((*OfflineCache::fallback("/products?barcode=new2"))[0]["id"], Json(2));
        QCOMPARE(OfflineCache::fallback("/products?barcode=abc1")->size(), size_t(0));
        // An id that is not in the list adds a product, and its code is indexed at once: 0999
        // finds the stored 999.
        OfflineCache::upsertProduct(Json{{"id", 9}, {"name", "Non"}, {"barcode", "999"}});
        QCOMPARE((*OfflineCache::fallback("/barcodes/lookup?code=0999"))["product"]["id"], Json(9));
    }

    // Storing a "/me" answer with another shop id moves the cache to that shop and loads its file.
    // The answer just stored must win over the "/me" in that file, and the new shop id is
    // remembered in the preferences.
    void meSwitchesShop() {
        loadShop(12);
        // The other shop's file holds an older "/me" and one more entry.
        QDir().mkpath(offlineDir());
        {
            QFile f(QDir(offlineDir()).filePath("cache_13.json"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The "/me" entry has time 1 and is long expired. The time of "/dashboard" has to lie
            // within kValidMs of the test clock, otherwise has would stay false and the wait below
            // would run out.
            f.write(R"({"/me":{"at":1,"d":{"id":13,"old":true}},"/dashboard":{"at":1765800000000,"d":{"x":1}}})");
        }
        OfflineCache::put("/me", Json{{"id", 13}, {"name", "fresh"}});
        QCOMPARE(OfflineCache::shop(), std::optional<int64_t>(13));
        // put does not wait for the load it starts, so the entry from the file appears only after
        // the event loop has run.
        QVERIFY(support::spinUntil([] { return OfflineCache::has("/dashboard"); }));
        QCOMPARE(OfflineCache::get("/me").value(), (Json{{"id", 13}, {"name", "fresh"}}));
        QCOMPARE(Store::get("offline.shop"), std::optional<QString>("13"));
        const QStringList keys = OfflineCache::keysWhere([](const QString&) { return true; });
        QCOMPARE(keys, (QStringList{"/me", "/dashboard"}));
    }

    // An id of 0 or below names no shop: the cache stays on its shop and keeps the answer there.
    void meWithoutAShopIdKeepsTheShop_data() {
        QTest::addColumn<QByteArray>("id");
        QTest::newRow("0") << QByteArray("0");
        QTest::newRow("\"0\"") << QByteArray("\"0\"");
        QTest::newRow("-3") << QByteArray("-3");
        QTest::newRow("true") << QByteArray("true");
        QTest::newRow("1e300") << QByteArray("1e300");
        QTest::newRow("beyond 64 bits") << QByteArray("18446744073709551615");
        QTest::newRow("a fraction") << QByteArray("12.5");
        QTest::newRow("a real as text") << QByteArray("\"1e3\"");
    }
    void meWithoutAShopIdKeepsTheShop() {
        QFETCH(QByteArray, id);
        loadShop(12);
        // Set beforehand so that a switch would show as a changed value here.
        Store::set("offline.shop", "12");
        OfflineCache::put("/me", Json{{"id", *json::parse(id)}});
        // Gives a mistaken switch, which would load in the background, time to take effect before
        // the checks.
        support::spinFor(30);
        QCOMPARE(OfflineCache::shop(), std::optional<int64_t>(12));
        QCOMPARE(Offline::shop(), std::optional<int64_t>(12));
        QCOMPARE(Store::get("offline.shop"), std::optional<QString>("12"));
        QVERIFY(OfflineCache::has("/me"));
    }

    // Secrets never reach a cached file, at any depth of any answer; the rest of the answer does.
    void noSecretInAnyCachedFile() {
        loadShop(12);
        OfflineCache::put("/me", Json::parse(R"({"id": 12, "name": "Bozor",
            "employee": {"id": 3, "name": "Aziza", "pin": "4321", "permissions": ["sell"]}})"));
        OfflineCache::put("/reports/employees?period=week", Json::parse(R"([
            {"employee": {"id": 4, "pin": "987654"}, "sum": 5},
            {"employee": {"id": 5, "password": "sirli-parol", "token": "tok-abc"}}])"));
        waitSaved();
        // The key names are listed with their quotes, as they stand in the JSON, so an ordinary
        // text that contains such a word does not fail the test.
        const QByteArray secrets[] = {"4321", "987654", "sirli-parol", "tok-abc", "\"pin\"", "\"password\"", "\"token\""};
        // Goes through every file in the folder, not only cache_12.json, so copies written under
        // another name are checked too.
        QDirIterator it(offlineDir(), QDir::Files);
        int files = 0;
        while (it.hasNext()) {
            QFile f(it.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            ++files;
            for (const QByteArray& secret : secrets) QVERIFY2(!bytes.contains(secret), qPrintable(it.fileName() + ": " + secret));
        }
        // Without this an empty folder would pass, since the loop above would have nothing to
        // check.
        QVERIFY(files >= 1);
        const Json me = readFile("cache_12.json")["/me"]["d"];
        QCOMPARE(me["employee"]["name"], Json("Aziza"));
        QCOMPARE(me["employee"]["permissions"], Json::array({"sell"}));
    }

    // The secret keys go in any letter case, at any depth.
    void secretsOfAnyCaseAreStripped() {
        loadShop(12);
        OfflineCache::put("/me", Json::parse(R"({"id": 12, "PIN": "4321",
            "employee": {"Pin": "8765", "Password": "sirli", "name": "Aziza"}, "list": [{"TOKEN": "tok-abc", "n": 1}]})"));
        waitSaved();
        const QByteArray bytes = rawFile("cache_12.json");
        for (const char* secret : {"4321", "8765", "sirli", "tok-abc"}) QVERIFY2(!bytes.contains(secret), secret);
        const Json me = readFile("cache_12.json")["/me"]["d"];
        QCOMPARE(me["employee"]["name"], Json("Aziza"));
        QCOMPARE(me["list"][0]["n"], Json(1));
        QVERIFY(!OfflineCache::get("/me")->contains("PIN"));
    }

    // A file written before secrets were stripped (or with other letter cases,
    // or a staff list kept on disk) is stripped when it is loaded, and written
    // back once without them; the rest of it, the product index too, stays.
    void oldFileWithSecretsIsStrippedOnLoad() {
        QDir().mkpath(offlineDir());
        const QString path = QDir(offlineDir()).filePath("cache_12.json");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            const QByteArray at = QByteArray::number(clock_::nowMs());
            f.write(R"({"/me":{"at":)" + at + R"(,"d":{"id":12,"name":"Bozor","employee":{"id":3,"pin":"4321","permissions":["pos"]}}},)"
                    R"("/products":{"at":)" + at + R"(,"d":[{"id":1,"name":"Non","barcode":"478","PIN":{"deep":["9911"]}},)"
                    R"({"id":2,"name":"Sut","Token":"tok-abc"}]},)"
                    R"("/employees":{"at":)" + at + R"(,"d":[{"id":3,"pin":"5555"}]},)"
                    R"("/dashboard":{"at":)" + at + R"(,"d":{"password":"sirli","sum":5}}})");
        }
        loadShop(12);
        QCOMPARE(OfflineCache::get("/me").value()["employee"]["permissions"], Json::array({"pos"}));
        QVERIFY(!OfflineCache::get("/me").value()["employee"].contains("pin"));
        QCOMPARE(OfflineCache::get("/dashboard").value(), (Json{{"sum", 5}}));
        // The staff list is dropped as a whole entry, not merely stripped of its keys.
        QVERIFY(!OfflineCache::has("/employees"));
        QCOMPARE(OfflineCache::get("/products").value().size(), size_t(2));
        QVERIFY(!OfflineCache::get("/products").value()[0].contains("PIN"));
        QCOMPARE(OfflineCache::fallback("/products?barcode=478").value().size(), size_t(1));
        // The load itself schedules the save, as no put has happened since. The file is then read
        // raw, so leftovers anywhere in it would be found.
        waitSaved();
        const QByteArray bytes = rawFile("cache_12.json");
        for (const char* secret : {"4321", "9911", "tok-abc", "5555", "sirli", "/employees"})
            QVERIFY2(!bytes.contains(secret), secret);
        QVERIFY(bytes.contains("Bozor"));
        // Once: a clean file is not written again by the next load.
        const int writes = Files_::writesCompleted();
        OfflineCache::reset();
        loadShop(12);
        waitSaved();
        QCOMPARE(Files_::writesCompleted(), writes);
        QCOMPARE(rawFile("cache_12.json"), bytes);
    }

    // Stored files nested deeper than the parser allows (a small one, and one
    // holding a long product list before the deep part) are damaged files: kept
    // aside, read as empty, never a crash; the preferences alike.
    void deepStoredFiles_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("large");
        QTest::newRow("cache") << "cache_12.json" << false;
        QTest::newRow("cache, large") << "cache_12.json" << true;
        QTest::newRow("outbox") << "outbox_12.json" << false;
        QTest::newRow("preferences") << "" << false;
    }
    void deepStoredFiles() {
        QFETCH(QString, file);
        QFETCH(bool, large);
        // 50,000 opening and 50,000 closing brackets are well-formed JSON, so it is the depth
        // alone that makes the file unreadable.
        const QByteArray deep = QByteArray(50'000, '[') + QByteArray(50'000, ']');
        QByteArray products = "[";
        // The loop runs only for the large row. Its items take 978,890 bytes and the brackets
        // 100,000 more, which together pass the 1,048,576 bytes checked below; noticeably fewer
        // items would not.
        for (int i = 0; large && i < 30'000; ++i) products += "{\"id\":" + QByteArray::number(i) + ",\"name\":\"Tovar nomi\"},";
        products += deep + "]";
        QByteArray text;
        if (file.startsWith("cache")) text = R"({"/me":{"at":1765800000000,"d":{"id":12}},"/products":{"at":1765800000000,"d":)" + products + "}}";
        else if (file.startsWith("outbox")) text = R"({"ops":[{"id":"a","status":"pending","body":)" + deep + "}]}";
        else text = R"({"lang":)" + deep + "}";
        QVERIFY(!large || text.size() > (1 << 20));
        const QString path = file.isEmpty() ? Store::filePath() : QDir(offlineDir()).filePath(file);
        QDir().mkpath(QFileInfo(path).absolutePath());
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(text);
        }
        // Each kind of file has its own reader: the preferences, the cache and the outbox. The
        // preferences are reset and initialised again so that they read the file just written.
        if (file.isEmpty()) {
            Store::reset();
            Store::initSync();
            QVERIFY(!Store::get("lang"));
        } else if (file.startsWith("cache")) {
            loadShop(12);
            QCOMPARE(OfflineCache::size(), 0);
        } else {
            await(Outbox::load(12));
            QCOMPARE(Outbox::total(), 0);
        }
        QVERIFY(QFile::exists(path + ".damaged"));
    }

    // Without a shop there is no file to write to, so put keeps nothing and schedules no save.
    void signedOutStoresNothing() {
        await(OfflineCache::load(std::nullopt));
        OfflineCache::put("/products", products());
        QCOMPARE(OfflineCache::size(), 0);
        QVERIFY(!OfflineCache::savePending());
    }

    // The puts come at 0 and about 60 ms with a delay of 150 ms. At about 120 ms nothing may be
    // written yet, and after the first write another 300 ms, twice the delay, must bring no second
    // one.
    void twoPutsWithinTheDebounceWriteOnce() {
        OfflineCache::setSaveDelayMs(150);
        loadShop(12);
        const int before = Files_::writesCompleted();
        OfflineCache::put("/dashboard", Json{{"a", 1}});
        support::spinFor(60);
        OfflineCache::put("/customers", customers());
        support::spinFor(60);
        QCOMPARE(Files_::writesCompleted(), before);
        QVERIFY(support::spinUntil([&] { return Files_::writesCompleted() > before; }, 3000));
        support::spinFor(300);
        QCOMPARE(Files_::writesCompleted(), before + 1);
        const Json file = readFile("cache_12.json");
        QVERIFY(file.contains("/dashboard") && file.contains("/customers"));
        QCOMPARE(file["/customers"]["d"], customers());
        // The temporary file must be gone after a completed save, since a load may read it when
        // the main file is damaged.
        QVERIFY(!QFile::exists(QDir(offlineDir()).filePath("cache_12.json.tmp")));
    }

    // The second put comes about 1.2 s after the first and must restart the wait. If it did not,
    // the write would come about 0.8 s after the last put. The bound of 1900 ms leaves a little
    // slack for timer precision.
    void theBuiltInDebounceWaitsTwoSecondsAfterTheLastPut() {
        loadShop(12);
        const int before = Files_::writesCompleted();
        QElapsedTimer t;
        t.start();
        OfflineCache::put("/dashboard", Json(1));
        support::spinFor(1200);
        OfflineCache::put("/dashboard", Json(2));
        QElapsedTimer sinceLast;
        sinceLast.start();
        QVERIFY(support::spinUntil([&] { return Files_::writesCompleted() > before; }, 5000));
        QVERIFY2(sinceLast.elapsed() >= 1900, qPrintable(QString::number(sinceLast.elapsed())));
        support::spinFor(100);
        QCOMPARE(Files_::writesCompleted(), before + 1);
        QCOMPARE(readFile("cache_12.json")["/dashboard"]["d"], Json(2));
    }

    // The switch happens while the save of shop 12 is still waiting. That save must write the data
    // of shop 12 to the file of shop 12, even though the same path already holds other data for
    // shop 13.
    void shopSwitchKeepsThePendingSave() {
        loadShop(12);
        OfflineCache::put("/dashboard", Json{{"shop", 12}});
        await(Offline::setShop(13));
        OfflineCache::put("/dashboard", Json{{"shop", 13}});
        waitSaved();
        QCOMPARE(readFile("cache_12.json")["/dashboard"]["d"], (Json{{"shop", 12}}));
        QCOMPARE(readFile("cache_13.json")["/dashboard"]["d"], (Json{{"shop", 13}}));
    }

    void putsDuringTheLoadSurviveIt() {
        QDir().mkpath(offlineDir());
        {
            QFile f(QDir(offlineDir()).filePath("cache_12.json"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(R"({"/a":{"at":1765800000000,"d":"file a"},"/b":{"at":1765800000000,"d":"file b"}})");
        }
        // The task is deliberately not awaited yet, so both puts arrive while the load is under
        // way.
        auto task = OfflineCache::load(12);
        OfflineCache::put("/b", Json("put b"));
        OfflineCache::put("/c", Json("put c"));
        await(std::move(task));
        // File entries come first in their order, then new paths. /b keeps its place from the file
        // but takes the value that was put, which is newer.
        QCOMPARE(OfflineCache::keysWhere([](const QString&) { return true; }), (QStringList{"/a", "/b", "/c"}));
        QCOMPARE(OfflineCache::get("/b").value(), Json("put b"));
        // The save scheduled by those puts writes the merged map, not the puts alone.
        waitSaved();
        const Json file = readFile("cache_12.json");
        QCOMPARE(file["/a"]["d"], Json("file a"));
        QCOMPARE(file["/c"]["d"], Json("put c"));
    }

    // The temporary file is used only when the main one cannot be read. A file that parses but
    // holds odd entries is not damaged: its keys stay, although they answer nothing.
    void damagedFileFallsBackToTheTemporaryOne_data() {
        QTest::addColumn<QByteArray>("main");
        QTest::addColumn<QByteArray>("tmp");
        QTest::addColumn<QStringList>("keys");
        const QByteArray good = R"({"/dashboard":{"at":1765800000000,"d":1}})";
        QTest::newRow("truncated main, good tmp") << QByteArray(R"({"/products":{"at":17658)") << good << QStringList{"/dashboard"};
        QTest::newRow("empty main, good tmp") << QByteArray("") << good << QStringList{"/dashboard"};
        QTest::newRow("both damaged") << QByteArray("garbage") << QByteArray("{") << QStringList{};
        QTest::newRow("wrong shape") << QByteArray("[1,2,3]") << QByteArray() << QStringList{};
        QTest::newRow("entries of odd shapes") << QByteArray(R"({"/x":5,"/y":{"d":2}})") << QByteArray() << QStringList{"/x", "/y"};
        // Saving it again would overflow the stack.
        QTest::newRow("nested too deep") << "{\"/x\":" + QByteArray(600, '[') + QByteArray(600, ']') + "}" << good
                                         << QStringList{"/dashboard"};
    }
    void damagedFileFallsBackToTheTemporaryOne() {
        QFETCH(QByteArray, main);
        QFETCH(QByteArray, tmp);
        QFETCH(QStringList, keys);
        QDir().mkpath(offlineDir());
        auto write = [](const QString& name, const QByteArray& bytes) {
            QFile f(QDir(offlineDir()).filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        write("cache_12.json", main);
        // A null array means that no temporary file exists, while an empty but non-null one would
        // be written as an empty file. Rows choose between the two with QByteArray() and
        // QByteArray("").
        if (!tmp.isNull()) write("cache_12.json.tmp", tmp);
        loadShop(12);
        QCOMPARE(OfflineCache::keysWhere([](const QString&) { return true; }), keys);
        // Odd entries answer nothing and do not break the rest.
        QVERIFY(!OfflineCache::get("/x"));
        OfflineCache::put("/z", Json(1));
        QCOMPARE(OfflineCache::get("/z").value(), Json(1));
    }

    // The load indexes the products while it reads the file; the index must
    // answer exactly as one built from the same list put afresh, whatever the
    // file holds around and inside the list.
    void loadedIndexAnswersAsAPutOne_data() {
        QTest::addColumn<QByteArray>("file");
        const QByteArray p = QByteArray::fromStdString(products().dump());
        // Barcode 999 occurs only in the list that a later one replaces, so finding it would mean
        // that the index kept products of the discarded list.
        const QByteArray other = R"([{"id":99,"barcode":"999","name":"Old cola"}])";
        QByteArray mixed = p;
        // Replaces the opening bracket of the list and puts items before the products that are no
        // objects. The product in the inner list, barcode 998, is not an item of the list itself
        // and must not be indexed.
        mixed.replace(0, 1, R"([1,"x",null,[{"id":98,"barcode":"998"}],)");
        QByteArray nested = p;
        nested.chop(1);
        // The inner list sits under "d", the same key that holds the product list, so 777 must not
        // be taken for a product's code. The barcode 70 comes after the inner list and must still
        // be credited to product 7.
        nested += R"(,{"id":7,"name":"Box","parts":{"d":[{"id":97,"barcode":"777"}]},"barcode":"70"}])";
        QTest::newRow("plain") << R"({"/me":{"at":AT,"d":{"id":12}},"/products":{"at":AT,"d":)" + p + "}}";
        QTest::newRow("time after the list") << R"({"/products":{"d":)" + p + R"(,"at":AT}})";
        QTest::newRow("items that are no products") << R"({"/products":{"at":AT,"d":)" + mixed + "}}";
        QTest::newRow("lists inside a product") << R"({"/products":{"at":AT,"d":)" + nested + "}}";
        // When a key is repeated the last value counts, as with the plain parser. The index must
        // then drop what it gathered from the first.
        QTest::newRow("products given twice") << R"({"/products":{"at":AT,"d":)" + other +
                                                     R"(},"/dashboard":{"at":AT,"d":1},"/products":{"at":AT,"d":)" + p + "}}";
        QTest::newRow("list given twice") << R"({"/products":{"d":)" + other + R"(,"at":AT,"d":)" + p + "}}";
        // The list is read in full before the number replaces it, so an index built on the way has
        // to be thrown away.
        QTest::newRow("list replaced by a number") << R"({"/products":{"at":AT,"d":)" + p + R"(,"d":5}})";
        QTest::newRow("no list") << QByteArray(R"({"/products":{"at":AT,"d":{"barcode":"999"}}})");
    }
    void loadedIndexAnswersAsAPutOne() {
        QFETCH(QByteArray, file);
        // AT stands for the current time in every row. The replacement covers the whole text, so
        // fixture texts must not contain these two capitals.
        file.replace("AT", QByteArray::number(clock_::nowMs()));
        const auto plain = json::parse(file);
        QVERIFY(plain);
        QDir().mkpath(offlineDir());
        {
            QFile f(QDir(offlineDir()).filePath("cache_12.json"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(file);
        }
        loadShop(12);
        QStringList keys;
        for (auto it = plain->begin(); it != plain->end(); ++it) keys << QString::fromStdString(it.key());
        QCOMPARE(OfflineCache::keysWhere([](const QString&) { return true; }), keys);
        const Json list = (*plain)["/products"]["d"];
        QCOMPARE(OfflineCache::get("/products").value_or(Json("none")), list);

        const QStringList paths{"/products?barcode=478000012345", "/products?barcode=abc_1", "/products?barcode=999",
                                "/products?barcode=998", "/products?barcode=777", "/products?barcode=70",
                                "/barcodes/lookup?code=356789012345678", "/barcodes/lookup?code=0999",
                                "/products?q=cola", "/products?q=17", "/products?category=Drinks", "/products"};
        // The answers of the loaded index are collected before the put below, because that put
        // builds the index anew and there would be nothing left to compare with.
        std::vector<std::optional<Json>> loaded;
        for (const QString& path : paths) loaded.push_back(OfflineCache::fallback(path));
        OfflineCache::put("/products", list);
        for (qsizetype i = 0; i < paths.size(); ++i) {
            const auto fresh = OfflineCache::fallback(paths[i]);
            QVERIFY2(loaded[size_t(i)] == fresh, qPrintable(paths[i] + ": " +
                                                           QString::fromStdString(loaded[size_t(i)].value_or("none").dump()) +
                                                           " against " + QString::fromStdString(fresh.value_or("none").dump())));
        }
    }

    // Each row changes one place in a large valid file: the first occurrence of "from" becomes
    // "to". With "from" empty, the values "x" and "-cut" mean an extra byte at the end and the
    // last two bytes removed.
    void largeFilesDecodeExactlyAsThePlainParser_data() {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("valid") << QByteArray() << QByteArray() << true;
        QTest::newRow("quotes and brackets inside texts") << QByteArray("\"name\":\"P 7\"") << QByteArray("\"name\":\"P \\\"]}[{ 7,\"") << true;
        QTest::newRow("trailing comma in the list") << QByteArray("}]}") << QByteArray("},]}") << false;
        QTest::newRow("broken element") << QByteArray("\"name\":\"P 15000\"") << QByteArray("\"name\":P 15000\"") << false;
        // JSON does not allow a raw control character inside a text, so the whole file counts as
        // damaged.
        QTest::newRow("raw line break in a text") << QByteArray(R"("name":"P 9")") << QByteArray("\"name\":\"P\n9\"") << false;
        QTest::newRow("missing colon") << QByteArray("\"/me\":") << QByteArray("\"/me\" ") << false;
        QTest::newRow("garbage after the end") << QByteArray() << QByteArray("x") << false;
        QTest::newRow("cut short") << QByteArray() << QByteArray("-cut") << false;
    }
    // The cache's own reader against the plain parser, through the cache's load.
    void largeFilesDecodeExactlyAsThePlainParser() {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(bool, decodes);
        const int64_t at = clock_::nowMs();
        Json list = Json::array();
        for (int i = 0; i < 20000; ++i)
            list.push_back({{"id", i}, {"name", "P " + std::to_string(i)}, {"barcode", std::to_string(4780000000000LL + i)}, {"tags", {1, 2}}});
        Json file = Json::object();
        file["/products"] = {{"at", at}, {"d", list}};
        file["/me"] = {{"at", at}, {"d", {{"id", 12}}}};
        QByteArray text = QByteArray::fromStdString(file.dump());
        QVERIFY(text.size() > (1 << 20));
        if (to == "x") text += "x";
        else if (to == "-cut") text.chop(2);
        else if (!from.isEmpty()) {
            // Ensures that the row really changes the file; without it, a pattern that no longer
            // occurs would leave a valid file under test.
            QVERIFY(text.contains(from));
            text.replace(text.indexOf(from), from.size(), to);
        }
        QDir().mkpath(offlineDir());
        const QString path = QDir(offlineDir()).filePath("cache_12.json");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(text);
        }
        loadShop(12);
        const auto plain = json::parse(text);
        QCOMPARE(bool(plain), decodes);
        // The plain parser sets the standard: the cache must accept exactly the files it accepts
        // and set the others aside as .damaged.
        QCOMPARE(QFile::exists(path + ".damaged"), !decodes);
        if (!decodes) {
            QCOMPARE(OfflineCache::size(), 0);
            return;
        }
        QStringList keys;
        for (auto it = plain->begin(); it != plain->end(); ++it) keys << QString::fromStdString(it.key());
        QCOMPARE(OfflineCache::keysWhere([](const QString&) { return true; }), keys);
        for (const QString& key : keys)
            QVERIFY2(OfflineCache::get(key).value_or(Json("none")) == (*plain)[key.toStdString()]["d"], qPrintable(key));
    }

    // Patches of a shop that is not loaded go to its file, and leave the loaded
    // shop as it was, also when a patch fails.
    void aFailingPatchOfAnUnloadedShopLeavesEverythingAsItWas() {
        writeCustomersOf(13);
        loadShop(12);
        OfflineCache::put("/dashboard", Json{{"shop", 12}});
        const QByteArray before = rawFile("cache_13.json");
        bool failed = false;
        try {
            // The patch changes a balance before it throws, so there is a half-done change that
            // must be discarded. The exception has to reach the caller through await.
            await(OfflineCache::patchShop(13, [] {
                OfflineCache::addBalance(10, Json(100));
                throw std::runtime_error("patch failed");
            }));
        } catch (const std::runtime_error&) {
            failed = true;
        }
        QVERIFY(failed);
        QCOMPARE(OfflineCache::shop(), std::optional<int64_t>(12));
        QCOMPARE(OfflineCache::get("/dashboard").value_or(Json()), (Json{{"shop", 12}}));
        // The save of shop 12 that was pending before the patch must still be pending, neither
        // lost nor written early.
        QVERIFY(OfflineCache::savePending());
        Files_::waitIdle();
        QCOMPARE(rawFile("cache_13.json"), before);
    }

    // Two patches queued at once for a shop that is not loaded: the second one
    // reads what the first one wrote, so both land in its file.
    void twoPatchesOfAnUnloadedShopBothLand() {
        writeCustomersOf(13);
        loadShop(12);
        // Both patches are queued before either is awaited. They change different customers, so if
        // the second started from the old file, its write would undo the first: 0 + 100 gives 100
        // and 5000 - 50 gives 4950.
        auto first = OfflineCache::patchShop(13, [] { OfflineCache::addBalance(10, Json(100)); });
        auto second = OfflineCache::patchShop(13, [] { OfflineCache::addBalance(11, Json(-50)); });
        await(std::move(first));
        await(std::move(second));
        Files_::waitIdle();
        const Json list = readFile("cache_13.json")["/customers"]["d"];
        QCOMPARE(list[0]["balance"], Json(100));
        QCOMPARE(list[1]["balance"], Json(4950));
        // Shop 12 has no file and no puts, so anything here would have leaked in from shop 13.
        QCOMPARE(OfflineCache::size(), 0);
    }

    // The order of the calls decides, not the order in which the loads finish or are awaited. The
    // later one is awaited first, so that the end of the older load gets the chance to overwrite
    // it.
    void twoLoadsInARowTheLaterWins() {
        QDir().mkpath(offlineDir());
        for (int shop : {12, 13}) {
            QFile f(QDir(offlineDir()).filePath(QStringLiteral("cache_%1.json").arg(shop)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray::fromStdString(Json{{"/dashboard", {{"at", 1765800000000}, {"d", shop}}}}.dump()));
        }
        auto first = OfflineCache::load(12);
        auto second = OfflineCache::load(13);
        await(std::move(second));
        await(std::move(first));
        QCOMPARE(OfflineCache::shop(), std::optional<int64_t>(13));
        QCOMPARE(OfflineCache::get("/dashboard").value(), Json(13));
    }

    void offlineRequestsAnswerFromTheCache() {
        loadShop(12);
        OfflineCache::put("/products", products());
        OfflineCache::put("/dashboard", Json{{"sum", 7}});
        // Nothing listens on this port, so each request fails to connect and falls back to the
        // cache.
        Api::setBaseEndpoint(QStringLiteral("http://127.0.0.1:%1").arg(support::FaultServer::closedPort()));
        // The three requests cover a stored path, a filter derived from the product list and a
        // barcode lookup. A path without any cached answer still fails, with the offline flag set
        // on the error.
        QCOMPARE(await(Api::request("/dashboard")), (Json{{"sum", 7}}));
        QCOMPARE(await(Api::request("/products?barcode=478000012345"))[0]["id"], Json(1));
        QCOMPARE(await(Api::request("/barcodes/lookup?code=ABC1"))["product"]["id"], Json(2));
        bool failed = false;
        try {
            await(Api::request("/reports/daily"));
        } catch (const ApiError& e) {
            failed = e.offline;
        }
        QVERIFY(failed);
    }

    // Staff answers stay in memory complete, PIN included, because the app may need them while it
    // runs. They are kept out of the file by path, for the list as well as for a single employee.
    void staffListNeverReachesTheFile() {
        loadShop(12);
        const Json staff = Json::parse(R"([{"id":1,"name":"Kassir","pin":"1234"}])");
        OfflineCache::put("/employees", staff);
        OfflineCache::put("/employees/1", staff[0]);
        OfflineCache::put("/dashboard", Json::object());
        QCOMPARE(OfflineCache::get("/employees").value(), staff);
        waitSaved();
        const Json file = readFile("cache_12.json");
        QVERIFY(file.contains("/dashboard"));
        QVERIFY(!file.contains("/employees"));
        QVERIFY(!file.contains("/employees/1"));
        QVERIFY(!OfflineCache::encodeForFile().contains("1234"));
    }

    // Applies each patch that offline work makes to cached answers. Steps build on one another:
    // the card stored here takes the balance change, then the debt payment, then the new debt.
    void patches() {
        loadShop(12);
        OfflineCache::put("/products", products());
        OfflineCache::put("/customers", customers());
        Json card = customers()[0];
        card["debts"] = Json::parse(R"([{"id":70,"amount":1000,"paid_amount":400,"status":"open"},{"id":71,"amount":50}])");
        OfflineCache::put("/customers/10", card);
        OfflineCache::put("/expenses?period=all", Json::parse(R"({"items":[{"id":1,"amount":10}],"count":1,"total":10})"));
        // The count is a text here on purpose: adding an expense must read "3" as a number and
        // store 4.
        OfflineCache::put("/expenses?period=month&category=rent", Json::parse(R"({"items":[],"count":"3","total":2.5})"));

        OfflineCache::addStock(1, Json(-3));
        OfflineCache::addStock(2, Json(1));
        auto list = *OfflineCache::get("/products");
        QCOMPARE(list[0]["stock"], Json(7));
        QCOMPARE(list[1]["stock"], Json(5.5));

        // By phone: the list's matching customer and then its card.
        OfflineCache::addBalance(std::nullopt, Json(-2500), QStringLiteral("+998 (90) 123-45-67"));
        QCOMPARE((*OfflineCache::get("/customers"))[0]["balance"], Json(-2500));
        QVERIFY((*OfflineCache::get("/customers"))[0]["last_activity"].get<std::string>().starts_with("2025-12-15T"));
        QCOMPARE((*OfflineCache::get("/customers/10"))["balance"], Json(-2500));
        QCOMPARE((*OfflineCache::get("/customers"))[1]["balance"], Json(5000));

        // Only the debt id is given; the customer is found through the cached card that holds the
        // debt. 400 paid and 600 more reach the amount of 1000, so the status becomes "paid".
        auto [debt, cust] = OfflineCache::payDebt(70, Json(600));
        QVERIFY(debt);
        QCOMPARE((*debt)["status"], Json("paid"));
        QCOMPARE((*debt)["paid_amount"], Json(1000));
        QCOMPARE(cust, std::optional<int64_t>(10));
        auto none = OfflineCache::payDebt(99, Json(1));
        QVERIFY(!none.first && !none.second);

        // A new debt goes to the front, before the two that the card already had.
        OfflineCache::addDebtToDetail(10, Json{{"id", -9}, {"amount", 5}});
        QCOMPARE((*OfflineCache::get("/customers/10"))["debts"][0]["id"], Json(-9));
        QCOMPARE((*OfflineCache::get("/customers/10"))["debts"].size(), size_t(3));

        // The new customer goes to the front of the list and gets a card of its own with no debts,
        // so it can be opened offline at once.
        OfflineCache::addCustomer(Json{{"id", -20}, {"name", "New"}});
        QCOMPARE((*OfflineCache::get("/customers"))[0]["id"], Json(-20));
        QCOMPARE(OfflineCache::get("/customers/-20").value(), (Json{{"id", -20}, {"name", "New"}, {"debts", Json::array()}}));

        // The expense is dated today and has the category rent, so it belongs to both cached
        // lists. Their totals become 10 + 5 = 15 and 2.5 + 5 = 7.5, and each count rises by one.
        OfflineCache::addExpense(Json{{"id", -30}, {"amount", 5}, {"category", "rent"}, {"spent_at", format::uzToday().toStdString()}});
        auto dec = *OfflineCache::get("/expenses?period=all");
        QCOMPARE(dec["items"][0]["id"], Json(-30));
        QCOMPARE(dec["count"], Json(2));
        QCOMPARE(dec["total"], Json(15));
        auto nov = *OfflineCache::get("/expenses?period=month&category=rent");
        QCOMPARE(nov["count"], Json(4));
        QCOMPARE(nov["total"], Json(7.5));

        // For a known id only the given fields change: product 4 gets stock 8 and keeps its name,
        // plu and category. The unknown id 44 is added at the end, which makes six products.
        OfflineCache::upsertProduct(Json{{"id", 4}, {"stock", 8}});
        OfflineCache::upsertProduct(Json{{"id", 44}, {"name", "Yangi"}});
        list = *OfflineCache::get("/products");
        QCOMPARE(list[3], (Json{{"id", 4}, {"name", "Olma"}, {"plu", "17"}, {"category", "Fruit"}, {"stock", 8}}));
        QCOMPARE(list.back()["id"], Json(44));
        QCOMPARE(list.size(), size_t(6));
    }

    // Patches change only what is already cached. If addStock or addCustomer started a list of its
    // own, later answers would take that one entry for the complete list.
    void patchesWithoutCacheChangeNothing() {
        loadShop(12);
        OfflineCache::addStock(1, Json(1));
        OfflineCache::addBalance(10, Json(1));
        OfflineCache::addCustomer(Json{{"name", "no id"}});
        OfflineCache::addExpense(Json{{"amount", 1}});
        OfflineCache::upsertProduct(Json{{"id", 1}});
        QCOMPARE(OfflineCache::size(), 0);
        QVERIFY(!OfflineCache::savePending());
    }

    void mutateSwallowsAFailingChange() {
        loadShop(12);
        OfflineCache::put("/dashboard", Json{{"a", 1}});
        // Clears the save scheduled by the put, so that savePending below tells only about mutate.
        OfflineCache::flushSave();
        // The change works directly on the stored value, so what it did before throwing remains in
        // memory. The exception does not reach the caller, and no save is scheduled.
        OfflineCache::mutate("/dashboard", [](Json& d) -> Json {
            d["a"] = 2;
            throw std::runtime_error("odd shape");
        });
        QCOMPARE(OfflineCache::get("/dashboard").value(), (Json{{"a", 2}}));
        QVERIFY(!OfflineCache::savePending());
        // A path that is not cached is left alone; mutate does not create an entry for it.
        OfflineCache::mutate("/missing", [](Json& d) { return d; });
        QCOMPARE(OfflineCache::size(), 1);
    }

    void noFolderMeansMemoryOnly() {
        // No folder can be created under /proc. The folders are replaced and Files_ is reset
        // before the load, so the cache runs without a place on disk; puts and gets must work all
        // the same, and flushSave must do no harm.
        platform::setFolders(platform::foldersUnder(QStringLiteral("/proc/nonexistent/zelmora")));
        Files_::reset();
        loadShop(12);
        OfflineCache::put("/dashboard", Json(1));
        OfflineCache::flushSave();
        support::spinFor(50);
        QCOMPARE(OfflineCache::get("/dashboard").value(), Json(1));
        QVERIFY(!Files_::dir());
    }
};

// Starts the tests with an application object but no GUI, which is enough for the event loop that
// the loads and delayed saves need. The moc file has to be included below because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TstOfflineCache)
#include "tst_offline_cache.moc"

// The catalog browser against the stand-in service: the debounced search with
// its request numbers and query keys, the rules of the root, of an open
// section and of the wide layout, back requests, names per language, the
// card texts, the pick, and the whole way from the shell to the intake.
#include "core/api.h"
#include "core/async.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/session.h"
#include "screens/catalog/catalog_screen.h"
#include "screens/catalog/product_art.h"
#include "screens/intake/box_field.h"
#include "screens/intake/intake_view.h"
#include "shell/app_shell.h"
#include "shell/nav.h"
#include "ui/ds_controls.h"
#include "ui/inputs/fields.h"
#include "ui/navigator.h"
#include "ui/toast.h"

#include "support/fixtures.h"
#include "support/notice_window.h"
#include "support/images.h"
#include "support/service_fixture.h"
#include "support/shell_window.h"
#include "support/stub_service.h"
#include "support/wait.h"

#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Holds the cases the section rules are tested with. Section 3 has no products and sits between
// two that have some, child 12 is empty among filled siblings, and section 2 has neither a Russian
// name nor children. The top-level counts add up to 1240 + 0 + 12 = 1252, the number
// sectionsOffered expects in the hint, so a changed count here must be changed there too.
Json catalogSections() {
    return Json::array({
        {{"id", 1},
         {"name_uz", "Ichimliklar"},
         {"name_ru", "Напитки"},
         {"glyph", "bottle"},
         {"color", "blue"},
         {"product_count", 1240},
         {"children", Json::array({{{"id", 11}, {"name_uz", "Gazli"}, {"name_ru", "Газировка"}, {"product_count", 800}},
                                   {{"id", 12}, {"name_uz", "Suvlar"}, {"name_ru", "Вода"}, {"product_count", 0}},
                                   {{"id", 13}, {"name_uz", "Sharbatlar"}, {"name_ru", "Соки"}, {"product_count", 440}}})}},
        {{"id", 3}, {"name_uz", "Bo'sh"}, {"name_ru", "Пусто"}, {"product_count", 0}},
        {{"id", 2}, {"name_uz", "Non"}, {"glyph", "bread"}, {"product_count", 12}},
    });
}

// QLineEdit emits textEdited for a user's typing but not for setText, so the signal is sent by
// hand. The text is replaced as a whole, which makes one call one edit however long the text is.
void typeInto(CatalogScreen* s, const QString& text) {
    QLineEdit* e = s->searchField()->edit();
    e->setText(text);
    emit e->textEdited(text);
}

// The browser as the shell opens it: a page over a first page.
struct CatalogDesk : support::NoticeWindow {
    CatalogScreen* screen = new CatalogScreen;
    // The empty first page gives the navigator a depth of 2 with the browser on top, so closing
    // the browser leaves a page behind. The size is set before show, so the layout starts out at
    // the width under test.
    explicit CatalogDesk(int width) {
        root.setFirst(new QWidget);
        root.pushRoute(screen, "navCatalog");
        attachKeys();
        root.resize(width, 800);
        root.show();
        support::spinFor(30);
    }
    CatalogScreenState* st() const { return screen->state(); }
    // Returns null for a widget that exists but is hidden, so a test can use it both for "shown"
    // and for "not shown". Visibility is judged relative to the screen, whatever the state of the
    // window around it. Look a widget up again after an action, since a rebuild may have replaced
    // it.
    template <class T = QWidget>
    T* find(const QString& name) const {
        // Views added by a rebuild show on the next turn of the event loop.
        QCoreApplication::processEvents();
        T* w = screen->findChild<T*>(name);
        return w && w->isVisibleTo(screen) ? w : nullptr;
    }
    // A failed QVERIFY2 leaves only this helper, not the test that called it. The failure is still
    // recorded, and the early return keeps the null pointer from being tapped.
    void tap(const QString& name) {
        auto* t = find<DsTappable>(name);
        QVERIFY2(t, qPrintable(name));
        t->tap();
    }
    // Gives false when the categories do not arrive in time, so callers wrap it in QVERIFY.
    // Section buttons can be tapped only after this.
    bool catsLoaded() { return support::spinUntil([&] { return st()->_cats.has_value(); }); }
    // The stub names its product after the query it answers, so these names tell which request's
    // answer is on screen. An unset list and an empty one both come out as an empty result; tests
    // that care about the difference look at _items.
    QStringList itemNames() const {
        QStringList out;
        if (st()->_items)
            for (const CatalogProduct& p : *st()->_items) out << p.nameUz();
        return out;
    }
};

} // namespace

class TstCatalog : public QObject, public support::ServiceFixture {
    Q_OBJECT

    std::unique_ptr<support::ManualClock> clock;
    // The request handlers take this lock to read the members below. A test that changes delays or
    // statuses while a screen is open takes it as well; sections and catsStatus are changed before
    // the desk is built, when no screen is asking yet.
    std::mutex mu;
    // The key is the text after the question mark exactly as sent, for example "q=ab&limit=60". A
    // query without an entry is answered at once.
    std::map<std::string, int> delays;    // raw query -> ms
    std::map<std::string, int> statuses;  // raw query -> status
    Json sections;
    int catsStatus = 200;

    // Lists the product requests as the service recorded them. A request without a query adds an
    // empty string instead of being skipped, so the size of the list is also the number of
    // requests.
    QStringList queries() const {
        QStringList out;
        for (const auto& r : stub->requestsTo("GET", "/catalog/products")) {
            const auto at = r.target.find('?');
            out << (at == std::string::npos ? QString() : QString::fromStdString(r.target.substr(at + 1)));
        }
        return out;
    }
    // Fires the pending search on the manual clock.
    void fire(CatalogDesk& d) {
        // Without a pending search there is nothing to fire, and the test would later wait for a
        // request that does not come. Advancing by the full delay is enough whenever the timer was
        // started, and checkDebounce is called directly so that no real time has to pass.
        QVERIFY(d.st()->debouncePending());
        clock->advance(catalog_screen::kDebounceMs);
        d.st()->checkDebounce();
        QVERIFY(!d.st()->debouncePending());
    }
    void fireAndWait(CatalogDesk& d) {
        // The count is taken before firing because the wait is for exactly one request more. Both
        // conditions matter: the request is recorded before its answer has been applied, and
        // _loading alone does not show that the request was the expected one. A second, unwanted
        // request makes the wait fail.
        const int before = int(queries().size());
        fire(d);
        QVERIFY(support::spinUntil([&] { return int(queries().size()) == before + 1 && !d.st()->_loading; }));
    }

private slots:
    void init() {
        beginCase();
        // The clock has to exist before a test builds its screen, so that the search delay is
        // measured on it from the first keystroke.
        clock = std::make_unique<support::ManualClock>();
        QVERIFY(startService());
        // Qt Test runs every function and data row on the same object, so whatever an earlier row
        // put into these members must be cleared here.
        delays.clear();
        statuses.clear();
        sections = catalogSections();
        catsStatus = 200;
        // Answers from the members at the time of the request, not from a copy made here. A test
        // can therefore still change sections or catsStatus after init, as long as it does so
        // before opening the screen.
        stub->on("GET", "/catalog/categories", [this](const support::RecordedRequest&) {
            std::lock_guard l(mu);
            if (catsStatus != 200)
                return support::StubReply::json({{"error", "server_error"}, {"message", "Server xatosi"}}, catsStatus);
            return support::StubReply::json(sections);
        });
        stub->on("GET", "/catalog/products", [this](const support::RecordedRequest& r) {
            const auto at = r.target.find('?');
            const std::string query = at == std::string::npos ? std::string() : r.target.substr(at + 1);
            int delay = 0, status = 200;
            {
                std::lock_guard l(mu);
                if (delays.count(query)) delay = delays[query];
                if (statuses.count(query)) status = statuses[query];
            }
            // Sleeps after the lock is released. Holding it would make the handler of a faster
            // request wait for the slow one, and the late answers that several tests rely on would
            // no longer arrive out of order.
            if (delay) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            // The status is applied after the delay, so one query can be both slow and failing;
            // the "late error not shown" row needs that combination.
            if (status != 200) return support::StubReply::json({{"error", "server_error"}, {"message", "Server xatosi"}}, status);
            // One product named after the query it answers.
            return support::StubReply::json(Json::array(
                {{{"id", 501}, {"name_uz", "P " + query}, {"brand", "Coca-Cola"}, {"unit", "dona"}, {"volume_value", 1.5},
                  {"volume_unit", "l"}, {"category_uz", "Gazli ichimliklar"}, {"barcode", "4780000000017"}}}));
        });
    }
    void cleanup() {
        // The test's own desk was a local variable and is already gone. This turn of the event
        // loop lets leftover deliveries run while the client, the service and the clock still
        // exist.
        support::spinFor(30);
        // Closes the idle connections the service would otherwise wait out on its stop.
        Api::reset();
        support::spinFor(10);
        stub.reset();
        clock.reset();
        endCase();
    }

    // A text needs both a numeric value and a non-empty unit; with either missing the result is
    // empty, not a bare number or a bare unit. The number keeps at most two decimals and drops
    // trailing zeros, so 1.0 becomes "1" and 0.333 becomes "0.33".
    void volumeText_data() {
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("text");
        QTest::newRow("half a litre") << R"({"volume_value":0.5,"volume_unit":"l"})" << "0.5 l";
        QTest::newRow("whole as integer") << R"({"volume_value":1.0,"volume_unit":"l"})" << "1 l";
        QTest::newRow("two decimals") << R"({"volume_value":0.333,"volume_unit":"l"})" << "0.33 l";
        // 0.125 has an exact binary form, so it is a true tie between 0.12 and 0.13. Rounding half
        // to even would give 0.12 and fail this row.
        QTest::newRow("half rounds away from zero") << R"({"volume_value":0.125,"volume_unit":"kg"})" << "0.13 kg";
        QTest::newRow("millilitres") << R"({"volume_value":330,"volume_unit":"ml"})" << "330 ml";
        QTest::newRow("unit as sent") << R"({"volume_value":2,"volume_unit":"L"})" << "2 L";
        QTest::newRow("no unit") << R"({"volume_value":0.5})" << "";
        QTest::newRow("empty unit") << R"({"volume_value":0.5,"volume_unit":""})" << "";
        QTest::newRow("no value") << R"({"volume_unit":"l"})" << "";
        QTest::newRow("value not a number") << R"({"volume_value":"big","volume_unit":"l"})" << "";
    }
    void volumeText() {
        QFETCH(QString, product);
        QFETCH(QString, text);
        QCOMPARE(catalog_screen::_volumeText(CatalogProduct(json::parse(product).value_or(Json()))), text);
    }

    // Two or more words give the first letter of the first two, one word gives its first two
    // letters, and a text without usable words gives a question mark. "Coca-Cola Zero" splits into
    // Coca, Cola and Zero, hence "CC" and not "CZ".
    void initials_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::newRow("dash splits") << "Coca-Cola Zero" << "CC";
        QTest::newRow("one word: two letters") << "Fanta" << "FA";
        QTest::newRow("digits count as letters") << "7up" << "7U";
        QTest::newRow("empty") << "" << "?";
        QTest::newRow("blank") << "   " << "?";
        QTest::newRow("short word") << "x" << "X";
        QTest::newRow("a digit word counts") << "7 Days croissant" << "7D";
        // The emoji takes two UTF-16 units in a QString, so taking the first unit of that word
        // would yield half a character. The word is skipped, which leaves "Market" as the single
        // word and gives "MA".
        QTest::newRow("an emoji word is left out") << QString::fromUtf8("\xF0\x9F\x98\x80 Market") << "MA";
        QTest::newRow("Uzbek Cyrillic letters") << "ўзбек қанд" << "ЎҚ";
        // The dashes in front produce empty parts that must not count as words; "sut" is then a
        // single word and gives two letters.
        QTest::newRow("leading dashes") << "--sut" << "SU";
    }
    void initials() {
        QFETCH(QString, name);
        QFETCH(QString, initials);
        QCOMPARE(catalog_screen::_initials(name), initials);
    }

    // Checks that a name gets the same tone on a second call and that the tone is one of the four
    // known ones. It does not fix which name gets which tone. The last check is there because a
    // function returning one constant would pass the others.
    void toneIsStable() {
        const QStringList tones{"accent", "ok", "warn", "bad"};
        QSet<QString> seen;
        for (const char* n : {"Fanta", "Sprite", "Pepsi", "Non", "Sut", "Kefir", "Qatiq", "Ayron"}) {
            const QString t = catalog_screen::toneOf(n);
            QVERIFY(tones.contains(t));
            QCOMPARE(catalog_screen::toneOf(QString(n)), t);
            seen.insert(t);
        }
        QVERIFY(seen.size() > 1);
    }

    // Categories and products treat a missing Russian name differently. A category shows the empty
    // name, while a product falls back to name_uz both when name_ru is absent and when it is an
    // empty string. In uz_cyrl the Latin name is shown unchanged, without transliteration.
    void names_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QStringList>("categories");  // with name_ru, without it
        QTest::addColumn<QStringList>("products");    // with name_ru, without, empty
        QTest::newRow("uz") << "uz" << QStringList{"Ichimliklar", "Non"} << QStringList{"Sut", "Kefir", "Qatiq"};
        QTest::newRow("ru: a category's empty name stays")
            << "ru" << QStringList{"Напитки", ""} << QStringList{"Молоко", "Kefir", "Qatiq"};
        QTest::newRow("uz_cyrl: as sent") << "uz_cyrl" << QStringList{"Ichimliklar", "Non"}
                                          << QStringList{"Sut", "Kefir", "Qatiq"};
    }
    void names() {
        QFETCH(QString, lang);
        QFETCH(QStringList, categories);
        QFETCH(QStringList, products);
        I18n::setLang(lang);
        // The name functions need no screen, so the state is built without one and nothing is
        // requested.
        CatalogScreenState st(nullptr);
        const CatalogCategory withRu(Json{{"name_uz", "Ichimliklar"}, {"name_ru", "Напитки"}});
        const CatalogCategory noRu(Json{{"name_uz", "Non"}});
        // The extra parentheses are needed because the preprocessor would otherwise split the
        // braced list at its comma into further macro arguments.
        QCOMPARE((QStringList{st._name(withRu), st._name(noRu)}), categories);
        const CatalogProduct p1(Json{{"name_uz", "Sut"}, {"name_ru", "Молоко"}});
        const CatalogProduct p2(Json{{"name_uz", "Kefir"}});
        const CatalogProduct p3(Json{{"name_uz", "Qatiq"}, {"name_ru", ""}});
        QCOMPARE((QStringList{st._pName(p1), st._pName(p2), st._pName(p3)}), products);
    }

    // Narrow root: one character sends nothing; a burst sends one request for its last text.
    void debounceAndRequestNumbers() {
        CatalogDesk d(390);
        QVERIFY(d.catsLoaded());
        // Each edit takes a request number even when it sends nothing: "s" takes 1, "su" 2 and
        // "sut" 3. That is how an edit makes the answer to an earlier request outdated.
        typeInto(d.screen, "s");
        QVERIFY(!d.st()->debouncePending());
        QCOMPARE(d.st()->_reqNo, 1);
        QVERIFY(d.find("catalogSections"));
        typeInto(d.screen, "su");
        QVERIFY(d.st()->debouncePending());
        // Loading starts with the edit, not with the request, so the placeholder rows show during
        // the whole delay.
        QVERIFY(d.st()->_loading);
        QVERIFY(d.find("catalogSkeleton"));
        // Shows that a new edit restarts the delay. After 100 ms and then kDebounceMs - 1 more, a
        // timer still counting from "su" would have run out, while the one counting from "sut"
        // lacks a single millisecond.
        clock->advance(100);
        typeInto(d.screen, "sut");
        QCOMPARE(d.st()->_reqNo, 3);
        const int64_t due = d.st()->debounceAt();
        clock->advance(catalog_screen::kDebounceMs - 1);
        d.st()->checkDebounce();
        QVERIFY(d.st()->debouncePending());
        // A check made too early must leave the due time alone; if it started the delay again,
        // frequent checks would put the search off for ever.
        QCOMPARE(d.st()->debounceAt(), due);
        support::spinFor(50);
        QVERIFY(queries().isEmpty());
        clock->advance(1);
        d.st()->checkDebounce();
        QVERIFY(support::spinUntil([&] { return !d.st()->_loading; }));
        QCOMPARE(queries(), QStringList{"q=sut&limit=60"});
        QCOMPARE(d.itemNames(), QStringList{"P q=sut&limit=60"});
        QVERIFY(d.find("catalogRow-501"));
        QVERIFY(!d.find("catalogSections"));
        QCOMPARE(d.find<QWidget>("catalogRowDetail") != nullptr, true);
    }

    // Only the latest request's answer or error counts; the results shown stay on its failure.
    void staleAnswers_data() {
        QTest::addColumn<bool>("staleFails");
        QTest::addColumn<bool>("latestFails");
        QTest::newRow("late answer dropped") << false << false;
        QTest::newRow("late error not shown") << true << false;
        QTest::newRow("latest error shown, results kept") << false << true;
    }
    void staleAnswers() {
        QFETCH(bool, staleFails);
        QFETCH(bool, latestFails);
        CatalogDesk d(390);
        typeInto(d.screen, "xy");
        // Puts results on screen first, so that the later steps can tell whether a failure keeps
        // them or wipes them.
        fireAndWait(d);
        QCOMPARE(d.itemNames(), QStringList{"P q=xy&limit=60"});
        {
            std::lock_guard l(mu);
            delays["q=ab&limit=60"] = 250;
            if (staleFails) statuses["q=ab&limit=60"] = 500;
            if (latestFails) statuses["q=abc&limit=60"] = 500;
        }
        // Removes a notice left from earlier, since the check at the end takes any current notice
        // for an error of these two requests.
        d.messenger.hideCurrent();
        support::spinFor(50);
        typeInto(d.screen, "ab");
        fire(d);
        // Waits only until the service has received "ab", not for its answer, because the next
        // edit has to happen while that request is still running.
        QVERIFY(support::spinUntil([&] { return queries().size() == 2; }));
        typeInto(d.screen, "abc");
        fire(d);
        // The answer to "ab" is held back for 250 ms, so the end of loading here belongs to "abc".
        QVERIFY(support::spinUntil([&] { return queries().size() == 3 && !d.st()->_loading; }));
        // The slow answer to "ab" arrives after that of "abc".
        support::spinFor(350);
        // If "abc" failed, the rows of "xy" remain even though "ab" was answered successfully in
        // the meantime. An outdated answer does not stand in for a failed newer one.
        QCOMPARE(d.itemNames(), QStringList{latestFails ? "P q=xy&limit=60" : "P q=abc&limit=60"});
        QCOMPARE(d.messenger.current() != nullptr, latestFails);
        QVERIFY(!d.st()->_loading);
    }

    // Deleting back to one character at the root while a request runs.
    void backToOneCharacterDropsResults() {
        CatalogDesk d(390);
        typeInto(d.screen, "sut");
        fireAndWait(d);
        {
            std::lock_guard l(mu);
            delays["q=su&limit=60"] = 200;
        }
        typeInto(d.screen, "su");
        fire(d);
        QVERIFY(support::spinUntil([&] { return queries().size() == 2; }));
        typeInto(d.screen, "s");
        // The results and the loading state go with the keystroke itself; no request is needed for
        // it. The 300 ms below outlast the 200 ms delay of "su", whose answer must not bring a
        // list back.
        QVERIFY(!d.st()->_items);
        QVERIFY(!d.st()->_loading);
        support::spinFor(300);
        QVERIFY(!d.st()->_items);
        QVERIFY(d.find("catalogSections"));
    }

    // The query keys as the service receives them, after the last action of each way there.
    void queryKeys_data() {
        // Each row ends in one request, whose keys come in the order q, category, limit. A key
        // without a value is left out, not sent empty. The expected text is compared whole, so a
        // changed order fails as well.
        QTest::addColumn<int>("width");
        QTest::addColumn<QStringList>("steps");  // "type:x", "tap:name"
        QTest::addColumn<QString>("query");
        QTest::newRow("root, trimmed text") << 390 << QStringList{"type: ab "} << "q=ab&limit=60";
        QTest::newRow("inside, empty text left out") << 390 << QStringList{"tap:catalogSection-1"} << "category=1&limit=60";
        // Inside a section one character is enough to search, unlike at the narrow root. The row
        // with "o" shows that a character which sent nothing at the root is kept and goes out once
        // a section is opened.
        QTest::newRow("inside, one character")
            << 390 << QStringList{"tap:catalogSection-1", "type:a"} << "q=a&category=1&limit=60";
        QTest::newRow("text typed before the section") << 390 << QStringList{"type:o", "tap:catalogSection-1"}
                                                       << "q=o&category=1&limit=60";
        QTest::newRow("sub-section chip") << 390 << QStringList{"tap:catalogSection-1", "tap:catalogSub-13"}
                                          << "category=13&limit=60";
        QTest::newRow("all chip again") << 390 << QStringList{"tap:catalogSection-1", "tap:catalogSub-13", "tap:catalogSub-all"}
                                        << "category=1&limit=60";
        // A chip replaces the section's id in the query, so 13 is sent instead of 1. Opening
        // section 2 must forget the chip, or the request would still ask for 13.
        QTest::newRow("another section drops the chip")
            << 390 << QStringList{"tap:catalogSection-1", "tap:catalogSub-13", "tap:catalogSection-2"} << "category=2&limit=60";
        QTest::newRow("wide, empty text") << 1000 << QStringList{} << "limit=60";
        QTest::newRow("wide, text then a section") << 1000 << QStringList{"type:ko", "tap:catalogCat-2"}
                                                   << "q=ko&category=2&limit=60";
        QTest::newRow("wide, all clears the text") << 1000 << QStringList{"type:ko", "tap:catalogCat-2", "tap:catalogCat-all"}
                                                   << "limit=60";
    }
    void queryKeys() {
        QFETCH(int, width);
        QFETCH(QStringList, steps);
        QFETCH(QString, query);
        CatalogDesk d(width);
        QVERIFY(d.catsLoaded());
        support::spinFor(20);
        // The clock stands still during the steps, so no search fires between them and only the
        // last state is sent. That is why a row with three taps still expects a single query.
        for (const QString& s : steps) {
            if (s.startsWith("type:")) typeInto(d.screen, s.mid(5));
            else d.tap(s.mid(4));
            support::spinFor(10);
        }
        fireAndWait(d);
        QCOMPARE(queries(), QStringList{query});
    }

    void categoryFixedWhenTimerStarts() {
        // Opens section 1 with a slow answer and picks chip 11 while that request runs. Each
        // request keeps the category it was started with, and the late answer for category 1 must
        // not replace the list of category 11.
        CatalogDesk d(390);
        QVERIFY(d.catsLoaded());
        {
            std::lock_guard l(mu);
            delays["category=1&limit=60"] = 200;
        }
        d.tap("catalogSection-1");
        fire(d);
        QVERIFY(support::spinUntil([&] { return queries().size() == 1; }));
        d.tap("catalogSub-11");
        fire(d);
        QVERIFY(support::spinUntil([&] { return queries().size() == 2 && !d.st()->_loading; }));
        support::spinFor(300);
        QCOMPARE(queries(), (QStringList{"category=1&limit=60", "category=11&limit=60"}));
        QCOMPARE(d.itemNames(), QStringList{"P category=11&limit=60"});
    }

    // Only sections with products, in the server's order; strip and chips inside.
    void sectionsOffered() {
        CatalogDesk d(390);
        QVERIFY(d.catsLoaded());
        auto* grid = d.find("catalogSections");
        QVERIFY(grid);
        QStringList ids;
        // Looks at direct children only, so a tappable nested inside a section button would not be
        // counted as a section.
        for (auto* c : grid->findChildren<DsTappable*>(QString(), Qt::FindDirectChildrenOnly)) ids << c->objectName();
        QCOMPARE(ids, (QStringList{"catalogSection-1", "catalogSection-2"}));
        // The hint adds the top-level counts, 1240 + 12. The children's counts are already part of
        // their section's and are not added again.
        QVERIFY(d.find<QLabel>("catalogHintText")->text().contains(i18n::group(1252)));
        QCOMPARE(d.screen->title(), i18n::t("navCatalog"));

        d.tap("catalogSection-1");
        support::spinFor(10);
        QCOMPARE(d.screen->title(), QString("Ichimliklar"));
        QCOMPARE(d.screen->searchField()->edit()->placeholderText(),
                 i18n::t("catalogSearchIn", {{"name", "Ichimliklar"}}));
        QVERIFY(d.find("catalogStrip"));
        QVERIFY(d.find("catalogSkeleton"));
        QStringList chips;
        // Child 12 has no products and gets no chip. Section 2, opened next, has no children, so
        // the whole chip row is missing there and not merely empty.
        for (auto* c : d.find("catalogSubChips")->findChildren<DsTappable*>()) chips << c->objectName();
        QCOMPARE(chips, (QStringList{"catalogSub-all", "catalogSub-11", "catalogSub-13"}));
        d.tap("catalogSection-2");
        support::spinFor(10);
        QVERIFY(!d.find("catalogSubChips"));
        QCOMPARE(d.screen->title(), QString("Non"));
    }

    void oneSectionHasNoStrip() {
        // Replaced before the desk is built, because the screen fetches its categories once, on
        // opening. The strip serves to change sections and has no use with one, while the chips
        // depend on the section's own children.
        sections = Json::array({catalogSections()[0]});
        CatalogDesk d(390);
        QVERIFY(d.catsLoaded());
        d.tap("catalogSection-1");
        support::spinFor(10);
        QVERIFY(!d.find("catalogStrip"));
        QVERIFY(d.find("catalogSubChips"));
    }

    // The categories fail: placeholders stay, the hint counts 0, searching works.
    void categoriesFail() {
        catsStatus = 500;
        CatalogDesk d(390);
        // Waits for the notice because _cats stays unset after a failure, so catsLoaded would run
        // into its time limit. The last check shows that searching does not ask for the categories
        // again.
        QVERIFY(support::spinUntil([&] { return d.messenger.current() != nullptr; }));
        QVERIFY(!d.st()->_cats);
        QVERIFY(d.find("catalogCatsLoading"));
        QVERIFY(d.find<QLabel>("catalogHintText")->text().contains(i18n::t("catalogHint", {{"n", "0"}})));
        typeInto(d.screen, "sut");
        fireAndWait(d);
        QCOMPARE(d.itemNames(), QStringList{"P q=sut&limit=60"});
        QCOMPARE(int(stub->requestsTo("GET", "/catalog/categories").size()), 1);
    }

    // Opening wide lists at once; one character clears; narrow at the root drops the list.
    void layoutSwitch() {
        CatalogDesk d(390);
        QVERIFY(d.catsLoaded());
        QVERIFY(!d.st()->debouncePending());
        d.root.resize(1000, 800);
        // The change of layout follows the resize through the event loop, so it is awaited. In the
        // wide layout an empty text lists products, so the switch itself starts a search.
        QVERIFY(support::spinUntil([&] { return d.st()->debouncePending(); }));
        QVERIFY(d.st()->_pc);
        QVERIFY(d.find("catalogCats"));
        fireAndWait(d);
        QCOMPARE(queries(), QStringList{"limit=60"});
        QVERIFY(d.find("catalogCard-501"));
        typeInto(d.screen, "a");
        // One character is too short to search at the root in the wide layout too: it drops the
        // list and starts no delay. Emptying the field afterwards starts the listing again.
        QVERIFY(!d.st()->_items && !d.st()->debouncePending());
        QVERIFY(!d.find("catalogGrid"));
        typeInto(d.screen, "");
        fireAndWait(d);
        QVERIFY(d.find("catalogCard-501"));
        d.root.resize(390, 800);
        QVERIFY(support::spinUntil([&] { return !d.st()->_pc && !d.st()->_items; }));
        QVERIFY(d.find("catalogSections"));
        QVERIFY(!d.st()->debouncePending());
        // The two requests are the listing after widening and the one after emptying the field.
        // Neither the single character nor the return to the narrow layout sent anything.
        QCOMPARE(queries().size(), 2);
    }

    // A back request with a section open closes the section; a second one the page.
    void backRequests_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("narrow") << 390;
        QTest::newRow("wide") << 1000;
    }
    void backRequests() {
        QFETCH(int, width);
        CatalogDesk d(width);
        QVERIFY(d.catsLoaded());
        d.tap(width < 900 ? "catalogSection-1" : "catalogCat-1");
        typeInto(d.screen, "ko");
        QVERIFY(d.st()->_cat);
        // maybePop returns false because the screen used the request to close its section, so both
        // pages stay. The text goes with the section, in the field and in the state alike; only
        // then does the next request close the page.
        QVERIFY(!d.root.maybePop());
        QCOMPARE(d.root.depth(), 2);
        QVERIFY(!d.st()->_cat);
        QCOMPARE(d.screen->searchField()->edit()->text(), QString());
        QCOMPARE(d.st()->text(), QString());
        QVERIFY(d.root.maybePop());
        QCOMPARE(d.root.depth(), 1);
    }

    // A pick opens the intake with the record; the page closes only when it is on top.
    void pick_data() {
        QTest::addColumn<bool>("covered");
        QTest::newRow("browser on top") << false;
        QTest::newRow("another page over it") << true;
    }
    void pick() {
        QFETCH(bool, covered);
        CatalogDesk d(390);
        typeInto(d.screen, "co");
        fireAndWait(d);
        std::optional<int64_t> handed;
        QObject listening;  // the connection ends with this test: it captures locals
        // Stores the id only when a record is present, so a later notification without one does
        // not erase what was handed over.
        connect(&Shell::instance(), &Shell::changed, &listening, [&] {
            if (Shell::instance().fromCatalog) handed = Shell::instance().fromCatalog->i("id");
        });
        if (covered) {
            d.root.pushRoute(new QWidget, "over");
            support::spinFor(20);
            // The covered row calls _pick directly, as its page lies under another. The depth then
            // stays at 3: first page, browser and the page over it. Closing the top page there
            // would remove the wrong one.
            d.st()->_pick(d.st()->_items->first());
        } else {
            d.tap("catalogAdd-501");
        }
        disconnect(&Shell::instance(), &Shell::changed, &listening, nullptr);
        QCOMPARE(handed, std::optional<int64_t>(501));
        QCOMPARE(Shell::instance().fromCatalog->s("barcode"), QString("4780000000017"));
        QCOMPARE(Shell::instance().tab, AppTab::Kassa);
        QCOMPARE(Shell::instance().requestedView, QString("intake"));
        QCOMPARE(d.root.depth(), covered ? 3 : 1);
    }

    // A photo that loads shows; one that fails shows the product art.
    void thumb_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("art");
        QTest::newRow("no picture") << "" << true;
        QTest::newRow("picture loads") << "/img/ok.png" << false;
        QTest::newRow("picture fails") << "/img/missing.png" << true;
    }
    void thumb() {
        QFETCH(QString, path);
        QFETCH(bool, art);
        QImage img(60, 30, QImage::Format_RGB32);
        img.fill(Qt::red);
        const QByteArray png = support::encoded(img, "png");
        stub->on("GET", "/img/ok.png", [png](const support::RecordedRequest&) {
            return support::StubReply::text(png.toStdString(), 200, "image/png");
        });
        Json p{{"id", 1}, {"name_uz", "Sut 1 l"}};
        // Without a path the key is left out altogether. The stub has a handler for ok.png only,
        // so the other path stands for a picture that cannot be fetched.
        if (!path.isEmpty()) p["image_url"] = path.toStdString();
        CatalogThumb t(CatalogProduct(p), 44);
        QVERIFY(support::spinUntil([&] { return !t.loadingImage(); }));
        QCOMPARE(t.showsArt(), art);
        // The art exists in every row and is merely hidden while a photo shows, so its shape can
        // be checked each time. The thumb itself is not shown, hence isVisibleTo instead of
        // isVisible.
        auto* drawn = t.findChild<ProductArt*>();
        QVERIFY(drawn);
        QCOMPARE(drawn->isVisibleTo(&t), art);
        QCOMPARE(drawn->shape(), QString("carton"));
    }

    // From the shell to the intake: a section, a search, a pick.
    void endToEnd_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("phone") << 390;
        QTest::newRow("desk") << 1280;
    }
    void endToEnd() {
        QFETCH(int, width);
        clock.reset();  // real time: the window's own timers run
        stub->onJson("GET", "/me", {{"id", 7}, {"name", "Baraka savdo"}});
        stub->onJson("GET", "/public/announce", {{"enabled", false}});
        stub->onJson("GET", "/public/support", {{"phone", "+998901234567"}});
        stub->onJson("GET", "/me/notifications/unread", {{"count", 0}});
        stub->onJson("GET", "/shifts/current", {{"shift", nullptr}});
        Session::init();
        support::await(Session::loginSuccess("tok-owner", Json{{"id", 7}, {"name", "Baraka savdo"}}));
        // Told before the window: the intake takes the record while the shell notifies.
        std::optional<int64_t> handed;
        QObject listening;  // the connection ends with this test: it captures locals
        connect(&Shell::instance(), &Shell::changed, &listening, [&] {
            if (Shell::instance().fromCatalog) handed = Shell::instance().fromCatalog->i("id");
        });
        support::ShellWindow w(width);
        Messenger messenger(&w.root);
        toast::messengerKey().attach(&messenger);
        support::spinFor(50);
        // Opening the page is a coroutine that the test does not await; the loops below wait for
        // the page to appear and for its categories.
        async::detach(Shell::openSub(w.shell, SubScreen::Catalog), "open catalog");
        CatalogScreen* s = nullptr;
        QVERIFY(support::spinUntil([&] { return (s = w.root.findChild<CatalogScreen*>()) && s->isVisible(); }));
        QVERIFY(support::spinUntil([&] { return s->state()->_cats.has_value(); }));
        const bool desk = width >= 900;
        // Finds the button afresh for each click, since rebuilds replace it, and sends a real
        // mouse click where the other tests call tap().
        auto tapNamed = [&](const QString& name) {
            DsTappable* t = nullptr;
            QVERIFY2(support::spinUntil([&] { return (t = s->findChild<DsTappable*>(name)) && t->isVisible(); }),
                     qPrintable(name));
            QTest::mouseClick(t, Qt::LeftButton, {}, t->rect().center());
        };
        // The wide layout lists on opening. Tapping a section before that request went out would
        // replace it, and the counts of queries below would be one short.
        if (desk) QVERIFY(support::spinUntil([&] { return queries().size() == 1 && !s->state()->_loading; }));
        tapNamed(desk ? "catalogCat-1" : "catalogSection-1");
        QVERIFY(support::spinUntil([&] { return !s->state()->_loading && s->state()->_items; }, 3000));
        // Inside a section "c" alone would already be searched, so the delay is what joins the two
        // keystrokes into one request. The phone then has 2 queries and the desk 3, counting the
        // first listing.
        QTest::keyClicks(s->searchField()->edit(), "co");
        QVERIFY(support::spinUntil([&] { return queries().size() == (desk ? 3 : 2) && !s->state()->_loading; }, 3000));
        QStringList expected{"category=1&limit=60", "q=co&category=1&limit=60"};
        if (desk) expected.prepend("limit=60");
        QCOMPARE(queries(), expected);
        QCOMPARE(int(stub->requestsTo("GET", "/catalog/categories").size()), 1);
        QCOMPARE(stub->requestsTo("GET", "/catalog/products").back().header("authorization"), QString("Bearer tok-owner"));

        tapNamed(desk ? "catalogCard-501" : "catalogAdd-501");
        QVERIFY(support::spinUntil([&] { return handed.has_value(); }));
        disconnect(&Shell::instance(), &Shell::changed, &listening, nullptr);
        QCOMPARE(handed, std::optional<int64_t>(501));
        QVERIFY(support::spinUntil([&] { return !w.root.findChild<CatalogScreen*>(); }, 3000));
        QCOMPARE(Shell::instance().tab, AppTab::Kassa);
        QWidget* intake = nullptr;
        QVERIFY(support::spinUntil([&] { return (intake = w.shell->findChild<QWidget*>("kassa-intake")) && intake->isVisible(); }, 3000));
        // The form takes the picked record: its name and code.
        IntakeView* form = nullptr;
        QVERIFY(support::spinUntil([&] { return (form = w.shell->findChild<IntakeView*>()) && !form->nameField()->text().isEmpty(); }, 3000));
        // The product carries the query it answered, so the name proves that the record came from
        // the last search and not from the listing before it.
        QCOMPARE(form->nameField()->text(), QString("P q=co&category=1&limit=60"));
        QCOMPARE(form->codeField()->text(), QString("4780000000017"));
        toast::messengerKey().detach();
    }
};

QTEST_MAIN(TstCatalog)
#include "tst_catalog.moc"

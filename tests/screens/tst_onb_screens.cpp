// The onboarding's own screens: the start checklist read from the service,
// the ready screen, the desk and employee welcomes, the chapter list, the
// finish screen and the tip, as rules and as views.
#include "core/async.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/perms.h"
#include "core/session.h"
#include "screens/onboarding/onb_chapter_list.h"
#include "screens/onboarding/onb_checklist.h"
#include "screens/onboarding/onb_kit.h"
#include "screens/onboarding/onb_ready.h"
#include "screens/onboarding/onb_chapters.h"
#include "screens/onboarding/onb_common.h"
#include "screens/onboarding/onb_finish.h"
#include "screens/onboarding/onb_intro.h"
#include "screens/onboarding/onb_state.h"
#include "screens/onboarding/onb_welcome.h"
#include "shell/nav.h"
#include "support/fixtures.h"
#include "support/held_route.h"
#include "support/service_fixture.h"
#include "support/stub_service.h"
#include "support/wait.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

// A window holding one view at a size, shown.
struct Host {
    // The window owns everything placed in it, so a Host going out of scope at the end of a case
    // also deletes the view the case made with a bare new.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QWidget* view = nullptr;
    // Adding the view to the layout of window makes it a child of window, which is how ownership
    // passes from the caller. The view pointer is kept for access and must not be deleted
    // separately.
    Host(QWidget* v, QSize size) : view(v) {
        auto* lay = new QVBoxLayout(window.get());
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(v);
        window->resize(size);
        window->show();
    }
};

// Clicks a view once it is shown and laid out; false when it never is.
bool tap(QWidget* w) {
    // Waiting runs the event loop, in which the widget may be deleted. The QPointer then turns
    // null, and the wait ends in false instead of reading a dead widget.
    const QPointer<QWidget> guard(w);
    if (!w || !support::spinUntil([guard] { return guard && guard->isVisible() && guard->height() > 0; })) return false;
    QTest::mouseClick(guard, Qt::LeftButton, {}, guard->rect().center());
    return true;
}
// An OnbButton takes its clicks on its inner face widget, so the tap goes there. A null button
// gives false, which lets a case wrap a button that may be absent in QVERIFY.
bool tap(OnbButton* b) { return b && tap(b->face()); }

QString labelText(QWidget* root, const char* name) {
    auto* l = root->findChild<QLabel*>(name);
    return l ? l->text() : QStringLiteral("<none>");
}


// The id also serves as the step's one target. With no predicate the step counts as shown: the two
// plain steps of "home" are expected to read "2 qadam".
TourStep step(const char* id, TourPred visible = {}) {
    return TourStep{.id = id, .targets = {QString::fromLatin1(id)}, .title = "t", .body = "b", .visible = std::move(visible)};
}

// Builds a chapter that is available in any context and routes to Home, so the cases depend only
// on its id, title and steps.
TourChapter chapter(const char* id, const char* title, QList<TourStep> steps) {
    TourChapter c{.id = id, .glyph = "house", .titleKey = title, .introKey = "i"};
    c.available = [](const TourCtx&) { return true; };
    c.route = [](const TourCtx&) { return TourRoute{.tab = AppTab::Home}; };
    c.steps = std::move(steps);
    return c;
}

// Three chapters: two plain steps at home, one step of sale, and the assistant's
// two steps of which a known state of the assistant shows only one.
QList<TourChapter> smallRun() {
    // The desk context decides the second step of "sale". The two assistant steps test aiOn with
    // != on purpose: while its state is unknown both conditions hold and both steps count, while a
    // known false leaves just "ai-off".
    return {chapter("home", "tcHomeTitle", {step("h1"), step("h2")}),
            chapter("sale", "tcSaleTitle", {step("s1"), step("s-desk", [](const TourCtx& c) { return c.desk; })}),
            chapter("ai", "tcAiTitle",
                    {step("ai-off", [](const TourCtx& c) { return c.aiOn != true; }),
                     step("ai-on", [](const TourCtx& c) { return c.aiOn != false; })})};
}

// Chapters made here differ only in id, which is enough for rules that look at which chapters are
// in the run. The order of ids is kept.
QList<TourChapter> runOf(const QStringList& ids) {
    QList<TourChapter> out;
    for (const QString& id : ids) {
        TourChapter c = chapter("x", "t", {step("a")});
        c.id = id;
        out << c;
    }
    return out;
}

// One row shape serves the products, sales and employees answers alike, because the checklist
// cases vary how many rows come back. Ids run from 1, and n = 0 gives an empty array, not null.
Json list(int n) {
    Json a = Json::array();
    for (int i = 0; i < n; ++i) a.push_back({{"id", i + 1}, {"name", "Non"}, {"price", 4000}});
    return a;
}

// Reduces the checklist to its done marks in item order, so a case can compare all five in one go.
QList<bool> doneFlags(const QList<OnbCheckItem>& items) {
    QList<bool> out;
    for (const auto& it : items) out << it.done;
    return out;
}

} // namespace

// Qt Test runs the private slots as cases. A slot ending in _data fills the rows for the slot of
// the same name, and init and cleanup run around each row, so rows do not share a service. The
// service fixture supplies stub, which answers requests and records them for the checks.
class TstOnbScreens : public QObject, public support::ServiceFixture {
    Q_OBJECT

    void shop(const Json& fields) { Session::updateShop(fields); }

private slots:
    // A QVERIFY that fails here makes Qt Test skip the case itself, so no case runs without its
    // service.
    void init() {
        QVERIFY(startHomeAndService());
        // Skipping or leaving the onboarding posts its state, so this answer is set up for all
        // cases, including those that never look at the post.
        stub->onJson("POST", "/me/onboarding", {{"ok", true}});
    }
    void cleanup() {
        Onb::resetState();
        // Cases that set perms do not put it back. Unset is the owner's state, and welcomeRing,
        // among others, relies on starting from it.
        session::perms.reset();
        // A post begun by the case may still be on its way. The service is stopped only after the
        // count of sends is back to zero, so that no answer is lost halfway and no send reaches
        // into the next case.
        QVERIFY(support::spinUntil([] { return Onb::_sending() == 0; }));
        stopService();
    }

    // --- the start checklist --------------------------------------------------------

    // Each read waits for the one before it: while one answer is held, the next is not asked.
    void checklistReadsInTurn() {
        shop({{"id", 1}, {"name", "Baraka"}, {"shop_type", "oziq"}});
        // Each held route records the request but keeps its answer back until the returned flag is
        // set to true. That makes the order of the reads visible: the case decides when each one
        // ends.
        auto products = support::holdRoute(*stub, "GET", "/products", list(3));
        auto sales = support::holdRoute(*stub, "GET", "/sales", list(1));
        stub->onJson("GET", "/employees", Json::array());
        OnbChecklistLoad load;
        load.start();
        load.start();  // once only
        // Gives the targets of all recorded requests in order of arrival, query included. A read
        // asked twice or out of turn would therefore show up in the list.
        auto paths = [&] {
            QStringList out;
            for (const auto& r : stub->requests()) out << QString::fromStdString(r.target);
            return out;
        };
        QVERIFY(support::spinUntil([&] { return !paths().isEmpty(); }));
        // Two starts have run and yet one request is recorded, so the second start neither repeats
        // the first read nor opens a chain of its own.
        QCOMPARE(paths(), QStringList({"/products"}));
        *products = true;
        QVERIFY(support::spinUntil([&] { return paths().size() == 2; }));
        QCOMPARE(paths().last(), QString("/sales?limit=1"));
        // Products are known by now, but the list is published whole: items stays empty until the
        // last read has ended.
        QVERIFY(!load.items);
        *sales = true;
        QVERIFY(support::spinUntil([&] { return load.items.has_value(); }));
        QCOMPARE(paths(), QStringList({"/products", "/sales?limit=1", "/employees"}));
        // Three products settle the second and third items together, one sale settles the fourth,
        // and the empty employee list leaves the fifth open. The first is done by the shop alone.
        QCOMPARE(doneFlags(*load.items), QList<bool>({true, true, true, true, false}));
    }

    void checklistFailures_data() {
        QTest::addColumn<int>("products");  // -1: the read fails
        QTest::addColumn<int>("sales");
        QTest::addColumn<int>("employees");
        QTest::addColumn<QList<bool>>("done");
        // The expected index of the first required item that is still open, or -1 when no required
        // item is left.
        QTest::addColumn<int>("current");
        // What remains when no read tells anything: the shop item is done without any request, the
        // other four are open.
        const QList<bool> none{true, false, false, false, false};
        QTest::newRow("all fail") << -1 << -1 << -1 << none << 1;
        // A later success does not hide an earlier gap. Items 3 and 4 are done here, but the
        // current one is 1, the first that is open.
        QTest::newRow("products fail") << -1 << 1 << 1 << QList<bool>({true, false, false, true, true}) << 1;
        QTest::newRow("sales fail") << 2 << -1 << 1 << QList<bool>({true, true, true, false, true}) << 3;
        // The employee item is optional and so never becomes current: with the first four done the
        // index is -1, although the fifth is still open.
        QTest::newRow("employees fail") << 2 << 1 << -1 << QList<bool>({true, true, true, true, false}) << -1;
        QTest::newRow("products and sales fail") << -1 << -1 << 1 << QList<bool>({true, false, false, false, true}) << 1;
        QTest::newRow("sales and employees fail") << 2 << -1 << -1 << QList<bool>({true, true, true, false, false}) << 3;
        QTest::newRow("products and employees fail") << -1 << 1 << -1 << QList<bool>({true, false, false, true, false})
                                                     << 1;
        // An empty answer and a failed one lead to the same marks: compare this row with "sales
        // and employees fail".
        QTest::newRow("goods without sales") << 5 << 0 << 0 << QList<bool>({true, true, true, false, false}) << 3;
        QTest::newRow("no employee") << 5 << 1 << 0 << QList<bool>({true, true, true, true, false}) << -1;
        QTest::newRow("everything") << 5 << 1 << 2 << QList<bool>({true, true, true, true, true}) << -1;
    }
    void checklistFailures() {
        QFETCH(int, products);
        QFETCH(int, sales);
        QFETCH(int, employees);
        QFETCH(QList<bool>, done);
        QFETCH(int, current);
        shop({{"id", 1}, {"name", "Baraka"}});
        // A negative count stands for a failing read, answered with status 500 and an error body.
        // Zero or more gives a good answer with that many rows.
        auto route = [&](const char* path, int n) {
            if (n < 0) stub->onJson("GET", path, {{"detail", "boom"}}, 500);
            else stub->onJson("GET", path, list(n));
        };
        route("/products", products);
        route("/sales", sales);
        route("/employees", employees);
        // Here the rule is awaited directly, without a screen or an OnbChecklistLoad. A failed
        // read must end in an open item and not in an error that breaks the await.
        const QList<OnbCheckItem> items = support::await(onb_intro::loadChecklist());
        QCOMPARE(doneFlags(items), done);
        QCOMPARE(onb_intro::currentIndex(items), current);
        // Only the last item is optional, whatever the reads found.
        QCOMPARE(items[4].optional, true);
        for (int i = 0; i < 4; ++i) QVERIFY(!items[i].optional);
        // Every read was made once, even after a failure.
        for (const char* path : {"/products", "/sales", "/employees"}) QCOMPARE(stub->requestsTo("GET", path).size(), size_t(1));
    }

    // An answer of the wrong shape counts as nothing, as a failure does.
    void checklistMalformed() {
        // Three kinds of wrong answer: an object where an array is expected, a page that is not
        // JSON although its status is 200, and an array whose entries are not objects. None of
        // them may stop the chain.
        stub->onJson("GET", "/products", {{"items", "many"}});
        stub->on("GET", "/sales", [](const support::RecordedRequest&) {
            return support::StubReply::text("<html>gateway</html>", 200, "text/html");
        });
        stub->onJson("GET", "/employees", Json::array({42, "x"}));
        const QList<OnbCheckItem> items = support::await(onb_intro::loadChecklist());
        // The comparison covers the first four marks. The employee mark is left out, as its answer
        // is at least an array with entries in it.
        QCOMPARE(doneFlags(items).mid(0, 4), QList<bool>({true, false, false, false}));
    }

    void checklistSubtitles_data() {
        QTest::addColumn<QString>("lang");
        // The shop as JSON text, with an empty string standing for no shop at all, which is a
        // different input from a shop with empty fields.
        QTest::addColumn<QString>("shopJson");
        QTest::addColumn<int>("products");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        // The {type} mark is replaced in the case by the translated shop type, so the row does not
        // fix the wording of the translation.
        QTest::newRow("name and type") << "uz" << R"({"id":1,"name":"Baraka","shop_type":"oziq"})" << 12
                                       << "Baraka · {type}" << "12 ta tovar omborda";
        // When one part is missing the separator goes with it: the subtitle is "Baraka", with no
        // dot after it.
        QTest::newRow("one product, no type") << "uz" << R"({"id":1,"name":"Baraka"})" << 1 << "Baraka"
                                              << "1 ta tovar omborda";
        QTest::newRow("empty type") << "ru" << R"({"id":1,"name":"Baraka","shop_type":""})" << 1 << "Baraka"
                                    << QString::fromUtf8("1 товаров на складе");
        // Zero products gives a sentence of its own and not a count of 0.
        QTest::newRow("no name, no type") << "uz" << R"({"id":1,"name":""})" << 0 << "" << "Ombor hali bo'sh";
        QTest::newRow("type only") << "ru" << R"({"id":1,"shop_type":"oziq"})" << 0 << "{type}" << QString::fromUtf8("Склад пока пуст");
        QTest::newRow("no shop") << "uz" << "" << 0 << "" << "Ombor hali bo'sh";
    }
    void checklistSubtitles() {
        QFETCH(QString, lang);
        QFETCH(QString, shopJson);
        QFETCH(int, products);
        QFETCH(QString, first);
        QFETCH(QString, second);
        // The language must be set before {type} is looked up below, since i18n::t answers in the
        // language of the moment.
        I18n::setLang(lang);
        std::optional<JsonView> s;
        if (!shopJson.isEmpty()) s = JsonView(Json::parse(shopJson.toStdString()));
        first.replace("{type}", i18n::t("stype_oziq"));
        // The braces hold the product count and two flags for the later items. The flags stay
        // false because the two subtitles checked here do not depend on them.
        const auto items = onb_intro::checklistItems(s, {products, false, false});
        QCOMPARE(items.size(), 5);
        QCOMPARE(items[0].subtitle, first);
        QCOMPARE(items[1].subtitle, second);
    }

    // --- the desk and employee welcomes ----------------------------------------------

    void welcomeMinutes_data() {
        // The desk's estimate never falls below one minute, even for an empty run, and grows more
        // slowly than the number of chapters: 3 give 2 and 10 give 7. It is not the staff screen's
        // estimate, which makes 3 minutes of 2 chapters.
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("uz");
        QTest::newRow("0") << 0 << 1 << "0 BO'LIM · TAXMINAN 1 DAQIQA";
        QTest::newRow("1") << 1 << 1 << "1 BO'LIM · TAXMINAN 1 DAQIQA";
        QTest::newRow("2") << 2 << 1 << "2 BO'LIM · TAXMINAN 1 DAQIQA";
        QTest::newRow("3") << 3 << 2 << "3 BO'LIM · TAXMINAN 2 DAQIQA";
        QTest::newRow("6") << 6 << 4 << "6 BO'LIM · TAXMINAN 4 DAQIQA";
        QTest::newRow("10") << 10 << 7 << "10 BO'LIM · TAXMINAN 7 DAQIQA";
    }
    void welcomeMinutes() {
        QFETCH(int, n);
        QFETCH(int, minutes);
        QFETCH(QString, uz);
        QCOMPARE(onb_welcome::minutes(n), minutes);
        QCOMPARE(onb_welcome::countLine(n), uz);
        // Switching the language in the middle of the case shows that the line is built anew on
        // each call. The minutes stay the same, only the words change.
        I18n::setLang("ru");
        QCOMPARE(onb_welcome::countLine(n),
                 QString::number(n) + QString::fromUtf8(" РАЗДЕЛОВ · ПРИМЕРНО ") + QString::number(minutes) + QString::fromUtf8(" МИН"));
    }

    void welcomeBody_data() {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("key");
        // The full body text needs these six chapters in the run. Others may be present or absent
        // without changing the choice.
        const QStringList six{"sale", "intake", "debt", "inventory", "reports", "ai"};
        QTest::newRow("all ten") << onb_chapters::canonicalIds() << "tcWelcomeBody";
        QTest::newRow("exactly the six") << six << "tcWelcomeBody";
        for (const QString& id : six) {
            // Each row starts from all canonical chapters and drops one of the six, so nine others
            // do not make up for the missing one.
            QStringList less = onb_chapters::canonicalIds();
            less.removeAll(id);
            QTest::newRow(qPrintable("without " + id)) << less << "tcWelcomeBodyGeneric";
        }
        QTest::newRow("none") << QStringList() << "tcWelcomeBodyGeneric";
    }
    void welcomeBody() {
        QFETCH(QStringList, ids);
        QFETCH(QString, key);
        QCOMPARE(onb_welcome::bodyKey(runOf(ids)), key);
    }

    void welcomeKicker_data() {
        QTest::addColumn<QString>("shopJson");
        QTest::addColumn<QString>("kicker");
        // The kicker is upper case throughout, so the mark is replaced below by the translated
        // type in upper case too.
        QTest::newRow("both") << R"({"id":1,"name":"Baraka do'koni","shop_type":"oziq"})" << "BARAKA DO'KONI · {TYPE}";
        QTest::newRow("name only") << R"({"id":1,"name":"Baraka","shop_type":null})" << "BARAKA";
        // A name made of spaces counts as no name, and the separator is dropped with it. A null
        // type and an empty one are treated alike in the other rows.
        QTest::newRow("type only") << R"({"id":1,"name":"  ","shop_type":"oziq"})" << "{TYPE}";
        QTest::newRow("neither") << R"({"id":1,"name":"","shop_type":""})" << "";
    }
    void welcomeKicker() {
        QFETCH(QString, shopJson);
        QFETCH(QString, kicker);
        kicker.replace("{TYPE}", i18n::t("stype_oziq").toUpper());
        QCOMPARE(onb_welcome::kicker(JsonView(Json::parse(shopJson.toStdString()))), kicker);
        // No shop at all must give an empty kicker as well. This does not depend on the row, so it
        // is simply checked again for each.
        QCOMPARE(onb_welcome::kicker(std::nullopt), QString());
    }

    void welcomeRing() {
        // Before the list has loaded there is nothing to count, so the ring shows 0, not the 1
        // that the shop item would give.
        QCOMPARE(onb_welcome::ringDone(std::nullopt), 0);
        // No shop is passed, yet its item still counts as done: 1 for the shop, 2 for having
        // products and 1 for the sale make 4.
        const auto items = onb_intro::checklistItems(std::nullopt, {3, true, false});
        QCOMPARE(onb_welcome::ringDone(items), 4);
        QVERIFY(onb_welcome::ownerPanel());
        // Setting a permission list is what turns the session into an employee's. The owner's
        // panel goes away even though this list allows something.
        session::perms = QStringList{"pos"};
        QVERIFY(!onb_welcome::ownerPanel());
    }

    void initials_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::newRow("two words") << "dilnoza yusupova" << "DY";
        // Only the first two words give a letter.
        QTest::newRow("three words") << "Ali Vali Soli" << "AV";
        QTest::newRow("one word") << "Jasur" << "J";
        // Tabs, line breaks and repeated spaces all separate words, and those at the ends yield no
        // empty word.
        QTest::newRow("runs of space") << "  akmal \t\n karimov  " << "AK";
        QTest::newRow("cyrillic") << QString::fromUtf8("сардор алиев") << QString::fromUtf8("СА");
        QTest::newRow("empty") << "" << "?";
        QTest::newRow("blank") << "   " << "?";
        // The first letter takes two UTF-16 units. Initials must be cut by whole characters,
        // because taking a single QChar would leave half of it.
        QTest::newRow("outside the basic plane") << QString::fromUtf8("𝐀bc d") << QString::fromUtf8("𝐀D");
    }
    void initials() {
        QFETCH(QString, name);
        QFETCH(QString, initials);
        QCOMPARE(onb_welcome::initials(name), initials);
    }

    void staffRows_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QStringList>("run");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QString>("bottom");
        const QString no = "Ruxsat yo'q";
        // Labels follow the fixed order of all ten rows, while the numbers count only chapters in
        // the run. So "menu", the last row, is numbered 2 here. The ninth row reads as the owner's
        // alone instead of as lacking permission.
        QTest::newRow("home and menu") << "uz" << QStringList({"home", "menu"})
                                       << QStringList({"1-bo'lim", no, no, no, no, no, no, no, "Faqat egaga", "2-bo'lim"})
                                       << "2 ta bo'lim · taxminan 3 daqiqa · namunalar saqlanmaydi";
        const QString ruNo = QString::fromUtf8("Нет доступа");
        // Numbering skips the closed rows: "sale", "debt" and "menu" stand second, fourth and
        // tenth in the list but are numbered 1, 2 and 3.
        QTest::newRow("russian") << "ru" << QStringList({"sale", "debt", "menu"})
                                 << QStringList({ruNo, QString::fromUtf8("раздел 1"), ruNo, QString::fromUtf8("раздел 2"), ruNo,
                                                 ruNo, ruNo, ruNo, QString::fromUtf8("Только владельцу"),
                                                 QString::fromUtf8("раздел 3")})
                                 << QString::fromUtf8("3 разд. · примерно 4 мин · примеры не сохраняются");
        // An employee with no chapters still sees all ten rows, and the estimate stays at one
        // minute.
        QTest::newRow("none") << "uz" << QStringList() << QStringList({no, no, no, no, no, no, no, no, "Faqat egaga", no})
                              << "0 ta bo'lim · taxminan 1 daqiqa · namunalar saqlanmaydi";
    }
    void staffRows() {
        QFETCH(QString, lang);
        QFETCH(QStringList, run);
        QFETCH(QStringList, labels);
        QFETCH(QString, bottom);
        I18n::setLang(lang);
        const auto rows = onb_welcome::staffRows(run);
        QStringList got, ids;
        for (const auto& r : rows) {
            got << r.label;
            ids << r.id;
            // A row is active exactly when its chapter is in the run; the label alone would not
            // show this for a closed row.
            QCOMPARE(r.active, run.contains(r.id));
        }
        // The rows come from the canonical list and not from the run, so their number and order
        // are the same for each employee.
        QCOMPARE(ids, onb_chapters::canonicalIds());
        QCOMPARE(got, labels);
        QCOMPARE(rows[6].titleKey, QString("tcRepTitle"));
        QCOMPARE(rows[7].glyph, QString("sparkle"));
        QCOMPARE(onb_welcome::staffBottomLine(int(run.size())), bottom);
    }

    void greetingKeepsName() {
        I18n::setLang("uz_cyrl");
        // The employee's name is not converted with the sentence around it.
        const QString g = onb_welcome::greeting("Dilnoza {name}");
        // The name contains the text of a placeholder on purpose. It has to come out as it was
        // typed, without being filled in a second time.
        QVERIFY(g.endsWith("Dilnoza {name}!"));
        QVERIFY(g.startsWith(QString::fromUtf8("Хуш")));
        // The minutes line has no name in it, so here the whole sentence is converted to Cyrillic.
        QCOMPARE(onb_common::onbMinutes(2), i18n::toCyrillic("taxminan 3 daqiqa"));
    }

    // --- the chapter list --------------------------------------------------------

    void chapterListStates_data() {
        QTest::addColumn<QStringList>("completed");
        QTest::addColumn<QString>("progress");
        QTest::addColumn<QString>("remaining");
        QTest::addColumn<QStringList>("pills");
        QTest::addColumn<QStringList>("steps");
        // The index of the chapter that Continue should start.
        QTest::addColumn<int>("resumeAt");
        const QString next = "{next}";
        const QString done = QString::fromUtf8("✓ O'tildi");
        // These counts are for the phone: "sale" has two steps, but one is for the desk, so it
        // reads 1. The assistant's state counts as unknown, which gives its chapter both steps.
        QTest::newRow("nothing done") << QStringList() << "0 / 3 bo'lim o'tildi" << "~ 3 daqiqa qoldi"
                                      << QStringList({next, "", ""}) << QStringList({"2 qadam", "1 qadam", "2 qadam"}) << 0;
        // A finished chapter swaps its step count for the done mark, and the next mark moves on to
        // the following one.
        QTest::newRow("first done") << QStringList({"home"}) << "1 / 3 bo'lim o'tildi" << "~ 2 daqiqa qoldi"
                                    << QStringList({done, next, ""}) << QStringList({"", "1 qadam", "2 qadam"}) << 1;
        // The next chapter is the first open one from the top, not the one after the last
        // finished. With only "sale" done, that is "home".
        QTest::newRow("a gap") << QStringList({"sale"}) << "1 / 3 bo'lim o'tildi" << "~ 2 daqiqa qoldi"
                               << QStringList({next, done, ""}) << QStringList({"2 qadam", "", "2 qadam"}) << 0;
        // "other" is not a chapter of this run, so it must not raise the count above 3 / 3.
        QTest::newRow("all done") << QStringList({"home", "sale", "ai", "other"}) << "3 / 3 bo'lim o'tildi"
                                  << "~ 0 daqiqa qoldi" << QStringList({done, done, done}) << QStringList({"", "", ""}) << 0;
    }
    void chapterListStates() {
        QFETCH(QStringList, completed);
        QFETCH(QString, progress);
        QFETCH(QString, remaining);
        QFETCH(QStringList, pills);
        QFETCH(QStringList, steps);
        QFETCH(int, resumeAt);
        Onb& o = Onb::instance();
        o.chapters = smallRun();
        o.completed = QSet<QString>(completed.begin(), completed.end());
        // A tour that learnt the assistant is off does not change the list's counts.
        o.ctx.aiOn = false;
        const auto s = onb_chapter_list::summary(o.chapters, o.completed);
        QCOMPARE(onb_chapter_list::progressText(s), progress);
        QCOMPARE(onb_chapter_list::remainingText(s), remaining);
        QCOMPARE(onb_chapter_list::fill(s), double(s.done) / 3);
        QStringList gotPills, gotSteps;
        // The last argument says whether the desk's steps are counted. The rows are given the
        // chapters and marks directly and do not read the tour's context.
        const auto rows = onb_chapter_list::rows(o.chapters, o.completed, false);
        for (const auto& r : rows) {
            gotPills << onb_chapter_list::pillText(r.mark);
            gotSteps << r.steps;
        }
        pills.replaceInStrings("{next}", i18n::t("tourNext"));
        QCOMPARE(gotPills, pills);
        QCOMPARE(gotSteps, steps);
        // Numbers in the titles are the place in the run, counted from 1.
        QCOMPARE(rows[0].title, "1. " + i18n::t("tcHomeTitle"));
        QCOMPARE(rows[2].title, "3. " + i18n::t("tcAiTitle"));

        // Continue: the first chapter not completed, or the first when all are.
        o.phase = OnbPhase::Chapters;
        onb_chapter_list::continueTour();
        QCOMPARE(o.phase, OnbPhase::Tour);
        QCOMPARE(o.startChapter, resumeAt);
        // Continuing keeps all the marks. Even "other", which matches no chapter here, stays in
        // the set.
        QCOMPARE(o.completed.size(), completed.size());
    }

    void chapterListDeskSteps() {
        // The desk's own step counts on desk.
        const auto rows = onb_chapter_list::rows(smallRun(), {}, true);
        QCOMPARE(rows[1].steps, QString("2 qadam"));
        // An empty run must not divide by its zero chapters: the bar is 0.0, and -1 says there is
        // no chapter to go on with.
        const auto none = onb_chapter_list::summary({}, {});
        QCOMPARE(onb_chapter_list::fill(none), 0.0);
        QCOMPARE(none.next, -1);
        I18n::setLang("ru");
        QCOMPARE(onb_chapter_list::rows(smallRun(), {}, true)[2].steps, QString::fromUtf8("2 шагов"));
        // Finishing only the last chapter counts like any other: 1 of 3 done and 2 minutes left.
        QCOMPARE(onb_chapter_list::progressText(onb_chapter_list::summary(smallRun(), {"ai"})),
                 QString::fromUtf8("1 / 3 разделов пройдено"));
        QCOMPARE(onb_chapter_list::remainingText(onb_chapter_list::summary(smallRun(), {"ai"})),
                 QString::fromUtf8("~ 2 мин осталось"));
        QCOMPARE(onb_chapter_list::pillText(onb_chapter_list::RowMark::Done), QString::fromUtf8("✓ Пройдено"));
    }

    void chapterListStartOverAndRow() {
        Onb& o = Onb::instance();
        o.chapters = smallRun();
        o.completed = {"home", "sale"};
        o.phase = OnbPhase::Chapters;
        onb_chapter_list::startOver();
        QCOMPARE(o.phase, OnbPhase::Tour);
        QCOMPARE(o.startChapter, 0);
        // Starting over drops the marks as well as returning to the first chapter; otherwise the
        // list would still show chapters as done.
        QVERIFY(o.completed.isEmpty());

        // Clears the phase, start chapter and marks of the first half, so that the checks below
        // cannot pass on leftovers. The run has to be set up again afterwards.
        Onb::resetState();
        o.chapters = smallRun();
        o.completed = {"home"};
        o.phase = OnbPhase::Chapters;
        // Starts by index, and not at the chapter that is next: "home" is done, so Continue would
        // have picked 1.
        onb_chapter_list::startAt(2);
        QCOMPARE(o.phase, OnbPhase::Tour);
        QCOMPARE(o.startChapter, 2);
        // A single chapter keeps the marks the run has.
        QCOMPARE(o.completed, QSet<QString>({"home"}));
    }

    // --- the finish screen and the tip ---------------------------------------------------

    void finishButtons_data() {
        QTest::addColumn<bool>("employee");
        QTest::addColumn<QStringList>("perms");
        QTest::addColumn<bool>("firstSale");
        QTest::addColumn<QString>("body");
        QTest::newRow("owner") << false << QStringList() << true << "tcFinishBody";
        QTest::newRow("employee with the kassa") << true << QStringList({"pos"}) << true << "tcFinishBodyStaff";
        QTest::newRow("employee without the kassa") << true << QStringList({"customers"}) << false << "tcFinishBodyStaff";
    }
    void finishButtons() {
        QFETCH(bool, employee);
        QFETCH(QStringList, perms);
        QFETCH(bool, firstSale);
        QFETCH(QString, body);
        // The owner's row leaves perms unset instead of assigning its empty list, since a list,
        // even one without entries, is not the same as none.
        if (employee) session::perms = perms;
        // Checks the navigation rule first. The first sale button must agree with it, or it would
        // lead to a tab the employee cannot open.
        QCOMPARE(perms::navAllowed("tabKassa"), firstSale);
        QCOMPARE(onb_finish::firstSaleShown(), firstSale);
        QCOMPARE(onb_finish::bodyKey(), body);
    }

    void finishFigures_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("elapsedMs");
        QTest::addColumn<QString>("minutes");
        // Time is shown in whole minutes, rounded down but at least 1: 20 seconds and no time at
        // all both read 1, and 210'000 ms, which is 3.5 minutes, reads 3.
        QTest::newRow("first minute") << "uz" << 20'000 << "1 daq";
        QTest::newRow("no time at all") << "ru" << 0 << QString::fromUtf8("1 мин");
        QTest::newRow("three and a half") << "uz" << 210'000 << "3 daq";
    }
    void finishFigures() {
        QFETCH(QString, lang);
        QFETCH(int, elapsedMs);
        QFETCH(QString, minutes);
        I18n::setLang(lang);
        // The clock is moved by hand, so it must exist before startedAt is taken. The elapsed time
        // is then exactly what advance adds, however long the case runs.
        support::ManualClock clock;
        Onb& o = Onb::instance();
        o.chapters = smallRun();
        // "elsewhere" is not in the run and must not count: three marks are set, but the figure is
        // 2/3. "ai" is written before "home" for the check of the order further down.
        o.completed = {"ai", "home", "elsewhere"};
        o.stepsShown = 5;
        o.startedAt = clock_::now().toLocalTime();
        clock.advance(elapsedMs);
        const auto stats = onb_finish::stats();
        QCOMPARE(stats.size(), 3);
        QCOMPARE(stats[0].value, QString("2/3"));
        QVERIFY(stats[0].accent);
        QCOMPARE(stats[1].value, QString("5"));
        QVERIFY(!stats[1].accent && !stats[2].accent);
        QCOMPARE(stats[2].value, minutes);
        // In chapter order, not in the order they were completed.
        QCOMPARE(onb_finish::learnt(), QStringList({QString::fromUtf8("✓ ") + i18n::t("tcHomeTitle"),
                                                    QString::fromUtf8("✓ ") + i18n::t("tcAiTitle")}));
    }

    void finishMoves_data() {
        QTest::addColumn<bool>("desk");
        QTest::addColumn<bool>("sale");
        // At the desk both buttons end the onboarding at once. On the phone they lead to the tip
        // first, with the tab already changed underneath.
        QTest::addColumn<int>("phase");
        QTest::addColumn<int>("tab");
        QTest::newRow("desk, first sale") << true << true << int(OnbPhase::None) << int(AppTab::Kassa);
        QTest::newRow("desk, home") << true << false << int(OnbPhase::None) << int(AppTab::Home);
        QTest::newRow("phone, first sale") << false << true << int(OnbPhase::Tip) << int(AppTab::Kassa);
        QTest::newRow("phone, home") << false << false << int(OnbPhase::Tip) << int(AppTab::Home);
    }
    void finishMoves() {
        QFETCH(bool, desk);
        QFETCH(bool, sale);
        QFETCH(int, phase);
        QFETCH(int, tab);
        Onb& o = Onb::instance();
        o.desk = desk;
        o.phase = OnbPhase::Finish;
        // Starts from a tab that neither button leads to, so the tab checked below can only come
        // from the move itself.
        Shell::goTab(AppTab::Customers);
        if (sale) onb_finish::firstSale();
        else onb_finish::home();
        QCOMPARE(int(o.phase), phase);
        QCOMPARE(int(Shell::instance().tab), tab);
        // The tab alone is not enough: the first sale also asks for the "sale" view inside it.
        if (sale) QCOMPARE(Shell::instance().requestedView, QString("sale"));
        if (!desk) {
            Onb::close();
            QCOMPARE(o.phase, OnbPhase::None);
        }
    }

    void tipArrow_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("arrow");
        // The limit is pinned from both sides: 452 is the last width with an arrow and 453 the
        // first without.
        QTest::newRow("390") << 390 << true;
        QTest::newRow("452") << 452 << true;
        QTest::newRow("453") << 453 << false;
        QTest::newRow("1000") << 1000 << false;
    }
    void tipArrow() {
        QFETCH(int, width);
        QFETCH(bool, arrow);
        QCOMPARE(onb_finish::tipArrow(width), arrow);
    }

    // --- the views -----------------------------------------------------------------------

    // The ready screen: 1/5 and a spinner while the reads run, then the list; its two ways on.
    void readyScreen() {
        shop({{"id", 1}, {"name", "Baraka"}, {"shop_type", "oziq"}});
        // Holding the first read keeps the screen in its loading state for as long as the checks
        // below need.
        auto products = support::holdRoute(*stub, "GET", "/products", list(2));
        stub->onJson("GET", "/sales", Json::array());
        stub->onJson("GET", "/employees", Json::array());
        Onb::instance().phase = OnbPhase::Ready;
        auto* ready = new OnbReady;
        Host host(ready, {390, 844});
        // The shop item is done before any read, so this ring starts at 1, unlike the one on the
        // desk welcome, which starts at 0.
        QCOMPARE(ready->ringText(), QString("1/5"));
        QVERIFY(ready->spinner());
        QVERIFY(!ready->checklist());
        QCOMPARE(labelText(ready, "onbReadyShopLine"),
                 QString::fromUtf8("«Baraka» ochildi. Qolgan qadamlar ishni tezroq boshlashga yordam beradi."));
        *products = true;
        QVERIFY(support::spinUntil([&] { return ready->checklist() != nullptr; }));
        // Two products settle two more items. With no sale and no employee the ring stops at 3.
        QCOMPARE(ready->ringText(), QString("3/5"));
        QVERIFY(!ready->spinner());
        OnbChecklist* list = ready->checklist();
        QVERIFY(!list->compact());
        // The first open item gets the next mark. The last one is also open but reads as optional
        // instead.
        const QStringList pills{"Bajarildi", "Bajarildi", "Bajarildi", i18n::t("tourNext"), "Ixtiyoriy"};
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(list->pillText(i), pills[i]);
            // The done state must reach screen readers too, and not only through the pill. Just
            // the current item, index 3, is active and carries the ping ring.
            QCOMPARE(OnbChecklist::announcedChecked(list->row(i)), i < 3);
            QCOMPARE(list->check(i)->active(), i == 3);
            QCOMPARE(list->check(i)->ping() != nullptr, i == 3);
        }
        // The start button leads on to the chapter list.
        QVERIFY(tap(ready->startButton()));
        QCOMPARE(Onb::instance().phase, OnbPhase::Chapters);
    }

    void readyLater() {
        stub->onJson("GET", "/products", Json::array());
        stub->onJson("GET", "/sales", Json::array());
        stub->onJson("GET", "/employees", Json::array());
        Onb& o = Onb::instance();
        o.phase = OnbPhase::Ready;
        o.stepReached = 0;
        auto* ready = new OnbReady;
        Host host(ready, {390, 844});
        // The buttons work while the list still loads.
        QVERIFY(tap(ready->laterButton()));
        // The phase changes at once, without waiting for the post that follows.
        QCOMPARE(o.phase, OnbPhase::None);
        QVERIFY(support::spinUntil([&] { return stub->requestsTo("POST", "/me/onboarding").size() == 1; }));
        // The default of false means that an answer without the "skipped" field fails here as
        // well.
        QCOMPARE(stub->requestsTo("POST", "/me/onboarding")[0].json().value("skipped", false), true);
        // The reads end here, not in the next case's service.
        QVERIFY(support::spinUntil([&] { return !stub->requestsTo("GET", "/employees").empty(); }));
        // Waits until the number of recorded requests stops growing, which shows that the chain
        // has nothing more to ask.
        support::spinUntilSteady([&] { return stub->requests().size(); });
    }

    // A list arriving after the screen went is dropped, and nothing breaks.
    void readyLeftEarly() {
        auto products = support::holdRoute(*stub, "GET", "/products", list(2));
        stub->onJson("GET", "/sales", list(1));
        stub->onJson("GET", "/employees", list(1));
        QPointer<OnbReady> ready = new OnbReady;
        // The load belongs to the screen, so it must go with it. The QPointer shows that below
        // without touching freed memory.
        QPointer<OnbChecklistLoad> state = ready->state();
        // The screen is deleted only after the first read has reached the service; any sooner, and
        // no answer would be on its way.
        QVERIFY(support::spinUntil([&] { return !stub->requestsTo("GET", "/products").empty(); }));
        delete ready;
        QVERIFY(!state);
        *products = true;
        // The employee read is the last of the chain, so its arrival shows that the coming answer
        // found its way without the deleted screen.
        QVERIFY(support::spinUntil([&] { return !stub->requestsTo("GET", "/employees").empty(); }));
        // The chain runs to its end with no screen to tell.
        support::spinUntilSteady([&] { return stub->requests().size(); });
        QVERIFY(!stub->requestsTo("GET", "/sales").empty());
    }

    void deskWelcomeEmployee() {
        // The employee entry gives the shop an employee's session, and the permissions below fit
        // it. The start checklist is the owner's business and must not appear.
        shop({{"id", 1}, {"name", "Baraka"}, {"employee", {{"id", 5}, {"name", "Ali"}}}});
        session::perms = QStringList{"pos"};
        Onb::instance().chapters = runOf({"home", "sale"});
        auto* w = new OnbDeskWelcome;
        Host host(w, {1280, 800});
        QVERIFY(support::spinUntil([&] { return w->card()->height() > 0; }));
        QVERIFY(!w->rightPanel());
        QVERIFY(!w->ring());
        QVERIFY(!w->state()->started());
        QCOMPARE(w->chips().size(), 2);
        QCOMPARE(labelText(w, "onbDeskBody"), i18n::t("tcWelcomeBodyGeneric"));
        QCOMPARE(labelText(w, "onbDeskCount"), QString("2 BO'LIM · TAXMINAN 1 DAQIQA"));
        // The card is 900 by 580 and centred: (1280 - 900) / 2 = 190 and (800 - 580) / 2 = 110.
        QCOMPARE(w->card()->geometry(), QRect(190, 110, 900, 580));
        // In a small window the card shrinks to leave 24 on each side: 700 - 48 = 652 and 500 - 48
        // = 452.
        QCOMPARE(OnbDeskWelcome::cardRect({700, 500}), QRect(24, 24, 652, 452));
        // Without the panel no checklist is loaded, so the employee's welcome asks the service for
        // nothing.
        QVERIFY(stub->requests().empty());
    }

    void deskWelcomeOwner() {
        shop({{"id", 1}, {"name", ""}, {"shop_type", ""}});
        auto products = support::holdRoute(*stub, "GET", "/products", list(2));
        stub->onJson("GET", "/sales", Json::array());
        stub->onJson("GET", "/employees", list(1));
        Onb& o = Onb::instance();
        o.chapters = runOf(onb_chapters::canonicalIds());
        o.phase = OnbPhase::DeskWelcome;
        auto* w = new OnbDeskWelcome;
        Host host(w, {1000, 640});
        QVERIFY(w->rightPanel());
        // Nothing is counted until the list is there, so the ring reads 0 and not 1 during the
        // reads.
        QCOMPARE(w->ringText(), QString("0/5"));
        QVERIFY(w->spinner());
        // No name and no type: no kicker at all.
        QVERIFY(!w->findChild<QWidget*>("onbDeskKicker"));
        QCOMPARE(labelText(w, "onbDeskBody"), i18n::t("tcWelcomeBody"));
        // The size is waited for because the layout settles after show: (1000 - 900) / 2 = 50 and
        // (640 - 580) / 2 = 30.
        QVERIFY(support::spinUntil([&] { return w->card()->geometry() == QRect(50, 30, 900, 580); }));
        *products = true;
        QVERIFY(support::spinUntil([&] { return w->checklist() != nullptr; }));
        // Shop, two product items and the employee make 4. The shop item counts although its name
        // and type are empty.
        QCOMPARE(w->ringText(), QString("4/5"));
        QVERIFY(w->checklist()->compact());
        // Item 3 is the open one, which the ready screen marks as next. The compact list leaves
        // the pill out.
        QCOMPARE(w->checklist()->pillText(3), QString());
        QCOMPARE(w->chips().size(), 10);
        QVERIFY(tap(w->startButton()));
        QCOMPARE(o.phase, OnbPhase::Tour);
        QCOMPARE(o.startChapter, 0);
    }

    void deskWelcomeClose() {
        // Employee permissions keep the checklist reads out of this case, which is about the close
        // button alone.
        session::perms = QStringList{"pos"};
        Onb& o = Onb::instance();
        o.chapters = runOf({"home"});
        o.phase = OnbPhase::DeskWelcome;
        auto* w = new OnbDeskWelcome;
        Host host(w, {1280, 800});
        QVERIFY(tap(w->closeButton()));
        QCOMPARE(o.phase, OnbPhase::None);
        QCOMPARE(onb_welcome::kicker(Session::shop()), QString());
    }

    void staffScreen() {
        // The name has spaces at the ends and a run of them inside. The greeting trims the ends
        // and keeps the run, while the initials take the two words.
        shop({{"id", 1}, {"name", "Baraka"}, {"employee", {{"id", 5}, {"name", "  sardor   aliyev "}}}});
        session::perms = QStringList{"customers"};
        Onb& o = Onb::instance();
        o.chapters = runOf({"home", "menu"});
        o.phase = OnbPhase::Staff;
        auto* w = new OnbStaff;
        Host host(w, {390, 844});
        QCOMPARE(w->avatarText(), QString("SA"));
        QCOMPARE(labelText(w, "onbStaffInitials"), QString("SA"));
        QCOMPARE(labelText(w, "onbStaffGreeting"), QString("Xush kelibsiz, sardor   aliyev!"));
        QCOMPARE(w->rowLabels().first(), QString("1-bo'lim"));
        QCOMPARE(w->rowLabels().last(), QString("2-bo'lim"));
        QCOMPARE(labelText(w, "onbStaffLabel_staff"), QString("Faqat egaga"));
        QCOMPARE(labelText(w, "onbStaffLabel_ai"), QString("Ruxsat yo'q"));
        QCOMPARE(w->bottomLine(), QString("2 ta bo'lim · taxminan 3 daqiqa · namunalar saqlanmaydi"));
        QVERIFY(tap(w->skipButton()));
        QCOMPARE(o.phase, OnbPhase::None);
        // Skipping closes the screen at once and posts exactly one record, which arrives a little
        // later.
        QVERIFY(support::spinUntil([&] { return stub->requestsTo("POST", "/me/onboarding").size() == 1; }));

        // Without a name: "?" and the greeting with nothing in it.
        Session::updateShop({{"id", 1}, {"employee", {{"id", 5}, {"name", nullptr}}}});
        // Built on the stack and never shown: the avatar text is ready once the constructor has
        // run. A null name is treated like an empty one.
        OnbStaff nameless;
        QCOMPARE(nameless.avatarText(), QString("?"));
    }

    void chapterListView() {
        Onb& o = Onb::instance();
        o.chapters = smallRun();
        o.completed = {"home"};
        o.phase = OnbPhase::Chapters;
        auto* list = new OnbChapterList(false);
        Host host(list, {390, 844});
        QCOMPARE(list->rows().size(), 3);
        QCOMPARE(list->progressText(), QString("1 / 3 bo'lim o'tildi"));
        QCOMPARE(list->rows()[0]->pillText(), QString::fromUtf8("✓ O'tildi"));
        // The next chapter alone is tinted. A row further down has a fully transparent background,
        // hence the alpha of 0.
        QCOMPARE(list->rows()[1]->background(), tk(list).accentSoft);
        QCOMPARE(list->rows()[2]->background().alpha(), 0);
        // The row is a custom widget, so it is checked that it presents itself as a button.
        QVERIFY(onb_kit::isButton(list->rows()[2]));
        // A row starts its own chapter.
        QVERIFY(tap(list->rows()[2]));
        QCOMPARE(o.phase, OnbPhase::Tour);
        QCOMPARE(o.startChapter, 2);
    }

    void chapterListButtons_data() {
        QTest::addColumn<QString>("button");
        // The chapter the tour should start at, with -1 for a button that starts no tour.
        QTest::addColumn<int>("start");
        // How many completion marks should be left: only starting over removes them.
        QTest::addColumn<int>("marks");
        QTest::newRow("continue") << "onbChaptersContinue" << 1 << 1;
        QTest::newRow("start over") << "onbChaptersRestart" << 0 << 0;
        QTest::newRow("close") << "onbChaptersClose" << -1 << 1;
    }
    void chapterListButtons() {
        QFETCH(QString, button);
        QFETCH(int, start);
        QFETCH(int, marks);
        Onb& o = Onb::instance();
        o.chapters = smallRun();
        o.completed = {"home"};
        o.phase = OnbPhase::Chapters;
        o.replay = true;
        auto* list = new OnbChapterList(true);
        Host host(list, {520, 800});
        auto* b = list->findChild<QWidget*>(button);
        QVERIFY(b);
        // Some of these controls are an OnbButton, whose click belongs on its face, and others may
        // be plain widgets. The cast picks the right tap for each.
        if (auto* ob = qobject_cast<OnbButton*>(b)) QVERIFY(tap(ob));
        else QVERIFY(tap(b));
        QCOMPARE(o.phase, start < 0 ? OnbPhase::None : OnbPhase::Tour);
        if (start >= 0) QCOMPARE(o.startChapter, start);
        QCOMPARE(int(o.completed.size()), marks);
    }

    void finishView_data() {
        QTest::addColumn<bool>("kassa");
        QTest::newRow("with the kassa") << true;
        QTest::newRow("without the kassa") << false;
    }
    void finishView() {
        QFETCH(bool, kassa);
        // Both rows are employees, which is why the body text below is the staff one in either
        // case.
        session::perms = kassa ? QStringList{"pos"} : QStringList{"customers"};
        Onb& o = Onb::instance();
        o.chapters = smallRun();
        o.completed = {"home", "ai"};
        o.stepsShown = 4;
        o.startedAt = clock_::now().toLocalTime();
        o.phase = OnbPhase::Finish;
        o.desk = false;
        auto* f = new OnbFinish(false);
        Host host(f, {390, 844});
        QCOMPARE(f->firstSaleButton() != nullptr, kassa);
        // One button has to stand out: without the first sale button the home button becomes the
        // primary one.
        QCOMPARE(f->homeButton()->params().primary, !kassa);
        if (kassa) QVERIFY(f->firstSaleButton()->pingRing());
        QCOMPARE(labelText(f, "onbFinishBody"), i18n::t("tcFinishBodyStaff"));
        QCOMPARE(f->confetti().size(), 14);
        QCOMPARE(f->statValues(), QStringList({"2/3", "4", "1 daq"}));
        // Figures and learnt chapters take turns in the same screen, so while one is shown the
        // other list is empty.
        QVERIFY(f->pillTexts().isEmpty());
        // Reads the selection as a screen reader would. A segment with no accessible interface, or
        // one that is not selectable, counts as not selected.
        auto selected = [&](int i) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(f->segments()->segment(i));
            return a && a->state().selectable && a->state().selected;
        };
        QVERIFY(selected(0) && !selected(1));
        QVERIFY(tap(f->segments()->segment(1)));
        QVERIFY(f->state()->learnt());
        QVERIFY(!selected(0) && selected(1));
        QVERIFY(f->statValues().isEmpty());
        QCOMPARE(f->pillTexts(), QStringList({QString::fromUtf8("✓ ") + i18n::t("tcHomeTitle"),
                                              QString::fromUtf8("✓ ") + i18n::t("tcAiTitle")}));
        // Going back must build the three figures again, since the switch had emptied them.
        QVERIFY(tap(f->segments()->segment(0)));
        QCOMPARE(f->statValues().size(), 3);
        // On the phone the home button leads to the tip.
        QVERIFY(tap(f->homeButton()));
        QCOMPARE(o.phase, OnbPhase::Tip);
        QCOMPARE(Shell::instance().tab, AppTab::Home);
    }

    void tipView_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("arrow");
        QTest::newRow("452") << 452 << true;
        QTest::newRow("453") << 453 << false;
    }
    // The tip points at the last tab and leaves the app around it usable.
    void tipView() {
        QFETCH(int, width);
        QFETCH(bool, arrow);
        Onb::instance().phase = OnbPhase::Tip;
        // The tip lies over the app as a child and not in a layout, so Host does not fit here.
        // Everything made below is a child of app and goes with it.
        QWidget app;
        app.resize(width, 800);
        auto* under = new QPushButton("under", &app);
        under->setGeometry(10, 10, 120, 40);
        auto* tip = new OnbTip(&app);
        tip->setGeometry(app.rect());
        app.show();
        // Clicks are sent to the native window further down, so it has to be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        QCOMPARE(tip->arrow()->isVisible(), arrow);
        QVERIFY(tip->beacon()->isVisible());
        QVERIFY(tip->card()->width() <= 420);
        // The card must end above the beacon, so that it does not cover the tab being pointed at.
        QVERIFY(tip->card()->geometry().bottom() < tip->beacon()->geometry().top());
        QSignalSpy clicked(under, &QPushButton::clicked);
        // The click goes to the window and not to the button. Qt then picks the receiver by what
        // lies at that point, which is the thing under test; a click sent to the widget itself
        // would arrive even if the tip covered it.
        QTest::mouseClick(app.windowHandle(), Qt::LeftButton, {}, under->geometry().center());
        QCOMPARE(clicked.count(), 1);
        // The beacon sits over the tab it points at: a tap on it is the tab's.
        auto* tab = new QPushButton("tab", &app);
        tab->setGeometry(tip->beacon()->geometry());
        tab->show();
        // A child added later is stacked on top of its siblings. Without raising the tip again,
        // the tab button would get the click merely by lying above it.
        tip->raise();
        QSignalSpy tabbed(tab, &QPushButton::clicked);
        QTest::mouseClick(app.windowHandle(), Qt::LeftButton, {}, tab->geometry().center());
        QCOMPARE(tabbed.count(), 1);
        // The card itself is the tip's: nothing under it is reached.
        auto* hidden = new QPushButton("hidden", &app);
        // The button is inset by 8 within the card, and the click falls 4 further in, so it lands
        // 12 from the card's corner, with both the card and the button at that point.
        hidden->setGeometry(tip->card()->geometry().adjusted(8, 8, -8, -8));
        hidden->show();
        tip->raise();
        QSignalSpy covered(hidden, &QPushButton::clicked);
        QTest::mouseClick(app.windowHandle(), Qt::LeftButton, {}, hidden->geometry().topLeft() + QPoint(4, 4));
        QCOMPARE(covered.count(), 0);
        QVERIFY(tap(tip->okButton()));
        QCOMPARE(Onb::instance().phase, OnbPhase::None);
    }
};

// QTEST_MAIN creates the application object that widgets need and runs the slots. The class is
// declared in a source file, so its generated moc code has to be included at the end.
QTEST_MAIN(TstOnbScreens)
#include "tst_onb_screens.moc"

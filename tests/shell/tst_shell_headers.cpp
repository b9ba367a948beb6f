// What the main window's headers say: the desk titles, subtitles and search
// hints over every page and kassa view in three languages, the page's own title
// laid over them, the cashier and short names, the date line on a fixed clock,
// the kassa "more" entries, and the phone headers with and without a shop.
#include "core/clock.h"
#include "core/i18n.h"
#include "core/session.h"
#include "shell/nav.h"
#include "shell/shell_headers.h"
#include "ui/ds_labels.h"

#include "support/fixtures.h"
#include "support/wait.h"

#include <QLabel>
#include <QtTest>

#include <ctime>

namespace {

// Wednesday 16 December 2026, noon in Tashkent.
constexpr int64_t kWednesdayNoon = 1797404400000;  // 2026-12-16T07:00:00Z

// There is no "employee" object, so this is the owner's session, and owner_name is what appears as
// "Jasur K." in the expected kassa subtitles.
const Json& demoShop() {
    static const Json s{{"id", 7}, {"name", "Baraka do'koni"}, {"owner_name", "Jasur Karimov"}};
    return s;
}

// Finds the tab whose nav::enumName equals the text, so the names in the data rows must match
// exactly. An unknown name falls back to Home.
AppTab tabNamed(const QString& n) {
    for (AppTab t : {AppTab::Home, AppTab::Customers, AppTab::Add, AppTab::Kassa, AppTab::Profile, AppTab::Stock, AppTab::Menu})
        if (nav::enumName(t) == n) return t;
    return AppTab::Home;
}

// The state of a row: a tab, a page key ("" none, "inventory" the stock-count page), a kassa view.
shell_headers::HeaderState stateOf(const QString& tab, const QString& page, const QString& view, int unread, bool shift) {
    // The state is put together by hand, which lets the header functions be tested without a
    // running main window.
    shell_headers::HeaderState s;
    s.tab = tabNamed(tab);
    if (page == "inventory") {
        // The stock count is a sub-screen of a tab and not a page key from the rows, so it takes
        // its title key from the SubScreen and also sets deskSub. The "Ombor › Inventarizatsiya"
        // subtitle is tested through this branch.
        s.pageKey = nav::titleKey(SubScreen::Inventory);
        s.deskSub = SubScreen::Inventory;
    } else {
        // An empty page becomes nullopt, meaning no page over the tab. pageKeyOf then works out
        // the key from the tab alone.
        s.pageKey = shell_headers::pageKeyOf(s.tab, page.isEmpty() ? std::nullopt : std::optional<QString>(page));
    }
    // The shop is read from the session at this moment, so a test has to call Session::updateShop
    // before stateOf. A later update would not replace the value assigned here.
    s.shop = Session::shop();
    // The shift carries no opened_by_name, so the cashier in the header comes from the shop: with
    // demoShop the result is "Kassir: Jasur K. · Smena #12".
    if (shift) s.shift = Shift(JsonView(Json{{"id", 12}, {"status", "open"}}));
    s.unread = unread;
    s.kassaView = view;
    return s;
}

// The Cyrillic form of an Uzbek header text; the shop's and the cashier's names stay as written.
QString cyrillicKeepingNames(const QString& uz) {
    // These are the names as they appear in the expected texts, the cashier's already shortened. A
    // row that shows another name has to add it here, or the name would be converted to Cyrillic
    // with the rest.
    static const QStringList names{QStringLiteral("Baraka do'koni"), QStringLiteral("Jasur K.")};
    QString out, rest = uz;
    // Each pass converts the text before the next name, copies the name and goes on behind it. In
    // "Kassir: Jasur K. · Smena #12" the name is found at 8, so "Kassir: " is converted, "Jasur
    // K." is kept, and the next pass finds no name and converts " · Smena #12". Every pass that
    // continues removes at least the name, so the loop ends.
    while (!rest.isEmpty()) {
        int at = -1;
        QString found;
        // Keeps the leftmost match among the names, whatever their order in the list. Taking the
        // first listed name instead could convert another name standing before it.
        for (const QString& n : names)
            if (const int i = rest.indexOf(n); i >= 0 && (at < 0 || i < at)) at = i, found = n;
        if (at < 0) return out + i18n::toCyrillic(rest);
        out += i18n::toCyrillic(rest.left(at)) + found;
        rest = rest.mid(at + found.size());
    }
    // Reached when the text is empty or ends with a name, as in "Chorshanba, 16-dekabr · Baraka
    // do'koni"; otherwise the loop returns from inside.
    return out;
}

} // namespace

class TstShellHeaders : public QObject, public support::CleanCase {
    Q_OBJECT


private slots:
    void initTestCase() {
        // The expected dates are local ones, so the zone is fixed before a test reads the time.
        // tzset() makes the C library take up the changed variable. Tashkent is UTC+5, which turns
        // 07:00Z into noon.
        qputenv("TZ", "Asia/Tashkent");
        tzset();
    }
    void init() {
        beginCase();
        // The clock is set again before every data row, so a row that moves it, as dateLines does,
        // cannot affect the next one. Expected texts such as "16-dekabr" depend on this instant.
        clock_::setManual(kWednesdayNoon);
    }
    void cleanup() {
        clock_::reset();
        endCase();
    }

    void deskHeaders_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("view");
        QTest::addColumn<int>("unread");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("hint");
        // One entry holds the Uzbek and Russian texts and becomes three test rows. The Uzbek
        // Cyrillic expectation is derived from the Latin one and is not stored.
        struct Row {
            const char *name, *tab, *page, *view;
            int unread;
            const char *uzTitle, *uzSub, *uzHint, *ruTitle, *ruSub, *ruHint;
        };
        // An empty page stands for the tab itself. The kassa view is "sale" except in the intake
        // and history rows, and unread is 0 except in the first inbox row, where it adds "3 ta
        // yangi · " before the usual subtitle. The last row uses a key without texts of its own:
        // its title is the menu label, with the date line and the general search hint.
        const Row rows[] = {
            {"home", "home", "", "sale", 0, "Asosiy", "Chorshanba, 16-dekabr · Baraka do'koni", "Qidirish…", "Главная",
             "Среда, 16 декабря · Baraka do'koni", "Поиск…"},
            {"stock", "stock", "", "sale", 0, "Ombor", "Chorshanba, 16-dekabr · Baraka do'koni", "Tovar nomi yoki shtrix-kod…",
             "Склад", "Среда, 16 декабря · Baraka do'koni", "Название или штрих-код…"},
            {"customers", "customers", "", "sale", 0, "Mijozlar", "Chorshanba, 16-dekabr · Baraka do'koni",
             "Ism yoki telefon raqam…", "Клиенты", "Среда, 16 декабря · Baraka do'koni", "Имя или телефон…"},
            {"kassa sale", "kassa", "", "sale", 0, "Kassa", "Kassir: Jasur K. · Smena #12", "Qidirish…", "Касса",
             "Кассир: Jasur K. · Смена #12", "Поиск…"},
            {"kassa intake", "kassa", "", "intake", 0, "Tovar kirimi", "Kassa › Tovar kirimi · 16-dekabr · Kassir: Jasur K.",
             "Tovar nomi yoki shtrix-kod…", "Приход товара", "Касса › Приход товара · 16 декабря · Кассир: Jasur K.",
             "Название или штрих-код…"},
            {"kassa history", "kassa", "", "history", 0, "Sotuvlar tarixi", "Kassa › Sotuvlar tarixi · 16-dekabr",
             "Chek raqami yoki mijoz…", "История продаж", "Касса › История продаж · 16 декабря", "Номер чека или клиент…"},
            {"menu tab", "menu", "", "sale", 0, "Profil va sozlamalar", "Do‘kon, to‘lov, printer va hisobot sozlamalari",
             "Sozlamani qidirish…", "Профиль и настройки", "Настройки магазина, оплаты, принтера и отчётов",
             "Поиск настройки…"},
            {"stock count", "stock", "inventory", "sale", 0, "Inventarizatsiya", "Ombor › Inventarizatsiya · 16-dekabr",
             "Tovar nomi yoki shtrix-kod…", "Инвентаризация", "Склад › Инвентаризация · 16 декабря", "Название или штрих-код…"},
            {"add debt", "add", "tabAdd", "sale", 0, "Qarz yozish", "Ovoz yoki qo‘lda — qarz 5 soniyada yoziladi",
             "Mijoz ismi yoki telefon…", "Записать долг", "Голосом или вручную — долг за 5 секунд", "Имя клиента или телефон…"},
            {"ai", "home", "navAi", "sale", 0, "AI yordamchi", "Do‘kon haqida so‘rang · o‘zbekcha yoki ruscha",
             "Suhbatlardan qidirish…", "AI помощник", "Спросите о магазине · на узбекском или русском", "Поиск по чатам…"},
            {"inbox, 3 new", "home", "navNotifications", "sale", 3, "Bildirishnomalar",
             "3 ta yangi · Savdo, qarz, ombor va jamoa xabarlari", "Bildirishnomalardan qidirish…", "Уведомления",
             "3 новых · Продажи, долги, склад и команда", "Поиск уведомлений…"},
            {"inbox, none new", "home", "navNotifications", "sale", 0, "Bildirishnomalar", "Savdo, qarz, ombor va jamoa xabarlari",
             "Bildirishnomalardan qidirish…", "Уведомления", "Продажи, долги, склад и команда", "Поиск уведомлений…"},
            {"catalog", "home", "navCatalog", "sale", 0, "Katalog", "Tovarni bir bosishda omborga qo‘shing",
             "Katalogdan qidirish...", "Каталог", "Добавляйте товар на склад одним нажатием", "Поиск в каталоге..."},
            {"suppliers", "home", "navSuppliers", "sale", 0, "Postavshiklar va buyurtmalar",
             "Qarzlar, to‘lovlar va Telegram orqali buyurtma", "Postavshik nomi…", "Поставщики и заказы",
             "Долги, оплаты и заказ через Telegram", "Название поставщика…"},
            {"orders", "home", "navOrders", "sale", 0, "Postavshiklar va buyurtmalar",
             "Qarzlar, to‘lovlar va Telegram orqali buyurtma", "Postavshik nomi…", "Поставщики и заказы",
             "Долги, оплаты и заказ через Telegram", "Название поставщика…"},
            {"returns", "home", "navReturns", "sale", 0, "Qaytarish", "Mijoz qaytarayotgan tovarni skanerlang",
             "Chek raqami yoki tovar…", "Возврат", "Отсканируйте возвращаемый товар", "Номер чека или товар…"},
            {"reminders", "home", "navReminders", "sale", 0, "Eslatmalar", "Chorshanba, 16-dekabr · Baraka do'koni",
             "Mijoz ismi yoki telefon…", "Напоминания", "Среда, 16 декабря · Baraka do'koni", "Имя клиента или телефон…"},
            {"shift", "home", "navShift", "sale", 0, "Smena", "Kassadagi pul dastur hisobi bilan solishtiriladi", "Qidirish…",
             "Смена", "Деньги в кассе сверяются с учётом программы", "Поиск…"},
            {"warranty", "home", "navWarranty", "sale", 0, "Kafolat", "IMEI bo‘yicha kafolat va sotuv tarixini tekshirish",
             "IMEI yoki chek raqami…", "Гарантия", "Проверка гарантии и истории продажи по IMEI", "IMEI или номер чека…"},
            {"reports", "home", "navReports", "sale", 0, "Hisobotlar", "Savdo, foyda va to‘lovlar tahlili", "Qidirish…",
             "Отчёты", "Анализ продаж, прибыли и оплат", "Поиск…"},
            {"expenses", "home", "navExpenses", "sale", 0, "Xarajatlar", "Ijara, svet, ish haqi — hammasini shu yerga yozing",
             "Xarajatni qidirish…", "Расходы", "Аренда, свет, зарплата — записывайте всё сюда", "Поиск расхода…"},
            {"employees", "home", "navEmployees", "sale", 0, "Xodimlar (sotuvchilar)", "Chorshanba, 16-dekabr · Baraka do'koni",
             "Xodim ismi yoki telefon…", "Сотрудники (продавцы)", "Среда, 16 декабря · Baraka do'koni",
             "Имя сотрудника или телефон…"},
            {"kpi", "home", "navKpi", "sale", 0, "Xodimlar KPI", "Savdo, reja va bonus — joriy oy · 16-kun", "Xodim ismi…",
             "KPI сотрудников", "Продажи, план и бонус — текущий месяц · 16-й день", "Имя сотрудника…"},
            {"branches", "home", "navBranches", "sale", 0, "Filiallar", "Do‘konlaringiz, ularning savdosi va o‘tkazmalari",
             "Filial nomi…", "Филиалы", "Ваши магазины, их продажи и перемещения", "Название филиала…"},
            {"settings", "profile", "navSettings", "sale", 0, "Profil va sozlamalar",
             "Do‘kon, to‘lov, printer va hisobot sozlamalari", "Sozlamani qidirish…", "Профиль и настройки",
             "Настройки магазина, оплаты, принтера и отчётов", "Поиск настройки…"},
            {"another key: the panel's label", "home", "techSupport", "sale", 0, "Texnik yordam",
             "Chorshanba, 16-dekabr · Baraka do'koni", "Qidirish…", "Техподдержка", "Среда, 16 декабря · Baraka do'koni",
             "Поиск…"},
        };
        for (const Row& r : rows) {
            const QString uzT = QString::fromUtf8(r.uzTitle), uzS = QString::fromUtf8(r.uzSub), uzH = QString::fromUtf8(r.uzHint);
            // Row names are formatted with the language in front, so each stays distinct and one
            // language can be picked out on the command line. The plain C strings fit the QString
            // columns because Qt Test's stream operator converts const char*.
            QTest::addRow("uz, %s", r.name) << "uz" << r.tab << r.page << r.view << r.unread << uzT << uzS << uzH;
            QTest::addRow("ru, %s", r.name) << "ru" << r.tab << r.page << r.view << r.unread << QString::fromUtf8(r.ruTitle)
                                            << QString::fromUtf8(r.ruSub) << QString::fromUtf8(r.ruHint);
            // The expected text goes through i18n::toCyrillic, so these rows show that the header
            // is converted and names are kept, but they cannot show that the conversion itself is
            // right.
            QTest::addRow("uz_cyrl, %s", r.name) << "uz_cyrl" << r.tab << r.page << r.view << r.unread << cyrillicKeepingNames(uzT)
                                                 << cyrillicKeepingNames(uzS) << cyrillicKeepingNames(uzH);
        }
    }
    void deskHeaders() {
        QFETCH(QString, lang);
        QFETCH(QString, tab);
        QFETCH(QString, page);
        QFETCH(QString, view);
        QFETCH(int, unread);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QString, hint);
        Session::updateShop(demoShop());
        I18n::setLang(lang);
        // The shift is open in every row of this table, although just the kassa sale row shows its
        // number. The same state feeds both deskHeader and deskHint.
        const auto s = stateOf(tab, page, view, unread, true);
        const auto head = shell_headers::deskHeader(s);
        QCOMPARE(head.title, title);
        QCOMPARE(head.subtitle, subtitle);
        QCOMPARE(shell_headers::deskHint(s), hint);
    }

    // A few Cyrillic forms written out, so that the generated script itself is checked.
    void cyrillicSpelledOut() {
        Session::updateShop(demoShop());
        I18n::setLang("uz_cyrl");
        const auto add = shell_headers::deskHeader(stateOf("add", "tabAdd", "sale", 0, false));
        QCOMPARE(add.title, QString("Қарз ёзиш"));
        QCOMPARE(shell_headers::deskHint(stateOf("home", "", "sale", 0, false)), QString("Қидириш…"));
        // Without an argument the date line joins weekday and date with " · ", whereas the desk
        // subtitles use a comma: "Chorshanba, 16-dekabr".
        QCOMPARE(nav::shellDateLine(), QString("Чоршанба · 16-декабр"));
    }

    void kassaWithoutShiftOrOwnerName() {
        // Without an open shift and an owner's name: the plain subtitle.
        Session::updateShop(Json{{"id", 7}, {"name", "Baraka do'koni"}});
        // The state is not const, since the shift is replaced between the checks below. The shop
        // stays without owner_name throughout, so a cashier can come from the shift alone.
        auto s = stateOf("kassa", "", "sale", 0, false);
        QCOMPARE(shell_headers::deskHeader(s).subtitle, QString("Chorshanba, 16-dekabr · Baraka do'koni"));
        // A shift that is not open gives no mark.
        s.shift = Shift(JsonView(Json{{"id", 12}, {"status", "closed"}, {"opened_by_name", "Dilnoza Karimova"}}));
        // The opener of a closed shift still names the cashier; what disappears is the "Smena #12"
        // part. Each part of the subtitle is thus decided separately.
        QCOMPARE(shell_headers::deskHeader(s).subtitle, QString("Kassir: Dilnoza K."));
        // An open shift without an id is number 0.
        s.shift = Shift(JsonView(Json{{"status", "open"}}));
        // This is the reverse case: the shift is open but nobody is named, so the mark stands
        // alone with no separator before it.
        QCOMPARE(shell_headers::deskHeader(s).subtitle, QString("Smena #0"));
    }

    void withoutShop() {
        auto s = stateOf("home", "", "sale", 0, false);
        // Checks the premise of the test: a fresh case starts with no shop in the session. If one
        // were left over, the expectations below would fail for a misleading reason.
        QVERIFY(!s.shop);
        QCOMPARE(shell_headers::deskHeader(s).subtitle, QString("Chorshanba, 16-dekabr"));
        // With no shift and no shop there is neither a cashier nor a mark, so kassa shows the same
        // date line as home, without a dangling " · " where the shop's name would be.
        QCOMPARE(shell_headers::deskHeader(stateOf("kassa", "", "sale", 0, false)).subtitle, QString("Chorshanba, 16-dekabr"));
        QWidget ctx;
        // The context widget is declared first and so outlives the header, which the unique_ptr
        // deletes when the test ends.
        std::unique_ptr<QWidget> header(shell_headers::phoneHomeHeader(s, &ctx));
        QCOMPARE(header->findChild<DsElidedText*>("phoneTitle")->text(), QString("Asosiy"));
        // No branch switch: no arrow and the left part takes no taps.
        QVERIFY(!header->findChild<QWidget*>("phoneSwitchArrow"));
        // The left part is present even without a shop, so the test looks it up and asks about its
        // tap handler; the arrow, in contrast, must be absent altogether.
        QVERIFY(!header->findChild<DsTappable*>("phoneHomeLeft")->hasTap());
        QVERIFY(!header->findChild<QWidget*>("nkBell"));
    }

    void overrides_data() {
        QTest::addColumn<bool>("own");
        QTest::addColumn<QString>("ownTitle");
        QTest::addColumn<QString>("ownSub");  // "-" none
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("none") << false << "" << "-" << "Hisobotlar" << "Savdo, foyda va to‘lovlar tahlili";
        QTest::newRow("both") << true << "Kunlik hisobot" << "Bugun" << "Kunlik hisobot" << "Bugun";
        // Empty values are treated differently in the two fields. An empty title counts as not
        // given and keeps "Hisobotlar", while an empty subtitle, in the last row, replaces the
        // header's and leaves the line blank. Only a missing subtitle keeps the original.
        QTest::newRow("empty title keeps the header's") << true << "" << "Bugun" << "Hisobotlar" << "Bugun";
        QTest::newRow("no subtitle keeps the header's") << true << "Kunlik hisobot" << "-" << "Kunlik hisobot"
                                                        << "Savdo, foyda va to‘lovlar tahlili";
        QTest::newRow("an empty subtitle is a subtitle") << true << "Kunlik hisobot" << "" << "Kunlik hisobot" << "";
    }
    void overrides() {
        QFETCH(bool, own);
        QFETCH(QString, ownTitle);
        QFETCH(QString, ownSub);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        std::optional<DeskTitle> o;
        // The "-" of the table becomes nullopt here, which keeps "no subtitle" apart from an empty
        // one. The outer optional is a separate case: no override at all.
        if (own) o = DeskTitle{ownTitle, ownSub == "-" ? std::nullopt : std::optional<QString>(ownSub)};
        // No shop or language is set in this test. The reports subtitle needs no shop, and the
        // expected texts rely on Uzbek being the language a fresh case starts with.
        const auto head = shell_headers::withOverride(shell_headers::deskHeader(stateOf("home", "navReports", "sale", 0, false)), o);
        QCOMPARE(head.title, title);
        QCOMPARE(head.subtitle, subtitle);
    }

    void cashier_data() {
        QTest::addColumn<QString>("shift");     // JSON, "" none
        QTest::addColumn<QString>("employee");  // JSON, "" the owner
        QTest::addColumn<QString>("owner");     // "-" no owner_name
        QTest::addColumn<QString>("cashier");   // "-" none
        // The opener comes before the shop owner, and the double space in the name does not
        // produce an empty second word: the result is "Dilnoza K.".
        QTest::newRow("the shift's opener") << R"({"status": "open", "opened_by_name": "Dilnoza  Karimova"})" << ""
                                            << "Jasur Karimov" << "Dilnoza K.";
        QTest::newRow("opener absent: the owner") << R"({"status": "open"})" << "" << "Jasur Karimov" << "Jasur K.";
        QTest::newRow("no shift, no owner name") << "" << "" << "-" << "-";
        // A name that is present but blank ends the search: the owner is not used instead. Compare
        // the row "opener absent", where the missing key does lead to the owner.
        QTest::newRow("an empty opener is no cashier") << R"({"status": "open", "opened_by_name": "  "})" << "" << "Jasur Karimov"
                                                       << "-";
        QTest::newRow("the employee") << "" << R"({"id": 3, "name": "Shoira Aliyeva", "permissions": ["pos"]})" << "Jasur Karimov"
                                      << "Shoira A.";
        QTest::newRow("an employee of spaces: not the owner")
            << "" << R"({"id": 3, "name": "   ", "permissions": ["pos"]})" << "Jasur Karimov" << "-";
        // An employee object rules out the owner's name even when it has no name itself, so a sale
        // is not shown under the owner while an employee is signed in.
        QTest::newRow("an employee without a name: not the owner") << "" << R"({"id": 3, "permissions": ["pos"]})"
                                                                   << "Jasur Karimov" << "-";
    }
    void cashier() {
        QFETCH(QString, shift);
        QFETCH(QString, employee);
        QFETCH(QString, owner);
        QFETCH(QString, cashier);
        Json shop{{"id", 7}, {"name", "Baraka do'koni"}};
        // For "-" the key is left out of the JSON, which tests a missing owner name and not one
        // that reads "-".
        if (owner != "-") shop["owner_name"] = owner.toStdString();
        if (!employee.isEmpty()) shop["employee"] = Json::parse(employee.toStdString());
        Session::updateShop(shop);
        const Json shiftJson = shift.isEmpty() ? Json() : Json::parse(shift.toStdString());
        std::optional<Shift> sh;
        if (!shift.isEmpty()) sh = Shift(JsonView(shiftJson));
        // The "-" stands for no result, so a nullopt passes these rows while an empty string in
        // its place would fail.
        QCOMPARE(shell_headers::cashier(sh, Session::shop()).value_or("-"), cashier);
    }

    // The short form is the trimmed first word, then the first character of the second word and a
    // dot. Further words are dropped: "  Jasur   Karimov  Aliyevich " gives "Jasur K.". A single
    // word gets no dot.
    void shortNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shortName");
        QTest::newRow("one word, trimmed") << "  Dilnoza " << "Dilnoza";
        QTest::newRow("two words") << "Jasur Karimov" << "Jasur K.";
        QTest::newRow("three words, extra spaces") << "  Jasur   Karimov  Aliyevich " << "Jasur K.";
        QTest::newRow("a tab between") << "Olim\tBekov" << "Olim B.";
        // The letter here is O followed by U+0308, two QChars that are read as one character.
        // Cutting after one QChar would lose the mark, so the initial has to be taken by whole
        // characters.
        QTest::newRow("a combining mark stays whole") << QString("Ali O\u0308zbek") << QString("Ali O\u0308.");
        QTest::newRow("Cyrillic") << "Шоҳрух Ғаниев" << "Шоҳрух Ғ.";
        // Spaces alone give an empty string, with no stray dot.
        QTest::newRow("empty") << "   " << "";
    }
    void shortNames() {
        QFETCH(QString, name);
        QFETCH(QString, shortName);
        QCOMPARE(shell_headers::shortName(name), shortName);
    }

    void dateLines_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("utc");
        QTest::addColumn<QString>("sep");
        QTest::addColumn<QString>("line");
        QTest::newRow("a Russian Sunday") << "ru" << "2026-12-20T07:00:00Z" << " · " << "Воскресенье · 20 декабря";
        QTest::newRow("the Uzbek join") << "uz" << "2026-12-20T07:00:00Z" << " · " << "Yakshanba · 20-dekabr";
        QTest::newRow("Uzbek Cyrillic") << "uz_cyrl" << "2026-03-02T07:00:00Z" << " · " << "Душанба · 2-март";
        // 20:30Z on the 15th is 01:30 on the 16th in Tashkent, so both the weekday and the day
        // must come from local time. Taken from UTC, the line would show the 15th.
        QTest::newRow("the local date, past midnight in Tashkent") << "uz" << "2026-12-15T20:30:00Z" << ", "
                                                                   << "Chorshanba, 16-dekabr";
        // Russian uses the genitive month after the day, "1 мая", with a space between them, while
        // the Uzbek forms join day and month with a hyphen. The day has no leading zero.
        QTest::newRow("Russian May") << "ru" << "2026-05-01T07:00:00Z" << ", " << "Пятница, 1 мая";
    }
    void dateLines() {
        QFETCH(QString, lang);
        QFETCH(QString, utc);
        QFETCH(QString, sep);
        QFETCH(QString, line);
        I18n::setLang(lang);
        // The trailing Z makes Qt parse the text as UTC, so the instant does not depend on the
        // machine's zone. It replaces the noon set in init for this row.
        clock_::setManual(QDateTime::fromString(utc, Qt::ISODate).toMSecsSinceEpoch());
        QCOMPARE(nav::shellDateLine(sep), line);
    }

    // Weekdays run from 1 for Monday to 7 for Sunday, as in QDate::dayOfWeek. Numbers outside are
    // moved to the nearest end: 0 gives Monday and 9 gives Sunday.
    void weekdaysClamp() {
        QCOMPARE(nav::shellWeekday(1), QString("Dushanba"));
        QCOMPARE(nav::shellWeekday(0), QString("Dushanba"));
        QCOMPARE(nav::shellWeekday(7), QString("Yakshanba"));
        QCOMPARE(nav::shellWeekday(9), QString("Yakshanba"));
        // The language is switched in the middle of the test to show that the name is looked up at
        // each call and not kept from the first one.
        I18n::setLang("ru");
        QCOMPARE(nav::shellWeekday(4), QString("Четверг"));
    }

    void kassaMore_data() {
        QTest::addColumn<QString>("employee");  // permissions, "owner" the owner
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("owner") << "owner" << QStringList{"navShift", "modeHistory", "navReturns", "modeIntake", "navAi"};
        QTest::newRow("a seller without intake") << "pos,pos_return"
                                                 << QStringList{"navShift", "modeHistory", "navReturns"};
        // Shift and history appear without a permission, while the other entries depend on one.
        // The empty text means an employee with no permissions; the owner is the word "owner".
        QTest::newRow("nothing granted: shift and history") << "" << QStringList{"navShift", "modeHistory"};
        QTest::newRow("intake and the assistant") << "intake,ai" << QStringList{"navShift", "modeHistory", "modeIntake", "navAi"};
    }
    void kassaMore() {
        QFETCH(QString, employee);
        QFETCH(QStringList, rows);
        Json shop{{"id", 7}, {"name", "Baraka do'koni"}};
        if (employee != "owner") {
            Json list = Json::array();
            // SkipEmptyParts matters for the empty text: a plain split would return one empty
            // string and grant a permission named "", where the row wants an empty list.
            for (const QString& p : employee.split(',', Qt::SkipEmptyParts)) list.push_back(p.toStdString());
            shop["employee"] = {{"id", 3}, {"name", "Dilnoza"}, {"permissions", list}};
        }
        Session::updateShop(shop);
        QStringList got;
        for (const auto& e : shell_headers::kassaMoreEntries()) got << e.labelKey;
        // The order counts too: permitted entries keep their places from the owner's full list,
        // and those left out leave no gap.
        QCOMPARE(got, rows);
    }
};

// The macro creates the application object before the tests run, which the widgets in withoutShop
// need. The .moc include below supplies the meta-object code for the class defined in this .cpp.
QTEST_MAIN(TstShellHeaders)
#include "tst_shell_headers.moc"

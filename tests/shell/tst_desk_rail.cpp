// The desk rail and side panel: initials, which group and entry are selected,
// collapsing, an employee's groups, the badges, and the support sheet with its links.
#include "core/api.h"
#include "core/carts/carts.h"
#include "core/i18n.h"
#include "core/models/goods.h"
#include "core/session.h"
#include "shell/app_shell.h"
#include "shell/desk_rail.h"
#include "shell/nav.h"
#include "shell/support_links.h"
#include "shell/tour_keys.h"
#include "ui/ds_controls.h"
#include "ui/navigator.h"

#include "support/fake_links.h"
#include "support/fixtures.h"
#include "support/service_fixture.h"
#include "support/shell_window.h"
#include "support/shown.h"
#include "support/stub_service.h"
#include "support/wait.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QtTest>

namespace {

using Window = support::ShellWindow;

// Records, with each link, how many routes the root navigator held when it opened.
struct DepthLauncher final : platform::UrlLauncher {
    // While unset, a link is recorded with depth -1, which no real depth can equal.
    Navigator* root = nullptr;
    QList<QPair<QUrl, int>> opened;
    // Reports failure on purpose after recording the link, so the sheet test also covers a link
    // that did not open.
    bool open(const QUrl& url) override {
        opened << qMakePair(url, root ? root->depth() : -1);
        return false;
    }
    // The URL comes by value: a coroutine keeps its own copy of such a parameter, while a
    // reference could outlive what it points to.
    QCoro::Task<bool> openExternal(QUrl url) override {
        opened << qMakePair(url, root ? root->depth() : -1);
        co_return false;
    }
};

using support::hiddenBelow;

// Null when no child of that name is shown. Tests use that both to find a widget and to prove one
// absent, so check the result before using it where absence is possible.
template <class T>
T* shown(QWidget* root, const QString& name) {
    return support::shownChild<T>(root, name);
}

// The side panel's title as shown; a missing one fails the comparison instead of crashing.
QString sideTitle(AppShell* s) {
    auto* l = shown<QLabel>(s, "sideTitle");
    return l ? l->text() : QStringLiteral("<no title>");
}

// QVERIFY2 returns from the function it stands in. A failure here marks the test failed and leaves
// this helper, but the caller's next lines still run.
template <class T>
void clickShown(QWidget* root, const QString& name) {
    QVERIFY2(support::clickShown<T>(root, name), qPrintable(name));
}

// Object names of the rail's buttons, without those hidden below the shell.
QStringList railNames(AppShell* s) {
    QStringList out;
    for (auto* b : s->findChildren<RailGroupButton*>())
        if (!hiddenBelow(b, s)) out << b->objectName();
    return out;
}

// Entry keys of the side rows shown. mid(5) drops the "side-" prefix, so "side-navSettings" gives
// "navSettings"; a row named otherwise would lose its first five characters.
QStringList sideNames(AppShell* s) {
    QStringList out;
    for (auto* b : s->findChildren<SideItem*>())
        if (!hiddenBelow(b, s)) out << b->objectName().mid(5);
    return out;
}

// A shop as an employee sees it: the "employee" part with its permission list is what sets it
// apart from the owner's shop, which has none.
Json employeeShop(const QStringList& perms) {
    Json list = Json::array();
    for (const QString& p : perms) list.push_back(p.toStdString());
    return {{"id", 7}, {"name", "Baraka savdo"}, {"employee", {{"id", 3}, {"name", "Dilnoza"}, {"permissions", list}}}};
}

// Replaces the stored carts with a fresh state: first those with a line, then the empty ones,
// numbered from 1. storeCarts(1, 1) stores cart 1001 with a line and cart 1002 without.
void storeCarts(int withLines, int empty) {
    CartState st;
    int no = 1;
    auto add = [&](bool lines) {
        Cart c(1000 + no, no);
        if (lines) c.lines.push_back(CartLine(Product(Json{{"id", 5}, {"name", "Non"}, {"price", 4000}}), 2));
        st.carts.push_back(c);
        ++no;
    };
    for (int i = 0; i < withLines; ++i) add(true);
    for (int i = 0; i < empty; ++i) add(false);
    // The first cart becomes the active one; with no carts the id keeps its default, as first() on
    // an empty list is not allowed.
    if (!st.carts.isEmpty()) st.activeId = st.carts.first().id;
    Carts::save(st);
}

} // namespace

class TstDeskRail : public QObject, public support::ServiceFixture {
    Q_OBJECT

    void answer(const std::string& path, const std::string& body) {
        // The body is captured by value because the handler runs later, when the request arrives.
        // A second call for the same path replaces the answer, which is how tests override the
        // ones set in init().
        stub->on("GET", path, [body](const support::RecordedRequest&) {
            return support::StubReply::text(body, 200, "application/json");
        });
    }
    // Requests the stub has received for this path, counted since the service started for this
    // test.
    int count(const std::string& path) const { return int(stub->requestsTo("GET", path).size()); }
    // /me is given the same shop as the login, so a profile load from the service does not put
    // back the default shop from init() and lose the name or permissions under test.
    void signIn(const Json& shop) {
        answer("/me", shop.dump());
        support::await(Session::loginSuccess("tok", shop));
        QVERIFY(Session::shop());
    }
    // True once the chrome's three loads have been asked for. The count shows that requests
    // arrived, not that their answers were handled, so the loop runs 120 ms more. The comma turns
    // that void call into true, and && skips it when the first wait fails.
    bool settled() {
        return support::spinUntil([&] {
            return count("/me/notifications/unread") >= 1 && count("/public/support") >= 1 && count("/shifts/current") >= 1;
        }) && (support::spinFor(120), true);
    }

private slots:
    void init() {
        support::resetAll();
        QVERIFY(startHomeAndService());
        // Default answers for a signed-in owner with nothing going on: no announcement, nothing
        // unread, no shift. Tests that need others set them before signing in.
        answer("/me", R"({"id": 7, "name": "Baraka savdo"})");
        answer("/public/announce", R"({"enabled": false})");
        answer("/public/support", R"({"phone": "+998 90 123 45 67", "telegram": "@zelmora_yordam"})");
        answer("/me/notifications/unread", R"({"count": 0})");
        answer("/shifts/current", R"({"shift": null})");
    }
    void cleanup() {
        stopService(60);
    }

    // The initials are the first characters of the first two words, or the first two characters of
    // a single word, in upper case. When no letter or digit is left, "ZM" stands in.
    void initials_data() {
        QTest::addColumn<QString>("name");  // "<none>": no shop
        QTest::addColumn<QString>("want");
        QTest::newRow("two words, spaces around and between") << "  Oila    market " << "OM";
        QTest::newRow("one word") << "Baraka" << "BA";
        // The third word plays no part.
        QTest::newRow("three words: the first two") << "Jasur ota savdo" << "JO";
        QTest::newRow("tabs and a new line") << "Oila\t\nmarket" << "OM";
        QTest::newRow("one letter") << "X" << "X";
        QTest::newRow("empty") << "" << "ZM";
        QTest::newRow("only spaces") << "   " << "ZM";
        QTest::newRow("no shop") << "<none>" << "ZM";
        QTest::newRow("Cyrillic") << "барака савдо" << "БС";
        // Letters and digits only: an emoji, whole or not, is no initial.
        QTest::newRow("an emoji word is left out") << QString::fromUtf8("\xF0\x9F\x9B\x92 savdo") << "SA";
        QTest::newRow("a family emoji is left out")
            << QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7 oila") << "OI";
        // The flag's signs are skipped within the word, so the two initials come from "market"
        // after it.
        QTest::newRow("a flag in one word") << QString::fromUtf8("\xF0\x9F\x87\xBA\xF0\x9F\x87\xBFmarket") << "MA";
        QTest::newRow("only an emoji") << QString::fromUtf8("\xF0\x9F\x98\x80") << "ZM";
        // A letter and its combining mark count as one character: the accented E and the C are two
        // initials, though they take three code points.
        QTest::newRow("combining marks stay with their letter") << QString::fromUtf8("e\xCC\x81" "clair")
                                                                << QString::fromUtf8("E\xCC\x81" "C");
        QTest::newRow("combining mark, two words") << QString::fromUtf8("o\xCC\x88" "zbek market")
                                                   << QString::fromUtf8("O\xCC\x88M");
    }
    void initials() {
        QFETCH(QString, name);
        QFETCH(QString, want);
        // A missing name and an empty one are different inputs, and both must end in "ZM".
        const auto n = name == "<none>" ? std::nullopt : std::optional<QString>(name);
        QCOMPARE(desk_rail::initials(n), want);
        // The rail's avatar carries them, with the shop's name as its tip.
        if (n) signIn({{"id", 7}, {"name", name.toStdString()}});
        Window w(1280);
        auto* avatar = w.shell->findChild<QWidget*>("railAvatar");
        QVERIFY(avatar);
        // Read through a Qt property, so the test needs no knowledge of the avatar's class.
        QCOMPARE(avatar->property("initials").toString(), want);
        // Without a shop nobody signs in, and the tip must then be empty rather than show the
        // fallback initials.
        QCOMPARE(avatar->toolTip(), n ? name : QString());
    }

    void selectedGroupAndActiveItem_data() {
        QTest::addColumn<QString>("who");    // owner, or an employee's permissions joined by ","
        QTest::addColumn<QString>("where");  // intake, menu, add, shift
        QTest::addColumn<QString>("group");  // the side panel's title
        QTest::addColumn<QString>("active");
        QTest::newRow("kassa intake, owner") << "owner" << "intake" << "Savdo va ombor" << "navInventory";
        QTest::newRow("kassa intake, employee with inventory") << "pos,intake,inventory" << "intake" << "Savdo va ombor" << "navInventory";
        // Without the inventory permission the stock entry is not there to be lit, so the same
        // intake page falls back to the kassa entry and its group.
        QTest::newRow("kassa intake, employee without inventory") << "pos,intake" << "intake" << "Asosiy" << "tabKassa";
        QTest::newRow("kassa sale") << "owner" << "sale" << "Asosiy" << "tabKassa";
        QTest::newRow("menu tab, no page") << "owner" << "menu" << "Jamoa" << "navSettings";
        QTest::newRow("settings hub tab shows as the menu") << "owner" << "profile" << "Jamoa" << "navSettings";
        // For "add" and "shift" a page is pushed over the tab; the other rows only switch the tab
        // or the kassa's mode.
        QTest::newRow("add-debt page open") << "owner" << "add" << "Asosiy" << "tabAdd";
        QTest::newRow("a sub-screen's page key") << "owner" << "shift" << "Savdo va ombor" << "navShift";
        QTest::newRow("stock tab") << "owner" << "stock" << "Savdo va ombor" << "navInventory";
    }
    void selectedGroupAndActiveItem() {
        QFETCH(QString, who);
        QFETCH(QString, where);
        QFETCH(QString, group);
        QFETCH(QString, active);
        // Anything but "owner" is split at the commas into permissions: "pos,intake" gives an
        // employee with those two.
        signIn(who == "owner" ? Json{{"id", 7}, {"name", "Baraka savdo"}} : employeeShop(who.split(',')));
        Window w(1280);
        QVERIFY(settled());
        // Tasks of the pages opened below. They are held here, not awaited, while the page is
        // being checked; it is popped at the end.
        std::vector<QCoro::Task<void>> pages;
        if (where == "intake" || where == "sale") Shell::openKassa(where);
        else if (where == "menu") Shell::goTab(AppTab::Menu);
        else if (where == "profile") Shell::goTab(AppTab::Profile);
        else if (where == "stock") Shell::goTab(AppTab::Stock);
        else if (where == "add") pages.push_back(Shell::openAddDebt(w.shell));
        else if (where == "shift") pages.push_back(Shell::openSub(w.shell, SubScreen::Shift));
        // The navigator's first route and the pushed page make 2. Tab switches push nothing, so
        // there is nothing to wait for.
        if (!pages.empty()) QVERIFY(support::spinUntil([&] { return w.shell->deskNavigator()->depth() == 2; }));
        // A tab switch reloads the chrome's counts; the panel is built again when they answer.
        support::spinFor(150);
        QCOMPARE(sideTitle(w.shell), group);
        // Collects every active row and compares the whole list, so two rows lit at once fail just
        // as none would.
        QStringList on;
        for (auto* item : w.shell->findChildren<SideItem*>())
            if (item->active()) on << item->objectName().mid(5);
        QCOMPARE(on, QStringList{active});
        QVERIFY(shown<SideItem>(w.shell, "side-" + active)->property("selected").toBool());
        // The selected group's rail button.
        const int g = w.shell->selectedGroup();
        // selectedGroup() is an index into the visible groups, which differ with permissions. The
        // key found at that index names the right button in each case.
        const QString key = app_shell::visibleGroups().at(g).key;
        QVERIFY(shown<RailGroupButton>(w.shell, "rail-" + key)->selected());
        // The page is closed and the loop run while the window still stands, so its task can end
        // before the shell goes.
        if (!pages.empty()) w.shell->deskNavigator()->pop();
        support::spinFor(20);
    }

    // Every group's rail button and side rows show their whole labels in every
    // language: the longer Russian and Cyrillic words ("Команда", "Профиль и
    // настройки", "Билдиришномалар") are not cut.
    void everyGroupShowsWholeLabels_data() {
        QTest::addColumn<QString>("lang");
        for (const char* lang : {"uz", "uz_cyrl", "ru"}) QTest::newRow(lang) << QString::fromLatin1(lang);
    }
    void everyGroupShowsWholeLabels() {
        QFETCH(QString, lang);
        I18n::setLang(lang);
        signIn({{"id", 7}, {"name", "Baraka savdo"}});
        // Set again after signing in, so the window is built in this language whatever signing in
        // did to it.
        I18n::setLang(lang);
        Window w(1280);
        QVERIFY(settled());
        QStringList cut;
        const QStringList groups = railNames(w.shell);  // the rail is built again on every pick
        QVERIFY(groups.size() >= 4);
        for (const QString& name : groups) {
            auto* rail = shown<RailGroupButton>(w.shell, name);
            QVERIFY(rail);
            // The two differ when the button had to shorten its label to fit.
            if (rail->shownLabel() != rail->label()) cut << name + ": " + rail->shownLabel();
            // Picks the group, which fills the side panel with its rows for the checks below.
            rail->tap();
            // The panel's new rows are laid out on a later turn of the loop (later still on a busy machine);
            // a row that stays cut past that is cut.
            auto cutRows = [&] {
                QStringList rows;
                for (auto* item : w.shell->findChildren<SideItem*>())
                    if (!hiddenBelow(item, w.shell) && item->shownLabel() != item->label())
                        rows << item->objectName() + ": " + item->shownLabel();
                return rows;
            };
            // The result is not checked: rows still cut after a second are collected on the next
            // line and reported with the others.
            support::spinUntil([&] { return cutRows().isEmpty(); }, 1000);
            cut << cutRows();
            // The caption over the rows ("РАЗДЕЛ · КОМАНДА") is whole beside the collapse button.
            QPointer<QLabel> caption;
            QPointer<QWidget> collapse;
            QVERIFY(support::spinUntil([&] {
                caption = shown<QLabel>(w.shell, QStringLiteral("sideCaption"));
                collapse = shown<QWidget>(w.shell, QStringLiteral("sideCollapse"));
                // A width above 0 and a button to the right of the caption show that the layout
                // has run; before that the geometry below would mean nothing.
                return caption && collapse && caption->width() > 0 && collapse->x() > caption->x();
            }));
            const qreal wide = QFontMetricsF(caption->font()).horizontalAdvance(caption->text());
            // Two ways for the caption to be cut: its text is wider than its own space, or the
            // label reaches under the button. A wrapped caption is left out, since the width of
            // its text on one line says nothing about the fit.
            if (!caption->wordWrap() && (wide > caption->contentsRect().width() || caption->geometry().right() >= collapse->x()))
                cut << name + " caption: " + caption->text();
        }
        // All cut labels are gathered first and reported in one message, instead of stopping at
        // the first.
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join("; ")));
        I18n::setLang("uz");
    }

    void pickedGroupHoldsUntilThePageChanges() {
        signIn({{"id", 7}});
        Window w(1280);
        QVERIFY(settled());
        // The account group is not the one the current page belongs to, so the title changes only
        // because of the pick.
        shown<RailGroupButton>(w.shell, "rail-sideAccount")->tap();
        support::spinFor(20);
        QCOMPARE(sideTitle(w.shell), QString("Hisob"));
        QCOMPARE(sideNames(w.shell), QStringList({"navReports", "navExpenses"}));
        // A data change refreshes the chrome without changing the page, and must not drop the
        // pick.
        Session::bumpData();
        support::spinFor(20);
        QCOMPARE(sideTitle(w.shell), QString("Hisob"));
        // A new tab does drop it: the panel goes back to the group that holds the page's own
        // entry.
        Shell::goTab(AppTab::Customers);
        support::spinFor(20);
        QCOMPARE(sideTitle(w.shell), QString("Asosiy"));
        QVERIFY(shown<SideItem>(w.shell, "side-tabCustomers")->active());
    }

    void collapseAndExpand() {
        signIn({{"id", 7}});
        Window w(1280);
        // The first loads change the chrome; the panel is read once they are in.
        QVERIFY(settled());
        auto* side = w.shell->findChild<QWidget*>(TourKeys::side);
        QVERIFY(side->isVisible());
        // The rail's expand button exists only for the collapsed state, so exactly one of the two
        // controls is shown at a time.
        QVERIFY(!shown<QWidget>(w.shell, "railExpand"));
        clickShown<DsIconButton>(w.shell, "sideCollapse");
        support::spinFor(20);
        // The panel is hidden, not deleted, so the pointer taken above stays good through
        // collapsing and expanding.
        QVERIFY(side->isHidden());
        QVERIFY(w.shell->collapsed());
        auto* expand = shown<DsTappable>(w.shell, "railExpand");
        QVERIFY(expand);
        QCOMPARE(expand->toolTip(), QString("Menyuni yoyish"));
        clickShown<DsTappable>(w.shell, "railExpand");
        support::spinFor(20);
        QVERIFY(side->isVisible());
        QVERIFY(!shown<QWidget>(w.shell, "railExpand"));
        // A group button expands the panel too.
        clickShown<DsIconButton>(w.shell, "sideCollapse");
        support::spinFor(20);
        clickShown<RailGroupButton>(w.shell, "rail-sideTeam");
        support::spinFor(20);
        QVERIFY(side->isVisible());
        QCOMPARE(sideTitle(w.shell), QString("Jamoa"));
    }

    void employeesGroupsShiftIndexes() {
        // Reports and expenses both refused: no account group.
        signIn(employeeShop({"pos", "customers"}));
        Window w(1280);
        QVERIFY(settled());
        // The list is compared whole, so the missing account group and the order of the others are
        // both checked.
        QCOMPARE(railNames(w.shell), QStringList({"rail-sideMain", "rail-sideTrade", "rail-sideTeam"}));
        clickShown<RailGroupButton>(w.shell, "rail-sideTeam");
        support::spinFor(20);
        // The pick is an index among the visible groups: main is 0, trade 1 and, with no account
        // group between, team 2. An index into the full list would open the wrong group here.
        QCOMPARE(w.shell->pickedGroup(), std::optional<int>(2));
        QCOMPARE(sideTitle(w.shell), QString("Jamoa"));
        // Owner-only entries are hidden, never disabled.
        QCOMPARE(sideNames(w.shell), QStringList({"navSettings", "techSupport"}));
        clickShown<RailGroupButton>(w.shell, "rail-sideMain");
        support::spinFor(20);
        QCOMPARE(sideNames(w.shell), QStringList({"tabHome", "tabKassa", "tabCustomers"}));
    }

    // The kassa badge counts carts that have lines: one filled and one empty give 1. The bell
    // shows the unread count, and its entry goes altogether when the answer has "enabled" false.
    void badges_data() {
        QTest::addColumn<int>("withLines");
        QTest::addColumn<int>("empty");
        QTest::addColumn<QString>("unread");  // the answer
        QTest::addColumn<int>("kassa");       // 0: no badge
        QTest::addColumn<int>("bell");        // -1: no entry
        QTest::newRow("one cart with lines, one empty; 3 unread") << 1 << 1 << R"({"count": 3, "enabled": true})" << 1 << 3;
        QTest::newRow("no open cart, nothing unread") << 0 << 1 << R"({"count": 0, "enabled": true})" << 0 << 0;
        QTest::newRow("three open carts") << 3 << 0 << R"({"count": 1, "enabled": true})" << 3 << 1;
        QTest::newRow("bell off: no entry") << 0 << 0 << R"({"count": 3, "enabled": false})" << 0 << -1;
    }
    void badges() {
        QFETCH(int, withLines);
        QFETCH(int, empty);
        QFETCH(QString, unread);
        QFETCH(int, kassa);
        QFETCH(int, bell);
        // Set before the window is built, because its first load asks for the count.
        answer("/me/notifications/unread", unread.toStdString());
        signIn({{"id", 7}, {"name", "Baraka savdo"}});
        storeCarts(withLines, empty);
        Window w(1280);
        QVERIFY(settled());
        // The answer is in once the window holds its count and flag.
        QVERIFY(support::spinUntil([&] { return w.shell->bellOn().has_value(); }));
        support::spinFor(30);
        auto* cart = shown<SideItem>(w.shell, "side-tabKassa");
        QCOMPARE(cart->badge(), kassa);
        // At 0 the badge widget must not exist at all, rather than show a zero.
        QCOMPARE(bool(cart->findChild<QWidget*>("sideBadge")), kassa > 0);
        if (kassa) QCOMPARE(cart->badgeColor(), tk(cart).accent);
        auto* notes = shown<SideItem>(w.shell, "side-navNotifications");
        // A missing row reads as -1, which keeps "no entry" apart from an entry without a badge,
        // 0.
        QCOMPARE(notes ? notes->badge() : -1, bell);
        if (bell > 0) {
            QVERIFY(notes->findChild<QWidget*>("sideBadge"));
            // The bell's badge has the "bad" colour, the kassa's the accent.
            QCOMPARE(notes->badgeColor(), tk(notes).bad);
        }
        // The kassa badge follows the store.
        storeCarts(withLines + 1, 0);
        support::spinFor(20);
        QCOMPARE(shown<SideItem>(w.shell, "side-tabKassa")->badge(), withLines + 1);
    }

    // Each text goes through both functions. The phone link keeps only the digits, behind a single
    // plus; the Telegram link takes the text as a whole, with one at-sign in front at most, or
    // refuses it.
    void supportLinks_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tel");       // "" none
        QTest::addColumn<QString>("telegram");  // "" none
        QTest::newRow("international, spaced") << "+998 90 123 45 67" << "tel:+998901234567" << "";
        QTest::newRow("dashes and brackets") << "+998 (90) 123-45-67" << "tel:+998901234567" << "";
        // Nine digits serve as both: a phone number, with a plus put in front, and a handle.
        QTest::newRow("national digits") << "901234567" << "tel:+901234567" << "https://t.me/901234567";
        // Four characters are too few for a handle, as with "abcd" below, but any digit is enough
        // for a phone link.
        QTest::newRow("short number") << "1050" << "tel:+1050" << "";
        QTest::newRow("plus in the middle") << "998+901234567" << "tel:+998901234567" << "";
        QTest::newRow("letters") << "call 998901234567" << "tel:+998901234567" << "";
        QTest::newRow("another scheme") << "sms:+998901234567" << "tel:+998901234567" << "";
        // The digits end before "?body=x", which has none of its own, so nothing of it reaches the
        // link.
        QTest::newRow("a query smuggled in") << "+998901234567?body=x" << "tel:+998901234567" << "";
        // The length is not limited: all sixteen digits are kept.
        QTest::newRow("too many digits") << "+1234567890123456" << "tel:+1234567890123456" << "";
        QTest::newRow("handle") << "zelmora_yordam" << "" << "https://t.me/zelmora_yordam";
        QTest::newRow("handle with at-sign") << "@zelmora_yordam" << "" << "https://t.me/zelmora_yordam";
        QTest::newRow("two at-signs") << "@@zelmora" << "" << "";
        QTest::newRow("a link") << "https://evil.example/x" << "" << "";
        QTest::newRow("path tricks") << "zelmora/../joinchat" << "" << "";
        // The only digit is the 1 in the brackets, hence "tel:+1"; the text's own scheme is never
        // carried over.
        QTest::newRow("script") << "javascript:alert(1)" << "tel:+1" << "";
        QTest::newRow("too short") << "abcd" << "" << "";
        QTest::newRow("starts with a digit") << "1zelmora" << "tel:+1" << "https://t.me/1zelmora";
        QTest::newRow("empty") << "" << "" << "";
    }
    void supportLinks() {
        QFETCH(QString, text);
        QFETCH(QString, tel);
        QFETCH(QString, telegram);
        const auto t = support_links::supportTelLink(text);
        // No link is compared as an empty text, to match the "" in the table.
        QCOMPARE(t ? t->toString() : QString(), tel);
        const auto g = support_links::supportTelegramLink(text);
        QCOMPARE(g ? g->toString() : QString(), telegram);
    }

    void supportSheet_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("rows");  // titles
        QTest::addColumn<QString>("tap");       // the row tapped: "phone", "telegram", "-"
        QTest::addColumn<QString>("opened");
        // The row shows the number in spaced groups, while the link that opens is the compact
        // form.
        QTest::newRow("both, tap the phone") << R"({"phone": "+998901234567", "telegram": "@zelmora_yordam"})"
                                             << QStringList{"+998 90 123 45 67", "@zelmora_yordam"} << "phone"
                                             << "tel:+998901234567";
        QTest::newRow("only Telegram") << R"({"telegram": "zelmora_yordam"})" << QStringList{"zelmora_yordam"} << "telegram"
                                       << "https://t.me/zelmora_yordam";
        // A Telegram value that is not a text is dropped, and the phone row still appears.
        QTest::newRow("a number as the Telegram value is no handle")
            << R"({"phone": "+998901234567", "telegram": 5})" << QStringList{"+998 90 123 45 67"} << "phone"
            << "tel:+998901234567";
        QTest::newRow("an unsafe Telegram value is hidden")
            << R"({"phone": "+998901234567", "telegram": "https://evil.example"})" << QStringList{"+998 90 123 45 67"} << "-"
            << "";
    }
    void supportSheet() {
        QFETCH(QString, answer);
        QFETCH(QStringList, rows);
        QFETCH(QString, tap);
        QFETCH(QString, opened);
        // this-> is needed: the fetched local of the same name hides the method.
        this->answer("/public/support", answer.toStdString());
        signIn({{"id", 7}});
        Window w(1280);
        auto launcher = std::make_shared<DepthLauncher>();
        // Lets the launcher note how deep the root navigator was when the link opened, which is
        // the only trace of the order of closing and opening.
        launcher->root = &w.root;
        platform::setUrls(launcher);
        QVERIFY(settled());
        // The support entry depends on the contacts having been taken in, so the group is opened
        // only once they are there.
        QVERIFY(support::spinUntil([&] { return !w.shell->support().empty(); }));
        clickShown<RailGroupButton>(w.shell, "rail-sideTeam");
        support::spinFor(20);
        auto* entry = shown<SideItem>(w.shell, "side-techSupport");
        QVERIFY(entry);
        QCOMPARE(entry->label(), QString("Texnik yordam"));
        clickShown<SideItem>(w.shell, "side-techSupport");
        QVERIFY(support::spinUntil([&] { return w.root.findChild<QWidget*>("supportSheet"); }));
        // The sheet is a route of its own on the root navigator, over the shell.
        QCOMPARE(w.root.depth(), 2);
        auto* sheet = w.root.findChild<QWidget*>("supportSheet");
        QStringList titles;
        for (auto* r : sheet->findChildren<DsListRow*>()) titles << r->params().title;
        // The titles are compared as a whole list, so an unusable contact must have no row, not
        // merely a dead one.
        QCOMPARE(titles, rows);
        // "-" checks only which rows there are; nothing is tapped and the sheet is left open for
        // the window to take down.
        if (tap == "-") return;
        auto* row = sheet->findChild<DsListRow*>(tap == "phone" ? "supportPhone" : "supportTelegram");
        QVERIFY(row->chevronShown());
        QCOMPARE(row->params().glyph, tap == "phone" ? QString("call") : QString("send"));
        row->tap();
        QVERIFY(support::spinUntil([&] { return !launcher->opened.isEmpty(); }));
        // Both launcher methods record and report failure, so a second attempt by the other way
        // would show here as 2.
        QCOMPARE(launcher->opened.size(), 1);
        QCOMPARE(launcher->opened[0].first.toString(), opened);
        // The sheet had closed before the link opened; its failure shows nothing.
        QCOMPARE(launcher->opened[0].second, 1);
        support::spinFor(30);
        // Still 1 after the failed open: no message was pushed as a route and the sheet did not
        // come back.
        QCOMPARE(w.root.depth(), 1);
    }

    void noSupportEntryWithoutUsableContacts_data() {
        QTest::addColumn<QString>("answer");
        QTest::newRow("empty map") << "{}";
        QTest::newRow("empty texts") << R"({"phone": "", "telegram": ""})";
        // "call us" has no digit for a phone link, and the slash in "t.me/x" keeps it from being a
        // handle.
        QTest::newRow("neither usable") << R"({"phone": "call us", "telegram": "t.me/x"})";
        // Valid JSON of the wrong shape must count as no contacts.
        QTest::newRow("not a map") << "[1, 2]";
    }
    void noSupportEntryWithoutUsableContacts() {
        QFETCH(QString, answer);
        this->answer("/public/support", answer.toStdString());
        signIn({{"id", 7}});
        // Set directly, before the window exists, so the panel starts on the team group without a
        // pick.
        Shell::instance().tab = AppTab::Menu;
        Window w(1280);
        QVERIFY(settled());
        QCOMPARE(sideTitle(w.shell), QString("Jamoa"));
        QVERIFY(!sideNames(w.shell).contains("techSupport"));
        // Shows that the panel has its rows, so the missing support entry is not just an empty
        // panel.
        QVERIFY(sideNames(w.shell).contains("navSettings"));
    }
};

QTEST_MAIN(TstDeskRail)
#include "tst_desk_rail.moc"

// The desk's branch switch: the choice (a tap, else the first shop that can
// be chosen, else none) and the switch button, the badges and second lines,
// the open-carts warning read at every build, the switch's order (the request,
// the routes down to the first, the shell reset, the session's new token),
// each failure with its toast and the dialog ready again, and the blank token
// that fails before anything local changes.
#include "screens/pos/pos_branch.h"

#include "core/carts/carts.h"
#include "core/i18n.h"
#include "core/session.h"
#include "screens/pos/pos_views.h"
#include "shell/nav.h"
#include "ui/navigator.h"
#include "ui/toast.h"

#include "support/held_route.h"
#include "support/notice_window.h"
#include "support/service_fixture.h"
#include "support/toast_log.h"
#include "support/wait.h"

#include <QGraphicsOpacityEffect>
#include <QtTest>

#include <memory>

namespace {

// Rows by a short code: id, then flags: c current, x closed, b blocked, m main; "-" none.
Json rowsOf(const QString& rows) {
    // Each space-separated part splits at its colon. "1:cm 2" gives shop 1 with current and
    // is_main set, and shop 2 with every flag false, because the missing section reads as empty
    // text. A letter that is no flag, such as "-", also leaves them false.
    Json shops = Json::array();
    for (const QString& part : rows.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString id = part.section(QLatin1Char(':'), 0, 0);
        const QString flags = part.section(QLatin1Char(':'), 1, 1);
        // The address is null and the employee count is 3 in every row, so a badge without a
        // special state reads "3 xodim". Tests that need other values edit the built Json
        // afterwards.
        shops.push_back({{"id", id.toLongLong()},
                         {"name", ("Baraka " + id).toStdString()},
                         {"address", nullptr},
                         {"current", flags.contains('c')},
                         {"closed", flags.contains('x')},
                         {"blocked", flags.contains('b')},
                         {"is_main", flags.contains('m')},
                         {"employees", 3}});
    }
    return shops;
}

// The current_id key is written only when an id is given. That lets a case mark the present shop
// either by the row's own flag or by this top-level id, two sources the state has to accept.
BranchesInfo info(const QString& rows, std::optional<int64_t> currentId = std::nullopt) {
    Json j = {{"shops", rowsOf(rows)}};
    if (currentId) j["current_id"] = *currentId;
    return BranchesInfo(j);
}

// Returns a copy of the row, or nothing for an unknown id. Callers dereference the result at once,
// so the id they pass must be one of the rows they built.
std::optional<BranchRow> rowById(const PosBranchState& st, int64_t id) {
    for (const BranchRow& r : st.rows())
        if (r.i("id") == id) return r;
    return std::nullopt;
}

// Sends a real press and release at the centre of the widget, so the click goes through the
// widget's own mouse handling instead of calling the switch directly.
void click(QWidget* w) {
    QTest::mousePress(w, Qt::LeftButton, {}, w->rect().center());
    QTest::mouseRelease(w, Qt::LeftButton, {}, w->rect().center());
}

// The carts with lines come first and the empty ones after them: storeCarts(3, 1) saves ids 3000
// to 3003, of which 3003 has no line. The split matters because the warning counts only carts that
// hold something.
void storeCarts(int withLines, int empty) {
    CartState cs;
    for (int i = 0; i < withLines + empty; ++i) {
        Cart c(3000 + i, i + 1);
        if (i < withLines) c.lines = {CartLine(Product(Json{{"id", 101}, {"name", "Non"}, {"sell_price", 4000}}), 1)};
        cs.carts.push_back(c);
    }
    // The first cart becomes the active one; 0 stands for none when both counts are zero.
    cs.activeId = cs.carts.isEmpty() ? 0 : cs.carts.first().id;
    Carts::save(cs);
}

// Answers of the switch, outside the class (moc and quotes).
const QString kServerDown = QStringLiteral(R"({"error":"server","message":"Server ishlamayapti"})");
// Sent with status 409 in the failures below: the service understood the request and refused it.
const QString kClosed = QStringLiteral(R"({"error":"branch_closed","message":"Filial yopilgan"})");
// A success status and a well-formed object, yet no token key, so the status alone cannot decide
// that the switch worked.
const QString kNoToken = QStringLiteral(R"({"ok":true})");
// Blanks only: the text is there, but nothing is left of it once it is trimmed.
const QString kBlank = QStringLiteral(R"({"token":"   "})");
const QString kNullToken = QStringLiteral(R"({"token":null})");
// Valid JSON that is an array, so there is no object to look a token up in.
const QString kList = QStringLiteral(R"([])");

} // namespace

// QObject has to be the first base for moc. QtTest runs init and cleanup around each data row, so
// carts, session and service answers do not leak from one row into the next.
class TestPosBranch : public QObject, public support::ServiceFixture {
    Q_OBJECT

    // A page under the dialog, the dialog opened over it on the root navigator.
    struct Host {
        // The window is declared before the reference and the toast log that use it. Members are
        // built in this order and destroyed in reverse, so the log goes while the navigator is
        // still there.
        support::NoticeWindow w;
        Navigator& root = w.root;
        std::unique_ptr<support::ToastLog> toasts;
        QWidget* page = new QWidget;
        Host() {
            w.attachKeys();
            toasts = std::make_unique<support::ToastLog>(&root);
            root.setFirst(page);
            root.resize(1280, 800);
            root.show();
        }
        // The body runs before the members are destroyed, so the navigator is hidden while its
        // window and toast log still exist.
        ~Host() {
            root.hide();
        }
        // A depth below 2 means that only the page is left, which gives null. The search covers
        // just the top route, so a dialog hidden under another route would not be found. Tests
        // poll this until the dialog is up.
        PosBranch* dialog() const {
            if (root.depth() < 2) return nullptr;
            return root.top()->widget()->findChild<PosBranch*>();
        }
    };

private slots:
    // The session is prepared after the service is up. Shop 1 is the signed-in one, which agrees
    // with the "1:c" rows used by the tests below.
    void init() {
        QVERIFY(startHomeAndService());
        Session::init();
        Session::updateShop({{"id", 1}, {"name", "Baraka 1"}, {"owner_name", "Akmal"}});
    }
    void cleanup() { stopService(50); }

    void choice_data() {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<qint64>("currentId");  // 0: absent
        QTest::addColumn<qint64>("tap");        // 0: none
        QTest::addColumn<qint64>("chosen");     // 0: none
        QTest::addColumn<QString>("label");
        QTest::newRow("no tap: the first that can be chosen") << "1:cm 2 3" << qint64(0) << qint64(0) << qint64(2)
                                                             << "Shu do'konga o'tish";
        QTest::newRow("a tap wins") << "1:cm 2 3" << qint64(0) << qint64(3) << qint64(3) << "Shu do'konga o'tish";
        // No row carries the current flag here; the id 2 alone marks the second shop as the
        // present one. Shop 1 is then the first that can be chosen, and being the main shop it
        // changes the button's text.
        QTest::newRow("here by the current id") << "1:m 2 3" << qint64(2) << qint64(0) << qint64(1) << "Asosiy do'konga o'tish";
        // Three different reasons to skip a row stand before the first good one: the present shop,
        // a closed one and a blocked one.
        QTest::newRow("closed, blocked and here skipped") << "1:c 2:x 3:b 4" << qint64(0) << qint64(0) << qint64(4)
                                                          << "Shu do'konga o'tish";
        // The tap on closed shop 2 leaves no trace: the choice falls through to shop 3, as if
        // nothing had been tapped.
        QTest::newRow("a tap on an off row is ignored") << "1:c 2:x 3" << qint64(0) << qint64(2) << qint64(3)
                                                        << "Shu do'konga o'tish";
        // With no choice the button keeps its general text and cannot be tapped.
        QTest::newRow("nothing selectable") << "1:c 2:x 3:b" << qint64(0) << qint64(0) << qint64(0) << "Shu do'konga o'tish";
        QTest::newRow("the main shop chosen") << "1:c 2:m" << qint64(0) << qint64(0) << qint64(2) << "Asosiy do'konga o'tish";
    }
    void choice() {
        QFETCH(QString, rows);
        QFETCH(qint64, currentId);
        QFETCH(qint64, tap);
        QFETCH(qint64, chosen);
        QFETCH(QString, label);
        // The column's 0 becomes an absent id here; passed on as it is, it would be written into
        // the answer as a real current_id.
        PosBranchState st(info(rows, currentId ? std::optional<int64_t>(currentId) : std::nullopt));
        if (tap) st.tap(*rowById(st, tap));
        QCOMPARE(st.effective().value_or(0), chosen);
        QCOMPARE(st.canSwitch(), chosen != 0);
        QCOMPARE(st.switchLabel(), label);
        // The view: the chosen row marked, the button enabled only with a choice.
        PosBranch view(new PosBranchState(st.branches()));
        // The view owns a second state built from the same branches, so the tap made on the first
        // state has to be repeated on this one.
        if (tap) view.state()->tap(*rowById(*view.state(), tap));
        view.resize(640, 600);
        view.show();
        for (const BranchRow& r : st.rows()) {
            PosTap* t = view.row(r.i("id"));
            QVERIFY(t);
            QCOMPARE(t->property("chosen").toBool(), r.i("id") == chosen);
            QCOMPARE(t->hasTap(), !st.off(r));
        }
        QCOMPARE(view.switchButton()->hasTap(), chosen != 0);
    }

    void noBranchesYet() {
        // A state without a list is different from an empty list: the view shows its loading
        // placeholder, and the switch button does not react.
        PosBranch view(new PosBranchState(std::nullopt));
        view.resize(640, 400);
        view.show();
        QVERIFY(view.findChild<QWidget*>("posBranchLoading"));
        QVERIFY(!view.switchButton()->hasTap());
    }

    void badges_data() {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("off");
        // Both flags are set. The badge tells of the present shop, and the main-shop word moves to
        // the second line because the address is missing.
        QTest::newRow("here first, even when main") << "cm" << "" << "Shu yerdasiz" << "Asosiy" << true;
        // The closed badge wins over the main one, and the address loses its outer blanks before
        // it is shown.
        QTest::newRow("closed before main") << "xm" << "  Chilonzor 9  " << "Yopilgan" << "Chilonzor 9" << true;
        QTest::newRow("main") << "m" << "" << "Asosiy" << "Asosiy" << false;
        // A blocked shop has no badge of its own and falls back to the employee count, yet the row
        // is still off.
        QTest::newRow("blocked: by the main or count rule") << "b" << "" << "3 xodim" << "" << true;
        QTest::newRow("plain: the employee count") << "-" << "Yunusobod 11" << "3 xodim" << "Yunusobod 11" << false;
        QTest::newRow("no count: 0") << "n" << "" << "0 xodim" << "" << false;
    }
    void badges() {
        QFETCH(QString, row);
        QFETCH(QString, address);
        QFETCH(QString, badge);
        QFETCH(QString, second);
        QFETCH(bool, off);
        Json shops = rowsOf("7:" + row);
        if (!address.isEmpty()) shops[0]["address"] = address.toStdString();
        // "n" is no flag for rowsOf; it is a mark for this line, which removes the count so that
        // the badge has to read 0.
        if (row == "n") shops[0].erase("employees");
        PosBranchState st(BranchesInfo(Json{{"shops", shops}}));
        const BranchRow r = st.rows().first();
        QCOMPARE(st.badgeText(r), badge);
        QCOMPARE(PosBranchState::secondLine(r), second);
        QCOMPARE(st.off(r), off);
        PosBranch view(new PosBranchState(st.branches()));
        view.show();
        // The row was built with id 7, and the badge's object name ends with that id.
        QCOMPARE(view.findChild<PosLabel*>("posBranchBadge-7")->text(), badge);
        // A closed shop is drawn at 60 %.
        auto* dim = qobject_cast<QGraphicsOpacityEffect*>(view.row(7)->graphicsEffect());
        // A row without an opacity effect counts as fully opaque, so open rows pass without having
        // an effect at all.
        QCOMPARE(dim ? dim->opacity() : 1.0, row.contains('x') ? 0.6 : 1.0);
    }

    void warning_data() {
        QTest::addColumn<int>("withLines");
        QTest::addColumn<int>("empty");
        QTest::addColumn<QString>("text");
        QTest::newRow("three carts with lines, one without") << 3 << 1 << "Ochiq savatlar (3 ta) tozalanadi. Davom etilsinmi?";
        QTest::newRow("only empty carts: none") << 0 << 2 << "";
    }
    void warning() {
        QFETCH(int, withLines);
        QFETCH(int, empty);
        QFETCH(QString, text);
        // The view is built before any cart is stored, so its first build has no warning. The
        // carts saved afterwards must then show up without a new view.
        PosBranch view(new PosBranchState(info("1:c 2")));
        view.show();
        QVERIFY(!view.findChild<QWidget*>("posBranchWarn"));
        storeCarts(withLines, empty);
        // Read again at the next build (a tap rebuilds).
        view.state()->tap(*rowById(*view.state(), 2));
        // A missing label is read as empty text, which is what the row with only empty carts
        // expects.
        auto* label = view.findChild<PosLabel*>("posBranchWarnText");
        QCOMPARE(label ? label->text() : QString(), text);
        QCOMPARE(PosBranchState::warning(), text);
    }

    void switchesInOrder() {
        storeCarts(2, 0);
        // The blanks around the token are deliberate: the session must end up with "tok-branch-2",
        // trimmed.
        stub->onJson("POST", "/me/branches/2/switch", {{"token", "  tok-branch-2  "}});
        stub->onJson("GET", "/me", {{"id", 2}, {"name", "Baraka 2"}, {"owner_name", "Akmal"}});
        Host host;
        auto* over = new QWidget;
        // An extra route lies between the page and the dialog, so the depth is 3 while the dialog
        // is open. Closing just the dialog would leave 2; the expected depth of 1 shows that the
        // lower route went too.
        host.root.push(over);
        QStringList steps;
        // The listeners go with the test's locals.
        QObject listening;
        // The context object is declared after the host and the list that the lambda refers to, so
        // it is destroyed first and cuts the connection before they go. The recorded text freezes
        // depth and request count at the moment of the reset.
        connect(&Shell::instance(), &Shell::changed, &listening, [&] {
            steps << QStringLiteral("reset depth=%1 posts=%2")
                         .arg(host.root.depth())
                         .arg(stub->requestsTo("POST", "/me/branches/2/switch").size());
        });
        // The count of open carts is taken at the moment the new token can be seen. A value of 0
        // proves that the carts were cleared before the token was announced, not after.
        connect(&Session::instance(), &Session::changed, &listening, [&] {
            if (Session::token() == std::optional<QString>("tok-branch-2") && !steps.contains("token"))
                steps << QStringLiteral("token carts=%1").arg(Carts::openCount());
        });
        auto shown = pos_branch::showPosBranch(host.page, info("1:c 2 3"));
        QVERIFY(support::spinUntil([&] { return host.dialog(); }, 2000));
        click(host.dialog()->switchButton());
        QVERIFY(support::spinUntil([&] { return Session::token() == std::optional<QString>("tok-branch-2"); }, 3000));
        // The request, then every route down to the first, the shell reset, and the new token
        // with this device's carts gone.
        QCOMPARE(steps.value(0), QStringLiteral("reset depth=1 posts=1"));
        QCOMPARE(steps.value(1), QStringLiteral("token carts=0"));
        QCOMPARE(host.root.depth(), 1);
        // The shop is named by the path alone; the request carries no body.
        QVERIFY(stub->requestsTo("POST", "/me/branches/2/switch").front().body.empty());
        QVERIFY(host.toasts->shown.isEmpty());
        QVERIFY(support::spinUntil([&] { return shown.isReady(); }, 2000));
    }

    // The last four rows answer with status 200. They must fail exactly as the two error statuses
    // do, since a switch without a usable token would leave the desk signed in to nothing.
    void failures_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::newRow("server failure") << 500 << kServerDown;
        QTest::newRow("refused: closed") << 409 << kClosed;
        QTest::newRow("no token") << 200 << kNoToken;
        QTest::newRow("a blank token") << 200 << kBlank;
        QTest::newRow("a token that is no text") << 200 << kNullToken;
        QTest::newRow("a list") << 200 << kList;
    }
    void failures() {
        QFETCH(int, status);
        QFETCH(QString, body);
        storeCarts(1, 0);
        const std::string raw = body.toStdString();
        stub->on("POST", "/me/branches/2/switch", [raw, status](const support::RecordedRequest&) {
            support::StubReply r;
            r.status = status;
            r.body = raw;
            return r;
        });
        Host host;
        // Taken before the click, so the comparison at the end shows that the session still holds
        // the very same token.
        const std::optional<QString> token = Session::token();
        int resets = 0;
        QObject listening;
        connect(&Shell::instance(), &Shell::changed, &listening, [&] { ++resets; });
        auto shown = pos_branch::showPosBranch(host.page, info("1:c 2 3"));
        QVERIFY(support::spinUntil([&] { return host.dialog(); }, 2000));
        PosBranch* dialog = host.dialog();
        click(dialog->switchButton());
        QVERIFY(support::spinUntil([&] { return !host.toasts->shown.isEmpty(); }, 3000));
        QCOMPARE(host.toasts->shown.first().title, i18n::t("branchSwitchFailed"));
        // Nothing local changed: the dialog is open and ready with the same choice.
        QCOMPARE(host.root.depth(), 2);
        // The same pointer, not just some dialog: the one that was open is kept, not closed and
        // opened again.
        QCOMPARE(host.dialog(), dialog);
        QVERIFY(!dialog->state()->busy());
        QCOMPARE(dialog->state()->effective(), std::optional<int64_t>(2));
        QVERIFY(dialog->switchButton()->hasTap());
        QCOMPARE(resets, 0);
        QCOMPARE(Session::token(), token);
        QCOMPARE(Carts::openCount(), 1);
        // The dialog stays open after a failure, so the test closes it itself; the task returned
        // by showPosBranch is ready only after that.
        host.root.popToFirst();
        QVERIFY(support::spinUntil([&] { return shown.isReady(); }, 2000));
    }

    void busyWhileSwitching() {
        // The route gives no answer until the flag is set, which keeps the switch in progress for
        // as long as the checks need. The answer has no token, so the dialog is still there
        // afterwards.
        support::Release release = support::holdRoute(*stub, "POST", "/me/branches/2/switch", {{"error", "x"}});
        Host host;
        auto shown = pos_branch::showPosBranch(host.page, info("1:c 2 3"));
        QVERIFY(support::spinUntil([&] { return host.dialog(); }, 2000));
        PosBranch* dialog = host.dialog();
        click(dialog->switchButton());
        // Checked straight after the click with no event loop in between: busy has to be set
        // before the first wait, or a fast second click could get through.
        QVERIFY(dialog->state()->busy());
        QCOMPARE(dialog->state()->switchLabel(), QStringLiteral("O'tilmoqda…"));
        QVERIFY(!dialog->switchButton()->hasTap());
        QVERIFY(dialog->findChild<QWidget*>("posBranchSpin"));
        // Rows stop reacting; a second go sends nothing.
        QVERIFY(!dialog->row(3)->hasTap());
        // Calls the state directly, since row 3 no longer takes taps. This tests the guard inside
        // go itself and not just the disabled row.
        auto again = dialog->state()->go(dialog, *rowById(*dialog->state(), 3));
        *release = true;
        QVERIFY(support::spinUntil([&] { return !dialog->state()->busy(); }, 3000));
        // Counted after the first switch has ended, so a request that was merely postponed would
        // show up here as well.
        QCOMPARE(stub->requestsTo("POST", "/me/branches/2/switch").size(), size_t(1));
        QVERIFY(stub->requestsTo("POST", "/me/branches/3/switch").empty());
        host.root.popToFirst();
        QVERIFY(support::spinUntil([&] { return shown.isReady(); }, 2000));
    }
};

QTEST_MAIN(TestPosBranch)
#include "tst_pos_branch.moc"

// The guided tour's chapter table as data (which steps a session gets, which
// texts and samples), and the small actions that open and close forms around
// the steps, over placeholder holders of their ids.
#include "core/clock.h"
#include "core/i18n.h"
#include "core/session.h"
#include "core/shop_types.h"
#include "screens/onboarding/onb_chapters.h"
#include "shell/app_shell.h"
#include "shell/tour_keys.h"
#include "support/fixtures.h"
#include "ui/navigator.h"
#include "ui/toast.h"

#include <QLineEdit>
#include <QTimeZone>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// A marker for the perms column, not a permission. It lets a row tell the owner from an employee
// with an empty permission list, which is written as "".
const QString kOwner = QStringLiteral("<owner>");

// The session's state the table reads: the permission list (or the owner) and the shop type.
void sessionAs(const QString& perms, const QString& shopType) {
    // An unset list means the owner, while a set but empty list means an employee with no
    // permissions. The empty string is handled apart because split() would turn it into a list
    // holding one empty permission.
    if (perms == kOwner) session::perms.reset();
    else session::perms = perms.isEmpty() ? QStringList() : perms.split(QLatin1Char(','));
    // Written on each call, so a row never inherits the shop type of the row before it.
    session::shopType = shopType;
}

// Plain table values become the optional fields of the context. "on" and "off" set aiOn and any
// other text leaves it unset; a negative limit leaves aiLimit unset, so "" and -1 in the rows mean
// "not known yet". A limit of 0 is a real value and is kept. bodyWidth stays unset, and only
// stepsTheWindowLaysOut fills it.
TourCtx ctxOf(bool desk, const QString& ai, int limit, bool learn = true) {
    TourCtx c;
    c.desk = desk;
    if (ai == "on") c.aiOn = true;
    if (ai == "off") c.aiOn = false;
    if (limit >= 0) c.aiLimit = limit;
    c.learnAvailable = learn;
    return c;
}

// Searches the whole table, not the chapters the session would be given, so a chapter can be
// examined whatever the permissions. The result is a copy and stays valid after the table it came
// from is gone.
std::optional<TourChapter> chapterOf(const QString& id) {
    for (const TourChapter& c : onb_chapters::tourAllChapters())
        if (c.id == id) return c;
    return std::nullopt;
}

// Looks through the raw step lists and skips visibleSteps, so a step is found even when the
// current session or shop type would hide it. samples relies on this to read the imei and size
// texts for every shop type. The first match wins.
std::optional<TourStep> stepOf(const QString& id) {
    for (const TourChapter& c : onb_chapters::tourAllChapters())
        for (const TourStep& s : c.steps)
            if (s.id == id) return s;
    return std::nullopt;
}

// Keeps the table's order, so comparing the result with a row's list checks the sequence of the
// steps as well as which ones are there.
QStringList idsOf(const QList<TourStep>& ss) {
    QStringList out;
    for (const auto& s : ss) out << s.id;
    return out;
}

// Returns the text that the step would type into the given target. A missing step or demo comes
// back as a readable marker, because the QtTest check macros cannot be used in a function that
// returns a value; the mismatch then shows in the caller's QCOMPARE. An empty result differs from
// "<no demo>": the demo exists but types nothing.
QString demoText(const QString& stepId, const QString& target) {
    const auto s = stepOf(stepId);
    if (!s) return "<no step>";
    for (const TourDemo& d : s->demos)
        if (d.target == target) return d.text(TourCtx{});
    return "<no demo>";
}

// A holder of a form the tour opens and closes: "<name>-add" opens it,
// "<name>-cancel" closes it, its two fields take demo values.
struct FormHolder : QWidget {
    // The target ids this holder answers to. They are passed in so that the same holder can play
    // the customer form and the staff form.
    QString form, first, second, cancel;
    // Counts of real taps on the add and cancel targets. The tests read them to tell an action
    // that did something from one that found nothing to do.
    int opens = 0, cancels = 0;
    // The form is also a Qt child of the holder. As a member it is destroyed before the QWidget
    // base, and it leaves the child list when it goes, so it is not deleted twice.
    std::unique_ptr<QWidget> formBox;
    // Borrowed pointers into formBox. They are valid only while that box lives, and each open()
    // sets them afresh.
    QLineEdit* a = nullptr;
    QLineEdit* b = nullptr;
    QStringList cleared;  // field values as they were when the form was cancelled

    // The arguments are the ids of the add button, the form, the two fields and the cancel button,
    // in that order. The first is used only to attach the button, so it is not stored.
    FormHolder(const QString& add, QString formId, QString firstId, QString secondId, QString cancelId)
        : form(std::move(formId)), first(std::move(firstId)), second(std::move(secondId)), cancel(std::move(cancelId)) {
        resize(400, 400);
        auto* button = new QWidget(this);
        button->setGeometry(0, 0, 50, 20);
        // The button belongs to the holder, so the captured this stays valid as long as the button
        // can be tapped.
        TourTarget::attach(button, add, {.onTap = [this] { open(); }});
        show();
    }
    // Does not check whether a form is already open: a second tap would build a new box and count
    // again. That is deliberate for the tests, since opens staying at 1 then proves that the
    // tour's own action looked first.
    void open() {
        ++opens;
        formBox = std::make_unique<QWidget>(this);
        formBox->setGeometry(0, 40, 300, 200);
        TourTarget::attach(formBox.get(), form);
        // The fields start with text in them, as if somebody had typed. With empty fields the
        // later check on cleared would pass even if the closing action emptied nothing.
        a = new QLineEdit("typed", formBox.get());
        a->setGeometry(0, 0, 100, 20);
        // The line edit is handed over as the controller, which gives the tour's actions a way to
        // change the field's text through its target id.
        TourTarget::attach(a, first, {.controller = a});
        b = new QLineEdit("901", formBox.get());
        b->setGeometry(0, 30, 100, 20);
        TourTarget::attach(b, second, {.controller = b});
        auto* c = new QWidget(formBox.get());
        c->setGeometry(0, 60, 50, 20);
        // Stands for the form's own cancel button. It records what the fields hold at the moment
        // of the tap, so the order "empty first, then cancel" can be checked afterwards.
        TourTarget::attach(c, cancel, {.onTap = [this] {
            ++cancels;
            cleared = {a->text(), b->text()};
            // The box is removed on the next turn of the event loop because the tapped widget sits
            // inside it; resetting it here would destroy that widget while its handler is still
            // running. Passing this as the context drops the timer if the holder goes first. The
            // form's targets therefore outlive the tap for a moment, and tests must wait for them
            // to go.
            QTimer::singleShot(0, this, [this] { formBox.reset(); });
        }});
        // A child added to a parent that is already visible stays hidden until it is shown itself.
        formBox->show();
    }
};

} // namespace

// Qt Test runs init and cleanup around every data row, not just around every function, so each row
// starts from the state that CleanCase sets up. The table tests follow one pattern: set the
// session, take the chapter or step, then ask it a question with a context. The action tests put
// small widgets under the target ids that the tour's actions look for.
class TstOnbChapters : public QObject, public support::CleanCase {
    Q_OBJECT

private slots:
    void init() {
        beginCase();
        // Set again for every row because everyKeyHasTexts and fixedDemos leave the language on
        // "ru".
        I18n::setLang("uz");
    }
    // Called after a failed row too, so one failure does not leak its state into the next row.
    void cleanup() { endCase(); }

    // --- the table as data ---------------------------------------------------------------

    void visibleSteps_data() {
        // Each row is a session (perms and shop type), a context (desk, ai, limit) and the exact
        // ordered step list expected for one chapter. No row gives a body width, so no step is
        // dropped here for lack of room.
        QTest::addColumn<QString>("perms");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("desk");
        QTest::addColumn<QString>("ai");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("chapter");
        QTest::addColumn<QStringList>("steps");
        const QString o = kOwner;
        QTest::newRow("home, owner, phone") << o << "oziq" << false << "" << -1 << "home"
                                            << QStringList{"home-hero", "home-goal", "home-stats", "home-tiles",
                                                           "home-quick", "home-empty", "home-dock"};
        // The same owner on a desk loses just home-dock.
        QTest::newRow("home, owner, desk") << o << "oziq" << true << "" << -1 << "home"
                                           << QStringList{"home-hero", "home-goal", "home-stats", "home-tiles",
                                                          "home-quick", "home-empty"};
        // An employee gets home-role first and loses the goal and statistics steps.
        QTest::newRow("home, cashier") << "pos" << "oziq" << false << "" << -1 << "home"
                                       << QStringList{"home-role", "home-hero", "home-tiles", "home-quick", "home-empty",
                                                      "home-dock"};
        const QStringList sale = {"sale-modes", "sale-search", "sale-scan", "sale-carts", "sale-cart",
                                  "sale-pay",   "sale-debt",   "sale-finish", "sale-shift", "sale-history"};
        QTest::newRow("sale, owner: no voice step") << o << "oziq" << true << "" << -1 << "sale" << sale;
        // Derived from the full list so that the two expectations differ by the credit step alone.
        // Plain "pos" gets this list, and adding "pos_debt" brings the step back.
        QStringList noDebt = sale;
        noDebt.removeAll("sale-debt");
        QTest::newRow("sale, no credit sales") << "pos" << "oziq" << false << "" << -1 << "sale" << noDebt;
        QTest::newRow("sale, credit sales") << "pos,pos_debt" << "oziq" << false << "" << -1 << "sale" << sale;
        // The intake chapter has a common start and end; only the middle follows the shop type.
        // Food has unit, quantity and expiry, while phones, clothes and gold put a step of their
        // own before unit and quantity and have no expiry.
        const QStringList head = {"intake-tab", "intake-name", "intake-ai", "intake-barcode", "intake-photo",
                                  "intake-category"};
        const QStringList tail = {"intake-cost", "intake-sell", "intake-summary", "intake-save"};
        QTest::newRow("intake, food") << o << "oziq" << false << "" << -1 << "intake"
                                      << head + QStringList{"intake-unit", "intake-qty", "intake-expiry"} + tail;
        // A shop type the table does not know must fall back to the food steps rather than to an
        // empty middle.
        QTest::newRow("intake, unknown type as food") << o << "nimadir" << false << "" << -1 << "intake"
                                                      << head + QStringList{"intake-unit", "intake-qty", "intake-expiry"} + tail;
        QTest::newRow("intake, phones") << o << "telefon" << false << "" << -1 << "intake"
                                        << head + QStringList{"intake-imei", "intake-unit", "intake-qty"} + tail;
        QTest::newRow("intake, clothes") << o << "kiyim" << true << "" << -1 << "intake"
                                         << head + QStringList{"intake-size", "intake-unit", "intake-qty"} + tail;
        QTest::newRow("intake, gold") << o << "oltin" << false << "" << -1 << "intake"
                                      << head + QStringList{"intake-gold", "intake-unit", "intake-qty"} + tail;
        QTest::newRow("debt") << o << "oziq" << false << "" << -1 << "debt"
                              << QStringList{"debt-mode", "debt-mic", "debt-voice", "debt-amount", "debt-name",
                                             "debt-phone", "debt-due", "debt-note", "debt-save"};
        QTest::newRow("customers, owner") << o << "oziq" << false << "" << -1 << "customers"
                                          << QStringList{"cust-search", "cust-add", "cust-form", "cust-save", "cust-card"};
        // "customers" alone lets an employee look but not add, so the three steps about adding
        // (cust-add, cust-form, cust-save) drop out together.
        QTest::newRow("customers, may not add") << "customers" << "oziq" << false << "" << -1 << "customers"
                                                << QStringList{"cust-search", "cust-card"};
        QTest::newRow("inventory, every step") << "inventory" << "telefon" << true << "" << -1 << "inventory"
                                               << QStringList{"inv-summary", "inv-values", "inv-search", "inv-scan",
                                                              "inv-filters", "inv-list", "inv-count"};
        // The reports chapter is two blocks joined, each with its own permission. The owner sees
        // rep followed by exp, and an employee with one permission sees only the matching block.
        const QStringList rep = {"rep-period", "rep-summary", "rep-net", "rep-pay", "rep-empty"};
        const QStringList exp = {"exp-add", "exp-amount", "exp-cats", "exp-save"};
        QTest::newRow("reports, owner") << o << "oziq" << false << "" << -1 << "reports" << rep + exp;
        QTest::newRow("reports, expenses only") << "expenses" << "oziq" << false << "" << -1 << "reports" << exp;
        QTest::newRow("reports, reports only") << "reports" << "oziq" << false << "" << -1 << "reports" << rep;
        const QStringList aiOn = {"ai-intro", "ai-question", "ai-answer", "ai-send", "ai-sugg", "ai-photo", "ai-quota", "ai-chats"};
        // While it is not known whether the assistant is on, both cases are kept: the "off" step
        // plus the eight "on" steps make nine.
        QTest::newRow("ai unknown: all nine") << o << "oziq" << false << "" << -1 << "ai" << QStringList{"ai-off"} + aiOn;
        QTest::newRow("ai on, limit 5") << o << "oziq" << false << "on" << 5 << "ai" << aiOn;
        QStringList noQuota = aiOn;
        noQuota.removeAll("ai-quota");
        // Only a known limit of 0 removes the quota step. The next row, with the limit unknown,
        // keeps it.
        QTest::newRow("ai on, limit 0: no quota") << o << "oziq" << false << "on" << 0 << "ai" << noQuota;
        QTest::newRow("ai on, limit unknown") << o << "oziq" << false << "on" << -1 << "ai" << aiOn;
        // With the assistant off a single step is left, and the limit of 3 changes nothing.
        QTest::newRow("ai off") << o << "oziq" << true << "off" << 3 << "ai" << QStringList{"ai-off"};
        QStringList noPhoto = aiOn;
        noPhoto.removeAll("ai-photo");
        // The "ai" permission alone opens the chapter but not the photo step, which the owner
        // gets.
        QTest::newRow("ai on, no ai actions") << "ai" << "oziq" << false << "on" << 5 << "ai" << noPhoto;
        QTest::newRow("staff") << o << "oziq" << true << "" << -1 << "staff"
                               << QStringList{"staff-list", "staff-add", "staff-form", "staff-perms", "staff-save"};
        QTest::newRow("menu, phone") << o << "oziq" << false << "" << -1 << "menu"
                                     << QStringList{"menu-launcher", "menu-handle", "prof-shop", "prof-lang",
                                                    "prof-printers", "prof-learn"};
        // On the desk one side menu step takes the place of the phone's launcher and handle steps;
        // the profile steps are the same.
        QTest::newRow("menu, desk") << o << "oziq" << true << "" << -1 << "menu"
                                    << QStringList{"menu-side", "prof-shop", "prof-lang", "prof-printers", "prof-learn"};
        // Without the settings permission the shop and printer steps go, while language and
        // learning stay.
        QTest::newRow("menu, an employee without settings") << "pos" << "oziq" << false << "" << -1 << "menu"
                                                            << QStringList{"menu-launcher", "menu-handle", "prof-lang",
                                                                           "prof-learn"};
    }
    void visibleSteps() {
        QFETCH(QString, perms);
        QFETCH(QString, type);
        QFETCH(bool, desk);
        QFETCH(QString, ai);
        QFETCH(int, limit);
        QFETCH(QString, chapter);
        QFETCH(QStringList, steps);
        // Must come before the steps are asked for, since they depend on the session as well as on
        // the context.
        sessionAs(perms, type);
        const auto c = chapterOf(chapter);
        // Ends the row here if the chapter id is wrong; the next line would otherwise read an
        // empty optional.
        QVERIFY(c);
        QCOMPARE(idsOf(c->visibleSteps(desk, ctxOf(desk, ai, limit))), steps);
    }

    // The steps whose element only one arrangement of its screen holds, per
    // window: the width the shell leaves a tab (less the rail and, unless it is
    // folded, the side panel) against each screen's own rule. A step its screen
    // will not show is left out, so the card is never held off waiting for it.
    void stepsTheWindowLaysOut_data() {
        QTest::addColumn<QString>("perms");
        QTest::addColumn<int>("window");  // 0: the shell's width not known yet
        QTest::addColumn<bool>("sidePanel");
        QTest::addColumn<QStringList>("steps");
        const QString o = kOwner;
        // Steps that belong to the narrow arrangement. In the rows below they are expected up to
        // 899 px of body width and are gone at 900.
        const QStringList narrow = {"home-goal", "home-tiles", "debt-mode"};
        // Steps that belong to the wide arrangement, expected from 1000 px of body width. Between
        // 900 and 999 neither group is shown, which is why those rows expect an empty list.
        const QStringList wide = {"inv-summary", "ai-quota"};
        QTest::newRow("width unknown: every step") << o << 0 << true << narrow + wide;
        QTest::newRow("phone") << o << 390 << false << narrow;
        QTest::newRow("a wide window in the phone layout: wide home and debt page") << o << 960 << false << QStringList();
        QTest::newRow("smallest desk, 694 px left") << o << 1000 << true << narrow;
        // With the side panel the shell takes 306 px, so 1205 leaves 899. One more pixel of window
        // leaves 900 and flips the result in the next row.
        QTest::newRow("desk, 899 px left") << o << 1205 << true << narrow;
        QTest::newRow("desk, 900 px left: wide home") << o << 1206 << true << QStringList();
        QTest::newRow("desk 1280, 974 px left") << o << 1280 << true << QStringList();
        QTest::newRow("desk, 999 px left") << o << 1305 << true << QStringList();
        QTest::newRow("desk, 1000 px left: wide stock and assistant") << o << 1306 << true << wide;
        // With the panel folded the shell takes 76 px, so 1100 leaves 1024 and counts as wide. The
        // same window with the panel open leaves 794 and counts as narrow.
        QTest::newRow("desk 1100, side panel folded: 1024 px left") << o << 1100 << false << wide;
        QTest::newRow("desk 1100 with the side panel: 794 px left") << o << 1100 << true << narrow;
        QTest::newRow("a cashier's phone home has no tiles") << "pos,debt_add,settings" << 390 << false
                                                              << QStringList{"home-goal", "debt-mode"};
        // Has no debt_add, yet debt-mode is expected: the test walks every chapter of the table,
        // not the ones this session would be offered.
        QTest::newRow("a seller with reports gets the tiles") << "pos,reports" << 390 << false
                                                               << QStringList{"home-tiles", "debt-mode"};
    }
    void stepsTheWindowLaysOut() {
        QFETCH(QString, perms);
        QFETCH(int, window);
        QFETCH(bool, sidePanel);
        QFETCH(QStringList, steps);
        sessionAs(perms, "oziq");
        // Taken from the shell's own threshold, so 960 is tested as a phone layout although its
        // body is wide. An unknown window (0) counts as a phone.
        const bool desk = window >= AppShell::kDeskWidth;
        // The assistant is on with a limit above zero, so ai-quota can be missing only because of
        // the width.
        TourCtx ctx = ctxOf(desk, "on", 5);
        // With window 0 the width stays unset, which is the "not known yet" case where no step may
        // be dropped.
        if (window > 0) ctx.bodyWidth = AppShell::bodyWidthFor(window, sidePanel);
        // The union of narrow and wide above. A new step that depends on the width has to be added
        // here, or it lands in the count of others and the last comparison fails.
        const QStringList bound = {"home-goal", "home-tiles", "debt-mode", "inv-summary", "ai-quota"};
        QStringList got;
        int others = 0;
        for (const TourChapter& c : onb_chapters::tourAllChapters())
            for (const TourStep& s : c.visibleSteps(desk, ctx)) {
                if (bound.contains(s.id)) got << s.id;
                else ++others;
            }
        // Both lists are sorted because the rows group the ids by arrangement while got follows
        // the table; only membership matters here.
        std::sort(got.begin(), got.end());
        std::sort(steps.begin(), steps.end());
        QCOMPARE(got, steps);
        // Every other step stays whatever the width.
        TourCtx unknown = ctx;
        // A second pass with the same session and context but no width gives the reference count.
        // If the width removed some step outside bound, others would be smaller than before.
        unknown.bodyWidth.reset();
        int before = 0;
        for (const TourChapter& c : onb_chapters::tourAllChapters())
            for (const TourStep& s : c.visibleSteps(desk, unknown))
                if (!bound.contains(s.id)) ++before;
        QCOMPARE(others, before);
    }

    void learnStep() {
        const auto menu = chapterOf("menu");
        // The last argument switches learnAvailable off. The menu rows of visibleSteps run with it
        // on and do expect prof-learn.
        QVERIFY(!idsOf(menu->visibleSteps(false, ctxOf(false, "", -1, false))).contains("prof-learn"));
    }

    void chaptersForSessions_data() {
        QTest::addColumn<QString>("perms");
        QTest::addColumn<bool>("desk");
        QTest::addColumn<QStringList>("chapters");
        // canonicalIds serves both as the request and as the expected answer, so the owner must
        // get every chapter in the same order, on either layout.
        QTest::newRow("owner, desk: all ten") << kOwner << true << onb_chapters::canonicalIds();
        QTest::newRow("owner, phone: all ten") << kOwner << false << onb_chapters::canonicalIds();
        QTest::newRow("a cashier") << "pos" << false << QStringList{"home", "sale", "menu"};
        // The reports chapter is there through "expenses" alone, and the staff chapter is absent
        // because this employee has no right to it.
        QTest::newRow("a senior seller") << "pos,intake,debt_add,customers,inventory,expenses,ai" << true
                                         << QStringList{"home", "sale", "intake", "debt", "customers", "inventory",
                                                        "reports", "ai", "menu"};
        // "intake" without "pos" is not enough for the intake chapter; the row above has both and
        // gets it.
        QTest::newRow("intake without the kassa") << "intake" << false << QStringList{"home", "menu"};
    }
    void chaptersForSessions() {
        QFETCH(QString, perms);
        QFETCH(bool, desk);
        QFETCH(QStringList, chapters);
        sessionAs(perms, "oziq");
        QStringList got;
        // All ids are asked for each time, so whatever is missing from the result was removed
        // because of the session.
        for (const TourChapter& c : onb_chapters::buildChapters(desk, onb_chapters::canonicalIds())) got << c.id;
        QCOMPARE(got, chapters);
    }

    void bodies_data() {
        QTest::addColumn<QString>("perms");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("body");
        QTest::newRow("hero, owner") << kOwner << "oziq" << "home-hero" << -1 << "tcHomeHeroBody";
        QTest::newRow("hero, no reports") << "pos" << "oziq" << "home-hero" << -1 << "tcHomeHeroBodyStaff";
        QTest::newRow("tiles, owner") << kOwner << "oziq" << "home-tiles" << -1 << "tcHomeTilesBody";
        // The body of home-tiles depends on being the owner, not on single permissions: an
        // employee holding all three of these still gets the staff text.
        QTest::newRow("tiles, even an employee with every key") << "reports,settings,debts" << "oziq" << "home-tiles"
                                                                << -1 << "tcHomeTilesBodyStaff";
        QTest::newRow("empty, debts") << "debts" << "oziq" << "home-empty" << -1 << "tcHomeEmptyBody";
        QTest::newRow("empty, no debts") << "pos" << "oziq" << "home-empty" << -1 << "tcHomeEmptyBodyNoDebts";
        QTest::newRow("modes, intake") << "pos,intake" << "oziq" << "sale-modes" << -1 << "tcSaleModesBody";
        QTest::newRow("modes, no intake") << "pos" << "oziq" << "sale-modes" << -1 << "tcSaleModesBodyNoIntake";
        QTest::newRow("pay, credit") << kOwner << "oziq" << "sale-pay" << -1 << "tcSalePayBody";
        QTest::newRow("pay, no credit") << "pos" << "oziq" << "sale-pay" << -1 << "tcSalePayBodyNoDebt";
        // The filter text has three forms by shop type: one for goods sold as single pieces, one
        // for goods with an expiry date, and one for neither.
        QTest::newRow("filters, single pieces") << kOwner << "telefon" << "inv-filters" << -1 << "tcInvFiltersBodyPlain";
        QTest::newRow("filters, expiry") << kOwner << "dorixona" << "inv-filters" << -1 << "tcInvFiltersBody";
        QTest::newRow("filters, neither") << kOwner << "kiyim" << "inv-filters" << -1 << "tcInvFiltersBodyLow";
        // Only a known limit of 0 selects the free text; an unknown limit reads like a limited
        // one, as the last send row shows.
        QTest::newRow("send, limit 0") << kOwner << "oziq" << "ai-send" << 0 << "tcAiSendBodyFree";
        QTest::newRow("send, limit 5") << kOwner << "oziq" << "ai-send" << 5 << "tcAiSendBody";
        QTest::newRow("send, limit unknown") << kOwner << "oziq" << "ai-send" << -1 << "tcAiSendBody";
        QTest::newRow("launcher, owner") << kOwner << "oziq" << "menu-launcher" << -1 << "tcMenuLauncherBody";
        QTest::newRow("launcher, employee") << "pos" << "oziq" << "menu-launcher" << -1 << "tcMenuLauncherBodyStaff";
        // The leading "!" marks a body that is not a key of the text tables. everyKeyHasTexts
        // takes this value out before it looks the keys up.
        QTest::newRow("menu handle: the inline sentence") << kOwner << "oziq" << "menu-handle" << -1 << "!menuHandle";
    }
    void bodies() {
        QFETCH(QString, perms);
        QFETCH(QString, type);
        QFETCH(QString, step);
        QFETCH(int, limit);
        QFETCH(QString, body);
        const auto s = stepOf(step);
        QVERIFY(s);
        // Decided when the card is drawn, not when the table was built.
        sessionAs(perms, type);
        QCOMPARE(s->body(ctxOf(false, "on", limit)), body);
    }

    void sidesAndWaits() {
        sessionAs(kOwner, "oziq");
        const auto quick = stepOf("home-quick");
        // The side is worked out from the context: the same step places its card on the left on a
        // desk and on top on a phone.
        QCOMPARE(quick->side(ctxOf(true, "", -1)), TourSide::Left);
        QCOMPARE(quick->side(ctxOf(false, "", -1)), TourSide::Top);
        // A step may leave the side unset, so code that reads it has to test it before calling.
        QVERIFY(!stepOf("sale-search")->side);
        // Compared as an optional so that a wait of 0 is told apart from no wait given.
        QCOMPARE(stepOf("ai-off")->waitMs, std::optional<int>(0));
        QCOMPARE(stepOf("ai-quota")->waitMs, std::optional<int>(2500));
        QCOMPARE(stepOf("home-empty")->waitMs, std::optional<int>(900));
        QCOMPARE(stepOf("rep-empty")->waitMs, std::optional<int>(1500));
        QCOMPARE(stepOf("sale-cart")->mock, std::optional<TourMock>(TourMock::Cart));
        QCOMPARE(stepOf("ai-answer")->mock, std::optional<TourMock>(TourMock::Ai));
    }

    // Routes of every chapter; the reports chapter follows "navReports".
    void routesAndTitles_data() {
        // The expected route is the key() text: five parts joined by "|", with "null" for a part
        // that is not set and true or false at the end.
        QTest::addColumn<QString>("perms");
        QTest::addColumn<bool>("desk");
        QTest::addColumn<QString>("chapter");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("intro");
        QTest::newRow("home") << kOwner << false << "home" << "home|null|null|null|false" << "tcHomeTitle" << "tcHomeIntro";
        QTest::newRow("sale") << kOwner << false << "sale" << "null|null|sale|null|false" << "tcSaleTitle" << "tcSaleIntro";
        QTest::newRow("intake") << kOwner << false << "intake" << "null|null|intake|null|false" << "tcIntakeTitle"
                                << "tcIntakeIntro";
        QTest::newRow("debt") << kOwner << false << "debt" << "null|null|null|null|true" << "tcDebtTitle" << "tcDebtIntro";
        QTest::newRow("customers") << kOwner << false << "customers" << "customers|null|null|null|false" << "tcCustTitle"
                                   << "tcCustIntro";
        QTest::newRow("inventory") << kOwner << false << "inventory" << "stock|null|null|null|false" << "tcInvTitle"
                                   << "tcInvIntro";
        QTest::newRow("reports, owner") << kOwner << false << "reports" << "null|reports|null|null|false" << "tcRepTitle"
                                        << "tcRepIntro";
        // With expenses alone the chapter changes its page, its title and its intro together, so
        // it never opens on the reports page this employee may not see.
        QTest::newRow("reports, expenses only") << "expenses" << false << "reports" << "null|expenses|null|null|false"
                                                << "tcExpAddTitle" << "tcExpIntro";
        QTest::newRow("ai") << kOwner << false << "ai" << "null|ai|null|null|false" << "tcAiTitle" << "tcAiIntro";
        QTest::newRow("staff") << kOwner << false << "staff" << "null|null|null|employees|false" << "tcStaffTitle"
                               << "tcStaffIntro";
        QTest::newRow("menu, phone") << kOwner << false << "menu" << "menu|null|null|null|false" << "tcMenuTitle"
                                     << "tcMenuIntro";
        // The phone has a menu page to open; on the desk the same chapter starts from home.
        QTest::newRow("menu, desk") << kOwner << true << "menu" << "home|null|null|null|false" << "tcMenuTitle"
                                    << "tcMenuIntro";
    }
    void routesAndTitles() {
        QFETCH(QString, perms);
        QFETCH(bool, desk);
        QFETCH(QString, chapter);
        QFETCH(QString, route);
        QFETCH(QString, title);
        QFETCH(QString, intro);
        // Taken before the session is set, so the expenses row passes only if route, title and
        // intro are worked out when they are called.
        const auto c = chapterOf(chapter);
        sessionAs(perms, "oziq");
        QCOMPARE(c->route(ctxOf(desk, "", -1)).key(), route);
        QCOMPARE(c->title(), title);
        QCOMPARE(c->intro(), intro);
    }

    void ownRoutes() {
        // Inside the reports chapter this step names the expenses page itself, since for the owner
        // the chapter's own route is the reports page.
        QCOMPARE(stepOf("exp-amount")->route->key(), QString("null|expenses|null|null|false"));
        QCOMPARE(stepOf("prof-learn")->route->key(), QString("null|null|null|main|false"));
        QVERIFY(!stepOf("rep-net")->route);
    }

    // Every key a card can show, in any session, has its text in both tables.
    void everyKeyHasTexts() {
        QStringList keys;
        // The owner, a cashier and an expenses-only employee are enough to reach the alternative
        // texts: the staff variants, and the title and intro of the expenses-only reports chapter.
        for (const QString& perms : {kOwner, QString("pos"), QString("expenses")})
            for (const QString& type : shop_types::shopTypes()) {
                sessionAs(perms, type);
                for (const TourChapter& c : onb_chapters::tourAllChapters()) {
                    keys << c.title() << c.intro();
                    // Goes over the raw steps, not the visible ones, so the texts of steps hidden
                    // from this session are checked as well. The two limits draw out both bodies
                    // of ai-send.
                    for (const TourStep& s : c.steps)
                        for (int limit : {0, 5}) keys << s.title << s.body(ctxOf(false, "on", limit));
                }
            }
        // Keys of the sample texts typed by demos. No title, intro or body returns them, so they
        // are listed by hand, and a new sample key must be added here.
        keys << "tdEmployee" << "tdCustomer" << "tdDebtNote" << "tdVoiceDebt" << "tdAiQuestion";
        for (const QString& t : shop_types::shopTypes()) keys << "tdName_" + t;
        keys.removeDuplicates();
        keys.removeAll("!menuHandle");
        QStringList missing;
        for (const QString lang : {"uz", "ru"}) {
            I18n::setLang(lang);
            // The lookup gives back the key itself when it has no text, so an unchanged result
            // counts as missing. All gaps are collected first, and one failure then lists them as
            // "lang:key".
            for (const QString& k : keys)
                if (I18n::translate(k) == k) missing << lang + ":" + k;
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(", ")));
        // Guards against passing with nothing to check: if the table came back empty or much
        // shortened, the loops above would find no gaps.
        QVERIFY(keys.size() > 150);
    }

    // --- samples -----------------------------------------------------------------------

    void samples_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("cost");
        QTest::addColumn<QString>("sell");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("category");
        QTest::newRow("oziq") << "oziq" << "12" << "9000" << "11000" << "Sut 1 l" << "Sut mahsulotlari";
        // An empty shop type must give the same samples as "oziq".
        QTest::newRow("unknown: oziq") << "" << "12" << "9000" << "11000" << "Sut 1 l" << "Sut mahsulotlari";
        QTest::newRow("parfumeriya") << "parfumeriya" << "6" << "38000" << "49000" << "Atir 50 ml" << "Atirlar";
        QTest::newRow("xoztovar") << "xoztovar" << "12" << "14000" << "18000" << "Kir yuvish kukuni 3 kg" << "Maishiy kimyo";
        // The quantity demo exists but its text is empty, so the expected value is "" and not "<no
        // demo>". Gold behaves the same way.
        QTest::newRow("telefon: no quantity") << "telefon" << "" << "2300000" << "2650000" << "Samsung Galaxy A15"
                                              << "Smartfonlar";
        QTest::newRow("oltin: no quantity") << "oltin" << "" << "2800000" << "3300000" << "585 oltin uzuk" << "Uzuklar";
        QTest::newRow("kiyim") << "kiyim" << "10" << "60000" << "95000" << "Erkaklar ko'ylagi" << "Ko'ylaklar";
        QTest::newRow("qurilish") << "qurilish" << "20" << "52000" << "58000" << "Sement M400, 50 kg" << "Qurilish mollari";
        QTest::newRow("dorixona") << "dorixona" << "20" << "4500" << "6000" << "Paratsetamol 500 mg" << "Dori-darmon";
        QTest::newRow("boshqa: no category text, nothing typed") << "boshqa" << "50" << "2500" << "3500" << "Tovar" << "";
    }
    void samples() {
        QFETCH(QString, type);
        QFETCH(QString, qty);
        QFETCH(QString, cost);
        QFETCH(QString, sell);
        QFETCH(QString, name);
        QFETCH(QString, category);
        sessionAs(kOwner, type);
        QCOMPARE(demoText("intake-qty", "intake-qty"), qty);
        QCOMPARE(demoText("intake-cost", "intake-cost"), cost);
        QCOMPARE(demoText("intake-sell", "intake-sell"), sell);
        QCOMPARE(demoText("intake-name", "intake-name"), name);
        QCOMPARE(demoText("intake-category", "intake-category"), category);
        // The stock search types the same sample name as the intake form for that shop type.
        QCOMPARE(demoText("inv-search", "inv-search"), name);
        // The same for every shop type, and readable here even where the step is hidden, because
        // stepOf ignores visibility. The number is 15 digits long and passes the Luhn check of an
        // IMEI: its sum is 50, a multiple of ten.
        QCOMPARE(demoText("intake-imei", "intake-imei"), QString("352099001761481"));
        QCOMPARE(demoText("intake-size", "intake-size"), QString("M"));
    }

    void fixedDemos() {
        // Run in the second language to show that word samples follow the language, such as the
        // staff name below, while the number samples do not.
        I18n::setLang("ru");
        QCOMPARE(demoText("debt-amount", "debt-amount"), QString("120000"));
        QCOMPARE(demoText("debt-phone", "debt-phone"), QString("9012345"));
        QCOMPARE(demoText("debt-name", "debt-name"), i18n::t("tdCustomer"));
        QCOMPARE(demoText("debt-voice", "debt-voice-text"), i18n::t("tdVoiceDebt"));
        QCOMPARE(demoText("cust-form", "customers-add-phone"), QString("9012345"));
        QCOMPARE(demoText("staff-form", "employees-pin"), QString("7391"));
        QCOMPARE(demoText("staff-form", "employees-name"), QString("Дилноза"));
        QCOMPARE(demoText("exp-amount", "expenses-amount"), QString("350000"));
        QCOMPARE(demoText("ai-question", "ai-bar"), i18n::t("tdAiQuestion"));
        // Saving only points at the button. The marker "<no demo>" also proves that the step
        // itself was found, as a wrong step id would give "<no step>".
        QCOMPARE(demoText("debt-save", "debt-save"), QString("<no demo>"));
    }

    // The date demos read the local date of the injectable clock.
    void dateDemos_data() {
        QTest::addColumn<QString>("now");  // local time
        QTest::addColumn<QString>("inDays");
        QTest::addColumn<QString>("yearEnd");
        // The first date is seven days ahead and the second is the last day of the following year,
        // both as ddMMyyyy. 25 December 2026 plus 7 days is 1 January 2027, so the year rolls over
        // in the first but is still counted from 2026 in the second.
        QTest::newRow("25 December") << "2026-12-25T10:00:00" << "01012027" << "31122027";
        QTest::newRow("31 December, late evening") << "2026-12-31T23:30:00" << "07012027" << "31122027";
        // Ten minutes into the new year, both dates must already count from 2027. In a time zone
        // ahead of UTC the UTC date is still 31 December, so reading that date would give 07012027
        // and 31122027 instead.
        QTest::newRow("1 January") << "2027-01-01T00:10:00" << "08012027" << "31122028";
        QTest::newRow("June") << "2026-06-03T12:00:00" << "10062026" << "31122027";
    }
    void dateDemos() {
        QFETCH(QString, now);
        QFETCH(QString, inDays);
        QFETCH(QString, yearEnd);
        // The text carries no offset, so Qt reads it as local time and the rows mean the same
        // calendar day in whatever zone the tests run.
        const QDateTime local = QDateTime::fromString(now, Qt::ISODate);
        // Has to exist before the demo texts are asked for, because they work out their dates at
        // that moment.
        support::ManualClock clock(local.toMSecsSinceEpoch());
        QCOMPARE(demoText("debt-due", "debt-due"), inDays);
        QCOMPARE(demoText("intake-expiry", "intake-expiry"), yearEnd);
        // Day and month are padded to two digits: 9 March 2027 becomes 09032027.
        QCOMPARE(onb_chapters::_digits(QDate(2027, 3, 9)), QString("09032027"));
    }

    // --- actions ------------------------------------------------------------------------

    // Opened once however often asked; closed with its fields emptied first;
    // closing what is not open does nothing.
    void formActions_data() {
        QTest::addColumn<QString>("which");
        QTest::newRow("customer form") << "customers";
        QTest::newRow("staff form") << "employees";
    }
    void formActions() {
        QFETCH(QString, which);
        const bool cust = which == "customers";
        // Only the ids differ between the two forms, so both rows go through exactly the same
        // sequence below.
        FormHolder h(which + "-add", cust ? "customers-add-form" : "employees-form",
                     cust ? "customers-add-name" : "employees-name", cust ? "customers-add-phone" : "employees-pin",
                     cust ? "customers-add-cancel" : "employees-cancel");
        auto open = cust ? onb_chapters::_openCustomerForm : onb_chapters::_openStaffForm;
        auto close = cust ? onb_chapters::_closeCustomerForm : onb_chapters::_closeStaffForm;
        // No form exists yet and so no cancel target either; the call must end quietly.
        close();
        QCOMPARE(h.cancels, 0);
        open();
        open();
        // The holder would count a second tap, so 1 means that the second call saw the form and
        // left it alone.
        QCOMPARE(h.opens, 1);
        close();
        QCOMPARE(h.cancels, 1);
        // These are the texts at the moment of the cancel tap. Had the fields been emptied after
        // the tap, or not at all, "typed" and "901" would still be here.
        QCOMPARE(h.cleared, QStringList({"", ""}));
        // The holder removes the form one event loop turn later. Without this wait the next close
        // could still find the old form and cancel it a second time.
        QTRY_VERIFY(!TourTargets::exists(h.form));
        close();
        QCOMPARE(h.cancels, 1);
        // The chapter's end action closes the form whichever step opened it.
        open();
        QCOMPARE(h.opens, 2);
        const auto c = chapterOf(cust ? "customers" : "staff");
        c->onEnd(TourCtx{});
        // The tap is counted at once, so no wait is needed. The delayed removal may still be
        // pending when the holder leaves scope, and Qt then drops it together with its context
        // object.
        QCOMPARE(h.cancels, 2);
    }

    // The debt page's mode is only tapped when it is not on already.
    void ensureDebtMode() {
        QWidget page;
        page.resize(300, 100);
        QString mode = "voice";
        QStringList taps;
        // Builds one mode switch. Its name is captured by value because the parameter ends with
        // this call, while taps and mode are the test's own variables, shared by both switches. A
        // tap really changes the mode, so the state reported through on is always current.
        auto modeTarget = [&](const QString& m, int x) {
            auto* w = new QWidget(&page);
            w->setGeometry(x, 0, 100, 30);
            TourTarget::attach(w, "debt-mode-" + m, {.onTap = [&, m] { taps << m; mode = m; }, .on = [&, m] { return mode == m; }});
        };
        modeTarget("manual", 0);
        modeTarget("voice", 120);
        // Filled in beforehand, so that the check after the chapter's end shows it was truly
        // emptied.
        auto* voice = new QLineEdit("Tolib akaga 120 ming", &page);
        voice->setGeometry(0, 40, 200, 30);
        TourTarget::attach(voice, "debt-voice-text", {.controller = voice});
        page.show();
        // Voice is the starting mode, so the action must read that state and leave the switch
        // alone.
        onb_chapters::_ensureDebtMode("voice");
        QVERIFY(taps.isEmpty());
        onb_chapters::_ensureDebtMode("manual");
        // The first call has switched the mode already, so this one must not add a tap; the list
        // below holds a single "manual".
        onb_chapters::_ensureDebtMode("manual");
        QCOMPARE(taps, QStringList({"manual"}));
        QCOMPARE(mode, QString("manual"));
        // The chapter's end: the sentence emptied, back in the manual mode.
        mode = "voice";
        chapterOf("debt")->onEnd(TourCtx{});
        QCOMPARE(voice->text(), QString());
        // The earlier tap and one more from the chapter's end, which found the mode back on voice.
        QCOMPARE(taps, QStringList({"manual", "manual"}));
        // Nothing of the page shown: harmless.
        page.hide();
        // The mode is manual now, so this would tap if it could still reach the switch on the
        // hidden page. The count staying at 2 shows that it does not.
        onb_chapters::_ensureDebtMode("voice");
        onb_chapters::_clear("debt-voice-text");
        QCOMPARE(taps.size(), 2);
    }

    // The quick-actions sheet over the root navigator opens once and closes with the home chapter.
    void quickSheet() {
        Navigator root;
        // The base page of the stack. With nothing above it canPop() is false, which is how the
        // check below sees that no sheet was opened.
        root.setFirst(new QWidget);
        // The quick-actions sheet is opened without being given a navigator; it reaches this one
        // through the shared key, so the key must be attached before the first action.
        toast::navigatorKey().attach(&root);
        root.resize(420, 800);
        root.show();
        onb_chapters::_closeQuick();  // nothing open: nothing happens
        QVERIFY(!root.canPop());
        onb_chapters::_openQuick();
        // Waits for the sheet's target to be found before the second open, so that call really
        // meets a sheet that is already there.
        QTRY_VERIFY(TourTargets::find("quick-sheet"));
        onb_chapters::_openQuick();
        // Counts all targets with this id, because a plain lookup would not reveal a second sheet
        // lying over the first.
        QCOMPARE(TourTargets::all("quick-sheet").size(), 1);
        chapterOf("home")->onEnd(TourCtx{});
        QTRY_VERIFY(!TourTargets::exists("quick-sheet"));
        // The key outlives this test while root is a local variable, so the link is cut before
        // root is destroyed.
        toast::navigatorKey().detach();
    }
};

// Supplies main() with the application object that the widget tests need. As the test class is
// declared in a .cpp file, its .moc has to be included below, after the class; without it the
// Q_OBJECT parts would not link.
QTEST_MAIN(TstOnbChapters)
#include "tst_onb_chapters.moc"

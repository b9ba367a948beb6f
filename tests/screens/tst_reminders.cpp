// The debt reminders end to end against the stand-in service: the rules of the
// log (badges, filters, counts, the narrow row's action), the desk subtitle,
// check-now, the settings writers, the desk table and its panel, loads that
// answer out of order, and the header toggle at the widths that hide the tabs.
#include "core/api.h"
#include "core/clock.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/platform/platform.h"
#include "core/session.h"
#include "screens/customers/reminder_desk.h"
#include "screens/customers/reminder_modes.h"
#include "screens/customers/reminders_screen.h"
#include "shell/nav.h"
#include "ui/anim/decor.h"
#include "ui/common_views.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/frames.h"
#include "ui/navigator.h"
#include "ui/toast.h"

#include "support/demo_sign_in.h"
#include "support/fake_links.h"
#include "support/fixtures.h"
#include "support/service_fixture.h"
#include "support/stub_service.h"
#include "support/toast_log.h"
#include "support/wait.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

using namespace reminders_screen;

namespace {

// Builds one log as the service would send it. A null Json argument leaves its key out, while an
// empty string is still written, so Json() stands for a missing phone and "" for an empty one; the
// rules tests need both cases.
Json remLog(int64_t id, const char* status, bool actionable, Json kind, const char* channel, Json phone = Json(),
            Json payload = Json(), Json extra = Json::object()) {
    Json l = {{"id", id}, {"status", status}, {"actionable", actionable}, {"channel", channel},
              {"customer_name", "Ali Valiyev"}, {"created_at", "2026-12-15T04:10:00Z"}};
    if (!kind.is_null()) l["kind"] = std::move(kind);
    if (!phone.is_null()) l["customer_phone"] = std::move(phone);
    if (!payload.is_null()) l["payload"] = std::move(payload);
    // Runs last so that the extra keys overwrite the defaults above. Log 1 of the fixture uses
    // this to move created_at from the 15th to 2026-12-16T04:10:00Z, which makes it the newest log
    // and the source of the 09:10 in the desk subtitle.
    for (auto it = extra.begin(); it != extra.end(); ++it) l[it.key()] = it.value();
    return l;
}

// Logs of the end-to-end runs: one of each kind of row the screen treats apart.
Json remFixtureLogs() {
    // The tests count on these ids, their order and their gaps. Logs 1 to 3 are to do, 1 is also
    // the call, 4 is sent and 5 has no phone, while 6, a failed receipt, passes no filter but
    // "all". Log 2 carries nine digits where the customer has twelve, and log 3 has a text but no
    // phone, so it can only be copied.
    return Json::array({
        remLog(1, "prepared", true, "overdue", "call", "+998901112233", Json(),
               {{"customer_name", "Dilshod Rahimov"}, {"amount", 1250000}, {"due_date", "2026-12-16"}, {"created_at", "2026-12-16T04:10:00Z"}}),
        remLog(2, "prepared", true, "due", "sms", "935554411", "Gulnora opa, qarz muddati bugun.",
               {{"customer_name", "Gulnora Yusupova"}, {"amount", 480000}, {"due_date", "2026-12-17T00:00:00"}}),
        remLog(3, "prepared", true, "before", "sms", Json(), "Sardor aka, eslatma.", {{"customer_name", "Sardor Aliyev"}}),
        remLog(4, "sent", true, "before", "telegram", "+998935550099", "Zarina, eslatma.",
               {{"customer_name", "Zarina Mirzayeva"}, {"due_date", "2026-12-20"}}),
        remLog(5, "failed", false, "overdue", "sms", Json(), Json(), {{"customer_name", "Sardor Aliyev"}}),
        remLog(6, "failed", false, "receipt", "telegram", "+998903334455"),
    });
}

// Three states of a customer's mode: known (101), absent (102) and a value the screen doesn't know
// (105, which also has a null phone). Zarina of log 4 is left out on purpose, since the panel test
// needs a log whose customer can't be found.
Json remFixtureCustomers() {
    return Json::array({
        {{"id", 101}, {"name", "Dilshod Rahimov"}, {"phone", "+998901112233"}, {"balance", 1250000}, {"reminder_mode", "medium"}},
        {{"id", 102}, {"name", "Gulnora Yusupova"}, {"phone", "+998935554411"}, {"balance", 480000}},
        {{"id", 105}, {"name", "Sardor Aliyev"}, {"phone", nullptr}, {"balance", 320000}, {"reminder_mode", "loud"}},
    });
}

// The stats are passed apart from the logs and are not worked out from them: the title's 3 comes
// from "total" here, while the chips count the six logs. An empty object for the stats stands for
// a service that sends no numbers.
Json remInfo(Json logs, Json stats = Json{{"total", 3}, {"prepared", 3}, {"to_call", 1}, {"no_phone", 1}},
             const char* mode = "medium") {
    return {{"stats", std::move(stats)}, {"logs", std::move(logs)}, {"default_mode", mode}};
}

// The screen as the shell gives it a width: the first page of the root navigator.
struct RemHost {
    // Held by value and declared first, so it is destroyed after the other members. The layout
    // makes the navigator its child, and it deletes the navigator with it.
    QWidget window;
    Navigator* root;
    RemindersScreen* screen;
    Messenger* messenger;
    support::ToastLog toasts;
    // Members are initialised in the order they are declared, so root exists by the time the
    // messenger and the toast log are built on it. Keep root above both of them.
    RemHost(int width, int bodyWidth = 0)
        : root(new Navigator), screen(new RemindersScreen), messenger(new Messenger(root)), toasts(root) {
        auto* l = new QHBoxLayout(&window);
        l->setContentsMargins(0, 0, 0, 0);
        // A body width of 0 lets the navigator fill the window. Otherwise it is fixed and the
        // stretch takes the rest, so 1400 with a body of 860 leaves 540 beside it, and window and
        // body width can be tested apart.
        if (bodyWidth > 0) root->setFixedWidth(bodyWidth);
        l->addWidget(root);
        if (bodyWidth > 0) l->addStretch(1);
        root->setFirst(screen);
        // Toasts reach the navigator and the messenger through these shared keys, not through the
        // screen, so they are attached before the window shows. Each test builds a single host,
        // because a second one would attach to the same keys.
        toast::navigatorKey().attach(root);
        toast::messengerKey().attach(messenger);
        window.resize(width, 860);
        window.show();
    }
    // The body of a destructor runs before the members go, so the keys let go of the navigator and
    // the messenger while both still exist.
    ~RemHost() {
        toast::messengerKey().detach();
        toast::navigatorKey().detach();
    }
    template <class T = QWidget>
    T* find(const QString& name) const {
        // Hidden widgets are passed over, so a null result means "not on the screen", which many
        // checks below rely on. Visibility is asked relative to the window, so the answer doesn't
        // depend on the window itself being shown.
        for (T* w : window.findChildren<T*>(name))
            if (w->isVisibleTo(&window)) return w;
        return nullptr;
    }
    QList<QWidget*> all(const QString& prefix) const {
        QList<QWidget*> out;
        for (QWidget* w : window.findChildren<QWidget*>())
            if (w->objectName().startsWith(prefix) && w->isVisibleTo(&window)) out << w;
        return out;
    }
    QString label(const QString& name) const {
        auto* l = find<QLabel>(name);
        // A marker in place of an empty string, so a missing label can't pass for one without
        // text.
        return l ? l->text() : QStringLiteral("<none>");
    }
    QList<QString> toastTitles() const {
        QList<QString> out;
        // Tone and title are joined, as in "ok:5 …", so that one comparison checks both, along
        // with the number and order of the toasts.
        for (const auto& t : toasts.shown) out << t.tone + QLatin1Char(':') + t.title;
        return out;
    }
};

} // namespace

// QObject has to stay the first base, as moc requires with multiple inheritance. Qt Test runs the
// private slots as tests, and a slot with the suffix _data fills the rows for the slot of the same
// name.
class TstReminders : public QObject, public support::ServiceFixture {
    Q_OBJECT

    int count(const char* method, const std::string& path) const { return int(stub->requestsTo(method, path).size()); }
    // A load asks for both lists, so both answers are set together. Calling this again in the
    // middle of a test replaces them for the next load, as the retry and the empty-filter steps
    // do.
    void serve(const Json& info, const Json& customers = remFixtureCustomers()) {
        stub->onJson("GET", "/reminders", info);
        stub->onJson("GET", "/customers", customers);
    }
    bool loaded(RemHost& h) {
        // Waits for the first load only. The info stays set through later loads, even failed ones,
        // so a reload has to be awaited through _load() or seen in the request counts.
        return support::spinUntil([&] { return h.screen->state().info.has_value(); });
    }

private slots:
    // Runs before every data row, not once per test function, so each row gets fresh state and,
    // where needed, a new service and sign-in.
    void init() {
        support::resetAll();
        // The rules need no service.
        static const QStringList pure{"badgesFiltersAndAction", "deskStatusPillsWhole", "deskSubtitle", "dueTexts", "customerOf"};
        // The match is by the slot's name. A renamed rules test has to be renamed in the list too,
        // or it starts a service it has no use for.
        if (pure.contains(QString::fromLatin1(QTest::currentTestFunction()))) return;
        // When a check fails in init, Qt Test doesn't run the test body, so the tests can take the
        // service and the signed-in shop for granted.
        QVERIFY(startHomeAndService(support::StubShop::Demo));
        QVERIFY(signInDemoShop());
    }
    void cleanup() {
        // Lets work still queued from the test run while the service is up. Only then is the clock
        // put back, which the desk test sets by hand, and the service stopped.
        support::spinFor(100);
        clock_::reset();
        stopService();
    }

    // --- rules -----------------------------------------------------------------

    void badgesFiltersAndAction_data() {
        // The log travels as JSON text and the action as an int, because a test column needs a
        // type that Qt's meta-type system knows.
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("tone");
        QTest::addColumn<QStringList>("passes");  // besides "all"
        QTest::addColumn<int>("action");
        auto row = [](const char* name, const Json& l, const char* key, const char* tone, QStringList passes, LogAction a) {
            QTest::newRow(name) << QByteArray::fromStdString(l.dump()) << key << tone << passes << int(a);
        };
        // Being sent outweighs the actionable flag: a phone and a text are both there, and still
        // no action is offered.
        row("sent, even actionable", remLog(1, "sent", true, "due", "sms", "+998901112233", "t"), "remSentTg", "ok", {"sent"},
            LogAction::none);
        // A failed receipt is told apart from other failures: it reads as not delivered and passes
        // no filter. The next two rows show that a failed log of another kind, or of none, counts
        // as one without a phone, even when it is marked actionable.
        row("failed receipt", remLog(1, "failed", false, "receipt", "telegram"), "remNotDelivered", "bad", {}, LogAction::none);
        row("failed, no kind", remLog(1, "failed", false, Json(), "sms"), "remNoPhone", "bad", {"nophone"}, LogAction::none);
        row("failed overdue", remLog(1, "failed", true, "overdue", "sms"), "remNoPhone", "bad", {"nophone"}, LogAction::none);
        row("not sent", remLog(1, "not_sent", true, "due", "sms", "+998901112233", "t"), "remNotSent", "bad", {}, LogAction::none);
        // The three call rows walk down the choice of action: a phone gives a call, no phone but a
        // text gives a copy, and neither gives nothing. Badge and filters stay the same
        // throughout.
        row("call with phone", remLog(1, "prepared", true, "call", "call", "+998901112233", "t"), "remToCall", "warn",
            {"todo", "call"}, LogAction::call);
        row("call, no phone, text", remLog(1, "prepared", true, "call", "call", Json(), "t"), "remToCall", "warn", {"todo", "call"},
            LogAction::copy);
        row("call, no phone, no text", remLog(1, "prepared", true, "call", "call"), "remToCall", "warn", {"todo", "call"},
            LogAction::none);
        row("sms with phone", remLog(1, "prepared", true, "due", "sms", "+998901112233", "t"), "remPrepared", "accent", {"todo"},
            LogAction::sms);
        // An empty phone counts as no phone, so the row falls from sms to copy.
        row("sms, empty phone", remLog(1, "prepared", true, "due", "sms", "", "t"), "remPrepared", "accent", {"todo"},
            LogAction::copy);
        // An sms needs a text as well as a phone, so an empty text leaves no action. A call
        // doesn't: log 1 of the fixture has no text and is still dialled.
        row("empty text", remLog(1, "prepared", true, "due", "sms", "+998901112233", ""), "remPrepared", "accent", {"todo"},
            LogAction::none);
        // The badge follows the actionable flag and the kind, while the filters and the action
        // also want a status they know. A "queued" log therefore reads as one to call, yet passes
        // no filter but "all" and offers nothing.
        row("unknown status, actionable call", remLog(1, "queued", true, "call", "call", "+998901112233"), "remToCall", "warn", {},
            LogAction::none);
        row("unknown status, actionable", remLog(1, "queued", true, "due", "sms", "+998901112233", "t"), "remPrepared", "accent",
            {}, LogAction::none);
        // With the actionable flag off, a prepared log is no longer to do. A paid debt gets its
        // own badge, and the next row shows what is left for the rest.
        row("debt paid", remLog(1, "prepared", false, "due", "sms", Json(), Json(), {{"debt_paid", true}}), "remDebtPaid", "ok", {},
            LogAction::none);
        row("otherwise", remLog(1, "prepared", false, "due", "sms"), "remPreparedEarlier", "muted", {}, LogAction::none);
    }
    void badgesFiltersAndAction() {
        QFETCH(QByteArray, log);
        QFETCH(QString, key);
        QFETCH(QString, tone);
        QFETCH(QStringList, passes);
        QFETCH(int, action);
        const ReminderLog l(Json::parse(log.toStdString()));
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(_statusBadge(l), (Badge{key, tone}));
        QStringList got;
        // Walks filters() instead of a fixed list, so a filter added later is checked against
        // every row as well.
        for (const QString& f : filters())
            if (f != QLatin1String("all") && _logPasses(l, f)) got << f;
        QCOMPARE(got, passes);
        QVERIFY(_logPasses(l, QStringLiteral("all")));
        QCOMPARE(int(_logAction(l)), action);
    }

    // Every status the table shows is read whole in the column's narrowest width, in each
    // language ("Qo'ng'iroq qilish k…" beside the panel of a 1440 window).
    void deskStatusPillsWhole_data() {
        QTest::addColumn<QString>("lang");
        QTest::newRow("uz") << "uz";
        QTest::newRow("ru") << "ru";
        QTest::newRow("uz_cyrl") << "uz_cyrl";
    }
    void deskStatusPillsWhole() {
        QFETCH(QString, lang);
        I18n::setLang(lang);
        // A 300-wide row is tight enough to squeeze the status column. The check that follows
        // guards this premise: if the column kept its full width here, the rest of the test would
        // prove nothing about the narrow case.
        const RemDeskDelegate::Columns narrowest = RemDeskDelegate::columns(QRectF(0, 0, 300, RemDeskDelegate::kRow));
        QVERIFY(narrowest.statusW < RemDeskDelegate::kStatusW);
        // These are the eight keys the badge rows above expect. A key added to the badge rule has
        // to be added here by hand to have its width checked.
        for (const char* key : {"remSentTg", "remNotDelivered", "remNoPhone", "remNotSent", "remToCall", "remPrepared",
                                "remDebtPaid", "remPreparedEarlier"}) {
            // The tone is the same for each key because only the label is measured. The table's
            // wording is asked for by place, so this checks the text the table draws.
            const QString label = pillLabel(Badge{QString::fromLatin1(key), QStringLiteral("ok")}, PillPlace::table);
            const text_fit::Fit fit = RemDeskDelegate::statusFit(label, narrowest.statusW);
            QVERIFY2(!fit.cut, qPrintable(label + QStringLiteral(" -> ") + fit.shown()));
            QVERIFY2(fit.lines.size() <= 2, qPrintable(label));
            // Two lines of the pill stand inside the row.
            QVERIFY(text_fit::linesHeight(fit) + 8 <= RemDeskDelegate::kRow - 8);
        }
    }

    void deskSubtitle_data() {
        QTest::addColumn<QStringList>("created");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("uz");
        // The newest log stands neither first nor last, so picking by position would fail. The
        // greatest text is 04:10 UTC on the 16th, shown as 09:10 in the shop, five hours ahead.
        // The 4 is the total passed in, not the three logs.
        QTest::newRow("newest by text, shown in shop time")
            << QStringList{"2026-12-15T23:50:00Z", "2026-12-16T04:10:00Z", "2026-12-14T10:00:00Z"} << 4
            << "Oxirgi tekshiruv 09:10 · 4 ta eslatma tayyor";
        // 09:10 with an offset of +05:00 is already shop time and stays 09:10; adding five hours
        // regardless of the offset would give 14:10.
        QTest::newRow("an offset of its own") << QStringList{"2026-12-16T09:10:00+05:00"} << 1
                                              << "Oxirgi tekshiruv 09:10 · 1 ta eslatma tayyor";
        // 21:05 UTC plus five hours passes midnight and gives 02:05.
        QTest::newRow("past midnight in the shop") << QStringList{"2026-12-15T21:05:00Z"} << 2
                                                   << "Oxirgi tekshiruv 02:05 · 2 ta eslatma tayyor";
        // "2026-12-16" is the greater text and so the newest, but it holds no time. The check time
        // is then left out altogether rather than taken from the older log, which does have one.
        QTest::newRow("newest too short") << QStringList{"2026-12-15T04:10:00Z", "2026-12-16"} << 3 << "3 ta eslatma tayyor";
        // Long enough to hold a date and time but not readable as one, so length alone doesn't let
        // it through.
        QTest::newRow("long but not a time") << QStringList{"yesterday evening late"} << 3 << "3 ta eslatma tayyor";
        QTest::newRow("no logs, no total") << QStringList{} << 0 << "0 ta eslatma tayyor";
    }
    void deskSubtitle() {
        QFETCH(QStringList, created);
        QFETCH(int, total);
        QFETCH(QString, uz);
        QList<ReminderLog> logs;
        // The logs share an id because the subtitle depends on created_at and the total alone.
        for (const QString& c : created) logs << ReminderLog(Json{{"id", 1}, {"created_at", c.toStdString()}});
        // The namespace is spelled out because this slot has the same name and would hide the
        // function.
        QCOMPARE(reminders_screen::deskSubtitle(logs, total), uz);
        I18n::setLang(QStringLiteral("ru"));
        // the Russian word takes its form by the number: 1 напоминание, 2 and 3 напоминания, 0 напоминаний
        const QString ru = total == 1 ? "напоминание" : total >= 2 && total <= 4 ? "напоминания" : "напоминаний";
        // Only the ending is compared: the row for Uzbek has already checked the time, and what
        // Russian adds is the form of the word after the number.
        QVERIFY2(reminders_screen::deskSubtitle(logs, total).endsWith(QString::number(total) + " " + ru + " готово"),
                 qPrintable(reminders_screen::deskSubtitle(logs, total)));
        // The language is shared by the whole program, so it is set back for the tests that
        // follow.
        I18n::setLang(QStringLiteral("uz"));
    }

    void dueTexts_data() {
        QTest::addColumn<QString>("due");  // "<absent>" for none
        QTest::addColumn<QString>("text");
        QTest::newRow("absent") << "<absent>" << "—";
        QTest::newRow("empty") << "" << "—";
        QTest::newRow("shop's today") << "2026-12-16" << "Bugun";
        // Only the date part counts, so midnight written after it doesn't turn tomorrow into a
        // plain date.
        QTest::newRow("tomorrow, with a time") << "2026-12-17T00:00:00" << "Ertaga";
        QTest::newRow("another day") << "2026-12-20" << "20.12.2026";
        // Only today and tomorrow have words; a day already past is written out as a date.
        QTest::newRow("yesterday") << "2026-12-15" << "15.12.2026";
    }
    void dueTexts() {
        QFETCH(QString, due);
        QFETCH(QString, text);
        // 20:30 UTC on the 15th is already the 16th in the shop.
        const QDateTime now(QDate(2026, 12, 15), QTime(20, 30), Qt::UTC);
        // Tomorrow is taken from the moment 24 hours on: 20:30 UTC on the 16th is 01:30 on the
        // 17th in the shop.
        const QString today = format::uzToday(now), tomorrow = format::uzToday(now.addSecs(86400));
        QCOMPARE(today, QString("2026-12-16"));
        // Keeps a missing date apart from an empty one; both should come out as a dash.
        const std::optional<QString> d = due == "<absent>" ? std::nullopt : std::optional<QString>(due);
        QCOMPARE(dueText(d, today, tomorrow), text);
    }

    void customerOf_data() {
        QTest::addColumn<QString>("phone");  // "<absent>" for none
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("found");      // customer id, 0 for none
        // The name is not in the book, so 101 can come from the phone alone: nine digits are
        // matched to the same number written with its country code.
        QTest::newRow("nine digits to twelve") << "901112233" << "Someone" << 101;
        QTest::newRow("twelve digits to twelve") << "+998 93 555 44 11" << "" << 102;
        // "12233" is the tail of Dilshod's number, so a plain suffix match would return 101. Too
        // few digits must find nobody.
        QTest::newRow("partial phone, no name") << "12233" << "<absent>" << 0;
        // "4411" ends Gulnora's number, yet the answer is Dilshod: a phone too short to match is
        // set aside and the name decides.
        QTest::newRow("partial phone falls to the name") << "4411" << "Dilshod Rahimov" << 101;
        // A full number that belongs to nobody doesn't end the search; the name is tried next.
        QTest::newRow("unknown phone, name matches") << "+998991234567" << "Sardor Aliyev" << 105;
        QTest::newRow("name must match exactly") << "<absent>" << "sardor aliyev" << 0;
        QTest::newRow("no phone, no name") << "<absent>" << "<absent>" << 0;
    }
    void customerOf() {
        QFETCH(QString, phone);
        QFETCH(QString, name);
        QFETCH(int, found);
        // Without autoLoad the screen sends no request, which matters because this test runs
        // without a service. The data is handed over through applyLoaded() instead, and the
        // screen, having no parent, is deleted at the end.
        auto* screen = new RemindersScreen({.autoLoad = false});
        QList<Customer> book;
        for (const Json& c : remFixtureCustomers()) book << Customer(c);
        // A customer whose phone is a tail of many numbers: a partial match must not pick them.
        book << Customer(Json{{"id", 109}, {"name", "Qisqa"}, {"phone", "2233"}});
        screen->applyLoaded(RemindersInfo(remInfo(Json::array())), book);
        Json l = {{"id", 1}};
        if (phone != "<absent>") l["customer_phone"] = phone.toStdString();
        if (name != "<absent>") l["customer_name"] = name.toStdString();
        const auto c = screen->_customerOf(ReminderLog(l));
        // 0 stands for no customer, so the found column can stay a plain int.
        QCOMPARE(c ? int(c->id()) : 0, found);
        delete screen;
    }

    // --- narrow ----------------------------------------------------------------

    void narrowLogEndToEnd() {
        serve(remInfo(remFixtureLogs()));
        RemHost h(390);
        QVERIFY(loaded(h));
        // One load asks for each list once; a second request here would mean that building the
        // screen had loaded twice.
        QCOMPARE(count("GET", "/reminders"), 1);
        QCOMPARE(count("GET", "/customers"), 1);
        QVERIFY(!h.screen->wideShown());
        QVERIFY(!h.find("rem-tabs"));
        QCOMPARE(h.label("rem-top-title"), QString("3 ta eslatma tayyor"));
        QCOMPARE(h.label("rem-top-call"), i18n::t("chCall") + ": 1 · ");
        QVERIFY(h.find("rem-top-nophone")->property("bad").toBool());
        // The ring keeps moving while there are reminders ready. The empty case below expects it
        // to stand still.
        QVERIFY(h.find<PingRing>("rem-check-ring")->loop());
        // The chips count every log whatever the filter.
        QList<int> counts;
        for (const QString& f : filters()) counts << h.find<CountChip>("rem-chip-" + f)->count();
        // Logs 1, 2 and 3 are to do, and the three ones are logs 1, 4 and 5 under their own
        // filters. Log 6 is counted under "all" alone, so the parts don't add up to six.
        QCOMPARE(counts, (QList<int>{6, 3, 1, 1, 1}));
        // The pattern takes digits only, because names such as rem-row-pill and rem-row-action
        // share the prefix and would be counted as rows.
        QCOMPARE(h.window.findChildren<QWidget*>(QRegularExpression("^rem-row-\\d+$")).size(), 6);
        // Absent name reads "Mijoz"; the call row asks to phone.
        h.find<CountChip>("rem-chip-call")->tap();
        QVERIFY(support::spinUntil([&] { return h.screen->state().filter == "call"; }));
        QCOMPARE(h.window.findChildren<QWidget*>(QRegularExpression("^rem-row-\\d+$")).size(), 1);
        QCOMPARE(h.find("rem-row-pill")->property("label").toString(), QString("Qo‘ng‘iroq qiling"));
        QCOMPARE(h.find<CountChip>("rem-chip-call")->count(), 1);
        QCOMPARE(h.find<CountChip>("rem-chip-all")->count(), 6);
        // The header toggle is the way to the settings here.
        DsIconButton* toggle = h.screen->toggleButton();
        QVERIFY(toggle->isVisibleTo(&h.window));
        QCOMPARE(toggle->icon(), QString("tune"));
        // The same button leads both ways: the first tap opens the settings and turns its icon to
        // "close", the second returns to the log.
        toggle->tap();
        QCOMPARE(h.screen->state().tab, QString("settings"));
        QCOMPARE(toggle->icon(), QString("close"));
        QVERIFY(h.find("rem-settings"));
        toggle->tap();
        QVERIFY(h.find("rem-log"));
    }

    void narrowRowActions() {
        // The recording launcher and clipboard take the platform's place before the screen exists,
        // so a tap is noted down instead of opening a dialler or touching the real clipboard.
        auto launcher = std::make_shared<support::RecordingLauncher>();
        platform::setUrls(launcher);
        auto clip = std::make_shared<support::FakeClipboard>();
        platform::setClipboard(clip);
        serve(remInfo(remFixtureLogs()));
        RemHost h(390);
        QVERIFY(loaded(h));
        // Gives null when the row has no action, which is what the sent and failed rows are
        // checked for.
        auto actionOf = [&](int id) -> DsTappable* {
            QWidget* row = h.find(QStringLiteral("rem-row-%1").arg(id));
            return row ? row->findChild<DsTappable*>("rem-row-action") : nullptr;
        };
        QVERIFY(!actionOf(4));  // sent
        QVERIFY(!actionOf(5));  // failed
        // The three rows cover the three actions: log 1 has a phone to call, log 2 a phone and a
        // text for an sms, and log 3 a text without a phone, so it is copied.
        actionOf(1)->tap();
        actionOf(2)->tap();
        actionOf(3)->tap();
        // The taps hand their work on, so the test waits until both links and the one copy have
        // arrived before it looks at them.
        QVERIFY(support::spinUntil([&] { return launcher->opened.size() == 2 && clip->texts.size() == 1; }));
        QCOMPARE(launcher->opened[0].toString(), QString("tel:+998901112233"));
        QCOMPARE(launcher->opened[1].scheme(), QString("sms"));
        QCOMPARE(support::smsBodyOf(launcher->opened[1]), QString("Gulnora opa, qarz muddati bugun."));
        QCOMPARE(clip->texts, QStringList{"Sardor aka, eslatma."});
        // The copy of a prepared text raises its toast without a second line.
        QVERIFY(support::spinUntil([&] { return !h.toasts.shown.isEmpty(); }));
        QCOMPARE(h.toasts.shown.last().subtitle, QString());
    }

    void emptyLogs() {
        serve(remInfo(Json::array(), Json::object()));
        RemHost h(390);
        QVERIFY(loaded(h));
        QVERIFY(h.find("rem-empty"));
        QVERIFY(!h.find<CountChip>("rem-chip-all"));
        // With empty stats the narrow title changes its form to a label and a zero, while the desk
        // subtitle keeps its usual sentence, checked at the end.
        QCOMPARE(h.label("rem-top-title"), i18n::t("remPrepared") + ": 0");
        QVERIFY(!h.find<PingRing>("rem-check-ring")->loop());
        QVERIFY(!h.find("rem-top-nophone")->property("bad").toBool());
        // The desk title is published at a phone's width too, and a little after the load, hence
        // the wait.
        QVERIFY(support::spinUntil([] { return Shell::currentDeskTitle().has_value(); }));
        QCOMPARE(Shell::currentDeskTitle()->subtitle.value_or(QString()), QString("0 ta eslatma tayyor"));
    }

    void loadFailures() {
        // Only one of the two requests fails. That is enough to fail the first load, and with
        // nothing shown yet the error takes the whole page.
        stub->onJson("GET", "/reminders", {{"error", "server"}, {"message", "Server band"}}, 500);
        stub->onJson("GET", "/customers", remFixtureCustomers());
        RemHost h(390);
        QVERIFY(support::spinUntil([&] { return h.screen->state().error != nullptr; }));
        ErrorView* err = nullptr;
        for (ErrorView* e : h.window.findChildren<ErrorView*>()) err = e;
        QVERIFY(err);
        // The good answers go in before the tap, since the retry sends its requests at once.
        serve(remInfo(remFixtureLogs()));
        err->retryButton()->tap();
        QVERIFY(loaded(h));
        QVERIFY(h.find("rem-log"));
        // A later failure keeps what is shown and says so.
        stub->onJson("GET", "/customers", {{"error", "server"}, {"message", "Server band"}}, 500);
        QTest::qWait(1);
        h.toasts.shown.clear();
        // The load itself is awaited because the info is already set, so waiting through loaded()
        // would return immediately and check nothing.
        auto reload = h.screen->_load();
        support::await(std::move(reload));
        QVERIFY(h.screen->state().info.has_value());
        QVERIFY(h.find("rem-log"));
        // One failed reload gives one toast, and the log stays on the screen behind it.
        QCOMPARE(h.toasts.shown.size(), 1);
        QCOMPARE(h.toasts.shown[0].tone, QString("bad"));
    }

    void olderAnswerArrivingLastIsDropped() {
        // Atomic because the service's handler raises it while the test is polling it.
        std::atomic<int> calls{0};
        stub->on("GET", "/reminders", [&calls](const support::RecordedRequest&) {
            const int n = ++calls;
            // The first load answers last, with the mode as it was before a write.
            if (n == 1) std::this_thread::sleep_for(std::chrono::milliseconds(500));
            // The two answers differ in the mode, "off" for the first request and "call" for the
            // second, so the mode shown tells which of them was applied.
            return support::StubReply::json(remInfo(Json::array(), Json::object(), n == 1 ? "off" : "call"));
        });
        stub->onJson("GET", "/customers", remFixtureCustomers());
        // No load of its own, so the two calls below are the only ones and their numbers are
        // certain.
        auto* screen = new RemindersScreen({.autoLoad = false});
        Navigator root;
        root.setFirst(screen);
        root.show();
        auto first = screen->_load();
        // The second load starts only after the first request has reached the service. Without
        // this wait the two could arrive in either order and the slow answer might go to the wrong
        // load.
        QVERIFY(support::spinUntil([&] { return calls.load() == 1; }));
        auto second = screen->_load();
        support::await(std::move(second));
        QCOMPARE(screen->state().info->defaultMode(), QString("call"));
        // By now the second answer is shown. The first one comes in late with "off" and has to be
        // dropped, so the mode must still be "call" afterwards.
        support::await(std::move(first));
        QCOMPARE(calls.load(), 2);
        QCOMPARE(screen->state().info->defaultMode(), QString("call"));
    }

    // --- check now -------------------------------------------------------------

    void checkNow_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("reloads");
        // When anything was created the toast speaks of that alone; the one customer without a
        // phone goes unmentioned.
        QTest::newRow("prepared") << 200 << QByteArray(R"({"created":5,"no_phone":1})") << "ok:5 " + i18n::t("remindersPrepared")
                                  << "" << 1;
        // The missing phones are reported only when nothing was created, and then in the bad tone:
        // 0 and 3 give "bad:3 …".
        QTest::newRow("only no phone") << 200 << QByteArray(R"({"created":0,"no_phone":3})")
                                       << "bad:3 " + i18n::t("remindersNoPhone") << "" << 1;
        QTest::newRow("nothing") << 200 << QByteArray(R"({"created":0,"no_phone":0})") << "accent:" + i18n::t("noRemindersNow") << ""
                                 << 1;
        // A number sent as text still counts, so "2" reads as 2, and the junk beside it must not
        // spoil the answer.
        QTest::newRow("numbers as text, junk") << 200 << QByteArray(R"({"created":"2","no_phone":"x"})")
                                               << "ok:2 " + i18n::t("remindersPrepared") << "" << 1;
        // A successful answer of the wrong shape is taken as nothing prepared, and the list is
        // still reloaded.
        QTest::newRow("not an object") << 200 << QByteArray(R"([1,2])") << "accent:" + i18n::t("noRemindersNow") << "" << 1;
        // The service's own message goes on the toast's second line, and a refused run doesn't
        // reload the list.
        QTest::newRow("refused") << 500 << QByteArray(R"({"error":"busy","message":"Tekshiruv allaqachon ketmoqda"})")
                                 << "bad:" + i18n::t("error") << "Tekshiruv allaqachon ketmoqda" << 0;
    }
    void checkNow() {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, toast);
        QFETCH(QString, second);
        QFETCH(int, reloads);
        serve(remInfo(remFixtureLogs()));
        stub->on("POST", "/reminders/run", [status, answer](const support::RecordedRequest&) {
            // Holds the answer back so that the second tap and the second run below fall while the
            // first is still in flight.
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            return support::StubReply::text(answer.toStdString(), status, "application/json");
        });
        RemHost h(390);
        QVERIFY(loaded(h));
        // Forgets the requests of the first load, so the count of GETs below is the number of
        // reloads the check caused.
        stub->clearRequests();
        h.toasts.shown.clear();
        auto* check = h.find<DsButton>("rem-check");
        check->tap();
        QVERIFY(h.screen->state().checking);
        QVERIFY(h.find<DsButton>("rem-check")->loading());
        // A second tap and a second run while the first is in flight do nothing.
        check->tap();
        // Calls the method directly, past the button. The button's loading state could stop the
        // tap by itself; this shows that the method refuses a second run too.
        auto again = h.screen->_checkNow();
        support::await(std::move(again));
        QVERIFY(support::spinUntil([&] { return !h.screen->state().checking; }));
        QCOMPARE(count("POST", "/reminders/run"), 1);
        QCOMPARE(stub->requestsTo("POST", "/reminders/run")[0].body, std::string());
        // Read as soon as checking has ended, so the reload has to be part of the check and not
        // something started after it.
        QCOMPARE(count("GET", "/reminders"), reloads);
        QCOMPARE(h.toastTitles(), QList<QString>{toast});
        QCOMPARE(h.toasts.shown[0].subtitle, second);
        QVERIFY(!h.find<DsButton>("rem-check")->loading());
    }

    // --- settings --------------------------------------------------------------

    void defaultMode_data() {
        QTest::addColumn<QString>("tap");  // a mode button, or "apply"
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("toast");
        QTest::newRow("another mode") << "mode_call" << QByteArray(R"({"default_reminder_mode":"call","apply_to_all":false})")
                                      << i18n::t("defaultSaved");
        // The default is written even when it doesn't change, unlike a customer's own mode, which
        // is left alone when the same one is picked.
        QTest::newRow("the same mode again") << "mode_medium"
                                             << QByteArray(R"({"default_reminder_mode":"medium","apply_to_all":false})")
                                             << i18n::t("defaultSaved");
        // Sends the mode already in force along with the flag, so the service receives the pair
        // and not the flag by itself.
        QTest::newRow("apply to all") << "apply" << QByteArray(R"({"default_reminder_mode":"medium","apply_to_all":true})")
                                      << i18n::t("appliedToAll");
    }
    void defaultMode() {
        QFETCH(QString, tap);
        QFETCH(QByteArray, body);
        QFETCH(QString, toast);
        serve(remInfo(remFixtureLogs()));
        stub->on("PATCH", "/reminders/settings", [](const support::RecordedRequest&) {
            // Keeps the write open long enough for the checks of the saving state and for the
            // extra tap.
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            return support::StubReply::json({{"ok", true}});
        });
        RemHost h(390);
        QVERIFY(loaded(h));
        h.screen->setTab("settings");
        stub->clearRequests();
        h.toasts.shown.clear();
        QWidget* grid = h.find("rem-default-grid");
        auto press = [&] {
            if (tap == "apply") h.find<DsButton>("rem-apply-all")->tap();
            else h.find("rem-default-grid")->findChild<ModeButton*>(tap)->tap();
        };
        QVERIFY(grid);
        press();
        QVERIFY(h.screen->state().saving);
        // While saving the chooser does not react and apply-to-all spins.
        QVERIFY(h.find<DsButton>("rem-apply-all")->loading());
        QVERIFY(!h.find("rem-default-grid")->findChild<ModeButton*>("mode_off")->hasTap());
        // A tap during the save must be lost: the count below allows one PATCH.
        h.find<DsButton>("rem-apply-all")->tap();
        QVERIFY(support::spinUntil([&] { return !h.screen->state().saving; }));
        const auto sent = stub->requestsTo("PATCH", "/reminders/settings");
        QCOMPARE(sent.size(), size_t(1));
        // Compared as text, so the order of the keys and the lack of spaces are part of what is
        // checked.
        QCOMPARE(QByteArray::fromStdString(sent[0].body), body);
        QCOMPARE(h.toastTitles(), QList<QString>{"ok:" + toast});
        QCOMPARE(count("GET", "/reminders"), 1);
    }

    void defaultModeRefused() {
        serve(remInfo(remFixtureLogs()));
        stub->onJson("PATCH", "/reminders/settings", {{"error", "validation"}, {"message", "Rejim noto'g'ri"}}, 422);
        RemHost h(390);
        QVERIFY(loaded(h));
        h.screen->setTab("settings");
        stub->clearRequests();
        h.toasts.shown.clear();
        h.find("rem-default-grid")->findChild<ModeButton*>("mode_off")->tap();
        // Waits for both the end of the save and the toast, so it doesn't matter which of them
        // comes first.
        QVERIFY(support::spinUntil([&] { return !h.screen->state().saving && !h.toasts.shown.isEmpty(); }));
        QCOMPARE(h.toastTitles(), QList<QString>{"bad:" + i18n::t("error")});
        QCOMPARE(h.toasts.shown[0].subtitle, QString("Rejim noto'g'ri"));
        // A refused write leaves the list alone: there is no reload, and the mode shown is still
        // the one loaded at the start.
        QCOMPARE(count("GET", "/reminders"), 0);
        // The shown mode stays as loaded.
        QVERIFY(h.find("rem-default-grid")->findChild<ModeButton*>("mode_medium")->selected());
    }

    void customerModes() {
        // The demo's own answers: the write lands in the list the reload reads.
        RemHost h(390);
        // No answers are set in this test, so the customers and their ids come from the demo shop
        // that init signed in to.
        QVERIFY(loaded(h));
        h.screen->setTab("settings");
        QWidget* row = h.find("rem-cust-101");
        QVERIFY(row);
        QCOMPARE(row->findChild<DsBadge*>("rem-cust-badge")->text(), i18n::t("modeMedium"));
        QCOMPARE(row->findChild<DsBadge*>("rem-cust-badge")->tone(), QString("warn"));
        row->findChild<DsTappable*>("rem-cust-row")->tap();
        QCOMPARE(h.screen->state().expandedCustomerId, std::optional<int64_t>(101));
        // Opening another closes the first.
        h.find("rem-cust-102")->findChild<DsTappable*>("rem-cust-row")->tap();
        QCOMPARE(h.screen->state().expandedCustomerId, std::optional<int64_t>(102));
        h.find("rem-cust-101")->findChild<DsTappable*>("rem-cust-row")->tap();
        stub->clearRequests();
        h.find("rem-cust-grid")->findChild<ModeButton*>("mode_call")->tap();
        // The chooser closes on the tap itself, before the service has answered.
        QVERIFY(!h.screen->state().expandedCustomerId);
        QVERIFY(support::spinUntil([&] { return count("GET", "/reminders") == 1; }));
        const auto sent = stub->requestsTo("PATCH", "/customers/101");
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(sent[0].body, std::string(R"({"reminder_mode":"call"})"));
        // The row is looked up anew on each pass, because the reload may build the rows again and
        // leave an old pointer dangling.
        QVERIFY(support::spinUntil([&] {
            QWidget* r = h.find("rem-cust-101");
            return r && r->findChild<DsBadge*>("rem-cust-badge")->text() == i18n::t("modeCall");
        }));
        // A customer's mode is saved without a word; the changed badge is the only sign, whereas
        // the default mode raises a toast.
        QVERIFY(h.toasts.shown.isEmpty());
        // The customer without a phone: its warning, and the mode can still be chosen.
        h.find("rem-cust-105")->findChild<DsTappable*>("rem-cust-row")->tap();
        QVERIFY(h.find("rem-cust-warning"));
        QCOMPARE(h.find("rem-cust-105")->findChild<QLabel*>("rem-cust-phone")->text(), i18n::t("noPhone"));
    }

    void customerModeEdges_data() {
        QTest::addColumn<QString>("mode");  // "<absent>" for none
        QTest::addColumn<QString>("pick");
        QTest::addColumn<bool>("writes");
        // An unknown value is shown as soft but is not the same as soft: no button is marked, and
        // picking soft does write, which replaces the odd value.
        QTest::newRow("unknown value, soft picked") << "loud" << "mode_soft" << true;
        // An absent mode simply is soft: its button is marked, and picking it again sends nothing.
        QTest::newRow("absent, soft picked") << "<absent>" << "mode_soft" << false;
        QTest::newRow("same mode picked") << "off" << "mode_off" << false;
    }
    void customerModeEdges() {
        QFETCH(QString, mode);
        QFETCH(QString, pick);
        QFETCH(bool, writes);
        Json c = {{"id", 205}, {"name", "Olim Sobirov"}, {"phone", "+998971234500"}};
        if (mode != "<absent>") c["reminder_mode"] = mode.toStdString();
        serve(remInfo(Json::array()), Json::array({c}));
        stub->onJson("PATCH", "/customers/205", c);
        RemHost h(390);
        QVERIFY(loaded(h));
        h.screen->setTab("settings");
        auto* badge = h.find("rem-cust-205")->findChild<DsBadge*>("rem-cust-badge");
        // In the absent row the text "<absent>" itself is looked up. It is not a known mode, so it
        // gives the fallback label, the same one the badge must show.
        QCOMPARE(badge->text(), i18n::t(reminder_modes::reminderModeOf(mode).labelKey));
        h.find("rem-cust-205")->findChild<DsTappable*>("rem-cust-row")->tap();
        auto* grid = h.find<ModeGrid>("rem-cust-grid");
        int selected = 0;
        for (ModeButton* b : grid->buttons()) selected += b->selected() ? 1 : 0;
        // "loud" marks no button; the other two rows mark exactly one.
        QCOMPARE(selected, mode == "loud" ? 0 : 1);
        if (mode == "loud") {
            QCOMPARE(badge->tone(), QString("accent"));
            QCOMPARE(grid->description(), i18n::t("modeSoftDesc"));
        }
        stub->clearRequests();
        grid->findChild<ModeButton*>(pick)->tap();
        QVERIFY(!h.screen->state().expandedCustomerId);
        // A fixed wait rather than a condition, because two of the rows expect nothing to happen
        // and there would be no event to wait for.
        support::spinFor(300);
        QCOMPARE(count("PATCH", "/customers/205"), writes ? 1 : 0);
        QCOMPARE(count("GET", "/reminders"), writes ? 1 : 0);
    }

    void emptyCustomers() {
        serve(remInfo(remFixtureLogs()), Json::array());
        RemHost h(390);
        QVERIFY(loaded(h));
        h.screen->setTab("settings");
        QVERIFY(h.find("rem-customers-empty"));
        QVERIFY(h.find("rem-settings-hint"));
        QVERIFY(!h.find("rem-customers-card"));
    }

    // --- desk ------------------------------------------------------------------

    void deskTableAndPanel() {
        auto launcher = std::make_shared<support::RecordingLauncher>();
        platform::setUrls(launcher);
        // 06:00 UTC is 11:00 in the shop on the 16th, the day log 1 is due, so "today" in the
        // table doesn't depend on when the test is run. The cleanup sets the clock back.
        clock_::setManual(QDateTime(QDate(2026, 12, 16), QTime(6, 0), Qt::UTC).toMSecsSinceEpoch());
        serve(remInfo(remFixtureLogs()));
        RemHost h(1400);
        QVERIFY(loaded(h));
        QVERIFY(h.screen->deskLogShown());
        // Wide window and body: the tabs in the toolbar, no header toggle.
        QVERIFY(h.find("rem-tabs"));
        QVERIFY(!h.screen->toggleButton()->isVisibleTo(&h.window));
        QVERIFY(support::spinUntil([&] { return Shell::currentDeskTitle().has_value(); }));
        // The time comes from log 1, created at 04:10 UTC on the 16th, as the other five date from
        // the 15th. The 3 is the total from the stats, not the six rows.
        QCOMPARE(Shell::currentDeskTitle()->subtitle.value_or(QString()), QString("Oxirgi tekshiruv 09:10 · 3 ta eslatma tayyor"));
        RemDeskTable* table = h.screen->deskTable();
        QCOMPARE(table->model()->rowCount(), 6);
        // The table's days come from the clock, in the shop's zone.
        QCOMPARE(table->rowDelegate()->today(), QString("2026-12-16"));
        QCOMPARE(table->rowDelegate()->tomorrow(), QString("2026-12-17"));
        QCOMPARE(table->sizeHintForRow(0), 56);
        // The panel carries the id of the log it shows; -1 means there is no panel, so it can't be
        // mistaken for a log.
        auto panelId = [&] {
            QWidget* a = h.find("rem-aside");
            return a ? a->property("logId").toLongLong() : -1;
        };
        // Nothing tapped: the first log; the due reads as a date in the panel, not "Bugun".
        QCOMPARE(panelId(), 1LL);
        QCOMPARE(h.find("rem-aside-due")->property("value").toString(), QString("16.12.2026"));
        QCOMPARE(dueText(QString("2026-12-16"), table->rowDelegate()->today(), table->rowDelegate()->tomorrow()), QString("Bugun"));
        QVERIFY(h.find("rem-aside-modes"));  // a twelve-digit log phone, a twelve-digit customer
        // Log 1 has no text, so there is neither a text box nor anything to copy, only the call.
        QVERIFY(!h.find("rem-aside-text"));
        QVERIFY(!h.find("rem-aside-copy"));
        h.find<DsButton>("rem-aside-call")->tap();
        QVERIFY(support::spinUntil([&] { return launcher->opened.size() == 1; }));
        QCOMPARE(launcher->opened[0].toString(), QString("tel:+998901112233"));

        // A tap chooses a row; a filter that hides it falls back to its first row and back again.
        table->clickRow(1);
        // Rows are counted from 0 and ids from 1, so row 1 is log 2; the same shift holds for the
        // clicks below.
        QCOMPARE(h.screen->state().selectedLogId, std::optional<int64_t>(2));
        QCOMPARE(panelId(), 2LL);
        auto* payload = h.find<QLabel>("rem-aside-payload");
        QVERIFY(payload);
        QCOMPARE(payload->text(), QString("Gulnora opa, qarz muddati bugun."));
        // The message is shown as it is written. Left to itself, a QLabel guesses the format and
        // could render a text that looks like markup.
        QCOMPARE(payload->textFormat(), Qt::PlainText);
        QVERIFY(payload->textInteractionFlags() & Qt::TextSelectableByMouse);
        QVERIFY(h.find("rem-aside-modes"));  // nine digits against twelve
        h.screen->setFilter("call");
        QCOMPARE(panelId(), 1LL);
        // The choice is kept while the filter hides it; only the panel falls back. That is why
        // clearing the filter brings log 2 back without another tap.
        QCOMPARE(h.screen->state().selectedLogId, std::optional<int64_t>(2));
        h.screen->setFilter("all");
        QCOMPARE(panelId(), 2LL);

        // The no-phone log: the warning card, copy only; its customer by name.
        h.screen->deskTable()->clickRow(2);
        QVERIFY(h.find("rem-aside-warning"));
        QVERIFY(h.find("rem-aside-copy"));
        QVERIFY(!h.find("rem-aside-call"));
        QCOMPARE(h.find<QLabel>("rem-aside-phone")->text(), i18n::t("noPhone"));
        // Sent, with text and phone: copy and call still offered.
        h.screen->deskTable()->clickRow(3);
        QVERIFY(h.find("rem-aside-copy") && h.find("rem-aside-call"));
        QCOMPARE(h.find<DsBadge>("rem-aside-badge")->text(), i18n::t("remSentTg"));
        QVERIFY(!h.find("rem-aside-modes"));  // Zarina is not in the book
        // Neither text nor phone: no text box, the warning, no buttons.
        h.screen->deskTable()->clickRow(4);
        QVERIFY(!h.find("rem-aside-text") && !h.find("rem-aside-copy") && !h.find("rem-aside-call"));
        QVERIFY(h.find("rem-aside-warning"));
        // The debt comes from the log's own amount. Sardor has a balance of 320000 in the book,
        // but log 5 carries no amount, so the panel shows a dash.
        QCOMPARE(h.find("rem-aside-debt")->property("value").toString(), QString("—"));

        // The panel's modes write the customer's and reload for the same chosen log.
        h.screen->deskTable()->clickRow(0);
        QVERIFY(h.find("rem-mode-medium")->property("marked").toBool());
        stub->clearRequests();
        // This mode is already marked, so the tap must send nothing. If it did write, the wait
        // below for exactly one PATCH or the check of its body would fail.
        static_cast<DsTappable*>(h.find("rem-mode-medium"))->tap();
        static_cast<DsTappable*>(h.find("rem-mode-off"))->tap();
        QVERIFY(support::spinUntil([&] { return count("GET", "/reminders") == 1 && count("PATCH", "/customers/101") == 1; }));
        QCOMPARE(stub->requestsTo("PATCH", "/customers/101")[0].body, std::string(R"({"reminder_mode":"off"})"));
        QVERIFY(support::spinUntil([&] { return h.screen->rebuilds() > 0 && panelId() == 1; }));

        // A filter that leaves nothing: the title only, and the empty panel.
        h.screen->setFilter("nophone");
        h.screen->setFilter("sent");
        QCOMPARE(h.screen->deskTable()->model()->rowCount(), 1);
        serve(remInfo(Json::array({remLog(9, "sent", false, "due", "sms")})));
        auto reload = h.screen->_load();
        support::await(std::move(reload));
        h.screen->setFilter("todo");
        QVERIFY(!h.screen->deskTable());
        QVERIFY(h.find("rem-table-empty"));
        QVERIFY(h.find("rem-aside-empty"));
    }

    void deskCheckNow() {
        serve(remInfo(remFixtureLogs()));
        stub->on("POST", "/reminders/run", [](const support::RecordedRequest&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            return support::StubReply::json({{"created", 1}, {"no_phone", 0}});
        });
        RemHost h(1400);
        QVERIFY(loaded(h));
        stub->clearRequests();
        // Picks a log other than the first, because the panel falls back to the first by itself
        // and a choice lost in the reload would go unnoticed.
        h.screen->selectLog(4);
        h.find<DsButton>("rem-check-desk")->tap();
        QVERIFY(h.find<DsButton>("rem-check-desk")->loading());
        // Lands during the delayed answer and must not start a second run.
        h.find<DsButton>("rem-check-desk")->tap();
        QVERIFY(support::spinUntil([&] { return !h.screen->state().checking; }));
        QCOMPARE(count("POST", "/reminders/run"), 1);
        QCOMPARE(count("GET", "/reminders"), 1);
        QCOMPARE(h.find("rem-aside")->property("logId").toLongLong(), 4LL);
        QVERIFY(!h.find<DsButton>("rem-check-desk")->loading());
    }

    void headerToggleWidths_data() {
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("body");  // 0: the whole window
        QTest::addColumn<bool>("tabs");
        QTest::addColumn<bool>("toggle");
        QTest::newRow("phone") << 390 << 0 << false << true;
        // Both are shown here: the body has room for the tabs, but the header toggle goes away
        // only in a window of at least 1300.
        QTest::newRow("wide body, window under 1300") << 1200 << 0 << true << true;
        QTest::newRow("wide window and body") << 1400 << 0 << true << false;
        // The window's width alone isn't enough: a body of 860 has no room for the tabs, so the
        // toggle has to stay or the settings could not be reached.
        QTest::newRow("wide window, narrow body") << 1400 << 860 << false << true;
    }
    void headerToggleWidths() {
        QFETCH(int, window);
        QFETCH(int, body);
        QFETCH(bool, tabs);
        QFETCH(bool, toggle);
        serve(remInfo(remFixtureLogs()));
        RemHost h(window, body);
        QVERIFY(loaded(h));
        // The pointer is turned into a bool so that both sides of the comparison have the same
        // type.
        QCOMPARE(bool(h.find("rem-tabs")), tabs);
        QCOMPARE(h.screen->toggleButton()->isVisibleTo(&h.window), toggle);
        // Either way the settings are reachable.
        if (toggle) h.screen->toggleButton()->tap();
        else {
            auto* seg = h.find<DsSegTabs>("rem-tabs");
            // Clicks the middle of the second tab, the settings, with a real mouse event, so the
            // tab's own hit test is exercised as well.
            QTest::mouseClick(seg, Qt::LeftButton, {}, seg->tabRects().at(1).center().toPoint());
        }
        QVERIFY(support::spinUntil([&] { return h.find("rem-settings") != nullptr; }));
        // Opening the settings must not change whether the tabs are there, since they are also the
        // way back to the log.
        QCOMPARE(bool(h.find("rem-tabs")), tabs);
    }
};

// Supplies main() with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(TstReminders)
#include "tst_reminders.moc"

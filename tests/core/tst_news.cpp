/*
 * Runs the news check from poll to dialog against a stub HTTP service, with fake secrets, notifier
 * and process runner in place of the real platform. A test first signs in, which loads shop 7,
 * then sets the body that the stub returns for /me/news and awaits NewsWatcher::check(). What
 * follows is read from three places: the requests the stub recorded, the marker kept in the Store
 * under the shop's key, and the items that reached the notifier or the dialog. The platform hooks
 * and the dialog hook are global, so init() sets them again before a test runs, and a test that
 * needs others replaces them after that.
 */
#include "core/api.h"
#include "core/i18n.h"
#include "core/news.h"
#include "core/platform/notifications.h"
#include "core/platform/platform.h"
#include "core/platform/secret_store.h"
#include "core/session.h"
#include "core/storage.h"
#include "ui/news_dialog.h"
#include "ui/toast.h"

#include "support/fixtures.h"
#include "support/service_fixture.h"
#include "support/stub_service.h"
#include "support/wait.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

#include <qcoro/qcorosignal.h>

#include <mutex>

namespace {

// What closes the open dialog. Not QTimer::timeout: QCoro binds a private
// signal's tag argument, which Qt passes as a null pointer, to a reference
// (undefined behaviour; the sanitizer reports it).
class DialogGate : public QObject {
    Q_OBJECT
signals:
    void closed();
};

// Marks a value with a visible prefix instead of encrypting it: "tok" becomes "fake:tok", and
// unprotect() cuts those five characters off again. A value without the prefix is refused with
// nullopt, not returned unchanged.
class FakeSecrets final : public platform::SecretStore {
public:
    std::optional<QString> protect(const QString& s) override { return QStringLiteral("fake:") + s; }
    std::optional<QString> unprotect(const QString& s) override {
        if (!s.startsWith(QStringLiteral("fake:"))) return std::nullopt;
        return s.mid(5);
    }
    bool isProtected(const QString& s) const override { return s.startsWith(QStringLiteral("fake:")); }
};

// Records notifications; can refuse to start.
class FakeNotifier final : public platform::Notifier {
public:
    // Set to false before init() runs to make the start fail.
    bool initOk = true;
    // Guards shown, because notifier work may run on another thread than the test that reads it.
    std::mutex mu;
    QStringList shown;  // "title|body"
    bool init(QString* error) override {
        // The error text is written only on refusal, and only if the caller passed somewhere to
        // put it.
        if (!initOk && error) *error = QStringLiteral("refused");
        return initOk;
    }
    bool show(const QString& title, const QString& body, QString*) override {
        std::lock_guard l(mu);
        // The separator is added even when the body is empty, so a title "B" alone is recorded as
        // "B|".
        shown << title + QLatin1Char('|') + body;
        return true;
    }
    QStringList list() {
        std::lock_guard l(mu);
        return shown;
    }
};

// Records every program start; may pretend that nothing can be started.
class RecordingRunner final : public platform::ProcessRunner {
public:
    struct Call {
        QString program;
        QStringList args;
    };
    // Decides the answer, not the recording: a refused start is still added to calls, so a test
    // can also prove that a program was never tried.
    bool canStart = true;
    std::mutex mu;
    QList<Call> calls;
    platform::ProcessResult run(const QString& program, const QStringList& args, int) override {
        std::lock_guard l(mu);
        calls.push_back({program, args});
        platform::ProcessResult r;
        r.started = canStart;
        // A process that did not start has no exit code of its own, so -1 keeps it from looking
        // like a success with 0.
        r.exitCode = canStart ? 0 : -1;
        return r;
    }
    bool startDetached(const QString& program, const QStringList& args) override {
        std::lock_guard l(mu);
        calls.push_back({program, args});
        return canStart;
    }
    // Returns the list as it stood under the lock. Later starts don't appear in it, so a test has
    // to call this again after the next action.
    QList<Call> all() {
        std::lock_guard l(mu);
        return calls;
    }
};

// A null argument leaves the key out altogether, which is a different case from an empty or blank
// string: item("A") has no "body" at all.
Json item(const char* title, const char* body = nullptr) {
    Json j = Json::object();
    if (title) j["title"] = title;
    if (body) j["body"] = body;
    return j;
}

// Reverses the encoding PowerShell expects for -EncodedCommand: Base64 over UTF-16 with the low
// byte first. Characters outside the basic plane stay as two surrogate units, which QString stores
// the same way.
QString decodeUtf16Base64(const QString& b64) {
    const QByteArray bytes = QByteArray::fromBase64(b64.toLatin1());
    QString s;
    // Stops while a full pair is left, so empty input gives an empty string and an odd last byte
    // is ignored.
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        s += QChar(char16_t(uchar(bytes[i]) | (uchar(bytes[i + 1]) << 8)));
    return s;
}

} // namespace

class TstNews : public QObject, public support::ServiceFixture {
    Q_OBJECT

    std::shared_ptr<FakeNotifier> notifier;
    // Guards answer and status together. The stub's handler reads both under this lock, so it
    // can't pair a new body with an old status code.
    std::mutex answerMu;
    std::string answer = R"({"items": [], "last_id": 0})";
    int status = 200;
    // One entry for each call of the recording showDialog hook, holding the items in the order
    // they were passed.
    QList<QList<Json>> dialogs;

    // Takes effect from the next request on, since the handler reads the fields when it is called.
    // It can therefore be used repeatedly within one test without registering a new handler.
    void serve(const Json& j, int st = 200) {
        std::lock_guard l(answerMu);
        answer = j.dump();
        status = st;
    }
    std::vector<support::RecordedRequest> newsRequests() const { return stub->requestsTo("GET", "/me/news"); }
    // Needs a dialog number i that was recorded. An item without a title gives an empty string, so
    // the list keeps its length.
    QStringList dialogTitles(int i) const {
        QStringList t;
        for (const Json& j : dialogs.at(i)) t << QString::fromStdString(j.value("title", std::string()));
        return t;
    }

    void signIn() {
        support::await(Session::loginSuccess(QStringLiteral("tok")));
        QVERIFY(Session::shop());
        // Signing in asks for /me. Clearing the log afterwards lets the tests count requests from
        // zero.
        stub->clearRequests();
    }
    // Starts whichever notifier is set at this moment, so a test that wants another one must call
    // setNotifier() first.
    void readyNotifications() {
        support::await(NewsWatcher::initOs_());
        QVERIFY(NewsWatcher::notificationsReady());
    }

private slots:
    void init() {
        home = std::make_unique<support::TempHome>();
        platform::setSecrets(std::make_shared<FakeSecrets>());
        notifier = std::make_shared<FakeNotifier>();
        platform::setNotifier(notifier);
        // Has to come before the lines below, which register their replies on the running stub.
        QVERIFY(startService());
        // The id 7 is what makes "zm.news.seen:7" the marker key throughout the tests.
        stub->onJson("GET", "/me", Json{{"id", 7}, {"name", "Bozor"}, {"language", "uz"}});
        stub->on("GET", "/me/news", [this](const support::RecordedRequest&) {
            std::lock_guard l(answerMu);
            return support::StubReply::text(answer, status, "application/json");
        });
        // Qt Test uses one object for all slots and data rows, so the answer and the recorded
        // dialogs of the previous run must be cleared by hand.
        serve(Json{{"items", Json::array()}, {"last_id", 0}});
        dialogs.clear();
        // Records the items and finishes at once, so check() is not held up by a dialog. Tests of
        // the real dialog replace this hook through news_dialog::install().
        NewsWatcher::showDialog = [this](QList<Json> items) -> QCoro::Task<void> {
            dialogs << items;
            co_return;
        };
    }
    void cleanup() {
        home.reset();
        stub.reset();
        notifier.reset();
    }

    // --- the check ------------------------------------------------------------

    void firstCheckShowsOnlyTheFirstItem() {
        signIn();
        readyNotifications();
        Json items = Json::array();
        // Five items with no stored marker: a first check must not flood the user with old news,
        // so N1 alone is shown. The marker still moves to last_id, here 55, and not to the number
        // of items, which is why N2 to N5 don't come back later.
        for (int i = 1; i <= 5; ++i) items.push_back(item(("N" + std::to_string(i)).c_str(), "text"));
        serve(Json{{"items", items}, {"last_id", 55}});
        support::await(NewsWatcher::check());
        QCOMPARE(newsRequests().size(), size_t(1));
        QCOMPARE(QString::fromStdString(newsRequests()[0].target), QStringLiteral("/me/news?after=0"));
        QCOMPARE(Store::get("zm.news.seen:7"), std::optional<QString>("55"));
        QCOMPARE(notifier->list(), QStringList{"N1|text"});
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogTitles(0), QStringList{"N1"});
        QVERIFY(!NewsWatcher::checking());
    }

    // With a marker present, all items are shown once last_id has passed it (13 > 10).
    // Notifications go out in reverse of the served order, while the dialog keeps that order.
    void laterCheckShowsAllNewestFirst() {
        signIn();
        readyNotifications();
        Store::set("zm.news.seen:7", "10");
        serve(Json{{"items", Json::array({item("A", " a body "), item("B"), item("C", "c")})}, {"last_id", 13}});
        support::await(NewsWatcher::check());
        QCOMPARE(QString::fromStdString(newsRequests().at(0).target), QStringLiteral("/me/news?after=10"));
        // Bodies are trimmed on the way, and a missing body becomes an empty one.
        QCOMPARE(notifier->list(), (QStringList{"C|c", "B|", "A|a body"}));
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogTitles(0), (QStringList{"A", "B", "C"}));
        QCOMPARE(Store::get("zm.news.seen:7"), std::optional<QString>("13"));
        // The marker travels as the next "after".
        serve(Json{{"items", Json::array()}, {"last_id", 13}});
        support::await(NewsWatcher::check());
        QCOMPARE(QString::fromStdString(newsRequests().at(1).target), QStringLiteral("/me/news?after=13"));
        QCOMPARE(dialogs.size(), 1);
    }

    void markerWithoutItems_data() {
        QTest::addColumn<QString>("marker");  // "-" = absent
        QTest::addColumn<int>("lastId");
        QTest::addColumn<QString>("after");   // "-" = absent
        // Writing "0" here would end the first-check state, and the shop's first real news would
        // then be shown in full instead of as a single item.
        QTest::newRow("no news at all: no marker") << "-" << 0 << "-";
        QTest::newRow("first check moves to last_id") << "-" << 7 << "7";
        QTest::newRow("larger last_id moves on") << "5" << 9 << "9";
        QTest::newRow("smaller last_id stays") << "9" << 5 << "9";
        QTest::newRow("same last_id stays") << "9" << 9 << "9";
        // "x1" is not a number, so the comparison is 4 > 0 and the damaged value is replaced.
        QTest::newRow("damaged marker counts as 0") << "x1" << 4 << "4";
    }
    void markerWithoutItems() {
        QFETCH(QString, marker);
        QFETCH(int, lastId);
        QFETCH(QString, after);
        signIn();
        if (marker != "-") Store::set("zm.news.seen:7", marker);
        serve(Json{{"items", Json::array()}, {"last_id", lastId}});
        support::await(NewsWatcher::check());
        QCOMPARE(newsRequests().size(), size_t(1));
        QCOMPARE(Store::get("zm.news.seen:7"), after == "-" ? std::nullopt : std::optional<QString>(after));
        QVERIFY(notifier->list().isEmpty());
        QVERIFY(dialogs.isEmpty());
    }

    // What counts as the first check is the absence of a marker, not the number of requests made.
    // The empty answer leaves no marker, so the second check still shows A and drops B.
    void shopWithoutNewsStillGetsItsFirstCheck() {
        signIn();
        readyNotifications();
        support::await(NewsWatcher::check());  // empty, last_id 0: no marker
        QVERIFY(!Store::get("zm.news.seen:7"));
        serve(Json{{"items", Json::array({item("A"), item("B")})}, {"last_id", 2}});
        support::await(NewsWatcher::check());
        QCOMPARE(notifier->list(), QStringList{"A|"});
        QCOMPARE(dialogTitles(0), QStringList{"A"});
    }

    // Items count only if last_id is strictly greater than the marker. Against 10, both 4 and 10
    // fail, even though the answer carries two items.
    void lastIdNotPastTheMarkerShowsNothing_data() {
        QTest::addColumn<int>("lastId");
        QTest::newRow("going back") << 4;
        QTest::newRow("the same") << 10;
    }
    void lastIdNotPastTheMarkerShowsNothing() {
        QFETCH(int, lastId);
        signIn();
        readyNotifications();
        Store::set("zm.news.seen:7", "10");
        serve(Json{{"items", Json::array({item("A"), item("B")})}, {"last_id", lastId}});
        // Two polls: the marker stays, so the same answer never shows its items.
        support::await(NewsWatcher::check());
        support::await(NewsWatcher::check());
        QCOMPARE(newsRequests().size(), size_t(2));
        QCOMPARE(QString::fromStdString(newsRequests()[1].target), QStringLiteral("/me/news?after=10"));
        QCOMPARE(Store::get("zm.news.seen:7"), std::optional<QString>("10"));
        QVERIFY(notifier->list().isEmpty());
        QVERIFY(dialogs.isEmpty());

        // 11 is past 10, so the same watcher shows items again. The two silent polls have not
        // blocked it.
        serve(Json{{"items", Json::array({item("C")})}, {"last_id", 11}});
        support::await(NewsWatcher::check());
        QCOMPARE(notifier->list(), QStringList{"C|"});
        QCOMPARE(Store::get("zm.news.seen:7"), std::optional<QString>("11"));
    }

    // In several rows one part of the answer would be good enough by itself, such as 12 being past
    // the marker 5. The answer is dropped as a whole: no item is shown and the marker is left
    // alone.
    void unusableAnswersLeaveTheMarker_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("no last_id") << QByteArray(R"({"items": [{"title": "A"}]})") << 200;
        // A numeric string is not converted: "12" is treated like a missing last_id.
        QTest::newRow("last_id as text") << QByteArray(R"({"items": [{"title": "A"}], "last_id": "12"})") << 200;
        QTest::newRow("items not a list") << QByteArray(R"({"items": {"title": "A"}, "last_id": 12})") << 200;
        QTest::newRow("not json") << QByteArray("<html>") << 200;
        QTest::newRow("server error") << QByteArray(R"({"detail": "x"})") << 500;
    }
    void unusableAnswersLeaveTheMarker() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        signIn();
        readyNotifications();
        Store::set("zm.news.seen:7", "5");
        {
            // Sets the fields directly because serve() takes a Json value and could not send
            // "<html>". The fetched local hides the member status, hence this->.
            std::lock_guard l(answerMu);
            answer = body.toStdString();
            this->status = status;
        }
        // The second pass shows that a failed check clears its running flag. If it stayed set, the
        // next call would be dropped and one request would be counted instead of two.
        for (int i = 0; i < 2; ++i) support::await(NewsWatcher::check());
        // Nothing returns every minute, and the next check still runs.
        QCOMPARE(newsRequests().size(), size_t(2));
        QCOMPARE(Store::get("zm.news.seen:7"), std::optional<QString>("5"));
        QVERIFY(notifier->list().isEmpty());
        QVERIFY(dialogs.isEmpty());
        QVERIFY(!NewsWatcher::checking());
    }

    // The fraction is cut off, not rounded: 41.9 is stored as 41, where rounding would give 42.
    void fractionalLastIdIsCut() {
        signIn();
        serve(Json{{"items", Json::array()}, {"last_id", 41.9}});
        support::await(NewsWatcher::check());
        QCOMPARE(Store::get("zm.news.seen:7"), std::optional<QString>("41"));
    }

    void noRequestWithoutSessionOrShop() {
        // Signed out.
        support::await(NewsWatcher::check());
        QVERIFY(newsRequests().empty());
        // A token, but the shop could not be loaded yet.
        stub->onJson("GET", "/me", Json{{"detail", "down"}}, 503);
        support::await(Session::loginSuccess(QStringLiteral("tok")));
        QVERIFY(Session::authed());
        QVERIFY(!Session::shop());
        support::await(NewsWatcher::check());
        QVERIFY(newsRequests().empty());
    }

    // The key ends in the current shop's id, or in 0 when there is none. It is worked out anew on
    // each call, so changing from shop 7 to 12 moves to a separate marker and leaves the old one
    // in place.
    void markerFollowsTheShop() {
        QCOMPARE(NewsWatcher::key_(), QStringLiteral("zm.news.seen:0"));
        signIn();
        QCOMPARE(NewsWatcher::key_(), QStringLiteral("zm.news.seen:7"));
        Session::updateShop(Json{{"id", 12}, {"name", "Filial"}});
        QCOMPARE(NewsWatcher::key_(), QStringLiteral("zm.news.seen:12"));
    }

    void callsDuringAnOpenDialogAreDropped() {
        signIn();
        // The dialog stays open until the gate fires.
        DialogGate gate;
        // The hook below captures this counter and the gate by reference, so both must outlive the
        // suspended check. The await on first further down makes sure of that.
        int opened = 0;
        NewsWatcher::showDialog = [&](QList<Json>) -> QCoro::Task<void> {
            ++opened;
            co_await qCoro(&gate, &DialogGate::closed);
        };
        Store::set("zm.news.seen:7", "1");
        serve(Json{{"items", Json::array({item("A")})}, {"last_id", 2}});
        auto first = NewsWatcher::check();
        // Wait until the dialog is really open. Before that, the second call would not be testing
        // the state meant here.
        QVERIFY(support::spinUntil([&] { return opened == 1; }));
        // This await returns although the gate is still closed. A queued check would wait for the
        // first one, which can't end before the signal is sent.
        support::await(NewsWatcher::check());  // dropped, not queued
        QCOMPARE(newsRequests().size(), size_t(1));
        // Posted to the event loop, so the signal is sent while the await below is already running
        // that loop.
        QTimer::singleShot(0, &gate, [&gate] { emit gate.closed(); });
        support::await(std::move(first));
        QVERIFY(!NewsWatcher::checking());
        // One more check must reach the service, which proves that the running flag was cleared
        // when the dialog closed.
        serve(Json{{"items", Json::array()}, {"last_id", 2}});
        support::await(NewsWatcher::check());
        QCOMPARE(newsRequests().size(), size_t(2));
    }

    void notificationTexts_data() {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<QString>("shown");
        // The application's name stands in for a missing title.
        QTest::newRow("no title") << QByteArray(R"({"body": "b"})") << "Zelmora|b";
        QTest::newRow("blank body") << QByteArray(R"({"title": "T", "body": "   "})") << "T|";
        QTest::newRow("trimmed body") << QByteArray(R"({"title": "T", "body": "\n x \t"})") << "T|x";
        // The text reaches the notifier exactly as written. Escaping belongs to the Windows
        // notifier, which builds XML, and doing it here as well would show entities to the user.
        QTest::newRow("as typed") << QByteArray(Json{{"title", "a<b>&\"c\x27"}}.dump().c_str()) << "a<b>&\"c\x27|";
    }
    void notificationTexts() {
        QFETCH(QByteArray, item);
        QFETCH(QString, shown);
        readyNotifications();
        support::await(NewsWatcher::osShow_(Json::parse(item.toStdString())));
        QCOMPARE(notifier->list(), QStringList{shown});
    }

    void lonelyItemWithoutTitle() {
        signIn();
        readyNotifications();
        // The substitute title is used for the notification alone. The dialog gets the item as it
        // came, so its heading stays empty, and a body of blanks produces no label.
        serve(Json{{"items", Json::array({item(nullptr, "   ")})}, {"last_id", 3}});
        support::await(NewsWatcher::check());
        QCOMPARE(notifier->list(), QStringList{"Zelmora|"});
        NewsDialog dlg(dialogs.at(0));
        QCOMPARE(dlg.titleText(), QString());
        QVERIFY(dlg.findChildren<QLabel*>("newsItemBody").isEmpty());
    }

    // --- Windows toasts -------------------------------------------------------

    void xmlEscaping_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("plain") << "Salom" << "Salom";
        // The input is plain text, not XML, so an ampersand that already looks like an entity is
        // escaped too and appears on screen as typed.
        QTest::newRow("ampersand first") << "a&lt;" << "a&amp;lt;";
        // The ampersand has to be replaced before the other characters. If it came last, the
        // "&lt;" made from "<" would turn into "&amp;lt;".
        QTest::newRow("all") << "<a href=\"x\">&</a>" << "&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;";
        QTest::newRow("apostrophe stays") << "it's" << "it's";
    }
    void xmlEscaping() {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        QCOMPARE(NewsWatcher::xml_(text), escaped);
    }

    void toastXmlShape() {
        QCOMPARE(platform::toastXml("T&1", "B<2>"),
                 QStringLiteral("<toast><visual><binding template=\"ToastGeneric\"><text>T&amp;1</text>"
                                "<text>B&lt;2&gt;</text></binding></visual></toast>"));
        // An empty body leaves out the second text element instead of writing an empty one.
        QCOMPARE(platform::toastXml("\"T\"", ""),
                 QStringLiteral("<toast><visual><binding template=\"ToastGeneric\"><text>&quot;T&quot;</text>"
                                "</binding></visual></toast>"));
    }

    void windowsCommands_data() {
        QTest::addColumn<bool>("withIcon");
        QTest::newRow("icon present") << true;
        QTest::newRow("no icon file") << false;
    }
    void windowsCommands() {
        QFETCH(bool, withIcon);
        // The runner must be in place before the notifier starts, because the registry commands
        // are issued during that start.
        auto runner = std::make_shared<RecordingRunner>();
        platform::setProcesses(runner);
        const QString icon = home->file("assets/app_icon.png");
        // The notifier is given the path in both rows; only the file's existence differs. QFile
        // does not create missing folders, hence mkpath, and f closes at the end of this block,
        // before the notifier looks for the file.
        if (withIcon) {
            QDir().mkpath(QFileInfo(icon).absolutePath());
            QFile f(icon);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("png");
        }
        platform::setNotifier(platform::windowsNotifier([icon] { return icon; }));
        support::await(NewsWatcher::initOs_());
        QVERIFY(NewsWatcher::notificationsReady());
        const QString key = "HKCU\\Software\\Classes\\AppUserModelId\\Uz.Zelmora.App";
        auto calls = runner->all();
        // One command registers the display name; the icon gets its own command, and only if the
        // file is there.
        QCOMPARE(calls.size(), withIcon ? 2 : 1);
        QCOMPARE(calls[0].program, QStringLiteral("reg"));
        QCOMPARE(calls[0].args, (QStringList{"add", key, "/v", "DisplayName", "/d", "Zelmora", "/f"}));
        if (withIcon) {
            QCOMPARE(calls[1].program, QStringLiteral("reg"));
            QCOMPARE(calls[1].args,
                     (QStringList{"add", key, "/v", "IconUri", "/d", QDir::toNativeSeparators(icon), "/f"}));
        }

        support::await(NewsWatcher::osShow_(Json{{"title", "Aksiya <50%> & \"bonus\""}, {"body", " Yangi  "}}));
        // The earlier list does not contain the PowerShell start, so it is fetched again. ps
        // refers into this list, which must stay unchanged while ps is in use.
        calls = runner->all();
        const auto& ps = calls.last();
        QCOMPARE(ps.program, QStringLiteral("powershell.exe"));
        QCOMPARE(ps.args.size(), 6);
        QCOMPARE(ps.args.mid(0, 5),
                 (QStringList{"-NoProfile", "-NonInteractive", "-WindowStyle", "Hidden", "-EncodedCommand"}));
        const QString script = decodeUtf16Base64(ps.args[5]);
        // Splitting on "; " is reliable because the news text sits in the script as Base64, whose
        // alphabet has neither semicolons nor spaces.
        const QStringList parts = script.split(QStringLiteral("; "));
        QCOMPARE(parts.size(), 5);
        QCOMPARE(parts[0], QStringLiteral("$null = [Windows.UI.Notifications.ToastNotificationManager, "
                                          "Windows.UI.Notifications, ContentType = WindowsRuntime]"));
        QCOMPARE(parts[1], QStringLiteral("$null = [Windows.Data.Xml.Dom.XmlDocument, Windows.Data.Xml.Dom.XmlDocument, "
                                          "ContentType = WindowsRuntime]"));
        QCOMPARE(parts[2], QStringLiteral("$x = New-Object Windows.Data.Xml.Dom.XmlDocument"));
        // The Base64 stands between single quotes. It can't contain an apostrophe, so no title or
        // body can end the PowerShell string early.
        const QString pre = "$x.LoadXml([Text.Encoding]::UTF8.GetString([Convert]::FromBase64String('";
        QVERIFY(parts[3].startsWith(pre));
        QVERIFY(parts[3].endsWith("')))"));
        // Cuts out the payload between the prefix and the closing "')))", which is four characters
        // long: the quote and one bracket for each of the three open calls.
        const QByteArray xml = QByteArray::fromBase64(parts[3].mid(pre.size(), parts[3].size() - pre.size() - 4).toLatin1());
        QCOMPARE(QString::fromUtf8(xml),
                 QStringLiteral("<toast><visual><binding template=\"ToastGeneric\"><text>Aksiya &lt;50%&gt; &amp; "
                                "&quot;bonus&quot;</text><text>Yangi</text></binding></visual></toast>"));
        // The id passed here equals the last part of the registry key above. Windows finds the
        // display name and icon through it, so the two must change together.
        QCOMPARE(parts[4], QStringLiteral("[Windows.UI.Notifications.ToastNotificationManager]::CreateToastNotifier("
                                          "'Uz.Zelmora.App').Show([Windows.UI.Notifications.ToastNotification]::new($x))"));
    }

    void unicodeTitleSurvivesTheEncodings() {
        auto runner = std::make_shared<RecordingRunner>();
        platform::setProcesses(runner);
        platform::setNotifier(platform::windowsNotifier([] { return QString(); }));
        readyNotifications();
        // Mixes Cyrillic, an emoji that needs a surrogate pair in UTF-16 and a typographic
        // apostrophe. The text passes through UTF-8 and Base64 inside a script that is itself
        // encoded as UTF-16 and Base64.
        support::await(NewsWatcher::osShow_(Json{{"title", "Новости 🎉 o‘zbek"}}));
        const QString script = decodeUtf16Base64(runner->all().last().args[5]);
        const QString pre = "FromBase64String('";
        // Points just past the opening quote; the payload runs from there to the next quote.
        const qsizetype at = script.indexOf(pre) + pre.size();
        const QString b64 = script.mid(at, script.indexOf("'", at) - at);
        QVERIFY(QString::fromUtf8(QByteArray::fromBase64(b64.toLatin1())).contains(QStringLiteral("Новости 🎉 o‘zbek")));
    }

    void regThatCannotStartKeepsTheDialog() {
        auto runner = std::make_shared<RecordingRunner>();
        // With reg refusing to start, the notifier's start fails and notifications stay off. News
        // must not depend on that: the dialog still gets both items and the marker still moves to
        // 3.
        runner->canStart = false;
        platform::setProcesses(runner);
        platform::setNotifier(platform::windowsNotifier([] { return QString(); }));
        support::await(NewsWatcher::initOs_());
        QVERIFY(!NewsWatcher::notificationsReady());
        signIn();
        Store::set("zm.news.seen:7", "1");
        serve(Json{{"items", Json::array({item("A"), item("B")})}, {"last_id", 3}});
        support::await(NewsWatcher::check());
        // No toast may be attempted after a failed start. The runner records refused starts too,
        // so an attempt would show up here.
        for (const auto& c : runner->all()) QVERIFY(c.program != QStringLiteral("powershell.exe"));
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogTitles(0), (QStringList{"A", "B"}));
        QCOMPARE(Store::get("zm.news.seen:7"), std::optional<QString>("3"));
    }

    // --- timing ---------------------------------------------------------------

    void startPollsAfterTheFirstDelayAndThenPeriodically() {
        signIn();
        // Milliseconds: the first check after 60, then one every 150. They have to be set before
        // start(), which creates the timer with them.
        NewsWatcher::setIntervals(60, 150);
        NewsWatcher::start();
        QVERIFY(NewsWatcher::pollTimer());
        QCOMPARE(NewsWatcher::pollTimer()->interval(), 150);
        // start() itself sends nothing; the first request waits for its delay.
        QVERIFY(newsRequests().empty());
        QVERIFY(support::spinUntil([&] { return newsRequests().size() >= 1; }, 3000));
        // Three requests need the periodic timer, as the first delay accounts for just one. The
        // test uses >= because more polls may arrive while it is waiting.
        QVERIFY(support::spinUntil([&] { return newsRequests().size() >= 3; }, 5000));
        // A second start makes no second timer.
        const QTimer* t = NewsWatcher::pollTimer();
        NewsWatcher::start();
        QCOMPARE(NewsWatcher::pollTimer(), t);
    }

    void builtInIntervals() {
        NewsWatcher::start();
        // One minute in milliseconds. The timer is created even though nobody is signed in; the
        // check itself decides whether to send a request.
        QCOMPARE(NewsWatcher::pollTimer()->interval(), 60'000);
        NewsWatcher::reset();
    }

    // The notifier's start runs on a worker: replacing the notifier meanwhile
    // (a test's fixture, the platform's setting) must not pull it from under
    // that work, which called into a destroyed object.
    void aNotifierReplacedWhileStartingStaysAlive() {
        // Its init() blocks the worker until open is set, which holds the start in the middle for
        // as long as the test needs. Both flags are atomic because the test and the worker use
        // them at the same time.
        struct Gate final : platform::Notifier {
            std::atomic<bool> open{false};
            std::atomic<bool> entered{false};
            bool init(QString*) override {
                entered = true;
                while (!open) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return true;
            }
            bool show(const QString&, const QString&, QString*) override { return true; }
        };
        auto gate = std::make_shared<Gate>();
        // The move below leaves gate empty, so the test keeps a plain pointer to control the
        // object and a weak one to see whether it is alive. A shared pointer kept here would hold
        // the object itself and make the test pass for the wrong reason.
        Gate* raw = gate.get();
        std::weak_ptr<Gate> watch = gate;
        platform::setNotifier(std::move(gate));
        bool done = false;
        auto run = [&]() -> QCoro::Task<void> {
            co_await NewsWatcher::initOs_();
            done = true;
        };
        auto task = run();
        // Replacing the notifier before the worker is inside init() would not test a start in
        // progress.
        QVERIFY(support::spinUntil([&] { return raw->entered.load(); }));
        platform::setNotifier(notifier);
        const bool held = !watch.expired();  // by the work, not by the platform any more
        // raw may be used only while the object is alive. The gate is opened before the QVERIFY,
        // because a failing QVERIFY leaves the function at once and the worker would then wait
        // forever.
        if (held) raw->open = true;
        QVERIFY(held);
        QVERIFY(support::spinUntil([&] { return done; }));
        QVERIFY(NewsWatcher::notificationsReady());
        // The work must also give up its share when it ends, so the replaced notifier is destroyed
        // and not kept.
        QVERIFY(support::spinUntil([&] { return watch.expired(); }));
    }

    void returningToTheWindowChecksAtOnce() {
        signIn();
        auto& w = NewsWatcher::instance();
        // Becoming active at program start is not a return to the window, so it must not trigger a
        // check; the first delay covers that case.
        w.didChangeAppLifecycleState(Qt::ApplicationActive);  // the first activation
        support::spinFor(50);
        QVERIFY(newsRequests().empty());
        w.didChangeAppLifecycleState(Qt::ApplicationInactive);
        support::spinFor(20);
        QVERIFY(newsRequests().empty());
        w.didChangeAppLifecycleState(Qt::ApplicationActive);
        // Also waits for the check to end. A check still running would cause the one from the next
        // activation to be dropped.
        QVERIFY(support::spinUntil([&] { return newsRequests().size() == 1 && !NewsWatcher::checking(); }));
        // Hidden counts as leaving the window just as Inactive does.
        w.didChangeAppLifecycleState(Qt::ApplicationHidden);
        w.didChangeAppLifecycleState(Qt::ApplicationActive);
        QVERIFY(support::spinUntil([&] { return newsRequests().size() == 2; }));
    }

    // --- the dialog -----------------------------------------------------------

    void dialogOverTheNavigator() {
        // Replaces the recording hook that init() has set, so it must run inside the test.
        news_dialog::install();
        Navigator nav;
        nav.resize(900, 700);
        nav.show();
        // The dialog is opened over the attached navigator; without one, no dialog appears and the
        // check goes on.
        toast::navigatorKey().attach(&nav);
        signIn();
        Store::set("zm.news.seen:7", "1");
        serve(Json{{"items", Json::array({item("Birinchi", " Matn <b>bold</b> "), item("Ikkinchi", "  ")})},
                   {"last_id", 3}});
        // Not awaited yet: the check stays suspended until the dialog is closed further down.
        auto running = NewsWatcher::check();
        NewsDialog* dlg = nullptr;
        QVERIFY(support::spinUntil([&] {
            // The dialog is created inside the check, so the test has to find it among the
            // top-level windows.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<NewsDialog*>(w); d && d->isVisible()) dlg = d;
            return dlg != nullptr;
        }));
        QCOMPARE(dlg->titleText(), QStringLiteral("Yangiliklar"));
        QStringList titles;
        for (auto* l : dlg->findChildren<QLabel*>("newsItemTitle")) titles << l->text();
        QCOMPARE(titles, (QStringList{"Birinchi", "Ikkinchi"}));
        const auto bodies = dlg->findChildren<QLabel*>("newsItemBody");
        // Two items but one body label, since the second body is blank.
        QCOMPARE(bodies.size(), 1);
        QCOMPARE(bodies[0]->text(), QStringLiteral("Matn <b>bold</b>"));
        // Plain text makes the tags appear as typed; QLabel's automatic format could render them
        // as markup.
        QCOMPARE(bodies[0]->textFormat(), Qt::PlainText);
        QCOMPARE(dlg->okButton()->text(), QStringLiteral("Tushunarli"));
        // Checks while it is open are dropped.
        support::await(NewsWatcher::check());
        QCOMPARE(newsRequests().size(), size_t(1));
        QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
        support::await(std::move(running), 5000);
        QVERIFY(!NewsWatcher::checking());
        // nav is a local object and is about to be destroyed, so the global key must let go of it
        // first.
        toast::navigatorKey().detach();
    }

    void dialogClosesOnAClickOutsideAndSpeaksRussian() {
        // Set before the dialog is built, so that its heading and button are created with the
        // Russian texts.
        I18n::setLang(QStringLiteral("ru"));
        NewsDialog dlg({item("A"), item("B")});
        dlg.resize(900, 700);
        dlg.show();
        QCOMPARE(dlg.titleText(), QStringLiteral("Новости"));
        QCOMPARE(dlg.okButton()->text(), QStringLiteral("Понятно"));
        QSignalSpy finished(&dlg, &QDialog::finished);
        // A click on the card itself must not close the dialog. The point near the corner, used
        // next, lies outside the card and does.
        QTest::mouseClick(dlg.card(), Qt::LeftButton, {}, QPoint(dlg.card()->width() / 2, 30));
        QCOMPARE(finished.size(), 0);
        QTest::mouseClick(&dlg, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(finished.size(), 1);
    }

    void noNavigatorNoDialog() {
        news_dialog::install();
        // With no navigator the hook must return instead of waiting for a dialog that can't open.
        // Otherwise the check would never end and would block all later ones; here it ends and the
        // marker moves to 3.
        toast::navigatorKey().detach();
        signIn();
        Store::set("zm.news.seen:7", "1");
        serve(Json{{"items", Json::array({item("A")})}, {"last_id", 3}});
        support::await(NewsWatcher::check(), 5000);
        QCOMPARE(Store::get("zm.news.seen:7"), std::optional<QString>("3"));
        for (QWidget* w : QApplication::topLevelWidgets()) QVERIFY(!qobject_cast<NewsDialog*>(w) || !w->isVisible());
    }
};

// Creates the QApplication that the widgets and the event loop need. The moc file is included
// below because the Q_OBJECT classes are defined in this source file and not in a header.
QTEST_MAIN(TstNews)
#include "tst_news.moc"

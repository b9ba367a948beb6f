// The desk's voice cart: reading the service's answer, what a sentence sends
// (blank ones nothing, one at a time, an answer after the dialog went), the
// guess mark, the count, total and button, removing lines, the microphone's
// notices and a recognised sentence, letting the voice go however the dialog
// closes, a failed request, the cart's own price, and a sentence spoken at the
// desk against the demo service whose lines land in the cart.
#include "screens/pos/pos_voice.h"

#include "app/root.h"
#include "core/api.h"
#include "core/async.h"
#include "core/carts/carts.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/platform/appearance_source.h"
#include "core/platform/speech.h"
#include "core/voice.h"
#include "screens/pos/pos_controller.h"
#include "screens/pos/pos_shell.h"
#include "screens/pos/pos_views.h"
#include "ui/anim/anim.h"
#include "ui/fonts.h"
#include "ui/navigator.h"
#include "ui/toast.h"

#include "support/held_route.h"
#include "support/pos_desk_app.h"
#include "support/service_fixture.h"
#include "support/toast_log.h"
#include "support/wait.h"

#include <QLineEdit>
#include <QtTest>

#include <memory>

namespace {

// The parse result is dereferenced without a check, so every text passed here must be valid JSON.
Json voiceJson(const char* text) { return *json::parse(QByteArray(text)); }

// "1 250 000" with the grouping the app writes.
QString voiceG(const char* spaced) {
    // The separator is taken from the app's own output: 1000 is written as "1", the separator,
    // "000", so the character at index 1 is the one to use. Expected numbers can then be typed
    // with plain spaces, and "24 500" turns into whatever i18n::group would print.
    const QString sep = i18n::group(1000).mid(1, 1);
    return QString::fromUtf8(spaced).replace(QLatin1Char(' '), sep);
}

// A recogniser that starts or refuses as told, and counts what it was asked.
struct VoiceFakeSpeech : platform::SpeechRecognizer {
    // What start() returns to its caller. It is false by default, so a test that needs a listening
    // voice must set it before tapping the microphone.
    bool begin = false;
    // A non-empty text is reported through the failed event during start(), before the coroutine
    // returns. An empty one means a refusal that gives no reason.
    QString failWith;
    int starts = 0, cancels = 0;
    // Kept after start() so that a test can call partial and final by hand, at the moment it
    // chooses.
    platform::SpeechEvents events;
    QCoro::Task<bool> start(platform::SpeechEvents e) override {
        ++starts;
        events = std::move(e);
        if (!failWith.isEmpty() && events.failed) events.failed(failWith);
        co_return begin;
    }
    // Counts the call and leaves the stored events alone, which lets a test send a sentence after
    // the voice was let go and check that nobody takes it.
    void cancel() override { ++cancels; }
};

// Where the dialog's outcome lands. An empty result alone could mean either that the dialog is
// still open or that it closed without adding, so done tells the two apart.
struct VoiceRun {
    bool done = false;
    std::optional<QList<VoiceCartItem>> result;
};
// The run is held by shared pointer in the coroutine's own frame, so writing the outcome stays
// valid even if the host has already been destroyed. The result is stored before done is set, so a
// test that has waited for done can read the result at once.
QCoro::Task<void> runVoiceDialog(QWidget* context, std::shared_ptr<VoiceRun> run) {
    QCoro::Task<std::optional<QList<VoiceCartItem>>> t = pos_voice::showPosVoice(context);
    run->result = co_await std::move(t);
    run->done = true;
}

// A null widget is recorded as a failure and the click is skipped. QVERIFY returns from this
// helper and not from the test that called it, so the lines after the call still run.
void voiceClick(QWidget* w) {
    QVERIFY(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// The dialog over a navigator, its notices recorded.
struct VoiceHost {
    // Declared first and so destroyed last: the messenger and the toast log are both built on this
    // navigator and must go before it.
    Navigator root;
    QWidget* page = new QWidget;
    std::unique_ptr<Messenger> messenger;
    std::unique_ptr<support::ToastLog> toasts;
    std::shared_ptr<VoiceRun> run = std::make_shared<VoiceRun>();

    // The dialog and its notices find their navigator and messenger through two global keys, so
    // both are attached here, before a test can open anything. The log comes last and records the
    // notices raised from then on.
    VoiceHost() {
        root.setFirst(page);
        toast::navigatorKey().attach(&root);
        messenger = std::make_unique<Messenger>(&root);
        toast::messengerKey().attach(messenger.get());
        toasts = std::make_unique<support::ToastLog>(&root);
        root.resize(1280, 800);
        root.show();
    }
    // The global keys are detached while the navigator and messenger still exist, since members
    // are destroyed after this body. Otherwise the keys would point at dead objects when the next
    // test starts.
    ~VoiceHost() {
        root.hide();
        toast::messengerKey().detach();
        toast::navigatorKey().detach();
    }
    // Starts the dialog without waiting for its result, then runs the event loop until its view
    // appears under the navigator. False means it never appeared, and the other helpers must not
    // be used then, because submit() dereferences the view.
    bool open() {
        async::detach(runVoiceDialog(page, run), "test voice dialog");
        return support::spinUntil([&] { return view() != nullptr; });
    }
    // Looked up afresh on each call and never cached, so it turns null once the dialog is gone.
    // Tests use that to check that it closed, and st() turns null with it.
    PosVoice* view() const { return root.findChild<PosVoice*>(); }
    PosVoiceState* st() const { return view() ? view()->state() : nullptr; }
    // A label that is missing and one that is hidden both give an empty string, so comparing with
    // QString() checks that nothing is shown.
    QString label(const QString& name) const {
        auto* l = root.findChild<PosLabel*>(name);
        return l && l->isVisibleTo(&root) ? l->text() : QString();
    }
    PosButton* addButton() const { return root.findChild<PosButton*>(QStringLiteral("posVoiceAdd")); }
    // Types and sends as a cashier would, through key events. The field is cleared first, because
    // a sentence left from before would otherwise run together with the new one.
    void submit(const QString& text) {
        QLineEdit* f = view()->field();
        f->clear();
        QTest::keyClicks(f, text);
        QTest::keyClick(f, Qt::Key_Return);
    }
    // Flattens each notice to "tone|title|subtitle", so one comparison checks the wording, the
    // order and that there were no extra notices. A notice without a subtitle ends in a bare bar,
    // as in "bad|...|".
    QStringList shown() const {
        QStringList out;
        for (const auto& t : toasts->shown) out << t.tone + "|" + t.title + "|" + t.subtitle;
        return out;
    }
};

// The default answer: two matched lines, both scored above 0.85 and so without a guess mark.
const char* kVoiceTwo = R"({"lines":[
    {"product":{"id":101,"name":"Non","sell_price":4000,"stock":60},"said":"uch dona non","qty":3,"score":0.97},
    {"product":{"id":102,"name":"Sut 1 l","sell_price":12500,"stock":24},"said":"bitta sut","qty":1,"score":0.9}]})";

// One matched line whose score of 0.6 brings up the guess mark. The name is left empty and filled
// in by the test that uses it.
const char* kVoiceLongName = R"({"lines":[{"said":"tushonka","qty":1,"score":0.6,
    "product":{"id":7,"name":"","sell_price":30400}}]})";

} // namespace

// Every test gets a fresh service and a fresh fake recogniser from init(). The recogniser is
// shared with the platform layer, so a test can script it and read its counters while the dialog
// is using it.
class TstPosVoice : public QObject, public support::ServiceFixture {
    Q_OBJECT

    std::shared_ptr<VoiceFakeSpeech> speech;

    // Sets the reply for the posts that follow. Calling it again replaces the earlier reply, which
    // is how a test recovers from an error it set up itself.
    void answerWith(const char* answer) { stub->onJson("POST", "/voice/cart", voiceJson(answer)); }
    // Counts requests as they reach the stub, including those whose answer is still held back.
    // Waiting for posts() == 1 therefore means "sent", not "answered".
    size_t posts() const { return stub->requestsTo("POST", "/voice/cart").size(); }

private slots:
    // The bundled fonts, as the app loads them at start: the wrap tests measure texts in them.
    void initTestCase() { fonts::loadBundled(); }
    // The reset comes first so that nothing from the previous test carries over. The recogniser
    // and the two-line answer are defaults that a test may replace before it opens the dialog.
    void init() {
        support::resetAll();
        QVERIFY(startHomeAndService());
        speech = std::make_shared<VoiceFakeSpeech>();
        platform::setSpeech(speech);
        answerWith(kVoiceTwo);
    }
    void cleanup() {
        // Takes the fake away again, so the next test cannot reach this one's recogniser through
        // the platform layer.
        platform::setSpeech(nullptr);
        stopService(30);
    }

    // ---- the answer

    void readDefaults_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("lines");  // said|qty|product name or -|score
        QTest::newRow("no lines key") << R"({"items":[]})" << QStringList{};
        QTest::newRow("lines not a list") << R"({"lines":{"said":"non"}})" << QStringList{};
        QTest::newRow("not an object") << R"([1,2])" << QStringList{};
        // A line with no keys is still a line: nothing said, quantity 1, no product, score 0.
        // Because the score falls back to 0, a matched line without one counts as a guess.
        QTest::newRow("empty line: the defaults") << R"({"lines":[{}]})" << QStringList{"|1|-|0"};
        QTest::newRow("items that are no maps dropped")
            << R"({"lines":[3,"non",null,{"said":"non","qty":2}]})" << QStringList{"non|2|-|0"};
        QTest::newRow("all given")
            << R"({"lines":[{"product":{"name":"Non"},"said":"uch non","qty":3,"score":0.97}]})"
            << QStringList{"uch non|3|Non|0.97"};
        QTest::newRow("numbers as text")
            << R"({"lines":[{"product":{"name":"Shakar"},"said":12,"qty":"2.5","score":"0.5"}]})"
            << QStringList{"12|2.5|Shakar|0.5"};
        QTest::newRow("a product that is no map is none")
            << R"({"lines":[{"product":"Non","said":"non"},{"product":[],"said":"x"}]})" << QStringList{"non|1|-|0", "x|1|-|0"};
        QTest::newRow("unreadable qty and score take the defaults")
            << R"({"lines":[{"said":"sut","qty":"bir oz","score":{}}]})" << QStringList{"sut|1|-|0"};
    }
    // Reads the answer with the static reader alone, without a dialog or a request. Each line is
    // flattened to one string, with "-" where there is no product, so a failing row shows all four
    // values together.
    void readDefaults() {
        QFETCH(QString, answer);
        QFETCH(QStringList, lines);
        QStringList got;
        for (const PosVoiceLine& l : PosVoiceState::read(*json::parse(answer)))
            got << QStringList{l.said, QString::number(l.qty), l.product ? l.product->name() : "-", QString::number(l.score)}.join('|');
        QCOMPARE(got, lines);
    }

    // ---- sending a sentence

    void blankSentencesSendNothing_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("spaces") << "    ";
        QTest::newRow("tabs and a line break") << "\t \n";
    }
    // Uses a bare state without a dialog. The parse is awaited to its end, so the zero requests
    // checked below are final and not merely early.
    void blankSentencesSendNothing() {
        QFETCH(QString, text);
        PosVoiceState st;
        support::await(st.parse(text));
        QVERIFY(!st.parsing());
        QVERIFY(!st.lines());
        QCOMPARE(st.heard(), QString());
        QCOMPARE(posts(), size_t(0));
    }

    void sentenceIsTrimmedAndSentOnce() {
        // The stub takes the request but keeps the answer until the flag is set. That holds the
        // dialog in its parsing state for as long as the checks need.
        const support::Release release = support::holdRoute(*stub, "POST", "/voice/cart", voiceJson(kVoiceTwo));
        VoiceHost h;
        QVERIFY(h.open());
        h.submit("  uch dona non, bitta sut  ");
        QVERIFY(support::spinUntil([&] { return posts() == 1; }));
        QVERIFY(h.st()->parsing());
        QVERIFY(h.root.findChild<QWidget*>("posVoiceParsing"));
        QCOMPARE(h.label("posVoiceHeard"), QStringLiteral("\u201Cuch dona non, bitta sut\u201D"));
        // A second sentence while the first is on its way is refused.
        h.submit("ikki kilo shakar");
        // The same refusal asked of the state directly. Without this the test could pass just
        // because the field did not send, while parse() itself would let a second request out.
        async::detach(h.st()->parse("ikki kilo shakar"), "test second parse");
        // Gives a wrongly sent second request time to arrive before the count is checked.
        support::spinFor(50);
        *release = true;
        QVERIFY(support::spinUntil([&] { return !h.st()->parsing(); }, 5000));
        QCOMPARE(posts(), size_t(1));
        QCOMPARE(stub->requestsTo("POST", "/voice/cart")[0].json(), Json({{"text", "uch dona non, bitta sut"}}));
        QCOMPARE(h.st()->lines()->size(), qsizetype(2));
        QCOMPARE(h.st()->heard(), "uch dona non, bitta sut");
        QVERIFY(!h.root.findChild<QWidget*>("posVoiceParsing"));
    }

    void answerAfterCloseIsDropped() {
        const support::Release release = support::holdRoute(*stub, "POST", "/voice/cart", voiceJson(kVoiceTwo));
        // The state alone: closed while the answer is on its way.
        {
            // Scoped to this block, so the state is destroyed after its late answer has been let
            // through and before the dialog half of the test begins.
            PosVoiceState st;
            QSignalSpy changed(&st, &PosVoiceState::changed);
            async::detach(st.parse("uch dona non"), "test parse");
            QVERIFY(support::spinUntil([&] { return posts() == 1; }));
            st.close();
            // Counted after close(), so a signal that closing itself sends does not matter. What
            // must not happen is a further one when the answer arrives.
            const int before = changed.count();
            *release = true;
            // There is no event to wait for when nothing should happen, so the loop runs for a
            // fixed time in which the released answer can come in.
            support::spinFor(150);
            QVERIFY(!st.lines());
            QCOMPARE(changed.count(), before);
        }
        // The dialog dismissed while parsing: nothing returned, nothing shown, nothing breaks.
        *release = false;
        VoiceHost h;
        QVERIFY(h.open());
        h.submit("bitta sut");
        // Two, because the state in the block above already made the first request on the same
        // stub.
        QVERIFY(support::spinUntil([&] { return posts() == 2; }));
        h.root.pop();
        QVERIFY(support::spinUntil([&] { return h.run->done; }));
        QVERIFY(!h.run->result);
        *release = true;
        support::spinFor(150);
        QVERIFY(h.shown().isEmpty());
        QVERIFY(!h.view());
    }

    void failureKeepsLinesAndText() {
        VoiceHost h;
        QVERIFY(h.open());
        h.submit("uch dona non, bitta sut");
        QVERIFY(support::spinUntil([&] { return h.st()->lines().has_value() && !h.st()->parsing(); }));
        // Drops the second line, so that the failure below has both an answer and a removal to
        // preserve. One line is then left to count.
        h.st()->remove(1);
        stub->onJson("POST", "/voice/cart", {{"error", "server_error"}, {"message", "Server xatosi"}}, 500);
        h.submit("ikki kilo shakar");
        QVERIFY(support::spinUntil([&] { return !h.shown().isEmpty(); }));
        // Waited for separately from the notice, since the notice may be shown before the parsing
        // flag falls.
        QVERIFY(support::spinUntil([&] { return !h.st()->parsing(); }));
        QCOMPARE(h.toasts->shown.first().tone, "bad");
        QVERIFY(h.toasts->shown.first().subtitle.contains("Server xatosi"));
        // The last answer and its removal stay; the typed sentence too, to send again.
        QCOMPARE(h.st()->kept().size(), qsizetype(1));
        QCOMPARE(h.view()->field()->text(), "ikki kilo shakar");
        QCOMPARE(h.label("posVoiceCount"), "1 xil tovar topildi");
        answerWith(kVoiceTwo);
        // Return is pressed on the field as it stands. submit() would clear and retype the
        // sentence, and so hide whether the failed one had been kept.
        QTest::keyClick(h.view()->field(), Qt::Key_Return);
        // The third request: the first answer, the failed one and this retry. Its answer replaces
        // the old one and forgets the removal, so both lines are back.
        QVERIFY(support::spinUntil([&] { return posts() == 3 && !h.st()->parsing(); }));
        QCOMPARE(h.st()->kept().size(), qsizetype(2));
    }

    // ---- what the column shows

    void guessMark_data() {
        QTest::addColumn<QString>("score");  // the JSON value, "" = no key
        QTest::addColumn<bool>("matched");
        QTest::addColumn<bool>("guess");
        // The mark needs a matched product and a score strictly below 0.85. So 0.8499 is marked
        // and 0.85 is not, while a line without a product is not marked even at 0.1.
        QTest::newRow("just below") << "0.8499" << true << true;
        QTest::newRow("exactly 0.85") << "0.85" << true << false;
        QTest::newRow("above") << "0.97" << true << false;
        QTest::newRow("no score") << "" << true << true;
        QTest::newRow("score as text below") << "\"0.5\"" << true << true;
        QTest::newRow("unmatched, low score: no mark") << "0.1" << false << false;
    }
    void guessMark() {
        QFETCH(QString, score);
        QFETCH(bool, matched);
        QFETCH(bool, guess);
        // Builds one line with its optional keys left out entirely when the row says so. For
        // "0.85" and matched it gives said "non", qty 1, score 0.85 and the product; for an empty
        // score the key is absent, not null.
        const QString line = QString(R"({"said":"non","qty":1%1%2})")
                                 .arg(score.isEmpty() ? QString() : ",\"score\":" + score)
                                 .arg(matched ? R"(,"product":{"id":101,"name":"Non","sell_price":4000})" : "");
        stub->onJson("POST", "/voice/cart", *json::parse("{\"lines\":[" + line + "]}"));
        VoiceHost h;
        QVERIFY(h.open());
        h.submit("non");
        QVERIFY(support::spinUntil([&] { return h.st()->lines().has_value() && !h.st()->parsing(); }));
        QCOMPARE(h.root.findChild<QWidget*>("posVoiceGuess") != nullptr, guess);
        QCOMPARE(h.label("posVoiceTitle"), matched ? "Non" : "Bunday tovar topilmadi");
        QCOMPARE(h.label("posVoiceAmount"), matched ? voiceG("4 000") : "—");
        // A matched line leads with its unit price and then what was heard. An unmatched one has
        // no price to show, so it has the heard text alone and a dash for its amount.
        QCOMPARE(h.label("posVoiceSecond"),
                 matched ? voiceG("4 000") + QStringLiteral(" · Eshitildi: \u201Cnon\u201D") : QStringLiteral("Eshitildi: \u201Cnon\u201D"));
    }

    // A long name beside the "taxminiy" mark takes a second line in a narrow
    // desk, and its tile grows to hold it, rather than losing its end.
    void longNameBesideTheGuessIsWhole_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("name");
        const QString tin = QStringLiteral("Tushonka mol goʻshti 325 g"), oil = QStringLiteral("Kungaboqar yogʻi «Oltin» 1 l, tozalangan");
        QTest::newRow("ru at 900") << "ru" << 900 << tin;
        QTest::newRow("uz at 900") << "uz" << 900 << tin;
        QTest::newRow("ru at 900, longer") << "ru" << 900 << oil;
        QTest::newRow("uz at 1280, longer") << "uz" << 1280 << oil;
    }
    void longNameBesideTheGuessIsWhole() {
        QFETCH(QString, lang);
        QFETCH(int, width);
        QFETCH(QString, name);
        // Set before the dialog is built, because the width of the translated mark decides how
        // much room the name gets.
        I18n::setLang(lang);
        Json answer = voiceJson(kVoiceLongName);
        answer["lines"][0]["product"]["name"] = name.toStdString();
        stub->onJson("POST", "/voice/cart", answer);
        VoiceHost h;
        h.root.resize(width, 600);
        QVERIFY(h.open());
        h.submit("tushonka");
        QVERIFY(support::spinUntil([&] { return h.st()->lines().has_value() && !h.st()->parsing(); }));
        auto* title = h.root.findChild<PosLabel*>("posVoiceTitle");
        auto* guess = h.root.findChild<QWidget*>("posVoiceGuess");
        QVERIFY(title && guess);
        QVERIFY(support::spinUntil([&] { return title->isVisible() && title->width() > 0 && guess->width() > 0; }));
        // The lines the label really draws, joined by spaces, must give back the full name. A name
        // cut short with an ellipsis would fail here even though text() still held all of it.
        QCOMPARE(title->shownLines().join(QLatin1Char(' ')), name);
        QVERIFY(title->height() >= title->heightForWidth(title->width()));
        // The two widgets may have different parents, so both rectangles are mapped to the
        // navigator before they are compared.
        const QRect t(title->mapTo(&h.root, QPoint(0, 0)), title->size()), g(guess->mapTo(&h.root, QPoint(0, 0)), guess->size());
        QVERIFY(!t.intersects(g));
        QWidget* tile = h.root.findChild<QWidget*>("posVoiceTile-0");
        // The title must also fit inside its tile. A label could wrap to two lines and still be
        // cut off by a tile that had not grown.
        QVERIFY(tile->rect().contains(QRect(title->mapTo(tile, QPoint(0, 0)), title->size())));
        I18n::setLang(QStringLiteral("uz"));
    }

    void countTotalAndButton_data() {
        QTest::addColumn<QString>("lines");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QStringList>("added");  // id x qty
        // The total is 3 x 4 000 + 1 x 12 500 = 24 500, while the count is 2 because it counts
        // lines and not pieces.
        QTest::newRow("two matched")
            << R"([{"product":{"id":1,"name":"Non","sell_price":4000},"said":"uch non","qty":3,"score":0.95},
                   {"product":{"id":2,"name":"Sut","sell_price":12500},"said":"bitta sut","qty":1,"score":0.9}])"
            << 2 << "24 500" << QStringList{"1x3", "2x1"};
        // Four lines come back but one counts: shokolad has no product, and quantities 0 and -1
        // are not above zero. What remains is 1.5 x 4 000 = 6 000.
        QTest::newRow("unmatched and zero lines neither counted nor added")
            << R"([{"product":null,"said":"shokolad","qty":2},
                   {"product":{"id":3,"name":"Shakar","sell_price":13000},"said":"nol shakar","qty":0,"score":0.9},
                   {"product":{"id":4,"name":"Tuz","sell_price":3000},"said":"tuz","qty":-1,"score":0.9},
                   {"product":{"id":1,"name":"Non","sell_price":4000},"said":"non","qty":1.5,"score":0.9}])"
            << 1 << "6 000" << QStringList{"1x1.5"};
        // 0.5 x 16 001 is 8 000.5, which must show as 8 001. Cutting the fraction off, or rounding
        // halves to even, would give 8 000.
        QTest::newRow("a half rounds away from zero")
            << R"([{"product":{"id":5,"name":"Pomidor","sell_price":16001},"said":"yarim kilo pomidor","qty":0.5,"score":0.9}])"
            << 1 << "8 001" << QStringList{"5x0.5"};
        QTest::newRow("nothing heard") << "[]" << 0 << "0" << QStringList{};
    }
    void countTotalAndButton() {
        QFETCH(QString, lines);
        QFETCH(int, count);
        QFETCH(QString, total);
        QFETCH(QStringList, added);
        // The stub gives this answer whatever was typed, so the sentence sent below is a mere
        // trigger.
        stub->onJson("POST", "/voice/cart", Json{{"lines", *json::parse(lines)}});
        VoiceHost h;
        QVERIFY(h.open());
        h.submit("gap");
        QVERIFY(support::spinUntil([&] { return h.st()->lines().has_value() && !h.st()->parsing(); }));
        QCOMPARE(h.label("posVoiceCount"), QString::number(count) + " xil tovar topildi");
        QCOMPARE(h.label("posVoiceTotal"), voiceG(total.toUtf8().constData()) + " so'm");
        QCOMPARE(h.addButton()->label()->text(), "Savatga qo'shish (" + QString::number(count) + ")");
        QCOMPARE(h.addButton()->tapEnabled(), count > 0);
        // A matched line at 0 or below still shows.
        QCOMPARE(h.root.findChildren<QWidget*>(QRegularExpression("^posVoiceTile-")).size(),
                 qsizetype(json::parse(lines)->size()));
        QCOMPARE(h.label("posVoiceNothing"), count == 0 ? i18n::t("voiceNothing") : QString());
        // Tapped even when the count is 0, to prove that the dimmed button ignores a real click
        // and not just that it reports itself disabled.
        voiceClick(h.addButton()->tapper());
        // With nothing to add this wait ends at once. The short spin inside the branch then gives
        // a wrong close the time to show itself.
        QVERIFY(support::spinUntil([&] { return h.run->done || count == 0; }));
        if (count == 0) {
            support::spinFor(30);
            QVERIFY(!h.run->done);  // the dimmed button takes no tap
            QVERIFY(h.shown().isEmpty());
            return;
        }
        QVERIFY(h.run->result);
        QStringList got;
        // Both the order of the lines and fractional quantities must survive, so each is written
        // as id, "x", quantity, for example "1x1.5".
        for (const VoiceCartItem& i : *h.run->result) got << QString("%1x%2").arg(*i.product.id()).arg(i.qty);
        QCOMPARE(got, added);
        QCOMPARE(h.shown(), QStringList{"ok|" + i18n::t("voiceAdded") + "|" + QString::number(count) + " " + i18n::t("itemsShort")});
    }

    void removalsAndANewAnswer() {
        stub->onJson("POST", "/voice/cart", voiceJson(R"({"lines":[
            {"product":{"id":101,"name":"Non","sell_price":4000},"said":"uch non","qty":3,"score":0.95},
            {"product":null,"said":"shokolad","qty":1},
            {"product":{"id":102,"name":"Sut","sell_price":12000},"said":"bitta sut","qty":1,"score":0.9}]})"));
        VoiceHost h;
        QVERIFY(h.open());
        h.submit("uch non, shokolad, bitta sut");
        QVERIFY(support::spinUntil([&] { return h.st()->lines().has_value() && !h.st()->parsing(); }));
        // The cross takes its own line; the count, total and button follow.
        voiceClick(h.root.findChild<PosTap*>("posVoiceRemove-0"));
        // Two lines are left, but shokolad has no product, so one counts. The total falls from 24
        // 000 to the 12 000 of the milk.
        QCOMPARE(h.label("posVoiceCount"), "1 xil tovar topildi");
        QCOMPARE(h.label("posVoiceTotal"), voiceG("12 000") + " so'm");
        QVERIFY(!h.root.findChild<QWidget*>("posVoiceTile-0"));
        // The unmatched line is now first among the kept: it still nudges.
        QVERIFY(qobject_cast<Kf*>(h.root.findChild<QWidget*>("posVoiceTile-1")->parentWidget()));
        // Removal goes by that same position. If it meant the first line still shown, this call
        // would take shokolad away and the tap on cross 1 below would find no widget.
        h.st()->remove(0);  // already gone: nothing changes
        voiceClick(h.root.findChild<PosTap*>("posVoiceRemove-2"));
        voiceClick(h.root.findChild<PosTap*>("posVoiceRemove-1"));
        QCOMPARE(h.label("posVoiceNothing"), i18n::t("voiceNothing"));
        QVERIFY(!h.addButton()->tapEnabled());
        // A new sentence brings every position back with its answer.
        h.submit("uch non, shokolad, bitta sut");
        QVERIFY(support::spinUntil([&] { return posts() == 2 && !h.st()->parsing(); }));
        // Removed positions belong to one answer. Carried over to the next, they would hide lines
        // that the cashier never removed.
        QVERIFY(h.st()->removed().isEmpty());
        QCOMPARE(h.st()->kept().size(), qsizetype(3));
        QCOMPARE(h.label("posVoiceCount"), "2 xil tovar topildi");
    }

    void unmatchedNudgeOnlyAtTheFirstFive() {
        Json lines = Json::array();
        // Seven lines without a product, two more than the limit, so both sides of it are checked.
        for (int i = 0; i < 7; ++i) lines.push_back({{"product", nullptr}, {"said", "x" + std::to_string(i)}});
        stub->onJson("POST", "/voice/cart", Json{{"lines", lines}});
        VoiceHost h;
        QVERIFY(h.open());
        h.submit("gap");
        QVERIFY(support::spinUntil([&] { return h.st()->lines().has_value() && !h.st()->parsing(); }));
        for (int i = 0; i < 7; ++i) {
            auto* tile = h.root.findChild<QWidget*>("posVoiceTile-" + QString::number(i));
            QVERIFY(tile);
            // The nudge shows as a Kf wrapped around the tile, so the type of the tile's parent
            // tells whether it has one. Positions 0 to 4 do, 5 and 6 do not.
            QCOMPARE(qobject_cast<Kf*>(tile->parentWidget()) != nullptr, i < 5);
        }
    }

    // The voice dialog prices a line as the cart will: the product's own discount taken off.
    void linesArePricedAsTheCartCharges() {
        stub->onJson("POST", "/voice/cart", voiceJson(R"({"lines":[
            {"product":{"id":7,"name":"Tushonka","sell_price":32000,"discount_percent":5},"said":"ikki tushonka","qty":2,"score":0.9}]})"));
        VoiceHost h;
        QVERIFY(h.open());
        h.submit("ikki tushonka");
        QVERIFY(support::spinUntil([&] { return h.st()->lines().has_value() && !h.st()->parsing(); }));
        // The expected price comes from the cart's own function on the same product, and the fixed
        // 30 400 (32 000 less 5 percent) guards that function in turn. Two pieces then make 60
        // 800.
        const Product p(voiceJson(R"({"id":7,"sell_price":32000,"discount_percent":5})"));
        const double price = carts::productLinePrice(p);
        QCOMPARE(price, 30400.0);
        QCOMPARE(h.label("posVoiceAmount"), i18n::group(2 * price));
        QCOMPARE(h.label("posVoiceTotal"), i18n::group(2 * price) + " so'm");
        QVERIFY(h.label("posVoiceSecond").startsWith(i18n::group(price) + " · "));
    }

    // ---- the microphone

    void microphoneRefused_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("toast");
        QTest::newRow("no reason") << "uz" << "" << "Mikrofonga ruxsat bering";
        QTest::newRow("no reason, Russian") << "ru" << "" << "Разрешите доступ к микрофону";
        QTest::newRow("the voice's own reason") << "uz" << "Mikrofon boshqa dasturda band" << "Mikrofon boshqa dasturda band";
    }
    void microphoneRefused() {
        QFETCH(QString, lang);
        QFETCH(QString, error);
        QFETCH(QString, toast);
        I18n::setLang(lang);
        // Start refuses in every row, as begin stays false. With a reason, the recogniser reports
        // it and also returns false, yet the list compared below allows a single notice. Without
        // one, the app's own translated text is shown.
        speech->failWith = error;
        VoiceHost h;
        QVERIFY(h.open());
        voiceClick(h.root.findChild<PosTap*>("posVoiceMic"));
        QVERIFY(support::spinUntil([&] { return !h.shown().isEmpty(); }));
        QCOMPARE(h.shown(), QStringList{"bad|" + toast + "|"});
        QCOMPARE(speech->starts, 1);
        // Typing still works.
        h.submit("non");
        QVERIFY(support::spinUntil([&] { return posts() == 1; }));
    }

    // A refusal without a reason on the platform's own recogniser.
    void microphoneWithoutARecogniser() {
        // Takes out the fake that init() installed. The direct start checks first that the voice
        // refuses here, so the notice below comes from that refusal.
        platform::setSpeech(nullptr);
        QVERIFY(!support::await(Voice::start([](const QString&) {})));
        VoiceHost h;
        QVERIFY(h.open());
        voiceClick(h.root.findChild<PosTap*>("posVoiceMic"));
        QVERIFY(support::spinUntil([&] { return !h.shown().isEmpty(); }));
        QCOMPARE(h.shown(), QStringList{"bad|Mikrofonga ruxsat bering|"});
    }

    void recognisedSentenceFillsTheFieldAndParses() {
        speech->begin = true;
        VoiceHost h;
        QVERIFY(h.open());
        voiceClick(h.root.findChild<PosTap*>("posVoiceMic"));
        // The start runs as a coroutine, so listening is waited for. The fake's events may be
        // called only after that, when start() has stored them.
        QVERIFY(support::spinUntil([&] { return Voice::listening(); }));
        QVERIFY(support::spinUntil([&] { return h.label("posVoiceStatus") == "Eshityapman..."; }));
        auto* orb = h.root.findChild<MicOrb*>("posVoiceOrb");
        QVERIFY(orb && orb->listening());
        // A partial text is shown as heard but not sent. The final one goes into the field and is
        // sent without Return being pressed.
        speech->events.partial("uch dona");
        QCOMPARE(h.label("posVoiceHeard"), QStringLiteral("\u201Cuch dona\u201D"));
        speech->events.final("uch dona non, bitta sut");
        QCOMPARE(h.view()->field()->text(), "uch dona non, bitta sut");
        QVERIFY(support::spinUntil([&] { return h.st()->lines().has_value() && !h.st()->parsing(); }));
        QCOMPARE(stub->requestsTo("POST", "/voice/cart")[0].json(), Json({{"text", "uch dona non, bitta sut"}}));
        QCOMPARE(h.label("posVoiceStatus"), "Bosing va gapiring");
        QVERIFY(h.shown().isEmpty());
    }

    // The ten bars bounce, each from its own offset, only while the voice listens.
    void barsBounceWhileListening() {
        platform::setAppearance(std::make_shared<platform::FixedAppearance>(false, false));
        support::ManualClock clock;
        // Time now moves only through advance(), so the bar heights can be compared without
        // depending on how fast the machine is.
        anim::AnimClock::setManual(true);
        QWidget win;
        auto* still = new PosVoiceBars(false, &win);
        auto* live = new PosVoiceBars(true, &win);
        win.show();
        anim::AnimClock::advance(0);
        QVERIFY(!still->loop()->running());
        QVERIFY(live->loop()->running());
        QList<double> first;
        for (int i = 0; i < PosVoiceBars::kCount; ++i) {
            // Bars that do not listen stay at full factor 1, while live ones move between 0.35 and
            // 1. The small tolerance allows for floating point at both ends.
            QCOMPARE(still->factor(i), 1.0);
            const double f = live->factor(i);
            QVERIFY2(f >= 0.35 - 1e-9 && f <= 1 + 1e-9, qPrintable(QString::number(f)));
            first << f;
        }
        // Bars 1 and 6 start 200 ms apart (500 and 300): not in step.
        QVERIFY(std::abs(first[1] - first[6]) > 0.01);
        anim::AnimClock::advance(550);
        QVERIFY(std::abs(live->factor(1) - first[1]) > 0.01);
        // The manual clock and the appearance are global, so both are put back for the tests that
        // follow.
        anim::AnimClock::setManual(false);
        platform::setAppearance(nullptr);
    }

    void everyCloseLetsTheVoiceGo_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("close button") << "close";
        QTest::newRow("scrim") << "scrim";
        QTest::newRow("escape") << "escape";
        QTest::newRow("add") << "add";
    }
    void everyCloseLetsTheVoiceGo() {
        QFETCH(QString, how);
        speech->begin = true;
        VoiceHost h;
        QVERIFY(h.open());
        voiceClick(h.root.findChild<PosTap*>("posVoiceMic"));
        QVERIFY(support::spinUntil([&] { return Voice::listening(); }));
        // The add button takes no tap until something was matched, so this way of closing needs an
        // answer first.
        if (how == "add") {
            h.submit("uch dona non, bitta sut");
            QVERIFY(support::spinUntil([&] { return h.st()->lines().has_value() && !h.st()->parsing(); }));
        }
        // Read after the sentence was sent, so a cancel caused by sending it is not mistaken for
        // the one that closing must make.
        const int before = speech->cancels;
        if (how == "close") {
            auto* head = h.root.findChild<PosDialogHead*>("posVoiceHead");
            voiceClick(head->closeButton()->tapper());
        } else if (how == "scrim") {
            // Near the corner of the whole route, well away from the dialog in its middle, so the
            // click lands on the scrim.
            QTest::mouseClick(h.root.top()->widget(), Qt::LeftButton, {}, QPoint(5, 5));
        } else if (how == "escape") {
            // Shortcuts reach only the active window.
            h.root.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&h.root));
            h.view()->field()->setFocus();
            QTest::keyClick(h.view()->field(), Qt::Key_Escape);
        } else {
            voiceClick(h.addButton()->tapper());
        }
        QVERIFY(support::spinUntil([&] { return h.run->done; }));
        // One more cancel and no second one, whichever way the dialog closed. The listening flag
        // and the result callback must be cleared as well, or the voice would still hold on to a
        // dialog that is gone.
        QCOMPARE(speech->cancels, before + 1);
        QVERIFY(!Voice::listening());
        QVERIFY(!Voice::hasOnResult());
        QCOMPARE(h.run->result.has_value(), how == "add");
        // A late sentence from the recogniser goes nowhere.
        speech->events.final("bitta non");
        support::spinFor(30);
        // Adding made one request of its own before closing and the other ways made none, so any
        // higher count would come from the late sentence.
        QCOMPARE(posts(), size_t(how == "add" ? 1 : 0));
    }

    // ---- at the desk

    void spokenCartAtTheDesk() {
        // The service from init() is replaced by the demo shop, whose own parser answers here. The
        // lines below are therefore real replies and not a canned answer.
        stopService();
        QVERIFY(startHomeAndService(support::StubShop::Demo));
        QVERIFY(signInDemoShop());
        platform::setSpeech(speech);
        support::turnPosModeOn();
        ZelmoraApp app;
        PosShell* shell = support::shownPosDesk(app);
        QVERIFY(shell);
        // The catalogue loads after the desk appears, so it is waited for before anything is
        // spoken.
        QVERIFY(support::spinUntil([&] { return !shell->controller()->products().isEmpty(); }, 5000));
        QVERIFY(shell->controller()->active()->lines.isEmpty());
        PosTap* mic = nullptr;
        QVERIFY(support::spinUntil([&] {
            // More than one widget may carry this name in the desk's layouts, so one that is
            // visible and has a height is chosen. A hidden one would not take the click.
            for (PosTap* t : shell->findChildren<PosTap*>("posKassaVoice"))
                if (t->isVisibleTo(shell) && t->height() > 0) mic = t;
            return mic != nullptr;
        }));
        voiceClick(mic);
        PosVoice* dialog = nullptr;
        QVERIFY(support::spinUntil([&] { return (dialog = app.findChild<PosVoice*>()) != nullptr; }));
        // The dialog can be found before it is on screen, and key events sent to a hidden field
        // would be lost.
        QVERIFY(support::spinUntil([&] { return dialog->field()->isVisible(); }));
        QTest::keyClicks(dialog->field(), "uch dona non, bitta sut, ikki kilo shakar, ananas");
        QTest::keyClick(dialog->field(), Qt::Key_Return);
        QVERIFY(support::spinUntil([&] { return dialog->state()->lines().has_value() && !dialog->state()->parsing(); }, 5000));
        const auto sent = stub->requestsTo("POST", "/voice/cart");
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(sent[0].json(), Json({{"text", "uch dona non, bitta sut, ikki kilo shakar, ananas"}}));
        // Three goods found; the pineapple the shop does not sell is not.
        QStringList titles;
        // Titles are compared in the order they were spoken, with the unmatched line keeping its
        // place at the end.
        for (PosLabel* l : dialog->findChildren<PosLabel*>("posVoiceTitle")) titles << l->text();
        QCOMPARE(titles, (QStringList{"Non", "Sut 1 l", "Shakar", "Bunday tovar topilmadi"}));
        QCOMPARE(dialog->findChild<PosLabel*>("posVoiceCount")->text(), "3 xil tovar topildi");
        // 12 000 + 12 000 + 26 000 = 50 000. The same figure is checked against the cart further
        // down, so the dialog and the cart must agree on prices.
        const int64_t total = 3 * 4000 + 12000 + 2 * 13000;
        QCOMPARE(dialog->findChild<PosLabel*>("posVoiceTotal")->text(), i18n::group(double(total)) + " so'm");
        auto* add = dialog->findChild<PosButton*>("posVoiceAdd");
        QCOMPARE(add->label()->text(), "Savatga qo'shish (3)");
        voiceClick(add->tapper());
        // The lines reach the cart after the dialog has returned its result, so this is waited for
        // instead of being read straight after the tap.
        QVERIFY(support::spinUntil([&] { return shell->controller()->active()->lines.size() == 3; }, 5000));
        QStringList cart;
        for (const CartLine& l : shell->controller()->active()->lines) cart << l.product.name() + " x" + QString::number(l.qty);
        QCOMPARE(cart, (QStringList{"Non x3", "Sut 1 l x1", "Shakar x2"}));
        QCOMPARE(carts::cartTotal(*shell->controller()->active()), total);
        QVERIFY(!app.findChild<PosVoice*>());
        QVERIFY(speech->cancels >= 1);
    }
};

// Creates the application and runs the private slots as tests, with init() and cleanup() around
// each. The moc file is included below because the Q_OBJECT class is declared in this source file
// and not in a header.
QTEST_MAIN(TstPosVoice)
#include "tst_pos_voice.moc"

// The payment record as tone, label, card and warning; the avatar; and the
// contact links with a recording launcher and a clipboard that can refuse.

#include "core/i18n.h"
#include "core/platform/platform.h"
#include "ui/links.h"
#include "ui/anim/kf.h"
#include "ui/fonts.h"
#include "ui/toast.h"
#include "ui/trust_views.h"

#include "support/fake_links.h"
#include "support/fixtures.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <nlohmann/json.hpp>

namespace {
// A null level leaves the "level" key out of the object, while an empty but non-null string is
// still written as an empty value. The numbers are written even when they are zero, so a row with
// no history still carries all five figures.
Trust trustOf(const QString& level, int onTime, int late, int closed, int overdue, double avgLate) {
    Json j = Json::object();
    if (!level.isNull()) j["level"] = level.toStdString();
    j["on_time"] = onTime;
    j["late"] = late;
    j["closed"] = closed;
    j["overdue_days"] = overdue;
    j["avg_late_days"] = avgLate;
    return Trust(std::move(j));
}

using support::FakeClipboard;
using support::RecordingLauncher;

// The notices shown over a window.
struct ToastHost {
    // The window is a value member and so is fully built before the constructor body hands its
    // address to the messenger.
    QWidget window;
    Messenger* messenger;
    ToastHost() {
        messenger = new Messenger(&window);
        // The links functions are called without a window or messenger argument, so the notices
        // they raise can appear here only through this shared key. A host therefore has to exist
        // before the call whose notice is checked.
        toast::messengerKey().attach(messenger);
        window.resize(480, 600);
        window.show();
    }
    ToastNotice* current() const { return messenger->current(); }
};

QString bodyOf(const QUrl& url) { return support::smsBodyOf(url); }
} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data fills the
// table for the slot of the same name, which then runs once for each row with init and cleanup
// around it.
class TstCustomerTrust : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first test. The load is awaited because later tests compare widget
    // texts with i18n::t straight away, without waiting for the translations themselves.
    void initTestCase() {
        fonts::loadBundled();
        support::await(I18n::load());
    }
    // Runs before each data row, so a launcher, clipboard or changed setting from one row is not
    // carried into the next.
    void init() {
        support::resetAll();
        platform::setUrls(nullptr);
        platform::setClipboard(nullptr);
    }
    // QCOMPARE and QVERIFY leave the test function early when they fail. Dropping the fakes here
    // rather than at the end of each test also covers those early returns.
    void cleanup() {
        platform::setUrls(nullptr);
        platform::setClipboard(nullptr);
    }

    void toneAndLabel_data() {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("tone");
        QTest::addColumn<QString>("key");
        QTest::newRow("good") << "good" << "ok" << "trustGood";
        QTest::newRow("warn") << "warn" << "warn" << "trustWarn";
        QTest::newRow("bad") << "bad" << "bad" << "trustBad";
        QTest::newRow("new") << "new" << "muted" << "trustNew";
        // The levels are matched exactly. An unknown word, a capital first letter and an empty
        // string all fall back to the muted tone and the label of a new customer.
        QTest::newRow("unknown") << "vip" << "muted" << "trustNew";
        QTest::newRow("capitalised") << "Good" << "muted" << "trustNew";
        QTest::newRow("empty") << "" << "muted" << "trustNew";
    }
    void toneAndLabel() {
        QFETCH(QString, level);
        QFETCH(QString, tone);
        QFETCH(QString, key);
        QCOMPARE(trust::trustTone(level), tone);
        // The key is checked on its own first. If it were missing, both sides of the label
        // comparison could fall back to the same text and the row would pass without proving
        // anything.
        QVERIFY(I18n::hasKey(key));
        QCOMPARE(trust::trustLabel(level), i18n::t(key));
    }

    void card_data() {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QList<int>>("counts");  // on time, late, closed, overdue days
        QTest::addColumn<double>("avgLate");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("green");
        QTest::addColumn<int>("red");
        // At most five dots are drawn, and the on-time ones take their places first. Here 7 on
        // time fill all five, so the 2 late ones get no red dot, although the text still gives the
        // full 7.
        QTest::newRow("green capped at five") << "good" << QList<int>{7, 2, 9, 0} << 1.5
                                              << "To'lov tarixi: 9 ta qarzdan 7 o'z vaqtida · O'rtacha kechikish: 1.5 kun"
                                              << 5 << 0;
        // Red gets only the places green leaves free: 2 on time leave 5 - 2 = 3, so 4 late debts
        // show as 3 red dots. An average of 3.0 is written as 3, without a decimal part.
        QTest::newRow("red capped by what is left")
            << "warn" << QList<int>{2, 4, 6, 0} << 3.0 << "To'lov tarixi: 6 ta qarzdan 2 o'z vaqtida · O'rtacha kechikish: 3 kun"
            << 2 << 3;
        // The green count follows the on-time figure and not the closed one, so 3 against 1 gives
        // three dots. An average of zero leaves the lateness part out of the text.
        QTest::newRow("more on time than closed") << "good" << QList<int>{3, 0, 1, 0} << 0.0
                                                  << "To'lov tarixi: 1 ta qarzdan 3 o'z vaqtida" << 3 << 0;
        QTest::newRow("no history") << "new" << QList<int>{0, 0, 0, 0} << 0.0 << "Hali to'lov tarixi yo'q" << 0 << 0;
        // The text has a fixed order: current overdue days, then the history, then the average,
        // joined by middle dots. The dots are 1 green and 2 red, because all three fit under the
        // limit of five.
        QTest::newRow("overdue first") << "bad" << QList<int>{1, 2, 3, 4} << 2.25
                                       << "Hozir kechikkan: 4 kun · To'lov tarixi: 3 ta qarzdan 1 o'z vaqtida · "
                                          "O'rtacha kechikish: 2.25 kun"
                                       << 1 << 2;
        // With no closed debts the history part is dropped, and the overdue part stands alone. The
        // "no history" sentence is kept for a record that has nothing else to say.
        QTest::newRow("overdue on a good customer still listed")
            << "good" << QList<int>{0, 0, 0, 3} << 0.0 << "Hozir kechikkan: 3 kun" << 0 << 0;
    }
    // The content is checked first as plain data and then in the widget built from the same
    // record, so a failure shows whether the rule or its display is at fault.
    void card() {
        QFETCH(QString, level);
        QFETCH(QList<int>, counts);
        QFETCH(double, avgLate);
        QFETCH(QString, text);
        QFETCH(int, green);
        QFETCH(int, red);
        const Trust tr = trustOf(level, counts[0], counts[1], counts[2], counts[3], avgLate);
        const trust::CardContent c = trust::cardContent(tr);
        QCOMPARE(c.text, text);
        QCOMPARE(c.green, green);
        QCOMPARE(c.red, red);
        QCOMPARE(c.title, trust::trustLabel(level));
        QCOMPARE(c.tone, trust::trustTone(level));

        TrustCard view(tr);
        QVERIFY(view.stripe());
        const QList<QColor> dots = view.stripe()->dots();
        QCOMPARE(dots.size(), green + red);
        // The green dots come first and the red ones follow. With 2 green and 3 red, indexes 0 and
        // 1 must have the ok colour and indexes 2 to 4 the bad one.
        for (int i = 0; i < dots.size(); ++i) QCOMPARE(dots[i], i < green ? tk().ok : tk().bad);
        // With no dots the stripe builds no dot row at all, so dotRow() is null and has to be
        // tested before use, as the next line does.
        QCOMPARE(view.stripe()->dotRow() != nullptr, green + red > 0);
        if (view.stripe()->dotRow()) QCOMPARE(view.stripe()->dotRow()->count(), green + red);
    }

    void cardWithoutTrustTakesNoSpace() {
        TrustCard view(std::nullopt);
        QVERIFY(!view.stripe());
        // Either form of taking no height is accepted: a size hint without height, or a maximum
        // height of zero.
        QCOMPARE(view.sizeHint().height() <= 0 || view.maximumHeight() == 0, true);
        QVERIFY(view.isHidden());
    }

    void stripeDotsPopOneAfterAnother() {
        InfoStripe s(QStringLiteral("T"), QStringLiteral("x"), QStringLiteral("ok"),
                     {QColor(Qt::green), QColor(Qt::green), QColor(Qt::red)});
        KfStagger* row = s.dotRow();
        QVERIFY(row);
        QCOMPARE(row->spec().period, std::chrono::milliseconds(6000));
        // Each circle is 120 ms behind the one before it.
        const double step = 120.0 / 6000.0;
        // The delay is expressed as a share of the loop: 120 / 6000 = 0.02. At the middle of the
        // loop, 0.5, the second dot is at 0.48 and the third at 0.46. The small tolerance is there
        // because 0.02 has no exact binary form.
        QVERIFY(qAbs(row->itemT(1, 0.5) - (0.5 - step)) < 1e-9);
        QVERIFY(qAbs(row->itemT(2, 0.5) - (0.5 - 2 * step)) < 1e-9);
        QCOMPARE(s.pulse()->spec().name, QStringLiteral("a2Pulse"));
    }

    void warning_data() {
        QTest::addColumn<QString>("level");
        QTest::addColumn<int>("overdue");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        // A good level hides the warning even with 3 days overdue, so the level decides whether it
        // is shown and the overdue days only affect its text.
        QTest::newRow("good overdue shows nothing") << "good" << 3 << "" << false << "" << "" << "";
        QTest::newRow("new shows nothing") << "new" << 0 << "Ali" << false << "" << "" << "";
        QTest::newRow("warn counts") << "warn" << 0 << "" << true << "warn" << "Ehtiyot bo'ling"
                                     << "5 ta qarzdan 2 kechikib to'langan";
        // Overdue days replace the count of late debts in the text. The previous row has the same
        // counts but zero days overdue, and so shows "5 ta qarzdan 2".
        QTest::newRow("warn overdue") << "warn" << 4 << "" << true << "warn" << "Ehtiyot bo'ling" << "Hozir kechikkan: 4 kun";
        // A known name is put before the level's label in the title. Without a name the title is
        // the label alone, as in the two rows above.
        QTest::newRow("bad with name") << "bad" << 12 << "Aziz Karimov" << true << "bad" << "Aziz Karimov — Ishonchsiz"
                                       << "Hozir kechikkan: 12 kun";
        // An unknown level borrows the label of a new customer but is still shown, in the warn
        // colour. Only the exact level "new" is silent, so the two must not be merged even though
        // their labels agree.
        QTest::newRow("unknown level warns") << "vip" << 0 << "" << true << "warn" << "Yangi mijoz"
                                             << "5 ta qarzdan 2 kechikib to'langan";
    }
    void warning() {
        QFETCH(QString, level);
        QFETCH(int, overdue);
        QFETCH(QString, name);
        QFETCH(bool, shown);
        QFETCH(QString, colour);
        QFETCH(QString, title);
        QFETCH(QString, text);
        // The counts are the same for all rows: 3 on time, 2 late, 5 closed and an average of 2
        // days. The expected "2 of 5 late" texts come from these numbers.
        const Trust tr = trustOf(level, 3, 2, 5, overdue, 2);
        // An empty cell in the table stands for no name at all, so the widget gets nullopt and not
        // an empty string.
        const std::optional<QString> who = name.isEmpty() ? std::nullopt : std::optional<QString>(name);
        TrustWarning w(tr, who, true);
        QCOMPARE(w.shown(), shown);
        // The colour, title and text cells are blank in the hidden rows, so the test has to stop
        // here before it compares them.
        if (!shown) {
            QVERIFY(w.isHidden());
            QCOMPARE(w.maximumHeight(), 0);
            return;
        }
        QCOMPARE(w.color(), colour == "bad" ? tk().bad : tk().warn);
        QCOMPARE(w.title(), title);
        QCOMPARE(w.text(), text);
    }

    void warningWithoutTrust() {
        TrustWarning w(std::nullopt, QStringLiteral("Ali"), false);
        QVERIFY(!w.shown());
        QVERIFY(w.isHidden());
    }

    void avatar_data() {
        QTest::addColumn<qreal>("size");
        QTest::addColumn<bool>("dot");
        QTest::addColumn<int>("dotSize");
        QTest::newRow("60 with a dot") << 60.0 << true << 16;
        // The dot's size changes between 55 and 56: from 56 up it is 16 pixels, below that 14. The
        // two neighbouring rows pin the limit from both sides.
        QTest::newRow("56 with a dot") << 56.0 << true << 16;
        QTest::newRow("55 with a dot") << 55.0 << true << 14;
        QTest::newRow("44 with a dot") << 44.0 << true << 14;
        QTest::newRow("no dot") << 44.0 << false << 0;
    }
    void avatar() {
        QFETCH(qreal, size);
        QFETCH(bool, dot);
        QFETCH(int, dotSize);
        InitialsAvatar::Params p;
        p.name = QStringLiteral("Jasur Olimov");
        p.size = size;
        if (dot) p.dotColor = QColor(Qt::green);
        InitialsAvatar a(p);
        QCOMPARE(a.initials(), QStringLiteral("JO"));
        QCOMPARE(a.dotSize(), dotSize);
        if (!dot) {
            QVERIFY(!a.dotLoop());
            return;
        }
        // The dot stands one pixel out of the square on both sides, inside the widget.
        QCOMPARE(a.dotRect().right(), size + 1);
        QCOMPARE(a.dotRect().bottom(), size + 1);
        QVERIFY(QRectF(a.rect()).contains(a.dotRect()));
    }

    void avatarLooks() {
        // Designated initialisers have to follow the order in which Params declares its fields, so
        // moving a field there can stop these lines from compiling.
        InitialsAvatar plainA({.name = QString(), .size = 44});
        QCOMPARE(plainA.initials(), QStringLiteral("?"));
        QCOMPARE(plainA.background(), tk().surface2);
        QCOMPARE(plainA.ink(), tk().text);
        QCOMPARE(plainA.radius(), 44.0);
        InitialsAvatar toned({.name = QStringLiteral("bek"), .size = 50, .rounded = true, .tone = QStringLiteral("bad")});
        QCOMPARE(toned.background(), tk().tone("bad").soft);
        QCOMPARE(toned.ink(), tk().tone("bad").strong);
        // The corner radius is 0.32 of the side when rounded is set, so 16 for a side of 50.
        // Without it the radius equals the whole side, as the 44 above shows.
        QCOMPARE(toned.radius(), 0.32 * 50);
        InitialsAvatar still({.name = QStringLiteral("a"), .size = 44, .dotColor = QColor(Qt::red), .pulse = false});
        InitialsAvatar pulsing({.name = QStringLiteral("a"), .size = 44, .dotColor = QColor(Qt::red), .pulse = true});
        // Switching the pulse off leaves the loop object in place but disabled. An avatar without
        // a dot has no loop at all, so the two cases need different checks.
        QVERIFY(!still.dotLoop()->enabled());
        QVERIFY(pulsing.dotLoop()->enabled());
        QCOMPARE(pulsing.dotLoop()->period(), std::chrono::milliseconds(3000));
    }

    void linkBoxCopies() {
        int copies = 0;
        // The label and the action come from the caller. The box only runs the callback on a tap,
        // once per tap, and the counter shows that.
        LinkBox box(QStringLiteral("https://t.me/zelmora_bot?start=c_42"), QStringLiteral("Nusxa"), [&] { ++copies; });
        QCOMPARE(box.linkText()->toPlainText(), QStringLiteral("https://t.me/zelmora_bot?start=c_42"));
        QVERIFY(box.linkText()->isReadOnly());
        QVERIFY(box.linkText()->textInteractionFlags() & Qt::TextSelectableByMouse);
        box.copyButton()->tap();
        QCOMPARE(copies, 1);
    }

    // ---- links ----

    void smsBodiesDecodeBack_data() {
        QTest::addColumn<QString>("text");
        // The rows hold characters that have a meaning of their own inside a link, such as &, ?,
        // #, +, % and =. Left unencoded, they would end the body early or change when decoded.
        QTest::newRow("spaces and ampersand") << "Qarz 150 000 so'm & 2 kun";
        QTest::newRow("cyrillic") << "Ассалому алайкум, қарзингиз 50 000 сўм";
        QTest::newRow("russian with symbols") << "Долг: 1 200 000 сум? #3 + 5% =";
        QTest::newRow("empty") << "";
    }
    void smsBodiesDecodeBack() {
        QFETCH(QString, text);
        // The test keeps its own shared pointer after handing the launcher over, so it can read
        // the recorded links once the call has finished.
        auto launcher = std::make_shared<RecordingLauncher>();
        platform::setUrls(launcher);
        support::await(links::sendSms(QStringLiteral("+998901234567"), text));
        QCOMPARE(launcher->opened.size(), 1);
        const QUrl url = launcher->opened.first();
        QCOMPARE(url.scheme(), QStringLiteral("sms"));
        QCOMPARE(url.path(), QStringLiteral("+998901234567"));
        QCOMPARE(bodyOf(url), text);
        // The body sits behind "?&", not directly behind the question mark. This pins the exact
        // form of the link, which the decoded comparison above would not notice.
        QVERIFY(links::smsLink(QStringLiteral("+998901234567"), text).startsWith("sms:+998901234567?&body="));
    }

    void emptySmsEndsInBody() {
        // Without a text the body parameter stays, with nothing after the equals sign, so the link
        // has the same form for every message.
        QCOMPARE(links::smsLink(QStringLiteral("+998901234567"), QString()), QStringLiteral("sms:+998901234567?&body="));
    }

    void telegramShare() {
        auto launcher = std::make_shared<RecordingLauncher>();
        platform::setUrls(launcher);
        // The shared link has its own ?, = and &. They must arrive encoded, or the "x=1" part
        // would be read as a parameter of the share page instead of the link.
        const QString link = QStringLiteral("https://t.me/zelmora_bot?start=c_42&x=1");
        const QString text = QStringLiteral("Botga ulaning: do'kon & siz");
        support::await(links::shareTelegram(link, text));
        QCOMPARE(launcher->opened.size(), 1);
        const QUrl url = launcher->opened.first();
        QCOMPARE(url.scheme(), QStringLiteral("https"));
        QCOMPARE(url.path(), QStringLiteral("/share/url"));
        // The fully encoded form keeps an ampersand inside a value as %26, so the first "&text="
        // found below is the real border between the two parameters.
        const QString q = url.query(QUrl::FullyEncoded);
        QVERIFY(q.startsWith("url="));
        const qsizetype amp = q.indexOf("&text=");
        QVERIFY(amp > 0);
        // The 4 skips "url=", and the 6 on the next line skips "&text=". Each part is decoded
        // separately, because decoding the whole query first would bring the inner ampersands
        // back.
        QCOMPARE(QUrl::fromPercentEncoding(q.mid(4, amp - 4).toUtf8()), link);
        QCOMPARE(QUrl::fromPercentEncoding(q.mid(amp + 6).toUtf8()), text);
    }

    void phonesCannotChangeTheLink_data() {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("tel");
        QTest::newRow("plain") << "+998901234567" << "tel:+998901234567";
        QTest::newRow("spaces") << "+998 90 123 45 67" << "tel:+998901234567";
        // Only digits and a leading plus get through. The question mark, the ampersand and the
        // letters after them are dropped, so a phone field cannot add a body of its own to the
        // link.
        QTest::newRow("query injection") << "+99890?&body=pay-here" << "tel:+99890";
        QTest::newRow("fragment") << "+998901234567#x" << "tel:+998901234567";
        QTest::newRow("plus inside is dropped") << "998+90" << "tel:99890";
        QTest::newRow("empty") << "" << "tel:";
    }
    void phonesCannotChangeTheLink() {
        QFETCH(QString, phone);
        QFETCH(QString, tel);
        QCOMPARE(links::telLink(phone), tel);
        auto launcher = std::make_shared<RecordingLauncher>();
        platform::setUrls(launcher);
        support::await(links::sendSms(phone, QStringLiteral("Salom")));
        QCOMPARE(launcher->opened.size(), 1);
        // The body is still the message that was passed in, even for the row whose phone brings a
        // "body=" part.
        QCOMPARE(bodyOf(launcher->opened.first()), QStringLiteral("Salom"));
        // The expected path is the tel link without its first four characters, "tel:", so both
        // kinds of link must clean the number in the same way.
        QCOMPARE(launcher->opened.first().path(), tel.mid(4));
    }

    void failureShowsTheLink_data() {
        QTest::addColumn<bool>("raise");
        QTest::newRow("launcher says no") << false;
        QTest::newRow("launcher throws") << true;
    }
    void failureShowsTheLink() {
        QFETCH(bool, raise);
        ToastHost host;
        auto launcher = std::make_shared<RecordingLauncher>();
        launcher->answer = false;
        // A launcher can fail by returning false or by throwing. Both must end in the same notice,
        // and an exception must not escape from the awaited call.
        launcher->raise = raise;
        platform::setUrls(launcher);
        support::await(links::callPhone(QStringLiteral("+998901234567")));
        QCOMPARE(launcher->opened.size(), 1);
        QVERIFY(host.current());
        QCOMPARE(host.current()->title(), i18n::t("error"));
        QCOMPARE(host.current()->subtitle(), QStringLiteral("tel:+998901234567"));
        QCOMPARE(host.current()->tone(), QStringLiteral("bad"));
    }

    void successShowsNothing() {
        ToastHost host;
        auto launcher = std::make_shared<RecordingLauncher>();
        platform::setUrls(launcher);
        support::await(links::openExternal(QStringLiteral("https://zelmora.uz/yordam")));
        QCOMPARE(launcher->opened.size(), 1);
        QVERIFY(!host.current());
    }

    void onlyKnownSchemesOpen_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opens");
        QTest::newRow("tel") << "tel:+998901234567" << true;
        QTest::newRow("sms") << "sms:+998901234567?&body=a" << true;
        QTest::newRow("http") << "http://example.uz" << true;
        // QUrl turns the scheme into lower case when it parses, so an address in capitals is
        // matched like any other.
        QTest::newRow("https upper case") << "HTTPS://example.uz" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("no scheme") << "example.uz" << false;
        QTest::newRow("does not parse") << "http://exa mple.uz:99999" << false;
        QTest::newRow("empty") << "" << false;
    }
    void onlyKnownSchemesOpen() {
        QFETCH(QString, url);
        QFETCH(bool, opens);
        ToastHost host;
        auto launcher = std::make_shared<RecordingLauncher>();
        platform::setUrls(launcher);
        support::await(links::openExternal(url));
        // A refused address must not reach the launcher at all. The notice with the address as its
        // sub-line is the only result, whereas an accepted one is opened once and shows nothing.
        QCOMPARE(launcher->opened.size(), opens ? 1 : 0);
        QCOMPARE(host.current() != nullptr, !opens);
        if (!opens) QCOMPARE(host.current()->subtitle(), url);
    }

    // The system launcher runs the desktop's opener with the link as its only
    // argument and reads its exit code.
    void systemLauncherReadsTheExitCode_data() {
        QTest::addColumn<int>("exitCode");
        QTest::newRow("opened") << 0;
        QTest::newRow("no application") << 3;
    }
    void systemLauncherReadsTheExitCode() {
#if !defined(Q_OS_UNIX) || defined(Q_OS_MACOS)
        // Q_OS_UNIX is defined on macOS as well, so the condition has to exclude that system by
        // name.
        QSKIP("the desktop opener is a Linux program");
#else
        QFETCH(int, exitCode);
        QTemporaryDir bin;
        const QString log = bin.filePath("args.txt");
        QFile script(bin.filePath("xdg-open"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script writes two lines, the number of its arguments and the first argument, and
        // then ends with the row's exit code. The shell's printf repeats its format for each
        // value, which puts them on separate lines.
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '%1'\nexit %2\n")
                         .arg(log)
                         .arg(exitCode)
                         .toUtf8());
        // Closing the file writes the buffered text out, so the whole script is on disk before
        // anything runs it.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray oldPath = qgetenv("PATH");
        // The temporary folder goes in front of the old path, so this script is found before an
        // installed opener of the same name.
        qputenv("PATH", bin.path().toUtf8() + ":" + oldPath);
        ToastHost host;
        // The message has a semicolon, a command substitution, an ampersand and quotes. If the
        // link went through a shell it would be split or run. One argument equal to the link shows
        // that it was passed on whole.
        const QString url = links::smsLink(QStringLiteral("+998901234567"), QStringLiteral("a b; $(rm -rf x) & 'q'"));
        support::await(links::openExternal(url));
        // The old path is put back before the first check, since a failing check returns at once
        // and would leave the changed path to the tests that follow.
        qputenv("PATH", oldPath);
        QFile out(log);
        QVERIFY(out.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(out.readAll()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.value(0), QStringLiteral("1"));
        QCOMPARE(lines.value(1), url);
        QCOMPARE(host.current() != nullptr, exitCode != 0);
        if (host.current()) QCOMPARE(host.current()->subtitle(), url);
#endif
    }

    void copy_data() {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<bool>("withSub");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("sub");
        QTest::newRow("copied") << true << true << "copied" << "";
        QTest::newRow("failed with sub-line") << false << true << "copyFailed" << "copyFailedSub";
        QTest::newRow("failed without sub-line") << false << false << "copyFailed" << "";
    }
    void copy() {
        QFETCH(bool, accept);
        QFETCH(bool, withSub);
        QFETCH(QString, title);
        QFETCH(QString, sub);
        ToastHost host;
        auto clip = std::make_shared<FakeClipboard>();
        clip->accept = accept;
        platform::setClipboard(clip);
        support::await(links::copyToClipboard(QStringLiteral("https://t.me/zelmora_bot?start=c_7"), withSub));
        // The fake notes the text even when it refuses, so this proves that the copy was tried
        // with the right text in the failing rows too.
        QCOMPARE(clip->texts, QStringList{QStringLiteral("https://t.me/zelmora_bot?start=c_7")});
        QVERIFY(host.current());
        QCOMPARE(host.current()->title(), i18n::t(title));
        // An empty cell means that no sub-line is expected. In the failing rows it depends on the
        // second argument, while a successful copy has none even when that argument is true.
        QCOMPARE(host.current()->subtitle(), sub.isEmpty() ? QString() : i18n::t(sub));
        QCOMPARE(host.current()->tone(), accept ? QStringLiteral("ok") : QStringLiteral("bad"));
    }

    void copyDefaultsToTheSubLine() {
        ToastHost host;
        auto clip = std::make_shared<FakeClipboard>();
        clip->accept = false;
        platform::setClipboard(clip);
        // The second argument is left out on purpose: the default has to behave like true and show
        // the sub-line when the copy fails.
        support::await(links::copyToClipboard(QStringLiteral("x")));
        QVERIFY(host.current());
        QCOMPARE(host.current()->subtitle(), i18n::t("copyFailedSub"));
    }
};

// The macro supplies main() with an application object. The moc file has to be included below it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TstCustomerTrust)
#include "tst_customer_trust.moc"

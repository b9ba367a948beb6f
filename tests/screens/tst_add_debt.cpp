// The add-debt screen end to end against the stand-in service's demo shop:
// the layouts either side of 900 px; the form typed by hand (bodies, the save
// label in each language, quick amounts, the disabled save, the impossible
// date, the notices of success and failure, the delayed notice after closing);
// the sentence mode (the parse body, failures, the tiles of each answer shape,
// a phone asked for and then given, a phone taken, starting over); the recent
// debtors (order, limits, dates across the shop's day boundary); the tour's
// targets; and the page opened by the shell.
#include "core/api.h"
#include "core/api_error.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/outbox.h"
#include "core/session.h"
#include "screens/customers/add_debt_screen.h"
#include "shell/nav.h"
#include "ui/common_views.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/frames.h"
#include "ui/inputs/fields.h"
#include "ui/navigator.h"
#include "ui/toast.h"
#include "shell/tour_keys.h"
#include "ui/trust_views.h"

#include "support/demo/demo.h"
#include "support/demo_sign_in.h"
#include "support/fixtures.h"
#include "support/notice_window.h"
#include "support/service_fixture.h"
#include "support/stub_service.h"
#include "support/toast_log.h"
#include "support/wait.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest>

#include <memory>

namespace {

// 2025-03-05 12:00 UTC: 17:00 in the shop, a Wednesday.
constexpr int64_t kAdNoon = 1'741'176'000'000LL;

// The screen as the first page of a root navigator, with its notices logged.
struct AdHost : support::NoticeWindow {
    // Attached to the root and not to the screen, so notices are still logged after the page has
    // been popped and deleted.
    support::ToastLog log{&root};
    // Turns null when the navigator deletes the page, which successNotices waits for.
    QPointer<AddDebtScreen> screen;
    // Counts runs of the screen's saved callback; a failed save must leave it at 0.
    int saved = 0;
    // An empty page goes in first so that the screen lies on top of something and can be popped.
    // The wait at the end matters because the layout depends on the screen's width: before the
    // resize has reached it, wide() and the form pointers could still belong to another layout.
    explicit AdHost(int width, AddDebtScreen::Opts o = {}) {
        attachKeys();
        screen = new AddDebtScreen([this] { ++saved; }, o);
        root.setFirst(new QWidget);
        root.pushRoute(screen, QStringLiteral("tabAdd"));
        root.resize(width, 900);
        root.show();
        support::spinUntil([&] { return screen->width() == width; }, 2000);
    }
    // Either form can be null: a narrow screen holds one of the two at a time. Ask again after a
    // mode switch or after crossing 900 px, since the forms are built anew and an earlier pointer
    // goes stale.
    ManualMode_* manual() const { return screen->manualMode(); }
    TextMode_* text() const { return screen->textMode(); }
    QStringList titles() const {
        QStringList out;
        for (const auto& t : log.shown) out << t.title;
        return out;
    }
    const support::ShownToast* last() const { return log.shown.isEmpty() ? nullptr : &log.shown.last(); }
};

// Expects a fresh form, because typed keys are added to whatever the fields already hold. Name,
// phone, amount and note go in key by key so that the fields' own formatting runs. The due date is
// set as a whole, and the default empty text leaves it blank.
void adFill(ManualMode_* m, const QString& name, const QString& phone, const QString& amount, const QString& note = {},
            const QString& due = {}) {
    QTest::keyClicks(m->nameEdit(), name);
    QTest::keyClicks(m->phoneEdit(), phone);
    QTest::keyClicks(m->amountEdit(), amount);
    if (!note.isEmpty()) QTest::keyClicks(m->noteEdit(), note);
    m->dueField()->setText(due);
}

// The shown view of a name: a rebuild's old views linger hidden until they are deleted.
QWidget* adShown(QWidget* in, const QString& name) {
    // With several visible matches the last one found wins, and null means that none is shown.
    QWidget* found = nullptr;
    for (QWidget* w : in->findChildren<QWidget*>(name))
        if (w->isVisibleTo(in)) found = w;
    return found;
}

// Gives one "caption=value" text for each visible tile, in order, such as "Mijoz=Tolib". The value
// is read from the accessible name. Missing tiles are skipped, so the length of the list is the
// number of tiles, which callers wait on.
QStringList adTileTexts(TextMode_* t) {
    QStringList out;
    for (int i = 0; i < 4; ++i) {
        QWidget* tile = adShown(t, QStringLiteral("ad-tile-%1").arg(i));
        if (!tile) continue;
        out << tile->findChild<QLabel*>(QStringLiteral("ad-tile-caption"))->text() + QStringLiteral("=") +
                   tile->findChild<QWidget*>(QStringLiteral("ad-tile-value"))->accessibleName();
    }
    return out;
}

} // namespace

class TstAddDebt : public QObject, public support::ServiceFixture {
    Q_OBJECT

    std::unique_ptr<support::ManualClock> clock;

    std::vector<support::RecordedRequest> posts(const char* path) const { return stub->requestsTo("POST", path); }
    // The body of the latest request to that path, or a null value when none was made.
    Json lastBody(const char* path) const {
        const auto r = posts(path);
        return r.empty() ? Json() : r.back().json();
    }
    // `requests` is the total number of debts posted since the test began, not the number this tap
    // adds. Waiting for busy() to end as well means the answer has been handled and not merely
    // that the request has arrived. False means the wait ran out.
    bool saveAndWait(AdHost& h, int requests = 1) {
        h.manual()->saveButton()->tap();
        return support::spinUntil([&] { return int(posts("/debts").size()) == requests && !h.manual()->busy(); });
    }

private slots:
    // Order matters: state left by the previous test is dropped first, then the temporary home and
    // the fixed clock are put in place, and only then does the service start and the sign-in run,
    // so both already see noon on 5 March. If a QVERIFY fails here, QtTest does not run the test
    // function.
    void init() {
        support::resetAll();
        add_debt_screen::resetLater();
        home = std::make_unique<support::TempHome>();
        clock = std::make_unique<support::ManualClock>(kAdNoon);
        QVERIFY(startService(support::StubShop::Demo));
        QVERIFY(signInDemoShop(50));
    }
    // The short spin lets replies and deferred deletions finish while the service, the clock and
    // the home still exist. Pending delayed notices are then dropped so that none reaches the next
    // test, and the fixtures go in the reverse order of their creation.
    void cleanup() {
        support::spinFor(50);
        add_debt_screen::resetLater();
        stub.reset();
        clock.reset();
        home.reset();
    }

    // --- the frame --------------------------------------------------------------------------

    void layoutAtTheBoundary_data() {
        // The two widths are one pixel apart, which pins the boundary: 900 already counts as wide.
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("899 narrow") << 899 << false;
        QTest::newRow("900 wide") << 900 << true;
    }
    void layoutAtTheBoundary() {
        QFETCH(int, width);
        QFETCH(bool, wide);
        AdHost h(width);
        QCOMPARE(h.screen->wide(), wide);
        ManualMode_* m = h.manual();
        QVERIFY(m);
        QCOMPARE(m->wide(), wide);
        // Wide: the title and four quick amounts, no voice button, the sentence mode and debtors beside.
        QCOMPARE(bool(m->findChild<QLabel*>("ad-manual-title")), wide);
        QCOMPARE(m->quickChips().size(), wide ? 4 : 0);
        QCOMPARE(bool(TourTargets::widgetOf("debt-mode-voice")), !wide);
        QCOMPARE(bool(h.text()), wide);
        QCOMPARE(bool(h.screen->recentDebtors()), wide);
        // The amount takes the focus only on its own.
        QVERIFY(support::spinUntil([&] { return m->amountEdit()->hasFocus() == !wide; }, 500));
        // On a wide screen the wait above is met at once, because the field has no focus yet. The
        // extra turn of the event loop gives a late focus change time to show before the second
        // check.
        support::spinFor(20);
        QCOMPARE(m->amountEdit()->hasFocus(), !wide);
        // Crossing the boundary builds the forms anew: what was typed is gone.
        QTest::keyClicks(m->nameEdit(), "Tolib");
        // One pixel across the boundary is enough to trigger the rebuild, in either direction.
        h.root.resize(wide ? 899 : 900, 900);
        QVERIFY(support::spinUntil([&] { return h.screen->wide() == !wide; }));
        // `m` is the form from before the resize; its address is compared but it must not be used
        // any more.
        QVERIFY(h.manual() && h.manual() != m);
        QCOMPARE(h.manual()->nameEdit()->text(), QString());
    }

    void modeSwitchDropsWhatWasTyped() {
        AdHost h(390);
        QTest::keyClicks(h.manual()->nameEdit(), "Tolib");
        // At 390 px the voice button is the way into the sentence mode, and taking it replaces the
        // form typed by hand.
        QVERIFY(TourTargets::tap("debt-mode-voice"));
        QCOMPARE(h.screen->mode(), QString("text"));
        QVERIFY(h.text() && !h.manual());
        QVERIFY(h.screen->modeTabs());
        // The tabs lead back; the pointer reaches them through the tour's covers.
        QWidget* cover = TourTargets::widgetOf("debt-mode-manual");
        // The cover lies over the tab to give the tour a widget to point at. If it took mouse
        // events, the click below would never reach the tabs.
        QVERIFY(cover && cover->testAttribute(Qt::WA_TransparentForMouseEvents));
        // In this mode the id "debt-mode-voice" stands for a tab, which can be on. In the manual
        // mode the same id stands for the voice button, checked at the end of the test.
        QVERIFY(TourTargets::isOn("debt-mode-voice"));
        QVERIFY(!TourTargets::isOn("debt-mode-manual"));
        // Rectangle 0 is the tab for typing by hand.
        QTest::mouseClick(h.screen->modeTabs(), Qt::LeftButton, {}, h.screen->modeTabs()->tabRects()[0].center().toPoint());
        QVERIFY(support::spinUntil([&] { return h.manual() != nullptr; }));
        QCOMPARE(h.screen->mode(), QString("manual"));
        QCOMPARE(h.manual()->nameEdit()->text(), QString());
        // The voice button never reads as on.
        QVERIFY(!TourTargets::isOn("debt-mode-voice"));
    }

    // --- the form typed by hand -------------------------------------------------------------

    void saveBodies_data();
    // The name typed as "  gulnora " must go out as "Gulnora", trimmed and with a capital, and
    // each way of writing the phone must end as +998935554411.
    void saveBodies() {
        QFETCH(QString, note);
        QFETCH(QString, due);
        QFETCH(QString, phone);
        QFETCH(QString, body);
        AdHost h(390);
        adFill(h.manual(), "  gulnora ", phone, "75000", note, due);
        QVERIFY(saveAndWait(h));
        // Compares the raw text and not the parsed value, so the order of the keys and the absence
        // of empty fields are checked too.
        QCOMPARE(QString::fromStdString(posts("/debts").back().body), body);
        QVERIFY(support::spinUntil([&] { return h.saved == 1; }));
        // The debt went to "Gulnora Yusupova", whose phone it is.
        QCOMPARE(h.log.shown.first().title, i18n::t("toastDebtSaved"));
        // The name comes from the service's answer and not from the form, and the amount is
        // grouped in threes: 75000 reads as 75 000.
        QCOMPARE(h.log.shown.first().subtitle, QString("Gulnora Yusupova · 75 000 so'm"));
    }

    void impossibleDateSendsNothing() {
        AdHost h(390);
        adFill(h.manual(), "Gulnora", "935554411", "75000", {}, "31.02.2025");
        // complete() does not look at the date: the form counts as complete and the button can be
        // tapped. The date is refused only when the save is tried.
        QVERIFY(h.manual()->complete());
        h.manual()->saveButton()->tap();
        // Nothing is expected to happen, so there is no condition to wait for; the pause gives a
        // wrongly sent request time to arrive.
        support::spinFor(100);
        QCOMPARE(int(posts("/debts").size()), 0);
        QCOMPARE(h.manual()->error(), i18n::t("dateInvalid"));
        auto* err = h.manual()->findChild<QLabel*>("ad-manual-error");
        QVERIFY(err->isVisibleTo(h.manual()));
        QCOMPARE(err->text(), QString("Bunday sana yo'q"));
        // A real date then goes out.
        h.manual()->dueField()->setText("28.02.2025");
        // The refused attempt sent nothing, so the default total of one request is still right
        // here.
        QVERIFY(saveAndWait(h));
        QCOMPARE(lastBody("/debts")["due_date"], Json("2025-02-28"));
        // A save that goes through also takes the old error off the form.
        QVERIFY(!err->isVisibleTo(h.manual()));
    }

    void saveLabel_data() {
        // The due date adds the day and month to the label: 05.03.2025 gives "5 марта" in Russian,
        // while December is shortened to "дек.". An empty or impossible date leaves the plain
        // label.
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("due");
        QTest::addColumn<QString>("label");
        QTest::newRow("uz") << "uz" << "05.03.2025" << QString::fromUtf8("Qarz yozish · 5-margacha");
        QTest::newRow("uz_cyrl") << "uz_cyrl" << "05.03.2025" << QString::fromUtf8("Қарз ёзиш · 5-marгача");
        QTest::newRow("ru") << "ru" << "05.03.2025" << QString::fromUtf8("Записать долг · 5 марта");
        QTest::newRow("ru abbreviated month") << "ru" << "16.12.2025" << QString::fromUtf8("Записать долг · 16 дек.");
        QTest::newRow("no date") << "uz" << "" << QString::fromUtf8("Qarz yozish");
        QTest::newRow("no such date") << "ru" << "31.02.2025" << QString::fromUtf8("Записать долг");
    }
    void saveLabel() {
        QFETCH(QString, lang);
        QFETCH(QString, due);
        QFETCH(QString, label);
        // Set before the host is built, so that the form is created in that language.
        I18n::setLang(lang);
        AdHost h(390);
        h.manual()->dueField()->setText(due);
        QCOMPARE(h.manual()->saveButton()->label(), label);
    }

    void quickAmounts() {
        // Needs the wide layout: the narrow one has no quick amounts.
        AdHost h(1280);
        ManualMode_* m = h.manual();
        QStringList labels;
        for (auto* c : m->quickChips()) labels << c->label();
        QCOMPARE(labels, (QStringList{"50 ming", "100 ming", "120 ming", "200 ming"}));
        // Collects all the selected amounts, so two chips lit at once would fail the comparison as
        // well.
        auto selected = [m] {
            QList<qint64> on;
            for (auto* c : m->quickChips())
                if (c->selected()) on << c->amount();
            return on;
        };
        // Index 2 is "120 ming", that is 120000, and the tap writes it into the field with its
        // grouping.
        QTest::mouseClick(m->quickChips()[2], Qt::LeftButton);
        QCOMPARE(m->amountEdit()->text(), QString("120 000"));
        QCOMPARE(selected(), (QList<qint64>{120000}));
        m->amountEdit()->clear();
        QCOMPARE(selected(), QList<qint64>{});
        // Typing the same amount lights the chip without a tap: the selection follows the amount
        // in the field, not the last chip pressed.
        QTest::keyClicks(m->amountEdit(), "120000");
        QCOMPARE(m->amountEdit()->text(), QString("120 000"));
        QCOMPARE(selected(), (QList<qint64>{120000}));
        // The digit is added at the end, so 120 000 becomes 1 200 005, which matches none of the
        // chips.
        QTest::keyClick(m->amountEdit(), '5');
        QCOMPARE(selected(), QList<qint64>{});
    }

    void saveWaitsForACompleteForm_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("complete") << "Tolib" << "+998 90 123 45 67" << "5000" << true;
        // "90 123 45 6" has eight national digits where nine are needed. The next row shows that a
        // name of spaces counts as empty, and the last that an amount of 0 counts as none.
        QTest::newRow("phone short") << "Tolib" << "90 123 45 6" << "5000" << false;
        QTest::newRow("no name") << "   " << "901234567" << "5000" << false;
        QTest::newRow("zero") << "Tolib" << "901234567" << "0" << false;
    }
    void saveWaitsForACompleteForm() {
        QFETCH(QString, name);
        QFETCH(QString, phone);
        QFETCH(QString, amount);
        QFETCH(bool, enabled);
        AdHost h(390);
        adFill(h.manual(), name, phone, amount);
        QCOMPARE(h.manual()->saveButton()->tapEnabled(), enabled);
        // A real mouse click and not tap(), so the disabled button is tried the way a user would
        // press it.
        QTest::mouseClick(h.manual()->saveButton(), Qt::LeftButton);
        // A disabled button must stay silent, so a wrong request gets 100 ms to turn up. The
        // enabled case has its own wait below.
        support::spinFor(enabled ? 0 : 100);
        if (enabled) QVERIFY(support::spinUntil([&] { return posts("/debts").size() == 1; }));
        else QCOMPARE(int(posts("/debts").size()), 0);
    }

    // An answer naming the customer otherwise is told 1.8 s later, also after the page closed.
    void successNotices_data();
    // The first notice names the customer as the answer does, or as typed when the answer has no
    // usable name. A second notice is due only when the two names differ.
    void successNotices() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, first);
        QFETCH(QString, later);
        QFETCH(bool, close);
        const std::string raw = answer.toStdString();
        // Takes the place of the demo shop's own answer. The lambda holds a copy of the text,
        // since it runs later, when the request comes in.
        stub->on("POST", "/debts", [raw](const support::RecordedRequest&) { return support::StubReply::text(raw, 201, "application/json"); });
        auto h = std::make_unique<AdHost>(390);
        adFill(h->manual(), "Tolib", "901234567", "5000");
        QVERIFY(saveAndWait(*h));
        QVERIFY(support::spinUntil([&] { return h->saved == 1; }));
        QCOMPARE(h->log.shown.size(), 1);
        QCOMPARE(h->log.shown[0].subtitle, first + QString(" · 5 000 so'm"));
        // The delayed notice is queued as soon as the save succeeds, before any time has passed on
        // the clock.
        QCOMPARE(add_debt_screen::laterPending(), later.isEmpty() ? 0 : 1);
        if (close) {
            // The wait makes sure that the screen is really gone, so the notice below cannot
            // depend on it.
            h->root.pop();
            QVERIFY(support::spinUntil([&] { return !h->screen; }));
        }
        // The clock stops one millisecond short of the delay and nothing may show; the next
        // millisecond brings the notice. checkLater() is called directly, so the test need not sit
        // through the real delay.
        clock->advance(add_debt_screen::kWentToDelayMs - 1);
        add_debt_screen::checkLater();
        QCOMPARE(h->log.shown.size(), 1);
        clock->advance(1);
        add_debt_screen::checkLater();
        QCOMPARE(h->log.shown.size(), later.isEmpty() ? 1 : 2);
        if (!later.isEmpty()) {
            QCOMPARE(h->log.shown[1].tone, QString("accent"));
            QCOMPARE(h->log.shown[1].title, later);
        }
        // Nothing stays queued once the notice has been given, so it cannot be shown twice.
        QCOMPARE(add_debt_screen::laterPending(), 0);
    }

    void failures_data();
    // Two kinds of failure are told apart. A credit limit or a blocked customer gives a notice of
    // its own and leaves the form without an error text, while other errors give the general
    // notice and also put the message in the form.
    void failures() {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, inlineText);
        QFETCH(QString, notice);
        const std::string raw = answer.toStdString();
        stub->on("POST", "/debts", [raw, status](const support::RecordedRequest&) {
            return support::StubReply::text(raw, status, "application/json");
        });
        AdHost h(390);
        adFill(h.manual(), "Tolib", "901234567", "5000", "un");
        QVERIFY(saveAndWait(h));
        QCOMPARE(h.manual()->error(), inlineText);
        // Comparing the whole list also rules out a second notice on top of the expected one.
        QCOMPARE(h.titles(), QStringList{notice});
        // The form keeps its values for another try.
        QCOMPARE(h.manual()->nameEdit()->text(), QString("Tolib"));
        QCOMPARE(h.manual()->noteEdit()->text(), QString("un"));
        // The button has to come back after the failure, or the same form could not be sent again.
        QVERIFY(h.manual()->saveButton()->tapEnabled());
        QCOMPARE(h.saved, 0);
    }

    void offlineIsQueuedAndCloses() {
        AdHost h(390);
        adFill(h.manual(), "Tolib", "901234567", "5000");
        // Switched only after the sign-in and the form are done, as those need the service. From
        // here on requests go to a local address where the service does not answer.
        Api::setBaseEndpoint(QStringLiteral("http://127.0.0.1:9"));
        h.manual()->saveButton()->tap();
        // The wait is longer than elsewhere because the request must fail before the debt is
        // queued. Queuing counts as saved, so the callback runs just as it does after an answer.
        QVERIFY(support::spinUntil([&] { return h.saved == 1; }, 8000));
        // Without an answer the name is the one typed, and there is no second name to compare, so
        // no delayed notice follows.
        QCOMPARE(h.log.shown.first().subtitle, QString("Tolib · 5 000 so'm"));
        QCOMPARE(add_debt_screen::laterPending(), 0);
        // Exactly one operation waits in the outbox, and its label names the debtor so that it can
        // be recognised in a list.
        QCOMPARE(Outbox::total(), 1);
        QCOMPARE(QString::fromStdString(Outbox::ops().front().value("label", std::string())), QString("Qarz: Tolib"));
    }

    void failTexts() {
        // An offline error has a text of its own in which the original message "x" does not
        // appear. For another exception the message is appended to the general text.
        ApiError::Opts o;
        o.offline = true;
        QCOMPARE(add_debt_screen::_failText(std::make_exception_ptr(ApiError("x", o))),
                 QString("Saqlanmadi — internet yo'q — o'zgarishlar shu yerda turibdi, internet qaytgach yana saqlang"));
        QCOMPARE(add_debt_screen::_failText(std::make_exception_ptr(std::runtime_error("disk"))), QString("Xatolik yuz berdi: disk"));
    }

    // --- the sentence mode ------------------------------------------------------------------

    void sentenceToDebtWithThePhoneAskedFor() {
        AdHost h(390);
        h.screen->setMode("text");
        TextMode_* t = h.text();
        QVERIFY(t);
        QVERIFY(!t->analyzeButton()->tapEnabled());
        // The spaces at both ends are deliberate: the body checked below must come out trimmed.
        QTest::keyClicks(static_cast<QPlainTextEdit*>(t->findChild<QPlainTextEdit*>("ad-sentence-edit")), "  Tolib akaga 120 ming, shanbagacha  ");
        QVERIFY(t->analyzeButton()->tapEnabled());
        t->analyzeButton()->tap();
        // Checked before the event loop turns again: the tap itself marks the form as parsing and
        // disables the button, so a second tap cannot send the sentence twice.
        QVERIFY(t->parsing());
        QVERIFY(!t->analyzeButton()->tapEnabled());
        QVERIFY(support::spinUntil([&] { return t->result().has_value(); }));
        QCOMPARE(lastBody("/voice/parse"), (Json{{"text", "Tolib akaga 120 ming, shanbagacha"}}));
        // The demo reads the first word, "120 ming" and the next Saturday.
        const Json reading = *t->result();
        QCOMPARE(reading["amount"], Json(120000));
        // The result is set before its tiles are visible, so they need a wait of their own.
        QVERIFY(support::spinUntil([&] { return adTileTexts(t).size() == 3; }));
        // The third tile is the due date, which the demo service works out from the clock. Its
        // text is not compared here; the date is checked through the body of the debt further
        // down.
        QCOMPARE(adTileTexts(t).mid(0, 2), (QStringList{"Mijoz=Tolib", "Summa=120 000 so'm"}));
        QCOMPARE(adTileTexts(t).size(), 3);

        // Nobody called Tolib has a phone in the book: the service asks for one.
        t->saveButton()->tap();
        QVERIFY(support::spinUntil([&] { return t->needPhone(); }));
        QCOMPARE(t->error(), i18n::t("phoneRequired"));
        QVERIFY(t->findChild<ToneCard*>("ad-text-error"));
        QVERIFY(t->phoneField());
        // Once a phone has been asked for, the save stays disabled until the number is whole,
        // although the first attempt went out without one.
        QVERIFY(!t->saveButton()->tapEnabled());
        // "90 765 43 2" makes eight digits, one too few. The "1" typed next completes the nine,
        // and the number goes out as +998907654321.
        QTest::keyClicks(t->phoneField()->edit(), "90 765 43 2");
        QVERIFY(!t->saveButton()->tapEnabled());
        QTest::keyClicks(t->phoneField()->edit(), "1");
        QVERIFY(t->saveButton()->tapEnabled());
        t->saveButton()->tap();
        QVERIFY(support::spinUntil([&] { return h.saved == 1; }));
        const Json body = lastBody("/debts");
        QCOMPARE(body["customer_phone"], Json("+998907654321"));
        QCOMPARE(body["customer_name"], Json("Tolib"));
        QCOMPARE(body["amount"], Json(120000));
        // Compared with the reading and not with a fixed date, which shows that the form passes
        // the date on unchanged.
        QCOMPARE(body["due_date"], reading["due_date"]);
        // The source is "voice" for this mode even when the sentence was typed, while the other
        // form sends "manual".
        QCOMPARE(body["source"], Json("voice"));
        // The customer is given by name and phone alone, since the reading named no known
        // customer.
        QVERIFY(!body.contains("customer_id"));
        QCOMPARE(h.log.shown.last().subtitle, QString("Tolib · 120 000 so'm"));
    }

    void tilesOfEachAnswer_data();
    // Runs wide, where the sentence mode is open from the start. The tiles follow what the answer
    // holds, so the number of tiles differs from row to row.
    void tilesOfEachAnswer() {
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, tiles);
        const std::string raw = answer.toStdString();
        stub->on("POST", "/voice/parse", [raw](const support::RecordedRequest&) { return support::StubReply::text(raw, 200, "application/json"); });
        AdHost h(1280);
        TextMode_* t = h.text();
        QVERIFY(TourTargets::write("debt-voice-text", "Tolib 120 ming"));
        // The wide layout has a one-line field, whereas the narrow one has the multi-line
        // "ad-sentence-edit". Return starts the analysis in both.
        QTest::keyClick(t->findChild<QLineEdit*>("ad-sentence-line"), Qt::Key_Return);
        // New views show once the event loop has turned.
        QVERIFY(support::spinUntil([&] { return t->result().has_value() && adTileTexts(t).size() == tiles.size(); }));
        QCOMPARE(adTileTexts(t), tiles);
        // An odd last tile leaves its partner's place empty: tiles stand two to a row.
        QCOMPARE(adShown(t, "ad-tile-1")->parentWidget()->geometry().top(), adShown(t, "ad-tile-0")->parentWidget()->geometry().top());
        // The reading is sent back as it came.
        stub->onJson("POST", "/debts", {{"id", 1}}, 201);
        t->saveButton()->tap();
        QVERIFY(support::spinUntil([&] { return h.saved == 1; }));
        const Json sent = lastBody("/debts");
        const Json got = Json::parse(raw);
        const Json due = got.value("due_date", Json());
        // Text that is no date, such as "shanba", still goes out exactly as the service gave it. A
        // null, missing or empty value leaves the key out of the body.
        if (due.is_string() && !due.get<std::string>().empty()) QCOMPARE(sent["due_date"], due);
        else QVERIFY(!sent.contains("due_date"));
    }

    void sentenceFailures_data();
    // One body serves failures of both steps: `path` names the request that fails. For "/debts"
    // the parse has to succeed first, so that there is a result to save.
    void sentenceFailures() {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, error);
        QFETCH(bool, failNotice);
        const std::string raw = answer.toStdString();
        stub->on("POST", path.toStdString(), [raw, status](const support::RecordedRequest&) {
            // The content type follows the first character: a brace means JSON, and other text is
            // sent as HTML, like the error page of a gateway.
            return support::StubReply::text(raw, status, raw.front() == '{' ? "application/json" : "text/html");
        });
        stub->onJson("POST", "/voice/parse", {{"customer_name", "Dilshod"}, {"amount", 5000}});
        // The good parse answer was registered after the failing one and would stand in its place,
        // so for this path the failure is registered once more to be the last.
        if (path == "/voice/parse")
            stub->on("POST", "/voice/parse", [raw, status](const support::RecordedRequest&) {
                return support::StubReply::text(raw, status, raw.front() == '{' ? "application/json" : "text/html");
            });
        AdHost h(1280);
        TextMode_* t = h.text();
        TourTargets::write("debt-voice-text", "Dilshod 5 ming");
        t->analyzeButton()->tap();
        // The tap sets parsing() at once, so seeing it false means that the answer has been
        // handled, not that the request has yet to begin.
        QVERIFY(support::spinUntil([&] { return !t->parsing(); }));
        if (path == "/debts") {
            QVERIFY(t->result());
            t->saveButton()->tap();
            QVERIFY(support::spinUntil([&] { return !t->saving() && posts("/debts").size() == 1; }));
            // A failed save keeps the reading and its button, so it can be tried again without
            // another analysis.
            QVERIFY(t->result());
            QVERIFY(t->saveButton()->tapEnabled());
        }
        QCOMPARE(t->error(), error);
        QCOMPARE(bool(t->findChild<ToneCard*>("ad-text-error")), !error.isEmpty());
        // The general notice is kept for unexpected errors; a refused parse or a taken phone is
        // told in the form alone.
        QCOMPARE(h.titles().contains(i18n::t("debtNotSaved")), failNotice);
        // The credit limit is the opposite case: no text in the form, and its own notice as the
        // only one.
        if (path == "/debts" && error.isEmpty()) QCOMPARE(h.titles(), QStringList{i18n::t("limitExceeded")});
        QCOMPARE(h.saved, 0);
        // The sentence stays for another try.
        QCOMPARE(t->sentence(), QString("Dilshod 5 ming"));
    }

    void resetAndAnalyseAgain() {
        int calls = 0;
        stub->on("POST", "/voice/parse", [&calls](const support::RecordedRequest&) {
            ++calls;
            // The answers differ on purpose: first Tolib with 1000, then Jasur with 2000. A tile
            // still showing Tolib at the end would come from the old reading.
            return support::StubReply::json({{"customer_name", calls == 1 ? "Tolib" : "Jasur"}, {"amount", 1000 * calls}});
        });
        AdHost h(390);
        h.screen->setMode("text");
        TextMode_* t = h.text();
        // Spaces alone: nothing to analyse, Enter does nothing.
        auto* edit = t->findChild<QPlainTextEdit*>("ad-sentence-edit");
        QTest::keyClicks(edit, "   ");
        QVERIFY(!t->analyzeButton()->tapEnabled());
        // Return on blank text must neither send a request nor put a line break into the field,
        // hence the check of the exact text afterwards.
        QTest::keyClick(edit, Qt::Key_Return);
        support::spinFor(50);
        QCOMPARE(int(posts("/voice/parse").size()), 0);
        QCOMPARE(edit->toPlainText(), QString("   "));
        TourTargets::write("debt-voice-text", "Tolib 1 ming");
        QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY(support::spinUntil([&] { return t->result().has_value(); }));
        t->resetButton()->tap();
        // The reset clears the reading at once but keeps the sentence, which can then be analysed
        // again without retyping.
        QVERIFY(!t->result());
        // The card may still exist for a moment, hidden until it is deleted, so both being gone
        // and being hidden are accepted.
        QVERIFY(!t->findChild<DsCard*>("ad-confirm") || !t->findChild<DsCard*>("ad-confirm")->isVisibleTo(t));
        QCOMPARE(t->sentence(), QString("Tolib 1 ming"));
        t->analyzeButton()->tap();
        QVERIFY(support::spinUntil([&] { return t->result().has_value() && !adTileTexts(t).isEmpty(); }));
        QCOMPARE(adTileTexts(t).first(), QString("Mijoz=Jasur"));
        QCOMPARE(int(posts("/voice/parse").size()), 2);
    }

    // --- recent debtors ---------------------------------------------------------------------

    void recentDebtors_data();
    void recentDebtors() {
        QFETCH(QByteArray, list);
        QFETCH(QStringList, shown);
        const std::string raw = list.toStdString();
        stub->on("GET", "/customers", [raw](const support::RecordedRequest&) { return support::StubReply::text(raw, 200, "application/json"); });
        AdHost h(1280);
        RecentDebtors_* r = h.screen->recentDebtors();
        // The panel stays out of sight until the list has arrived, so no empty frame shows while
        // loading.
        QVERIFY(!r->isVisible());
        // shownList() has a value once loading has ended, even when there is nobody to show, so
        // this wait also works for the rows that expect an empty panel.
        QVERIFY(support::spinUntil([&] { return r->shownList().has_value(); }));
        support::spinFor(20);
        QCOMPARE(int(stub->requestsTo("GET", "/customers").size()), 1);
        QStringList rows;
        for (QWidget* row : r->findChildren<QWidget*>("ad-recent-row")) {
            // Rows left from a rebuild are still children until they are deleted; counting them
            // would double the list.
            if (!row->isVisibleTo(r)) continue;
            rows << row->findChild<DsElidedText*>("ad-recent-name")->text() + "|" +
                        row->findChild<QLabel*>("ad-recent-date")->text() + "|" +
                        row->findChild<QLabel*>("ad-recent-balance")->text();
        }
        QCOMPARE(rows, shown);
        // With no debtors to show the whole panel is hidden, not just left without rows.
        QCOMPARE(r->isVisible(), !shown.isEmpty());
        // The phone checks belong to the first table row alone, recognised by its leading entry
        // "F". There only B, among the rows shown, has a phone.
        if (shown.size() > 1 && rows.first().startsWith("F")) {
            // A phone with national digits is shown formatted; none gives no line.
            const auto rowsNow = r->findChildren<QWidget*>("ad-recent-row");
            for (QWidget* row : rowsNow) {
                auto* phone = row->findChild<DsElidedText*>("ad-recent-phone");
                if (row->findChild<DsElidedText*>("ad-recent-name")->text() == "B") {
                    QVERIFY(phone);
                    QCOMPARE(phone->text(), QString("+998 90 111 22 33"));
                } else {
                    QVERIFY(!phone);
                }
            }
        }
    }

    void recentDebtorsHideOnFailure() {
        stub->onJson("GET", "/customers", {{"error", "boom"}, {"message", "x"}}, 500);
        Api::setBaseEndpoint(stub->base());
        AdHost h(1280);
        RecentDebtors_* r = h.screen->recentDebtors();
        // A failed load ends with an empty list and not with a missing one, so the panel treats it
        // like a shop where nobody owes and shows no error.
        QVERIFY(support::spinUntil([&] { return r->shownList().has_value(); }));
        QVERIFY(r->shownList()->isEmpty());
        QVERIFY(!r->isVisible());
    }

    // --- the tour ---------------------------------------------------------------------------

    void tourTargets_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("read");
        // Written as typed: each word starts with a capital.
        QTest::newRow("name") << "debt-name" << "Tolib aka" << "Tolib Aka";
        // Phones are read back in one format whichever way they were written, and text without
        // digits reads as empty.
        QTest::newRow("phone spaced") << "debt-phone" << "  +998 90 123 45 67" << "+998 90 123 45 67";
        QTest::newRow("phone digits") << "debt-phone" << "901234567" << "+998 90 123 45 67";
        QTest::newRow("phone none") << "debt-phone" << "abc" << "";
        QTest::newRow("amount") << "debt-amount" << "120000" << "120 000";
        // The due date is read back as bare digits, so 31.12.2025 becomes 31122025. "123" is not a
        // whole date and leaves the earlier one standing, while an empty text clears the field.
        QTest::newRow("due") << "debt-due" << "31.12.2025" << "31122025";
        QTest::newRow("due short") << "debt-due" << "123" << "05032025";
        QTest::newRow("due none") << "debt-due" << "" << "";
        QTest::newRow("note") << "debt-note" << "un 2 qop" << "un 2 qop";
    }
    void tourTargets() {
        QFETCH(QString, id);
        QFETCH(QString, value);
        QFETCH(QString, read);
        AdHost h(390);
        ManualMode_* m = h.manual();
        // A known date is set first so that the three outcomes of a write can be told apart:
        // replaced, left alone or cleared.
        m->dueField()->setText("05.03.2025");
        QVERIFY(TourTargets::write(id, value));
        QCOMPARE(TourTargets::read(id), read);
        // Each write shows at once in what depends on it.
        if (id == "debt-name") QVERIFY(support::spinUntil([&] { return qobject_cast<InitialsAvatar*>(adShown(m, "ad-avatar")); }));
        // Turns the digits back into the text that the field should show: empty stays empty,
        // 31122025 is the new date, and otherwise the starting date must still be there.
        if (id == "debt-due") QCOMPARE(m->dueField()->text(), read.isEmpty() ? QString() : read == "31122025" ? QString("31.12.2025") : QString("05.03.2025"));
        if (id == "debt-amount") QCOMPARE(m->amountEdit()->text(), read);
        for (const char* found : {"debt-save", "debt-mode-voice"}) QVERIFY(TourTargets::widgetOf(found));
    }

    void sentenceTourTargets() {
        // The same ids must work in both layouts. The narrow one has to be switched to the
        // sentence mode first, and it alone has the "debt-mode" target, as the wide one shows both
        // forms side by side.
        for (int width : {390, 1280}) {
            AdHost h(width);
            if (width < 900) QVERIFY(TourTargets::tap("debt-mode-voice"));
            QVERIFY(TourTargets::widgetOf("debt-mic"));
            QVERIFY(TourTargets::widgetOf("debt-analyze"));
            QVERIFY(TourTargets::write("debt-voice-text", "Tolib 5 ming"));
            QCOMPARE(TourTargets::read("debt-voice-text"), QString("Tolib 5 ming"));
            QVERIFY(h.text()->analyzeButton()->tapEnabled());
            if (width < 900) QVERIFY(TourTargets::widgetOf("debt-mode"));
        }
    }

    // --- the shell ----------------------------------------------------------------------------

    void openedByTheShellClosesWhenSaved() {
        support::NoticeWindow w;
        w.attachKeys();
        auto* caller = new QWidget;
        w.root.setFirst(caller);
        w.root.resize(390, 860);
        w.root.show();
        // Taken before the page opens, since the check at the end is on the difference.
        const int v0 = Session::dataVersion();
        bool done = false;
        // The coroutine reaches `caller` and `done` through the lambda's captures, so the lambda
        // must outlive it. That is why it is a named local and not a temporary passed to detach().
        auto run = [&]() -> QCoro::Task<void> {
            QCoro::Task<void> open = Shell::openAddDebt(caller);
            co_await std::move(open);
            done = true;
        };
        // Detached so that the test can go on and work the page: the task finishes only when the
        // page closes, and awaiting it here would block for good.
        async::detach(run(), QStringLiteral("test open add debt"));
        // Depth 2 is the caller with the new page on top of it.
        QVERIFY(support::spinUntil([&] { return w.root.depth() == 2; }));
        auto* page = w.root.top()->widget();
        QCOMPARE(page->objectName(), QString("addDebtPage"));
        auto* screen = page->findChild<AddDebtScreen*>();
        QVERIFY(screen);
        adFill(screen->manualMode(), "Gulnora", "935554411", "75000");
        screen->manualMode()->saveButton()->tap();
        // `done` is set after openAddDebt() has returned, so the page has closed by itself after
        // the save, without a pop from the test.
        QVERIFY(support::spinUntil([&] { return done; }));
        QCOMPARE(w.root.depth(), 1);
        // One saved debt raises the version by exactly one.
        QCOMPARE(Session::dataVersion(), v0 + 1);
    }
};

// Tables with raw JSON texts stand outside the class, where moc does not read them.
void TstAddDebt::saveBodies_data() {
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("due");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("body");
    // The part shared by the rows. The optional keys follow in the order note, due_date, source,
    // and the comparison is on text, so they must be written in that order here.
    const QString base = R"("customer_name":"Gulnora","customer_phone":"+998935554411","amount":75000)";
    QTest::newRow("bare") << "" << "" << "93 555 44 11" << "{" + base + R"(,"source":"manual"})";
    QTest::newRow("note and due") << "Un 2 qop" << "08.03.2025" << "+998 93 555 44 11"
                                  << "{" + base + R"(,"note":"Un 2 qop","due_date":"2025-03-08","source":"manual"})";
    // A note of spaces is sent as it is: only an empty note is left out, and no trimming takes
    // place as it does for the name.
    QTest::newRow("spaces kept") << "   " << "" << "935554411" << "{" + base + R"(,"note":"   ","source":"manual"})";
}

void TstAddDebt::successNotices_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("later");
    QTest::addColumn<bool>("close");
    // The answer repeats the typed name, so one notice is enough and `later` stays empty.
    QTest::newRow("same name") << QByteArray(R"({"id":1,"amount":5000,"customer":{"id":3,"name":"Tolib"}})") << "Tolib"
                               << "" << false;
    QTest::newRow("written otherwise") << QByteArray(R"({"id":1,"customer":{"id":3,"name":"Tolib Hasanov"}})")
                                       << "Tolib Hasanov" << "Qarz Tolib Hasanov nomiga yozildi" << false;
    QTest::newRow("after closing") << QByteArray(R"({"id":1,"customer":{"id":3,"name":"Tolib Hasanov"}})")
                                   << "Tolib Hasanov" << "Qarz Tolib Hasanov nomiga yozildi" << true;
    QTest::newRow("no customer") << QByteArray(R"({"id":1,"amount":5000})") << "Tolib" << "" << false;
    // In this row and the next the answer has an unexpected shape. The save still counts, and the
    // notice falls back to the typed name.
    QTest::newRow("customer not a map") << QByteArray(R"({"id":1,"customer":"Tolib Hasanov"})") << "Tolib" << ""
                                        << false;
    QTest::newRow("not a debt") << QByteArray(R"([1,2])") << "Tolib" << "" << false;
}

void TstAddDebt::failures_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("inlineText");
    QTest::addColumn<QString>("notice");
    // The notice texts are looked up while the table is built, which QtTest does before init()
    // runs for its rows. The language in force at that moment must therefore be the one the rows
    // run in.
    QTest::newRow("credit limit") << 422
                                  << QByteArray(R"({"error":"credit_limit_exceeded","message":"Limit","details":{"limit":1000000,"current":900000}})")
                                  << "" << i18n::t("limitExceeded");
    QTest::newRow("blocked") << 403 << QByteArray(R"({"error":"customer_blocked","message":"Bloklangan"})") << ""
                             << i18n::t("blockedCustomer");
    QTest::newRow("other") << 409 << QByteArray(R"({"error":"conflict","message":"Qarz yozib bo'lmadi"})")
                           << "Xatolik yuz berdi: Qarz yozib bo'lmadi" << i18n::t("debtNotSaved");
}

void TstAddDebt::tilesOfEachAnswer_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QStringList>("tiles");
    QTest::newRow("name and amount") << QByteArray(R"({"customer_name":"Tolib","amount":120000})")
                                     << QStringList{"Mijoz=Tolib", "Summa=120 000 so'm"};
    QTest::newRow("all four") << QByteArray(R"({"customer_name":"Tolib","amount":50000,"due_date":"2025-03-08","note":"un"})")
                              << QStringList{"Mijoz=Tolib", "Summa=50 000 so'm", "Muddat=08.03.2025", "Izoh=un"};
    // A due date that cannot be read as one is shown word for word, and an empty note gets no
    // tile. This leaves three tiles, the odd number that the check of the rows needs.
    QTest::newRow("due not a date") << QByteArray(R"({"customer_name":"Tolib","amount":1,"due_date":"shanba","note":""})")
                                    << QStringList{"Mijoz=Tolib", "Summa=1 so'm", "Muddat=shanba"};
    // Wrong types do not stop the reading: the number 7 becomes the name "7", the text "x" counts
    // as an amount of 0, and a null date gives no tile.
    QTest::newRow("mistyped") << QByteArray(R"({"customer_name":7,"amount":"x","due_date":null})")
                              << QStringList{"Mijoz=7", "Summa=0 so'm"};
}

void TstAddDebt::sentenceFailures_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("failNotice");
    // `error` is the text expected in the form, and `failNotice` says whether the general notice
    // comes with it. Both parse rows expect the same text, whether the service refuses the
    // sentence or a gateway answers in HTML.
    QTest::newRow("parse refused") << "/voice/parse" << 422 << QByteArray(R"({"error":"parse_failed","message":"x"})")
                                   << i18n::t("couldNotParse") << false;
    QTest::newRow("parse server down") << "/voice/parse" << 502 << QByteArray("<html>bad gateway</html>")
                                       << i18n::t("couldNotParse") << false;
    QTest::newRow("phone taken") << "/debts" << 409 << QByteArray(R"({"error":"phone_taken","message":"x"})")
                                 << i18n::t("phoneTaken") << false;
    QTest::newRow("credit limit") << "/debts" << 422
                                  << QByteArray(R"({"error":"credit_limit_exceeded","message":"x","details":{"limit":5,"current":4}})")
                                  << "" << false;
    QTest::newRow("other") << "/debts" << 500 << QByteArray(R"({"error":"boom","message":"Server yiqildi"})")
                           << "Xatolik yuz berdi: Server yiqildi" << true;
}

void TstAddDebt::recentDebtors_data() {
    // Shop time is five hours ahead of UTC. In the first row C and D drop out because they owe
    // nothing, and the rest go newest first. B at 20:00 UTC on the 4th is 01:00 on the 5th, hence
    // "Bugun", while E at 18:59 is 23:59 and stays on the 4th. Eight debtors remain for six
    // places, so G, the oldest, and I, without a date, are cut. E's 1234567.5 is rounded up to 1
    // 234 568.
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QStringList>("shown");
    // 17:00 in the shop on 5 March; 20:00 UTC on the 4th is already the 5th there.
    QTest::newRow("six newest debtors")
        << QByteArray(R"([
            {"id":1,"name":"A","balance":10,"last_activity":"2025-03-01T10:00:00Z"},
            {"id":2,"name":"B","balance":20,"last_activity":"2025-03-04T20:00:00Z","phone":"+998901112233"},
            {"id":3,"name":"C","balance":0,"last_activity":"2025-03-05T11:00:00Z"},
            {"id":4,"name":"D","balance":-5,"last_activity":"2025-03-05T11:30:00Z"},
            {"id":5,"name":"E","balance":1234567.5,"last_activity":"2025-03-04T18:59:00Z"},
            {"id":6,"name":"F","balance":30,"last_activity":"2025-03-05 09:00:00"},
            {"id":7,"name":"G","balance":40,"last_activity":"2025-02-20"},
            {"id":8,"name":"H","balance":50,"last_activity":"2025-03-03T00:00:00+05:00"},
            {"id":9,"name":"I","balance":60},
            {"id":10,"name":"J","balance":70,"last_activity":"2025-03-02T12:00:00Z"}])")
        << QStringList{"F|Bugun|30", "B|Bugun|20", "E|04.03.2025|1 234 568", "H|03.03.2025|50", "J|02.03.2025|70",
                       "A|01.03.2025|10"};
    // A debtor without activity is not dropped but sorted behind the dated ones, and the date part
    // stays empty.
    QTest::newRow("no activity last")
        << QByteArray(R"([{"id":9,"name":"I","balance":60,"phone":"nope"},{"id":1,"name":"A","balance":10,"last_activity":"2025-03-01T10:00:00Z"}])")
        << QStringList{"A|01.03.2025|10", "I||60"};
    QTest::newRow("nobody owes") << QByteArray(R"([{"id":1,"name":"A","balance":0}])") << QStringList{};
    // An object in place of the list gives an empty panel, the same as a list where nobody owes.
    QTest::newRow("not a list") << QByteArray(R"({"error":"x"})") << QStringList{};
}

QTEST_MAIN(TstAddDebt)
#include "tst_add_debt.moc"

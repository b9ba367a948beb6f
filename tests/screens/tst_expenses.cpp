// The expenses screen and its form: the rules the layouts draw by (day titles
// in three languages and across years, groups, shares, bars, initials), the
// form's checks on a clock across midnight in Tashkent and the server's codes,
// and, against the demo service, adding through the sheet (the raw body), an
// edit that empties the note, a deletion after confirm and after cancel,
// queries of periods and filters, a suggestion tapped twice, the inline desk
// form, offline records from the outbox, and the export into Downloads.
#include "core/api.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/outbox.h"
#include "core/platform/platform.h"
#include "screens/expenses/expense_form.h"
#include "screens/expenses/expenses_screen.h"
#include "screens/expenses/expenses_state.h"
#include "shell/tour_keys.h"
#include "ui/anim/anim.h"
#include "ui/anim/decor.h"
#include "ui/ds_controls.h"
#include "ui/perf.h"
#include "ui/inputs/fields.h"
#include "ui/row_list.h"
#include "ui/ds_icons.h"
#include "ui/fonts.h"
#include "ui/theme.h"

#include "support/anim_fixture.h"
#include "support/fake_folders.h"
#include "support/fake_links.h"
#include "support/fixtures.h"
#include "support/notice_window.h"
#include "support/service_fixture.h"
#include "support/toast_log.h"
#include "support/wait.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Checks the expenses screen and form at three depths: pure rules called directly, a screen fed
// with hand-written answers through setInfo(), and a whole screen talking to a stub service. In
// the last group a test waits for the first load, clears the request log, acts, then waits until
// both the requests and the screen show the result. Width picks the layout: from 1000 up the desk
// with its table and inline form, below that the phone with its sheet. The clock, language,
// folders and API endpoint are global, so init() and cleanup() frame every row.
QString tr_(const char* key) { return i18n::t(QString::fromLatin1(key)); }
// The typographic minus, U+2212, not the hyphen of the keyboard; rows are compared with it
// exactly.
const QString kMinus = QStringLiteral("\u2212");

// 2026-12-16T19:30Z is 00:30 on the 17th in Tashkent.
constexpr int64_t kJustAfterMidnight = 1'797'449'400'000LL;

// A window with the screen mounted in it, a log of the notices shown, and short ways to what the
// tests look at. Creating it starts the first load, so tests spin on loaded() before they touch
// anything.
struct ExpHost : support::NoticeWindow {
    // The base class is constructed before the members, so its root window already exists when the
    // log takes it.
    support::ToastLog log{&root};
    ExpensesScreen* screen = new ExpensesScreen;
    explicit ExpHost(int width, int height = 860) {
        mount(screen, width, height);
        QApplication::setActiveWindow(&root);
    }
    ExpensesScreenState* st() const { return screen->state(); }
    // Stays a weak sign after the first answer, so a test that causes a reload also counts the GET
    // requests.
    bool loaded() const { return st()->_info.has_value(); }
    // Null means that no sheet is open, so tests wait on this both for opening and for closing.
    // The desk's inline form is compact and hidden forms are skipped, so neither is mistaken for
    // the sheet.
    ExpenseForm* sheetForm() const {
        for (ExpenseForm* f : root.findChildren<ExpenseForm*>())
            if (f->isVisible() && !f->compact()) return f;
        return nullptr;
    }
    // The display text of every model row, empty while there is no list. A record's text starts
    // with its id and a bar and ends with category and amount; on the phone the day headings are
    // rows as well.
    QStringList rows() const {
        QStringList out;
        if (auto* v = screen->recordsView())
            for (int i = 0; i < v->model()->rowCount(); ++i) out << v->model()->index(i, 0).data().toString();
        return out;
    }
    QStringList titles() const {
        QStringList out;
        for (const auto& t : log.shown) out << t.title;
        return out;
    }
};

// The name may be carried by several widgets; hidden ones are passed over and the last visible one
// is tapped. The check leaves the helper before a null pointer could be used.
void tapNamed(QWidget* in, const QString& name) {
    DsTappable* t = nullptr;
    for (DsTappable* w : in->findChildren<DsTappable*>(name))
        if (w->isVisible()) t = w;
    QVERIFY2(t, qPrintable(name));
    t->tap();
}

// The amount is typed key by key so that the field's own formatting takes part, while the note is
// set in one go. An empty category leaves the choice as it is.
void fill(ExpenseForm* f, const QString& amount, const QString& cat, const QString& note = {}) {
    f->amountField()->edit()->setFocus();
    f->amountField()->edit()->clear();
    QTest::keyClicks(f->amountField()->edit(), amount);
    if (!cat.isEmpty()) tapNamed(f, "expCat-" + cat);
    f->noteEdit()->setText(note);
}

} // namespace

// QObject has to stay the first base, as moc requires. The fixture brings the stub service, whose
// request log is what count() reads.
class TstExpenses : public QObject, public support::ServiceFixture {
    Q_OBJECT

    size_t count(const std::string& method, const std::string& path) const { return stub->requestsTo(method, path).size(); }

private slots:
    // Every row gets a fresh service and a fresh sign-in. If one of these checks fails, Qt Test
    // skips the row instead of running it without a service.
    void init() {
        support::resetAll();
        QVERIFY(startHomeAndService(support::StubShop::Demo));
        QVERIFY(signInDemoShop(20));
    }
    // Takes back the global replacements whichever test made them: the manual animation clock, the
    // manual time, the folders and the URL launcher. Left in place, they would reach into the next
    // row.
    void cleanup() {
        anim::AnimClock::setManual(false);
        clock_::reset();
        platform::setFolders(nullptr);
        platform::setUrls(nullptr);
        stopService(30);
    }

    // ---- rules -----------------------------------------------------------------------------------

    void dayTitle_data() {
        // The year is written only when it is not the current one. Here Cyrillic Uzbek gets a
        // Cyrillic month, unlike ds_bits::dayMonth(), which keeps the Latin name.
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("iso");
        QTest::addColumn<QString>("want");
        QTest::newRow("uz this year") << "uz" << "2026-03-05" << "5-mart";
        QTest::newRow("ru this year") << "ru" << "2026-03-05" << "5 марта";
        QTest::newRow("uz cyrillic") << "uz_cyrl" << "2026-03-05" << "5-март";
        QTest::newRow("uz another year") << "uz" << "2025-12-31" << "31-dekabr 2025";
        QTest::newRow("ru another year") << "ru" << "2024-02-29" << "29 февраля 2024";
        // A text that is no date is not dropped: the title falls back to what isoToMasked() makes
        // of it, so the expected value is computed by that call and not written out.
        QTest::newRow("unreadable") << "uz" << "kecha" << format::isoToMasked("kecha");
        QTest::newRow("empty") << "uz" << "" << "";
    }
    void dayTitle() {
        QFETCH(QString, lang);
        QFETCH(QString, iso);
        QFETCH(QString, want);
        I18n::setLang(lang);
        // 19:30 UTC on the last day of 2025 is already 2026 in Tashkent: the year follows Tashkent.
        clock_::setManual(1'767'209'400'000LL);
        // Proves the moment before the titles are compared. Were the year taken in UTC it would
        // still be 2025, and 5 March 2026 would wrongly carry its year.
        QCOMPARE(format::uzToday(), QString("2026-01-01"));
        QCOMPARE(expenses_screen::_dayTitle(iso), want);
    }

    // The names of today and yesterday depend on days passed in by the caller, so the functions
    // under test get plain strings. Only today and _yesterday() come from the clock.
    void sectionTitles() {
        clock_::setManual(kJustAfterMidnight);
        const QString today = format::uzToday();
        QCOMPARE(today, QString("2026-12-17"));
        QCOMPARE(expenses_screen::_yesterday(), QString("2026-12-16"));
        QCOMPARE(expenses_screen::sectionTitle(today, today, "2026-12-16"), tr_("periodDay"));
        QCOMPARE(expenses_screen::sectionTitle("2026-12-16", today, "2026-12-16"), tr_("dateYesterday"));
        QCOMPARE(expenses_screen::sectionTitle("2026-12-15", today, "2026-12-16"), QString("15-dekabr"));
        // The desk table uses the short dotted date where a section heading writes out the month,
        // but it also has a word for today.
        QCOMPARE(expenses_screen::tableDay("2026-12-15", today, "2026-12-16"), QString("15.12.2026"));
        QCOMPARE(expenses_screen::tableDay(today, today, "2026-12-16"), QString("Bugun"));
    }

    // The checks go in a fixed order, amount, category, date, and the key of the first failure is
    // returned; an empty key means the form may be sent. In the first row all three are empty and
    // only the amount is reported.
    void checks_data() {
        QTest::addColumn<qint64>("clockMs");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("want");
        const qint64 before = kJustAfterMidnight - 3'600'000;  // 23:30 on the 16th in Tashkent
        QTest::newRow("amount before category") << qint64(kJustAfterMidnight) << "" << "" << "" << "expenseNoAmount";
        QTest::newRow("zero") << qint64(kJustAfterMidnight) << "0" << "rent" << "" << "expenseNoAmount";
        QTest::newRow("no category") << qint64(kJustAfterMidnight) << "150 000" << "" << "" << "expenseNoCategory";
        // Eight characters instead of ten: a date still being typed is refused, not completed.
        QTest::newRow("short date") << qint64(kJustAfterMidnight) << "5" << "rent" << "17.12.20" << "dateInvalid";
        QTest::newRow("no such day") << qint64(kJustAfterMidnight) << "5" << "rent" << "31.02.2024" << "dateInvalid";
        QTest::newRow("today after midnight") << qint64(kJustAfterMidnight) << "5" << "rent" << "17.12.2026" << "";
        // The date is the same as in the row above, but one hour before midnight today is still
        // the 16th, so the 17th lies in the future.
        QTest::newRow("the same day before midnight is tomorrow") << before << "5" << "rent" << "17.12.2026" << "expenseFutureDate";
        // A blank date is allowed. The record then gets today's date, as
        // offlineRecordIsQueuedAndShown() checks.
        QTest::newRow("empty date") << qint64(kJustAfterMidnight) << "5" << "rent" << "  " << "";
    }
    void checks() {
        QFETCH(qint64, clockMs);
        QFETCH(QString, amount);
        QFETCH(QString, category);
        QFETCH(QString, date);
        QFETCH(QString, want);
        clock_::setManual(clockMs);
        // The amount is parsed first, so "150 000" with its space counts as a number, and today is
        // handed in so that the check follows the manual clock.
        QCOMPARE(expense_form::check(format::amountValue(amount), category, date, format::uzToday()), want);
    }

    // Turns the server's refusal codes into the keys the form's own checks use. An unknown code
    // gives an empty key, and the form then has to fall back on a general notice.
    void codes_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("want");
        QTest::newRow("future") << "future_date" << "expenseFutureDate";
        QTest::newRow("amount") << "amount_required" << "expenseNoAmount";
        QTest::newRow("category") << "category_required" << "expenseNoCategory";
        QTest::newRow("other") << "validation" << "";
    }
    void codes() {
        QFETCH(QString, code);
        QFETCH(QString, want);
        QCOMPARE(expense_form::codeKey(code), want);
    }

    // Amounts are shown as whole numbers, rounded half up, so 12.5 becomes 13. An infinite amount
    // gives an empty text instead of a word or a huge number.
    void amountText_data() {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("want");
        QTest::newRow("half up") << 12.5 << "13";
        QTest::newRow("grouped") << 150000.0 << "150 000";
        QTest::newRow("not finite") << qInf() << "";
    }
    void amountText() {
        QFETCH(double, amount);
        QFETCH(QString, want);
        QCOMPARE(expense_form::amountText(amount), want);
    }

    // The flex is the part in thousandths of the total, held between 1 and 1000, and sets the
    // width in the share bar. The percent is the number shown, and it has no upper limit.
    void shares_data() {
        QTest::addColumn<double>("part");
        QTest::addColumn<double>("total");
        QTest::addColumn<int>("flex");
        QTest::addColumn<int>("percent");
        QTest::newRow("half") << 500.0 << 1000.0 << 500 << 50;
        // 0.1 of 100 000 is 0.001 thousandths, which rounds to nothing; the lower limit of 1 keeps
        // a sliver in the bar while the percent honestly says 0.
        QTest::newRow("tiny share still shows") << 0.1 << 100000.0 << 1 << 0;
        // Three times the total would be 3000 thousandths and is cut to 1000, yet the percent
        // stays 300.
        QTest::newRow("never above 1000") << 3000.0 << 1000.0 << 1000 << 300;
        QTest::newRow("percent rounds half up") << 125.0 << 1000.0 << 125 << 13;
        // A total of zero must not be divided by: the flex falls to its lower limit and the
        // percent to 0.
        QTest::newRow("no total") << 5.0 << 0.0 << 1 << 0;
    }
    void shares() {
        QFETCH(double, part);
        QFETCH(double, total);
        QFETCH(int, flex);
        QFETCH(int, percent);
        QCOMPARE(expenses_screen::shareFlex(part, total), flex);
        QCOMPARE(expenses_screen::sharePercent(part, total), percent);
    }

    // Shades fade with the position in the list. Bars are measured against the largest category,
    // not against the total, with a floor of 0.04 so that the smallest stays visible.
    void shadesAndBars() {
        QCOMPARE((QList<double>{expenses_screen::shade(0), expenses_screen::shade(1), expenses_screen::shade(2), expenses_screen::shade(7)}),
                 (QList<double>{1.0, 0.6, 0.35, 0.18}));
        // Two entries have the same largest total, one has a word in place of the number and one
        // has no total. The last two have to count as 0 and must not disturb the maximum.
        const Json cats = Json::parse(R"([{"category":"rent","total":500},{"category":"tax","total":300},
            {"category":"ads","total":500},{"category":"x","total":"lots"},{"category":"y"}])");
        QList<JsonView> entries;
        for (const Json& c : cats) entries << JsonView(c);
        const double max = expenses_screen::catMax(entries);
        QCOMPARE(max, 500.0);
        // Fraction and role side by side: 500 of 500 gives 1, 300 of 500 gives 0.6, and the two
        // unreadable totals get the floor. The first entry is "warn", the later one that ties with
        // the maximum is "accent", the rest are "ok".
        QStringList got;
        for (int i = 0; i < entries.size(); ++i) {
            const double t = expenses_screen::entryTotal(entries[i]);
            got << QString::number(expenses_screen::barFraction(t, max)) + ":" + expenses_screen::barRole(i, t, max);
        }
        QCOMPARE(got, (QStringList{"1:warn", "0.6:ok", "1:accent", "0.04:ok", "0.04:ok"}));
        // With no spending at all the maximum is 0, and the floor is returned without dividing by
        // it.
        QCOMPARE(expenses_screen::barFraction(0, 0), 0.04);
    }

    // Commas part words just as spaces do, so a label made of nothing else has no letters and
    // gives a question mark. A single word gives its first two letters.
    void initials_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("want");
        QTest::newRow("one word") << "Rent" << "RE";
        QTest::newRow("words and a comma") << "office rent, city" << "OR";
        QTest::newRow("one letter") << "x" << "X";
        QTest::newRow("nothing") << " ,, " << "?";
        QTest::newRow("cyrillic") << "аренда склада" << "АС";
    }
    void initials() {
        QFETCH(QString, label);
        QFETCH(QString, want);
        QCOMPARE(expenses_screen::_ini(label), want);
    }

    // Days come in the order in which they first appear, and a record joins its day even when
    // another day stands between: records 1 and 3 form one group of 10 + 7 = 17. A record without
    // a date gets a group with an empty day.
    void grouping() {
        const Json items = Json::parse(R"([{"id":1,"amount":10,"spent_at":"2026-12-17"},{"id":2,"amount":5,"spent_at":"2026-12-15"},
            {"id":3,"amount":7,"spent_at":"2026-12-17"},{"id":4,"amount":1,"spent_at":""}])");
        QList<Expense> list;
        for (const Json& e : items) list << Expense(JsonView(e));
        QStringList got;
        for (const auto& g : expenses_screen::groups(list)) {
            QStringList ids;
            for (const Expense& e : g.items) ids << QString::number(e.id());
            got << g.day + "=" + ids.join(',') + "=" + QString::number(g.sum);
        }
        QCOMPARE(got, (QStringList{"2026-12-17=1,3=17", "2026-12-15=2=5", "=4=1"}));
    }

    // Every answer here is valid JSON, so parsing succeeds and the faults lie in the shape: wrong
    // types, missing parts, a negative total. The screen has to come up with what can be read.
    void malformedAnswers_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("nothing") << QByteArray("{}");
        QTest::newRow("wrong types") << QByteArray(R"({"items":"x","by_category":{"a":1},"suggestions":7,"total":"lots","count":"3"})");
        QTest::newRow("items of the wrong shape")
            << QByteArray(R"({"items":[1,"a",null,{"id":"x","amount":"5","spent_at":42,"category":null,"note":{}}],"count":4,"total":5,
                 "by_category":[{"category":5,"total":"x"},null,{"total":1e308}],"suggestions":[{"amount":"x"},3]})");
        QTest::newRow("a total below zero") << QByteArray(R"({"items":[],"by_category":[{"category":"rent","total":-5}],"total":-5,"count":0})");
    }
    void malformedAnswers() {
        QFETCH(QByteArray, answer);
        const Json j = Json::parse(answer.toStdString());
        // The two widths build different widgets from the same answer, so each answer goes through
        // both layouts.
        for (int width : {390, 1280}) {
            support::NoticeWindow w;
            auto* screen = new ExpensesScreen(false);
            w.mount(screen, width, 800);
            screen->state()->setInfo(ExpensesInfo(JsonView(j)));
            QApplication::processEvents();
            screen->rebuild();
            QCOMPARE(screen->wideShown(), width >= 1000);
            // Either the empty notice or the list has to exist. A screen showing neither would
            // have stopped halfway through building.
            QVERIFY(screen->findChild<QWidget*>("expensesEmpty") || screen->recordsView());
        }
    }


    // A long total shrinks into the phone's card instead of widening the page, the
    // share bar shows when the card is drawn through render() (as sheets, the gallery
    // and page moves draw it), and the export controls keep their own shapes.
    void summaryDrawsWhole_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("phone") << 390;
        QTest::newRow("desk") << 1280;
    }
    void summaryDrawsWhole() {
        QFETCH(int, width);
        // The amounts do not fit into 32 bits and are long enough to overflow the card. Against a
        // rent this large the tax of 5 takes no more than a sliver of the share bar.
        const Json answer = Json::parse(R"({"items":[{"id":1,"amount":123456789012,"category":"rent","spent_at":"2026-12-01"}],
            "by_category":[{"category":"rent","total":123456789012},{"category":"tax","total":5}],"total":123456789017,"count":1})");
        support::NoticeWindow w;
        auto* screen = new ExpensesScreen(false);
        w.mount(screen, width, 800);
        screen->state()->setInfo(ExpensesInfo(JsonView(answer)));
        QWidget* total = nullptr;
        // Layout comes only with later events, so the figure may exist before it has a width;
        // measuring it at once could compare zeros.
        QVERIFY(support::spinUntil([&] {
            total = w.find(width < 1000 ? "expensesTotal" : "expensesHeroTotal");
            return total && total->width() > 0;
        }));
        QVERIFY2(total->property("scale").toDouble() < 1, "the figure shrinks to its room");
        // Being narrower than its own size hint shows that the figure was really short of room, so
        // the scale below 1 is needed here and is no accident.
        QVERIFY(total->width() < total->sizeHint().width());
        if (width < 1000) {
            auto* card = w.find("expensesSummary");
            // The card's right edge in window coordinates must stay within the phone's width,
            // which is what a widening page would break.
            QVERIFY(card->mapTo(&w.root, QPoint(card->width(), 0)).x() <= width);
            auto* bar = w.find("expShareBar");
            QVERIFY(bar && bar->width() > 100);
            QImage img(screen->size(), QImage::Format_ARGB32_Premultiplied);
            // Starting from transparent, a bar that was not drawn reads as black without opacity
            // and not as some colour left in the memory.
            img.fill(Qt::transparent);
            {
                // The painter lives in a block of its own so that it has finished with the image
                // before the pixels are read.
                QPainter p(&img);
                screen->render(&p, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
            }
            // A quarter of the way along lies well inside the rent's part, clear of the rounded
            // end and of the sliver for tax.
            const QPoint at = bar->mapTo(screen, QPoint(bar->width() / 4, bar->height() / 2));
            const QColor got = img.pixelColor(at), want = tk().accent;
            // Each channel may differ by less than 24, so smoothing or blending at that point does
            // not fail the test while another colour does.
            QVERIFY2(std::abs(got.red() - want.red()) < 24 && std::abs(got.green() - want.green()) < 24 &&
                         std::abs(got.blue() - want.blue()) < 24,
                     qPrintable(got.name() + " instead of " + want.name()));
            // The round export button keeps its 44-px circle.
            QCOMPARE(w.find<DsIconButton>("expensesExport")->circle().size(), QSizeF(44, 44));
        } else {
            auto* icon = w.find<DsIcon>("expensesExportIcon");
            QVERIFY(icon);
            QCOMPARE(icon->iconSize(), 18.0);
            QCOMPARE(icon->color(), QColor(Qt::white));
        }
    }

    // The hero's period pills: the chosen one turns white over 200 ms, carried across
    // the rebuild that the answer brings; "day" and "all" mark neither pill.
    void heroPills() {
        // Puts animations on a clock that moves only by advance(), so the middle of a transition
        // can be looked at exactly.
        support::AnimFx fx;
        const Json answer = Json::parse(R"({"items":[],"by_category":[],"total":0,"count":0})");
        support::NoticeWindow w;
        auto* screen = new ExpensesScreen(false);
        w.mount(screen, 1280, 800);
        screen->state()->setInfo(ExpensesInfo(JsonView(answer)));
        // Looked up by name on every use, because each setInfo() builds the pills again and a
        // stored pointer would belong to the old ones.
        auto pill = [&](const char* period) { return w.find(QString("expHeroPill-") + period); };
        auto colours = [&](const char* period) { return pill(period)->findChild<ColorTween*>("expHeroPillColors"); };
        QVERIFY(support::spinUntil([&] { return pill("week") && pill("month"); }));
        QVERIFY(pill("month")->property("on").toBool());
        // The first of the shown colours is fully transparent for a pill that is not chosen and
        // white for the chosen one.
        QCOMPARE(colours("week")->shown().at(0).alpha(), 0);
        QCOMPARE(colours("month")->shown().at(0), QColor(Qt::white));
        // The field is set directly, since setPeriod() would ask the service for an answer. The
        // setInfo() that follows rebuilds the screen with the new choice.
        screen->state()->_period = "week";
        screen->state()->setInfo(ExpensesInfo(JsonView(answer)));
        QVERIFY(pill("week")->property("on").toBool());
        QVERIFY(colours("week")->running());
        fx.advance(100);
        const QList<QColor> midway = colours("week")->shown();
        // At 100 of 200 ms a linear change would stand near 127. The wide limits leave room for an
        // easing curve but exclude both ends, so a jump to either colour fails.
        QVERIFY2(midway.at(0).alpha() > 60 && midway.at(0).alpha() < 200, qPrintable(QString::number(midway.at(0).alpha())));
        // The answer arrives: the pills are made again and go on from where they were.
        screen->state()->setInfo(ExpensesInfo(JsonView(answer)));
        QCOMPARE(colours("week")->shown(), midway);
        // A full 200 ms is enough whether the new pills finish the remaining half or start a whole
        // transition from the carried colours.
        fx.advance(200);
        QVERIFY(!colours("week")->running());
        QCOMPARE(colours("week")->shown(), (QList<QColor>{QColor(Qt::white), tk().accent}));
        QCOMPARE(colours("month")->shown().at(0).alpha(), 0);
        // Both periods are real choices without a pill in the hero, so the earlier mark has to go
        // and no other may take its place.
        for (const char* other : {"day", "all"}) {
            screen->state()->_period = other;
            screen->state()->setInfo(ExpensesInfo(JsonView(answer)));
            QVERIFY(!pill("week")->property("on").toBool() && !pill("month")->property("on").toBool());
        }
    }

    // Beside the rail and the section list the desk's category panel is narrow: the
    // bars keep a width and every total stays whole; with room the columns are 130 and 110.
    void deskCategoryRowsFit_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("full");
        QTest::newRow("screen beside the rail") << 1060 << false;
        QTest::newRow("screen alone") << 1600 << true;
    }
    void deskCategoryRowsFit() {
        QFETCH(int, width);
        QFETCH(bool, full);
        Json cats = Json::array();
        int64_t sum = 0;
        // Nine categories, the last a free name with an apostrophe and a space, much longer than
        // the keys, to press on the label column.
        for (const char* c : {"salary", "tax", "utilities", "repair", "transport", "ads", "other", "rent", "Qo'riqlash xizmati"}) {
            // The size is read before the entry is added, so the totals fall from 2 500 000 in
            // steps of 200 000 down to 900 000 for the ninth. The sum below is taken after adding,
            // hence its "- 1".
            cats.push_back({{"category", c}, {"total", 2500000 - 200000 * int64_t(cats.size())}});
            sum += 2500000 - 200000 * int64_t(cats.size() - 1);
        }
        const Json answer = {{"items", Json::array()}, {"by_category", cats}, {"total", sum}, {"count", 0}};
        support::NoticeWindow w;
        auto* screen = new ExpensesScreen(false);
        w.mount(screen, width, 800);
        screen->state()->setInfo(ExpensesInfo(JsonView(answer)));
        QWidget* rows = nullptr;
        QVERIFY(support::spinUntil([&] {
            rows = w.find("expPcCatRows");
            return rows && rows->width() > 0 && screen->wideShown();
        }));
        // Lets pending layout events run out, so that the widths measured below are final.
        QApplication::processEvents();
        auto* viewport = rows->parentWidget();
        // Rows wider than the viewport around them would need sideways scrolling, and the totals
        // at the right would be out of sight.
        QVERIFY(rows->width() <= viewport->width());
        const auto bars = rows->findChildren<QWidget*>("expPcBar");
        const auto totals = rows->findChildren<QLabel*>("expPcCatTotal");
        QCOMPARE(int(totals.size()), 9);
        // The bar is the part that gives way when room is short, and 40 px is the least it may
        // keep.
        for (QWidget* b : bars) QVERIFY2(b->width() >= 40, qPrintable(QString::number(b->width())));
        // Two ways to lose a total are checked: a label narrower than its text would cut the
        // figure, and one reaching past the row's right edge would push it out.
        for (QLabel* t : totals) {
            QVERIFY2(t->width() >= t->sizeHint().width(), qPrintable(t->text()));
            QVERIFY(t->mapTo(rows, QPoint(t->width(), 0)).x() <= rows->width());
        }
        if (full) {
            QCOMPARE(totals.first()->width(), 110);
            QCOMPARE(rows->findChildren<QWidget*>("expPcCatLabel").first()->width(), 130);
        }
    }

    // ---- motion ------------------------------------------------------------------------------------

    // In the first four records of a day the utilities glyph flickers and the
    // transport glyph nudges; the fifth and later stand still, as do other categories.
    void movingTiles() {
        // Compares cut-out pictures of single tiles at chosen moments of a manual animation clock:
        // a tile that moves must differ from its picture at rest, and one that stands still must
        // match it pixel by pixel.
        support::AnimFx fx;
        const Json items = Json::parse(R"([
            {"id":1,"amount":1000,"spent_at":"2026-12-17","category":"utilities"},
            {"id":2,"amount":1000,"spent_at":"2026-12-17","category":"transport"},
            {"id":3,"amount":1000,"spent_at":"2026-12-17","category":"rent"},
            {"id":4,"amount":1000,"spent_at":"2026-12-17","category":"salary"},
            {"id":5,"amount":1000,"spent_at":"2026-12-17","category":"utilities"},
            {"id":6,"amount":1000,"spent_at":"2026-12-15","category":"transport"}])");
        const Json answer = {{"items", items}, {"by_category", Json::array()}, {"total", 6000}, {"count", 6}};
        support::NoticeWindow w;
        auto* screen = new ExpensesScreen(false);
        w.mount(screen, 390, 1400);
        screen->state()->setInfo(ExpensesInfo(JsonView(answer)));
        screen->rebuild();
        QListView* view = screen->recordsView();
        QVERIFY(view);
        QVERIFY(view->findChild<anim::Loop*>("expensesFlick"));
        QVERIFY(view->findChild<anim::Loop*>("expensesNudge"));
        // Each record's tile by its row: a heading of 44 above each day, records of 64.
        auto tile = [&](const QImage& img, int day, int record) {
            // The second day lies below five records and its own heading: its first tile starts at
            // 44 + 5 * 64 + 44 + 10 = 418. The picture begins 4 px left of the tile, which leaves
            // room for a nudge of 3 px.
            const int y = 44 + record * 64 + (day == 1 ? 5 * 64 + 44 : 0) + 10;
            return img.copy(12 - 4, y, 52, 44);
        };
        // Taken before the clock moves; every later picture is compared with this one.
        const QImage rest = view->viewport()->grab().toImage();
        fx.advance(3320);  // the flicker at its faintest, the nudge not yet out
        QImage now = view->viewport()->grab().toImage();
        QVERIFY(tile(now, 0, 0) != tile(rest, 0, 0));
        QCOMPARE(tile(now, 0, 4), tile(rest, 0, 4));  // the fifth record's utilities glyph
        QCOMPARE(tile(now, 0, 1), tile(rest, 0, 1));
        QCOMPARE(tile(now, 0, 2), tile(rest, 0, 2));
        // 3320 + 580 = 3900 ms since the picture at rest. Both steps add up on the same clock, so
        // changing the first moves this moment as well.
        fx.advance(580);  // 3.9 s of the nudge's 5: 3 px to the right
        now = view->viewport()->grab().toImage();
        QVERIFY(tile(now, 0, 1) != tile(rest, 0, 1));
        // This record is the sixth in the list but the first of its day, and it moves: the limit
        // of four is counted within a day.
        QVERIFY(tile(now, 1, 0) != tile(rest, 1, 0));
        QCOMPARE(tile(now, 0, 3), tile(rest, 0, 3));
        // Lite mode: every glyph back at rest.
        Perf::setLite(true);
        now = view->viewport()->grab().toImage();
        // The clock still stands at 3.9 s, so the return to rest comes from lite mode and not from
        // the loop having reached its end.
        QCOMPARE(tile(now, 0, 0), tile(rest, 0, 0));
        QCOMPARE(tile(now, 0, 1), tile(rest, 0, 1));
    }

    // The sheet's chosen tile breathes and its glyph pops; choosing another moves both.
    void chosenTileMoves() {
        // The chosen tile sits inside a breathing wrapper and carries a pop loop of its own, so
        // "chosen" is read from the parent's name and from the child loop. Both have to move
        // together when the choice changes.
        support::AnimFx fx;
        const Json rec = {{"id", 8}, {"amount", 50000}, {"spent_at", "2026-12-16"}, {"category", "rent"}};
        support::NoticeWindow w;
        auto* form = new ExpenseForm(Expense(JsonView(rec)), [] {}, false);
        w.mount(form, 390, 800);
        auto option = [&](const QString& key) { return form->findChild<DsTappable*>("expCat-" + key); };
        auto breathing = [&](const QString& key) {
            QWidget* p = option(key)->parentWidget();
            return p && p->objectName() == "expCatBreath";
        };
        QVERIFY(breathing("rent"));
        QVERIFY(!breathing("salary"));
        // The search also counts hidden widgets, so a second wrapper built but not shown would be
        // noticed.
        QCOMPARE(form->findChildren<QWidget*>("expCatBreath").size(), 1);
        auto* pop = option("rent")->findChild<anim::Loop*>("expCatPop");
        QVERIFY(pop && pop->running());
        QVERIFY(!option("salary")->findChild<anim::Loop*>("expCatPop"));
        tapNamed(form, "expCat-salary");
        QVERIFY(breathing("salary"));
        QVERIFY(!breathing("rent"));
        QVERIFY(!option("rent")->findChild<anim::Loop*>("expCatPop"));
        QVERIFY(option("salary")->findChild<anim::Loop*>("expCatPop"));
        // Qt hides a widget that is given a new parent until it is shown again, so a tile moving
        // into or out of the wrapper could disappear unnoticed.
        QVERIFY(option("rent")->isVisible() && option("salary")->isVisible());
        QApplication::processEvents();
        QCOMPARE(form->findChildren<QWidget*>("expCatBreath").size(), 1);
        Perf::setLite(true);
        // The loop object stays in place in lite mode and is merely stopped, so it is found first
        // and then asked whether it runs.
        QVERIFY(!option("salary")->findChild<anim::Loop*>("expCatPop")->running());
    }

    // ---- against the demo service ---------------------------------------------------------------

    void addThroughTheSheet() {
        // The whole way of a new record: the add button, a refused save, the filled form, one
        // request, the reloaded list. The number of rows is kept at the start to tell the reloaded
        // list from the old one.
        ExpHost h(390);
        QVERIFY(support::spinUntil([&] { return h.loaded(); }));
        const int before = h.rows().size();
        QVERIFY(TourTargets::tap("expenses-add"));
        QVERIFY(support::spinUntil([&] { return h.sheetForm() != nullptr; }));
        ExpenseForm* f = h.sheetForm();
        // A new form starts on today's date in its dotted form, so the record can be saved without
        // touching the field.
        QCOMPARE(f->dateField()->text(), format::isoToMasked(format::uzToday()));
        // The checks come first: nothing is sent without an amount.
        f->saveButton()->tap();
        // Exactly one notice so far, and it names the amount, the first of the checks.
        QCOMPARE(h.titles(), QStringList{tr_("expenseNoAmount")});
        fill(f, "150000", "rent", "  Dekabr ijarasi ");
        QCOMPARE(f->amountField()->text(), QString("150 000"));
        stub->clearRequests();
        // Two taps without letting events run in between: the second meets a form that is already
        // saving and must not send the record again.
        f->saveButton()->tap();
        f->saveButton()->tap();
        QVERIFY(support::spinUntil([&] { return h.sheetForm() == nullptr && h.rows().size() > before; }));
        const auto posts = stub->requestsTo("POST", "/expenses");
        QCOMPARE(posts.size(), size_t(1));
        // The raw text is compared, not the parsed object, so this also fixes the order of the
        // keys, the amount as a whole number without quotes and the note with its outer spaces
        // cut.
        QCOMPARE(QString::fromStdString(posts[0].body),
                 QString(R"({"category":"rent","amount":150000,"note":"Dekabr ijarasi","spent_at":"%1","is_recurring":false})").arg(format::uzToday()));
        QVERIFY(h.titles().contains(tr_("expenseSaved")));
        // Row 0 is the heading of the day, so the new record, the latest of today, stands at row
        // 1.
        QVERIFY2(h.rows().at(1).endsWith("|rent|" + kMinus + "150 000"), qPrintable(h.rows().join('\n')));
    }

    void editEmptiesTheNoteAndDeleteAsks() {
        ExpHost h(390);
        QVERIFY(support::spinUntil([&] { return h.loaded(); }));
        const Expense first = h.st()->_info->items().first();
        // The test needs a record that has a note, as clearing an empty one would prove nothing.
        QVERIFY(!first.note().value_or(QString()).isEmpty());
        // Detached and not awaited, so that the test can go on and work in the sheet while the
        // draft is open.
        async::detach(h.screen->_openDraft(first), "edit");
        QVERIFY(support::spinUntil([&] { return h.sheetForm() != nullptr; }));
        ExpenseForm* f = h.sheetForm();
        QCOMPARE(f->category(), first.category());
        QCOMPARE(f->amountField()->text(), expense_form::amountText(first.amount()));
        f->noteEdit()->clear();
        stub->clearRequests();
        f->saveButton()->tap();
        // Closing, the single reload and the rebuilt list may come in any order, so all three are
        // awaited together before the state is read again.
        QVERIFY(support::spinUntil([&] { return h.sheetForm() == nullptr && count("GET", "/expenses") == 1 && h.screen->recordsView(); }));
        const QString path = "/expenses/" + QString::number(first.id());
        const auto patches = stub->requestsTo("PATCH", path.toStdString());
        QCOMPARE(patches.size(), size_t(1));
        const Json body = patches[0].json();
        // An emptied note has to be sent as an empty string. The default word "absent" tells that
        // apart from a key left out, which would give the service nothing to clear.
        QCOMPARE(QString::fromStdString(body.value("note", std::string("absent"))), QString(""));
        QCOMPARE(body.value("amount", 0.0), first.amount());
        // Delete: cancelled first, then confirmed.
        const Expense again = h.st()->_info->items().first();
        // The path was made from the record edited above, so the counts below rely on that same
        // record still standing first after the reload.
        async::detach(h.screen->_openDraft(again), "delete");
        QVERIFY(support::spinUntil([&] { return h.sheetForm() != nullptr; }));
        h.sheetForm()->deleteButton()->tap();
        QVERIFY(support::spinUntil([&] { return h.find<QPushButton>("dialogCancel") != nullptr; }));
        h.find<QPushButton>("dialogCancel")->click();
        QVERIFY(support::spinUntil([&] { return h.find<QPushButton>("dialogCancel") == nullptr; }));
        // After a cancel the sheet stays open and free again; a form left busy would ignore the
        // second tap on delete.
        QVERIFY(h.sheetForm() && !h.sheetForm()->busy());
        QCOMPARE(count("DELETE", path.toStdString()), size_t(0));
        h.sheetForm()->deleteButton()->tap();
        QVERIFY(support::spinUntil([&] { return h.find<QPushButton>("dialogOk") != nullptr; }));
        h.find<QPushButton>("dialogOk")->click();
        // The bar belongs to the search: without it, id 1 would also match the rows of 12 or 100.
        const QString gone = QString::number(again.id()) + "|";
        QVERIFY(support::spinUntil([&] {
            // An empty list would satisfy none_of by itself, so the rows must be there again too.
            // The second GET is the reload after the deletion; the first came from the edit.
            const QStringList now = h.rows();
            return h.sheetForm() == nullptr && count("GET", "/expenses") == 2 && !now.isEmpty() &&
                   std::none_of(now.begin(), now.end(), [&](const QString& r) { return r.startsWith(gone); });
        }));
        QCOMPARE(count("DELETE", path.toStdString()), size_t(1));
        QVERIFY(h.titles().contains(tr_("expenseDeleted")));
    }

    // A tap on a category cell sets the filter, a change of period keeps it, and a second tap on
    // the same cell lifts it. The request count tells the four loads apart.
    void periodsAndFilter() {
        ExpHost h(390);
        QVERIFY(support::spinUntil([&] { return h.loaded(); }));
        stub->clearRequests();
        tapNamed(&h.root, "expCatCell-other");
        QVERIFY(support::spinUntil([&] { return count("GET", "/expenses") == 1 && h.st()->_category == "other"; }));
        h.st()->setPeriod("week");
        QVERIFY(support::spinUntil([&] { return count("GET", "/expenses") == 2; }));
        QCOMPARE(QString::fromStdString(stub->requestsTo("GET", "/expenses").back().target), QString("/expenses?period=week&category=other"));
        h.st()->setPeriod("month");
        // The answer builds the cells anew, so the test waits until the cell exists again before
        // tapping it.
        QVERIFY(support::spinUntil([&] { return count("GET", "/expenses") == 3 && h.loaded() && h.find<QWidget>("expCatCell-other"); }));
        tapNamed(&h.root, "expCatCell-other");
        QVERIFY(support::spinUntil([&] { return count("GET", "/expenses") == 4; }));
        // Without a filter the parameter is left out of the query altogether, not sent empty.
        QCOMPARE(QString::fromStdString(stub->requestsTo("GET", "/expenses").back().target), QString("/expenses?period=month"));
    }

    // In Russian at 390 the period pills are wider than their row: the wheel
    // brings the last one into sight and a click on it asks for that period.
    void lastPeriodReachedWithTheWheel() {
        // Whether the pills overflow depends on the width of their text, so the bundled fonts and
        // the language are set before the screen is built.
        fonts::loadBundled();
        I18n::setLang("ru");
        ExpHost h(390);
        QVERIFY(support::spinUntil([&] { return h.loaded(); }));
        auto* row = h.find<DsChipRow>("expensesPeriodsRow");
        auto* seg = h.find<SegmentedBase>("expensesPeriods");
        QVERIFY(row && seg);
        // A scroll range above zero proves that the row really overflows; otherwise the wheel
        // would have nothing to do and the test would say nothing.
        QVERIFY(support::spinUntil([&] { return row->width() > 0 && row->scroller()->horizontalScrollBar()->maximum() > 0; }));
        QWidget* port = row->scroller()->viewport();
        // The pill's rectangle is in the control's coordinates and moves with scrolling, so it is
        // translated into those of the viewport for every question.
        auto lastIn = [&] {
            const QRect r = seg->pillRects().last().toAlignedRect().translated(seg->mapTo(port, QPoint(0, 0)));
            return port->rect().contains(r);
        };
        QVERIFY(!lastIn());
        stub->clearRequests();
        // Four notches at most: enough to reach the end, and a row that does not move fails at the
        // check below instead of looping for good.
        for (int i = 0; i < 4 && !lastIn(); ++i) {
            const QPoint at = port->rect().center();
            // An ordinary mouse wheel turned one notch down, with no sideways part: the row has to
            // turn a vertical step into horizontal movement.
            QWheelEvent wheel(at, port->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(port, &wheel);
        }
        QVERIFY(lastIn());
        // Clicked at the pill's own centre, so the request also proves that the scrolled control
        // still matches positions to periods.
        QTest::mouseClick(seg, Qt::LeftButton, Qt::NoModifier, seg->pillRects().last().center().toPoint());
        QVERIFY(support::spinUntil([&] { return count("GET", "/expenses") >= 1; }));
        QCOMPARE(QString::fromStdString(stub->requestsTo("GET", "/expenses").back().target), QString("/expenses?period=all"));
    }

    void suggestionTappedTwice_data() {
        // Phone and desk name the button for the same suggestion differently, so the name is part
        // of the row.
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("button");
        QTest::newRow("phone") << 390 << "expSuggestAdd-rent";
        QTest::newRow("desk") << 1280 << "expPcSuggestAdd-rent";
    }
    void suggestionTappedTwice() {
        QFETCH(int, width);
        QFETCH(QString, button);
        ExpHost h(width);
        QVERIFY(support::spinUntil([&] { return h.loaded(); }));
        // The demo's rent of last month is not recorded this month.
        auto* b = h.find<DsButton>(button);
        QVERIFY(b);
        stub->clearRequests();
        // Both taps come before the event loop can deliver an answer, so the second one meets an
        // addition still under way. One POST in the log shows that it was dropped.
        b->tap();
        b->tap();
        QVERIFY(support::spinUntil([&] { return !h.st()->_adding && count("GET", "/expenses") >= 1; }));
        QCOMPARE(count("POST", "/expenses"), size_t(1));
        const Json body = stub->requestsTo("POST", "/expenses").front().json();
        // A suggestion repeats an earlier expense, so its record is marked as recurring, and it is
        // dated today and not with the day of the expense it came from.
        QCOMPARE(body.value("is_recurring", false), true);
        QCOMPARE(QString::fromStdString(body.value("spent_at", std::string())), format::uzToday());
        QVERIFY(!h.find<DsButton>(button));
    }

    // The guided tour types into the amount: the setter formats, the getter reads the field.
    void tourWritesTheAmount() {
        // The tour reaches the field through its registered target and not through the widget, so
        // writing and reading by key are checked against what the form itself holds.
        ExpHost h(390);
        QVERIFY(support::spinUntil([&] { return h.loaded(); }));
        QVERIFY(TourTargets::tap("expenses-add"));
        QVERIFY(support::spinUntil([&] { return h.sheetForm() != nullptr && TourTargets::find("expenses-amount"); }));
        QVERIFY(TourTargets::write("expenses-amount", "350000"));
        QCOMPARE(h.sheetForm()->amountField()->text(), QString("350 000"));
        QCOMPARE(TourTargets::read("expenses-amount"), QString("350 000"));
        QVERIFY(TourTargets::closeRoute("expenses-sheet"));
        QVERIFY(support::spinUntil([&] { return h.sheetForm() == nullptr; }));
        // The log was not cleared in this test, so the count covers it from the start: closing the
        // sheet with an amount in it saves nothing.
        QCOMPARE(count("POST", "/expenses"), size_t(0));
    }

    // A row of the desk table opens the record in the sheet; a change there is sent and reloads the table.
    void deskRowOpensTheSheet() {
        ExpHost h(1280);
        QVERIFY(support::spinUntil([&] { return h.loaded() && h.screen->recordsView(); }));
        PaintedListView* table = h.screen->recordsView();
        QCOMPARE(table->objectName(), QString("expensesTable"));
        const Expense first = h.st()->_info->items().first();
        // The click needs the row's final place. Until the table is laid out its rectangle may be
        // empty, and the centre would then hit nothing.
        QVERIFY(support::spinUntil([&] { return table->visualRect(table->model()->index(0, 0)).height() == 52; }));
        // The desk table has no day headings, so row 0 is the first record itself and can be
        // compared with the first item of the answer.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(0, 0)).center());
        QVERIFY(support::spinUntil([&] { return h.sheetForm() != nullptr; }));
        ExpenseForm* f = h.sheetForm();
        QVERIFY(h.find<QLabel>("sheetTitle"));
        QCOMPARE(h.find<QLabel>("sheetTitle")->text(), tr_("expenseEdit"));
        QCOMPARE(f->category(), first.category());
        QVERIFY(f->deleteButton());
        f->amountField()->edit()->clear();
        QTest::keyClicks(f->amountField()->edit(), "7000");
        stub->clearRequests();
        f->saveButton()->tap();
        QVERIFY(support::spinUntil([&] { return h.sheetForm() == nullptr && count("GET", "/expenses") == 1 && h.loaded(); }));
        const auto patches = stub->requestsTo("PATCH", ("/expenses/" + QString::number(first.id())).toStdString());
        QCOMPARE(patches.size(), size_t(1));
        QCOMPARE(patches[0].json().value("amount", 0), 7000);
        // Saving an opened record must change it, not add a second one beside it.
        QCOMPARE(count("POST", "/expenses"), size_t(0));
    }

    // Offline, a suggestion's record waits in the outbox and the suggestion goes at once,
    // though the cached answer still offers it: a second tap cannot record it twice.
    void offlineSuggestionLeaves_data() {
        // The rows differ in the same way as for suggestionTappedTwice(): one suggestion, two
        // layouts, two button names.
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("button");
        QTest::newRow("phone") << 390 << "expSuggestAdd-rent";
        QTest::newRow("desk") << 1280 << "expPcSuggestAdd-rent";
    }
    void offlineSuggestionLeaves() {
        QFETCH(int, width);
        QFETCH(QString, button);
        ExpHost h(width);
        QVERIFY(support::spinUntil([&] { return h.loaded() && h.find<DsButton>(button); }));
        // The API is turned to a port where the stub does not listen, so requests fail as they do
        // without a connection. This comes after the first load, which leaves an answer to work
        // from.
        Api::setBaseEndpoint(QStringLiteral("http://127.0.0.1:9"));
        h.find<DsButton>(button)->tap();
        QVERIFY(support::spinUntil([&] { return !h.st()->_adding && Outbox::total() == 1; }, 8000));
        QVERIFY(!h.find<DsButton>(button));
        // The cached answer still lists it; the screen does not offer it again.
        const QList<JsonView> cached = h.st()->_info->suggestions();
        // Shows that the rule is really put to the test: the suggestion is still in the data, so
        // the missing button is the screen's own doing.
        QVERIFY(std::any_of(cached.begin(), cached.end(), [](const JsonView& v) { return v.s("category") == "rent"; }));
        // A reload while offline must not bring the button back, and it must leave the single
        // record in the outbox as it is.
        h.st()->retry();
        QVERIFY(support::spinUntil([&] { return h.loaded() && !h.st()->_error; }, 8000));
        QVERIFY(!h.find<DsButton>(button));
        QCOMPARE(Outbox::total(), 1);
        QCOMPARE(QString::fromStdString(Outbox::ops().front().value("kind", std::string())), QString("expense"));
    }

    void inlineFormSavesAndResets() {
        // On the desk the form stands in the page itself. A successful save replaces it with an
        // empty one by raising _inlineGen, while a refusal keeps the same form with its text.
        ExpHost h(1280);
        QVERIFY(support::spinUntil([&] { return h.loaded() && h.screen->inlineForm(); }));
        QVERIFY(h.screen->wideShown());
        QVERIFY(!h.screen->addButton()->isVisible());
        // The tour must not point at the hidden button either. Its target may be missing
        // altogether or merely not shown, and both are accepted.
        TourTarget* add = TourTargets::find("expenses-add");
        QVERIFY(!add || !add->shown());
        ExpenseForm* f = h.screen->inlineForm();
        QVERIFY(f->compact());
        fill(f, "45000", "transport", "Yuk tashish");
        stub->clearRequests();
        f->saveButton()->tap();
        QVERIFY(support::spinUntil([&] { return h.st()->_inlineGen == 1 && count("GET", "/expenses") == 1 && h.loaded(); }));
        // Another pointer means another form, not the old one wiped clean. From here on f is set
        // to the new form, since the old one has been replaced.
        QVERIFY(h.screen->inlineForm() && h.screen->inlineForm() != f);
        f = h.screen->inlineForm();
        QCOMPARE(f->amountField()->text(), QString());
        QCOMPARE(f->category(), QString());
        QVERIFY(!f->recurring());
        // The desk table starts with the newest record and has no heading above it, so the first
        // row is the one just saved.
        QVERIFY(h.rows().first().endsWith("|transport|" + kMinus + "45 000"));
        // A refusal keeps what was typed: the generation stays.
        stub->onJson("POST", "/expenses", {{"error", "Server band"}, {"code", "busy"}}, 500);
        // The stub now answers with a code that codeKey() does not know, so the general notice is
        // expected instead of one about a field.
        fill(f, "12000", "other", "Choy");
        f->saveButton()->tap();
        QVERIFY(support::spinUntil([&] { return !f->busy() && h.titles().last() == tr_("expenseNotSaved"); }));
        QCOMPARE(h.st()->_inlineGen, 1);
        // The same pointer and the same generation: the form was neither rebuilt nor refilled, so
        // the typed values below are the user's own.
        QCOMPARE(h.screen->inlineForm(), f);
        QCOMPARE(f->amountField()->text(), QString("12 000"));
        QCOMPARE(f->noteEdit()->text(), QString("Choy"));
        QCOMPARE(f->category(), QString("other"));
    }

    void offlineRecordIsQueuedAndShown_data() {
        // The sheet and the inline form are two ways into the same queue, so both widths must end
        // with the same record in the outbox.
        QTest::addColumn<int>("width");
        QTest::newRow("sheet") << 390;
        QTest::newRow("inline") << 1280;
    }
    void offlineRecordIsQueuedAndShown() {
        QFETCH(int, width);
        ExpHost h(width);
        QVERIFY(support::spinUntil([&] { return h.loaded(); }));
        // The connection is cut only after the first load, so the queued record can be shown
        // together with an answer already received.
        Api::setBaseEndpoint(QStringLiteral("http://127.0.0.1:9"));
        ExpenseForm* f = nullptr;
        if (width >= 1000) {
            f = h.screen->inlineForm();
        } else {
            QVERIFY(TourTargets::tap("expenses-add"));
            QVERIFY(support::spinUntil([&] { return h.sheetForm() != nullptr; }));
            f = h.sheetForm();
        }
        QVERIFY(f);
        fill(f, "30000", "utilities");
        // An emptied date is sent on purpose: the record has to be given today's date by the time
        // it is queued.
        f->dateField()->setText(QString());
        f->saveButton()->tap();
        // The record must be in the outbox and on the screen. Being in one alone would mean a lost
        // expense or a hidden one.
        QVERIFY(support::spinUntil([&] { return Outbox::total() == 1 && h.loaded() && !h.rows().isEmpty() &&
                                                h.rows().join('\n').contains("|utilities|" + kMinus + "30 000"); }, 8000));
        const Json op = Outbox::ops().front();
        QCOMPARE(QString::fromStdString(op.value("kind", std::string())), QString("expense"));
        QCOMPARE(QString::fromStdString(op.value("label", std::string())), QString("Xarajat: utilities"));
        // First in the list, with its temporary id and today's date.
        const Expense shown = h.st()->_info->items().first();
        // A negative id marks a record the service has not yet numbered;
        // queuedRecordIsNotEditedOrDeleted() relies on the same sign.
        QVERIFY(shown.id() < 0);
        QCOMPARE(shown.spentAt(), format::uzToday());
        if (width >= 1000) QCOMPARE(h.st()->_inlineGen, 1);
    }

    // A record still in the outbox has no id the service knows, so saving or deleting it would
    // address nothing. The form must answer both taps with a notice and send no request.
    void queuedRecordIsNotEditedOrDeleted() {
        ExpHost h(390);
        QVERIFY(support::spinUntil([&] { return h.loaded(); }));
        Json raw = Json::object();
        raw["id"] = -3;
        raw["category"] = "rent";
        raw["amount"] = 5000;
        raw["spent_at"] = format::uzToday().toStdString();
        const Expense queued{JsonView(raw)};
        // The form is built without a parent and shown by itself, outside the host's window. The
        // host is still needed, because its log receives the notices.
        auto* f = new ExpenseForm(queued, [] {}, true);
        f->show();
        stub->clearRequests();
        f->saveButton()->tap();
        f->deleteButton()->tap();
        QVERIFY(support::spinUntil([&] { return h.log.shown.size() >= 2; }));
        QCOMPARE(h.titles(), (QStringList{tr_("expenseNotSent"), tr_("expenseNotSent")}));
        // The two counts are added, so one check covers the change and the deletion alike.
        QCOMPARE(count("PATCH", "/expenses/-3") + count("DELETE", "/expenses/-3"), size_t(0));
        // No parent owns the form, so the test deletes it.
        delete f;
    }

    void exportIntoDownloads() {
        // Declared first and therefore destroyed last: the folder is removed only after the screen
        // and the open file are gone.
        QTemporaryDir root;
        auto folders = std::make_shared<support::ChosenFolders>();
        folders->root = folders->docs = root.path();
        folders->down = root.filePath("Downloads");
        platform::setFolders(folders);
        auto urls = std::make_shared<support::RecordingLauncher>();
        urls->answer = false;  // the launcher fails: the saved path shows in a notice
        platform::setUrls(urls);
        // A file of the same name is already there, so the export has to choose a free name,
        // "xarajatlar-month (2).csv", instead of overwriting it.
        touch(root.filePath("Downloads/xarajatlar-month.csv"));
        ExpHost h(390);
        QVERIFY(support::spinUntil([&] { return h.loaded() && h.find<DsIconButton>("expensesExport"); }));
        h.find<DsIconButton>("expensesExport")->tap();
        // The dialog appears once the export is done, so both the request and the file can be
        // checked while it is still open.
        QVERIFY(support::spinUntil([&] { return h.find<QPushButton>("dialogOk") != nullptr; }));
        const auto gets = stub->requestsTo("GET", "/expenses/export");
        QCOMPARE(QString::fromStdString(gets.back().target), QString("/expenses/export?period=month"));
        const QString saved = root.filePath("Downloads/xarajatlar-month (2).csv");
        QFile f(saved);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The file starts with the UTF-8 byte order mark, by which spreadsheet programs recognise
        // the encoding, followed by a header parted by semicolons. The letter S ends the escape; a
        // hex letter there would be read as part of it.
        QVERIFY(f.readAll().startsWith("\xEF\xBB\xBFSana;Kategoriya"));
        // "openFile" with no program for it: the path in a notice, the file stays.
        h.find<QPushButton>("dialogOk")->click();
        QVERIFY(support::spinUntil([&] { return !h.st()->_exporting && !h.log.shown.isEmpty(); }));
        // The launcher was asked exactly once, with a file URL of the path chosen above.
        QCOMPARE(urls->opened, QList<QUrl>{QUrl::fromLocalFile(saved)});
        QCOMPARE(h.log.shown.last().title, tr_("fileSaved"));
        // The path is shown with the separators of the platform, while Qt uses slashes inside, so
        // the expected text is converted in the same way.
        QCOMPARE(h.log.shown.last().subtitle, QDir::toNativeSeparators(saved));
    }

private:
    // Makes the folder as well, as it does not exist in a new temporary directory, and puts a few
    // bytes in the file so that it is a real one in the way.
    static void touch(const QString& path) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
};

// Provides main() with a QApplication, which the widgets need, and the moc output follows because
// the class is declared in a .cpp file.
QTEST_MAIN(TstExpenses)
#include "tst_expenses.moc"

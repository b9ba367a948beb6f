// The intake draft card: its number rules and derived values as tables, the
// expanded state through edits, toggles and a clash answer, summaries per shop
// kind, notes, options, the barcode filter, look-ups and the confirm's re-check
// against the service, the confirm's body and answers, failures, cancel, the
// intake permission, and the demo's draft checked and taken in the running app.
#include "core/api.h"
#include "core/async.h"
#include "core/models/goods.h"
#include "core/i18n.h"
#include "core/session.h"
#include "shell/nav.h"
#include "screens/ai/ai_draft.h"
#include "screens/ai/ai_screen.h"
#include "ui/ds_controls.h"
#include "ui/inputs/fields.h"
#include "ui/theme.h"

#include "support/demo_sign_in.h"
#include "support/notice_window.h"
#include "support/service_fixture.h"
#include "support/shell_window.h"
#include "support/shown.h"
#include "support/toast_log.h"
#include "support/wait.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QtTest>

namespace {

// Expected texts go through i18n::t with the same keys and parameters as the card, so a comparison
// checks which text was chosen and what was put into it, not the wording of one language.
QString drTr(const char* key, const i18n::Params& p = {}) { return i18n::t(QString::fromLatin1(key), p); }

// Builds one draft item as the service would send it. The entries of extra are copied last, so a
// key that is also among the four base ones replaces the base value, and other keys are appended
// after them.
Json line(const char* name, double qty, const char* unit, double cost, Json extra = Json::object()) {
    Json j = {{"nom", name}, {"miqdor", qty}, {"birlik", unit}, {"kirim_narxi", cost}};
    for (auto it = extra.begin(); it != extra.end(); ++it) j[it.key()] = it.value();
    return j;
}

// Puts one card in a window of its own and gives the tests three views of it: the widgets by
// object name, the rows behind them, and what came out through the callback and the toasts. A row
// index counts the shown rows from the top and is used for card->rows() too, so the two must stay
// in the same order.
struct DraftHost : support::NoticeWindow {
    // The log needs root, which belongs to the base class and therefore exists before this member
    // is initialised.
    support::ToastLog log{&root};
    QWidget* page = new QWidget;
    // A QPointer, because aGoneCardTouchesNothing deletes the card while the host lives on; the
    // pointer turns null then instead of dangling.
    QPointer<AiDraftCard> card;
    // Collects the texts the card hands to its callback, in order. An empty list is how the tests
    // show that a failure, a cancel or a deleted card reported nothing.
    QStringList done;
    // The default id 55 comes back as draft_id in the confirm and cancel bodies, where
    // confirmRechecksTheCodes and cancel compare it.
    explicit DraftHost(QList<Json> items, int64_t id = 55) {
        card = new AiDraftCard(id, std::move(items), [this](const QString& s) { done << s; }, page);
        card->setGeometry(0, 0, 420, 1400);
        mount(page, 420, 1400);
    }
    // findChildren returns hidden widgets as well, so rows that are not shown are left out here;
    // otherwise the indexes used by in() and the row counts in the tests would be off.
    QList<DsCard*> rowViews() const {
        QList<DsCard*> out;
        for (DsCard* c : page->findChildren<DsCard*>("draftRow"))
            if (!support::hiddenBelow(c, page)) out << c;
        return out;
    }
    // Finds a shown child of one shown row. Null means that the row index is past the end or that
    // the row has no such visible child, and the tests rely on the second case: a missing draftQty
    // field means that the line is closed.
    template <class T = QWidget>
    T* in(int row, const QString& name) const {
        const QList<DsCard*> rows = rowViews();
        return row < rows.size() ? support::shownChild<T>(rows[row], name) : nullptr;
    }
    QLineEdit* edit(int row, const QString& name) const { return in<QLineEdit>(row, name); }
    // Replaces the field's whole text with real key events, so the field's own filtering and
    // formatting run as they do for a user. Selecting everything first makes the first key
    // overwrite the old text.
    void type(int row, const QString& name, const QString& text) {
        QLineEdit* e = edit(row, name);
        QVERIFY2(e, qPrintable(name));
        e->setFocus();
        e->selectAll();
        // keyClicks with an empty string sends no key at all, so clearing a field takes a
        // Backspace on the selection.
        if (text.isEmpty()) QTest::keyClick(e, Qt::Key_Backspace);
        else QTest::keyClicks(e, text);
    }
    // Gives the live row behind the widgets, not a copy, so a test sees what an edit has just
    // written. The index is not checked and must be below card->rows().size().
    ai_draft::Row& row(int i) const { return *card->rows()[i]; }
    QStringList titles() const {
        QStringList out;
        for (const auto& t : log.shown) out << t.title;
        return out;
    }
    // The clash sheet's answer: "move", "drop" or "dismiss".
    bool answerClash(const QString& how) {
        // Waits for the sheet to open before answering and for it to close afterwards. It returns
        // false when either does not happen in time, which is why callers wrap it in QVERIFY. A
        // word other than "move" or "drop" dismisses the sheet by popping it from root.
        if (!support::spinUntil([&] { return find("draftCodeMove") != nullptr; })) return false;
        if (how == "move") find<DsTappable>("draftCodeMove")->tap();
        else if (how == "drop") find<DsTappable>("draftCodeDrop")->tap();
        else root.pop();
        return support::spinUntil([&] { return find("draftCodeMove") == nullptr; });
    }
};

} // namespace

// QObject has to be the first base for moc to accept the class. Qt Test calls the private slots as
// tests, runs one again for each row of its _data slot, and puts init and cleanup around each of
// those runs, so a row starts with a freshly started service.
class TstAiDraft : public QObject, public support::ServiceFixture {
    Q_OBJECT

    std::vector<support::RecordedRequest> posts(const std::string& path) const { return stub->requestsTo("POST", path); }
    // The look-up is a GET on its own path, so counting the recorded requests shows whether a code
    // was asked about, asked twice or skipped.
    size_t lookupCount() const { return stub->requestsTo("GET", "/barcodes/lookup").size(); }
    // The look-up answers by code: a product id, 0 for no product, -1 for a failure.
    void owners(std::map<std::string, int64_t> byCode) {
        // The handler keeps its own copy of the map, because it runs long after owners() has
        // returned. Codes not in the map count as 0, so owners({}) makes the service know no
        // product for any code.
        stub->on("GET", "/barcodes/lookup", [byCode](const support::RecordedRequest& r) {
            const auto q = r.target.find("code=");
            // Takes everything after "code=" to the end of the target, so the code has to be the
            // last query parameter and must not need decoding. For "/barcodes/lookup?code=111"
            // that leaves "111".
            const std::string code = q == std::string::npos ? std::string() : r.target.substr(q + 5);
            const auto it = byCode.find(code);
            const int64_t id = it == byCode.end() ? 0 : it->second;
            if (id < 0) return support::StubReply::json({{"error", "down"}, {"message", "Xato"}}, 500);
            Json out = {{"code", code}, {"product", nullptr}};
            // The name is the same for any id, which is why the clash texts in the tests expect
            // "Sut 1 l" whether the owner is 101 or 102.
            if (id > 0) out["product"] = {{"id", id}, {"name", "Sut 1 l"}};
            return support::StubReply::json(out);
        });
    }

private slots:
    void init() {
        support::resetAll();
        QVERIFY(startHomeAndService(support::StubShop::Blank));
        // The shop type decides which units, fields and summary parts a line gets. The grocery
        // type set here is the starting point; tests for gold or clothes set the shop again before
        // they build their card.
        Session::updateShop({{"id", 1}, {"name", "Baraka"}, {"shop_type", "oziq"}});
    }
    // Runs after a failed test too. Without the reset, the employee permissions that permission()
    // sets would carry over and hide the confirm button from the tests that follow.
    void cleanup() {
        session::perms.reset();
        stopService(30);
    }

    // The expected value is the dumped JSON, not a double, because the kind of number matters as
    // well: "2" has to be stored as 2 and not as 2.0.
    void parseNum_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");  // the JSON written
        QTest::newRow("comma") << "1,5" << "1.5";
        QTest::newRow("whole") << "2" << "2";
        QTest::newRow("whole with a fraction of zero") << " 3.0 " << "3";
        QTest::newRow("letters") << "abc" << "0";
        QTest::newRow("empty") << "" << "0";
        // The first comma becomes a decimal point and the second stays, so "1,5,6" turns into
        // "1.5,6", which is not a number and is stored as 0.
        QTest::newRow("only the first comma") << "1,5,6" << "0";
        // JSON has no way to write infinity or NaN, so texts that a number parser may accept as
        // such must end up as 0 before they reach the row.
        QTest::newRow("infinite") << "inf" << "0";
        QTest::newRow("not a number") << "nan" << "0";
        QTest::newRow("negative") << "-2,25" << "-2.25";
    }
    void parseNum() {
        QFETCH(QString, text);
        QFETCH(QString, stored);
        QCOMPARE(QString::fromStdString(ai_draft::_parseNum(text).dump()), stored);
    }

    // One stored value is shown in two ways. Plain number fields keep up to three decimals, while
    // amount fields round to a whole number and group the thousands.
    void fieldTexts_data() {
        QTest::addColumn<QString>("value");  // JSON
        QTest::addColumn<QString>("num");
        QTest::addColumn<QString>("amount");
        QTest::newRow("integer") << "12500" << "12500" << "12 500";
        // Both roundings show here: three decimals turn 1.2345 into 1.235, and the amount drops to
        // 1. In the next row the half goes up, from 1234.5 to "1 235".
        QTest::newRow("fraction") << "1.2345" << "1.235" << "1";
        QTest::newRow("price with a half") << "1234.5" << "1234.5" << "1 235";
        // An amount of zero or less is shown as an empty field, so an unknown price looks
        // unfilled, while the plain number field still shows 0 and -5.
        QTest::newRow("zero") << "0" << "0" << "";
        QTest::newRow("negative") << "-5" << "-5" << "";
        // A number sent as text is read as a number. Null and text that is not a number give an
        // empty field in both forms instead of a 0.
        QTest::newRow("number as text") << "\"7\"" << "7" << "7";
        QTest::newRow("null") << "null" << "" << "";
        QTest::newRow("text") << "\"abc\"" << "" << "";
    }
    void fieldTexts() {
        QFETCH(QString, value);
        QFETCH(QString, num);
        QFETCH(QString, amount);
        const Json v = Json::parse(value.toStdString());
        QCOMPARE(ai_draft::_numStr(v), num);
        QCOMPARE(ai_draft::_amountStr(v), amount);
    }

    // Markup is the difference between sale price and cost, as a percentage of the cost and then
    // as an amount. Total is quantity times cost, so the sale price never enters it.
    void derived_data() {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<double>("qty");
        QTest::addColumn<double>("cost");
        QTest::addColumn<double>("sell");
        QTest::addColumn<bool>("toFill");
        QTest::addColumn<QString>("markup");  // empty: none
        QTest::addColumn<double>("total");
        // 12500 - 10000 = 2500, which is 25% of 10000, and 24 x 10000 = 240000. The plus sign
        // appears for a gain alone: the loss row starts with its own minus and the zero row has no
        // sign.
        QTest::newRow("markup") << "dona" << 24.0 << 10000.0 << 12500.0 << false << "+25% · " + i18n::fmt(2500) << 240000.0;
        QTest::newRow("loss") << "dona" << 2.0 << 10000.0 << 9000.0 << false << "-10% · " + i18n::fmt(-1000) << 20000.0;
        // 4 - 3 = 1 is 33.3% of 3 and shows as 33%. The total of 1.5 x 3 keeps its fraction as 4.5
        // and is not rounded to a whole amount.
        QTest::newRow("rounded half up") << "kg" << 1.5 << 3.0 << 4.0 << false << "+33% · " + i18n::fmt(1) << 4.5;
        QTest::newRow("no margin shows 0") << "dona" << 1.0 << 5000.0 << 5000.0 << false << "0% · " + i18n::fmt(0) << 5000.0;
        // A missing sale price only takes the markup away; the line does not count as one to fill.
        // A missing cost does count, and it leaves no markup either, as there is nothing to take a
        // percentage of.
        QTest::newRow("no sale price") << "dona" << 3.0 << 5000.0 << 0.0 << false << "" << 15000.0;
        QTest::newRow("no cost") << "dona" << 3.0 << 0.0 << 5000.0 << true << "" << 0.0;
        QTest::newRow("no unit") << "" << 3.0 << 5000.0 << 6000.0 << true << "+20% · " + i18n::fmt(1000) << 15000.0;
    }
    void derived() {
        QFETCH(QString, unit);
        QFETCH(double, qty);
        QFETCH(double, cost);
        QFETCH(double, sell);
        QFETCH(bool, toFill);
        QFETCH(QString, markup);
        QFETCH(double, total);
        ai_draft::Row r(line("Tovar", qty, unit.toUtf8().constData(), cost, {{"sotuv_narxi", sell}}));
        QCOMPARE(ai_draft::toFill(r), toFill);
        // A new row has no stored open or closed state, so expanded() falls back to toFill() and
        // both give the same answer. expandedState covers the cases in which they part.
        QCOMPARE(ai_draft::expanded(r), toFill);
        QCOMPARE(ai_draft::markupText(r), markup);
        QCOMPARE(ai_draft::lineTotal(r), total);
    }

    // A line that needs filling opens by itself and stays open once edited; a toggle wins over both.
    void expandedState() {
        // Only the first line lacks something, its unit, so it alone starts open and the missing
        // count is 1. The other two have quantity, unit and cost and start as summaries.
        DraftHost h(QList<Json>{line("Non", 10, "", 3000), line("Sut 1 l", 5, "dona", 10000), line("Tuz", 2, "dona", 2000)});
        QCOMPARE(h.rowViews().size(), 3);
        QVERIFY(h.edit(0, "draftQty"));
        QVERIFY(!h.edit(1, "draftQty"));
        QCOMPARE(h.in<QLabel>(1, "draftSummary")->text(), "5 dona · " + i18n::fmt(10000));
        QCOMPARE(h.find<QLabel>("draftMissing")->text(), drTr("draftMissing", {{"n", "1"}}));
        // Filling the unit: the line no longer needs it, yet stays open, and the missing line goes.
        h.in<DsTappable>(0, "draftUnit")->tap();
        QMenu* menu = nullptr;
        // The menu may open after the tap has returned, so the test waits for a popup and takes
        // the pointer inside the condition.
        QVERIFY(support::spinUntil([&] { return (menu = qApp->activePopupWidget() ? qobject_cast<QMenu*>(qApp->activePopupWidget()) : nullptr); }));
        // Picks the unit by the action's data, which is the value that gets stored; the visible
        // text can differ, as with the dash that options() finds for the empty unit.
        for (QAction* a : menu->actions())
            if (a->data().toString() == "kg") a->trigger();
        // Triggering an action from code does not close its menu. Left open, it would still be the
        // active popup and be mistaken for the next menu.
        menu->close();
        QCOMPARE(QString::fromStdString(h.row(0).data["birlik"].get<std::string>()), QString("kg"));
        // The edit itself has stored "open". With the unit filled, toFill() is now false, so
        // without this stored state the line would close while the user is still working in it.
        QCOMPARE(h.row(0).ochiq, std::optional<bool>(true));
        QVERIFY(h.edit(0, "draftQty"));
        QVERIFY(h.find<QWidget>("draftMissing") == nullptr);
        // The toggle closes it and shows the summary; opening the second by its head.
        h.in<DsTappable>(0, "draftToggle")->tap();
        QVERIFY(!h.edit(0, "draftQty"));
        QCOMPARE(h.in<QLabel>(0, "draftSummary")->text(), "10 kg · " + i18n::fmt(3000));
        h.in<DsTappable>(1, "draftRowHead")->tap();
        QVERIFY(h.edit(1, "draftQty"));
        QCOMPARE(h.row(1).ochiq, std::optional<bool>(true));
        // A clash answer opens a line whose state is still automatic, not one the user closed.
        h.card->_set(h.card->rows()[2], {{"shtrix_kod", "47"}});
        QVERIFY(h.edit(2, "draftQty"));
        // The stored false is the user's own choice, made with the toggle. Setting a code on this
        // row leaves it closed, while the third row, which had no stored state, has just opened.
        QCOMPARE(h.row(0).ochiq, std::optional<bool>(false));
        h.card->_set(h.card->rows()[0], {{"shtrix_kod", "48"}});
        QVERIFY(!h.edit(0, "draftQty"));
    }

    void typingWritesTheRow() {
        Session::updateShop({{"id", 1}, {"name", "Baraka"}, {"shop_type", "oziq"}});
        // The empty unit and the zero cost keep this line open from the start, so its fields can
        // be typed into without a toggle.
        DraftHost h(QList<Json>{line("Guruch", 0, "", 0, {{"sotuv_narxi", 0}, {"srok", "2026-01-10"}})});
        QCOMPARE(h.edit(0, "draftCost")->text(), QString());
        h.type(0, "draftQty", "1,5");
        QCOMPARE(QString::fromStdString(h.row(0).data["miqdor"].dump()), QString("1.5"));
        h.type(0, "draftQty", "2");
        QCOMPARE(QString::fromStdString(h.row(0).data["miqdor"].dump()), QString("2"));
        h.type(0, "draftCost", "12500");
        // The field groups the digits while they are typed, but the row gets the bare number
        // 12500, so the spaces must never reach the JSON.
        QCOMPARE(h.edit(0, "draftCost")->text(), QString("12 500"));
        QCOMPARE(QString::fromStdString(h.row(0).data["kirim_narxi"].dump()), QString("12500"));
        // Remembered so that it can be compared with the field after the typing. A rebuild of the
        // row would create another widget, and the user would lose the caret.
        const QPointer<QLineEdit> sell = h.edit(0, "draftSell");
        h.type(0, "draftSell", "15000");
        // 15000 - 12500 = 2500, which is 20% of 12500. The label is rich text with the value in
        // bold, hence the escaping of the formatted amount.
        QCOMPARE(h.in<QLabel>(0, "draftMarkup")->text(), drTr("draftMarkup") + ": <b>+20% · " + i18n::fmt(2500).toHtmlEscaped() + "</b>");
        QCOMPARE(h.in<QLabel>(0, "draftMarkup")->palette().color(QPalette::WindowText), tk().okStrong);
        // Now below the cost of 12500, so the markup is negative and its colour changes from
        // okStrong to badStrong.
        h.type(0, "draftSell", "10000");
        QCOMPARE(h.in<QLabel>(0, "draftMarkup")->palette().color(QPalette::WindowText), tk().badStrong);
        // 2 x 12500 = 25000: the total follows the cost, and the changes to the sale price did not
        // move it.
        QCOMPARE(h.find<QLabel>("draftTotalValue")->text(), i18n::fmt(25000));
        // The typing kept its field: no rebuild took it away under the caret.
        QCOMPARE(h.edit(0, "draftSell"), sell.data());
        // Clearing the field stores the number 0; the key is neither removed nor set to an empty
        // text.
        h.type(0, "draftCost", "");
        QCOMPARE(QString::fromStdString(h.row(0).data["kirim_narxi"].dump()), QString("0"));
        // The expiry: an impossible or partial date stores nothing.
        QCOMPARE(h.in<DateField>(0, "draftExpiry")->text(), QString("10.01.2026"));
        // The order matters: the row starts with a valid date, so the impossible 31 February has
        // to overwrite it with an empty text and not leave the old date in place. The complete
        // 05032025 is read as day, month, year and stored as 2025-03-05.
        for (const auto& [typed, stored] : std::vector<std::pair<QString, QString>>{{"31022025", ""}, {"0503", ""}, {"05032025", "2025-03-05"}}) {
            QLineEdit* e = h.in<DateField>(0, "draftExpiry")->edit();
            e->setFocus();
            e->selectAll();
            QTest::keyClicks(e, typed);
            QCOMPARE(QString::fromStdString(h.row(0).data["srok"].get<std::string>()), stored);
        }
        // Keys the card never writes go back unchanged and in order.
        QCOMPARE(QString::fromStdString(h.row(0).data.begin().key()), QString("nom"));
    }

    // The same item is summed up for three kinds of shop. Quantity with unit comes first and the
    // cost last; the fineness and weight in between show for gold alone, and the size is written
    // as a number sign for gold and as a short label for clothes.
    void summaries_data() {
        QTest::addColumn<QString>("shopType");
        QTest::addColumn<QString>("summary");
        QTest::newRow("grocery") << "oziq" << "2 dona · " + i18n::fmt(900000);
        QTest::newRow("gold") << "oltin" << "2 dona · 585 · 3.25 g · №17 · " + i18n::fmt(900000);
        QTest::newRow("clothes") << "kiyim" << "2 dona · " + drTr("sizeShort") + " 17 · " + i18n::fmt(900000);
    }
    void summaries() {
        QFETCH(QString, shopType);
        QFETCH(QString, summary);
        const ai_draft::Row r(line("Uzuk", 2, "dona", 900000, {{"proba", "585"}, {"massa", 3.25}, {"olcham", "17"}}));
        QCOMPARE(ai_draft::summary(r, shopType), summary);
        // Nothing to say for an empty line.
        QCOMPARE(ai_draft::summary(ai_draft::Row(Json::object()), shopType), QString());
    }

    void notes_data() {
        QTest::addColumn<QString>("item");  // JSON
        QTest::addColumn<QString>("facts");
        QTest::addColumn<QString>("unitDiff");
        // Without omborda_bor the line is a new product, so its old unit is ignored and gives no
        // difference, although "kg" is not "dona".
        QTest::newRow("new product") << R"({"nom":"Non","birlik":"dona","eski_birlik":"kg"})" << "" << "";
        // The old name is trimmed before it is shown. The parts come in a fixed order: matched
        // name, stock, old price.
        QTest::newRow("all facts") << R"({"nom":"Cola","birlik":"dona","omborda_bor":true,"eski_nom":" Coca-Cola ","eski_qoldiq":36,"eski_birlik":"dona","eski_sotuv_narxi":14000})"
                                   << drTr("draftMatched", {{"n", "Coca-Cola"}}) + " · " + drTr("draftInStock", {{"q", "36 dona"}}) + " · " +
                                          drTr("draftOldPrice", {{"p", i18n::fmt(14000)}})
                                   << "";
        // Names that differ only in case count as the same, so no match is mentioned. With no old
        // unit given, the stock of 2.5 is shown in the line's own unit.
        QTest::newRow("same name, stock in the line's unit")
            << R"({"nom":"coca-cola","birlik":"quti","omborda_bor":true,"eski_nom":"Coca-Cola","eski_qoldiq":2.5})"
            << drTr("draftInStock", {{"q", "2.5 quti"}}) << "";
        // The product is known but there is no fact to show, so the general text stands in for the
        // list. The differing unit is reported on its own, apart from the facts.
        QTest::newRow("nothing known") << R"({"nom":"Tuz","birlik":"kg","omborda_bor":true,"eski_birlik":"dona"})" << drTr("draftKnown")
                                       << drTr("draftUnitDiff", {{"u", "dona"}});
        // The stock "x" is not a number and is left out. An empty unit cannot differ from the old
        // one, so there is no second note either.
        QTest::newRow("no unit, no difference") << R"({"nom":"Tuz","birlik":"","omborda_bor":true,"eski_birlik":"dona","eski_qoldiq":"x"})"
                                                << drTr("draftKnown") << "";
    }
    void notes() {
        QFETCH(QString, item);
        QFETCH(QString, facts);
        QFETCH(QString, unitDiff);
        const Json j = Json::parse(item.toStdString());
        const ai_draft::Row r(j);
        QCOMPARE(ai_draft::facts(r), facts);
        QCOMPARE(ai_draft::unitDiff(r), unitDiff);
        // The same expectations are checked again on the card, with a missing label read as an
        // empty text. The mark for a new product has to show exactly when there are no facts.
        DraftHost h(QList<Json>{j});
        QLabel* shown = h.in<QLabel>(0, "draftFactsText");
        QCOMPARE(shown ? shown->text() : QString(), facts);
        QCOMPARE(h.in<QWidget>(0, "draftNew") != nullptr, facts.isEmpty());
        shown = h.in<QLabel>(0, "draftUnitDiffText");
        QCOMPARE(shown ? shown->text() : QString(), unitDiff);
    }

    void options() {
        const QList<Json> items{line("A", 1, "qop", 1), line("B", 1, "Pachka", 1), line("C", 1, "", 1), Json::object()};
        // The profile's units, then the draft's normalised ones; unknown ones read as pieces.
        QCOMPARE(ai_draft::unitList("oziq", items), (QStringList{"dona", "kg", "litr", "metr", "quti", "qop"}));
        // Gold has a shorter list of its own. The draft's "qop" is still added, while "Pachka"
        // reads as "dona", which is already there, and the empty units add nothing.
        QCOMPARE(ai_draft::unitList("oltin", items), (QStringList{"dona", "gramm", "qop"}));
        // A draft value outside the list stays chosen and offered.
        QCOMPARE(ai_draft::options({"dona", "kg"}, "Pachka"), (QStringList{"", "dona", "kg", "Pachka"}));
        QCOMPARE(ai_draft::options({"dona", "kg"}, "kg"), (QStringList{"", "dona", "kg"}));
        QCOMPARE(ai_draft::options(ai_draft::finenessList(), "583").last(), QString("583"));
        // The empty choice plus six fineness values. An empty current value is already covered by
        // that first entry, so it is not appended as the unknown 583 is.
        QCOMPARE(ai_draft::options(ai_draft::finenessList(), "").size(), 7);
        DraftHost h(QList<Json>{line("B", 1, "Pachka", 0)});
        // The card shows the unit as it came in the draft. It is not replaced by the normalised
        // one until the user chooses something else.
        QCOMPARE(h.in<QLabel>(0, "draftUnitValue")->text(), QString("Pachka"));
        h.in<DsTappable>(0, "draftUnit")->tap();
        QMenu* menu = nullptr;
        QVERIFY(support::spinUntil([&] { return (menu = qobject_cast<QMenu*>(qApp->activePopupWidget())) != nullptr; }));
        QStringList shown;
        for (QAction* a : menu->actions()) shown << a->text();
        QCOMPARE(shown, (QStringList{"—", "dona", "kg", "litr", "metr", "quti", "qop", "Pachka"}));
        // The first entry, shown as a dash, stands for no unit: the key stays in the row with an
        // empty text.
        menu->actions().first()->trigger();
        menu->close();
        QCOMPARE(QString::fromStdString(h.row(0).data["birlik"].get<std::string>()), QString());
    }

    void goldAndSizeFields() {
        // Set before the card is built, as its fields depend on the shop type. The first card
        // lives in a block of its own, so it is gone before the shop changes to clothes.
        Session::updateShop({{"id", 1}, {"name", "Oltin uy"}, {"shop_type", "oltin"}});
        {
            DraftHost h(QList<Json>{line("Uzuk", 1, "dona", 0, {{"proba", "583"}})});
            QCOMPARE(h.in<QLabel>(0, "draftProbaValue")->text(), QString("583"));
            h.type(0, "draftMassa", "3,5");
            h.type(0, "draftStone", "Brilliant");
            QCOMPARE(QString::fromStdString(h.row(0).data["massa"].dump()), QString("3.5"));
            QCOMPARE(QString::fromStdString(h.row(0).data["vstavka"].get<std::string>()), QString("Brilliant"));
            QVERIFY(!h.in<QWidget>(0, "draftExpiry"));
        }
        Session::updateShop({{"id", 1}, {"name", "Moda"}, {"shop_type", "kiyim"}});
        DraftHost h(QList<Json>{line("Ko'ylak", 3, "dona", 0)});
        QVERIFY(!h.in<QWidget>(0, "draftProba"));
        h.in<DsTappable>(0, "draftSizeMenuButton")->tap();
        QMenu* menu = nullptr;
        QVERIFY(support::spinUntil([&] { return (menu = qobject_cast<QMenu*>(qApp->activePopupWidget())) != nullptr; }));
        QCOMPARE(menu->actions().size(), 7);
        // The size menu fills the text field next to it, so the test checks both the field and the
        // stored olcham after choosing the fifth of the seven entries.
        menu->actions()[4]->trigger();
        menu->close();
        QCOMPARE(h.edit(0, "draftSize")->text(), QString("XL"));
        QCOMPARE(QString::fromStdString(h.row(0).data["olcham"].get<std::string>()), QString("XL"));
    }

    void barcodeKeepsLettersAndDigits() {
        owners({});
        // The line starts as one whose code is to be moved from another product, so the test can
        // show that a newly typed code no longer carries the old answer with it.
        DraftHost h(QList<Json>{line("Non", 1, "", 0, {{"kod_kochir", true}, {"kod_eski", "Eski"}})});
        h.type(0, "draftCode", "478-00 12ab");
        QCOMPARE(h.edit(0, "draftCode")->text(), QString("4780012ab"));
        QCOMPARE(QString::fromStdString(h.row(0).data["shtrix_kod"].get<std::string>()), QString("4780012ab"));
        // Typing drops a move the line had.
        QCOMPARE(h.row(0).data["kod_kochir"], Json(false));
        // The old owner's name is removed altogether, while the flag above stays in the row as
        // false.
        QVERIFY(!h.row(0).data.contains("kod_eski"));
        QApplication::clipboard()->setText("47 80-0_1.2");
        QLineEdit* e = h.edit(0, "draftCode");
        e->selectAll();
        e->paste();
        // Pasting has to pass the same filter as typing: "47 80-0_1.2" leaves 4780012. The check
        // is skipped where the clipboard does not hold the text just set, which depends on the
        // platform.
        if (QApplication::clipboard()->text() == "47 80-0_1.2") QCOMPARE(e->text(), QString("4780012"));
        QCOMPARE(lookupCount(), size_t(0));  // nothing is asked while typing
    }

    void lookups_data() {
        QTest::addColumn<int64_t>("owner");  // the look-up's product id: 0 none, -1 failure
        QTest::addColumn<QString>("answer"); // the clash sheet's answer; empty: no sheet
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("moving");
        // The owner's id 103 equals the line's mavjud_id, so the code already belongs to this
        // product and there is nothing to ask.
        QTest::newRow("own product") << int64_t(103) << "" << "4780012340017" << false;
        QTest::newRow("no product") << int64_t(0) << "" << "4780012340017" << false;
        // A look-up that fails does not block the user: the code stays in the line and no sheet
        // opens.
        QTest::newRow("failed look-up") << int64_t(-1) << "" << "4780012340017" << false;
        QTest::newRow("another, moved") << int64_t(102) << "move" << "4780012340017" << true;
        QTest::newRow("another, dropped") << int64_t(102) << "drop" << "" << false;
        // Closing the sheet without an answer counts as dropping the code, so a clashing code
        // cannot remain in the line unnoticed.
        QTest::newRow("another, dismissed") << int64_t(102) << "dismiss" << "" << false;
    }
    void lookups() {
        QFETCH(int64_t, owner);
        QFETCH(QString, answer);
        QFETCH(QString, code);
        QFETCH(bool, moving);
        owners({{"4780012340017", owner}});
        DraftHost h(QList<Json>{line("Musaffo sut", 1, "dona", 9000, {{"mavjud_id", 103}}), line("Tuz", 1, "dona", 2000)});
        // The first line is complete and would start closed, so it is opened by hand to reach its
        // code field.
        h.card->_toggle(h.card->rows()[0]);
        h.type(0, "draftCode", "4780012340017");
        // Leaving the field asks the service.
        QFocusEvent out(QEvent::FocusOut);
        // The event is sent directly, so the test does not depend on the window really having or
        // losing the keyboard focus.
        QApplication::sendEvent(h.edit(0, "draftCode"), &out);
        QVERIFY(support::spinUntil([&] { return lookupCount() == 1; }));
        QCOMPARE(QString::fromStdString(stub->requestsTo("GET", "/barcodes/lookup")[0].target), QString("/barcodes/lookup?code=4780012340017"));
        if (answer.isEmpty()) {
            // That no sheet opens can only be shown by waiting a while after the request has been
            // recorded.
            support::spinFor(100);
            QVERIFY(!h.find("draftCodeMove"));
        } else {
            QVERIFY(support::spinUntil([&] { return h.find("draftClash") != nullptr; }));
            QCOMPARE(h.find<QLabel>("draftClashBy")->text(), drTr("draftCodeTakenBy", {{"c", "4780012340017"}, {"n", "Sut 1 l"}}));
            QCOMPARE(h.find<QLabel>("draftClashAsk")->text(), drTr("draftCodeMoveAsk", {{"n", "Musaffo sut"}, {"o", "Sut 1 l"}}));
            QVERIFY(h.answerClash(answer));
        }
        // The field is looked up again on each turn, because after the answer it may be missing
        // for a moment or be another widget than the one typed into.
        QVERIFY(support::spinUntil([&] {
            return h.edit(0, "draftCode") && h.edit(0, "draftCode")->text() == code && h.row(0).moving() == moving;
        }));
        // The default makes a removed key and an empty text equal here; both mean that the line
        // has no code.
        QCOMPARE(QString::fromStdString(h.row(0).data.value("shtrix_kod", std::string())), code);
        QCOMPARE(h.row(0).moving(), moving);
        QCOMPARE(h.row(0).kodEski().value_or(QString()), moving ? QString("Sut 1 l") : QString());
        QLabel* note = h.in<QLabel>(0, "draftMovingText");
        QCOMPARE(note ? note->text() : QString(), moving ? drTr("draftCodeMoving", {{"n", "Sut 1 l"}}) : QString());
    }

    void scanGoesThroughTheLookUp() {
        owners({{"5449000000996", 102}});
        DraftHost h(QList<Json>{line("Cola", 1, "", 0)});
        h.in<DsTappable>(0, "draftScan")->tap();
        QDialog* dialog = nullptr;
        // The dialog may be a window of its own or sit inside another one, so both the top-level
        // widgets and their children are searched.
        QVERIFY(support::spinUntil([&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* d = top->objectName() == "scanBarcodeDialog" ? qobject_cast<QDialog*>(top) : top->findChild<QDialog*>("scanBarcodeDialog"))
                    dialog = d;
            return dialog != nullptr;
        }));
        auto* field = dialog->findChild<QLineEdit*>();
        QVERIFY(field);
        // A scanner acts like a keyboard that ends with Return. The code has to pass the same
        // look-up as a typed one: 102 is another product, so the clash sheet opens before the line
        // is marked as moving.
        QTest::keyClicks(field, "5449000000996");
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(h.answerClash("move"));
        QVERIFY(support::spinUntil([&] { return h.row(0).moving(); }));
        QCOMPARE(h.edit(0, "draftCode")->text(), QString("5449000000996"));
    }

    // The re-check: a clash on the second of three lines stops everything; a moving line is not asked again.
    void confirmRechecksTheCodes() {
        // 333 belongs to another product and would clash if it were asked about. Its line already
        // has kod_kochir set, so the re-check has to pass over it.
        owners({{"111", 0}, {"222", 102}, {"333", 101}});
        stub->onJson("POST", "/ai/intake/confirm", {{"done", Json::array()}, {"failed", Json::array()}});
        DraftHost h(QList<Json>{line("A", 1, "dona", 10, {{"shtrix_kod", "111"}}), line("B", 1, "dona", 10, {{"shtrix_kod", "222"}}),
                     line("C", 1, "dona", 10, {{"shtrix_kod", "333"}, {"kod_kochir", true}, {"kod_eski", "Non"}})});
        QVERIFY(!h.edit(1, "draftCode"));
        h.find<DsTappable>("draftConfirm")->tap();
        QVERIFY(support::spinUntil([&] { return h.find("draftClash") != nullptr; }));
        // The card is free again while the sheet is open, so a user who has answered can press
        // confirm once more.
        QVERIFY(!h.card->busy());
        // The lines for 111 and 222 were asked about, and the re-check ended at the clash.
        QCOMPARE(lookupCount(), size_t(2));
        QCOMPARE(h.find<QLabel>("draftClashAsk")->text(), drTr("draftCodeMoveAsk", {{"n", "B"}, {"o", "Sut 1 l"}}));
        QVERIFY(h.answerClash("move"));
        // Answering the sheet only changes the row. Nothing is sent until confirm is pressed
        // again.
        QVERIFY(posts("/ai/intake/confirm").empty());
        // The answered line opened, its state having been automatic.
        QVERIFY(support::spinUntil([&] { return h.edit(1, "draftCode") != nullptr; }));
        // Confirming again sends every line whole, moving ones included.
        h.find<DsTappable>("draftConfirm")->tap();
        QVERIFY(support::spinUntil([&] { return posts("/ai/intake/confirm").size() == 1; }));
        const Json body = posts("/ai/intake/confirm")[0].json();
        QCOMPARE(body["draft_id"], Json(55));
        QCOMPARE(body["items"].size(), size_t(3));
        // line() writes the quantity and cost as doubles, and Json treats 1.0 and 1 as equal, so
        // the whole item can be compared at once. Such a comparison also catches a key added or
        // lost on the way.
        QCOMPARE(body["items"][1], Json({{"nom", "B"}, {"miqdor", 1}, {"birlik", "dona"}, {"kirim_narxi", 10}, {"shtrix_kod", "222"},
                                         {"kod_kochir", true}, {"kod_eski", "Sut 1 l"}}));
        QCOMPARE(lookupCount(), size_t(3));  // only the first line was asked again
    }

    void answers_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("tone");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        const QString done = drTr("draftDone"), failed = drTr("draftFailed"), items = drTr("draftItems");
        // Entries that are not objects, like the 7, are skipped in both the names and the count.
        QTest::newRow("done") << R"({"done":[{"nom":"Non"},{"nom":"Sut"},7]})" << done + ": Non, Sut" << "ok" << done << "2 " + items;
        // When some lines were taken, the notice stays positive and counts those alone; the
        // refused ones appear in the message with their reason.
        QTest::newRow("both") << R"({"done":[{"nom":"Non"}],"failed":[{"nom":"Tuz","sabab":"Birlik yoʻq"}]})"
                              << done + ": Non\n" + failed + ": Tuz (Birlik yoʻq)" << "ok" << done << "1 " + items;
        // Every line refused: the notice says nothing was saved, the card and the message stay.
        QTest::newRow("all failed") << R"({"failed":[{"nom":"Tuz","sabab":"Birlik yoʻq"},{"sabab":"?"}]})"
                                    << done + ": \n" + failed + ": Tuz (Birlik yoʻq),  (?)" << "bad" << drTr("intakeNotSaved") << "2 " + items;
        // A "done" that is not a list is read as an empty one. With no refused lines either, the
        // answer counts as a success with 0 items.
        QTest::newRow("no lists") << R"({"ok":true,"done":"x"})" << done + ": " << "ok" << done << "0 " + items;
    }
    void answers() {
        QFETCH(QString, answer);
        QFETCH(QString, message);
        QFETCH(QString, tone);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        stub->onJson("POST", "/ai/intake/confirm", Json::parse(answer.toStdString()));
        DraftHost h(QList<Json>{line("Non", 1, "dona", 3000)});
        h.find<DsTappable>("draftConfirm")->tap();
        h.find<DsTappable>("draftConfirm")->tap();  // a second press while it runs sends nothing
        QVERIFY(support::spinUntil([&] { return h.card->outcome().has_value(); }));
        QCOMPARE(posts("/ai/intake/confirm").size(), size_t(1));
        // The draft is closed for any answer that arrives as a success, even one in which every
        // line was refused. Only a failed request keeps it open, as failureKeepsTheEditsAndRetries
        // shows.
        QCOMPARE(*h.card->outcome(), QString("done"));
        QCOMPARE(h.done, QStringList{message});
        QCOMPARE(h.log.shown.last().tone, tone);
        QCOMPARE(h.log.shown.last().title, title);
        QCOMPARE(h.log.shown.last().subtitle, subtitle);
        QVERIFY(support::spinUntil([&] { return h.find<QLabel>("draftState") != nullptr; }));
        QCOMPARE(h.find<QLabel>("draftState")->text(), drTr("draftDone"));
        QVERIFY(!h.find("draftConfirm"));
    }

    void failureKeepsTheEditsAndRetries() {
        stub->on("POST", "/ai/intake/confirm", [](const support::RecordedRequest&) {
            return support::StubReply::json({{"error", "busy"}, {"message", "Keyinroq urinib ko'ring"}}, 503);
        });
        DraftHost h(QList<Json>{line("Non", 1, "", 3000)});
        h.type(0, "draftQty", "7");
        h.find<DsTappable>("draftConfirm")->tap();
        // The toast alone is not enough to wait for: a press while the card is still busy sends
        // nothing, and the second try below would be lost.
        QVERIFY(support::spinUntil([&] { return h.titles().contains(drTr("intakeNotSaved")) && !h.card->busy(); }));
        QVERIFY(!h.card->outcome());
        QVERIFY(h.done.isEmpty());
        QCOMPARE(h.edit(0, "draftQty")->text(), QString("7"));
        QVERIFY(h.find<DsTappable>("draftConfirm")->tapEnabled());
        stub->onJson("POST", "/ai/intake/confirm", {{"done", Json::array({{{"nom", "Non"}}})}});
        h.find<DsTappable>("draftConfirm")->tap();
        QVERIFY(support::spinUntil([&] { return h.card->outcome() == QString("done"); }));
        // The last request is the second try. Its 7 was typed before the failure, so the edit has
        // outlived it.
        QCOMPARE(posts("/ai/intake/confirm").back().json()["items"][0]["miqdor"], Json(7));
    }

    void cancel_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("accepted") << 200;
        QTest::newRow("refused, dropped all the same") << 500;
    }
    void cancel() {
        QFETCH(int, status);
        stub->on("POST", "/ai/intake/cancel", [status](const support::RecordedRequest&) {
            return support::StubReply::json({{"ok", status == 200}}, status);
        });
        DraftHost h(QList<Json>{line("Non", 1, "dona", 3000)});
        h.find<DsTappable>("draftCancel")->tap();
        QVERIFY(support::spinUntil([&] { return h.card->outcome() == QString("cancelled"); }));
        // Compared as raw text, so the body must hold the id and nothing else; the lines are not
        // sent along.
        QCOMPARE(QString::fromStdString(posts("/ai/intake/cancel")[0].body), QString("{\"draft_id\":55}"));
        QVERIFY(support::spinUntil([&] { return h.find<QLabel>("draftState") != nullptr; }));
        QCOMPARE(h.find<QLabel>("draftState")->text(), drTr("draftCancelled"));
        // Cancelling is silent in both rows: a refusal by the service gives no error notice
        // either.
        QVERIFY(h.log.shown.isEmpty());
        QVERIFY(h.done.isEmpty());
    }

    // Values of the wrong kind read as empty and go back to the service as they came.
    void malformedItems() {
        const Json odd = {{"nom", 5}, {"miqdor", "abc"}, {"birlik", Json::array({1})}, {"kirim_narxi", {{"x", 1}}},
                          {"sotuv_narxi", nullptr}, {"omborda_bor", "ha"}, {"eski_qoldiq", "ko'p"}, {"mavjud_id", "7"}, {"srok", 12}};
        // The answer is malformed as well: one list is a text and the other holds no objects. The
        // confirm still ends as done, with an empty list of names and no part about refused lines.
        stub->onJson("POST", "/ai/intake/confirm", {{"done", "none"}, {"failed", Json::array({"x", 3})}});
        DraftHost h(QList<Json>{odd, Json::object()});
        QCOMPARE(h.rowViews().size(), 2);
        QCOMPARE(h.row(0).nomV(), QString("5"));
        QCOMPARE(h.row(0).miqdorV(), 0.0);
        // The unreadable quantity, unit and cost count as missing, so both lines are among the
        // ones to fill. They still do not stop the confirm below.
        QVERIFY(ai_draft::toFill(h.row(0)));
        QCOMPARE(h.find<QLabel>("draftTotalValue")->text(), i18n::fmt(0));
        QCOMPARE(h.find<QLabel>("draftMissing")->text(), drTr("draftMissing", {{"n", "2"}}));
        h.find<DsTappable>("draftConfirm")->tap();
        QVERIFY(support::spinUntil([&] { return h.card->outcome() == QString("done"); }));
        const Json body = posts("/ai/intake/confirm")[0].json();
        // The row keeps the original values and reads them leniently when they are shown. If the
        // zeros and empty texts on screen were written back, this comparison would fail.
        QCOMPARE(body["items"][0], odd);
        QCOMPARE(body["items"][1], Json::object());
        QCOMPARE(h.done, QStringList{drTr("draftDone") + ": "});
    }

    void removingLines() {
        DraftHost h(QList<Json>{line("Non", 2, "dona", 3000), line("Sut", 1, "dona", 10000)});
        // 2 x 3000 + 1 x 10000 = 16000; after the first line is removed, 10000 is left.
        QCOMPARE(h.find<QLabel>("draftTotalValue")->text(), i18n::fmt(16000));
        // Removes the first shown row through the question dialog. It waits until the dialog is
        // gone, so the next call cannot find the buttons of the previous one.
        auto remove = [&](bool ok) {
            h.in<DsTappable>(0, "draftRemove")->tap();
            QVERIFY(support::spinUntil([&] { return h.find<QPushButton>("dialogOk") != nullptr; }));
            h.find<QPushButton>(ok ? "dialogOk" : "dialogCancel")->click();
            QVERIFY(support::spinUntil([&] { return h.find<QPushButton>("dialogOk") == nullptr; }));
        };
        remove(false);
        QCOMPARE(h.card->rows().size(), 2);
        remove(true);
        QVERIFY(support::spinUntil([&] { return h.rowViews().size() == 1; }));
        QCOMPARE(h.find<QLabel>("draftTotalValue")->text(), i18n::fmt(10000));
        QCOMPARE(h.find<QLabel>("draftCount")->text(), QString("1"));
        remove(true);
        QVERIFY(support::spinUntil([&] { return h.rowViews().isEmpty(); }));
        // No lines: nothing to confirm, cancelling still possible.
        QVERIFY(!h.find<DsTappable>("draftConfirm")->tapEnabled());
        QVERIFY(h.find<DsTappable>("draftCancel")->tapEnabled());
    }

    void aGoneCardTouchesNothing() {
        // The handler outlives this scope's control and may run on another thread, so the flag is
        // atomic and shared, not a reference to a local variable.
        auto gate = std::make_shared<std::atomic<bool>>(false);
        stub->on("POST", "/ai/intake/confirm", [gate](const support::RecordedRequest&) {
            // Holds the answer back until the gate opens, for at most 1000 x 5 ms = 5 s, so a test
            // that stops early cannot block the service for good.
            for (int i = 0; i < 1000 && !gate->load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return support::StubReply::json({{"done", Json::array({{{"nom", "Non"}}})}});
        });
        DraftHost h(QList<Json>{line("Non", 1, "dona", 3000)});
        h.find<DsTappable>("draftConfirm")->tap();
        // The request has to have reached the service before the card is deleted; otherwise there
        // would be no answer on its way to a card that is gone.
        QVERIFY(support::spinUntil([&] { return posts("/ai/intake/confirm").size() == 1; }));
        delete h.card.data();
        gate->store(true);
        QVERIFY(support::spinUntil([&] { return stub->requests().size() >= 1; }));
        // Leaves time for the held answer to arrive. A card that still acted on it would call the
        // callback or show a toast, and the two checks below would fail.
        support::spinFor(150);
        QVERIFY(h.done.isEmpty());
        QVERIFY(h.log.shown.isEmpty());
    }

    void permission_data() {
        QTest::addColumn<QStringList>("perms");  // "owner": none
        QTest::addColumn<bool>("may");
        QTest::newRow("owner") << QStringList{"owner"} << true;
        QTest::newRow("employee with intake") << QStringList{"intake"} << true;
        QTest::newRow("employee without") << QStringList{"pos", "price_edit"} << false;
    }
    void permission() {
        QFETCH(QStringList, perms);
        QFETCH(bool, may);
        // An owner is the case without any permission list, so perms stays unset and is not filled
        // with the word "owner".
        if (perms != QStringList{"owner"}) session::perms = perms;
        stub->onJson("POST", "/ai/intake/confirm", {{"done", Json::array()}});
        stub->onJson("POST", "/ai/intake/cancel", {{"ok", true}});
        DraftHost h(QList<Json>{line("Non", 1, "dona", 3000)});
        QCOMPARE(h.find("draftConfirm") != nullptr, may);
        QCOMPARE(h.find("draftNoRight") != nullptr, !may);
        // Calls the method directly, past the hidden button, so the test shows that _confirm()
        // checks the permission itself.
        async::detach(h.card->_confirm(), "confirm");
        if (may) QVERIFY(support::spinUntil([&] { return !posts("/ai/intake/confirm").empty(); }));
        else support::spinFor(50);
        QCOMPARE(posts("/ai/intake/confirm").size(), size_t(may ? 1 : 0));
        if (!may) {
            // Cancelling does not need the intake permission; an employee without it can still
            // clear the draft away.
            h.find<DsTappable>("draftCancel")->tap();
            QVERIFY(support::spinUntil([&] { return h.card->outcome() == QString("cancelled"); }));
        }
    }

    // The demo's waiting draft: the unit filled, the taken code moved, the goods taken into stock.
    void confirmTheDemoDraftInTheRunningApp() {
        // init has already started the blank shop, so that service is stopped and the demo one,
        // which holds the draft and the stock, takes its place.
        stopService(0);
        QVERIFY(startService(support::StubShop::Demo));
        // The code look-ups need the signed-in session's token.
        Session::init();
        QVERIFY(support::signInDemoOwner());
        support::ShellWindow w(1440, 900);
        async::detach(Shell::openSub(w.shell, SubScreen::Ai), "open ai");
        // The card is looked up anew at each use, because the screen may replace it. If several
        // carry the name of draft 6100, the visible one is taken.
        auto card = [&] {
            AiDraftCard* c = nullptr;
            for (AiDraftCard* p : w.root.findChildren<AiDraftCard*>("draft-6100"))
                if (p->isVisible()) c = p;
            return c;
        };
        // Waiting for a real height makes sure that the card has been laid out before its rows are
        // read.
        QVERIFY(support::spinUntil([&] { return card() != nullptr && card()->height() > 100; }));
        QCOMPARE(card()->rows().size(), 3);
        // Does the work of DraftHost::rowViews for a card in the real shell. value() gives null
        // for an index past the end.
        auto rowOf = [&](int i) {
            QList<DsCard*> shown;
            for (DsCard* c : card()->findChildren<DsCard*>("draftRow"))
                if (!support::hiddenBelow(c, card())) shown << c;
            return shown.value(i);
        };
        // The line without a unit is open; a unit is chosen.
        QVERIFY(support::visibleChild<QLineEdit>(rowOf(1), "draftQty"));
        QVERIFY(!support::visibleChild<QLineEdit>(rowOf(0), "draftQty"));
        support::visibleChild<DsTappable>(rowOf(1), "draftUnit")->tap();
        QMenu* menu = nullptr;
        QVERIFY(support::spinUntil([&] { return (menu = qobject_cast<QMenu*>(qApp->activePopupWidget())) != nullptr; }));
        for (QAction* a : menu->actions())
            if (a->data().toString() == "dona") a->trigger();
        menu->close();
        QCOMPARE(support::visibleChild<QLabel>(rowOf(1), "draftUnitValue")->text(), QString("dona"));
        QCOMPARE(support::visibleChild<QLabel>(rowOf(0), "draftFactsText")->text(),
                 drTr("draftInStock", {{"q", "36 dona"}}) + " · " + drTr("draftOldPrice", {{"p", i18n::fmt(14000)}}));
        // The running app may have looked up codes before, so the re-check is measured as a
        // difference and not as a total.
        const size_t before = stub->requestsTo("GET", "/barcodes/lookup").size();
        support::visibleChild<DsTappable>(card(), "draftConfirm")->tap();
        // The milk's code belongs to the shop's "Sut 1 l": moved to the new line.
        QVERIFY(support::spinUntil([&] { return support::visibleChild<QWidget>(w.root.window(), "draftCodeMove") != nullptr; }));
        QCOMPARE(support::visibleChild<QLabel>(w.root.window(), "draftClashBy")->text(),
                 drTr("draftCodeTakenBy", {{"c", "4780012340017"}, {"n", "Sut 1 l"}}));
        support::visibleChild<DsTappable>(w.root.window(), "draftCodeMove")->tap();
        QCOMPARE(stub->requestsTo("GET", "/barcodes/lookup").size() - before, size_t(2));
        QVERIFY(stub->requestsTo("POST", "/ai/intake/confirm").empty());
        // Both conditions are needed before confirming again: the answer must be in the row, and
        // the card must be free to accept the press.
        QVERIFY(support::spinUntil([&] { return card() && card()->rows()[2]->moving() && !card()->busy(); }));
        support::visibleChild<DsTappable>(card(), "draftConfirm")->tap();
        QVERIFY(support::spinUntil([&] { return card() && card()->outcome() == QString("done"); }));
        const Json body = stub->requestsTo("POST", "/ai/intake/confirm")[0].json();
        QCOMPARE(body["draft_id"], Json(6100));
        QCOMPARE(body["items"][1]["birlik"], Json("dona"));
        QCOMPARE(body["items"][2]["kod_kochir"], Json(true));
        QCOMPARE(body["items"][2]["kod_eski"], Json("Sut 1 l"));
        // The summary lands in the conversation; the stock holds the new goods.
        AiScreen* screen = w.root.findChild<AiScreen*>();
        QVERIFY(screen);
        QVERIFY(support::spinUntil([&] {
            const QList<AiMessage>& m = screen->state()->_messages;
            return !m.isEmpty() && m.last().role() == "assistant" &&
                   m.last().text() == drTr("draftDone") + ": Coca-Cola 1.5 l, Lipton Ice Tea 0,5 l, Musaffo sut 1 l";
        }));
        QCOMPARE(support::visibleChild<QLabel>(card(), "draftState")->text(), drTr("draftDone"));
        // Asks the service itself, not the card. The code now names the new product, so the move
        // was carried out there and not just shown on the screen.
        const BarcodeLookup moved = support::await(Api::lookupBarcode("4780012340017"));
        QVERIFY(moved.product());
        QCOMPARE(moved.product()->name(), QString("Musaffo sut 1 l"));
    }
};

QTEST_MAIN(TstAiDraft)
#include "tst_ai_draft.moc"

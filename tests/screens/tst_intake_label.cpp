// The intake label sheet opened over a page of a navigator: label codes by
// shop kind, the subtitle and the explanations, a print button that cannot be
// pressed without a code, the copies and the show-price choice handed to the
// print service, the choice stored at once, jewellery tags, the sheet
// dismissed or its page closed, the preview's bars, and a label printed to
// PDF, drawn by pdftoppm and read back by zbarimg.
#include "core/i18n.h"
#include "core/print_settings.h"
#include "core/session.h"
#include "screens/intake/intake_label.h"
#include "ui/print/pdf_print.h"
#include "ui/ds_controls.h"
#include "ui/navigator.h"
#include "ui/print/print_service.h"
#include "ui/toast.h"

#include "support/recording_prints.h"
#include "support/fixtures.h"
#include "support/page_window.h"
#include "support/pdf_read.h"
#include "support/toast_log.h"
#include "support/wait.h"

#include <QLabel>
#include <QPainter>
#include <QStandardPaths>
#include <QtTest>

using namespace intake_label;

namespace {

// What the label document was asked to draw.
struct IlLabelCall {
    // Holds one entry per printed copy, so four copies of one product arrive here as four equal
    // items in a single call.
    QList<LabelItem> jobs;
    bool gold = false;
    bool withPrice = false;
    bool frame = true;
};

// Runs the sheet's coroutine to its end and then raises the flag. The product and the flag are
// taken by value because the coroutine can be suspended long after open() has returned, when a
// reference to a caller's temporary would dangle. Since the flag rises only after the awaited task
// ends, a test that has seen it can check straight away what was printed.
QCoro::Task<void> ilRunSheet(QWidget* context, Product product, std::shared_ptr<bool> done) {
    auto sheet = showIntakeLabelSheet(context, std::move(product));
    co_await std::move(sheet);
    *done = true;
}

// A null barcode leaves the key out, while an empty string still writes it, so "absent" and
// "empty" reach the code under test as two different products.
Product ilProduct(const Json& barcode) {
    Json p = {{"id", 31},
              {"name", "Olma sharbati «Bog'bon» 1 l"},
              {"sell_price", 17500},
              {"cost_price", 14000},
              {"stock", 24}};
    if (!barcode.is_null()) p["barcode"] = barcode;
    return Product(p);
}

// The jewellery counterpart of ilProduct, with the same rule for a null barcode. goldTag compares
// the details set here with those in the label, so a value changed here must be changed there too.
Product ilRing(const Json& barcode) {
    Json p = {{"id", 77},         {"name", "Uzuk «Lola»"}, {"sell_price", 4830000}, {"proba", "585"},
              {"weight_g", 4.6}, {"size", "18"},          {"stone", "fianit"}};
    if (!barcode.is_null()) p["barcode"] = barcode;
    return Product(p);
}

} // namespace

// A test that needs the sheet calls open(), acts on the returned body, and ends with something
// that waits for the done flag, mostly dismiss() or print(). Only one sheet can be followed at a
// time, because open() replaces both the flag and the running task. The shop type, the stored
// price choice and the label recorder have to be set before open() or before printing, as the
// sheet and the print service pick them up from global state.
class TstIntakeLabel : public QObject, public support::CleanCase {
    Q_OBJECT
    std::unique_ptr<support::PageWindow<QWidget>> win;
    // Watches the navigator inside the window, so it is created after the window and released
    // before it.
    std::unique_ptr<support::ToastLog> toasts;
    // Becomes null by itself once the page is destroyed, which is how nothingPrinted knows that
    // the caller's page is really gone.
    QPointer<QWidget> page;
    std::shared_ptr<support::RecordingPrints> printer;
    // Shared with the recorder installed by recordLabels(), so the list stays alive for as long as
    // either side holds it.
    std::shared_ptr<QList<IlLabelCall>> calls;
    std::shared_ptr<bool> done;
    // Empty until open() fills it. It keeps the started task in the fixture while the test drives
    // the event loop, and cleanup() lets go of it before the window.
    std::optional<QCoro::Task<void>> running;

    // Switches the whole session between the two kinds of shop. init() starts each test as a
    // non-jewellery shop, so just the jewellery cases need to call this with true.
    void setGold(bool gold) {
        Session::updateShop({{"id", 1}, {"name", "Baraka do'koni"}, {"shop_type", gold ? "oltin" : "oziq"}});
    }
    // The label document is recorded instead of drawn.
    void recordLabels() {
        // The lambda captures this copy of the pointer rather than the fixture itself, so it needs
        // nothing from the test object when it is called.
        auto c = calls;
        print_service::setLabelsPdf([c](QList<LabelItem> jobs, bool gold, bool withPrice, bool frame) -> QCoro::Task<QByteArray> {
            c->append({jobs, gold, withPrice, frame});
            // A bare PDF header is enough for the print service to carry on to the printer, which
            // is why a recorded print still adds an entry to printer->built. Tests that read the
            // drawn label back must not install this recorder.
            co_return QByteArray("%PDF-1.4");
        });
    }
    // Returns null if no sheet appears in time. QVERIFY cannot be used here because on failure it
    // returns without a value, so callers have to check the pointer themselves.
    LabelSheetBody* open(const Product& product) {
        // A fresh flag for each opening: when a test opens a second sheet, the true left by the
        // first one must not end the next wait early.
        done = std::make_shared<bool>(false);
        running.emplace(ilRunSheet(page, product, done));
        if (!support::spinUntil([this] { return body() != nullptr; })) return nullptr;
        return body();
    }
    // Looks for a visible body, so one that is hidden but still in the widget tree is passed over.
    // Returns null when there is none, which is what open() polls for.
    LabelSheetBody* body() const {
        for (auto* b : win->root.findChildren<LabelSheetBody*>())
            if (b->isVisible()) return b;
        return nullptr;
    }
    QString subtitle() const {
        for (auto* l : win->root.findChildren<QLabel*>(QStringLiteral("sheetSubtitle")))
            if (l->isVisible()) return l->text();
        return {};
    }
    // Closes the top route with an empty result, which the sheet takes as no print. A failed
    // QVERIFY leaves this helper but not the calling test, though the failure is still recorded.
    void dismiss() {
        win->root.close(win->root.top(), {});
        QVERIFY(support::spinUntil([this] { return *done; }));
    }
    // Waits for the whole sheet coroutine, printing included, so the recorded calls can be checked
    // right after it. The button has to be enabled, otherwise the tap does nothing and the wait
    // runs out.
    void print(LabelSheetBody* b) {
        b->printButton()->tap();
        QVERIFY(support::spinUntil([this] { return *done; }));
    }

private slots:
    void init() {
        beginCase();
        win = std::make_unique<support::PageWindow<QWidget>>(new QWidget, QStringLiteral("intake"), 420, 900);
        page = win->page;
        toasts = std::make_unique<support::ToastLog>(&win->root);
        // Depth 2 means the base route plus the test page at index 1. Waiting for it ensures that
        // the sheet opens above the page, and nothingPrinted relies on that index to close it.
        QVERIFY(support::spinUntil([this] { return win->root.depth() == 2; }));
        printer = support::buildingPrints();
        // The recording printer is installed before a sheet can open, so every print in these
        // tests ends up in its list.
        pdf_print::setService(printer);
        calls = std::make_shared<QList<IlLabelCall>>();
        setGold(false);
    }
    void cleanup() {
        // Released in the reverse order of use: the task first, then the toast log, then the
        // window both depend on. Shared settings are reset once no widget is left to react to
        // them.
        running.reset();
        toasts.reset();
        win.reset();
        support::resetAll();
        endCase();
    }

    void labelCodes_data() {
        QTest::addColumn<bool>("gold");
        QTest::addColumn<QString>("barcode");  // "<none>" for no key
        QTest::addColumn<QString>("code");     // empty for none
        QTest::newRow("EAN-13 as it is") << false << "4780000000014" << "4780000000014";
        // A leading zero leaves the check digit valid because the weights are counted from the
        // right: 0036000291452 gives a weighted sum of 58, and 60 - 58 = 2, the last digit.
        QTest::newRow("UPC-A gains its 0") << false << "036000291452" << "0036000291452";
        QTest::newRow("14 digits lose their 0") << false << "04780000000014" << "4780000000014";
        QTest::newRow("blanks and dashes dropped") << false << " 478-0000 000014 " << "4780000000014";
        // The first twelve digits give 4 + 7×3 + 8 + 1×3 = 36, so the check digit has to be 4.
        // With 5 the code is refused, not corrected.
        QTest::newRow("wrong check digit") << false << "4780000000015" << "";
        QTest::newRow("letters") << false << "AB-12345" << "";
        // This is a valid EAN-8, check digit included, yet it gets no label code: just codes that
        // come down to 13 digits are accepted.
        QTest::newRow("eight digits") << false << "96385074" << "";
        QTest::newRow("empty") << false << "" << "";
        QTest::newRow("absent") << false << "<none>" << "";
        QTest::newRow("gold: any text as stored") << true << "RING-585-0042" << "RING-585-0042";
        QTest::newRow("gold: UPC-A as stored") << true << "036000291452" << "036000291452";
        // Jewellery codes are not trimmed, so blanks count as a code here.
        // goldBlankCodeDroppedByPrinting follows the same value through to printing.
        QTest::newRow("gold: blanks as stored") << true << "   " << "   ";
        QTest::newRow("gold: empty") << true << "" << "";
        QTest::newRow("gold: absent") << true << "<none>" << "";
    }
    void labelCodes() {
        QFETCH(bool, gold);
        QFETCH(QString, barcode);
        QFETCH(QString, code);
        const Json stored = barcode == "<none>" ? Json() : Json(barcode.toStdString());
        const std::optional<QString> got = labelCodeFor(ilProduct(stored), gold);
        // An empty expectation means no value at all. An optional holding an empty string would
        // fail here, and its content is put in the failure message.
        if (code.isEmpty()) {
            QVERIFY2(!got, qPrintable(got.value_or(QString())));
        } else {
            QCOMPARE(got, std::optional<QString>(code));
        }
    }

    // What the sheet says and offers before anything is tapped.
    void opened_data() {
        QTest::addColumn<bool>("gold");
        QTest::addColumn<QString>("barcode");
        QTest::addColumn<QString>("subtitleCode");
        QTest::addColumn<QString>("shownCode");    // on the paper; empty without a code
        QTest::addColumn<QString>("explanation");  // empty with a code
        // Built exactly as the sheet is expected to show it, both translated texts joined by a
        // dash, so the comparison does not depend on the language in use.
        const QString unsupported = i18n::t("labelCodeUnsupported") + " — " + i18n::t("labelCodeUnsupportedHint");
        QTest::newRow("EAN-13") << false << "4780000000014" << "4780000000014" << "4780000000014" << "";
        QTest::newRow("UPC-A: stored in the subtitle, 13 digits on the paper")
            << false << "036000291452" << "036000291452" << "0036000291452" << "";
        QTest::newRow("letters") << false << "AB-12345" << "AB-12345" << "" << unsupported;
        QTest::newRow("no code") << false << "<none>" << i18n::t("noCode") << "" << i18n::t("noCodeForLabel");
        QTest::newRow("empty code") << false << "" << i18n::t("noCode") << "" << i18n::t("noCodeForLabel");
        QTest::newRow("gold tag") << true << "RING-585-0042" << "RING-585-0042" << "RING-585-0042" << "";
        QTest::newRow("gold without code") << true << "<none>" << i18n::t("noCode") << "" << i18n::t("noCodeForLabel");
    }
    void opened() {
        QFETCH(bool, gold);
        QFETCH(QString, barcode);
        QFETCH(QString, subtitleCode);
        QFETCH(QString, shownCode);
        QFETCH(QString, explanation);
        // Must come before open(), since the shop type decides between the barcode preview and the
        // tag, and whether there is a price row.
        setGold(gold);
        recordLabels();
        const Product product = gold ? ilRing(barcode == "<none>" ? Json() : Json(barcode.toStdString()))
                                     : ilProduct(barcode == "<none>" ? Json() : Json(barcode.toStdString()));
        LabelSheetBody* b = open(product);
        QVERIFY(b);
        QCOMPARE(subtitle(), product.name() + " · " + subtitleCode);
        QCOMPARE(b->pills().size(), 5);
        QList<int> numbers;
        for (CountPill_* p : b->pills()) numbers << p->number();
        QCOMPARE(numbers, QList<int>({1, 4, 8, 12, 24}));
        QVERIFY(b->pills().first()->selected());
        QCOMPARE(b->printButton()->label(), i18n::t("labelPrint") + " · 1");
        QCOMPARE(b->priceRow() != nullptr, !gold);
        if (explanation.isEmpty()) {
            QVERIFY(b->paper());
            QVERIFY(!b->explanation());
            QVERIFY(b->printButton()->tapEnabled());
            // The paper holds exactly one of the two previews. The two checks below establish
            // which one exists before its code label is read, so the null one is never
            // dereferenced.
            auto* ean = b->paper()->findChild<Ean13Preview*>();
            auto* tag = b->paper()->findChild<GoldTagPreview_*>();
            QCOMPARE(ean != nullptr, !gold);
            QCOMPARE(tag != nullptr, gold);
            QCOMPARE(gold ? tag->codeLabel()->text() : ean->codeLabel()->text(), shownCode);
            QCOMPARE(b->paper()->nameView()->name(), product.name());
            dismiss();
        } else {
            QVERIFY(!b->paper());
            QVERIFY(b->explanation());
            QCOMPARE(b->explanation()->text(), explanation);
            // Plain text keeps Qt from guessing at rich text and interpreting markup-like
            // characters in the explanation.
            QCOMPARE(b->explanation()->textFormat(), Qt::PlainText);
            // The button cannot be pressed; the choices still work.
            QVERIFY(!b->printButton()->tapEnabled());
            b->printButton()->tap();
            // Nothing should happen, so there is no event to wait for. The event loop runs for 50
            // ms to give an unwanted close the time to show up.
            support::spinFor(50);
            QVERIFY(!*done);
            b->pills().at(2)->tap();
            QCOMPARE(b->choice().count, 8);
            QCOMPARE(b->printButton()->label(), i18n::t("labelPrint") + " · 8");
            // Even a forced yes prints nothing without a code.
            win->root.close(win->root.top(), true);
            QVERIFY(support::spinUntil([this] { return *done; }));
        }
        QVERIFY(calls->isEmpty());
        QVERIFY(printer->built.isEmpty());
    }

    // The copies and the price choice travel with one label.
    void printsOneLabel_data() {
        // An index into the pills 1, 4, 8, 12, 24, so 1 stands for four copies and 4 for
        // twenty-four. With -1 no pill is tapped and the initial single copy stays.
        QTest::addColumn<int>("pill");
        QTest::addColumn<bool>("storedPrice");
        QTest::addColumn<bool>("flip");
        QTest::addColumn<int>("copies");
        QTest::addColumn<bool>("withPrice");
        QTest::newRow("one, price stored on") << -1 << true << false << 1 << true;
        QTest::newRow("four, price turned off") << 1 << true << true << 4 << false;
        QTest::newRow("twenty-four, price turned on") << 4 << false << true << 24 << true;
    }
    void printsOneLabel() {
        QFETCH(int, pill);
        QFETCH(bool, storedPrice);
        QFETCH(bool, flip);
        QFETCH(int, copies);
        QFETCH(bool, withPrice);
        // Stored before the sheet opens, because the switch takes its starting position from this
        // setting.
        print_settings::setLabelPrice(storedPrice);
        recordLabels();
        LabelSheetBody* b = open(ilProduct("036000291452"));
        QVERIFY(b);
        QCOMPARE(b->priceSwitch()->isOn(), storedPrice);
        // isVisibleTo asks whether the label would show if the paper did, so the answer does not
        // depend on the state of the window around it.
        QCOMPARE(b->paper()->priceLabel()->isVisibleTo(b->paper()), storedPrice);
        if (pill >= 0) {
            b->pills().at(pill)->tap();
            for (int i = 0; i < 5; ++i) QCOMPARE(b->pills().at(i)->selected(), i == pill);
        }
        if (flip) b->priceSwitch()->tap();
        QCOMPARE(b->printButton()->label(), i18n::t("labelPrint") + " · " + QString::number(copies));
        QCOMPARE(b->paper()->priceLabel()->isVisibleTo(b->paper()), withPrice);
        if (withPrice) QCOMPARE(b->paper()->priceLabel()->text(), i18n::fmt(17500));
        print(b);
        // All copies go out in one document call and one print, not one call per copy. The size of
        // the job list carries the count.
        QCOMPARE(calls->size(), 1);
        const IlLabelCall& c = calls->first();
        QCOMPARE(c.jobs.size(), copies);
        QCOMPARE(c.withPrice, withPrice);
        QVERIFY(!c.gold);
        QVERIFY(!c.frame);
        LabelItem want;
        want.name = "Olma sharbati «Bog'bon» 1 l";
        want.price = 17500;
        // The stored 12-digit code has gained its leading zero by now: the label carries the code
        // from labelCodeFor, not the product's own text.
        want.code = "0036000291452";
        for (const LabelItem& job : c.jobs) QCOMPARE(job, want);
        QCOMPARE(printer->built.size(), 1);
    }

    // The choice is kept the moment it changes, printed or not, by the row and by the switch.
    void priceChoiceStoredAtOnce() {
        print_settings::setLabelPrice(true);
        LabelSheetBody* b = open(ilProduct("4780000000014"));
        QVERIFY(b);
        b->priceRow()->tap();
        // Checked while the sheet is still open, so a sheet that saved the choice only on closing
        // or printing would fail here.
        QVERIFY(!print_settings::labelPrice());
        QVERIFY(!b->priceSwitch()->isOn());
        QVERIFY(!b->paper()->priceLabel()->isVisibleTo(b->paper()));
        dismiss();
        QVERIFY(!print_settings::labelPrice());

        // The old body belongs to the closed sheet, so the pointer must be fetched again. The new
        // sheet has to start from the stored "off".
        b = open(ilProduct("4780000000014"));
        QVERIFY(b);
        QVERIFY(!b->priceSwitch()->isOn());
        QVERIFY(!b->paper()->priceLabel()->isVisibleTo(b->paper()));
        b->priceSwitch()->tap();
        QVERIFY(print_settings::labelPrice());
        QVERIFY(b->paper()->priceLabel()->isVisibleTo(b->paper()));
        dismiss();
        QVERIFY(print_settings::labelPrice());
        QVERIFY(printer->built.isEmpty());
    }

    // Jewellery tags: no price anywhere on the sheet, the stored choice passed on, the piece's details in the label.
    void goldTag() {
        setGold(true);
        print_settings::setLabelPrice(true);
        recordLabels();
        LabelSheetBody* b = open(ilRing("RING-585-0042"));
        QVERIFY(b);
        QVERIFY(!b->priceRow());
        QVERIFY(!b->priceSwitch());
        // The price label exists on a tag's paper too, but stays hidden even though the stored
        // choice is on.
        QVERIFY(!b->paper()->priceLabel()->isVisibleTo(b->paper()));
        b->pills().at(1)->tap();
        print(b);
        QCOMPARE(calls->size(), 1);
        const IlLabelCall& c = calls->first();
        QVERIFY(c.gold);
        // The sheet offers no price row here, so this true can only come from the stored setting.
        QVERIFY(c.withPrice);
        QCOMPARE(c.jobs.size(), 4);
        const LabelItem& tag = c.jobs.first();
        QCOMPARE(tag.code, QStringLiteral("RING-585-0042"));
        QCOMPARE(tag.name, QStringLiteral("Uzuk «Lola»"));
        QCOMPARE(tag.price, 4830000.0);
        QCOMPARE(tag.proba, std::optional<QString>("585"));
        QCOMPARE(tag.weight, std::optional<double>(4.6));
        QCOMPARE(tag.size, std::optional<QString>("18"));
        QCOMPARE(tag.stone, std::optional<QString>("fianit"));
    }

    // A tag code of blanks is offered; the print service drops it and says why.
    void goldBlankCodeDroppedByPrinting() {
        setGold(true);
        recordLabels();
        LabelSheetBody* b = open(ilRing("   "));
        QVERIFY(b);
        QVERIFY(b->printButton()->tapEnabled());
        print(b);
        // The blank code is dropped before the document is built, so neither the recorder nor the
        // printer hears of it, although the sheet itself ended with a yes.
        QVERIFY(calls->isEmpty());
        QVERIFY(printer->built.isEmpty());
        QVERIFY(support::spinUntil([this] { return !toasts->shown.isEmpty(); }));
        QCOMPARE(toasts->shown.last().title, i18n::t("noCodeForLabel"));
    }

    void nothingPrinted_data() {
        QTest::addColumn<bool>("closePage");
        QTest::newRow("sheet dismissed") << false;
        QTest::newRow("caller's page closed meanwhile") << true;
    }
    // Both cases end the sheet's coroutine without a print. In the second the button is really
    // pressed, but the page that asked for the sheet no longer exists, so its yes leads nowhere.
    void nothingPrinted() {
        QFETCH(bool, closePage);
        recordLabels();
        LabelSheetBody* b = open(ilProduct("4780000000014"));
        QVERIFY(b);
        if (closePage) {
            // The page under the sheet goes away; the sheet stays open over it.
            QVERIFY(win->root.close(win->root.routeAt(1), {}));
            // Closing the route does not have to delete the page at once. Pressing the button
            // before it is gone would test the ordinary print path instead.
            QVERIFY(support::spinUntil([this] { return !page; }));
            QVERIFY(body() == b);
            b->printButton()->tap();
            QVERIFY(support::spinUntil([this] { return *done; }));
        } else {
            dismiss();
        }
        // Gives a late print the time to appear before its absence is checked.
        support::spinFor(50);
        QVERIFY(calls->isEmpty());
        QVERIFY(printer->built.isEmpty());
    }

    // A long name takes two lines, the second cut with an ellipsis.
    void nameOnTwoLines() {
        LabelName_ shortName("Non");
        QCOMPARE(shortName.linesAt(260), QStringList{"Non"});
        const QString longName = "Kungaboqar yog'i «Oltin Dala» tozalangan, hidsizlantirilgan, birinchi nav, 5 litrli idishda";
        LabelName_ name(longName);
        const QStringList lines = name.linesAt(260);
        QCOMPARE(lines.size(), 2);
        // The first line must be an unchanged start of the name, and only the last one may be
        // shortened.
        QVERIFY(longName.startsWith(lines.first()));
        QVERIFY2(lines.last().endsWith(QChar(0x2026)), qPrintable(lines.last()));
        const QFontMetricsF fm(name.font());
        // The half pixel above 260 allows for rounding in fractional text widths.
        for (const QString& l : lines) QVERIFY2(fm.horizontalAdvance(l) <= 260.5, qPrintable(l));
    }

    // 95 modules of 1.8 px, 44 high, that an independent decoder reads.
    void ean13PreviewBars() {
        Ean13Preview v("4780012345677");
        QVERIFY(v.modules());
        QVERIFY(v.bars());
        // 95 × 1.8 = 171 pixels wide. A width rounded per module would give 190 or 95 instead.
        QCOMPARE(v.bars()->size(), QSize(171, 44));
        v.adjustSize();
        // The image is drawn at twice the size for the decoder. The 96 extra pixels are a margin
        // of 24 logical pixels, 48 real ones, on each side, the white space a barcode reader needs
        // around the bars.
        QImage img(v.size() * 2 + QSize(96, 96), QImage::Format_RGB32);
        img.setDevicePixelRatio(2);
        img.fill(Qt::white);
        {
            // The painter lives in its own block so that it has finished with the image before the
            // image is scanned.
            QPainter p(&img);
            v.render(&p, QPoint(24, 24), QRegion(), QWidget::DrawChildren);
        }
        if (QStandardPaths::findExecutable("zbarimg").isEmpty()) QSKIP("zbarimg is not installed");
        QCOMPARE(support::scanSymbols(img), QStringList{"EAN-13:4780012345677"});

        // Text that cannot be an EAN-13 yields no modules and no bars, but the code is still
        // written out below.
        Ean13Preview text("ABC-1");
        QVERIFY(!text.modules());
        QVERIFY(!text.bars());
        QCOMPARE(text.codeLabel()->text(), QStringLiteral("ABC-1"));
    }

    // The real label document, drawn by poppler and read by zbar: the code is the label code.
    void printedLabelReadsBack_data() {
        QTest::addColumn<bool>("gold");
        QTest::addColumn<QString>("barcode");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("UPC-A printed as EAN-13") << false << "036000291452" << "EAN-13:0036000291452";
        QTest::newRow("jewellery tag") << true << "RING-585-0042" << "QR-Code:RING-585-0042";
    }
    // The recorder is left out on purpose, so the label goes through the real document code. Both
    // tools are looked for first, and the test is skipped if either is missing.
    void printedLabelReadsBack() {
        QFETCH(bool, gold);
        QFETCH(QString, barcode);
        QFETCH(QString, symbol);
        if (QStandardPaths::findExecutable("pdftoppm").isEmpty()) QSKIP("pdftoppm is not installed");
        if (QStandardPaths::findExecutable("zbarimg").isEmpty()) QSKIP("zbarimg is not installed");
        setGold(gold);
        print_settings::setLabelPrice(true);
        const Product product = gold ? ilRing(barcode.toStdString()) : ilProduct(barcode.toStdString());
        LabelSheetBody* b = open(product);
        QVERIFY(b);
        print(b);
        QCOMPARE(printer->built.size(), 1);
        const QImage page1 = support::popplerPage(printer->built.first());
        QVERIFY(!page1.isNull());
        // The whole list is compared, so a second symbol on the page would fail as well as a wrong
        // one. The prefix also checks the kind: EAN-13 for goods, a QR code for tags.
        QCOMPARE(support::scanSymbols(page1), QStringList{symbol});
    }
};

// Creates the application object that widgets need before running the tests. The .moc include
// after it is required because a Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TstIntakeLabel)
#include "tst_intake_label.moc"

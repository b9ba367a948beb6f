// The printer settings pages against the demo shop and a recording print
// service: both kinds, the label sizes and their refusals, a failed save, the
// calibration controls with their bodies and states, a change rolled back
// offline, the label picture (sizes, the newest render, the failure text, the
// real raster against poppler's), the device printer and the test label.
#include "core/async.h"
#include "core/api.h"
#include "core/i18n.h"
#include "core/pdf/pdf_docs.h"
#include "core/print_settings.h"
#include "core/printer_memory.h"
#include "core/session.h"
#include "core/shop_types.h"
#include "ui/print/pdf_print.h"
#include "screens/print/printer_settings.h"
#include "screens/print/receipt_designer.h"
#include "screens/profile/profile_screen.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/frames.h"
#include "ui/navigator.h"
#include "ui/print/print_service.h"
#include "ui/toast.h"

#include "support/demo/demo.h"
#include "support/demo_sign_in.h"
#include "support/fixtures.h"
#include "support/held_route.h"
#include "support/page_window.h"
#include "support/pdf_read.h"
#include "support/service_fixture.h"
#include "support/stub_service.h"
#include "support/wait.h"

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <qcoro/qcorotimer.h>

using namespace printer_settings;

// Drives the printer settings page with taps and typed text, then checks three outcomes: the body
// of the PATCH to /me, the values in PrintPrefs and what the widgets show. init() starts the stub
// service, installs a new PsFakePrint and signs in the demo owner before a case; cleanup() takes
// that down again. A case that needs given sizes calls setShopFields() before it builds a
// PsWindow, so the session, PrintPrefs and the demo agree and the request log is empty. Saves and
// renders are coroutines, so the tests spin the event loop until a request, a flag or a counter
// shows the step has happened. The Json metatype lets data rows carry JSON fields.
Q_DECLARE_METATYPE(Json)

namespace {

// Answers what the test sets; rasterising can be held per call.
class PsFakePrint : public pdf_print::Service {
public:
    // Answered by info(). The page shows its device printer card when this is true, so tests set
    // it before they build the page.
    bool direct = false;
    // What the chooser gives back; left empty it stands for a cancelled choice.
    std::optional<pdf_print::Printer> choice;
    // Looked at before choice, so a failing chooser throws even when a printer is set.
    bool chooserFails = false;
    // Grows on failing and cancelled calls too, so its size tells how often the chooser was
    // opened.
    QStringList chooserTitles;
    // Read after a hold is released, so a held call fails or succeeds by the value at that moment,
    // not by the one at its start.
    bool rasterFails = false;
    // Each call's picture is as wide as its number; held calls wait for their release.
    QList<std::shared_ptr<bool>> holds;
    // Counted at the start of a call, before any hold, so a test can wait until a render is under
    // way although it has not answered yet.
    int rasterCalls = 0;
    // One entry per call, in call order, at index call number minus one; rasterDpis runs in step
    // with it.
    QList<QByteArray> rasterPdfs;
    QList<int> rasterDpis;

    QCoro::Task<pdf_print::Info> info() override { co_return pdf_print::Info{direct}; }
    // The title is recorded first, then the failure is thrown, then the choice is given, so a test
    // can count calls whatever their outcome.
    QCoro::Task<std::optional<pdf_print::Printer>> choosePrinter(QWidget*, QString title) override {
        chooserTitles << title;
        if (chooserFails) throw pdf_print::Error(QStringLiteral("Printerlar ro'yxati o'qilmadi"));
        co_return choice;
    }
    QCoro::Task<bool> printDirect(pdf_print::Build, QString, QString, QString, pdf::PageFormat) override { co_return false; }
    // Runs the build and drops its result. Without that await no labels document would be asked
    // for, and testLabelItemAndFrame would wait in vain. The build is taken by value and the task
    // kept in a local, so both live in the coroutine frame while it is suspended.
    QCoro::Task<bool> printDialog(pdf_print::Build build, QString, pdf::PageFormat format) override {
        auto building = build(format);
        co_await std::move(building);
        co_return true;
    }
    QCoro::Task<void> share(QByteArray, QString) override { co_return; }
    // Records the call, waits for its hold, then throws or answers. The width of the picture is
    // the number of the call, which lets a test tell from the finished image which render produced
    // it.
    QCoro::Task<QList<QImage>> rasterise(QByteArray pdf, QList<int>, int dpi) override {
        const int n = ++rasterCalls;
        rasterPdfs << pdf;
        rasterDpis << dpi;
        // Call n looks at entry n - 1. With holds = {first}, call 1 gets that flag, while call 2
        // finds a list of size 1 and runs straight through. The copied pointer keeps the flag
        // alive if the test replaces the list.
        std::shared_ptr<bool> hold = holds.size() >= n ? holds.at(n - 1) : nullptr;
        if (hold) {
            // Waiting on a timer gives control back to the event loop every 5 ms, so the test can
            // go on tapping and set the flag. A plain loop would block the single thread they
            // share.
            QTimer timer;
            while (!*hold) {
                timer.start(5);
                co_await timer;
            }
        }
        if (rasterFails) throw pdf_print::Error(QStringLiteral("chizilmadi"));
        // A new QImage has undefined pixels, so it is filled before it is handed out.
        QImage img(n, 1, QImage::Format_RGB32);
        img.fill(Qt::white);
        co_return QList<QImage>{img};
    }
};

struct PsWindow : support::PageWindow<PrinterSettingsPage> {
    explicit PsWindow(const QString& kind, int width = 390)
        : PageWindow(new PrinterSettingsPage(kind), QStringLiteral("profile/") + kind, width) {}
    // These tests tap only what is on: a control that is off fails the test.
    void tap(const QString& name) const {
        // The existence check has to come before hasTap(): on failure QVERIFY2 marks the test as
        // failed and leaves tap(), so a missing control is not dereferenced.
        auto* t = find<DsTappable>(name);
        QVERIFY2(t, qPrintable(name));
        QVERIFY2(t->hasTap(), qPrintable(name + " is disabled"));
        t->tap();
    }
};

// Gives an empty string for a null widget or one that is no QLabel, since qobject_cast yields null
// for both. A missing label then fails the comparison or keeps a wait going instead of crashing.
QString psText(QWidget* w) {
    auto* l = qobject_cast<QLabel*>(w);
    return l ? l->text() : QString();
}

} // namespace

// QObject has to stand first among the bases, as moc requires. ServiceFixture brings the stub that
// the cases read requests from and set routes on.
class TstPrinterSettings : public QObject, public support::ServiceFixture {
    Q_OBJECT

    std::shared_ptr<PsFakePrint> printer;

    // Holds the saves since the last clearRequests(), so the counts in a case run on from one step
    // to the next.
    std::vector<support::RecordedRequest> patches() const { return stub->requestsTo("PATCH", "/me"); }
    // The body is compared as text, so key order counts as well as the values: label_w_mm is
    // expected before label_h_mm, which is not alphabetical. With no save yet the result is an
    // empty string.
    std::string lastBody() const { return patches().empty() ? std::string() : patches().back().json().dump(); }

    // The signed-in shop and the print settings both carry these print fields.
    void setShopFields(const Json& fields) {
        // Starts from a copy of the whole shop and overlays the given fields, so everything a case
        // does not name keeps its demo value.
        Json shop = Session::shop()->map();
        for (auto it = fields.begin(); it != fields.end(); ++it) shop[it.key()] = it.value();
        Session::updateShop(shop);
        PrintPrefs::setFromShop(shop);
        // The demo answers with what it holds: it holds the same.
        support::await(Api::updateMe(fields));
        // Has to be last: the update above goes to the same service, and left in the log it would
        // be counted as a save made by the page.
        stub->clearRequests();
    }

private slots:
    // QtTest runs this before each data row, so rows do not inherit settings from one another. The
    // service must be up before the sign-in, and the log is emptied after it so that a case sees
    // only its own requests.
    void init() {
        beginCase();
        I18n::setLang(QStringLiteral("uz"));
        Session::init();
        QVERIFY(startService(support::StubShop::Demo));
        printer = std::make_shared<PsFakePrint>();
        pdf_print::setService(printer);
        QVERIFY(support::signInDemoOwner());
        stub->clearRequests();
    }
    // The short spin lets coroutines still under way finish while the session and the service
    // exist; after that both are torn down.
    void cleanup() {
        support::spinFor(50);
        print_service::reset();
        Session::reset();
        stopService();
    }

    // Two keys lead to the receipt page and one to the label page. The "printer" row opens its
    // page by key, the other two go through the tiles of the hub.
    void profileEntries_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("receipt");
        QTest::newRow("receiptPrinter") << "receiptPrinter" << true;
        QTest::newRow("printer") << "printer" << true;
        QTest::newRow("labelPrinter") << "labelPrinter" << false;
    }
    void profileEntries() {
        QFETCH(QString, key);
        QFETCH(bool, receipt);
        Navigator root;
        auto* profile = new ProfileScreen;
        root.setFirst(profile);
        root.resize(390, 800);
        root.show();
        // The profile itself counts as one level. Opened directly the settings page is the second;
        // by way of the printers page it is the third.
        int depth = 2;
        if (key != "printer") {
            // The hub's printers tile, then the row of the kind on its printers page.
            auto* tile = profile->findChild<DsTappable*>("profile-printers");
            QVERIFY(tile);
            tile->tap();
            QVERIFY(support::spinUntil([&] { return root.depth() == 2; }));
            const QString row = key == "labelPrinter" ? "profilePrinter-label" : "profilePrinter-receipt";
            auto* entry = root.top()->widget()->findChild<DsTappable*>(row);
            QVERIFY(entry);
            entry->tap();
            depth = 3;
        } else {
            // Started without being awaited, so the test goes on; the depth check below waits for
            // the page to be pushed.
            async::detach(profile_screen::openProfileView(profile, key), QStringLiteral("test"));
        }
        QVERIFY(support::spinUntil([&] { return root.depth() == depth; }));
        auto* page = qobject_cast<PrinterSettingsPage*>(root.top()->widget());
        QVERIFY(page);
        // The two kinds exclude each other: a receipt page has the designer and no size card, a
        // label page the size card and a null designer.
        QCOMPARE(page->designer() != nullptr, receipt);
        QCOMPARE(page->findChild<QWidget*>("labelSizeCard") != nullptr, !receipt);
        QVERIFY(!page->findChild<QWidget*>("standIn"));
    }

    // A settings page that is still a stand-in shows a translated title, not its key.
    void standInPagesShowTranslatedTitles_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("title");
        QTest::newRow("ru language") << "ru" << "language" << "Настройки · Язык";
        QTest::newRow("uz_cyrl language") << "uz_cyrl" << "language" << "Созламалар · Тил";
        QTest::newRow("uz shop") << "uz" << "shop" << "Sozlamalar · " + i18n::t("navShop");
        QTest::newRow("ru report") << "ru" << "report" << "Настройки · Отчёт";
    }
    void standInPagesShowTranslatedTitles() {
        QFETCH(QString, lang);
        QFETCH(QString, key);
        QFETCH(QString, title);
        // init() has just set uz, so the language of the row is set after it and before the
        // widgets that take their texts from it are built.
        I18n::setLang(lang);
        Navigator root;
        auto* profile = new ProfileScreen;
        root.setFirst(profile);
        // Room for the longest of these titles on one line.
        root.resize(600, 800);
        root.show();
        async::detach(profile_screen::openProfileView(profile, key), QStringLiteral("test"));
        QVERIFY(support::spinUntil([&] { return root.depth() == 2; }));
        auto* page = qobject_cast<SubPage*>(root.top()->widget());
        QVERIFY(page);
        QCOMPARE(page->objectName(), "profileView-" + key);
        // The header lays its title out once the pushed page has its width; then it shows whole.
        // (the header may build its row again when shown: the label is looked up each time)
        support::spinUntil([&] { return page->header()->titleLabel()->width() > 200; });
        QCOMPARE(page->header()->titleLabel()->text(), title);
        I18n::setLang("uz");
    }

    void receiptKindHostsDesigner_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("caption");
        QTest::newRow("uz") << "uz" << "Chop etish oynasida";
        QTest::newRow("ru") << "ru" << "В окне печати";
    }
    void receiptKindHostsDesigner() {
        QFETCH(QString, lang);
        QFETCH(QString, caption);
        I18n::setLang(lang);
        // Set before the page is built, so that its device printer card shows and its place can be
        // measured.
        printer->direct = true;
        PsWindow w(QStringLiteral("receipt"));
        ReceiptPrinterPage* designer = w.page->designer();
        QVERIFY(designer);
        // Below the test print: the caption, the five steps, the receipt's device printer.
        auto* test = w.find("receiptTestPrint");
        QVERIFY(test);
        QWidget* captionView = nullptr;
        // The caption is looked up by its text without regard to case, so a label that draws it in
        // capitals still matches. With no match captionView stays null and the next check fails.
        for (auto* s : designer->findChildren<DsSectionLabel*>())
            if (s->textView()->text().compare(caption, Qt::CaseInsensitive) == 0) captionView = s;
        QVERIFY(captionView && captionView->isVisibleTo(w.page));
        auto* steps = w.find("printDialogSteps");
        QVERIFY(steps);
        QCOMPARE(steps->findChildren<QLabel*>("printStep").size(), 5);
        QCOMPARE(psText(steps->findChildren<QLabel*>("printStep").first()), i18n::t("printStepPrinter"));
        // The card is filled only once info() has answered. Waiting for its button comes before
        // measuring, because an unfilled card has no height.
        QVERIFY(support::spinUntil([&] { return w.find("devicePrinterChoose"); }));
        // The widgets may have different parents, so their tops are mapped into page coordinates
        // before they are compared. The order checked is test print, caption, steps, device
        // printer.
        const int testY = test->mapTo(w.page, QPoint()).y();
        QVERIFY(captionView->mapTo(w.page, QPoint()).y() > testY);
        QVERIFY(steps->mapTo(w.page, QPoint()).y() > captionView->mapTo(w.page, QPoint()).y());
        QVERIFY(w.find("devicePrinter")->mapTo(w.page, QPoint()).y() > steps->mapTo(w.page, QPoint()).y());
        QVERIFY(!w.find("labelSizeCard"));
        // The device card remembers the receipt kind.
        printer->choice = pdf_print::Printer{"XP-58", "Xprinter XP-58"};
        // The choice is saved from a coroutine, hence the wait. The check after it makes sure the
        // printer was stored for receipts alone and labels still have none.
        w.tap("devicePrinterChoose");
        QVERIFY(support::spinUntil([&] { return printer_memory::savedPrinter("receipt").has_value(); }));
        QVERIFY(!printer_memory::savedPrinter("label"));
    }

    // w and h are what the page should show, not what was stored. Where it falls back to the sheet
    // both are 0 and the texts are empty: that covers stored zeros, nulls and the 130 mm width.
    void startSizes_data() {
        QTest::addColumn<Json>("fields");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<bool>("custom");
        QTest::addColumn<QString>("wText");
        QTest::addColumn<QString>("hText");
        QTest::newRow("preset") << Json{{"label_w_mm", 58}, {"label_h_mm", 40}} << true << 58 << 40 << false << "58" << "40";
        // 50×35 is not among the presets, so the page opens with its custom row showing.
        QTest::newRow("custom") << Json{{"label_w_mm", 50}, {"label_h_mm", 35}} << true << 50 << 35 << true << "50" << "35";
        QTest::newRow("no size") << Json{{"label_w_mm", 0}, {"label_h_mm", 0}} << true << 0 << 0 << false << "" << "";
        QTest::newRow("missing") << Json{{"label_w_mm", nullptr}, {"label_h_mm", nullptr}} << true << 0 << 0 << false << ""
                                 << "";
        // Labels of a size the settings do not keep print on the sheet: the page says so.
        QTest::newRow("too wide") << Json{{"label_w_mm", 130}, {"label_h_mm", 30}} << true << 0 << 0 << false << "" << "";
        // Signed out, the page has no shop to read and takes 43×25 from PrintPrefs. That size is a
        // preset, so custom stays false.
        QTest::newRow("from the settings") << Json{{"label_w_mm", 43}, {"label_h_mm", 25}} << false << 43 << 25 << false
                                           << "43" << "25";
    }
    void startSizes() {
        QFETCH(Json, fields);
        QFETCH(bool, signedIn);
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(bool, custom);
        QFETCH(QString, wText);
        QFETCH(QString, hText);
        setShopFields(fields);
        // The shop is copied before the reset takes it away, and PrintPrefs is filled after the
        // reset, which leaves PrintPrefs as the source of the size.
        if (!signedIn) {
            const Json shop = Session::shop()->map();
            Session::reset();
            QVERIFY(!Session::shop());
            PrintPrefs::setFromShop(shop);
        }
        PsWindow win(QStringLiteral("label"));
        PrinterSettingsPage* p = win.page;
        QCOMPARE(p->labelW(), w);
        QCOMPARE(p->labelH(), h);
        QCOMPARE(p->custom(), custom);
        // findChild reaches the fields even when the custom row is not on show: for a 58×40 preset
        // they already hold 58 and 40 although labelCustomRow is not found.
        QCOMPARE(p->findChild<QLineEdit*>("labelWidthField")->text(), wText);
        QCOMPARE(p->findChild<QLineEdit*>("labelHeightField")->text(), hText);
        QCOMPARE(win.find("labelCustomRow") != nullptr, custom);
        // The calibration controls and the paper note belong to a label size, so both go when the
        // page falls back to the sheet.
        QCOMPARE(win.find("labelAdjust") != nullptr, w > 0);
        QCOMPARE(win.find("labelPaperNote") != nullptr, w > 0);
        if (w > 0) QVERIFY(psText(win.find("labelPaperNote")).contains(QStringLiteral("%1×%2 mm").arg(w).arg(h)));
        // The selection follows the size shown.
        for (const auto& [pw, ph] : labelPresets())
            QCOMPARE(win.find<OptButton>(QStringLiteral("labelPreset-%1x%2").arg(pw).arg(ph))->selected(), !custom && pw == w && ph == h);
        // The sheet button follows the size the page accepted, not the stored one: with 130×30
        // stored it is selected, because labelW() is 0.
        QCOMPARE(win.find<OptButton>("labelSheet")->selected(), w == 0);
        QCOMPARE(win.find<OptButton>("labelCustom")->selected(), custom);
        QCOMPARE(win.find<OptButton>("labelCustom")->muted(), !custom);
    }

    // One page goes through four saves in a row, and each step starts from the state the last one
    // left. The expected request counts run from 1 to 4, so a step added in between shifts those
    // after it.
    void presetSheetAndCustomBodies() {
        setShopFields({{"label_w_mm", 40}, {"label_h_mm", 30}});
        PsWindow w(QStringLiteral("label"));
        PrinterSettingsPage* p = w.page;
        // The selected preset sends its size again.
        w.tap("labelPreset-40x30");
        // Both conditions are needed: the request is logged before its answer has been handled,
        // and the toast and the new size are checked after that.
        QVERIFY(support::spinUntil([&] { return patches().size() == 1 && !p->saving(); }));
        QCOMPARE(lastBody(), std::string(R"({"label_w_mm":40,"label_h_mm":30})"));
        QCOMPARE(w.toastTitle(), i18n::t("printerSaved"));
        w.tap("labelPreset-58x40");
        QVERIFY(support::spinUntil([&] { return patches().size() == 2 && !p->saving(); }));
        QCOMPARE(lastBody(), std::string(R"({"label_w_mm":58,"label_h_mm":40})"));
        QCOMPARE(p->labelW(), 58);
        QVERIFY(w.find<OptButton>("labelPreset-58x40")->selected());
        // A save has to reach the shared settings as well as the page, since printing and the
        // label picture work from them.
        QCOMPARE(PrintPrefs::current().labelW, 58);
        // The shop is read again after the change.
        QVERIFY(support::spinUntil([&] { return !stub->requestsTo("GET", "/me").empty(); }));

        // The sheet: no label size, no calibration, no paper note.
        w.tap("labelSheet");
        QVERIFY(support::spinUntil([&] { return patches().size() == 3 && !p->saving(); }));
        // The sheet is stored as two zeros, not as nulls or missing keys.
        QCOMPARE(lastBody(), std::string(R"({"label_w_mm":0,"label_h_mm":0})"));
        QVERIFY(w.find<OptButton>("labelSheet")->selected());
        QVERIFY(!w.find("labelAdjust"));
        QVERIFY(!w.find("labelPaperNote"));
        // A size of 0 shows as an empty field. The typing below relies on it: 50 typed into a
        // field holding 0 would not read as 50.
        QCOMPARE(p->findChild<QLineEdit*>("labelWidthField")->text(), QString());

        // Custom: choosing it sends nothing; both sizes are needed, and within the printable range.
        w.tap("labelCustom");
        QVERIFY(p->custom());
        QVERIFY(w.find("labelCustomRow"));
        QCOMPARE(patches().size(), size_t(3));
        auto* width = p->findChild<QLineEdit*>("labelWidthField");
        auto* height = p->findChild<QLineEdit*>("labelHeightField");
        QTest::keyClicks(width, "50");
        // Toasts are cleared before each refusal, or the message of the previous one would satisfy
        // the check. The first two refusals carry the same title.
        w.clearToasts();
        w.tap("labelCustomSave");
        QCOMPARE(w.toastTitle(), i18n::t("labelNeedBoth"));
        QTest::keyClicks(height, "x0");  // digits only: "0" stays, which is no height
        QCOMPARE(height->text(), QStringLiteral("0"));
        w.clearToasts();
        w.tap("labelCustomSave");
        QCOMPARE(w.toastTitle(), i18n::t("labelNeedBoth"));
        height->setText("30");
        // The height is valid here, so the refusal comes from the width alone. Both sizes are
        // given, so the message is about the range and not about a missing size.
        width->setText("130");
        w.clearToasts();
        w.tap("labelCustomSave");
        QCOMPARE(w.toastTitle(), i18n::t("error"));
        QCOMPARE(w.toastText(), i18n::t("labelSizeRange"));
        // A request that must not happen cannot be waited for, so the loop runs for 50 ms to let a
        // wrong one arrive before the count.
        support::spinFor(50);
        QCOMPARE(patches().size(), size_t(3));
        // The height is still 30 from above, so this saves 50×30. That is no preset, which is why
        // the page stays in custom mode after the save.
        width->setText("50");
        w.tap("labelCustomSave");
        QVERIFY(support::spinUntil([&] { return patches().size() == 4 && !p->saving(); }));
        QCOMPARE(lastBody(), std::string(R"({"label_w_mm":50,"label_h_mm":30})"));
        QCOMPARE(p->labelW(), 50);
        QVERIFY(p->custom());
        QVERIFY(w.find("labelAdjust"));
        for (const auto& [pw, ph] : labelPresets())
            QVERIFY(!w.find<OptButton>(QStringLiteral("labelPreset-%1x%2").arg(pw).arg(ph))->selected());
    }

    void failedSaveLeavesState() {
        setShopFields({{"label_w_mm", 50}, {"label_h_mm", 35}});
        // Set after setShopFields(), which sends an update of its own and would otherwise run into
        // this error.
        stub->onJson("PATCH", "/me", {{"error", "server"}, {"message", "Server xatosi"}}, 500);
        PsWindow w(QStringLiteral("label"));
        PrinterSettingsPage* p = w.page;
        QVERIFY(p->custom());
        // A copy taken before the tap, so that the whole settings can be compared afterwards, not
        // just the size.
        const PrintSettings before = PrintPrefs::current();
        w.tap("labelPreset-58x30");
        QVERIFY(support::spinUntil([&] { return patches().size() == 1 && !p->saving(); }));
        QCOMPARE(w.toastTitle(), i18n::t("error"));
        QCOMPARE(w.toastText(), QStringLiteral("Server xatosi"));
        QCOMPARE(PrintPrefs::current(), before);
        // Tapping a preset leaves custom mode, and the failed save does not bring it back, while
        // the size stays 50×35. With custom off and no preset of that size, no button has a reason
        // to be selected.
        QVERIFY(!p->custom());
        QCOMPARE(p->labelW(), 50);
        QCOMPARE(p->labelH(), 35);
        QCOMPARE(p->findChild<QLineEdit*>("labelWidthField")->text(), QStringLiteral("50"));
        // The old size is no preset: nothing in the row shows as selected.
        for (const auto& [pw, ph] : labelPresets())
            QVERIFY(!w.find<OptButton>(QStringLiteral("labelPreset-%1x%2").arg(pw).arg(ph))->selected());
        QVERIFY(!w.find<OptButton>("labelSheet")->selected());
        QVERIFY(!w.find<OptButton>("labelCustom")->selected());
    }

    void calibrationBodies_data() {
        QTest::addColumn<Json>("start");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("body");
        // The start values differ from one another and the shifts are not zero, so a body that
        // takes a value from the wrong field or drops the second shift is noticed.
        const Json base{{"label_w_mm", 40}, {"label_h_mm", 30}, {"label_gap_mm", 2}, {"label_dx_mm", 3},
                        {"label_dy_mm", -2}, {"label_rot", 0}, {"label_font_pct", 100}};
        // Overlays a few fields on the base and keeps the rest: with a rotation of 180, for
        // example, the shift is still 3 and -2.
        auto with = [base](const Json& more) {
            Json j = base;
            for (auto it = more.begin(); it != more.end(); ++it) j[it.key()] = it.value();
            return j;
        };
        QTest::newRow("gap down") << base << "labelGapMinus" << R"({"label_gap_mm":1})";
        QTest::newRow("gap up") << base << "labelGapPlus" << R"({"label_gap_mm":3})";
        // The font button moves to the next step: 100 gives 110, the last step 125 wraps to 80,
        // and 95, which is not a step, starts again at 80.
        QTest::newRow("font next") << base << "labelFontNext" << R"({"label_font_pct":110})";
        QTest::newRow("font round") << with({{"label_font_pct", 125}}) << "labelFontNext" << R"({"label_font_pct":80})";
        QTest::newRow("font off the steps") << with({{"label_font_pct", 95}}) << "labelFontNext" << R"({"label_font_pct":80})";
        QTest::newRow("flip") << base << "labelRot-180" << R"({"label_rot":180})";
        QTest::newRow("normal") << with({{"label_rot", 180}}) << "labelRot-0" << R"({"label_rot":0})";
        // A shift sends both axes even when one changes. Up and left lower the value: dy goes from
        // -2 to -3, dx from 3 to 2.
        QTest::newRow("up") << base << "labelShiftUp" << R"({"label_dx_mm":3,"label_dy_mm":-3})";
        QTest::newRow("left") << base << "labelShiftLeft" << R"({"label_dx_mm":2,"label_dy_mm":-2})";
        // 15 + 1 is clamped back to 15. The control stays on at the limit and still sends the
        // unchanged pair.
        QTest::newRow("right at the limit") << with({{"label_dx_mm", 15}}) << "labelShiftRight"
                                            << R"({"label_dx_mm":15,"label_dy_mm":-2})";
        QTest::newRow("down") << base << "labelShiftDown" << R"({"label_dx_mm":3,"label_dy_mm":-1})";
        QTest::newRow("centre") << base << "labelShiftZero" << R"({"label_dx_mm":0,"label_dy_mm":0})";
        // Reset covers the five calibration fields and leaves the label size out of the body. The
        // font goes back to 100, the others to 0.
        QTest::newRow("reset") << with({{"label_rot", 180}, {"label_font_pct", 125}}) << "labelAdjustReset"
                               << R"({"label_gap_mm":0,"label_dx_mm":0,"label_dy_mm":0,"label_rot":0,"label_font_pct":100})";
    }
    void calibrationBodies() {
        QFETCH(Json, start);
        QFETCH(QString, control);
        QFETCH(QString, body);
        setShopFields(start);
        PsWindow w(QStringLiteral("label"));
        QVERIFY(w.page->adjust());
        // Read before the tap. A successful save may raise the counter by one only, for the change
        // itself; the answer must not count as another change.
        const int rev = w.page->adjust()->rev();
        w.tap(control);
        QVERIFY(support::spinUntil([&] { return patches().size() == 1 && !w.page->saving(); }));
        QCOMPARE(QString::fromStdString(lastBody()), body);
        // Applied at once, kept after the answer.
        QCOMPARE(w.page->adjust()->rev(), rev + 1);
        // Only the keys that were sent are compared, and as JSON text, so a number stored as
        // another type would show up as a difference.
        const Json sent = Json::parse(body.toStdString());
        const Json now = psFields(PrintPrefs::current());
        for (auto it = sent.begin(); it != sent.end(); ++it) QCOMPARE(now.at(it.key()).dump(), it.value().dump());
    }

    void calibrationStates_data() {
        QTest::addColumn<Json>("start");
        QTest::addColumn<bool>("minusOn");
        QTest::addColumn<bool>("plusOn");
        QTest::addColumn<QString>("gapText");
        QTest::addColumn<QString>("fontTip");
        QTest::addColumn<bool>("zeroOn");
        QTest::addColumn<QString>("xLine");
        QTest::addColumn<QString>("yLine");
        QTest::newRow("gap 0") << Json{{"label_gap_mm", 0}, {"label_font_pct", 125}} << false << true << "0 mm" << "80%"
                               << false << "X: 0 mm" << "Y: 0 mm";
        QTest::newRow("gap 4") << Json{{"label_gap_mm", 4}, {"label_font_pct", 100}, {"label_dx_mm", -3}} << true << false
                               << "4 mm" << "110%" << true << "X: -3 mm" << "Y: 0 mm";
        // The buttons go up to a gap of 4, but a stored 7 is shown as it is: plus is off and minus
        // stays on. The font of 95 offers 80 as its next step.
        QTest::newRow("gap 7 from the server") << Json{{"label_gap_mm", 7}, {"label_font_pct", 95}, {"label_dy_mm", 2}}
                                               << true << false << "7 mm" << "80%" << true << "X: 0 mm" << "Y: +2 mm";
    }
    void calibrationStates() {
        QFETCH(Json, start);
        QFETCH(bool, minusOn);
        QFETCH(bool, plusOn);
        QFETCH(QString, gapText);
        QFETCH(QString, fontTip);
        QFETCH(bool, zeroOn);
        QFETCH(QString, xLine);
        QFETCH(QString, yLine);
        // The shift starts at 0 on both axes and the row is laid over it, so zeroOn and the two
        // lines depend only on what the row sets.
        Json fields{{"label_w_mm", 40}, {"label_h_mm", 30}, {"label_dx_mm", 0}, {"label_dy_mm", 0}};
        for (auto it = start.begin(); it != start.end(); ++it) fields[it.key()] = it.value();
        setShopFields(fields);
        PsWindow w(QStringLiteral("label"));
        QCOMPARE(w.find<DsTappable>("labelGapMinus")->hasTap(), minusOn);
        QCOMPARE(w.find<DsTappable>("labelGapPlus")->hasTap(), plusOn);
        QCOMPARE(psText(w.find("labelGapValue")), gapText);
        // The tooltip names the size the next tap will set, not the current one: at 100 it reads
        // 110%.
        QCOMPARE(w.find("labelFontNext")->toolTip(), fontTip);
        QCOMPARE(w.find<DsTappable>("labelShiftZero")->hasTap(), zeroOn);
        QCOMPARE(psText(w.find("labelShiftX")), xLine);
        QCOMPARE(psText(w.find("labelShiftY")), yLine);
    }

    void busySaveDisablesControls() {
        setShopFields({{"label_w_mm", 40}, {"label_h_mm", 30}, {"label_gap_mm", 2}});
        PsWindow w(QStringLiteral("label"));
        PrinterSettingsPage* p = w.page;
        // Holds the answer until the returned flag is set, which keeps the page in its saving
        // state for as long as the checks need. It comes after setShopFields(), whose own update
        // must get through.
        auto release = support::holdRoute(*stub, "PATCH", "/me", Session::shop()->map());
        w.tap("labelGapPlus");
        QVERIFY(support::spinUntil([&] { return p->saving(); }));
        // The list mixes calibration, size and test print controls, because one save has to lock
        // them all: another change on top of an unanswered one could not be rolled back cleanly.
        for (const char* name : {"labelGapMinus", "labelGapPlus", "labelFontNext", "labelRot-180", "labelShiftUp",
                                    "labelAdjustReset", "labelPreset-58x40", "labelSheet", "labelCustom", "printerTestLabel"})
        {
            auto* control = w.find<DsTappable>(name);
            QVERIFY2(control && !control->hasTap(), qPrintable(name));
        }
        // A second save while one runs sends nothing and gives nothing back.
        const std::optional<Shop> second = support::await(p->save(Json{{"label_rot", 180}}));
        QVERIFY(!second);
        *release = true;
        QVERIFY(support::spinUntil([&] { return !p->saving(); }));
        // Counted after the held save has ended, so a second request put off until then and
        // already sent would be seen too.
        QCOMPARE(patches().size(), size_t(1));
        QVERIFY(w.find<DsTappable>("printerTestLabel")->hasTap());
    }

    void offlineChangeRolledBack() {
        setShopFields({{"label_w_mm", 40}, {"label_h_mm", 30}, {"label_gap_mm", 2}});
        const PrintSettings before = PrintPrefs::current();
        // Without a layout and a logo at the start, the later checks that they are untouched would
        // compare empty with empty and prove nothing.
        QVERIFY(before.receiptLayout && before.receiptLogo);
        PsWindow w(QStringLiteral("label"));
        LabelAdjust* adjust = w.page->adjust();
        const int rev = adjust->rev();
        // The first picture may not have been asked for yet at this point, so the last check
        // allows more than two further renders.
        const int renders = printer->rasterCalls;
        Api::setBaseEndpoint(QStringLiteral("http://127.0.0.1:9"));  // nothing listens: the request cannot leave
        w.tap("labelGapPlus");
        // Shown at once, the receipt design and logo untouched.
        QCOMPARE(PrintPrefs::current().labelGap, 3);
        // Nothing spins the event loop between the tap and these checks, so they hold only if the
        // change is applied within the tap itself, before any answer.
        QCOMPARE(adjust->rev(), rev + 1);
        QCOMPARE(PrintPrefs::current().receiptLayout, before.receiptLayout);
        QCOMPARE(PrintPrefs::current().receiptLogo, before.receiptLogo);
        QCOMPARE(psText(w.find("labelGapValue")), QStringLiteral("3 mm"));
        // A rolled-back change raises the counter twice, once for the change and once for the
        // return. A successful one raises it once, as calibrationBodies() checks.
        QVERIFY(support::spinUntil([&] { return !w.page->saving() && adjust->rev() == rev + 2; }));
        QCOMPARE(w.toastTitle().isEmpty(), false);
        QCOMPARE(PrintPrefs::current(), before);
        QCOMPARE(psText(w.find("labelGapValue")), QStringLiteral("2 mm"));
        // The picture followed both the change and the roll-back.
        QVERIFY(support::spinUntil([&] { return printer->rasterCalls >= renders + 2; }));
    }

    void previewSizes_data() {
        QTest::addColumn<double>("wMm");
        QTest::addColumn<double>("hMm");
        QTest::addColumn<double>("gap");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("w");
        QTest::addColumn<double>("h");
        // Pixels per millimetre at 96 dpi, about 3.78. The scale is 280 px divided by the label's
        // width in these pixels, but at most 3.2.
        constexpr double p = 96 / 25.4;
        // 20 mm is 75.59 px, and 280 / 75.59 = 3.70 is above the cap. With 3.2 the box is 241.89
        // px wide and stays short of the full 280.
        QTest::newRow("20x15 at the cap") << 20.0 << 15.0 << 0.0 << 3.2 << 20 * p * 3.2 << 15 * p * 3.2;
        QTest::newRow("58x40 full width") << 58.0 << 40.0 << 0.0 << 280 / (58 * p) << 280.0 << 40 * 280 / 58.0;
        // The gap adds to the height only: (30 + 2) * 280 / 40 = 224 px, while the width stays
        // 280.
        QTest::newRow("40x30 with a gap") << 40.0 << 30.0 << 2.0 << 280 / (40 * p) << 280.0 << 32 * 280 / 40.0;
        // A width of 0 must give an empty box, because the scale is found by dividing by the
        // width.
        QTest::newRow("no size") << 0.0 << 30.0 << 0.0 << 0.0 << 0.0 << 0.0;
    }
    void previewSizes() {
        QFETCH(double, wMm);
        QFETCH(double, hMm);
        QFETCH(double, gap);
        QFETCH(double, scale);
        QFETCH(double, w);
        QFETCH(double, h);
        const PreviewBox b = previewBox(wMm, hMm, gap);
        QVERIFY(qAbs(b.scale - scale) < 1e-9);
        QVERIFY(qAbs(b.w - w) < 1e-6);
        QVERIFY(qAbs(b.h - h) < 1e-6);
        // The table uses the same formula as the expected result, so this row is also checked
        // against numbers worked out by hand.
        if (wMm == 20) {
            QVERIFY(qAbs(b.w - 241.89) < 0.01);
            QVERIFY(qAbs(b.h - 181.42) < 0.01);
        }
    }

    void newestRenderWinsAndFailureText() {
        setShopFields({{"label_w_mm", 40}, {"label_h_mm", 30}, {"label_gap_mm", 0}});
        // The first render is held; the second (the next change) answers first.
        auto first = std::make_shared<bool>(false);
        // Set before the window is built, because the page asks for its first picture without any
        // tap.
        printer->holds = {first};
        PsWindow w(QStringLiteral("label"));
        LabelPreview* preview = w.page->adjust()->preview();
        QVERIFY(support::spinUntil([&] { return printer->rasterCalls == 1; }));
        QCOMPARE(printer->rasterDpis.first(), 200);
        // The fake does not draw, so the document it was given is opened here to make sure the
        // preview passed a readable PDF.
        QVERIFY(support::PdfRead(printer->rasterPdfs.first()).ok());
        w.tap("labelRot-180");
        // The first call is still held, so a picture that is present now can only come from a
        // later one.
        QVERIFY(support::spinUntil([&] { return preview->png().has_value() && !w.page->saving(); }));
        const QImage second = QImage::fromData(*preview->png(), "PNG");
        // The width is the call number: 1 would mean the held render, 2 or more a later one.
        QVERIFY(second.width() >= 2);
        *first = true;
        // Long enough for the 5 ms polling to see the flag and for the late answer to arrive. If
        // the preview took it, the width would drop to 1.
        support::spinFor(100);
        QCOMPARE(QImage::fromData(*preview->png(), "PNG").width(), second.width());
        QVERIFY(!preview->failed());
        // The box is the label's size at its scale, border included.
        const PreviewBox b = preview->box();
        QCOMPARE(b.w, 280.0);

        // A failed render keeps the picture it had; without one it names the size.
        printer->rasterFails = true;
        // Going back to the normal rotation is a new change, so it starts another render, which
        // now fails.
        w.tap("labelRot-0");
        QVERIFY(support::spinUntil([&] { return preview->failed() && !w.page->saving(); }));
        QVERIFY(preview->png().has_value());
        // Built outside the page, so it has no earlier picture to keep and has to show the text.
        // The size in it comes from the current print settings. It has no parent, so the test
        // deletes it.
        auto* fresh = new LabelPreview(false, 0);
        QVERIFY(support::spinUntil([&] { return fresh->failed(); }));
        QVERIFY(!fresh->png());
        QCOMPARE(fresh->failText(), QStringLiteral("40×30 mm"));
        delete fresh;
    }

    void devicePrinterCard() {
        setShopFields({{"label_w_mm", 40}, {"label_h_mm", 30}});
        {
            // Without direct printing the card is absent.
            PsWindow w(QStringLiteral("label"));
            // Gives info() time to answer before the absence is checked; right after construction
            // the card would be missing in either case.
            support::spinFor(100);
            QVERIFY(!w.find("devicePrinterName"));
            // The holder stays in the page with no height, so the layout shows no empty space
            // where the card would be.
            QCOMPARE(w.find("devicePrinter")->height(), 0);
        }
        printer->direct = true;
        PsWindow w(QStringLiteral("label"));
        QVERIFY(support::spinUntil([&] { return w.find("devicePrinterName"); }));
        const QString none = QStringLiteral("Har safar chop etish oynasida tanlanadi");
        QCOMPARE(psText(w.find("devicePrinterName")), none);
        QVERIFY(!w.find("devicePrinterRemove"));
        // Cancel keeps what there was.
        w.tap("devicePrinterChoose");
        // A cancelled choice changes nothing that could be waited for, so the wait is for the call
        // itself, followed by a short spin for its answer.
        QVERIFY(support::spinUntil([&] { return printer->chooserTitles.size() == 1; }));
        QCOMPARE(printer->chooserTitles.first(), QStringLiteral("Printerni tanlang"));
        support::spinFor(30);
        QVERIFY(!printer_memory::savedPrinter("label"));
        // Choose.
        printer->choice = pdf_print::Printer{"TSC-TE200", "TSC TE200"};
        // choice is read when the chooser is called, so the same button that was cancelled before
        // now saves a printer.
        w.tap("devicePrinterChoose");
        QVERIFY(support::spinUntil([&] { return psText(w.find("devicePrinterName")) == "TSC TE200"; }));
        // Both the id and the name are kept: the card shows the name, and the saved pair is
        // compared as a whole.
        QCOMPARE(printer_memory::savedPrinter("label"), std::optional(printer_memory::SavedPrinter{"TSC-TE200", "TSC TE200"}));
        // A failing chooser tells why and keeps the printer.
        printer->chooserFails = true;
        w.clearToasts();
        w.tap("devicePrinterChoose");
        // The text of the thrown error has to reach the user unchanged as the toast's text, under
        // the general error title.
        QVERIFY(support::spinUntil([&] { return w.toastTitle() == i18n::t("error"); }));
        QCOMPARE(w.toastText(), QStringLiteral("Printerlar ro'yxati o'qilmadi"));
        QVERIFY(printer_memory::savedPrinter("label"));
        // Remove.
        w.tap("devicePrinterRemove");
        // No wait here: removing asks nobody, so the memory is empty and the card shows its first
        // text as soon as the tap returns.
        QVERIFY(!printer_memory::savedPrinter("label"));
        QCOMPARE(psText(w.find("devicePrinterName")), none);
    }

    void testLabelItemAndFrame_data() {
        QTest::addColumn<QString>("shopType");
        QTest::addColumn<bool>("gold");
        QTest::newRow("shop") << "oziq" << false;
        QTest::newRow("jewellery") << "oltin" << true;
    }
    void testLabelItemAndFrame() {
        QFETCH(QString, shopType);
        QFETCH(bool, gold);
        setShopFields({{"label_w_mm", 40}, {"label_h_mm", 30}});
        // Set before the page is built, since the page's gold() is checked straight after.
        session::shopType = shopType;
        struct Call {
            QList<LabelItem> items;
            bool gold, frame;
        };
        // Shared with the lambda, which the print service keeps. A reference to a local would
        // dangle if the service called it after this function had returned.
        auto calls = std::make_shared<QList<Call>>();
        // Stands in for the labels builder and notes what it was given. The returned bytes are no
        // real PDF; that is enough, because PsFakePrint::printDialog() awaits the build without
        // reading it.
        print_service::setLabelsPdf([calls](QList<LabelItem> items, bool g, bool, bool frame) -> QCoro::Task<QByteArray> {
            calls->append({items, g, frame});
            co_return QByteArray("%PDF-labels");
        });
        PsWindow w(QStringLiteral("label"));
        QCOMPARE(w.page->gold(), gold);
        w.tap("printerTestLabel");
        QVERIFY(support::spinUntil([&] { return calls->size() == 1; }));
        const Call c = calls->first();
        QVERIFY(c.frame);
        QCOMPARE(c.gold, gold);
        QCOMPARE(c.items.size(), 1);
        const LabelItem& item = c.items.first();
        QCOMPARE(item.code, QStringLiteral("4780000000014"));
        QCOMPARE(item.price, 25000.0);
        QCOMPARE(item.name, i18n::t("printerSample"));
        // Proba, weight and size are filled for a gold shop only; elsewhere they must be absent,
        // not empty or zero. The stone is left out in both cases.
        QCOMPARE(item.proba, gold ? std::optional<QString>("585") : std::nullopt);
        QCOMPARE(item.weight, gold ? std::optional<double>(2.35) : std::nullopt);
        QCOMPARE(item.size, gold ? std::optional<QString>("18") : std::nullopt);
        QVERIFY(!item.stone);
    }

    void signedAndFontSteps() {
        // Only positive numbers get a sign added, and zero has none. A shift beyond 15 either way
        // is cut to the limit, so -40 becomes -15.
        QCOMPARE(signedText(-3), QStringLiteral("-3"));
        QCOMPARE(signedText(0), QStringLiteral("0"));
        QCOMPARE(signedText(2), QStringLiteral("+2"));
        QCOMPARE(clampShift(16), 15);
        QCOMPARE(clampShift(-40), -15);
        QCOMPARE(nextFontStep(110), 125);
        QCOMPARE(nextFontStep(125), 80);
        // A size that is not one of the steps leads to the first step, not the nearest; 95 in
        // calibrationBodies_data() ends at 80 in the same way.
        QCOMPARE(nextFontStep(70), 80);
        // The settings as sent keep the receipt design and logo as text.
        PrintSettings s;
        s.receiptLayout = QStringLiteral(R"({"note":"a"})");
        s.receiptLogo = QStringLiteral("/uploads/x.png");
        const Json fields = psFields(s);
        QStringList keys;
        for (auto it = fields.begin(); it != fields.end(); ++it) keys << QString::fromStdString(it.key());
        // The order is checked along with the names, which works because the JSON object keeps its
        // keys in the order they were added.
        QCOMPARE(keys, QStringList({"receipt_paper_mm", "label_w_mm", "label_h_mm", "label_gap_mm", "label_dx_mm",
                                    "label_dy_mm", "label_rot", "label_font_pct", "receipt_layout", "receipt_logo"}));
        QCOMPARE(fields.at("receipt_layout").get<std::string>(), s.receiptLayout->toStdString());
        QCOMPARE(fields.at("receipt_logo").get<std::string>(), std::string("/uploads/x.png"));
        // Turning the settings into fields and reading them back must lose nothing. Rolling back a
        // change and reading a shop both depend on the two forms matching.
        QCOMPARE(print_settings::normalize_(psFields(s)), s);
    }

    // The picture is the real labels PDF drawn by QtPdf: poppler draws the same page alike.
    void realRasterMatchesPoppler() {
        const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
        if (pdftoppm.isEmpty()) QSKIP("pdftoppm is not installed");
        setShopFields({{"label_w_mm", 58}, {"label_h_mm", 40}, {"label_gap_mm", 2}});
        const QByteArray pdf = support::await(pdf_docs::buildLabelsPdf({sample(false)}, false, true, false));
        // Uses the real service instead of the fake set in init(), so the page is drawn by the
        // code that runs in the application.
        pdf_print::SystemService system;
        // Page numbers start at 0 here and at 1 for pdftoppm below, so both draw the first page,
        // at the same 200 dpi.
        const QList<QImage> ours = support::await(system.rasterise(pdf, {0}, 200));
        QCOMPARE(ours.size(), 1);
        QTemporaryDir dir;
        const QString in = dir.filePath("labels.pdf");
        QFile f(in);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(pdf);
        // Closing writes out what is buffered; pdftoppm has to find the complete file when it
        // starts.
        f.close();
        QProcess run;
        // With -singlefile the output is named page.png, without a page number added, and that is
        // the name read back below.
        run.start(pdftoppm, {"-r", "200", "-f", "1", "-l", "1", "-png", "-singlefile", in, dir.filePath("page")});
        QVERIFY(run.waitForFinished(30000));
        QImage theirs(dir.filePath("page.png"));
        QVERIFY(!theirs.isNull());
        // Renderers may round a page size differently: 58 mm at 200 dpi is 456.7 px, which can
        // become 456 or 457. One pixel of difference is therefore allowed.
        QVERIFY(qAbs(ours.first().width() - theirs.width()) <= 1);
        QVERIFY(qAbs(ours.first().height() - theirs.height()) <= 1);
        // Compares where the drawn content begins and ends instead of single pixels, since two
        // renderers smooth edges differently. The 4 px allowed on a side are about half a
        // millimetre at 200 dpi.
        const QRect a = support::inkBounds(ours.first()), b = support::inkBounds(theirs);
        // Two blank pages would agree on everything, so there has to be ink before the bounds mean
        // anything.
        QVERIFY(!a.isEmpty());
        QVERIFY2(qAbs(a.left() - b.left()) <= 4 && qAbs(a.top() - b.top()) <= 4 && qAbs(a.right() - b.right()) <= 4 &&
                     qAbs(a.bottom() - b.bottom()) <= 4,
                 qPrintable(QStringLiteral("ours %1,%2 %3x%4; poppler %5,%6 %7x%8")
                                .arg(a.x()).arg(a.y()).arg(a.width()).arg(a.height())
                                .arg(b.x()).arg(b.y()).arg(b.width()).arg(b.height())));
    }
};

// Creates the QApplication that the widgets need and runs the private slots as tests. The moc file
// is included below because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(TstPrinterSettings)
#include "tst_printer_settings.moc"

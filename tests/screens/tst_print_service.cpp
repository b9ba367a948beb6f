// The print dispatcher against a print service that records what it is asked
// and fails where told: one job at a time, the remembered printer, the
// dialog, the shared file, the notices, the page formats and the label jobs.
#include "ui/print/print_service.h"

#include "core/api.h"
#include "core/i18n.h"
#include "core/print_settings.h"
#include "core/printer_memory.h"
#include "core/receipt_logo.h"
#include "core/session.h"
#include "ui/toast.h"

#include "support/fixtures.h"
#include "support/images.h"
#include "support/pdf_fixtures.h"
#include "support/pdf_read.h"
#include "support/stub_service.h"
#include "support/toast_log.h"
#include "support/wait.h"

#include <qcoro/qcorotimer.h>

#include <QTimer>
#include <QtTest>

#include <chrono>
#include <thread>

namespace {

using support::ShownToast;

// Answers as told and records every call; each answer comes after a turn of
// the event loop, as a real printer's or dialog's would.
class FakePrintService : public pdf_print::Service {
public:
    // How printDirect ends. Printed runs the build and returns true, NotPrinted returns false
    // without touching the build, Throws raises pdf_print::Error before it.
    enum class Direct { Printed, NotPrinted, Throws };
    // How printDialog ends. Cancels returns false, as a user closing the dialog would, and is no
    // failure; Throws is one, and makes the dispatcher fall back to share().
    enum class Dialog { Prints, Cancels, Throws };

    // Reported by info(). With false the dispatcher must skip printDirect even though a printer is
    // remembered.
    bool direct = true;
    bool infoThrows = false;
    Direct directAnswer = Direct::Printed;
    Dialog dialogAnswer = Dialog::Prints;
    // A throwing share() still leaves its entry in calls, but adds nothing to shared or
    // sharedNames.
    bool shareThrows = false;

    // One entry per call, in call order, led by a keyword. Tests compare whole entries and count()
    // matches by prefix, so a change to the wording in the methods below breaks both.
    QStringList calls;
    QList<pdf::PageFormat> formats;  // of every direct print and dialog
    // Files handed over with success; the entry at an index belongs to the name at the same index
    // in sharedNames.
    QList<QByteArray> shared;
    QStringList sharedNames;

    QCoro::Task<pdf_print::Info> info() override {
        calls << "info";
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        if (infoThrows) throw pdf_print::Error("no print system");
        co_return pdf_print::Info{direct};
    }
    QCoro::Task<std::optional<pdf_print::Printer>> choosePrinter(QWidget*, QString) override {
        calls << "choose";
        co_return std::nullopt;
    }
    // Records the request before it waits or fails, so a failed attempt shows in calls and formats
    // too.
    QCoro::Task<bool> printDirect(pdf_print::Build build, QString id, QString name, QString title,
                                  pdf::PageFormat format) override {
        calls << QStringLiteral("direct %1 %2 %3").arg(id, name, title);
        formats << format;
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        if (directAnswer == Direct::Throws) throw pdf_print::Error("printer off");
        if (directAnswer == Direct::NotPrinted) co_return false;
        // The bytes are dropped, since a test can read a document only through share(). A build
        // that throws passes its exception on from the co_await, so the dispatcher sees it as a
        // failed print.
        auto building = build(format);
        co_await std::move(building);
        co_return true;
    }
    // Mirrors printDirect without a printer: the entry holds just the title, and the build runs
    // only when the answer is Prints.
    QCoro::Task<bool> printDialog(pdf_print::Build build, QString title, pdf::PageFormat format) override {
        calls << QStringLiteral("dialog %1").arg(title);
        formats << format;
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        if (dialogAnswer == Dialog::Throws) throw pdf_print::Error("no dialog here");
        if (dialogAnswer == Dialog::Cancels) co_return false;
        auto building = build(format);
        co_await std::move(building);
        co_return true;
    }
    QCoro::Task<void> share(QByteArray bytes, QString fileName) override {
        calls << QStringLiteral("share %1").arg(fileName);
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        if (shareThrows) throw pdf_print::Error("disk full");
        shared << bytes;
        sharedNames << fileName;
    }
    QCoro::Task<QList<QImage>> rasterise(QByteArray, QList<int>, int) override { co_return {}; }

    int count(const QString& prefix) const {
        // Matches the start of the entry, so "dialog" counts dialogs under whatever title.
        return int(std::count_if(calls.begin(), calls.end(), [&](const QString& c) { return c.startsWith(prefix); }));
    }
};

// Lays the given fields over a minimal shop; a field named like a base one replaces it.
Json shopWith(const Json& fields) {
    Json shop = {{"id", 7}, {"name", "Nur savdo"}};
    for (auto it = fields.begin(); it != fields.end(); ++it) shop[it.key()] = it.value();
    return shop;
}

// The price is fixed because the tests here look only at the name and the code.
LabelItem labelItem(const QString& name, const QString& code) {
    LabelItem i;
    i.name = name;
    i.price = 12000;
    i.code = code;
    return i;
}

// Keeps order and repeats, so the result shows both how many copies were made and where they
// stand.
QStringList namesOf(const QList<LabelItem>& items) {
    QStringList out;
    for (const LabelItem& i : items) out << i.name;
    return out;
}

// Compares in PDF points after converting the expected millimetres, with a tolerance for rounding.
// A failing QVERIFY2 returns from this helper alone: the test is marked failed, but its caller
// goes on to the next line.
void compareFormat(const pdf::PageFormat& got, double wMm, double hMm, double marginMm) {
    QVERIFY2(std::abs(got.width - pdf::mm(wMm)) < 0.01, qPrintable(QString::number(got.width)));
    QVERIFY2(std::abs(got.height - pdf::mm(hMm)) < 0.01, qPrintable(QString::number(got.height)));
    for (double m : {got.margins.left, got.margins.top, got.margins.right, got.margins.bottom})
        QVERIFY2(std::abs(m - pdf::mm(marginMm)) < 0.01, qPrintable(QString::number(m)));
}

// The id comes first, then the shown name: printDirect is given both, while the notice about a
// missing printer shows the name.
const printer_memory::SavedPrinter kKassaPrinter{QStringLiteral("Xprinter_58"), QStringLiteral("XP-58 kassa")};

} // namespace

class TstPrintService : public QObject, public support::CleanCase {
    Q_OBJECT
    std::unique_ptr<QWidget> host;
    // The toast key is handed a raw pointer to this, so it must be detached before the messenger
    // is destroyed.
    std::unique_ptr<Messenger> messenger;
    std::unique_ptr<support::ToastLog> toasts;
    // The same object that pdf_print holds as its service; this handle lets a test set answers and
    // read the records.
    std::shared_ptr<FakePrintService> fake;

    // Prints and waits for the job's end.
    template <class T>
    void run(QCoro::Task<T>&& task) {
        // Drops the task's result. Tests that care whether the document was printed call
        // support::await themselves.
        support::await(std::move(task));
    }

private slots:
    // Qt Test runs this before every test function and every data row, so no answer, record or
    // toast of the fake carries over from one row to the next.
    void init() {
        beginCase();
        host = std::make_unique<QWidget>();
        host->resize(400, 700);
        messenger = std::make_unique<Messenger>(host.get());
        toast::messengerKey().attach(messenger.get());
        toasts = std::make_unique<support::ToastLog>(host.get());
        fake = std::make_shared<FakePrintService>();
        pdf_print::setService(fake);
    }
    // Runs after a failed test too. The order is the reverse of init(): the key lets go of the
    // messenger first, then the objects built on the host go, then the host itself.
    void cleanup() {
        toast::messengerKey().detach();
        toasts.reset();
        messenger.reset();
        host.reset();
        support::resetAll();
        endCase();
    }

    void requestedFormats_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("paper");
        QTest::addColumn<int>("labelW");
        QTest::addColumn<int>("labelH");
        QTest::addColumn<int>("gap");
        QTest::addColumn<int>("lines");
        QTest::addColumn<double>("discount");
        QTest::addColumn<double>("wMm");
        QTest::addColumn<double>("hMm");
        QTest::addColumn<double>("marginMm");
        QTest::newRow("receipt 58 mm, 3 lines, discount") << "receipt" << 58 << 0 << 0 << 0 << 3 << 5000.0 << 58.0
                                                          << 110.0 << 0.0;
        QTest::newRow("receipt 58 mm, 3 lines") << "receipt" << 58 << 0 << 0 << 0 << 3 << 0.0 << 58.0 << 100.0 << 0.0;
        QTest::newRow("receipt 80 mm, 12 lines") << "receipt" << 80 << 0 << 0 << 0 << 12 << 0.0 << 80.0 << 190.0
                                                 << 0.0;
        // With no roll width the page is plain A4, and neither the lines nor the discount change
        // its height.
        QTest::newRow("receipt without a roll: A4") << "receipt" << 0 << 0 << 0 << 0 << 3 << 5000.0 << 210.0 << 297.0
                                                    << 20.0;
        // The receipt paper of 58 is set to show that it has no say in the label page.
        QTest::newRow("labels 0 x 0: A4") << "label" << 58 << 0 << 0 << 0 << 0 << 0.0 << 210.0 << 297.0 << 20.0;
        // The gap is added to the page height: 40 + 3 = 43.
        QTest::newRow("labels 58 x 40, gap 3") << "label" << 0 << 58 << 40 << 3 << 0 << 0.0 << 58.0 << 43.0 << 0.0;
        QTest::newRow("labels 30 x 20, no gap") << "label" << 0 << 30 << 20 << 0 << 0 << 0.0 << 30.0 << 20.0 << 0.0;
        // Both a roll and a label size are set here, and the order sheet must ignore them.
        QTest::newRow("order: A4") << "order" << 58 << 58 << 40 << 3 << 0 << 0.0 << 210.0 << 297.0 << 20.0;
    }
    void requestedFormats() {
        QFETCH(QString, kind);
        QFETCH(int, paper);
        QFETCH(int, labelW);
        QFETCH(int, labelH);
        QFETCH(int, gap);
        QFETCH(int, lines);
        QFETCH(double, discount);
        QFETCH(double, wMm);
        QFETCH(double, hMm);
        QFETCH(double, marginMm);
        PrintPrefs::setFromShop(shopWith({{"receipt_paper_mm", paper},
                                          {"label_w_mm", labelW},
                                          {"label_h_mm", labelH},
                                          {"label_gap_mm", gap}}));
        // Checked before printing, so that a setting that was not taken over fails here and not as
        // a puzzling page size below.
        QCOMPARE(PrintPrefs::current().receiptPaper, paper);
        QCOMPARE(PrintPrefs::current().labelW, labelW);
        // printLabels gets its document from this function. The format is what matters here, so a
        // placeholder will do; the receipt and order rows don't use it.
        print_service::setLabelsPdf([](QList<LabelItem>, bool, bool, bool) -> QCoro::Task<QByteArray> {
            co_return QByteArray("%PDF-labels");
        });
        if (kind == "receipt") {
            ReceiptData data = support::longReceipt(lines);
            data.discount = discount;
            run(print_service::printReceipt(data));
        } else if (kind == "label") {
            run(print_service::printLabels({labelItem("Non", "4780000000014")}, 1, false));
        } else {
            run(print_service::printOrder("15.12.2026", support::sampleOrderLines(3), support::sampleShop(), "Oqtepa"));
        }
        // No printer is remembered in this test, so each kind must reach the dialog, once, with
        // its format.
        QCOMPARE(fake->count("dialog"), 1);
        QCOMPARE(fake->formats.size(), 1);
        compareFormat(fake->formats[0], wMm, hMm, marginMm);
        // Only the A4 rows have a margin. The plain numbers check pdf::mm itself, which
        // compareFormat uses on the expected side: 210 / 25.4 * 72 = 595.28, 297 mm gives 841.89
        // and 20 mm gives 56.69.
        if (marginMm > 0) {
            QVERIFY(std::abs(fake->formats[0].width - 595.28) < 0.01);
            QVERIFY(std::abs(fake->formats[0].height - 841.89) < 0.01);
            QVERIFY(std::abs(fake->formats[0].margins.left - 56.69) < 0.01);
        }
    }

    void receiptTitleAndDocument() {
        PrintPrefs::setFromShop(shopWith({{"receipt_paper_mm", 58}}));
        ReceiptData data = support::longReceipt(3);
        data.id = 12;
        run(print_service::printReceipt(data));
        // The whole list is compared, so this also shows that without a remembered printer the
        // print system is not asked for its info.
        QCOMPARE(fake->calls, QStringList({"dialog Chek #12"}));
        QVERIFY(toasts->shown.isEmpty());

        // The job's document is the receipt, one page of the roll's width.
        fake->dialogAnswer = FakePrintService::Dialog::Throws;
        // The fake throws away what the dialog builds. With the dialog failing, the same receipt
        // comes through share(), where its bytes can be read.
        run(print_service::printReceipt(data));
        QCOMPARE(fake->shared.size(), 1);
        support::PdfRead pdf(fake->shared[0]);
        QVERIFY(pdf.ok());
        QCOMPARE(pdf.pages(), 1);
        QVERIFY(std::abs(pdf.pageSize(0).width() - pdf::mm(58)) < 1);
        // The printed receipt numbers itself as the after-sale sheet does: "Chek №12".
        QVERIFY(pdf.allText().contains(i18n::t("receipt") + QStringLiteral(" №12")));
    }

    void twoQuickCallsPrintOnce_data() {
        QTest::addColumn<int>("logoDelayMs");
        // With 0 the test sets no logo, so the server takes no part in the printing.
        QTest::newRow("logo cached or none") << 0;
        QTest::newRow("logo download pending") << 400;
    }
    // A QCoro task starts running when it is called, not when it is awaited. The first print is
    // therefore already under way when the second is asked for, and the second must be dropped,
    // even if the first is still waiting for its logo and has not reached the dialog.
    void twoQuickCallsPrintOnce() {
        QFETCH(int, logoDelayMs);
        support::StubService svc;
        // Holding back the reply keeps the logo missing for as long as the row asks.
        svc.on("GET", "/uploads/logo.png", [logoDelayMs](const support::RecordedRequest&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(logoDelayMs));
            return support::StubReply::text(support::png(Qt::black).toStdString(), 200, "image/png");
        });
        QVERIFY(svc.start());
        Api::setBaseEndpoint(svc.base());
        Api::tokenGetter = [] { return std::optional<QString>("T"); };
        if (logoDelayMs) {
            // The download starts here and is still running when both prints ask for the logo.
            PrintPrefs::setFromShop(shopWith({{"receipt_paper_mm", 58}, {"receipt_logo", "/uploads/logo.png"}}));
            // Proves that the download is still pending; if the logo were already here, the row
            // would test the same as the one without a delay.
            QVERIFY(!ReceiptLogo::bytesFor(QStringLiteral("/uploads/logo.png")));
        }
        ReceiptData data = support::longReceipt(2);
        data.id = 31;
        // Both calls are made before either is awaited; awaiting the first here would let it
        // finish and the second would print.
        auto first = print_service::printReceipt(data);
        auto second = print_service::printReceipt(data);
        run(std::move(first));
        run(std::move(second));
        QCOMPARE(fake->count("dialog"), 1);
        QVERIFY(!print_service::busy());
        // The dropped one is told, so it can be printed again.
        QCOMPARE(toasts->shown.size(), 1);
        QCOMPARE(toasts->shown[0].tone, "accent");
        QCOMPARE(toasts->shown[0].title, "Chop etilmadi: boshqa hujjat chop etilmoqda");
        QCOMPARE(toasts->shown[0].subtitle, "Chek #31");
        if (logoDelayMs) {
            // The request made when the shop was set serves the print as well; the waiting job
            // must not start a download of its own.
            QCOMPARE(int(svc.requestsTo("GET", "/uploads/logo.png").size()), 1);
            QVERIFY(ReceiptLogo::bytesFor(QStringLiteral("/uploads/logo.png")));
        }
        // A later job runs.
        run(print_service::printReceipt(data));
        // The count goes on from the first job, so 2 means one more dialog.
        QCOMPARE(fake->count("dialog"), 2);
    }

    // The rows without direct printing or with unreadable info keep the answer Printed: if the
    // dispatcher tried the printer after all, it would succeed and the missing dialog would fail
    // the test.
    void rememberedPrinter_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("direct");
        QTest::addColumn<bool>("infoThrows");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("printedDirectly");
        using D = FakePrintService::Direct;
        QTest::newRow("printed directly") << "uz" << true << false << int(D::Printed) << true;
        QTest::newRow("printer missing") << "uz" << true << false << int(D::NotPrinted) << false;
        QTest::newRow("printer failing") << "uz" << true << false << int(D::Throws) << false;
        QTest::newRow("no direct printing here") << "uz" << false << false << int(D::Printed) << false;
        QTest::newRow("print system unreadable") << "uz" << true << true << int(D::Printed) << false;
        QTest::newRow("printer missing, Russian") << "ru" << true << false << int(D::NotPrinted) << false;
    }
    void rememberedPrinter() {
        QFETCH(QString, lang);
        QFETCH(bool, direct);
        QFETCH(bool, infoThrows);
        QFETCH(int, answer);
        QFETCH(bool, printedDirectly);
        I18n::setLang(lang);
        printer_memory::setSavedPrinter("receipt", kKassaPrinter);
        fake->direct = direct;
        fake->infoThrows = infoThrows;
        fake->directAnswer = FakePrintService::Direct(answer);
        ReceiptData data = support::longReceipt(3);
        data.id = 12;
        run(print_service::printReceipt(data));
        const QString title = lang == "ru" ? "Чек #12" : "Chek #12";
        // The expected path is built step by step: info is asked first, the printer is tried only
        // if info allows it, and the dialog follows unless the printer did the job. "printer
        // missing" gives info, direct, dialog; "no direct printing here" gives info, dialog.
        QStringList expected{"info"};
        if (direct && !infoThrows) expected << QStringLiteral("direct Xprinter_58 XP-58 kassa %1").arg(title);
        if (!printedDirectly) expected << "dialog " + title;
        QCOMPARE(fake->calls, expected);
        if (printedDirectly) {
            QVERIFY(toasts->shown.isEmpty());
            compareFormat(fake->formats[0], 210, 297, 20);  // receipt paper 0
            return;
        }
        // All the reasons for falling back to the dialog give the same notice, in the neutral tone
        // because the document can still be printed there.
        QCOMPARE(toasts->shown.size(), 1);
        QCOMPARE(toasts->shown[0].tone, "accent");
        QCOMPARE(toasts->shown[0].title,
                 lang == "ru" ? QStringLiteral("Выбранный принтер не найден") : QStringLiteral("Tanlangan printer topilmadi"));
        QCOMPARE(toasts->shown[0].subtitle, "XP-58 kassa");
    }

    // Whether the document went out: printed (directly or through the dialog) or handed over as a
    // file says so; a cancelled dialog, a failure told by its toast, a dropped job or nothing to
    // print does not (a screen that marks a receipt printed relies on it).
    void resultSaysWhetherItPrinted_data() {
        QTest::addColumn<bool>("remembered");
        QTest::addColumn<int>("directAnswer");
        QTest::addColumn<int>("dialogAnswer");
        QTest::addColumn<bool>("shareThrows");
        QTest::addColumn<bool>("printed");
        using D = FakePrintService::Direct;
        using G = FakePrintService::Dialog;
        QTest::newRow("dialog prints") << false << int(D::Printed) << int(G::Prints) << false << true;
        QTest::newRow("dialog cancelled") << false << int(D::Printed) << int(G::Cancels) << false << false;
        QTest::newRow("no dialog, file handed over") << false << int(D::Printed) << int(G::Throws) << false << true;
        QTest::newRow("no dialog, no file either") << false << int(D::Printed) << int(G::Throws) << true << false;
        // The dialog is set to cancel, so a true result can come only from the printer.
        QTest::newRow("printed directly") << true << int(D::Printed) << int(G::Cancels) << false << true;
        QTest::newRow("printer missing, dialog cancelled") << true << int(D::NotPrinted) << int(G::Cancels) << false << false;
        QTest::newRow("printer missing, dialog prints") << true << int(D::NotPrinted) << int(G::Prints) << false << true;
    }
    void resultSaysWhetherItPrinted() {
        QFETCH(bool, remembered);
        QFETCH(int, directAnswer);
        QFETCH(int, dialogAnswer);
        QFETCH(bool, shareThrows);
        QFETCH(bool, printed);
        if (remembered) printer_memory::setSavedPrinter("receipt", kKassaPrinter);
        fake->directAnswer = FakePrintService::Direct(directAnswer);
        fake->dialogAnswer = FakePrintService::Dialog(dialogAnswer);
        fake->shareThrows = shareThrows;
        // Each row has a fresh fake, and the receipt's result depends on the saved printer first,
        // then on the dialog, then on the share.
        QCOMPARE(support::await(print_service::printReceipt(support::longReceipt(2))), printed);
        // An order sheet goes to the dialog whatever printer is remembered.
        const bool orderPrinted = fake->dialogAnswer == FakePrintService::Dialog::Prints ||
                                  (fake->dialogAnswer == FakePrintService::Dialog::Throws && !shareThrows);
        // The same answers can give the two documents different results: in "printed directly" the
        // receipt is true, while the order goes to the cancelling dialog and is false.
        QCOMPARE(support::await(print_service::printOrder("15.12.2026", support::sampleOrderLines(2), support::sampleShop(),
                                                          "Oqtepa")),
                 orderPrinted);
    }

    // The second receipt is asked for while the first is running and is dropped with false. The
    // label has a code of blanks only, which counts as no code, so nothing is left to print.
    void droppedOrEmptyJobIsNotPrinted() {
        auto first = print_service::printReceipt(support::longReceipt(2));
        auto second = print_service::printReceipt(support::longReceipt(2));
        QVERIFY(support::await(std::move(first)));
        QVERIFY(!support::await(std::move(second)));
        QVERIFY(!support::await(print_service::printLabels({labelItem("Non", "  ")}, 1, false)));
    }

    // Even a printer saved under "order" is not used. The single entry in calls shows that info
    // was not asked either.
    void orderIgnoresStoredPrinter() {
        printer_memory::setSavedPrinter("order", kKassaPrinter);
        printer_memory::setSavedPrinter("receipt", kKassaPrinter);
        printer_memory::setSavedPrinter("label", kKassaPrinter);
        run(print_service::printOrder("15.12.2026", support::sampleOrderLines(3), support::sampleShop(), "Oqtepa"));
        QCOMPARE(fake->calls, QStringList({"dialog Buyurtma 15.12.2026"}));
        QVERIFY(toasts->shown.isEmpty());
    }

    // A run of characters other than Latin letters, digits, "-" and "_" becomes a single "_": in
    // "../../etc/x" the leading "../../" shrinks to one, giving "_etc_x". Underscores at the ends
    // stay, and Cyrillic letters are replaced too, so "Чек #12" keeps just its number.
    void shareName_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        QTest::newRow("receipt") << "Chek #12" << "Chek_12.pdf";
        QTest::newRow("other scripts") << "Чек #12" << "_12.pdf";
        QTest::newRow("date") << "Buyurtma 15.12.2026" << "Buyurtma_15_12_2026.pdf";
        QTest::newRow("kept characters") << "a-b_c9" << "a-b_c9.pdf";
        QTest::newRow("a path") << "../../etc/x" << "_etc_x.pdf";
        QTest::newRow("apostrophe and spaces") << " Yorliq chop o'tish " << "_Yorliq_chop_o_tish_.pdf";
    }
    void shareName() {
        QFETCH(QString, title);
        QFETCH(QString, name);
        QCOMPARE(print_service::shareName_(title), name);
    }

    void failureSharesTheBuild_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("sharedName");
        QTest::newRow("dialog fails") << "uz" << "dialog" << "Chek_12.pdf";
        // Here the dialog itself would print; it is the build it calls that throws.
        QTest::newRow("build fails in the dialog") << "uz" << "build" << "Chek_12.pdf";
        QTest::newRow("dialog fails, Russian title") << "ru" << "dialog" << "_12.pdf";
    }
    void failureSharesTheBuild() {
        QFETCH(QString, lang);
        QFETCH(QString, failing);
        QFETCH(QString, sharedName);
        I18n::setLang(lang);
        if (failing == "dialog") fake->dialogAnswer = FakePrintService::Dialog::Throws;
        // Fails the first time only; the share builds again with the requested format.
        auto builds = std::make_shared<QList<pdf::PageFormat>>();
        // The format is noted before the throw, so a failed build counts too. When the dialog
        // fails, the fake throws before building, and the share gets "%PDF-1"; when the build
        // fails, the first try is used up in the dialog and the share gets "%PDF-2".
        pdf_print::Build build = [builds, failing](pdf::PageFormat f) -> QCoro::Task<QByteArray> {
            builds->append(f);
            if (failing == "build" && builds->size() == 1) throw pdf::Error("font missing");
            co_return QByteArray("%PDF-") + QByteArray::number(builds->size());
        };
        // A roll format without margins, unlike A4, so a share that built with a default page
        // would be noticed.
        const pdf::PageFormat requested{pdf::mm(58), pdf::mm(100), {}};
        const QString title = i18n::t("receipt") + " #12";
        run(print_service::runPrint_(build, requested, title, "receipt"));
        QCOMPARE(fake->sharedNames, QStringList{sharedName});
        QCOMPARE(fake->shared, QList<QByteArray>{QByteArray("%PDF-") + QByteArray::number(builds->size())});
        QCOMPARE(builds->last(), requested);
        // A file handed over counts as a result, so the failure before it is not reported to the
        // user.
        QVERIFY(toasts->shown.isEmpty());
        QVERIFY(!print_service::busy());
    }

    void failingShareShowsFirstFailure_data() {
        QTest::addColumn<bool>("buildFails");
        QTest::addColumn<QString>("text");
        QTest::newRow("dialog, then share") << false << "no dialog here";
        QTest::newRow("build everywhere") << true << "font missing";
    }
    // The toast must name what went wrong first. If the dialog fails and then the share, it says
    // "no dialog here" and not the share's "disk full".
    void failingShareShowsFirstFailure() {
        QFETCH(bool, buildFails);
        QFETCH(QString, text);
        // For the failing build the dialog has to answer Prints, as the other answers end before
        // the build is called.
        fake->dialogAnswer = buildFails ? FakePrintService::Dialog::Prints : FakePrintService::Dialog::Throws;
        fake->shareThrows = true;
        pdf_print::Build build = [buildFails](pdf::PageFormat) -> QCoro::Task<QByteArray> {
            if (buildFails) throw pdf::Error("font missing");
            co_return QByteArray("%PDF-");
        };
        run(print_service::runPrint_(build, print_service::a4WithMargins(), "Chek #5", "receipt"));
        QCOMPARE(toasts->shown.size(), 1);
        QCOMPARE(toasts->shown[0].tone, "bad");
        QCOMPARE(toasts->shown[0].title, "Xatolik yuz berdi");
        QCOMPARE(toasts->shown[0].subtitle, text);
        // A build that fails again for the file leaves no bytes to hand over, so share() is never
        // called.
        QCOMPARE(fake->count("share"), buildFails ? 0 : 1);
        QVERIFY(!print_service::busy());
    }

    // However a job ends, the next one runs.
    void flagClearsAfterEveryPath_data() {
        QTest::addColumn<QString>("path");
        // The row names double as the values the test compares below; renaming one here without
        // changing it there would quietly turn it into a plain direct print.
        for (const char* p : {"printed directly", "printer missing", "dialog printed", "dialog cancelled",
                              "dialog failed, shared", "share failed", "build throws at once", "no code on labels"})
            QTest::newRow(p) << QString::fromLatin1(p);
    }
    void flagClearsAfterEveryPath() {
        QFETCH(QString, path);
        printer_memory::setSavedPrinter("receipt", kKassaPrinter);
        printer_memory::setSavedPrinter("label", kKassaPrinter);
        using D = FakePrintService::Direct;
        using G = FakePrintService::Dialog;
        fake->directAnswer = path == "printer missing" ? D::NotPrinted : D::Printed;
        // The printer is remembered, so it has to fail for the job to get as far as the dialog.
        if (path.startsWith("dialog") || path == "share failed") fake->directAnswer = D::Throws;
        if (path == "dialog cancelled") fake->dialogAnswer = G::Cancels;
        if (path == "dialog failed, shared" || path == "share failed") fake->dialogAnswer = G::Throws;
        fake->shareThrows = path == "share failed";
        // This path ends before a job begins: the only label has no code.
        if (path == "no code on labels") {
            run(print_service::printLabels({labelItem("Non", "  ")}, 1, false));
        } else {
            pdf_print::Build build = [path](pdf::PageFormat) -> QCoro::Task<QByteArray> {
                // The printer answers Printed in this row, so the first throw comes from inside
                // printDirect.
                if (path == "build throws at once") throw pdf::Error("broken");
                co_return QByteArray("%PDF-");
            };
            run(print_service::runPrint_(build, print_service::a4WithMargins(), "Chek #1", "receipt"));
        }
        QVERIFY(!print_service::busy());
        // Back to a working printer and an empty record. If the flag were still set, the receipt
        // would be dropped and the count of direct prints would be 0.
        fake->calls.clear();
        fake->directAnswer = D::Printed;
        fake->dialogAnswer = G::Prints;
        run(print_service::printReceipt(support::longReceipt(1)));
        QCOMPARE(fake->count("direct"), 1);
    }

    // Copies below 1 are raised to 1. Only two of the four items in the test have a code, so 2
    // copies make four labels, with the copies of an item next to each other.
    void labelJobs_data() {
        QTest::addColumn<int>("copies");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("copies 0: one each") << 0 << QStringList{"Non", "Sut"};
        QTest::newRow("copies 2, in item order") << 2 << QStringList{"Non", "Non", "Sut", "Sut"};
        QTest::newRow("copies -5: one each") << -5 << QStringList{"Non", "Sut"};
    }
    void labelJobs() {
        QFETCH(int, copies);
        QFETCH(QStringList, names);
        // The shop type that makes printLabels pass gold as true; labelCopiesClampedAndBlankCodes
        // covers another type.
        session::shopType = "oltin";
        struct Call {
            QList<LabelItem> jobs;
            bool gold, withPrice, frame;
        };
        // Shared with the builder, which is a coroutine kept by the print service, so the test can
        // read what it was given after the job has ended.
        auto calls = std::make_shared<QList<Call>>();
        print_service::setLabelsPdf([calls](QList<LabelItem> jobs, bool gold, bool withPrice,
                                            bool frame) -> QCoro::Task<QByteArray> {
            calls->append({jobs, gold, withPrice, frame});
            co_return QByteArray("%PDF-labels");
        });
        // An empty code and one of a space and a tab are both left out. " 2000001 " has blanks
        // around it but is a code, and the check for blanks must not trim it.
        const QList<LabelItem> items{labelItem("Non", "4780000000014"), labelItem("Bo'sh", ""),
                                     labelItem("Probel", " \t "), labelItem("Sut", " 2000001 ")};
        run(print_service::printLabels(items, copies, true, true));
        QCOMPARE(fake->calls, QStringList({"dialog Yorliq chop etish"}));
        QCOMPARE(calls->size(), 1);
        QCOMPARE(namesOf(calls->at(0).jobs), names);
        QVERIFY(calls->at(0).gold);
        QVERIFY(calls->at(0).withPrice);
        QVERIFY(calls->at(0).frame);
        QCOMPARE(calls->at(0).jobs.last().code, " 2000001 ");  // kept as given
    }

    void labelCopiesClampedAndBlankCodes() {
        session::shopType = "kiyim";
        // At most 100 copies per item: 250 is cut to 100, and 100 itself passes. labelJobs_ just
        // returns the list, so nothing is printed here.
        QCOMPARE(print_service::labelJobs_({labelItem("Ko'ylak", "100")}, 250).size(), 100);
        QCOMPARE(print_service::labelJobs_({labelItem("Ko'ylak", "100")}, 100).size(), 100);
        auto calls = std::make_shared<int>(0);
        // Starts as true, so that the false checked below must have come from the builder's
        // argument.
        auto gold = std::make_shared<bool>(true);
        print_service::setLabelsPdf([calls, gold](QList<LabelItem>, bool g, bool, bool) -> QCoro::Task<QByteArray> {
            ++*calls;
            *gold = g;
            co_return QByteArray("%PDF-labels");
        });
        run(print_service::printLabels({labelItem("Ko'ylak", "100")}, 1, false));
        QCOMPARE(*calls, 1);
        QVERIFY(!*gold);  // not a jewellery shop: price labels

        // Nothing left to print: the notice and no job.
        fake->calls.clear();
        // Items that all lack a code and an empty list end the same way, each with its own notice,
        // which makes the two toasts counted below.
        run(print_service::printLabels({labelItem("A", ""), labelItem("B", "   ")}, 3, false));
        run(print_service::printLabels({}, 3, false));
        QVERIFY(fake->calls.isEmpty());
        // Still the one call from the first print: the builder was not run for the empty jobs.
        QCOMPARE(*calls, 1);
        QCOMPARE(toasts->shown.size(), 2);
        QCOMPARE(toasts->shown[0].tone, "bad");
        QCOMPARE(toasts->shown[0].title, i18n::t("noCodeForLabel"));
        // The line above would also pass if the lookup just gave the key back; this one makes sure
        // there is a real text.
        QVERIFY(toasts->shown[0].title != "noCodeForLabel");
    }
};

// Creates the application that the widgets need and runs the private slots as tests. The class
// with Q_OBJECT is defined in this .cpp, so its moc output has to be included after it.
QTEST_MAIN(TstPrintService)
#include "tst_print_service.moc"

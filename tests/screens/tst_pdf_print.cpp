// The system's print service on this machine: printers from an injected
// source, both printing paths painting onto a QPrinter that writes a PDF file
// (read back with pdftoppm), the real print dialog cancelled, the shared file
// in the Downloads folder, and page pictures.
#include "ui/print/pdf_print.h"
#include "ui/print/print_service.h"

#include "core/pdf/pdf_docs.h"
#include "core/platform/platform.h"
#include "core/print_settings.h"
#include "core/i18n.h"
#include "ui/ds_controls.h"
#include "ui/system_dialog.h"
#include "ui/theme.h"
#include "ui/navigator.h"
#include "ui/toast.h"

#include "support/fixtures.h"
#include "support/pdf_fixtures.h"
#include "support/pdf_read.h"
#include "support/wait.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPushButton>
#include <QPrinter>
#include <QProcess>
#include <QtTest>

namespace {

// The pages of a PDF file as pdftoppm draws them.
QList<QImage> popplerPages(const QString& pdfPath, int dpi) {
    // The pictures go to a temporary folder that disappears when this function returns, so every
    // page is loaded into memory before that.
    QTemporaryDir out;
    QProcess p;
    p.start(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"), pdfPath, out.filePath("page")});
    // A tool that cannot start, runs longer than a minute or exits with an error gives an empty
    // list. The tests compare the page count first, so they stop there and do not index into
    // nothing.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    QList<QImage> pages;
    // Sorting by name is sorting by page, because pdftoppm pads its page numbers with zeros to
    // equal length.
    const QStringList files = QDir(out.path()).entryList({"page*.png"}, QDir::Files, QDir::Name);
    for (const QString& f : files) pages << QImage(out.filePath(f));
    return pages;
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as empty. Callers compare with non-empty text, so a
    // missing file still fails their check.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Answers success for every address and only notes it, so a test can check what was opened, and in
// which order, without starting a viewer.
class RecordingUrls : public platform::UrlLauncher {
public:
    QList<QUrl> opened;
    bool open(const QUrl& url) override {
        opened << url;
        return true;
    }
};

// The id also names the output: with fileHooks, printing to this queue leaves Xprinter_58.pdf in
// the home.
const pdf_print::Printer kXprinter{QStringLiteral("Xprinter_58"), QStringLiteral("XP-58 kassa")};

// Hidden dialogs are skipped, so this gives null until the dialog is really on screen and can be
// polled while the event loop runs.
QPrintDialog* shownPrintDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QPrintDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
}

} // namespace

// Qt Test calls init and cleanup around each test function and each data row, so output files and
// settings from one row cannot satisfy the checks of the next.
class TstPdfPrint : public QObject {
    Q_OBJECT
    std::unique_ptr<support::TempHome> home;

    // A service whose printers are the given ones and whose queues are PDF files in the home.
    pdf_print::SystemService::Hooks fileHooks(QList<pdf_print::Printer> printers) {
        pdf_print::SystemService::Hooks h;
        // The list and the folder are captured by value, so the hooks stay valid after this call
        // returns and do not depend on the test object.
        h.printers = [printers] { return printers; };
        const QString dir = home->path();
        h.target = [dir](QPrinter& p, const pdf_print::Printer& printer) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(QDir(dir).filePath(printer.id + ".pdf"));
        };
        return h;
    }

    // The list is shared because the build is copied into the service, while the test still has to
    // read which papers it was asked for. One entry is added per call, so the list's size is also
    // the number of builds.
    static pdf_print::Build receiptBuild(std::shared_ptr<QList<pdf::PageFormat>> offered) {
        return [offered](pdf::PageFormat f) {
            offered->append(f);
            return pdf_docs::buildReceiptPdf(support::longReceipt(3), f, std::nullopt);
        };
    }

private slots:
    void init() {
        home = std::make_unique<support::TempHome>();
        support::resetAll();
    }
    void cleanup() {
        // The reset comes before the home is removed, the mirror of init, so it still runs with
        // the folder in place.
        support::resetAll();
        home.reset();
    }

    void printersFromTheSource() {
        pdf_print::SystemService none(fileHooks({}));
        // With no printers there is nothing to print on directly; a single listed printer would be
        // enough to turn this on.
        QVERIFY(!support::await(none.info()).direct);
        pdf_print::SystemService two(fileHooks({kXprinter, {"HP_LaserJet", "HP LaserJet ofis"}}));
        QVERIFY(support::await(two.info()).direct);

        // The chooser lists them; a tap picks one, a dismissal none.
        QWidget window;
        auto* col = new QVBoxLayout(&window);
        auto* nav = new Navigator(&window);
        col->addWidget(nav);
        nav->setFirst(new QWidget, "/");
        window.resize(480, 800);
        window.show();
        auto picking = two.choosePrinter(nav, "Printerni tanlang");
        // The task is started but not awaited yet, as it ends only when a row is tapped or the
        // page is left. Depth 2 means the chooser now lies over the first page.
        QVERIFY(support::spinUntil([&] { return nav->depth() == 2; }));
        // Rows are numbered from zero in list order, so 1 is the second printer. Its title is the
        // readable name and its subtitle the queue id.
        auto* row = nav->top()->widget()->findChild<DsListRow*>("printerChoice-1");
        QVERIFY(row);
        QCOMPARE(row->params().title, "HP LaserJet ofis");
        QCOMPARE(row->params().subtitle, "HP_LaserJet");
        row->tap();
        QCOMPARE(support::await(std::move(picking)), std::optional<pdf_print::Printer>({"HP_LaserJet", "HP LaserJet ofis"}));

        auto cancelled = two.choosePrinter(nav, "Printerni tanlang");
        QVERIFY(support::spinUntil([&] { return nav->depth() == 2; }));
        // Leaving the page without a tap must still finish the task, with an empty answer, or the
        // caller would wait forever.
        nav->pop();
        QCOMPARE(support::await(std::move(cancelled)), std::nullopt);
    }

    // Each row changes one thing against the first: the printer id, the build or the output
    // target. The last column is both the expected answer and whether a file may exist.
    void directPrint_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("document");
        QTest::addColumn<bool>("printed");
        QTest::newRow("listed printer") << "Xprinter_58" << "receipt" << true;
        QTest::newRow("printer no longer listed") << "Xprinter_80" << "receipt" << false;
        QTest::newRow("build fails") << "Xprinter_58" << "throws" << false;
        QTest::newRow("not a PDF") << "Xprinter_58" << "garbage" << false;
        QTest::newRow("painting cannot start") << "Xprinter_58" << "unwritable" << false;
    }
    void directPrint() {
        QFETCH(QString, id);
        QFETCH(QString, document);
        QFETCH(bool, printed);
        PrintPrefs::setFromShop({{"receipt_paper_mm", 58}});
        auto hooks = fileHooks({kXprinter});
        if (document == "unwritable") {
            // The folders on this path do not exist, so QPrinter cannot open its file and painting
            // fails at the start, after the document itself was built without trouble.
            const QString nowhere = home->file("no/such/folder/out.pdf");
            hooks.target = [nowhere](QPrinter& p, const pdf_print::Printer&) {
                p.setOutputFormat(QPrinter::PdfFormat);
                p.setOutputFileName(nowhere);
            };
        }
        pdf_print::SystemService svc(hooks);
        auto offered = std::make_shared<QList<pdf::PageFormat>>();
        pdf_print::Build build = receiptBuild(offered);
        // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
        // exception is therefore stored in the task and appears when the service awaits it, not at
        // the call.
        if (document == "throws")
            build = [](pdf::PageFormat) -> QCoro::Task<QByteArray> { throw pdf::Error("no fonts"); co_return {}; };
        // Here the build succeeds and only its bytes are wrong, so the failure has to be noticed
        // when the document is read.
        if (document == "garbage")
            build = [](pdf::PageFormat) -> QCoro::Task<QByteArray> { co_return QByteArray("<html>502</html>"); };
        const pdf::PageFormat format = print_service::receiptFormat_(58, support::longReceipt(3));
        // Failures of every kind come back as false; even the exception from the build must not
        // escape to the caller.
        QCOMPARE(support::await(svc.printDirect(build, id, "XP", "Chek #3", format)), printed);
        const QString out = home->file("Xprinter_58.pdf");
        // A failed job leaves no file behind. For the unlisted id this also shows that the job was
        // not sent to the one printer that is listed.
        QCOMPARE(QFileInfo::exists(out), printed);
        if (!printed) return;
        // The document is built once, and for exactly the format that was requested.
        QCOMPARE(offered->size(), 1);
        QCOMPARE(offered->at(0), format);

        // One page of the requested size (whole points), named by the title.
        QCOMPARE(support::pdfInfo(out, "Title"), "Chek #3");
        const QList<QImage> pages = popplerPages(out, 100);
        QCOMPARE(pages.size(), 1);
        const QString size = support::pdfInfo(out, "Page size");
        // 58 mm is 58 / 25.4 * 72 = 164.4 points and 100 mm is 283.5, so both are matched by their
        // whole points only.
        QVERIFY2(size.startsWith("164") && size.contains("x 283"), qPrintable(size));
        // Not blank, and its ink where the receipt's own page has it: inside the 48 mm column.
        const QRect ink = support::inkBounds(pages[0]);
        QVERIFY(!ink.isEmpty());
        // Pixels per millimetre at the 100 dpi used above, about 3.94.
        const double px = 100 / 25.4;
        // A 48 mm column centred on 58 mm paper runs from 5 to 53 mm, which is about pixel 20 to
        // 209. Two pixels of slack on each side allow for rounding and soft edges.
        QVERIFY2(ink.left() >= 5 * px - 2 && ink.right() <= 53 * px + 2,
                 qPrintable(QString("%1..%2").arg(ink.left()).arg(ink.right())));
        // The same receipt is built again and drawn without printing. A scale of 100 / 72 is 100
        // dpi, the resolution of the printed picture, so pixel positions can be compared directly.
        support::PdfRead original(support::await(pdf_docs::buildReceiptPdf(support::longReceipt(3), format, std::nullopt)));
        const QRect want = support::inkBounds(original.render(0, 100 / 72.0));
        QVERIFY2(std::abs(ink.left() - want.left()) <= 2 && std::abs(ink.right() - want.right()) <= 2 &&
                     std::abs(ink.top() - want.top()) <= 2,
                 qPrintable(QString("%1 %2 %3 / %4 %5 %6").arg(ink.left()).arg(ink.right()).arg(ink.top())
                                .arg(want.left()).arg(want.right()).arg(want.top())));
        // The lower edge is compared only when the ink ends clear of the page's last rows; ink
        // that reaches the edge may be cut there, and its end then says nothing about placement.
        if (want.bottom() < pages[0].height() - 2) QVERIFY(std::abs(ink.bottom() - want.bottom()) <= 2);
        // And the same picture (bands in their places): ink in one has ink
        // within a pixel in the other, whatever the two renderers' anti-aliasing.
        const QImage a = pages[0].convertToFormat(QImage::Format_Grayscale8);
        const QImage b = original.render(0, 100 / 72.0).convertToFormat(QImage::Format_Grayscale8);
        // Rounding can make the two pictures differ by a row or column, so only their common area
        // is compared.
        const int w = std::min(a.width(), b.width()), h = std::min(a.height(), b.height());
        // The limit here is looser than the one that picks ink below. A pixel of grey 90 in one
        // picture is matched by a neighbour of 150 in the other, so a stroke softened by
        // anti-aliasing is not counted as missing.
        auto inkNear = [w, h](const QImage& img, int x, int y) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int px = x + dx, py = y + dy;
                    // The bounds are tested before the pixel is read, since the neighbourhood of a
                    // border pixel reaches outside the picture. In a grey image the three colours
                    // are equal, so the lowest byte is the grey level.
                    if (px >= 0 && py >= 0 && px < w && py < h && (img.pixel(px, py) & 0xff) < 160) return true;
                }
            return false;
        };
        int ink0 = 0, differ = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool inA = (a.pixel(x, y) & 0xff) < 96, inB = (b.pixel(x, y) & 0xff) < 96;
                ink0 += inB;
                // Both directions count: ink the print added and ink it lost. A pixel adds at most
                // one, even if both sides hold.
                differ += (inA && !inkNear(b, x, y)) || (inB && !inkNear(a, x, y));
            }
        // Without enough ink in the original, the ratio below would prove nothing.
        QVERIFY(ink0 > 500);
        // Fewer than one pixel in fifty may differ: with 1000 ink pixels, 19 pass and 20 fail.
        QVERIFY2(differ * 50 < ink0, qPrintable(QString("%1 of %2").arg(differ).arg(ink0)));
    }

    void tallPageGoesOnMorePapers() {
        // A 58 mm receipt of 30 lines on 58 x 100 mm papers: cut, never shrunk.
        PrintPrefs::setFromShop({{"receipt_paper_mm", 58}});
        pdf_print::SystemService svc(fileHooks({kXprinter}));
        pdf_print::Build build = [](pdf::PageFormat f) {
            return pdf_docs::buildReceiptPdf(support::longReceipt(30), f, std::nullopt);
        };
        const pdf::PageFormat paper{pdf::mm(58), pdf::mm(100), {}};
        QVERIFY(support::await(svc.printDirect(build, kXprinter.id, kXprinter.name, "Chek #30", paper)));
        const QByteArray source = support::await(pdf_docs::buildReceiptPdf(support::longReceipt(30), paper, std::nullopt));
        // The height is read from the document itself, because the builder makes a page longer
        // than the paper when the receipt needs it.
        const double heightMm = support::PdfRead(source).pageSize(0).height() / pdf::kPtPerMm;
        const QList<QImage> pages = popplerPages(home->file("Xprinter_58.pdf"), 72);
        // Up to 1 mm over a full paper does not count as another one: 300.5 mm gives ceil(2.995) =
        // 3 papers, while 302 mm gives ceil(3.01) = 4.
        QCOMPARE(pages.size(), int(std::ceil(heightMm / 100 - 0.01)));
        // Guards the test itself: should the receipt ever fit on one paper, nothing would be cut
        // and the count above would show little.
        QVERIFY(pages.size() >= 2);
        for (const QImage& page : pages) QVERIFY(!support::inkBounds(page).isEmpty());
    }

    void dialogPrintsOnTheChosenPaper() {
        PrintPrefs::setFromShop({{"receipt_paper_mm", 0}});
        auto h = fileHooks({});
        const QString out = home->file("dialog.pdf");
        // This plays the user at the dialog. The lambda is a coroutine whose captured path lives
        // in the hook object, so that object has to outlive the task; here it does, as the task is
        // awaited within this function.
        h.dialog = [out](QPrinter& p, QWidget*) -> QCoro::Task<bool> {
            // The preset is what was requested.
            const pdf::PageFormat preset = pdf_print::engine()->formatOf(p);
            // A wrong preset is answered like a cancelled dialog, so that it surfaces in the check
            // on printDialog below.
            if (std::abs(preset.width - pdf::mm(58)) > 1 || std::abs(preset.height - pdf::mm(100)) > 1) co_return false;
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(out);
            // The paper is changed after the preset was checked, so the requested and the chosen
            // size differ and the test can tell which one the build receives.
            p.setPageSize(QPageSize(QPageSize::A5));
            co_return true;
        };
        pdf_print::SystemService svc(h);
        auto offered = std::make_shared<QList<pdf::PageFormat>>();
        const pdf::PageFormat requested{pdf::mm(58), pdf::mm(100), {}};
        QVERIFY(support::await(svc.printDialog(receiptBuild(offered), "Chek #3", requested)));
        QCOMPARE(offered->size(), 1);
        // A5 is 148 x 210 mm. Getting it here shows that the build waits for the dialog and takes
        // its paper, not the 58 x 100 mm requested.
        QVERIFY(std::abs(offered->at(0).width - pdf::mm(148)) < 1);
        QVERIFY(std::abs(offered->at(0).height - pdf::mm(210)) < 1);
        const QList<QImage> pages = popplerPages(out, 72);
        QCOMPARE(pages.size(), 1);
        // At 72 dpi one pixel is one point, and A5 is about 420 x 595 points.
        QVERIFY(std::abs(pages[0].width() - 420) <= 1 && std::abs(pages[0].height() - 595) <= 1);
        QVERIFY(!support::inkBounds(pages[0]).isEmpty());
    }

    void realDialogCancelled() {
        QWidget window;
        window.resize(400, 300);
        window.show();
        // runPrint_ is given no window, so the application gets an active one first.
        QApplication::setActiveWindow(&window);
        // No dialog hook is set, so the toolkit's dialog opens, and the empty printer list leaves
        // no direct path.
        pdf_print::setService(std::make_shared<pdf_print::SystemService>(fileHooks({})));
        auto builds = std::make_shared<int>(0);
        pdf_print::Build build = [builds](pdf::PageFormat) -> QCoro::Task<QByteArray> {
            ++*builds;
            co_return QByteArray();
        };
        auto job = print_service::runPrint_(build, print_service::a4WithMargins(), "Buyurtma 15.12.2026", "order");
        // The task runs at once up to its first wait, so the service is already busy before the
        // event loop turns.
        QVERIFY(print_service::busy());
        QVERIFY(support::spinUntil([] { return shownPrintDialog() != nullptr; }, 20000));
        shownPrintDialog()->reject();
        support::await(std::move(job));
        QVERIFY(!print_service::busy());
        // The document is built only after the dialog is accepted, so a cancelled job costs no
        // build.
        QCOMPARE(*builds, 0);
        // Cancelling must not fall back to saving the document as a file either.
        QVERIFY(QDir(platform::folders().downloads()).entryList(QDir::Files).isEmpty());
    }

    void shareNeverOverwrites() {
        auto urls = std::make_shared<RecordingUrls>();
        platform::setUrls(urls);
        const QDir downloads(platform::folders().downloads());
        {
            // The inner scope closes the file, so its text is on disk before the first share looks
            // for a free name.
            QFile old(downloads.filePath("Chek_12.pdf"));
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old receipt");
        }
        pdf_print::SystemService svc;
        support::await(svc.share("%PDF-1", "Chek_12.pdf"));
        support::await(svc.share("%PDF-2", "Chek_12.pdf"));
        // Only the last part of the name counts: the climbing path is dropped, and the file takes
        // the next free number in Downloads.
        support::await(svc.share("%PDF-3", "../../Chek_12.pdf"));
        QCOMPARE(fileBytes(downloads.filePath("Chek_12.pdf")), QByteArray("old receipt"));
        QCOMPARE(fileBytes(downloads.filePath("Chek_12 (2).pdf")), QByteArray("%PDF-1"));
        QCOMPARE(fileBytes(downloads.filePath("Chek_12 (3).pdf")), QByteArray("%PDF-2"));
        QCOMPARE(fileBytes(downloads.filePath("Chek_12 (4).pdf")), QByteArray("%PDF-3"));
        // Each share opens the numbered file it has just written, not the older one whose name was
        // asked for.
        QCOMPARE(urls->opened, QList<QUrl>({QUrl::fromLocalFile(downloads.filePath("Chek_12 (2).pdf")),
                                            QUrl::fromLocalFile(downloads.filePath("Chek_12 (3).pdf")),
                                            QUrl::fromLocalFile(downloads.filePath("Chek_12 (4).pdf"))}));
        QCOMPARE(QDir(home->path()).entryList({"*.pdf"}, QDir::Files), QStringList());
    }

    void shareFailsWhenItCannotWrite() {
        auto urls = std::make_shared<RecordingUrls>();
        platform::setUrls(urls);
        // A file where the folder should be.
        struct FileDownloads : platform::KnownFolders {
            QString root;
            QString appSupport() const override { return root; }
            QString documents() const override { return root; }
            // Only this path differs from the root; the test puts a plain file there, so it can
            // serve neither as a folder nor be created as one.
            QString downloads() const override { return QDir(root).filePath("blocked"); }
            QString temp() const override { return root; }
            QString localAppData() const override { return root; }
        };
        auto folders = std::make_shared<FileDownloads>();
        folders->root = home->path();
        QFile blocker(folders->downloads());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        platform::setFolders(folders);
        pdf_print::SystemService svc;
        // Sharing reports failure by throwing, unlike printDirect, which answers false.
        QVERIFY_THROWS_EXCEPTION(pdf_print::Error, support::await(svc.share("%PDF-1", "Chek_1.pdf")));
        QVERIFY(urls->opened.isEmpty());
        // Puts ordinary folders back under the same home before cleanup runs.
        platform::setFolders(platform::foldersUnder(home->path()));
    }

    // The toolkit's print dialog as the cashier meets it over a themed window: its
    // buttons in the toolkit's own look and font (not our 56-high bold ones that cut
    // their labels), its texts in Russian where the toolkit has them, and our window
    // themed all along and after.
    void printDialogKeepsTheToolkitLook_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("title");
        QTest::newRow("russian") << "ru" << QString::fromUtf8("Печать");
        QTest::newRow("uzbek: the toolkit has no translation") << "uz" << "Print";
    }
    void printDialogKeepsTheToolkitLook() {
        QFETCH(QString, lang);
        QFETCH(QString, title);
        // Without the Russian texts the first row could not see its title, so the test is skipped,
        // not failed.
        if (system_dialog::qtTranslationFile(QStringLiteral("ru")).isEmpty())
            QSKIP("the toolkit's translations are not installed (scripts/deps.sh)");
        // Kept in a variable because its style sheet is compared with the application's at the
        // end.
        const DsTheme th = theme::buildTheme();
        theme::applyTheme(th);
        I18n::setLang(lang);
        QWidget owner;
        auto* ours = new QPushButton(QStringLiteral("Sotish"), &owner);
        owner.resize(900, 700);
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        const int ourHeight = ours->minimumSizeHint().height();
        // Shows that the theme really reaches our buttons. Otherwise the dialog's buttons would
        // pass the limit of 56 below without having been kept apart from it.
        QVERIFY(ourHeight >= 56);
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QDir(home->path()).filePath("dialog.pdf"));
        auto shown = pdf_print::SystemService::systemDialog(printer, &owner);
        // Valid only while the dialog is open; nothing reads it after reject, when the task may
        // already have deleted it.
        QPrintDialog* dialog = nullptr;
        QVERIFY(support::spinUntil([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QPrintDialog*>(w); d && d->isVisible()) dialog = d;
            return dialog != nullptr;
        }));
        // The expected title is the toolkit's own text, so it shows which translation was in use
        // when the dialog was made.
        QCOMPARE(dialog->windowTitle(), title);
        const QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
        QVERIFY(!buttons.isEmpty());
        for (QPushButton* b : buttons) {
            QVERIFY2(b->minimumSizeHint().height() < 56, qPrintable(b->text()));
            QVERIFY2(b->font().weight() < QFont::Bold, qPrintable(b->text()));
        }
        // Our own window keeps its look while the dialog is open.
        QCOMPARE(ours->minimumSizeHint().height(), ourHeight);
        dialog->reject();
        QVERIFY(!support::await(std::move(shown)));
        // Whatever gives the dialog its plain look must leave no trace: the application has the
        // full theme again, and the owner window no sheet of its own.
        QCOMPARE(qApp->styleSheet(), th.styleSheet);
        QCOMPARE(owner.styleSheet(), QString());
        QCOMPARE(ours->minimumSizeHint().height(), ourHeight);
        // The style sheet belongs to the whole application, so it is cleared for the tests that
        // follow.
        qApp->setStyleSheet(QString());
    }

    void rasteriseOnWhite() {
        pdf_print::SystemService svc;
        const QByteArray order = support::await(pdf_docs::buildOrderPdf(
            "15.12.2026", support::sampleOrderLines(3), support::sampleShop(), QStringLiteral("Oqtepa")));
        // Page numbers start at zero. The two that do not exist are skipped without an error or a
        // blank picture, so the result can be shorter than the request.
        const QList<QImage> images = support::await(svc.rasterise(order, {0, 5, -1}, 72));
        QCOMPARE(images.size(), 1);
        QVERIFY(std::abs(images[0].width() - 595) <= 1 && std::abs(images[0].height() - 842) <= 1);
        // Opposite corners carry no ink, so they show that the background is filled with white and
        // not left transparent or black.
        QCOMPARE(images[0].pixelColor(0, 0), QColor(Qt::white));
        QCOMPARE(images[0].pixelColor(images[0].width() - 1, images[0].height() - 1), QColor(Qt::white));
        QVERIFY(!support::inkBounds(images[0]).isEmpty());
        // Twice the resolution gives twice the width: A4 is 595.28 points wide, so 144 dpi makes
        // 1190.55, rounded to 1191.
        QVERIFY(std::abs(support::await(svc.rasterise(order, {0}, 144))[0].width() - 1191) <= 1);
        // Bytes that are no document at all do throw, unlike a page number out of range.
        QVERIFY_THROWS_EXCEPTION(pdf_print::Error, support::await(svc.rasterise("not a pdf", {0}, 72)));
    }
};

// Creates the QApplication that the windows and dialogs above need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TstPdfPrint)
#include "tst_pdf_print.moc"

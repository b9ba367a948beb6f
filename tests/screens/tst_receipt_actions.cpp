// The receipt of a sale saved as a PDF file (names that never overwrite, page
// formats read back with pdfinfo and rasterised with pdftoppm, the folder
// fallback, the saved dialog and the opened file address, a failed write) and
// shared as text (the text itself, the clipboard read back, the Telegram send).
#include "core/api.h"
#include "core/i18n.h"
#include "core/platform/platform.h"
#include "core/print_settings.h"
#include "core/session.h"
#include "screens/kassa/receipt_actions.h"
#include "ui/navigator.h"
#include "ui/toast.h"

#include "support/fake_folders.h"
#include "support/fixtures.h"
#include "support/notice_window.h"
#include "support/pdf_read.h"
#include "support/service_fixture.h"
#include "support/stub_service.h"
#include "support/wait.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Keeps each address in call order and reports success without opening anything, so a test can
// compare the whole list.
struct RecordingUrls final : platform::UrlLauncher {
    QList<QUrl> opened;
    bool open(const QUrl& url) override {
        opened << url;
        return true;
    }
};

// Known folders with a Downloads and a documents folder of the test's choosing.
ReceiptLine receiptLine(const QString& name, double qty, double price, const QString& unit) {
    ReceiptLine l;
    l.name = name;
    l.qty = qty;
    l.price = price;
    l.unit = unit;
    return l;
}

// Every item is one piece at 4000, so the total follows from the arguments: receipt(5, 3, 2000)
// gives 3 × 4000 - 2000 = 10000.
ReceiptData receipt(int64_t id, int lines, double discount = 0) {
    ReceiptData r;
    r.id = id;
    r.createdAt = "2026-12-15T14:05:00+05:00";
    for (int i = 0; i < lines; ++i) {
        r.items << receiptLine(QStringLiteral("Non %1").arg(i + 1), 1, 4000, "dona");
    }
    r.total = lines * 4000 - discount;
    r.discount = discount;
    r.shop = Json{{"name", "Baraka do'koni"}};
    return r;
}

struct Window : support::NoticeWindow {
    Window() {
        mount(new QWidget, 390, 800);
        // Lets the event loop run after mounting, before a test uses the page as context.
        support::spinFor(10);
    }
    QWidget* context() const { return root.top() ? root.top()->widget() : nullptr; }
    // Looked up anew on each call. Null means no such button, which the tests read both as "not
    // open yet" and as "closed again".
    QPushButton* dialogButton(const char* name) const { return root.findChild<QPushButton*>(name); }
    QString dialogText(const char* name) const {
        auto* l = root.findChild<QLabel*>(name);
        return l ? l->text() : QString();
    }
};

// Splitting the sample below at spaces gives the numbers as parts 0 and 2, with the "x" between
// them. Output with fewer than three parts gives a default QSizeF of -1 by -1, which fails the
// callers' size checks.
QSizeF pdfinfoSize(const QString& path) {
    // "226.772 x 283.465 pts"
    const QStringList parts = support::pdfInfo(path, "Page size").split(' ', Qt::SkipEmptyParts);
    if (parts.size() < 3) return {};
    return {parts[0].toDouble(), parts[2].toDouble()};
}

} // namespace

// Each case installs its own folders and launcher and keeps a shared pointer to both, so it can
// change a folder after installing it and read the recorded addresses later. Cases that expect the
// saved dialog go through save(), which runs the event loop while the coroutine waits for a click.
class TstReceiptActions : public QObject, public support::ServiceFixture {
    Q_OBJECT

    std::shared_ptr<support::ChosenFolders> folders;
    std::shared_ptr<RecordingUrls> urls;

    // Saves and confirms the dialog with the button; returns the shown path.
    QString save(Window& w, const ReceiptData& data, const char* button = "dialogCancel") {
        // Held, not awaited yet: the dialog has to be answered below first.
        QCoro::Task<void> saving = receipt_actions::downloadReceipt(w.context(), data);
        // Without the button in time the path comes back empty, and the callers' name, path or
        // existence checks then fail.
        if (!support::spinUntil([&] { return w.dialogButton(button) != nullptr; }, 15000)) return {};
        // Read before the click, because the label goes away with the dialog.
        const QString path = w.dialogText("dialogMessage");
        QTest::mouseClick(w.dialogButton(button), Qt::LeftButton);
        support::await(std::move(saving));
        // Waits until the button is gone; otherwise the next save in the same window could find
        // the old dialog and click that.
        support::spinUntil([&] { return w.dialogButton(button) == nullptr; });
        return path;
    }

private slots:
    void initTestCase() { I18n::setLang(QStringLiteral("uz")); }
    void init() {
        beginCase();
        I18n::setLang(QStringLiteral("uz"));
        folders = std::make_shared<support::ChosenFolders>();
        folders->root = home->path();
        folders->down = home->file("Yuklamalar");
        folders->docs = home->file("Hujjatlar/Zelmora");
        platform::setFolders(folders);
        urls = std::make_shared<RecordingUrls>();
        platform::setUrls(urls);
        // The preference outlives a case, so a width set by a pageFormats row is put back to 0
        // here.
        PrintPrefs::setFromShop(Json{{"receipt_paper_mm", 0}});
    }
    void cleanup() {
        // Both were set through free functions and would outlive the case. The service is stopped
        // after every case, though only shareCopiesAndSends starts it.
        platform::setUrls(nullptr);
        platform::setFolders(nullptr);
        stopService();
    }

    void namesNeverOverwrite() {
        Window w;
        const ReceiptData data = receipt(77, 2);
        QStringList names;
        for (int i = 0; i < 3; ++i) names << QFileInfo(save(w, data)).fileName();
        QCOMPARE(names, QStringList({"chek_77.pdf", "chek_77 (2).pdf", "chek_77 (3).pdf"}));
        // The names above come from the dialog; this count shows that three separate files are
        // really on disk.
        QCOMPARE(QDir(folders->down).entryList(QDir::Files).size(), 3);
        // The dialog's "ok" only closes it.
        QCOMPARE(urls->opened.size(), 0);
    }

    void pageFormats_data() {
        QTest::addColumn<int>("paper");
        QTest::addColumn<int>("lines");
        QTest::addColumn<double>("discount");
        QTest::addColumn<QSizeF>("points");
        // Points per millimetre, from 72 points and 25.4 mm to the inch: 80 mm is about 226.77
        // points.
        const double mm = 72 / 25.4;
        QTest::newRow("no receipt paper: A4") << 0 << 3 << 0.0 << QSizeF(595.28, 841.89);
        QTest::newRow("80 mm, 3 lines") << 80 << 3 << 0.0 << QSizeF(80 * mm, 100 * mm);
        // The discount makes the page 10 mm longer: 110 mm, about 311.81 points.
        QTest::newRow("80 mm, 3 lines and a discount") << 80 << 3 << 2000.0 << QSizeF(80 * mm, 110 * mm);
    }
    void pageFormats() {
        QFETCH(int, paper);
        QFETCH(int, lines);
        QFETCH(double, discount);
        QFETCH(QSizeF, points);
        // Must come before the format is asked for and the file saved, as init() left the width at
        // 0.
        PrintPrefs::setFromShop(Json{{"receipt_paper_mm", paper}});
        const pdf::PageFormat f = receipt_actions::_receiptFormat(receipt(5, lines, discount));
        QVERIFY(std::abs(f.width - points.width()) < 0.01);
        QVERIFY(std::abs(f.height - points.height()) < 0.01);
        // Only the A4 page is held to 20 mm margins, about 56.69 points.
        if (paper == 0) QVERIFY(std::abs(f.margins.left - 20 * 72 / 25.4) < 0.01);
        Window w;
        const QString path = QDir::fromNativeSeparators(save(w, receipt(5, lines, discount)));
        QVERIFY(QFile::exists(path));
        const QSizeF got = pdfinfoSize(path);
        // pdfinfo gives whole points; a roll's page is as long as the receipt's layout makes it.
        QVERIFY2(std::abs(got.width() - points.width()) < 0.6, qPrintable(support::pdfInfo(path, "Page size")));
        // The length of a saved roll is not predicted, only required to be above zero, which also
        // rejects the -1 of an unreadable size.
        if (paper == 0) QVERIFY2(std::abs(got.height() - points.height()) < 0.6, qPrintable(support::pdfInfo(path, "Page size")));
        else QVERIFY(got.height() > 0);
        // Rasterised: the page carries ink.
        QTemporaryDir out;
        QProcess pdftoppm;
        // With -singlefile the output gets no page number, so it is exactly the page.png read
        // below.
        pdftoppm.start("pdftoppm", {"-r", "50", "-png", "-singlefile", path, out.filePath("page")});
        // Also false when pdftoppm cannot be started, so the tool has to be installed for this
        // test.
        QVERIFY(pdftoppm.waitForFinished(20000));
        QImage page(out.filePath("page.png"));
        QVERIFY(!page.isNull());
        QVERIFY(!support::inkBounds(page).isEmpty());
    }

    void folderFallbackAndOpening_data() {
        QTest::addColumn<bool>("downloads");
        QTest::newRow("Downloads") << true;
        QTest::newRow("no Downloads: the documents folder, made") << false;
    }
    void folderFallbackAndOpening() {
        QFETCH(bool, downloads);
        // Works after init() because the platform was given this same shared object.
        if (!downloads) folders->down.clear();
        Window w;
        const QString path = save(w, receipt(12, 1), "dialogOk");
        const QString folder = downloads ? folders->down : folders->docs;
        QCOMPARE(path, QDir::toNativeSeparators(QDir(folder).filePath("chek_12.pdf")));
        QVERIFY(QFile::exists(QDir(folder).filePath("chek_12.pdf")));
        QCOMPARE(urls->opened, QList<QUrl>{QUrl::fromLocalFile(QDir(folder).filePath("chek_12.pdf"))});
    }

    void failedWriteIsToldAndLeavesNothing() {
        // Both folders lie under a plain file: neither can be made.
        QFile blocker(home->file("fayl"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        folders->down = home->file("fayl/Yuklamalar");
        folders->docs = home->file("fayl/Hujjatlar");
        Window w;
        // Awaited directly, unlike in save(), because no dialog is expected; a save that succeeded
        // would wait here for a click.
        support::await(receipt_actions::downloadReceipt(w.context(), receipt(3, 1)));
        QCOMPARE(w.toastTitle(), i18n::t("error"));
        QVERIFY(!w.dialogButton("dialogOk"));
        QVERIFY(!QFile::exists(home->file("fayl/Yuklamalar/chek_3.pdf")));
    }

    void receiptText_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("shop");
        QTest::addColumn<double>("discount");
        QTest::addColumn<QString>("text");
        const QString time = "15.12.2026 14:05";
        QTest::newRow("uz, shop, no discount")
            << "uz" << true << 0.0
            << "Baraka do'koni\nChek №77 · " + time + "\n--------------------\nGuruch  1.5 × 12 000 = 18 000\n"
                   "Qaytim  -1 × 2 500 = -2 500\n--------------------\nJami: " + i18n::fmt(15500) + "\n";
        // The discount's minus is U+2212, while a returned item has a plain hyphen. The escape
        // takes exactly four digits, so the 5 after it already belongs to the amount.
        QTest::newRow("uz, no shop name, discount")
            << "uz" << false << 5000.0
            << "Chek №77 · " + time + "\n--------------------\nGuruch  1.5 × 12 000 = 18 000\n"
                   "Qaytim  -1 × 2 500 = -2 500\n--------------------\nChegirma: \u22125 000\nJami: " + i18n::fmt(15500) + "\n";
        // The text stays empty because the Russian branch checks only parts of the result.
        QTest::newRow("ru, discount") << "ru" << false << 5000.0 << "";
    }
    void receiptText() {
        QFETCH(QString, lang);
        QFETCH(bool, shop);
        QFETCH(double, discount);
        QFETCH(QString, text);
        I18n::setLang(lang);
        ReceiptData r;
        r.id = 77;
        // The expected texts repeat this wall-clock time as 14:05, so the two change together.
        r.createdAt = "2026-12-15T14:05:00+05:00";
        r.items = {receiptLine("Guruch", 1.5, 12000, "kg"), receiptLine("Qaytim", -1, 2500, "dona")};
        // Set by hand as 18 000 - 2 500 = 15 500 and not lowered by the discount, so both Uzbek
        // rows expect the same total.
        r.total = 15500;
        r.discount = discount;
        if (shop) r.shop = Json{{"name", "Baraka do'koni"}};
        const QString got = receipt_actions::receiptText(r);
        if (lang == "ru") {
            QVERIFY(got.startsWith("Чек №77 · "));
            QVERIFY(got.contains("\nСкидка: \u22125 000\n"));
            QVERIFY(got.endsWith("\nИтого: " + i18n::fmt(15500) + "\n"));
        } else {
            QCOMPARE(got, text);
        }
    }

    void shareCopiesAndSends_data() {
        QTest::addColumn<bool>("send");
        QTest::newRow("ok: copied only") << false;
        QTest::newRow("Telegram send") << true;
    }
    void shareCopiesAndSends() {
        QFETCH(bool, send);
        QVERIFY(startService());
        stub->onJson("GET", "/me", {{"id", 7}, {"name", "Baraka do'koni"}});
        support::await(Session::loginSuccess("tok", Json{{"id", 7}, {"name", "Baraka do'koni"}}));
        // Answered in both rows; the request count at the end tells whether it was asked.
        stub->onJson("POST", "/sales/77/receipt", {{"sent", true}});
        Window w;
        const ReceiptData data = receipt(77, 2);
        QCoro::Task<void> sharing = receipt_actions::shareReceipt(w.context(), data);
        QVERIFY(support::spinUntil([&] { return w.dialogButton("dialogOk") != nullptr; }));
        // Checked while the dialog is still open: the copy does not depend on the answer.
        QCOMPARE(QGuiApplication::clipboard()->text(), receipt_actions::receiptText(data));
        QCOMPARE(w.dialogText("dialogTitle"), QString("Chek matni nusxalandi"));
        QCOMPARE(w.dialogButton("dialogCancel")->text(), i18n::t("ok"));
        // Here dialogOk sends to Telegram, and dialogCancel, labelled "ok", only closes.
        QTest::mouseClick(w.dialogButton(send ? "dialogOk" : "dialogCancel"), Qt::LeftButton);
        support::await(std::move(sharing));
        QCOMPARE(int(stub->requestsTo("POST", "/sales/77/receipt").size()), send ? 1 : 0);
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// after it.
QTEST_MAIN(TstReceiptActions)
#include "tst_receipt_actions.moc"

// The receipt designer against the demo shop: opening from the shop, the save
// and reset bodies, the paper chips, the logo upload and removal with their
// refusals, the busy interplay, cancel, the bar and the saved notice, a page
// without the right to edit, a failed save, the block editing and the test
// print through a recording print service.
#include "core/api.h"
#include "core/i18n.h"
#include "core/print_settings.h"
#include "core/receipt_logo.h"
#include "core/session.h"
#include "ui/print/pdf_print.h"
#include "screens/print/printer_settings.h"
#include "screens/print/receipt_designer.h"
#include "screens/print/receipt_views.h"
#include "screens/profile/profile_screen.h"
#include "core/platform/appearance_source.h"
#include "ui/anim/anim.h"
#include "ui/ds_labels.h"
#include "ui/navigator.h"
#include "ui/photo/photo_picker.h"
#include "ui/print/print_service.h"
#include "ui/toast.h"

#include "support/demo/demo.h"
#include "support/demo/demo_print.h"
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
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace receipt_views;

namespace {

// Records what it is asked to print; the dialog "prints" by building the document.
class RdFakePrint : public pdf_print::Service {
public:
    QList<pdf::PageFormat> formats;
    QList<QByteArray> built;
    QCoro::Task<pdf_print::Info> info() override { co_return pdf_print::Info{false}; }
    QCoro::Task<std::optional<pdf_print::Printer>> choosePrinter(QWidget*, QString) override { co_return std::nullopt; }
    QCoro::Task<bool> printDirect(pdf_print::Build, QString, QString, QString, pdf::PageFormat) override { co_return false; }
    QCoro::Task<bool> printDialog(pdf_print::Build build, QString, pdf::PageFormat format) override {
        formats << format;
        auto building = build(format);
        built << co_await std::move(building);
        co_return true;
    }
    QCoro::Task<void> share(QByteArray, QString) override { co_return; }
    QCoro::Task<QList<QImage>> rasterise(QByteArray, QList<int>, int) override { co_return {}; }
};

// The page as the settings push it: the second page of a navigator, with the notices.
struct RdWindow : support::PageWindow<ReceiptPrinterPage> {
    explicit RdWindow(int width = 390)
        : PageWindow(new ReceiptPrinterPage, QStringLiteral("profile/receiptPrinter"), width) {}
};

QByteArray rdPng(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::darkGray);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return png;
}

Json rdBody(const support::RecordedRequest& r) { return r.json(); }

} // namespace

class TstReceiptDesigner : public QObject, public support::ServiceFixture {
    Q_OBJECT

    std::shared_ptr<RdFakePrint> printer;

    std::vector<support::RecordedRequest> patches() const { return stub->requestsTo("PATCH", "/me"); }
    size_t logoPosts() const { return stub->requestsTo("POST", "/me/receipt-logo").size(); }

    void signIn() {
        QVERIFY(support::signInDemoOwner());
        QVERIFY(Session::shop());
    }

private slots:
    void init() {
        beginCase();
        I18n::setLang(QStringLiteral("uz"));
        Session::init();
        QVERIFY(startService(support::StubShop::Demo));
        printer = std::make_shared<RdFakePrint>();
        pdf_print::setService(printer);
        signIn();
        stub->clearRequests();
    }
    void cleanup() {
        support::spinFor(50);
        photo::setFilePicker({});
        receipt_editor::setLogoPicker({});
        receipt_editor::setLogoPrepare({});
        print_service::reset();
        Session::reset();
        stopService();
    }

    void opensSavesAndResets() {
        RdWindow w;
        ReceiptPrinterPage* p = w.page;
        // The demo shop has a design of its own, 58 mm paper and a logo.
        QVERIFY(p->custom());
        QCOMPARE(p->paper(), 58);
        QCOMPARE(p->logo(), std::optional<QString>(QString::fromLatin1(support::kDemoLogoPath)));
        QVERIFY(w.find<Chip>("receiptPaper-58")->selected());
        QVERIFY(w.find("receiptLogoThumb"));
        QVERIFY(w.find("receiptSaveInert"));
        QVERIFY(w.find("receiptResetButton"));
        QCOMPARE(w.find<QWidget>("receiptPartsCaption")->findChild<QLabel*>()->text(),
                 i18n::t("receiptParts").toUpper() + " · 10/11");

        // Showing the seller makes the design dirty: warning, cancel and save.
        w.tap("receiptBlockToggle-seller");
        QVERIFY(p->dirty());
        QVERIFY(w.find("receiptDirty"));
        QVERIFY(w.find("receiptCancel"));
        QVERIFY(!w.find("receiptSaveInert"));
        QCOMPARE(w.find<QWidget>("receiptPartsCaption")->findChild<QLabel*>()->text(),
                 i18n::t("receiptParts").toUpper() + " · 11/11");
        const ReceiptLayout edited = p->draft();
        w.tap("receiptSaveButton");
        QVERIFY(support::spinUntil([&] { return !p->saving() && !p->dirty() && p->savedShown(); }));
        QCOMPARE(patches().size(), size_t(1));
        QCOMPARE(rdBody(patches().at(0)).dump(), Json({{"receipt_layout", edited.toJson()}}).dump());
        QCOMPARE(p->base(), edited);
        QCOMPARE(PrintPrefs::current().layout(), edited);
        QVERIFY(w.find("receiptSavedNotice"));
        QVERIFY(w.find("receiptResetButton"));
        // The shop is read again after the change.
        QVERIFY(support::spinUntil([&] { return !stub->requestsTo("GET", "/me").empty(); }));

        // Reset sends null and brings the default design back, without reset.
        w.tap("receiptResetButton");
        QVERIFY(support::spinUntil([&] { return patches().size() == 2 && !p->saving(); }));
        QCOMPARE(rdBody(patches().at(1)).dump(), std::string(R"({"receipt_layout":null})"));
        QVERIFY(!p->custom());
        QCOMPARE(p->draft(), ReceiptLayout());
        QVERIFY(!w.find("receiptResetButton"));
        QVERIFY(!PrintPrefs::current().receiptLayout);
    }

    void paperChips() {
        RdWindow w;
        ReceiptPrinterPage* p = w.page;
        // A dirty draft stays as it is through a paper change.
        w.tap("receiptSize-shop-s");
        const ReceiptLayout draft = p->draft();
        w.tap("receiptPaper-58");
        support::spinFor(100);
        QVERIFY(patches().empty());
        w.tap("receiptPaper-80");
        QVERIFY(support::spinUntil([&] { return p->paper() == 80 && !p->saving(); }));
        QCOMPARE(patches().size(), size_t(1));
        QCOMPARE(rdBody(patches().at(0)).dump(), std::string(R"({"receipt_paper_mm":80})"));
        QCOMPARE(p->draft(), draft);
        QVERIFY(p->dirty());
        // Raised, but not shown on a dirty design.
        QVERIFY(!p->savedShown());
        QVERIFY(!w.find("receiptSavedNotice"));
        QVERIFY(w.find<Chip>("receiptPaper-80")->selected());
        QCOMPARE(p->preview()->stripTarget().width(), 262.0);
        QCOMPARE(PrintPrefs::current().receiptPaper, 80);
    }

    void logoUploadAndRemove() {
        QTemporaryDir dir;
        const QString file = dir.filePath("logo.png");
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(rdPng(120, 60));
        }
        photo::setFilePicker([file](QWidget*) -> QCoro::Task<std::optional<QString>> { co_return file; });
        RdWindow w;
        ReceiptPrinterPage* p = w.page;
        w.tap("receiptLogoChange");
        QVERIFY(support::spinUntil([&] { return logoPosts() == 1 && !p->logoBusy(); }));
        const std::string image = rdBody(stub->requestsTo("POST", "/me/receipt-logo").at(0)).value("image", std::string());
        QVERIFY(QString::fromStdString(image).startsWith("data:image/png;base64,"));
        const QByteArray sent = QByteArray::fromBase64(QByteArray::fromStdString(image.substr(22)));
        QVERIFY(!QImage::fromData(sent).isNull());
        QVERIFY(p->logo() && p->logo()->startsWith("/uploads/logos/shop-1-"));
        QCOMPARE(ReceiptLogo::bytesFor(p->logo()), std::optional<QByteArray>(sent));
        QVERIFY(p->savedShown());
        QCOMPARE(p->preview()->strip()->plan().first().blockId, QStringLiteral("logo"));

        // Removal asks nothing; the add chip takes the options' place and the picture loses its logo row.
        w.tap("receiptLogoRemove");
        QVERIFY(support::spinUntil([&] { return !p->logo() && !p->logoBusy(); }));
        QCOMPARE(stub->requestsTo("DELETE", "/me/receipt-logo").size(), size_t(1));
        QVERIFY(w.find("receiptLogoAdd"));
        QVERIFY(!w.find("receiptLogoRemove"));
        QVERIFY(p->preview()->strip()->plan().first().blockId != QStringLiteral("logo"));
        QVERIFY(!PrintPrefs::current().receiptLogo);
    }

    void logoRefusals_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");  // key; empty: nothing shown
        QTest::addColumn<int>("posts");
        QTest::newRow("not a picture") << "text" << "receiptLogoNotImage" << 0;
        QTest::newRow("cancelled pick") << "cancel" << "" << 0;
        QTest::newRow("prepared above 1 MiB") << "big" << "receiptLogoTooBig" << 0;
        QTest::newRow("prepared at 1 MiB") << "limit" << "" << 1;
    }
    void logoRefusals() {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QFETCH(int, posts);
        receipt_editor::setLogoPicker([kind](QWidget*) -> QCoro::Task<std::optional<QByteArray>> {
            if (kind == "cancel") co_return std::nullopt;
            if (kind == "text") co_return QByteArray("Bu rasm emas, oddiy matn fayli");
            co_return rdPng(40, 20);
        });
        if (kind == "big" || kind == "limit") {
            // 1 398 101 Base64 characters decode to just under 1 MiB; one more is above it.
            const qsizetype chars = kind == "big" ? 1'398'102 : 1'398'101;
            receipt_editor::setLogoPrepare([chars](QByteArray bytes) -> QCoro::Task<receipt_layout::PreparedLogo> {
                co_return receipt_layout::PreparedLogo{bytes, receipt_layout::kPngDataUrlPrefix + QString(chars, 'A')};
            });
        }
        RdWindow w;
        w.tap("receiptLogoChange");
        // A megabyte's upload can take seconds on a loaded machine; a refusal shows its message.
        if (posts > 0)
            QVERIFY(support::spinUntil([&] { return int(logoPosts()) == posts && !w.page->logoBusy(); }, 15000));
        else if (!message.isEmpty())
            QVERIFY(support::spinUntil([&] { return !w.toastText().isEmpty() && !w.page->logoBusy(); }, 15000));
        else
            support::spinUntil([&] { return !w.page->logoBusy(); }, 1500);
        support::spinFor(50);
        QCOMPARE(int(logoPosts()), posts);
        QCOMPARE(w.toastText(), message.isEmpty() ? QString() : i18n::t(message));
    }

    void busyRequestsRefuseEachOther() {
        receipt_editor::setLogoPicker([](QWidget*) -> QCoro::Task<std::optional<QByteArray>> { co_return rdPng(40, 20); });
        const Json shop = support::await(Api::me()).map();
        stub->clearRequests();
        RdWindow w;
        ReceiptPrinterPage* p = w.page;
        // A logo upload runs: paper and save do nothing, the logo chips are off, the paper chips stay on.
        auto release = support::holdRoute(*stub, "POST", "/me/receipt-logo", shop);
        w.tap("receiptLogoChange");
        QVERIFY(support::spinUntil([&] { return p->logoBusy(); }));
        QVERIFY(!w.find<Chip>("receiptLogoChange")->hasTap());
        QVERIFY(w.find<Chip>("receiptPaper-80")->hasTap());
        w.tap("receiptPaper-80");
        p->edit(p->draft().copyWith(std::nullopt, 30));
        w.tap("receiptSaveButton");
        support::spinFor(100);
        QVERIFY(patches().empty());
        *release = true;
        QVERIFY(support::spinUntil([&] { return !p->logoBusy(); }));
        QCOMPARE(p->paper(), 58);

        // And the reverse: a save runs, a logo upload does nothing; cancel is off meanwhile.
        auto releaseSave = support::holdRoute(*stub, "PATCH", "/me", shop);
        w.tap("receiptSaveButton");
        QVERIFY(support::spinUntil([&] { return p->saving(); }));
        QVERIFY(!w.find<DsTappable>("receiptCancel")->hasTap());
        QVERIFY(!w.find<Chip>("receiptPaper-0")->hasTap());
        w.page->uploadLogo();
        support::spinFor(100);
        QCOMPARE(logoPosts(), size_t(1));
        *releaseSave = true;
        QVERIFY(support::spinUntil([&] { return !p->saving(); }));
    }

    void cancelRestoresTextsAndLimits() {
        RdWindow w;
        ReceiptPrinterPage* p = w.page;
        const ReceiptLayout base = p->base();
        auto* note = w.find<QPlainTextEdit>("receiptNote");
        auto* thanks = w.find<QLineEdit>("receiptThanksField");
        QVERIFY(note && thanks);
        QCOMPARE(note->toPlainText(), base.note);
        note->setFocus();
        note->moveCursor(QTextCursor::End);
        QTest::keyClicks(note, " Chek bilan.");
        QCOMPARE(p->draft().note, base.note + " Chek bilan.");
        // Typing keeps the field and its focus.
        QCOMPARE(w.find<QPlainTextEdit>("receiptNote"), note);
        QVERIFY(note->hasFocus());
        QCOMPARE(w.find<QLabel>("receiptNoteCount")->text(), QString::number(p->draft().note.size()) + "/300");
        QVERIFY(w.find("receiptDirty"));
        // The fields stop at their limits.
        note->setPlainText(QString(310, 'n'));
        QCOMPARE(p->draft().note.size(), 300);
        QCOMPARE(w.find<QLabel>("receiptNoteCount")->text(), QStringLiteral("300/300"));
        thanks->setText(QString(130, 't'));
        QCOMPARE(p->draft().thanks.size(), 120);
        QCOMPARE(p->preview()->strip()->plan().last().row.text, QString(120, 't'));

        w.tap("receiptCancel");
        QCOMPARE(p->draft(), base);
        QVERIFY(!p->dirty());
        QCOMPARE(w.find<QPlainTextEdit>("receiptNote")->toPlainText(), base.note);
        QCOMPARE(w.find<QLineEdit>("receiptThanksField")->text(), base.thanks);
        QVERIFY(w.find("receiptSaveInert"));
        QVERIFY(patches().empty());
    }

    void savedNoticeComesAndGoes() {
        RdWindow w;
        ReceiptPrinterPage* p = w.page;
        w.tap("receiptPaper-0");
        QVERIFY(support::spinUntil([&] { return p->savedShown(); }));
        QVERIFY(w.find("receiptSavedNotice"));
        QVERIFY(p->savedTimer()->isActive());
        QCOMPARE(p->savedTimer()->interval(), 3200);
        // The next edit clears it at once.
        w.tap("receiptLine-shop");
        QVERIFY(!w.find("receiptSavedNotice"));
        w.tap("receiptCancel");
        QVERIFY(!w.find("receiptSavedNotice"));
        // After its time it goes by itself.
        w.tap("receiptPaper-80");
        QVERIFY(support::spinUntil([&] { return p->savedShown(); }));
        p->savedTimer()->start(1);
        QVERIFY(support::spinUntil([&] { return !p->savedShown() && !w.find("receiptSavedNotice"); }));
    }

    void blockEditing() {
        RdWindow w;
        ReceiptPrinterPage* p = w.page;
        const QString firstId = p->draft().blocks.first().id;
        const QString lastId = p->draft().blocks.last().id;
        auto* up = w.find<MoveButton>("receiptBlockUp-" + firstId);
        auto* down = w.find<MoveButton>("receiptBlockDown-" + lastId);
        QVERIFY(!up->hasTap() && !down->hasTap());
        QCOMPARE(up->contentOpacity(), 0.35);
        w.tap("receiptBlockDown-" + firstId);
        QCOMPARE(p->draft().blocks.at(1).id, firstId);
        // Hiding collapses and dims the card and takes the block off the picture.
        w.tap("receiptBlockToggle-address");
        // Looked up on every check: the list may build its cards anew meanwhile.
        QVERIFY(support::spinUntil([&] {
            QWidget* card = w.find("receiptBlock-address");
            auto* dim = card ? qobject_cast<QGraphicsOpacityEffect*>(card->graphicsEffect()) : nullptr;
            return dim && dim->opacity() == 0.55;
        }));
        QVERIFY(!w.find("receiptBlock-address")->findChild<QWidget*>("receiptLine-address"));
        for (const PlacedRow& r : p->preview()->strip()->plan()) QVERIFY(r.blockId != "address");
        // Size, alignment and the rule.
        w.tap("receiptSize-totals-xl");
        w.tap("receiptAlign-thanks-right");
        QVERIFY(!w.find("receiptAlign-totals-left"));  // totals has a fixed row layout
        QVERIFY(!w.find<QWidget>("receiptBlock-phone")->findChild<QLabel*>("receiptRuleMark"));
        w.tap("receiptLine-phone");
        QVERIFY(w.find<QWidget>("receiptBlock-phone")->findChild<QLabel*>("receiptRuleMark"));
        const ReceiptLayout& d = p->draft();
        QCOMPARE(d.block("totals")->size, QStringLiteral("xl"));
        QCOMPARE(d.block("thanks")->align, QStringLiteral("right"));
        QVERIFY(d.block("phone")->line);
        // The logo width moves by 5 between 20 and 100; at a limit the button stays fully visible.
        QCOMPARE(d.logoWidth, 50);
        w.tap("receiptLogoPlus");
        QCOMPARE(p->draft().logoWidth, 55);
        p->edit(p->draft().copyWith(std::nullopt, 100));
        auto* plus = w.find<MoveButton>("receiptLogoPlus");
        QVERIFY(!plus->hasTap());
        QCOMPARE(plus->contentOpacity(), 1.0);
        QCOMPARE(w.find<QLabel>("receiptLogoWidthValue")->text(), QStringLiteral("100%"));
        w.tap("receiptLogoMinus");
        QCOMPARE(p->draft().logoWidth, 95);
        // The customer always carries its hint.
        QVERIFY(w.find<QWidget>("receiptBlock-customer")->findChild<QLabel*>("receiptBlockHint"));
    }

    void noPermission() {
        Session::updateShop({{"id", 1},
                             {"name", "Baraka do'koni"},
                             {"phone", ""},
                             {"employee", {{"id", 9}, {"name", "Dilnoza"}, {"permissions", Json::array({"pos"})}}}});
        RdWindow w;
        ReceiptPrinterPage* p = w.page;
        QVERIFY(!p->editable());
        QVERIFY(w.find("receiptNoPerm"));
        QVERIFY(!w.find("receiptSaveInert"));
        QVERIFY(w.find("receiptBlocks")->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(!w.find<Chip>("receiptPaper-58")->hasTap());
        QVERIFY(!w.find<Chip>("receiptLogoAdd")->hasTap());
        // An empty shop phone is hinted on its card.
        QVERIFY(w.find<QWidget>("receiptBlock-phone")->findChild<QLabel*>("receiptBlockHint"));
        // The employee is the sample's seller.
        QCOMPARE(QString::fromStdString((*receipt_editor::receiptSample().seller)["name"].get<std::string>()),
                 QStringLiteral("Dilnoza"));
        // The test print still works.
        w.tap("receiptTestPrint");
        QVERIFY(support::spinUntil([&] { return printer->built.size() == 1; }));
        QVERIFY(patches().empty());
        QCOMPARE(logoPosts(), size_t(0));
    }

    // An employee's page is read-only all through: no control of a block changes
    // the draft, by tap or by keyboard, and none offers itself as tappable.
    void employeeControlsAreReadOnly_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("typed");
        QTest::newRow("show toggle") << "receiptBlockToggle-meta" << "";
        QTest::newRow("move up") << "receiptBlockUp-meta" << "";
        QTest::newRow("move down") << "receiptBlockDown-meta" << "";
        QTest::newRow("size chip") << "receiptSize-totals-xl" << "";
        QTest::newRow("align chip") << "receiptAlign-thanks-right" << "";
        QTest::newRow("rule line") << "receiptLine-phone" << "";
        QTest::newRow("logo wider") << "receiptLogoPlus" << "";
        QTest::newRow("note typed") << "receiptNote" << " Chek bilan.";
        QTest::newRow("thanks typed") << "receiptThanksField" << " Rahmat!";
    }
    void employeeControlsAreReadOnly() {
        QFETCH(QString, control);
        QFETCH(QString, typed);
        // The demo shop as it is (its design and logo), seen by an employee without settings.
        Json shop = Session::shop()->map();
        shop["employee"] = {{"id", 9}, {"name", "Dilnoza"}, {"permissions", Json::array({"pos"})}};
        Session::updateShop(shop);
        RdWindow w;
        ReceiptPrinterPage* p = w.page;
        QVERIFY(!p->editable());
        const ReceiptLayout base = p->base();
        if (typed.isEmpty()) {
            auto* t = w.find<DsTappable>(control);
            QVERIFY2(t, qPrintable(control));
            QVERIFY(!t->hasTap());
            w.tap(control);
        } else {
            QWidget* field = w.find<QWidget>(control);
            QVERIFY2(field, qPrintable(control));
            field->setFocus();
            QTest::keyClicks(field, typed);
            if (auto* line = qobject_cast<QLineEdit*>(field)) QCOMPARE(line->text(), base.thanks);
            if (auto* note = qobject_cast<QPlainTextEdit*>(field)) QCOMPARE(note->toPlainText(), base.note);
        }
        QVERIFY(p->draft() == base);
        QVERIFY(!p->dirty());
        QVERIFY(w.find("receiptNoPerm"));
        QVERIFY(!w.find("receiptSaveButton"));
    }

    void failedSaveKeepsDraft() {
        stub->onJson("PATCH", "/me", {{"error", "server"}, {"message", "Server xatosi"}}, 500);
        RdWindow w;
        ReceiptPrinterPage* p = w.page;
        const ReceiptLayout base = p->base();
        w.tap("receiptBlockToggle-meta");
        const ReceiptLayout draft = p->draft();
        w.tap("receiptSaveButton");
        QVERIFY(support::spinUntil([&] { return patches().size() == 1 && !p->saving(); }));
        QVERIFY(w.messenger.current());
        QCOMPARE(p->draft(), draft);
        QCOMPARE(p->base(), base);
        QVERIFY(p->dirty());
        QVERIFY(!p->savedShown());
        QVERIFY(w.find<DsButton>("receiptSaveButton")->tapEnabled());
    }

    void testPrintShowsDraftOnSavedPaperAndLogo() {
        RdWindow w;
        ReceiptPrinterPage* p = w.page;
        support::await(ReceiptLogo::warm(PrintPrefs::current().receiptLogo));
        QVERIFY(ReceiptLogo::bytesFor(PrintPrefs::current().receiptLogo));
        auto* note = w.find<QPlainTextEdit>("receiptNote");
        note->setPlainText(QStringLiteral("Sinov izohi 4417"));
        QVERIFY(p->dirty());
        w.tap("receiptTestPrint");
        QVERIFY(support::spinUntil([&] { return printer->built.size() == 1; }));
        // The saved 58 mm paper, the unsaved note and the saved logo.
        QVERIFY(std::abs(printer->formats.at(0).width - pdf::mm(58)) < 0.01);
        support::PdfRead pdf(printer->built.at(0));
        QVERIFY(pdf.ok());
        QVERIFY(pdf.allText().contains(QStringLiteral("Sinov izohi 4417")));
        QVERIFY(printer->built.at(0).contains("/Subtype /Image"));
        QVERIFY(patches().empty());
    }

    void malformedShopOpens() {
        Session::updateShop({{"id", 1},
                             {"name", 7},
                             {"receipt_layout", 42},
                             {"receipt_paper_mm", "keng"},
                             {"receipt_logo", 5},
                             {"card_number", Json::array()}});
        RdWindow w(1280);
        ReceiptPrinterPage* p = w.page;
        QVERIFY(!p->custom());
        QCOMPARE(p->draft(), ReceiptLayout());
        QCOMPARE(p->paper(), 0);
        QVERIFY(p->wide());
        QVERIFY(w.find("receiptRightColumn"));
        QVERIFY(!p->preview()->strip()->plan().isEmpty());
    }

    void profileEntryOpensDesigner() {
        Navigator root;
        auto* profile = new ProfileScreen;
        root.setFirst(profile);
        root.resize(390, 800);
        root.show();
        auto* tile = profile->findChild<DsTappable*>("profile-printers");
        QVERIFY(tile);
        tile->tap();
        QVERIFY(support::spinUntil([&] { return root.depth() == 2; }));
        auto* entry = root.top()->widget()->findChild<DsTappable*>("profilePrinter-receipt");
        QVERIFY(entry);
        entry->tap();
        QVERIFY(support::spinUntil([&] { return root.depth() == 3; }));
        // The printer settings of receipts: the designer is their page.
        auto* settings = qobject_cast<PrinterSettingsPage*>(root.top()->widget());
        QVERIFY(settings && settings->designer());
        QVERIFY(!root.top()->widget()->findChild<QWidget*>("standIn"));
    }

    // Every change of look ends on the animation kit's clock, also when the
    // view was rebuilt in its middle (each edit rebuilds the page).
    void changesEndOnTheKitClock() {
        RdWindow w;
        ReceiptPrinterPage* p = w.page;
        support::ManualClock clock;
        anim::AnimClock::setManual(true);
        struct Back {
            ~Back() { anim::AnimClock::setManual(false); }
        } back;
        const AppTokens& t = tk(p);

        // Showing the seller: the check fills, the card opens and takes its shown look, the bar cross-fades.
        w.tap("receiptBlockToggle-seller");
        auto* card = w.find("receiptBlock-seller");
        auto* check = w.find<Check>("receiptBlockCheck-seller");
        QVERIFY(check->run()->running());
        QCOMPARE(check->shownOn(), 0.0);
        auto* dim = qobject_cast<QGraphicsOpacityEffect*>(card->graphicsEffect());
        QVERIFY(dim && qAbs(dim->opacity() - 0.55) < 1e-9);
        QVERIFY(w.find("receiptBarLeaving"));
        const auto bodyHeight = [&] {
            QLayout* l = card->layout();
            return l->hasHeightForWidth() ? l->totalHeightForWidth(340) : l->totalSizeHint().height();
        };
        const int closed = bodyHeight();
        anim::AnimClock::advance(110);
        QVERIFY(check->shownOn() > 0 && check->shownOn() < 1);
        const int half = bodyHeight();
        QVERIFY(half > closed);
        anim::AnimClock::advance(110);  // 220: the body and the bar are done, the look goes on
        QVERIFY(bodyHeight() > half);
        QVERIFY(!w.find("receiptBarLeaving"));
        QVERIFY(!w.find("receiptBarContent")->graphicsEffect());
        QVERIFY(card->graphicsEffect());
        // An edit elsewhere rebuilds the card: the change carries on, not afresh.
        p->edit(p->draft().copyWith(std::nullopt, 55));
        card = w.find("receiptBlock-seller");
        QVERIFY(card->graphicsEffect());
        anim::AnimClock::advance(80);  // 300
        QVERIFY(!card->graphicsEffect());
        QCOMPARE(w.find<Check>("receiptBlockCheck-seller")->shownOn(), 1.0);

        // A size chip takes the accent over 180 ms.
        const QString size = p->draft().block("shop")->size == "s" ? "m" : "s";
        w.tap("receiptSize-shop-" + size);
        auto* chip = w.find<Chip>("receiptSize-shop-" + size);
        QVERIFY(chip->colourRun()->running());
        QVERIFY(chip->shownBackground() != t.accent);
        anim::AnimClock::advance(179);
        QVERIFY(chip->colourRun()->running());
        anim::AnimClock::advance(1);
        QVERIFY(!chip->colourRun()->running());
        QCOMPARE(chip->shownBackground(), t.accent);

        // The ripple of a press survives the rebuild its tap makes, and ends.
        auto* align = w.find<Chip>("receiptAlign-shop-left");
        QTest::mousePress(align, Qt::LeftButton, {}, QPoint(8, 8));
        QVERIFY(align->rippleRun()->running());
        const int64_t pressed = align->rippleRun()->startMs();
        QTest::mouseRelease(align, Qt::LeftButton, {}, QPoint(8, 8));
        auto* after = w.find<Chip>("receiptAlign-shop-left");
        QVERIFY(after != align);
        QVERIFY(after->rippleRun()->running());
        QCOMPARE(after->rippleRun()->startMs(), pressed);
        anim::AnimClock::advance(kRippleMs.count());
        QVERIFY(!after->rippleRun()->running());

        // The logo bar's fill moves from where it was.
        const double before = w.find<LogoBar>("receiptLogoBar")->shownFraction();
        w.tap("receiptLogoPlus");
        auto* bar = w.find<LogoBar>("receiptLogoBar");
        QCOMPARE(bar->shownFraction(), before);
        anim::AnimClock::advance(kBarFillMs.count());
        QCOMPARE(bar->shownFraction(), bar->fraction());
        QVERIFY(bar->fraction() > before);

        // Hiding closes the body over a picture of it: no control of the old body stays.
        QApplication::processEvents();  // laid out, as between two taps
        w.tap("receiptBlockToggle-meta");
        card = w.find("receiptBlock-meta");
        QVERIFY(!card->findChild<QWidget*>("receiptLine-meta"));
        QApplication::processEvents();
        const int open = bodyHeight();
        anim::AnimClock::advance(110);
        const int closing = bodyHeight();
        QVERIFY(closing < open);
        anim::AnimClock::advance(110);
        QVERIFY(bodyHeight() < closing);
        anim::AnimClock::advance(80);
        dim = qobject_cast<QGraphicsOpacityEffect*>(card->graphicsEffect());
        QVERIFY(dim && qAbs(dim->opacity() - 0.55) < 1e-9);

        // The saved notice leaves sliding up while it fades.
        p->cancelDraft();
        p->showSaved();
        QVERIFY(w.find("receiptSavedNotice"));
        const int noticeY = w.find("receiptSavedNotice")->y();
        w.tap("receiptLine-shop");
        auto* leaving = w.find("receiptSavedNoticeLeaving");
        QVERIFY(leaving);
        anim::AnimClock::advance(130);
        QVERIFY(leaving->y() < noticeY);
        anim::AnimClock::advance(130);
        QVERIFY(!w.find("receiptSavedNoticeLeaving"));
    }

    void changesEndAtOnceWithoutMotion() {
        auto appearance = std::make_shared<platform::FixedAppearance>(false, true);
        platform::setAppearance(appearance);
        RdWindow w;
        w.tap("receiptBlockToggle-seller");
        QVERIFY(!w.find<Check>("receiptBlockCheck-seller")->run()->running());
        QVERIFY(!w.find("receiptBlock-seller")->graphicsEffect());
        QVERIFY(!w.find("receiptBarLeaving"));
        w.tap("receiptSize-shop-s");
        QVERIFY(!w.find<Chip>("receiptSize-shop-s")->colourRun()->running());
        platform::setAppearance(std::make_shared<platform::FixedAppearance>());
    }

    // A long name is cut with an ellipsis inside its row, the rule mark right after it.
    void blockNameEllipsis_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("cut");
        QTest::newRow("room enough") << 360 << false;
        QTest::newRow("narrow") << 200 << true;
    }
    void blockNameEllipsis() {
        QFETCH(int, width);
        QFETCH(bool, cut);
        I18n::setLang(QStringLiteral("ru"));
        RdWindow w;
        w.page->edit(w.page->draft().setBlock("totals", [](const ReceiptBlock& b) {
            return b.copyWith(std::nullopt, true);
        }));
        auto* card = w.find("receiptBlock-totals");
        QVERIFY(support::spinUntil([&] { return card->width() > 0; }));
        auto* name = card->findChild<DsElidedText*>("receiptBlockName");
        auto* mark = card->findChild<QLabel*>("receiptRuleMark");
        auto* toggle = card->findChild<QWidget*>("receiptBlockToggle-totals");
        QVERIFY(name && mark && toggle);
        QCOMPARE(name->text(), i18n::t("rbTotals"));
        // The page keeps a minimum width: the card is made as narrow as asked.
        card->resize(width, card->height());
        card->layout()->activate();
        QCOMPARE(name->shownText().endsWith(QChar(0x2026)), cut);
        if (!cut) QCOMPARE(name->shownText(), name->text());
        QVERIFY(QFontMetrics(name->style().font).horizontalAdvance(name->shownText()) <= name->width());
        // The mark follows the name and stays inside the tap area.
        QCOMPARE(mark->x(), name->geometry().right() + 1 + 10);
        QVERIFY(mark->geometry().right() <= toggle->width());
        I18n::setLang(QStringLiteral("uz"));
    }
};

QTEST_MAIN(TstReceiptDesigner)
#include "tst_receipt_designer.moc"

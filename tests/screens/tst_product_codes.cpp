// The product card's codes: cleaning and the six-character rule, adding,
// removing, generating and the scale PLU against a stand-in service with
// their failures, the shared busy flag, the codes shown before and after the
// load, label codes, the label sheet's item, copies and stored price choice;
// the PLU sample's bars and a printed label read back by a barcode decoder;
// and, end to end, a card of the demo shop taking a wedge scan and printing.
#include "core/api.h"
#include "core/barcode.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/print_settings.h"
#include "core/session.h"
#include "screens/inventory/inv_common.h"
#include "screens/inventory/inventory_screen.h"
#include "screens/inventory/product_codes.h"
#include "screens/inventory/product_edit.h"
#include "ui/print/pdf_print.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/navigator.h"
#include "ui/print/print_service.h"
#include "ui/toast.h"

#include "support/demo_sign_in.h"
#include "support/fixtures.h"
#include "support/notice_window.h"
#include "support/pdf_read.h"
#include "support/service_fixture.h"
#include "support/stub_service.h"
#include "support/toast_log.h"
#include "support/wait.h"
#include "support/wedge.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Builds the product that the tests start from, with the keys of extra written over the base ones.
// A null value therefore replaces the stored one: {"barcode", nullptr} gives a product without a
// code of its own.
Product pcProduct(const Json& extra = Json::object()) {
    Json p = {{"id", 77}, {"name", "Olma (qizil)"}, {"unit", "kg"}, {"sell_price", 16000}, {"cost_price", 12000},
              {"stock", 18}, {"barcode", "4780012345677"}};
    for (const auto& [k, v] : extra.items()) p[k] = v;
    return Product(p);
}

// Puts a shop of the given type into the session. Callers do this before they build a card,
// because the card's form and its label rules depend on the type; "oltin" is the one tested as
// gold. The gold_prices value is a string that holds JSON text, not a nested object.
void pcShop(const char* type) {
    Session::updateShop({{"id", 1}, {"name", "Baraka do'koni"}, {"shop_type", type},
                         {"gold_prices", R"({"585":800000})"}});
}

// A print service that takes every job as printed through the dialog,
// building its document as a real one would.
class PcFakePrint : public pdf_print::Service {
public:
    // Counts the calls of printDialog, including one whose document came out empty, since it goes
    // up before the build.
    int dialogs = 0;
    QCoro::Task<pdf_print::Info> info() override { co_return pdf_print::Info{}; }
    QCoro::Task<std::optional<pdf_print::Printer>> choosePrinter(QWidget*, QString) override { co_return std::nullopt; }
    QCoro::Task<bool> printDirect(pdf_print::Build, QString, QString, QString, pdf::PageFormat) override {
        co_return false;
    }
    // Runs the build callback that it is given, so the labels hook set in init() is reached just
    // as with real printing. Empty bytes count as a print that did not happen.
    QCoro::Task<bool> printDialog(pdf_print::Build build, QString, pdf::PageFormat format) override {
        ++dialogs;
        // The task is kept in a local variable and moved into the await, so it lives in this
        // coroutine's frame until the bytes are there.
        QCoro::Task<QByteArray> built = build(format);
        const QByteArray bytes = co_await std::move(built);
        co_return !bytes.isEmpty();
    }
    QCoro::Task<void> share(QByteArray, QString) override { co_return; }
    QCoro::Task<QList<QImage>> rasterise(QByteArray, QList<int>, int) override { co_return QList<QImage>{}; }
};

// The arguments of one call of the labels hook. The copies of a label are separate entries in
// jobs, so eight copies make one call with eight jobs.
struct PcLabelCall {
    QList<LabelItem> jobs;
    bool gold = false, withPrice = false, frame = false;
};

// The card as the stock screen pushes it: the second page of a navigator.
struct PcWindow : support::NoticeWindow {
    // The page under the card. With it the navigator's depth is 2 while the card is open, 3 with
    // the label sheet on top, and the card can be popped.
    QWidget* first = new QWidget;
    ProductEditPage* card;
    support::ToastLog toasts{&root};
    // Mounts the first page and pushes the card over it, then spins the event loop until the push
    // has taken place. A test can use the card as soon as the constructor returns, but its list of
    // codes may still be loading; tests that need the list wait for codesLoaded().
    explicit PcWindow(const Product& p) : card(new ProductEditPage(p)) {
        mount(first, 390, 900);
        // The navigator and the card are passed as parameters, not captured. The lambda is a
        // temporary that is gone after this statement, while parameters are copied into the
        // coroutine's frame and stay valid if it is still suspended.
        [](Navigator* nav, ProductEditPage* c) -> QCoro::Task<void> {
            const QString name = QStringLiteral("product");
            co_await nav->push(c, name);
        }(&root, card);
        support::spinUntil([&] { return root.depth() == 2; });
    }
    // Views added to a shown page show once their queued show has run.
    template <class T>
    T* find(const char* name) const {
        // Returns the first child with this name, or null if it is missing or hidden when the wait
        // runs out. A check that something is absent therefore takes the whole wait. The search
        // stops at the first match, so a hidden widget hides a visible one of the same name behind
        // it.
        T* found = nullptr;
        support::spinUntil(
            [&] {
                auto* w = root.findChild<T*>(QString::fromLatin1(name));
                // Visibility is asked relative to the window's root, so the answer does not depend
                // on whether the window itself is on a screen.
                found = w && w->isVisibleTo(&root) ? w : nullptr;
                return found != nullptr;
            },
            300);
        return found;
    }
    // Reads the codes off the rows on the card, not from its data, so a test sees what a user
    // would. Pending events run first, to let rows that were just added or hidden settle. Rows
    // that are hidden inside the card are left out.
    QStringList codeRows() const {
        QCoreApplication::processEvents();
        QStringList out;
        for (QWidget* row : card->findChildren<QWidget*>("product-code-row"))
            if (row->isVisibleTo(card)) out << row->property("code").toString();
        return out;
    }
    // Counts the visible delete buttons, again after pending events. Before the list is loaded the
    // product's own code has a row but no such button, so this can be lower than the number of
    // rows.
    int deleteButtons() const {
        QCoreApplication::processEvents();
        int n = 0;
        for (auto* b : card->findChildren<DsIconButton*>("product-code-delete")) n += b->isVisibleTo(card) ? 1 : 0;
        return n;
    }
    // Gives an empty string when no toast was shown, so a comparison fails with a readable message
    // where last() on an empty list would stop the program.
    QString lastToast() const { return toasts.shown.isEmpty() ? QString() : toasts.shown.last().title; }
    QString lastToastText() const { return toasts.shown.isEmpty() ? QString() : toasts.shown.last().subtitle; }
};

// The picture on white with a quiet zone, as a reader would see it on paper.
QImage pcOnWhite(QWidget* w, int quiet = 24) {
    // The margin is added on both sides: a widget of 100 by 50 with the default 24 gives a picture
    // of 148 by 98. Barcode readers need this blank space to find where the bars begin and end.
    QImage img(w->size() + QSize(2 * quiet, 2 * quiet), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    // Passing DrawChildren alone leaves out the window background that render() paints by default,
    // so what the widget does not paint itself stays white.
    w->render(&p, QPoint(quiet, quiet), QRegion(), QWidget::DrawChildren);
    return img;
}

// The service's form of a refusal: a machine-readable code under "error" and a text for people
// under "message". Some failures show that text to the user and others a general one, so the tests
// give each message its own wording.
support::StubReply pcFail(const char* code, const char* message, int status) {
    return support::StubReply::json({{"error", code}, {"message", message}}, status);
}

} // namespace

// Each test runs against its own stub service, made in init() and taken down in cleanup(). The
// stub's handlers sleep while the test goes on working with the card, so what both sides touch is
// atomic and held by shared pointers that the handlers copy. A test that closes the gate sees the
// card between a request and its answer; opening it lets the answer out.
class TstProductCodes : public QObject, public support::ServiceFixture {
    Q_OBJECT

    std::shared_ptr<PcFakePrint> printer;
    // Filled by the hook that init() installs. The hook holds its own pointer to the list, so the
    // list lives as long as either of them.
    std::shared_ptr<QList<PcLabelCall>> labels;
    // Answers held back until the test lets them go.
    std::shared_ptr<std::atomic<bool>> gate;
    Json listAnswer;
    // The HTTP status for the list of codes. Anything but 200 turns the answer into a refusal;
    // tests that want a failed load set it before they open the card, since the load starts with
    // the card.
    std::shared_ptr<std::atomic<int>> listStatus;

    // Starts a stub with the answers that opening a card needs: the codes, the suppliers and the
    // batches. The gate is open and the status is 200 at first, so a test that changes neither
    // gets a normal load. Tests add their own routes to the running stub afterwards.
    void serve() {
        stub = std::make_unique<support::StubService>();
        gate = std::make_shared<std::atomic<bool>>(true);
        listStatus = std::make_shared<std::atomic<int>>(200);
        // Holds a handler until the gate opens, but for no more than about five seconds (1000
        // steps of 5 ms). After that the answer goes out anyway, so a gate that was left closed
        // cannot hang the run.
        auto wait = [g = gate] {
            for (int i = 0; i < 1000 && !*g; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        };
        // The product's own code comes first and is followed by a second one with a leading zero,
        // which would be lost if codes were ever treated as numbers.
        const Json list = Json::array({{{"barcode", "4780012345677"}}, {{"barcode", "0123456789012"}}});
        // The status is read after the wait, so a test may still change it while the request is
        // held.
        stub->on("GET", "/products/77/barcodes", [wait, list, st = listStatus](const support::RecordedRequest&) {
            wait();
            if (*st != 200) return pcFail("server", "Ichki xato", *st);
            return support::StubReply::json(list);
        });
        stub->on("GET", "/suppliers", [](const support::RecordedRequest&) {
            return support::StubReply::json(Json::array());
        });
        // The more block lists the batches too: an answer, so that only the codes' own failures toast.
        stub->on("GET", "/products/77/batches", [](const support::RecordedRequest&) {
            return support::StubReply::json(Json::array());
        });
        QVERIFY(stub->start());
        // The address is read from the stub once it runs, so this line has to stay after the
        // start.
        Api::setBaseEndpoint(stub->base());
    }

    std::vector<support::RecordedRequest> sent(const char* method, const char* path) const {
        return stub->requestsTo(method, path);
    }

private slots:
    // The session comes first, because pcShop() writes the shop into it. The print service and the
    // labels hook are replaced for every test, so counts and recorded calls start from zero.
    void init() {
        beginCase();
        Session::init();
        serve();
        pcShop("oziq");
        printer = std::make_shared<PcFakePrint>();
        pdf_print::setService(printer);
        labels = std::make_shared<QList<PcLabelCall>>();
        // Records the arguments in place of drawing labels. The returned bytes are no real PDF,
        // but they are not empty, and that is what makes PcFakePrint report the job as printed.
        print_service::setLabelsPdf([l = labels](QList<LabelItem> jobs, bool gold, bool withPrice,
                                                 bool frame) -> QCoro::Task<QByteArray> {
            l->append({jobs, gold, withPrice, frame});
            co_return QByteArray("%PDF-labels");
        });
    }
    // Opens the gate before anything is taken down, so that handlers still waiting can finish. The
    // short spin then lets late answers reach their coroutines while the session, the print hooks
    // and the service are still in place.
    void cleanup() {
        *gate = true;
        support::spinFor(50);
        print_service::reset();
        pdf_print::setService(nullptr);
        Session::reset();
        stopService();
    }

    // ---- adding a code ------------------------------------------------------------------------------

    void cleaningAndTheSixCharacterRule_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");  // empty: nothing is sent
        // Blanks and dashes are dropped: 478, 0012, 3456 and 77 join to the 13 digits
        // 4780012345677.
        QTest::newRow("13 digits broken by blanks and dashes") << "478 0012-3456 77" << "4780012345677";
        QTest::newRow("tabs and a line break") << "\t478001\n2345677 " << "4780012345677";
        // Six characters are typed, but five remain without the dash. The length is measured after
        // the cleaning, so nothing is sent.
        QTest::newRow("five characters with a dash") << "1234-5" << "";
        QTest::newRow("five after cleaning") << " 1 2 3 4 5 " << "";
        QTest::newRow("six exactly") << "123456" << "123456";
        // The dash goes, while the underscore and the case of the letters stay, which leaves seven
        // characters. The code field itself takes digits only, so text like this has to be handed
        // to addCode() directly.
        QTest::newRow("letters keep their case, underscores stay") << "ab-CD_12" << "abCD_12";
    }
    // Calls addCode() without going through the field. A code that is too short must leave no
    // trace at all: no request, no toast, and an error that was already on the card stays there.
    void cleaningAndTheSixCharacterRule() {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        stub->on("POST", "/products/77/barcodes", [](const support::RecordedRequest&) {
            return support::StubReply::json(pcProduct().map());
        });
        PcWindow w(pcProduct());
        QVERIFY(support::spinUntil([&] { return w.card->codesLoaded(); }));
        // An old error is put up first, because both outcomes concern it: a code that is too short
        // leaves it, an accepted one clears it.
        w.card->setError(QStringLiteral("eski xato"));
        support::await(w.card->addCode(typed));
        const auto posts = sent("POST", "/products/77/barcodes");
        if (expected.isEmpty()) {
            QCOMPARE(int(posts.size()), 0);
            QVERIFY(w.toasts.shown.isEmpty());
            QCOMPARE(w.card->error(), QStringLiteral("eski xato"));
            return;
        }
        QCOMPARE(int(posts.size()), 1);
        // The whole body is compared, so any further key sent beside the barcode would fail here.
        QCOMPARE(posts[0].json(), (Json{{"barcode", expected.toStdString()}}));
        QCOMPARE(w.card->error(), QString());
        QCOMPARE(w.lastToast(), i18n::t("toastCodeAdded"));
        QCOMPARE(w.lastToastText(), expected);
    }

    void codeFieldButtonsAndEnter() {
        support::ManualClock clock(clock_::nowMs());
        stub->on("POST", "/products/77/barcodes", [](const support::RecordedRequest&) {
            return support::StubReply::json(pcProduct().map());
        });
        *gate = false;
        // The product has no code of its own, so until the list arrives there is nothing to show
        // and the hint is the general text. The gate has to be closed before this line, because
        // the card asks for its codes as it opens.
        PcWindow w(pcProduct({{"barcode", nullptr}}));
        ProductCodeField* field = w.card->codeField();
        QVERIFY(field);
        // The hint is the first shown code once the list is there.
        QCOMPARE(field->edit()->placeholderText(), i18n::t("addBarcode"));
        *gate = true;
        QVERIFY(support::spinUntil([&] { return w.card->codesLoaded(); }));
        QCOMPARE(field->edit()->placeholderText(), QStringLiteral("4780012345677"));
        QVERIFY(!field->addButton()->isVisibleTo(field));
        QVERIFY(!field->clearButton()->isVisibleTo(field));
        QVERIFY(field->scanButton()->isVisibleTo(field));
        field->edit()->setFocus();
        // The letter and the dash are dropped while typing, which leaves 12345. With five digits
        // there is something to clear but not yet enough to add, so just the clear button shows;
        // the sixth digit, typed below, brings out the add button.
        support::handType(field->edit(), "12a3-45");  // only digits go in
        QCOMPARE(field->text(), QStringLiteral("12345"));
        QVERIFY(field->clearButton()->isVisibleTo(field));
        QVERIFY(!field->addButton()->isVisibleTo(field));
        support::handType(field->edit(), "6");
        QVERIFY(field->addButton()->isVisibleTo(field));
        field->clearButton()->tap();
        QCOMPARE(field->text(), QString());
        QVERIFY(!field->clearButton()->isVisibleTo(field));
        support::handType(field->edit(), "4780099900015");
        // Return does the same as the add button and sends the field's text through the card.
        QTest::keyClick(field->edit(), Qt::Key_Return);
        QVERIFY(support::spinUntil([&] { return sent("POST", "/products/77/barcodes").size() == 1; }));
        // Accepted: the field empties and the list loads again.
        QVERIFY(support::spinUntil([&] { return field->text().isEmpty(); }));
        // The first request came from opening the card, the second from the accepted code.
        QVERIFY(support::spinUntil([&] { return sent("GET", "/products/77/barcodes").size() == 2; }));
    }

    void addAnswers_data() {
        QTest::addColumn<int>("status");  // 0: the service is out of reach
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("banner");
        // A code of the service's that the card knows gets its own text. The other refusals, a
        // server error and a dead connection all share the general one, and the service's message
        // is not shown in the banner.
        QTest::newRow("taken by another product") << 409 << "barcode_taken" << i18n::t("barcodeTaken");
        QTest::newRow("another refusal") << 400 << "bad_barcode" << i18n::t("error");
        QTest::newRow("server error") << 500 << "server" << i18n::t("error");
        QTest::newRow("offline") << 0 << "" << i18n::t("error");
    }
    // A failed add is reported in the card's banner, unlike a failed removal, which is a toast.
    // The typed code has to survive, so that the user can correct it or try again.
    void addAnswers() {
        QFETCH(int, status);
        QFETCH(QString, error);
        QFETCH(QString, banner);
        const std::string code = error.toStdString();
        stub->on("POST", "/products/77/barcodes", [code, status](const support::RecordedRequest&) {
            return pcFail(code.c_str(), "Rad etildi", status);
        });
        PcWindow w(pcProduct());
        QVERIFY(support::spinUntil([&] { return w.card->codesLoaded(); }));
        // The address changes after the list has loaded, so that the card opens normally and just
        // the add meets a port where no service is expected.
        if (status == 0) Api::setBaseEndpoint(QStringLiteral("http://127.0.0.1:9"));
        w.card->codeField()->edit()->setText(QStringLiteral("4780050000026"));
        // Counted before the add, so that a reload caused by it would show as a difference.
        const int loads = int(sent("GET", "/products/77/barcodes").size());
        support::await(w.card->addCode(w.card->codeField()->text()));
        QCOMPARE(w.card->error(), banner);
        QVERIFY(w.find<DsBanner>("product-error"));
        // No toast, the typed code stays, the list is not asked again.
        QVERIFY(w.toasts.shown.isEmpty());
        QCOMPARE(w.card->codeField()->text(), QStringLiteral("4780050000026"));
        // Gives a reload that should not happen the time to reach the stub before the count is
        // compared.
        support::spinFor(50);
        QCOMPARE(int(sent("GET", "/products/77/barcodes").size()), loads);
    }

    // ---- removing -----------------------------------------------------------------------------------

    void removeSendsTheCodeAsOnePathSegment_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("status");
        QTest::newRow("plain digits") << "0123456789012" << "/products/77/barcodes/0123456789012" << 200;
        // An unescaped slash would split the code into two path segments, and the request would
        // name another resource. It goes out as %2F and the blank as %20.
        QTest::newRow("a slash and a blank") << "AB/12 34" << "/products/77/barcodes/AB%2F12%2034" << 200;
        // Left as they are, the question mark would begin a query and the hash sign a fragment,
        // cutting the code short. They become %3F and %23, and the percent sign itself becomes
        // %25.
        QTest::newRow("query and fragment marks") << "A?b#1%" << "/products/77/barcodes/A%3Fb%231%25" << 200;
        QTest::newRow("refused") << "0123456789012" << "/products/77/barcodes/0123456789012" << 404;
    }
    void removeSendsTheCodeAsOnePathSegment() {
        QFETCH(QString, code);
        QFETCH(QString, target);
        QFETCH(int, status);
        // The path is a pattern here, so that one route takes every code, whatever characters it
        // holds.
        stub->on("DELETE", "^/products/77/barcodes/.*$", [status](const support::RecordedRequest&) {
            return status == 200 ? support::StubReply::json(Json::object())
                                 : pcFail("not_found", "Bunday kod yo'q", status);
        });
        PcWindow w(pcProduct());
        QVERIFY(support::spinUntil([&] { return w.card->codesLoaded(); }));
        const int loads = int(sent("GET", "/products/77/barcodes").size());
        support::await(w.card->removeCode(code));
        std::vector<support::RecordedRequest> deletes;
        // Picks requests by method alone. A removal sent to a wrong path would still be found here
        // and then fail on its target, not go unnoticed.
        for (const auto& r : stub->requests())
            if (r.method == "DELETE") deletes.push_back(r);
        QCOMPARE(int(deletes.size()), 1);
        // The target is the path as it was sent, with its escapes; the path compared on the next
        // line is the decoded one. Together they show that the code was escaped once and comes
        // back unchanged.
        QCOMPARE(QString::fromStdString(deletes[0].target), target);
        QCOMPARE(QString::fromStdString(deletes[0].path), "/products/77/barcodes/" + code);
        if (status == 200) {
            QCOMPARE(w.toasts.shown.last().tone, QStringLiteral("accent"));
            QCOMPARE(w.lastToast(), i18n::t("toastCodeRemoved"));
            QCOMPARE(w.lastToastText(), code);
        } else {
            // On a refusal the title is general and the service's own message goes below it.
            QCOMPARE(w.lastToast(), i18n::t("error"));
            QCOMPARE(w.lastToastText(), QStringLiteral("Bunday kod yo'q"));
        }
        // Either way the list is read again.
        QVERIFY(support::spinUntil([&] { return int(sent("GET", "/products/77/barcodes").size()) == loads + 1; }));
    }

    // ---- shown codes --------------------------------------------------------------------------------

    void shownCodesBeforeAndAfterTheLoad() {
        *gate = false;
        // The gate is closed before the card opens, so the list request hangs and the card stays
        // in its state before the load for as long as the test needs.
        PcWindow w(pcProduct());
        // The rows of codes belong to the block that setMore() unfolds; while it is closed they do
        // not count as visible.
        w.card->setMore(true);
        // Before the list: the product's own code, without a delete button, counted once.
        QCOMPARE(w.codeRows(), QStringList{"4780012345677"});
        QCOMPARE(w.deleteButtons(), 0);
        QCOMPARE(w.card->findChild<QWidget*>("product-barcodes")->findChild<QLabel*>("section-trailing")->text(),
                 QStringLiteral("1 ta"));
        *gate = true;
        QVERIFY(support::spinUntil([&] { return w.card->codesLoaded(); }));
        // Both codes now come from the service. The product's own code is one of them, so it must
        // not appear a second time.
        QCOMPARE(w.codeRows(), (QStringList{"4780012345677", "0123456789012"}));
        QCOMPARE(w.deleteButtons(), 2);
        QCOMPARE(w.card->findChild<QWidget*>("product-barcodes")->findChild<QLabel*>("section-trailing")->text(),
                 QStringLiteral("2 ta"));
    }

    // A list that fails to load is no reason to disturb the user: the card goes on showing the
    // product's own code, shows no toast and does not count as loaded.
    void aFailedLoadKeepsTheOwnCode() {
        *listStatus = 500;
        PcWindow w(pcProduct());
        w.card->setMore(true);
        QVERIFY(support::spinUntil([&] { return sent("GET", "/products/77/barcodes").size() == 1; }));
        // A slow machine may still be laying the rows out when the answer comes.
        QVERIFY(support::spinUntil([&] { return w.codeRows() == QStringList{"4780012345677"}; }));
        // The wait above ends when the request arrives at the stub, so this gives the failed
        // answer time to reach the card and do its worst.
        support::spinFor(100);
        QVERIFY(!w.card->codesLoaded());
        QCOMPARE(w.codeRows(), QStringList{"4780012345677"});
        QVERIFY(w.toasts.shown.isEmpty());
    }

    void shownCodes_data() {
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QStringList>("server");
        QTest::addColumn<QString>("own");
        QTest::addColumn<QStringList>("shown");
        // The service's list holds a code, but it is ignored until it counts as loaded; the
        // product's own code stands in for it.
        QTest::newRow("before, with a code") << false << QStringList{"9"} << "4780012345677" << QStringList{"4780012345677"};
        QTest::newRow("before, without") << false << QStringList{} << "" << QStringList{};
        // The service's order is kept as it is; the product's own code A is not moved to the
        // front.
        QTest::newRow("loaded in the server's order") << true << QStringList{"B", "A"} << "A" << QStringList{"B", "A"};
        // Once loaded, an empty list is an answer too. The product's own code is not used to fill
        // it, or a removed code would seem to be still there.
        QTest::newRow("loaded and empty") << true << QStringList{} << "4780012345677" << QStringList{};
    }
    // Tests the choice as a plain function of its three inputs, with no card and no service.
    void shownCodes() {
        QFETCH(bool, loaded);
        QFETCH(QStringList, server);
        QFETCH(QString, own);
        QFETCH(QStringList, shown);
        QList<ProductBarcode> list;
        for (const QString& c : server) list << ProductBarcode(Json{{"barcode", c.toStdString()}});
        QCOMPARE(product_codes::shownCodes(loaded, list, own), shown);
    }

    // ---- generate and the scale PLU share one busy flag ---------------------------------------------

    void busyCoversGenerateAndPlu() {
        stub->on("POST", "/products/77/barcode", [g = gate](const support::RecordedRequest&) {
            for (int i = 0; i < 1000 && !*g; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return support::StubReply::json({{"barcode", "2000000000015"}});
        });
        stub->on("POST", "/products/77/plu", [](const support::RecordedRequest&) {
            return support::StubReply::json({{"plu", "41"}, {"sample_barcode", "2200041010009"}});
        });
        PcWindow w(pcProduct());
        w.card->setMore(true);
        // The list has to be in before the gate closes, because its handler waits on the same gate
        // as the one that makes a code.
        QVERIFY(support::spinUntil([&] { return w.card->codesLoaded(); }));
        *gate = false;
        auto* make = w.find<DsButton>("product-make-code");
        QVERIFY(make && make->tapEnabled());
        make->tap();
        // Checked straight after the tap, with no spin between: the flag goes up before any
        // answer, so a second tap cannot slip in.
        QVERIFY(w.card->busy());
        // All three are off while one runs; a call that gets through does nothing.
        QVERIFY(!w.find<DsButton>("product-make-code")->tapEnabled());
        QVERIFY(!w.find<DsButton>("product-plu-make")->tapEnabled());
        // The calls skip the buttons, which are off, to show that the methods check the flag
        // themselves. They return at once and send nothing, as the two counts below confirm.
        support::await(w.card->makePlu());
        support::await(w.card->removePlu());
        QCOMPARE(int(sent("POST", "/products/77/plu").size()), 0);
        QCOMPARE(int(stub->requestsTo("DELETE", "/products/77/plu").size()), 0);
        // Adding a code does not wait for it.
        QVERIFY(w.find<DsButton>("product-codes-print")->tapEnabled());
        // The count is taken while the answer is still held, so the reload that follows the new
        // code is exactly one more.
        const int loads = int(sent("GET", "/products/77/barcodes").size());
        *gate = true;
        QVERIFY(support::spinUntil([&] { return !w.card->busy(); }));
        QCOMPARE(int(sent("POST", "/products/77/barcode").size()), 1);
        // Making a code sends no body at all, while making a PLU sends an empty JSON object.
        QVERIFY(sent("POST", "/products/77/barcode")[0].body.empty());
        QCOMPARE(w.lastToast(), i18n::t("barcodeMade"));
        QCOMPARE(w.lastToastText(), QStringLiteral("2000000000015"));
        QVERIFY(support::spinUntil([&] { return int(sent("GET", "/products/77/barcodes").size()) == loads + 1; }));
        QVERIFY(w.find<DsButton>("product-make-code")->tapEnabled());
        QVERIFY(w.find<DsButton>("product-plu-make")->tapEnabled());
    }

    // Here the service's message is joined to the title after a colon and the second line stays
    // empty, unlike the PLU's failure, which puts the message on the second line. The flag must
    // also be down again, or the buttons would stay off.
    void generateFails() {
        stub->on("POST", "/products/77/barcode", [](const support::RecordedRequest&) {
            return pcFail("limit", "Kodlar tugadi", 409);
        });
        PcWindow w(pcProduct());
        support::await(w.card->makeCode());
        QVERIFY(!w.card->busy());
        QCOMPARE(w.lastToast(), i18n::t("error") + QStringLiteral(": Kodlar tugadi"));
        QCOMPARE(w.lastToastText(), QString());
    }

    void pluAnswers_data() {
        QTest::addColumn<QString>("answer");  // empty: refused
        QTest::addColumn<QString>("plu");
        QTest::addColumn<QString>("sampleText");
        QTest::addColumn<bool>("bars");
        QTest::addColumn<QString>("caption");  // the weight that the shown code carries
        QTest::newRow("with a sample") << R"({"plu":"41","sample_barcode":"2200041010009"})" << "41" << "2200041010009"
                                       << true << "1 kg namuna kodi";
        // The weight is read from the code: after 22 and the PLU as 00041 come the digits 00500,
        // which are 500 grams, so the caption says 0.5 kg.
        QTest::newRow("a sample of 0.5 kg") << R"({"plu":"41","sample_barcode":"2200041005004"})" << "41" << "2200041005004"
                                            << true << "0.5 kg namuna kodi";
        // The PLU arrives as a JSON number, not a string, and is still shown as 42. Without a
        // sample there is a dash in its place, no bars, and a caption that names no weight.
        QTest::newRow("a number without a sample") << R"({"plu":42})" << "42" << "—" << false << "Namuna kodi";
        QTest::newRow("refused") << "" << "" << "" << false << "";
    }
    // Makes a PLU through the service and then compares the card's state, the toast and the
    // widgets. The sample that the service sends is the one shown, not one made on the device.
    void pluAnswers() {
        QFETCH(QString, answer);
        QFETCH(QString, plu);
        QFETCH(QString, sampleText);
        QFETCH(bool, bars);
        QFETCH(QString, caption);
        const std::string body = answer.toStdString();
        stub->on("POST", "/products/77/plu", [body](const support::RecordedRequest&) {
            if (body.empty()) return pcFail("no_plu", "PLU berib bo'lmadi", 409);
            return support::StubReply::json(Json::parse(body));
        });
        PcWindow w(pcProduct());
        QVERIFY(support::spinUntil([&] { return w.card->codesLoaded(); }));
        w.card->setMore(true);
        QVERIFY(w.find<DsButton>("product-plu-make"));
        support::await(w.card->makePlu());
        QCOMPARE(sent("POST", "/products/77/plu")[0].json(), Json::object());
        QVERIFY(!w.card->busy());
        // A refusal leaves the card as it was: there is no PLU, and the button that makes one is
        // still offered.
        if (answer.isEmpty()) {
            QVERIFY(!w.card->plu());
            QCOMPARE(w.lastToast(), i18n::t("error"));
            QCOMPARE(w.lastToastText(), QStringLiteral("PLU berib bo'lmadi"));
            QVERIFY(w.find<DsButton>("product-plu-make"));
            return;
        }
        QCOMPARE(w.card->plu(), std::optional<QString>(plu));
        QCOMPARE(w.lastToast(), i18n::t("scaleMade"));
        QCOMPARE(w.lastToastText(), plu);
        QCOMPARE(w.find<QLabel>("product-plu")->text(), plu);
        QCOMPARE(w.find<QLabel>("product-plu-sample")->text(), sampleText);
        QVERIFY(w.find<QLabel>("product-plu-sample-caption"));
        QCOMPARE(w.find<QLabel>("product-plu-sample-caption")->text(), caption);
        // For the row without a sample the result is null, which find() gives after its whole
        // wait.
        QCOMPARE(w.find<Ean13View>("product-plu-bars") != nullptr, bars);
        QVERIFY(w.find<DsButton>("product-plu-remove"));
    }

    // The sample made on the device carries 2 kg (02000 in grams): its caption says so in every language.
    void deviceSampleCaption_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("caption");
        QTest::newRow("uz") << "uz" << QString::fromUtf8("2 kg namuna kodi");
        QTest::newRow("uz_cyrl") << "uz_cyrl" << QString::fromUtf8("2 кг намуна коди");
        QTest::newRow("ru") << "ru" << QString::fromUtf8("Пример кода на 2 кг");
    }
    void deviceSampleCaption() {
        QFETCH(QString, lang);
        QFETCH(QString, caption);
        // The language is set before the window is built, so that the card's texts are made in it.
        I18n::setLang(lang);
        PcWindow w(pcProduct({{"plu", "123"}}));
        QVERIFY(support::spinUntil([&] { return w.card->codesLoaded(); }));
        w.card->setMore(true);
        // Made up of 22, the PLU padded to 00123, the weight 02000 and a check digit. The first
        // twelve digits, weighted 1 and 3 in turn, give 8 + 3 * 4 = 20, already a multiple of ten,
        // so the check digit is 0.
        QCOMPARE(w.find<QLabel>("product-plu-sample")->text(), QStringLiteral("2200123020000"));
        QVERIFY(w.find<QLabel>("product-plu-sample-caption"));
        QCOMPARE(w.find<QLabel>("product-plu-sample-caption")->text(), caption);
        // Goes back to the language of the other tests. Qt Test runs a data function before
        // init(), and several of them fetch their expected texts with i18n::t at that moment.
        I18n::setLang(QStringLiteral("uz"));
    }

    // Removes a PLU twice: first on an open card, where the PLU and its sample must go together,
    // then on a card that is closed while the answers are still held. The inner block destroys the
    // first window before the second one opens.
    void removePluAndClosedCards() {
        stub->on("DELETE", "/products/77/plu", [](const support::RecordedRequest&) {
            return support::StubReply::json(Json::object());
        });
        {
            PcWindow w(pcProduct({{"plu", "7"}}));
            // The sample is made on the device when the card opens.
            QCOMPARE(w.card->sampleBarcode(), std::optional<QString>(barcode::scaleBarcode("7")));
            QVERIFY(support::spinUntil([&] { return w.card->codesLoaded(); }));
            w.card->setMore(true);
            support::await(w.card->removePlu());
            QVERIFY(!w.card->plu());
            QVERIFY(!w.card->sampleBarcode());
            QCOMPARE(w.lastToast(), i18n::t("scaleRemoved"));
            QCOMPARE(w.lastToastText(), QStringLiteral("Olma (qizil)"));
            QVERIFY(w.find<DsButton>("product-plu-make"));
        }
        // A card closed before the answers: the PLU tells nothing, a removed code still does.
        stub->on("DELETE", "^/products/77/barcodes/.*$", [g = gate](const support::RecordedRequest&) {
            for (int i = 0; i < 1000 && !*g; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return support::StubReply::json(Json::object());
        });
        stub->on("DELETE", "/products/77/plu", [g = gate](const support::RecordedRequest&) {
            for (int i = 0; i < 1000 && !*g; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return support::StubReply::json(Json::object());
        });
        PcWindow w(pcProduct({{"plu", "7"}}));
        // Turns null when the card is deleted, which lets the test wait for its real end and not
        // just for the pop.
        QPointer<ProductEditPage> card(w.card);
        *gate = false;
        // Both calls start at once and stop at their held requests. The tasks are kept, so that
        // the test can await them after the card is gone.
        QCoro::Task<void> plu = w.card->removePlu();
        QCoro::Task<void> code = w.card->removeCode(QStringLiteral("4780012345677"));
        w.root.pop();
        // The answers are let go after the card is destroyed, so both coroutines have to finish
        // without touching it.
        QVERIFY(support::spinUntil([&] { return !card; }));
        *gate = true;
        support::await(std::move(plu));
        support::await(std::move(code));
        // The one toast is the removed code's; the PLU's removal ended silently.
        QCOMPARE(w.toasts.shown.size(), 1);
        QCOMPARE(w.lastToast(), i18n::t("toastCodeRemoved"));
    }

    // ---- labels -------------------------------------------------------------------------------------

    void labelCodes_data() {
        QTest::addColumn<bool>("gold");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("own");
        QTest::addColumn<QString>("label");  // empty: none
        QTest::newRow("a valid EAN-13") << false << QStringList{"4780012345677"} << "" << "4780012345677";
        QTest::newRow("letters only") << false << QStringList{"AB-1234"} << "" << "";
        // XK99 is passed over. The 12 digits get a 0 in front, and the first twelve of
        // 0054881005470 give 18 + 3 * 24 = 90, so the final 0 is the right check digit.
        QTest::newRow("letters, then 12 digits valid with a 0") << false << QStringList{"XK99", "054881005470"} << ""
                                                               << "0054881005470";
        // The leading 0 is dropped, and the 13 digits that remain are a valid EAN-13. In the next
        // row the first digit is a 1, which cannot be dropped without changing the number.
        QTest::newRow("14 digits with a leading 0") << false << QStringList{"04780012345677"} << "" << "4780012345677";
        QTest::newRow("14 digits without a leading 0") << false << QStringList{"14780012345677"} << "" << "";
        // The first twelve digits give 24 + 3 * 23 = 93, which calls for a check digit of 7, so a
        // code ending in 8 is turned down.
        QTest::newRow("a wrong check digit") << false << QStringList{"4780012345678"} << "" << "";
        QTest::newRow("no code at all") << false << QStringList{} << "" << "";
        QTest::newRow("no fallback to the product's code") << false << QStringList{} << "4780012345677" << "";
        // A gold label takes the first shown code whatever it is made of, even with a printable
        // EAN-13 right behind it.
        QTest::newRow("gold: letters as they are") << true << QStringList{"UZ-585/17", "4780012345677"} << ""
                                                   << "UZ-585/17";
        // Unlike a price label, a gold one falls back to the product's own code when the list is
        // empty.
        QTest::newRow("gold: the product's code after an empty list") << true << QStringList{} << "R17" << "R17";
        QTest::newRow("gold: nothing") << true << QStringList{} << "" << "";
    }
    void labelCodes() {
        QFETCH(bool, gold);
        QFETCH(QStringList, shown);
        QFETCH(QString, own);
        QFETCH(QString, label);
        const auto got = product_codes::labelCode(shown, own, gold);
        // An empty string and no value look the same after value_or, so the next line also checks
        // which of them it was.
        QCOMPARE(got.value_or(QString()), label);
        QCOMPARE(got.has_value(), !label.isEmpty());
    }

    void noPrintableCodeTellsWhy_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        // A code that exists but cannot become an EAN-13 gets a hint below the title. Having no
        // code at all gets a title alone.
        QTest::newRow("letters") << "AB-1234" << i18n::t("labelCodeUnsupported") << i18n::t("labelCodeUnsupportedHint");
        QTest::newRow("no code") << "" << i18n::t("noCodeForLabel") << "";
    }
    void noPrintableCodeTellsWhy() {
        QFETCH(QString, code);
        QFETCH(QString, title);
        QFETCH(QString, text);
        *listStatus = 500;  // the product's own code is all there is
        PcWindow w(pcProduct({{"barcode", code.isEmpty() ? Json() : Json(code.toStdString())}}));
        w.find<DsButton>("product-print")->tap();
        QVERIFY(support::spinUntil([&] { return !w.toasts.shown.isEmpty(); }));
        QCOMPARE(w.lastToast(), title);
        QCOMPARE(w.lastToastText(), text);
        // The depth is still that of the card, so the label sheet was never opened.
        QCOMPARE(w.root.depth(), 2);
        QVERIFY(labels->isEmpty());
    }

    void labelItemFields_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("typedName");
        QTest::addColumn<QString>("sell");
        QTest::addColumn<QString>("weight");
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("grams");  // 0: none
        QTest::newRow("typed name and price") << "oziq" << "Olma Golden" << "17 000" << "" << "Olma Golden" << 17000.0
                                              << 0.0;
        // An empty name and a zero price count as not filled in, so the label takes the product's
        // stored name and its 16000.
        QTest::newRow("empty name, zero price: the stored ones") << "oziq" << "" << "0" << "" << "Olma (qizil)"
                                                                 << 16000.0 << 0.0;
        QTest::newRow("gold weight with a comma") << "oltin" << "Uzuk" << "2 500 000" << "4,6" << "Uzuk" << 2500000.0
                                                  << 4.6;
        // A weight of 0 means that no weight is known, so the item carries none and not a zero.
        QTest::newRow("gold weight 0") << "oltin" << "Uzuk" << "2 500 000" << "0" << "Uzuk" << 2500000.0 << 0.0;
    }
    void labelItemFields() {
        QFETCH(QString, type);
        QFETCH(QString, typedName);
        QFETCH(QString, sell);
        QFETCH(QString, weight);
        QFETCH(QString, name);
        QFETCH(double, price);
        QFETCH(double, grams);
        // Comes before the window, since the weight box is filled in the gold rows alone and the
        // form is built for the shop's type.
        pcShop(type.toLatin1().constData());
        const bool gold = type == QLatin1String("oltin");
        // The product has proba, size and stone in every row, so the rows of the food shop show
        // that these are left out on purpose and not for want of a value.
        PcWindow w(pcProduct({{"unit", "dona"}, {"proba", "750"}, {"size", "17"}, {"stone", "fianit"}}));
        w.card->nameBox()->setText(typedName);
        w.card->sellBox()->setText(sell);
        if (gold) w.card->weightBox()->setText(weight);
        const LabelItem item = w.card->labelItem(QStringLiteral("4780012345677"),
                                                 product_codes::labelName(typedName, QStringLiteral("Olma (qizil)")));
        QCOMPARE(item.name, name);
        QCOMPARE(item.price, price);
        QCOMPARE(item.code, QStringLiteral("4780012345677"));
        QCOMPARE(item.weight.value_or(0), grams);
        // In the data 0 stands for no weight; this tells a missing weight from one that is there
        // but zero.
        QCOMPARE(item.weight.has_value(), grams != 0);
        if (gold) {
            QCOMPARE(item.proba, std::optional<QString>("750"));
            QCOMPARE(item.size, std::optional<QString>("17"));
            QCOMPARE(item.stone, std::optional<QString>("fianit"));
        } else {
            QVERIFY(!item.proba && !item.size && !item.stone);
        }
    }

    void theSheetPrintsCopiesAndKeepsItsChoices() {
        // Stored before the card is built, because the card takes its first choice from this
        // setting.
        print_settings::setLabelPrice(false);
        PcWindow w(pcProduct());
        QVERIFY(support::spinUntil([&] { return w.card->codesLoaded(); }));
        QVERIFY(!w.card->labelWithPrice());
        w.card->nameBox()->setText(QStringLiteral("Olma Golden"));

        // First opening: 8 labels with the price, then closed without printing.
        w.find<DsButton>("product-print")->tap();
        QVERIFY(support::spinUntil([&] { return w.root.depth() == 3; }));
        QVERIFY(w.find<QWidget>("product-label-sheet"));
        // Modules are there when the code can be drawn as bars, so this checks the preview without
        // looking at its pixels.
        QCOMPARE(w.find<Ean13View>("product-label-bars")->modules().has_value(), true);
        QVERIFY(w.find<DsChip>("product-label-count-1")->selected());
        w.find<DsChip>("product-label-count-8")->tap();
        QVERIFY(w.find<DsChip>("product-label-count-8")->selected());
        QVERIFY(!w.find<DsChip>("product-label-count-1")->selected());
        w.find<QCheckBox>("product-label-price")->setChecked(true);
        // Stored at once, before anything prints.
        QVERIFY(print_settings::labelPrice());
        w.root.pop();
        QVERIFY(support::spinUntil([&] { return w.root.depth() == 2; }));
        // Lets the closed sheet's coroutine run to its end, so that a print started by closing
        // would be seen on the next line.
        support::spinFor(50);
        QVERIFY(labels->isEmpty());

        // The second opening starts from both choices and prints.
        w.find<DsButton>("product-print")->tap();
        QVERIFY(support::spinUntil([&] { return w.root.depth() == 3; }));
        // The number of copies is remembered by the card between two openings of the sheet, along
        // with the price choice.
        QVERIFY(w.find<DsChip>("product-label-count-8")->selected());
        QVERIFY(w.find<QCheckBox>("product-label-price")->isChecked());
        w.find<DsButton>("product-label-print")->tap();
        QVERIFY(support::spinUntil([&] { return labels->size() == 1; }));
        const PcLabelCall call = labels->first();
        QCOMPARE(call.jobs.size(), 8);
        QVERIFY(call.withPrice);
        QVERIFY(!call.frame);
        QVERIFY(!call.gold);
        const LabelItem& item = call.jobs.first();
        QCOMPARE(item.name, QStringLiteral("Olma Golden"));
        QCOMPARE(item.code, QStringLiteral("4780012345677"));
        QCOMPARE(item.price, 16000.0);
        // PcFakePrint counts before it builds the document, so once the labels hook has been
        // called the count is already there.
        QCOMPARE(printer->dialogs, 1);
    }

    void goldSheetShowsTheCodeAsText() {
        pcShop("oltin");
        PcWindow w(pcProduct({{"unit", "dona"}, {"barcode", "UZ-585/17"}}));
        // The product's own code is UZ-585/17, but the loaded list begins with another one. The
        // wait matters: before the load the label would take the product's own code.
        QVERIFY(support::spinUntil([&] { return w.card->codesLoaded(); }));
        // The server's first code is used unchanged.
        QCOMPARE(w.card->labelCode(), std::optional<QString>("4780012345677"));
        // Opens the sheet with a given code and so goes round the choice that labelCode() makes.
        // The task is kept because it ends when the sheet is done.
        QCoro::Task<void> sheet = w.card->labelSheet(QStringLiteral("UZ-585/17"));
        QVERIFY(support::spinUntil([&] { return w.root.depth() == 3; }));
        QCOMPARE(w.find<QLabel>("product-label-code")->text(), QStringLiteral("UZ-585/17"));
        // A gold sheet has neither bars nor a price choice, as its code may hold letters that an
        // EAN-13 cannot carry.
        QVERIFY(!w.find<Ean13View>("product-label-bars"));
        QVERIFY(!w.find<QCheckBox>("product-label-price"));
        w.find<DsButton>("product-label-print")->tap();
        support::await(std::move(sheet));
        QCOMPARE(labels->size(), 1);
        QVERIFY(labels->first().gold);
        QCOMPARE(labels->first().jobs.first().code, QStringLiteral("UZ-585/17"));
        // The product itself has no proba here; 585 is also the one key in the shop's gold_prices.
        QCOMPARE(labels->first().jobs.first().proba, std::optional<QString>("585"));
    }

    // ---- read back by a barcode decoder -------------------------------------------------------------

    void pluSampleBarsReadBack() {
        // The decoder is a separate program, so the test is skipped, not failed, on a machine
        // without it.
        if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty()) QSKIP("zbarimg is not installed");
        PcWindow w(pcProduct({{"plu", "109"}}));
        QVERIFY(support::spinUntil([&] { return w.card->codesLoaded(); }));
        w.card->setMore(true);
        auto* bars = w.find<Ean13View>("product-plu-bars");
        QVERIFY(bars);
        const QString sample = barcode::scaleBarcode(QStringLiteral("109"));
        QCOMPARE(bars->codeLabel()->text(), sample);
        QCOMPARE(bars->barsBox()->height(), 46 + 2 * Ean13View::kTopMargin);
        // Just the box with the bars is scanned, without the digits below it, so the code is truly
        // read from the bars. The decoder must find this one symbol and nothing else; for PLU 109
        // it is 2200109020000.
        QCOMPARE(support::scanSymbols(pcOnWhite(bars->barsBox())), QStringList{"EAN-13:" + sample});
    }

    void aPrintedLabelReadsBack() {
        const QString zbar = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
        const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
        if (zbar.isEmpty() || pdftoppm.isEmpty()) QSKIP("zbarimg or pdftoppm is not installed");
        QTemporaryDir dir;
        const QString out = dir.filePath("label.pdf");
        // The system's printing, its dialog answered by printing to a PDF file.
        pdf_print::SystemService::Hooks hooks;
        hooks.printers = [] { return QList<pdf_print::Printer>{}; };
        // Stands in for the user's answer to the dialog: it turns the printer into a PDF writer
        // and accepts. Everything after that runs as for a paper print.
        hooks.dialog = [out](QPrinter& p, QWidget*) -> QCoro::Task<bool> {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(out);
            co_return true;
        };
        pdf_print::setService(std::make_shared<pdf_print::SystemService>(hooks));
        // Takes away the hook from init(), whose bytes are not a real document, so that the label
        // is drawn for real.
        print_service::setLabelsPdf(nullptr);
        PcWindow w(pcProduct());
        QVERIFY(support::spinUntil([&] { return w.card->codesLoaded(); }));
        QCoro::Task<void> sheet = w.card->openLabels();
        QVERIFY(support::spinUntil([&] { return w.root.depth() == 3; }));
        w.find<DsButton>("product-label-print")->tap();
        support::await(std::move(sheet));
        QVERIFY(QFile::exists(out));
        QProcess run;
        // Turns the first page into a picture at 300 dots per inch. With -singlefile the result is
        // named page.png, without a page number, and that is the name read below.
        run.start(pdftoppm, {"-r", "300", "-f", "1", "-l", "1", "-png", "-singlefile", out, dir.filePath("page")});
        QVERIFY(run.waitForFinished(30000));
        const QImage page(dir.filePath("page.png"));
        QVERIFY(!page.isNull());
        // One copy was printed, so the page must hold exactly one symbol.
        QCOMPARE(support::scanSymbols(page), QStringList{"EAN-13:4780012345677"});
    }

    // ---- end to end: the demo shop --------------------------------------------------------------------

    void aWedgeScanAddsAndTheLabelPrints() {
        support::ManualClock clock(clock_::nowMs());
        QVERIFY(startService(support::StubShop::Demo));
        QVERIFY(support::signInDemoOwner());
        // Forgets the requests of the sign-in, so later counts cover the test's own steps.
        stub->clearRequests();

        support::NoticeWindow w;
        support::ToastLog toasts{&w.root};
        auto* screen = new InventoryScreen(QStringLiteral("stock-1"), std::nullopt);
        w.mount(screen, 390, 900);
        w.root.activateWindow();
        // The result is kept and not checked here, because the first half of the test works
        // without an active window; just the scanning needs one.
        const bool active = QTest::qWaitForWindowActive(&w.root);
        QVERIFY(support::spinUntil([&] { return screen->loaded(); }));
        int row = -1;
        for (int i = 0; i < screen->list()->model()->rowCount(); ++i)
            if (screen->list()->model()->index(i, 0).data().toString() == "Olma (qizil)") row = i;
        QVERIFY(row >= 0);
        screen->list()->tapRow(row);
        QVERIFY(support::spinUntil([&] { return w.root.depth() == 2; }));
        // The cast also proves that the tapped row opened a product card and not some other page.
        auto* card = dynamic_cast<ProductEditPage*>(w.root.top()->widget());
        QVERIFY(card);
        QVERIFY(support::spinUntil([&] { return card->codesLoaded(); }));
        QCOMPARE(card->shownCodes(), QStringList{"2000000001096"});
        card->setMore(true);
        // The shop sells it by weight: its PLU and the sample made on the device.
        QCOMPARE(card->findChild<QLabel*>("product-plu")->text(), QStringLiteral("109"));
        QCOMPARE(card->findChild<QLabel*>("product-plu-sample")->text(), barcode::scaleBarcode("109"));
        // Its own code cannot go on a price label.
        QTest::mouseClick(card->findChild<DsButton*>("product-print"), Qt::LeftButton);
        // The shown code 2000000001096 is no valid EAN-13: its first twelve digits give 2 + 3 * 10
        // = 32, which calls for an 8 at the end and not a 6.
        QVERIFY(support::spinUntil([&] { return !toasts.shown.isEmpty(); }));
        QCOMPARE(toasts.shown.last().title, i18n::t("labelCodeUnsupported"));

        if (!active) QSKIP("the platform gives no active window");
        w.root.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.root));
        // A scanner typing into the focused code field: the listener takes the burst.
        card->codeField()->edit()->setFocus();
        // The burst arrives as key presses in the focused widget, so the scan must not begin
        // before the field has the focus.
        QVERIFY(support::spinUntil([&] { return card->codeField()->edit()->hasFocus(); }));
        // The oil's second code is taken; then a code of the apple's own box.
        support::wedgeScan("4780050000026");
        // The scan ends in a request whose answer comes later, so the test waits for the refusal
        // to appear before it scans again.
        QVERIFY(support::spinUntil([&] { return !card->error().isEmpty(); }));
        QCOMPARE(card->error(), i18n::t("barcodeTaken"));
        support::wedgeScan("4780999000019");
        QVERIFY(support::spinUntil([&] { return card->shownCodes().size() == 2; }));
        QCOMPARE(card->error(), QString());
        const auto posts = stub->requestsTo("POST", "/products/109/barcodes");
        // Two scans made exactly two requests. Had the field sent the burst as well as the
        // listener, there would be more.
        QCOMPARE(int(posts.size()), 2);
        QCOMPARE(posts[1].json(), (Json{{"barcode", "4780999000019"}}));
        QCOMPARE(card->shownCodes(), (QStringList{"2000000001096", "4780999000019"}));
        QStringList rows;
        for (QWidget* r : card->findChildren<QWidget*>("product-code-row")) rows << r->property("code").toString();
        QVERIFY(rows.contains("4780999000019"));

        // Four labels of the new code.
        QTest::mouseClick(card->findChild<DsButton*>("product-print"), Qt::LeftButton);
        QVERIFY(support::spinUntil([&] { return w.root.depth() == 3; }));
        w.root.findChild<DsChip*>("product-label-count-4")->tap();
        w.root.findChild<DsButton*>("product-label-print")->tap();
        // The hook from init() is still in place, because starting the demo service leaves the
        // printing alone.
        QVERIFY(support::spinUntil([&] { return labels->size() == 1; }));
        QCOMPARE(labels->first().jobs.size(), 4);
        // The new code is second in the list but is the one printed, since the first cannot become
        // an EAN-13.
        QCOMPARE(labels->first().jobs.first().code, QStringLiteral("4780999000019"));
        QCOMPARE(labels->first().jobs.first().name, QStringLiteral("Olma (qizil)"));
        QCOMPARE(labels->first().jobs.first().price, 16000.0);
    }
};

// Makes a main() with a QApplication, which the widgets need. The moc file is included below
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TstProductCodes)
#include "tst_product_codes.moc"

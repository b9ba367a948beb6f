// The life of every desk screen inside the real desk: what each one holds
// when it opens and what it starts (requests, the listener of scanned codes),
// then, with its request held and its typing wait pending, the screen closed
// through the desk's own state and the answer let go: nothing changes, no
// wait fires, the code channel is no longer heard, and only the failures the
// cashier must hear of are still told. The intake keeps its typing while the
// desk hands it the same product and code.
#include "screens/pos/pos_shell.h"

#include "core/beep.h"
#include "core/carts/carts.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/session.h"
#include "screens/pos/pos_bargain.h"
#include "screens/pos/pos_branch.h"
#include "screens/pos/pos_controller.h"
#include "screens/pos/pos_customer_display.h"
#include "screens/pos/pos_debt_customer.h"
#include "screens/pos/pos_done.h"
#include "screens/pos/pos_intake.h"
#include "screens/pos/pos_lock.h"
#include "screens/pos/pos_lock_state.h"
#include "screens/pos/pos_kassa.h"
#include "screens/pos/pos_not_found.h"
#include "screens/pos/pos_pay.h"
#include "screens/pos/pos_prefs.h"
#include "screens/pos/pos_receipts.h"
#include "screens/pos/pos_return.h"
#include "screens/pos/pos_search.h"
#include "screens/pos/pos_shift.h"
#include "screens/pos/pos_views.h"
#include "ui/toast.h"

#include "support/notice_window.h"
#include "support/shown.h"
#include "support/service_fixture.h"
#include "support/toast_log.h"
#include "support/wait.h"

#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// The look-up route in init() finds kLifeKnown or kLifeOther in the request's target and answers
// with a product carrying that code. Any other target gets a null product with kLifeUnknown. The
// second known code lets a scan of another product be told from a repeat of the first.
const char* const kLifeKnown = "4780000000017";
const char* const kLifeUnknown = "4780000009999";
const char* const kLifeOther = "4780000000024";

// The order and the count are both relied on: the search opens with results=3 and the first row
// picked, and the /products route answers any search with the second row alone, so a searched list
// can't be mistaken for the full one.
Json lifeProducts() {
    return Json::array({
        {{"id", 101}, {"name", "Non (obi non)"}, {"barcode", "4780012340017"}, {"sell_price", 4000}, {"stock", 40}, {"unit", "dona"}},
        {{"id", 102}, {"name", "Sut 1 l"}, {"barcode", "4780012340024"}, {"sell_price", 12500}, {"stock", 18}, {"unit", "dona"}},
        {{"id", 109}, {"name", "Kartoshka"}, {"sell_price", 6000}, {"stock", 84.2}, {"unit", "kg"}, {"plu", "00011"}},
    });
}

// The half in cost_price makes the rounding visible, as the intake form is expected to show
// 12345.5 as 12346. The threshold of 5 becomes the form's min, while the stock of 12 must not end
// up in qty.
Json lifeQatiq(const char* code) {
    return {{"id", 7},           {"name", "Qatiq 0,5 l"}, {"barcode", code},      {"cost_price", 12345.5},
            {"sell_price", 15000}, {"stock", 12},         {"low_stock_threshold", 5}, {"unit", "dona"}};
}

Json lifeSaleRow(int64_t id, double total) {
    return {{"id", id}, {"created_at", "2026-12-17T10:05:00+05:00"}, {"total", total}, {"returned", 0},
            {"payment_type", "cash"}, {"items", "Non, Sut 1 l"}, {"customer_name", nullptr}};
}

// The one active cart the desk opens on: a line making the total, the method it remembers, its discount.
void lifeStoreCart(int64_t total, const QString& payment, int64_t discount) {
    Cart cart = carts::newCart(1);
    // One piece priced at the total makes the cart's sum equal to it, so lifeStoreCart(37500, ...)
    // gives the bargain dialog full=37500.
    cart.lines.push_back(CartLine(Product(Json{{"id", 121}, {"name", "Choy Ahmad 250 g"}, {"sell_price", total},
                                               {"cost_price", total / 2}, {"stock", 1000}, {"unit", "dona"}}),
                                  1));
    cart.payment = payment;
    cart.discount = discount;
    // The debt picker is expected to open with ph=901112233, the last nine digits of this number
    // with the spaces gone.
    cart.customerPhone = QStringLiteral("+998 90 111 22 33");
    CartState st;
    st.carts.push_back(cart);
    st.activeId = cart.id;
    // The cart is saved rather than handed over, so callers must do this before they build a
    // LifeDesk; the desk then opens with it as the active cart.
    Carts::save(st);
}

// The view of that name as the desk shows it now (one it left waits for its deletion, hidden).
template <class LifeView = QWidget>
LifeView* lifeNamed(QWidget* root, const QString& name) {
    return support::visibleChild<LifeView>(root, name);
}

QString lifeYn(bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); }

// The desk in a root window whose notices are recorded.
struct LifeDesk {
    // Members are destroyed in reverse order, so the toast log goes before the window whose root
    // it was given. Moving this line below toasts would turn that round.
    support::NoticeWindow w;
    PosShell* shell = nullptr;
    std::unique_ptr<support::ToastLog> toasts;

    LifeDesk() {
        shell = new PosShell;
        w.mount(shell, 1280, 800);
        toasts = std::make_unique<support::ToastLog>(&w.root);
    }
    PosShellState* st() const { return shell->state(); }
    PosController* ctl() const { return shell->controller(); }
    template <class T>
    T* screen(const char* name) const {
        return lifeNamed<T>(shell, QString::fromLatin1(name));
    }
    // Dialogs lie over the desk on the root navigator.
    template <class T>
    T* dialog() const {
        // The search starts at the window's root because dialogs are not children of the shell. A
        // dialog on its way out may still exist but be hidden, so the visibility test keeps it
        // from being returned; null means that none is open.
        for (T* d : w.root.findChildren<T*>())
            if (d->isVisibleTo(&w.root)) return d;
        return nullptr;
    }
    QStringList toastTitles() const {
        QStringList out;
        for (const auto& t : toasts->shown) out << t.title;
        return out;
    }
    // What the desk's own state says; a late answer must leave it as it is.
    QString frame() const {
        // Chained arg calls fill the lowest marker still left, so their order must follow the
        // order of the words. An empty mode, product or code reads "-". Two such strings are
        // compared before and after a late answer, and a mismatch prints both in full.
        const PosShellState* s = st();
        return QStringLiteral("screen=%1 tab=%2 mode=%3 paying=%4 result=%5 product=%6 code=%7")
            .arg(int(s->screen()))
            .arg(posTabText(s->tab()))
            .arg(s->mode().value_or("-"))
            .arg(lifeYn(s->paying()))
            .arg(lifeYn(s->result().has_value()))
            .arg(s->intakeProduct() ? s->intakeProduct()->name() : QStringLiteral("-"))
            .arg(s->intakeBarcode().value_or("-"));
    }
};

// What a screen's state holds, as "key=value" words in a fixed order.
QString lifeFacts(const LifeDesk& d, const QString& screen) {
    // Each branch first checks that its view is there and otherwise returns a text such as "<no
    // search>". The tests can therefore poll this function while a screen is still being built,
    // and a missing screen fails the comparison with a readable value instead of a null access.
    if (screen == "search") {
        auto* v = d.screen<PosSearch>("posScreen-search");
        if (!v) return "<no search>";
        const PosSearchState* s = v->state();
        // focus=1 needs more than the field being chosen: a widget has the focus only in an active
        // window, which is why startValues() activates the root before it opens the search.
        return QStringLiteral("text=%1 results=%2 sel=%3 qty=%4 debounce=%5 focus=%6")
            .arg(s->text())
            .arg(s->results().size())
            .arg(s->sel() ? s->sel()->name() : "-")
            .arg(s->qty())
            .arg(lifeYn(s->debouncePending()))
            .arg(lifeYn(v->field()->hasFocus()));
    }
    if (screen == "receipts") {
        auto* v = d.screen<PosReceipts>("posScreen-receipts");
        if (!v) return "<no receipts>";
        const PosReceiptsState* s = v->state();
        // selected and detail are kept apart because they come from different answers: the list
        // gives the picked id, and the sale's own request gives the detail. Both read 5 only when
        // the two have arrived.
        return QStringLiteral("query=%1 rows=%2 loading=%3 returned=%4 selected=%5 detail=%6 sent=%7 debounce=%8")
            .arg(s->search())
            .arg(s->rows().size())
            .arg(lifeYn(s->loading()))
            .arg(lifeYn(s->returnedTab()))
            .arg(s->selectedId() ? QString::number(*s->selectedId()) : "-")
            .arg(s->detail() ? QString::number(s->detail()->id()) : "-")
            .arg(lifeYn(s->sent()))
            .arg(lifeYn(s->debouncePending()));
    }
    if (screen == "return") {
        auto* v = d.screen<PosReturn>("posScreen-return");
        if (!v) return "<no return>";
        const PosReturnState* s = v->state();
        return QStringLiteral("data=%1 index=%2 qty=%3 reason=%4 refund=%5 saving=%6 looking=%7 done=%8 sum=%9")
            .arg(s->product() ? s->product()->name() : "-")
            .arg(s->index())
            .arg(s->qty())
            .arg(s->reason())
            .arg(s->refund())
            .arg(lifeYn(s->saving()))
            .arg(lifeYn(s->looking()))
            .arg(s->doneCount())
            .arg(s->doneSum());
    }
    if (screen == "pay") {
        auto* v = d.screen<PosPay>("posScreen-pay");
        if (!v) return "<no pay>";
        const PosPayState* s = v->state();
        // The form of arg that takes several strings puts them all in at once, so a percent sign
        // inside a value is not taken for another marker, as it could be in a chain of calls.
        return QStringLiteral("method=%1 mixed=%2 given=%3").arg(s->method(), lifeYn(s->mixed()), s->given());
    }
    if (screen == "intake") {
        auto* v = d.screen<PosIntake>("posScreen-intake");
        if (!v) return "<no intake>";
        const PosIntakeState* s = v->state();
        return QStringLiteral("qty=%1 cost=%2 sell=%3 min=%4 active=%5 name=%6 saving=%7 saved=%8")
            .arg(s->text("qty"), s->text("cost"), s->text("sell"), s->text("min"), s->active(), s->name())
            .arg(lifeYn(s->busy()))
            .arg(lifeYn(s->saved()));
    }
    if (screen == "debt") {
        // Dialogs are looked up by their type, unlike the tab screens, which are found by object
        // name under the shell.
        auto* v = d.dialog<PosDebtCustomerView>();
        if (!v) return "<no debt picker>";
        const PosDebtCustomerState* s = v->state();
        return QStringLiteral("ph=%1 customers=%2 selected=%3").arg(s->ph()).arg(s->customers().size()).arg(s->selected());
    }
    if (screen == "notfound") {
        auto* v = d.dialog<PosNotFound>();
        if (!v) return "<no not-found dialog>";
        const PosNotFoundState* s = v->state();
        return QStringLiteral("code=%1 filter=%2 picked=%3 busy=%4").arg(s->code(), s->filter()).arg(s->picked()).arg(lifeYn(s->busy()));
    }
    if (screen == "done") {
        auto* v = d.screen<PosDone>("posScreen-done");
        if (!v) return "<no sale done>";
        return QStringLiteral("receipt=%1").arg(v->state()->receiptState());
    }
    if (screen == "bargain") {
        auto* v = d.dialog<PosBargain>();
        if (!v) return "<no bargain>";
        return QStringLiteral("val=%1 full=%2").arg(v->state()->val()).arg(v->state()->full());
    }
    if (screen == "shift") {
        auto* v = d.screen<PosShift>("posScreen-shift");
        if (!v) return "<no shift>";
        const PosShiftState* s = v->state();
        // The counted cash is written with 'f' and no decimals; the default format would turn
        // 1200000 into 1.2e+06. It reads "-" until the history has been answered, and read tells
        // whether that answer came.
        return QStringLiteral("close=%1 digits=%2 busy=%3 manual=%4 last=%5 read=%6")
            .arg(lifeYn(s->closeMode()), s->digits(), lifeYn(s->busy()), lifeYn(s->manual()))
            .arg(s->lastShift() ? QString::number(s->lastShift()->n("counted_cash"), 'f', 0) : "-")
            .arg(lifeYn(s->lastRead()));
    }
    if (screen == "lock") {
        auto* v = d.screen<PosLock>("posLock");
        if (!v) return "<no lock>";
        const PosLockState* s = v->state();
        QStringList names;
        for (const PosSeller& seller : s->sellers()) names << seller.name;
        // A missing timer and a stopped one both give clock=0. The names are joined in the order
        // of the tiles, so the text also checks who is left out and who is added.
        return QStringLiteral("sellers=%1 selected=%2 pin=%3 busy=%4 clock=%5")
            .arg(names.join(','))
            .arg(s->selected())
            .arg(s->pin(), lifeYn(s->busy()), lifeYn(s->clockTimer() && s->clockTimer()->isActive()));
    }
    if (screen == "display") {
        auto* v = d.screen<PosCustomerDisplay>("posCustomerDisplay");
        if (!v) return "<no display>";
        return QStringLiteral("mode=%1 focus=%2").arg(v->state()->mode(), lifeYn(v->hasFocus()));
    }
    if (screen == "branch") {
        auto* v = d.dialog<PosBranch>();
        if (!v) return "<no branch>";
        const PosBranchState* s = v->state();
        return QStringLiteral("rows=%1 chosen=%2 busy=%3")
            .arg(s->rows().size())
            .arg(s->effective() ? QString::number(*s->effective()) : "-")
            .arg(lifeYn(s->busy()));
    }
    // This text equals no expected value, so a misspelt screen name in a table fails its row.
    return "<unknown screen " + screen + ">";
}

// The screen's view and its state object, to see both go at the close.
struct LifeScreen {
    // A QPointer turns null when its object is destroyed, so both being null proves a deletion and
    // not merely a hidden widget. The state has a pointer of its own because it could outlive its
    // view.
    QPointer<QWidget> view;
    QPointer<QObject> state;
};

LifeScreen lifeScreenOf(const LifeDesk& d, const QString& screen) {
    // A view that isn't found gives two null pointers, which the caller refuses before the close;
    // otherwise a screen that never opened would pass as one that has gone.
    auto pick = [](auto* v) { return v ? LifeScreen{v, v->state()} : LifeScreen{}; };
    if (screen == "search") return pick(d.screen<PosSearch>("posScreen-search"));
    if (screen == "receipts") return pick(d.screen<PosReceipts>("posScreen-receipts"));
    if (screen == "return") return pick(d.screen<PosReturn>("posScreen-return"));
    if (screen == "pay") return pick(d.screen<PosPay>("posScreen-pay"));
    if (screen == "intake") return pick(d.screen<PosIntake>("posScreen-intake"));
    if (screen == "debt") return pick(d.dialog<PosDebtCustomerView>());
    if (screen == "notfound") return pick(d.dialog<PosNotFound>());
    if (screen == "done") return pick(d.screen<PosDone>("posScreen-done"));
    if (screen == "bargain") return pick(d.dialog<PosBargain>());
    if (screen == "shift") return pick(d.screen<PosShift>("posScreen-shift"));
    if (screen == "lock") return pick(d.screen<PosLock>("posLock"));
    if (screen == "display") return pick(d.screen<PosCustomerDisplay>("posCustomerDisplay"));
    if (screen == "branch") return pick(d.dialog<PosBranch>());
    return {};
}

// What each screen itself sends: none of it may follow its close.
QStringList lifeOwnRequests(const QString& screen) {
    // These are prefixes of method plus target, so their endings matter. "GET /products?q=" leaves
    // a plain reload of the products free, "GET /shifts?" leaves "GET /shifts/current" free, and
    // "GET /sales" also covers "GET /sales/5". A screen with an empty list has no request checked
    // after its close.
    if (screen == "search") return {"GET /products?q="};
    if (screen == "receipts") return {"GET /sales"};
    if (screen == "return") return {"GET /returns/lookup", "POST /sales/"};
    if (screen == "pay") return {"POST /sales"};
    if (screen == "intake") return {"GET /barcodes/lookup", "POST /products"};
    if (screen == "debt") return {"GET /customers"};
    if (screen == "shift") return {"GET /shifts?", "POST /shifts/"};
    if (screen == "notfound") return {"POST /products", "GET /barcodes/lookup"};
    if (screen == "lock") return {"GET /employees", "POST /auth/"};
    return {};
}

} // namespace

// Qt Test runs each private slot once per row of the matching _data slot, with init() before and
// cleanup() after every row, so no row inherits a service, a clock or a held request. QObject has
// to stay the first base, as moc requires.
class TstPosLifecycle : public QObject, public support::ServiceFixture {
    Q_OBJECT

    // The request the service holds back (method, path and "?q" for a search), read by its thread.
    std::mutex mu;
    // The key and its status are guarded by mu and copied together, so a request can't be matched
    // against a new key and answered with an old status. An empty key holds nothing.
    QString heldKey;
    int heldStatus = 200;
    // These three are atomic because the test's thread and the service's thread both touch them.
    // The test writes released and watches the counters; the route handler does the reverse.
    std::atomic<bool> released{false};
    std::atomic<int> arrived{0};
    std::atomic<int> answered{0};
    int beeps = 0;

    // Call this after settled() and before the screen opens: earlier it could catch the desk's own
    // loading, later the request may already be through. The key is written without its query,
    // except for the "?q" of a search.
    void hold(const QString& key, int status = 200) {
        std::lock_guard lock(mu);
        heldKey = key;
        heldStatus = status;
        // A value of true left from an earlier release() would let the next held request straight
        // through, and the counters would report an arrival that belongs to the previous hold.
        released = false;
        arrived = 0;
        answered = 0;
    }
    // The path carries no query, so "GET /shifts?limit=1" becomes "GET /shifts". A target with
    // "q=" gets the suffix: "GET /products?q=sut" becomes "GET /products?q", which lets the search
    // be held while the plain product list still answers.
    static QString keyOf(const support::RecordedRequest& r) {
        QString key = QString::fromStdString(r.method + " " + r.path);
        if (r.target.find("q=") != std::string::npos) key += "?q";
        return key;
    }
    // Each route answers at once, unless it is the one held: then it waits for the release.
    void serve(const char* method, const char* path, std::function<Json(const support::RecordedRequest&)> answer) {
        // The answer function is captured by value because the handler runs long after serve() has
        // returned.
        stub->on(method, path, [this, answer](const support::RecordedRequest& r) {
            bool held;
            int status;
            {
                // The lock covers only the copying. Keeping it through the wait below would block
                // hold() on the test's thread for as long as the request is held.
                std::lock_guard lock(mu);
                held = !heldKey.isEmpty() && keyOf(r) == heldKey;
                status = heldStatus;
            }
            if (held) {
                // Raised before the wait, this tells the test that the request is in flight, so
                // whatever it looks at next is seen with the answer still owed.
                ++arrived;
                // The limit of 5 seconds ends the wait even if no release comes; it is longer than
                // the 3 seconds the tests give their own waits. It runs on the steady clock, since
                // the application's clock stands still until a test advances it.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                while (!released && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            // The chosen status applies to the held request alone; other routes answer normally
            // during a failure case. When it isn't 200, the answer function is not called at all.
            support::StubReply reply = held && status != 200
                                           ? support::StubReply::json({{"error", "server_error"}, {"message", "Server xatosi"}}, status)
                                           : support::StubReply::json(answer(r));
            // The count goes up just before the reply is handed back, so sending and reading it
            // still lie ahead at that moment. The extra 60 ms in release() are there for that.
            if (held) ++answered;
            return reply;
        });
    }
    // Lets the held answer go and waits until the service has written it; the client then reads it.
    void release() {
        released = true;
        // A failed QVERIFY leaves only the function it stands in. This helper, like openScreen(),
        // act() and closeScreen(), can't stop the test itself, so callers ask currentTestFailed()
        // straight afterwards.
        QVERIFY(support::spinUntil([&] { return answered > 0; }, 3000));
        support::spinFor(60);
    }
    QStringList targets() const {
        QStringList out;
        for (const auto& r : stub->requests()) out << QString::fromStdString(r.method + " " + r.target);
        // Sorting takes the order of arrival out of the comparison, so the expected lists must be
        // sorted too. "GET /sales/5" stands before "GET /sales?limit=60" because the slash sorts
        // before the question mark.
        out.sort();
        return out;
    }
    int count(const char* method, const std::string& prefix) const {
        int n = 0;
        // Looking backwards from position 0 can match only at the start of the target, so this is
        // a plain "starts with" test.
        for (const auto& r : stub->requests())
            if (r.method == method && r.target.rfind(prefix, 0) == 0) ++n;
        return n;
    }

    // The group has another shop, so the header offers the branch picker.
    void twoShops() {
        // This takes the place of the single-shop answer set in init(). It has to be called before
        // the desk is built, because the desk reads its branches while it settles and the picker
        // shows that answer without asking again.
        serve("GET", "/me/branches", [](const support::RecordedRequest&) {
            return Json{{"current_id", 1},
                        {"shops", Json::array({{{"id", 1}, {"name", "Baraka do'koni"}, {"current", true}},
                                               {{"id", 2}, {"name", "Baraka Chilonzor"}}})}};
        });
    }

    // The desk shown with its products and shift read, the requests counted from here.
    bool settled(LifeDesk& d) {
        // All three loads must be in before the log is cleared. One still under way would be
        // counted among the requests of the screen opened next, and the exact lists in
        // startValues() would not match.
        if (!support::spinUntil([&] { return !d.ctl()->products().isEmpty() && d.ctl()->shift() && d.st()->branches(); }, 5000))
            return false;
        stub->clearRequests();
        return true;
    }

    // Opens a screen through the desk as the cashier does.
    void openScreen(LifeDesk& d, const QString& how) {
        PosShellState* st = d.st();
        if (how == "search") st->go(PosTab::search);
        else if (how == "receipts") st->go(PosTab::receipts);
        else if (how == "shift") st->go(PosTab::shift);
        else if (how == "return") st->openReturn();
        else if (how == "pay") st->setPaying(true);
        else if (how == "debt") {
            // The picker is reached through the payment screen, so that has to be shown first.
            // With debt chosen, the finish button opens the customer picker, and no sale is sent
            // yet.
            st->setPaying(true);
            auto* pay = d.screen<PosPay>("posScreen-pay");
            QVERIFY(pay);
            pay->state()->choose("debt");
            pay->finishButton()->tapper()->tap();
            QVERIFY(support::spinUntil([&] { return d.dialog<PosDebtCustomerView>() != nullptr; }, 3000));
        } else if (how == "intake") st->openIntake(kLifeKnown);
        else if (how == "notfound") {
            // The dialog can't be opened directly here: the scanned code is looked up, the service
            // answers with a null product, and only then does the dialog appear. That look-up is
            // the one request its row in startValues() expects.
            d.shell->deliverCode(kLifeUnknown);
            QVERIFY(support::spinUntil([&] { return d.dialog<PosNotFound>() != nullptr; }, 3000));
        } else if (how == "done") st->finishSale(PosSaleResult{.saleId = 41, .total = 37500, .method = "cash", .given = 40000, .change = 2500});
        else if (how == "bargain") {
            // The bargain button sits on the cart panel of the selling screen, so this works only
            // while that screen is the one shown, as it is on a freshly settled desk.
            auto* kassa = d.screen<PosKassa>("posScreen-kassa");
            QVERIFY(kassa);
            kassa->cartPanel()->bargainButton()->tap();
            QVERIFY(support::spinUntil([&] { return d.dialog<PosBargain>() != nullptr; }, 3000));
        } else if (how == "lock") st->setLocked(true);
        else if (how == "display") st->setDisplay(true);
        else if (how == "branch") {
            // The chip is there only when the group has another shop, so twoShops() must have been
            // called before the desk was built; otherwise the check below fails.
            auto* chip = d.screen<QWidget>("posBranchChip");
            QVERIFY(chip);
            QTest::mouseClick(chip, Qt::LeftButton);
            QVERIFY(support::spinUntil([&] { return d.dialog<PosBranch>() != nullptr; }, 3000));
        } else QFAIL(qPrintable("unknown screen " + how));
    }

    // What the cashier does on the open screen before it closes.
    void act(LifeDesk& d, const QString& what) {
        if (what.isEmpty()) return;
        // This takes everything after the first colon: "search:sut" gives "sut", and "finish"
        // gives an empty string.
        const QString arg = what.section(':', 1);
        if (what.startsWith("type:")) {
            // Typed on the desk's keys: the wait before the search starts.
            for (QChar c : arg) d.screen<PosSearch>("posScreen-search")->state()->type(QString(c));
        } else if (what.startsWith("search:")) {
            // This types like the branch above but goes on past the wait, so the request is really
            // sent. The branch above stops with the wait still pending, which is the case its row
            // wants to close on.
            PosSearchState* s = d.screen<PosSearch>("posScreen-search")->state();
            for (QChar c : arg) s->type(QString(c));
            // The manual clock is moved by the whole wait and the check is called by hand, so the
            // search starts at once without spending real time.
            clock_::advance(PosSearchState::kDebounceMs);
            s->checkDebounce();
        } else if (what.startsWith("filter:")) {
            PosReceiptsState* s = d.screen<PosReceipts>("posScreen-receipts")->state();
            // The first list and its detail must be in before the filter is typed. Otherwise their
            // late requests would mix with the case, which is meant to leave nothing but the
            // typing wait pending.
            QVERIFY(support::spinUntil([&] { return !s->loading() && s->detail(); }, 3000));
            s->setSearch(arg);
        } else if (what.startsWith("code:")) {
            d.st()->onCode(d.shell, arg);
        } else if (what == "finish") {
            d.screen<PosPay>("posScreen-pay")->finishButton()->tapper()->tap();
        } else QFAIL(qPrintable("unknown action " + what));
    }

    // Closes the screen through the desk's state, or dismisses the dialog.
    void closeScreen(LifeDesk& d, const QString& how) {
        // The names say where the cashier goes next, not what is being closed: "kassa", "search"
        // and "shift" are tabs, "sale" clears the mode, and "dismiss" takes the top dialog off the
        // root navigator and fails if there was none.
        PosShellState* st = d.st();
        if (how == "kassa") st->go(PosTab::kassa);
        else if (how == "search") st->go(PosTab::search);
        else if (how == "shift") st->go(PosTab::shift);
        else if (how == "sale") st->clearMode();
        else if (how == "dismiss") QVERIFY(d.w.root.pop());
        else if (how == "unlock") st->setLocked(false);
        else if (how == "undisplay") st->setDisplay(false);
        else QFAIL(qPrintable("unknown close " + how));
    }

private slots:
    void init() {
        support::resetAll();
        QVERIFY(startHomeAndService());
        I18n::setLang("uz");
        // This clears the key of the previous row and sets released back to false, which cleanup()
        // leaves true.
        hold({});
        beeps = 0;
        // The alert is replaced by a counter, so a test can tell that a late answer made no sound.
        // The function refers to this object, and cleanup() resets it after each row.
        Beep::playAlert = [this] { ++beeps; };
        Session::updateShop({{"id", 1}, {"name", "Baraka do'koni"}, {"owner_name", "Dilnoza Karimova"}, {"shop_type", "oziq"}});
        // From here the application's time moves only through clock_::advance(), so a typing wait
        // can't run out by itself while a slow machine is still opening the screen.
        clock_::setManual(1'800'000'000'000, 1'000'000);
        serve("GET", "/products", [](const support::RecordedRequest& r) {
            if (r.target.find("q=") == std::string::npos) return lifeProducts();
            return Json::array({lifeProducts()[1]});
        });
        // The expected cash of 2350000 is what the shift tab puts into its close form as the
        // starting digits.
        serve("GET", "/shifts/current", [](const support::RecordedRequest&) {
            return Json{{"shift", {{"id", 118}, {"status", "open"}, {"opened_at", "2026-12-17T08:05:00+05:00"},
                                   {"opened_by_name", "Dilnoza Karimova"}, {"opening_cash", 500000}, {"expected_cash", 2350000}}}};
        });
        serve("GET", "/shifts", [](const support::RecordedRequest&) {
            return Json::array({{{"id", 117}, {"status", "closed"}, {"counted_cash", 1200000}}});
        });
        serve("GET", "/me/branches", [](const support::RecordedRequest&) {
            return Json{{"current_id", 1}, {"shops", Json::array({{{"id", 1}, {"name", "Baraka do'koni"}, {"current", true}}})}};
        });
        // The newest sale comes first, and the receipts screen picks that first row, so id 5 is
        // the one whose detail is then asked for.
        serve("GET", "/sales", [](const support::RecordedRequest&) {
            return Json::array({lifeSaleRow(5, 20000), lifeSaleRow(4, 100000), lifeSaleRow(3, 7000)});
        });
        serve("GET", "^/sales/(\\d+)$", [](const support::RecordedRequest& r) {
            // "/sales/" is seven characters long, so "/sales/5" leaves "5". The route's pattern
            // admits digits only, so the conversion has a number to read.
            return Json{{"id", std::stoll(r.path.substr(7))}, {"created_at", "2026-12-17T10:05:00+05:00"}, {"total", 20000},
                        {"payment_type", "cash"}, {"items", Json::array({{{"name", "Non"}, {"qty", 5}, {"price", 4000}}})}};
        });
        serve("POST", "/sales", [](const support::RecordedRequest&) {
            return Json{{"id", 5012}, {"total", 37500}, {"payment_type", "cash"}, {"created_at", "2026-12-17 10:20:00"}};
        });
        serve("GET", "/returns/lookup", [](const support::RecordedRequest&) {
            // A known product that no sale can take back: on a shown screen the scan would fail aloud.
            return Json{{"product", {{"id", 102}, {"name", "Sut 1 l"}, {"sell_price", 12500}}}, {"candidates", Json::array()}};
        });
        serve("GET", "/customers", [](const support::RecordedRequest&) {
            return Json::array({{{"id", 201}, {"name", "Dilshod Rahimov"}, {"phone", "+998901112233"}, {"balance", 120000}},
                                {{"id", 203}, {"name", "Gulnora Yusupova"}, {"phone", "+998935554411"}, {"balance", 0}},
                                {{"id", 206}, {"name", "Malika Karimova"}, {"phone", "+998909876543"}, {"balance", 90000}}});
        });
        // One cashier is inactive on purpose: the lock is expected to show "Jasur Aliyev,Ega",
        // which drops the inactive one and adds a tile that isn't in this answer.
        serve("GET", "/employees", [](const support::RecordedRequest&) {
            return Json::array({{{"id", 31}, {"name", "Jasur Aliyev"}, {"is_active", true}},
                                {{"id", 32}, {"name", "Malika Tosheva"}, {"is_active", false}}});
        });
        serve("GET", "/barcodes/lookup", [](const support::RecordedRequest& r) {
            for (const char* code : {kLifeKnown, kLifeOther})
                if (r.target.find(code) != std::string::npos) return Json{{"code", code}, {"product", lifeQatiq(code)}};
            return Json{{"code", kLifeUnknown}, {"product", nullptr}};
        });
    }
    void cleanup() {
        // A case that failed before its release must not leave the service's thread waiting.
        released = true;
        Beep::reset();
        clock_::reset();
        PosPrefs::reset();
        stopService(30);
    }

    // ---- at the start ----------------------------------------------------------------------

    void startValues_data() {
        // Rows without a held request leave answered and sentAfter empty, because startValues()
        // stops before it reads them. For the others, atStart is the state with the answer owed
        // and answered is the state after it.
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("cart");   // total, remembered method, discount
        QTest::addColumn<QString>("held");   // the request held while the start is looked at
        QTest::addColumn<QString>("atStart");
        QTest::addColumn<QStringList>("sent");  // what went to the service once the screen opened
        QTest::addColumn<QString>("answered");  // the state once the held answer is in
        QTest::addColumn<QStringList>("sentAfter");

        QTest::newRow("search: the loaded products, the first picked, the field focused")
            << "search" << "37500 cash 0" << ""
            << "text= results=3 sel=Non (obi non) qty=1 debounce=0 focus=1" << QStringList{} << "" << QStringList{};
        // One held request leads to two in the end: the list answers with three rows, the first is
        // picked, and its detail is fetched as /sales/5.
        QTest::newRow("receipts: loading, then the first sale picked")
            << "receipts" << "37500 cash 0" << "GET /sales"
            << "query= rows=0 loading=1 returned=0 selected=- detail=- sent=0 debounce=0" << QStringList{"GET /sales?limit=60"}
            << "query= rows=3 loading=0 returned=0 selected=5 detail=5 sent=0 debounce=0"
            << QStringList{"GET /sales/5", "GET /sales?limit=60"};
        QTest::newRow("return: empty, one piece, cash back, nothing asked")
            << "return" << "37500 cash 0" << ""
            << "data=- index=0 qty=1 reason=0 refund=cash saving=0 looking=0 done=0 sum=0" << QStringList{} << ""
            << QStringList{};
        // 37500 is not a multiple of ten thousand, so the suggested cash goes up to 40000. The
        // next row starts from 40000 and must stay there, not move on to 50000.
        QTest::newRow("payment: cash rounded up to ten thousand")
            << "pay" << "37500 cash 0" << "" << "method=cash mixed=0 given=40000" << QStringList{} << "" << QStringList{};
        QTest::newRow("payment: a multiple of ten thousand stays")
            << "pay" << "40000 cash 0" << "" << "method=cash mixed=0 given=40000" << QStringList{} << "" << QStringList{};
        QTest::newRow("payment: remembered debt, no amount")
            << "pay" << "37500 debt 0" << "" << "method=debt mixed=0 given=" << QStringList{} << "" << QStringList{};
        QTest::newRow("payment: another remembered method is cash")
            << "pay" << "37500 transfer 0" << "" << "method=cash mixed=0 given=40000" << QStringList{} << "" << QStringList{};
        QTest::newRow("intake: the code alone, then filled from the product found")
            << "intake" << "37500 cash 0" << "GET /barcodes/lookup"
            << "qty= cost= sell= min= active=qty name= saving=0 saved=0"
            << QStringList{"GET /barcodes/lookup?code=" + QString(kLifeKnown)}
            << "qty= cost=12346 sell=15000 min=5 active=qty name=Qatiq 0,5 l saving=0 saved=0"
            << QStringList{"GET /barcodes/lookup?code=" + QString(kLifeKnown)};
        QTest::newRow("debt customer: the cart's phone, the book asked for")
            << "debt" << "37500 debt 0" << "GET /customers" << "ph=901112233 customers=0 selected=0"
            << QStringList{"GET /customers"} << "ph=901112233 customers=3 selected=0" << QStringList{"GET /customers"};
        QTest::newRow("not found: the code, an empty filter, nothing asked by the dialog")
            << "notfound" << "37500 cash 0" << "" << "code=" + QString(kLifeUnknown) + " filter= picked=0 busy=0"
            << QStringList{"GET /barcodes/lookup?code=" + QString(kLifeUnknown)} << "" << QStringList{};
        QTest::newRow("sale done: the receipt question")
            << "done" << "37500 cash 0" << "" << "receipt=ask" << QStringList{} << "" << QStringList{};
        // The dialog opens on 37500 - 2500 = 35000. In the row below, 37500 - 40000 would be
        // -2500, and the value stops at 0.
        QTest::newRow("bargain: the full sum less the discount")
            << "bargain" << "37500 cash 2500" << "" << "val=35000 full=37500" << QStringList{} << "" << QStringList{};
        QTest::newRow("bargain: a discount of the whole sum starts at 0")
            << "bargain" << "37500 cash 40000" << "" << "val=0 full=37500" << QStringList{} << "" << QStringList{};
        QTest::newRow("shift tab: the close form on the expected cash, the history asked once")
            << "shift" << "37500 cash 0" << "GET /shifts" << "close=1 digits=2350000 busy=0 manual=0 last=- read=0"
            << QStringList{"GET /shifts?limit=1"} << "close=1 digits=2350000 busy=0 manual=0 last=1200000 read=1"
            << QStringList{"GET /shifts?limit=1"};
        QTest::newRow("lock: the cashiers asked for, the first tile picked, the clock running")
            << "lock" << "37500 cash 0" << "GET /employees" << "sellers= selected=0 pin= busy=0 clock=1"
            << QStringList{"GET /employees"} << "sellers=Jasur Aliyev,Ega selected=0 pin= busy=0 clock=1"
            << QStringList{"GET /employees"};
        QTest::newRow("customer display: pay without a sale, the keys taken")
            << "display" << "37500 cash 0" << "" << "mode=pay focus=1" << QStringList{} << "" << QStringList{};
        // Both shops are listed, the current one included, but the choice starts on id 2, the
        // first that isn't current.
        QTest::newRow("branch picker: the frame's answer, the first other shop chosen")
            << "branch" << "37500 cash 0" << "" << "rows=2 chosen=2 busy=0" << QStringList{} << "" << QStringList{};
    }
    void startValues() {
        QFETCH(QString, screen);
        QFETCH(QString, cart);
        QFETCH(QString, held);
        QFETCH(QString, atStart);
        QFETCH(QStringList, sent);
        QFETCH(QString, answered);
        QFETCH(QStringList, sentAfter);
        if (screen == "branch") twoShops();
        // "37500 debt 0" splits into the total, the remembered method and the discount. The cart
        // is stored before the desk exists, since the desk reads it when it is built.
        const QStringList c = cart.split(' ');
        lifeStoreCart(c[0].toLongLong(), c[1], c[2].toLongLong());
        LifeDesk d;
        QVERIFY(settled(d));
        if (screen == "search") {
            d.w.root.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&d.w.root));
        }
        hold(held);
        openScreen(d, screen);
        if (QTest::currentTestFailed()) return;
        // Waiting for the arrival makes the comparison below a true picture of the waiting state;
        // before it, the request might not even have been sent.
        if (!held.isEmpty()) QVERIFY(support::spinUntil([&] { return arrived > 0; }, 3000));
        // The focus is asked for after the first frame.
        support::spinUntil([&] { return lifeFacts(d, screen) == atStart; }, 1000);
        QCOMPARE(lifeFacts(d, screen), atStart);
        // A request too many would not be noticed at once, so it gets a moment to reach the
        // service before the exact list is compared.
        support::spinFor(30);
        QCOMPARE(targets(), sent);
        if (held.isEmpty()) return;
        release();
        if (QTest::currentTestFailed()) return;
        // The result is ignored because the comparison that follows decides; on a timeout it
        // prints the actual state next to the expected one.
        support::spinUntil([&] { return lifeFacts(d, screen) == answered; }, 3000);
        QCOMPARE(lifeFacts(d, screen), answered);
        QCOMPARE(targets(), sentAfter);
        QVERIFY(d.toastTitles().isEmpty());
    }

    // ---- at the close ----------------------------------------------------------------------

    void lateAnswersAfterTheClose_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("action");  // what the cashier did before the close
        QTest::addColumn<QString>("held");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("waitMs");      // the typing wait a pending load had
        QTest::addColumn<QString>("close");
        QTest::addColumn<QStringList>("told");  // the notices still shown after the close

        const QStringList none;
        QTest::newRow("search: typing wait pending")
            << "search" << "type:su" << "" << 200 << PosSearchState::kDebounceMs << "kassa" << none;
        QTest::newRow("search: answer after the close")
            << "search" << "search:sut" << "GET /products?q" << 200 << 0 << "kassa" << none;
        QTest::newRow("search: failure after the close is not told")
            << "search" << "search:sut" << "GET /products?q" << 500 << 0 << "shift" << none;
        QTest::newRow("receipts: first load answered after the close")
            << "receipts" << "" << "GET /sales" << 200 << 0 << "shift" << none;
        QTest::newRow("receipts: first load failed after the close is not told")
            << "receipts" << "" << "GET /sales" << 500 << 0 << "kassa" << none;
        QTest::newRow("receipts: typing wait pending")
            << "receipts" << "filter:52" << "" << 200 << PosReceiptsState::kDebounceMs << "search" << none;
        QTest::newRow("return: look-up answered after the close")
            << "return" << QString("code:") + kLifeKnown << "GET /returns/lookup" << 200 << 0 << "kassa" << none;
        QTest::newRow("return: look-up failed after the close is still told")
            << "return" << QString("code:") + kLifeKnown << "GET /returns/lookup" << 500 << 0 << "sale"
            << QStringList{i18n::t("error")};
        QTest::newRow("payment: the sale answered after the close")
            << "pay" << "finish" << "POST /sales" << 200 << 0 << "search" << none;
        QTest::newRow("intake: the product found after the close")
            << "intake" << "" << "GET /barcodes/lookup" << 200 << 0 << "sale" << none;
        QTest::newRow("intake: the product found after a tab")
            << "intake" << "" << "GET /barcodes/lookup" << 200 << 0 << "search" << none;
        QTest::newRow("debt customer: the book answered after the close")
            << "debt" << "" << "GET /customers" << 200 << 0 << "dismiss" << none;
        QTest::newRow("debt customer: the book failed after the close is still told")
            << "debt" << "" << "GET /customers" << 500 << 0 << "dismiss" << QStringList{i18n::t("loadFailed")};
        QTest::newRow("shift tab: the history answered after the close")
            << "shift" << "" << "GET /shifts" << 200 << 0 << "kassa" << none;
        QTest::newRow("not found: dismissed") << "notfound" << "" << "" << 200 << 0 << "dismiss" << none;
        QTest::newRow("sale done: a tab") << "done" << "" << "" << 200 << 0 << "search" << none;
        QTest::newRow("bargain: dismissed") << "bargain" << "" << "" << 200 << 0 << "dismiss" << none;
        QTest::newRow("lock: the cashiers answered after the unlock")
            << "lock" << "" << "GET /employees" << 200 << 0 << "unlock" << none;
        QTest::newRow("customer display: closed") << "display" << "" << "" << 200 << 0 << "undisplay" << none;
        QTest::newRow("branch picker: dismissed") << "branch" << "" << "" << 200 << 0 << "dismiss" << none;
    }
    void lateAnswersAfterTheClose() {
        QFETCH(QString, screen);
        QFETCH(QString, action);
        QFETCH(QString, held);
        QFETCH(int, status);
        QFETCH(int, waitMs);
        QFETCH(QString, close);
        QFETCH(QStringList, told);
        // The debt picker opens from a payment by debt, so its rows start from a cart that
        // remembers this method; the others use cash.
        lifeStoreCart(37500, screen == "debt" ? "debt" : "cash", 0);
        if (screen == "branch") twoShops();
        LifeDesk d;
        QVERIFY(settled(d));
        hold(held, status);
        openScreen(d, screen);
        if (QTest::currentTestFailed()) return;
        act(d, action);
        if (QTest::currentTestFailed()) return;
        if (!held.isEmpty()) QVERIFY(support::spinUntil([&] { return arrived > 0; }, 3000));
        // Without this check a row about the typing wait would pass even if no wait had been
        // started.
        if (waitMs) QVERIFY2(lifeFacts(d, screen).contains("debounce=1"), qPrintable(lifeFacts(d, screen)));
        // The pointers are taken while the screen is still open, as it can't be found by name once
        // it is hidden or deleted.
        const LifeScreen gone = lifeScreenOf(d, screen);
        QVERIFY(gone.view && gone.state);
        const QMetaObject* meta = gone.state->metaObject();
        // The state is known here only as a QObject, so its signal is found by name in the
        // meta-object. A state without changed() gives index -1 and an invalid spy, which the next
        // line catches. The spy keeps its count after the state is deleted.
        QSignalSpy changes(gone.state.data(), meta->method(meta->indexOfSignal("changed()")));
        QVERIFY(changes.isValid());
        // Only notices and beeps from here on count, so anything raised by opening the screen or
        // by the cashier's action is left out.
        const qsizetype toldBefore = d.toasts->shown.size();
        const int beepsBefore = beeps;

        closeScreen(d, close);
        if (QTest::currentTestFailed()) return;
        // The screen and everything its state made go with the close.
        QVERIFY(support::spinUntil([&] { return !gone.view && !gone.state; }, 3000));
        // The snapshot is taken after the screen has gone, so the changes made by the close itself
        // belong to it. Everything compared with it later can only come from the late answer or
        // from a wait.
        const QString frame = d.frame();
        const int builds = d.shell->builds();
        const size_t before = stub->requests().size();

        // The clock goes at least one millisecond past the end of the typing wait, and by 2 ms in
        // rows without one, so a wait that survived the close would now be due.
        clock_::advance(std::max(waitMs, 1) + 1);
        if (!held.isEmpty()) release();
        if (QTest::currentTestFailed()) return;
        if (screen == "pay") {
            // The sale went through at the service: the controller takes the answer, the desk stays where the cashier went.
            QVERIFY(support::spinUntil([&] { return d.ctl()->active() && d.ctl()->active()->lines.isEmpty(); }, 3000));
            // A result here would mean that the late answer had brought up the sale-done screen
            // over the tab the cashier had moved to.
            QVERIFY(!d.st()->result());
        }
        // A wait that was left running would fire within its own time.
        if (waitMs) support::spinFor(waitMs + 50);

        QCOMPARE(d.frame(), frame);
        // An unchanged build count shows that the desk was not even redrawn, which the comparison
        // of its state alone could not tell.
        QCOMPARE(d.shell->builds(), builds);
        // Nothing more of what the closed screen asks for (the screen shown now and the controller go on).
        const auto after = stub->requests();
        // Requests are filtered by the closed screen's own prefixes, because the tab opened by the
        // close may load its own data. Going from search to the shift tab, for instance, asks for
        // the shift history.
        QStringList later;
        for (size_t i = before; i < after.size(); ++i) {
            const QString sent = QString::fromStdString(after[i].method + " " + after[i].target);
            for (const QString& own : lifeOwnRequests(screen))
                if (sent.startsWith(own)) later << sent;
        }
        QCOMPARE(later, QStringList{});
        QStringList shownNow;
        for (qsizetype i = toldBefore; i < d.toasts->shown.size(); ++i) shownNow << d.toasts->shown[i].title;
        // The comparison works both ways: a notice that should stay silent fails the row, and so
        // does a missing one where the cashier must still be told, as when a return look-up fails.
        QCOMPARE(shownNow, told);
        QCOMPARE(beeps, beepsBefore);
        // The spy was set before the close, so this also rules out a change signalled while the
        // screen was being taken down.
        QCOMPARE(changes.count(), 0);
        if (screen == "return") {
            // The frame's code channel is no longer heard by the screen that went.
            const int asked = count("GET", "/returns/lookup");
            // The channel is emptied and then given a code other than the one scanned earlier, so
            // its value changes at each step and a listener still attached would have something to
            // react to.
            d.st()->returnCode()->set(std::nullopt);
            d.st()->returnCode()->set(QString(kLifeOther));
            support::spinFor(30);
            // The earlier look-ups are in the count already, so it is compared with its value just
            // before the code was set, not with zero.
            QCOMPARE(count("GET", "/returns/lookup"), asked);
        }
    }

    // ---- the intake handed its product again ----------------------------------------------------

    void intakeKeepsTheTyping_data() {
        QTest::addColumn<QString>("hand");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("facts");
        // The two texts differ only in what the test itself does: the keys 1 and 2 make qty=12,
        // and activating "sell" moves the active field. The rest comes from the product found.
        const QString typed = "qty=12 cost=12346 sell=15000 min=5 active=sell name=Qatiq 0,5 l saving=0 saved=0";
        const QString fresh = "qty= cost=12346 sell=15000 min=5 active=qty name=Qatiq 0,5 l saving=0 saved=0";
        QTest::newRow("the desk redrawn at another width") << "narrow" << true << typed;
        QTest::newRow("paying asked while the intake is shown") << "pay" << true << typed;
        QTest::newRow("a tab, then the intake opened again") << "shift-again" << false << fresh;
        // Here the widget stays but its text starts afresh, so kept and facts vary independently:
        // a new answer refills the same screen, while leaving by a tab and returning makes a new
        // one.
        QTest::newRow("the same code scanned again: a new answer") << "same-code" << true << fresh;
        QTest::newRow("another code") << "other-code" << true << fresh;
    }
    void intakeKeepsTheTyping() {
        QFETCH(QString, hand);
        QFETCH(bool, kept);
        QFETCH(QString, facts);
        lifeStoreCart(37500, "cash", 0);
        LifeDesk d;
        QVERIFY(settled(d));
        d.st()->openIntake(kLifeKnown);
        QVERIFY(support::spinUntil([&] { return lifeFacts(d, "intake").contains("name=Qatiq"); }, 3000));
        // The look-up that filled the form is dropped from the log, so the later wait for a count
        // of exactly 1 refers to the scan made by this row.
        stub->clearRequests();
        QPointer<PosIntake> view = d.screen<PosIntake>("posScreen-intake");
        QPointer<PosIntakeState> state = view->state();
        state->key("1");
        state->key("2");
        state->activate("sell");
        // The count is taken after the typing and before the desk is disturbed, so that a redraw
        // caused by the disturbance can be recognised.
        const int builds = d.shell->builds();
        if (hand == "narrow") d.w.root.resize(1100, 800);
        else if (hand == "pay") d.st()->setPaying(true);
        else if (hand == "shift-again") {
            d.st()->go(PosTab::shift);
            d.st()->openIntake(kLifeKnown);
        } else if (hand == "same-code") d.shell->deliverCode(kLifeKnown);
        else if (hand == "other-code") d.shell->deliverCode(kLifeOther);
        const QString code = hand == "other-code" ? kLifeOther : kLifeKnown;
        // In the rows that expect the typing to stay, the form already has the right text. Without
        // waiting for a new build, the comparison could pass before the desk had handed anything
        // over.
        QVERIFY(support::spinUntil([&] { return d.shell->builds() > builds && d.st()->intakeProduct(); }, 3000));
        // This covers "same-code" and "other-code". Their answer arrives separately from the
        // redraw, so both the look-up and the code held by the desk are awaited.
        if (hand.endsWith("code"))
            QVERIFY(support::spinUntil([&] { return count("GET", "/barcodes/lookup") == 1 && d.st()->intakeBarcode() == code; }, 3000));
        support::spinUntil([&] { return lifeFacts(d, "intake") == facts; }, 1000);
        QCOMPARE(lifeFacts(d, "intake"), facts);
        QCOMPARE(d.st()->screen(), PosShellState::Screen::intake);
        // The screen itself stays while its product and code come again; a new visit starts anew.
        QCOMPARE(view && view == d.screen<PosIntake>("posScreen-intake"), kept);
        // The state must share the view's fate: still alive where the screen is kept, and
        // destroyed, not just replaced, where a new visit began.
        QCOMPARE(bool(state), kept);
        QCOMPARE(d.screen<PosIntake>("posScreen-intake")->state()->code(), std::optional<QString>(code));
    }
};

// The class is declared in a source file, so the code moc generates for it has to be included
// below, after the full declaration.
QTEST_MAIN(TstPosLifecycle)
#include "tst_pos_lifecycle.moc"

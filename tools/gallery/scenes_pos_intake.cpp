// Scenes of the desk's unknown-code dialog (fresh, filtered, no match, an
// attach on its way) and of its goods intake (a found product with its
// figures, a new product without a name, a sell price below the cost, saved
// with the label sheet open) over the desk against the demo service, at
// 1280 x 800, and at 900 x 600 where the layout differs.

#include "gallery.h"
#include "pos_dialog_host.h"
#include "signed_in.h"

#include "core/async.h"
#include "core/carts/carts.h"
#include "core/platform/appearance_source.h"
#include "core/storage.h"
#include "screens/intake/intake_label.h"
#include "screens/pos/pos_controller.h"
#include "screens/pos/pos_dialog.h"
#include "screens/pos/pos_intake.h"
#include "screens/pos/pos_not_found.h"
#include "screens/pos/pos_shell.h"
#include "ui/navigator.h"
#include "ui/theme.h"

#include "support/stub_service.h"
#include "support/wait.h"

#include <QLineEdit>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using gallery::Scene;

// An attach is held while the busy picture is taken, and let go after it.
std::atomic<bool> pinAttachReleased{true};

std::unique_ptr<support::StubService> pinStarted() {
    auto s = gallery::startedDemoService();
    s->on("POST", "^/products/\\d+/barcodes$", [](const support::RecordedRequest&) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!pinAttachReleased && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return support::StubReply::json({{"error", "server_error"}, {"message", "Server vaqtincha ishlamayapti"}}, 500);
    });
    return s;
}

// The saving scene has a service of its own: what it saves does not reach the other pictures.
support::StubService& pinService(bool saving = false) {
    static std::unique_ptr<support::StubService> shown = pinStarted();
    static std::unique_ptr<support::StubService> saved = pinStarted();
    return saving ? *saved : *shown;
}

Json pinShop() {
    return {{"id", 1}, {"name", "Baraka do'koni"}, {"owner_name", "Dilnoza Karimova"}, {"shop_type", "oziq"}};
}

// A code no product of the demo shop carries.
const QString kPinUnknown = QStringLiteral("4780099000018");

// The desk, loaded; what the scene does to it is done once it shows (a
// dialog is placed in the shown window). With no motion asked for, the
// dialog's entrance shows its end frame.
class PinDeskHost : public Navigator {
public:
    explicit PinDeskHost(std::function<void(PosShell&, Navigator&)> then) : then_(std::move(then)) {
        shell_ = new PosShell;
        setFirst(shell_);
        PosController* c = shell_->controller();
        support::spinUntil([&] { return !c->loading() && c->shift().has_value() && shell_->state()->branches(); }, 3000);
    }

protected:
    void showEvent(QShowEvent* e) override {
        Navigator::showEvent(e);
        if (done_) return;
        done_ = true;
        if (then_) then_(*shell_, *this);
        support::spinFor(30);
    }

private:
    std::function<void(PosShell&, Navigator&)> then_;
    PosShell* shell_ = nullptr;
    bool done_ = false;
};

void registerPin(const QString& name, std::function<void(PosShell&, Navigator&)> then, bool narrowToo,
                 bool saving = false) {
    auto before = [saving] {
        pinAttachReleased = false;
        gallery::stillMotion();
        gallery::installWindowChrome(pinService(saving));
        gallery::signInKeepingLanguage(pinShop());
        if (!Store::isOpen()) Store::initSync();
        Carts::clear();
    };
    auto after = [] {
        pinAttachReleased = true;
        gallery::liveMotion();
        Carts::clear();
        gallery::removeWindowChrome();
    };
    auto build = [then] { return new PinDeskHost(then); };
    gallery::scenes().push_back(Scene{name, build, 800, before, after, 1280});
    if (narrowToo) gallery::scenes().push_back(Scene{name + QStringLiteral("-900"), build, 600, before, after, 900});
}

// The dialog over the desk for the unknown code, with its state set by the scene.
void openNotFound(PosShell& shell, const std::function<void(PosNotFound&)>& steps) {
    PosController* c = shell.controller();
    auto build = [c](QWidget*) -> QWidget* { return new PosNotFound(new PosNotFoundState(c, kPinUnknown)); };
    pos_dialog::openPosDialog(&shell, build, PosNotFound::kWidth);
    QApplication::processEvents();
    PosNotFound* view = nullptr;
    for (auto* v : shell.window()->findChildren<PosNotFound*>()) view = v;
    if (view && steps) steps(*view);
    QApplication::processEvents();
}

void filterTo(PosNotFound& v, const QString& text) { v.filterField()->setText(text); }

// The desk's intake for a code, once its look-up has answered.
PosIntake* openIntake(PosShell& shell, const QString& code, bool newProduct = false) {
    if (newProduct) {
        shell.state()->openIntake(QString());
        shell.state()->setNewProduct();
    } else {
        shell.state()->openIntake(code);
        support::spinUntil([&] { return shell.state()->intakeBarcode() == std::optional<QString>(code) &&
                                        shell.findChild<PosIntake*>(QStringLiteral("posScreen-intake")); },
                           3000);
        support::spinFor(20);
    }
    PosIntake* found = nullptr;
    for (auto* v : shell.findChildren<PosIntake*>(QStringLiteral("posScreen-intake")))
        if (v->isVisibleTo(&shell)) found = v;
    return found;
}

void typeInto(PosIntakeState* st, const QString& field, const QString& digits) {
    st->activate(field);
    while (!st->text(field).isEmpty()) st->key(QStringLiteral("del"));
    for (QChar d : digits) st->key(QString(d));
}

struct PinScenes {
    PinScenes() {
        registerPin(QStringLiteral("pos-not-found-fresh"),
                    [](PosShell& shell, Navigator&) { openNotFound(shell, {}); }, true);
        registerPin(QStringLiteral("pos-not-found-filtered"), [](PosShell& shell, Navigator&) {
            openNotFound(shell, [](PosNotFound& v) {
                filterTo(v, QStringLiteral("sut"));
                v.state()->pick(1);
            });
        }, false);
        registerPin(QStringLiteral("pos-not-found-no-match"), [](PosShell& shell, Navigator&) {
            openNotFound(shell, [](PosNotFound& v) { filterTo(v, QStringLiteral("pepsi zero")); });
        }, false);
        registerPin(QStringLiteral("pos-not-found-busy"), [](PosShell& shell, Navigator&) {
            // The first row's attach, held by the service: the button spins.
            openNotFound(shell, [](PosNotFound& v) { v.state()->attachChosen(); });
        }, false);

        registerPin(QStringLiteral("pos-intake-found"), [](PosShell& shell, Navigator&) {
            PosIntake* v = openIntake(shell, QStringLiteral("4780000100013"));
            if (!v) return;
            typeInto(v->state(), QStringLiteral("qty"), QStringLiteral("48"));
            typeInto(v->state(), QStringLiteral("cost"), QStringLiteral("3200"));
            v->state()->activate(QStringLiteral("sell"));
        }, true);
        registerPin(QStringLiteral("pos-intake-new-unnamed"), [](PosShell& shell, Navigator&) {
            PosIntake* v = openIntake(shell, kPinUnknown);
            if (!v) return;
            typeInto(v->state(), QStringLiteral("qty"), QStringLiteral("12"));
        }, true);
        registerPin(QStringLiteral("pos-intake-loss"), [](PosShell& shell, Navigator&) {
            PosIntake* v = openIntake(shell, QStringLiteral("4780012340017"));
            if (!v) return;
            typeInto(v->state(), QStringLiteral("qty"), QStringLiteral("20"));
            typeInto(v->state(), QStringLiteral("cost"), QStringLiteral("13500"));
            typeInto(v->state(), QStringLiteral("sell"), QStringLiteral("12000"));
        }, false);
        registerPin(QStringLiteral("pos-intake-saved"), [](PosShell& shell, Navigator& root) {
            // A product with a printable code, so that the sheet offers its label.
            PosIntake* v = openIntake(shell, QStringLiteral("5449000000996"));
            if (!v) return;
            typeInto(v->state(), QStringLiteral("qty"), QStringLiteral("30"));
            async::detach(v->state()->save(v, true), QStringLiteral("gallery: intake save"));
            support::spinUntil([&] { return root.findChild<intake_label::LabelSheetBody*>() != nullptr; }, 3000);
        }, false, true);
    }
} pinScenes;

} // namespace

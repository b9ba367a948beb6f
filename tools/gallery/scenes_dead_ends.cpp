// Actions in sight: the kassa's and the intake's sheets on a 600-high window
// with a notice up (the action row pinned under the scrolling body, the notice
// above the sheet), and the desk kassa's active cart tab in view.
#include "gallery.h"
#include "signed_in.h"

#include "core/async.h"
#include "core/carts/carts.h"
#include "core/json.h"
#include "core/models/goods.h"
#include "core/models/sales.h"
#include "core/platform/appearance_source.h"
#include "core/session.h"
#include "core/storage.h"
#include "screens/intake/intake_label.h"
#include "screens/kassa/after_sale_sheet.h"
#include "screens/kassa/bargain_sheet.h"
#include "screens/kassa/code_not_found_sheet.h"
#include "screens/kassa/sale_mode.h"
#include "shell/nav.h"
#include "ui/navigator.h"
#include "ui/toast.h"

#include "support/wait.h"

#include <QHBoxLayout>
#include <QPointer>

#include <memory>

namespace {

using gallery::Register;
using gallery::Scene;

// ---- sheets on a short window ----------------------------------------------------------------

void sheetFixture() {
    // The store outlives the scene, as sheetTidy() doesn't close it. The check keeps a later scene
    // from opening it a second time.
    if (!Store::isOpen()) Store::initSync();
    // Pictured in place, without slides.
    platform::setAppearance(std::make_shared<platform::FixedAppearance>(false, true));
    // Requests the sheets may send go to this machine and not to a real service.
    Api::setBaseEndpoint(QStringLiteral("http://127.0.0.1:9"));
    Session::updateShop({{"id", 1}, {"name", "Baraka do'koni"}, {"shop_type", "oziq"}});
}

// The messenger key is global, while the Messenger belongs to the SheetHost that attached it.
// Detaching keeps the key from referring to a scene that is gone.
void sheetTidy() {
    toast::messengerKey().detach();
    Session::reset();
    platform::setAppearance(nullptr);
}

// A cash sale with one weighed line. The customer is an explicit null, the case of a sale with
// nobody attached to it.
SaleDetail shortDetail() {
    Json d = {{"id", 5011},
              {"created_at", "2026-12-15T14:05:00+05:00"},
              {"total", 138'500},
              {"discount", 0},
              {"payment_type", "cash"},
              {"items", Json::array({{{"name", "Guruch (lazer)"}, {"qty", 2.5}, {"price", 18000}, {"unit", "kg"}}})},
              {"customer", nullptr},
              {"seller", {{"name", "Dilnoza Yusupova"}}},
              {"shop", {{"name", "Baraka do'koni"}}}};
    return SaleDetail(JsonView(std::move(d)));
}

// A page with the sheet opened over it once the window has its size, and a notice up.
class SheetHost : public Navigator {
public:
    // Sets up everything the sheet needs but doesn't open it, because the window has no size yet.
    // The page goes in first, so the navigator's depth is 1, and the messenger is attached before
    // showEvent() raises a notice through it.
    explicit SheetHost(QString which) : which_(std::move(which)) {
        setAutoFillBackground(true);
        page_ = new QWidget;
        setFirst(page_);
        messenger_ = new Messenger(this);
        toast::messengerKey().attach(messenger_);
    }

protected:
    void showEvent(QShowEvent* e) override {
        Navigator::showEvent(e);
        if (opened_) return;
        // Set before the sheet is opened, because the waits below run the event loop. A further
        // show event, during them or later, returns early and doesn't stack a second sheet.
        opened_ = true;
        QWidget* p = page_;
        if (which_ == QLatin1String("bargain"))
            async::detach([](QPointer<QWidget> c) -> QCoro::Task<void> {
                // The wrapper turns a task with a result into the Task<void> that is detached; the
                // user's choice is dropped. The widget comes in as a parameter and not as a
                // capture: parameters are copied into the coroutine's frame, while captures would
                // die with this temporary lambda. The single line, 152'000 × 1, matches the total
                // passed beside it.
                QCoro::Task<std::optional<int64_t>> t =
                    bargain_sheet::showBargainSheet(c, 5000, 152'000, {SavdoQator{152'000, 1}});
                co_await std::move(t);
            }(p), QStringLiteral("gallery sheet"));
        else if (which_ == QLatin1String("after-sale"))
            async::detach(after_sale::showAfterSale(p, shortDetail()), QStringLiteral("gallery sheet"));
        else if (which_ == QLatin1String("code"))
            async::detach([](QPointer<QWidget> c) -> QCoro::Task<void> {
                // Built like the bargain case: no captures, and the chosen action is ignored.
                QCoro::Task<std::optional<CodeNotFoundAction>> t =
                    code_not_found_sheet::showCodeNotFound(c, QStringLiteral("4601234567893"));
                co_await std::move(t);
            }(p), QStringLiteral("gallery sheet"));
        else
            async::detach(intake_label::showIntakeLabelSheet(
                              p, Product(Json{{"id", 31}, {"name", "Olma sharbati «Bog'bon» 1 l"},
                                              {"barcode", "4780000000014"}, {"sell_price", 17500}, {"stock", 24}})),
                          QStringLiteral("gallery sheet"));
        // Depth 2 means the page plus the opened sheet, awaited for up to two seconds. The notice
        // is raised only after that, since the scene is about a notice lying above a sheet that is
        // already up. The last short spin lets it appear before the picture is taken.
        support::spinUntil([this] { return depth() == 2; }, 2000);
        Toast::info(QStringLiteral("4601234567893"), QStringLiteral("Kod topilmadi"));
        support::spinFor(30);
    }

private:
    QString which_;
    QWidget* page_ = nullptr;
    Messenger* messenger_ = nullptr;
    bool opened_ = false;
};

// Fixes the height at 600 and pairs the fixture with its tidy. The name of the sheet is copied
// into the lambda because the host is built later. An unrecognized name opens the intake label,
// which is how "label" gets there.
Scene shortSheet(const char* name, const char* which) {
    return Scene{QString::fromLatin1(name), [w = QString::fromLatin1(which)] { return new SheetHost(w); }, 600,
                 sheetFixture, sheetTidy};
}

Register bargain(shortSheet("sheet-600-bargain", "bargain"));
Register afterSale(shortSheet("sheet-600-after-sale", "after-sale"));
Register unknownCode(shortSheet("sheet-600-code-not-found", "code"));
Register intakeLabel(shortSheet("sheet-600-intake-label", "label"));

// ---- the desk kassa's cart tabs ---------------------------------------------------------------

void tabsFixture() {
    if (!Store::isOpen()) Store::initSync();
    platform::setAppearance(std::make_shared<platform::FixedAppearance>(false, true));
    Api::setBaseEndpoint(QStringLiteral("http://127.0.0.1:9"));
    // Carts and shell state are global and may hold leftovers, so both are cleared before the four
    // carts are laid down.
    Carts::clear();
    Shell::resetState();
    CartState st;
    const char* names[] = {"Rustam aka", "Dilnoza opa", "Savdo markazi", ""};
    // Cart numbers start at 1, hence names[no - 1]. Adding no to the base gives each cart its own
    // id, which the active cart is then found by.
    for (int no = 1; no <= 4; ++no) {
        st.carts << Cart(176580000000030LL + no, no);
        st.carts.back().name = QString::fromUtf8(names[no - 1]);
    }
    // Making the last cart active is the point of the scene: its tab is the one most likely to
    // fall outside the strip. The state must be saved before the scene is built, as SaleMode gets
    // no carts passed to it.
    st.activeId = st.carts.back().id;
    Carts::save(st);
}

// Mirrors tabsFixture(). There is no session reset, because that fixture signs nobody in.
void tabsTidy() {
    Carts::clear();
    Shell::resetState();
    platform::setAppearance(nullptr);
}

// The sale screen at most 1100 wide, the last of four carts active.
QWidget* tabsScene() {
    // The navigator takes the width up to its limit of 1100, and the stretch at the end absorbs
    // what is left, so the screen stays at the left edge of a wider window.
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    auto* nav = new Navigator;
    nav->setMaximumWidth(1100);
    nav->setFirst(new SaleMode);
    row->addWidget(nav, 1);
    row->addStretch(0);
    return page;
}

Register tabs(Scene{QStringLiteral("kassa-wide-tabs-last-active"), tabsScene, 720, tabsFixture, tabsTidy});

} // namespace

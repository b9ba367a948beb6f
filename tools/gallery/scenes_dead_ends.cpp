// Ways out and actions in sight: the kassa's and the intake's sheets on a
// 600-high window with a notice up (the action row pinned under the scrolling
// body, the notice above the sheet), pages a desk tab pushes over itself with
// their own back header, the stock tab beside the open side panel with its
// more button whole, and the desk kassa's active cart tab in view.
#include "gallery.h"
#include "signed_in.h"

#include "core/async.h"
#include "core/i18n.h"
#include "core/carts/carts.h"
#include "core/json.h"
#include "core/models/goods.h"
#include "core/models/sales.h"
#include "core/platform/appearance_source.h"
#include "core/session.h"
#include "core/storage.h"
#include "screens/intake/intake_label.h"
#include "screens/inventory/inv_desk.h"
#include "screens/inventory/inventory_screen.h"
#include "screens/kassa/after_sale_sheet.h"
#include "screens/kassa/bargain_sheet.h"
#include "screens/kassa/code_not_found_sheet.h"
#include "screens/kassa/sale_mode.h"
#include "shell/app_shell.h"
#include "shell/nav.h"
#include "ui/navigator.h"
#include "ui/toast.h"
#include "ui/tour_target.h"

#include "support/demo_sign_in.h"
#include "support/stub_service.h"
#include "support/wait.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QPointer>

#include <memory>

namespace {

using gallery::Register;
using gallery::Scene;

// ---- sheets on a short window ----------------------------------------------------------------

void sheetFixture() {
    if (!Store::isOpen()) Store::initSync();
    // Pictured in place, without slides.
    platform::setAppearance(std::make_shared<platform::FixedAppearance>(false, true));
    Api::setBaseEndpoint(QStringLiteral("http://127.0.0.1:9"));
    Session::updateShop({{"id", 1}, {"name", "Baraka do'koni"}, {"shop_type", "oziq"}});
}

void sheetTidy() {
    toast::messengerKey().detach();
    Session::reset();
    platform::setAppearance(nullptr);
}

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
        opened_ = true;
        QWidget* p = page_;
        if (which_ == QLatin1String("bargain"))
            async::detach([](QPointer<QWidget> c) -> QCoro::Task<void> {
                QCoro::Task<std::optional<int64_t>> t =
                    bargain_sheet::showBargainSheet(c, 5000, 152'000, {SavdoQator{152'000, 1}});
                co_await std::move(t);
            }(p), QStringLiteral("gallery sheet"));
        else if (which_ == QLatin1String("after-sale"))
            async::detach(after_sale::showAfterSale(p, shortDetail()), QStringLiteral("gallery sheet"));
        else if (which_ == QLatin1String("code"))
            async::detach([](QPointer<QWidget> c) -> QCoro::Task<void> {
                QCoro::Task<std::optional<CodeNotFoundAction>> t =
                    code_not_found_sheet::showCodeNotFound(c, QStringLiteral("4601234567893"));
                co_await std::move(t);
            }(p), QStringLiteral("gallery sheet"));
        else
            async::detach(intake_label::showIntakeLabelSheet(
                              p, Product(Json{{"id", 31}, {"name", "Olma sharbati «Bog'bon» 1 l"},
                                              {"barcode", "4780000000014"}, {"sell_price", 17500}, {"stock", 24}})),
                          QStringLiteral("gallery sheet"));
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

Scene shortSheet(const char* name, const char* which) {
    return Scene{QString::fromLatin1(name), [w = QString::fromLatin1(which)] { return new SheetHost(w); }, 600,
                 sheetFixture, sheetTidy};
}

Register bargain(shortSheet("sheet-600-bargain", "bargain"));
Register afterSale(shortSheet("sheet-600-after-sale", "after-sale"));
Register unknownCode(shortSheet("sheet-600-code-not-found", "code"));
Register intakeLabel(shortSheet("sheet-600-intake-label", "label"));

// ---- the signed-in window: pushed pages and the stock tab ------------------------------------

support::StubService& service() {
    static std::unique_ptr<support::StubService> s = gallery::startedDemoService();
    return *s;
}

void signedIn() {
    platform::setAppearance(std::make_shared<platform::FixedAppearance>(false, true));
    gallery::installWindowChrome(service());
    // A real session: the stock and customers pages load from the demo.
    const QString lang = I18n::lang();
    support::signInDemoOwner();
    I18n::setLang(lang);
}

void signedOut() {
    gallery::removeWindowChrome();
    platform::setAppearance(nullptr);
}

// The main window on a tab; then, once it has its width, the page the user opens from it.
class WindowHost : public Navigator {
public:
    explicit WindowHost(QString open) : open_(std::move(open)) {
        setFirst(shell_);
        support::spinUntil([this] { return shell_->shift().has_value() && !shell_->support().empty(); }, 3000);
    }

protected:
    void showEvent(QShowEvent* e) override {
        Navigator::showEvent(e);
        if (opened_) return;
        opened_ = true;
        QPointer<AppShell> s(shell_);
        if (open_ == QLatin1String("customer")) {
            Shell::goTab(AppTab::Customers);
            QWidget* add = nullptr;
            support::spinUntil([&] { return (add = tour::find(QStringLiteral("customers-add"))) && add->isVisible(); }, 3000);
            if (auto* b = dynamic_cast<DsTappable*>(add)) b->tap();
        } else {
            Shell::goTab(AppTab::Stock);
            InventoryScreen* inv = nullptr;
            support::spinUntil([&] {
                inv = s ? s->findChild<InventoryScreen*>() : nullptr;
                return inv && inv->loaded() && inv->table() && inv->table()->model() && inv->table()->model()->rowCount() > 0;
            }, 3000);
            if (inv && open_ == QLatin1String("product")) inv->table()->doubleTapRow(0);
        }
        if (open_ != QLatin1String("stock"))
            support::spinUntil([&] {
                Navigator* nav = s ? s->deskNavigator() : nullptr;
                if (!s->desk()) nav = this;
                return nav && nav->depth() == 2 && !nav->top()->widget()->graphicsEffect();
            }, 3000);
        support::spinFor(80);
    }

private:
    AppShell* shell_ = new AppShell;
    QString open_;
    bool opened_ = false;
};

// A window wider than the picture (the stock page takes its desk layout beside
// the side panel from about 1340): laid out at its own size off screen and
// drawn scaled to the picture's width.
class WideShot : public QWidget {
public:
    WideShot(QString open, QSize size) : open_(std::move(open)), size_(size) {}

protected:
    void showEvent(QShowEvent* e) override {
        QWidget::showEvent(e);
        if (!shot_.isNull()) return;
        auto* host = new WindowHost(open_);
        host->setAttribute(Qt::WA_DontShowOnScreen);
        host->resize(size_);
        host->show();
        QApplication::processEvents();
        support::spinFor(100);
        shot_ = host->grab();
        delete host;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSize s = shot_.size().scaled(size(), Qt::KeepAspectRatio);
        p.drawPixmap(QRect(QPoint(0, 0), s), shot_);
    }

private:
    QString open_;
    QSize size_;
    QPixmap shot_;
};

Register productCard(Scene{QStringLiteral("desk-pushed-product-card"), [] { return new WindowHost(QStringLiteral("product")); },
                           800, signedIn, signedOut});
Register addCustomer(Scene{QStringLiteral("desk-pushed-add-customer"), [] { return new WindowHost(QStringLiteral("customer")); },
                           800, signedIn, signedOut});
Register productCard1440(Scene{QStringLiteral("desk-1440-pushed-product-card"),
                               [] { return new WideShot(QStringLiteral("product"), QSize(1440, 900)); }, 800, signedIn,
                               signedOut});
Register stockTab1440(Scene{QStringLiteral("desk-1440-stock-with-side-panel"),
                            [] { return new WideShot(QStringLiteral("stock"), QSize(1440, 900)); }, 800, signedIn,
                            signedOut});

// ---- the desk kassa's cart tabs ---------------------------------------------------------------

void tabsFixture() {
    if (!Store::isOpen()) Store::initSync();
    platform::setAppearance(std::make_shared<platform::FixedAppearance>(false, true));
    Api::setBaseEndpoint(QStringLiteral("http://127.0.0.1:9"));
    Carts::clear();
    Shell::resetState();
    CartState st;
    const char* names[] = {"Rustam aka", "Dilnoza opa", "Savdo markazi", ""};
    for (int no = 1; no <= 4; ++no) {
        st.carts << Cart(176580000000030LL + no, no);
        st.carts.back().name = QString::fromUtf8(names[no - 1]);
    }
    st.activeId = st.carts.back().id;
    Carts::save(st);
}

void tabsTidy() {
    Carts::clear();
    Shell::resetState();
    platform::setAppearance(nullptr);
}

// The sale screen at most 1100 wide, the last of four carts active.
QWidget* tabsScene() {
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

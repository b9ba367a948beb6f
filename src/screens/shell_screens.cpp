/*
 * Connects the shell to the concrete screens by filling the shared makers() table with functions
 * that create pages and open sheets. Code that uses the table needs to know neither the screen
 * classes nor their headers. install() runs installPages() first and then adds the shell's own
 * entries, along with hooks for the logo, the branch sheet and the sale notices. The lambdas
 * capture nothing, so each works from its arguments and from whatever global state holds at the
 * moment of the call. Installation has to come before the first use of an entry.
 */
#include "screens/shell_screens.h"

#include "screens/ai/ai_screen.h"
#include "screens/branches/branch_switch.h"
#include "screens/branches/branches_page.h"
#include "screens/catalog/catalog_screen.h"
#include "screens/customers/add_debt_screen.h"
#include "screens/customers/customer_detail.h"
#include "screens/customers/customers_screen.h"
#include "screens/customers/reminders_screen.h"
#include "screens/dashboard/dashboard_narrow.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/dashboard/dashboard_views.h"
#include "screens/dashboard/discount_sheet.h"
#include "screens/kpi/kpi_screen.h"
#include "screens/history/history_view.h"
#include "screens/returns/returns_screen.h"
#include "screens/history/sale_detail.h"
#include "screens/warranty/warranty_screen.h"
#include "screens/intake/intake_label.h"
#include "screens/intake/intake_view.h"
#include "screens/inventory/inventory_screen.h"
#include "screens/kassa/kassa_screen.h"
#include "screens/kassa/sell_anyway_sheet.h"
#include "screens/notifications/notifications_screen.h"
#include "screens/onboarding/onb_state.h"
#include "screens/pos/pos_prefs.h"
#include "screens/print/printer_settings.h"
#include "screens/profile/profile_screen.h"
#include "screens/expenses/expenses_screen.h"
#include "screens/reports/reports_screen.h"
#include "screens/shift/shift_screen.h"
#include "screens/suppliers/orders_screen.h"
#include "screens/suppliers/suppliers_screen.h"
#include "screens/transfers/transfers_screen.h"
#include "screens/terms/terms_gate.h"
#include "core/sale_core.h"
#include "screens/transfers/send_sheet.h"
#include "shell/desk_rail.h"
#include "shell/menu_screen.h"
#include "shell/nav.h"
#include "shell/quick_actions.h"
#include "ui/login_brand.h"
#include "ui/receipt_not_sent.h"
#include "ui/toast.h"

namespace shell_screens {

// Can be called without install(): it sets the page and sheet entries and leaves the sub-screens,
// tab bodies and sale notices alone.
void installPages() {
    auto& m = makers();
    // The page makers here return a new widget without handing it a parent of its own, so the
    // caller has to place it in a layout or parent that will delete it.
    m.historyView = [](bool autoScan, QWidget* deskTabs) -> QWidget* { return new HistoryView(autoScan, deskTabs); };
    // Hands back the coroutine task itself, so the caller decides whether to await or detach it.
    m.openSale = [](QWidget* context, int64_t saleId, std::optional<bool> showSeller,
                    std::function<void()> onChanged) -> QCoro::Task<void> {
        return sale_detail::openSale(context, saleId, showSeller, std::move(onChanged));
    };
    m.openCustomer = [](QWidget* context, int64_t customerId) -> QCoro::Task<void> {
        return customer_detail::openCustomer(context, customerId);
    };
    // The receipt's not-sent sheet (design layer) opens the customer's card too.
    receipt_not_sent::setCustomerOpener([](QWidget* context, int64_t customerId) -> QCoro::Task<void> {
        return customer_detail::openCustomer(context, customerId);
    });
    // The arguments arrive by value and are moved on, so the view holds the callbacks for as long
    // as it needs them.
    m.intakeView = [](std::optional<JsonView> fromCatalog, std::function<void()> onCatalogTaken,
                      std::function<void()> onSaved, QWidget* deskTabs) -> QWidget* {
        return new IntakeView(std::move(fromCatalog), std::move(onCatalogTaken), std::move(onSaved), deskTabs);
    };
    m.intakeTakeCode = [](QWidget* view) {
        // The shell knows the view only as a QWidget; the cast gives null for another kind of
        // widget or a null pointer, and the call is then skipped.
        if (auto* intake = qobject_cast<IntakeView*>(view)) intake->takeCode();
    };
    m.intakeLabelSheet = [](QWidget* context, Product product) -> QCoro::Task<void> {
        return intake_label::showIntakeLabelSheet(context, std::move(product));
    };
    m.transfers = [](std::optional<int64_t> transferId) -> QWidget* { return new TransfersScreen(transferId); };
    m.sendSheet = [](QWidget* context, QList<PickLine> lines, std::function<void()> reload) {
        return send_sheet::showSendSheet(context, std::move(lines), std::move(reload));
    };
    m.discountSheet = [](QWidget* context, QList<Product> products) {
        return discount_sheet::showDiscountSheet(context, std::move(products));
    };
    m.printerSettings = [](QString kind) -> QWidget* { return new PrinterSettingsPage(kind); };
    // Asks the preference on each call, so a change made through setPosMode is seen by the next
    // reader.
    m.posMode = [] { return PosPrefs::enabled(); };
    m.setPosMode = [](bool on) { PosPrefs::set(on); };
    m.branchesPage = []() -> QWidget* { return new BranchesPage; };
    m.learnAvailable = [](const JsonView& shop, bool desk) { return Onb::learnAvailable(shop, desk); };
    m.openLearn = [](const JsonView& shop, bool desk) { Onb::openLearn(shop, desk); };
    // The tour's elements that only one arrangement of their screen holds.
    m.tourTargetLaidOut = [](const QString& target, int width) -> std::optional<bool> {
        const bool narrowHome = !dashboard_screen::wideLayout(width);
        // Needs the narrow page and at least one shortcut, as an empty set leaves no tiles to
        // point at.
        if (target == QLatin1String("home-tiles")) return narrowHome && !dashboard_narrow::shortcuts().isEmpty();
        if (target == QLatin1String("home-goal")) return narrowHome;
        // The wide page shows both ways of writing a debt side by side, without the switch.
        if (target == QLatin1String("debt-mode")) return width < AddDebtScreen::kWideFrom;
        if (target == QLatin1String("inv-summary")) return InventoryScreen::deskWidth(width);
        // The boundary belongs to the desk side: a width equal to kDeskWidth gives true.
        if (target == QLatin1String("ai-quota")) return width >= ai_screen::kDeskWidth;
        return std::nullopt;
    };
    // The step is taken by value so its version and callbacks can be moved into the view's
    // parameters. The first flag is fixed to true for this entry.
    m.termsStep = [](Makers::TermsStep step) -> QWidget* {
        TermsView::Params p;
        p.version = std::move(step.version);
        p.first = true;
        p.onAccepted = std::move(step.onAccepted);
        p.onLogout = std::move(step.onLogout);
        return new TermsView(std::move(p));
    };
}

// The complete setup: the page entries first, then what the shell itself needs.
void install() {
    installPages();
    auto& m = makers();
    desk_rail::setBrandMark([](QWidget* parent) -> QWidget* { return new ZelmoraLogo(std::nullopt, parent); });
    // autoScan reaches only the returns screen and transferId only the inventory screen; the other
    // cases ignore both. A new SubScreen value needs a case here, or the caller receives a null
    // widget.
    m.sub = [](SubScreen sub, bool autoScan, std::optional<int> transferId) -> QWidget* {
        switch (sub) {
        case SubScreen::Suppliers: return new SuppliersScreen;
        case SubScreen::Reports: return new ReportsScreen;
        case SubScreen::Inventory: return new InventoryScreen(QStringLiteral("inventory"), transferId);
        case SubScreen::Reminders: return new RemindersScreen;
        case SubScreen::Expenses: return new ExpensesScreen;
        case SubScreen::Orders: return new OrdersScreen;
        case SubScreen::Returns: return new ReturnsScreen(autoScan);
        case SubScreen::Catalog: return new CatalogScreen;
        case SubScreen::Ai: return new AiScreen;
        case SubScreen::Shift: return new ShiftScreen;
        case SubScreen::Warranty: return new WarrantyScreen;
        case SubScreen::Notifications: return new NotificationsScreen;
        case SubScreen::Kpi: return new KpiScreen;
        }
        return nullptr;
    };
    m.addDebt = [](std::function<void()> saved) -> QWidget* { return new AddDebtScreen(std::move(saved)); };
    m.profile = []() -> QWidget* { return new ProfileScreen; };
    // The key is passed through unchanged, and the result of openProfileView goes back to the
    // caller.
    m.openProfileView = [](QWidget* context, QString key) { return profile_screen::openProfileView(context, key); };
    // The key goes to the home, customers and stock bodies. The desk flag matters only for a tab
    // without a case of its own, which shows the profile on the desk and the menu on a phone.
    m.tabBody = [](AppTab tab, bool desk, const QString& key) -> QWidget* {
        switch (tab) {
        case AppTab::Home: return new DashboardScreen(key);
        case AppTab::Customers: return new CustomersScreen(key);
        case AppTab::Kassa: return new KassaScreen;
        case AppTab::Stock: return new InventoryScreen(key);
        default: break;
        }
        if (desk) return new ProfileScreen;
        return new MenuScreen;
    };
    // The menu's logo mark and the branch sheet live up here.
    menu_screen::setLogoMark([]() -> QWidget* { return new ZelmoraLogo; });
    // Passed as a function pointer, so the shell can open the sheet without depending on the
    // branches code.
    app_shell::setBranchSwitchSheet(&branch_switch::showBranchSwitchSheet);
    m.customersHeaderActions = [](QWidget* context) { return customers_screen::customersHeaderActions(context); };
    // The sale rules ask before selling into minus stock, and tell the cashier through the toasts.
    sell_anyway_sheet::install();
    // A failed action passes its error along so the toast can use it in the message; other kinds
    // of notice show just their title and subtitle as an error.
    sale_core::setNotifier([](const sale_core::Notice& n) {
        if (n.kind == sale_core::Notice::ActionFailed) toast::actionFailed(n.error, n.title);
        else Toast::error(n.title, n.subtitle);
    });
}

} // namespace shell_screens

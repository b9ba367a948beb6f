#include "support/demo/demo.h"
#include "support/demo/demo_print.h"
#include "support/demo/demo_codes.h"

namespace support {

void StubService::installDemo() {
    // Handlers that copy this pointer, as the one for /voice/parse does, keep the state alive
    // after this function returns.
    const auto state = std::make_shared<demo::DemoState>();
    // One line per feature; each feature's routes live in demo_<feature>.cpp.
    demo::installCore(*this, state);
    demo::installGoods(*this, state);
    // Follows installGoods, whose short product list it replaces.
    demo::installStock(*this, state);
    demo::installShell(*this, state);
    demo::installShopPages(*this, state);
    demo::installOnboarding(*this, state);
    demo::installKassa(*this, state);
    demo::installPosKassa(*this, state);
    demo::installPosVoice(*this, state);
    demo::installCustomers(*this, state);
    demo::installCustomerEdit(*this, state);
    demo::installReminders(*this, state);
    demo::installAddDebt(*this, state);
    demo::installProductCard(*this, state);
    demo::installCatalog(*this, state);
    demo::installIntake(*this, state);
    demo::installIntakeSave(*this, state);
    demo::installSales(*this, state);
    demo::installSaleCard(*this, state);
    demo::installHistory(*this, state);
    demo::installInbox(*this, state);
    demo::installDeskChrome(*this, state);
    demo::installBatches(*this, state);
    demo::installStocktake(*this, state);
    installDemoPrint(*this);
    installDemoReceiptLogo(*this, state);
    demo::installProductCodes(*this, state);
    demo::installReturns(*this, state);
    demo::installWarranty(*this, state);
    // Comes after installDeskChrome and installWarranty, which put shops in the group.
    demo::installBranches(*this, state);
    // Needs installShell to have run, as it keeps that open shift.
    demo::installPosShift(*this, state);
    // Joins the sales list of installHistory.
    demo::installPosReceipts(*this, state);
    demo::installPosLock(*this, state);
    demo::installTransfers(*this, state);
    // Takes over the supplier list from installProductCard.
    demo::installSuppliers(*this, state);
    demo::installOrders(*this, state);
    // Replaces the dashboard answer of installKassa, so it must stay below it.
    demo::installDashboard(*this, state);
    demo::installReports(*this, state);
    demo::installExpenses(*this, state);
    demo::installKpi(*this, state);
    demo::installStaff(*this, state);
    demo::installAi(*this, state);
}

} // namespace support

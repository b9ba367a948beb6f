#pragma once
// The demo shop of the standalone stand-in service (`zelmora-stub-service
// --demo`). Each feature adds its routes in a demo_<feature>.cpp file with one
// install function declared here and called from StubService::installDemo;
// all of them share one DemoState, so a change made through one route shows
// in the answers of the others while the service runs.

#include "support/demo/demo_state.h"
#include "support/stub_service.h"

#include <memory>
#include <optional>

namespace support::demo {

using StatePtr = std::shared_ptr<DemoState>;

// Sign-in by code and by PIN, GET and PATCH /me, the terms acceptance.
void installCore(StubService& svc, const StatePtr& state);
// The shop's settings pages: a jewellery shop of its own, the daily report's
// preview, GET /referral.
inline constexpr const char* kGoldPhone = "+998913330044";
inline constexpr int64_t kGoldShopId = 40;
void installShopPages(StubService& svc, const StatePtr& state);
// A shop whose cashier signs in for the first time: the employee's welcome and tour.
inline constexpr const char* kLearnerShopPhone = "+998977770033";
inline constexpr const char* kLearnerPin = "4321";
inline constexpr int64_t kLearnerShopId = 50;
void installOnboarding(StubService& svc, const StatePtr& state);
// GET /products.
void installGoods(StubService& svc, const StatePtr& state);
// The stock: its product list (replacing the short one), the code look-up, the
// photos and the spreadsheet export.
void installStock(StubService& svc, const StatePtr& state);
Json demoStockProducts();
// The main window's loads: announcement, support contacts, unread count, shift.
void installShell(StubService& svc, const StatePtr& state);
// The cash desk: today's figures with the daily goal, the employee's plan, the customer look-up.
void installKassa(StubService& svc, const StatePtr& state);
// The credit customers: the list, adding one, the reminder run.
void installCustomers(StubService& svc, const StatePtr& state);
Json demoCustomers();
// Changing and deleting a customer: PATCH and DELETE /customers/{id}.
void installCustomerEdit(StubService& svc, const StatePtr& state);
// The debt reminders: the log and counts, the run and the default mode (a
// customer's own mode is written by the customer PATCH).
void installReminders(StubService& svc, const StatePtr& state);
bool knownReminderMode(const std::string& mode);
// The add-debt screen: POST /voice/parse reads a typed sentence.
void installAddDebt(StubService& svc, const StatePtr& state);
// The customer a debt given by name and phone goes to (the caller holds the
// lock); the refusal when there is none.
std::optional<StubReply> addDebtDemoCustomer(DemoState& st, const Json& body, int64_t& customerId);
// The product card's writes: PATCH and DELETE /products/{id} (the stock check,
// no deleting of sold goods) and GET /suppliers.
void installProductCard(StubService& svc, const StatePtr& state);
// The shared catalog: GET /catalog/categories and GET /catalog/products.
void installCatalog(StubService& svc, const StatePtr& state);
// The goods intake: GET /categories and GET /barcodes/new.
void installIntake(StubService& svc, const StatePtr& state);
// The shared catalog's entry for a code the shop does not stock (null when none).
Json intakeCatalogHit(const std::string& code);
// The check digit of a 13-digit code nobody knows: false when it is wrong; null for other codes.
Json intakeCodeValid(const std::string& code);
// The intake's writes: POST /products/intake and POST /products/read-name.
void installIntakeSave(StubService& svc, const StatePtr& state);
// The credit customers the pay page's look-up knows (one of them blocked).
const Json& demoLookupCustomers();
// A sale on credit booked in the customer book (the caller holds the lock).
void posDebtDemoBook(DemoState& st, const Json& body, int64_t saleId, double total);
// The sales: POST /sales (the stock test, a blocked customer, one sale per
// client uid), GET /sales/{id} with its lines, seller and shop, and the
// receipt's Telegram send.
void installSales(StubService& svc, const StatePtr& state);
// Today's date in Tashkent (yyyy-MM-dd): the day new demo sales are made on.
std::string tashkentToday();
// GET /sales/{id} of a sale the demo starts with (the caller holds the lock); null for another id.
Json demoSeededSale(const DemoState& st, int64_t id);
// The sale card: its own sales (5100-5199), the receipt's Telegram send with
// every outcome, and the returns of a sale kept in the sale's detail.
void installSaleCard(StubService& svc, const StatePtr& state);
// The sales history: the seeded sales and their lines, GET /sales with its
// search and seller filter, GET /sales/sellers and GET /returns?period=month.
void installHistory(StubService& svc, const StatePtr& state);
// The notifications inbox: two pages, the seen mark, the unread count that
// follows it; and the announcement strips.
void installInbox(StubService& svc, const StatePtr& state);
// The owner's shop as a branch of the group "Baraka savdo".
void installDeskChrome(StubService& svc, const StatePtr& state);
// The product card's batches: GET /products/{id}/batches and the expiry PATCH of one batch.
void installBatches(StubService& svc, const StatePtr& state);
// The open stocktake: its marks, the count applied to the demo stock, the restart by code.
void installStocktake(StubService& svc, const StatePtr& state);
// The demo shop's whole shelf: the stock's goods with the cash desk's added.
Json demoShelf();

// The returns over the counter: GET /returns/lookup, the return of a 52xx sale, GET /returns.
void installReturns(StubService& svc, const StatePtr& state);
// The card of a sale the returns look-up names (null for other ids).
Json returnsSeededDetail(const DemoState& st, int64_t id);
// The phone shop "Baraka mobil" of the group and GET /imei/{digits}.
void installWarranty(StubService& svc, const StatePtr& state);
// The owner's shop group: GET and POST /me/branches, PATCH /me/branches/{id}, its close,
// reopen and switch; after the features that add shops to the group.
void installBranches(StubService& svc, const StatePtr& state);
// The card of a sale the IMEI check names (null for other ids).
Json warrantySeededDetail(const DemoState& st, int64_t id);

// The expenses: GET /expenses by period and category, POST, PATCH and DELETE, GET /expenses/export.
void installExpenses(StubService& svc, const StatePtr& state);

// The employee KPI: GET /reports/kpi by month, GET and PUT /employees/{id}/plan.
void installKpi(StubService& svc, const StatePtr& state);

// The desk's cash shift: GET /shifts/current and /shifts?limit=, POST /shifts/open
// and /shifts/close; after the main window's loads, whose open shift it keeps.
void installPosShift(StubService& svc, const StatePtr& state);
// The older closed shifts of the demo's history, newest first.
Json shiftScreenPastShifts();
// The desk catalog's bread and canned goods, after the shelf (demoShelf has them too).
void installPosKassa(StubService& svc, const StatePtr& state);
void addPosKassaGoods(Json& products);
// The desk's voice cart: POST /voice/cart reads a sentence against the shop's goods.
void installPosVoice(StubService& svc, const StatePtr& state);

// The desk's receipts and returns: five sales of the last days listed and read back, and
// their returns; after the sales history, whose list it joins.
void installPosReceipts(StubService& svc, const StatePtr& state);
// The answer of GET /returns/lookup for a code of those sales' goods (none for another code).
std::optional<Json> posReturnsLookup(const DemoState& st, const std::string& code);

// The desk's lock and display: more cashiers with PINs (one inactive), GET /employees, the card number.
void installPosLock(StubService& svc, const StatePtr& state);

// Transfers between the group's branches: the send targets and the send (a repeated client uid
// answered with its first transfer, quantities above the stock refused), the three boxes in
// pages and their pending counts, each transfer's card and its decisions.
void installTransfers(StubService& svc, const StatePtr& state);

// The program that writes the stock export's workbook (xlsx_rows_path.cpp).
QString xlsxRowsProgram();

// The suppliers and the shop's debts to them: the list, a supplier's card and
// its Telegram link, new debts and payments (replaces the product card's list).
void installSuppliers(StubService& svc, const StatePtr& state);

// Purchase orders: the reorder suggestions, the saved orders and their writes,
// and the Telegram send with each of its answers.
void installOrders(StubService& svc, const StatePtr& state);

// The home dashboard's summary, GET /dashboard (after the kassa's, which it replaces).
void installDashboard(StubService& svc, const StatePtr& state);

// The sales report: GET /reports/summary, /reports/employees, /reports/product and /reports/export, POST /reports/daily/send
// for a day, a week, a month or a range, from the dashboard's week and the demo's sales.
void installReports(StubService& svc, const StatePtr& state);

// The staff page: employees with PINs and keys, sign-ins, the permission catalogue and every write.
void installStaff(StubService& svc, const StatePtr& state);
// The AI assistant: GET /ai/status, /ai/chats, /ai/history, the pending drafts,
// POST /ai/stream written in pieces (a draft for photos, a price draft for
// prices) and POST /ai/telegram.
void installAi(StubService& svc, const StatePtr& state);

} // namespace support::demo

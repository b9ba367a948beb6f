#pragma once
// The one client of the service's HTTPS JSON API: builds each request, sends
// it, turns every failure into an ApiError with user text, and handles the
// expired session, blocked shop, required terms and lost network in one place.

#include "core/api_error.h"
#include "core/json.h"
#include "core/models/ai.h"
#include "core/models/branches.h"
#include "core/models/customers.h"
#include "core/models/dashboard.h"
#include "core/models/expenses.h"
#include "core/models/goods.h"
#include "core/models/notifications.h"
#include "core/models/orders.h"
#include "core/models/reminders.h"
#include "core/models/reports.h"
#include "core/models/sales.h"
#include "core/models/shifts.h"
#include "core/models/shop.h"
#include "core/models/staff.h"
#include "core/models/suppliers.h"
#include "core/models/transfers.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QNetworkAccessManager;
class AiStream;

// How a request failed before any answer arrived; decides whether it may
// have reached the service.
enum class TransportFailure { HostNotFound, ConnectionRefused, NetworkUnreachable, NeverConnected, Timeout, Other };

class Api {
public:
    static constexpr int kDefaultTimeoutMs = 90'000;
    static constexpr int kDownloadTimeoutMs = 120'000;

    // The hooks the session installs; until then they do nothing.
    static inline std::function<std::optional<QString>()> tokenGetter;
    static inline std::function<void(std::optional<QString>)> onAuthExpired;
    static inline std::function<void()> onDropToken;
    static inline std::function<void()> onTermsRequired;

    // The service's base address, without a trailing slash.
    static QString baseEndpoint();
    static void setBaseEndpoint(const QString& base);
    // The built-in default, overridden by ZELMORA_API_BASE, then by --api URL.
    static QString resolveBaseEndpoint(const QStringList& args);
    static QString defaultBaseEndpoint();

    static QNetworkAccessManager& network();
    // Drops hooks and the network client (tests).
    static void reset();

    // With the offline cache for GET requests.
    static QCoro::Task<Json> request(QString path, QString method = QStringLiteral("GET"),
                                     std::optional<Json> body = std::nullopt,
                                     std::optional<int> timeoutMs = std::nullopt);
    // The single exchange, without the cache.
    static QCoro::Task<Json> request_(QString path, QString method = QStringLiteral("GET"),
                                      std::optional<Json> body = std::nullopt,
                                      std::optional<int> timeoutMs = std::nullopt);

    static QList<QPair<QByteArray, QByteArray>> headers_(bool json = false);

    // The kind of JSON value a GET must answer. A 2xx answer of another kind
    // (a web page sent without its content type, a cut or empty body, a list
    // for an object) is no answer of the service: it is the service-unavailable
    // error (status 503, t("gatewayError")), answered from the offline cache
    // like a 503, and it never replaces what the cache holds.
    enum class Shape { Object, List };
    // Api::request for a GET whose answer must have the shape.
    static QCoro::Task<Json> getShaped_(QString path, Shape shape);

    static QCoro::Task<Json> map_(QCoro::Task<Json> answer);
    static QCoro::Task<Json> list_(QCoro::Task<Json> answer);
    static QCoro::Task<Json> get_(QString path) { return request(std::move(path)); }
    static QCoro::Task<Json> post_(QString path, std::optional<Json> body = std::nullopt);
    static QCoro::Task<Json> patch_(QString path, Json map);
    static QCoro::Task<Json> put_(QString path, Json map);
    static QCoro::Task<Json> delete_(QString path);

    // The body bytes and the file name of a download.
    static QCoro::Task<std::pair<QByteArray, QString>> download(QString pathOrUrl, QString defaultName);

    static bool notSent_(TransportFailure failure);
    // What a failed exchange tells: the reply's error and its text, and whether
    // the request was ever written to a connected socket.
    static TransportFailure failureOf_(int networkError, const QString& errorText, bool requestLeft, bool timedOut);

    // ---- Writes that survive a lost connection ----
    // Sends the write, or queues it in the outbox and answers as the service
    // would have, marked "offline".
    static QCoro::Task<Json> queued_(QString path, Json body, QString kind, QString label, bool idem, Json amount,
                                     std::function<void(int64_t temp)> patch, std::function<Json(int64_t temp)> local);
    // The current UTC time as year-month-day hours:minutes:seconds.
    static QString nowUtc_();
    // collected: the sum the seller's cart showed and took; a sale kept in the
    // outbox records it as its amount and its answer's total (none: reckoned
    // from the cached product prices). It is not sent.
    static QCoro::Task<Sale> createSale(Json items, QString paymentType, QString clientUid,
                                        std::optional<Json> payments = std::nullopt,
                                        std::optional<int64_t> customerId = std::nullopt, QString customerName = {},
                                        QString customerPhone = {}, QString dueDate = {},
                                        std::optional<bool> allowNegative = std::nullopt,
                                        std::optional<int64_t> collected = std::nullopt);
    // The body of POST /sales before its last two keys ("allow_negative",
    // "client_uid"): "items", "payment_type", "payments" and "customer_id" when
    // given, "customer_name", "customer_phone" and "due_date" when not empty.
    static Json saleBody(Json items, QString paymentType, std::optional<Json> payments = std::nullopt,
                         std::optional<int64_t> customerId = std::nullopt, QString customerName = {},
                         QString customerPhone = {}, QString dueDate = {});
    // POST /sales of a whole body as it stands, through the queued path; its
    // outbox label, cache patch and local answer are read from the body.
    static QCoro::Task<Sale> sendSale(Json body, std::optional<int64_t> collected = std::nullopt);
    static QCoro::Task<ReturnRow> createReturn(int64_t saleId, Json items, QString reason, QString refundType);
    static QCoro::Task<Debt> createDebt(Json amount, std::optional<QString> customerPhone, QString dueDate, QString note,
                                        std::optional<int64_t> customerId = std::nullopt,
                                        std::optional<QString> customerName = std::nullopt,
                                        std::optional<QString> source = std::nullopt);
    static QCoro::Task<Debt> payDebt(int64_t debtId, Json amount);
    static QCoro::Task<Expense> createExpense(Json amount, QString category, bool recurring, QString spentAt, QString note = {});
    static QCoro::Task<Customer> createCustomer(QString name, QString phone);
    static QCoro::Task<Product> intake(Json intakeMap);

    // ---- Endpoint operations (one per endpoint of the service) ----
    // Authentication
    static QCoro::Task<Json> requestOtp(QString phone);
    static QCoro::Task<Json> verify(QString phone, QString code, Json extraFields = Json::object(), QString ref = {});
    static QCoro::Task<Json> employeeLogin(QString phone, QString pin);
    // The signed-in shop
    static QCoro::Task<Shop> me();
    static QCoro::Task<Shop> updateMe(Json changes);
    static QCoro::Task<Shop> uploadReceiptLogo(QByteArray png);
    static QCoro::Task<Shop> deleteReceiptLogo();
    static QCoro::Task<TermsState> acceptTerms(QString version, QString lang);
    static QCoro::Task<Json> onboardingDone(int64_t stepReached, bool skipped, bool replay = false);
    static QCoro::Task<MyKpi> myKpi();
    static QCoro::Task<NotifPage> notifications(QString cursor = {});
    static QCoro::Task<Json> notifUnread();
    static QCoro::Task<Json> notifSeen(QString at);
    static QCoro::Task<BranchesInfo> branches();
    static QCoro::Task<Json> createBranch(QString name, std::optional<QString> address);
    static QCoro::Task<Json> updateBranch(int64_t id, Json changes);
    static QCoro::Task<Json> closeBranch(int64_t id);
    static QCoro::Task<Json> reopenBranch(int64_t id);
    static QCoro::Task<Json> switchBranch(int64_t id);
    // Goods
    static QCoro::Task<QList<Product>> products(QString q = {});
    static QCoro::Task<Product> updateProduct(int64_t id, Json changes);
    static QCoro::Task<Json> deleteProduct(int64_t id);
    static QCoro::Task<QList<ProductBarcode>> productBarcodes(int64_t id);
    static QCoro::Task<Product> attachBarcode(int64_t id, QString barcode);
    static QCoro::Task<Json> removeBarcode(int64_t id, QString code);
    static QCoro::Task<Json> generateBarcode(int64_t id);
    static QCoro::Task<Json> setPlu(int64_t id);
    static QCoro::Task<Json> removePlu(int64_t id);
    static QCoro::Task<QList<Batch>> productBatches(int64_t id);
    static QCoro::Task<QList<Batch>> setBatchExpiry(int64_t productId, int64_t batchId, std::optional<QString> expiryDate);
    static QCoro::Task<Json> setDiscount(QList<int64_t> ids, int64_t percent);
    static QCoro::Task<Json> readName(QByteArray jpeg);
    static QCoro::Task<BarcodeLookup> lookupBarcode(QString code);
    static QCoro::Task<Json> newBarcode();
    static QCoro::Task<QList<CatalogCategory>> catalogCategories();
    static QCoro::Task<QList<CatalogProduct>> catalogProducts(QString category = {}, QString q = {});
    static QCoro::Task<Json> categories();
    // Sales, returns and warranty
    static QCoro::Task<QList<SaleRow>> sales(int64_t limit, QString q = {}, QString seller = {});
    static QCoro::Task<QList<SaleSeller>> salesSellers();
    static QCoro::Task<SaleDetail> sale(int64_t id);
    static QCoro::Task<Json> sendReceipt(int64_t id);
    static QCoro::Task<ReturnsInfo> returns();
    static QCoro::Task<ReturnLookup> returnLookup(QString code);
    static QCoro::Task<ImeiInfo> imeiLookup(QString imei);
    // Customers and debts
    static QCoro::Task<QList<Customer>> customers();
    static QCoro::Task<CustomerDetail> customer(int64_t id);
    static QCoro::Task<Customer> updateCustomer(int64_t id, Json changes);
    static QCoro::Task<Json> deleteCustomer(int64_t id);
    static QCoro::Task<std::optional<Customer>> lookupCustomer(QString phone);
    static QCoro::Task<CustomerTelegram> customerTelegram(int64_t id);
    static QCoro::Task<Json> unlinkCustomerTelegram(int64_t id);
    // Debt reminders
    static QCoro::Task<RemindersInfo> reminders();
    static QCoro::Task<Json> runReminders();
    static QCoro::Task<Json> setReminderDefault(QString mode, bool applyToAll);
    // Suppliers and orders
    static QCoro::Task<QList<Supplier>> suppliers();
    static QCoro::Task<SupplierDetail> supplier(int64_t id);
    static QCoro::Task<SupplierTelegram> supplierTelegram(int64_t id);
    static QCoro::Task<SupplierDebt> createSupplierDebt(QString supplierName, int64_t amount, QString note = {}, QString dueDate = {});
    static QCoro::Task<SupplierDebt> paySupplierDebt(int64_t id, int64_t amount);
    static QCoro::Task<QList<Order>> orders();
    static QCoro::Task<Order> createOrder(Json items, std::optional<int64_t> supplierId);
    static QCoro::Task<Order> updateOrder(int64_t id, QString status);
    static QCoro::Task<Json> deleteOrder(int64_t id);
    static QCoro::Task<QList<OrderSuggestion>> orderSuggest();
    static QCoro::Task<Json> sendOrderTelegram(std::optional<int64_t> supplierId, QString text);
    // Stocktake and transfers
    static QCoro::Task<InventorySession> invSession();
    static QCoro::Task<Json> invMark(int64_t productId, std::optional<double> actual = std::nullopt);
    static QCoro::Task<Json> invUnmark(int64_t productId);
    static QCoro::Task<Json> stocktake(Json items);
    static QCoro::Task<Json> invResetCode();
    static QCoro::Task<Json> invReset(QString code);
    static QCoro::Task<Json> transfers(QString box, std::optional<int64_t> before = std::nullopt);
    static QCoro::Task<TransferDetail> transfer(int64_t id);
    static QCoro::Task<TransferDetail> sendTransfer(QString clientUid, Json items, QString note, int64_t targetShopId);
    static QCoro::Task<TransferDetail> acceptTransfer(int64_t id, Json items);
    static QCoro::Task<Json> rejectTransfer(int64_t id, QString reason);
    static QCoro::Task<Json> cancelTransfer(int64_t id, QString reason = {});
    static QCoro::Task<QList<TransferBrief>> transferCandidates(int64_t id, int64_t itemId, QString q);
    static QCoro::Task<TransferSummary> transferSummary();
    static QCoro::Task<Json> transferTargets();
    // Cash shifts and expenses
    static QCoro::Task<std::optional<Shift>> currentShift();
    static QCoro::Task<Shift> openShift(int64_t openingCash);
    static QCoro::Task<Shift> closeShift(int64_t countedCash, QString note = {});
    static QCoro::Task<QList<Shift>> shifts(int64_t limit);
    static QCoro::Task<ExpensesInfo> expenses(QString period, QString category = {});
    static QCoro::Task<Expense> updateExpense(int64_t id, Json changes);
    static QCoro::Task<Json> deleteExpense(int64_t id);
    static QString expensesExportPath(const QString& period);
    // Reports and the dashboard
    static QCoro::Task<Report> reports(QString period, std::optional<QString> from = {}, std::optional<QString> to = {});
    static QCoro::Task<QList<EmployeeStat>> employeeReport(QString period, std::optional<QString> from = {}, std::optional<QString> to = {});
    static QCoro::Task<Json> productSales(QString period, std::optional<QString> from, std::optional<QString> to, QString name,
                                          std::optional<int64_t> productId = std::nullopt);
    static QString reportsExportPath(const QString& period, const std::optional<QString>& from = {}, const std::optional<QString>& to = {});
    static QCoro::Task<Json> kpi(QString month = {});
    static QCoro::Task<Json> dailyReportPreview();
    static QCoro::Task<Json> sendDailyReport();
    static QCoro::Task<Dashboard> dashboard();
    // Employees
    static QCoro::Task<QList<Employee>> employees();
    static QCoro::Task<Employee> createEmployee(QString name, std::optional<QStringList> permissions, QString pin);
    static QCoro::Task<Employee> updateEmployee(int64_t id, Json changes);
    static QCoro::Task<Json> deleteEmployee(int64_t id);
    static QCoro::Task<QList<EmployeeLogin>> employeeLogins();
    static QCoro::Task<PermCatalog> permCatalog();
    static QCoro::Task<Json> employeePlan(int64_t id);
    static QCoro::Task<Json> setEmployeePlan(int64_t id, QString month, int64_t planAmount, double bonusPercent, int64_t planBonus);
    // Referral, voice, public and install attribution
    static QCoro::Task<Json> referral();
    static QCoro::Task<Json> parseVoice(QString text);
    static QCoro::Task<Json> parseVoiceCart(QString text);
    static QCoro::Task<Json> support();
    static QCoro::Task<Announce> announce();
    static QCoro::Task<Json> claimInstall(QString appVersion, QString installId);
    // AI assistant
    static QCoro::Task<AiStatus> aiStatus();
    static QCoro::Task<QList<AiChatRow>> aiChats();
    static QCoro::Task<Json> aiDeleteChat(int64_t id);
    static QCoro::Task<QList<AiMessage>> aiHistory(std::optional<int64_t> chatId = std::nullopt);
    static QCoro::Task<Json> aiClear();
    static QCoro::Task<Json> aiToTelegram(QString text, QString title);
    static QCoro::Task<Json> aiIntakePending();
    static QCoro::Task<Json> aiIntakeConfirm(int64_t draftId, Json items);
    static QCoro::Task<Json> aiIntakeCancel(int64_t draftId);
    static QCoro::Task<Json> aiPricePending();
    static QCoro::Task<Json> aiPriceConfirm(int64_t draftId);
    static QCoro::Task<Json> aiPriceCancel(int64_t draftId);
    static QCoro::Task<Json> aiPriceUndo(QString batchId);

    // The AI answer stream (server-sent events of POST /ai/stream).
    static std::unique_ptr<AiStream> aiStream(QString question, std::optional<int64_t> chatId,
                                              std::optional<QStringList> images, bool newChat);

    // An image reference of an answer as an absolute address; none for none or "".
    static std::optional<QString> imageUrl(const std::optional<QString>& path);
};

namespace api {
// Query-component encoding: a blank becomes "+".
QString q_(const QString& value);
QString q_(const Json& value);
// "?k=v&..." for the entries whose value is not null and not empty; "" when none.
QString qs_(const QList<QPair<QString, Json>>& entries);
// Fills the {min} and {max} slots of a translated server error.
QString chegaraQoy_(const QString& text, const Json& details);
// 32 lower-case hexadecimal digits from 16 secure random bytes.
QString newClientUid();
// The period query of the reports: the period alone, or the from and to dates.
QString reportQuery_(const QString& period, const std::optional<QString>& from, const std::optional<QString>& to);
// The file name carried by a content-disposition header's filename*=UTF-8'' form.
std::optional<QString> dispositionName(const QString& header);
} // namespace api

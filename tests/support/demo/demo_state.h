#pragma once
// What the demo shop holds while the service runs. The service answers in its
// own thread, so every reader and writer goes through the lock.

#include "core/json.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace support::demo {

// The phones and secrets the demo knows (also printed by scripts/run.sh).
inline constexpr const char* kOwnerPhone = "+998901234567";     // shop with an owner: signs in
inline constexpr const char* kNewPhone = "+998935550011";       // shop without an owner name: setup, then terms
inline constexpr const char* kTermsPhone = "+998977770022";     // owner with new terms that do not block yet
inline constexpr const char* kNewTerms = "2026-12";             // the version the last two must accept
inline constexpr const char* kWrongCode = "000000";             // answered with "invalid_code"
inline constexpr const char* kEmployeePin = "1234";             // the cashier of the owner's shop
inline constexpr const char* kSecondCashierPin = "2580";       // another cashier of the owner's shop
inline constexpr const char* kFormerCashierPin = "1470";       // a cashier who left: refused
inline constexpr const char* kBotLink = "https://t.me/zelmora_bot";

// Who a token signed in as.
struct Identity {
    int64_t shopId = 0;
    std::optional<int64_t> employeeId;  // none: the owner
};

class DemoState {
public:
    DemoState();

    std::mutex mu;
    // Shops by id, in the shape of GET /me without "employee".
    std::map<int64_t, Json> shops;
    // Employees by id: the "employee" object of GET /me plus "shop_id" and "pin".
    std::map<int64_t, Json> employees;
    Json staffLogins = Json::array();  // GET /employees/logins
    std::map<std::string, Identity> tokens;
    Json products = Json::array();
    Json sales = Json::array();
    // GET /sales/{id} of the sales made while the service runs, and each
    // POST /sales answer by its "client_uid" (a repeat gets the same sale).
    std::map<int64_t, Json> saleDetails;
    std::map<std::string, Json> salesByUid;
    int64_t nextSaleId = 5004;
    // The credit customers in the shape of GET /customers, newest first.
    Json customers = Json::array();
    int64_t nextCustomerId = 300;
    // Every customer's debts in the shape of CustomerDetail.debts plus "customer_id", oldest first.
    Json debts = Json::array();
    int64_t nextDebtId = 9000;
    int64_t nextToken = 1;

    // Callers hold mu for all of these.
    std::optional<int64_t> shopByPhone(const std::string& e164) const;
    std::string issueToken(const Identity& who);
    // The GET /me answer for a token; none for an unknown one.
    std::optional<Json> me(const std::string& token) const;
};

// The bearer token of a request, empty without one.
std::string bearerOf(const std::string& authorizationHeader);

// A row's text or number; absent, null or another type reads as empty, as the
// demo's rows mix products that carry a field with ones that leave it null.
std::string str(const Json& row, const char* key);
double num(const Json& row, const char* key);

} // namespace support::demo

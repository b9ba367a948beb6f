#include "core/session.h"

#include "core/api.h"
#include "core/async.h"
#include "core/carts/carts.h"
#include "core/i18n.h"
#include "core/offline.h"
#include "core/offline_cache.h"
#include "core/platform/secret_store.h"
#include "core/print_settings.h"
#include "core/storage.h"

#include <QDebug>

namespace {

const QString kToken = QStringLiteral("token");
const QString kPerms = QStringLiteral("velkor.perms.v1");

// The token as kept at rest. A text in the clear (left by an older build) is
// taken once and sealed at once.
std::optional<QString> readToken() {
    const auto stored = Store::get(kToken);
    if (!stored) return std::nullopt;
    auto& secrets = platform::secrets();
    if (secrets.isProtected(*stored)) return secrets.unprotect(*stored);
    if (stored->isEmpty()) return *stored;
    if (const auto sealed = secrets.protect(*stored)) Store::set(kToken, *sealed);
    else Store::remove(kToken);  // never left in the clear
    return *stored;
}

QString permsText(const std::optional<QStringList>& list) {
    if (!list) return QStringLiteral("null");
    Json arr = Json::array();
    for (const auto& k : *list) arr.push_back(k.toStdString());
    return QString::fromStdString(arr.dump());
}

} // namespace

Session& Session::instance() {
    static Session s;
    return s;
}

void Session::init() {
    auto& s = instance();
    s.token_ = readToken();

    Api::tokenGetter = [] { return requestToken(); };
    Api::onAuthExpired = [](std::optional<QString> message) { expire_(std::move(message)); };
    Api::onDropToken = [] {
        instance().token_.reset();
        Store::remove(kToken);
    };
    Api::onTermsRequired = [] {
        if (authed()) async::detach(refreshMe(), QStringLiteral("terms refresh"));
    };

    PrintPrefs::loadCached();

    if (authed()) {
        // Until GET /me answers, the cached list decides. A list that is
        // missing or unreadable grants nothing: only the owner's "null" means all.
        session::perms = QStringList();
        if (const auto raw = Store::get(kPerms)) {
            const auto parsed = json::parse(*raw);
            if (parsed && parsed->is_null()) session::perms.reset();
            else if (parsed && parsed->is_array()) session::perms = json::asStrList(*parsed);
        }
    }
}

const std::optional<QString>& Session::token() { return instance().token_; }
void Session::setPendingToken(std::optional<QString> token) { instance().pendingToken_ = std::move(token); }
const std::optional<QString>& Session::pendingToken() { return instance().pendingToken_; }
std::optional<QString> Session::requestToken() {
    const auto& s = instance();
    return s.pendingToken_ ? s.pendingToken_ : s.token_;
}
bool Session::authed() {
    const auto& t = instance().token_;
    return t && !t->isEmpty();
}
const std::optional<JsonView>& Session::shop() { return instance().shop_; }
bool Session::expired() { return instance().expired_; }
QString Session::expiredMessage() { return instance().expiredMessage_; }

bool Session::isEmployee() {
    const auto& shop = instance().shop_;
    if (!shop) return false;
    const Json& e = (*shop)["employee"];
    return !e.is_null();
}

std::optional<JsonView> Session::employee() {
    const auto& shop = instance().shop_;
    if (!shop) return std::nullopt;
    return shop->m("employee");
}

int Session::dataVersion() { return instance().dataVersion_; }

int Session::bumpData() {
    auto& s = instance();
    const int before = s.dataVersion_++;
    emit s.dataVersionChanged(s.dataVersion_);
    return before;
}

void Session::notify_() { emit instance().changed(); }

void Session::setToken_(const QString& token) {
    instance().token_ = token;
    // Only the sealed form is written; when sealing is impossible the token
    // lives in memory for this run and the old value is not left behind.
    if (const auto sealed = platform::secrets().protect(token)) Store::set(kToken, *sealed);
    else Store::remove(kToken);
}

bool Session::isShop(const Json& answer) { return answer.is_object() && !answer.empty(); }

bool Session::applyShop_(const Json& shopMap) {
    // Nothing else is a shop: applied as an empty one it would make an
    // employee the owner and lose the shop's name and type.
    if (!isShop(shopMap)) return false;
    auto& s = instance();
    JsonView shop(shopMap);
    s.shop_ = shop;

    if (const auto id = OfflineCache::shopIdOf(shopMap))
        async::detach(Offline::setShop(*id), QStringLiteral("offline shop"));

    // An employee record that is not an object still marks an employee:
    // such a user gets no permission rather than the owner's.
    const Json& emp = shop["employee"];
    if (emp.is_null()) {
        session::perms.reset();
    } else {
        QStringList list;
        if (emp.is_object()) {
            auto it = emp.find("permissions");
            if (it != emp.end() && !it->is_null()) list = json::asStrList(*it);
        }
        session::perms = list;
    }
    Store::set(kPerms, permsText(session::perms));

    session::shopType = shop.sN("shop_type");
    session::goldPrices = shop.sN("gold_prices");
    session::requireBarcode = shop.b("require_barcode");

    PrintPrefs::setFromShop(shop.map());

    const QString lang = shop.has("language") ? shop.s("language") : QStringLiteral("uz");
    if ((lang == QLatin1String("uz") || lang == QLatin1String("uz_cyrl") || lang == QLatin1String("ru")) &&
        lang != I18n::lang())
        I18n::setLang(lang);
    return true;
}

QCoro::Task<void> Session::refreshMe() {
    if (!authed()) co_return;
    // An answer for a token that is no longer the session's (sign-out or a
    // branch switch meanwhile) must not be applied.
    const std::optional<QString> asked = instance().token_;
    std::optional<Json> answer;
    try {
        // Only an object answers: a page, a text, a list, a cut or too deep body fail here.
        auto me = Api::getShaped_(QStringLiteral("/me"), Api::Shape::Object);
        answer = co_await std::move(me);
    } catch (const std::exception& e) {
        qDebug().noquote() << "refreshMe:" << e.what();
    } catch (...) {
    }
    if (!answer || instance().token_ != asked) co_return;
    // An answer that is no shop fails the refresh: the previous shop and permissions stay.
    if (!applyShop_(*answer)) {
        qDebug().noquote() << "refreshMe: the answer is not a shop";
        co_return;
    }
    notify_();
}

QCoro::Task<void> Session::loginSuccess(QString token, std::optional<Json> shopMap) {
    const bool hasShop = shopMap && isShop(*shopMap);
    // Without the shop in hand, no cache or outbox of an earlier shop may
    // answer for the new token.
    if (!(hasShop && OfflineCache::shopIdOf(*shopMap)) && Offline::shop())
        co_await Offline::setShop(std::nullopt);
    setToken_(token);
    auto& s = instance();
    s.pendingToken_.reset();
    s.expired_ = false;
    s.expiredMessage_.clear();
    if (hasShop) applyShop_(*shopMap);
    notify_();
    co_await refreshMe();
}

void Session::updateShop(const Json& shopMap) {
    // The map may be the session's own shop (a caller handing back what it
    // read): applying it replaces that shop, so apply a copy.
    const Json copy = shopMap;
    // A write's answer that is no shop (an empty body, a page) changes nothing.
    if (applyShop_(copy)) notify_();
}

QCoro::Task<void> Session::switchShopToken(QString token) {
    for (const char* key : {"velkor.carts.v1", "velkor.saleuid.v1", "velkor.perms.v1", "print_settings"})
        Store::remove(QString::fromLatin1(key));
    // The other shop's logo leaves with it, from memory too ("receipt_logo_data"
    // with it): a receipt printed before the new shop's settings arrive has none.
    PrintPrefs::forgetLogo();
    Store::remove(QStringLiteral("velkor.transferuid.v1"));
    Carts::raiseChanged();
    instance().shop_.reset();
    // The old branch's cache and outbox are put away before the new token
    // makes any request; the new branch's follow when its shop is applied.
    co_await Offline::setShop(std::nullopt);
    setToken_(token);
    notify_();
    co_await refreshMe();
    bumpData();
}

void Session::clearLocal_() {
    auto& s = instance();
    s.token_.reset();
    Store::remove(kToken);
    Carts::clear();
    Store::remove(kPerms);
    // The POS desk's lock belongs to the session that locked it.
    Store::remove(QStringLiteral("zm.pos.lock.v1"));
    session::perms.reset();
    session::shopType.reset();
    session::goldPrices.reset();
    session::requireBarcode = false;
    s.shop_.reset();
    async::detach(Offline::setShop(std::nullopt), QStringLiteral("offline shop"));
}

void Session::logout() {
    clearLocal_();
    auto& s = instance();
    s.pendingToken_.reset();
    s.expired_ = false;
    s.expiredMessage_.clear();
    notify_();
}

void Session::expire_(std::optional<QString> message) {
    clearLocal_();
    auto& s = instance();
    s.expired_ = true;
    s.expiredMessage_ = message.value_or(QString());
    notify_();
}

void Session::setLang(const QString& code) {
    I18n::setLang(code);
    if (code == I18n::lang()) Store::set(QStringLiteral("lang"), code);
    notify_();
}

void Session::reset() {
    auto& s = instance();
    s.token_.reset();
    s.pendingToken_.reset();
    s.shop_.reset();
    s.expired_ = false;
    s.expiredMessage_.clear();
    s.dataVersion_ = 0;
    session::perms.reset();
    session::shopType.reset();
    session::goldPrices.reset();
    session::requireBarcode = false;
}

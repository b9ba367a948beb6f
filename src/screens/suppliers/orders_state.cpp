/*
 * Holds the data and actions behind the order composer and the saved order card, with the text,
 * SMS, clipboard, print and Telegram helpers both use. Suggestions from the server become editable
 * lines keyed by product id; the filter selects the visible ones, and the chosen lines, cost and
 * order text are worked out from them on demand. Actions are coroutines that set a flag, emit
 * changed, await the server, and touch their object again only if it still exists and is shown.
 * The flags also stop a second run while the first is pending.
 */
#include "screens/suppliers/orders_state.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/platform/platform.h"
#include "core/session.h"
#include "ui/links.h"
#include "ui/print/print_service.h"
#include "ui/toast.h"

#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {
QString osT(const char* key, const i18n::Params& p = {}) { return i18n::t(QString::fromLatin1(key), p); }

// Products without a supplier share the key -1. The filter uses the same keys, plus -2 for
// everything.
int64_t osGroupKey(const OrderSuggestion& s) { return s.supplierId().value_or(-1); }

// Builds the item list in the form the server call takes. _save() also compares two such lists to
// tell whether an order is unchanged since a failed try, so whatever is added here takes part in
// that comparison.
Json osItems(const QList<OrderLine>& lines) {
    Json items = Json::array();
    for (const OrderLine& l : lines)
        items.push_back({{"product_id", l.productId}, {"name", l.name.toStdString()}, {"unit", l.unit.toStdString()},
                         {"qty", double(l.qty)}});
    return items;
}
} // namespace

namespace orders_screen {

// Rounds to hundredths, half upwards, and prints without trailing zeros: 3.0 gives "3", 2.50 gives
// "2.5", and 1.256 becomes 125.6 + 0.5, floored to 126, so "1.26". Infinite and undefined values
// give "0".
QString _trimNum(double x) {
    if (!std::isfinite(x)) return QStringLiteral("0");
    const double q = std::floor(x * 100 + 0.5) / 100;
    if (q == std::floor(q)) return QString::number(q, 'f', 0);
    // Fifteen significant digits are few enough to hide the binary remainder of a decimal
    // fraction, so 0.1 prints as "0.1".
    return QString::number(q, 'g', 15);
}

QString _shopTail(const std::optional<JsonView>& shop) {
    if (!shop) return {};
    QStringList parts;
    if (const QString n = shop->s("name"); !n.isEmpty()) parts << n;
    if (const QString p = shop->s("phone"); !p.isEmpty()) parts << p;
    return parts.join(QStringLiteral(", "));
}

namespace {
// Produces the message line by line: greeting, blank, numbered products, blank, shop signature. A
// product reads like "1. Sugar — 2.5 kg". Without a shop name or phone the last entry is empty;
// the callers trim it away.
QStringList osEntries(const QList<TextLine>& lines, const std::optional<JsonView>& shop) {
    QStringList entries{osT("orderGreeting"), QString()};
    int n = 0;
    for (const TextLine& l : lines)
        entries << QString::number(++n) + QStringLiteral(". ") + l.name + QStringLiteral(" — ") + _trimNum(l.qty) +
                       QStringLiteral(" ") + l.unit;
    entries << QString();
    const QString tail = _shopTail(shop);
    entries << (tail.isEmpty() ? QString() : QStringLiteral("— ") + tail);
    return entries;
}
} // namespace

// No lines give an empty text rather than a bare greeting. Runs of blank entries are reduced to
// one, then leading and trailing space is cut.
QString composerText(const QList<TextLine>& lines, const std::optional<JsonView>& shop) {
    if (lines.isEmpty()) return {};
    QStringList kept;
    for (const QString& e : osEntries(lines, shop)) {
        if (e.isEmpty() && !kept.isEmpty() && kept.last().isEmpty()) continue;
        kept << e;
    }
    return kept.join(QLatin1Char('\n')).trimmed();
}

QList<TextLine> itemsOf(const Order& order) {
    QList<TextLine> out;
    for (const OrderItem& it : order.items()) out << TextLine{it.s("name"), it.n("qty"), it.s("unit", QStringLiteral("dona"))};
    return out;
}

// The text of a saved order, made from the same entries but without reducing blank runs. An order
// with no items therefore still yields its greeting, and the signature if there is one.
QString _orderTextOf(const Order& order, const std::optional<JsonView>& shop) {
    return osEntries(itemsOf(order), shop).join(QLatin1Char('\n')).trimmed();
}

// A status other than received or sent is shown as a draft; _statusTone() falls back the same way,
// so label and colour agree.
QString _statusLabel(const QString& status) {
    if (status == QLatin1String("received")) return osT("orderStatusReceived");
    if (status == QLatin1String("sent")) return osT("orderStatusSent");
    return osT("orderStatusDraft");
}

QString _statusTone(const QString& status) {
    if (status == QLatin1String("received")) return QStringLiteral("ok");
    if (status == QLatin1String("sent")) return QStringLiteral("accent");
    return QStringLiteral("muted");
}

// Accepts the flag as a boolean, a number or a string: true, 1, "1" and " TRUE " all count as
// sent. Null, a missing field, objects and other strings count as not sent.
bool sentFlag(const Json& v) {
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() != 0;
    if (v.is_string()) {
        const QString s = QString::fromStdString(v.get<std::string>()).trimmed().toLower();
        return s == QLatin1String("true") || s == QLatin1String("1");
    }
    return false;
}

// Turns the server's reason into a title and an explanation. An unknown or missing reason gets the
// general title with no second line, and the sheet then leaves out its subtitle.
SheetTexts telegramSheetTexts(const Json& answer) {
    const JsonView a(answer);
    const QString reason = a.s("reason");
    const i18n::Params name{{QStringLiteral("name"), a.s("name")}};
    if (reason == QLatin1String("not_linked")) return {osT("orderTgNotLinked", name), osT("orderTgNotLinkedSub")};
    if (reason == QLatin1String("no_phone")) return {osT("orderTgNoPhone", name), osT("orderTgNoPhoneSub")};
    if (reason == QLatin1String("bot_off")) return {osT("orderTgOff"), {}};
    if (reason == QLatin1String("no_supplier")) return {osT("orderTgNoSupplier"), osT("orderTgNoSupplierSub")};
    return {osT("orderTgNoSupplier"), {}};
}

QString smsLinkOf(const QString& text, const std::optional<QString>& phone) {
    return links::smsLink(phone.value_or(QString()), text);
}

// Sends the text and reports the outcome: a toast on success or on a failed request, or a sheet
// explaining why the message wasn't delivered. Request errors end here and don't reach the caller.
QCoro::Task<void> _sendTelegram(QWidget* context, QString text, std::optional<int64_t> supplierId) {
    // The widget may be destroyed during the request, so it is held by a guarded pointer from
    // before the first wait.
    QPointer<QWidget> ctx(context);
    Json answer;
    try {
        auto call = Api::sendOrderTelegram(supplierId, text);
        answer = co_await std::move(call);
    } catch (...) {
        Toast::error(osT("error"), api::errorText(std::current_exception()));
        co_return;
    }
    // An answer that isn't an object is replaced by an empty one, so the lookups below find
    // nothing and the case is treated as not sent.
    if (!answer.is_object()) answer = Json::object();
    if (sentFlag(answer.contains("sent") ? answer["sent"] : Json())) {
        Toast::success(osT("orderTgSent"), osT("orderTgSentSub", {{QStringLiteral("name"), JsonView(answer).s("name")}}));
        co_return;
    }
    // The toasts need no widget, but the sheet opens over one; if the user has left meanwhile, it
    // is skipped.
    if (!ctx || !ctx->isVisible()) co_return;
    auto sheet = _showTelegramSheet(ctx, answer);
    co_await std::move(sheet);
}

QCoro::Task<void> _sms(QString text, std::optional<QString> phone) {
    const QUrl url(smsLinkOf(text, phone));
    try {
        auto open = platform::urls().openExternal(url);
        const bool opened = co_await std::move(open);
        if (!opened) Toast::error(osT("error"));
    } catch (...) {
        Toast::error(osT("error"), api::errorText(std::current_exception()));
    }
}

// Nothing is awaited here; the co_return makes it a coroutine so that callers can detach it like
// the other actions.
QCoro::Task<void> _copy(QString text) {
    bool ok = false;
    try {
        ok = platform::clipboard().setText(text);
    } catch (const std::exception&) {
        ok = false;
    }
    if (ok) Toast::success(osT("copied"));
    else Toast::error(osT("copyFailed"), osT("copyFailedSub"));
    co_return;
}

namespace {
QList<pdf_docs::OrderSheetLine> osSheet(const QList<TextLine>& lines) {
    QList<pdf_docs::OrderSheetLine> out;
    for (const TextLine& l : lines) out << pdf_docs::OrderSheetLine{l.name, l.qty, l.unit};
    return out;
}
} // namespace

// The composer's sheet carries today's date, while printCard() uses the day the order was created,
// so a later reprint keeps its original date.
QCoro::Task<void> printComposer(QList<TextLine> lines, std::optional<JsonView> shop, std::optional<QString> supplier) {
    const QString today = format::fmtDay(clock_::now().toUTC().toString(Qt::ISODate));
    std::optional<Json> shopJson;
    if (shop) shopJson = shop->map();
    auto job = print_service::printOrder(today, osSheet(lines), shopJson, supplier);
    co_await std::move(job);
}

QCoro::Task<void> printCard(Order order, std::optional<JsonView> shop) {
    std::optional<Json> shopJson;
    if (shop) shopJson = shop->map();
    auto job = print_service::printOrder(format::fmtDay(order.createdAt()), osSheet(itemsOf(order)), shopJson,
                                         order.supplierName());
    co_await std::move(job);
}

} // namespace orders_screen

// ---- the composer ------------------------------------------------------------------------------

OrdersState::OrdersState(QObject* parent) : QObject(parent) {}

// Takes the shop known to the session at once, so the first order text can be signed, and then
// starts four loads that don't wait for one another. The answer about the shop replaces the
// session's copy.
void OrdersState::start() {
    _shop = Session::shop();
    QPointer<OrdersState> self(this);
    async::detach(_loadSuggest(), QStringLiteral("order suggestions"));
    async::detach(_loadOrders(), QStringLiteral("orders"));
    // The lambda captures nothing and receives the pointer as a parameter. Captures live in the
    // lambda object, which is gone by the time the coroutine resumes, while parameters are kept in
    // the coroutine's frame.
    async::detach([](QPointer<OrdersState> s) -> QCoro::Task<void> {
        try {
            auto call = Api::suppliers();
            QList<Supplier> list = co_await std::move(call);
            if (s && s->shown()) s->_suppliers = list;
        } catch (...) {
        }
    }(self), QStringLiteral("order suppliers"));
    async::detach([](QPointer<OrdersState> s) -> QCoro::Task<void> {
        try {
            auto call = Api::me();
            Shop shop = co_await std::move(call);
            if (s && s->shown()) {
                s->_shop = JsonView(shop.map());
                emit s->changed();
            }
        } catch (...) {
        }
    }(self), QStringLiteral("order shop"));
}

QCoro::Task<void> OrdersState::_loadSuggest() {
    QPointer<OrdersState> self(this);
    try {
        auto call = Api::orderSuggest();
        QList<OrderSuggestion> list = co_await std::move(call);
        if (self && self->shown()) self->applySuggest(list);
    } catch (...) {
        if (self && self->shown()) {
            // The previous list, if there is one, is left in place. The screen shows the error
            // view only when no list has ever arrived; otherwise the toast is all the user sees.
            self->_suggestError = std::current_exception();
            emit self->changed();
            toast::loadFailed(std::current_exception());
        }
    }
}

// Merges a fresh list with what the user has already edited. A known product keeps its line, so a
// quantity changed from 10 to 4 stays 4 even if the server now suggests 12. New products come in
// ticked with the suggested quantity, and products no longer suggested lose their line. If an id
// comes twice, the first one makes the line.
void OrdersState::applySuggest(const QList<OrderSuggestion>& list) {
    _suggest = list;
    _suggestError = nullptr;
    QMap<int64_t, OrderLine> next;
    for (const OrderSuggestion& s : list) {
        const int64_t id = s.i("id");
        if (next.contains(id)) continue;
        if (_lines.contains(id)) {
            next.insert(id, _lines.value(id));
            continue;
        }
        next.insert(id, OrderLine{id, s.s("name"), s.s("unit", QStringLiteral("dona")), s.n("suggest_qty"), true});
    }
    _lines = next;
    // Only missing texts are filled in, so a field the user is typing into isn't overwritten by a
    // reload.
    for (auto it = _lines.cbegin(); it != _lines.cend(); ++it)
        if (!_qtyFields.contains(it.key())) _qtyFields.insert(it.key(), orders_screen::_trimNum(it->qty));
    emit changed();
}

QCoro::Task<void> OrdersState::_loadOrders() {
    QPointer<OrdersState> self(this);
    try {
        auto call = Api::orders();
        QList<Order> list = co_await std::move(call);
        if (self && self->shown()) self->applyOrders(list);
    } catch (...) {
        const std::exception_ptr e = std::current_exception();
        if (self && self->shown()) {
            // Marked as loaded even on failure, so that the history leaves its loading view.
            self->_ordersLoaded = true;
            emit self->changed();
        }
        toast::loadFailed(e);
    }
}

void OrdersState::applyOrders(const QList<Order>& list) {
    _orders = list;
    _ordersLoaded = true;
    emit changed();
}

// Both loads are under way before the first wait, as these tasks start when called, so a refresh
// takes as long as the slower one and not the sum.
QCoro::Task<void> OrdersState::_refresh() {
    auto a = _loadSuggest();
    auto b = _loadOrders();
    co_await std::move(a);
    co_await std::move(b);
}

QCoro::Task<void> OrdersState::retrySuggest() {
    // Clearing the error and announcing it first brings back the loading view while the new
    // request runs.
    _suggestError = nullptr;
    emit changed();
    co_await _loadSuggest();
}

QList<OrderSuggestion> OrdersState::_visible() const {
    QList<OrderSuggestion> out;
    if (!_suggest) return out;
    for (const OrderSuggestion& s : *_suggest)
        if (_filter == -2 || osGroupKey(s) == _filter) out << s;
    return out;
}

// Counts the suggestions per supplier over the whole list, whatever the filter. The name comes
// from the first product of each group.
QList<OrderGroup> OrdersState::_groups() const {
    QList<OrderGroup> groups;
    if (!_suggest) return groups;
    for (const OrderSuggestion& s : *_suggest) {
        const int64_t key = osGroupKey(s);
        auto it = std::find_if(groups.begin(), groups.end(), [&](const OrderGroup& g) { return g.id == key; });
        if (it == groups.end()) {
            const auto name = s.sN("supplier_name");
            groups << OrderGroup{key, name ? *name : osT("noSupplierGroup"), 1};
        } else {
            ++it->count;
        }
    }
    // The group without a supplier goes last, and the others are sorted by name regardless of
    // case. Groups with equal names keep the order in which the suggestions brought them.
    std::stable_sort(groups.begin(), groups.end(), [](const OrderGroup& a, const OrderGroup& b) {
        if ((a.id == -1) != (b.id == -1)) return b.id == -1;
        return a.name.toLower() < b.name.toLower();
    });
    return groups;
}

std::optional<QString> OrdersState::_groupName() const {
    if (_filter == -2) return std::nullopt;
    for (const OrderGroup& g : _groups())
        if (g.id == _filter) return g.name;
    // Reached when a reload has removed the filtered supplier's last product; the card then falls
    // back to its general title.
    return std::nullopt;
}

// The single source for the order text, the printout and the saved items. It follows the order of
// the suggestions, not of the ids in _lines, and leaves out ticked lines whose quantity is 0.
QList<OrderLine> OrdersState::_chosen() const {
    QList<OrderLine> out;
    for (const OrderSuggestion& s : _visible()) {
        const auto it = _lines.constFind(s.i("id"));
        if (it != _lines.cend() && it->chosen && it->qty > 0) out << *it;
    }
    return out;
}

// Adds cost price times quantity over the ticked visible lines: 2 at 1500 and 3 at 200 make 3600.
// A ticked line at 0 adds nothing, which agrees with its absence from _chosen().
double OrdersState::_estCost() const {
    double sum = 0;
    for (const OrderSuggestion& s : _visible()) {
        const auto it = _lines.constFind(s.i("id"));
        if (it != _lines.cend() && it->chosen) sum += s.n("cost_price") * it->qty;
    }
    return sum;
}

std::optional<int64_t> OrdersState::_supplierIdForSave() const {
    // Negative filter values are the two special choices, not suppliers, so the order is saved
    // without a supplier id.
    if (_filter < 0) return std::nullopt;
    return _filter;
}

std::optional<QString> OrdersState::_supplierPhone() const {
    if (_filter < 0) return std::nullopt;
    for (const Supplier& s : _suppliers)
        if (s.id() == _filter) return s.phone();
    return std::nullopt;
}

QString OrdersState::_orderText() const {
    QList<orders_screen::TextLine> lines;
    for (const OrderLine& l : _chosen()) lines << orders_screen::TextLine{l.name, l.qty, l.unit};
    return orders_screen::composerText(lines, _shop);
}

void OrdersState::setTab(const QString& tab) {
    _tab = tab;
    emit changed();
}

void OrdersState::setFilter(int64_t f) {
    _filter = f;
    emit changed();
}

void OrdersState::_toggle(int64_t productId) {
    auto it = _lines.find(productId);
    if (it == _lines.end()) return;
    it->chosen = !it->chosen;
    emit changed();
}

// Rounds to hundredths and turns negative or undefined values into 0. With syncText the field's
// text is rewritten and changed is emitted; without it the text is left as typed and the lighter
// qtyTyped goes out, so the field being edited isn't redrawn under the cursor.
void OrdersState::_setQty(int64_t productId, double value, bool syncText) {
    auto it = _lines.find(productId);
    if (it == _lines.end()) return;
    double q = std::isfinite(value) ? std::floor(value * 100 + 0.5) / 100 : 0;
    if (q < 0) q = 0;
    it->qty = q;
    if (!syncText) {
        emit qtyTyped();
        return;
    }
    _qtyFields.insert(productId, orders_screen::_trimNum(q));
    emit changed();
}

void OrdersState::typeQty(int64_t productId, const QString& text) {
    if (!_lines.contains(productId)) return;
    _qtyFields.insert(productId, text);
    bool ok = false;
    // A comma works as the decimal point, so "2,5" gives 2.5. The replacement is done on a copy,
    // because the text as typed has already been stored. Empty or unreadable input counts as 0,
    // which takes the line out of the order but leaves its tick.
    double v = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) v = 0;
    _setQty(productId, v, false);
}

// Creates the order and, for "sent", moves it to that status with a second request. The lines,
// supplier and items are fixed before the first wait, so edits made meanwhile don't get into the
// order. An empty selection or a save under way ends it at once.
QCoro::Task<void> OrdersState::_save(QString status) {
    const QList<OrderLine> chosen = _chosen();
    if (_saving || chosen.isEmpty()) co_return;
    _saving = true;
    emit changed();
    QPointer<OrdersState> self(this);
    const std::optional<int64_t> supplier = _supplierIdForSave();
    const Json items = osItems(chosen);
    const bool sent = status == QLatin1String("sent");
    std::exception_ptr failure;
    bool created = false;
    try {
        int64_t orderId = 0;
        // The order already stands from a try whose move to "sent" failed: only that move again.
        if (sent && unsent_ && unsent_->supplierId == supplier && unsent_->items == items) {
            // Say order 41 was created but its move failed: a second tap with the same supplier
            // and items just repeats the move for 41 and makes no duplicate. If a quantity has
            // changed in between, a new order is created.
            orderId = unsent_->orderId;
        } else {
            auto post = Api::createOrder(items, supplier);
            const Order order = co_await std::move(post);
            orderId = order.id();
            created = true;
            if (self) self->unsent_.reset();
        }
        if (sent) {
            try {
                auto patch = Api::updateOrder(orderId, QStringLiteral("sent"));
                co_await std::move(patch);
            } catch (...) {
                // Remembers what was created, then passes the error on to the outer handler, which
                // records it for the toast below.
                if (self) self->unsent_ = Pending{orderId, supplier, items};
                throw;
            }
            if (self) self->unsent_.reset();
        }
    } catch (...) {
        // The exception is kept for later because a coroutine can't await inside a catch block,
        // and the reload below may be needed after a failure too.
        failure = std::current_exception();
    }
    if (failure) Toast::error(osT("error"), api::errorText(failure));
    else Toast::success(osT("orderSaved"), QString::number(chosen.size()) + QStringLiteral(" ") + osT("itemsShort"));
    // A draft that stands on the server after a failed move shows in the history too.
    if (self && (!failure || created)) {
        auto reload = self->_loadOrders();
        co_await std::move(reload);
    }
    if (self && self->shown()) {
        // The flag falls only after the reload, so the buttons stay inert until the history has
        // been refreshed.
        self->_saving = false;
        emit self->changed();
    }
}

// Guards the send with a flag for as long as the awaited call lasts, including the sheet it may
// open. The flag is cleared before a remaining exception is thrown on, so an error can't leave the
// button spinning.
QCoro::Task<void> OrdersState::_tg(QWidget* context, QString text, std::optional<int64_t> supplierId) {
    if (_sending) co_return;
    _sending = true;
    emit changed();
    QPointer<OrdersState> self(this);
    std::exception_ptr failure;
    try {
        auto send = orders_screen::_sendTelegram(context, text, supplierId);
        co_await std::move(send);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && self->shown()) {
        self->_sending = false;
        emit self->changed();
    }
    if (failure) std::rethrow_exception(failure);
}

// ---- one order ---------------------------------------------------------------------------------

OrderCardState::OrderCardState(Order order, std::optional<JsonView> shop, QObject* parent)
    : QObject(parent), order_(std::move(order)), shop_(std::move(shop)) {}

QCoro::Task<void> OrderCardState::_tg(QWidget* context) {
    if (_sending) co_return;
    _sending = true;
    emit changed();
    QPointer<OrderCardState> self(this);
    auto send = orders_screen::_sendTelegram(context, text(), order_.supplierId());
    co_await std::move(send);
    if (self && self->isShown()) {
        self->_sending = false;
        emit self->changed();
    }
}

// Both actions go through write(), which shares the busy flag, the error toast and the closing of
// the card.
QCoro::Task<void> OrderCardState::_markReceived() { co_await write(false); }
QCoro::Task<void> OrderCardState::_remove() { co_await write(true); }

// Sends one change for this order. On failure the card stays open with its buttons working again;
// on success it closes, so order_ isn't updated here and the history is loaded afresh by the
// screen that opened the card.
QCoro::Task<void> OrderCardState::write(bool remove) {
    if (_busy) co_return;
    _busy = true;
    emit changed();
    QPointer<OrderCardState> self(this);
    const int64_t id = order_.id();
    try {
        if (remove) {
            auto call = Api::deleteOrder(id);
            co_await std::move(call);
        } else {
            auto call = Api::updateOrder(id, QStringLiteral("received"));
            co_await std::move(call);
            // This toast appears even if the card has been closed during the request, since the
            // change has been made on the server.
            Toast::success(osT("orderReceived"));
        }
    } catch (...) {
        Toast::error(osT("error"), api::errorText(std::current_exception()));
        if (self && self->isShown()) {
            self->_busy = false;
            emit self->changed();
        }
        co_return;
    }
    if (!self || !self->isShown()) co_return;
    self->_busy = false;
    emit self->changed();
    // Kept as the last step because it closes the page that owns this state; nothing here uses the
    // object afterwards.
    if (self->closeChanged) self->closeChanged();
}

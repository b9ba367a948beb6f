/*
 * Turns the answer of an IMEI lookup into what the warranty check displays, and runs the lookups
 * themselves. The functions in warranty_rules work only from an ImeiInfo (and a given time) and
 * return tones, texts, cells and steps. WarrantyState feeds them: typed, scanned or tapped input
 * becomes _text, _look asks the API, and the answer lands in _shown and in the recent list, with
 * changed() announcing each new state. The recent list is shared by every WarrantyState of the
 * process and is tied to an owner made of token and shop, so a change of either empties it.
 */
#include "screens/warranty/warranty_state.h"

#include "core/api.h"
#include "core/async.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/session.h"
#include "ui/scan_helper.h"
#include "ui/toast.h"

#include <QPair>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace warranty_rules {

namespace {
QString wt(const char* key) { return i18n::t(QString::fromLatin1(key)); }
QString wtx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }
QString dash() { return QStringLiteral("—"); }
QString orDash(const QString& s) { return s.isEmpty() ? dash() : s; }
int64_t daysLeft(const JsonView& w) { return w.i("days_left"); }
} // namespace

// The order of the tests matters: an unsold device is reported as in stock before its warranty is
// considered, and only a sold one can be without warranty, active or expired.
QPair<QString, QString> statusOf(const ImeiInfo& info) {
    if (!info.sold()) return {QStringLiteral("accent"), wtx("Omborda", "На складе")};
    const auto w = info.warranty();
    if (!w) return {QStringLiteral("warn"), wtx("Kafolatsiz", "Без гарантии")};
    if (w->b("active")) return {QStringLiteral("ok"), wtx("Amal qiladi", "Действует")};
    return {QStringLiteral("bad"), wtx("Tugagan", "Истекла")};
}

Box box(const ImeiInfo& info) {
    const auto w = info.warranty();
    if (!w) return {QStringLiteral("neutral"), QStringLiteral("warning"), wt("warrantyNone"), {}};
    const QString until = format::fmtDay(w->s("until"));
    if (w->b("active"))
        return {QStringLiteral("ok"), QStringLiteral("check"), wt("warrantyActive"),
                until + QStringLiteral(" · ") + QString::number(daysLeft(*w)) + QLatin1Char(' ') + wt("warrantyDaysLeft")};
    // An expired warranty may carry a negative day count; the wording already says "ago", so the
    // sign is dropped and -12 is printed as 12.
    return {QStringLiteral("bad"), QStringLiteral("warning"), wt("warrantyExpired"),
            until + QStringLiteral(" · ") + QString::number(std::llabs(daysLeft(*w))) + QLatin1Char(' ') + wt("warrantyDaysAgo")};
}

// Unlike statusOf, this ignores whether the device was sold: with no warranty the tone is "warn"
// even for a device in stock.
QString heroTone(const ImeiInfo& info) {
    const auto w = info.warranty();
    if (!w) return QStringLiteral("warn");
    return w->b("active") ? QStringLiteral("ok") : QStringLiteral("bad");
}

// Share of the warranty still left, for an active one only; none or expired gives 0. With days =
// 365 and days_left = 73 the result is 0.2.
double ringFraction(const ImeiInfo& info) {
    const auto w = info.warranty();
    if (!w || !w->b("active")) return 0;
    int64_t days = w->has("days") ? w->i("days") : 365;
    // A missing, zero or negative length counts as 365, which also keeps the division below from
    // dividing by zero.
    if (days <= 0) days = 365;
    // The clamp holds the ring between empty and full: 400 days left of 365 still gives 1.0.
    return std::clamp(double(daysLeft(*w)) / double(days), 0.0, 1.0);
}

QString centreFigure(const ImeiInfo& info) {
    const auto w = info.warranty();
    return w ? QString::number(std::llabs(daysLeft(*w))) : dash();
}

QString centreWord(const ImeiInfo& info) {
    const auto w = info.warranty();
    return w && w->b("active") ? wtx("kun qoldi", "дн. осталось") : wtx("kun", "дн.");
}

QList<Cell> cells(const ImeiInfo& info) {
    const auto sold = info.sold();
    const auto w = info.warranty();
    const std::optional<int64_t> saleId = sold ? sold->iN("sale_id") : std::nullopt;
    QString seller;
    // employee_name is used only when seller_name has no value; if both end up empty, the cell
    // shows a dash.
    if (sold) seller = sold->sN("seller_name") ? *sold->sN("seller_name") : sold->s("employee_name");
    return {
        {wtx("Sotilgan", "Продан"), sold ? orDash(format::fmtDay(sold->s("sold_at"))) : dash()},
        {wtx("Mijoz", "Клиент"), sold ? orDash(sold->s("customer_name")) : dash()},
        {wtx("Kafolat tugaydi", "Гарантия до"), w ? orDash(format::fmtDay(w->s("until"))) : dash()},
        {wtx("Chek", "Чек"), saleId ? QStringLiteral("#") + QString::number(*saleId) : dash()},
        {wtx("Narxi", "Цена"), sold ? i18n::fmt(sold->n("total")) : dash()},
        {wtx("Sotuvchi", "Продавец"), orDash(seller)},
    };
}

// Steps run from the sale, through a return if there was one, to the check itself, which is added
// even for an unsold device, so the list is never empty.
QList<Step> timeline(const ImeiInfo& info, const QDateTime& now) {
    QList<Step> out;
    if (const auto sold = info.sold()) {
        QString title = wtx("Sotildi", "Продан");
        if (const auto id = sold->iN("sale_id")) title += QStringLiteral(" · ") + wtx("chek", "чек") + QStringLiteral(" #") + QString::number(*id);
        out.append({QStringLiteral("ok"), title, format::fmtDay(sold->s("sold_at"))});
        if (sold->b("returned")) out.append({QStringLiteral("bad"), wt("warrantyReturned"), {}});
    }
    // The current time is passed as a UTC ISO string so that fmtDay can format it just like the
    // sale date.
    out.append({QStringLiteral("accent"), wtx("Kafolat tekshirildi", "Гарантия проверена"),
                format::fmtDay(now.toUTC().toString(Qt::ISODate))});
    return out;
}

std::optional<int64_t> saleId(const ImeiInfo& info) {
    const auto sold = info.sold();
    return sold ? sold->iN("sale_id") : std::nullopt;
}

QString keyOf(const ImeiInfo& info) { return info.product().sN("imei").value_or(QString()); }

// Newest first, one entry per IMEI: an earlier check of the same device is removed before the new
// one goes in front, so its data is refreshed and it moves to the top. Anything beyond kRecentMax
// falls off the old end.
QList<ImeiInfo> remembered(QList<ImeiInfo> list, const ImeiInfo& info) {
    const QString key = keyOf(info);
    list.erase(std::remove_if(list.begin(), list.end(), [&](const ImeiInfo& e) { return keyOf(e) == key; }), list.end());
    list.prepend(info);
    while (list.size() > WarrantyState::kRecentMax) list.removeLast();
    return list;
}

} // namespace warranty_rules

namespace {

// The checks of the run, and whose they are: the token and the shop they were made under.
struct RecentBook {
    QList<ImeiInfo> list;
    QString owner;
    bool watching = false;
};

// One book for the whole process, created on first use, so the list outlives the screen that
// filled it.
RecentBook& book() {
    static RecentBook b;
    return b;
}

QString currentOwner() {
    const auto& shop = Session::shop();
    // Token "T" with shop 7 gives "T|7"; without a shop it is "T|", which differs from any owner
    // that has one.
    return Session::token().value_or(QString()) + QLatin1Char('|') + (shop ? QString::number(shop->i("id")) : QString());
}

// Another account or branch never sees this one's devices, customers and prices.
void followSession() {
    RecentBook& b = book();
    if (b.watching) return;
    // Set once and never reset, so repeated calls don't stack up connections. The connection
    // belongs to the Session instance rather than to a screen, and keeps working after screens
    // close.
    b.watching = true;
    QObject::connect(&Session::instance(), &Session::changed, &Session::instance(), [] {
        RecentBook& r = book();
        if (!Session::authed()) {
            r.list.clear();
            r.owner.clear();
            return;
        }
        if (!Session::shop()) return;  // a branch switch on its way: decided once the shop is there
        const QString now = currentOwner();
        if (now != r.owner) {
            r.list.clear();
            r.owner = now;
        }
    });
}

} // namespace

WarrantyState::WarrantyState(QWidget* screen) : QObject(screen), screen_(screen) { followSession(); }

const QList<ImeiInfo>& WarrantyState::_recent() {
    followSession();
    RecentBook& b = book();
    // Checked on reading too, because the session handler leaves the list alone while no shop is
    // set.
    if (!b.list.isEmpty() && b.owner != currentOwner()) b.list.clear();
    return b.list;
}

void WarrantyState::_remember(const ImeiInfo& info) {
    followSession();
    RecentBook& b = book();
    const QString owner = currentOwner();
    if (b.owner != owner) {
        b.list.clear();
        b.owner = owner;
    }
    b.list = warranty_rules::remembered(b.list, info);
}

void WarrantyState::resetRecent() {
    book().list.clear();
    // The watching flag stays as it is, since the session connection is still in place.
    book().owner.clear();
}

QString WarrantyState::_digits() const { return format::digits(_text); }

void WarrantyState::setText(const QString& text) {
    // Equal text ends here without a signal, so a field that reports back what textReplaced gave
    // it causes no further round.
    if (text == _text) return;
    _text = text;
    emit typed();
}

QCoro::Task<void> WarrantyState::_look(std::optional<QString> code) {
    const QString digits = format::digits(code.value_or(_text));
    // Too few digits, or a lookup already running, ends the call before any state is touched.
    if (digits.size() < kMinDigits || _looking) co_return;
    _looking = true;
    _notFound = false;
    // The old result goes before changed() is emitted, so the previous device isn't shown while
    // the new answer is awaited.
    _shown.reset();
    emit changed();
    QCoro::Task<ImeiInfo> call = Api::imeiLookup(digits);
    auto attempt = async::attempt(this, std::move(call));
    const auto got = co_await std::move(attempt);
    // After the wait this object or its screen may no longer exist, so no member may be written
    // before this test.
    if (got.gone || !screen_) co_return;
    if (got.ok()) {
        _shown = *got.value;
        _remember(*got.value);
        if (Toast::haptic) Toast::haptic(Haptic::LightImpact);
    } else if (const auto e = got.apiError(); e && e->status == 404) {
        _notFound = true;
        if (Toast::haptic) Toast::haptic(Haptic::HeavyImpact);
    } else {
        Toast::error(i18n::t(QStringLiteral("error")), got.errorText());
    }
    _looking = false;
    emit changed();
}

void WarrantyState::_useCode(const QString& code) {
    _text = code;
    // textReplaced marks text that did not come from typing, so the field can take it over;
    // setText emits typed() instead.
    emit textReplaced(code);
    emit changed();
    async::detach(_look(code), QStringLiteral("warranty look"));
}

QCoro::Task<void> WarrantyState::_scan() {
    if (_scanning) co_return;
    _scanning = true;
    emit changed();
    // The dialog can outlive this object, so after the wait members are reached only through this
    // guarded pointer, once it has proved non-null.
    QPointer<WarrantyState> self(this);
    QCoro::Task<std::optional<QString>> dialog = scan_helper::scanCode(screen_.data(), i18n::t(QStringLiteral("warrantyFind")));
    const std::optional<QString> code = co_await std::move(dialog);
    if (!self) co_return;
    self->_scanning = false;
    emit self->changed();
    // A dialog closed without a code leaves the text and the shown result as they were.
    if (code && self->screen_) self->_useCode(*code);
}

void WarrantyState::_clear() {
    _text.clear();
    _shown.reset();
    _notFound = false;
    emit textReplaced(QString());
    emit changed();
}

void WarrantyState::tapRecent(int index) {
    const QList<ImeiInfo>& list = _recent();
    if (index < 0 || index >= list.size()) return;
    // A copy, because the slots run by the signals below could change the shared list that the
    // reference points to.
    const ImeiInfo info = list[index];
    _text = warranty_rules::keyOf(info);
    // The stored answer is shown again without a new request, and the order of the list doesn't
    // change.
    _shown = info;
    _notFound = false;
    emit textReplaced(_text);
    emit changed();
}

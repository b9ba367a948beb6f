/*
 * Keeps the state of a return by scan. A code from the notifier goes through onCode to lookup,
 * whose answer apply turns into a fresh form: first candidate, starting quantity, first reason and
 * default refund. The form setters check their input against the chosen candidate, and submit
 * sends one sale item and clears the answer once it is saved. Each accepted change emits changed,
 * which views redraw from. Both coroutines may resume after the object has closed or gone, so they
 * check that before they touch a member.
 */
#include "screens/pos/pos_return_state.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/async.h"
#include "core/beep.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/json.h"
#include "screens/pos/pos_shell.h"
#include "ui/toast.h"

#include <QDate>

#include <algorithm>
#include <cmath>

namespace {
QString qtx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }
// Slack for quantities that are fractions in binary: 0.1 + 0.2 gives slightly more than 0.3, and
// without it such a sum would be refused against 0.3 left.
constexpr double kEps = 1e-9;
} // namespace

PosReturnState::PosReturnState(PosCodeNotifier* codes, QObject* parent) : QObject(parent), codes_(codes) {
    if (codes) connect(codes, &PosCodeNotifier::changed, this, [this] { onCode(); });
}

PosReturnState::~PosReturnState() { close(); }

// May be called more than once: the destructor calls it again after an explicit close, and the
// flag makes the second call do nothing. The flag also stops the setters and tells a waiting
// coroutine to leave the state alone.
void PosReturnState::close() {
    if (closed_) return;
    closed_ = true;
    if (codes_) disconnect(codes_, nullptr, this, nullptr);
}

// ---- rules ---------------------------------------------------------------------------------------

QStringList PosReturnState::reasons() {
    return {qtx("Buzuq", "Брак"), qtx("Srogi o'tgan", "Просрочен"), qtx("Yoqmadi", "Не понравился"),
            qtx("Boshqa", "Другое")};
}

// A sale counts as debt when its type says so or when the text of its pay methods contains "debt",
// so a sale paid part in cash and part on credit is caught too.
bool PosReturnState::debtPart(const ReturnCandidate& c) {
    return c.paymentType() == QLatin1String("debt") || c.payMethods().value_or(QString()).contains(QLatin1String("debt"));
}

QString PosReturnState::defaultRefund(const ReturnCandidate& c) {
    if (debtPart(c)) return QStringLiteral("debt");
    if (c.paymentType() == QLatin1String("card")) return QStringLiteral("card");
    return QStringLiteral("cash");
}

QString PosReturnState::payName(const QString& type) {
    if (type == QLatin1String("cash")) return qtx("Naqd", "Наличные");
    if (type == QLatin1String("card")) return qtx("Karta", "Карта");
    if (type == QLatin1String("debt")) return qtx("Qarz", "Долг");
    return qtx("Aralash", "Смешанно");
}

QString PosReturnState::refundName(const QString& type) {
    if (type == QLatin1String("card")) return qtx("Kartaga", "На карту");
    if (type == QLatin1String("debt")) return qtx("Qarzdan ayirish", "Списать с долга");
    return qtx("Naqd", "Наличные");
}

QString PosReturnState::when(const QString& text, const std::optional<QDateTime>& now) {
    const auto at = format::uzDate(text);
    if (!at) return text;
    // Both days in the shop's zone: the machine's own zone never moves the day.
    const QDate today = QDate::fromString(format::uzToday(now), Qt::ISODate);
    // Whole days from the sale to today: 0 is today, 1 yesterday. A date ahead of today gives a
    // negative number and falls through to the plain form.
    const qint64 days = at->date().daysTo(today);
    if (days == 0) return qtx("Bugun", "Сегодня") + QStringLiteral(", ") + format::fmtTime(text);
    if (days == 1) return qtx("Kecha", "Вчера") + QStringLiteral(", ") + format::fmtTime(text);
    return format::fmtWhen(text);
}

QString PosReturnState::customerOf(const ReturnCandidate& c) {
    const QString name = c.customerName().value_or(QString()).trimmed();
    return name.isEmpty() ? qtx("Mijozsiz", "Без клиента") : name;
}

QList<ReturnCandidate> PosReturnState::candidates() const { return data_ ? data_->candidates() : QList<ReturnCandidate>{}; }

std::optional<ReturnCandidate> PosReturnState::cand() const {
    const QList<ReturnCandidate> all = candidates();
    if (all.isEmpty()) return std::nullopt;
    // The index is clamped, so a position past the end yields the last candidate instead of
    // reading outside the list.
    return all[std::clamp(index_, 0, int(all.size()) - 1)];
}

std::optional<Product> PosReturnState::product() const { return data_ ? data_->product() : std::nullopt; }

QString PosReturnState::unit() const {
    const auto p = product();
    return p ? p->s("unit", QStringLiteral("dona")) : QStringLiteral("dona");
}

double PosReturnState::price() const {
    if (const auto c = cand()) return c->price();
    const auto p = product();
    return p ? p->n("sell_price") : 0;
}

QStringList PosReturnState::refundTypes() const {
    QStringList out{QStringLiteral("cash"), QStringLiteral("card")};
    if (const auto c = cand(); c && debtPart(*c)) out << QStringLiteral("debt");
    return out;
}

bool PosReturnState::canPlus() const {
    const auto c = cand();
    // Steps are whole units: with 1.5 left and 1 chosen, 2 is over the limit and plus stays off.
    // The remaining half is reached through all().
    return c && qty_ + 1 <= c->leftQty() + kEps;
}

int64_t PosReturnState::refundSum() const {
    const auto c = cand();
    if (!c) return 0;
    // Rounds half up to a whole sum: 2500 at 0.333 is 832.5 and becomes 833. The finite check must
    // come before the cast, since turning NaN or infinity into an integer is undefined.
    const double v = std::floor(c->price() * qty_ + 0.5);
    return std::isfinite(v) ? int64_t(v) : 0;
}

bool PosReturnState::canSubmit() const {
    const auto c = cand();
    return c && product() && qty_ > 0 && qty_ <= c->leftQty() + kEps && !saving_;
}

// ---- the look-up ---------------------------------------------------------------------------------

void PosReturnState::onCode() {
    if (closed_ || !codes_) return;
    const std::optional<QString>& v = codes_->value();
    if (!v || v->isEmpty()) return;
    // The code is passed by value, so the coroutine owns its copy when the notifier's value
    // changes during the wait.
    async::detach(lookup(*v), QStringLiteral("pos return: lookup"));
}

QCoro::Task<void> PosReturnState::lookup(QString code) {
    // One look-up at a time: a code that comes while another is in flight is dropped, not queued.
    if (closed_ || looking_) co_return;
    looking_ = true;
    emit changed();
    QCoro::Task<ReturnLookup> call = Api::returnLookup(code);
    auto attempt = async::attempt(this, std::move(call));
    const auto got = co_await std::move(attempt);
    // The order matters: once the object is gone, closed_ may not be read, and the short circuit
    // prevents that.
    const bool here = !got.gone && !closed_;
    if (got.error) {
        // Told even when the screen has gone meanwhile.
        Toast::error(i18n::t(QStringLiteral("error")), got.errorText());
    } else if (here) {
        const ReturnLookup& answer = *got.value;
        if (!answer.product()) {
            Beep::scanFail();
            Toast::error(i18n::t(QStringLiteral("returnNoProduct")), code);
        } else {
            // A known product without a sale to return to still gets the failure beep, yet its
            // answer is applied so that the product shows.
            if (answer.candidates().isEmpty()) Beep::scanFail();
            apply(answer);
        }
    }
    if (!here) co_return;
    looking_ = false;
    emit changed();
}

void PosReturnState::apply(const ReturnLookup& answer) {
    data_ = answer;
    ++dataNo_;
    index_ = 0;
    reason_ = 0;
    const auto c = cand();
    double s = 1;
    // A quantity carried by the scale's code replaces the default of 1, but not beyond what the
    // sale has left: 0.35 scanned with 0.2 left starts at 0.2. Without a candidate the quantity is
    // 0, which keeps submit off.
    if (const auto scale = answer.scale()) {
        const double q = scale->n("qty");
        if (std::isfinite(q) && q > 0) s = q;
    }
    qty_ = !c ? 0 : std::min(s, c->leftQty());
    if (!std::isfinite(qty_)) qty_ = 0;
    refund_ = c ? defaultRefund(*c) : QStringLiteral("cash");
    emit changed();
}

// ---- the form ------------------------------------------------------------------------------------

void PosReturnState::choose(int index) {
    const QList<ReturnCandidate> all = candidates();
    if (closed_ || index < 0 || index >= all.size()) return;
    index_ = index;
    const double left = all[index].leftQty();
    // A quantity that still fits is kept: 3 chosen with 2 left becomes 2, while 1 stays 1. The
    // refund is set anew, because "debt" may not be open to the newly chosen sale.
    if (qty_ > left) qty_ = left;
    else if (qty_ <= 0) qty_ = std::min(1.0, left);
    refund_ = defaultRefund(all[index]);
    emit changed();
}

void PosReturnState::minus() {
    if (closed_ || !canMinus()) return;
    qty_ -= 1;
    emit changed();
}

void PosReturnState::plus() {
    if (closed_ || !canPlus()) return;
    qty_ += 1;
    emit changed();
}

void PosReturnState::all() {
    const auto c = cand();
    if (closed_ || !c) return;
    qty_ = c->leftQty();
    emit changed();
}

void PosReturnState::setReason(int index) {
    if (closed_ || index < 0 || index >= reasons().size()) return;
    reason_ = index;
    emit changed();
}

void PosReturnState::setRefund(const QString& type) {
    if (closed_ || !refundTypes().contains(type)) return;
    refund_ = type;
    emit changed();
}

QCoro::Task<void> PosReturnState::submit() {
    if (closed_ || !canSubmit()) co_return;
    // The candidate, quantity and answer number are copied before the wait, during which a new
    // scan may replace data_.
    const ReturnCandidate c = *cand();
    const double qty = qty_;
    const int savedNo = dataNo_;
    // Raised before the wait, so canSubmit refuses a second tap while the first save runs.
    saving_ = true;
    emit changed();
    Json items = Json::array();
    Json one = Json::object();
    one["sale_item_id"] = c.saleItemId();
    one["qty"] = qty;
    items.push_back(std::move(one));
    const QString reason = reasons().value(reason_);
    QCoro::Task<ReturnRow> call = Api::createReturn(c.saleId(), std::move(items), reason, refund_);
    auto attempt = async::attempt(this, std::move(call));
    const auto got = co_await std::move(attempt);
    const bool here = !got.gone && !closed_;
    if (!got.error) {
        const double total = got.value->total();
        if (Toast::haptic) Toast::haptic(Haptic::MediumImpact);
        Toast::success(i18n::t(QStringLiteral("returnDone")), i18n::fmt(total));
        if (here) {
            ++doneCount_;
            // A total that is not finite counts as 0; added as it is, it would spoil the running
            // sum for good.
            doneSum_ += std::isfinite(total) ? total : 0;
            // A code scanned while this was saved keeps its answer on view.
            if (dataNo_ == savedNo) data_.reset();
        }
    } else {
        const auto e = got.apiError();
        if (e && e->code == QLatin1String("too_many")) Toast::error(i18n::t(QStringLiteral("returnTooMany")));
        else toast::actionFailed(got.error, i18n::t(QStringLiteral("returnNotSaved")));
    }
    if (!here) co_return;
    saving_ = false;
    emit changed();
}

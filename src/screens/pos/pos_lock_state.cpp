/*
 * Turns tile taps and keypad presses into an unlock of the desk. The fourth digit given to key()
 * starts check(), which takes the employee's or the owner's way according to whether the chosen
 * tile has an id, and both ways end in unlocked_() or refused_(). The PIN, the message and the
 * busy flag are shared by these steps, and each change is announced through notify(), which falls
 * silent once the state is closed. The checks wait on the network, so they hold a guarded pointer
 * to the state and test it before touching members again.
 */
#include "screens/pos/pos_lock_state.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/models/staff.h"
#include "core/session.h"
#include "screens/pos/pos_controller.h"
#include "screens/pos/pos_ui.h"
#include "ui/toast.h"

#include <QDebug>
#include <algorithm>
#include <QTimer>

namespace {

QString ltx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

void haptic(Haptic h) {
    if (Toast::haptic) Toast::haptic(h);
}

// Keeps ASCII digits only; QChar::isDigit() would also let digits of other scripts through.
QString digitsOnly(const QString& s) {
    QString out;
    for (const QChar c : s)
        if (c >= u'0' && c <= u'9') out += c;
    return out;
}

// The shop's phone as the sign-in requests take it; empty without a shop.
QString shopPhone() {
    const auto& shop = Session::shop();
    return shop ? format::phoneE164(shop->s("phone")) : QString();
}

// An answer that is no object, has no token or has a blank one gives an empty string, so callers
// need a single isEmpty() test.
QString tokenOf(const Json& answer) {
    if (!answer.is_object() || !answer.contains("token")) return {};
    return json::asStr(answer["token"]).value_or(QString()).trimmed();
}

} // namespace

// The shown time is taken here so that clockText() and dateText() have a value before the first
// beat; the timer stays idle until start().
PosLockState::PosLockState(PosController* controller, QString seller, std::function<void()> onUnlock, QObject* parent)
    : QObject(parent), controller_(controller), seller_(std::move(seller)), onUnlock_(std::move(onUnlock)),
      shown_(clock_::now().toLocalTime()) {
    timer_ = new QTimer(this);
    timer_->setInterval(kClockMs);
    connect(timer_, &QTimer::timeout, this, [this] { tick(); });
}

PosLockState::~PosLockState() { close(); }

// The destructor calls this too, so it has to bear being run twice. The flag goes up first, and
// from then on notify() emits nothing and a check that resumes later finds the state closed.
void PosLockState::close() {
    closed_ = true;
    timer_->stop();
    QObject::disconnect(link_);
}

void PosLockState::notify() {
    if (!closed_) emit changed();
}

// ---- derived --------------------------------------------------------------------------------

std::optional<PosSeller> PosLockState::selectedSeller() const {
    // The selection starts at 0 while the list is still empty, so the index has to be tested
    // against the list as well.
    if (selected_ < 0 || selected_ >= sellers_.size()) return std::nullopt;
    return sellers_.at(selected_);
}

// Runs of spaces and outer spaces are collapsed first: "  a  b" gives "a", and a blank name gives
// an empty string.
QString PosLockState::firstWord(const QString& name) {
    const QStringList words = name.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return words.isEmpty() ? QString() : words.first();
}

QString PosLockState::prompt() const {
    const std::optional<PosSeller> s = selectedSeller();
    if (!s) return {};
    return firstWord(s->name) + QStringLiteral(", ") + ltx("PIN-kodni kiriting", "введите PIN-код");
}

// The order sets the priority: a refusal hides everything else, then a full PIN shows as being
// checked. The busy line comes third for a check whose PIN is already gone, for instance after
// select() cleared it or during the owner's code request.
PosLockState::Line PosLockState::messageLine() const {
    if (!message_.isEmpty()) return {message_, Tone::bad};
    if (pin_.size() == kPinLength) return {ltx("Tekshirilmoqda…", "Проверка…"), Tone::accent};
    if (busy_) return {ltx("Tekshirilmoqda…", "Проверка…"), Tone::muted};
    return {ltx("PIN-kod (4 raqam)", "PIN-код (4 цифры)"), Tone::muted};
}

QString PosLockState::clockText() const { return shown_.toString(QStringLiteral("HH:mm")); }

QString PosLockState::dateText() const { return pos_ui::posLongDate(shown_.date()); }

QString PosLockState::shopName() const {
    const auto& shop = Session::shop();
    return shop ? shop->s("name") : QString();
}

bool PosLockState::shiftOpen() const {
    if (!controller_) return false;
    const std::optional<Shift>& s = controller_->shift();
    return s && s->isOpen();
}

QString PosLockState::shiftText() const {
    if (!shiftOpen()) return ltx("Smena yopiq", "Смена закрыта");
    // shiftOpen() has just established that both the controller and the shift exist, so they are
    // dereferenced without another test.
    return ltx("Smena ochiq", "Смена открыта") + QStringLiteral(" · ") + format::fmtTime(controller_->shift()->openedAt());
}

QString PosLockState::savedCartText() const {
    const Cart* cart = controller_ ? controller_->active() : nullptr;
    if (!cart || cart->lines.isEmpty()) return {};
    QString name = cart->name.trimmed();
    // A cart without a name is called by its number instead.
    if (name.isEmpty()) name = i18n::t(QStringLiteral("cartNo")) + QLatin1Char(' ') + QString::number(cart->no);
    return name + QLatin1Char(' ') +
           ltx("saqlangan — qulfdan ochilgach davom etadi", "сохранена — продолжите после разблокировки");
}

std::pair<QColor, QColor> PosLockState::avatarColors(int index) {
    static const std::pair<QRgb, QRgb> pairs[] = {
        {0xFF3D6BFF, 0xFF1546E8}, {0xFF12B24A, 0xFF0A8A38}, {0xFFF59E0B, 0xFFC2410C}, {0xFF7C3AED, 0xFF4C1D95}};
    // The double remainder keeps the index within 0 to 3 for negative input too: -1 becomes -1,
    // then 3, and 3 stays 3; 5 becomes 1.
    const auto& p = pairs[((index % 4) + 4) % 4];
    return {QColor::fromRgba(p.first), QColor::fromRgba(p.second)};
}

// ---- actions --------------------------------------------------------------------------------

void PosLockState::start() {
    // Runs once; a second call would connect to the controller again and read the employees twice.
    if (started_ || closed_) return;
    started_ = true;
    // The saved-cart line and the shift pill follow the desk.
    if (controller_) link_ = connect(controller_, &PosController::changed, this, [this] { notify(); });
    async::detach(initSellers(), QStringLiteral("pos lock: sellers"));
    timer_->start();
}

QCoro::Task<void> PosLockState::initSellers() {
    // Taken before the wait below, since the screen may be destroyed while the employees are being
    // read. Until then the tiles gather in a local list, not in the member.
    QPointer<PosLockState> self(this);
    QList<PosSeller> list;
    if (const auto emp = Session::employee()) list.push_back({emp->iN("id"), emp->s("name")});
    // With session::perms set, the employees are not asked for and no owner's tile is added; the
    // list then holds the session's employee at most.
    if (!session::perms) {
        try {
            QCoro::Task<QList<Employee>> asked = Api::employees();
            const QList<Employee> all = co_await std::move(asked);
            for (const Employee& e : all) {
                if (!e.isActive()) continue;
                const std::optional<int64_t> id = e.iN("id");
                // The session's employee is already in front and must not appear twice. An
                // employee without an id matches nobody and is therefore added.
                const bool listed = std::any_of(list.begin(), list.end(), [&](const PosSeller& s) { return id && s.id == id; });
                if (!listed) list.push_back({id, e.name()});
            }
        } catch (const std::exception& e) {
            // The owner's tile still opens the desk.
            qInfo() << "pos lock: employees not read:" << e.what();
        }
        list.push_back({std::nullopt, ltx("Ega", "Владелец")});
    }
    // The list can be empty here only if the block above was skipped, because that block ends by
    // adding the owner's tile. No wait has taken place in that case, so seller_ is still read from
    // a living object.
    if (list.isEmpty()) list.push_back({std::nullopt, seller_});
    if (!self || self->closed_) co_return;
    self->sellers_ = list.mid(0, kMaxSellers);
    self->ready_ = true;
    self->notify();
}

void PosLockState::select(int index) {
    if (closed_ || index < 0 || index >= sellers_.size()) return;
    selected_ = index;
    pin_.clear();
    message_.clear();
    notify();
}

void PosLockState::key(const QString& key) {
    // Keys are dropped while a check runs, so a second check cannot be started by typing on.
    if (closed_ || busy_) return;
    haptic(Haptic::Selection);
    message_.clear();
    // Zeros are kept because a PIN such as 0042 is text, not a number; the digit filter then drops
    // whatever else a key may have put in.
    pin_ = digitsOnly(pos_ui::posKeyApply(pin_, key, {.max = kPinLength, .keepZeros = true}));
    notify();
    // Listeners have been told of the fourth digit by now, so it shows before the check begins.
    if (pin_.size() == kPinLength) async::detach(check(), QStringLiteral("pos lock: check"));
}

void PosLockState::tick() {
    if (closed_) return;
    shown_ = clock_::now().toLocalTime();
    notify();
}

// busy_ stays set while the callback runs, which keeps the keys shut during the opening. The
// callback may delete this object, so the guarded pointer is tested before any member is read
// again.
void PosLockState::unlocked_() {
    if (closed_) return;
    QPointer<PosLockState> self(this);
    pin_.clear();
    if (onUnlock_) onUnlock_();
    if (!self || closed_) return;
    busy_ = false;
    notify();
}

void PosLockState::refused_(const QString& text) {
    if (closed_) return;
    failed_(text);
    busy_ = false;
    notify();
}

// Changes the fields only: resetting busy_ and calling notify() is left to the caller, as
// checkOwner_() refuses without ever having been busy.
void PosLockState::failed_(const QString& text) {
    pin_.clear();
    message_ = text;
}

QCoro::Task<void> PosLockState::check() {
    if (closed_ || busy_) co_return;
    const std::optional<PosSeller> s = selectedSeller();
    if (!s) co_return;
    // The fallback tile has no id either, so it goes the owner's way as well.
    if (s->id) {
        // The PIN travels as a copy, so clearing pin_ during the wait does not alter what was
        // sent.
        QCoro::Task<void> t = checkEmployee_(pin_);
        co_await std::move(t);
    } else {
        QCoro::Task<void> t = checkOwner_();
        co_await std::move(t);
    }
}

QCoro::Task<void> PosLockState::checkEmployee_(QString pin) {
    QPointer<PosLockState> self(this);
    busy_ = true;
    notify();
    QString failure;
    try {
        QCoro::Task<Json> asked = Api::employeeLogin(shopPhone(), pin);
        const Json answer = co_await std::move(asked);
        const QString token = tokenOf(answer);
        // Thrown so that an answer without a token ends in the same refusal below as an error from
        // the service.
        if (token.isEmpty()) throw ApiError(i18n::t(QStringLiteral("error")));
        std::optional<int64_t> newId;
        std::optional<Json> shop;
        if (answer.contains("shop")) shop = json::asMapOrNull(answer["shop"]);
        if (shop && shop->contains("employee")) {
            if (const std::optional<Json> emp = json::asMapOrNull((*shop)["employee"]); emp && emp->contains("id"))
                newId = json::asInt((*emp)["id"]);
        }
        // The one who typed the PIN sells under their own rights: only the same
        // employee again keeps the session as it is.
        const auto current = Session::employee();
        // Both ids must be known and equal. With employee 7 in the session, an answer naming 7
        // keeps it; one naming 9, or naming nobody, signs in anew.
        const bool same = current && newId && current->i("id") == *newId;
        if (!same) {
            QCoro::Task<void> signIn = Session::loginSuccess(token, shop);
            co_await std::move(signIn);
        }
        haptic(Haptic::LightImpact);
        if (self) self->unlocked_();
        co_return;
    } catch (const ApiError& e) {
        // Without a code the message is compared instead, so a refusal named only there still gets
        // its own text.
        const QString code = e.code ? *e.code : e.message;
        if (code == QLatin1String("invalid_pin")) failure = i18n::t(QStringLiteral("employeeWrongPin"));
        else if (code == QLatin1String("too_many_attempts")) failure = i18n::t(QStringLiteral("tooManyAttempts"));
        else failure = i18n::t(QStringLiteral("error")) + QStringLiteral(": ") + api::errorText(&e);
    } catch (const std::exception& e) {
        failure = i18n::t(QStringLiteral("error")) + QStringLiteral(": ") + api::errorText(&e);
    }
    haptic(Haptic::HeavyImpact);
    if (self) self->refused_(failure);
}

QCoro::Task<void> PosLockState::checkOwner_() {
    // Refused before anything is sent: under an employee's session no code is requested for the
    // owner.
    if (Session::isEmployee()) {
        failed_(ltx("Ega PIN bilan kirmaydi", "Владелец входит не по PIN"));
        notify();
        co_return;
    }
    QPointer<PosLockState> self(this);
    busy_ = true;
    notify();
    QString failure;
    try {
        const QString phone = shopPhone();
        // Without a phone there is nowhere to send a code; the throw leads to the general error
        // text below.
        if (phone.isEmpty()) throw ApiError(i18n::t(QStringLiteral("error")));
        QCoro::Task<Json> sent = Api::requestOtp(phone);
        co_await std::move(sent);
        // The screen may have closed during the request, and the code must not be asked for then.
        if (!self || self->closed_) co_return;
        std::optional<QString> code;
        // With no askCode_ set the code stays empty, which is handled below as a cancellation.
        if (self->askCode_) {
            QCoro::Task<std::optional<QString>> asked = self->askCode_();
            code = co_await std::move(asked);
        }
        if (!self || self->closed_) co_return;
        if (!code || code->isEmpty()) {
            // Cancelled: the desk stays locked.
            self->pin_.clear();
            self->busy_ = false;
            self->notify();
            co_return;
        }
        QCoro::Task<Json> verified = Api::verify(phone, *code);
        const Json answer = co_await std::move(verified);
        // The code proves the owner; the session stays the one the desk has
        // (the phone may name the group's main shop, not this branch).
        if (tokenOf(answer).isEmpty()) throw ApiError(i18n::t(QStringLiteral("error")));
        haptic(Haptic::LightImpact);
        if (self) self->unlocked_();
        co_return;
    } catch (const ApiError& e) {
        // Only the code is compared here; an error without one gets the general text with its
        // details.
        const QString code = e.code.value_or(QString());
        if (code == QLatin1String("invalid_code")) failure = i18n::t(QStringLiteral("loginWrongCode"));
        else if (code == QLatin1String("code_expired")) failure = i18n::t(QStringLiteral("codeExpired"));
        else if (code == QLatin1String("too_many_attempts")) failure = i18n::t(QStringLiteral("tooManyAttempts"));
        else failure = i18n::t(QStringLiteral("error")) + QStringLiteral(": ") + api::errorText(&e);
    } catch (const std::exception& e) {
        failure = i18n::t(QStringLiteral("error")) + QStringLiteral(": ") + api::errorText(&e);
    }
    haptic(Haptic::HeavyImpact);
    if (self) self->refused_(failure);
}

/*
 * Holds a copy of one finished sale and the step its receipt is at, and turns both into the texts
 * the view shows. The step starts at "ask"; skip moves it to "skip" and a successful print to
 * "printed". Both report through changed_, which stays silent once the state is closed. The print
 * is a coroutine that can outlast this object, so after its wait it checks that the state still
 * exists and is open before it touches a member.
 */
#include "screens/pos/pos_done_state.h"

#include "core/carts/carts.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/narx.h"
#include "core/receipt_data.h"
#include "core/session.h"
#include "core/units.h"
#include "ui/print/print_service.h"
#include "ui/toast.h"

#include <QPointer>
#include <QStringList>

#include <cmath>

namespace {

QString dtx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

// The units whose quantities are measured, not counted: their name follows the quantity.
bool doneMeasured(const QString& unit) {
    // Matches exact spellings, so the unit has to be passed through units::normalizeUnit first, as
    // previewLine does.
    static const QStringList kinds{"kg", "gramm", "litr", "ml", "metr", "m2", "m3", "tonna"};
    return kinds.contains(unit);
}

} // namespace

PosDoneState::PosDoneState(PosSaleResult result, QString seller, QObject* parent)
    : QObject(parent), result_(std::move(result)), seller_(std::move(seller)) {}

PosDoneState::~PosDoneState() { close(); }

void PosDoneState::close() { closed_ = true; }

void PosDoneState::changed_() {
    if (!closed_) emit changed();
}

// ---- texts ----------------------------------------------------------------------------------

QString PosDoneState::methodName(const QString& method) {
    if (method == QLatin1String("cash")) return i18n::t(QStringLiteral("payCash"));
    if (method == QLatin1String("card")) return i18n::t(QStringLiteral("payCard"));
    if (method == QLatin1String("debt")) return i18n::t(QStringLiteral("payDebt"));
    // Any method other than the three above is shown as mixed, unknown values included.
    return dtx("Aralash", "Смешанная");
}

QString PosDoneState::methodPill() const {
    const QString name = methodName(result_.method);
    if (result_.method != QLatin1String("cash")) return name;
    return name + QStringLiteral(" · ") + dtx("berildi", "дано") + QLatin1Char(' ') + i18n::group(double(result_.given));
}

QString PosDoneState::changePill() const {
    // An empty text tells the view to leave the pill out. A cash sale without change still gets
    // one, with 0.
    if (result_.method != QLatin1String("cash")) return {};
    return dtx("Qaytim", "Сдача") + QLatin1Char(' ') + i18n::group(double(result_.change));
}

QString PosDoneState::question() const {
    if (receipt_ == QLatin1String("printed")) return dtx("Chek chop etildi — yana kerakmi?", "Чек напечатан — ещё нужен?");
    if (receipt_ == QLatin1String("skip")) return dtx("Chek chiqarilmadi", "Чек не печатался");
    return dtx("Xaridorga chek kerakmi?", "Нужен ли чек покупателю?");
}

QString PosDoneState::status() const {
    if (receipt_ == QLatin1String("printed")) return dtx("Chop etildi", "Напечатан");
    if (receipt_ == QLatin1String("skip")) return dtx("Kerak emas", "Не нужен");
    return dtx("Printer tayyor", "Принтер готов");
}

QString PosDoneState::printText() const {
    if (receipt_ == QLatin1String("printed")) return dtx("Yana chop etish", "Печатать ещё");
    return dtx("Chekni chop etish", "Печать чека");
}

// ---- the preview ----------------------------------------------------------------------------

int PosDoneState::paperMm() {
    const auto& shop = Session::shop();
    if (!shop) return 80;
    if (!shop->has("receipt_paper_mm")) return 0;
    // A value that asInt can't read counts as 0, the same as a missing key.
    return int(json::asInt((*shop)["receipt_paper_mm"]).value_or(0));
}

QString PosDoneState::shopContact() {
    const auto& shop = Session::shop();
    if (!shop) return {};
    // Trimming comes before the empty checks, so a field of blanks adds neither a part nor a stray
    // separator.
    const QString address = shop->s("address").trimmed();
    const QString rawPhone = shop->s("phone").trimmed();
    const QString phone = rawPhone.isEmpty() ? QString() : format::formatPhone(rawPhone).trimmed();
    QStringList parts;
    if (!address.isEmpty()) parts << address;
    // The number stays on one line; the text breaks at the separator.
    if (!phone.isEmpty()) parts << QString(phone).replace(QLatin1Char(' '), QChar(0x00A0));
    return parts.join(QStringLiteral(" · "));
}

PosDoneState::Line PosDoneState::previewLine(const CartLine& line) {
    Line out;
    out.name = line.product.name();
    QString detail = units::qtyText(line.qty);
    // A product without a unit counts as "dona", which is not a measured unit. Its detail is then
    // quantity × price, while one sold in "kg" gets the unit's name after the quantity.
    const QString unit = units::normalizeUnit(line.product.sN("unit").value_or(QStringLiteral("dona")));
    if (doneMeasured(unit)) detail += QLatin1Char(' ') + i18n::t(QStringLiteral("unit_") + unit);
    const double unitPrice = narx::priceAfter(line.product.sellPrice(), line.product.discountPercent());
    detail += QStringLiteral(" × ") + i18n::group(unitPrice);
    out.detail = detail;
    // The sum is worked out from the cart's own line price times the quantity, not from the unit
    // price shown in the detail.
    out.sum = i18n::group(carts::productLinePrice(line.product) * line.qty);
    return out;
}

QList<PosDoneState::Line> PosDoneState::previewLines() const {
    QList<Line> out;
    for (const CartLine& l : result_.lines) out << previewLine(l);
    return out;
}

QList<QPair<QString, QString>> PosDoneState::discountRows() const {
    // No discount gives an empty list, so the preview adds no row at all instead of one with 0.
    if (result_.discount <= 0) return {};
    return {{dtx("Chegirma", "Скидка"), QStringLiteral("−") + i18n::group(double(result_.discount))}};
}

QList<QPair<QString, QString>> PosDoneState::moneyRows() const {
    if (result_.method == QLatin1String("cash"))
        return {{i18n::t(QStringLiteral("payCash")), i18n::group(double(result_.given))},
                {dtx("Qaytim", "Сдача"), i18n::group(double(result_.change))}};
    return {{methodName(result_.method), i18n::group(double(result_.total))}};
}

QString PosDoneState::receiptNo() const {
    return dtx("Chek", "Чек") + QStringLiteral(" № ") + QString::number(result_.saleId);
}

QString PosDoneState::receiptTime() const {
    if (!result_.detail) return {};
    return format::fmtDateTime(result_.detail->createdAt());
}

// ---- operations -----------------------------------------------------------------------------

void PosDoneState::skip() {
    // Skipping is also possible after a print and then replaces "printed". It does not stop a
    // print under way, whose success sets "printed" again.
    if (closed_) return;
    receipt_ = QStringLiteral("skip");
    changed_();
}

QCoro::Task<void> PosDoneState::print() {
    // printing_ stays set through the whole wait, so a second tap ends here and sends no second
    // job.
    if (closed_ || printing_) co_return;
    if (!result_.detail) {
        Toast::error(i18n::t(QStringLiteral("error")));
        co_return;
    }
    // Taken before the wait, because the view can close and destroy this object while the print is
    // suspended. From then on members are reached through self.
    QPointer<PosDoneState> self(this);
    printing_ = true;
    changed_();
    std::exception_ptr failure;
    // Dropped behind another job, cancelled in its dialog or failed (the service tells why):
    // the question still asks.
    bool printed = false;
    try {
        // data lives in the coroutine's frame and stays valid until the awaited job is done.
        const ReceiptData data = ReceiptData::fromSale(*result_.detail);
        QCoro::Task<bool> printing = printer_ ? printer_(data) : print_service::printReceipt(data);
        printed = co_await std::move(printing);
    } catch (...) {
        // The exception is stored so that failure and success go on along one path, which resets
        // printing_ in both cases.
        failure = std::current_exception();
    }
    // Comes before the check on self, so a failure is reported even when the screen has been left
    // in the meantime.
    if (failure) toast::actionFailed(failure);
    if (!self || self->closed_) co_return;
    // Both fields are set before changed_, as the view reads them while the signal is being
    // handled. After a failed or cancelled print receipt_ keeps its value, so an earlier "printed"
    // stays.
    self->printing_ = false;
    if (!failure && printed) self->receipt_ = QStringLiteral("printed");
    self->changed_();
}

#include "screens/intake/intake_state.h"

#include "core/api.h"
#include "core/async.h"
#include "core/json.h"
#include "core/session.h"
#include "screens/intake/intake_parts.h"

#include <QTimer>

IntakeState::IntakeState(QObject* parent) : QObject(parent) {
    d_.shopType = session::shopType.value_or(QString());
    d_.profile = shop_types::shopProfile(d_.shopType);
    d_.gold = shop_types::goldShop();
    d_.unit = d_.profile.units.isEmpty() ? QStringLiteral("dona") : d_.profile.units.first();
    d_.basis = units::priceBases(QStringLiteral("dona")).first();

    matchTimer_ = new QTimer(this);
    matchTimer_->setSingleShot(true);
    matchTimer_->setInterval(250);
    connect(matchTimer_, &QTimer::timeout, this, [this] {
        async::detach(matches_(pendingMatchQ_, pendingMatchSeq_), QStringLiteral("intake: name matches"));
    });
}

int IntakeState::beginLookup() { return ++d_.lookupSeq; }

void IntakeState::fetchLookup(const QString& code) {
    async::detach(lookup_(code.trimmed(), d_.lookupSeq), QStringLiteral("intake: code look-up"));
}

QCoro::Task<void> IntakeState::lookup_(QString code, int seq) {
    auto call = Api::lookupBarcode(code);
    ++inFlight_;
    const auto got = co_await async::attempt(this, std::move(call));
    // A gone state is never touched again.
    if (got.gone) co_return;
    --inFlight_;
    // Typing fires one look-up per character: only the answer to the code now
    // in the field may touch the form, or another product's name and prices
    // would fill the line. A failed look-up leaves the line as typed.
    if (!got.ok() || seq != d_.lookupSeq) co_return;
    emit lookedUp(code, *got.value);
}

void IntakeState::scheduleMatches(const QString& name) {
    matchTimer_->stop();
    const QString t = name.trimmed();
    const int n = ++d_.matchSeq;
    if (!d_.profile.singlePiece && (!d_.found || t != d_.found->name()) && t.size() >= 2) {
        pendingMatchQ_ = t;
        pendingMatchSeq_ = n;
        matchTimer_->start();
        return;
    }
    if (!d_.matches.isEmpty()) {
        d_.matches.clear();
        emit changed();
    }
}

QCoro::Task<void> IntakeState::matches_(QString q, int seq) {
    auto call = Api::products(q);
    ++inFlight_;
    const auto got = co_await async::attempt(this, std::move(call));
    // A gone state is never touched again.
    if (got.gone) co_return;
    --inFlight_;
    if (seq != d_.matchSeq) co_return;
    // A failed search shows no matches rather than those of an older name.
    d_.matches = got.ok() ? got.value->mid(0, 6) : QList<Product>();
    emit changed();
}

void IntakeState::loadCategories() { async::detach(categories_(), QStringLiteral("intake: categories")); }

QCoro::Task<void> IntakeState::categories_() {
    auto call = Api::categories();
    ++inFlight_;
    const auto got = co_await async::attempt(this, std::move(call));
    // A gone state is never touched again.
    if (got.gone) co_return;
    --inFlight_;
    if (!got.ok() || !got.value->is_array()) co_return;
    QStringList names;
    for (const Json& item : *got.value) {
        if (!item.is_object()) continue;
        const QString n = json::asStr(item.value("name", Json())).value_or(QString());
        if (!n.isEmpty()) names << n;
    }
    d_.categories = names;
    emit changed();
}

void IntakeState::makeCode() { async::detach(makeCode_(), QStringLiteral("intake: new code")); }

QCoro::Task<void> IntakeState::makeCode_() {
    auto call = Api::newBarcode();
    ++inFlight_;
    const auto got = co_await async::attempt(this, std::move(call));
    // A gone state is never touched again.
    if (got.gone) co_return;
    --inFlight_;
    if (got.error) {
        QString message;
        try {
            std::rethrow_exception(got.error);
        } catch (const std::exception& e) {
            message = intakeErrorMessage(e);
        } catch (...) {
            message = got.errorText();
        }
        emit codeFailed(message);
        co_return;
    }
    emit codeMade(json::asStr(json::asMap(*got.value).value("barcode", Json())).value_or(QString()));
}

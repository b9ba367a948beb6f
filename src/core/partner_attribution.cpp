/*
 * Claims an install with the service until one answer is accepted and turns the stored result into
 * partner fields for a later request. start() launches a single shared claim, and callers that
 * arrive while it runs wait on that same one through its signal. The claim makes sure an install
 * id exists, asks the API, then stores a completion flag and, for a usable match, a code with its
 * confidence. verifyFields() reads only the store, so it sees claim results only once the claim
 * has written them; awaiting ready() first gives a running claim limited time to do so.
 */
#include "core/partner_attribution.h"

#include "core/api.h"
#include "core/async.h"
#include "core/platform/platform.h"
#include "core/storage.h"

#include <qcoro/qcorosignal.h>

#include <QDebug>
#include <QObject>
#include <QRegularExpression>

#include <chrono>
#include <memory>

namespace {

// A claim in progress; done() tells every waiter.
class Claim : public QObject {
    Q_OBJECT
public:
    bool finished = false;
    void finish() {
        finished = true;
        emit done();
    }
signals:
    void done();
};

std::shared_ptr<Claim> g_running;
int g_readyTimeoutMs = PartnerAttribution::kReadyTimeoutMs;

// Accepts 2 to 32 lower-case letters, digits or hyphens, not starting with a hyphen, then
// optionally a dot and 1 to 12 digits: "ab.12" passes, "a" and "ab." do not.
const QRegularExpression& refRe() {
    // Anchored as a whole: "$" alone would also accept a trailing line break.
    static const QRegularExpression re(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-z0-9][a-z0-9-]{1,31}(\\.[0-9]{1,12})?")));
    return re;
}

bool knownConfidence(const std::optional<QString>& c) {
    return c && (*c == QLatin1String("ip_download") || *c == QLatin1String("ip_click"));
}

QCoro::Task<void> waitFor(std::shared_ptr<Claim> c, std::chrono::milliseconds timeout) {
    // A finished claim has already emitted done(), so waiting for the signal now would miss it
    // and, without a timeout, never end.
    if (!c || c->finished) co_return;
    co_await qCoro(c.get(), &Claim::done, timeout);
}

QCoro::Task<void> runAndFinish(std::shared_ptr<Claim> c) {
    try {
        co_await PartnerAttribution::run_();
    } catch (...) {
        // run_ swallows its failures; nothing reaches here.
    }
    // reset() and a later start() may have put another claim here, which must stay. Clearing comes
    // before finish() so that resumed waiters no longer see this claim as running.
    if (g_running == c) g_running.reset();
    c->finish();
}

} // namespace

QString PartnerAttribution::installId() {
    static const QRegularExpression kept(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{8,64}")));
    if (auto stored = Store::get(QStringLiteral("pa.install_id")); stored && kept.match(*stored).hasMatch())
        return *stored;
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString id;
    // Dropped bytes can leave a batch short of 24 letters, so further batches are drawn until the
    // id is full.
    while (id.size() < 24) {
        const QByteArray bytes = platform::secureRandom(32);
        for (char b : bytes) {
            // The cast keeps the index from going negative where char is signed. Byte 61 gives
            // '9', 62 wraps to 'A' and 247 gives '9' again.
            const unsigned v = static_cast<unsigned char>(b);
            // 248 = 4 * 62: bytes above it are dropped so that every letter is equally likely.
            if (v >= 248) continue;
            id += QLatin1Char(kAlphabet[v % 62]);
            if (id.size() == 24) break;
        }
    }
    Store::set(QStringLiteral("pa.install_id"), id);
    return id;
}

bool PartnerAttribution::validRef(const QString& code) { return refRe().match(code).hasMatch(); }

bool PartnerAttribution::running() { return bool(g_running); }

QString PartnerAttribution::version_() {
#ifdef ZELMORA_VERSION
    return QStringLiteral(ZELMORA_VERSION);
#else
    return {};
#endif
}

QCoro::Task<void> PartnerAttribution::run_() {
    QString failure;
    try {
        const QString id = installId();
        if (Store::get(QStringLiteral("pa.claimed"))) co_return;
        const Json answer = json::asMap(co_await Api::claimInstall(version_(), id));
        auto field = [&answer](const char* key) -> const Json& {
            auto it = answer.find(key);
            return it == answer.end() ? json::nullValue() : *it;
        };
        // Anything but a boolean true leaves the flag below unset, so a later start() asks again.
        if (!(field("ok").is_boolean() && field("ok").get<bool>())) co_return;
        // Set even when nothing matched: an accepted answer ends the asking for good.
        Store::set(QStringLiteral("pa.claimed"), QStringLiteral("1"));
        std::optional<QString> code = json::asStr(field("ref"));
        if (!code) code = json::asStr(field("code"));
        // validRef() takes lower case only, so "Shop-7" must become "shop-7" first.
        if (code) code = code->toLower();
        const std::optional<QString> confidence = json::asStr(field("confidence"));
        const bool matched = field("matched").is_boolean() && field("matched").get<bool>();
        if (matched && code && validRef(*code) && knownConfidence(confidence)) {
            Store::set(QStringLiteral("pa.claim_ref"), *code);
            Store::set(QStringLiteral("pa.claim_conf"), *confidence);
        }
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    if (!failure.isEmpty()) qDebug().noquote() << "partner claim:" << failure;
}

QCoro::Task<void> PartnerAttribution::start() {
    if (!g_running) {
        auto c = std::make_shared<Claim>();
        // Must be set before the launch, because the coroutine runs at once and may finish and
        // clear it before detach() returns; the wait below then gets null and ends immediately.
        g_running = c;
        async::detach(runAndFinish(c), QStringLiteral("partner claim"));
    }
    // A timeout of -1 waits without limit.
    return waitFor(g_running, std::chrono::milliseconds(-1));
}

// Starts nothing itself, and when the time runs out the claim carries on.
QCoro::Task<void> PartnerAttribution::ready() {
    return waitFor(g_running, std::chrono::milliseconds(g_readyTimeoutMs));
}

Json PartnerAttribution::verifyFields() {
    Json out = Json::object();
    if (auto id = Store::get(QStringLiteral("pa.install_id"))) out["install_id"] = id->toStdString();
    // A valid stored "pa.ref" takes precedence over the claimed code.
    if (auto ref = Store::get(QStringLiteral("pa.ref")); ref && validRef(*ref)) {
        out["partner_ref"] = ref->toStdString();
        out["partner_source"] = "install_referrer";
        return out;
    }
    const auto claimed = Store::get(QStringLiteral("pa.claim_ref"));
    const auto conf = Store::get(QStringLiteral("pa.claim_conf"));
    // Both values are checked again on reading, so a code without a known confidence is left out.
    if (claimed && validRef(*claimed) && knownConfidence(conf)) {
        out["partner_ref"] = claimed->toStdString();
        out["partner_source"] = conf->toStdString();
    }
    return out;
}

void PartnerAttribution::reset() {
    // A claim under way is not stopped; its coroutine holds its own reference and still notifies
    // its waiters.
    g_running.reset();
    g_readyTimeoutMs = kReadyTimeoutMs;
}

// Zero or less restores the default, since a negative value would make ready() wait without limit.
void PartnerAttribution::setReadyTimeoutMs(int ms) { g_readyTimeoutMs = ms > 0 ? ms : kReadyTimeoutMs; }

#include "partner_attribution.moc"

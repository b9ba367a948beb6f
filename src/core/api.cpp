/*
 * Carries the program's HTTP exchanges with its service and turns each outcome into a JSON value,
 * a file or an ApiError. Calls share one network manager and base address; each builds its
 * headers, waits on the reply with a timeout, and sorts the result into a transport failure, a
 * success or a refusal. Reads outside the sign-in paths pass through the offline cache, which
 * stores good answers and stands in when the service cannot be reached. Writes go out with a body
 * that can be read once. Certain refusals also call the session hooks before the error is thrown.
 */
#include "core/api.h"

#include "core/i18n.h"
#include "core/net.h"
#include "core/offline.h"
#include "core/platform/platform.h"

#include <qcoro/qcorosignal.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {

struct State {
    QString base = Api::defaultBaseEndpoint();
    // Built on first use by network() and dropped by Api::reset(); the base address outlives a
    // reset.
    std::unique_ptr<QNetworkAccessManager> nam;
};

State& state() {
    // Constructed at the first call, so it does not depend on the order in which static objects of
    // other sources are built.
    static State s;
    return s;
}

// One notifier that several reply signals and a timer can fire.
class Gate : public QObject {
    Q_OBJECT
signals:
    void fired();
};

// Waits until cond holds, the reply finishes or is gone, or ms pass. Returns cond().
// The reply dies with the manager when the core resets; its end wakes the wait too.
QCoro::Task<bool> waitUntil(QPointer<QNetworkReply> reply, std::function<bool()> cond, bool headPhase, int ms) {
    // A condition that already holds needs no wait, and a reply that is already gone gives false.
    if (!reply || cond()) co_return reply && cond();
    Gate gate;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &gate, &Gate::fired);
    QObject::connect(reply, &QNetworkReply::finished, &gate, &Gate::fired);
    QObject::connect(reply, &QObject::destroyed, &gate, &Gate::fired);
    // The status can become known with the headers or with the first bytes. Once only the end
    // matters, these signals are left out so that body chunks do not wake the coroutine.
    if (headPhase) {
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &gate, &Gate::fired);
        QObject::connect(reply, &QNetworkReply::readyRead, &gate, &Gate::fired);
    }
    // A wake-up may come from a signal that settles nothing, so the loop below tests everything
    // again. A single-shot timer turns inactive when it fires, and that is how a timeout leaves
    // the loop.
    timer.start(ms);
    while (reply && !cond() && !reply->isFinished() && timer.isActive()) co_await qCoro(&gate, &Gate::fired);
    // The reply may have been deleted during the last wait, so the pointer is tested before the
    // condition.
    co_return reply && cond();
}

TransportFailure classify(QNetworkReply::NetworkError e) {
    switch (e) {
    case QNetworkReply::HostNotFoundError:
        return TransportFailure::HostNotFound;
    case QNetworkReply::ConnectionRefusedError:
        return TransportFailure::ConnectionRefused;
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
        return TransportFailure::NetworkUnreachable;
    // A cancelled operation counts as a timeout: in both cases the request may have reached the
    // service.
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return TransportFailure::Timeout;
    default:
        return TransportFailure::Other;
    }
}

bool isTransportError(QNetworkReply::NetworkError e) {
    // Connection and proxy errors (1..199) mean no usable answer arrived, and so
    // does a protocol failure after the status (a body that does not
    // decompress, a broken stream). The other codes stand for an answer's status.
    return (e != QNetworkReply::NoError && int(e) < 200) || e == QNetworkReply::ProtocolFailure;
}

// A success status with an error besides: the body broke on the way.
bool success(QNetworkReply* r) {
    // Without a status the attribute is invalid and converts to 0, which is not a success.
    const int st = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return st >= 200 && st <= 299;
}

// Owns a reply that the manager may delete first (a reset while it is in flight).
class ReplyPtr {
public:
    explicit ReplyPtr(QNetworkReply* r) : r_(r) {}
    ReplyPtr(const ReplyPtr&) = delete;
    ReplyPtr& operator=(const ReplyPtr&) = delete;
    ~ReplyPtr() {
        if (!r_) return;
        // Disconnected before the abort, because aborting emits finished and nobody should be
        // woken by a reply that is being given up.
        r_->disconnect();
        if (!r_->isFinished()) r_->abort();
        r_->deleteLater();
    }
    QNetworkReply* get() const { return r_.data(); }

private:
    QPointer<QNetworkReply> r_;
};

// The wait ended because the core was reset under it: a transport failure, but
// no sign of the network's state, so nothing is marked.
[[noreturn]] void throwAbandoned(bool isGet, bool maybeSent) {
    ApiError::Opts o;
    o.offline = true;
    o.maybeSent = maybeSent;
    throw ApiError(isGet ? i18n::t(QStringLiteral("netError")) : offline::needInternetText(), o);
}

// The body as text, malformed UTF-8 replaced.
QString decodeUtf8(const QByteArray& body, bool* hadErrors) {
    QStringDecoder dec(QStringDecoder::Utf8);
    QString s = dec(body);
    if (hadErrors) *hadErrors = dec.hasError();
    return s;
}

Json decodeBody(const QByteArray& raw, QString* text) {
    bool bad = false;
    *text = decodeUtf8(raw, &bad);
    // Valid UTF-8 is parsed from the raw bytes, damaged UTF-8 from the repaired text. In both
    // cases the text is filled in for a caller that wants the body as it reads.
    auto parsed = bad ? json::parse(*text) : json::parse(raw);
    if (parsed) return std::move(*parsed);
    // The discarded value marks a body that is not JSON, which keeps it apart from a valid JSON
    // null.
    return Json::value_t::discarded;
}

// A request body that can be read once only. The network stack quietly sends a
// request again when the connection closes before the answer; for a write that
// may already have been recorded that would record it twice, so the body
// refuses to rewind and such a failure reaches us instead.
class OneShotBody final : public QIODevice {
public:
    OneShotBody(QByteArray data, QObject* parent) : QIODevice(parent), data_(std::move(data)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    // The base class may hold bytes in its own buffer, so its count is added to what is left here.
    qint64 bytesAvailable() const override { return data_.size() - pos_ + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* out, qint64 max) override {
        const qint64 n = std::min<qint64>(max, data_.size() - pos_);
        // For a sequential device -1 means the data has ended, while 0 only means that nothing was
        // read this time, as when max is 0.
        if (n <= 0) return pos_ >= data_.size() ? -1 : 0;
        memcpy(out, data_.constData() + pos_, size_t(n));
        pos_ += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray data_;
    qint64 pos_ = 0;
};

bool sameOrigin(const QUrl& a, const QUrl& b) {
    // A missing port is replaced by the scheme's default, so https without a port equals https
    // with port 443. The scheme must match too: the same host over http is a different origin.
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(a.scheme() == QLatin1String("https") ? 443 : 80) == b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

} // namespace

QString Api::defaultBaseEndpoint() { return QStringLiteral("https://api.zelmora.uz"); }

QString Api::baseEndpoint() { return state().base; }

void Api::setBaseEndpoint(const QString& base) {
    // Paths begin with a slash and are appended directly, so trailing slashes are cut to avoid a
    // double one.
    QString b = base.trimmed();
    while (b.endsWith(QLatin1Char('/'))) b.chop(1);
    state().base = b;
}

QString Api::resolveBaseEndpoint(const QStringList& args) {
    QString base = defaultBaseEndpoint();
    const QString env = qEnvironmentVariable("ZELMORA_API_BASE");
    // The environment overrides the default unless it is blank, and the arguments override both.
    // The last argument wins: "--api A --api=B" gives B, and a final "--api" without a value is
    // ignored.
    if (!env.trimmed().isEmpty()) base = env;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--api") && i + 1 < args.size()) base = args[i + 1];
        else if (args[i].startsWith(QLatin1String("--api="))) base = args[i].mid(6);
    }
    base = base.trimmed();
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    return base;
}

QNetworkAccessManager& Api::network() {
    auto& s = state();
    // After a reset the next call builds a fresh manager, so references to the old one must not be
    // kept.
    if (!s.nam) {
        s.nam = std::make_unique<QNetworkAccessManager>();
        // Redirects are not followed: the service answers its own paths.
        s.nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }
    return *s.nam;
}

void Api::reset() {
    // The hooks are cleared before the manager goes, so nothing that its end sets off can reach
    // the old session.
    tokenGetter = nullptr;
    onAuthExpired = nullptr;
    onDropToken = nullptr;
    onTermsRequired = nullptr;
    // The manager deletes its replies, those in flight too; their waiters wake
    // from the event loop, find the reply gone and fail.
    state().nam.reset();
}

QList<QPair<QByteArray, QByteArray>> Api::headers_(bool json) {
    QList<QPair<QByteArray, QByteArray>> h;
    h.append(qMakePair(QByteArray("Accept"), QByteArray("application/json")));
    h.append(qMakePair(QByteArray("User-Agent"), "ZelmoraApp/1.0 (" + platform::platformTag().toUtf8() + ")"));
    if (json) h.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    // The token is asked for on each call, so a request carries the one in force when it is built.
    // An absent or empty token sends no Authorization header.
    if (tokenGetter) {
        if (auto tok = tokenGetter(); tok && !tok->isEmpty()) h.append(qMakePair(QByteArray("Authorization"), "Bearer " + tok->toUtf8()));
    }
    return h;
}

bool Api::notSent_(TransportFailure f) {
    // Only these four rule out that the service received the request. A timeout or an unclassified
    // error does not, and request_() then sets maybeSent on the error.
    return f == TransportFailure::HostNotFound || f == TransportFailure::ConnectionRefused ||
           f == TransportFailure::NetworkUnreachable || f == TransportFailure::NeverConnected;
}

TransportFailure Api::failureOf_(int networkError, const QString& errorText, bool requestLeft, bool timedOut) {
    const auto e = QNetworkReply::NetworkError(networkError);
    // On a timeout the reply has usually reported no error yet, so its code is not consulted: the
    // outcome is NeverConnected if nothing left, else Timeout. Without a timeout, an unknown
    // network error whose text says "No route to host" becomes NetworkUnreachable.
    if (!timedOut) {
        if (const TransportFailure known = classify(e); known != TransportFailure::Other && known != TransportFailure::Timeout)
            return known;
        // The network stack folds the socket's unreachable errors into an unknown network error; its text keeps them apart.
        static const QRegularExpression unreachable(
            QStringLiteral("unreachable|No route to host|errno = 101|errno = 113"), QRegularExpression::CaseInsensitiveOption);
        if (e == QNetworkReply::UnknownNetworkError && unreachable.match(errorText).hasMatch())
            return TransportFailure::NetworkUnreachable;
    }
    // Nothing was written to a connected socket: the service cannot have received it.
    if (!requestLeft) return TransportFailure::NeverConnected;
    return timedOut ? TransportFailure::Timeout : classify(e);
}

QCoro::Task<Json> Api::request_(QString path, QString method, std::optional<Json> body, std::optional<int> timeoutMs) {
    // Read before the wait, because the token may change while the request is under way. The
    // session rules below judge the answer by whether there was a token at the start.
    const std::optional<QString> token = tokenGetter ? tokenGetter() : std::nullopt;
    const bool hadToken = token && !token->isEmpty();
    const int waitMs = timeoutMs.value_or(kDefaultTimeoutMs);
    const bool isGet = method == QLatin1String("GET");

    QNetworkRequest req(QUrl(baseEndpoint() + path));
    for (const auto& [k, v] : headers_(body.has_value())) req.setRawHeader(k, v);
    QByteArray payload;
    // A string body is taken as ready-made text and sent as it stands; other values are
    // serialised. A string therefore gets no JSON quotes.
    if (body) payload = body->is_string() ? QByteArray::fromStdString(body->get<std::string>()) : QByteArray::fromStdString(body->dump());

    QNetworkReply* sent = nullptr;
    // Repeating a read does no harm, so it goes out plainly. Any other method gets the one-shot
    // body, even when the payload is empty.
    if (isGet) {
        sent = network().sendCustomRequest(req, method.toUtf8());
    } else {
        // A sequential device cannot tell its size, so the length is stated here. With it, the
        // stack can stream the body without buffering; a buffered copy could be sent again.
        req.setHeader(QNetworkRequest::ContentLengthHeader, payload.size());
        req.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        auto* device = new OneShotBody(payload, nullptr);
        sent = network().sendCustomRequest(req, method.toUtf8(), device);
        // The device has to last as long as the reply reads from it, so the reply becomes its
        // owner.
        device->setParent(sent);
    }
    ReplyPtr reply(sent);
    const QPointer<QNetworkReply> r = reply.get();
    // Shared with the signal handler and independent of the reply, so it can still be read after a
    // reset has deleted the reply.
    auto requestLeft = std::make_shared<bool>(false);
    QObject::connect(r, &QNetworkReply::requestSent, r, [requestLeft] { *requestLeft = true; });
    auto hasHead = [r] { return r && r->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid(); };

    // The wait has two phases, each with the full limit: the head first, then the rest of the
    // body. With a limit of 10000 ms a slow answer may take nearly 20000 in all.
    auto headWait = waitUntil(r, [&] { return hasHead() || (r && r->isFinished()); }, true, waitMs);
    bool ok = co_await std::move(headWait);
    if (ok && r && !r->isFinished()) {
        auto endWait = waitUntil(r, [r] { return r && r->isFinished(); }, false, waitMs);
        ok = co_await std::move(endWait);
    }
    // Must come before the checks below, which use the reply directly.
    if (!r) throwAbandoned(isGet, *requestLeft);

    // A failure is a wait that ran out, a transport error, an end without a status, or a success
    // status with an error beside it. A received head proves that the request left, even if
    // requestSent was not seen.
    std::optional<TransportFailure> failure;
    if (!ok || !r->isFinished())
        failure = failureOf_(int(r->error()), r->errorString(), *requestLeft || hasHead(), true);
    else if (isTransportError(r->error()) || !hasHead() || (r->error() != QNetworkReply::NoError && success(r)))
        failure = failureOf_(int(r->error()), r->errorString(), *requestLeft || hasHead(), false);

    if (failure) {
        Net::markOffline();
        ApiError::Opts o;
        o.offline = true;
        // The caller learns whether a write may have been recorded: a refused connection gives
        // false, a timeout after sending gives true.
        o.maybeSent = !notSent_(*failure);
        throw ApiError(isGet ? i18n::t(QStringLiteral("netError")) : offline::needInternetText(), o);
    }

    // Any complete answer, even a 500, shows that the network works.
    Net::markOnline();
    const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray raw = r->readAll();
    QString text;

    if (status >= 200 && status <= 299) {
        const QString ctype = QString::fromLatin1(r->rawHeader("Content-Type"));
        // A web page with a success status is not an answer of the service's API, so it is
        // reported as a missing route and is not returned as text.
        if (ctype.contains(QLatin1String("text/html"), Qt::CaseInsensitive))
            throw ApiError(i18n::t(QStringLiteral("routeMissing")));
        // An empty success body is returned as JSON null.
        if (raw.trimmed().isEmpty()) co_return Json();
        Json decoded = decodeBody(raw, &text);
        // A success body that is not JSON is handed over as a JSON string.
        if (decoded.is_discarded()) co_return Json(text.toStdString());
        co_return decoded;
    }

    Json decoded = decodeBody(raw, &text);
    Json details = decoded.is_discarded() ? Json::object() : json::asMap(std::move(decoded));
    const Json& errV = details.contains("error") ? details["error"] : json::nullValue();
    const QString code = errV.is_string() ? json::qs(errV.get<std::string>()) : QString();
    QString translated;
    // The code doubles as a translation key, and the limits in the details fill the {min} and
    // {max} slots of its text.
    if (!code.isEmpty() && I18n::hasKey(code)) translated = api::chegaraQoy_(I18n::translate(code), details);

    QString message;
    // The service's own message comes first, then the gateway text for a bare 502 or 504, the
    // translated code, the raw code and at last the status. A 500 with neither field reads "HTTP
    // 500"; a 400 with an untranslated error "x" reads "x".
    const bool hasMessage = details.contains("message") && !details["message"].is_null();
    if (hasMessage) {
        message = json::asStr(details["message"]).value_or(QString());
    } else if (!details.contains("error") && !details.contains("message") && (status == 502 || status == 504)) {
        message = i18n::t(QStringLiteral("gatewayError"));
    } else if (!translated.isEmpty() && translated != code) {
        message = translated;
    } else if (!code.isEmpty()) {
        message = code;
    } else {
        message = QStringLiteral("HTTP %1").arg(status);
    }

    ApiError::Opts o;
    o.status = status;
    if (!code.isEmpty()) o.code = code;
    // Copied and not moved, because the reason is still read from details below.
    o.details = details;
    ApiError err(message, o);

    // A 401 ends the session only if a token was held at the start. Under /auth/ it stays an
    // ordinary refusal, such as a failed sign-in.
    if (status == 401 && hadToken && !path.startsWith(QLatin1String("/auth/"))) {
        err.sessionExpired = true;
        err.setMessage(i18n::t(QStringLiteral("sessionExpired")));
        if (onAuthExpired) onAuthExpired(std::nullopt);
    }
    if (status == 403 && (code == QLatin1String("blocked") || code == QLatin1String("branch_closed"))) {
        const bool closed = code == QLatin1String("branch_closed");
        err.shopBlocked = !closed;
        err.branchClosed = closed;
        // A non-empty reason is appended after a colon, and the result replaces the message chosen
        // above.
        QString m = closed ? i18n::t(QStringLiteral("branch_closed")) : i18n::t(QStringLiteral("shopBlocked"));
        if (details.contains("reason")) {
            const QString reason = json::asStr(details["reason"]).value_or(QString());
            if (!reason.isEmpty()) m += QStringLiteral(": ") + reason;
        }
        err.setMessage(m);
        // With no session in use, or during sign-in itself, onDropToken is called. Otherwise
        // onAuthExpired gets the full message, where a plain 401 passes none.
        if (!hadToken || path.startsWith(QLatin1String("/auth/"))) {
            if (onDropToken) onDropToken();
        } else if (onAuthExpired) {
            onAuthExpired(err.message);
        }
    }
    if (status == 428 && code == QLatin1String("terms_required")) {
        err.termsRequired = true;
        if (onTermsRequired) onTermsRequired();
    }
    // The hooks have already run by now, so a caller that catches this sees the state they left
    // behind.
    throw err;
}

namespace {

// What a shaped GET refuses: the service-unavailable error, as a 503 would be.
ApiError unusableAnswer() {
    ApiError::Opts o;
    o.status = 503;
    return ApiError(i18n::t(QStringLiteral("gatewayError")), o);
}

bool fits(const Json& answer, std::optional<Api::Shape> shape) {
    // No requested shape accepts any answer, null included.
    if (!shape) return true;
    return *shape == Api::Shape::List ? answer.is_array() : answer.is_object();
}

// A GET with the offline cache (Api::request), of any answer or of one shape.
QCoro::Task<Json> cachedGet(QString path, std::optional<int> timeoutMs, std::optional<Api::Shape> shape) {
    const bool cacheable = OfflineCache::cacheable(path);
    const auto currentToken = [] { return Api::tokenGetter ? Api::tokenGetter() : std::nullopt; };
    // Compared again after the wait: if the token differs by then, the answer is still returned
    // but not stored.
    const std::optional<QString> tokenAtStart = currentToken();
    std::optional<ApiError> failed;
    try {
        Json answer = co_await Api::request_(path, QStringLiteral("GET"), std::nullopt, timeoutMs);
        // Checked before the cache sees it: an answer of the wrong kind never replaces a stored one.
        if (!fits(answer, shape)) throw unusableAnswer();
        // A sign-out or branch switch meanwhile: the answer is not the current shop's.
        if (cacheable && currentToken() == tokenAtStart) OfflineCache::put(path, answer);
        co_return answer;
    } catch (const ApiError& e) {
        // An answer of the wrong shape lands here too, as a 503, and so gets the same chance of a
        // stored replacement as an unreachable service.
        failed = e;
    }
    const int st = failed->status.value_or(0);
    // Only a lost connection or a 502, 503 or 504 may be covered by stored data. A 404 or 403 is a
    // real answer and is thrown on.
    if (!failed->offline && st != 502 && st != 503 && st != 504) throw *failed;
    std::optional<Json> stored = cacheable ? OfflineCache::get(path) : std::nullopt;
    if (!stored) stored = OfflineCache::fallback(path);
    // Stored data has to pass the same shape test. If it does not, the caller gets the first error
    // and not a second one about the cache.
    if (!stored || !fits(*stored, shape)) throw *failed;
    co_return std::move(*stored);
}

} // namespace

QCoro::Task<Json> Api::request(QString path, QString method, std::optional<Json> body, std::optional<int> timeoutMs) {
    // Writes and sign-in paths go straight to the service: they are neither answered from the
    // cache nor stored in it.
    if (method != QLatin1String("GET") || path.startsWith(QLatin1String("/auth/")))
        co_return co_await request_(std::move(path), std::move(method), std::move(body), timeoutMs);
    auto get = cachedGet(std::move(path), timeoutMs, std::optional<Api::Shape>());
    co_return co_await std::move(get);
}

QCoro::Task<Json> Api::getShaped_(QString path, Shape shape) {
    if (path.startsWith(QLatin1String("/auth/"))) {
        auto exchange = request_(std::move(path));
        Json answer = co_await std::move(exchange);
        // There is no stored copy to turn to on these paths, so a wrong shape is thrown at once.
        if (!fits(answer, shape)) throw unusableAnswer();
        co_return answer;
    }
    auto get = cachedGet(std::move(path), std::optional<int>(), std::optional<Api::Shape>(shape));
    co_return co_await std::move(get);
}

// These two await the given request and convert its answer; an error of the request passes through
// unchanged.
QCoro::Task<Json> Api::map_(QCoro::Task<Json> answer) { co_return json::asMap(co_await std::move(answer)); }
QCoro::Task<Json> Api::list_(QCoro::Task<Json> answer) { co_return json::asMapList(co_await std::move(answer)); }
QCoro::Task<Json> Api::post_(QString path, std::optional<Json> body) {
    // Returns the task of request() itself, so errors and session hooks behave as in a direct
    // call.
    return request(std::move(path), QStringLiteral("POST"), std::move(body));
}
QCoro::Task<Json> Api::patch_(QString path, Json map) { return request(std::move(path), QStringLiteral("PATCH"), std::move(map)); }
QCoro::Task<Json> Api::put_(QString path, Json map) { return request(std::move(path), QStringLiteral("PUT"), std::move(map)); }
QCoro::Task<Json> Api::delete_(QString path) { return request(std::move(path), QStringLiteral("DELETE")); }

QCoro::Task<std::pair<QByteArray, QString>> Api::download(QString pathOrUrl, QString defaultName) {
    // An address that begins with "http" is used whole; anything else is taken as a path under the
    // base address.
    const QString url = pathOrUrl.startsWith(QLatin1String("http")) ? pathOrUrl : baseEndpoint() + pathOrUrl;
    const QUrl target(url);
    QNetworkRequest req(target);
    // The bearer token goes only to the service itself, never to another host.
    const bool ours = sameOrigin(target, QUrl(baseEndpoint()));
    for (const auto& [k, v] : headers_(false)) {
        if (k == "Authorization" && !ours) continue;
        req.setRawHeader(k, v);
    }
    ReplyPtr reply(network().get(req));
    const QPointer<QNetworkReply> r = reply.get();
    // A single wait covers head and body together, unlike the two phases of request_().
    auto endWait = waitUntil(r, [r] { return r && r->isFinished(); }, false, kDownloadTimeoutMs);
    const bool done = co_await std::move(endWait);
    if (!r) throwAbandoned(true, true);
    const bool hasHead = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    // An error status such as 404 is not a transport failure: it passes this test and is reported
    // from its body further down.
    if (!done || isTransportError(r->error()) || !hasHead) {
        Net::markOffline();
        ApiError::Opts o;
        o.offline = true;
        throw ApiError(i18n::t(QStringLiteral("netError")), o);
    }
    Net::markOnline();
    const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray raw = r->readAll();
    if (status >= 200 && status <= 299) {
        QString name = defaultName;
        // A name sent by the service takes precedence; the caller's default stands when the header
        // is missing or unreadable.
        if (auto n = api::dispositionName(QString::fromLatin1(r->rawHeader("Content-Disposition")))) name = *n;
        co_return std::make_pair(raw, name);
    }
    QString text;
    Json decoded = decodeBody(raw, &text);
    Json details = decoded.is_discarded() ? Json::object() : json::asMap(std::move(decoded));
    QString message;
    // The text comes from the "error" field, untranslated, and an empty or missing one gives the
    // status, such as "HTTP 404".
    if (details.contains("error") && !details["error"].is_null()) message = json::asStr(details["error"]).value_or(QString());
    if (message.isEmpty()) message = QStringLiteral("HTTP %1").arg(status);
    ApiError::Opts o;
    o.status = status;
    o.details = details;
    throw ApiError(message, o);
}

namespace api {

QString q_(const QString& value) {
    // Encoding works on UTF-8 bytes, so one character can give several escapes: "a b/é" becomes
    // "a+b%2F%C3%A9".
    const QByteArray utf8 = value.toUtf8();
    QString out;
    out.reserve(utf8.size());
    static const char hex[] = "0123456789ABCDEF";
    for (unsigned char c : utf8) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += QChar(c);
        } else if (c == ' ') {
            out += QLatin1Char('+');
        } else {
            out += QLatin1Char('%');
            // High half first: the byte 0xC3 gives 12 and 3, written as "C3".
            out += QLatin1Char(hex[c >> 4]);
            out += QLatin1Char(hex[c & 15]);
        }
    }
    return out;
}

QString q_(const Json& value) { return q_(json::asStr(value).value_or(QString())); }

QString qs_(const QList<QPair<QString, Json>>& entries) {
    QStringList parts;
    for (const auto& [k, v] : entries) {
        // Null and empty values are left out with their keys: q = "a b", page = null and sort = ""
        // give "?q=a+b". With nothing left the result is empty, without a question mark.
        if (v.is_null()) continue;
        const QString text = json::asStr(v).value_or(QString());
        if (text.isEmpty()) continue;
        parts << q_(k) + QLatin1Char('=') + q_(text);
    }
    if (parts.isEmpty()) return {};
    return QLatin1Char('?') + parts.join(QLatin1Char('&'));
}

QString chegaraQoy_(const QString& text, const Json& details) {
    static const QRegularExpression slot(QStringLiteral("\\{(min|max)\\}"));
    static const QRegularExpression dash(QStringLiteral("\\s*—[\\s\\S]*$"));
    // Set when a slot has no usable number. "Bad amount — from {min} to {max}" without a max is
    // then cut at the dash to "Bad amount", so that no half-filled range is shown.
    bool incomplete = false;
    QString out;
    qsizetype last = 0;
    auto it = slot.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        const std::string key = m.captured(1).toStdString();
        std::optional<QString> filled;
        // A slot is filled only from a value that has text and reads as a number; any other value
        // counts as missing.
        if (details.is_object() && details.contains(key)) {
            const Json& v = details[key];
            const QString vt = json::asStr(v).value_or(QString());
            if (!vt.isEmpty()) {
                if (auto n = json::asDouble(v)) filled = i18n::fmt(*n);
            }
        }
        if (filled) {
            out += *filled;
        } else {
            // The slot is put back as written. It is removed with the tail if a dash comes before
            // it, and stays visible in a text without a dash.
            out += m.captured(0);
            incomplete = true;
        }
        last = m.capturedEnd();
    }
    out += text.mid(last);
    if (incomplete) out.remove(dash);
    return out;
}

// Sixteen random bytes written as 32 hexadecimal digits.
QString newClientUid() { return QString::fromLatin1(platform::secureRandom(16).toHex()); }

std::optional<QString> dispositionName(const QString& header) {
    // Only the extended form of the parameter is read: filename*=UTF-8''a%20b.pdf gives "a b.pdf",
    // while a plain filename= gives none. The capture stops at a semicolon, where the next
    // parameter begins.
    static const QRegularExpression re(QStringLiteral("filename\\*=UTF-8''([^;]*)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(header);
    if (!m.hasMatch()) return std::nullopt;
    const QByteArray decoded = QByteArray::fromPercentEncoding(m.captured(1).trimmed().toLatin1());
    bool bad = false;
    QString name = decodeUtf8(decoded, &bad);
    // Bytes that are not valid UTF-8 count as no name at all, so the caller keeps its default and
    // does not show replacement characters.
    if (bad || name.isEmpty()) return std::nullopt;
    return name;
}

} // namespace api

#include "api.moc"

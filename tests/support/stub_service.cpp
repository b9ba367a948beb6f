#include "support/stub_service.h"

#include <httplib.h>

#include <QDateTime>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <regex>
#include <thread>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace support {

QString RecordedRequest::header(const std::string& lowerName) const {
    auto it = headers.find(lowerName);
    return it == headers.end() ? QString() : QString::fromStdString(it->second);
}
bool RecordedRequest::hasHeader(const std::string& lowerName) const { return headers.count(lowerName) > 0; }
Json RecordedRequest::json() const {
    // The client's parser, with its depth limit: a body nested deeper is no
    // JSON here either, and never reaches a copy or a dump that recurses.
    return json::parse(body.data(), body.data() + body.size()).value_or(Json());
}

StubReply StubReply::json(const Json& j, int status) {
    StubReply r;
    r.status = status;
    r.body = j.dump();
    return r;
}
StubReply StubReply::text(std::string body, int status, std::string contentType) {
    StubReply r;
    r.status = status;
    r.body = std::move(body);
    r.contentType = std::move(contentType);
    return r;
}

struct Route {
    std::string method;
    std::string path;
    bool isRegex = false;
    std::regex re;
    StubService::Handler handler;
};

namespace {

// A client opens spare connections and may never send on them; the worker
// reading one would hold the stop for the whole read timeout. Once the
// listening socket is closed, every socket of this process whose own port is
// the service's is one of its accepted connections: shutting them down wakes
// those workers at once.
void wakeStubConnections(int port) {
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return;
    const int own = ::dirfd(dir);
    while (const dirent* e = ::readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(e->d_name, &end, 10);
        if (end == e->d_name || *end != '\0' || fd == own) continue;
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        if (::getsockname(int(fd), reinterpret_cast<sockaddr*>(&addr), &len) != 0) continue;
        if (addr.ss_family != AF_INET) continue;
        if (ntohs(reinterpret_cast<const sockaddr_in*>(&addr)->sin_port) != port) continue;
        ::shutdown(int(fd), SHUT_RDWR);
    }
    ::closedir(dir);
}

bool isLoopback(const std::string& addr) {
    return addr.rfind("127.", 0) == 0 || addr == "::1" || addr.rfind("::ffff:127.", 0) == 0;
}

// Whether an Accept-Encoding list takes this coding (an explicit q=0 refuses it).
bool accepts(const std::string& list, const std::string& coding) {
    size_t at = 0;
    while (at <= list.size()) {
        size_t end = list.find(',', at);
        if (end == std::string::npos) end = list.size();
        std::string item = list.substr(at, end - at);
        at = end + 1;
        item.erase(std::remove_if(item.begin(), item.end(), [](unsigned char c) { return std::isspace(c); }), item.end());
        std::transform(item.begin(), item.end(), item.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        const size_t semi = item.find(';');
        const std::string name = item.substr(0, semi);
        if (name != coding && name != "*") continue;
        if (semi == std::string::npos) return true;
        const size_t q = item.find("q=", semi);
        if (q == std::string::npos) return true;
        return std::strtod(item.c_str() + q + 2, nullptr) > 0;
    }
    return false;
}

} // namespace

std::string answerEncoding(const std::string& acceptEncoding, size_t bodySize, bool loopbackPeer) {
    // A typical front server's threshold: below it the header and the framing
    // outweigh what compression saves.
    constexpr size_t kWorthCompressing = 1024;
    if (loopbackPeer || bodySize < kWorthCompressing) return {};
    return accepts(acceptEncoding, "gzip") ? "gzip" : std::string();
}

struct Fault {
    Route route;
    StubReply reply;
    bool afterRoute = false;
    int left = 0;
};

struct StubService::Impl {
    // A fresh server for every start: one that has stopped is not started again.
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    mutable std::mutex mu;
    std::vector<Route> routes;  // later routes win
    std::vector<Fault> faults;  // the first that matches and has any left
    std::vector<RecordedRequest> log;
};

StubService::StubService() : d(std::make_unique<Impl>()) {}
StubService::~StubService() { stop(); }

bool StubService::start(int port) {
    auto dispatch = [this](const httplib::Request& req, httplib::Response& res) {
        RecordedRequest rec;
        rec.method = req.method;
        rec.target = req.target.empty() ? req.path : req.target;
        rec.path = req.path;
        for (const auto& [k, v] : req.headers) {
            std::string lk = k;
            std::transform(lk.begin(), lk.end(), lk.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            rec.headers.emplace(lk, v);
        }
        rec.body = req.body;
        Handler h;
        std::optional<StubReply> before, after;
        {
            std::lock_guard lock(d->mu);
            d->log.push_back(rec);
            auto matches = [&rec](const Route& r) {
                return r.method == rec.method && (r.isRegex ? std::regex_match(rec.path, r.re) : r.path == rec.path);
            };
            for (Fault& f : d->faults)
                if (f.left > 0 && matches(f.route)) {
                    --f.left;
                    (f.afterRoute ? after : before) = f.reply;
                    break;
                }
            for (auto it = d->routes.rbegin(); it != d->routes.rend(); ++it)
                if (matches(*it)) {
                    h = it->handler;
                    break;
                }
        }
        StubReply r = before ? *before : h ? h(rec) : StubReply::json({{"error", "not_found"}}, 404);
        if (after) r = *after;
        res.status = r.status;
        for (const auto& [k, v] : r.headers) res.set_header(k.c_str(), v);
        if (r.produce) {
            auto produce = r.produce;
            const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
            res.set_chunked_content_provider(r.contentType, [produce](size_t, httplib::DataSink& sink) {
                produce([&sink](const std::string& piece) { return sink.is_writable() && sink.write(piece.data(), piece.size()); });
                sink.done();
                return true;
            });
            return;
        }
        // The server library compresses with whatever the client lists first
        // that it knows (brotli at its slowest for "br"): it is shown only the
        // coding chosen here. The log above keeps what the client asked for.
        const std::string coding =
            answerEncoding(req.get_header_value("Accept-Encoding"), r.body.size(), isLoopback(req.remote_addr));
        auto& asked = const_cast<httplib::Request&>(req).headers;
        asked.erase("Accept-Encoding");
        if (!coding.empty()) asked.emplace("Accept-Encoding", coding);
        res.set_content(r.body, r.contentType.c_str());
    };
    if (d->thread.joinable()) return false;  // already serving
    d->server = std::make_unique<httplib::Server>();
    httplib::Server& server = *d->server;
    // One request per connection: stopping never waits for idle keep-alive sockets.
    server.set_keep_alive_max_count(1);
    server.set_read_timeout(5, 0);
    server.Get(".*", dispatch);
    server.Post(".*", dispatch);
    server.Put(".*", dispatch);
    server.Patch(".*", dispatch);
    server.Delete(".*", dispatch);
    if (port == 0) {
        port_ = server.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) return false;
    } else {
        if (!server.bind_to_port("127.0.0.1", port)) return false;
        port_ = port;
    }
    d->thread = std::thread([&server] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();
    return true;
}

void StubService::stop() {
    if (d->thread.joinable()) {
        d->server->stop();
        wakeStubConnections(port_);
        d->thread.join();
    }
}

bool StubService::restart() {
    if (port_ <= 0) return false;
    stop();
    return start(port_);
}

QString StubService::base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

void StubService::on(const std::string& method, const std::string& path, Handler h) {
    Route r;
    r.method = method;
    r.path = path;
    r.isRegex = !path.empty() && path[0] == '^';
    if (r.isRegex) r.re = std::regex(path);
    r.handler = std::move(h);
    std::lock_guard lock(d->mu);
    d->routes.push_back(std::move(r));
}

void StubService::failNext(const std::string& method, const std::string& path, StubReply reply, bool afterRoute, int times) {
    Fault f;
    f.route.method = method;
    f.route.path = path;
    f.route.isRegex = !path.empty() && path[0] == '^';
    if (f.route.isRegex) f.route.re = std::regex(path);
    f.reply = std::move(reply);
    f.afterRoute = afterRoute;
    f.left = times;
    std::lock_guard lock(d->mu);
    d->faults.push_back(std::move(f));
}

void StubService::onJson(const std::string& method, const std::string& path, const Json& body, int status) {
    on(method, path, [body, status](const RecordedRequest&) { return StubReply::json(body, status); });
}

void StubService::clearRoutes() {
    std::lock_guard lock(d->mu);
    d->routes.clear();
    d->faults.clear();
}

std::vector<RecordedRequest> StubService::requests() const {
    std::lock_guard lock(d->mu);
    return d->log;
}

std::vector<RecordedRequest> StubService::requestsTo(const std::string& method, const std::string& path) const {
    std::vector<RecordedRequest> out;
    std::lock_guard lock(d->mu);
    for (const auto& r : d->log)
        if (r.method == method && r.path == path) out.push_back(r);
    return out;
}

void StubService::clearRequests() {
    std::lock_guard lock(d->mu);
    d->log.clear();
}

} // namespace support

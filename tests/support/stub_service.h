#pragma once
// The stand-in service: a real HTTP server on 127.0.0.1 whose routes each test
// programs, recording every request it receives.

#include "core/json.h"

#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace support {

struct RecordedRequest {
    std::string method;
    std::string target;  // path with query, as sent
    std::string path;    // without query
    std::multimap<std::string, std::string> headers;  // names lower-cased
    std::string body;

    QString header(const std::string& lowerName) const;
    bool hasHeader(const std::string& lowerName) const;
    Json json() const;  // the body parsed, or null
};

struct StubReply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;

    // A body written piece by piece (chunked) from the service's thread: the
    // writer sends one piece and gives false once the client has gone. Set, it
    // replaces `body`.
    using Writer = std::function<bool(const std::string& piece)>;
    std::function<void(const Writer& write)> produce;

    static StubReply json(const Json& j, int status = 200);
    static StubReply text(std::string body, int status = 200, std::string contentType = "text/plain");
};

// The content coding a real service would give an answer: none to a client on
// the same machine (compressing there costs more time than the bytes it saves),
// gzip for a body worth compressing when the client accepts it, none otherwise.
// Empty for none.
std::string answerEncoding(const std::string& acceptEncoding, size_t bodySize, bool loopbackPeer);

class StubService {
public:
    using Handler = std::function<StubReply(const RecordedRequest&)>;

    StubService();
    ~StubService();
    StubService(const StubService&) = delete;
    StubService& operator=(const StubService&) = delete;

    // Binds 127.0.0.1 on the given port (0: a free one) and serves in a thread.
    bool start(int port = 0);
    void stop();
    // Serves again on the same port after a stop, with its routes, its log and
    // the state its routes hold (a service that went down and came back).
    bool restart();
    int port() const { return port_; }
    QString base() const;

    // Exact path (no query) or, when the path starts with '^', a regular expression.
    void on(const std::string& method, const std::string& path, Handler h);
    void onJson(const std::string& method, const std::string& path, const Json& body, int status = 200);
    void clearRoutes();

    // The next `times` requests to method and path (as for on()) get this reply
    // instead: before their route runs (the write never reached the service),
    // or, with afterRoute, once it has run (stored, but the answer was lost).
    void failNext(const std::string& method, const std::string& path, StubReply reply, bool afterRoute = false,
                  int times = 1);

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requestsTo(const std::string& method, const std::string& path) const;
    void clearRequests();

    // The demo shop (tests/support/demo): one install function per feature.
    void installDemo();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    int port_ = 0;
};

} // namespace support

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

    static StubReply json(const Json& j, int status = 200);
    static StubReply text(std::string body, int status = 200, std::string contentType = "text/plain");
};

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
    int port() const { return port_; }
    QString base() const;

    // Exact path (no query) or, when the path starts with '^', a regular expression.
    void on(const std::string& method, const std::string& path, Handler h);
    void onJson(const std::string& method, const std::string& path, const Json& body, int status = 200);
    void clearRoutes();

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requestsTo(const std::string& method, const std::string& path) const;
    void clearRequests();

    // Demo shop: sign-in by code or PIN and GET /me.
    void installDemo();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    int port_ = 0;
};

// The main window's loads in the demo (announcement, support, unread count, shift).
void installDemoShell(StubService& s);

} // namespace support

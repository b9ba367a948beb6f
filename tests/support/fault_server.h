#pragma once
// A byte-level misbehaving server on 127.0.0.1, for the failures a real
// service and network produce: stalls, cut bodies, web pages instead of JSON.

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

namespace support {

class FaultServer : public QObject {
    Q_OBJECT
public:
    enum class Mode {
        StallBeforeHead,  // reads the request, never answers
        StallInBody,      // sends the head and part of the body, then nothing
        CutBody,          // sends the head and part of the body, then closes
        CloseAtOnce,      // closes the connection as soon as the request arrived
        HtmlPage,         // 200 with a web page
        Raw,              // sends rawAnswer as it stands, then closes
        Forward,          // passes the request to forwardTo; cuts the answer when cutWhen says so
    };

    explicit FaultServer(Mode mode, QObject* parent = nullptr);
    ~FaultServer() override;

    bool start();
    int port() const;
    QString base() const;
    void setMode(Mode m) { mode_ = m; }
    void setRawAnswer(QByteArray a) { raw_ = std::move(a); }
    // Called with the whole request bytes once they arrived (before the fault).
    void setOnRequest(std::function<void(const QByteArray&)> f) { onRequest_ = std::move(f); }
    int requestCount() const { return requests_; }
    // Forward mode: the service behind, and which requests lose their answer
    // after the service has handled them (null: none).
    void setForwardTo(int port) { forwardPort_ = port; }
    void setCutWhen(std::function<bool(const QByteArray& request)> f) { cutWhen_ = std::move(f); }
    int cutCount() const { return cuts_; }

    // A port on 127.0.0.1 that nothing listens on (a refused connection).
    static int closedPort();

private:
    void onConnection();
    void handle(QTcpSocket* s);

    Mode mode_;
    QTcpServer server_;
    QByteArray raw_;
    std::function<void(const QByteArray&)> onRequest_;
    QList<QPointer<QTcpSocket>> sockets_;
    QHash<QTcpSocket*, QByteArray> buffers_;
    int requests_ = 0;
    int forwardPort_ = 0;
    std::function<bool(const QByteArray&)> cutWhen_;
    int cuts_ = 0;
};

} // namespace support

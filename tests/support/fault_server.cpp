/*
 * Collects the bytes of each connection until a whole HTTP request is there, then misbehaves as
 * the current mode says. onConnection() ties every accepted socket to handle(), which keeps
 * partial requests in buffers_, counts the complete ones and calls the request hook before it
 * answers. In Forward mode the request first goes through forward() to the service behind. start()
 * must have succeeded before port() and base() are of use.
 */
#include "support/fault_server.h"

namespace support {

namespace {
// Sends one request to 127.0.0.1:port as a closing connection and returns the whole answer.
QByteArray forward(const QByteArray& request, int port) {
    const int headEnd = int(request.indexOf("\r\n\r\n"));
    QList<QByteArray> lines = request.left(headEnd).split('\n');
    QByteArray head;
    for (const QByteArray& line : lines) {
        if (line.trimmed().toLower().startsWith("connection:")) continue;
        head += line.trimmed() + "\r\n";
    }
    // The client's own Connection header was dropped above, so this is the only one. The service
    // then marks the end of its answer by closing, which is what the read loop below waits for.
    head += "Connection: close\r\n\r\n";
    QTcpSocket up;
    up.connectToHost(QHostAddress::LocalHost, quint16(port));
    if (!up.waitForConnected(3000)) return {};
    up.write(head + request.mid(headEnd + 4));
    up.waitForBytesWritten(3000);
    QByteArray answer;
    while (up.state() == QAbstractSocket::ConnectedState && up.waitForReadyRead(5000)) answer += up.readAll();
    answer += up.readAll();
    return answer;
}
} // namespace

FaultServer::FaultServer(Mode mode, QObject* parent) : QObject(parent), mode_(mode) {
    connect(&server_, &QTcpServer::newConnection, this, &FaultServer::onConnection);
}

FaultServer::~FaultServer() {
    // The stalling modes leave their connections open, so a client still waiting is cut off here.
    for (auto& s : sockets_)
        if (s) s->abort();
}

bool FaultServer::start() { return server_.listen(QHostAddress::LocalHost, 0); }
int FaultServer::port() const { return server_.serverPort(); }
QString FaultServer::base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

int FaultServer::closedPort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const int p = s.serverPort();
    s.close();
    return p;
}

void FaultServer::onConnection() {
    while (QTcpSocket* s = server_.nextPendingConnection()) {
        sockets_.append(s);
        s->setParent(this);
        connect(s, &QTcpSocket::readyRead, this, [this, s] { handle(s); });
    }
}

void FaultServer::handle(QTcpSocket* s) {
    QByteArray& buf = buffers_[s];
    buf += s->readAll();
    const int headEnd = int(buf.indexOf("\r\n\r\n"));
    if (headEnd < 0) return;
    // Wait for the whole body when a length is given.
    int length = 0;
    for (const QByteArray& line : buf.left(headEnd).split('\n')) {
        const QByteArray l = line.trimmed().toLower();
        if (l.startsWith("content-length:")) length = l.mid(15).trimmed().toInt();
    }
    // Without a length the request counts as whole at the blank line. A head of 120 bytes with a
    // length of 10 needs 134 bytes.
    if (buf.size() < headEnd + 4 + length) return;
    const QByteArray request = buf;
    buf.clear();
    ++requests_;
    if (onRequest_) onRequest_(request);

    // The mode is read after the hook has run, so the hook can still choose the fault for this
    // very request.
    switch (mode_) {
    case Mode::StallBeforeHead:
        break;
    case Mode::StallInBody:
        // Promises 100 bytes and sends 11, so the client goes on waiting for the other 89.
        s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"partial\":");
        s->flush();
        break;
    case Mode::CutBody:
        s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"partial\":");
        s->flush();
        s->disconnectFromHost();
        break;
    case Mode::CloseAtOnce:
        s->abort();
        break;
    case Mode::HtmlPage: {
        const QByteArray page = "<html><body>Not the API</body></html>";
        s->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                 QByteArray::number(page.size()) + "\r\nConnection: close\r\n\r\n" + page);
        s->disconnectFromHost();
        break;
    }
    case Mode::Raw:
        s->write(raw_);
        s->disconnectFromHost();
        break;
    case Mode::Forward: {
        // Blocks this thread until the service has answered, so the service must not depend on
        // this thread's event loop.
        const QByteArray answer = forward(request, forwardPort_);
        if (cutWhen_ && cutWhen_(request)) {
            // The service has handled it; the client never hears back.
            ++cuts_;
            s->abort();
        } else {
            s->write(answer);
            s->disconnectFromHost();
        }
        break;
    }
    }
}

} // namespace support

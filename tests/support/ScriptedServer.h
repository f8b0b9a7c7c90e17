#pragma once
// A loopback server that answers every request with a script: pieces of bytes sent one after
// another (each once the one before is out, `gapMs` apart), then the connection is closed in
// order, reset, or kept open. It keeps the last request head it read, for tests of what the
// client sends (a proxy's view of it).
#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class ScriptedServer {
public:
    enum class End { Close, Reset, KeepOpen };

    ScriptedServer(std::vector<QByteArray> pieces, End end, int gapMs = 20)
        : pieces_(std::move(pieces)), end_(end), gapMs_(gapMs) {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] { accept(); });
    }
    ~ScriptedServer() {
        for (QTcpSocket* s : server_.findChildren<QTcpSocket*>())
            delete s;
    }
    quint16 port() const { return server_.serverPort(); }
    std::string url(const char* path = "/") const {
        return "http://127.0.0.1:" + std::to_string(port()) + path;
    }
    QByteArray request; // the last request head read
    int connections = 0;

private:
    void accept() {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            ++connections;
            auto head = std::make_shared<QByteArray>();
            auto answered = std::make_shared<bool>(false);
            QObject::connect(socket, &QTcpSocket::readyRead, socket,
                             [this, socket, head, answered] {
                                 *head += socket->readAll();
                                 if (*answered || !head->contains("\r\n\r\n"))
                                     return;
                                 *answered = true;
                                 request = *head;
                                 send(socket, 0);
                             });
        }
    }
    void send(QTcpSocket* socket, std::size_t i) {
        if (i < pieces_.size()) {
            socket->write(pieces_[i]);
            socket->flush();
            QTimer::singleShot(gapMs_, socket, [this, socket, i] { send(socket, i + 1); });
            return;
        }
        if (end_ == End::Close) {
            socket->disconnectFromHost();
        } else if (end_ == End::Reset) {
            // An abortive close: the peer reads what was sent, then ECONNRESET.
            const linger hard{1, 0};
            setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            socket->abort();
        }
    }

    QTcpServer server_;
    std::vector<QByteArray> pieces_;
    End end_;
    int gapMs_;
};

} // namespace testsupport

#include "tools/timepage/TimePage.h"

#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace timepage {

QByteArray pageLine(const QDateTime& utc) {
    return utc.toUTC().toString(QStringLiteral("dd/MM/yy, HH:mm:ss")).toLatin1() + '\n';
}

namespace {

QByteArray response(int status, const char* reason, const QByteArray& body, bool withBody) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    out += "Content-Type: text/html; charset=us-ascii\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    // Every request must reach the clock: a cached time is a wrong time.
    out += "Cache-Control: no-store\r\n";
    out += "Connection: close\r\n\r\n";
    if (withBody)
        out += body;
    return out;
}

} // namespace

QByteArray respond(const QByteArray& requestHead, const QDateTime& utc) {
    qsizetype end = requestHead.indexOf('\n');
    QByteArray line = requestHead.left(end < 0 ? requestHead.size() : end);
    if (line.endsWith('\r'))
        line.chop(1);
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() != 3 || parts[0].isEmpty() || !parts[2].startsWith("HTTP/"))
        return response(400, "Bad Request", "Bad Request\n", true);
    const QByteArray& method = parts[0];
    QByteArray target = parts[1];
    // The absolute form, as a client talking to a proxy sends it.
    if (target.startsWith("http://") || target.startsWith("https://")) {
        const qsizetype path = target.indexOf('/', target.indexOf("//") + 2);
        target = path < 0 ? QByteArray("/") : target.mid(path);
    }
    const bool head = method == "HEAD";
    if ((method == "GET" || head) && target == PagePath)
        return response(200, "OK", pageLine(utc), !head);
    return response(404, "Not Found", "Not Found\n", !head);
}

Server::Server(QObject* parent) : QTcpServer(parent) {
    connect(this, &QTcpServer::newConnection, this, &Server::serve);
}

void Server::serve() {
    while (QTcpSocket* socket = nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(IdleMs, socket, [socket] { socket->abort(); });
        struct Request {
            QByteArray head;
            bool answered = false;
        };
        auto request = std::make_shared<Request>();
        connect(socket, &QTcpSocket::readyRead, socket, [socket, request] {
            if (request->answered) {
                socket->readAll(); // one request per connection
                return;
            }
            request->head += socket->read(MaxHeadBytes + 1 - request->head.size());
            qsizetype end = request->head.indexOf("\r\n\r\n");
            if (end < 0)
                end = request->head.indexOf("\n\n");
            if (end < 0) {
                if (request->head.size() > MaxHeadBytes)
                    socket->abort();
                return;
            }
            request->answered = true;
            socket->write(respond(request->head.left(end), QDateTime::currentDateTimeUtc()));
            socket->disconnectFromHost();
        });
    }
}

} // namespace timepage

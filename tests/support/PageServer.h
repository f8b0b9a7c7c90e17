/*
 * Builds complete HTTP responses and hands them out from Qt's event loop, so a test must keep that
 * loop turning while its client waits. Pages are registered by path, and each new connection gets
 * a handler that collects the request head, looks the path up and schedules the stored response.
 * The request counter and the page table are shared by all connections.
 */
#pragma once
// A loopback HTTP server for tests: each path answers with a fixed response at once, after a
// delay, or never (the connection stays open and silent). Unknown paths get a 404 page.
#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <map>
#include <memory>
#include <string>

namespace testsupport {

// A whole HTTP/1.1 response closing the connection after `body`.
inline QByteArray http(int status, const QByteArray& type, const QByteArray& body,
                       const QByteArray& extra = {}) {
    // Other codes get a placeholder reason phrase; the number carries the meaning.
    const char* reason = status == 200   ? "OK"
                         : status == 302 ? "Found"
                         : status == 404 ? "Not Found"
                         : status == 500 ? "Internal Server Error"
                                         : "X";
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " " + reason + "\r\n";
    if (!type.isEmpty())
        out += "Content-Type: " + type + "\r\n";
    // `extra` holds whole header lines, each with its own line end, such as "Location: /b\r\n";
    // without it the next header would run into it.
    out += extra + "Content-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
    return out;
}

class PageServer {
public:
    struct Page {
        QByteArray response;
        int delayMs = 0;
        // Takes precedence over delayMs.
        bool silent = false;
    };

    // On loopback, at `port` (0: a free one).
    explicit PageServer(quint16 port = 0) {
        // A failure, such as a port already in use, shows in listening() afterwards.
        server_.listen(QHostAddress::LocalHost, port);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] { accept(); });
    }
    // The sockets are children of server_, which outlives pages_ during destruction. Deleting them
    // here ends their handlers and pending answers while both members still exist.
    ~PageServer() {
        for (QTcpSocket* s : server_.findChildren<QTcpSocket*>())
            delete s;
    }

    bool listening() const { return server_.isListening(); }
    // Adding a path again replaces its page. The match is exact, so a query string is part of the
    // path.
    void add(const QByteArray& path, Page page) { pages_[path] = std::move(page); }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()); }
    std::string url(const char* path) const {
        return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + path;
    }
    int requests = 0;

private:
    void accept() {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            // A request may arrive in several pieces, so each connection gathers its own head
            // across readyRead signals.
            auto head = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head] {
                *head += socket->readAll();
                const qsizetype end = head->indexOf("\r\n\r\n");
                if (end < 0 || head->isNull())
                    return;
                // "GET /a HTTP/1.1" gives "/a"; a head without a blank gives an empty path instead
                // of an out-of-range access.
                const QByteArray path = head->split(' ').value(1);
                *head = QByteArray(); // answered
                // Silent and unknown pages count as well.
                ++requests;
                const auto found = pages_.find(path);
                const Page page = found == pages_.end()
                                      ? Page{http(404, "text/plain", "no such page")}
                                      : found->second;
                if (page.silent)
                    return;
                // With the socket as context, the answer is dropped if the socket goes first. The
                // response is copied, so a later add() does not change an answer already
                // scheduled.
                QTimer::singleShot(page.delayMs, socket, [socket, response = page.response] {
                    socket->write(response);
                    // Closes once the written bytes are out, so the response is not cut short.
                    socket->disconnectFromHost();
                });
            });
        }
    }

    QTcpServer server_;
    std::map<QByteArray, Page> pages_;
};

} // namespace testsupport

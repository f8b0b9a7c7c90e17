#pragma once
#include "platform/web/HttpResponse.h"
#include "platform/web/ProxyEnvironment.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslError>
#include <QString>
#include <QTcpSocket>
#include <QUrl>

#include <memory>

namespace platform {

class ConnectionEnd;

// One GET of an http or https address with its redirects, over a connection of its own, on the
// calling thread's event loop: nothing runs elsewhere, so abort() ends the whole transfer at
// once. The proxy comes from the environment (ProxyEnvironment.h), read at once: no look-up
// that could hold the thread. The response is read by ResponseReader, whose bounds hold
// however the bytes arrive.
class PageFetch : public QObject {
    Q_OBJECT
public:
    struct Result {
        bool failed = false;    // nothing usable came: no page at all
        QString reason;         // why, short and plain ("connection refused", "HTTP 404 Not Found")
        int status = 0;         // the final response's status
        QByteArray contentType; // the Content-Type field of the final response
        QByteArray body;        // as decoded, at most maxBody bytes
        bool truncated = false; // the body went on past maxBody
    };

    PageFetch(const QUrl& url, qint64 maxBody, int maxRedirects, QObject* parent = nullptr);
    ~PageFetch() override;

    void start();
    // Closes the connection; finished is not emitted afterwards.
    void abort();
    Result take() { return std::move(result_); }

signals:
    void finished();

private:
    void connectTo(const QUrl& url);
    void sendConnect();
    void sendRequest();
    void readSome();
    bool feed(const QByteArray& bytes);
    bool takeHead();
    bool takeProxyAnswer();
    void closed(bool orderly);
    void socketError(QAbstractSocket::SocketError error);
    void fail(const QString& why);
    void finish();
    void dropSocket();

    QUrl url_;
    qint64 maxBody_;
    int redirectsLeft_;
    ProxyRoute route_;
    bool viaProxy_ = false;  // the request goes to an HTTP proxy in absolute form
    bool tunneling_ = false; // a CONNECT to the proxy waits for its answer
    std::unique_ptr<QTcpSocket> socket_;
    std::unique_ptr<ConnectionEnd> end_; // how the connection ended, once it was made
    std::unique_ptr<ResponseReader> reader_;
    QList<QSslError> sslErrors_;
    Result result_;
    bool over_ = false;
};

} // namespace platform

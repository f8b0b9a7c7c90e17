#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QTcpSocket;

namespace platform {

// What the head of an HTTP response says that the reader needs.
struct ResponseHead {
    int status = 0;
    QByteArray contentType;
    QByteArray contentEncoding; // lower case
    QByteArray location;
    qint64 contentLength = -1; // none given
    bool chunked = false;
};

// Reads a response head: the status line and the header fields, lines ending in CR LF or LF,
// without the blank line that ends it. Refuses, with the reason in `why`, a head that is not
// HTTP/1.x or gives a length that cannot be trusted (two different ones, or one that is not a
// number). Pure.
std::optional<ResponseHead> parseResponseHead(const QByteArray& head, QString* why);

// One GET of an http or https address with its redirects, over a connection of its own, on the
// calling thread's event loop: nothing runs elsewhere, so abort() ends the whole transfer at
// once. The response head, the body (after its content coding) and the redirects are bounded.
class PageFetch : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype MaxHeadBytes = 64 * 1024; // status line and header fields
    static constexpr qsizetype MaxChunkLine = 1024;

    struct Result {
        bool failed = false;    // nothing usable came: no page at all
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
    class Inflater;
    enum class Stage { Head, Body, ChunkSize, ChunkData, ChunkEnd, Trailer, Done };

    void connectTo(const QUrl& url);
    void sendRequest();
    void readSome();
    void closed();
    std::optional<QByteArray> takeLine(qsizetype limit);
    bool takeHead();
    bool takeBody();
    bool deliver(const char* data, qsizetype size);
    void fail();
    void finish();
    void dropSocket();

    QUrl url_;
    qint64 maxBody_;
    int redirectsLeft_;
    bool viaProxy_ = false; // the request goes to an HTTP proxy in absolute form
    std::unique_ptr<QTcpSocket> socket_;
    QByteArray in_;
    Stage stage_ = Stage::Head;
    ResponseHead head_;
    qint64 left_ = -1; // bytes left of the body or of the chunk
    std::unique_ptr<Inflater> inflater_;
    Result result_;
    bool over_ = false;
};

} // namespace platform

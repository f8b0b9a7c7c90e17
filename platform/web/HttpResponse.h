#pragma once
// Reading an HTTP/1.x response from the bytes of a connection, however they are cut into reads:
// interim heads, the final head, the body's framing (length, chunks, the connection's end) and
// its codings. Pure: no socket, no event loop; the page reader feeds it what arrives.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace platform {

// What the head of an HTTP response says that the reader needs.
struct ResponseHead {
    int status = 0;
    QByteArray reasonPhrase;
    QByteArray contentType;
    QByteArray location;
    qint64 contentLength = -1; // none given
    bool chunked = false;
    // Codings to undo, in the order they were applied (transfer codings after the content
    // codings): each "gzip" or "deflate".
    QList<QByteArray> codings;
};

// Reads a response head: the status line and the header fields, lines ending in CR LF or LF,
// without the blank line that ends it. The status line is `HTTP/1.x`, a blank and three digits,
// then a blank and the reason phrase or nothing. Refuses, with a short reason in `why`, a head
// that is not HTTP/1.x, gives a length that cannot be trusted (two different ones, or one that
// is not a number), or names a coding that cannot be undone. Transfer codings without
// "chunked" last leave the body to run to the connection's end.
std::optional<ResponseHead> parseResponseHead(QByteArrayView head, QString* why);

// Turns the bytes of one response into its head and its decoded body. The body counts only
// when it ended as its framing says: the announced length reached, the last chunk and the
// trailer read, or (with neither) an orderly end of the connection, and then, for a 2xx
// answer, only once its first line ended; a compressed body only when its stream ended.
// Bytes that do not begin a status line fail it at once. Every bound holds however the
// bytes arrive.
class ResponseReader {
public:
    static constexpr qsizetype MaxHeadBytes = 64 * 1024; // a head; also the trailer section
    static constexpr qsizetype MaxChunkLine = 1024;      // a chunk-size line with its LF
    static constexpr int MaxInterimHeads = 16;           // 1xx answers before the final one
    static constexpr int MaxCodings = 3;

    enum class Progress {
        More,   // waiting for more bytes
        Head,   // the final head was read (head()); call add() again to go on with the body
        Done,   // the response is complete (body())
        Failed, // the response cannot be used (reason())
    };

    // `maxBody`: the decoded body is cut here and the response is then complete.
    explicit ResponseReader(qint64 maxBody);
    ~ResponseReader();
    ResponseReader(const ResponseReader&) = delete;
    ResponseReader& operator=(const ResponseReader&) = delete;

    // Takes bytes that arrived (none: go on with what is buffered) and works through all that
    // is buffered, up to the final head or the end.
    Progress add(QByteArrayView bytes);
    // The connection ended: `orderly` when the peer closed it (FIN), false for a reset or any
    // other error. Only a body that runs to the connection's end is completed by it.
    Progress end(bool orderly);

    Progress progress() const { return progress_; }
    const ResponseHead& head() const { return head_; }
    const QByteArray& body() const { return body_; }
    QByteArray takeBody() { return std::move(body_); }
    bool truncated() const { return truncated_; } // the body went on past maxBody
    const QString& reason() const { return reason_; }
    // Bytes received after the final head and not read yet (after a CONNECT answer: none).
    QByteArray buffered() const { return buffer_.mid(pos_); }

private:
    class Decoder;
    enum class Stage { Head, Body, ChunkSize, ChunkData, ChunkEnd, Trailer, Over };

    Progress work();
    Progress takeHead();
    std::optional<QByteArray> takeLine(qsizetype limit, const char* what);
    bool deliver(const char* data, qsizetype size);
    bool decode(std::size_t layer, const char* data, qsizetype size);
    Progress complete();
    Progress fail(const QString& why);

    qint64 maxBody_;
    QByteArray buffer_;
    qsizetype pos_ = 0;     // what is read of buffer_
    qsizetype scanned_ = 0; // how far past pos_ the head's end was looked for
    Stage stage_ = Stage::Head;
    Progress progress_ = Progress::More;
    int interim_ = 0;
    qsizetype trailerBytes_ = 0;
    qint64 left_ = -1; // bytes left of the body or the chunk; -1: to the connection's end
    ResponseHead head_;
    std::vector<std::unique_ptr<Decoder>> decoders_; // applied last first
    QByteArray body_;
    bool truncated_ = false;
    QString reason_;
};

} // namespace platform

#include "platform/web/HttpResponse.h"

#include "platform/text/AsciiText.h"

#include <zlib.h>

#include <algorithm>

namespace platform {

namespace {

using ascii::isDigit;
using ascii::isHexDigit;

int hexValue(char c) {
    return isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
}

QByteArray trimmed(QByteArrayView v) {
    return v.trimmed().toByteArray();
}

// QByteArrayView's own slicing asks for positions within the view; these clamp, as
// QByteArray's do.
QByteArrayView mid(QByteArrayView v, qsizetype pos, qsizetype n = -1) {
    pos = std::clamp<qsizetype>(pos, 0, v.size());
    return v.sliced(pos, n < 0 ? v.size() - pos : std::min(n, v.size() - pos));
}
QByteArrayView left(QByteArrayView v, qsizetype n) {
    return v.first(std::clamp<qsizetype>(n, 0, v.size()));
}

bool parseLength(QByteArrayView text, qint64* out) {
    const QByteArrayView t = text.trimmed();
    if (t.isEmpty() || t.size() > 18 || !std::all_of(t.begin(), t.end(), isDigit))
        return false;
    *out = t.toLongLong();
    return true;
}

// `HTTP/1.x NNN` then a blank and the reason phrase, or nothing.
bool parseStatusLine(QByteArrayView line, ResponseHead* h) {
    if (line.size() < 12 || !line.startsWith("HTTP/1.") || !isDigit(line[7]) || line[8] != ' ')
        return false;
    const QByteArrayView code = mid(line, 9, 3);
    if (!std::all_of(code.begin(), code.end(), isDigit) || code[0] == '0')
        return false;
    if (line.size() > 12 && line[12] != ' ')
        return false;
    h->status = code.toInt();
    h->reasonPhrase = line.size() > 13 ? trimmed(mid(line, 13)) : QByteArray();
    return true;
}

// A coding named in a Content-Encoding or Transfer-Encoding field, as this reader undoes it;
// empty for one that changes nothing.
std::optional<QByteArray> codingName(const QByteArray& token) {
    if (token == "gzip" || token == "x-gzip")
        return QByteArray("gzip");
    if (token == "deflate")
        return QByteArray("deflate");
    if (token == "identity")
        return QByteArray();
    return std::nullopt;
}

} // namespace

std::optional<ResponseHead> parseResponseHead(QByteArrayView head, QString* why) {
    QList<QByteArrayView> lines;
    for (qsizetype at = 0; at < head.size();) {
        qsizetype nl = head.indexOf('\n', at);
        if (nl < 0)
            nl = head.size();
        QByteArrayView l = mid(head, at, nl - at);
        if (l.endsWith('\r'))
            l.chop(1);
        lines.append(l);
        at = nl + 1;
    }
    while (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    ResponseHead h;
    if (lines.isEmpty() || !parseStatusLine(lines[0], &h)) {
        *why = QStringLiteral("not an HTTP/1 answer");
        return std::nullopt;
    }
    bool haveLength = false;
    QList<QByteArray> contentCodings, transferCodings;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0)
            continue; // not a field; browsers pass over it
        const QByteArray name = trimmed(left(lines[i], colon)).toLower();
        const QByteArray value = trimmed(mid(lines[i], colon + 1));
        if (name == "content-type") {
            h.contentType = value;
        } else if (name == "location") {
            h.location = value;
        } else if (name == "content-encoding" || name == "transfer-encoding") {
            QList<QByteArray>& list = name[0] == 'c' ? contentCodings : transferCodings;
            for (const QByteArray& item : value.toLower().split(','))
                if (const QByteArray token = item.trimmed(); !token.isEmpty())
                    list.append(token);
        } else if (name == "content-length") {
            // A list of equal values is one length; different ones leave the body's end open
            // to whoever reads it, so the response is not trusted.
            for (const QByteArray& item : value.split(',')) {
                qint64 n = 0;
                if (!parseLength(item, &n)) {
                    *why = QStringLiteral("a Content-Length that is not a number");
                    return std::nullopt;
                }
                if (haveLength && n != h.contentLength) {
                    *why = QStringLiteral("two different Content-Length fields");
                    return std::nullopt;
                }
                h.contentLength = n;
                haveLength = true;
            }
        }
    }
    // Transfer codings frame the body: with "chunked" last, in chunks; without it, to the
    // connection's end, whatever a length says. The codings before it and the content codings
    // are undone, or the answer is refused: never handed over coded.
    if (!transferCodings.isEmpty()) {
        h.chunked = transferCodings.back() == "chunked";
        if (h.chunked)
            transferCodings.removeLast();
        h.contentLength = -1;
    }
    for (const QList<QByteArray>* list : {&contentCodings, &transferCodings})
        for (const QByteArray& token : *list) {
            const std::optional<QByteArray> coding = codingName(token);
            if (!coding) {
                *why = QStringLiteral("unsupported %1 coding \"%2\"")
                           .arg(list == &contentCodings ? u"content" : u"transfer",
                                QString::fromLatin1(token.left(40)));
                return std::nullopt;
            }
            if (!coding->isEmpty())
                h.codings.append(*coding);
        }
    if (h.codings.size() > ResponseReader::MaxCodings) {
        *why = QStringLiteral("too many codings");
        return std::nullopt;
    }
    return h;
}

// One coding undone as its data arrives.
class ResponseReader::Decoder {
public:
    explicit Decoder(bool gzip) : gzip_(gzip) {}
    ~Decoder() {
        if (started_)
            inflateEnd(&z_);
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    bool ended() const { return ended_; }
    bool started() const { return started_; }
    bool broken() const { return broken_; }

    // Decodes from `in` (advanced past what was taken) into `out`: the bytes written, or -1
    // when the data is not in the coding. What was decoded before a fault is still written
    // (broken() then tells), so that the body up to the fault is the same however the bytes
    // arrived. Data after the stream's end is dropped.
    qsizetype run(const char*& in, qsizetype& size, char* out, qsizetype room) {
        if (broken_)
            return -1;
        if (ended_) {
            in += size;
            size = 0;
            return 0;
        }
        if (!started_) {
            if (size == 0)
                return 0;
            // "deflate" is meant as zlib data, but some servers send it raw.
            const bool zlibHeader = (static_cast<unsigned char>(in[0]) & 0x0f) == 8;
            const int bits = gzip_ ? 15 + 16 : zlibHeader ? 15 : -15;
            if (inflateInit2(&z_, bits) != Z_OK)
                return -1;
            started_ = true;
        }
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
        z_.avail_in = uInt(size);
        z_.next_out = reinterpret_cast<Bytef*>(out);
        z_.avail_out = uInt(room);
        const int r = inflate(&z_, Z_NO_FLUSH);
        const qsizetype taken = size - qsizetype(z_.avail_in);
        in += taken;
        size -= taken;
        const qsizetype written = room - qsizetype(z_.avail_out);
        if (r == Z_STREAM_END)
            ended_ = true;
        else if (r != Z_OK && r != Z_BUF_ERROR) {
            broken_ = true;
            if (written == 0)
                return -1;
        }
        return written;
    }

private:
    bool gzip_;
    bool started_ = false;
    bool ended_ = false;
    bool broken_ = false;
    z_stream z_{};
};

ResponseReader::ResponseReader(qint64 maxBody) : maxBody_(maxBody) {}

ResponseReader::~ResponseReader() = default;

ResponseReader::Progress ResponseReader::add(QByteArrayView bytes) {
    if (progress_ == Progress::Done || progress_ == Progress::Failed)
        return progress_;
    buffer_.append(bytes);
    const Progress p = work();
    // What was read goes once per call: the buffer never shifts once per line or head.
    if (pos_ > 0) {
        buffer_.remove(0, pos_);
        pos_ = 0;
    }
    return p;
}

ResponseReader::Progress ResponseReader::end(bool orderly) {
    if (progress_ == Progress::Done || progress_ == Progress::Failed)
        return progress_;
    Progress p;
    while ((p = work()) == Progress::Head) {
    }
    if (p != Progress::More)
        return p;
    if (stage_ == Stage::Body && left_ < 0) {
        if (!orderly)
            return fail(QStringLiteral("connection reset before the page ended"));
        // Nothing tells a close in the middle of the page from its end; a page whose first
        // line was cut would pass for one with a shorter line. A page that is used must have
        // its first line ended.
        if (complete() == Progress::Done && !truncated_ && head_.status / 100 == 2 &&
            !body_.contains('\n') && !body_.contains('\r'))
            return fail(QStringLiteral("connection closed before the first line ended"));
        return progress_;
    }
    if (stage_ == Stage::Head && buffer_.size() == pos_ && interim_ == 0)
        return fail(orderly ? QStringLiteral("connection closed without an answer")
                            : QStringLiteral("connection reset without an answer"));
    return fail(orderly ? QStringLiteral("connection closed before the page ended")
                        : QStringLiteral("connection reset before the page ended"));
}

ResponseReader::Progress ResponseReader::fail(const QString& why) {
    body_.clear();
    truncated_ = false;
    reason_ = why;
    stage_ = Stage::Over;
    return progress_ = Progress::Failed;
}

ResponseReader::Progress ResponseReader::complete() {
    if (!truncated_)
        for (const auto& d : decoders_)
            if (d->started() && !d->ended())
                return fail(QStringLiteral("compressed page cut short"));
    stage_ = Stage::Over;
    return progress_ = Progress::Done;
}

// Works through what is buffered.
ResponseReader::Progress ResponseReader::work() {
    for (;;) {
        const qsizetype have = buffer_.size() - pos_;
        switch (stage_) {
        case Stage::Head: {
            const qsizetype before = pos_;
            const Progress p = takeHead();
            if (p == Progress::More && pos_ > before)
                break; // an interim answer was read; the next head may be here already
            return p;
        }
        case Stage::Body:
        case Stage::ChunkData: {
            const qsizetype n = left_ < 0 ? have : qsizetype(std::min<qint64>(left_, have));
            if (n == 0 && left_ != 0)
                return progress_ = Progress::More;
            const char* data = buffer_.constData() + pos_;
            pos_ += n;
            if (!deliver(data, n))
                return progress_;
            if (left_ > 0)
                left_ -= n;
            if (left_ == 0) {
                if (stage_ == Stage::Body)
                    return complete();
                stage_ = Stage::ChunkEnd;
            }
            break;
        }
        case Stage::ChunkEnd: {
            const QByteArrayView rest = mid(buffer_, pos_);
            if (rest.startsWith("\r\n"))
                pos_ += 2;
            else if (rest.startsWith('\n'))
                pos_ += 1;
            else if (rest.isEmpty() || rest == "\r")
                return progress_ = Progress::More;
            else
                return fail(QStringLiteral("a chunk without its line end"));
            stage_ = Stage::ChunkSize;
            break;
        }
        case Stage::ChunkSize: {
            const std::optional<QByteArray> line = takeLine(MaxChunkLine, "chunk-size line");
            if (!line)
                return progress_;
            // Hex digits, then blanks or an extension after ";": nothing else.
            qsizetype i = 0;
            qint64 size = 0;
            for (; i < line->size() && isHexDigit(line->at(i)); ++i) {
                if (i == 15)
                    return fail(QStringLiteral("a chunk size out of range"));
                size = size * 16 + hexValue(line->at(i));
            }
            qsizetype j = i;
            while (j < line->size() && (line->at(j) == ' ' || line->at(j) == '\t'))
                ++j;
            if (i == 0 || (j < line->size() && line->at(j) != ';'))
                return fail(QStringLiteral("a chunk size that is not a hex number"));
            left_ = size;
            stage_ = size == 0 ? Stage::Trailer : Stage::ChunkData;
            break;
        }
        case Stage::Trailer: {
            const qsizetype before = pos_;
            const std::optional<QByteArray> line =
                takeLine(MaxHeadBytes - trailerBytes_, "trailer section");
            if (!line)
                return progress_;
            trailerBytes_ += pos_ - before;
            if (line->isEmpty())
                return complete();
            break;
        }
        case Stage::Over:
            return progress_;
        }
    }
}

// The next line of what is buffered, without its CR LF or LF, taken out of it. None while
// its end has not arrived (progress More), or when the line with its end passes `limit`
// bytes, arrived or not (progress Failed).
std::optional<QByteArray> ResponseReader::takeLine(qsizetype limit, const char* what) {
    const QByteArrayView rest = mid(buffer_, pos_);
    const qsizetype nl = left(rest, limit).indexOf('\n');
    if (nl < 0) {
        if (rest.size() >= limit)
            fail(QStringLiteral("%1 over %2 bytes").arg(QLatin1String(what)).arg(limit));
        else
            progress_ = Progress::More;
        return std::nullopt;
    }
    QByteArrayView line = left(rest, nl);
    if (line.endsWith('\r'))
        line.chop(1);
    pos_ += nl + 1;
    return line.toByteArray();
}

ResponseReader::Progress ResponseReader::takeHead() {
    // The head ends at its first empty line: LF, then LF or CR LF.
    const QByteArrayView rest = mid(buffer_, pos_);
    // Anything but a status line is no answer to wait for: said at once, not at the time-out
    // or the close.
    if (!QByteArrayView("HTTP/1.").startsWith(left(rest, 7)))
        return fail(QStringLiteral("not an HTTP/1 answer"));
    const qsizetype window = std::min<qsizetype>(rest.size(), MaxHeadBytes);
    qsizetype end = -1;
    for (qsizetype nl = rest.indexOf('\n', std::max<qsizetype>(scanned_ - 2, 0));
         nl >= 0 && nl < window; nl = rest.indexOf('\n', nl + 1)) {
        if (nl + 1 < rest.size() && rest[nl + 1] == '\n') {
            end = nl + 2;
            break;
        }
        if (nl + 2 < rest.size() && rest[nl + 1] == '\r' && rest[nl + 2] == '\n') {
            end = nl + 3;
            break;
        }
    }
    if (end < 0 || end > MaxHeadBytes) {
        // A head without end must not outlast the time-out or fill the memory.
        if (rest.size() >= MaxHeadBytes)
            return fail(QStringLiteral("answer head over %1 bytes").arg(MaxHeadBytes));
        scanned_ = rest.size();
        return progress_ = Progress::More;
    }
    QString why;
    const std::optional<ResponseHead> head = parseResponseHead(left(rest, end), &why);
    pos_ += end;
    scanned_ = 0;
    if (!head)
        return fail(why);
    if (head->status == 101)
        return fail(QStringLiteral("the server switched protocols (101)"));
    if (head->status < 200) {
        // An interim answer; the final one follows, perhaps already here.
        if (++interim_ > MaxInterimHeads)
            return fail(QStringLiteral("more than %1 interim answers").arg(MaxInterimHeads));
        return progress_ = Progress::More;
    }
    head_ = *head;
    for (auto it = head_.codings.crbegin(); it != head_.codings.crend(); ++it)
        decoders_.push_back(std::make_unique<Decoder>(*it == "gzip"));
    if (head_.status == 204 || head_.status == 304 || head_.contentLength == 0) {
        stage_ = Stage::Body; // with nothing in it
        left_ = 0;
    } else {
        stage_ = head_.chunked ? Stage::ChunkSize : Stage::Body;
        left_ = head_.chunked ? -1 : head_.contentLength;
    }
    // The caller looks at the head (a redirect, a proxy's answer) before the body is read.
    return progress_ = Progress::Head;
}

// Adds body bytes, decoded; false once the response ended (the body is full, or a coding is
// broken).
bool ResponseReader::deliver(const char* data, qsizetype size) {
    if (!decode(0, data, size)) {
        fail(QStringLiteral("compressed page is broken"));
        return false;
    }
    if (truncated_) {
        complete();
        return false;
    }
    return true;
}

bool ResponseReader::decode(std::size_t layer, const char* data, qsizetype size) {
    if (layer == decoders_.size()) {
        const qsizetype room = qsizetype(std::min<qint64>(size, maxBody_ - body_.size()));
        body_.append(data, room);
        // Enough: the page is made of what was read; the rest is never fetched or decoded.
        if (body_.size() >= maxBody_)
            truncated_ = true;
        return true;
    }
    Decoder& d = *decoders_[layer];
    char out[16 * 1024];
    while (!truncated_) {
        const qsizetype n = d.run(data, size, out, sizeof out);
        if (n < 0)
            return false;
        if (n > 0 && !decode(layer + 1, out, n))
            return false;
        // A body already full before the fault is complete, as it is when the bytes arrive
        // one by one; otherwise the fault ends the response.
        if (d.broken())
            return truncated_;
        if (n < qsizetype(sizeof out) && (size == 0 || d.ended()))
            return true;
    }
    return true;
}

} // namespace platform

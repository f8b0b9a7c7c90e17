// The page reader's response reading: an HTTP/1.x response fed whole and in pieces cut where
// the input says must end the same way; the body never passes its bound, and a plain body with
// a length is exactly that long.
#include "FuzzSupport.h"
#include "platform/web/HttpResponse.h"

#include <algorithm>
#include <cstdint>

using fuzzsupport::check;
using platform::ResponseReader;

namespace {

struct Outcome {
    ResponseReader::Progress progress;
    QByteArray body;
    QString reason;
    bool truncated;
    platform::ResponseHead head;
};

// Feeds `bytes` in pieces whose sizes come from `cuts` (none: whole), then an orderly close.
Outcome read(QByteArrayView bytes, QByteArrayView cuts, qint64 maxBody, bool orderly) {
    ResponseReader r(maxBody);
    ResponseReader::Progress p = ResponseReader::Progress::More;
    qsizetype at = 0, cut = 0;
    while (at < bytes.size() &&
           (p == ResponseReader::Progress::More || p == ResponseReader::Progress::Head)) {
        qsizetype n = bytes.size() - at;
        if (!cuts.isEmpty())
            n = std::min<qsizetype>(n, 1 + static_cast<unsigned char>(cuts[cut++ % cuts.size()]));
        p = r.add(bytes.sliced(at, n));
        at += n;
        while (p == ResponseReader::Progress::Head)
            p = r.add({});
    }
    if (p == ResponseReader::Progress::More)
        p = r.end(orderly);
    return {p, r.body(), r.reason(), r.truncated(), r.head()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    // First byte: the body's bound and how the connection ends; then up to 8 piece sizes.
    const qint64 maxBody = (data[0] & 0x80) ? 64 : 1 << 20;
    const bool orderly = data[0] & 0x40;
    const std::size_t cutCount = std::min<std::size_t>(data[0] & 0x07, size - 1) + 1;
    const QByteArrayView cuts(reinterpret_cast<const char*>(data + 1), qsizetype(cutCount - 1));
    const QByteArrayView bytes(reinterpret_cast<const char*>(data + cutCount),
                               qsizetype(size - cutCount));

    const Outcome whole = read(bytes, {}, maxBody, orderly);
    const Outcome bytewise = read(bytes, QByteArrayView("\0", 1), maxBody, orderly);
    const Outcome pieces = read(bytes, cuts, maxBody, orderly);
    for (const Outcome* other : {&bytewise, &pieces}) {
        check(other->progress == whole.progress, "every delivery ends the same way");
        check(other->body == whole.body, "every delivery gives the same body");
        check(other->reason == whole.reason, "every delivery gives the same reason");
        check(other->truncated == whole.truncated, "every delivery cuts the body alike");
    }
    check(whole.progress == ResponseReader::Progress::Done ||
              whole.progress == ResponseReader::Progress::Failed,
          "a closed connection ends the response");
    check(whole.body.size() <= maxBody, "the body stays within its bound");
    if (whole.progress == ResponseReader::Progress::Failed)
        check(whole.body.isEmpty() && !whole.reason.isEmpty(), "a failure gives a reason only");
    const platform::ResponseHead& h = whole.head;
    if (whole.progress == ResponseReader::Progress::Done && h.contentLength >= 0 &&
        h.codings.isEmpty() && !h.chunked && h.status != 204 && h.status != 304)
        check(whole.body.size() == std::min(h.contentLength, maxBody),
              "a plain body is as long as its Content-Length says");
    return 0;
}

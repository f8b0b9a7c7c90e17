#pragma once
// Compressed bodies for tests of the page reader: gzip and zlib ("deflate") streams of a text.
#include <QByteArray>

#include <zlib.h>

namespace testsupport {

// `text` compressed whole: gzip (windowBits 31), zlib (15) or raw deflate (-15).
inline QByteArray compressed(const QByteArray& text, int windowBits = 15 + 16) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&z, uLong(text.size()))) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.constData()));
    z.avail_in = uInt(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(out.size() - qsizetype(z.avail_out));
    deflateEnd(&z);
    return out;
}

inline QByteArray gzipped(const QByteArray& text) {
    return compressed(text, 15 + 16);
}

// `body` framed as chunks of at most `size` bytes, then the last chunk and `trailer`.
inline QByteArray chunked(const QByteArray& body, qsizetype size, const QByteArray& trailer = {}) {
    QByteArray out;
    for (qsizetype at = 0; at < body.size(); at += size) {
        const QByteArray piece = body.mid(at, size);
        out += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    }
    return out + "0\r\n" + trailer + "\r\n";
}

} // namespace testsupport

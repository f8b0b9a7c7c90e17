/*
 * Checks that ResponseReader accepts an HTTP/1 answer only when its body ended as its framing
 * says, and that the verdict does not depend on how the bytes were cut up on arrival. Most cases
 * are rows of raw bytes, a way for the connection to end and the expected body or reason;
 * expectRows passes them to read, which drives one reader through add and end and returns an
 * Outcome. The rest cover the status line, size bounds, chunk sizes, codings and the cut of a body
 * at its limit.
 */
#include "platform/web/HttpResponse.h"

#include "tests/support/Compress.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using platform::ResponseReader;
using testsupport::chunked;
using testsupport::gzipped;

// How the connection stands after the last byte: Open leaves it up, Fin closes it in order and
// Reset breaks it. The same bytes can be a page or a failure depending on this, as a body without
// a length ends only with the connection.
enum class End { Open, Fin, Reset };

struct Outcome {
    bool done = false;
    QByteArray body;
    QString reason;
    bool truncated = false;
    // Compares the body, the reason and the cut as well as the verdict, so two deliveries that
    // fail for different reasons do not count as equal.
    bool operator==(const Outcome&) const = default;
};

// Shows at most 60 bytes of the body, which keeps a failure message short when the body has
// thousands.
std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    return os << (o.done ? "done, body \"" + o.body.left(60).toStdString() + "\""
                         : "failed: " + o.reason.toStdString());
}

// Feeds `bytes` in pieces of `piece` bytes (0: whole), then ends the connection as `end` says.
// A final head is read on at once, as the page reader does.
Outcome read(const QByteArray& bytes, qsizetype piece, End end, qint64 maxBody = 1 << 20) {
    ResponseReader r(maxBody);
    ResponseReader::Progress p = ResponseReader::Progress::More;
    const qsizetype step = piece > 0 ? piece : std::max<qsizetype>(bytes.size(), 1);
    // Feeding stops as soon as the reader is done or has failed, so bytes past that point are not
    // handed over.
    for (qsizetype at = 0; at < bytes.size() && (p == ResponseReader::Progress::More ||
                                                 p == ResponseReader::Progress::Head);
         at += step) {
        p = r.add(QByteArrayView(bytes).sliced(at, std::min(step, bytes.size() - at)));
        // A piece may hold the head and the start of the body together. The empty add lets the
        // reader go on with what it already has; without it an answer fed whole would stop at Head
        // and count as not done.
        while (p == ResponseReader::Progress::Head)
            p = r.add({});
    }
    // The end is reported only to a reader that still wants bytes. With End::Open it is left
    // waiting at More, which the result below gives as not done.
    if (p == ResponseReader::Progress::More && end != End::Open)
        p = r.end(end == End::Fin);
    return {p == ResponseReader::Progress::Done, r.body(), r.reason(), r.truncated()};
}

const QByteArray Page = "14/12/07, 15:22:10\n";
const QByteArray Ok = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n";

// Completes a head that ends in CR LF, adding the length and the blank line. The length is that of
// the body as sent, so a compressed body must be passed in already compressed.
QByteArray withLength(const QByteArray& head, const QByteArray& body) {
    return head + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

struct Row {
    const char* name;
    QByteArray bytes;
    End end;
    bool done;
    QByteArray bodyOrReason; // the body when done, a piece of the reason when not
};

// Each row is read whole, a byte at a time and in pieces of 7 and 1000 bytes: every delivery
// must end the same way, as the row says.
void expectRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        const Outcome whole = read(row.bytes, 0, row.end);
        EXPECT_EQ(whole.done, row.done) << row.name << ": " << whole;
        if (row.done) {
            EXPECT_EQ(whole.body, row.bodyOrReason) << row.name;
        } else {
            // Only a piece of the reason is looked for, so a row does not fix the full wording.
            EXPECT_TRUE(whole.reason.contains(QString::fromLatin1(row.bodyOrReason)))
                << row.name << ": " << whole;
        }
        // Pieces of one byte split every CR LF, chunk size and header, and those of 7 put the
        // splits at shifting places. The whole Outcome is compared with that of the single read,
        // not just the verdict.
        for (const qsizetype piece : {1, 7, 1000})
            EXPECT_EQ(read(row.bytes, piece, row.end), whole)
                << row.name << ", in pieces of " << piece;
    }
}

TEST(ResponseReader, BodyCountsOnlyWhenItEndedAsItsFramingSays) {
    const QByteArray packed = gzipped(Page);
    // A gzip stream ends in 8 bytes of checksum and length, so taking 9 also removes the last byte
    // of the compressed data.
    const QByteArray cut = packed.left(packed.size() - 9); // the stream's end and its check lost
    const QByteArray gz = Ok + "Content-Encoding: gzip\r\n";
    // With a length or chunks the reader can finish while the connection is open, and an early
    // close is a failure. Without either only an orderly close ends the body, and a successful
    // plain answer must then also have ended its first line. A gzip stream has to be complete in
    // itself, even when the length or the chunks around it are. Chopping 5 bytes off a chunked
    // body removes the last chunk, a zero and two line ends.
    expectRows({
        {"close-delimited, orderly close", Ok + "\r\n" + Page, End::Fin, true, Page},
        {"close-delimited, reset", Ok + "\r\n" + Page, End::Reset, false, "reset"},
        {"close-delimited, still open", Ok + "\r\n" + Page, End::Open, false, ""},
        {"length reached, then open", withLength(Ok, Page), End::Open, true, Page},
        {"length not reached, orderly close", withLength(Ok, Page).chopped(3), End::Fin, false,
         "closed before the page ended"},
        {"chunked, complete", Ok + "Transfer-Encoding: chunked\r\n\r\n" + chunked(Page, 4),
         End::Open, true, Page},
        {"chunked, no last chunk, orderly close",
         Ok + "Transfer-Encoding: chunked\r\n\r\n" + chunked(Page, 4).chopped(5), End::Fin, false,
         "closed before the page ended"},
        {"gzip, close-delimited, whole", gz + "\r\n" + packed, End::Fin, true, Page},
        {"gzip, close-delimited, stream cut", gz + "\r\n" + cut, End::Fin, false,
         "compressed page cut short"},
        {"gzip, length of the cut stream", withLength(gz, cut), End::Open, false,
         "compressed page cut short"},
        {"gzip, chunked, stream cut", gz + "Transfer-Encoding: chunked\r\n\r\n" + chunked(cut, 5),
         End::Open, false, "compressed page cut short"},
        {"gzip, broken stream", withLength(gz, "not gzip at all"), End::Open, false,
         "compressed page is broken"},
        {"no answer at all", "", End::Fin, false, "without an answer"},
        {"head cut short", Ok, End::Fin, false, "closed before the page ended"},
        // A close in the first line looks like the page's end: the line must have ended.
        {"close-delimited, closed in the first line", Ok + "\r\n" + "17/12/26, 20:35:1", End::Fin,
         false, "closed before the first line ended"},
        {"close-delimited, closed before any text", Ok + "\r\n", End::Fin, false,
         "closed before the first line ended"},
        {"close-delimited, first line ended in CR", Ok + "\r\n" + "17/12/26, 20:35:10\r", End::Fin,
         true, "17/12/26, 20:35:10\r"},
        {"close-delimited error page without a line end", "HTTP/1.1 404 Not Found\r\n\r\nNo",
         End::Fin, true, "No"},
        {"no status line", "17/12/26, 20:35:10\n", End::Fin, false, "not an HTTP/1 answer"},
        {"no status line, kept open", "<html>", End::Open, false, "not an HTTP/1 answer"},
    });
}

TEST(ResponseReader, InterimAnswersAndTheFinalHeadInOneRead) {
    auto interim = [](const char* line) {
        return QByteArray("HTTP/1.1 ") + line + "\r\nLink: </s.css>; rel=preload\r\n\r\n";
    };
    // Exactly as many interim heads as the reader allows; the rows below check that this number
    // passes and that one more fails, which pins the bound from both sides.
    const QByteArray flood = interim("103 Early Hints").repeated(ResponseReader::MaxInterimHeads);
    expectRows({
        {"103 then 200", interim("103 Early Hints") + withLength(Ok, Page), End::Open, true, Page},
        {"100 then 200", interim("100 Continue") + withLength(Ok, Page), End::Open, true, Page},
        {"as many interim answers as allowed", flood + withLength(Ok, Page), End::Open, true, Page},
        {"one interim answer too many", flood + interim("103 Early Hints") + withLength(Ok, Page),
         End::Open, false, "interim answers"},
        {"101 is no page", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\n" + Page,
         End::Fin, false, "switched protocols"},
    });
}

TEST(ResponseReader, StatusLineIsHttp1ABlankAndThreeDigits) {
    // Bad lines differ from good ones in one detail each, such as a second blank, a fourth digit
    // or a missing one, a lower-case name or a status below 100. The reason phrase may be absent,
    // as in "HTTP/1.1 200".
    const struct {
        const char* line;
        bool good;
    } rows[] = {
        {"HTTP/1.1 200 OK", true},      {"HTTP/1.0 200 OK", true},
        {"HTTP/1.1 200", true},         {"HTTP/1.1 404 Not Found", true},
        {"HTTP/1.1\xff 200 OK", false}, {"HTTP/1.10 200 OK", false},
        {"HTTP/1.x 200 OK", false},     {"HTTP/2 200 OK", false},
        {"HTTP/1.1 2000 OK", false},    {"HTTP/1.1 200OK", false},
        {"HTTP/1.1 20 OK", false},      {"HTTP/1.1 099 OK", false},
        {"HTTP/1.1  200 OK", false},    {"http/1.1 200 OK", false},
        {"ICY 200 OK", false},
    };
    for (const auto& row : rows) {
        QString why;
        // Calls the head parser directly, without a reader, and needs the blank line that closes a
        // head.
        const auto head = platform::parseResponseHead(QByteArray(row.line) + "\r\n\r\n", &why);
        EXPECT_EQ(head.has_value(), row.good) << row.line;
        if (!row.good) {
            EXPECT_EQ(why, "not an HTTP/1 answer") << row.line;
        }
    }
}

TEST(ResponseReader, BoundsHoldHoweverTheBytesArrive) {
    const QByteArray ch = Ok + "Transfer-Encoding: chunked\r\n\r\n";
    // The two characters in front of the filler put this line past the bound. The row that must
    // pass uses 10 fewer, which leaves it 8 under.
    const QByteArray longExtension = "5;" + QByteArray(ResponseReader::MaxChunkLine, 'x') + "\r\n";
    const QByteArray bigTrailerLine = "X-T: " + QByteArray(ResponseReader::MaxHeadBytes, 'a');
    // Each line is 107 bytes and far below the bound, so only a count over the whole section can
    // refuse them: 700 lines make 74,900 bytes.
    const QByteArray manyTrailers =
        QByteArray("X-T: " + QByteArray(100, 'a') + "\r\n").repeated(700); // ~73 KiB
    expectRows({
        {"chunk-size line within its bound",
         ch + "5;" + QByteArray(ResponseReader::MaxChunkLine - 10, 'x') + "\r\nhello\r\n0\r\n\r\n",
         End::Open, true, "hello"},
        {"chunk-size line past its bound", ch + longExtension + "hello\r\n0\r\n\r\n", End::Open,
         false, "chunk-size line over"},
        {"trailer line past the bound", ch + "0\r\n" + bigTrailerLine + "\r\n\r\n", End::Open,
         false, "trailer section over"},
        {"trailer section past the bound", ch + "0\r\n" + manyTrailers + "\r\n", End::Open, false,
         "trailer section over"},
        {"trailers within the bound", ch + "2\r\nhi\r\n0\r\nX-A: 1\r\nX-B: 2\n\r\n", End::Open,
         true, "hi"},
        {"head past its bound",
         Ok + QByteArray("X-F: " + QByteArray(1000, 'a') + "\r\n").repeated(66) + "\r\n", End::Open,
         false, "answer head over"},
        {"head ends in LF CR LF", "HTTP/1.1 200 OK\nContent-Length: 2\n\r\nhi", End::Open, true,
         "hi"},
        {"head ends in LF LF", "HTTP/1.1 200 OK\nContent-Length: 2\n\nhi", End::Open, true, "hi"},
    });
}

TEST(ResponseReader, ChunkSizesAreHexDigitsOnly) {
    const QByteArray ch = Ok + "Transfer-Encoding: chunked\r\n\r\n";
    // Leading zeros, an extension after a semicolon and blanks after the number are accepted,
    // while a sign, a 0x prefix, a blank in front or inside and an empty size are refused. In
    // "13\r" the extra CR stands before the line's own CR LF.
    const struct {
        const char* sizeLine;
        bool good;
    } rows[] = {
        {"13", true},    {"013", true},   {"13;a=b", true},
        {"13 ;a", true}, {"13\t", true},  {"0x13", false},
        {"+13", false},  {"-13", false},  {" 13", false},
        {"13 x", false}, {"", false},     {"1 3", false},
        {"g", false},    {"13\r", false}, {"1000000000000000", false}, // past what a length holds
    };
    // The size is hexadecimal, so "13" announces 19 bytes. Taken as decimal it would leave 6 bytes
    // where the chunk's line end must be.
    const QByteArray data = QByteArray(0x13, 'z');
    for (const auto& row : rows) {
        const Outcome o = read(ch + row.sizeLine + "\r\n" + data + "\r\n0\r\n\r\n", 0, End::Fin);
        EXPECT_EQ(o.done, row.good) << "\"" << row.sizeLine << "\": " << o;
        if (row.good) {
            EXPECT_EQ(o.body, data) << row.sizeLine;
        }
    }
}

TEST(ResponseReader, CodingsAreUndoneOrRefused) {
    const QByteArray packed = gzipped(Page);
    // Codings come off in the reverse of the order they were applied: first the chunks, then the
    // transfer coding, then the content coding. The row with both packs the page twice and names
    // the transfer codings in two headers, which must be read as one list. Deflate is accepted
    // with and without its zlib wrapper. A transfer coding sets a length aside, so the rows
    // announcing 3 bytes still expect the whole page of 19.
    expectRows({
        {"gzip transfer coding before chunked",
         Ok + "Transfer-Encoding: gzip, chunked\r\n\r\n" + chunked(packed, 6), End::Open, true,
         Page},
        {"gzip content and transfer codings",
         Ok +
             "Content-Encoding: gzip\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: "
             "chunked\r\n\r\n" +
             chunked(gzipped(packed), 6),
         End::Open, true, Page},
        {"deflate as zlib data",
         withLength(Ok + "Content-Encoding: deflate\r\n", testsupport::compressed(Page, 15)),
         End::Open, true, Page},
        {"deflate sent raw",
         withLength(Ok + "Content-Encoding: deflate\r\n", testsupport::compressed(Page, -15)),
         End::Open, true, Page},
        {"identity changes nothing", withLength(Ok + "Content-Encoding: identity\r\n", Page),
         End::Open, true, Page},
        {"unknown content coding", withLength(Ok + "Content-Encoding: br\r\n", Page), End::Open,
         false, "unsupported content coding \"br\""},
        {"unknown transfer coding",
         Ok + "Transfer-Encoding: br, chunked\r\n\r\n" + chunked(Page, 6), End::Open, false,
         "unsupported transfer coding \"br\""},
        // Without "chunked" last the body runs to the connection's end.
        {"gzip transfer coding alone", Ok + "Transfer-Encoding: gzip\r\n\r\n" + packed, End::Fin,
         true, Page},
        {"identity transfer coding alone", Ok + "Transfer-Encoding: identity\r\n\r\n" + Page,
         End::Fin, true, Page},
        {"identity transfer coding over a length",
         Ok + "Transfer-Encoding: identity\r\nContent-Length: 3\r\n\r\n" + Page, End::Fin, true,
         Page},
        {"identity transfer coding, still open", Ok + "Transfer-Encoding: identity\r\n\r\n" + Page,
         End::Open, false, ""},
        {"chunked overrides a length",
         Ok + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(Page, 5),
         End::Open, true, Page},
    });
}

TEST(ResponseReader, BodyIsCutAtItsBoundAndCountsAsRead) {
    const QByteArray big(5000, 'b');
    // The bound applies to the text after decoding: the gzip answer must give 1000 bytes of its
    // 5000, however small it is when packed.
    for (const QByteArray& response :
         {withLength(Ok, big), Ok + "\r\n" + big,
          withLength(Ok + "Content-Encoding: gzip\r\n", gzipped(big))}) {
        for (const qsizetype piece : {0, 1, 333}) {
            // The connection stays open, so the body without a length can be done only because it
            // reached its bound. It also has no line end, which does not matter once the body is
            // cut.
            const Outcome o = read(response, piece, End::Open, 1000);
            EXPECT_TRUE(o.done) << o;
            EXPECT_TRUE(o.truncated);
            EXPECT_EQ(o.body, big.left(1000));
        }
    }
}

TEST(ResponseReader, BodyFullBeforeABrokenStreamEndsAlikeInOneReadOrMany) {
    // Text that compresses little, so that its first 1000 bytes come out well before the fault.
    QByteArray text;
    // Steps through scattered remainders, so neighbouring numbers have little in common for gzip
    // to shorten. Repeated text could pack so tightly that the damage below would reach the first
    // 1000 bytes.
    for (int i = 0; text.size() < 5000; ++i)
        text += QByteArray::number(i * 7919 % 10007) + ',';
    QByteArray packed = gzipped(text);
    // Overwrites bytes from the middle on and keeps the size, so the start still unpacks and the
    // fault comes only after the body is full.
    packed.replace(packed.size() / 2, packed.size() / 2, QByteArray(packed.size() / 2, '\xff'));
    const QByteArray response = withLength(Ok + "Content-Encoding: gzip\r\n", packed);
    // Read whole, the reader gets the good and the damaged bytes in one call; in small pieces the
    // body is full before the damage arrives. Both must end as done, since a fault past the bound
    // takes nothing from the text that is kept.
    for (const qsizetype piece : {0, 1, 7, 1000}) {
        const Outcome o = read(response, piece, End::Open, 1000);
        EXPECT_TRUE(o.done) << "in pieces of " << piece << ": " << o;
        EXPECT_EQ(o.body, text.left(1000)) << "in pieces of " << piece;
    }
}

} // namespace

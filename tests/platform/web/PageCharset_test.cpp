// How the browser turns a page's bytes into text under the charset the page declares.
#include "platform/web/HtmlDocument.h"

#include <QStringDecoder>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string pageText(const QByteArray& contentType, const QByteArray& body) {
    const auto document = platform::documentFromReply(QString::fromLatin1(contentType), body);
    return document->Body() ? document->Body()->InnerText() : "<no body>";
}

QByteArray everyByte() {
    QByteArray bytes;
    for (int b = 0; b < 256; ++b)
        bytes += char(b);
    return bytes;
}

TEST(PageCharset, DeclaredCharsetDecidesTheText) {
    struct Row {
        QByteArray type, body;
        std::string text;
    };
    const Row rows[] = {
        {"text/html; charset=us-ascii", "<p>14/12/07, 15:22:10</p>", "14/12/07, 15:22:10"},
        // Bytes past ASCII are not characters of it: one replacement character each.
        {"text/plain; charset=us-ascii", "caf\xe9 \x80\xff!", "caf\uFFFD \uFFFD\uFFFD!"},
        {"text/plain; charset=\"US-ASCII\"", "a\xc3\xa9", "a\uFFFD\uFFFD"},
        {"text/plain; charset=ANSI_X3.4-1968", "x\x7f\x80", "x\x7f\uFFFD"},
        {"text/plain; charset=iso646-us", "\xa0", "\uFFFD"},
        {"text/html; charset=iso-8859-1", "<p>caf\xe9 \xff</p>", "caf\u00e9 \u00ff"},
        {"text/plain; charset=l1", "\xff", "\u00ff"},
        {"text/plain; charset=iso-8859-01", "\xe9", "\u00e9"},
        {"text/plain; charset=windows-1252", "\x80\x81\x8d\x9f\xa0\xe9",
         "\u20ac\u0081\u008d\u0178\u00a0\u00e9"},
        {"text/plain; charset=CP1252", "\x93x\x94", "\u201cx\u201d"},
        {"text/plain; charset=utf-8", "caf\xc3\xa9", "caf\u00e9"},
        // Declared nowhere or unknown: UTF-8 when the bytes are UTF-8, else windows-1252.
        {"text/plain", "caf\xc3\xa9", "caf\u00e9"},
        {"text/plain", "caf\xe9 \x93x\x94", "caf\u00e9 \u201cx\u201d"},
        {"text/plain; charset=no-such-charset", "\x80", "\u20ac"},
        // A <meta> charset when the header names none.
        {"text/html", "<meta charset=\"us-ascii\"><p>\xe9</p>", "\uFFFD"},
        {"text/html", "<meta http-equiv=Content-Type content='text/html; charset=latin1'>\xe9",
         "\u00e9"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(pageText(r.type, r.body), r.text)
            << r.type.constData() << " / " << r.body.toHex().constData();
}

// Every byte under every name of the charsets decoded without ICU, against ICU's own converter
// of that name: the text must not change with the decoder.
TEST(PageCharset, SingleByteCharsetsDecodeEveryByteAsIcuDoes) {
    const char* names[] = {
        "US-ASCII",
        "us-ascii",
        "Us_Ascii",
        "ASCII",
        "ANSI_X3.4-1968",
        "ANSI_X3.4-1986",
        "ISO_646.irv:1991",
        "iso_646.irv:1983",
        "ISO646-US",
        "us",
        "csASCII",
        "iso-ir-6",
        "cp367",
        "ascii7",
        "646",
        "windows-20127",
        "ibm-367",
        "IBM367",
        "ISO-8859-1",
        "iso-8859-01",
        "ibm-819",
        "IBM819",
        "cp819",
        "latin1",
        "8859_1",
        "csISOLatin1",
        "iso-ir-100",
        "ISO_8859-1:1987",
        "l1",
        "819",
        "windows-1252",
        "cp1252",
        "ibm-5348",
        "ibm-5348_P100-1997",
    };
    const QByteArray bytes = everyByte();
    int comparedWithIcu = 0;
    for (const char* name : names) {
        const std::string ours = pageText(QByteArray("text/plain; charset=") + name, bytes);
        QStringDecoder icu(name);
        if (QStringConverter::encodingForName(name) || !icu.isValid())
            continue; // Qt's own decoder, or a Qt without ICU: nothing to compare with
        EXPECT_EQ(ours, QString(icu.decode(bytes)).toStdString()) << name;
        ++comparedWithIcu;
    }
    if (comparedWithIcu == 0)
        GTEST_SKIP() << "this Qt has no ICU converters to compare with";
}

} // namespace

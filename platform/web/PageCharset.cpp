#include "platform/web/PageCharset.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <optional>

namespace platform {

namespace {

QString charsetParameter(const QString& contentType) {
    const QStringList parts = contentType.split(u';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString p = parts[i].trimmed();
        if (p.startsWith(QLatin1String("charset="), Qt::CaseInsensitive)) {
            QString name = p.mid(8).trimmed();
            if (name.size() >= 2 && (name.front() == u'"' || name.front() == u'\''))
                name = name.mid(1, name.size() - 2);
            return name;
        }
    }
    return {};
}

// A charset named by a <meta> element near the start of the page.
QString metaCharset(const QByteArray& body) {
    static const QRegularExpression meta(
        QStringLiteral(R"(<meta[^>]+charset\s*=\s*["']?\s*([A-Za-z0-9_:.+-]+))"),
        QRegularExpression::CaseInsensitiveOption);
    const QString head = QString::fromLatin1(body.left(1024));
    const QRegularExpressionMatch m = meta.match(head);
    return m.hasMatch() ? m.captured(1) : QString();
}

// Charsets of one byte per character, decoded here: Qt knows most of their names only through
// ICU, whose converter tables then stay resident for the life of the process (the time page
// declares us-ascii). Each decodes every byte exactly as ICU's converter of that name does.
enum class SingleByte { Ascii, Latin1, Windows1252 };

// A charset name reduced the way ICU compares names: ASCII letters lower-cased, digits kept,
// everything else dropped, and a 0 dropped where it leads a number ("iso-8859-01").
QByteArray charsetKey(QByteArrayView name) {
    QByteArray key;
    bool afterDigit = false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c >= '0' && c <= '9') {
            const char next = i + 1 < name.size() ? name[i + 1] : '\0';
            if (c == '0' && !afterDigit && next >= '0' && next <= '9')
                continue;
            afterDigit = true;
            key += c;
        } else {
            afterDigit = false;
            if (c >= 'A' && c <= 'Z')
                key += char(c - 'A' + 'a');
            else if (c >= 'a' && c <= 'z')
                key += c;
        }
    }
    return key;
}

std::optional<SingleByte> singleByteCharset(const QString& name) {
    struct Alias {
        const char* name;
        SingleByte charset;
    };
    // ICU's aliases of US-ASCII, ISO-8859-1 and windows-1252.
    static constexpr Alias aliases[] = {
        {"US-ASCII", SingleByte::Ascii},
        {"ASCII", SingleByte::Ascii},
        {"ANSI_X3.4-1968", SingleByte::Ascii},
        {"ANSI_X3.4-1986", SingleByte::Ascii},
        {"ISO_646.irv:1991", SingleByte::Ascii},
        {"iso_646.irv:1983", SingleByte::Ascii},
        {"ISO646-US", SingleByte::Ascii},
        {"us", SingleByte::Ascii},
        {"csASCII", SingleByte::Ascii},
        {"iso-ir-6", SingleByte::Ascii},
        {"cp367", SingleByte::Ascii},
        {"ascii7", SingleByte::Ascii},
        {"646", SingleByte::Ascii},
        {"windows-20127", SingleByte::Ascii},
        {"ibm-367", SingleByte::Ascii},
        {"ISO-8859-1", SingleByte::Latin1},
        {"ibm-819", SingleByte::Latin1},
        {"cp819", SingleByte::Latin1},
        {"latin1", SingleByte::Latin1},
        {"8859_1", SingleByte::Latin1},
        {"csISOLatin1", SingleByte::Latin1},
        {"iso-ir-100", SingleByte::Latin1},
        {"ISO_8859-1:1987", SingleByte::Latin1},
        {"l1", SingleByte::Latin1},
        {"819", SingleByte::Latin1},
        {"windows-1252", SingleByte::Windows1252},
        {"cp1252", SingleByte::Windows1252},
        {"ibm-5348", SingleByte::Windows1252},
        {"ibm-5348_P100-1997", SingleByte::Windows1252},
    };
    const QByteArray key = charsetKey(name.toLatin1());
    if (key.isEmpty())
        return std::nullopt;
    for (const Alias& a : aliases)
        if (charsetKey(a.name) == key)
            return a.charset;
    return std::nullopt;
}

QString decodeSingleByte(SingleByte charset, const QByteArray& body) {
    if (charset == SingleByte::Latin1)
        return QString::fromLatin1(body);
    // windows-1252 at 0x80-0x9f; its five unassigned bytes stay the C1 controls.
    static constexpr char16_t upper1252[32] = {
        0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008d, 0x017d, 0x008f, 0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022,
        0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178};
    QString text(body.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (const char c : body) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            *out++ = b;
        else if (charset == SingleByte::Ascii)
            *out++ = 0xfffd; // not ASCII: one replacement character per byte
        else
            *out++ = b < 0xa0 ? upper1252[b - 0x80] : b;
    }
    return text;
}

// Decodes `body` as the charset called `name`; false when the name is not known.
bool decodeAs(const QString& name, const QByteArray& body, QString* out) {
    if (const std::optional<SingleByte> charset = singleByteCharset(name)) {
        *out = decodeSingleByte(*charset, body);
        return true;
    }
    QStringDecoder decoder(name.toLatin1().constData());
    if (!decoder.isValid())
        return false;
    *out = decoder.decode(body);
    return true;
}

} // namespace

QString decodePage(const QByteArray& body, const QString& contentType, bool html) {
    if (const auto bom = QStringConverter::encodingForData(body)) {
        QStringDecoder decoder(*bom);
        if (decoder.isValid())
            return decoder.decode(body);
    }
    QString text;
    const QString declared = charsetParameter(contentType);
    if (!declared.isEmpty() && decodeAs(declared, body, &text))
        return text;
    if (html) {
        const QString named = metaCharset(body);
        if (!named.isEmpty() && decodeAs(named, body, &text))
            return text;
    }
    QStringDecoder utf8(QStringConverter::Utf8);
    text = utf8.decode(body);
    if (!utf8.hasError())
        return text;
    return decodeSingleByte(SingleByte::Windows1252, body);
}

} // namespace platform

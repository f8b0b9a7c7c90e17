/*
 * Turns a server's reply into a document by its media type: HTML goes through bodyInnerText, other
 * text is kept as decoded, and anything else gets no body. An abandoned parse also ends as a
 * document without a body.
 */
#include "platform/web/HtmlDocument.h"

#include "platform/web/PageCharset.h"

namespace platform {

HtmlDocument::HtmlDocument(std::optional<std::string> bodyText) {
    if (bodyText)
        body_.emplace(std::move(*bodyText));
}

std::shared_ptr<const HtmlDocument>
documentFromReply(const QString& contentType, const QByteArray& body, const ParseLimits& limits) {
    // Parameters are dropped for the comparison: "Text/HTML; charset=utf-8" becomes "text/html".
    const QString mime = contentType.section(u';', 0, 0).trimmed().toLower();
    const bool html = mime.isEmpty() || mime == QLatin1String("text/html") ||
                      mime == QLatin1String("application/xhtml+xml");
    if (!html && !mime.startsWith(QLatin1String("text/")))
        return std::make_shared<HtmlDocument>(); // offered for download, not shown
    std::string text = decodePage(body, contentType, html).toStdString();
    if (!html)
        return std::make_shared<HtmlDocument>(std::move(text));
    return std::make_shared<HtmlDocument>(bodyInnerText(text, limits));
}

} // namespace platform

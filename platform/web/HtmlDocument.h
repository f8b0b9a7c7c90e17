#pragma once
// The document a browser makes of a page: its body and the body's text.
#include "platform/text/InnerText.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <string>

namespace platform {

// The body element of a loaded page.
class HtmlBody {
public:
    explicit HtmlBody(std::string innerText) : innerText_(std::move(innerText)) {}
    // The body's text as the browser renders it, UTF-8, lines separated by LF (an HTML page)
    // or as the server sent them (a plain text page).
    const std::string& InnerText() const { return innerText_; }

private:
    std::string innerText_;
};

// A loaded page.
class HtmlDocument {
public:
    explicit HtmlDocument(std::optional<std::string> bodyText = std::nullopt);
    // Null when the page has no body: nothing could be loaded, a frameset page, or content
    // that is not text.
    const HtmlBody* Body() const { return body_ ? &*body_ : nullptr; }

private:
    std::optional<HtmlBody> body_;
};

// The document a browser makes of a reply: `contentType` as the Content-Type header gave it,
// `body` the bytes received. Pure, for any thread; used by WebBrowser.
std::shared_ptr<const HtmlDocument> documentFromReply(const QString& contentType,
                                                      const QByteArray& body,
                                                      const ParseLimits& limits = {});

} // namespace platform

#pragma once
// How a page's bytes become text.
#include <QByteArray>
#include <QString>

namespace platform {

// The page as text, in the order a browser settles its encoding: byte order mark, the
// Content-Type charset, a <meta> charset (`html` pages only), then UTF-8 when the bytes are
// valid UTF-8 and the West European code page when not. `contentType` as the Content-Type
// header gave it. Pure, for any thread.
QString decodePage(const QByteArray& body, const QString& contentType, bool html);

} // namespace platform

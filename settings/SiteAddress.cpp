/*
 * Reads a one-line file that may replace the built-in base address and checks that the line is
 * nothing but a scheme, a host and an optional port. readSiteAddress fetches the text and sorts
 * out files that cannot be used, chooseSiteAddress tidies the line and picks the address, and
 * baseAddressError does the checking. Each failure falls back to the built-in address with a
 * message; an absent file falls back without one.
 */
#include "settings/SiteAddress.h"

#include "platform/os/RegularFile.h"
#include "platform/text/AsciiText.h"
#include "platform/text/OneLine.h"

#include <algorithm>
#include <filesystem>

namespace settings {

namespace {

// Longer than any address a person writes; a file beyond it is not the one-line file.
constexpr std::size_t MaxFileBytes = 4096;

using platform::ascii::isDigit;

bool isHostChar(char c) {
    return platform::ascii::isAlnum(c) || c == '.' || c == '-' || c == '_';
}

// Drops spaces and tabs but not line breaks, so that a second line is still there for
// baseAddressError to refuse.
std::string_view trimmed(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() &&
           platform::ascii::equalsIgnoreCase(s.substr(0, prefix.size()), prefix);
}

// The file's text as its one line: the line end after it and the blanks around it dropped,
// and one "/" at its end (the page's path is added to the address).
std::string_view theLine(std::string_view text) {
    // The order matters: the LF has to go before the CR in front of it can be seen, and both
    // before the blanks. Just one line end is dropped, so text ending in two is reported as more
    // than one line.
    if (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    if (!text.empty() && text.back() == '\r')
        text.remove_suffix(1);
    text = trimmed(text);
    if (text.size() > 1 && text.back() == '/' && text[text.size() - 2] != '/')
        text.remove_suffix(1);
    return text;
}

std::string shown(std::string_view line) {
    return "'" + platform::cutForDisplay(platform::escapeControls(line), 200) + "'";
}

} // namespace

std::string baseAddressError(std::string_view line) {
    const std::string what = shown(line);
    if (line.empty())
        return "no address in it";
    if (line.find('\n') != std::string_view::npos || line.find('\r') != std::string_view::npos)
        return "more than one line";
    std::string_view rest = line;
    if (startsWithNoCase(rest, "http://"))
        rest.remove_prefix(7);
    else if (startsWithNoCase(rest, "https://"))
        rest.remove_prefix(8);
    else
        return what + " does not begin with http:// or https://";

    std::string_view host = rest, port;
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        if (close == std::string_view::npos)
            return what + " has no ']' after its IPv6 address";
        // For "[::1]:8080" the bracket closes at index 4, so the host is the three characters
        // "::1", what follows is ":8080" and the port is "8080".
        host = rest.substr(1, close - 1);
        const std::string_view after = rest.substr(close + 1);
        if (host.empty() || !std::all_of(host.begin(), host.end(), [](char c) {
                return platform::ascii::isHexDigit(c) || c == ':' || c == '.';
            }))
            return what + " has no IPv6 address in its brackets";
        if (!after.empty() && after.front() != ':')
            return what + " has more than a host and a port";
        port = after.empty() ? after : after.substr(1);
        if (!after.empty() && port.empty())
            return what + " has no port number after ':'";
    } else {
        // The first colon ends the host, so an IPv6 address without brackets does not pass: "::1"
        // leaves an empty host, and "fe80::1" leaves ":1" as its port, which is not all digits.
        const auto colon = rest.find(':');
        host = rest.substr(0, colon);
        if (colon != std::string_view::npos) {
            port = rest.substr(colon + 1);
            if (port.empty())
                return what + " has no port number after ':'";
        }
        if (host.empty())
            return what + " names no host";
        // A path, a query or a user name fails here, because "/", "?" and "@" are not host
        // characters.
        if (!std::all_of(host.begin(), host.end(), isHostChar))
            return what + " has more than a host and a port";
    }
    if (!port.empty()) {
        // Has to come before std::stoi: five digits at most give 99999, so the conversion can
        // neither throw nor overflow. Leading zeros count towards the five.
        if (port.size() > 5 || !std::all_of(port.begin(), port.end(), isDigit))
            return what + " has more than a port number after ':'";
        const int n = std::stoi(std::string(port));
        if (n < 1 || n > 65535)
            return what + " has a port out of range (1 to 65535)";
    }
    return {};
}

SiteAddress chooseSiteAddress(const std::string& path, const std::optional<std::string>& text,
                              const std::string& builtIn) {
    if (!text)
        return {builtIn, "built in", {}};
    const std::string_view line = theLine(*text);
    if (std::string why = baseAddressError(line); !why.empty())
        return {builtIn, "built in",
                path + ": " + why + "; the built-in address " + builtIn + " is used"};
    std::string address(line);
    // The scheme as the program compares it.
    std::transform(address.begin(), address.begin() + address.find(':'), address.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return {address, "from " + path, {}};
}

SiteAddress readSiteAddress(const std::string& path, const std::string& builtIn) {
    const std::optional<platform::BoundedRead> file = platform::readRegularFile(path, MaxFileBytes);
    if (file && !file->cut)
        return chooseSiteAddress(path, file->bytes, builtIn);
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(path, ec);
    // status follows links, so a link whose target is gone counts as no file and gives no error.
    if (!file && !std::filesystem::exists(st))
        return chooseSiteAddress(path, std::nullopt, builtIn);
    // A file that was read gets here only when it was cut at the limit; its first line is not
    // used, even if it would be a good address.
    const char* why = file                                   ? "longer than one line"
                      : std::filesystem::is_regular_file(st) ? "cannot be read"
                                                             : "not a regular file";
    return {builtIn, "built in",
            path + ": " + why + "; the built-in address " + builtIn + " is used"};
}

} // namespace settings

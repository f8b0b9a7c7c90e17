#pragma once
// The time page's base address of a site: one system-wide file may set it for every user of
// the machine, so that an installed package can be pointed at the site's own time page without
// a rebuild. Without the file (or with a line that is no base address) the build's address
// stands.
#include <optional>
#include <string>
#include <string_view>

namespace settings {

// The system-wide file: one line, the base address (scheme, host, optional port).
inline constexpr char SiteAddressFile[] = "/etc/tivanel/base-address";

// Why `line` is not a base address ("http://" or "https://", a host name, an IPv4 address or
// an IPv6 address in brackets, an optional ":port" of 1 to 65535, nothing after), or empty when
// it is one.
std::string baseAddressError(std::string_view line);

struct SiteAddress {
    std::string address; // the base address in force
    std::string origin;  // where it came from: "from <file>" or "built in"
    std::string error; // why the file's text was not used; empty when it was, or when there is none
};

// The base address from the text of the file at `path` (nothing: there is no file), else
// `builtIn`. The text is one line; a line end after it and blanks around it do not count, nor
// does one "/" at its end.
SiteAddress chooseSiteAddress(const std::string& path, const std::optional<std::string>& text,
                              const std::string& builtIn);

// chooseSiteAddress with what the file at `path` holds now: a file that is there but cannot be
// read, or is no regular file, or is longer than a line can be, is an error too.
SiteAddress readSiteAddress(const std::string& path, const std::string& builtIn);

} // namespace settings

#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace timepage {

// Path and query of the time page (set for the whole build, where the program reads it too).
inline constexpr char PagePath[] = TIVANEL_WEB_PATH;

// The page's one line for the instant `secondsSinceEpoch`: "dd/mm/yy, hh:mm:ss" at GMT+0, two
// digits each, 24-hour clock, then a line break.
std::string pageLine(std::int64_t secondsSinceEpoch);

// What a request target (origin form "/path?query", or the absolute form a client talking to
// a proxy sends) names: the time page, the home page "/" (which says what this server is and
// where the time page is), or nothing of ours.
enum class Resource { Page, Home, Other };
Resource resourceOf(std::string_view target);

// The home page for the instant `secondsSinceEpoch`: a small HTML page that names the server,
// shows the time page's line and links to the time page.
std::string homePage(std::int64_t secondsSinceEpoch);

struct Answer {
    int status;
    std::string body; // sent for GET; a HEAD gets the same head without it
};

// What the server answers to `method` on `resource` when the clock reads `secondsSinceEpoch`:
// the page or the home page for GET or HEAD, "404 Not Found" for anything else.
Answer answer(std::string_view method, Resource resource, std::int64_t secondsSinceEpoch);

// The longest connection time-out libmicrohttpd holds: it counts in milliseconds in an unsigned
// int, so a longer one wraps round to a time-out of a moment.
inline constexpr unsigned MaxTimeoutSeconds = 4294967;

struct Options {
    std::string address = "127.0.0.1"; // an IPv4 or IPv6 address; "::" takes IPv4 too
    std::uint16_t port = 8123;         // 0: a free port, see Server::port()
    unsigned threads = 0;              // 0: one per processor; never more than the processors
    // Open connections at most; beyond it new ones wait in the listen queue. 0: as many as
    // the descriptor limit leaves room for. Never more than that room.
    unsigned maxConnections = 0;
    // A connection must bring a complete request head within this many seconds of opening or
    // of its previous answer, or it is closed (idle, slow and trickling clients alike).
    unsigned timeoutSeconds = 5; // 1 to MaxTimeoutSeconds
};

// Why `options` cannot be served as they stand (a thread count above `processors`, a time-out
// out of range, an address that is not an IP address), or empty when they can. `processors`:
// those this process may run on.
std::string optionError(const Options& options, unsigned processors);
unsigned processorCount();

// The addresses a client can use to reach a server listening on `listenAddress`:`port`, as the
// time page's URLs. A wildcard ("0.0.0.0", or "::", which takes IPv4 too) is no address a
// client can use: it stands for each of `hostAddresses` (this host's addresses, as
// hostAddresses() gives them) of its family, or for 127.0.0.1 when there are none.
std::vector<std::string> clientUrls(const std::string& listenAddress, std::uint16_t port,
                                    const std::vector<std::string>& hostAddresses);
// Whether `listenAddress` is a wildcard address (every address of the host).
bool isWildcard(const std::string& listenAddress);
// This host's IPv4 and IPv6 addresses (IPv6 link-local ones left out: they need an interface
// name to be reached), loopback first.
std::vector<std::string> hostAddresses();

// Serves the time page over HTTP/1.1 and 1.0 (keep-alive, HEAD, a Date on every answer) on
// threads of its own until it is destroyed.
class Server {
public:
    static constexpr unsigned MaxHeadBytes = 8 * 1024; // a longer request head is refused

    Server();
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Starts serving; false with the reason in `error` when it cannot (optionError first).
    bool start(const Options& options, std::string* error);
    std::uint16_t port() const;
    unsigned connectionCap() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};

} // namespace timepage

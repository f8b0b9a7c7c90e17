#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace timepage {

// Path and query of the time page (set for the whole build, where the program reads it too).
inline constexpr char PagePath[] = TIVANEL_WEB_PATH;

// The page's one line for the instant `secondsSinceEpoch`: "dd/mm/yy, hh:mm:ss" at GMT+0, two
// digits each, 24-hour clock, then a line break.
std::string pageLine(std::int64_t secondsSinceEpoch);

// Whether a request target (origin form "/path?query", or the absolute form a client talking
// to a proxy sends) names the time page.
bool isPageTarget(std::string_view target);

struct Answer {
    int status;
    std::string body; // sent for GET; a HEAD gets the same head without it
};

// What the server answers to `method` on a target that is the page (`page`, see isPageTarget)
// or not, when the clock reads `secondsSinceEpoch`: the page for GET or HEAD of the page,
// "404 Not Found" for anything else.
Answer answer(std::string_view method, bool page, std::int64_t secondsSinceEpoch);

struct Options {
    std::string address = "127.0.0.1"; // an IPv4 or IPv6 address; "::" takes IPv4 too
    std::uint16_t port = 8123;         // 0: a free port, see Server::port()
    unsigned threads = 0;              // 0: one per processor
    // Open connections at most; beyond it new ones wait in the listen queue. 0: as many as
    // the descriptor limit leaves room for. Never more than that room.
    unsigned maxConnections = 0;
    // A connection must bring a complete request head within this many seconds of opening or
    // of its previous answer, or it is closed (idle, slow and trickling clients alike).
    unsigned timeoutSeconds = 5;
};

// Serves the time page over HTTP/1.1 and 1.0 (keep-alive, HEAD, a Date on every answer) on
// threads of its own until it is destroyed.
class Server {
public:
    static constexpr unsigned MaxHeadBytes = 8 * 1024; // a longer request head is refused

    Server();
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Starts serving; false with the reason in `error` when it cannot.
    bool start(const Options& options, std::string* error);
    std::uint16_t port() const;
    unsigned connectionCap() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};

} // namespace timepage

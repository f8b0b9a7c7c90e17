#include "tools/timepage/TimePage.h"

#include <microhttpd.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <malloc.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>
#include <unordered_set>

namespace timepage {

std::string pageLine(std::int64_t secondsSinceEpoch) {
    const std::time_t t = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char line[32];
    std::snprintf(line, sizeof line, "%02d/%02d/%02d, %02d:%02d:%02d\n", tm.tm_mday, tm.tm_mon + 1,
                  tm.tm_year % 100, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return line;
}

Resource resourceOf(std::string_view target) {
    // The absolute form, as a client talking to a proxy sends it.
    for (std::string_view scheme : {"http://", "https://"}) {
        if (target.substr(0, scheme.size()) == scheme) {
            const auto path = target.find('/', scheme.size());
            target = path == std::string_view::npos ? std::string_view("/") : target.substr(path);
            break;
        }
    }
    if (target == PagePath)
        return Resource::Page;
    return target == "/" ? Resource::Home : Resource::Other;
}

std::string homePage(std::int64_t secondsSinceEpoch) {
    std::string line = pageLine(secondsSinceEpoch);
    line.pop_back();
    return std::string("<!DOCTYPE html>\n"
                       "<html><head><meta charset=\"us-ascii\"><title>tivanel-timepage</title>"
                       "</head>\n<body>\n<h1>tivanel-timepage</h1>\n"
                       "<p>The reference time page server of Tivanel: it serves this host's "
                       "clock at GMT+0.</p>\n<p>Now at GMT+0: ") +
           line + "</p>\n<p>The time page: <a href=\"" + PagePath + "\">" + PagePath +
           "</a></p>\n</body></html>\n";
}

namespace {

// What `method` on `resource` is answered with: the page or the home page for GET or HEAD,
// nothing of ours (404) otherwise.
Resource answered(std::string_view method, Resource resource) {
    return method == "GET" || method == "HEAD" ? resource : Resource::Other;
}

} // namespace

Answer answer(std::string_view method, Resource resource, std::int64_t secondsSinceEpoch) {
    switch (answered(method, resource)) {
    case Resource::Page:
        return {200, pageLine(secondsSinceEpoch)};
    case Resource::Home:
        return {200, homePage(secondsSinceEpoch)};
    case Resource::Other:
        break;
    }
    return {404, "Not Found\n"};
}

unsigned processorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return unsigned(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

std::string optionError(const Options& options, unsigned processors) {
    in6_addr any;
    if (inet_pton(AF_INET, options.address.c_str(), &any) != 1 &&
        inet_pton(AF_INET6, options.address.c_str(), &any) != 1)
        return "not an IP address: " + options.address;
    // More threads than processors serve no faster; each one costs a stack and descriptors,
    // and a mistyped count would run the server out of them.
    if (options.threads > processors)
        return "--threads " + std::to_string(options.threads) + " is more than the " +
               std::to_string(processors) +
               " processors this server may run on (0: one thread per processor)";
    if (options.timeoutSeconds < 1 || options.timeoutSeconds > MaxTimeoutSeconds)
        return "--timeout " + std::to_string(options.timeoutSeconds) + " is out of range: 1 to " +
               std::to_string(MaxTimeoutSeconds) + " seconds";
    return {};
}

namespace {

// The family of an address text, AF_UNSPEC when it is none; `bytes` gets the address.
int familyOf(const std::string& text, in6_addr* bytes) {
    if (inet_pton(AF_INET, text.c_str(), bytes) == 1)
        return AF_INET;
    if (inet_pton(AF_INET6, text.c_str(), bytes) == 1)
        return AF_INET6;
    return AF_UNSPEC;
}

std::string pageUrl(const std::string& address, std::uint16_t port) {
    const bool v6 = address.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + address + "]" : address) + ":" + std::to_string(port) + PagePath;
}

} // namespace

bool isWildcard(const std::string& listenAddress) {
    in6_addr bytes{};
    const int family = familyOf(listenAddress, &bytes);
    const auto* b = reinterpret_cast<const unsigned char*>(&bytes);
    const std::size_t length = family == AF_INET ? 4 : family == AF_INET6 ? 16 : 0;
    return length > 0 && std::all_of(b, b + length, [](unsigned char c) { return c == 0; });
}

std::vector<std::string> clientUrls(const std::string& listenAddress, std::uint16_t port,
                                    const std::vector<std::string>& hostAddresses) {
    if (!isWildcard(listenAddress))
        return {pageUrl(listenAddress, port)};
    in6_addr bytes{};
    const bool anyFamily = familyOf(listenAddress, &bytes) == AF_INET6;
    std::vector<std::string> urls;
    for (const std::string& address : hostAddresses) {
        const int family = familyOf(address, &bytes);
        if (family == AF_INET || (anyFamily && family == AF_INET6))
            urls.push_back(pageUrl(address, port));
    }
    if (urls.empty())
        urls.push_back(pageUrl("127.0.0.1", port));
    return urls;
}

std::vector<std::string> hostAddresses() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return {};
    std::vector<std::string> loopback, others;
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || !(a->ifa_flags & IFF_UP))
            continue;
        char text[INET6_ADDRSTRLEN] = {};
        const int family = a->ifa_addr->sa_family;
        if (family == AF_INET) {
            inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr, text,
                      sizeof text);
        } else if (family == AF_INET6) {
            const in6_addr& six = reinterpret_cast<const sockaddr_in6*>(a->ifa_addr)->sin6_addr;
            if (IN6_IS_ADDR_LINKLOCAL(&six))
                continue;
            inet_ntop(AF_INET6, &six, text, sizeof text);
        } else {
            continue;
        }
        ((a->ifa_flags & IFF_LOOPBACK) ? loopback : others).emplace_back(text);
    }
    freeifaddrs(list);
    loopback.insert(loopback.end(), others.begin(), others.end());
    return loopback;
}

// --- the server ---------------------------------------------------------------------------------

namespace {

using Clock = std::chrono::steady_clock;

// Descriptors kept back from the connection cap for the listening socket, each thread's event
// descriptors, standard streams and what the process had open already.
constexpr unsigned ReservedDescriptors = 32;

// One open connection, known from its opening to its closing.
struct Connection {
    int fd;
    std::atomic<Clock::rep> deadline; // a complete request head is due by then
    bool cut = false;
};

Clock::rep deadlineFromNow(unsigned seconds) {
    return (Clock::now() + std::chrono::seconds(seconds)).time_since_epoch().count();
}

// The answers of one second, each built at its first request and queued for every request of
// that second on this thread. Building an answer (the line through snprintf, a copy of the
// body, the header allocations, and their release) cost as much as the rest of the request's
// work in this process together. The clock is still read for every request: an answer is
// only reused within the second it was built for. libmicrohttpd counts the connections that
// still send a response, so one replaced at the next second lives until they are done.
class AnswerCache {
public:
    AnswerCache() = default;
    AnswerCache(const AnswerCache&) = delete;
    AnswerCache& operator=(const AnswerCache&) = delete;
    ~AnswerCache() {
        for (Slot& slot : slots)
            drop(slot);
    }

    // The response to `method` on `resource` at `second`, and its status; null when none
    // can be built.
    MHD_Response* get(std::string_view method, Resource resource, std::int64_t second,
                      unsigned* status) {
        Slot& slot = slots[int(answered(method, resource))];
        if (!slot.response || slot.second != second) {
            drop(slot);
            const Answer a = answer(method, resource, second);
            slot.response = MHD_create_response_from_buffer(
                a.body.size(), const_cast<char*>(a.body.data()), MHD_RESPMEM_MUST_COPY);
            if (!slot.response)
                return nullptr;
            if (MHD_add_response_header(slot.response, MHD_HTTP_HEADER_CONTENT_TYPE,
                                        "text/html; charset=us-ascii") != MHD_YES ||
                // Every request must reach the clock: a cached time is a wrong time.
                MHD_add_response_header(slot.response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store") !=
                    MHD_YES) {
                drop(slot);
                return nullptr;
            }
            slot.second = second;
            slot.status = unsigned(a.status);
        }
        *status = slot.status;
        return slot.response;
    }

private:
    struct Slot {
        std::int64_t second = 0;
        unsigned status = 0;
        MHD_Response* response = nullptr;
    };
    static void drop(Slot& slot) {
        if (slot.response)
            MHD_destroy_response(slot.response);
        slot.response = nullptr;
    }
    Slot slots[3]; // by the resource answered: the page, the home page, 404
};

// Marks of a request: set when its request line is read, moved on when its head is complete.
enum Mark { PageLine, PageHead, HomeLine, HomeHead, OtherLine, OtherHead };
Mark marks[] = {PageLine, PageHead, HomeLine, HomeHead, OtherLine, OtherHead};

} // namespace

struct Server::Impl {
    MHD_Daemon* daemon = nullptr;
    Options options;
    unsigned cap = 0;
    std::uint16_t port = 0;

    // MHD closes a connection that stays silent, but not one that trickles a byte now and
    // then (a slow-loris client holding its slot for good): the watchdog shuts down every
    // connection whose deadline has passed, and MHD then closes it as closed by the client.
    std::mutex mutex; // guards `open` and `stopping`; held while a connection is shut down
    std::condition_variable wake;
    std::unordered_set<Connection*> open;
    bool stopping = false;
    std::thread watchdog;

    // The C library keeps what a burst of connections freed (libmicrohttpd takes each
    // connection's memory pool, 8 KiB here, from malloc, on the worker threads' arenas) for
    // reuse instead of returning it: after 10000 connections closed the server stayed near
    // its peak, some 50 MB over its idle size. Once the open connections fall to a quarter of
    // a peak of at least TrimPeak, the watchdog hands the free memory back (malloc_trim).
    static constexpr std::size_t TrimPeak = 256;
    std::size_t peak = 0; // open connections at most since the last hand-back
    bool trimDue = false;

    // MHD's messages: why it cannot start (a port in use) is worth showing; once it serves,
    // what it says is about single clients (a malformed request, a closed socket), and a
    // hostile client must not be able to fill the log.
    std::atomic<bool> serving = false;
    static void log(void* cls, const char* format, va_list args) {
        if (!static_cast<Impl*>(cls)->serving) {
            std::fputs("tivanel-timepage: ", stderr);
            std::vfprintf(stderr, format, args);
        }
    }

    static void* onRequestLine(void*, const char* uri, MHD_Connection*) {
        switch (resourceOf(uri)) {
        case Resource::Page:
            return &marks[PageLine];
        case Resource::Home:
            return &marks[HomeLine];
        case Resource::Other:
            break;
        }
        return &marks[OtherLine];
    }

    static void onConnection(void* cls, MHD_Connection* connection, void** context,
                             MHD_ConnectionNotificationCode code) {
        auto* self = static_cast<Impl*>(cls);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            const MHD_ConnectionInfo* info =
                MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
            auto* c = new Connection{info ? info->connect_fd : -1,
                                     deadlineFromNow(self->options.timeoutSeconds)};
            *context = c;
            std::lock_guard lock(self->mutex);
            self->open.insert(c);
            self->peak = std::max(self->peak, self->open.size());
            if (self->open.size() == 1)
                self->wake.notify_one();
        } else if (auto* c = static_cast<Connection*>(*context)) {
            // Called before MHD closes the descriptor: the watchdog never touches a number
            // that has been handed on to another connection.
            {
                std::lock_guard lock(self->mutex);
                self->open.erase(c);
                if (self->peak >= TrimPeak && self->open.size() <= self->peak / 4 &&
                    !self->trimDue) {
                    self->trimDue = true;
                    self->wake.notify_one();
                }
            }
            delete c;
            *context = nullptr;
        }
    }

    static MHD_Result onRequest(void* cls, MHD_Connection* connection, const char*,
                                const char* method, const char*, const char*,
                                std::size_t* uploadSize, void** requestMark) {
        auto* self = static_cast<Impl*>(cls);
        const Mark* mark = *requestMark ? static_cast<Mark*>(*requestMark) : &marks[OtherLine];
        // MHD keeps a connection open only for an answer given after the request's first
        // call (the head), once any body has been read (and here dropped).
        if (*mark == PageLine || *mark == HomeLine || *mark == OtherLine) {
            *requestMark = &marks[*mark + 1];
            return MHD_YES;
        }
        if (*uploadSize != 0) {
            *uploadSize = 0;
            return MHD_YES;
        }
        if (const MHD_ConnectionInfo* info =
                MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT)) {
            if (auto* c = static_cast<Connection*>(info->socket_context))
                c->deadline = deadlineFromNow(self->options.timeoutSeconds);
        }
        // The clock is read once the whole request head is in.
        const Resource resource = *mark == PageHead   ? Resource::Page
                                  : *mark == HomeHead ? Resource::Home
                                                      : Resource::Other;
        // One cache per serving thread: no lock on the way of a request.
        thread_local AnswerCache answers;
        unsigned status = 0;
        MHD_Response* response = answers.get(method, resource, std::time(nullptr), &status);
        return response ? MHD_queue_response(connection, status, response) : MHD_NO;
    }

    void watch() {
        std::unique_lock lock(mutex);
        while (!stopping) {
            if (trimDue) {
                trimDue = false;
                peak = open.size();
                lock.unlock();
                malloc_trim(0);
                lock.lock();
                continue;
            }
            if (open.empty()) {
                wake.wait(lock);
                continue;
            }
            const Clock::rep now = Clock::now().time_since_epoch().count();
            Clock::rep next = deadlineFromNow(options.timeoutSeconds);
            for (Connection* c : open) {
                const Clock::rep due = c->deadline;
                if (due > now)
                    next = std::min(next, due);
                else if (!c->cut && c->fd >= 0) {
                    shutdown(c->fd, SHUT_RDWR);
                    c->cut = true;
                }
            }
            // A little later than the first deadline, so that deadlines close together are
            // handled in one pass.
            wake.wait_until(lock, Clock::time_point(Clock::duration(next)) +
                                      std::chrono::milliseconds(50));
        }
    }

    void stop() {
        if (daemon)
            MHD_stop_daemon(daemon);
        daemon = nullptr;
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_one();
        if (watchdog.joinable())
            watchdog.join();
    }
};

namespace {

// The descriptor limit, raised to the hard limit when `want` needs it; returns the soft limit.
rlim_t descriptorLimit(rlim_t want) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1024;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < want) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? want : std::min(want, limit.rlim_max);
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    return limit.rlim_cur == RLIM_INFINITY ? want : limit.rlim_cur;
}

// Default cap: connections enough for a large site's machines polling at once.
constexpr unsigned DefaultMaxConnections = 10000;

} // namespace

Server::Server() : impl(std::make_unique<Impl>()) {}

Server::~Server() {
    impl->stop();
}

bool Server::start(const Options& options, std::string* error) {
    const unsigned processors = processorCount();
    if (std::string why = optionError(options, processors); !why.empty()) {
        *error = why;
        return false;
    }
    impl->options = options;

    sockaddr_storage address{};
    unsigned flags = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_USE_ERROR_LOG | MHD_USE_TURBO;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    if (inet_pton(AF_INET, options.address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(options.port);
    } else if (inet_pton(AF_INET6, options.address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(options.port);
        flags |= IN6_IS_ADDR_UNSPECIFIED(&v6->sin6_addr) ? MHD_USE_DUAL_STACK : MHD_USE_IPv6;
    }

    const unsigned threads = options.threads ? options.threads : processors;
    const unsigned wanted = options.maxConnections ? options.maxConnections : DefaultMaxConnections;
    const rlim_t limit = descriptorLimit(rlim_t(wanted) + ReservedDescriptors + 2 * threads);
    const rlim_t room =
        limit > ReservedDescriptors + 2 * threads ? limit - ReservedDescriptors - 2 * threads : 1;
    impl->cap = unsigned(std::min<rlim_t>(wanted, room));
    impl->cap = std::max(impl->cap, threads); // each thread takes a share of the cap

    impl->watchdog = std::thread([this] { impl->watch(); });
    impl->daemon = MHD_start_daemon(
        flags, options.port, nullptr, nullptr, &Impl::onRequest, impl.get(),
        MHD_OPTION_EXTERNAL_LOGGER, &Impl::log, impl.get(), MHD_OPTION_SOCK_ADDR,
        reinterpret_cast<sockaddr*>(&address), MHD_OPTION_THREAD_POOL_SIZE,
        threads > 1 ? threads : 0u, MHD_OPTION_CONNECTION_LIMIT, impl->cap,
        MHD_OPTION_CONNECTION_TIMEOUT, impl->options.timeoutSeconds,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, std::size_t(MaxHeadBytes),
        MHD_OPTION_LISTEN_BACKLOG_SIZE, 1024u, MHD_OPTION_URI_LOG_CALLBACK, &Impl::onRequestLine,
        impl.get(), MHD_OPTION_NOTIFY_CONNECTION, &Impl::onConnection, impl.get(), MHD_OPTION_END);
    if (!impl->daemon) {
        impl->stop();
        *error = "cannot serve on " + options.address + " port " + std::to_string(options.port);
        return false;
    }
    const MHD_DaemonInfo* info = MHD_get_daemon_info(impl->daemon, MHD_DAEMON_INFO_BIND_PORT);
    impl->port = info ? info->port : options.port;
    impl->serving = true;
    return true;
}

std::uint16_t Server::port() const {
    return impl->port;
}

unsigned Server::connectionCap() const {
    return impl->cap;
}

} // namespace timepage

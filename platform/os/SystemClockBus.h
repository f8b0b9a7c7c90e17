#pragma once
// The one call the clock routine makes to the system's time service, spoken over the system
// bus by the program itself: the connection, its authentication and the answer all run under
// one deadline on the caller's thread, so that a bus that accepts and never answers cannot hold
// the program.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace platform::timebus {

// Marshals a method call (little-endian D-Bus message) with no body or with `body` of
// `signature`. Pure.
QByteArray methodCall(std::uint32_t serial, const char* destination, const char* path,
                      const char* interface, const char* member, bool interactive,
                      const char* signature = nullptr, const QByteArray& body = {});
// The body of SetTime(x usec_utc, b relative, b interactive).
QByteArray setTimeBody(std::int64_t usec, bool relative, bool interactive);

// What came back for a call.
struct Reply {
    bool error = false;
    QString errorName;
    QString message; // an error's first string argument
};

// Reads messages from the bus's bytes as they come. Pure.
class ReplyReader {
public:
    static constexpr qsizetype MaxMessage = 64 * 1024;
    explicit ReplyReader(std::uint32_t serial) : serial_(serial) {}
    // Adds bytes; returns the reply to the call once it is complete. `broken` is set when the
    // bytes are not D-Bus messages (or one is too large).
    std::optional<Reply> feed(const QByteArray& bytes, bool* broken);

private:
    std::uint32_t serial_;
    QByteArray in_;
};

// The outcome of asking: answered (with `reply`), or `unreachable` with the reason.
struct Outcome {
    bool reached = false;
    Reply reply;
    QString unreachable;
};

// Asks the time service on the bus at `address` (D-Bus address syntax; the unix transport) to
// move the clock by `deltaUs`, within `timeoutMs` for everything. With an application object the
// event loop keeps turning meanwhile; without one the call blocks, still bounded.
Outcome askSetTime(const QString& address, std::int64_t deltaUs, bool interactive, int timeoutMs);

// DBUS_SYSTEM_BUS_ADDRESS, or the standard socket.
QString systemBusAddress();

} // namespace platform::timebus

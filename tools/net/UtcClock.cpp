#include "tools/net/UtcClock.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace netclock {

namespace {

constexpr std::int64_t NsPerSecond = 1000000000;
constexpr int replyTimeoutMs = 25000;

std::int64_t realTimeNs() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return std::int64_t(ts.tv_sec) * NsPerSecond + ts.tv_nsec;
}

std::string reasonOf(const QDBusError& e) {
    const std::string detail =
        e.message().isEmpty() ? e.name().toStdString() : e.message().toStdString();
    if (e.type() == QDBusError::NoReply || e.type() == QDBusError::Timeout ||
        e.type() == QDBusError::TimedOut)
        return "Permission denied; the time service did not answer (" + detail + ")";
    return "Permission denied; the time service refused: " + detail;
}

// The time service applies the step to the clock as it reads when it acts, which an
// authorisation prompt may delay.
platform::ClockResult askTimeService(std::int64_t deltaUs, bool interactive) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return {false, "Permission denied; the time service cannot be reached (" +
                           bus.lastError().message().toStdString() + ")"};
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.timedate1"), QStringLiteral("/org/freedesktop/timedate1"),
        QStringLiteral("org.freedesktop.timedate1"), QStringLiteral("SetTime"));
    call << qlonglong(deltaUs) << true << interactive;
    call.setInteractiveAuthorizationAllowed(interactive);
    const QDBusMessage reply = bus.call(call, QDBus::Block, replyTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage)
        return {false, reasonOf(QDBusError(reply))};
    return {};
}

} // namespace

platform::ClockResult setClockUtc(std::int64_t unixNs, bool interactive) {
    std::int64_t secs = unixNs / NsPerSecond;
    std::int64_t ns = unixNs % NsPerSecond;
    if (ns < 0) {
        ns += NsPerSecond;
        --secs;
    }
    const timespec target{std::time_t(secs), long(ns)};
    if (clock_settime(CLOCK_REALTIME, &target) == 0)
        return {};
    const int err = errno;
    if (err != EPERM)
        return {false, std::strerror(err)};
    return askTimeService((unixNs - realTimeNs()) / 1000, interactive);
}

} // namespace netclock

#include "platform/SystemClock.h"

#include "platform/EventLoop.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace platform {

namespace {

constexpr int replyTimeoutMs = 25000;

std::int64_t microseconds(const timespec& ts) {
    return std::int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

std::string reasonOf(const QDBusError& e) {
    const QString name = e.name();
    const std::string detail = e.message().toStdString();
    if (name == QLatin1String("org.freedesktop.timedate1.AutomaticTimeSyncEnabled"))
        return "Automatic time synchronization is enabled";
    if (e.type() == QDBusError::AccessDenied ||
        name == QLatin1String("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired") ||
        name.startsWith(QLatin1String("org.freedesktop.PolicyKit1.Error.")))
        return "Permission denied";
    if (e.type() == QDBusError::ServiceUnknown || e.type() == QDBusError::UnknownObject ||
        e.type() == QDBusError::UnknownInterface || e.type() == QDBusError::UnknownMethod ||
        name.startsWith(QLatin1String("org.freedesktop.DBus.Error.Spawn.")))
        return "Permission denied, and there is no time service to ask (" + detail + ")";
    if (e.type() == QDBusError::NoReply || e.type() == QDBusError::Timeout ||
        e.type() == QDBusError::TimedOut)
        return "Permission denied, and the time service did not answer";
    return "The time service refused: " + (detail.empty() ? name.toStdString() : detail);
}

// Asks timedated to move the clock by `deltaUs`. Its polkit check may wait for the user, so
// the delta is relative: timedated applies it to the clock as it reads when it finally acts.
ClockResult askTimeService(std::int64_t deltaUs, bool interactive) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return {false, "Permission denied, and the time service cannot be reached (" +
                           bus.lastError().message().toStdString() + ")"};
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.timedate1"), QStringLiteral("/org/freedesktop/timedate1"),
        QStringLiteral("org.freedesktop.timedate1"), QStringLiteral("SetTime"));
    call << qlonglong(deltaUs) << true << interactive;
    call.setInteractiveAuthorizationAllowed(interactive);

    QDBusMessage reply;
    if (QCoreApplication::instance()) {
        QDBusPendingCall pending = bus.asyncCall(call, replyTimeoutMs);
        QDBusPendingCallWatcher watcher(pending);
        bool answered = false;
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished,
                         [&answered] { answered = true; });
        if (!waitUntil([&] { return answered || pending.isFinished(); }))
            return {false, "The program is ending"};
        reply = pending.reply();
    } else {
        reply = bus.call(call, QDBus::Block, replyTimeoutMs);
    }
    if (reply.type() == QDBusMessage::ErrorMessage)
        return {false, reasonOf(QDBusError(reply))};
    return {};
}

} // namespace

ClockResult setSystemClock(const LocalDateTime& t, bool interactive) {
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_isdst = -1;
    tm.tm_wday = -1; // mktime fills it in on success; -1 alone is a valid result
    const std::time_t secs = std::mktime(&tm);
    if (tm.tm_wday == -1)
        return {false, "The time is outside the range this system can hold"};
    const timespec target{secs, long(t.millisecond) * 1000000L};
    if (clock_settime(CLOCK_REALTIME, &target) == 0)
        return {};
    const int err = errno;
    if (err != EPERM)
        return {false, std::strerror(err)};

    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return askTimeService(microseconds(target) - microseconds(now), interactive);
}

} // namespace platform

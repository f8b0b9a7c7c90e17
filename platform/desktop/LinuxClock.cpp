#include "platform/desktop/LinuxSystem.h"

#include "platform/os/SystemClock.h"

#include "platform/os/RegularFile.h"

#include <grp.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace platform {

ZoneOffset LinuxSystem::zoneNow() {
    return zoneAt(std::int64_t(::time(nullptr)));
}

ZoneOffset LinuxSystem::zoneOffsetAt(std::int64_t unixSeconds) {
    return zoneAt(unixSeconds);
}

bool LinuxSystem::clockGroupWouldHelp() {
    // Where the package puts its rule. A rule a site wrote itself may name other groups, and
    // then the group tivanel is no advice.
    if (!pathExists("/usr/share/polkit-1/rules.d/50-tivanel.rules"))
        return false;
    const group* g = ::getgrnam("tivanel");
    if (!g)
        return false;
    const gid_t wanted = g->gr_gid;
    if (::getegid() == wanted)
        return false;
    // The groups this session's processes carry: a user added since logging in is not in them
    // yet, and logging in again is still the advice.
    const int count = ::getgroups(0, nullptr);
    if (count < 0)
        return false;
    std::vector<gid_t> groups(std::size_t(count) + 1);
    const int got = ::getgroups(int(groups.size()), groups.data());
    if (got < 0)
        return false;
    groups.resize(std::size_t(got));
    return std::find(groups.begin(), groups.end(), wanted) == groups.end();
}

LocalDateTime LinuxSystem::now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    localtime_r(&ts.tv_sec, &tm);
    return {tm.tm_year + 1900,        tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
            int(ts.tv_nsec / 1000000)};
}

ClockResult LinuxSystem::setLocalTime(const LocalDateTime& t, bool interactive) {
    return setSystemClock(t, interactive);
}

void LinuxSystem::setLateClockAnswerHandler(std::function<void(const std::string&)> handler) {
    setLateTimeServiceAnswerHandler(std::move(handler));
}

} // namespace platform

#include "platform/windows/desktop/WindowsSystem.h"

#include "platform/os/SystemClock.h"

#include <windows.h>

#include <ctime>

namespace platform {

LocalDateTime WindowsSystem::now() {
    SYSTEMTIME st{};
    GetLocalTime(&st);
    return {st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds};
}

ZoneOffset WindowsSystem::zoneNow() {
    return zoneAt(std::int64_t(std::time(nullptr)));
}

ZoneOffset WindowsSystem::zoneOffsetAt(std::int64_t unixSeconds) {
    return zoneAt(unixSeconds);
}

bool WindowsSystem::clockGroupWouldHelp() {
    return false; // no rule of the package grants the right here: it is the account's
}

ClockResult WindowsSystem::setLocalTime(const LocalDateTime& t, bool interactive) {
    return setSystemClock(t, interactive);
}

void WindowsSystem::setLateClockAnswerHandler(std::function<void(const std::string&)> handler) {
    setLateTimeServiceAnswerHandler(std::move(handler));
}

void WindowsSystem::broadcastTimeChange() {
    // Posted, not sent: a program that does not answer must not hold this one up.
    PostMessageW(HWND_BROADCAST, WM_TIMECHANGE, 0, 0);
}

std::uint32_t WindowsSystem::tickCount() {
    return GetTickCount();
}

} // namespace platform

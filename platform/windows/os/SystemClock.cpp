// The clock on Windows: SetLocalTime and SetSystemTime, after enabling the right to use them
// (SeSystemtimePrivilege) in this process's token. No time service stands in between: a process
// without the right is refused, and the reason says how to get it.
#include "platform/os/SystemClock.h"

#include "platform/windows/os/WindowsClock.h"
#include "platform/windows/os/WindowsText.h"

#include <windows.h>

#include <cstdint>

namespace platform {

std::string clockRefusal(unsigned long code, const std::string& windowsText) {
    std::string reason = windowsText;
    if (code == ERROR_PRIVILEGE_NOT_HELD || code == ERROR_ACCESS_DENIED ||
        code == ERROR_NOT_ALL_ASSIGNED)
        reason +=
            "; run the program as administrator, or grant your account the right \"Change the "
            "system time\" (Local Security Policy: Local Policies, User Rights Assignment)";
    return reason;
}

namespace {

ClockResult refused(DWORD code) {
    return {false, clockRefusal(code, systemErrorText(code))};
}

// Enables SeSystemtimePrivilege in this process's token for as long as it lives, and puts the
// token back as it was afterwards. The privilege is enabled only where the account holds it.
class SystemTimeRight {
public:
    SystemTimeRight() {
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY,
                              &token_)) {
            error_ = GetLastError();
            token_ = nullptr;
            return;
        }
        TOKEN_PRIVILEGES wanted{};
        wanted.PrivilegeCount = 1;
        wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        if (!LookupPrivilegeValueW(nullptr, L"SeSystemtimePrivilege", &wanted.Privileges[0].Luid)) {
            error_ = GetLastError();
            return;
        }
        DWORD size = sizeof(previous_);
        if (!AdjustTokenPrivileges(token_, FALSE, &wanted, sizeof(previous_), &previous_, &size)) {
            error_ = GetLastError();
            return;
        }
        // Success is also reported when the account does not hold the privilege at all.
        error_ = GetLastError();
        adjusted_ = true;
    }
    ~SystemTimeRight() {
        if (adjusted_ && previous_.PrivilegeCount > 0)
            AdjustTokenPrivileges(token_, FALSE, &previous_, 0, nullptr, nullptr);
        if (token_)
            CloseHandle(token_);
    }
    SystemTimeRight(const SystemTimeRight&) = delete;
    SystemTimeRight& operator=(const SystemTimeRight&) = delete;

    // ERROR_SUCCESS when the privilege is enabled now, else why not.
    DWORD error() const { return error_; }

private:
    HANDLE token_ = nullptr;
    TOKEN_PRIVILEGES previous_{};
    DWORD error_ = ERROR_SUCCESS;
    bool adjusted_ = false;
};

SYSTEMTIME systemTimeOf(const LocalDateTime& t) {
    SYSTEMTIME st{};
    st.wYear = WORD(t.year);
    st.wMonth = WORD(t.month);
    st.wDay = WORD(t.day);
    st.wHour = WORD(t.hour);
    st.wMinute = WORD(t.minute);
    st.wSecond = WORD(t.second);
    st.wMilliseconds = WORD(t.millisecond);
    return st;
}

} // namespace

ClockResult setSystemClock(const LocalDateTime& t, bool) {
    if (t.year < 1601 || t.year > 30827)
        return refused(ERROR_INVALID_PARAMETER);
    const SYSTEMTIME target = systemTimeOf(t);
    SystemTimeRight right;
    if (right.error() == ERROR_NOT_ALL_ASSIGNED)
        return refused(ERROR_PRIVILEGE_NOT_HELD);
    TIME_ZONE_INFORMATION zone{};
    const DWORD before = GetTimeZoneInformation(&zone);
    if (!SetLocalTime(&target))
        return refused(GetLastError());
    // Windows turns the local time into UTC with the summer-time state of the moment it was
    // called in: a set that crossed into or out of summer time is an hour off until it is made
    // again under the new state.
    if (GetTimeZoneInformation(&zone) != before && !SetLocalTime(&target))
        return refused(GetLastError());
    return {};
}

ClockResult setSystemClockUtc(const timespec& target, bool) {
    // 100-nanosecond steps since 1601, the start of Windows' calendar.
    constexpr std::int64_t From1601 = 116444736000000000LL;
    const std::int64_t ticks =
        std::int64_t(target.tv_sec) * 10000000LL + target.tv_nsec / 100 + From1601;
    if (ticks < 0)
        return refused(ERROR_INVALID_PARAMETER);
    FILETIME ft{DWORD(std::uint64_t(ticks) & 0xFFFFFFFFu), DWORD(std::uint64_t(ticks) >> 32)};
    SYSTEMTIME utc{};
    if (!FileTimeToSystemTime(&ft, &utc))
        return refused(GetLastError());
    SystemTimeRight right;
    if (right.error() == ERROR_NOT_ALL_ASSIGNED)
        return refused(ERROR_PRIVILEGE_NOT_HELD);
    if (!SetSystemTime(&utc))
        return refused(GetLastError());
    return {};
}

ClockResult stepSystemClock(std::int64_t byNs, bool interactive) {
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    // 100-nanosecond steps since 1601; 11644473600 s lie between then and 1970.
    const std::int64_t ticks =
        std::int64_t(std::uint64_t(now.dwHighDateTime) << 32 | now.dwLowDateTime);
    const std::int64_t unixNs = (ticks - 116444736000000000LL) * 100 + byNs;
    std::int64_t seconds = unixNs / 1000000000, rest = unixNs % 1000000000;
    if (rest < 0) {
        rest += 1000000000;
        --seconds;
    }
    return setSystemClockUtc({std::time_t(seconds), long(rest)}, interactive);
}

void setTimeServiceTimeout(int) {
    // No time service is asked on Windows.
}

void setLateTimeServiceAnswerHandler(std::function<void(const std::string&)>) {
    // The system call answers before it returns: no answer ever comes late.
}

} // namespace platform

// The local time zone at a moment, as Windows' own zone settings give it.
#include "platform/text/Zone.h"

#include "platform/windows/os/WindowsText.h"

#include <windows.h>

namespace platform {

namespace {

std::int64_t ticksOf(const SYSTEMTIME& st) {
    FILETIME ft{};
    if (!SystemTimeToFileTime(&st, &ft))
        return 0;
    return std::int64_t(ft.dwHighDateTime) << 32 | ft.dwLowDateTime;
}

} // namespace

ZoneOffset zoneAt(std::int64_t unixSeconds) {
    constexpr std::int64_t From1601 = 11644473600LL; // seconds from 1601 to 1970
    const std::int64_t ticks = (unixSeconds + From1601) * 10000000LL;
    if (ticks < 0)
        return {};
    const FILETIME ft{DWORD(std::uint64_t(ticks) & 0xFFFFFFFFu), DWORD(std::uint64_t(ticks) >> 32)};
    SYSTEMTIME utc{}, local{};
    if (!FileTimeToSystemTime(&ft, &utc) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
        return {};
    const long seconds = long((ticksOf(local) - ticksOf(utc)) / 10000000LL);
    // Windows names zones in words ("W. Europe Daylight Time"), not abbreviations; the name is
    // the summer one when the offset is the zone's summer offset.
    TIME_ZONE_INFORMATION zone{};
    if (GetTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID)
        return {seconds, {}};
    const bool summer =
        zone.DaylightBias != 0 && seconds == -long(zone.Bias + zone.DaylightBias) * 60;
    return {seconds, fromWide(summer ? zone.DaylightName : zone.StandardName)};
}

} // namespace platform

#pragma once
#include <string>

namespace platform {

// The user's regional settings that the date and time texts depend on.
struct LocaleSettings {
    std::string shortDatePattern = "dd/MM/yyyy";
    char dateSeparator = '/';
    char timeSeparator = ':';
    bool twentyFourHour = true;  // false: hours 1..12 with a day-half marker
    bool hourLeadingZero = true; // "09:05:03" rather than "9:05:03"
    std::string amDesignator = "AM";
    std::string pmDesignator = "PM";
    bool markerBeforeTime = false; // "PM 9:05:03" rather than "9:05:03 PM"
    friend bool operator==(const LocaleSettings&, const LocaleSettings&) = default;
};

} // namespace platform

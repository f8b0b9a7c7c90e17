#pragma once

namespace platform {

// A local wall-clock reading, broken down the way a system time record is.
struct LocalDateTime {
    int year = 0;  // four digits
    int month = 0; // 1..12
    int day = 0;   // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

} // namespace platform

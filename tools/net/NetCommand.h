#pragma once
// The command line and the printed answer of `net time`.
#include "platform/text/LocalTime.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace net {

// Time the whole program may take unless told otherwise: asking the name server and the time
// server, and the time service's 25 s to answer, fit well within it.
inline constexpr unsigned DefaultDeadlineSeconds = 60;

struct Options {
    bool help = false;
    std::string server; // without its leading backslashes
    bool set = false;   // set the clock from the server
    bool yes = false;   // without asking first
    std::uint16_t port = 123;
    unsigned deadlineSeconds = DefaultDeadlineSeconds; // the program ends by then, whatever
};

// Reads `time \\SERVER [/set] [/yes] [/port:N] [/deadline:N]` (the arguments after the program
// name). Options are case-insensitive; one or two backslashes may lead the server name, since a
// shell turns "\\" into "\". Returns the options, or the reason they cannot be read.
std::variant<Options, std::string> parseArguments(const std::vector<std::string>& args);

extern const char* const UsageText;

// "d/m/yyyy h:mm:ss"
std::string formatDateTime(const platform::LocalDateTime& t);

// The three lines printed on success.
std::string successText(const std::string& server, const platform::LocalDateTime& serverTime);

} // namespace net

#pragma once
// The command line and the printed answer of `net time`.
#include "platform/LocalTime.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace netcmd {

struct Options {
    bool help = false;
    std::string server; // without its leading backslashes
    bool set = false;   // set the clock from the server
    bool yes = false;   // without asking first
    std::uint16_t port = 123;
};

// Reads `time \\SERVER [/set] [/yes] [/port:N]` (the arguments after the program name).
// Options are case-insensitive; one or two backslashes may lead the server name, since a
// shell turns "\\" into "\". Returns the options, or the reason they cannot be read.
std::variant<Options, std::string> parseArguments(const std::vector<std::string>& args);

extern const char* const UsageText;

// "d/m/yyyy h:mm:ss"
std::string formatDateTime(const platform::LocalDateTime& t);

// The three lines printed on success.
std::string successText(const std::string& server, const platform::LocalDateTime& serverTime);

} // namespace netcmd

/*
 * Turns the arguments of `net time` into Options or the reason they cannot be read, and formats
 * the printed answer. parseArguments() makes a first pass for help, then checks the command word
 * and reads the rest in order, returning at the first error; numbers go through parseCount().
 * successText() builds the answer around formatDateTime(). Nothing here prints or keeps state
 * between calls.
 */
#include "tools/net/NetCommand.h"

#include "platform/text/AsciiText.h"

#include <cstdio>

namespace net {

// The header's extern declaration makes this visible to other files; a const at namespace scope
// would otherwise stay local to this one. The ranges and defaults in the text repeat those in
// parseArguments() and Options and must change with them.
const char* const UsageText =
    "Usage: net time \\\\SERVER [/set] [/yes] [/port:N] [/deadline:N]\n"
    "\n"
    "Asks the time server SERVER (a name or an address) for the current time by the Simple\n"
    "Network Time Protocol and prints it as local time.\n"
    "\n"
    "  /set         set this computer's clock to the server's time\n"
    "  /yes, /y     set it without asking first (otherwise \"Set the clock? (Y/N)\" is asked)\n"
    "  /port:N      ask UDP port N instead of 123\n"
    "  /deadline:N  give up after N seconds in all, not counting the time taken to answer\n"
    "               the question at a terminal (1 to 3600; 60 when not given)\n"
    "\n"
    "The server name may be led by one or two backslashes. On success three lines are\n"
    "printed: \"Current time at \\\\SERVER is <date> <time>\", a blank line and \"The command\n"
    "completed successfully.\". On failure the reason goes to standard error only, nothing\n"
    "is printed on standard output, and the exit status is 1 (bad command line), 2 (no usable\n"
    "answer from the server) or 3 (the clock was not set: refused, failed, not agreed to, or\n"
    "not done in time).\n";

namespace {

// A whole number from 1 to `max` (at most five digits), written in decimal digits only.
bool parseCount(std::string_view text, unsigned max, unsigned& value) {
    // Five digits cannot overflow `n`. Leading zeros count towards them: "00080" gives 80,
    // "000080" is refused.
    if (text.empty() || text.size() > 5)
        return false;
    unsigned n = 0;
    for (char c : text) {
        if (!platform::ascii::isDigit(c))
            return false;
        n = n * 10 + unsigned(c - '0');
    }
    if (n == 0 || n > max)
        return false;
    // Set only on success, so a refused text leaves the caller's value alone.
    value = n;
    return true;
}

} // namespace

std::variant<Options, std::string> parseArguments(const std::vector<std::string>& args) {
    Options o;
    // Help wins wherever it stands, even after arguments that would be refused.
    for (const std::string& a : args)
        if (a == "--help" || a == "-h" || a == "/?") {
            o.help = true;
            return o;
        }
    if (args.empty() || platform::ascii::toLower(args[0]) != "time")
        return std::string("only the TIME command is known");

    bool haveServer = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        const std::string folded = platform::ascii::toLower(a);
        if (!a.empty() && a[0] == '\\') {
            if (haveServer)
                return "more than one server given (" + a + ")";
            // One or two backslashes are dropped: "\\HOST" and "\HOST" both give "HOST". A third
            // one, or nothing left, is refused below.
            std::string name = a.substr(a.size() > 1 && a[1] == '\\' ? 2 : 1);
            if (name.empty() || name[0] == '\\')
                return "the server is written \\\\SERVER (" + a + ")";
            o.server = name;
            haveServer = true;
        } else if (folded == "/set") {
            o.set = true;
        } else if (folded == "/yes" || folded == "/y") {
            // Accepted without /set too, and the order of the two does not matter.
            o.yes = true;
        } else if (folded.starts_with("/port:")) {
            unsigned port = 0;
            if (!parseCount(std::string_view(a).substr(6), 65535, port))
                return "the port must be a whole number from 1 to 65535 (" + a + ")";
            // The cast loses nothing: parseCount() let no value above 65535 through.
            o.port = std::uint16_t(port);
        } else if (folded.starts_with("/deadline:")) {
            if (!parseCount(std::string_view(a).substr(10), 3600, o.deadlineSeconds))
                return "the deadline must be a whole number of seconds from 1 to 3600 (" + a + ")";
        } else {
            return "unknown option " + a;
        }
    }
    if (!haveServer)
        return std::string("no server given: write it as \\\\SERVER");
    return o;
}

std::string formatDateTime(const platform::LocalDateTime& t) {
    // 5 March 2024, five past nine and 7 s gives "5/3/2024 9:05:07": only minutes and seconds are
    // padded.
    char text[64];
    std::snprintf(text, sizeof text, "%d/%d/%d %d:%02d:%02d", t.day, t.month, t.year, t.hour,
                  t.minute, t.second);
    return text;
}

std::string successText(const std::string& server, const platform::LocalDateTime& serverTime) {
    return "Current time at \\\\" + server + " is " + formatDateTime(serverTime) +
           "\n\nThe command completed successfully.\n";
}

} // namespace net

/*
 * Turns the one-line result of a run into a short sentence telling the user what to do, by looking
 * for fixed phrases in it. adviceFor reads the start of the line to pick a matcher for clock
 * rights, web page or local server, and that matcher answers with the first phrase it finds, so
 * the order of the tests is part of the result. No state is kept between calls. Phrases are
 * compared exactly, case included: rewording a message where it is produced silently loses its
 * advice here.
 */
#include "sync/Advice.h"

#include <string_view>

namespace clocksync {

namespace {

constexpr std::string_view ManPage = "see SETTING THE CLOCK in \"man tivanel\"";

bool has(std::string_view line, std::string_view text) {
    return line.find(text) != std::string_view::npos;
}

// substr clamps the count to the line's length, so a line shorter than `text` compares unequal
// instead of throwing.
bool startsWith(std::string_view line, std::string_view text) {
    return line.substr(0, text.size()) == text;
}

// The size test must come first: the subtraction is unsigned, and for a shorter line it would wrap
// round and make substr throw.
bool endsWith(std::string_view line, std::string_view text) {
    return line.size() >= text.size() && line.substr(line.size() - text.size()) == text;
}

// The program's own refusal, or net's in a local-server line.
bool isClockRefusal(std::string_view line) {
    return startsWith(line, "Unable to set the clock: ") ||
           (startsWith(line, "Unable to set time with ") &&
            has(line, ": net: could not set the clock: "));
}

std::optional<std::string> clockAdvice(std::string_view line, const ClockRightFacts& facts) {
    // This sentence with the group is exactly 110 characters, the value of MaxAdviceChars; a
    // longer wording needs that constant raised too.
    if (has(line, "a polkit rule for org.freedesktop.timedate1.set-time"))
        return facts.groupWouldHelp ? "Tivanel may not set the clock: add yourself to the group "
                                      "tivanel (sudo adduser $USER tivanel) and log in again"
                                    : "Tivanel may not set the clock: " + std::string(ManPage);
    if (has(line, "Automatic time synchronization is enabled"))
        return "The system sets the clock itself: turn that off (timedatectl set-ntp false) to "
               "let Tivanel set it";
    if (has(line, "the time service is not running"))
        return "The system's time service (systemd-timedated) is not running: " +
               std::string(ManPage);
    if (has(line, "no system bus ("))
        return "The system bus is not running, so Tivanel may not set the clock: " +
               std::string(ManPage);
    if (has(line, "the time service did not answer within"))
        return "The time service has not answered yet (a password prompt may be open): the "
               "clock may still be set";
    if (has(line, "the time service is still answering an earlier request"))
        return "The time service is still answering an earlier request: the next run tries again";
    if (has(line, "run the program as administrator"))
        return "Tivanel may not set the clock: run it as administrator, or grant your account "
               "\"Change the system time\"";
    if (has(line, "the time service refused"))
        return "The time service refused to set the clock: " + std::string(ManPage);
    return std::nullopt;
}

// The first two reasons must end the line, while the others may have more text after them, such as
// the seconds waited or the status text.
std::optional<std::string> webAdvice(std::string_view line) {
    // The page's address is the site's; `tivanel --version` says which it is and where from.
    if (endsWith(line, ": connection refused"))
        return "Nothing serves the time page at the site's address (tivanel --version shows it)";
    if (endsWith(line, ": host not found"))
        return "The time page's host is not known: check the network and the site's address "
               "(tivanel --version)";
    if (has(line, ": no answer within "))
        return "The time page did not answer in time: check the network";
    if (const auto at = line.find(": HTTP "); at != std::string_view::npos) {
        // ": HTTP " is 7 characters long, so at + 7 is the first digit of the status: "HTTP 404
        // Not Found" gives '4'. A line that stops there gives '\0', and like a 3xx status it falls
        // through to the proxy test.
        const char kind = at + 7 < line.size() ? line[at + 7] : '\0';
        if (kind == '4')
            return "The site's address leads to no time page: check it (tivanel --version "
                   "shows it)";
        if (kind == '5')
            return "The time page's server has a fault: the next run tries again";
    }
    if (has(line, ": proxy"))
        return "The proxy did not pass the request on: check the proxy settings (http_proxy, "
               "https_proxy)";
    return std::nullopt;
}

std::optional<std::string> localServerAdvice(std::string_view line) {
    if (has(line, ": net: no answer from "))
        return "The time server does not answer: check the server name in Options, and that it "
               "serves time";
    if (has(line, ": net: cannot find the server "))
        return "The time server's name is not known: check the server name in Options";
    if (has(line, ": the server may hold only "))
        return "The server name in Options may hold only letters, digits, '.', '-' and '_'";
    return std::nullopt;
}

} // namespace

std::optional<std::string> adviceFor(const std::string& line, const ClockRightFacts& facts) {
    // Tested first because net's refusal also starts with "Unable to set time with "; the matchers
    // below know none of the clock phrases and would give no advice.
    if (isClockRefusal(line))
        return clockAdvice(line, facts);
    // The literal is two backslashes, the start of a server name. It has to precede the shorter
    // prefix below, which matches these lines as well.
    if (startsWith(line, "Unable to set time with \\\\"))
        return localServerAdvice(line);
    if (startsWith(line, "Unable to set time with "))
        return webAdvice(line);
    if (startsWith(line, "Unable to sync: '") && has(line, "' is not a valid "))
        return "The site's address gave a page without the time: check it (tivanel --version "
               "shows it)";
    return std::nullopt;
}

std::string withoutDetail(const std::string& line) {
    // Without "; " find gives npos and the whole line comes back. "Unable to set the clock:
    // Permission denied; the time service is not running" is cut after "denied".
    return line.substr(0, line.find("; "));
}

} // namespace clocksync

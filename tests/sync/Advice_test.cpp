// What the user is told to do about a failed run, read from its Event Log line.
#include "sync/Advice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// The shared ending of those expected texts that send the user to the manual instead of spelling
// out a remedy.
const std::string ManPage = "see SETTING THE CLOCK in \"man tivanel\"";
// Ends in "; ", the mark at which withoutDetail cuts, so a test can append any detail to it.
const std::string Refused = "Unable to set the clock: Permission denied; ";
// The same refusal wrapped in a line about a server. It has more colons before the first "; ", so
// neither the advice nor the cut may depend on the line's opening words or on a colon.
const std::string NetRefused =
    "Unable to set time with \\\\127.0.0.1: net: could not set the clock: Permission denied; ";
const std::string Web = "Unable to set time with http://127.0.0.1:8123: ";
// Followed by "net: connection refused" this must give no advice, though "connection refused"
// after the web prefix does.
const std::string Local = "Unable to set time with \\\\ntp.example: ";
// Contains a "; " of its own, so a line built with it has two, which shows whether the cut is made
// at the first or the last.
const std::string Polkit = "the time service refused: Access denied; a polkit rule for "
                           "org.freedesktop.timedate1.set-time would allow it";

} // namespace

// Runs a table of log lines through adviceFor and compares the whole text, so rewording any advice
// means changing its row here. Neighbouring rows differ in one respect to pin down what decides:
// the first and third have the same line but a different group flag, and three rows share "the
// time service refused: " but get different advice for access denied, automatic synchronization
// and any other reason. A new kind of failure needs a row of its own.
TEST(Advice, EachKnownFailureHasPlainAdvice) {
    // Expected where access was denied and joining the group would help; with the flag false the
    // same line leads to the manual page instead.
    const std::string join = "Tivanel may not set the clock: add yourself to the group tivanel "
                             "(sudo adduser $USER tivanel) and log in again";
    const struct {
        // Printed with a failed check, since all rows share the same loop and line number.
        const char* name;
        std::string line;
        // The flag must not bring up the group advice by itself: it is also true for automatic
        // synchronization, for a stopped time service and for a success, and none of these may
        // suggest joining the group.
        bool groupWouldHelp;
        // nullopt means that no advice may be given: for a success, for an error that already says
        // enough, or for a line that is not recognised.
        std::optional<std::string> advice;
    } rows[] = {
        {"refused, the package's group would help", Refused + Polkit, true, join},
        {"refused, through net's line", NetRefused + Polkit, true, join},
        {"refused, no group of ours helps", Refused + Polkit, false,
         "Tivanel may not set the clock: " + ManPage},
        {"the service keeps the clock itself",
         Refused + "the time service refused: Automatic time synchronization is enabled", true,
         "The system sets the clock itself: turn that off (timedatectl set-ntp false) to let "
         "Tivanel set it"},
        {"no time service",
         Refused + "the time service is not running; cap_sys_time on the program lets it set "
                   "the clock itself",
         true, "The system's time service (systemd-timedated) is not running: " + ManPage},
        {"no system bus",
         Refused + "no system bus (unix:path=/run/dbus/system_bus_socket: No such file or "
                   "directory); cap_sys_time …",
         false, "The system bus is not running, so Tivanel may not set the clock: " + ManPage},
        {"a prompt still open",
         Refused + "the time service did not answer within 25 s; the change may still be "
                   "applied",
         false,
         "The time service has not answered yet (a password prompt may be open): the clock may "
         "still be set"},
        {"an earlier change outstanding",
         "Unable to set the clock: the time service is still answering an earlier request", false,
         "The time service is still answering an earlier request: the next run tries again"},
        {"Windows' right",
         "Unable to set the clock: A required privilege is not held by the client.; run the "
         "program as administrator, or grant your account the right \"Change the system time\" "
         "(Local Security Policy: …)",
         false,
         "Tivanel may not set the clock: run it as administrator, or grant your account \"Change "
         "the system time\""},
        {"another refusal of the service", Refused + "the time service refused: Bad things", false,
         "The time service refused to set the clock: " + ManPage},
        {"a clock error without advice",
         "Unable to set the clock: The time is outside the range this system can hold", false,
         std::nullopt},
        {"web: nothing listens", Web + "connection refused", false,
         "Nothing serves the time page at the site's address (tivanel --version shows it)"},
        {"web: unknown host", Web + "host not found", false,
         "The time page's host is not known: check the network and the site's address (tivanel "
         "--version)"},
        {"web: silent", Web + "no answer within 30 s", false,
         "The time page did not answer in time: check the network"},
        {"web: no such page", Web + "HTTP 404 Not Found", false,
         "The site's address leads to no time page: check it (tivanel --version shows it)"},
        {"web: the server's fault", Web + "HTTP 503 Service Unavailable", false,
         "The time page's server has a fault: the next run tries again"},
        {"web: the proxy", Web + "proxy refused the connection", false,
         "The proxy did not pass the request on: check the proxy settings (http_proxy, "
         "https_proxy)"},
        {"web: a page without the time", "Unable to sync: 'Not' is not a valid integer value",
         false,
         "The site's address gave a page without the time: check it (tivanel --version shows "
         "it)"},
        {"web: a TLS failure says enough", Web + "the server's certificate has expired", false,
         std::nullopt},
        {"local: silent server", Local + "net: no answer from 10.0.0.1 port 123 after 3 tries",
         false,
         "The time server does not answer: check the server name in Options, and that it serves "
         "time"},
        {"local: unknown server", Local + "net: cannot find the server ntp.example: Name unknown",
         false, "The time server's name is not known: check the server name in Options"},
        {"local: a refused server text",
         "Unable to set time with \\\\a;b: the server may hold only letters, digits, '.', '-' "
         "and '_'",
         false, "The server name in Options may hold only letters, digits, '.', '-' and '_'"},
        // A local server's line that merely mentions words of a web failure is not one.
        {"local: no web advice", Local + "net: connection refused", false, std::nullopt},
        {"a success", "Current time at \\\\127.0.0.1 is 14/12/2007 15:22:10", true, std::nullopt},
    };
    for (const auto& row : rows) {
        const auto advice = clocksync::adviceFor(row.line, {row.groupWouldHelp});
        // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
        EXPECT_EQ(advice, row.advice) << row.name;
        // Rows without advice have no length to check, and reading an empty optional would be
        // undefined.
        if (advice) {
            // size() counts bytes, so a character outside ASCII uses up more than one of the
            // limit.
            EXPECT_LE(advice->size(), clocksync::MaxAdviceChars) << row.name;
        }
    }
}

// Covers the cut with two separators, with extra colons and with no separator at all.
TEST(Advice, TheDetailAfterTheFirstClauseStaysInTheEventLog) {
    // Of the two "; " in this line the first one counts, and the separator itself goes too:
    // "Permission denied; the time service refused: Access denied; a polkit rule ..." ends at
    // "Permission denied".
    EXPECT_EQ(clocksync::withoutDetail(Refused + Polkit),
              "Unable to set the clock: Permission denied");
    // The colons in the server part and after "net" do not end the clause, so the reason stays in
    // the shortened text.
    EXPECT_EQ(clocksync::withoutDetail(NetRefused + Polkit),
              "Unable to set time with \\\\127.0.0.1: net: could not set the clock: Permission "
              "denied");
    // Without a "; " the line comes back unchanged; the colons in the address do not cut it
    // either.
    EXPECT_EQ(clocksync::withoutDetail(Web + "connection refused"), Web + "connection refused");
}

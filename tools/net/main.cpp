// net: asks a time server for the time by SNTP and, if told to, sets the clock from it.
// Everything it prints on standard output means success; every failure goes to standard
// error with a non-zero exit status.
#include "platform/SystemClock.h"
#include "tools/net/NetCommand.h"
#include "tools/net/SntpQuery.h"

#include <QCoreApplication>

#include <cstdio>
#include <ctime>
#include <iostream>
#include <string>
#include <variant>
#include <vector>

#include <unistd.h>

namespace {

enum ExitCode { Success = 0, BadCommandLine = 1, NoAnswer = 2, ClockNotSet = 3 };

platform::LocalDateTime localTimeAt(std::int64_t unixNs) {
    std::int64_t secs = unixNs / 1000000000;
    std::int64_t ns = unixNs % 1000000000;
    if (ns < 0) {
        ns += 1000000000;
        --secs;
    }
    const std::time_t t = std::time_t(secs);
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,       tm.tm_hour,
            tm.tm_min,         tm.tm_sec,     int(ns / 1000000)};
}

bool userAgrees() {
    std::fputs("Set the clock? (Y/N) ", stderr);
    std::fflush(stderr);
    std::string answer;
    if (!std::getline(std::cin, answer))
        return false; // nobody to answer
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes" || answer == "YES";
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto parsed = netcmd::parseArguments(args);
    if (const auto* error = std::get_if<std::string>(&parsed)) {
        std::fprintf(stderr, "net: %s\n(net --help tells how to use it)\n", error->c_str());
        return BadCommandLine;
    }
    const netcmd::Options& options = std::get<netcmd::Options>(parsed);
    if (options.help) {
        std::fputs(netcmd::UsageText, stdout);
        return Success;
    }

    const sntp::QueryResult answer = sntp::query(options.server, options.port);
    if (!answer.ok) {
        std::fprintf(stderr, "net: %s\n", answer.error.c_str());
        return NoAnswer;
    }
    const std::int64_t offsetNs = answer.evaluation.offsetNs;

    if (options.set) {
        if (options.yes || userAgrees()) {
            // The clock service may be asked over the system bus, which wants an application
            // object to turn its event loop.
            QCoreApplication app(argc, argv);
            // A terminal's user can answer an authorisation prompt; a calling program cannot.
            const bool interactive = isatty(STDIN_FILENO);
            const platform::ClockResult set =
                platform::setSystemClock(localTimeAt(sntp::realTimeNs() + offsetNs), interactive);
            if (!set.ok) {
                std::fprintf(stderr, "net: could not set the clock: %s\n", set.reason.c_str());
                return ClockNotSet;
            }
        } else {
            std::fputs("The clock was not set.\n", stderr);
        }
    }

    const std::string text =
        netcmd::successText(options.server, localTimeAt(sntp::realTimeNs() + offsetNs));
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? Success : NoAnswer;
}

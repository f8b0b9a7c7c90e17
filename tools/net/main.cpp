// net: asks a time server for the time by SNTP and, if told to, sets the clock from it.
// Everything it prints on standard output means success; every failure goes to standard
// error with a non-zero exit status.
#include "platform/os/SystemClock.h"
#include "tools/net/Deadline.h"
#include "tools/net/Machine.h"
#include "tools/net/NetCommand.h"
#include "tools/net/SntpQuery.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace {

enum ExitCode { Success = 0, BadCommandLine = 1, NoAnswer = 2, ClockNotSet = 3 };

bool userAgrees() {
    std::fputs("Set the clock? (Y/N) ", stderr);
    std::fflush(stderr);
    net::questionOpen(true);
    std::string answer;
    const bool answered = bool(std::getline(std::cin, answer));
    net::questionOpen(false);
    if (!answered) {
        std::fputs("\n", stderr); // nobody to answer: what follows is a line of its own
        return false;
    }
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes" || answer == "YES";
}

std::int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto parsed = net::parseArguments(args);
    if (const auto* error = std::get_if<std::string>(&parsed)) {
        std::fprintf(stderr, "net: %s\n(net --help tells how to use it)\n", error->c_str());
        return BadCommandLine;
    }
    const net::Options& options = std::get<net::Options>(parsed);
    if (options.help) {
        std::fputs(net::UsageText, stdout);
        return Success;
    }

    net::arm(options.deadlineSeconds);
    net::waitingFor("no answer from the time server in time", NoAnswer);
    const net::QueryResult answer = net::query(options.server, options.port);
    if (!answer.ok) {
        std::fprintf(stderr, "net: %s\n", answer.error.c_str());
        return NoAnswer;
    }
    // The server's time from here on: our clock's reading plus the offset, moved on by the
    // steady clock, which setting the clock does not move.
    const std::int64_t serverAtAnswer = net::realTimeNs() + answer.evaluation.offsetNs;
    const std::int64_t steadyAtAnswer = steadyNs();
    const auto serverNow = [&] { return serverAtAnswer + (steadyNs() - steadyAtAnswer); };

    if (options.set) {
        bool agreed = options.yes;
        if (!agreed) {
            // The server has answered: what is awaited now is the answer to the question.
            net::waitingFor("the question \"Set the clock? (Y/N)\" went unanswered", ClockNotSet);
            // A person at a terminal may take their time; a program's answer may not.
            std::optional<net::Paused> paused;
            if (net::inputIsTerminal())
                paused.emplace();
            agreed = userAgrees();
        }
        if (!agreed) {
            std::fputs("The clock was not set.\n", stderr);
            return ClockNotSet;
        }
        // A terminal's user can answer an authorisation prompt; a calling program cannot.
        const bool interactive = net::inputIsTerminal();
        net::waitingFor("the clock was not set in time", ClockNotSet);
        // A move, not a moment: the clock is read again right where it is set.
        const platform::ClockResult set =
            platform::stepSystemClock(serverNow() - net::realTimeNs(), interactive);
        if (!set.ok) {
            std::fprintf(stderr, "net: could not set the clock: %s\n", set.reason.c_str());
            return ClockNotSet;
        }
    }
    net::disarm();

    const std::string text = net::successText(options.server, net::localTimeAt(serverNow()));
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? Success : NoAnswer;
}

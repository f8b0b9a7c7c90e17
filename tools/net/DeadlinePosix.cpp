/*
 * Ends the process from a SIGALRM handler once the armed time is up. arm() installs the handler
 * and starts the alarm; waitingFor() and questionOpen() set the variables the handler turns into
 * its message and exit status. Paused cancels the alarm and later restarts it with the time that
 * was left, worked out from `due`.
 */
#include "tools/net/Deadline.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace net {

namespace {

// Read by the signal handler; changed with the alarm signal blocked.
volatile std::sig_atomic_t exitCode = 2;
const char* volatile waitedFor = "no result";
volatile std::sig_atomic_t lineOpen = 0;
char secondsText[16] = "0";

using Clock = std::chrono::steady_clock;
Clock::time_point due;
Clock::duration leftWhenPaused{};
bool armed = false;

void writeAll(const char* text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, left);
        if (n <= 0)
            return;
        text += n;
        left -= std::size_t(n);
    }
}

extern "C" void onAlarm(int) {
    // Only what may be called from a signal handler.
    if (lineOpen)
        writeAll("\n");
    writeAll("net: ");
    writeAll(waitedFor);
    writeAll(", given up after ");
    writeAll(secondsText);
    writeAll(" s\n");
    ::_exit(int(exitCode));
}

// Whole seconds, at least one, so that the alarm still fires.
unsigned wholeSeconds(Clock::duration d) {
    // Rounded up: 2.3 s left sets alarm(3). Nothing left still gives 1, since alarm(0) would
    // cancel the alarm instead.
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(d).count();
    return seconds < 1 ? 1u : unsigned(seconds);
}

} // namespace

void arm(unsigned seconds) {
    // Formatted here already, because snprintf may not be called from a signal handler.
    std::snprintf(secondsText, sizeof secondsText, "%u", seconds);
    struct sigaction action {};
    action.sa_handler = onAlarm;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, nullptr);
    due = Clock::now() + std::chrono::seconds(seconds);
    armed = true;
    ::alarm(seconds);
}

void waitingFor(const char* what, int code) {
    // Both values change with the signal blocked, or the handler could pair the new name with the
    // old exit status.
    sigset_t alarmOnly, before;
    sigemptyset(&alarmOnly);
    sigaddset(&alarmOnly, SIGALRM);
    ::sigprocmask(SIG_BLOCK, &alarmOnly, &before);
    waitedFor = what;
    exitCode = code;
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

void questionOpen(bool open) {
    lineOpen = open ? 1 : 0;
}

void disarm() {
    armed = false;
    ::alarm(0);
}

Paused::Paused() {
    if (!armed)
        return;
    ::alarm(0);
    leftWhenPaused = due - Clock::now();
}

Paused::~Paused() {
    if (!armed)
        return;
    due = Clock::now() + leftWhenPaused;
    ::alarm(wholeSeconds(leftWhenPaused));
}

} // namespace net

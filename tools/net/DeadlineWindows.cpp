// Windows has no alarm signal: a watcher thread waits for the deadline and ends the process
// from there, whatever the main thread is blocked in.
#include "tools/net/Deadline.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include <windows.h>

namespace net {

namespace {

using Clock = std::chrono::steady_clock;

// Never destroyed: the watcher may still wait on it while the process ends.
struct State {
    std::mutex lock;
    std::condition_variable changed;
    bool armed = false, paused = false, lineOpen = false;
    Clock::time_point due;
    Clock::duration leftWhenPaused{};
    const char* waitedFor = "no result";
    int exitCode = 2;
    unsigned seconds = 0;
};
State& state = *new State;

// Straight to the handle: the main thread may hold the C library's lock on the stream.
void writeError(const std::string& text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), DWORD(text.size()), &written, nullptr);
}

void watch() {
    std::unique_lock<std::mutex> held(state.lock);
    for (;;) {
        if (!state.armed)
            return;
        if (state.paused) {
            state.changed.wait(held);
            continue;
        }
        if (state.changed.wait_until(held, state.due) == std::cv_status::timeout && state.armed &&
            !state.paused && Clock::now() >= state.due)
            break;
    }
    writeError(std::string(state.lineOpen ? "\r\n" : "") + "net: " + state.waitedFor +
               ", given up after " + std::to_string(state.seconds) + " s\r\n");
    // At once: nothing the main thread holds may stand in the way.
    TerminateProcess(GetCurrentProcess(), UINT(state.exitCode));
}

} // namespace

void arm(unsigned s) {
    {
        const std::lock_guard<std::mutex> held(state.lock);
        state.seconds = s;
        state.due = Clock::now() + std::chrono::seconds(s);
        state.armed = true;
    }
    std::thread(watch).detach();
}

void waitingFor(const char* what, int code) {
    const std::lock_guard<std::mutex> held(state.lock);
    state.waitedFor = what;
    state.exitCode = code;
}

void questionOpen(bool open) {
    const std::lock_guard<std::mutex> held(state.lock);
    state.lineOpen = open;
}

void disarm() {
    const std::lock_guard<std::mutex> held(state.lock);
    state.armed = false;
    state.changed.notify_all();
}

Paused::Paused() {
    const std::lock_guard<std::mutex> held(state.lock);
    if (!state.armed)
        return;
    state.paused = true;
    state.leftWhenPaused = state.due - Clock::now();
    state.changed.notify_all();
}

Paused::~Paused() {
    const std::lock_guard<std::mutex> held(state.lock);
    if (!state.armed)
        return;
    state.paused = false;
    state.due = Clock::now() + state.leftWhenPaused;
    state.changed.notify_all();
}

} // namespace net

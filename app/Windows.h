#pragma once

namespace app {

// The program's two windows, the options window (Form1) and the Event Log (Form8), for as long
// as this object lives: made in that order, deleted in the reverse order, and the globals that
// name them cleared again. One at a time per process; the entry, tests and the bench all start
// the program through it.
class Windows {
public:
    Windows();
    ~Windows();
    Windows(const Windows&) = delete;
    Windows& operator=(const Windows&) = delete;

    // Shows the options window from inside the running event loop, so that a settings error
    // found at the first showing can still end the process through the loop, and runs the
    // loop. Returns the loop's exit code.
    int run();
};

} // namespace app

#pragma once
// An overall time limit for the program: whatever it waits for (a name server, a time server,
// the system bus that never answers), it ends by then, with a reason on standard error.

namespace net {

// From now on the process ends after `seconds` unless disarm() comes first.
void arm(unsigned seconds);

// What the program waits for from now on: named in the message ("net: <what>, given up after
// N s") and the exit status should the deadline pass meanwhile. `what` must live for ever (a
// string literal).
void waitingFor(const char* what, int exitCode);

// Whether a question was printed whose line the answer would end: should the deadline pass
// meanwhile, its message starts on a line of its own.
void questionOpen(bool open);

// The deadline no longer applies.
void disarm();

// While an object lives the deadline stands still: a person at a terminal may take the time
// they need to answer a question.
class Paused {
public:
    Paused();
    ~Paused();
    Paused(const Paused&) = delete;
    Paused& operator=(const Paused&) = delete;
};

} // namespace net

#pragma once
#include <QObject>

#include <cstddef>
#include <string>
#include <vector>

class QProcess;

// Runs one command line through the command interpreter, keeping the event loop turning
// while it runs, and returns what the command wrote to its standard output.
class tDOS : public QObject {
    Q_OBJECT
public:
    static constexpr const char* FailureText = "getCommand could not be executed!";

    explicit tDOS(QObject* owner = nullptr);
    ~tDOS() override;

    // Output lines joined by CR LF without a final line break; empty when the command wrote
    // nothing; FailureText when any step failed (then the captured file stays in place),
    // also when the output is longer than MaxOutputBytes.
    std::string getCommand(std::string command);
    static constexpr std::size_t MaxOutputBytes = 4 * 1024 * 1024;

    // Why the last call's command failed, in one line: the last line it wrote to its standard
    // error (control characters escaped, at most MaxReasonChars characters), or what kept it
    // from running. Empty when there is nothing to say.
    const std::string& lastReason() const { return lastReason_; }
    static constexpr std::size_t MaxReasonChars = 200;

    // Ends a running interpreter and everything it started, at once (the process is being
    // ended).
    void kill();

private:
    std::vector<QProcess*> running_; // children of calls that are waiting, innermost last
    std::string lastReason_;
};

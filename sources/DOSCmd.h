#pragma once
#include <QObject>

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
    // nothing; FailureText when any step failed (then the captured file stays in place).
    std::string getCommand(std::string command);

    // Ends a running interpreter and everything it started, at once (the process is being
    // ended).
    void kill();

private:
    std::vector<QProcess*> running_; // children of calls that are waiting, innermost last
};

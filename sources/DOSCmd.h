#pragma once
#include <QObject>

#include <string>

// Runs one command line through the command interpreter, keeping the event loop turning
// while it runs, and returns what the command wrote to its standard output.
class tDOS : public QObject {
    Q_OBJECT
public:
    static constexpr const char* FailureText = "getCommand could not be executed!";

    explicit tDOS(QObject* owner = nullptr);

    // Output lines joined by CR LF without a final line break; empty when the command wrote
    // nothing; FailureText when any step failed.
    std::string getCommand(std::string command);

    // Ends a running interpreter at once (the process is being ended).
    void kill();
};

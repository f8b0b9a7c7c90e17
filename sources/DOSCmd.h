#pragma once
#include <QObject>

#include <string>
#include <string_view>
#include <vector>

class QProcess;

// The lines of a captured text file: a line ends at LF or CR LF (neither is part of the
// line), a Ctrl-Z ends the file, and lines have no length limit. A text without a final
// line break still gives its last line; an empty text gives one empty line.
std::vector<std::string> readTextLines(std::string_view bytes);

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

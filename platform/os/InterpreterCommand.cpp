#include "platform/os/InterpreterCommand.h"

#include <QProcess>

namespace platform {

namespace {

// Single quotes keep every character of the path literal for the interpreter.
std::string shellQuoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

} // namespace

void setInterpreterCommand(QProcess& child, const std::string& command, const std::string& capture,
                           const std::string& errors) {
    child.setArguments(
        {QStringLiteral("-c"), QString::fromStdString(command + " >" + shellQuoted(capture) +
                                                      " 2>" + shellQuoted(errors))});
}

bool commandsAreStandIns() {
    return true;
}

} // namespace platform

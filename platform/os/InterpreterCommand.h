#pragma once
// How the system's command interpreter is told to run a command line with its output and its
// errors in files: `/bin/sh -c '…' >'file'` on Linux, `cmd.exe /c "…" >"file"` on Windows.
#include <string>

class QProcess;

namespace platform {

// Gives `child` the arguments that make the interpreter (its program, set by the caller) run
// `command` with standard output into the file `capture` and standard error into `errors`.
// The paths are quoted for the interpreter; the command is passed as it stands.
void setInterpreterCommand(QProcess& child, const std::string& command, const std::string& capture,
                           const std::string& errors);

// Whether the programs a command names are stand-ins shipped beside this program (Linux, whose
// own programs do not take these commands) rather than the system's own (Windows).
bool commandsAreStandIns();

} // namespace platform

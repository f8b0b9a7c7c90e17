#pragma once
// Places on a Windows machine, as the system names them (UTF-8, backslashes).
#include <string>

namespace platform {

// The full path of the running program (GetModuleFileName); empty if it cannot be read.
std::string modulePath();

// The system folder, "C:\Windows\system32", without a closing backslash.
std::string systemFolder();

// The user's folder for temporary files (%TEMP%), with its closing backslash.
std::string temporaryFolder();

// The user's roaming application data (%APPDATA%), without a closing backslash; empty if none.
std::string applicationDataFolder();

// Makes a new folder in `parent` (which ends in a backslash) whose name starts with `stem`
// and goes on with random letters no one can guess, and returns its path with a closing
// backslash. It is made afresh: a folder or file already there under the name is never taken
// over. Empty when none could be made.
std::string makeUnguessableFolder(const std::string& parent, const std::string& stem);

// Removes the folder and everything in it; false if something is left.
bool removeFolderTree(const std::string& folder);

} // namespace platform

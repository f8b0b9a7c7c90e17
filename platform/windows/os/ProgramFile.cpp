/*
 * Hands out the program's path and cuts a path to its folder, by text alone.
 */
#include "platform/os/ProgramFile.h"

#include "platform/windows/os/WindowsPaths.h"

namespace platform {

std::string programFile() {
    return modulePath();
}

std::string programFolder(const std::string& file) {
    const std::size_t separator = file.find_last_of("\\/");
    // The separator stays, so "C:\a\b.exe" gives "C:\a\"; a bare name gives "".
    return separator == std::string::npos ? std::string() : file.substr(0, separator + 1);
}

} // namespace platform

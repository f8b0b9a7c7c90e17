/*
 * Asks /proc for the running executable, then Qt, and cuts paths to their folder.
 */
#include "platform/os/ProgramFile.h"

#include <QCoreApplication>

#include <filesystem>

namespace platform {

std::string programFile() {
    std::error_code ec;
    const std::filesystem::path file = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec)
        return file.string();
    // Qt needs its application object to tell this path.
    return QCoreApplication::instance() ? QCoreApplication::applicationFilePath().toStdString()
                                        : std::string();
}

std::string programFolder(const std::string& file) {
    const std::size_t slash = file.find_last_of('/');
    // Keeps the slash: /opt/app/run gives /opt/app/.
    return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

} // namespace platform

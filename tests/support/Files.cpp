/*
 * Does a test's file work on the real disk and reports file system failures through return values
 * instead of exceptions. TempFolder gets its path from makeTempFolder once, and that path alone
 * tells its destructor whether there is a folder to delete. The remaining functions keep no state
 * and work on whatever path they are given.
 */
#include "tests/support/Files.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#ifdef _WIN32
#include <QTemporaryDir>
#else
#include <unistd.h>
#endif

namespace testsupport {

std::string makeTempFolder(std::string_view stem) {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    // Not const: mkdtemp writes the chosen characters over the six X's in place.
    std::string pattern =
        ((ec ? std::filesystem::path("/tmp") : base) / (std::string(stem) + "-XXXXXX")).string();
#ifdef _WIN32
    // The C library has no mkdtemp; Qt's folder is as private (its name is as unguessable).
    QTemporaryDir made(QString::fromStdString(pattern));
    if (!made.isValid())
        return {};
    // Otherwise the folder would be deleted with this local object on return.
    made.setAutoRemove(false);
    return made.path().toStdString();
#else
    return mkdtemp(pattern.data()) ? pattern : std::string();
#endif
}

TempFolder::TempFolder(std::string_view stem) : path_(makeTempFolder(stem)) {}

TempFolder::~TempFolder() {
    if (path_.empty())
        return;
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool writeFile(const std::string& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), std::streamsize(content.size()));
    // Flushing brings a late write error into the result; a failed open ends as false too.
    return bool(out.flush());
}

bool setModified(const std::string& path, std::int64_t unixSeconds) {
    using std::filesystem::file_time_type;
    std::error_code ec;
    // from_sys converts from the system clock's epoch to the file clock's, which may differ.
    std::filesystem::last_write_time(
        path, file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(unixSeconds)),
        ec);
    return !ec;
}

char procState(const std::string& statPath) {
    std::ifstream stat(statPath);
    std::string line;
    std::getline(stat, line);
    // The name in parentheses may hold blanks and parentheses: the state follows the last ')'.
    const std::size_t paren = line.rfind(')');
    // In "7 (a b) S 1" the last ')' is at index 6, so the state is at 8, past the blank.
    return paren != std::string::npos && paren + 2 < line.size() ? line[paren + 2] : '\0';
}

} // namespace testsupport

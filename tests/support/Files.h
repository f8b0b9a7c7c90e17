#pragma once
// Folders and files of a test's own.
#include <cstdint>
#include <string>
#include <string_view>

namespace testsupport {

// Makes a new folder of its own (mode 0700, under $TMPDIR or /tmp; %TEMP% on Windows) named
// `stem` and six random characters, and returns its path without a separator at the end; empty
// when none could be made.
std::string makeTempFolder(std::string_view stem);

// A folder made for the test (mode 0700, under $TMPDIR or /tmp), removed with everything in it
// when this object goes.
class TempFolder {
public:
    explicit TempFolder(std::string_view stem = "tivanel-test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    bool ok() const { return !path_.empty(); }
    // The folder, without a "/" at the end; empty when it could not be made.
    const std::string& path() const { return path_; }
    // The path of `name` inside the folder.
    std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

private:
    std::string path_;
};

// The whole content of a file, byte for byte; empty when it cannot be read.
std::string readFile(const std::string& path);
// Writes `content` as the whole file; false when it cannot be written.
bool writeFile(const std::string& path, std::string_view content);
// Gives the file the modification time `unixSeconds`; false when that failed.
bool setModified(const std::string& path, std::int64_t unixSeconds);

// The state letter (R, S, Z, ...) in a process's or thread's stat file under /proc, or 0 when
// the file cannot be read.
char procState(const std::string& statPath);

} // namespace testsupport

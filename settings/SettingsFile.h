#pragma once
#include "platform/os/RegularFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The settings file Tivanel.ini: a header line, then "key=value" lines, CR LF line ends.
// Reading yields the assignments that the options window applies in file order; writing
// produces the whole file from the texts of the controls.
namespace settings {

inline constexpr std::string_view FileName = "Tivanel.ini";
inline constexpr std::string_view Header = "[Tivanel 1.00]";

enum class Key {
    Atomic,      // CheckBox1
    Server,      // Edit1
    SyncHr,      // RxSpinEdit2
    SyncMin,     // RxSpinEdit3
    SyncSec,     // RxSpinEdit4
    OffsetHr,    // RxSpinEdit5
    OffsetMin,   // RxSpinEdit6
    OffsetSec,   // RxSpinEdit7
    BeepFail,    // CheckBox2
    BeepSuccess, // CheckBox3
};

// One line of the file that changes an option. For the three check-box keys `number` is
// 1 or 0 (any other value gives no assignment); for the six numeric keys it is the
// converted value; for the server `text` is the value as it stands.
struct Assignment {
    Key key;
    std::string text;
    std::int32_t number = 0;
    friend bool operator==(const Assignment&, const Assignment&) = default;
};

enum class ReadStatus {
    Missing,   // the file could not be opened or read: change nothing, say nothing
    BadHeader, // the first line is not the header (an empty file included)
    Ok,
};

struct ReadResult {
    ReadStatus status = ReadStatus::Missing;
    // In file order, up to but not including the first numeric value that does not convert.
    std::vector<Assignment> assignments;
    std::int64_t modified = 0; // when the file was last written (seconds since 1970, GMT)
};

// Reads the bytes of a settings file. A line ends at LF (a CR just before it, or at the very
// end, belongs to the line end); a Ctrl-Z ends the file. Keys are matched after ASCII
// lower-casing; values are taken as they stand.
ReadResult parse(std::string_view content);

// Only this much of the file is read; whole lines within it count.
inline constexpr std::size_t MaxFileBytes = 64 * 1024;

// Reads the file at `path`, at most MaxFileBytes of it. Anything but a regular file (a pipe, a
// device, a folder; links are followed) and a file that cannot be opened give Missing, without
// waiting for anything.
ReadResult readFile(const std::string& path);

// What the options window holds, as the controls show it (spin edits as their texts).
struct Values {
    bool atomic = true;
    std::string server = "127.0.0.1";
    std::string syncHr = "12", syncMin = "0", syncSec = "0";
    std::string offsetHr = "0", offsetMin = "0", offsetSec = "0";
    bool beepFail = true;
    bool beepSuccess = false;
};

// The 11 lines of the file, each ending in CR LF.
std::string format(const Values& values);

// Replaces the file at `path` (through a symbolic link, to its target) by the formatted
// values, keeping its owner, mode and other names (see platform::replaceRegularFile). Tells
// whether the file now holds them and, if not, why; on failure (a full disk, a write limit, a
// target that is not a regular file) the old file is left byte for byte.
platform::ReplaceResult writeFile(const std::string& path, const Values& values);

} // namespace settings

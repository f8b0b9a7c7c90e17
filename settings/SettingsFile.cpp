/*
 * Turns the text of the settings file into a list of assignments and turns a set of values back
 * into that text. Reading goes from readFile, which bounds the bytes, to parse, which checks the
 * header and looks up each line's key in one table; the table also says how the value is
 * converted. Writing formats the whole text first and then replaces the file in one call. The two
 * directions share no key list, so a new key has to be added both to the table and to format.
 */
#include "settings/SettingsFile.h"

#include "platform/os/RegularFile.h"
#include "platform/text/AsciiText.h"
#include "platform/text/Convert.h"
#include "platform/text/TextLines.h"

#include <array>
#include <optional>

namespace settings {

namespace {

enum class Kind { Check, Text, Number };

struct KeyRow {
    std::string_view name; // as matched, lower case
    Key key;
    Kind kind;
};

// The names must be in lower case, because parse lowers a line's key before the lookup; a name
// with a capital would never match.
constexpr std::array<KeyRow, 10> keyTable{{
    {"atomic", Key::Atomic, Kind::Check},
    {"server", Key::Server, Kind::Text},
    {"synchr", Key::SyncHr, Kind::Number},
    {"syncmin", Key::SyncMin, Kind::Number},
    {"syncsec", Key::SyncSec, Kind::Number},
    {"offsethr", Key::OffsetHr, Kind::Number},
    {"offsetmin", Key::OffsetMin, Kind::Number},
    {"offsetsec", Key::OffsetSec, Kind::Number},
    {"beepfail", Key::BeepFail, Kind::Check},
    {"beepsuccess", Key::BeepSuccess, Kind::Check},
}};

const KeyRow* findKey(std::string_view lowered) {
    for (const KeyRow& row : keyTable)
        if (row.name == lowered)
            return &row;
    return nullptr;
}

} // namespace

ReadResult parse(std::string_view content) {
    ReadResult result;
    platform::LineReader lines(content);
    if (lines.next() != Header) {
        result.status = ReadStatus::BadHeader;
        return result;
    }
    result.status = ReadStatus::Ok;
    // At least one line follows the header, even when the file ends there; an empty one
    // has no "=" and so changes nothing.
    do {
        const std::string_view line = lines.next();
        // The first "=" divides the line, so "Server=a=b" has the value "a=b". Blanks are not
        // dropped: "Atomic =1" has the key "atomic " and is passed over.
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        const KeyRow* row = findKey(platform::ascii::toLower(line.substr(0, eq)));
        if (!row)
            continue;
        const std::string_view value = line.substr(eq + 1);
        switch (row->kind) {
        case Kind::Check:
            if (value == "1" || value == "0")
                result.assignments.push_back({row->key, std::string(value), value == "1"});
            break;
        case Kind::Text:
            result.assignments.push_back({row->key, std::string(value), 0});
            break;
        case Kind::Number: {
            // A value that does not convert ends the reading but not the result: after "SyncHr=12"
            // and "SyncMin=x" the status is still Ok and the list holds the 12, while the lines
            // further down are not looked at.
            const std::optional<std::int32_t> number = platform::tryStrToInt(value);
            if (!number)
                return result; // reading stops here, without a word
            result.assignments.push_back({row->key, std::string(value), *number});
            break;
        }
        }
    } while (!lines.atEnd());
    return result;
}

ReadResult readFile(const std::string& path) {
    const std::optional<platform::BoundedRead> file = platform::readRegularFile(path, MaxFileBytes);
    if (!file)
        return {};
    std::string_view bytes = file->bytes;
    // A Ctrl-Z ends the file where it stands, whatever comes after it.
    if (bytes.find('\x1A') == std::string_view::npos && file->cut) {
        // Lines read whole still count; a line cut short does not.
        const std::size_t lastLf = bytes.rfind('\n');
        // Not even the first line is whole, so there is no header to judge and the file counts as
        // Missing rather than BadHeader.
        if (lastLf == std::string_view::npos)
            return {};
        // Without this a server name that crosses the size limit would be taken over shortened, as
        // if it were the full value.
        bytes = bytes.substr(0, lastLf + 1);
    }
    ReadResult result = parse(bytes);
    result.modified = file->modified;
    return result;
}

std::string format(const Values& v) {
    const auto flag = [](bool on) { return on ? "1" : "0"; };
    std::string out;
    const auto line = [&out](std::string_view key, std::string_view value) {
        out.append(key).append(value).append("\r\n");
    };
    line(Header, "");
    line("Atomic=", flag(v.atomic));
    line("Server=", v.server);
    line("SyncHr=", v.syncHr);
    line("SyncMin=", v.syncMin);
    line("SyncSec=", v.syncSec);
    line("OffsetHr=", v.offsetHr);
    line("OffsetMin=", v.offsetMin);
    line("OffsetSec=", v.offsetSec);
    line("BeepFail=", flag(v.beepFail));
    line("BeepSuccess=", flag(v.beepSuccess));
    return out;
}

platform::ReplaceResult writeFile(const std::string& path, const Values& values) {
    return platform::replaceRegularFile(path, format(values));
}

} // namespace settings

// The settings reader on any file content, and the writer's output read back.
#include "FuzzSupport.h"
#include "settings/SettingsFile.h"

#include <map>

using fuzzsupport::check;
using settings::Key;

namespace {

bool isCheckBox(Key k) {
    return k == Key::Atomic || k == Key::BeepFail || k == Key::BeepSuccess;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    const settings::ReadResult r = settings::parse(content);
    if (r.status != settings::ReadStatus::Ok) {
        check(r.assignments.empty(), "only a good header gives assignments");
        return 0;
    }

    // The options window applies the assignments in order; the file it then writes must read
    // back to the same options.
    settings::Values v;
    std::map<Key, settings::Assignment> last;
    for (const settings::Assignment& a : r.assignments) {
        if (isCheckBox(a.key))
            check(a.number == 0 || a.number == 1, "check boxes take 0 or 1 only");
        if (a.key == Key::Server)
            check(a.text.find('\n') == std::string::npos &&
                      a.text.find('\x1a') == std::string::npos,
                  "a value stays within its line");
        last[a.key] = a;
        const std::string n = std::to_string(a.number);
        switch (a.key) {
        case Key::Atomic:
            v.atomic = a.number;
            break;
        case Key::Server:
            v.server = a.text;
            break;
        case Key::SyncHr:
            v.syncHr = n;
            break;
        case Key::SyncMin:
            v.syncMin = n;
            break;
        case Key::SyncSec:
            v.syncSec = n;
            break;
        case Key::OffsetHr:
            v.offsetHr = n;
            break;
        case Key::OffsetMin:
            v.offsetMin = n;
            break;
        case Key::OffsetSec:
            v.offsetSec = n;
            break;
        case Key::BeepFail:
            v.beepFail = a.number;
            break;
        case Key::BeepSuccess:
            v.beepSuccess = a.number;
            break;
        }
    }
    // A server text ending in CR would lose it to the line end when read back.
    if (v.server.ends_with('\r'))
        return 0;
    const settings::ReadResult back = settings::parse(settings::format(v));
    check(back.status == settings::ReadStatus::Ok, "a written file has a good header");
    check(back.assignments.size() == 10, "a written file sets all ten options");
    for (const settings::Assignment& a : back.assignments) {
        const auto found = last.find(a.key);
        if (found == last.end())
            continue;
        check(a.key == Key::Server ? a.text == found->second.text
                                   : a.number == found->second.number,
              "an option reads back as it was written");
    }
    return 0;
}

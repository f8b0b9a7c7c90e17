#pragma once
// Sets of options that the writer program saves. The first two have long server texts, so
// that a save takes long enough to be caught in the middle; the last two are the size of a
// real settings file.
#include "settings/SettingsFile.h"

#include <string>

namespace writertest {

inline settings::Values variant(int which) {
    settings::Values v;
    switch (which) {
    case 0:
        v.server = std::string(200 * 1024, 'a');
        break;
    case 1:
    case 3:
        v.atomic = false;
        v.server = which == 1 ? std::string(100 * 1024, 'b') : "time.example.lan";
        v.syncHr = "1";
        v.syncSec = "30";
        v.offsetMin = "-5";
        v.beepSuccess = true;
        break;
    default: // the defaults
        break;
    }
    return v;
}

} // namespace writertest

#pragma once
// Two sets of options that the writer program alternates between. The server texts are long
// so that a save takes long enough to be caught in the middle.
#include "settings/SettingsFile.h"

#include <string>

namespace writertest {

inline settings::Values variant(int which) {
    settings::Values v;
    if (which == 0) {
        v.server = std::string(200 * 1024, 'a');
    } else {
        v.atomic = false;
        v.server = std::string(100 * 1024, 'b');
        v.syncHr = "1";
        v.syncSec = "30";
        v.offsetMin = "-5";
        v.beepSuccess = true;
    }
    return v;
}

} // namespace writertest

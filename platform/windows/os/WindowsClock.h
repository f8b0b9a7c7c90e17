#pragma once
// Setting the clock on Windows: the right to do it (SeSystemtimePrivilege) and what a refusal
// tells the user.
#include <string>

namespace platform {

// The reason of a refused clock set: Windows' own words for `code` (`windowsText`), then, when
// the refusal is about the right to set the clock, what would grant it.
std::string clockRefusal(unsigned long code, const std::string& windowsText);

} // namespace platform

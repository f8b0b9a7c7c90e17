#pragma once
#include <string>

namespace platform {

// The running program's own file, absolute, as the system knows it; empty when it cannot tell.
std::string programFile();

// The folder of the program whose file is `file`, up to and including its last separator,
// wherever the program was installed and whatever its file is called; empty when the path has
// no separator. The settings file and `net` sit there.
std::string programFolder(const std::string& file);

} // namespace platform

#include "settings/SettingsPlace.h"

#include "settings/SettingsFile.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace settings {

std::string configFile(std::string_view configHome, std::string_view home) {
    std::string base;
    if (!configHome.empty() && configHome.front() == '/')
        base = configHome;
    else if (!home.empty() && home.front() == '/')
        base = std::string(home) + "/.config";
    else
        return {};
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    if (base != "/")
        base += '/';
    return base + std::string(ConfigFolderName) + "/" + std::string(FileName);
}

Place choosePlace(const std::string& besideFile, const std::string& configFile, int besideRefusal,
                  bool configExists) {
    Place place{besideFile, besideFile, besideFile, besideRefusal};
    if (besideRefusal == 0 || configFile.empty())
        return place;
    place.saveTo = configFile;
    // Until something is saved there, the options come from the program's folder.
    if (configExists)
        place.readFrom = configFile;
    return place;
}

int besideRefusal(const std::string& folder, const std::string& file) {
    const std::string dir = folder.empty() ? std::string(".") : folder;
    if (::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0)
        return 0;
    const int folderError = errno;
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0)
        return 0;
    return folderError;
}

Place locate(const std::string& folder) {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    const std::string beside = folder + std::string(FileName);
    const std::string config = configFile(configHome ? configHome : "", home ? home : "");
    struct stat st {};
    const bool configExists = !config.empty() && ::stat(config.c_str(), &st) == 0;
    return choosePlace(beside, config, besideRefusal(folder, beside), configExists);
}

int makeFolderFor(const std::string& file) {
    const std::size_t slash = file.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return 0;
    const std::string folder = file.substr(0, slash);
    for (std::size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/')
            continue;
        const std::string part = folder.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return errno;
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

} // namespace settings

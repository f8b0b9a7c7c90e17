/*
 * Decides which settings file is read and which is saved to. locate gathers the facts from the
 * environment and the file system, and choosePlace decides from those alone, without touching a
 * disk. Reading and saving may differ: the program's folder is still read while the user's file
 * does not exist, although saves already go to the latter.
 */
#include "settings/SettingsPlace.h"

#include "platform/os/RegularFile.h"
#include "settings/SettingsFile.h"

#ifdef _WIN32
#include "platform/windows/os/WindowsPaths.h"
#endif

#include <cstdlib>

namespace settings {

std::string configFile(std::string_view configHome, std::string_view home) {
    std::string base;
    if (!configHome.empty() && configHome.front() == '/')
        base = configHome;
    else if (!home.empty() && home.front() == '/')
        base = std::string(home) + "/.config";
    else
        return {};
    // Closing slashes are dropped so that exactly one is added below; a base of "/" is kept whole
    // and gets no second one.
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    if (base != "/")
        base += '/';
    return base + std::string(ConfigFolderName) + "/" + std::string(FileName);
}

Place choosePlace(const std::string& besideFile, const std::string& configFile, int besideRefusal,
                  bool configExists) {
    Place place{besideFile, besideFile, besideFile, besideRefusal};
    // With no user folder to turn to, the place stays beside the program, and besideRefusal still
    // carries the reason why a save there is refused.
    if (besideRefusal == 0 || configFile.empty())
        return place;
    place.saveTo = configFile;
    // Until something is saved there, the options come from the program's folder.
    if (configExists)
        place.readFrom = configFile;
    return place;
}

namespace {

// The file in the user's own folder: %APPDATA%\Tivanel\ on Windows, the configuration folder
// that the environment names elsewhere.
std::string userFile() {
#ifdef _WIN32
    const std::string appData = platform::applicationDataFolder();
    return appData.empty() ? std::string() : appData + "\\Tivanel\\" + std::string(FileName);
#else
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // getenv gives null for an unset variable, which a string_view must not be built from.
    return configFile(configHome ? configHome : "", home ? home : "");
#endif
}

} // namespace

Place locate(const std::string& folder) {
    const std::string beside = folder + std::string(FileName);
    const std::string config = userFile();
    const bool configExists = !config.empty() && platform::pathExists(config);
    return choosePlace(beside, config, platform::replaceRefusal(beside), configExists);
}

} // namespace settings

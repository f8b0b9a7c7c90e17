#pragma once
#include <string>
#include <string_view>

// Where the settings file lives. Beside the program, as always, when the program's folder can
// take a save; otherwise in the user's configuration folder ($XDG_CONFIG_HOME/tivanel, by
// default ~/.config/tivanel; %APPDATA%\Tivanel on Windows), which is read once it holds a file
// and saved to from then on.
namespace settings {

inline constexpr std::string_view ConfigFolderName = "tivanel";

// The file in the user's configuration folder: $XDG_CONFIG_HOME when it is an absolute path,
// else $HOME/.config. Empty when neither gives a place.
std::string configFile(std::string_view configHome, std::string_view home);

struct Place {
    std::string readFrom;   // the file the options are read from
    std::string saveTo;     // the file OK saves to
    std::string besideFile; // the program folder's file, whichever place is used
    int besideRefusal = 0;  // why the program's folder cannot take a save (an errno value)
};

// The place, decided from what the file system says: `besideRefusal` 0 when the program's folder
// can take a save (platform::replaceRefusal), `configExists` whether the configuration folder
// already holds a file.
Place choosePlace(const std::string& besideFile, const std::string& configFile, int besideRefusal,
                  bool configExists);

// The place for a program whose folder (with its trailing "/") is `folder`, with the
// environment of this process.
Place locate(const std::string& folder);

} // namespace settings

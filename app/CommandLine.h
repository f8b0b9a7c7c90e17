#pragma once
#include "settings/SiteAddress.h"

#include <QStringList>

#include <string>

namespace app {

// What the command line asks for. The program takes no options of its own beyond these two:
// everything it does is set in its options window.
struct CommandLine {
    enum class Action {
        Run,     // no arguments: start as usual
        Help,    // print `text` to standard output, end with 0
        Version, // print `text` to standard output, end with 0
        Refused, // print `text` to standard error, end with 2
    };
    Action action = Action::Run;
    std::string text;
};

// Where the package puts the README.
inline constexpr char InstalledReadme[] = "/usr/share/doc/tivanel/README.md";

// Reads the arguments (`arguments` without the program's own name) of a program whose settings
// file is `settingsFile`, whose README is `readme`, reading the time page at `address`. Qt's
// own options (-platform, -display, -style, ...) are taken as the toolkit takes them.
CommandLine readCommandLine(const QStringList& arguments, const std::string& settingsFile,
                            const std::string& readme, const settings::SiteAddress& address);

} // namespace app

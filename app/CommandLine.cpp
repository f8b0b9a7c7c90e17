/*
 * Turns the arguments into an action and the text to print with it, without printing or ending the
 * process itself. The caller does both, so this can run before any display or QApplication exists.
 * Qt's own options are declared to the parser only so that they pass as known; their values are
 * not handed back. Parse errors and stray arguments are settled before help and version, so a bad
 * command line is refused even when it also holds --help.
 */
#include "app/CommandLine.h"

#include <QCommandLineParser>

namespace app {

namespace {

// The text ends in a newline, which callers rely on when they print it as it stands.
std::string usage(const std::string& settingsFile, const std::string& readme) {
    return "Usage: tivanel [--help | --version]\n"
           "\n"
           "Tivanel keeps this computer's clock in step with a reference clock, a web time page\n"
           "or a local time server, at the interval set in its options window. It lives in the\n"
           "notification area; the icon's menu opens the options and the Event Log.\n"
           "\n"
           "Settings file: " +
           settingsFile +
           "\n"
           "Event Log lines also go to standard error.\n"
           "More in man tivanel and " +
           readme +
           "\n"
           "\n"
           "  -h, --help     show this text and end\n"
           "  --version      show the version and the time page's base address (and where it\n"
           "                 comes from: " +
           settings::SiteAddressFile + " or the build), and end\n";
}

// Options the toolkit itself reads from the command line; they are let through to it.
const char* const toolkitOptionsWithValue[] = {
    "platform", "platformpluginpath", "platformtheme", "display",    "style", "stylesheet",
    "session",  "qwindowgeometry",    "qwindowtitle",  "qwindowicon"};
// Kept apart from the options with a value: if "reverse" stood in that list, "-reverse --help"
// would take "--help" as its value.
const char* const toolkitFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

} // namespace

CommandLine readCommandLine(const QStringList& arguments, const std::string& settingsFile,
                            const std::string& readme, const settings::SiteAddress& address) {
    QCommandLineParser parser;
    // Qt's options are written with one dash. By default the parser would read "-platform" as the
    // short options p, l, a and so on, and refuse it.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    parser.addOption(help);
    parser.addOption(version);
    for (const char* name : toolkitOptionsWithValue) {
        QCommandLineOption option(QString::fromLatin1(name));
        // A non-empty value name is what makes the parser expect a value, as in "-style fusion";
        // without one, "fusion" would count as a positional argument.
        option.setValueName(QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : toolkitFlags) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    const std::string text = usage(settingsFile, readme);
    // The parser expects the program's name first.
    if (!parser.parse(QStringList{QStringLiteral("tivanel")} + arguments))
        return {CommandLine::Action::Refused,
                "tivanel: " + parser.errorText().toStdString() + "\n\n" + text};
    if (!parser.positionalArguments().isEmpty())
        return {CommandLine::Action::Refused,
                "tivanel: unexpected argument '" +
                    parser.positionalArguments().first().toStdString() + "'\n\n" + text};
    // Help is tested first, so "--help --version" gives the help text.
    if (parser.isSet(help))
        return {CommandLine::Action::Help, text};
    if (parser.isSet(version))
        return {CommandLine::Action::Version,
                "Tivanel 1.00\nTime page base address: " + address.address + " (" + address.origin +
                    ")\n" + (address.error.empty() ? "" : address.error + "\n")};
    // The defaults stand: Run with an empty text, also when only toolkit options were given.
    return {};
}

} // namespace app

#include "sources/DOSCmd.h"

#include "platform/os/EventLoop.h"
#include "platform/os/InterpreterCommand.h"
#include "platform/os/ProcessTree.h"
#include "platform/os/ProgramFile.h"
#include "platform/os/RegularFile.h"
#include "platform/os/System.h"
#include "platform/text/OneLine.h"
#include "platform/text/TextLines.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <filesystem>
#include <optional>

namespace {

constexpr const char* CaptureName = "Plist.txt";
constexpr const char* ErrorCaptureName = "Plist.err"; // the command's standard error
// Of a long error output only the end is read: the reason is its last line.
constexpr std::size_t ErrorTailBytes = 64 * 1024;

// A path from the program's text, which is UTF-8 on every system (a narrow path would be read
// in the system's code page on Windows).
std::filesystem::path pathOf(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// The folder of the running program, which must hold our own `net`: it goes first on the
// child's PATH so that no other program of that name can answer. Empty when it cannot serve.
std::string standInFolder() {
    std::string folder = platform::programFolder(platform::sys().executablePath());
    if (folder.size() > 1)
        folder.pop_back(); // the PATH entry without its trailing separator
    if (folder.empty() || folder.find(':') != std::string::npos)
        return {}; // ':' separates PATH entries
    if (!platform::isExecutableFile(folder + "/net"))
        return {};
    return folder;
}

} // namespace

tDOS::tDOS(QObject* owner) : QObject(owner) {}

tDOS::~tDOS() {
    kill();
}

std::string tDOS::getCommand(std::string command) {
    lastReason_.clear();
    const std::string folder = platform::sys().captureFolder();
    if (folder.empty()) {
        lastReason_ = "no private folder for the command's output";
        return FailureText;
    }
    const std::string capture = folder + CaptureName;
    const std::string errors = folder + ErrorCaptureName;

    // Output left behind by an earlier failed call must never pass for this call's answer.
    std::error_code ec;
    std::filesystem::remove(pathOf(capture), ec);
    if (!ec)
        std::filesystem::remove(pathOf(errors), ec);
    if (ec) {
        lastReason_ = "an earlier output file cannot be removed: " + ec.message();
        return FailureText;
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (platform::commandsAreStandIns()) {
        const std::string netFolder = standInFolder();
        if (netFolder.empty()) {
            // As if the command could not run: nothing was captured.
            lastReason_ = "no net program beside the program";
            return FailureText;
        }
        QString path = QString::fromStdString(netFolder);
        const QString inherited = env.value(QStringLiteral("PATH"));
        path +=
            QLatin1Char(':') + (inherited.isEmpty() ? QStringLiteral("/usr/bin:/bin") : inherited);
        env.insert(QStringLiteral("PATH"), path);
    }

    QProcess child;
    child.setProgram(QString::fromStdString(platform::sys().interpreterPath()));
    platform::setInterpreterCommand(child, command, capture, errors);
    child.setProcessEnvironment(env);
    child.setStandardInputFile(QProcess::nullDevice());
    child.setStandardOutputFile(QProcess::nullDevice()); // the command's goes to the file
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Its own process group, so that kill() reaches whatever the interpreter started.
    platform::startInOwnGroup(child);

    bool ended = false, started = true;
    connect(&child, &QProcess::finished, this, [&ended] { ended = true; });
    connect(&child, &QProcess::errorOccurred, this, [&ended, &started](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            ended = true, started = false; // a program that never started never finishes
    });

    running_.push_back(&child);
    child.start();
    const bool alive = platform::waitUntil([&ended] { return ended; });
    running_.erase(std::find(running_.begin(), running_.end(), &child));
    if (!alive) {
        platform::killProcessTree(child);
        child.waitForFinished(1000); // killed: gone at once
        return FailureText;
    }
    if (!started) {
        lastReason_ = "the command interpreter " + platform::sys().interpreterPath() +
                      " could not be started";
        return FailureText;
    }
    lastReason_ =
        platform::lastLine(platform::readRegularFileTail(errors, ErrorTailBytes), MaxReasonChars);
    std::filesystem::remove(pathOf(errors), ec);

    const std::optional<platform::BoundedRead> output =
        platform::readRegularFile(capture, MaxOutputBytes);
    if (!output || output->cut) { // the file stays where it is
        if (output && output->bytes.size() == MaxOutputBytes)
            lastReason_ =
                "the command's output is longer than " + std::to_string(MaxOutputBytes) + " bytes";
        return FailureText;
    }

    std::string result;
    for (const std::string& line : platform::readTextLines(output->bytes))
        result += line + "\r\n";
    result.resize(result.size() - 2);

    std::filesystem::remove(pathOf(capture), ec); // a failure to delete is ignored
    return result;
}

void tDOS::kill() {
    for (QProcess* child : running_)
        platform::killProcessTree(*child);
}

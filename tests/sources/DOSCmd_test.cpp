#include "sources/DOSCmd.h"

#include "platform/os/EventLoop.h"
#include "tests/support/FakeSystem.h"
#include "tests/support/Files.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

namespace fs = std::filesystem;
using testsupport::fake;

namespace {

using testsupport::readFile;
using testsupport::TempFolder;
using testsupport::writeFile;

void writeScript(const std::string& path, const std::string& body) {
    writeFile(path, "#!/bin/sh\n" + body + "\n");
    fs::permissions(path, fs::perms::owner_all);
}

// Alive and not a zombie waiting for a parent that does not reap it.
bool isRunning(pid_t pid) {
    const char state = testsupport::procState("/proc/" + std::to_string(pid) + "/stat");
    return state != '\0' && state != 'Z';
}

class GetCommand : public ::testing::Test {
protected:
    void SetUp() override {
        fake().reset();
        folder.emplace("tivanel-prog");
        ASSERT_TRUE(folder->ok());
        programFolder = folder->path();
        // Our `net` stand-in answers with its arguments, so tests see what reached it.
        writeScript(programFolder + "/net", R"(printf '%s|' "$@")");
        fake().exePath = programFolder + "/tivanel";
    }
    void TearDown() override { folder.reset(); }
    std::string capturePath() const { return fake().capture + "Plist.txt"; }

    std::optional<TempFolder> folder;
    std::string programFolder;
    tDOS dos;
};

} // namespace

TEST_F(GetCommand, ReturnsTheOutputLinesJoinedByCrLfAndDeletesTheFile) {
    const struct {
        std::string command, result;
    } rows[] = {
        {R"(printf 'first\r\n\r\nsecond\r\n\r\n')", "first\r\n\r\nsecond\r\n"},
        {R"(printf 'one line')", "one line"},
        {R"(printf 'a\nb\nc\n')", "a\r\nb\r\nc"},
        {R"(printf '')", ""},
        {R"(printf 'kept\r\n\032dropped\r\n')", "kept"},
        {"head -c 100000 /dev/zero | tr '\\0' x", std::string(100000, 'x')},
        {"{ echo only on the error stream >&2; }", ""},
        {R"(net time \\127.0.0.1 /set /yes)", "time|\\127.0.0.1|/set|/yes|"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(dos.getCommand(row.command), row.result) << row.command;
        EXPECT_FALSE(fs::exists(capturePath())) << row.command;
    }
}

TEST_F(GetCommand, OurNetComesFirstOnThePath) {
    const TempFolder other("tivanel-other");
    writeScript(other.file("net"), "echo impostor");
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", QByteArray::fromStdString(other.path()) + ":" + savedPath);
    const std::string result = dos.getCommand("net time \\\\server");
    qputenv("PATH", savedPath);
    EXPECT_EQ(result, "time|\\server|");
}

TEST_F(GetCommand, CaptureFolderIsQuotedForTheInterpreter) {
    const TempFolder base("tivanel-cap");
    const std::string folder = base.file("it's a $HOME folder;/");
    fs::create_directory(folder);
    fake().capture = folder;
    EXPECT_EQ(dos.getCommand("echo hi"), "hi");
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(GetCommand, LeftOverFileIsNeverReturned) {
    writeFile(capturePath(), "Current time at \\\\old is 1/1/2000 0:00:00\r\n");
    fake().interpreter = programFolder + "/no-such-interpreter";
    EXPECT_EQ(dos.getCommand("echo ran"), tDOS::FailureText);
    EXPECT_FALSE(fs::exists(capturePath()));
}

TEST_F(GetCommand, FailsWithoutRunningWhenNothingTrustworthyCanAnswer) {
    const struct {
        const char* name;
        std::function<void(const std::string& programFolder)> arrange;
    } rows[] = {
        {"no capture folder", [](const std::string&) { fake().capture.clear(); }},
        {"no net beside the program",
         [](const std::string& folder) { fs::remove(folder + "/net"); }},
        {"net not executable",
         [](const std::string& folder) {
             fs::permissions(folder + "/net", fs::perms::owner_read | fs::perms::owner_write);
         }},
        {"net is a folder",
         [](const std::string& folder) {
             fs::remove(folder + "/net");
             fs::create_directory(folder + "/net");
         }},
        {"program folder holds a colon",
         [](const std::string& folder) {
             const std::string colon = folder + "/a:b";
             fs::create_directory(colon);
             writeScript(colon + "/net", "echo wrong");
             fake().exePath = colon + "/tivanel";
         }},
    };
    for (const auto& row : rows) {
        const std::string marker = programFolder + "/ran";
        row.arrange(programFolder);
        EXPECT_EQ(dos.getCommand("touch '" + marker + "'; echo ran"), tDOS::FailureText)
            << row.name;
        EXPECT_FALSE(fs::exists(marker)) << row.name;
        TearDown(); // a fresh program folder and fake for the next row
        SetUp();
    }
}

TEST_F(GetCommand, UnreadableCaptureFailsAndStaysInPlace) {
    // The command swaps the file it writes to for a folder of the same name.
    const std::string command = "{ rm '" + capturePath() + "' && mkdir '" + capturePath() + "'; }";
    EXPECT_EQ(dos.getCommand(command), tDOS::FailureText);
    EXPECT_TRUE(fs::is_directory(capturePath()));
    // The next call clears it away and works.
    EXPECT_EQ(dos.getCommand("echo again"), "again");
}

TEST_F(GetCommand, TimersRunWhileTheCommandRuns) {
    bool fired = false;
    QTimer::singleShot(50, [&] { fired = true; });
    EXPECT_EQ(dos.getCommand("sleep 0.5; echo done"), "done");
    EXPECT_TRUE(fired);
}

TEST_F(GetCommand, EndingTheProcessStopsTheWaitAndKillsTheChildren) {
    const std::string pidFile = programFolder + "/sleeper";
    QTimer::singleShot(200, [&] {
        platform::setEnding(true);
        dos.kill();
    });
    const std::string result =
        dos.getCommand("sleep 30 & echo $! >'" + pidFile + "'; wait; echo late");
    platform::setEnding(false);
    EXPECT_EQ(result, tDOS::FailureText); // not "late": the wait ended with the process

    const pid_t sleeper = std::atoi(readFile(pidFile).c_str());
    ASSERT_GT(sleeper, 0);
    bool gone = false;
    for (int i = 0; i < 100 && !gone; ++i) {
        gone = !isRunning(sleeper);
        if (!gone)
            usleep(50000);
    }
    EXPECT_TRUE(gone) << "the command's own child kept running";
}

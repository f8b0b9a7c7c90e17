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
    // Also called by hand between table rows, so it must rebuild what the rows damage. reset()
    // replaces the whole fake, so exePath has to be set after it.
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

// One final line end is dropped: after "second" the input has two and the result keeps one. Bare
// LF becomes CR LF. Octal 032 is Ctrl-Z (0x1A) and ends the text, so "kept" stands alone. In the
// net row the shell turns the two backslashes into one before net sees them.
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

// The other folder is put at the head of PATH, so "impostor" would come back unless getCommand
// places the program folder ahead of it.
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
    // Unquoted, the apostrophe would open a string, the spaces split words, $HOME expand and the
    // semicolon end the command. The trailing slash belongs to the value because file names are
    // appended to it directly.
    const std::string folder = base.file("it's a $HOME folder;/");
    fs::create_directory(folder);
    fake().capture = folder;
    EXPECT_EQ(dos.getCommand("echo hi"), "hi");
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(GetCommand, LeftOverFileIsNeverReturned) {
    writeFile(capturePath(), "Current time at \\\\old is 1/1/2000 0:00:00\r\n");
    // With no interpreter to start, nothing can overwrite the old text, so getting it back would
    // mean the file was read without being cleared first.
    fake().interpreter = programFolder + "/no-such-interpreter";
    EXPECT_EQ(dos.getCommand("echo ran"), tDOS::FailureText);
    EXPECT_FALSE(fs::exists(capturePath()));
}

// The marker file tells a refusal from a command that ran and then failed: both could give
// FailureText, but only a run creates the file.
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
             // A folder normally carries execute bits, so a check of permissions alone would
             // accept it.
             fs::create_directory(folder + "/net");
         }},
        {"program folder holds a colon",
         [](const std::string& folder) {
             // A colon separates PATH entries, so a:b would be read as two folders. The script
             // inside is executable, which leaves the folder's name as the only reason to refuse.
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

// A runaway command cannot make the program hold its whole output: past the bound the call
// fails and says why.
TEST_F(GetCommand, OutputPastTheBoundFails) {
    const std::size_t bound = tDOS::MaxOutputBytes;
    const std::string fill = " /dev/zero | tr '\\0' x";
    const std::string whole = dos.getCommand("head -c " + std::to_string(bound) + fill);
    EXPECT_EQ(whole.size(), bound) << whole.substr(0, 100);
    EXPECT_EQ(whole.find_first_not_of('x'), std::string::npos);
    EXPECT_TRUE(dos.lastReason().empty()) << dos.lastReason();

    // One byte more is the smallest output that must fail; the bound itself passed above, so the
    // limit is inclusive.
    EXPECT_EQ(dos.getCommand("head -c " + std::to_string(bound + 1) + fill), tDOS::FailureText);
    EXPECT_EQ(dos.lastReason(),
              "the command's output is longer than " + std::to_string(bound) + " bytes");
    EXPECT_TRUE(fs::exists(capturePath()));
}

// Nothing else in the test turns the event loop, so the 50 ms timer can fire only inside
// getCommand, during the half-second sleep.
TEST_F(GetCommand, TimersRunWhileTheCommandRuns) {
    bool fired = false;
    QTimer::singleShot(50, [&] { fired = true; });
    EXPECT_EQ(dos.getCommand("sleep 0.5; echo done"), "done");
    EXPECT_TRUE(fired);
}

// The shell starts a background sleep, notes its pid and blocks in wait. Ending the shell alone
// would leave that sleep running for 30 seconds, so its pid is followed separately once getCommand
// has returned.
TEST_F(GetCommand, EndingTheProcessStopsTheWaitAndKillsTheChildren) {
    const std::string pidFile = programFolder + "/sleeper";
    QTimer::singleShot(200, [&] {
        platform::setEnding(true);
        dos.kill();
    });
    const std::string result =
        dos.getCommand("sleep 30 & echo $! >'" + pidFile + "'; wait; echo late");
    // The flag is process-wide, so it is cleared before other tests run commands.
    platform::setEnding(false);
    EXPECT_EQ(result, tDOS::FailureText); // not "late": the wait ended with the process

    const pid_t sleeper = std::atoi(readFile(pidFile).c_str());
    ASSERT_GT(sleeper, 0);
    bool gone = false;
    // Death may come a little after the kill, so the state is polled up to 100 times, 50 ms apart,
    // about five seconds.
    for (int i = 0; i < 100 && !gone; ++i) {
        gone = !isRunning(sleeper);
        if (!gone)
            usleep(50000);
    }
    EXPECT_TRUE(gone) << "the command's own child kept running";
}

// The reason of a failed command is the last line of what it wrote to its standard error, one
// line that is safe to show: escaped, bounded, from the end of an output of any length.
TEST_F(GetCommand, TheReasonIsTheLastLineOfTheErrorStream) {
    // An escape byte (octal 033) is shown as \x1b and a tab as \t, but a single backslash stays as
    // it is. The cut line has MaxReasonChars - 1 letters plus the ellipsis, MaxReasonChars
    // characters in all. The last row puts three million line ends before its text.
    const struct {
        const char* name;
        std::string command, reason;
    } rows[] = {
        {"net's own reason",
         R"({ echo 'net: no answer from 127.0.0.1 port 123 after 3 tries' >&2; })",
         "net: no answer from 127.0.0.1 port 123 after 3 tries"},
        {"last of several lines, blank lines after it skipped",
         R"({ printf 'Set the clock? (Y/N) \nnet: could not set the clock: Permission denied\n\n  \n' >&2; })",
         "net: could not set the clock: Permission denied"},
        {"CR LF line ends and blanks trimmed", R"({ printf 'first\r\n  second  \r\n' >&2; })",
         "second"},
        {"control characters escaped", R"({ printf 'bad\033[2Jline\tend \\SERVER\n' >&2; })",
         "bad\\x1b[2Jline\\tend \\SERVER"},
        {"nothing on the error stream", "echo fine", ""},
        {"the shell's own word on a missing program", "no-such-program-here",
         "/bin/sh: 1: no-such-program-here: not found"},
        {"a long line is cut", "{ head -c 5000 /dev/zero | tr '\\0' x >&2; }",
         std::string(tDOS::MaxReasonChars - 1, 'x') + "\u2026"},
        {"the end of a long error output",
         "{ head -c 3000000 /dev/zero | tr '\\0' '\\n' >&2; echo at last >&2; }", "at last"},
    };
    for (const auto& row : rows) {
        dos.getCommand(row.command);
        EXPECT_EQ(dos.lastReason(), row.reason) << row.name;
        EXPECT_TRUE(fs::is_empty(fake().capture)) << row.name << ": output files left behind";
    }
}

TEST_F(GetCommand, ACommandThatCannotRunSaysWhy) {
    // Leaves a reason behind, so a call that failed to replace it would show. SetUp does not renew
    // dos, so later rows likewise start with the previous row's reason.
    dos.getCommand(R"(echo 'an earlier reason' >&2)");
    const struct {
        const char* name;
        std::function<void()> arrange;
        std::string reason;
    } rows[] = {
        {"no net beside the program", [this] { fs::remove(programFolder + "/net"); },
         "no net program beside the program"},
        {"no interpreter", [] { fake().interpreter = "/nonexistent/interpreter"; },
         "the command interpreter /nonexistent/interpreter could not be started"},
        {"no capture folder", [] { fake().capture.clear(); },
         "no private folder for the command's output"},
    };
    for (const auto& row : rows) {
        row.arrange();
        EXPECT_EQ(dos.getCommand("echo ran"), tDOS::FailureText) << row.name;
        EXPECT_EQ(dos.lastReason(), row.reason) << row.name;
        TearDown();
        SetUp();
    }
}

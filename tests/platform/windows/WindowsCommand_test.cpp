#include "platform/os/InterpreterCommand.h"
#include "platform/os/ProcessTree.h"
#include "platform/windows/desktop/WindowsSystem.h"
#include "platform/windows/os/WindowsCommand.h"
#include "platform/windows/os/WindowsText.h"
#include "tests/platform/windows/WindowsTestSupport.h"
#include "tests/support/Files.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>
#include <tlhelp32.h>

namespace {

// How a program splits its command line, as Windows does it.
std::vector<std::string> splitAsWindowsDoes(const std::string& commandLine) {
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(platform::toWide(commandLine).c_str(), &count);
    std::vector<std::string> out;
    for (int i = 0; args && i < count; ++i)
        out.push_back(platform::fromWide(args[i]));
    LocalFree(args);
    return out;
}

TEST(WindowsCommand, AQuotedArgumentReadsBackAsItWas) {
    struct Case {
        const char* name;
        const char* argument;
        const char* quoted; // null: not checked, only read back
    } cases[] = {
        {"plain", "http://127.0.0.1:8123", "http://127.0.0.1:8123"},
        {"query with & and =", "http://h/?a=1&b=2", "http://h/?a=1&b=2"},
        {"empty", "", "\"\""},
        {"blank", "a b", "\"a b\""},
        {"tab", "a\tb", nullptr},
        {"quote", "say \"hi\"", "\"say \\\"hi\\\"\""},
        {"backslashes before a quote", "a\\\\\"b", nullptr},
        {"closing backslash", "C:\\Program Files\\", "\"C:\\Program Files\\\\\""},
        {"backslashes in the middle stay single", "C:\\a b\\c", "\"C:\\a b\\c\""},
        {"non-ASCII", "http://h/\xc3\xbc x", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string quoted = platform::quotedArgument(c.argument);
        if (c.quoted)
            EXPECT_EQ(quoted, c.quoted);
        const std::vector<std::string> args = splitAsWindowsDoes("prog " + quoted);
        ASSERT_EQ(args.size(), 2u) << quoted;
        EXPECT_EQ(args[1], c.argument) << quoted;
    }
}

TEST(WindowsCommand, InterpreterArgumentsShape) {
    EXPECT_EQ(platform::interpreterArguments("net time \\\\srv /set /yes", "C:\\t x\\Plist.txt",
                                             "C:\\t x\\Plist.err"),
              "/d /s /c \"net time \\\\srv /set /yes >\"C:\\t x\\Plist.txt\" "
              "2>\"C:\\t x\\Plist.err\"\"");
}

// The system's own interpreter runs the command with its output and errors in files whose
// folder name holds what cmd would otherwise read as its own syntax.
TEST(WindowsCommand, TheSystemsInterpreterWritesOutputAndErrorsToTheFiles) {
    platform::WindowsSystem system;
    const std::string interpreter = system.interpreterPath();
    ASSERT_NE(GetFileAttributesW(platform::toWide(interpreter).c_str()), INVALID_FILE_ATTRIBUTES)
        << interpreter;
    testsupport::WindowsFolder top;
    ASSERT_FALSE(top.path().empty());
    const std::string folder = top.path() + "out & more^ (x)\\";
    ASSERT_TRUE(CreateDirectoryW(platform::toWide(folder).c_str(), nullptr));
    const std::string capture = folder + "Plist.txt", errors = folder + "Plist.err";

    QProcess child;
    child.setProgram(QString::fromStdString(interpreter));
    // cmd gives an ending redirection to the last command of a chain only: the chain runs in an
    // inner interpreter, whose output as a whole goes to the files.
    platform::setInterpreterCommand(child, "cmd /d /c \"echo one& echo two& echo bad 1>&2\"",
                                    capture, errors);
    child.start();
    ASSERT_TRUE(child.waitForFinished(60000)) << "cmd.exe did not end within 60 s";
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_EQ(testsupport::readFile(capture), "one\r\ntwo\r\n");
    // Where the redirection stood, cmd leaves blanks of its own (Wine more of them than Windows).
    const std::string errorText = testsupport::readFile(errors);
    EXPECT_EQ(errorText.substr(0, 3), "bad") << errorText;
    EXPECT_EQ(errorText.find("one"), std::string::npos) << errorText;
}

// The processes whose parent is `parent`.
std::vector<DWORD> childrenOf(DWORD parent) {
    std::vector<DWORD> children;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return children;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry))
        if (entry.th32ParentProcessID == parent)
            children.push_back(entry.th32ProcessID);
    CloseHandle(snapshot);
    return children;
}

// Killing the interpreter ends what it started too: nothing is left to write into the next
// call's files.
TEST(WindowsProcessTree, KillingTheChildEndsWhatItStarted) {
    platform::WindowsSystem system;
    testsupport::WindowsFolder folder;
    ASSERT_FALSE(folder.path().empty());
    QProcess child;
    child.setProgram(QString::fromStdString(system.interpreterPath()));
    // The inner interpreter waits (ping answers once a second) long past this test.
    platform::setInterpreterCommand(child, "cmd /d /c ping -n 120 127.0.0.1", folder.file("out"),
                                    folder.file("err"));
    platform::startInOwnGroup(child);
    child.start();
    ASSERT_TRUE(child.waitForStarted(30000));
    std::vector<DWORD> started;
    for (int i = 0; i < 300 && started.empty(); ++i) {
        Sleep(100);
        started = childrenOf(DWORD(child.processId()));
    }
    ASSERT_FALSE(started.empty()) << "the interpreter started nothing within 30 s";
    const HANDLE grandchild = OpenProcess(SYNCHRONIZE, FALSE, started.front());
    ASSERT_NE(grandchild, nullptr);

    platform::killProcessTree(child);
    EXPECT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(WaitForSingleObject(grandchild, 10000), WAIT_OBJECT_0)
        << "what the interpreter started is still running";
    CloseHandle(grandchild);
}

} // namespace

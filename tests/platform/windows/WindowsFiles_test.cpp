/*
 * Checks against the real file system how the platform layer makes private folders, reads and
 * replaces regular files, makes the folders a file needs, and finds the program's own path. Tests
 * on the fixture work in a fresh folder that goes, with its content, when the test ends. They put
 * files in place, call the platform functions, and then look at what is on the disk with helpers
 * that ask Windows directly. Refusals come back as errno values, although the files are reached
 * through Windows.
 */
#include "platform/os/ProgramFile.h"
#include "platform/os/RegularFile.h"
#include "platform/windows/desktop/WindowsSystem.h"
#include "platform/windows/os/WindowsText.h"
#include "tests/platform/windows/WindowsTestSupport.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cerrno>

namespace {

using platform::toWide;

// A folder counts as well as a file, and a path that cannot be queried for whatever reason counts
// as absent.
bool exists(const std::string& path) {
    return GetFileAttributesW(toWide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool isFolder(const std::string& path) {
    const DWORD a = GetFileAttributesW(toWide(path).c_str());
    // The invalid value has every bit set, the directory bit too, so it must be ruled out first or
    // a missing path would pass as a folder.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// The names in a folder (its own "." and ".." left out).
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    // The star is appended directly, so `folder` must end in a backslash: "C:\a" without one would
    // list what begins with "a" in "C:\".
    const HANDLE h = FindFirstFileW(toWide(folder + "*").c_str(), &found);
    // A folder that cannot be searched gives the same empty list as an empty one, so a caller that
    // expects no names must also know that the folder is there.
    if (h == INVALID_HANDLE_VALUE)
        return names;
    // The first name arrives with the opening call, so it is handled before the next one is asked
    // for.
    do {
        const std::string name = platform::fromWide(found.cFileName);
        if (name != "." && name != "..")
            names.push_back(name);
    } while (FindNextFileW(h, &found));
    FindClose(h);
    return names;
}

TEST(WindowsCaptureFolder, PrivateToTheProcessAndRemovedWithIt) {
    std::string folder, other;
    {
        // Two system layers in one process stand in for two processes. The inner block ends their
        // lives before the last check.
        platform::WindowsSystem system, second;
        folder = system.captureFolder();
        ASSERT_FALSE(folder.empty());
        EXPECT_EQ(folder.back(), '\\');
        // A search from the back that starts at position 0 can match only there, so this tests the
        // beginning of the path.
        EXPECT_EQ(folder.rfind(platform::temporaryFolder() + "tivanel-", 0), 0u) << folder;
        EXPECT_TRUE(isFolder(folder));
        EXPECT_EQ(system.captureFolder(), folder) << "made once";
        other = second.captureFolder();
        EXPECT_NE(other, folder) << "every process its own, by a name no one can guess";
        // Windows does not remove a folder that still holds something, so this file makes the
        // removal deal with content as well.
        ASSERT_TRUE(testsupport::writeFile(folder + "Plist.txt", "left behind"));

        // Removal on request is tried here; the other folder is left to the destructor.
        second.removeCaptureFolder();
        EXPECT_FALSE(exists(other));
    }
    EXPECT_FALSE(exists(folder)) << "removed with its content when the system layer goes";
}

TEST(WindowsCaptureFolder, NoFolderWhereNoneCanBeMade) {
    // A parent that is not there and an empty parent both give an empty path, which is what the
    // fixture below looks at to notice that it has no folder.
    EXPECT_EQ(platform::makeUnguessableFolder("Q:\\no such drive\\", "tivanel-"), "");
    EXPECT_EQ(platform::makeUnguessableFolder("", "tivanel-"), "");
}

// A fatal failure in SetUp keeps the test body from running. Without that, an empty folder path
// would turn folder.file("x") into plain "x", a file in the current folder.
class WindowsRegularFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(folder.path().empty()); }
    testsupport::WindowsFolder folder;
};

// The file holds 10 bytes. A bound of 10 reads them all and reports no cut, so the reader must
// tell "full" from "more to come"; a bound of 4 gives "0123" and reports the cut.
TEST_F(WindowsRegularFile, ReadsARegularFileUpToItsBound) {
    const std::string path = folder.file("Tivanel.ini");
    ASSERT_TRUE(testsupport::writeFile(path, "0123456789"));
    struct Case {
        const char* name;
        std::size_t bound;
        const char* bytes;
        bool cut;
    } cases[] = {
        {"shorter than the bound", 64, "0123456789", false},
        {"exactly the bound", 10, "0123456789", false},
        {"longer than the bound", 4, "0123", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = platform::readRegularFile(path, c.bound);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->bytes, c.bytes);
        EXPECT_EQ(read->cut, c.cut);
    }
    EXPECT_EQ(platform::readRegularFileTail(path, 3), "789");
    EXPECT_EQ(platform::readRegularFileTail(path, 64), "0123456789");

    // The reader tells failure apart from an empty file by returning no value; the tail reader has
    // only the empty text for both.
    EXPECT_FALSE(platform::readRegularFile(folder.file("missing"), 64));
    EXPECT_FALSE(platform::readRegularFile(folder.path(), 64)) << "a folder is not read";
    EXPECT_EQ(platform::readRegularFileTail(folder.path(), 64), "");
}

TEST_F(WindowsRegularFile, ReplacesWholeAndLeavesNothingBeside) {
    const std::string path = folder.file("Tivanel.ini");
    ASSERT_TRUE(platform::replaceRegularFile(path, "a new file\r\n")) << "made where none was";
    EXPECT_EQ(testsupport::readFile(path), "a new file\r\n");
    // Five bytes replace twelve, so a rewrite that did not shorten the file would leave seven old
    // ones at its end.
    ASSERT_TRUE(platform::replaceRegularFile(path, "short"));
    EXPECT_EQ(testsupport::readFile(path), "short") << "nothing of the longer text is left";
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"Tivanel.ini"});
}

TEST_F(WindowsRegularFile, RefusesWhatMustStayAsItIs) {
    const std::string readOnly = folder.file("ReadOnly.ini");
    ASSERT_TRUE(testsupport::writeFile(readOnly, "kept"));
    // Set after the content is written, since a read-only file could not be opened for writing.
    ASSERT_TRUE(SetFileAttributesW(toWide(readOnly).c_str(), FILE_ATTRIBUTE_READONLY));
    const std::string subfolder = folder.file("Folder");
    ASSERT_TRUE(CreateDirectoryW(toWide(subfolder).c_str(), nullptr));
    struct Case {
        const char* name;
        std::string path;
        int error;
    } cases[] = {
        {"a file made read-only", readOnly, EACCES},
        {"a folder", subfolder, EISDIR},
        {"a file in a folder that is not there", folder.file("none\\Tivanel.ini"), ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::ReplaceResult r = platform::replaceRegularFile(c.path, "new");
        EXPECT_FALSE(r);
        EXPECT_EQ(r.error, c.error);
    }
    EXPECT_EQ(testsupport::readFile(readOnly), "kept");
    EXPECT_TRUE(isFolder(subfolder));
    // Windows refuses to delete a read-only file, so the attribute is taken off before the fixture
    // clears its folder.
    SetFileAttributesW(toWide(readOnly).c_str(), FILE_ATTRIBUTE_NORMAL);
    // The two are the read-only file and the subfolder: the third case must not have made its
    // missing folder "none" either.
    EXPECT_EQ(namesIn(folder.path()).size(), 2u) << "no temporary file left";
}

// Renaming a new file over one name would leave the second name on the old text, so seeing "new"
// under both shows that the shared file itself was written.
TEST_F(WindowsRegularFile, AFileWithOtherNamesIsWrittenWhereItStands) {
    const std::string path = folder.file("Tivanel.ini"), other = folder.file("Other.ini");
    ASSERT_TRUE(testsupport::writeFile(path, "old text, longer than the new"));
    if (!CreateHardLinkW(toWide(other).c_str(), toWide(path).c_str(), nullptr))
        GTEST_SKIP() << "no hard links here: " << platform::systemErrorText(GetLastError());
    ASSERT_TRUE(platform::replaceRegularFile(path, "new"));
    EXPECT_EQ(testsupport::readFile(path), "new");
    EXPECT_EQ(testsupport::readFile(other), "new") << "the other name sees the new text too";
}

TEST_F(WindowsRegularFile, FolderRulesAsTheFileSystemHasThem) {
    const std::string settings = folder.file("Roaming\\Tivanel\\Tivanel.ini");
    EXPECT_EQ(platform::replaceRefusal(settings), ENOENT) << "no folder to take the file yet";
    // Two levels are missing, "Roaming" and "Tivanel" in it, and both are made in one call. The
    // file itself is not, as the check for its path further down shows.
    EXPECT_EQ(platform::makeFolderFor(settings), 0);
    EXPECT_TRUE(isFolder(folder.file("Roaming\\Tivanel")));
    EXPECT_EQ(platform::makeFolderFor(settings), 0) << "made already: nothing to do";
    EXPECT_EQ(platform::replaceRefusal(settings), 0);
    EXPECT_EQ(namesIn(folder.file("Roaming\\Tivanel\\")).size(), 0u) << "no probe left behind";
    EXPECT_FALSE(platform::pathExists(settings));
    ASSERT_TRUE(platform::replaceRegularFile(settings, "x"));
    EXPECT_TRUE(platform::pathExists(settings));

    // A plain file stands where the path needs a folder, and that has its own error, apart from a
    // folder that is missing.
    ASSERT_TRUE(testsupport::writeFile(folder.file("File"), "in the way"));
    EXPECT_EQ(platform::makeFolderFor(folder.file("File\\Tivanel.ini")), ENOTDIR);

    platform::WindowsSystem system;
    EXPECT_TRUE(platform::isExecutableFile(system.interpreterPath()));
    EXPECT_FALSE(platform::isExecutableFile(platform::systemFolder())) << "a folder";
    EXPECT_FALSE(platform::isExecutableFile(folder.file("none.exe")));
}

TEST(WindowsProgramFile, TheProgramAndItsFolder) {
    const std::string file = platform::programFile();
    EXPECT_TRUE(exists(file)) << file;
    // The closing backslash stays with the folder, so a file name can be appended as it is. In the
    // table below a forward slash ends a folder too, and a bare name has no folder at all.
    EXPECT_EQ(platform::programFolder(file), file.substr(0, file.find_last_of('\\') + 1));
    struct Case {
        const char* file;
        const char* folder;
    } cases[] = {
        {"C:\\Program Files\\Tivanel\\Tivanel.exe", "C:\\Program Files\\Tivanel\\"},
        {"C:/Tivanel/Tivanel.exe", "C:/Tivanel/"},
        {"Tivanel.exe", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::programFolder(c.file), c.folder) << c.file;
}

} // namespace

// What the file system allows, beyond reading and replacing (which the settings tests drive).
#include "platform/os/RegularFile.h"

#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(RegularFile, MakesTheFoldersAboveTheFilePrivately) {
    const testsupport::TempFolder root;
    const std::string file = root.file("a/b/tivanel/Tivanel.ini");
    // The result is 0 or an errno value handed back directly, as the ENOTDIR case below shows.
    // Three levels are missing here, and the call has to make them all, though not the file
    // itself.
    ASSERT_EQ(platform::makeFolderFor(file), 0);
    struct stat st {};
    ASSERT_EQ(::stat(root.file("a/b/tivanel").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(platform::makeFolderFor(file), 0) << "folders that are there already";
    ASSERT_TRUE(testsupport::writeFile(root.file("plain"), "x"));
    // A plain file stands where a folder is needed, so nothing can be made beneath it.
    EXPECT_EQ(platform::makeFolderFor(root.file("plain/tivanel/Tivanel.ini")), ENOTDIR);
}

// A folder made inside these stays where it was made: no other user can rename it away.
TEST(RegularFile, KeepsOthersOutOnlyWhereOthersCannotRenameWhatIsInIt) {
    const testsupport::TempFolder root;
    // Write permission on a folder is what lets a user rename its entries, so 0755 passes and 0770
    // does not. The sticky bit limits renaming to the owner of the entry or of the folder (and
    // root), which is why 01777 passes where 0777 fails.
    const struct {
        const char* name;
        mode_t mode;
        bool othersOut;
    } rows[] = {
        {"private", 0700, true},
        {"readable by all", 0755, true},
        {"group may write", 0770, false},
        {"anyone may write", 0777, false},
        {"sticky, anyone may write", 01777, true},
    };
    for (const auto& row : rows) {
        const std::string folder = root.file(row.name);
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0) << row.name;
        // The mode given to mkdir is cut down by the umask: with 022, a request for 0777 would
        // yield 0755 and test the wrong row. chmod sets the exact bits.
        ASSERT_EQ(::chmod(folder.c_str(), row.mode), 0) << row.name;
        EXPECT_EQ(platform::keepsOthersOut(folder), row.othersOut) << row.name;
    }
    ASSERT_TRUE(testsupport::writeFile(root.file("plain"), "x"));
    EXPECT_FALSE(platform::keepsOthersOut(root.file("plain")));
    EXPECT_FALSE(platform::keepsOthersOut(root.file("missing")));
    // Another user's folder, closed to others, is still theirs to rename in.
    if (::geteuid() == 0) {
        const std::string theirs = root.file("theirs");
        ASSERT_EQ(::mkdir(theirs.c_str(), 0755), 0);
        // Mode 0755 passes in the table above, so here the false can only come from the owner.
        // Giving a folder away needs root, hence the check around this block.
        ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(platform::keepsOthersOut(theirs));
    }
}

TEST(RegularFile, ExecutableFileIsARegularFileThatMayRun) {
    const testsupport::TempFolder root;
    ASSERT_TRUE(testsupport::writeFile(root.file("tool"), "#!/bin/sh\n"));
    ASSERT_TRUE(testsupport::writeFile(root.file("text"), "x"));
    ASSERT_EQ(::chmod(root.file("tool").c_str(), 0755), 0);
    ASSERT_EQ(::chmod(root.file("text").c_str(), 0644), 0);
    ASSERT_EQ(::mkdir(root.file("folder").c_str(), 0755), 0);
    ASSERT_EQ(::symlink(root.file("tool").c_str(), root.file("link").c_str()), 0);
    // "folder" has its execute bits set too, but on a folder they mean search, so the mode alone
    // is not enough. "link" is judged by the file it points to.
    const struct {
        const char* name;
        bool executable;
    } rows[] = {
        {"tool", true}, {"link", true}, {"text", false}, {"folder", false}, {"missing", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(platform::isExecutableFile(root.file(row.name)), row.executable) << row.name;
        EXPECT_EQ(platform::pathExists(root.file(row.name)), std::string(row.name) != "missing")
            << row.name;
    }
}

} // namespace

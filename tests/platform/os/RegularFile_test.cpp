// What the file system allows, beyond reading and replacing (which the settings tests drive).
#include "platform/os/RegularFile.h"

#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

TEST(RegularFile, MakesTheFoldersAboveTheFilePrivately) {
    const testsupport::TempFolder root;
    const std::string file = root.file("a/b/tivanel/Tivanel.ini");
    ASSERT_EQ(platform::makeFolderFor(file), 0);
    struct stat st {};
    ASSERT_EQ(::stat(root.file("a/b/tivanel").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(platform::makeFolderFor(file), 0) << "folders that are there already";
    ASSERT_TRUE(testsupport::writeFile(root.file("plain"), "x"));
    EXPECT_EQ(platform::makeFolderFor(root.file("plain/tivanel/Tivanel.ini")), ENOTDIR);
}

TEST(RegularFile, ExecutableFileIsARegularFileThatMayRun) {
    const testsupport::TempFolder root;
    ASSERT_TRUE(testsupport::writeFile(root.file("tool"), "#!/bin/sh\n"));
    ASSERT_TRUE(testsupport::writeFile(root.file("text"), "x"));
    ASSERT_EQ(::chmod(root.file("tool").c_str(), 0755), 0);
    ASSERT_EQ(::chmod(root.file("text").c_str(), 0644), 0);
    ASSERT_EQ(::mkdir(root.file("folder").c_str(), 0755), 0);
    ASSERT_EQ(::symlink(root.file("tool").c_str(), root.file("link").c_str()), 0);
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

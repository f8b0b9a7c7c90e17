#include "settings/SettingsPlace.h"

#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

TEST(SettingsPlace, ConfigurationFileFromTheEnvironment) {
    struct Case {
        const char* name;
        const char* configHome;
        const char* home;
        const char* file;
    } cases[] = {
        {"XDG_CONFIG_HOME wins", "/x/cfg", "/home/u", "/x/cfg/tivanel/Tivanel.ini"},
        {"trailing slashes dropped", "/x/cfg//", "/home/u", "/x/cfg/tivanel/Tivanel.ini"},
        {"unset: the home's .config", "", "/home/u", "/home/u/.config/tivanel/Tivanel.ini"},
        {"a relative XDG_CONFIG_HOME is ignored", "cfg", "/home/u",
         "/home/u/.config/tivanel/Tivanel.ini"},
        {"the root folder", "/", "", "/tivanel/Tivanel.ini"},
        {"no place at all", "", "", ""},
        {"a relative home is no place either", "", "home", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(settings::configFile(c.configHome, c.home), c.file);
    }
}

TEST(SettingsPlace, ProgramFolderFirstThenTheConfigurationFolder) {
    const std::string beside = "/opt/t/Tivanel.ini", config = "/home/u/.config/tivanel/Tivanel.ini";
    struct Case {
        const char* name;
        int refusal;
        const char* configFile;
        bool configExists;
        std::string readFrom, saveTo;
    } cases[] = {
        {"writable program folder: as always, even with a configuration file", 0, config.c_str(),
         true, beside, beside},
        {"read-only folder, nothing saved yet: read beside, save to the configuration", EROFS,
         config.c_str(), false, beside, config},
        {"read-only folder, saved before: both in the configuration", EACCES, config.c_str(), true,
         config, config},
        {"read-only folder and no configuration folder: beside, which will fail and say so", EROFS,
         "", false, beside, beside},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const settings::Place p =
            settings::choosePlace(beside, c.configFile, c.refusal, c.configExists);
        EXPECT_EQ(p.readFrom, c.readFrom);
        EXPECT_EQ(p.saveTo, c.saveTo);
        EXPECT_EQ(p.besideFile, beside);
        EXPECT_EQ(p.besideRefusal, c.refusal);
    }
}

TEST(SettingsPlace, MakesTheFoldersAboveTheFilePrivately) {
    const testsupport::TempFolder root;
    const std::string file = root.file("a/b/tivanel/Tivanel.ini");
    ASSERT_EQ(settings::makeFolderFor(file), 0);
    struct stat st {};
    ASSERT_EQ(::stat(root.file("a/b/tivanel").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(settings::makeFolderFor(file), 0) << "folders that are there already";
    ASSERT_TRUE(testsupport::writeFile(root.file("plain"), "x"));
    EXPECT_EQ(settings::makeFolderFor(root.file("plain/tivanel/Tivanel.ini")), ENOTDIR);
}

} // namespace

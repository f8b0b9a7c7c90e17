#include "settings/SettingsPlace.h"

#include <gtest/gtest.h>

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

} // namespace

/*
 * Checks how an argument list becomes an action and a text, by calling the reader directly. The
 * tests go through one helper that fixes the settings and readme paths and, unless a test passes
 * its own, the site address, so expected texts can be written out literally. One table compares
 * the action alone; the other tests compare the text, by fragments for help and refusal and whole
 * for the version.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

namespace {

using Action = app::CommandLine::Action;

// The list leaves out the program's own name, so an empty one stands for a plain start.
app::CommandLine read(const QStringList& arguments,
                      const settings::SiteAddress& site = {"http://time.example.org",
                                                           "from /etc/tivanel/base-address", ""}) {
    return app::readCommandLine(arguments, "/home/u/.config/tivanel/Tivanel.ini",
                                "/usr/share/doc/tivanel/README.md", site);
}

TEST(CommandLine, EachArgumentAndWhatItAsksFor) {
    struct Case {
        const char* name;
        QStringList arguments;
        Action action;
    } cases[] = {
        {"none: the program runs", {}, Action::Run},
        {"--help", {"--help"}, Action::Help},
        {"-h", {"-h"}, Action::Help},
        {"--version", {"--version"}, Action::Version},
        {"the toolkit's own options pass", {"-platform", "xcb", "-style", "fusion"}, Action::Run},
        {"an unknown option", {"--frobnicate"}, Action::Refused},
        {"an unknown short option", {"-x"}, Action::Refused},
        {"a stray word", {"now"}, Action::Refused},
        {"an option that takes no value given one", {"--help=yes"}, Action::Refused},
    };
    for (const Case& c : cases) {
        // Puts the row's name into a failure message, since all rows share one check.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read(c.arguments).action, c.action);
    }
}

TEST(CommandLine, HelpSaysWhatTheProgramDoesAndWhereThingsAre) {
    const std::string help = read({"--help"}).text;
    // The Tivanel.ini and README.md paths here must match those the helper passes in.
    for (const char* part : {"Usage: tivanel", "clock in step with a reference clock",
                             "notification area", "/home/u/.config/tivanel/Tivanel.ini",
                             "standard error", "man tivanel and /usr/share/doc/tivanel/README.md",
                             "--version", "/etc/tivanel/base-address"})
        EXPECT_NE(help.find(part), std::string::npos) << "missing: " << part << "\n" << help;

    const app::CommandLine refused = read({"--frobnicate"});
    EXPECT_NE(refused.text.find("frobnicate"), std::string::npos) << refused.text;
    // The help text must recur unbroken, so both calls need the same paths and site.
    EXPECT_NE(refused.text.find(help), std::string::npos) << "the usage follows the complaint";
}

// The address in force and where it came from; a file that was not used says why.
TEST(CommandLine, VersionNamesTheTimePageAndWhereItsAddressComesFrom) {
    EXPECT_EQ(read({"--version"}).text,
              "Tivanel 1.00\nTime page base address: "
              "http://time.example.org (from /etc/tivanel/base-address)\n");
    EXPECT_EQ(read({"--version"}, {"http://127.0.0.1:8123", "built in", ""}).text,
              "Tivanel 1.00\nTime page base address: http://127.0.0.1:8123 (built in)\n");
    // A non-empty third field adds its own line; with "" the text ends after the address line.
    EXPECT_EQ(
        read({"--version"}, {"http://127.0.0.1:8123", "built in", "/etc/x: no address in it"}).text,
        "Tivanel 1.00\nTime page base address: http://127.0.0.1:8123 (built in)\n"
        "/etc/x: no address in it\n");
}

} // namespace

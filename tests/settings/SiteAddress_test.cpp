#include "settings/SiteAddress.h"

#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

const std::string BuiltIn = "http://127.0.0.1:8123";
const std::string File = "/etc/tivanel/base-address";

TEST(SiteAddress, TheFilesLineOrTheBuiltInAddressWithTheReason) {
    struct Row {
        const char* name;
        std::optional<std::string> text; // nothing: no file
        std::string address;             // in force
        std::string error;               // part of the error; empty: none
    };
    const Row rows[] = {
        {"no file", std::nullopt, BuiltIn, ""},
        {"a host and a port", "http://time.example.org:8080\n", "http://time.example.org:8080", ""},
        {"https, no port, no line end", "https://time.example.org", "https://time.example.org", ""},
        {"CR LF, blanks around, one '/' at the end", "  http://10.0.0.5/ \r\n", "http://10.0.0.5",
         ""},
        {"the scheme in capitals", "HTTPS://Time.example.org", "https://Time.example.org", ""},
        {"IPv6 in brackets", "http://[2001:db8::1]:8123", "http://[2001:db8::1]:8123", ""},
        {"empty", "", BuiltIn, ": no address in it; the built-in address " + BuiltIn + " is used"},
        {"a blank line", " \n", BuiltIn, ": no address in it"},
        {"two lines", "http://a.example\nhttp://b.example\n", BuiltIn, ": more than one line"},
        {"no scheme", "time.example.org", BuiltIn,
         ": 'time.example.org' does not begin with http:// or https://"},
        {"another scheme", "ftp://time.example.org", BuiltIn, "does not begin with http://"},
        {"a path", "http://time.example.org/cgi-bin", BuiltIn, "has more than a host and a port"},
        {"a user", "http://me@time.example.org", BuiltIn, "has more than a host and a port"},
        {"a blank inside", "http://time example.org", BuiltIn, "has more than a host and a port"},
        {"no host", "http://:8123", BuiltIn, "names no host"},
        {"no port after ':'", "http://time.example.org:", BuiltIn, "no port number after ':'"},
        {"port 0", "http://time.example.org:0", BuiltIn, "port out of range (1 to 65535)"},
        {"port 65536", "http://time.example.org:65536", BuiltIn, "port out of range"},
        {"a word as the port", "http://time.example.org:http", BuiltIn, "more than a port number"},
        {"an unclosed bracket", "http://[::1:8123", BuiltIn, "no ']' after its IPv6 address"},
        {"a control character, written out", "http://a\x1b[2J", BuiltIn, "'http://a\\x1b[2J'"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const settings::SiteAddress site = settings::chooseSiteAddress(File, r.text, BuiltIn);
        EXPECT_EQ(site.address, r.address);
        if (r.error.empty()) {
            EXPECT_EQ(site.error, "");
            EXPECT_EQ(site.origin, r.text ? "from " + File : "built in");
        } else {
            EXPECT_EQ(site.error.rfind(File + ": ", 0), 0u) << site.error;
            EXPECT_NE(site.error.find(r.error), std::string::npos) << site.error;
            EXPECT_EQ(site.origin, "built in");
        }
    }
}

// The file as the program finds it: only a readable regular file of one line is read.
TEST(SiteAddress, ReadFromTheFileOnlyWhenItIsAReadableLine) {
    testsupport::TempFolder folder;
    ASSERT_TRUE(folder.ok());
    const std::string file = folder.file("base-address");

    EXPECT_EQ(settings::readSiteAddress(file, BuiltIn).origin, "built in") << "no file";
    ASSERT_TRUE(testsupport::writeFile(file, "https://time.example.org\n"));
    const settings::SiteAddress read = settings::readSiteAddress(file, BuiltIn);
    EXPECT_EQ(read.address, "https://time.example.org");
    EXPECT_EQ(read.origin, "from " + file);

    ASSERT_TRUE(testsupport::writeFile(file, std::string(5000, 'x')));
    EXPECT_NE(settings::readSiteAddress(file, BuiltIn).error.find("longer than one line"),
              std::string::npos);

    const std::string folderNamed = folder.file("a-folder");
    ASSERT_TRUE(std::filesystem::create_directory(folderNamed));
    const settings::SiteAddress notFile = settings::readSiteAddress(folderNamed, BuiltIn);
    EXPECT_EQ(notFile.address, BuiltIn);
    EXPECT_NE(notFile.error.find(folderNamed + ": not a regular file"), std::string::npos)
        << notFile.error;
}

} // namespace

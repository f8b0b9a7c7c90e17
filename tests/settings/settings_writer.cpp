// Usage: tivanel_settings_writer once <file> <variant>  exit 0 when the file was written
//        tivanel_settings_writer loop <file>            writes sets 0 and 1 in turn until
//                                                       killed; prints "saved" after the first
#include "settings/SettingsFile.h"
#include "tests/settings/WriterValues.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "once") == 0)
        return settings::writeFile(argv[2], writertest::variant(std::atoi(argv[3]))) ? 0 : 1;
    if (argc == 3 && std::strcmp(argv[1], "loop") == 0) {
        for (unsigned long n = 0;; ++n) {
            settings::writeFile(argv[2], writertest::variant(int(n % 2)));
            if (n == 0) {
                std::puts("saved");
                std::fflush(stdout);
            }
        }
    }
    std::fputs("usage: tivanel_settings_writer once <file> <variant> | loop <file>\n", stderr);
    return 2;
}

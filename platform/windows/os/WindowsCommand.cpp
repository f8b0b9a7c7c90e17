#include "platform/windows/os/WindowsCommand.h"

namespace platform {

std::string quotedArgument(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos)
        return argument;
    // Backslashes are literal except before a quote: there each one is doubled, and so are
    // those before the closing quote.
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    return out + "\"";
}

std::string interpreterArguments(const std::string& command, const std::string& capture,
                                 const std::string& errors) {
    return "/d /s /c \"" + command + " >\"" + capture + "\" 2>\"" + errors + "\"\"";
}

} // namespace platform

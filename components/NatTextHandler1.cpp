#include "components/NatTextHandler1.h"

#include "platform/text/AsciiText.h"

#include <array>
#include <cstdlib>

namespace {

bool standsAt(const std::string& text, std::size_t pos, const std::string& pattern) {
    return pos + pattern.size() <= text.size() && text.compare(pos, pattern.size(), pattern) == 0;
}

bool standsAtIgnoreCase(const std::string& text, std::size_t pos, const std::string& pattern) {
    return pos + pattern.size() <= text.size() &&
           platform::ascii::equalsIgnoreCase(std::string_view(text).substr(pos, pattern.size()),
                                             pattern);
}

struct FolderRow {
    const char* keyword;
    const char* variable;
    const char* suffix;
    const char* fixedPath; // nullptr: none
};

// The system lookup of the first tier has no counterpart on Linux and always reports
// failure, so only the environment and the fixed paths remain.
constexpr std::array<FolderRow, 12> folders{{
    {"allstartmenu", "ALLUSERSPROFILE", "\\Start Menu", "c:\\windows\\start menu"},
    {"allprograms", "ALLUSERSPROFILE", "\\Start Menu\\Programs",
     "c:\\windows\\start menu\\programs"},
    {"alldesktop", "ALLUSERSPROFILE", "\\Desktop", "c:\\windows\\Desktop"},
    {"allstartup", "ALLUSERSPROFILE", "\\Start Menu\\Startup", "c:\\windows\\Start Menu\\Startup"},
    {"userstartmenu", "USERPROFILE", "\\Start Menu", "c:\\windows\\start menu"},
    {"userprograms", "USERPROFILE", "\\Start Menu\\Programs", "c:\\windows\\start menu\\programs"},
    {"userdesktop", "USERPROFILE", "\\Desktop", "c:\\windows\\Desktop"},
    {"userstartup", "USERPROFILE", "\\Start Menu\\Startup", "c:\\windows\\Start Menu\\Startup"},
    {"userprofile", "USERPROFILE", "", nullptr},
    {"programfiles", "PROGRAMFILES", "", "c:\\program files"},
    {"windows", "WINDIR", "", "c:\\windows"},
    {"system32", "SYSTEMROOT", "\\System32", "c:\\windows\\system"},
}};

} // namespace

NatTextHandler::NatTextHandler(QObject* owner) : QObject(owner) {}

std::string NatTextHandler::Extract() {
    return ExtractField(stText, Point, Seperator, CutOffToNext);
}

std::string NatTextHandler::ExtractField(std::string text, std::int32_t index,
                                         std::string separator, bool cutOffToNext) {
    for (std::int32_t pass = 0; pass < index; ++pass) {
        const auto at = text.find(separator); // the leftmost occurrence
        if (at != std::string::npos)
            text.erase(0, at + separator.size());
    }
    if (cutOffToNext) {
        // From the right, cutting at every place where the separator still stands; for a
        // separator that cannot overlap itself this keeps what precedes its first occurrence.
        for (std::size_t p = text.size(); p >= 1; --p)
            if (standsAt(text, p - 1, separator))
                text.resize(p - 1);
    }
    return text;
}

std::string NatTextHandler::Strip() {
    return StripText(stText, Seperator);
}

std::string NatTextHandler::StripText(std::string text, std::string substring) {
    if (substring.empty())
        return text;
    // Scanning from the right over the joined text also removes occurrences that a removal
    // forms across the join.
    for (std::size_t p = text.size(); p >= 1; --p)
        if (standsAtIgnoreCase(text, p - 1, substring))
            text.erase(p - 1, substring.size());
    return text;
}

std::int32_t NatTextHandler::Count() {
    return CountText(stText, Seperator);
}

std::int32_t NatTextHandler::CountText(std::string text, std::string substring) {
    std::int32_t n = 0;
    for (std::size_t p = 0; p < text.size(); ++p)
        if (standsAtIgnoreCase(text, p, substring))
            ++n;
    return n;
}

bool NatTextHandler::StartsWith() {
    return TextStartsWith(stText, Seperator);
}

bool NatTextHandler::TextStartsWith(std::string text, std::string prefix) {
    return standsAtIgnoreCase(text, 0, prefix);
}

std::string NatTextHandler::SpecialFolder(std::string keyword) {
    const std::string key = platform::ascii::toLower(keyword);
    std::string result;
    for (const FolderRow& row : folders) {
        if (key != row.keyword)
            continue;
        if (const char* value = std::getenv(row.variable); value && *value)
            result = std::string(value) + row.suffix;
        else if (row.fixedPath)
            result = row.fixedPath;
        break;
    }
    return result + "\\";
}

std::uint32_t NatTextHandler::MakeColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return std::uint32_t(red) | std::uint32_t(green) << 8 | std::uint32_t(blue) << 16;
}

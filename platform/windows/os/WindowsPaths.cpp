/*
 * Asks Windows for a few places and turns its UTF-16 answers into UTF-8, and makes and removes
 * folders. A query uses the system's answer only when the whole of it fitted the buffer; otherwise
 * it gives an empty string or, for the system folder, a fixed path. The path makeUnguessableFolder
 * returns can go to removeFolderTree as it is, closing backslash included.
 */
#include "platform/windows/os/WindowsPaths.h"

#include "platform/windows/os/WindowsText.h"

#include <windows.h>

#include <bcrypt.h>

#include <filesystem>
#include <system_error>

namespace platform {

std::string modulePath() {
    // Paths may be longer than MAX_PATH: grow until the name fits.
    std::wstring buffer(MAX_PATH, L'\0');
    // A return equal to the buffer size means the name was cut. The buffer doubles from 260
    // characters, so the eighth try has 33280, more than the longest path Windows allows.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (n == 0)
            return {};
        if (n < buffer.size())
            return fromWide(std::wstring_view(buffer.data(), n));
        buffer.resize(buffer.size() * 2);
    }
    return {};
}

std::string systemFolder() {
    wchar_t buffer[MAX_PATH];
    const UINT n = GetSystemDirectoryW(buffer, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return "C:\\Windows\\system32";
    return fromWide(std::wstring_view(buffer, n));
}

std::string temporaryFolder() {
    wchar_t buffer[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    if (n == 0 || n > MAX_PATH)
        return {};
    std::string folder = fromWide(std::wstring_view(buffer, n));
    if (!folder.empty() && folder.back() != '\\')
        folder += '\\';
    return folder;
}

std::string applicationDataFolder() {
    wchar_t buffer[32768];
    const DWORD n = GetEnvironmentVariableW(L"APPDATA", buffer, DWORD(std::size(buffer)));
    if (n == 0 || n >= std::size(buffer))
        return {};
    std::string folder = fromWide(std::wstring_view(buffer, n));
    while (!folder.empty() && folder.back() == '\\')
        folder.pop_back();
    return folder;
}

std::string makeUnguessableFolder(const std::string& parent, const std::string& stem) {
    if (parent.empty())
        return {};
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 16; ++attempt) {
        unsigned char random[16];
        if (!BCRYPT_SUCCESS(
                BCryptGenRandom(nullptr, random, sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
            return {};
        std::string name = parent + stem;
        // sizeof counts the closing zero, hence the -1: with 36 letters a byte of 255 gives 255 %
        // 36 = 3, the letter 'd'.
        for (unsigned char r : random)
            name += letters[r % (sizeof letters - 1)];
        // Fails when anything is there under the name already: it is never taken over.
        if (CreateDirectoryW(toWide(name).c_str(), nullptr))
            return name + "\\";
        // Only a taken name is worth another draw; a missing parent, say, would fail again.
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return {};
    }
    return {};
}

bool removeFolderTree(const std::string& folder) {
    std::error_code ec;
    std::string path = folder;
    // Stops at three characters so that "C:\" keeps its backslash: "C:" alone means the current
    // folder of that drive.
    while (path.size() > 3 && (path.back() == '\\' || path.back() == '/'))
        path.pop_back();
    std::filesystem::remove_all(std::filesystem::path(toWide(path)), ec);
    return !ec;
}

} // namespace platform

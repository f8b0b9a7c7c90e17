#pragma once
// What the Windows layer's tests share: where they run, and a folder of their own.
#include "platform/windows/os/WindowsPaths.h"

#include <windows.h>

#include <string>

namespace testsupport {

// Whether this runs under Wine (which has its own entry in ntdll) rather than on Windows.
inline bool underWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// Whether the account is root's: Wine names the user after the Unix account.
inline bool asRoot() {
    wchar_t name[256];
    DWORD size = 256;
    return GetUserNameW(name, &size) && std::wstring(name) == L"root";
}

// A folder of the test's own, in %TEMP%, with a closing backslash; removed with its content.
class WindowsFolder {
public:
    explicit WindowsFolder(const std::string& stem = "tivanel-test-")
        : path_(platform::makeUnguessableFolder(platform::temporaryFolder(), stem)) {}
    ~WindowsFolder() {
        if (!path_.empty())
            platform::removeFolderTree(path_);
    }
    WindowsFolder(const WindowsFolder&) = delete;
    WindowsFolder& operator=(const WindowsFolder&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + name; }

private:
    std::string path_;
};

} // namespace testsupport

#include "platform/windows/desktop/WindowsSystem.h"

#include "platform/desktop/DialogOwner.h"
#include "platform/windows/os/WindowsCommand.h"
#include "platform/windows/os/WindowsPaths.h"
#include "platform/windows/os/WindowsText.h"

#include <QWidget>
#include <QWindow>

#include <windows.h>

#include <shellapi.h>

namespace platform {

WindowsSystem::WindowsSystem() = default;

WindowsSystem::~WindowsSystem() {
    removeCaptureFolder();
}

void WindowsSystem::removeCaptureFolder() {
    if (!captureFolder_.empty()) {
        removeFolderTree(captureFolder_);
        captureFolder_.clear();
    }
}

std::string WindowsSystem::executablePath() {
    return modulePath();
}

std::string WindowsSystem::interpreterPath() {
    // The system's own, never one that the current folder or PATH would offer.
    return systemFolder() + "\\cmd.exe";
}

std::string WindowsSystem::captureFolder() {
    // %TEMP% belongs to the user and so does what is made in it; the random name keeps a
    // folder planted in advance from being used.
    if (captureFolder_.empty())
        captureFolder_ = makeUnguessableFolder(temporaryFolder(), "tivanel-");
    return captureFolder_;
}

void WindowsSystem::messageBeep() {
    MessageBeep(0);
}

void WindowsSystem::messageBox(const std::string& title, const std::string& text,
                               MessageIcon icon) {
    showMessageBox(title, text, icon);
}

bool WindowsSystem::notificationAreaAvailable() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool WindowsSystem::notify(const std::string& title, const std::string& body) {
    // The notification area's balloon, from our own icon: it must be showing to speak.
    if (!notificationIcon_ || !notificationIcon_->isVisible() ||
        !QSystemTrayIcon::supportsMessages())
        return false;
    notificationIcon_->showMessage(QString::fromStdString(title), QString::fromStdString(body),
                                   QSystemTrayIcon::Information);
    return true;
}

std::string WindowsSystem::browserCommand() {
    // The command that opens web pages, as the registry holds it for the "htmlfile" type:
    // "<path of the browser>" followed by its arguments, %1 standing for the page.
    DWORD bytes = 0;
    constexpr const wchar_t* Key = L"htmlfile\\shell\\open\\command";
    constexpr DWORD Types = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ;
    if (RegGetValueW(HKEY_CLASSES_ROOT, Key, nullptr, Types, nullptr, nullptr, &bytes) !=
            ERROR_SUCCESS ||
        bytes < sizeof(wchar_t))
        return {};
    std::wstring value(bytes / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_CLASSES_ROOT, Key, nullptr, Types, nullptr, value.data(), &bytes) !=
        ERROR_SUCCESS)
        return {};
    value.resize(bytes / sizeof(wchar_t));
    while (!value.empty() && value.back() == L'\0')
        value.pop_back();
    return fromWide(value);
}

void WindowsSystem::shellExecute(const std::string& file, const std::string& parameters) {
    const std::wstring wideFile = toWide(file);
    const std::wstring wideParameters = toWide(quotedArgument(parameters));
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // No box of the shell's own on failure: the result is not reported.
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = wideFile.c_str();
    info.lpParameters = wideParameters.c_str();
    info.nShow = SW_SHOWNORMAL;
    ShellExecuteExW(&info);
}

void WindowsSystem::setTopMost(QWidget* window, bool topMost) {
    if (!window)
        return;
    // The toolkit is told too, so that it keeps the window there through its own later changes
    // and message boxes know to stay above it; changing the widget's flags on a visible window
    // would hide it, its native window takes them live.
    QWindow* w = window->windowHandle();
    if (!window->isVisible() || !w) {
        window->setWindowFlag(Qt::WindowStaysOnTopHint, topMost);
        return;
    }
    w->setFlag(Qt::WindowStaysOnTopHint, topMost);
    SetWindowPos(reinterpret_cast<HWND>(window->winId()), topMost ? HWND_TOPMOST : HWND_NOTOPMOST,
                 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

} // namespace platform

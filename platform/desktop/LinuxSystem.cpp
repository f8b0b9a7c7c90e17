#include "platform/desktop/LinuxSystem.h"

#include "platform/desktop/DialogOwner.h"
#include "platform/os/ProgramFile.h"
#include "platform/os/RegularFile.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <filesystem>
#include <time.h>
#include <unistd.h>

namespace platform {

LinuxSystem::LinuxSystem() = default;

LinuxSystem::~LinuxSystem() {
    removeCaptureFolder();
}

void LinuxSystem::removeCaptureFolder() {
    if (!captureFolder_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(captureFolder_, ec);
        captureFolder_.clear();
    }
}

std::string LinuxSystem::executablePath() {
    return programFile();
}

std::string LinuxSystem::interpreterPath() {
    return "/bin/sh";
}

std::string LinuxSystem::captureFolder() {
    if (!captureFolder_.empty())
        return captureFolder_;
    // The command's output is written into the folder by name: a folder another user could
    // rename it out of (or put a link in its place) is passed over, as root passes access().
    std::string base;
    for (const char* var : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* v = std::getenv(var);
        if (v && *v == '/' && access(v, W_OK | X_OK) == 0 && keepsOthersOut(v)) {
            base = v;
            break;
        }
    }
    if (base.empty())
        base = "/tmp";
    std::string pattern = base + "/tivanel-XXXXXX";
    if (char* made = mkdtemp(pattern.data())) // mkdtemp makes it mode 0700
        captureFolder_ = std::string(made) + "/";
    return captureFolder_;
}

void LinuxSystem::broadcastTimeChange() {
    // Nothing to send: Linux programs learn of clock steps from the kernel.
}

std::uint32_t LinuxSystem::tickCount() {
    // Milliseconds of the monotonic clock, which never steps with the time of day.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint32_t>(std::uint64_t(now.tv_sec) * 1000u +
                                      std::uint64_t(now.tv_nsec) / 1000000u);
}

void LinuxSystem::messageBeep() {
    QApplication::beep();
}

void LinuxSystem::messageBox(const std::string& title, const std::string& text, MessageIcon icon) {
    showMessageBox(title, text, icon);
}

bool LinuxSystem::notificationAreaAvailable() {
    // A StatusNotifierItem host on the session bus or an XEmbed tray on the display.
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool LinuxSystem::notify(const std::string& title, const std::string& body) {
    // With no address the bus library would start a session bus of its own ("autolaunch"):
    // not for a notification. A desktop session names its bus, or has it at the usual place.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (runtime.isEmpty() || !QFileInfo::exists(runtime + QStringLiteral("/bus")))
            return false;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // The body may be read as markup: a line from a page must stay text.
    call << QStringLiteral("Tivanel") << 0u << QStringLiteral("tivanel")
         << QString::fromStdString(title) << QString::fromStdString(body).toHtmlEscaped()
         << QStringList() << QVariantMap() << -1;
    // Sent without waiting for an answer: a missing or hung service holds nothing up.
    return bus.send(call);
}

std::string LinuxSystem::browserCommand() {
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return {};
    return "\"" + QFileInfo(opener).absoluteFilePath().toStdString() + "\" \"%1\"";
}

void LinuxSystem::shellExecute(const std::string& file, const std::string& parameters) {
    QProcess::startDetached(QString::fromStdString(file), {QString::fromStdString(parameters)});
}

void LinuxSystem::setTopMost(QWidget* window, bool topMost) {
    if (!window)
        return;
    // setWindowFlag on a visible window would hide it; its native window takes the flag live.
    QWindow* w = window->windowHandle();
    if (window->isVisible() && w)
        w->setFlag(Qt::WindowStaysOnTopHint, topMost);
    else
        window->setWindowFlag(Qt::WindowStaysOnTopHint, topMost);
}

} // namespace platform

// The ways Windows asks a program to end (Ctrl+C or Ctrl+Break in its console, its console
// closed, the user logging off, the machine shutting down) turned into `received` on the thread
// that made the object, from its event loop, so that the program ends the way it always does.
// A second request while the first is being handled ends the process at once, unless a Hold
// stands.
#include "platform/os/ExitSignals.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QMetaObject>

#include <windows.h>

#include <atomic>
#include <csignal>

namespace platform {

namespace {

std::atomic<ExitSignals*> listener{nullptr}; // the one object; read by the system's thread
std::atomic<bool> requested{false};
std::atomic<bool> gone{false}; // the object has been destroyed: the program has ended its work

// From any thread: hands the request to the object's thread. False when this is a second
// request (or none is listening), which the system's default then handles.
bool hand(int signal) {
    // A second request ends the process at once, unless work that must not be cut short is
    // being done: then the program ends its own way once that is done.
    if (requested.exchange(true))
        return ExitSignals::holds > 0;
    ExitSignals* target = listener;
    if (!target)
        return false;
    QMetaObject::invokeMethod(
        target, [target, signal] { emit target->received(signal); }, Qt::QueuedConnection);
    return true;
}

// Runs on a thread of its own that the system starts.
BOOL WINAPI consoleRequest(DWORD type) {
    switch (type) {
    case CTRL_C_EVENT:
        return hand(SIGINT);
    case CTRL_BREAK_EVENT:
        return hand(SIGBREAK);
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        if (!hand(SIGTERM))
            return FALSE;
        // The process ends as soon as this returns: give the program a few seconds (the
        // system allows five) to end its work first.
        for (int i = 0; i < 45 && !gone; ++i)
            Sleep(100);
        return TRUE;
    default:
        return FALSE;
    }
}

// A program with windows hears of the session's end through them: the session ends right after
// the answer to WM_ENDSESSION, so the work is ended then and there.
class SessionEnd : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override {
        if (type != "windows_generic_MSG")
            return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message != WM_ENDSESSION || !msg->wParam || requested.exchange(true))
            return false;
        ExitSignals* target = listener;
        if (!target)
            return false;
        // Handled here, the program's own way, in place of the toolkit's.
        emit target->received(SIGTERM);
        if (result)
            *result = 0;
        return true;
    }
};

SessionEnd sessionEnd;

} // namespace

void ExitSignals::surviveBrokenPipes() {
    // Nothing to do: a write to a closed pipe only fails on Windows.
}

ExitSignals::ExitSignals(QObject* parent) : QObject(parent) {
    listener = this;
    requested = false;
    gone = false;
    SetConsoleCtrlHandler(consoleRequest, TRUE);
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installNativeEventFilter(&sessionEnd);
}

ExitSignals::~ExitSignals() {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeNativeEventFilter(&sessionEnd);
    listener = nullptr;
    SetConsoleCtrlHandler(consoleRequest, FALSE);
    gone = true;
}

} // namespace platform

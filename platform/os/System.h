#pragma once
#include "platform/text/LocalTime.h"
#include "platform/text/LocaleSettings.h"
#include "platform/text/Zone.h"

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

enum class MessageIcon { Error, Warning, Information };

// Outcome of an attempt to set the clock; `reason` says why it was refused.
struct ClockResult {
    bool ok = true;
    std::string reason;
};

// Every operating-system action the program performs goes through this interface (the desktop's
// windows and keys through platform::Desktop), so that tests can replace the machine with a
// recording fake. Texts are 8-bit, in the locale's encoding (UTF-8 on Linux).
class System {
public:
    virtual ~System() = default;

    // Process and files
    virtual std::string executablePath() = 0;  // absolute path of the running program
    virtual std::string interpreterPath() = 0; // the command interpreter, "/bin/sh" on Linux
    // A folder private to this process (mode 0700) for the captured command output,
    // ending in '/'. Empty when none could be made.
    virtual std::string captureFolder() = 0;

    // Clock
    virtual LocalDateTime now() = 0;
    virtual ZoneOffset zoneNow() = 0; // the local time zone's offset from GMT now, and its name
    // The local time zone's offset from GMT at the moment `unixSeconds`, by today's zone rules.
    virtual ZoneOffset zoneOffsetAt(std::int64_t unixSeconds) = 0;
    // Sets the local clock. `interactive`: the user started this, so an authorisation
    // prompt is acceptable. May keep the event loop turning while it waits for an answer.
    virtual ClockResult setLocalTime(const LocalDateTime& t, bool interactive) = 0;
    // A change the time service answered only after setLocalTime had given up on it is still
    // read: `handler` is told from the event loop how it ended ("the time service applied the
    // change after 31 s"). Until then setLocalTime refuses every other change.
    virtual void setLateClockAnswerHandler(std::function<void(const std::string&)> handler) = 0;
    virtual void broadcastTimeChange() = 0; // tell other programs the clock changed
    // Whether joining the group tivanel would let this user set the clock: the package's rule
    // for the time service is installed and this process is not in the group yet.
    virtual bool clockGroupWouldHelp() = 0;
    virtual std::uint32_t tickCount() = 0; // monotonic milliseconds, wrapping at 2^32

    // Sound and dialogs
    virtual void messageBeep() = 0;
    // Modal box with one "OK" button; returns when the user closed it.
    virtual void messageBox(const std::string& title, const std::string& text,
                            MessageIcon icon) = 0;

    // Desktop
    // Hands a notification to the desktop's notification service without waiting for it; false
    // when there is no session bus to hand it to. Nothing fails when no service answers: the
    // notification is then lost, and the Event Log and the tooltip still tell.
    virtual bool notify(const std::string& title, const std::string& body) = 0;
    // The command that opens web pages, shaped like `"<absolute path>" "%1"`; empty if none.
    virtual std::string browserCommand() = 0;
    // Starts `file` detached with `parameters` as its one argument; the result is not reported.
    virtual void shellExecute(const std::string& file, const std::string& parameters) = 0;
    // Whether the desktop has a notification area (tray) that can show our icon right now.
    virtual bool notificationAreaAvailable() = 0;

    // Regional settings as they are now.
    virtual LocaleSettings locale() = 0;
};

// The system the program talks to; set once by the entry (or a test's main).
System& sys();
void setSystem(System* s);

} // namespace platform

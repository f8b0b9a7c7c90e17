/*
 * Ends a child together with its descendants through a shared process group.
 */
#include "platform/os/ProcessTree.h"

#include <QProcess>

#include <csignal>
#include <unistd.h>

namespace platform {

void startInOwnGroup(QProcess& child) {
    child.setChildProcessModifier([] { ::setpgid(0, 0); });
}

void killProcessTree(QProcess& child) {
    const qint64 pid = child.processId();
    // A pid of 0 would signal this program's own group.
    if (pid > 0)
        ::kill(-pid_t(pid), SIGKILL);
    child.kill();
}

} // namespace platform

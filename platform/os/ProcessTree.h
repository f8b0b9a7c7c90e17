#pragma once
// A child process and whatever it starts, ended together.
class QProcess;

namespace platform {

// Makes `child`, once started, the first of a process group of its own. Call before start().
void startInOwnGroup(QProcess& child);

// Kills `child` and every process of its group (see startInOwnGroup) at once.
void killProcessTree(QProcess& child);

} // namespace platform

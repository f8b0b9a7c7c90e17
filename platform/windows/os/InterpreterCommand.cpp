#include "platform/os/InterpreterCommand.h"

#include "platform/windows/os/WindowsCommand.h"

#include <QProcess>

namespace platform {

void setInterpreterCommand(QProcess& child, const std::string& command, const std::string& capture,
                           const std::string& errors) {
    // cmd.exe reads its command line by rules of its own, not the C runtime's: the text goes
    // as it is written, not split into arguments and quoted again.
    child.setArguments({});
    child.setNativeArguments(
        QString::fromStdString(interpreterArguments(command, capture, errors)));
}

bool commandsAreStandIns() {
    return false;
}

} // namespace platform

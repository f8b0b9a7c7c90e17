/*
 * Turns the calling thread's Qt event loop by hand; one process-wide flag cuts waits short.
 */
#include "platform/os/EventLoop.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace platform {

namespace {
bool ending = false;
}

bool isEnding() {
    return ending;
}
void setEnding(bool e) {
    ending = e;
}

void processMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool waitUntil(const std::function<bool()>& done) {
    // The flag is tested first, so done() is not called once ending is set.
    while (!ending && !done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return !ending;
}

} // namespace platform

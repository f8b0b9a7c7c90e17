#include "platform/os/ExitSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int caught[] = {SIGTERM, SIGINT, SIGHUP};
int pipeEnds[2] = {-1, -1}; // the handler writes the signal number, the loop reads it

void onSignal(int sig) {
    const int saved = errno;
    std::signal(sig, SIG_DFL); // a second one is not caught
    const unsigned char n = static_cast<unsigned char>(sig);
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[0], &n, 1);
    errno = saved;
}

} // namespace

ExitSignals::ExitSignals(QObject* parent) : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipeEnds) != 0)
        return;
    notifier_ = new QSocketNotifier(pipeEnds[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        unsigned char n = 0;
        while (::read(pipeEnds[1], &n, 1) == 1)
            emit received(n);
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : caught)
        sigaction(sig, &action, nullptr);
}

ExitSignals::~ExitSignals() {
    for (int sig : caught)
        std::signal(sig, SIG_DFL);
    delete notifier_;
    for (int& fd : pipeEnds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

} // namespace platform

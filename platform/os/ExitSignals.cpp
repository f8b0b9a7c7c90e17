#include "platform/os/ExitSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

// Every signal whose default action ends the process without a core dump (those with a core
// dump mark a fault, or ask for the dump on purpose). SIGKILL and SIGSTOP cannot be caught.
constexpr int fixedSignals[] = {SIGTERM,   SIGINT,  SIGHUP, SIGUSR1, SIGUSR2,  SIGALRM,
                                SIGVTALRM, SIGPROF, SIGIO,  SIGPWR,  SIGSTKFLT};
int pipeEnds[2] = {-1, -1};            // the handler writes the signal number, the loop reads it
volatile std::sig_atomic_t caught = 0; // a signal came and is being handled
static_assert(std::atomic<int>::is_always_lock_free, "read by a signal handler");

template <typename Each> void forEachCaught(Each each) {
    for (int sig : fixedSignals)
        each(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        each(sig);
}

// A write to a pipe nobody reads (standard error into a closed pipe) is then only a failed
// write. A handler that does nothing, not SIG_IGN: an ignored SIGPIPE would be handed on to
// every command the program starts.
void onBrokenPipe(int) {}

void onSignal(int sig) {
    const int saved = errno;
    if (caught && ExitSignals::holds.load() == 0) {
        // Ending is taking too long for whoever sends these: as if nothing had caught it.
        std::signal(sig, SIG_DFL);
        std::raise(sig); // delivered as this handler returns
        errno = saved;
        return;
    }
    caught = 1;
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
    caught = 0;
    forEachCaught([&action](int sig) { sigaction(sig, &action, nullptr); });
    surviveBrokenPipes();
}

void ExitSignals::surviveBrokenPipes() {
    struct sigaction action {};
    action.sa_handler = onBrokenPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &action, nullptr);
}

ExitSignals::~ExitSignals() {
    forEachCaught([](int sig) { std::signal(sig, SIG_DFL); });
    delete notifier_;
    for (int& fd : pipeEnds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

} // namespace platform

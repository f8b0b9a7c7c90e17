#include "platform/os/SystemClockBus.h"

#include "platform/os/EventLoop.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <poll.h>
#include <vector>

namespace platform::timebus {

namespace {

std::uint64_t monotonicUs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::uint64_t(ts.tv_sec) * 1000000u + std::uint64_t(ts.tv_nsec) / 1000u;
}

std::string errnoText(int negative) {
    return std::strerror(-negative);
}

// Rounds up, so that a wake-up never comes before the moment it was asked for.
int msUntil(std::uint64_t whenUs, std::uint64_t nowUs) {
    if (whenUs <= nowUs)
        return 0;
    const std::uint64_t ms = (whenUs - nowUs + 999) / 1000;
    return ms > 3600000u ? 3600000 : int(ms);
}

// Why the bus could not be joined, in words a user can act on where the library's are not.
std::string connectionFailure(int negative) {
    switch (-negative) {
    case EPERM:
    case EACCES:
        return "the bus refused this program";
    case EBADMSG:
    case EPROTO:
        return "the bus sent something that is not D-Bus";
    default:
        return errnoText(negative);
    }
}

bool errorIs(const char* name, const char* what) {
    return name && std::strcmp(name, what) == 0;
}

// One SetTime call in flight: its connection, the call and what came of it. It does nothing by
// itself; a driver below feeds it the events of its socket and its wake-ups.
class SetTimeCall {
public:
    SetTimeCall(const std::string& address, std::int64_t deltaUs, bool interactive, int timeoutMs)
        : deadlineUs_(monotonicUs() + std::uint64_t(timeoutMs < 0 ? 0 : timeoutMs) * 1000u),
          timeoutMs_(timeoutMs) {
        start(address, deltaUs, interactive);
    }
    ~SetTimeCall() {
        sd_bus_slot_unref(slot_);
        // Never a flush: on a bus that has stopped reading it would wait for minutes.
        sd_bus_close_unref(bus_);
    }
    SetTimeCall(const SetTimeCall&) = delete;
    SetTimeCall& operator=(const SetTimeCall&) = delete;

    bool done() const { return done_; }
    const Outcome& outcome() const { return outcome_; }
    int fd() const { return done_ ? -1 : sd_bus_get_fd(bus_); }
    // The poll() events the connection waits for.
    short events() const {
        const int e = done_ ? 0 : sd_bus_get_events(bus_);
        return e < 0 ? 0 : short(e);
    }
    // How long until process() should run again even without an event on the socket.
    int wakeInMs() const {
        if (more_)
            return 0;
        const std::uint64_t now = monotonicUs();
        std::uint64_t when = deadlineUs_;
        std::uint64_t busWhen = 0;
        if (!done_ && sd_bus_get_timeout(bus_, &busWhen) >= 0 && busWhen < when)
            when = busWhen;
        return msUntil(when, now);
    }

    // Does what the connection has to do now; gives up once the deadline has passed.
    void process() {
        more_ = false;
        // A flood of messages must not keep one turn going for ever: a bounded number of
        // steps, then the rest on the next turn.
        constexpr int StepsPerTurn = 64;
        for (int i = 0; i < StepsPerTurn && !done_; ++i) {
            const int r = sd_bus_process(bus_, nullptr);
            if (sd_bus_is_ready(bus_) > 0)
                connected_ = true;
            if (done_)
                return;
            if (r < 0) {
                if (connected_)
                    finish(Outcome::Kind::NoAnswer, "the bus connection failed: " + errnoText(r));
                else
                    finish(Outcome::Kind::NoBus, connectionFailure(r));
                return;
            }
            if (r == 0)
                break;
            more_ = i + 1 == StepsPerTurn;
        }
        if (!done_ && monotonicUs() >= deadlineUs_)
            giveUp();
    }

private:
    void start(const std::string& address, std::int64_t deltaUs, bool interactive) {
        int r = sd_bus_new(&bus_);
        if (r < 0) {
            bus_ = nullptr;
            finish(Outcome::Kind::NoBus, errnoText(r));
            return;
        }
        r = sd_bus_set_address(bus_, address.c_str());
        if (r >= 0)
            r = sd_bus_set_bus_client(bus_, 1);
        if (r < 0) {
            finish(Outcome::Kind::NoBus, "the address \"" + address + "\": " + errnoText(r));
            return;
        }
        // Connecting to a local socket does not block; the rest comes through process().
        r = sd_bus_start(bus_);
        if (r < 0) {
            finish(Outcome::Kind::NoBus, address + ": " + errnoText(r));
            return;
        }
        sd_bus_message* call = nullptr;
        r = sd_bus_message_new_method_call(bus_, &call, "org.freedesktop.timedate1",
                                           "/org/freedesktop/timedate1",
                                           "org.freedesktop.timedate1", "SetTime");
        // The delta is relative: the service applies it to the clock as it reads when it
        // finally acts, however long an authorisation prompt took.
        if (r >= 0)
            r = sd_bus_message_append(call, "xbb", std::int64_t(deltaUs), 1, interactive ? 1 : 0);
        if (r >= 0)
            r = sd_bus_message_set_allow_interactive_authorization(call, interactive ? 1 : 0);
        // The bus library's own time-out runs from the call on; ours (from the connect on)
        // comes first and decides.
        if (r >= 0)
            r = sd_bus_call_async(bus_, &slot_, call, onReply, this,
                                  std::uint64_t(timeoutMs_ < 0 ? 0 : timeoutMs_) * 1000u +
                                      1000000u);
        sd_bus_message_unref(call);
        if (r < 0)
            finish(Outcome::Kind::NoBus, "the call could not be made: " + errnoText(r));
    }

    static int onReply(sd_bus_message* m, void* self, sd_bus_error*) {
        static_cast<SetTimeCall*>(self)->answered(m);
        return 1;
    }

    void answered(sd_bus_message* m) {
        const sd_bus_error* e = sd_bus_message_get_error(m);
        if (!e) {
            finish(Outcome::Kind::Accepted, {});
            return;
        }
        const char* name = e->name;
        const std::string message = e->message ? e->message : "";
        if (errorIs(name, "org.freedesktop.DBus.Error.NoReply") ||
            errorIs(name, "org.freedesktop.DBus.Error.Timeout") ||
            errorIs(name, "org.freedesktop.DBus.Error.TimedOut")) {
            // Given by the bus or by the library itself when the connection ended.
            if (!connected_)
                finish(Outcome::Kind::NoBus, message.empty() ? name : message);
            else
                finish(Outcome::Kind::NoAnswer, message.empty() ? name : message);
            return;
        }
        if (errorIs(name, "org.freedesktop.DBus.Error.ServiceUnknown") ||
            errorIs(name, "org.freedesktop.DBus.Error.NameHasNoOwner") ||
            (name && std::strncmp(name, "org.freedesktop.DBus.Error.Spawn.", 33) == 0)) {
            finish(Outcome::Kind::NotRunning, message);
            return;
        }
        Outcome o;
        o.kind = Outcome::Kind::Refused;
        o.errorName = name ? name : "";
        o.detail = message.empty() ? o.errorName : message;
        done_ = true;
        outcome_ = std::move(o);
    }

    void giveUp() {
        std::string seconds = std::to_string(timeoutMs_ / 1000);
        if (timeoutMs_ % 1000)
            seconds += "." + std::to_string(timeoutMs_ % 1000 / 100);
        if (connected_)
            finish(Outcome::Kind::TimedOut, seconds + " s");
        else
            finish(Outcome::Kind::NoBus, "the bus did not answer within " + seconds + " s");
    }

    void finish(Outcome::Kind kind, std::string detail) {
        if (done_)
            return;
        done_ = true;
        outcome_.kind = kind;
        outcome_.detail = std::move(detail);
    }

    sd_bus* bus_ = nullptr;
    sd_bus_slot* slot_ = nullptr;
    std::uint64_t deadlineUs_;
    int timeoutMs_;
    bool connected_ = false; // the bus took us in: from here on only the service is awaited
    bool more_ = false;      // the last turn stopped with messages left
    bool done_ = false;
    Outcome outcome_;
};

// The program's driver: the socket and the wake-ups come through the Qt event loop, which keeps
// turning (windows repaint, the tray answers) until the call is done.
Outcome runInEventLoop(SetTimeCall& call) {
    std::vector<std::unique_ptr<QSocketNotifier>> notifiers; // [read, write] of `watched`
    int watched = -1;
    QTimer wake;
    wake.setSingleShot(true);
    std::function<void()> step;
    auto arm = [&] {
        if (call.done())
            return;
        const int fd = call.fd();
        if (fd != watched) {
            // The library moved to another socket (the next address of a list): the old
            // notifiers stay alive, off, until the end, as one of them may be signalling now.
            for (auto& n : notifiers)
                n->setEnabled(false);
            watched = fd;
            if (fd >= 0) {
                for (auto type : {QSocketNotifier::Read, QSocketNotifier::Write}) {
                    notifiers.push_back(std::make_unique<QSocketNotifier>(fd, type));
                    QObject::connect(notifiers.back().get(), &QSocketNotifier::activated,
                                     [&step] { step(); });
                }
            }
        }
        const short events = call.events();
        if (fd >= 0) {
            notifiers[notifiers.size() - 2]->setEnabled(events & POLLIN);
            notifiers[notifiers.size() - 1]->setEnabled(events & POLLOUT);
        }
        wake.start(call.wakeInMs());
    };
    step = [&] {
        call.process();
        arm();
    };
    QObject::connect(&wake, &QTimer::timeout, [&step] { step(); });
    step();
    if (!waitUntil([&] { return call.done(); })) {
        Outcome o;
        o.kind = Outcome::Kind::Ending;
        return o;
    }
    return call.outcome();
}

// The blocking driver, for a thread without an event loop (the `net` program): poll() on the
// socket, each wait no longer than what is left of the deadline.
Outcome runBlocking(SetTimeCall& call) {
    call.process();
    while (!call.done()) {
        pollfd p{call.fd(), call.events(), 0};
        if (poll(&p, p.fd >= 0 ? 1 : 0, call.wakeInMs()) < 0 && errno != EINTR) {
            // Nothing to wait on: the deadline's check in process() ends it.
            timespec pause{0, 10000000};
            nanosleep(&pause, nullptr);
        }
        call.process();
    }
    return call.outcome();
}

} // namespace

Outcome askSetTime(const std::string& address, std::int64_t deltaUs, bool interactive,
                   int timeoutMs) {
    SetTimeCall call(address, deltaUs, interactive, timeoutMs);
    if (call.done())
        return call.outcome();
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && app->thread() == QThread::currentThread())
        return runInEventLoop(call);
    return runBlocking(call);
}

std::string systemBusAddress() {
    const char* env = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    return env && *env ? env : "unix:path=/run/dbus/system_bus_socket";
}

} // namespace platform::timebus

#include "platform/os/SystemClockBus.h"

#include "platform/os/EventLoop.h"

#include <QCoreApplication>
#include <QPointer>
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

// "1 s", "1.5 s": a bound as the user set it.
std::string secondsText(int ms) {
    std::string seconds = std::to_string(ms / 1000);
    if (ms % 1000)
        seconds += "." + std::to_string(ms % 1000 / 100);
    return seconds + " s";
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
// itself; a driver below feeds it the events of its socket and its wake-ups. Past the bound a
// call that went out is overdue; it is then still read until `lateMs` more have passed.
class SetTimeCall {
public:
    SetTimeCall(const std::string& address, std::int64_t deltaUs, bool interactive, int timeoutMs,
                int lateMs)
        : startUs_(monotonicUs()), boundUs_(startUs_ + std::uint64_t(clampMs(timeoutMs)) * 1000u),
          lateUs_(boundUs_ + std::uint64_t(clampMs(lateMs)) * 1000u), timeoutMs_(timeoutMs) {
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
    // The call went out and the bound has passed without an answer: it may still come.
    bool overdue() const { return overdue_ && !done_; }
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
        std::uint64_t when = overdue_ ? lateUs_ : boundUs_;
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
        const std::uint64_t now = monotonicUs();
        if (!done_ && !overdue_ && now >= boundUs_) {
            // Before the bus took us in nothing went out; after, the service may act on it.
            if (connected_ && lateUs_ > boundUs_)
                overdue_ = true;
            else
                giveUp(timeoutMs_);
        }
        if (!done_ && overdue_ && now >= lateUs_)
            giveUp(int((lateUs_ - startUs_) / 1000u));
    }

private:
    static int clampMs(int ms) { return ms < 0 ? 0 : ms; }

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
            r = sd_bus_call_async(bus_, &slot_, call, onReply, this, lateUs_ - startUs_ + 1000000u);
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
        const std::string errorName = name ? name : "";
        finish(Outcome::Kind::Refused, message.empty() ? errorName : message);
        outcome_.errorName = errorName;
    }

    void giveUp(int afterMs) {
        if (connected_)
            finish(Outcome::Kind::TimedOut, secondsText(afterMs));
        else
            finish(Outcome::Kind::NoBus, "the bus did not answer within " + secondsText(afterMs));
    }

    void finish(Outcome::Kind kind, std::string detail) {
        if (done_)
            return;
        done_ = true;
        outcome_.kind = kind;
        outcome_.detail = std::move(detail);
        outcome_.elapsedMs = int((monotonicUs() - startUs_) / 1000u);
    }

    sd_bus* bus_ = nullptr;
    sd_bus_slot* slot_ = nullptr;
    std::uint64_t startUs_;
    std::uint64_t boundUs_; // the answer is awaited until here
    std::uint64_t lateUs_;  // an overdue call is still read until here
    int timeoutMs_;
    bool connected_ = false; // the bus took us in: from here on only the service is awaited
    bool more_ = false;      // the last turn stopped with messages left
    bool overdue_ = false;
    bool done_ = false;
    Outcome outcome_;
};

// The program's driver: the socket and the wake-ups come through the Qt event loop, which keeps
// turning (windows repaint, the tray answers) while the call waits. It lives as long as the
// call, past askSetTime when the answer is late; a child of the application object, so that it
// is gone (and the connection closed) before the loop is.
class LoopCall : public QObject {
public:
    explicit LoopCall(std::unique_ptr<SetTimeCall> call) : call_(std::move(call)) {
        setParent(QCoreApplication::instance());
        wake_.setSingleShot(true);
        connect(&wake_, &QTimer::timeout, this, [this] { step(); });
    }

    SetTimeCall& call() { return *call_; }
    // Called once, from the loop, when the call has ended.
    std::function<void()> onDone;

    void step() {
        if (call_->done())
            return;
        call_->process();
        if (call_->done()) {
            wake_.stop();
            for (auto& n : notifiers_)
                n->setEnabled(false);
            if (onDone)
                onDone();
            return;
        }
        arm();
    }

private:
    void arm() {
        const int fd = call_->fd();
        if (fd != watched_) {
            // The library moved to another socket (the next address of a list): the old
            // notifiers stay alive, off, until the end, as one of them may be signalling now.
            for (auto& n : notifiers_)
                n->setEnabled(false);
            watched_ = fd;
            if (fd >= 0) {
                for (auto type : {QSocketNotifier::Read, QSocketNotifier::Write}) {
                    notifiers_.push_back(std::make_unique<QSocketNotifier>(fd, type));
                    connect(notifiers_.back().get(), &QSocketNotifier::activated, this,
                            [this] { step(); });
                }
            }
        }
        const short events = call_->events();
        if (fd >= 0) {
            notifiers_[notifiers_.size() - 2]->setEnabled(events & POLLIN);
            notifiers_[notifiers_.size() - 1]->setEnabled(events & POLLOUT);
        }
        wake_.start(call_->wakeInMs());
    }

    std::unique_ptr<SetTimeCall> call_; // closes the socket after the notifiers below are gone
    std::vector<std::unique_ptr<QSocketNotifier>> notifiers_; // [read, write] of `watched_`
    int watched_ = -1;
    QTimer wake_;
};

// The call that went past its bound and is still read, if any.
QPointer<LoopCall>& outstanding() {
    static QPointer<LoopCall> call;
    return call;
}

Outcome runInEventLoop(std::unique_ptr<SetTimeCall> call, int timeoutMs,
                       const LateAnswer& lateAnswer) {
    QPointer<LoopCall> driver = new LoopCall(std::move(call));
    driver->step();
    const bool ending =
        !waitUntil([&] { return !driver || driver->call().done() || driver->call().overdue(); });
    Outcome o;
    if (ending || !driver) {
        delete driver.data();
        o.kind = Outcome::Kind::Ending;
        return o;
    }
    o = driver->call().outcome();
    if (driver->call().done()) {
        delete driver.data();
        return o;
    }
    // Overdue: told as a time-out now, still read, and told again when it ends.
    outstanding() = driver;
    LoopCall* const late = driver.data();
    late->onDone = [late, lateAnswer] {
        outstanding() = nullptr;
        // Deleted from the loop once this step has returned (a queued call also runs in a
        // nested wait, where a deferred delete would not).
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [p = QPointer<LoopCall>(late)] { delete p.data(); },
            Qt::QueuedConnection);
        if (lateAnswer)
            lateAnswer(late->call().outcome());
    };
    o.kind = Outcome::Kind::TimedOut;
    o.detail = secondsText(timeoutMs);
    o.elapsedMs = timeoutMs;
    return o;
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
                   int timeoutMs, const LateAnswer& lateAnswer, int lateAnswerMs) {
    if (callOutstanding()) {
        Outcome o;
        o.kind = Outcome::Kind::Busy;
        return o;
    }
    const QCoreApplication* app = QCoreApplication::instance();
    const bool inLoop = app && app->thread() == QThread::currentThread();
    // Without a loop nothing could read a late answer: the call ends at its bound.
    auto call = std::make_unique<SetTimeCall>(address, deltaUs, interactive, timeoutMs,
                                              inLoop ? lateAnswerMs : 0);
    if (call->done())
        return call->outcome();
    if (inLoop)
        return runInEventLoop(std::move(call), timeoutMs, lateAnswer);
    return runBlocking(*call);
}

bool callOutstanding() {
    return !outstanding().isNull();
}

std::string systemBusAddress() {
    const char* env = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    return env && *env ? env : "unix:path=/run/dbus/system_bus_socket";
}

} // namespace platform::timebus

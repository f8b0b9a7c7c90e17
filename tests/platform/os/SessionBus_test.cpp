/*
 * Checks how a session bus is probed and when it is set aside, so that a program need not wait on
 * a bus that never replies. Two helpers play the peers: SilentBus queues connections without
 * answering, and RealBus runs an actual dbus-daemon. The first test tells the three Probe results
 * apart; the second checks that setAsideIfSilent changes the address in the environment for a
 * silent bus only. Both alter or use process-wide resources, so each block sets the variables it
 * relies on.
 */
#include "platform/os/SessionBus.h"

#include "tests/support/Files.h"
#include "tests/support/ScopedValue.h"

#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

namespace sessionbus = platform::sessionbus;
using sessionbus::Probe;

// A local socket at `path` that takes connections into its queue and never accepts one: to the
// one connecting, a bus that never says a word.
class SilentBus {
public:
    explicit SilentBus(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size());
        if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd_, 16) != 0) {
            ::close(fd_);
            // Makes ok() false and keeps the destructor from closing the same descriptor again.
            fd_ = -1;
        }
    }
    ~SilentBus() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }

private:
    int fd_;
};

// A real session bus of its own (dbus-daemon), listening at `path`.
class RealBus {
public:
    // The address stays empty if the daemon is not installed, does not start or prints nothing in
    // time; the caller takes that as a reason to skip.
    explicit RealBus(const std::string& path) {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return;
        // With --nofork the daemon stays the direct child of this QProcess, so kill() reaches it.
        // It prints its address on standard output, which is where the constructor reads it.
        daemon_.start(daemon,
                      {QStringLiteral("--session"), QStringLiteral("--nofork"),
                       QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1"),
                       QStringLiteral("--address=unix:path=") + QString::fromStdString(path)});
        if (daemon_.waitForStarted(10000) && daemon_.waitForReadyRead(10000))
            address_ = daemon_.readLine().trimmed().toStdString();
    }
    ~RealBus() {
        daemon_.kill();
        daemon_.waitForFinished(10000);
    }
    const std::string& address() const { return address_; }

private:
    QProcess daemon_;
    std::string address_;
};

TEST(SessionBusTest, TheProbeTellsASilentBusFromOneThatAnswersOrFailsAtOnce) {
    const testsupport::TempFolder folder;
    const SilentBus silent(folder.file("silent"));
    ASSERT_TRUE(silent.ok());
    EXPECT_EQ(sessionbus::probe("unix:path=" + folder.file("silent"), 300), Probe::Silent);
    EXPECT_EQ(sessionbus::probe("unix:path=" + folder.file("nothing"), 300), Probe::Fails);
    EXPECT_EQ(sessionbus::probe("disabled:", 300), Probe::Fails);

    // A peer that hangs up at once is no wait either.
    const SilentBus closing(folder.file("closing"));
    ASSERT_TRUE(closing.ok());
    // accept blocks until the probe connects, then the accepted end is closed at once. The
    // listening socket stays open, so the probe meets a hang-up and not a refused connection.
    std::thread hangUp([&closing] { ::close(::accept(closing.fd(), nullptr, nullptr)); });
    EXPECT_EQ(sessionbus::probe("unix:path=" + folder.file("closing"), 5000), Probe::Fails);
    // The thread uses `closing` by reference and must end before that object does; destroying a
    // thread that is still joinable would also terminate the program.
    hangUp.join();

    const RealBus real(folder.file("real"));
    if (real.address().empty())
        GTEST_SKIP() << "no dbus-daemon to answer here";
    EXPECT_EQ(sessionbus::probe(real.address(), 10000), Probe::Answers);
}

TEST(SessionBusTest, OnlyASilentBusIsSetAside) {
    const testsupport::TempFolder folder;
    const SilentBus silent(folder.file("bus"));
    ASSERT_TRUE(silent.ok());
    {
        // Found where the bus library looks without an address: the runtime folder's "bus".
        const testsupport::ScopedEnvironment noAddress("DBUS_SESSION_BUS_ADDRESS");
        const testsupport::ScopedEnvironment runtime("XDG_RUNTIME_DIR", folder.path());
        EXPECT_EQ(sessionbus::address(), "unix:path=" + folder.file("bus"));
        EXPECT_TRUE(sessionbus::setAsideIfSilent(300));
        EXPECT_STREQ(qgetenv("DBUS_SESSION_BUS_ADDRESS").constData(), "disabled:");
        EXPECT_EQ(sessionbus::probe(sessionbus::address(), 300), Probe::Fails)
            << "what is set aside fails at once";
    }
    {
        const testsupport::ScopedEnvironment nothing("DBUS_SESSION_BUS_ADDRESS",
                                                     "unix:path=" + folder.file("nothing"));
        // A bus that fails at once costs no waiting, so its address must be left as it was.
        EXPECT_FALSE(sessionbus::setAsideIfSilent(300));
        EXPECT_EQ(sessionbus::address(), "unix:path=" + folder.file("nothing"));
    }
    {
        const testsupport::ScopedEnvironment noAddress("DBUS_SESSION_BUS_ADDRESS");
        const testsupport::ScopedEnvironment noRuntime("XDG_RUNTIME_DIR");
        // With neither variable there is nowhere to look: the address is empty and there is
        // nothing to set aside.
        EXPECT_EQ(sessionbus::address(), "");
        EXPECT_FALSE(sessionbus::setAsideIfSilent(300));
    }
}

} // namespace

#include "platform/os/SingleInstance.h"

#include "tests/support/Eventually.h"
#include "tests/support/Files.h"
#include "tests/support/ScopedValue.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <future>
#include <malloc.h>
#include <memory>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using platform::SingleInstance;

// A socket of ours at `path`, listening, or -1.
int listenAt(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::unlink(name.constData());
    if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(fd, 4) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

bool isReady(std::future<bool>& f) {
    return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// Instances of one test, their lock and socket in a runtime folder of the test's own; the
// shared temporary folder (for a start without a runtime folder) is the test's own too.
class SingleInstanceTest : public ::testing::Test {
protected:
    SingleInstanceTest() { ::chmod(shared.path().c_str(), 01777); }
    QStringList left() const {
        return QDir(QString::fromStdString(runtime.path()))
            .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System);
    }
    // A later start asks from a thread of its own, as another process would, while this
    // thread's event loop lets the first one answer.
    bool laterStartIsAnswered(SingleInstance& later) {
        std::future<bool> answered =
            std::async(std::launch::async, [&later] { return later.askFirstToShow(10000); });
        const QDeadlineTimer deadline(15000);
        while (!isReady(answered) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_TRUE(isReady(answered)) << "the later start never came back";
        return answered.get();
    }

    testsupport::TempFolder runtime;
    testsupport::TempFolder shared;
    testsupport::ScopedEnvironment runtimeVariable{"XDG_RUNTIME_DIR", runtime.path()};
    testsupport::ScopedEnvironment tmpVariable{"TMPDIR", shared.path()};
};

TEST_F(SingleInstanceTest, ALaterStartFindsTheFirstAndAsksItToComeForward) {
    auto first = std::make_unique<SingleInstance>("tivanel", "/opt/a/Tivanel.ini");
    ASSERT_TRUE(first->isFirst());
    EXPECT_TRUE(first->lockPath().startsWith(QString::fromStdString(runtime.path()) + "/tivanel-"));
    QSignalSpy shown(first.get(), &SingleInstance::showRequested);

    SingleInstance second("tivanel", "/opt/a/Tivanel.ini");
    EXPECT_FALSE(second.isFirst());
    SingleInstance elsewhere("tivanel", "/opt/b/Tivanel.ini");
    EXPECT_TRUE(elsewhere.isFirst()) << "another settings file is another program";

    // The later one waits for the answer; the first answers from its event loop.
    EXPECT_TRUE(laterStartIsAnswered(second));
    EXPECT_TRUE(testsupport::eventually([&] { return shown.count() == 1; }));

    // An orderly end takes the lock and the socket away with it.
    first.reset();
    EXPECT_FALSE(QFileInfo::exists(second.lockPath()));
    EXPECT_FALSE(QFileInfo::exists(second.socketPath()));
}

TEST_F(SingleInstanceTest, LeftoversNeverBlockAStart) {
    struct Case {
        const char* name;
        bool lockFile;   // a lock file nobody holds
        bool socketFile; // a socket file nobody listens on (a plain file stands for it)
        bool lockFolder; // the lock's name is taken by a folder: no lock can be had at all
    } cases[] = {
        {"a lock and a socket left by a killed program", true, true, false},
        {"only a socket left", false, true, false},
        {"no lock can be had", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString key = QString::fromLatin1(c.name);
        QString lock, socket;
        {
            const SingleInstance probe("tivanel", key); // the names, then nothing left
            ASSERT_TRUE(probe.isFirst());
            lock = probe.lockPath();
            socket = probe.socketPath();
        }
        ASSERT_TRUE(left().isEmpty()) << left().join(' ').toStdString();
        if (c.lockFile) {
            ASSERT_TRUE(testsupport::writeFile(lock.toStdString(), ""));
        }
        if (c.socketFile) {
            ASSERT_TRUE(testsupport::writeFile(socket.toStdString(), ""));
        }
        if (c.lockFolder) {
            ASSERT_TRUE(QDir().mkpath(lock));
        }

        SingleInstance started("tivanel", key);
        EXPECT_TRUE(started.isFirst());
        SingleInstance later("tivanel", key);
        EXPECT_EQ(later.isFirst(), c.lockFolder) << "a lock that can be had is held";
        if (c.lockFolder)
            QDir(lock).removeRecursively();
    }
}

// The receiver of a show request may open a box, whose loop runs while the caller takes its
// answer and goes, and its socket with it: the request must not be handled from inside that
// socket's own signal, which would then go on in a freed object.
TEST_F(SingleInstanceTest, AShowRequestOutlivesTheCallersSocket) {
    // Freed memory filled with a pattern, so that a use after the free fails at once.
    mallopt(M_PERTURB, 0xa5);
    SingleInstance first("tivanel", "/opt/a/Tivanel.ini");
    SingleInstance second("tivanel", "/opt/a/Tivanel.ini");
    ASSERT_TRUE(first.isFirst());
    std::future<bool> answered;
    int shown = 0;
    QObject::connect(&first, &SingleInstance::showRequested, [&] {
        ++shown;
        // As a box would: a loop of its own until the caller has its answer and has gone.
        const QDeadlineTimer deadline(15000);
        while (!isReady(answered) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    answered = std::async(std::launch::async, [&second] { return second.askFirstToShow(10000); });
    const QDeadlineTimer deadline(15000);
    while ((!isReady(answered) || shown == 0) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    mallopt(M_PERTURB, 0);
    ASSERT_TRUE(isReady(answered));
    EXPECT_TRUE(answered.get());
    EXPECT_EQ(shown, 1);
}

// Callers still connected when the first instance goes (the program ends while a start is
// asking): they go with it, and nothing is handled for them on the way.
TEST_F(SingleInstanceTest, AFirstInstanceEndsWithCallersConnected) {
    mallopt(M_PERTURB, 0xa5);
    auto first = std::make_unique<SingleInstance>("tivanel", "/opt/a/Tivanel.ini");
    ASSERT_TRUE(first->isFirst());
    const QString socket = first->socketPath();
    const QByteArray path = QFile::encodeName(socket);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    std::vector<int> callers;
    for (int i = 0; i < 3; ++i) {
        callers.push_back(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        ASSERT_EQ(
            ::connect(callers.back(), reinterpret_cast<const sockaddr*>(&address), sizeof address),
            0);
    }
    QTest::qWait(200); // taken in, and silent
    first.reset();
    mallopt(M_PERTURB, 0);
    EXPECT_FALSE(QFileInfo::exists(socket));
    for (int fd : callers)
        ::close(fd);
}

// Something else answering at the socket's name with an endless line (a stand-in for a hostile
// first instance) is read only as far as a line of ours can be long.
TEST_F(SingleInstanceTest, ALaterStartReadsNoMoreThanOneShortLine) {
    SingleInstance first("tivanel", "/opt/a/Tivanel.ini");
    ASSERT_TRUE(first.isFirst());
    const int listener = listenAt(first.socketPath());
    ASSERT_GE(listener, 0) << std::strerror(errno);
    constexpr long long Limit = 64LL << 20;
    std::atomic<long long> sent{0};
    std::thread streamer([&] {
        const int caller = ::accept(listener, nullptr, nullptr);
        if (caller < 0)
            return;
        const timeval patience{20, 0}; // never stuck for good on a caller that stopped reading
        ::setsockopt(caller, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
        const std::string chunk(1 << 16, 'x');
        while (sent < Limit) {
            const ssize_t n = ::send(caller, chunk.data(), chunk.size(), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += n;
        }
        char byte;
        ::setsockopt(caller, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        while (::recv(caller, &byte, 1, 0) > 0) {
        }
        ::close(caller);
    });
    SingleInstance second("tivanel", "/opt/a/Tivanel.ini");
    EXPECT_FALSE(second.askFirstToShow(5000));
    streamer.join();
    ::close(listener);
    EXPECT_LT(sent.load(), Limit) << "the later start read on and on";
}

// The soft limit of open descriptors lowered for one test, put back after it.
class DescriptorLimit {
public:
    explicit DescriptorLimit(rlim_t soft) {
        ::getrlimit(RLIMIT_NOFILE, &old_);
        rlimit lowered = old_;
        lowered.rlim_cur = soft;
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &old_); }

private:
    rlimit old_{};
};

// Callers that take every descriptor the first instance could accept them with: it says so,
// keeps listening, and answers the next start once descriptors are free again.
TEST_F(SingleInstanceTest, RunningOutOfDescriptorsLeavesTheChannelOpen) {
    // Looked at on its own timer, and on a tick the program has anyway.
    for (const bool ownTimer : {true, false}) {
        SingleInstance first("tivanel", "/opt/a/Tivanel.ini");
        SingleInstance second("tivanel", "/opt/a/Tivanel.ini");
        ASSERT_TRUE(first.isFirst());
        QTimer tick;
        if (!ownTimer) {
            first.checkListeningOn(&tick);
            tick.start(50);
        }
        const QByteArray path = QFile::encodeName(first.socketPath());
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        int highest = 0;
        for (const QString& fd :
             QDir("/proc/self/fd")
                 .entryList(QDir::NoDotAndDotDot | QDir::System | QDir::AllEntries))
            highest = std::max(highest, fd.toInt());
        std::vector<int> callers;
        {
            const DescriptorLimit limit(rlim_t(highest) + 16);
            // Callers in the queue, then the rest of the descriptors taken (a full queue
            // refuses more callers).
            for (;;) {
                const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
                if (fd < 0)
                    break;
                callers.push_back(fd);
                if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) !=
                    0) {
                    ASSERT_EQ(errno, EAGAIN) << std::strerror(errno);
                }
            }
            ASSERT_EQ(errno, EMFILE);
            // The first instance's event loop meets its callers with no descriptor left.
            QTest::qWait(300);
        }
        for (int fd : callers)
            ::close(fd);
        EXPECT_TRUE(laterStartIsAnswered(second)) << (ownTimer ? "own timer" : "given tick");
        EXPECT_TRUE(QFileInfo::exists(first.socketPath()))
            << "the socket's name went: " << (ownTimer ? "own timer" : "given tick");
    }
}

// A lock that another user could have put in place is never taken for a first start, and
// nothing is written through it.
TEST_F(SingleInstanceTest, ALockThatIsNotOursRefusesTheStart) {
    struct Case {
        const char* name;
        std::function<void(const QString& lock, const std::string& elsewhere)> make;
        const char* says;
        bool needsRoot; // only root can give a file to another user
    } cases[] = {
        {"a symbolic link",
         [](const QString& lock, const std::string& elsewhere) {
             ASSERT_EQ(::symlink(elsewhere.c_str(), QFile::encodeName(lock).constData()), 0);
         },
         "is a symbolic link", false},
        {"another user's file",
         [](const QString& lock, const std::string&) {
             ASSERT_TRUE(testsupport::writeFile(lock.toStdString(), ""));
             ASSERT_EQ(::chown(QFile::encodeName(lock).constData(), 65534, 65534), 0);
         },
         "belongs to user 65534", true},
        {"a pipe",
         [](const QString& lock, const std::string&) {
             ASSERT_EQ(::mkfifo(QFile::encodeName(lock).constData(), 0600), 0);
         },
         "is not a plain file", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        const QString key = QString::fromLatin1(c.name);
        QString lock;
        {
            const SingleInstance probe("tivanel", key);
            lock = probe.lockPath();
        }
        const std::string elsewhere = shared.file("someone-elses");
        ASSERT_TRUE(testsupport::writeFile(elsewhere, "keep"));
        c.make(lock, elsewhere);

        {
            const SingleInstance started("tivanel", key);
            EXPECT_FALSE(started.isFirst());
            EXPECT_TRUE(started.refusal().contains(QString::fromLatin1(c.says)))
                << started.refusal().toStdString();
        }
        EXPECT_EQ(testsupport::readFile(elsewhere), "keep");
        EXPECT_TRUE(QFileInfo::exists(lock) || QFileInfo(lock).isSymLink()) << "left as found";
        QFile::remove(lock);
    }
}

// Without a runtime folder of the user's own, the lock and the socket go to a folder of the
// user's own made under the shared temporary folder, and the next start finds that same one;
// folders of the same pattern that are not the user's own are passed over.
TEST_F(SingleInstanceTest, WithoutAPrivateRuntimeFolderAFolderOfOurOwnIsMade) {
    const std::string prefix = "tivanel-" + std::to_string(::geteuid()) + ".";
    using Folders = const std::string&; // the runtime folder, the shared one
    struct Case {
        const char* name;
        std::function<void(Folders runtime, Folders shared)> make;
        bool needsRoot; // only root can give a folder to another user
    } cases[] = {
        {"no runtime folder named", [](Folders, Folders) { qunsetenv("XDG_RUNTIME_DIR"); }, false},
        {"the runtime folder is open to others",
         [](Folders runtime, Folders) { ::chmod(runtime.c_str(), 0755); }, false},
        {"the runtime folder is another user's",
         [](Folders runtime, Folders) { ASSERT_EQ(::chown(runtime.c_str(), 65534, 65534), 0); },
         true},
        {"others' folders and links of the pattern are there first",
         [&prefix](Folders, Folders shared) {
             qunsetenv("XDG_RUNTIME_DIR");
             const std::string theirs = shared + "/" + prefix + "000000";
             ASSERT_EQ(::mkdir(theirs.c_str(), 0700), 0);
             ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
             const std::string ours = shared + "/ours";
             ASSERT_EQ(::mkdir(ours.c_str(), 0700), 0);
             ASSERT_EQ(::symlink(ours.c_str(), (shared + "/" + prefix + "000001").c_str()), 0);
             ASSERT_EQ(::mkdir((shared + "/" + prefix + "000002").c_str(), 0755), 0);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        const testsupport::TempFolder runtimeHere, sharedHere;
        ::chmod(sharedHere.path().c_str(), 01777);
        const testsupport::ScopedEnvironment runtimeVariable{"XDG_RUNTIME_DIR", runtimeHere.path()};
        const testsupport::ScopedEnvironment tmpVariable{"TMPDIR", sharedHere.path()};
        c.make(runtimeHere.path(), sharedHere.path());

        const SingleInstance first("tivanel", "/opt/a/Tivanel.ini");
        ASSERT_TRUE(first.isFirst()) << first.refusal().toStdString();
        const QFileInfo folder(QFileInfo(first.lockPath()).path());
        EXPECT_EQ(folder.path().toStdString(), sharedHere.path());
        EXPECT_TRUE(folder.fileName().startsWith(QString::fromStdString(prefix)))
            << folder.fileName().toStdString();
        EXPECT_FALSE(folder.fileName().endsWith(QLatin1String("00000")))
            << "a folder made by someone else, or open to others, was used";
        EXPECT_FALSE(folder.isSymLink());
        EXPECT_EQ(folder.ownerId(), ::geteuid());
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(folder.filePath()).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        const SingleInstance later("tivanel", "/opt/a/Tivanel.ini");
        EXPECT_FALSE(later.isFirst());
        EXPECT_EQ(later.lockPath(), first.lockPath());
    }
}

} // namespace

#include "platform/os/SingleInstance.h"

#include "tests/support/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <future>
#include <memory>

namespace {

using platform::SingleInstance;

// Instances of one test, their lock and socket in a runtime folder of the test's own.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        hadRuntime_ = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        oldRuntime_ = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.path()));
    }
    void TearDown() override {
        if (hadRuntime_)
            qputenv("XDG_RUNTIME_DIR", oldRuntime_);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }
    QStringList left() const {
        return QDir(QString::fromStdString(runtime.path()))
            .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System);
    }

    testsupport::TempFolder runtime;

private:
    bool hadRuntime_ = false;
    QByteArray oldRuntime_;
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
    std::future<bool> answered =
        std::async(std::launch::async, [&second] { return second.askFirstToShow(10000); });
    QTRY_VERIFY_WITH_TIMEOUT(
        answered.wait_for(std::chrono::seconds(0)) == std::future_status::ready, 15000);
    EXPECT_TRUE(answered.get());
    EXPECT_EQ(shown.count(), 1);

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

} // namespace

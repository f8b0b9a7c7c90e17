/*
 * Checks that one instance per key holds a lock file, and that a later start can ask the holder to
 * come forward. The instances of a test all live in its one process, with their locks in a folder
 * of the test's own that TMP points to while it runs. The first instance answers from the Qt event
 * loop, so the test has to run that loop itself while another thread waits for the answer.
 */
#include "platform/os/SingleInstance.h"
#include "tests/platform/windows/WindowsTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <future>
#include <memory>

namespace {

using platform::SingleInstance;

// Instances of one test, their lock in a temporary folder of the test's own.
class WindowsSingleInstance : public ::testing::Test {
protected:
    // Windows looks at TMP before TEMP for the temporary folder. It must point to the test's
    // folder before an instance is made, or the lock would land among the user's own files.
    void SetUp() override {
        ASSERT_FALSE(temp.path().empty());
        oldTemp_ = qgetenv("TMP");
        qputenv("TMP", QByteArray::fromStdString(temp.path()));
    }
    // The variable is put back while the folder still exists; the folder goes later, with the
    // fixture.
    void TearDown() override { qputenv("TMP", oldTemp_); }

    testsupport::WindowsFolder temp;

private:
    QByteArray oldTemp_;
};

TEST_F(WindowsSingleInstance, ALaterStartFindsTheFirstAndAsksItToComeForward) {
    const QString key = QStringLiteral("C:/Program Files/Tivanel/Tivanel.ini");
    // Held by pointer so that the test can end it midway and then start another.
    auto first = std::make_unique<SingleInstance>("tivanel", key);
    ASSERT_TRUE(first->isFirst());
    EXPECT_TRUE(QDir::toNativeSeparators(first->lockPath())
                    .startsWith(QString::fromStdString(temp.path()) + "tivanel-"))
        << first->lockPath().toStdString();
    int shown = 0;
    QObject::connect(first.get(), &SingleInstance::showRequested, [&shown] { ++shown; });

    SingleInstance second("tivanel", key);
    EXPECT_FALSE(second.isFirst());
    SingleInstance elsewhere("tivanel", key + "2");
    EXPECT_TRUE(elsewhere.isFirst()) << "another settings file is another program";

    // The later one waits for the answer; the first answers from its event loop.
    std::future<bool> answered =
        std::async(std::launch::async, [&second] { return second.askFirstToShow(10000); });
    // Longer than the 10 s the asking side waits, so that side gives up by itself before this loop
    // does.
    const QDeadlineTimer deadline(15000);
    while (answered.wait_for(std::chrono::seconds(0)) != std::future_status::ready &&
           !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(answered.wait_for(std::chrono::seconds(0)), std::future_status::ready)
        << "no answer within 15 s";
    EXPECT_TRUE(answered.get());
    EXPECT_EQ(shown, 1);

    // Once the first has ended, the next start is the first.
    first.reset();
    // `second` is still alive here, so an instance that is not the first must not hold the lock.
    SingleInstance next("tivanel", key);
    EXPECT_TRUE(next.isFirst());
}

TEST_F(WindowsSingleInstance, LeftoversNeverBlockAStart) {
    struct Case {
        const char* name;
        bool lockFolder; // the lock's name is taken by a folder: no lock can be had at all
    } cases[] = {
        {"a lock file left by a killed program", false},
        {"no lock can be had", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString key = QString::fromLatin1(c.name);
        QString lock;
        {
            // Made only to learn where the lock for this key lies. It ends with the block and
            // frees the lock before the leftover is put in its place.
            const SingleInstance probe("tivanel", key);
            ASSERT_TRUE(probe.isFirst());
            lock = probe.lockPath();
        }
        if (c.lockFolder) {
            ASSERT_TRUE(QDir().mkpath(lock));
        } else {
            QFile leftover(lock);
            ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
        }
        SingleInstance started("tivanel", key);
        EXPECT_TRUE(started.isFirst());
        SingleInstance later("tivanel", key);
        // With a leftover file, `started` takes the lock and `later` finds it held. With a folder
        // in the way neither can have one, and both count as first.
        EXPECT_EQ(later.isFirst(), c.lockFolder) << "a lock that can be had is held";
    }
}

} // namespace

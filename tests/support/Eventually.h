#pragma once
// Waiting in a test for what the event loop brings about. Qt Test's QTRY_ macros report a
// failure to Qt Test's own log, which a GoogleTest program never reads, and then return from
// the test as if it had passed: use EXPECT_TRUE(eventually(...)) instead.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QThread>

namespace testsupport {

// Turns the event loop until `condition()` holds, for at most `timeoutMs`; whether it held.
template <class Condition> bool eventually(Condition condition, int timeoutMs = 5000) {
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (condition())
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
}

} // namespace testsupport

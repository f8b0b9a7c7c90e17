#include "platform/os/SingleInstance.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace platform {

namespace {

constexpr char Request[] = "show\n";
constexpr char Answer[] = "ok\n";
// Longer than anything either side ever says: more without a line end is not our program.
constexpr qint64 MaxLine = 64;
// How long a caller may stay silent.
constexpr int CallerPatienceMs = 5000;

} // namespace

SingleInstance::SingleInstance(const QString& stem, const QString& key, QObject* parent)
    : QObject(parent), lock_(stem, key) {
    if (lock_.held())
        listen();
}

SingleInstance::~SingleInstance() {
    // The callers first, without a word to this object, which is going.
    const auto callers = findChildren<QLocalSocket*>(Qt::FindDirectChildrenOnly);
    for (QLocalSocket* caller : callers) {
        caller->disconnect(this);
        delete caller;
    }
    if (server_) {
        server_->close(); // removes the socket file
        delete server_;
    }
}

void SingleInstance::removeNames() {
    lock_.removeNames(server_ != nullptr);
}

void SingleInstance::listen() {
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // Connections beyond these wait in the system's queue, not in descriptors of ours.
    server_->setMaxPendingConnections(MaxCallers);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::takeCallers);
    // The server closes for good, and takes its name away, on the first accept that fails
    // (out of descriptors, say) without a word: it is looked at now and then and listens anew.
    listenCheck_ = new QTimer(this);
    listenCheck_->setTimerType(Qt::VeryCoarseTimer);
    connect(listenCheck_, &QTimer::timeout, this, &SingleInstance::keepListening);
    listenCheck_->start(ListenCheckMs);
    keepListening();
}

void SingleInstance::checkListeningOn(QTimer* tick) {
    if (!server_)
        return; // not the first instance: nothing listens
    delete listenCheck_;
    listenCheck_ = nullptr;
    connect(tick, &QTimer::timeout, this, &SingleInstance::keepListening);
}

void SingleInstance::keepListening() {
    if (server_->isListening())
        return;
    if (listening_)
        qWarning("tivanel: the one-instance socket stopped listening (%s); listening again",
                 qPrintable(server_->errorString()));
    listening_ = false;
    // A socket file left by a killed first instance (or by our own closed server) answers no
    // one: it is ours to replace, since we hold the lock.
    QLocalServer::removeServer(lock_.socketName());
    if (server_->listen(lock_.socketName())) {
        if (listenFailed_)
            qWarning("tivanel: the one-instance socket listens again");
        listening_ = true;
        listenFailed_ = false;
        return;
    }
    // Later starts give up asking meanwhile; this one runs on regardless, and tries again.
    if (!listenFailed_)
        qWarning("tivanel: the one-instance socket cannot listen (%s); trying again every %d s",
                 qPrintable(server_->errorString()), ListenCheckMs / 1000);
    listenFailed_ = true;
}

void SingleInstance::takeCallers() {
    while (callers_ < MaxCallers) {
        QLocalSocket* caller = server_->nextPendingConnection();
        if (!caller)
            return;
        serve(caller);
    }
}

void SingleInstance::serve(QLocalSocket* caller) {
    caller->setParent(this); // not the server's: it would delete them while it goes itself
    ++callers_;
    caller->setReadBufferSize(MaxLine);
    connect(caller, &QObject::destroyed, this, [this] {
        --callers_;
        takeCallers(); // those that waited for a place
    });
    connect(caller, &QLocalSocket::disconnected, caller, &QObject::deleteLater);
    // A caller that says nothing is not waited for.
    QTimer::singleShot(CallerPatienceMs, caller, [caller] { caller->abort(); });
    connect(caller, &QLocalSocket::readyRead, this, [this, caller] {
        if (!caller->canReadLine()) {
            if (caller->bytesAvailable() >= MaxLine)
                caller->abort();
            return;
        }
        const QByteArray line = caller->readLine(MaxLine);
        if (line == Request) {
            caller->write(Answer);
            caller->flush();
            // Not from here: the receiver may open a window with a loop of its own, and this
            // socket may be deleted meanwhile, under the code still handling its signal.
            if (!showQueued_) {
                showQueued_ = true;
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        showQueued_ = false;
                        emit showRequested();
                    },
                    Qt::QueuedConnection);
            }
        }
        caller->disconnectFromServer();
    });
}

bool SingleInstance::askFirstToShow(int timeoutMs) {
    if (lock_.socketName().isEmpty())
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    const auto left = [&deadline] { return int(std::max<qint64>(deadline.remainingTime(), 1)); };
    // The first instance may hold the lock a moment before it listens: try again until the
    // time is up.
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        // What the other side sends beyond one short line is never taken in.
        socket.setReadBufferSize(MaxLine);
        socket.connectToServer(lock_.socketName());
        if (!socket.waitForConnected(left())) {
            QThread::msleep(50);
            continue;
        }
        socket.write(Request);
        if (!socket.waitForBytesWritten(left()))
            return false;
        QByteArray got;
        while (!got.contains('\n') && got.size() < MaxLine && socket.waitForReadyRead(left()))
            got += socket.read(MaxLine - got.size());
        return got == Answer;
    }
    return false;
}

} // namespace platform

#include "platform/os/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr char Request[] = "show\n";
constexpr char Answer[] = "ok\n";

QString folderFromEnvironment(const char* name) {
    const QString value = qEnvironmentVariable(name);
    if (value.startsWith(QLatin1Char('/')) && QFileInfo(value).isDir())
        return value;
    return {};
}

} // namespace

QString SingleInstance::runtimeFolder() {
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const QString folder = folderFromEnvironment(name);
        if (!folder.isEmpty())
            return folder;
    }
    return QStringLiteral("/tmp");
}

SingleInstance::SingleInstance(const QString& stem, const QString& key, QObject* parent)
    : QObject(parent) {
    const QByteArray digest =
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    // The user's id in the name: in a shared folder, users never meet each other's lock.
    base_ = runtimeFolder() + QLatin1Char('/') + stem + QLatin1Char('-') +
            QString::number(::geteuid()) + QLatin1Char('-') + QString::fromLatin1(digest);

    const QByteArray lock = lockPath().toLocal8Bit();
    // The lock file is removed when the first instance ends; a start that opened it just before
    // would hold a lock on a file no longer there, so the lock only counts while the name still
    // leads to the file locked.
    for (int attempt = 0; attempt < 10; ++attempt) {
        // Not inherited by the commands the program runs: a command left running must not keep
        // the lock after the program has gone.
        lockFd_ = ::open(lock.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (lockFd_ < 0)
            return; // no lock to be had (someone else's file, a full folder): never block a start
        int taken;
        do
            taken = ::flock(lockFd_, LOCK_EX | LOCK_NB);
        while (taken != 0 && errno == EINTR);
        if (taken != 0) {
            lockTaken_ = errno == EWOULDBLOCK;
            ::close(lockFd_);
            lockFd_ = -1;
            return;
        }
        struct stat held {
        }, named{};
        if (::fstat(lockFd_, &held) == 0 && ::stat(lock.constData(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            break;
        ::close(lockFd_);
        lockFd_ = -1;
    }
    if (lockFd_ < 0)
        return;
    listen();
}

SingleInstance::~SingleInstance() {
    if (server_) {
        server_->close(); // removes the socket file
        delete server_;
    }
    if (lockFd_ >= 0) {
        // Removed while still locked: a start waiting on it sees the name gone and tries anew.
        ::unlink(lockPath().toLocal8Bit().constData());
        ::close(lockFd_);
    }
}

void SingleInstance::removeNames() {
    if (lockFd_ < 0)
        return;
    if (server_)
        ::unlink(socketPath().toLocal8Bit().constData());
    ::unlink(lockPath().toLocal8Bit().constData());
}

void SingleInstance::listen() {
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket file left by a killed first instance answers no one: it is ours to replace,
    // since we hold the lock.
    QLocalServer::removeServer(socketPath());
    if (!server_->listen(socketPath()))
        return; // later starts then give up asking; this one runs on regardless
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* client = server_->nextPendingConnection()) {
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            // A caller that says nothing is not waited for.
            QTimer::singleShot(5000, client, [client] { client->abort(); });
            connect(client, &QLocalSocket::readyRead, this, [this, client] {
                if (!client->canReadLine()) {
                    if (client->bytesAvailable() > 64)
                        client->abort();
                    return;
                }
                const QByteArray line = client->readLine(64);
                if (line == Request) {
                    client->write(Answer);
                    client->flush();
                    emit showRequested();
                }
                client->disconnectFromServer();
            });
        }
    });
}

bool SingleInstance::askFirstToShow(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    // The first instance may hold the lock a moment before it listens: try again until the
    // time is up.
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        if (!socket.waitForConnected(int(std::max<qint64>(deadline.remainingTime(), 1)))) {
            QThread::msleep(50);
            continue;
        }
        socket.write(Request);
        if (!socket.waitForBytesWritten(int(std::max<qint64>(deadline.remainingTime(), 1))))
            return false;
        QByteArray got;
        while (!got.contains('\n') &&
               socket.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1))))
            got += socket.read(64 - got.size());
        return got == Answer;
    }
    return false;
}

} // namespace platform

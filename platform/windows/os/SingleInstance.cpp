// One running instance per key, on Windows. Which instance is the first: a lock file in the
// user's temporary folder held open with no sharing at all. A second open fails while the first
// instance runs, and the file is free again as soon as that process ends, however it ends. The
// instances talk over a local socket (a named pipe) as on Linux.
#include "platform/os/SingleInstance.h"

#include "platform/windows/os/WindowsPaths.h"
#include "platform/windows/os/WindowsText.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>

namespace platform {

namespace {

constexpr char Request[] = "show\n";
constexpr char Answer[] = "ok\n";

} // namespace

QString SingleInstance::runtimeFolder() {
    // Forward slashes: the socket's name is made from it, and a pipe's name holds no backslash.
    QString folder = QDir::fromNativeSeparators(QString::fromStdString(temporaryFolder()));
    if (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

SingleInstance::SingleInstance(const QString& stem, const QString& key, QObject* parent)
    : QObject(parent) {
    const QByteArray digest =
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    // The temporary folder is the user's own, and its path names the user: the socket's name
    // (a pipe, seen by every user) is then the user's too.
    base_ =
        runtimeFolder() + QLatin1Char('/') + stem + QLatin1Char('-') + QString::fromLatin1(digest);
    // No sharing: a second open fails while this one stands. Not inherited by the commands
    // the program runs: a command left running must not keep the lock after the program has gone.
    const HANDLE file =
        CreateFileW(toWide(lockPath().toStdString()).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // Held by the first instance; any other failure never blocks a start.
        lockTaken_ = GetLastError() == ERROR_SHARING_VIOLATION;
        return;
    }
    lockFd_ = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR);
    if (lockFd_ < 0) {
        CloseHandle(file);
        return;
    }
    listen();
}

SingleInstance::~SingleInstance() {
    if (server_) {
        server_->close();
        delete server_;
    }
    if (lockFd_ >= 0) {
        _close(lockFd_);
        // A start that opened it meanwhile holds it now, and the removal fails: nothing lost.
        DeleteFileW(toWide(lockPath().toStdString()).c_str());
    }
}

void SingleInstance::removeNames() {
    // The lock file cannot be removed while it is open, and needs no removal: a file left
    // behind locks nothing. The socket's pipe goes with the process.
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

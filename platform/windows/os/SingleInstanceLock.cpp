// What makes one process the first for a key, on Windows: a lock file in the user's temporary
// folder, held open with no sharing at all and removed when it is closed. A second open fails
// while the first instance runs; the system closes the file, and so removes it, however the
// process ends.
#include "platform/os/SingleInstanceLock.h"

#include "platform/windows/os/WindowsPaths.h"
#include "platform/windows/os/WindowsText.h"

#include <QCryptographicHash>
#include <QDir>

#include <windows.h>

namespace platform {

QString SingleInstanceLock::privateFolder(const QString&) {
    // The user's own temporary folder, which other users cannot enter. Forward slashes: the
    // socket's name (a pipe's) is made from it, and a pipe's name holds no backslash.
    QString folder = QDir::fromNativeSeparators(QString::fromStdString(temporaryFolder()));
    if (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

SingleInstanceLock::SingleInstanceLock(const QString& stem, const QString& key) {
    const QString folder = privateFolder(stem);
    if (folder.isEmpty())
        return; // no lock to be had: never block a start
    const QByteArray digest =
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    // The folder's path names the user: so does the socket's name (a pipe, seen by every user).
    base_ = folder + QLatin1Char('/') + stem + QLatin1Char('-') + QString::fromLatin1(digest);
    take();
}

QString SingleInstanceLock::lockPath() const {
    return base_.isEmpty() ? QString() : base_ + QStringLiteral(".lock");
}

QString SingleInstanceLock::socketName() const {
    return base_.isEmpty() ? QString() : base_ + QStringLiteral(".socket");
}

void SingleInstanceLock::take() {
    const std::wstring lock = toWide(QDir::toNativeSeparators(lockPath()).toStdString());
    const DWORD attributes = GetFileAttributesW(lock.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        state_ = State::Refused;
        refusal_ = lockPath() + QStringLiteral(" is a link, not a lock");
        return;
    }
    // Not inherited by the commands the program runs: a command left running must not keep
    // the lock after the program has gone.
    const HANDLE file =
        CreateFileW(lock.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_SHARING_VIOLATION)
            state_ = State::Later;
        return; // otherwise no lock to be had (a folder in its place): never block a start
    }
    handle_ = reinterpret_cast<qintptr>(file);
}

SingleInstanceLock::~SingleInstanceLock() {
    if (held())
        CloseHandle(reinterpret_cast<HANDLE>(handle_)); // and the file goes with it
}

void SingleInstanceLock::removeNames(bool) {
    // Nothing to take away by hand: the lock file goes when the system closes it, and the
    // socket's pipe with the process.
}

} // namespace platform

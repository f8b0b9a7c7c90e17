#include "platform/os/SingleInstanceLock.h"

#include <QCryptographicHash>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A folder only this user can enter: theirs, a real folder, no access for group or others.
bool privateToUs(const struct stat& st) {
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

QString runtimeFromEnvironment() {
    const QByteArray value = qgetenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (value.startsWith('/') && ::stat(value.constData(), &st) == 0 && privateToUs(st))
        return QFile::decodeName(value);
    return {};
}

// The first, by name, of this user's private folders in `dirFd` whose names are `prefix` and
// six more characters (as mkdtemp makes them).
QByteArray findOwnFolder(int dirFd, const QByteArray& prefix) {
    const int scanFd = ::dup(dirFd);
    DIR* dir = scanFd < 0 ? nullptr : ::fdopendir(scanFd);
    if (!dir) {
        if (scanFd >= 0)
            ::close(scanFd);
        return {};
    }
    QByteArray best;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name.size() != prefix.size() + 6 || !name.startsWith(prefix))
            continue;
        struct stat st {};
        // Never through a link: another user's link to a folder of ours is not our name.
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !privateToUs(st))
            continue;
        if (best.isEmpty() || name < best)
            best = name;
    }
    ::closedir(dir);
    return best;
}

} // namespace

QString SingleInstanceLock::privateFolder(const QString& stem) {
    const QString runtime = runtimeFromEnvironment();
    if (!runtime.isEmpty())
        return runtime;

    QByteArray parent = qgetenv("TMPDIR");
    struct stat st {};
    if (!parent.startsWith('/') || ::stat(parent.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        parent = "/tmp";
    const int dirFd = ::open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return {};
    // Two first starts at the same moment must not each make a folder: looking and making go
    // under a lock on the shared folder. Anyone may hold that one, so it is waited for only a
    // short while.
    for (int attempt = 0; attempt < 50 && ::flock(dirFd, LOCK_EX | LOCK_NB) != 0; ++attempt)
        QThread::msleep(20);
    // A name anyone could make first is never used as it stands: a folder counts only when it
    // is found to be ours, and a new one gets a name nobody can foresee.
    const QByteArray prefix = QFile::encodeName(stem) + '-' + QByteArray::number(::geteuid()) + '.';
    QByteArray name = findOwnFolder(dirFd, prefix);
    if (name.isEmpty()) {
        QByteArray pattern = parent + '/' + prefix + "XXXXXX";
        if (::mkdtemp(pattern.data())) // mode 0700
            name = pattern.mid(parent.size() + 1);
    }
    ::close(dirFd); // and the lock on it
    return name.isEmpty() ? QString() : QFile::decodeName(parent + '/' + name);
}

SingleInstanceLock::SingleInstanceLock(const QString& stem, const QString& key) {
    const QString folder = privateFolder(stem);
    if (folder.isEmpty())
        return; // no lock to be had: never block a start
    const QByteArray digest =
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    base_ = folder + QLatin1Char('/') + stem + QLatin1Char('-') + QString::number(::geteuid()) +
            QLatin1Char('-') + QString::fromLatin1(digest);
    take();
}

QString SingleInstanceLock::lockPath() const {
    return base_.isEmpty() ? QString() : base_ + QStringLiteral(".lock");
}

QString SingleInstanceLock::socketName() const {
    return base_.isEmpty() ? QString() : base_ + QStringLiteral(".socket");
}

void SingleInstanceLock::take() {
    const QByteArray lock = QFile::encodeName(lockPath());
    // The lock file is removed when the first instance ends; a start that opened it just before
    // would hold a lock on a file no longer there, so the lock only counts while the name still
    // leads to the file locked.
    for (int attempt = 0; attempt < 10; ++attempt) {
        // Not inherited by the commands the program runs: a command left running must not keep
        // the lock after the program has gone.
        const int fd = ::open(lock.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == ELOOP) {
                state_ = State::Refused;
                refusal_ = lockPath() + QStringLiteral(" is a symbolic link, not a lock");
            }
            return; // otherwise no lock to be had (a folder in its place): never block a start
        }
        struct stat held {};
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != ::geteuid()) {
            state_ = State::Refused;
            refusal_ = lockPath() + (S_ISREG(held.st_mode)
                                         ? QStringLiteral(" belongs to user %1").arg(held.st_uid)
                                         : QStringLiteral(" is not a plain file"));
            ::close(fd);
            return;
        }
        int taken;
        do
            taken = ::flock(fd, LOCK_EX | LOCK_NB);
        while (taken != 0 && errno == EINTR);
        if (taken != 0) {
            if (errno == EWOULDBLOCK)
                state_ = State::Later;
            ::close(fd);
            return;
        }
        struct stat named {};
        if (::stat(lock.constData(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            handle_ = fd;
            return;
        }
        ::close(fd);
    }
}

SingleInstanceLock::~SingleInstanceLock() {
    if (held()) {
        // Removed while still locked: a start waiting on it sees the name gone and tries anew.
        ::unlink(QFile::encodeName(lockPath()).constData());
        ::close(int(handle_));
    }
}

void SingleInstanceLock::removeNames(bool listening) {
    if (!held())
        return;
    if (listening)
        ::unlink(QFile::encodeName(socketName()).constData());
    ::unlink(QFile::encodeName(lockPath()).constData());
}

} // namespace platform

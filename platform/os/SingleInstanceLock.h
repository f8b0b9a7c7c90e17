#pragma once
#include <QString>

namespace platform {

// What makes one process the first for a key: a lock held for as long as the process lives,
// and the name of the local socket (QLocalServer's name) where the first one listens. It goes
// with the process however it ends, so a killed first instance never blocks a later start;
// where no lock can be had at all (a full or read-only disk) every process counts as the
// first. A lock that another user could have put in place is never taken for a first start:
// the start is refused, with the reason.
class SingleInstanceLock {
public:
    enum class State { First, Later, Refused };

    // `stem` starts the names of the lock and the socket; `key` tells instances apart.
    SingleInstanceLock(const QString& stem, const QString& key);
    // Releases the lock, and takes its name away when this process held it.
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    State state() const { return state_; }
    // This process holds the lock (a first start where a lock could be had at all).
    bool held() const { return handle_ != -1; }
    // Why the start is refused (State::Refused), in words for the user.
    QString refusal() const { return refusal_; }
    // The first instance's socket; empty when there is none to listen on or ask.
    QString socketName() const;
    QString lockPath() const;

    // For a process that ends without unwinding (exit from deep inside the toolkit): takes the
    // lock's name, and the socket's when `listening`, away with plain system calls only.
    void removeNames(bool listening);

    // The POSIX folder for the lock and the socket: $XDG_RUNTIME_DIR when it is this user's
    // own and closed to others; else a folder of this user's own, mode 0700, under $TMPDIR or
    // /tmp, named `<stem>-<uid>.XXXXXX` and found again by a later start among the folders of
    // that pattern that this user owns, so that a name another user made first is never used.
    // Empty when none can be had.
    static QString privateFolder(const QString& stem);

private:
    void take();

    QString base_; // the folder and the names' common start; empty without a folder
    State state_ = State::First;
    QString refusal_;
    qintptr handle_ = -1; // the system's handle of the lock held (a descriptor here)
};

} // namespace platform

#pragma once
#include <QObject>
#include <QString>

class QLocalServer;

namespace platform {

// One running instance per key. The first process to start with a key holds a lock on a file
// in the user's runtime folder named after the key, and listens on a local socket beside it; a
// later one finds the lock taken and can ask the first, through the socket, to come forward.
// The lock goes with the process however it ends, so a killed first instance never blocks a
// later start; where no lock can be had at all, every process counts as the first.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `stem` starts the names of the lock and the socket; `key` tells instances apart.
    SingleInstance(const QString& stem, const QString& key, QObject* parent = nullptr);
    ~SingleInstance() override;

    bool isFirst() const { return lockFd_ >= 0 || !lockTaken_; }

    // From a later instance: asks the first to come forward and waits at most `timeoutMs` for
    // its answer. False when it could not be reached in that time.
    bool askFirstToShow(int timeoutMs);

    // For a process that ends without unwinding (exit from deep inside the toolkit): takes the
    // lock's and the socket's names away, with plain system calls only. The lock itself goes
    // with the process.
    void removeNames();

    // The folder that holds the lock and the socket: $XDG_RUNTIME_DIR, else $TMPDIR, else /tmp.
    static QString runtimeFolder();
    QString lockPath() const { return base_ + QStringLiteral(".lock"); }
    QString socketPath() const { return base_ + QStringLiteral(".socket"); }

signals:
    // In the first instance, from its event loop: a later start asked it to come forward.
    void showRequested();

private:
    void listen();

    QString base_;
    int lockFd_ = -1;
    bool lockTaken_ = false; // another process holds the lock
    QLocalServer* server_ = nullptr;
};

} // namespace platform

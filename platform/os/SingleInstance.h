#pragma once
#include "platform/os/SingleInstanceLock.h"

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;
class QTimer;

namespace platform {

// One running instance per key. The first process to start with a key holds its lock
// (SingleInstanceLock) and listens on a local socket; a later one finds the lock taken and can
// ask the first, through the socket, to come forward. A start whose lock is not its user's own
// is refused (refusal() says why).
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `stem` starts the names of the lock and the socket; `key` tells instances apart.
    SingleInstance(const QString& stem, const QString& key, QObject* parent = nullptr);
    ~SingleInstance() override;

    bool isFirst() const { return lock_.state() == SingleInstanceLock::State::First; }
    // Why this process may not run at all, in words for the user; empty otherwise.
    QString refusal() const { return lock_.refusal(); }

    // From a later instance: asks the first to come forward and waits at most `timeoutMs` for
    // its answer. False when it could not be reached in that time, or answered nonsense.
    bool askFirstToShow(int timeoutMs);

    // For a process that ends without unwinding (exit from deep inside the toolkit): takes the
    // lock's and the socket's names away, with plain system calls only. The lock itself goes
    // with the process.
    void removeNames();

    QString lockPath() const { return lock_.lockPath(); }
    QString socketPath() const { return lock_.socketName(); }

    // Callers served at once; more wait in the socket's queue until one of these is done.
    static constexpr int MaxCallers = 32;
    // How often a server that stopped listening (a failed accept closes it) is looked at.
    static constexpr int ListenCheckMs = 1000;
    // Looks at the server on each of `tick`'s timeouts instead of on a timer of its own: a
    // program that has a timer running anyway then wakes no more often for this.
    void checkListeningOn(QTimer* tick);

signals:
    // In the first instance, from its event loop (never from inside the caller's socket's own
    // handling, so a window opened by the receiver cannot outlive that socket under it): a
    // later start asked it to come forward.
    void showRequested();

private:
    void listen();
    void keepListening();
    void takeCallers();
    void serve(QLocalSocket* caller);

    SingleInstanceLock lock_;
    QLocalServer* server_ = nullptr;
    QTimer* listenCheck_ = nullptr;
    int callers_ = 0;
    bool showQueued_ = false;
    bool listening_ = false;    // as far as we know
    bool listenFailed_ = false; // said once until listening works again
};

} // namespace platform

#pragma once
#include <QObject>

class QSocketNotifier;

namespace platform {

// Turns SIGTERM, SIGINT and SIGHUP (a session logging out, Ctrl+C, kill) into a signal on the
// thread that made this object, from its event loop, so that the program can end the way it
// always does. A second such signal while the first is being handled ends the process at
// once, as if nothing had caught it. One object per process.
class ExitSignals : public QObject {
    Q_OBJECT
public:
    explicit ExitSignals(QObject* parent = nullptr);
    ~ExitSignals() override;

signals:
    void received(int signal);

private:
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace platform

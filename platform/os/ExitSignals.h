#pragma once
#include <QObject>

#include <atomic>

class QSocketNotifier;

namespace platform {

// Turns every signal that would end the process by default (SIGTERM, SIGINT and SIGHUP from a
// session logging out, Ctrl+C or kill; SIGUSR1, SIGALRM and the like sent by mistake) into a
// signal on the thread that made this object, from its event loop, so that the program can end
// the way it always does. A second such signal while the first is being handled ends the
// process at once, as if nothing had caught it, unless it comes while a Hold stands: then it
// waits its turn like the first. SIGPIPE does not end the process: a write to a closed pipe
// just fails. One object per process.
class ExitSignals : public QObject {
    Q_OBJECT
public:
    explicit ExitSignals(QObject* parent = nullptr);
    ~ExitSignals() override;

    // For as long as one lives (on any thread), no signal ends the process at once: work that
    // must not be cut short (replacing a file, which would leave its temporary copy) finishes,
    // and the program then ends the way it always does.
    class Hold {
    public:
        Hold() { ++holds; }
        ~Hold() { --holds; }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
    };
    static inline std::atomic<int> holds{0}; // Hold objects alive; read by the signal handler

    // Makes SIGPIPE harmless from now on. Also done by the constructor; call it first thing
    // when something may be written to standard error before that.
    static void surviveBrokenPipes();

signals:
    void received(int signal);

private:
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace platform

// A child and whatever it starts, on Windows: a job object that the child joins as soon as it
// has started (before the interpreter it runs can have started anything), and that ends every
// process in it when it is ended or closed.
#include "platform/os/ProcessTree.h"

#include <QProcess>

#include <windows.h>

namespace platform {

namespace {

// The child's job, owned by the child's process object: it goes with it.
class Job : public QObject {
public:
    Job(HANDLE job, QProcess* child) : QObject(child), job_(job) {
        setObjectName(QStringLiteral("platform::ProcessTree job"));
    }
    ~Job() override { CloseHandle(job_); }
    HANDLE handle() const { return job_; }

private:
    HANDLE job_;
};

Job* jobOf(QProcess& child) {
    for (QObject* o : child.children())
        if (o->objectName() == QLatin1String("platform::ProcessTree job"))
            return static_cast<Job*>(o);
    return nullptr;
}

} // namespace

void startInOwnGroup(QProcess& child) {
    if (jobOf(child))
        return;
    const HANDLE handle = CreateJobObjectW(nullptr, nullptr);
    if (!handle)
        return;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(handle, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    Job* job = new Job(handle, &child);
    QObject::connect(&child, &QProcess::started, job, [job, &child] {
        const HANDLE process =
            OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, DWORD(child.processId()));
        if (process) {
            AssignProcessToJobObject(job->handle(), process);
            CloseHandle(process);
        }
    });
}

void killProcessTree(QProcess& child) {
    if (Job* job = jobOf(child))
        TerminateJobObject(job->handle(), 1);
    child.kill();
}

} // namespace platform

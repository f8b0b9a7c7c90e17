#include "tests/support/Chronyd.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include <fstream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

std::uint16_t freeUdpPort() {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

Chronyd::Chronyd(const Answers& answers) {
    const std::string folder = folder_.path();
    if (!folder_.ok()) {
        error_ = "cannot make a folder for chronyd";
        return;
    }
    const bool root = geteuid() == 0;
    if (root) // chronyd drops to its own user and must write its state there
        if (const passwd* pw = getpwnam("_chrony"))
            if (chown(folder.c_str(), pw->pw_uid, pw->pw_gid) != 0)
                error_ = "cannot hand the state folder to _chrony";
    QString chronyd = QStandardPaths::findExecutable("chronyd");
    if (chronyd.isEmpty())
        chronyd = QStandardPaths::findExecutable("chronyd", {"/usr/sbin", "/sbin"});
    if (chronyd.isEmpty()) {
        error_ = "chronyd is not installed (scripts/setup installs chrony)";
        return;
    }
    // The free port can be taken by another test between our look and chronyd's bind;
    // chronyd then runs on without its NTP socket. Try again on another port.
    for (int attempt = 0; attempt < 3; ++attempt) {
        port_ = freeUdpPort();
        std::ofstream(folder + "/chrony.conf") << "port " << port_ << "\n"
                                               << "bindaddress 127.0.0.1\n"
                                               << "allow 127.0.0.1\n"
                                               << "local stratum 8\n"
                                               << "cmdport 0\n"
                                               << "bindcmdaddress " << folder << "/chronyd.sock\n"
                                               << "pidfile " << folder << "/chronyd.pid\n"
                                               << "driftfile " << folder << "/chrony.drift\n";
        // -t: it ends by itself even if this process dies without stopping it.
        QStringList args{"-x",  "-d", "-t",
                         "300", "-f", QString::fromStdString(folder + "/chrony.conf")};
        args << (root ? QStringList{"-u", "_chrony"} : QStringList{"-U"});
        server_ = new QProcess;
        server_->setProcessChannelMode(QProcess::MergedChannels);
        server_->start(chronyd, args);
        // Ready once it answers; a few seconds at most.
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 5000) {
            if (server_->state() == QProcess::NotRunning || server_->waitForFinished(0))
                break;
            if (answers(port_)) {
                error_.clear();
                return;
            }
        }
        error_ = "chronyd did not answer: " + server_->readAll().toStdString();
        stop();
    }
}

Chronyd::~Chronyd() {
    stop();
}

void Chronyd::stop() {
    if (!server_)
        return;
    server_->terminate();
    if (!server_->waitForFinished(5000))
        server_->kill();
    server_->waitForFinished(5000);
    delete server_;
    server_ = nullptr;
}

} // namespace testsupport

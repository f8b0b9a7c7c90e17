// The real keyboard path: an X server of its own (Xvfb), a program on it that types into its
// own line edit through XTest.
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// Owns one server process for the length of a test. The constructor blocks until the server has
// reported its display or failed, and the destructor blocks until the process is gone.
class XvfbServer {
public:
    // Starts a server on a display number it picks itself; empty display when it failed.
    XvfbServer() {
        server_.setProgram(QStringLiteral("Xvfb"));
        // -displayfd 1 has the server choose a free display and write its number and a newline to
        // standard output once it is ready for clients.
        server_.setArguments({"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "640x480x24"});
        server_.setProcessChannelMode(QProcess::SeparateChannels);
        server_.start();
        if (!server_.waitForStarted(5000))
            return;
        QByteArray out;
        // The number may arrive in pieces, so reading goes on to the newline. If the server exits
        // or stays silent for ten seconds the loop ends, and with no output toInt fails and the
        // display stays empty.
        while (!out.contains('\n') && server_.waitForReadyRead(10000))
            out += server_.readAllStandardOutput();
        bool ok = false;
        const int number = out.trimmed().toInt(&ok);
        if (ok)
            display_ = QStringLiteral(":%1").arg(number);
    }
    ~XvfbServer() {
        if (server_.state() != QProcess::NotRunning) {
            server_.terminate();
            if (!server_.waitForFinished(5000)) {
                server_.kill();
                server_.waitForFinished(5000);
            }
        }
    }
    const QString& display() const { return display_; }
    QString errors() { return QString::fromLocal8Bit(server_.readAllStandardError()); }

private:
    QProcess server_;
    QString display_;
};

TEST(SendkeysX11, TypesIntoALineEditThroughXTest) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    XvfbServer server;
    ASSERT_FALSE(server.display().isEmpty()) << server.errors().toStdString();

    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", server.display());
    env.insert("QT_QPA_PLATFORM", "xcb");
    // These would point the probe at the session the test was started from, not at the new server.
    env.remove("XAUTHORITY");
    env.remove("WAYLAND_DISPLAY");
    probe.setProcessEnvironment(env);
    // Every printable character of the US layout, with and without Shift.
    std::string typed = "Hello 1 ";
    // Adds codes 32 to 126, 95 characters after the 8 of the greeting.
    for (char c = 32; c < 127; ++c)
        typed += c;
    probe.start(QStringLiteral(TIVANEL_SENDKEYS_PROBE), {QString::fromStdString(typed)});
    ASSERT_TRUE(probe.waitForStarted(5000));
    // Longer than the 15 seconds after which the probe ends itself, so its own message normally
    // arrives first.
    const bool finished = probe.waitForFinished(30000);
    if (!finished) {
        probe.kill();
        probe.waitForFinished(5000);
    }
    const std::string out = probe.readAllStandardOutput().toStdString();
    const std::string err = probe.readAllStandardError().toStdString();
    ASSERT_TRUE(finished) << out << err;
    EXPECT_NE(out.find("delay waited"), std::string::npos) << out << err;
    EXPECT_NE(out.find("handle found"), std::string::npos) << out << err;
    EXPECT_NE(out.find("typed [" + typed + "]"), std::string::npos) << out << err;
    EXPECT_EQ(probe.exitCode(), 0) << out << err;
}

} // namespace

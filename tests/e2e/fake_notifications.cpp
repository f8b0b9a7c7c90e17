// A stand-in desktop notification service for the process-level tests. It takes the name
// org.freedesktop.Notifications on the session bus that DBUS_SESSION_BUS_ADDRESS names and
// writes every Notify call it gets to the file named by its argument, one line per call:
// "<app name>\t<summary>\t<body>", line breaks in the body written as "\n". It prints "ready"
// once it owns the name, and ends on SIGTERM.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QFile>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <cstdio>

class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit FakeNotifications(const QString& path) : file_(path) {}

public slots:
    uint Notify(const QString& appName, uint, const QString&, const QString& summary,
                const QString& body, const QStringList&, const QVariantMap&, int) {
        if (file_.isOpen() || file_.open(QIODevice::Append | QIODevice::Text)) {
            QString escaped = body;
            escaped.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
            file_.write((appName + QLatin1Char('\t') + summary + QLatin1Char('\t') + escaped +
                         QLatin1Char('\n'))
                            .toUtf8());
            file_.flush();
        }
        return ++id_;
    }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
    void CloseNotification(uint) {}

private:
    QFile file_;
    uint id_ = 0;
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: fake_notifications RECORD_FILE\n", stderr);
        return 2;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "no session bus: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    FakeNotifications service(QString::fromLocal8Bit(argv[1]));
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        std::fprintf(stderr, "cannot take the name: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);
    return app.exec();
}

#include "fake_notifications.moc"

#include "platform/os/SystemClockBus.h"

#include "platform/os/EventLoop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <cstring>
#include <unistd.h>

namespace platform::timebus {

namespace {

// Little-endian marshalling, offsets counted from the start of the message.
class Writer {
public:
    void align(int n) {
        while (b.size() % n)
            b.append('\0');
    }
    void u8(std::uint8_t v) { b.append(char(v)); }
    void u32(std::uint32_t v) {
        align(4);
        for (int i = 0; i < 4; ++i)
            b.append(char(v >> (8 * i)));
    }
    void i64(std::int64_t v) {
        align(8);
        for (int i = 0; i < 8; ++i)
            b.append(char(std::uint64_t(v) >> (8 * i)));
    }
    void str(const char* s) {
        u32(std::uint32_t(std::strlen(s)));
        b.append(s);
        b.append('\0');
    }
    void sig(const char* s) {
        u8(std::uint8_t(std::strlen(s)));
        b.append(s);
        b.append('\0');
    }
    QByteArray b;
};

class Reader {
public:
    Reader(const QByteArray& b, bool little) : b_(b), little_(little) {}
    bool ok() const { return ok_; }
    qsizetype pos() const { return pos_; }
    void seek(qsizetype p) { pos_ = p; }
    void align(int n) { pos_ = (pos_ + n - 1) / n * n; }
    std::uint8_t u8() {
        if (pos_ + 1 > b_.size())
            return fail();
        return std::uint8_t(b_[pos_++]);
    }
    std::uint32_t u32() {
        align(4);
        if (pos_ + 4 > b_.size())
            return fail();
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const std::uint32_t byte = std::uint8_t(b_[pos_ + i]);
            v |= byte << (little_ ? 8 * i : 8 * (3 - i));
        }
        pos_ += 4;
        return v;
    }
    QByteArray text(std::uint32_t len) {
        if (len > std::uint32_t(b_.size()) || pos_ + qsizetype(len) + 1 > b_.size()) {
            fail();
            return {};
        }
        const QByteArray t = b_.mid(pos_, len);
        pos_ += len + 1;
        return t;
    }
    QByteArray str() { return text(u32()); }
    QByteArray sig() { return text(u8()); }

private:
    std::uint32_t fail() {
        ok_ = false;
        pos_ = b_.size();
        return 0;
    }
    const QByteArray& b_;
    bool little_;
    qsizetype pos_ = 0;
    bool ok_ = true;
};

enum : std::uint8_t { MethodCall = 1, MethodReturn = 2, Error = 3 };
enum : std::uint8_t {
    FieldPath = 1,
    FieldInterface,
    FieldMember,
    FieldErrorName,
    FieldReplySerial,
    FieldDestination,
    FieldSender,
    FieldSignature
};
constexpr std::uint8_t AllowInteractiveAuthorization = 0x4;

} // namespace

QByteArray methodCall(std::uint32_t serial, const char* destination, const char* path,
                      const char* interface, const char* member, bool interactive,
                      const char* signature, const QByteArray& body) {
    Writer w;
    w.u8('l');
    w.u8(MethodCall);
    w.u8(interactive ? AllowInteractiveAuthorization : 0);
    w.u8(1);
    w.u32(std::uint32_t(body.size()));
    w.u32(serial);
    w.u32(0); // the length of the fields, filled in below
    const qsizetype fieldsStart = w.b.size();
    auto field = [&](std::uint8_t code, const char* type, const char* value) {
        w.align(8);
        w.u8(code);
        w.sig(type);
        if (type[0] == 'g')
            w.sig(value);
        else
            w.str(value);
    };
    field(FieldPath, "o", path);
    field(FieldInterface, "s", interface);
    field(FieldMember, "s", member);
    field(FieldDestination, "s", destination);
    if (signature)
        field(FieldSignature, "g", signature);
    const std::uint32_t fieldsLength = std::uint32_t(w.b.size() - fieldsStart);
    for (int i = 0; i < 4; ++i)
        w.b[12 + i] = char(fieldsLength >> (8 * i));
    w.align(8);
    w.b.append(body);
    return w.b;
}

QByteArray setTimeBody(std::int64_t usec, bool relative, bool interactive) {
    Writer w; // the body starts on an 8-byte boundary of the message, so offsets agree
    w.i64(usec);
    w.u32(relative ? 1 : 0);
    w.u32(interactive ? 1 : 0);
    return w.b;
}

std::optional<Reply> ReplyReader::feed(const QByteArray& bytes, bool* broken) {
    in_ += bytes;
    for (;;) {
        if (in_.size() < 16)
            return std::nullopt;
        const char order = in_[0];
        if (order != 'l' && order != 'B') {
            *broken = true;
            return std::nullopt;
        }
        Reader head(in_, order == 'l');
        head.seek(4);
        const std::uint32_t bodyLength = head.u32();
        head.u32(); // serial
        const std::uint32_t fieldsLength = head.u32();
        if (bodyLength > MaxMessage || fieldsLength > MaxMessage) {
            *broken = true;
            return std::nullopt;
        }
        const qsizetype bodyStart = (16 + qsizetype(fieldsLength) + 7) / 8 * 8;
        const qsizetype total = bodyStart + qsizetype(bodyLength);
        if (in_.size() < total)
            return std::nullopt;
        const QByteArray message = in_.left(total);
        in_.remove(0, total);

        Reader r(message, order == 'l');
        const std::uint8_t type = std::uint8_t(message[1]);
        r.seek(16);
        std::uint32_t replySerial = 0;
        QByteArray errorName, signature;
        while (r.ok() && r.pos() < 16 + qsizetype(fieldsLength)) {
            r.align(8);
            const std::uint8_t code = r.u8();
            const QByteArray t = r.sig();
            if (t == "u") {
                const std::uint32_t v = r.u32();
                if (code == FieldReplySerial)
                    replySerial = v;
            } else if (t == "s" || t == "o") {
                const QByteArray v = r.str();
                if (code == FieldErrorName)
                    errorName = v;
            } else if (t == "g") {
                const QByteArray v = r.sig();
                if (code == FieldSignature)
                    signature = v;
            } else if (t == "y") {
                r.u8();
            } else {
                *broken = true;
                return std::nullopt;
            }
        }
        if (!r.ok()) {
            *broken = true;
            return std::nullopt;
        }
        if ((type != MethodReturn && type != Error) || replySerial != serial_)
            continue; // a signal, or the answer to Hello
        Reply reply;
        reply.error = type == Error;
        reply.errorName = QString::fromUtf8(errorName);
        if (signature.startsWith('s')) {
            r.seek(bodyStart);
            const QByteArray text = r.str();
            if (r.ok())
                reply.message = QString::fromUtf8(text);
        }
        return reply;
    }
}

QString systemBusAddress() {
    const QByteArray env = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    return env.isEmpty() ? QStringLiteral("unix:path=/var/run/dbus/system_bus_socket")
                         : QString::fromLocal8Bit(env);
}

Outcome askSetTime(const QString& address, std::int64_t deltaUs, bool interactive, int timeoutMs) {
    Outcome out;
    // The first unix address of the list.
    QString path;
    bool abstract = false;
    for (const QString& entry : address.split(u';')) {
        if (!entry.startsWith(QLatin1String("unix:")))
            continue;
        for (const QString& kv : entry.mid(5).split(u',')) {
            if (kv.startsWith(QLatin1String("path=")))
                path = QByteArray::fromPercentEncoding(kv.mid(5).toUtf8());
            else if (kv.startsWith(QLatin1String("abstract="))) {
                path = QByteArray::fromPercentEncoding(kv.mid(9).toUtf8());
                abstract = true;
            }
        }
        if (!path.isEmpty())
            break;
    }
    if (path.isEmpty()) {
        out.unreachable = QStringLiteral("no unix socket in the bus address \"%1\"").arg(address);
        return out;
    }

    constexpr std::uint32_t callSerial = 2;
    QLocalSocket socket;
    if (abstract)
        socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    ReplyReader replies(callSerial);
    bool authenticated = false;
    QByteArray lines; // the authentication's answer lines
    bool done = false;
    auto finish = [&](const QString& unreachable) {
        if (done)
            return;
        done = true;
        out.unreachable = unreachable;
        socket.abort();
    };
    auto onConnected = [&] {
        QByteArray uid = QByteArray::number(qulonglong(getuid()));
        socket.write(QByteArray(1, '\0') + "AUTH EXTERNAL " + uid.toHex() + "\r\n");
    };
    auto onData = [&] {
        while (!done && socket.bytesAvailable() > 0) {
            QByteArray bytes = socket.read(ReplyReader::MaxMessage);
            if (!authenticated) {
                lines += bytes;
                const qsizetype nl = lines.indexOf("\r\n");
                if (nl < 0) {
                    if (lines.size() > 4096)
                        finish(QStringLiteral("the bus does not speak D-Bus"));
                    continue;
                }
                if (!lines.startsWith("OK ")) {
                    finish(QStringLiteral("the bus refused this program: ") +
                           QString::fromUtf8(lines.left(nl)));
                    return;
                }
                authenticated = true;
                bytes = lines.mid(nl + 2);
                socket.write("BEGIN\r\n");
                socket.write(methodCall(1, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                        "org.freedesktop.DBus", "Hello", false));
                socket.write(methodCall(callSerial, "org.freedesktop.timedate1",
                                        "/org/freedesktop/timedate1", "org.freedesktop.timedate1",
                                        "SetTime", interactive, "xbb",
                                        setTimeBody(deltaUs, true, interactive)));
            }
            bool broken = false;
            if (const std::optional<Reply> reply = replies.feed(bytes, &broken)) {
                out.reached = true;
                out.reply = *reply;
                done = true;
                socket.abort();
                return;
            }
            if (broken)
                finish(QStringLiteral("the bus sent something that is not D-Bus"));
        }
    };

    const QString silent = QStringLiteral("it did not answer");
    if (QCoreApplication::instance() &&
        QCoreApplication::instance()->thread() == QThread::currentThread()) {
        QObject::connect(&socket, &QLocalSocket::connected, onConnected);
        QObject::connect(&socket, &QLocalSocket::readyRead, onData);
        QObject::connect(&socket, &QLocalSocket::errorOccurred, [&] {
            if (!done)
                finish(socket.errorString());
        });
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, [&] { finish(silent); });
        deadline.start(timeoutMs);
        socket.connectToServer(path);
        if (!waitUntil([&] { return done; })) {
            socket.abort();
            out.unreachable = QStringLiteral("the program is ending");
        }
        return out;
    }
    // No event loop here: the same steps, each waiting at most for what is left.
    const QDeadlineTimer deadline(timeoutMs);
    socket.connectToServer(path);
    if (!socket.waitForConnected(int(deadline.remainingTime()))) {
        finish(socket.state() == QLocalSocket::UnconnectedState ? socket.errorString() : silent);
        return out;
    }
    onConnected();
    while (!done) {
        socket.waitForBytesWritten(0);
        const qint64 left = deadline.remainingTime();
        if (left <= 0 || !socket.waitForReadyRead(int(left))) {
            finish(left <= 0 || socket.state() == QLocalSocket::ConnectedState
                       ? silent
                       : socket.errorString());
            break;
        }
        onData();
    }
    return out;
}

} // namespace platform::timebus

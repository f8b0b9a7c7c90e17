#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QTcpServer>

namespace timepage {

// Path and query of the time page.
inline constexpr char PagePath[] = "/cgi-bin/userc.pl?20";

// The page's one line for the instant `utc`: "dd/mm/yy, hh:mm:ss" at GMT+0, two digits each,
// 24-hour clock, then a line break.
QByteArray pageLine(const QDateTime& utc);

// The complete HTTP response to one request head (request line and header lines), with the
// page sampled at `utc`: the time page for GET or HEAD of PagePath, "404 Not Found" for
// anything else, "400 Bad Request" for a request line that cannot be read.
QByteArray respond(const QByteArray& requestHead, const QDateTime& utc);

// Serves the time page: one request per connection, answered with the host clock read when
// the request has arrived. A connection that sends no complete request head within a few
// seconds, or a head longer than a few KiB, is closed.
class Server : public QTcpServer {
    Q_OBJECT
public:
    static constexpr int MaxHeadBytes = 8 * 1024;
    static constexpr int IdleMs = 5000;

    explicit Server(QObject* parent = nullptr);

private:
    void serve();
};

} // namespace timepage

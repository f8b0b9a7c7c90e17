// Lines for the Event Log, shared by every step of a sync run that reports something.
#include "app/main.h"

#include "sync/log.h"

#include <QListWidget>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(tivanelLog, "tivanel.log")

namespace {

constexpr int maxLogLines = 1000;

// Text from a web page or a command may hold control characters; on a terminal they must not
// act, and one entry must stay one line.
std::string escapedForTerminal(const std::string& text) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

} // namespace

void TForm1::addLogLine(const std::string& fullLine) {
    const std::string line = cutForDisplay(fullLine);
    QListWidget* list = Form8->ListBox1;
    list->insertItem(0, QString::fromStdString(line));
    while (list->count() > maxLogLines)
        delete list->takeItem(list->count() - 1);
    qCInfo(tivanelLog).noquote() << QString::fromStdString(escapedForTerminal(line));
}

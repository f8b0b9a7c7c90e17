// Lines for the Event Log, shared by every step of a sync run that reports something.
#include "app/main.h"

#include "platform/text/OneLine.h"
#include "sync/log.h"

#include <QListWidget>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(tivanelLog, "tivanel.log")

namespace {

constexpr int maxLogLines = 1000;

} // namespace

void TForm1::addLogLine(const std::string& fullLine) {
    lastLogLine_ = fullLine;
    QListWidget* list = Form8->ListBox1;
    insertLogRow(list, fullLine);
    const std::string line = cutForDisplay(fullLine);
    while (list->count() > maxLogLines)
        delete list->takeItem(list->count() - 1);
    qCInfo(tivanelLog).noquote() << QString::fromStdString(platform::escapeControls(line));
}

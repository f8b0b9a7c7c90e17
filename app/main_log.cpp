// Lines for the Event Log, shared by every step of a sync run that reports something.
#include "app/main.h"

#include "sync/log.h"

void TForm1::addLogLine(const std::string& fullLine) {
    lastLogLine_ = fullLine;
    Form8->addLine(fullLine);
}

#include "sources/DOSCmd.h"

tDOS::tDOS(QObject* owner) : QObject(owner) {}

std::string tDOS::getCommand(std::string) { return FailureText; }

void tDOS::kill() {}

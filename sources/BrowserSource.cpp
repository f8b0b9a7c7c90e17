#include "sources/BrowserSource.h"

bSource::bSource(QObject* owner) : QObject(owner) {}

std::string bSource::GetSource(std::string, std::string) { return {}; }

void bSource::CloseSource() {}

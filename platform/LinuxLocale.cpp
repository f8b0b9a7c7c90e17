#include "platform/LinuxSystem.h"

namespace platform {

LocaleSettings LinuxSystem::locale() { return LocaleSettings{}; }

} // namespace platform

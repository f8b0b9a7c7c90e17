#include "platform/LinuxSystem.h"

namespace platform {

WindowHandle LinuxSystem::findWindow(const std::string&) { return 0; }
void LinuxSystem::showWindow(WindowHandle, int) {}
bool LinuxSystem::isIconic(WindowHandle) { return false; }
void LinuxSystem::bringWindowToTop(WindowHandle) {}
void LinuxSystem::setForegroundWindow(WindowHandle) {}
void LinuxSystem::setFocus(WindowHandle) {}

void LinuxSystem::keybdEvent(std::uint8_t, std::uint8_t, std::uint32_t) {}
std::int16_t LinuxSystem::vkKeyScan(char) { return -1; }
std::uint32_t LinuxSystem::mapVirtualKey(std::uint32_t) { return 0; }

} // namespace platform

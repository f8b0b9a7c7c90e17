#pragma once
#include <cstdint>

namespace platform {

// The keys of a US keyboard as the synthetic keyboard knows them: virtual-key numbers
// (the classic desktop numbering), set-1 scan codes, X keysyms and the characters they type.

// The key that types `c` on a US layout: low byte the virtual key, high byte the shift
// state (1: Shift). -1 (both bytes 0xFF) when no key types it.
std::int16_t usKeyScan(char c);

// The set-1 scan code of a virtual key on a US keyboard; 0 when it has none.
std::uint32_t usScanCode(std::uint32_t vk);

// The X keysym that a virtual key presses; 0 when there is none.
std::uint32_t keysymForVirtualKey(std::uint32_t vk);

} // namespace platform

/*
 * Answers key lookups from one fixed table with a row per key, scanned from the top by character
 * or by virtual key. A character to be typed goes through usKeyScan, which yields a virtual key
 * and a shift state; that virtual key then leads to a scan code or a keysym. Nothing here changes
 * state, so the calls may come in any order.
 */
#include "platform/desktop/KeyTable.h"

#include <X11/keysym.h>

namespace platform {

namespace {

struct Key {
    std::uint8_t vk;
    std::uint8_t scan;
    // The unshifted symbol, for letters too: Shift is a key press of its own.
    std::uint32_t keysym;
    char plain;   // the character typed without Shift, 0 if none
    char shifted; // the character typed with Shift, 0 if none
};

// No virtual key appears twice, nor any character but the filler 0, so the order of the rows
// affects no result.
constexpr Key keys[] = {
    // Letters: the virtual key is the capital letter.
    {'A', 0x1E, XK_a, 'a', 'A'},
    {'B', 0x30, XK_b, 'b', 'B'},
    {'C', 0x2E, XK_c, 'c', 'C'},
    {'D', 0x20, XK_d, 'd', 'D'},
    {'E', 0x12, XK_e, 'e', 'E'},
    {'F', 0x21, XK_f, 'f', 'F'},
    {'G', 0x22, XK_g, 'g', 'G'},
    {'H', 0x23, XK_h, 'h', 'H'},
    {'I', 0x17, XK_i, 'i', 'I'},
    {'J', 0x24, XK_j, 'j', 'J'},
    {'K', 0x25, XK_k, 'k', 'K'},
    {'L', 0x26, XK_l, 'l', 'L'},
    {'M', 0x32, XK_m, 'm', 'M'},
    {'N', 0x31, XK_n, 'n', 'N'},
    {'O', 0x18, XK_o, 'o', 'O'},
    {'P', 0x19, XK_p, 'p', 'P'},
    {'Q', 0x10, XK_q, 'q', 'Q'},
    {'R', 0x13, XK_r, 'r', 'R'},
    {'S', 0x1F, XK_s, 's', 'S'},
    {'T', 0x14, XK_t, 't', 'T'},
    {'U', 0x16, XK_u, 'u', 'U'},
    {'V', 0x2F, XK_v, 'v', 'V'},
    {'W', 0x11, XK_w, 'w', 'W'},
    {'X', 0x2D, XK_x, 'x', 'X'},
    {'Y', 0x15, XK_y, 'y', 'Y'},
    {'Z', 0x2C, XK_z, 'z', 'Z'},
    // The digit row.
    {'1', 0x02, XK_1, '1', '!'},
    {'2', 0x03, XK_2, '2', '@'},
    {'3', 0x04, XK_3, '3', '#'},
    {'4', 0x05, XK_4, '4', '$'},
    {'5', 0x06, XK_5, '5', '%'},
    {'6', 0x07, XK_6, '6', '^'},
    {'7', 0x08, XK_7, '7', '&'},
    {'8', 0x09, XK_8, '8', '*'},
    {'9', 0x0A, XK_9, '9', '('},
    {'0', 0x0B, XK_0, '0', ')'},
    // Punctuation of a US layout.
    {0xBD, 0x0C, XK_minus, '-', '_'},
    {0xBB, 0x0D, XK_equal, '=', '+'},
    {0xDB, 0x1A, XK_bracketleft, '[', '{'},
    {0xDD, 0x1B, XK_bracketright, ']', '}'},
    {0xBA, 0x27, XK_semicolon, ';', ':'},
    {0xDE, 0x28, XK_apostrophe, '\'', '"'},
    {0xC0, 0x29, XK_grave, '`', '~'},
    {0xDC, 0x2B, XK_backslash, '\\', '|'},
    {0xBC, 0x33, XK_comma, ',', '<'},
    {0xBE, 0x34, XK_period, '.', '>'},
    {0xBF, 0x35, XK_slash, '/', '?'},
    {0x20, 0x39, XK_space, ' ', 0},
    // Editing and control keys.
    {0x08, 0x0E, XK_BackSpace, '\b', 0},
    {0x09, 0x0F, XK_Tab, '\t', 0},
    {0x0D, 0x1C, XK_Return, '\r', 0},
    {0x1B, 0x01, XK_Escape, '\x1B', 0},
    {0x10, 0x2A, XK_Shift_L, 0, 0},
    {0x11, 0x1D, XK_Control_L, 0, 0},
    {0x12, 0x38, XK_Alt_L, 0, 0},
    // Function keys.
    {0x70, 0x3B, XK_F1, 0, 0},
    {0x71, 0x3C, XK_F2, 0, 0},
    {0x72, 0x3D, XK_F3, 0, 0},
    {0x73, 0x3E, XK_F4, 0, 0},
    {0x74, 0x3F, XK_F5, 0, 0},
    {0x75, 0x40, XK_F6, 0, 0},
    {0x76, 0x41, XK_F7, 0, 0},
    {0x77, 0x42, XK_F8, 0, 0},
    {0x78, 0x43, XK_F9, 0, 0},
    {0x79, 0x44, XK_F10, 0, 0},
    {0x7A, 0x57, XK_F11, 0, 0},
    {0x7B, 0x58, XK_F12, 0, 0},
    // Navigation.
    {0x21, 0x49, XK_Prior, 0, 0},
    {0x22, 0x51, XK_Next, 0, 0},
    {0x23, 0x4F, XK_End, 0, 0},
    {0x24, 0x47, XK_Home, 0, 0},
    {0x25, 0x4B, XK_Left, 0, 0},
    {0x26, 0x48, XK_Up, 0, 0},
    {0x27, 0x4D, XK_Right, 0, 0},
    {0x28, 0x50, XK_Down, 0, 0},
    {0x2D, 0x52, XK_Insert, 0, 0},
    {0x2E, 0x53, XK_Delete, 0, 0},
};

// Compares at full width: a usKeyScan result that still has its shift bit, such as 0x141, finds
// nothing, so pass the low byte alone.
const Key* findKey(std::uint32_t vk) {
    for (const Key& k : keys)
        if (k.vk == vk)
            return &k;
    return nullptr;
}

} // namespace

std::int16_t usKeyScan(char c) {
    // 0 marks an empty column; without this check it would match the space row's shifted column
    // and return 0x120.
    if (c == 0)
        return -1;
    for (const Key& k : keys) {
        if (k.plain == c)
            return std::int16_t(k.vk);
        // 'A' gives 0x100 | 0x41 = 0x141, which characterKey splits into key 0x41 and shift state
        // 1.
        if (k.shifted == c)
            return std::int16_t(0x100 | k.vk);
    }
    // Reached for '\n' too, as the Return row holds '\r'.
    return -1;
}

std::uint32_t usScanCode(std::uint32_t vk) {
    const Key* k = findKey(vk);
    // No row has scan code 0, so 0 can only mean an unknown key.
    return k ? k->scan : 0;
}

std::uint32_t keysymForVirtualKey(std::uint32_t vk) {
    const Key* k = findKey(vk);
    // On 0, sendKey returns without typing.
    return k ? k->keysym : 0;
}

} // namespace platform

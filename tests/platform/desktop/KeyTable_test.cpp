/*
 * Checks a US keyboard table in both directions: usKeyScan turns a character into a virtual key
 * plus Shift state, and usScanCode and keysymForVirtualKey turn a virtual key into a scan code and
 * an X keysym. Fixed rows pin exact values, while two sweeps, over the printable characters and
 * over virtual keys 0 to 255, check that the lookups fit together. The tests share no state, so
 * their order does not matter.
 */
#include "platform/desktop/KeyTable.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <set>

using namespace platform;

namespace {

TEST(KeyTable, CharactersOfAUsLayout) {
    struct Row {
        char c;
        // The low byte is the virtual key and the high byte is 1 when Shift is needed: 'a' gives
        // 0x41, and 'A' gives 0x141, the same key with Shift.
        std::int16_t expected;
    };
    const Row rows[] = {
        {'a', 0x41},
        {'z', 0x5A},
        {'A', 0x141},
        {'Z', 0x15A},
        {'0', 0x30},
        {'9', 0x39},
        {')', 0x130},
        {'!', 0x131},
        {'@', 0x132},
        {' ', 0x20},
        {'-', 0xBD},
        {'_', 0x1BD},
        {'=', 0xBB},
        {'+', 0x1BB},
        {'[', 0xDB},
        {'}', 0x1DD},
        {';', 0xBA},
        {':', 0x1BA},
        {'\'', 0xDE},
        {'"', 0x1DE},
        {'`', 0xC0},
        {'~', 0x1C0},
        {'\\', 0xDC},
        {'|', 0x1DC},
        {',', 0xBC},
        {'>', 0x1BE},
        {'/', 0xBF},
        {'?', 0x1BF},
        {'\b', 0x08},
        {'\t', 0x09},
        {'\r', 0x0D},
        {'\x1B', 0x1B},
        // no key types these: both bytes 0xFF
        {'\0', -1},
        {'\x01', -1},
        {'\x7F', -1},
        {'\xC3', -1},
        {'\xFF', -1},
    };
    // The cast to an unsigned byte makes a failure on '\xC3' print 195 rather than a negative
    // number where char is signed.
    for (const Row& r : rows)
        EXPECT_EQ(usKeyScan(r.c), r.expected) << "character " << int(std::uint8_t(r.c));
}

// The X key of every printable character types that character: its unshifted keysym is the
// character itself when no Shift is needed (Latin-1 keysyms equal their codes).
TEST(KeyTable, EveryPrintableCharacterHasAKeyThatTypesIt) {
    for (int c = 32; c < 127; ++c) {
        const std::int16_t scan = usKeyScan(char(c));
        // Stops here on -1, because masking it below would give key 0xFF and the later checks
        // would fail for a misleading reason.
        ASSERT_NE(scan, -1) << char(c);
        const std::uint32_t vk = std::uint32_t(scan) & 0xFF;
        const std::uint32_t keysym = keysymForVirtualKey(vk);
        EXPECT_NE(keysym, 0u) << char(c);
        EXPECT_NE(usScanCode(vk), 0u) << char(c);
        // A key has one keysym, the unshifted one, so '!' (0x131) leads to the keysym of '1' and
        // is only checked for being non-zero. Shifted letters can be checked further: 'A' must
        // lead to 'a'.
        if ((scan >> 8) == 0) {
            EXPECT_EQ(keysym, std::uint32_t(c)) << char(c);
        } else if (c >= 'A' && c <= 'Z') {
            EXPECT_EQ(keysym, std::uint32_t(c - 'A' + 'a')) << char(c);
        }
    }
}

TEST(KeyTable, ScanCodesAndKeysymsOfTheNamedKeys) {
    struct Row {
        std::uint32_t vk, scan, keysym;
    };
    const Row rows[] = {
        {0x08, 0x0E, XK_BackSpace},
        {0x09, 0x0F, XK_Tab},
        {0x0D, 0x1C, XK_Return},
        {0x1B, 0x01, XK_Escape},
        {0x10, 0x2A, XK_Shift_L},
        {0x11, 0x1D, XK_Control_L},
        {0x12, 0x38, XK_Alt_L},
        {0x70, 0x3B, XK_F1},
        {0x79, 0x44, XK_F10},
        {0x7A, 0x57, XK_F11},
        {0x7B, 0x58, XK_F12},
        {0x24, 0x47, XK_Home},
        {0x23, 0x4F, XK_End},
        {0x26, 0x48, XK_Up},
        {0x28, 0x50, XK_Down},
        {0x25, 0x4B, XK_Left},
        {0x27, 0x4D, XK_Right},
        {0x21, 0x49, XK_Prior},
        {0x22, 0x51, XK_Next},
        {0x2D, 0x52, XK_Insert},
        {0x2E, 0x53, XK_Delete},
        {'A', 0x1E, XK_a},
        {'Q', 0x10, XK_q},
        {'1', 0x02, XK_1},
        {0x20, 0x39, XK_space},
        // keys the table does not know
        {0xFF, 0, 0},
        {0x00, 0, 0},
        {0x5B, 0, 0},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(usScanCode(r.vk), r.scan) << "vk " << r.vk;
        EXPECT_EQ(keysymForVirtualKey(r.vk), r.keysym) << "vk " << r.vk;
    }
    for (std::uint32_t f = 0; f < 12; ++f)
        EXPECT_EQ(keysymForVirtualKey(0x70 + f), XK_F1 + f);
}

TEST(KeyTable, NoTwoKeysShareAScanCodeOrAKeysym) {
    std::set<std::uint32_t> scans, keysyms;
    for (std::uint32_t vk = 0; vk < 256; ++vk) {
        // Zero means the key is unknown, so it is left out; otherwise the second unknown key would
        // count as a duplicate.
        if (const std::uint32_t s = usScanCode(vk)) {
            EXPECT_TRUE(scans.insert(s).second) << "scan " << s << " of vk " << vk;
        }
        if (const std::uint32_t k = keysymForVirtualKey(vk)) {
            EXPECT_TRUE(keysyms.insert(k).second) << "keysym " << k << " of vk " << vk;
        }
    }
}

} // namespace

/*
 * Tests an SNTP client from its wire format up to its command line. Clock times in Unix
 * nanoseconds are converted to 64-bit NTP timestamps and back, a request is built around one such
 * timestamp, and a reply is judged against what was sent and when it arrived. An accepted reply
 * yields a clock offset and a delay, while a refused one yields a reason and a zero offset. The
 * last tests cover the arguments that select server, port and deadline, and the text printed on
 * success.
 */
#include "tools/net/NetCommand.h"
#include "tools/net/Sntp.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace net;

namespace {

constexpr std::int64_t S = 1000000000; // nanoseconds in a second
constexpr std::int64_t Ms = 1000000;

// Stores big-endian, the byte order of NTP fields: the lowest byte goes to at + 3 first, then v
// shifts down for the byte before it.
void put32(std::vector<std::uint8_t>& p, std::size_t at, std::uint32_t v) {
    for (int i = 3; i >= 0; --i, v >>= 8)
        p[at + i] = std::uint8_t(v);
}

void put64(std::vector<std::uint8_t>& p, std::size_t at, std::uint64_t v) {
    put32(p, at, std::uint32_t(v >> 32));
    put32(p, at + 4, std::uint32_t(v));
}

} // namespace

TEST(NtpTimestamp, ConvertsBothWaysAcrossTheEras) {
    // The upper 32 bits count seconds from 1900 and the lower 32 are a binary fraction, so half a
    // second is 0x80000000. Seconds wrap at 2^32, which is why 2085978496 maps to 0, and the top
    // bit tells fromNtp which era is meant.
    const struct {
        std::int64_t unixNs;
        std::uint64_t ntp;
    } rows[] = {
        {0, std::uint64_t(NtpEpochOffset) << 32},
        {S + S / 2, std::uint64_t(NtpEpochOffset + 1) << 32 | 0x80000000u},
        {-S, std::uint64_t(NtpEpochOffset - 1) << 32},
        // The top bit set: 1968 to 2036. Clear: the era that starts in 2036.
        {-61505152 * S, 0x80000000ull << 32},
        {2085978495 * S, 0xffffffffull << 32}, // 2036-02-07 06:28:15 UTC
        {2085978496 * S, 0},                   // the second after
        {2085978496 * S + 250 * Ms, 0x40000000u},
        {4233462143 * S, 0x7fffffffull << 32}, // 2104, the end of the second era
    };
    for (const auto& row : rows) {
        EXPECT_EQ(toNtp(row.unixNs), row.ntp) << row.unixNs;
        EXPECT_EQ(fromNtp(row.ntp), row.unixNs) << std::hex << row.ntp;
    }
    // One nanosecond is about 4.29 fraction units. Cutting off in both directions would store 4,
    // read back 0.93 ns and return 0, so the round trip needs rounding to stay exact.
    for (std::int64_t ns : {std::int64_t(1765854295123456789), std::int64_t(1),
                            std::int64_t(999999999), std::int64_t(2085978496) * S + 999999999})
        EXPECT_EQ(fromNtp(toNtp(ns)), ns);
}

TEST(NtpRequest, IsAVersion4ClientPacketCarryingOnlyTheTransmitTime) {
    const auto p = buildRequest(0x0102030405060708ull);
    std::array<std::uint8_t, PacketSize> expected{};
    // 0x23 packs leap indicator 0, version 4 and mode 3 (client) as 0 << 6 | 4 << 3 | 3.
    expected[0] = 0x23;
    // The transmit time fills bytes 40 to 47, highest byte first. All others stay zero from the
    // initialiser, so the comparison also proves that nothing else is sent.
    for (int i = 0; i < 8; ++i)
        expected[40 + i] = std::uint8_t(i + 1);
    EXPECT_EQ(p, expected);
}

TEST(NtpReply, IsJudgedAndGivesOffsetAndDelay) {
    // The server's clock is 2.5 s ahead; 10 ms each way; 1 ms inside the server.
    const std::int64_t t1 = 1700000000 * S;
    // With these times the offset is ((t2 - t1) + (t3 - t4)) / 2 = (2510 + 2490) / 2 = 2500 ms,
    // and the delay is (t4 - t1) - (t3 - t2) = 21 - 1 = 20 ms.
    const std::int64_t t2 = t1 + 10 * Ms + 2500 * Ms;
    const std::int64_t t3 = t2 + 1 * Ms;
    const std::int64_t t4 = t1 + 21 * Ms;
    // The timestamp sent differs from toNtp(t1) in its low bits, by 40 to 79 ns. The originate
    // field must match this value, while the exact offset expected below comes out only if t1
    // itself is used for the arithmetic.
    const std::uint64_t sent = toNtp(t1) ^ 0x155;

    std::vector<std::uint8_t> good(PacketSize, 0);
    // Leap indicator 0, version 4, mode 4 (server).
    good[0] = 0 << 6 | 4 << 3 | 4;
    good[1] = 2;
    put32(good, 12, 0xc0000201);
    // The reply carries the originate time at byte 24, the receive time at 32 and the transmit
    // time at 40. The reference time at 16 stays zero, which does not prevent acceptance.
    put64(good, 24, sent);
    put64(good, 32, toNtp(t2));
    put64(good, 40, toNtp(t3));

    using Edit = std::function<void(std::vector<std::uint8_t>&)>;
    struct Row {
        const char* name;
        Edit edit;
        Verdict verdict;
        const char* reason;
        std::int64_t maxDelay = 2 * S; // the time the request was allowed
    };
    // Each edit breaks or bends one aspect of the good reply. Root delay is signed 16.16 fixed
    // point: 0xffff is just under a second and passes, 0x10000 is 1.000 s and 0xffff0000 is -1.000
    // s. Moving the receive time back 30 ms makes the server's share 31 ms of a 21 ms round trip,
    // hence -10 ms. The delay must be strictly below maxDelay, so 20 ms fails against 20 ms and
    // passes with one nanosecond more.
    const Row rows[] = {
        {"good", [](auto&) {}, Verdict::Accepted, ""},
        {"with a key and digest after it", [](auto& p) { p.resize(68, 0xee); }, Verdict::Accepted,
         ""},
        {"leap second announced", [](auto& p) { p[0] |= 1 << 6; }, Verdict::Accepted, ""},
        {"highest stratum", [](auto& p) { p[1] = 15; }, Verdict::Accepted, ""},
        {"one byte short", [](auto& p) { p.pop_back(); }, Verdict::Refused, "too short (47 bytes"},
        {"empty", [](auto& p) { p.clear(); }, Verdict::Refused, "too short (0 bytes"},
        {"another originate", [](auto& p) { p[31] ^= 1; }, Verdict::NotOurs, "originate"},
        {"our own request reflected", [](auto& p) { p[0] = 0x23; }, Verdict::Refused, "mode 3"},
        {"broadcast", [](auto& p) { p[0] = 0x25; }, Verdict::Refused, "mode 5"},
        {"kiss-of-death",
         [](auto& p) {
             // At stratum 0 the reference ID at byte 12 is read as four ASCII characters.
             p[1] = 0;
             put32(p, 12, 0x52415445); // "RATE"
         },
         Verdict::Refused, "kiss-of-death \"RATE\""},
        {"kiss-of-death with an unprintable code",
         [](auto& p) {
             p[1] = 0;
             // The last byte, 0x07, is a control character and appears as '?' in the reason.
             put32(p, 12, 0x44454e07);
         },
         Verdict::Refused, "kiss-of-death \"DEN?\""},
        {"stratum 16", [](auto& p) { p[1] = 16; }, Verdict::Refused, "stratum 16"},
        {"unsynchronised", [](auto& p) { p[0] |= 3 << 6; }, Verdict::Refused, "not synchronised"},
        {"no transmit time", [](auto& p) { put64(p, 40, 0); }, Verdict::Refused, "no transmit"},
        {"no version", [](auto& p) { p[0] = 0 << 6 | 0 << 3 | 4; }, Verdict::Refused, "no version"},
        {"version 3", [](auto& p) { p[0] = 0 << 6 | 3 << 3 | 4; }, Verdict::Accepted, ""},
        {"root delay just below a second", [](auto& p) { put32(p, 4, 0xffff); }, Verdict::Accepted,
         ""},
        {"root delay of a second", [](auto& p) { put32(p, 4, 0x10000); }, Verdict::Refused,
         "root delay of 1.000 s"},
        {"negative root delay", [](auto& p) { put32(p, 4, 0xffff0000); }, Verdict::Refused,
         "root delay of -1.000 s"},
        {"root dispersion of a day", [](auto& p) { put32(p, 8, 86400u << 16); }, Verdict::Refused,
         "root dispersion"},
        // The four timestamps must fit one another.
        {"no receive time", [](auto& p) { put64(p, 32, 0); }, Verdict::Refused, "no receive"},
        {"received an hour after it was sent", [=](auto& p) { put64(p, 32, toNtp(t3 + 3600 * S)); },
         Verdict::Refused, "sent its reply 3600000.000 ms before it received"},
        {"server busier than the whole round trip",
         [=](auto& p) { put64(p, 32, toNtp(t2 - 30 * Ms)); }, Verdict::Refused,
         "negative (-10.000 ms)"},
        {"round trip as long as the time-out", [](auto&) {}, Verdict::Refused,
         "delay of 20.000 ms is not below the 20.000 ms", 20 * Ms},
        {"round trip just below the time-out", [](auto&) {}, Verdict::Accepted, "", 20 * Ms + 1},
    };
    for (const auto& row : rows) {
        // Edits work on a copy, so no row sees the changes of an earlier one.
        std::vector<std::uint8_t> reply = good;
        row.edit(reply);
        const Evaluation e = evaluateReply(reply, sent, t1, t4, row.maxDelay);
        EXPECT_EQ(e.verdict, row.verdict) << row.name << ": " << e.reason;
        // An empty fragment is found in any string, so this checks the reason only for rows that
        // name one.
        EXPECT_NE(e.reason.find(row.reason), std::string::npos) << row.name << ": " << e.reason;
        if (row.verdict == Verdict::Accepted) {
            // Accepted rows leave the receive and transmit times alone, so they all share the same
            // offset and delay.
            EXPECT_EQ(e.offsetNs, 2500 * Ms) << row.name;
            EXPECT_EQ(e.delayNs, 20 * Ms) << row.name;
            EXPECT_EQ(e.packet.stratum, reply[1]) << row.name;
        } else {
            EXPECT_EQ(e.offsetNs, 0) << row.name; // nothing to set a clock by
        }
    }
}

TEST(NetArguments, AreReadOrRefusedWithAReason) {
    using Args = std::vector<std::string>;
    // Backslashes are doubled by C++ escaping: "\\\\a" is two backslashes and a name. One or two
    // leading backslashes are accepted, three are not. Options match in any case and any order
    // around the server, and the port defaults to 123.
    const struct {
        Args args;
        const char* server; // nullptr: refused
        bool set, yes;
        int port;
        const char* reason;
        unsigned deadline = net::DefaultDeadlineSeconds;
    } rows[] = {
        {{"time", "\\\\127.0.0.1", "/set", "/yes"}, "127.0.0.1", true, true, 123, ""},
        {{"time", "\\127.0.0.1", "/set", "/yes"}, "127.0.0.1", true, true, 123, ""},
        {{"TIME", "\\\\host.example", "/SET", "/Y"}, "host.example", true, true, 123, ""},
        {{"time", "\\\\a", "/port:11123"}, "a", false, false, 11123, ""},
        {{"time", "/set", "\\\\a", "/Port:65535"}, "a", true, false, 65535, ""},
        {{"time", "\\\\a", "/set"}, "a", true, false, 123, ""},
        {{}, nullptr, false, false, 0, "TIME"},
        {{"view"}, nullptr, false, false, 0, "TIME"},
        {{"time"}, nullptr, false, false, 0, "no server"},
        {{"time", "/set", "/yes"}, nullptr, false, false, 0, "no server"},
        {{"time", "host"}, nullptr, false, false, 0, "unknown option host"},
        {{"time", "\\\\"}, nullptr, false, false, 0, "\\\\SERVER"},
        {{"time", "\\\\\\a"}, nullptr, false, false, 0, "\\\\SERVER"},
        {{"time", "\\\\a", "\\\\b"}, nullptr, false, false, 0, "more than one server"},
        {{"time", "\\\\a", "/port:0"}, nullptr, false, false, 0, "1 to 65535"},
        {{"time", "\\\\a", "/port:65536"}, nullptr, false, false, 0, "1 to 65535"},
        {{"time", "\\\\a", "/port:12x"}, nullptr, false, false, 0, "1 to 65535"},
        {{"time", "\\\\a", "/port:"}, nullptr, false, false, 0, "1 to 65535"},
        {{"time", "\\\\a", "/force"}, nullptr, false, false, 0, "unknown option /force"},
        {{"time", "\\\\a", "/deadline:5"}, "a", false, false, 123, "", 5},
        {{"time", "/DEADLINE:3600", "\\\\a"}, "a", false, false, 123, "", 3600},
        {{"time", "\\\\a", "/deadline:0"}, nullptr, false, false, 0, "1 to 3600"},
        {{"time", "\\\\a", "/deadline:3601"}, nullptr, false, false, 0, "1 to 3600"},
        {{"time", "\\\\a", "/deadline:"}, nullptr, false, false, 0, "1 to 3600"},
        {{"time", "\\\\a", "/deadline:-1"}, nullptr, false, false, 0, "1 to 3600"},
    };
    for (const auto& row : rows) {
        const auto parsed = net::parseArguments(row.args);
        const std::string label = ::testing::PrintToString(row.args);
        if (!row.server) {
            // ASSERT stops the test here, because std::get on the wrong alternative would throw.
            ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << label;
            EXPECT_NE(std::get<std::string>(parsed).find(row.reason), std::string::npos)
                << label << ": " << std::get<std::string>(parsed);
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<net::Options>(parsed))
            << label << ": " << std::get<std::string>(parsed);
        const auto& o = std::get<net::Options>(parsed);
        EXPECT_EQ(o.server, row.server) << label;
        EXPECT_EQ(o.set, row.set) << label;
        EXPECT_EQ(o.yes, row.yes) << label;
        EXPECT_EQ(o.port, row.port) << label;
        EXPECT_EQ(o.deadlineSeconds, row.deadline) << label;
    }
    for (const char* help : {"--help", "-h", "/?"}) {
        // Help is accepted without a server, although "time" alone is refused.
        const auto parsed = net::parseArguments({"time", help});
        ASSERT_TRUE(std::holds_alternative<net::Options>(parsed)) << help;
        EXPECT_TRUE(std::get<net::Options>(parsed).help) << help;
    }
    EXPECT_NE(std::string(net::UsageText).find("/port:N"), std::string::npos);
    EXPECT_NE(std::string(net::UsageText).find("/deadline:N"), std::string::npos);
}

TEST(NetOutput, NamesTheServerAndItsLocalTime) {
    // The 999 milliseconds are dropped, not rounded up, so the second stays 10.
    EXPECT_EQ(net::successText("127.0.0.1", {2007, 12, 14, 15, 22, 10, 999}),
              "Current time at \\\\127.0.0.1 is 14/12/2007 15:22:10\n"
              "\n"
              "The command completed successfully.\n");
    // Day, month and hour have no leading zero, while minutes and seconds take two digits.
    EXPECT_EQ(net::formatDateTime({2026, 1, 5, 3, 4, 5, 0}), "5/1/2026 3:04:05");
    EXPECT_EQ(net::formatDateTime({2026, 1, 5, 0, 0, 0, 0}), "5/1/2026 0:00:00");
}

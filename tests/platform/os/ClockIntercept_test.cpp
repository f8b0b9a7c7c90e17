// The clock interception library on its own: its functions are reached through dlopen/dlsym
// and called directly, after checking that each symbol really lives in the library (a symbol
// found in the C library instead would set this machine's clock).
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <sys/time.h>
#include <sys/timex.h>
#include <time.h>

namespace {

class ClockIntercept : public ::testing::Test {
protected:
    void SetUp() override {
        lib = dlopen(CLOCKINTERCEPT_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << dlerror();
        logPath = dir.file("clock.log");
        setenv("TIVANEL_CLOCK_LOG", logPath.c_str(), 1);
        unsetenv("TIVANEL_CLOCK_REFUSE");
        unsetenv("TIVANEL_CLOCK_INSTANT");
    }
    void TearDown() override {
        unsetenv("TIVANEL_CLOCK_LOG");
        unsetenv("TIVANEL_CLOCK_REFUSE");
        unsetenv("TIVANEL_CLOCK_INSTANT");
        if (lib)
            dlclose(lib);
    }

    template <class F> F* fn(const char* name) {
        void* sym = dlsym(lib, name);
        Dl_info info{};
        if (!sym || !dladdr(sym, &info) || !info.dli_fname ||
            std::string(info.dli_fname).find("tivanel_clockintercept") == std::string::npos) {
            ADD_FAILURE() << name << " is not the library's own";
            std::abort(); // never fall through to the C library's version
        }
        return reinterpret_cast<F*>(sym);
    }

    std::string log() { return testsupport::readFile(logPath); }

    testsupport::TempFolder dir;
    std::string logPath;
    void* lib = nullptr;
};

TEST_F(ClockIntercept, RecordsSettingCallsAndReportsSuccess) {
    const timespec ts{1907750096, 789000000};
    EXPECT_EQ(fn<int(clockid_t, const timespec*)>("clock_settime")(CLOCK_REALTIME, &ts), 0);
    const timeval tv{1200000000, 5000};
    EXPECT_EQ(fn<int(const timeval*, const struct timezone*)>("settimeofday")(&tv, nullptr), 0);
    timex tx{};
    tx.modes = ADJ_SETOFFSET | ADJ_NANO;
    EXPECT_GE(fn<int(timex*)>("adjtimex")(&tx), 0);
    timex ctx{};
    ctx.modes = ADJ_FREQUENCY;
    EXPECT_GE(fn<int(clockid_t, timex*)>("clock_adjtime")(CLOCK_REALTIME, &ctx), 0);
    EXPECT_EQ(log(), "clock_settime 1907750096.789000000\n"
                     "settimeofday 1200000000.005000\n"
                     "adjtimex modes=0x2100\n"
                     "clock_adjtime modes=0x2\n");
}

TEST_F(ClockIntercept, RefusesWithEpermWhenAsked) {
    setenv("TIVANEL_CLOCK_REFUSE", "1", 1);
    const timespec ts{5, 7};
    errno = 0;
    EXPECT_EQ(fn<int(clockid_t, const timespec*)>("clock_settime")(CLOCK_REALTIME, &ts), -1);
    EXPECT_EQ(errno, EPERM);
    timex tx{};
    tx.modes = ADJ_OFFSET;
    errno = 0;
    EXPECT_EQ(fn<int(timex*)>("adjtimex")(&tx), -1);
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(log(), "clock_settime 5.000000007 refused\nadjtimex modes=0x1 refused\n");
}

// The instant is the real clock at the call (between a reading before and one after it), put
// before the refusal so that a line's end still says whether the call was refused.
TEST_F(ClockIntercept, RecordsTheInstantOfEachCallWhenAsked) {
    setenv("TIVANEL_CLOCK_INSTANT", "1", 1);
    setenv("TIVANEL_CLOCK_REFUSE", "1", 1);
    const auto nanos = [] {
        timespec t{};
        clock_gettime(CLOCK_REALTIME, &t);
        return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
    };
    const long long before = nanos();
    const timeval tv{1200000000, 5000};
    EXPECT_EQ(fn<int(const timeval*, const struct timezone*)>("settimeofday")(&tv, nullptr), -1);
    const long long after = nanos();
    long long sec = 0, nsec = 0;
    char rest[16] = "";
    const std::string line = log();
    ASSERT_EQ(std::sscanf(line.c_str(), "settimeofday 1200000000.005000 at %lld.%9lld %15s", &sec,
                          &nsec, rest),
              3)
        << line;
    EXPECT_EQ(std::string(rest), "refused") << line;
    EXPECT_GE(sec * 1000000000LL + nsec, before) << line;
    EXPECT_LE(sec * 1000000000LL + nsec, after) << line;
}

TEST_F(ClockIntercept, ReadingTheClockStateIsPassedThroughUnrecorded) {
    timex tx{};
    tx.modes = 0;
    EXPECT_GE(fn<int(timex*)>("adjtimex")(&tx), 0);
    EXPECT_GT(tx.tick, 0); // filled in by the kernel
    EXPECT_EQ(log(), "");
}

} // namespace

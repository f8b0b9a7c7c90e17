#pragma once
// Shared by the benchmarks: the recording stand-in of the machine that bench_main installs.
#include "tests/support/FakeSystem.h"

namespace benchsupport {

// Notes when the clock is set, so that a run can be timed up to that call.
class TimingSystem : public testsupport::FakeSystem {
public:
    platform::ClockResult setLocalTime(const platform::LocalDateTime& t, bool interactive) override;
    std::int64_t clockSetAtNs = 0; // steady clock
};

TimingSystem& fake();

} // namespace benchsupport

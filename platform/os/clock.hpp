// Clocks and sleeping.
#pragma once

#include <chrono>
#include <cstdint>

namespace quillet::os {

// The system clock in milliseconds since 1970-01-01 00:00 UTC, the fraction of a millisecond
// dropped; a clock set before that moment gives 0.
std::int64_t system_time_millis();

// A clock that never goes back, for measuring waits.
using MonotonicClock = std::chrono::steady_clock;

void sleep_for(std::chrono::nanoseconds duration);

}  // namespace quillet::os

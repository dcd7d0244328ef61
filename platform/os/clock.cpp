#include "platform/os/clock.hpp"

#include <time.h>

#include <thread>

namespace quillet::os {

std::int64_t system_time_millis() {
  timespec now{};
  if (clock_gettime(CLOCK_REALTIME, &now) != 0 || now.tv_sec < 0) return 0;
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

void sleep_for(std::chrono::nanoseconds duration) { std::this_thread::sleep_for(duration); }

}  // namespace quillet::os

/*
 * Takes the system clock before and after one call of system_time_millis, both cut to whole
 * milliseconds, so the result has to lie between them however long the calls take.
 */
#include "platform/os/clock.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace quillet::os {
namespace {

TEST(Clock, SystemMillisFollowsTheSystemClock) {
  const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  const auto now = system_time_millis();
  const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  EXPECT_GE(now, before);
  EXPECT_LE(now, after);
}

}  // namespace
}  // namespace quillet::os

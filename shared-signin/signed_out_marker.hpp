// The sign-out marker: a time stamp that every sign-out everywhere raises, and that each running
// shell watches to notice a sign-out made by another one.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "shared-signin/signin_dir.hpp"

namespace quillet::signin {

inline constexpr std::string_view kSignedOutAtFileName = "signed-out-at";

// Milliseconds since the Unix epoch by the system clock; 0 for a clock set before it.
std::int64_t now_millis();

// The marker's value; 0 for every problem (no directory, no file, not a regular file, longer
// than 64 bytes, not a number).
std::int64_t read_signed_out_at(const SigninDir& dir);

// Raises the marker to the larger of the current time and its old value plus one (saturating at
// the largest value the reader accepts). Writes only into a regular file, never through a link
// and without blocking; every failure is ignored.
void write_signed_out_at(const SigninDir& dir);

// The marker text's number: after trimming Unicode white space, an optional sign and one or
// more ASCII digits within the signed 64-bit range; nothing otherwise.
std::optional<std::int64_t> parse_signed_out_at(std::string_view text);

}  // namespace quillet::signin

// The on/off switch of the shared sign-in and the process's signed-out watermark, shared by the
// page commands, the start-up sign-in and the sign-out watch.
#pragma once

#include <atomic>
#include <cstdint>

namespace quillet::signin {

inline constexpr const char* kSharedSigninVariable = "KELBO_SHARED_SIGNIN";

// Read afresh on every call, so a change while the shell runs takes effect at the next use. Off
// only for a value that is Unicode text and is exactly "0" once white space is trimmed.
bool shared_signin_enabled();

// The last `signed-out-at` value this process has taken as its own (0 at start). Written only
// by atomic swaps (the watch's own by compare-and-swap), never under a lock.
std::atomic<std::int64_t>& signed_out_watermark();

}  // namespace quillet::signin

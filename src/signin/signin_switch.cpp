#include "src/signin/signin_switch.hpp"

#include "platform/os/env.hpp"
#include "shared-signin/unicode_text.hpp"

namespace quillet::signin {

bool shared_signin_enabled() {
  // A value that is not Unicode text reads as unset: the switch stays on.
  const auto value = os::read_env_text(kSharedSigninVariable);
  return !value || trim_unicode_whitespace(*value) != "0";
}

std::atomic<std::int64_t>& signed_out_watermark() {
  static std::atomic<std::int64_t> watermark{0};
  return watermark;
}

}  // namespace quillet::signin

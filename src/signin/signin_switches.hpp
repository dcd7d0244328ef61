// The two command-line switches of the shared sign-in, answered before anything else starts:
// "--kelbo-signin-state" prints whether a shared record exists, "--kelbo-signout" signs out
// everywhere. Neither needs a display, and neither looks at the on/off switch.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillet::signin {

inline constexpr std::string_view kSignoutSwitch = "--kelbo-signout";
inline constexpr std::string_view kSigninStateSwitch = "--kelbo-signin-state";

enum class SigninSwitch { kNone, kState, kSignout };

// Any position, the program path included; an argument matches only when it is the whole
// switch byte for byte. The state switch wins when both are given.
SigninSwitch find_signin_switch(std::span<const std::optional<std::string>> args);

// Runs the switch found, writes its one line, and gives the process's exit code; nothing when
// no switch is given and the normal start goes on.
std::optional<int> answer_signin_switch(std::span<const std::optional<std::string>> args);

}  // namespace quillet::signin

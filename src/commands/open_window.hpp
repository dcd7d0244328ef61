// kelbo_open_window: opens a secondary window on an https address of the panel host, or brings
// the open window of that label to the front.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/bridge/command_call.hpp"
#include "platform/runtime/task.hpp"

namespace quillet {

inline constexpr std::string_view kDefaultWindowLabel = "kelbo-game";
inline constexpr std::string_view kDefaultWindowTitle = "کلبو";

runtime::Task<Reply> open_window(CommandCall& call);

// The requested label's ASCII letters, digits, "-" and "_", in order, at most 48 of them;
// "kelbo-game" when none is left or none was asked for.
std::string sanitize_window_label(const std::optional<std::string>& requested);

// The requested title as given, an empty one included; the maker's name otherwise.
std::string default_window_title(const std::optional<std::string>& requested);

}  // namespace quillet

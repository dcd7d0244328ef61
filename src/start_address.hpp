// The address the main window starts from.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillet {

// The second argument (the first after the program path) when it is an https address on the
// host of `panel_address`, exactly as typed; otherwise a copy of `panel_address`.
std::string choose_start_address(std::string_view panel_address,
                                 std::span<const std::optional<std::string>> args);

}  // namespace quillet

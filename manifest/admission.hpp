// The decision whether a page may call a command.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "manifest/caller_origin.hpp"
#include "manifest/capability.hpp"

namespace quillet::manifest {

// The call is refused; the reason is deliberately not told.
struct Refused {};

// The indices (into the command's grant list, in table order) of the grants that admit the
// call. Refusals are answers to the page and are never logged.
std::expected<std::vector<std::size_t>, Refused> admit_command(const ResolvedCapability& capability,
                                                               std::string_view command,
                                                               std::string_view window_label,
                                                               std::string_view webview_label,
                                                               const CallerOrigin& caller);

// "Command {} not allowed by ACL", with the name exactly as the page sent it.
std::string refusal_text(std::string_view command);

}  // namespace quillet::manifest

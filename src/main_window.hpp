// The address the main window opens, and whether it opens the embedded page instead.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "url/url.hpp"

namespace quillet {

inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kEmbeddedIndexAddress = "app://localhost/index.html";

// True when `text` begins with the four bytes "http" (case-sensitive, on the text itself).
constexpr bool starts_with_http(std::string_view text) { return text.starts_with("http"); }

// A text beginning with "http" is parsed and opened as it parses (a parse failure is the
// caller's fatal stop); anything else opens the embedded index page.
std::expected<std::string, url::ParseError> main_window_address(std::string_view main_window_url);

}  // namespace quillet

// Parsing a page's command message, which may carry megabytes of base64 in one string.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>

namespace quillet::bridge {

// The JSON value of `text`, or a discarded value when it is not JSON (RFC 8259). The same
// verdict and value as nlohmann::json::parse(text, nullptr, false), at a fraction of its cost
// for long string values of plain printable ASCII.
nlohmann::json parse_message_text(std::string_view text);

// The index of the quote that closes the JSON string literal opened by the quote at
// `text[open]`, or npos when the text ends first. Finds quotes a memchr at a time: a megabyte
// of base64 is one call, not a megabyte of branches.
std::size_t json_string_end(std::string_view text, std::size_t open);

}  // namespace quillet::bridge

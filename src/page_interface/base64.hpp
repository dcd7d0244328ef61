// Base64 (RFC 4648, section 4) for the bytes that travel inside the page interface's JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::page_interface {

std::string base64_encode(std::span<const std::uint8_t> bytes);

// Padded or unpadded; nullopt for any character outside the alphabet, a misplaced "=", a length
// no encoding has, or non-zero bits left over in the last character.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace quillet::page_interface

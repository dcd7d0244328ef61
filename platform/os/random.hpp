// Secrets from the OS random source.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <system_error>

namespace quillet::os {

using Key128 = std::array<std::uint8_t, 16>;

// 128 bits from getrandom(2); blocks only until the kernel's pool is first initialized.
std::expected<Key128, std::error_code> random_key128();

// The key as 32 lower-case hexadecimal digits.
std::string to_hex(const Key128& key);

}  // namespace quillet::os

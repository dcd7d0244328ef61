/*
 * Fills a 16-byte key from the kernel's random source and spells keys as hexadecimal text.
 */
#include "platform/os/random.hpp"

#include <sys/random.h>

#include <cerrno>

namespace quillet::os {

std::expected<Key128, std::error_code> random_key128() {
  Key128 key{};
  std::size_t filled = 0;
  while (filled < key.size()) {
    // The call may give fewer bytes than asked, so each pass requests only the part still
    // unfilled.
    const ssize_t got = ::getrandom(key.data() + filled, key.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::error_code(errno, std::system_category()));
    }
    filled += static_cast<std::size_t>(got);
  }
  return key;
}

std::string to_hex(const Key128& key) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(key.size() * 2);
  for (const std::uint8_t byte : key) {
    // High half first, with leading zeros kept: 0x0A becomes "0a".
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0F]);
  }
  return text;
}

}  // namespace quillet::os

#include "platform/os/env.hpp"

#include <cstdlib>

namespace quillet::os {
namespace {

// https://encoding.spec.whatwg.org/#utf-8-decoder (no surrogates, no overlong forms, at most
// U+10FFFF).
bool is_well_formed_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) lower = 0xA0;
      if (lead == 0xED) upper = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) lower = 0x90;
      if (lead == 0xF4) upper = 0x8F;
    } else {
      return false;
    }
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto byte = static_cast<unsigned char>(text[i + k]);
      const unsigned char lo = k == 1 ? lower : 0x80;
      const unsigned char hi = k == 1 ? upper : 0xBF;
      if (byte < lo || byte > hi) return false;
    }
    i += length;
  }
  return true;
}

}  // namespace

std::optional<std::string> read_env_var(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> read_env_text(std::string_view name) {
  auto value = read_env_var(name);
  if (!value || !is_well_formed_utf8(*value)) return std::nullopt;
  return value;
}

std::filesystem::path temp_dir() {
  if (auto named = read_env_var("TMPDIR"); named && !named->empty()) return *named;
  return "/tmp";
}

}  // namespace quillet::os

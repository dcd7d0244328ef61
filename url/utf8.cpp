#include "url/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace url::detail {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// Walks `input` with the Encoding Standard's UTF-8 decoder and calls `on_valid(begin, end)` for
// each well-formed sequence and `on_error()` for each U+FFFD the decoder would produce.
// Returns false as soon as `on_error` does.
template <typename OnValid, typename OnError>
bool decode_utf8(std::string_view input, OnValid on_valid, OnError on_error) {
  int needed = 0;
  int seen = 0;
  unsigned lower = 0x80;
  unsigned upper = 0xBF;
  std::size_t start = 0;
  for (std::size_t i = 0; i < input.size(); ++i) {
    const auto byte = static_cast<unsigned char>(input[i]);
    if (needed == 0) {
      if (byte <= 0x7F) {
        on_valid(i, i + 1);
      } else if (byte >= 0xC2 && byte <= 0xDF) {
        needed = 1;
      } else if (byte >= 0xE0 && byte <= 0xEF) {
        if (byte == 0xE0) lower = 0xA0;
        if (byte == 0xED) upper = 0x9F;
        needed = 2;
      } else if (byte >= 0xF0 && byte <= 0xF4) {
        if (byte == 0xF0) lower = 0x90;
        if (byte == 0xF4) upper = 0x8F;
        needed = 3;
      } else if (!on_error()) {
        return false;
      }
      start = i;
      continue;
    }
    if (byte < lower || byte > upper) {
      needed = seen = 0;
      lower = 0x80;
      upper = 0xBF;
      if (!on_error()) return false;
      --i;  // the decoder prepends the byte to the stream and reads it again
      continue;
    }
    lower = 0x80;
    upper = 0xBF;
    if (++seen == needed) {
      on_valid(start, i + 1);
      needed = seen = 0;
    }
  }
  if (needed != 0 && !on_error()) return false;
  return true;
}

}  // namespace

bool is_valid_utf8(std::string_view input) {
  const auto* const bytes = reinterpret_cast<const unsigned char*>(input.data());
  const std::size_t size = input.size();
  std::size_t i = 0;
  while (i < size) {
    // ASCII, most of any input, eight bytes at a time.
    if (i + 8 <= size) {
      std::uint64_t word;
      std::memcpy(&word, bytes + i, 8);
      if ((word & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // The Encoding Standard's bounds: the first continuation byte's range depends on the lead
    // byte (no overlong forms, no surrogates, nothing past U+10FFFF), the others are 80..BF.
    int needed;
    unsigned lower = 0x80;
    unsigned upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      needed = 2;
      if (lead == 0xE0) lower = 0xA0;
      if (lead == 0xED) upper = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      needed = 3;
      if (lead == 0xF0) lower = 0x90;
      if (lead == 0xF4) upper = 0x8F;
    } else {
      return false;
    }
    if (i + static_cast<std::size_t>(needed) >= size) return false;
    if (bytes[i + 1] < lower || bytes[i + 1] > upper) return false;
    for (int k = 2; k <= needed; ++k) {
      if ((bytes[i + static_cast<std::size_t>(k)] & 0xC0) != 0x80) return false;
    }
    i += static_cast<std::size_t>(needed) + 1;
  }
  return true;
}

std::string replace_invalid_utf8(std::string_view input) {
  std::string out;
  out.reserve(input.size() + 8);
  decode_utf8(
      input,
      [&](std::size_t begin, std::size_t end) { out.append(input.substr(begin, end - begin)); },
      [&] {
        out.append(kReplacementCharacter);
        return true;
      });
  return out;
}

}  // namespace url::detail

// Byte-level percent-encoding shared by the parser, the host parser and the public helpers.
// https://url.spec.whatwg.org/#percent-encoded-bytes
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "url/url.hpp"

namespace url::detail {

// One bit per percent-encode set, so the membership of a byte in every set is one table lookup.
// Each set includes the one before it (except query, which is not a subset of fragment), which
// the table builds literally from the standard's definitions.
struct EncodeSetTable {
  std::array<std::uint8_t, 256> bits{};

  constexpr EncodeSetTable() {
    auto add = [this](EncodeSet set, auto&& pred) {
      for (int b = 0; b < 256; ++b) {
        if (pred(b)) bits[b] |= static_cast<std::uint8_t>(1u << static_cast<int>(set));
      }
    };
    auto in = [this](int b, EncodeSet set) { return (bits[b] >> static_cast<int>(set)) & 1u; };
    auto one_of = [](int b, std::string_view list) {
      return list.find(static_cast<char>(b)) != std::string_view::npos;
    };
    // Every byte of a non-ASCII code point's UTF-8 form is >= 0x80, so encoding those bytes one
    // by one is the same as UTF-8 percent-encoding the code point.
    add(EncodeSet::C0Control, [](int b) { return b <= 0x1F || b > 0x7E; });
    add(EncodeSet::Fragment,
        [&](int b) { return in(b, EncodeSet::C0Control) || one_of(b, " \"<>`"); });
    add(EncodeSet::Query,
        [&](int b) { return in(b, EncodeSet::C0Control) || one_of(b, " \"#<>"); });
    add(EncodeSet::SpecialQuery, [&](int b) { return in(b, EncodeSet::Query) || b == '\''; });
    add(EncodeSet::Path, [&](int b) { return in(b, EncodeSet::Query) || one_of(b, "?^`{}"); });
    add(EncodeSet::Userinfo,
        [&](int b) { return in(b, EncodeSet::Path) || one_of(b, "/:;=@[\\]|"); });
    add(EncodeSet::Component,
        [&](int b) { return in(b, EncodeSet::Userinfo) || one_of(b, "$%&+,"); });
    add(EncodeSet::ApplicationXWwwFormUrlencoded,
        [&](int b) { return in(b, EncodeSet::Component) || one_of(b, "!'()~"); });
  }
};

inline constexpr EncodeSetTable kEncodeSets{};

constexpr bool in_encode_set(unsigned char byte, EncodeSet set) {
  return (kEncodeSets.bits[byte] >> static_cast<int>(set)) & 1u;
}

inline constexpr char kUpperHex[] = "0123456789ABCDEF";

// https://url.spec.whatwg.org/#percent-encode
inline void append_percent_encoded_byte(std::string& out, unsigned char byte) {
  const char encoded[3] = {'%', kUpperHex[byte >> 4], kUpperHex[byte & 0xF]};
  out.append(encoded, 3);
}

// Appends `input` (well-formed UTF-8) percent-encoded with `set`. Runs of bytes outside the set
// are copied in one piece; eight bytes are checked at a time, since most input needs no
// encoding at all.
inline void append_percent_encoded(std::string& out, std::string_view input, EncodeSet set) {
  out.reserve(out.size() + input.size());
  const auto mask = static_cast<std::uint8_t>(1u << static_cast<int>(set));
  const auto* const bytes = reinterpret_cast<const unsigned char*>(input.data());
  const std::size_t size = input.size();
  std::size_t run = 0;
  std::size_t i = 0;
  while (i < size) {
    if (i + 8 <= size) {
      const std::uint8_t any = kEncodeSets.bits[bytes[i]] | kEncodeSets.bits[bytes[i + 1]] |
                               kEncodeSets.bits[bytes[i + 2]] | kEncodeSets.bits[bytes[i + 3]] |
                               kEncodeSets.bits[bytes[i + 4]] | kEncodeSets.bits[bytes[i + 5]] |
                               kEncodeSets.bits[bytes[i + 6]] | kEncodeSets.bits[bytes[i + 7]];
      if ((any & mask) == 0) {
        i += 8;
        continue;
      }
    }
    if (kEncodeSets.bits[bytes[i]] & mask) {
      out.append(input.data() + run, i - run);
      append_percent_encoded_byte(out, bytes[i]);
      run = i + 1;
    }
    ++i;
  }
  out.append(input.data() + run, size - run);
}

constexpr bool is_ascii_hex_digit(int c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

constexpr int hex_value(int c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

}  // namespace url::detail

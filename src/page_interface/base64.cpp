/*
 * Turns bytes into padded base64 text and back. Encoding takes three bytes at a time through
 * kAlphabet; decoding goes character by character through kValues, the reverse table built from
 * the same string at compile time. The decoder gives up with nullopt at the first bad character,
 * so a caller never gets part of a result.
 */
#include "src/page_interface/base64.hpp"

#include <array>

namespace quillet::page_interface {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr auto kValues = [] {
  std::array<std::int8_t, 256> values{};
  // -1 marks a byte outside the alphabet. "=" is one of these, so padding that base64_decode has
  // not stripped is refused.
  values.fill(-1);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  }
  return values;
}();

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    text += kAlphabet[n >> 18 & 63];
    text += kAlphabet[n >> 12 & 63];
    text += kAlphabet[n >> 6 & 63];
    text += kAlphabet[n & 63];
  }
  if (const std::size_t left = bytes.size() - i; left > 0) {
    // One or two bytes remain, and a missing byte counts as zero: the lone byte 0x4D gives 19,
    // then 16, hence "TQ==".
    const std::uint32_t n = bytes[i] << 16 | (left == 2 ? bytes[i + 1] << 8 : 0);
    text += kAlphabet[n >> 18 & 63];
    text += kAlphabet[n >> 12 & 63];
    text += left == 2 ? kAlphabet[n >> 6 & 63] : '=';
    text += '=';
  }
  return text;
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  // Padding is stripped only at a multiple of four, so "TQ=" keeps its sign and fails in the loop.
  if (text.size() % 4 == 0 && !text.empty()) {
    if (text.ends_with("==")) {
      text.remove_suffix(2);
    } else if (text.ends_with('=')) {
      text.remove_suffix(1);
    }
  }
  // RFC 4648 section 3.5: a lone character carries no whole byte.
  if (text.size() % 4 == 1) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 4 * 3 + 2);
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    const std::int8_t value = kValues[static_cast<unsigned char>(c)];
    if (value < 0) return std::nullopt;
    bits = bits << 6 | static_cast<std::uint32_t>(value);
    if (++count == 4) {
      bytes.push_back(static_cast<std::uint8_t>(bits >> 16));
      bytes.push_back(static_cast<std::uint8_t>(bits >> 8));
      bytes.push_back(static_cast<std::uint8_t>(bits));
      bits = 0;
      count = 0;
    }
  }
  // Section 3.5 again: the bits of a partial group beyond its last byte must be zero.
  if (count == 2) {
    if ((bits & 0xF) != 0) return std::nullopt;
    // 12 bits hold one byte: "TQ" gives 19 << 6 | 16 = 1232, and 1232 >> 4 is 77, or 0x4D.
    bytes.push_back(static_cast<std::uint8_t>(bits >> 4));
  } else if (count == 3) {
    if ((bits & 0x3) != 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(bits >> 10));
    bytes.push_back(static_cast<std::uint8_t>(bits >> 2));
  }
  return bytes;
}

}  // namespace quillet::page_interface

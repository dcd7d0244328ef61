#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/os/process.hpp"
#include "src/commands/updater.hpp"

namespace quillet {
namespace {

constexpr std::uint8_t kSkip = 0x40;  // tab, line feed, carriage return, blank
constexpr std::uint8_t kEnd = 0x41;   // "="
constexpr std::uint8_t kBad = 0x80;

constexpr std::array<std::uint8_t, 256> kValues = [] {
  std::array<std::uint8_t, 256> values{};
  values.fill(kBad);
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  }
  for (const char c : {'\t', '\n', '\r', ' '}) values[static_cast<unsigned char>(c)] = kSkip;
  values['='] = kEnd;
  return values;
}();

// The four values of one group already in place, so a group is four loads and three ORs; a
// byte outside the alphabet sets bit 31 in any position.
constexpr std::array<std::uint32_t, 256> shifted_table(int shift) {
  std::array<std::uint32_t, 256> table{};
  for (std::size_t c = 0; c < 256; ++c) {
    table[c] = kValues[c] < 64 ? static_cast<std::uint32_t>(kValues[c]) << shift : 0x80000000u;
  }
  return table;
}
constexpr auto kAt18 = shifted_table(18);
constexpr auto kAt12 = shifted_table(12);
constexpr auto kAt6 = shifted_table(6);
constexpr auto kAt0 = shifted_table(0);

// The group's three bytes, in order, plus one byte of no meaning after them.
inline void store_group(unsigned char* put, std::uint32_t group) {
  std::uint32_t bytes = group << 8;
  if constexpr (std::endian::native == std::endian::little) bytes = std::byteswap(bytes);
  std::memcpy(put, &bytes, sizeof bytes);
}

}  // namespace

std::expected<std::string, std::string> decode_base64_chunk(std::string_view text) {
  std::string out;
  const std::size_t capacity = text.size() / 4 * 3 + 3;
  std::expected<std::string, std::string> failure;
  try {
    out.resize_and_overwrite(capacity, [&](char* buffer, std::size_t) -> std::size_t {
      auto* put = reinterpret_cast<unsigned char*>(buffer);
      const auto* in = reinterpret_cast<const unsigned char*>(text.data());
      const auto* const end = in + text.size();
      std::uint32_t accumulator = 0;  // the low 16 bits count
      unsigned pending = 0;           // bits in the accumulator not yet given out
      while (in < end) {
        // Whole groups of four alphabet characters between group boundaries: the common case.
        if (pending == 0) {
          // Two groups a step, each stored as four bytes whose last one the next store (or the
          // reserve's slack of three) overwrites.
          while (end - in >= 8) {
            const std::uint32_t first = kAt18[in[0]] | kAt12[in[1]] | kAt6[in[2]] | kAt0[in[3]];
            const std::uint32_t second = kAt18[in[4]] | kAt12[in[5]] | kAt6[in[6]] | kAt0[in[7]];
            if ((first | second) & 0x80000000u) break;
            store_group(put, first);
            store_group(put + 3, second);
            put += 6;
            in += 8;
          }
          while (end - in >= 4) {
            const std::uint32_t group = kAt18[in[0]] | kAt12[in[1]] | kAt6[in[2]] | kAt0[in[3]];
            if (group & 0x80000000u) break;
            store_group(put, group);
            put += 3;
            in += 4;
          }
          if (in == end) break;
        }
        const std::uint8_t value = kValues[*in++];
        if (value == kSkip) continue;
        if (value == kEnd) break;
        if (value == kBad) {
          failure = std::unexpected(std::string("bad base64"));
          return 0;
        }
        accumulator = ((accumulator << 6) | value) & 0xFFFF;
        if (pending < 2) {
          pending += 6;
        } else {
          pending -= 2;
          *put++ = static_cast<unsigned char>(accumulator >> pending);
        }
      }
      return static_cast<std::size_t>(put - reinterpret_cast<unsigned char*>(buffer));
    });
  } catch (const std::bad_alloc&) {
    return std::unexpected(os::io_error_text(std::error_code(ENOMEM, std::system_category())));
  } catch (const std::length_error&) {
    return std::unexpected(os::io_error_text(std::error_code(ENOMEM, std::system_category())));
  }
  if (!failure) return failure;
  return out;
}

}  // namespace quillet

#include "src/boot_language.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <chrono>
#include <cstdint>

#include "platform/os/process.hpp"

namespace quillet {
namespace {

// `reg` is a Windows tool: a program of that name on PATH that never ends must not hold up
// start-up for ever.
constexpr std::chrono::seconds kRegTimeLimit{10};

struct PrimaryLanguage {
  std::uint32_t id;
  std::string_view code;
};
constexpr std::array kBootLanguages{
    PrimaryLanguage{0x29, "fa"},
    PrimaryLanguage{0x09, "en"},
    PrimaryLanguage{0x01, "ar"},
};

// The last non-empty piece of `output` split at Unicode white space (ill-formed UTF-8 reads as
// U+FFFD, which is not white space).
std::string_view last_piece(std::string_view output) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(output.data());
  const auto length = static_cast<int32_t>(output.size());
  int32_t piece_start = -1;
  std::string_view last;
  int32_t i = 0;
  while (i < length) {
    const int32_t at = i;
    UChar32 c = 0;
    U8_NEXT_OR_FFFD(bytes, i, length, c);
    if (u_isUWhiteSpace(c)) {
      if (piece_start >= 0) {
        last = output.substr(static_cast<std::size_t>(piece_start),
                             static_cast<std::size_t>(at - piece_start));
        piece_start = -1;
      }
    } else if (piece_start < 0) {
      piece_start = at;
    }
  }
  if (piece_start >= 0) last = output.substr(static_cast<std::size_t>(piece_start));
  return last;
}

// An optional "+", then ASCII digits only, at most 4294967295.
std::optional<std::uint32_t> read_u32(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 0xFFFF'FFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

std::vector<std::string> boot_language_candidates(const InstallerKeyParts& parts) {
  std::vector<std::string> candidates;
  if (parts.publisher) candidates.push_back(*parts.publisher);
  const std::string_view id = parts.identifier;
  const auto first_dot = id.find('.');
  if (first_dot != std::string_view::npos) {
    const auto rest = id.substr(first_dot + 1);
    candidates.emplace_back(rest.substr(0, rest.find('.')));
  }
  return candidates;
}

std::optional<std::string> boot_language_from_reg_output(std::string_view output) {
  const auto number = read_u32(last_piece(output));
  if (!number) return std::nullopt;
  const std::uint32_t primary = *number & 0x3FF;
  for (const auto& language : kBootLanguages) {
    if (language.id == primary) return std::string(language.code);
  }
  return std::string();
}

std::string read_boot_language(const InstallerKeyParts& parts) {
  for (const std::string& publisher : boot_language_candidates(parts)) {
    const std::array<std::string, 4> args{
        "query", "HKCU\\Software\\" + publisher + "\\" + parts.product, "/v", "Installer Language"};
    const auto ran = os::run_and_capture("reg", args, kRegTimeLimit);
    if (!ran) continue;
    if (auto language = boot_language_from_reg_output(ran->stdout_bytes)) return *language;
  }
  return {};
}

}  // namespace quillet

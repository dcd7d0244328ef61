// The shared sign-in record: the user's id and refresh token, kept in the OS vault for every
// desktop shell of the maker that runs for the same OS user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillet::signin {

inline constexpr std::size_t kMaxUserIdLength = 64;
inline constexpr std::size_t kMinRefreshTokenLength = 16;
inline constexpr std::size_t kMaxRefreshTokenLength = 4096;
inline constexpr std::uint8_t kSharedRecordVersion = 1;

struct SharedRecord {
  std::uint8_t v = kSharedRecordVersion;
  std::string user_id;
  std::string refresh_token;
  std::int64_t updated_at = 0;

  friend bool operator==(const SharedRecord&, const SharedRecord&) = default;
};

// A-Z, a-z, 0-9 and + - . / = _ ~ only; the empty text passes.
bool is_token_text(std::string_view text);

// The record for these texts stamped now, or nothing when a record rule fails.
std::optional<SharedRecord> build_shared_record(std::string_view user_id,
                                                std::string_view refresh_token);

// Compact JSON with the members v, user_id, refresh_token, updated_at in this order.
std::string shared_record_to_json(const SharedRecord& record);

// Reads a stored record text (object or array form); nothing when the text is not one
// well-formed record value or a record rule fails.
std::optional<SharedRecord> parse_shared_record(std::string_view text);

}  // namespace quillet::signin

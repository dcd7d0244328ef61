// Fuzz target: the stored sign-in record, which any process of the user can rewrite in the
// vault. Whatever the text, the reader either refuses it or gives a record that keeps the record
// rules and comes back unchanged through its own JSON form.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shared-signin/shared_record.hpp"

namespace {

using namespace quillet::signin;

void check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto record = parse_shared_record(text);
  if (!record) return 0;
  check(record->v == kSharedRecordVersion);
  check(!record->user_id.empty() && record->user_id.size() <= kMaxUserIdLength);
  check(record->refresh_token.size() >= kMinRefreshTokenLength &&
        record->refresh_token.size() <= kMaxRefreshTokenLength);
  check(is_token_text(record->refresh_token));
  const std::string again = shared_record_to_json(*record);
  check(parse_shared_record(again) == record);
  return 0;
}

#include "shared-signin/shared_record.hpp"

#include <array>
#include <limits>
#include <nlohmann/json.hpp>

#include "shared-signin/signed_out_marker.hpp"

namespace quillet::signin {
namespace {

bool is_token_char(unsigned char ch) {
  if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')) {
    return true;
  }
  constexpr std::string_view kExtra = "+-./=_~";
  return kExtra.find(static_cast<char>(ch)) != std::string_view::npos;
}

bool is_user_id(std::string_view text) {
  if (text.empty() || text.size() > kMaxUserIdLength) return false;
  for (unsigned char ch : text) {
    const bool allowed = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
                         (ch >= '0' && ch <= '9') || ch == '-' || ch == '_';
    if (!allowed) return false;
  }
  return true;
}

bool is_refresh_token(std::string_view text) {
  return text.size() >= kMinRefreshTokenLength && text.size() <= kMaxRefreshTokenLength &&
         is_token_text(text);
}

bool meets_record_rules(const SharedRecord& record) {
  return record.v == kSharedRecordVersion && is_user_id(record.user_id) &&
         is_refresh_token(record.refresh_token);
}

// The record's fields in their order, which is also the order of the array form.
enum Field : std::size_t { kV, kUserId, kRefreshToken, kUpdatedAt, kFieldCount, kOther };

constexpr std::array<std::string_view, kFieldCount> kFieldNames{"v", "user_id", "refresh_token",
                                                                "updated_at"};

// Reads the record through the SAX interface, which shows what a DOM would hide: a repeated
// member, and whether a number was written as an integer.
class RecordReader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::optional<SharedRecord> result() const {
    if (!done_) return std::nullopt;
    const bool object_complete = is_object_ && seen_[kV] && seen_[kUserId] && seen_[kRefreshToken];
    const bool array_complete = !is_object_ && index_ >= 3 && index_ <= 4;
    if (!object_complete && !array_complete) return std::nullopt;
    return record_;
  }

  bool null() override { return scalar(Kind::kOther, 0, nullptr); }
  bool boolean(bool) override { return scalar(Kind::kOther, 0, nullptr); }
  bool number_integer(number_integer_t value) override {
    return scalar(Kind::kInteger, value, nullptr);
  }
  bool number_unsigned(number_unsigned_t value) override {
    if (value > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) {
      return scalar(Kind::kOther, 0, nullptr);
    }
    return scalar(Kind::kInteger, static_cast<std::int64_t>(value), nullptr);
  }
  // Fractions, exponents and integers beyond 64 bits all arrive here.
  bool number_float(number_float_t, const string_t&) override {
    return scalar(Kind::kOther, 0, nullptr);
  }
  bool string(string_t& value) override { return scalar(Kind::kString, 0, &value); }
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override { return open(/*object=*/true); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(/*object=*/false); }
  bool end_array() override { return close(); }

  bool key(string_t& name) override {
    if (depth_ != 1) return true;
    pending_ = kOther;
    for (std::size_t i = 0; i < kFieldCount; ++i) {
      if (name == kFieldNames[i]) pending_ = static_cast<Field>(i);
    }
    if (pending_ == kOther) return true;
    if (seen_[pending_]) return false;
    seen_[pending_] = true;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  enum class Kind { kInteger, kString, kOther };

  // The field that the value now arriving at the top level fills, or kOther.
  Field current_field() {
    if (is_object_) return pending_;
    if (index_ >= kFieldCount) return kFieldCount;
    return static_cast<Field>(index_++);
  }

  bool open(bool object) {
    if (depth_ == 0) {
      is_object_ = object;
    } else if (depth_ == 1) {
      // A nested value is fine only as the value of a member the record does not know.
      const Field field = current_field();
      if (field != kOther) return false;
    }
    ++depth_;
    return true;
  }

  bool close() {
    --depth_;
    if (depth_ == 0) done_ = true;
    return true;
  }

  bool scalar(Kind kind, std::int64_t integer, string_t* text) {
    if (depth_ == 0) return false;  // a bare scalar is no record
    if (depth_ > 1) return true;    // inside a skipped member
    switch (current_field()) {
      case kV:
        if (kind != Kind::kInteger || integer < 0 || integer > 255) return false;
        record_.v = static_cast<std::uint8_t>(integer);
        return true;
      case kUserId:
        if (kind != Kind::kString) return false;
        record_.user_id = std::move(*text);
        return true;
      case kRefreshToken:
        if (kind != Kind::kString) return false;
        record_.refresh_token = std::move(*text);
        return true;
      case kUpdatedAt:
        if (kind != Kind::kInteger) return false;
        record_.updated_at = integer;
        return true;
      case kOther:
        return true;
      case kFieldCount:
        return false;  // a fifth array element
    }
    return false;
  }

  SharedRecord record_{0, {}, {}, 0};
  std::array<bool, kFieldCount> seen_{};
  Field pending_ = kOther;
  std::size_t index_ = 0;
  std::size_t depth_ = 0;
  bool is_object_ = false;
  bool done_ = false;
};

// A JSON string literal. A valid record never needs an escape; the non-throwing error handler
// only keeps a hand-made record with bytes that are not UTF-8 from throwing out of here.
std::string json_string(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

bool is_token_text(std::string_view text) {
  for (unsigned char ch : text) {
    if (!is_token_char(ch)) return false;
  }
  return true;
}

std::optional<SharedRecord> build_shared_record(std::string_view user_id,
                                                std::string_view refresh_token) {
  if (!is_user_id(user_id) || !is_refresh_token(refresh_token)) return std::nullopt;
  return SharedRecord{kSharedRecordVersion, std::string(user_id), std::string(refresh_token),
                      now_millis()};
}

std::string shared_record_to_json(const SharedRecord& record) {
  std::string text;
  text.reserve(128);
  text += R"({"v":)";
  text += std::to_string(record.v);
  text += R"(,"user_id":)";
  text += json_string(record.user_id);
  text += R"(,"refresh_token":)";
  text += json_string(record.refresh_token);
  text += R"(,"updated_at":)";
  text += std::to_string(record.updated_at);
  text += '}';
  return text;
}

std::optional<SharedRecord> parse_shared_record(std::string_view text) {
  // nlohmann skips a leading byte-order mark, but JSON's white space does not include it.
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  RecordReader reader;
  bool parsed = false;
  try {
    parsed = nlohmann::json::sax_parse(text, &reader, nlohmann::json::input_format_t::json,
                                       /*strict=*/true);
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
  if (!parsed) return std::nullopt;
  auto record = reader.result();
  if (!record || !meets_record_rules(*record)) return std::nullopt;
  return record;
}

}  // namespace quillet::signin

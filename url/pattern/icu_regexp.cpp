#include "url/pattern/icu_regexp.hpp"

#include <unicode/uregex.h>
#include <unicode/utext.h>

#include <cstdint>
#include <mutex>

#include "url/pattern/code_points.hpp"
#include "url/pattern/pattern_errors.hpp"

namespace url::pattern {

namespace {

// Engine steps allowed for one match: ICU counts them in units of a few thousand operations,
// so this stops a runaway backtrack after some milliseconds, not seconds.
constexpr std::int32_t kTimeLimitSteps = 50;
// Heap bytes for the backtracking stack of one match.
constexpr std::int32_t kStackLimitBytes = 1 << 20;
// Matchers kept for reuse per expression; threads beyond this clone and drop their own.
constexpr std::size_t kIdleMatchers = 8;

struct RegexCloser {
  void operator()(URegularExpression* regex) const { uregex_close(regex); }
};
using RegexPtr = std::unique_ptr<URegularExpression, RegexCloser>;

// Caps time and backtracking; ICU keeps these per matcher, so every clone needs them again.
bool apply_limits(URegularExpression* regex) {
  UErrorCode status = U_ZERO_ERROR;
  uregex_setTimeLimit(regex, kTimeLimitSteps, &status);
  uregex_setStackLimit(regex, kStackLimitBytes, &status);
  return U_SUCCESS(status);
}

// The ASCII sets ECMAScript gives these class escapes, where ICU's would take any Unicode
// digit or letter.
const char* ascii_class_escape(char c) {
  switch (c) {
    case 'd':
      return "[0-9]";
    case 'D':
      return "[^0-9]";
    case 'w':
      return "[a-zA-Z0-9_]";
    case 'W':
      return "[^a-zA-Z0-9_]";
    default:
      return nullptr;
  }
}

// The escapes an ECMAScript expression with the "u" or "v" flag admits (besides those rewritten
// above); ICU knows more ("\\h", "\\Q", "\\N{...}"), which ECMAScript rejects as syntax errors.
// https://tc39.es/ecma262/#prod-CharacterEscape
bool is_ecmascript_escape(char c, bool in_class) {
  constexpr std::string_view kLetters = "dDsSwWpPfnrtcxuk";
  constexpr std::string_view kSyntax = "^$\\.*+?()[]{}|/";
  // Inside a "v" class the reserved double punctuators may be escaped one by one, and "-".
  constexpr std::string_view kClassPunctuators = "-&!#%,:;<=>@`~";
  if (kLetters.find(c) != std::string_view::npos) return true;
  if (kSyntax.find(c) != std::string_view::npos) return true;
  if (in_class) return kClassPunctuators.find(c) != std::string_view::npos;
  // Outside a class: word boundaries and back references.
  return c == 'b' || c == 'B' || (c >= '1' && c <= '9');
}

// A UTF-8 text for ICU to read in place, closed on every path.
class Utf8Text {
 public:
  explicit Utf8Text(std::string_view input) {
    UErrorCode status = U_ZERO_ERROR;
    text_ =
        utext_openUTF8(&storage_, input.data(), static_cast<std::int64_t>(input.size()), &status);
    if (U_FAILURE(status)) text_ = nullptr;
  }
  ~Utf8Text() {
    if (text_ != nullptr) utext_close(text_);
  }
  Utf8Text(const Utf8Text&) = delete;
  Utf8Text& operator=(const Utf8Text&) = delete;
  UText* get() { return text_; }

 private:
  UText storage_ = UTEXT_INITIALIZER;
  UText* text_ = nullptr;
};

}  // namespace

std::expected<std::string, PatternError> to_icu_syntax(std::string_view source) {
  const auto invalid = std::unexpected(PatternError{errors::kInvalidRegularExpression});
  std::string out;
  out.reserve(source.size() + 16);
  int class_depth = 0;
  for (std::size_t i = 0; i < source.size(); ++i) {
    const char c = source[i];
    if (c == '\\') {
      if (i + 1 >= source.size()) return invalid;
      const char next = source[i + 1];
      ++i;
      if (const char* set = ascii_class_escape(next)) {
        // Inside a class ICU reads a nested set as a union, so the same text serves both.
        out += set;
        continue;
      }
      switch (next) {
        case 'u':
          if (i + 1 < source.size() && source[i + 1] == '{') {
            out += "\\x{";
            ++i;
            continue;
          }
          break;
        case 'v':  // ICU's "\v" is any vertical space
          out += "\\x{0B}";
          continue;
        case '0':  // ICU's "\0" starts an octal number
          if (i + 1 < source.size() && source[i + 1] >= '0' && source[i + 1] <= '9') {
            return invalid;
          }
          out += "\\x{0}";
          continue;
        case 'b':  // a backspace inside a class, a word boundary outside
          if (class_depth > 0) {
            out += "\\x{08}";
            continue;
          }
          break;
        default:
          break;
      }
      if (!is_ecmascript_escape(next, class_depth > 0)) return invalid;
      out += c;
      out += next;
      continue;
    }
    if (class_depth > 0) {
      // With the "v" flag these must be escaped inside a class, and doubled punctuators other
      // than the "&&" and "--" operators are reserved; ICU would take them as literals.
      if (std::string_view("(){}/|").find(c) != std::string_view::npos) return invalid;
      if (i + 1 < source.size() && source[i + 1] == c && c != '&' && c != '-' &&
          std::string_view("!#$%*+,.:;<=>?@^`~").find(c) != std::string_view::npos) {
        return invalid;
      }
      if (c == '[') {
        ++class_depth;
        out += c;
        if (i + 1 < source.size() && source[i + 1] == '^') out += source[++i];
        continue;
      }
      if (c == ']') --class_depth;
      out += c;
      continue;
    }
    // Outside a class a brace only spells a quantifier and a "]" is never a literal, as the
    // "u" and "v" flags read them; ICU accepts a lone "]".
    if (c == '{') {
      const std::size_t close = source.find('}', i);
      if (close == std::string_view::npos) return invalid;
      const std::string_view bounds = source.substr(i + 1, close - i - 1);
      const std::size_t comma = bounds.find(',');
      const std::string_view low = bounds.substr(0, comma);
      const std::string_view high =
          comma == std::string_view::npos ? std::string_view() : bounds.substr(comma + 1);
      auto all_digits = [](std::string_view text) {
        return text.find_first_not_of("0123456789") == std::string_view::npos;
      };
      if (low.empty() || !all_digits(low) || !all_digits(high)) return invalid;
      out += source.substr(i, close - i + 1);
      i = close;
      continue;
    }
    if (c == '}' || c == ']') return invalid;
    if (c == '[') {
      if (source.substr(i, 3) == "[^]") {
        out += "[\\x{0}-\\x{10FFFF}]";
        i += 2;
        continue;
      }
      if (source.substr(i, 2) == "[]") {
        out += "[^\\x{0}-\\x{10FFFF}]";
        i += 1;
        continue;
      }
      ++class_depth;
      out += c;
      if (i + 1 < source.size() && source[i + 1] == '^') out += source[++i];
      continue;
    }
    if (c == '.') {
      // ECMAScript's "." stops only at LF, CR, U+2028 and U+2029; ICU's also at VT, FF, NEL.
      out += "[^\\n\\r\\x{2028}\\x{2029}]";
      continue;
    }
    if (c == '$') {
      // ECMAScript's "$" is the end of the input; ICU's also matches before a final newline.
      out += "\\z";
      continue;
    }
    out += c;
  }
  return out;
}

struct IcuRegexp::Shared {
  RegexPtr prototype;  // only ever cloned, never matched
  std::mutex mutex;
  std::vector<RegexPtr> idle;

  RegexPtr acquire() {
    std::lock_guard lock(mutex);
    if (!idle.empty()) {
      RegexPtr regex = std::move(idle.back());
      idle.pop_back();
      return regex;
    }
    UErrorCode status = U_ZERO_ERROR;
    RegexPtr regex(uregex_clone(prototype.get(), &status));
    if (U_FAILURE(status) || !apply_limits(regex.get())) return nullptr;
    return regex;
  }

  void release(RegexPtr regex) {
    std::lock_guard lock(mutex);
    if (idle.size() < kIdleMatchers) idle.push_back(std::move(regex));
  }
};

IcuRegexp::IcuRegexp(std::unique_ptr<Shared> shared) : shared_(std::move(shared)) {}
IcuRegexp::IcuRegexp() = default;
IcuRegexp::IcuRegexp(IcuRegexp&&) noexcept = default;
IcuRegexp& IcuRegexp::operator=(IcuRegexp&&) noexcept = default;
IcuRegexp::~IcuRegexp() = default;

std::expected<IcuRegexp, PatternError> IcuRegexp::compile(std::string_view ecmascript,
                                                          bool ignore_case) {
  auto icu = to_icu_syntax(ecmascript);
  if (!icu) return std::unexpected(icu.error());
  // Canonicalized fixed text is ASCII, but the expression is converted as the UTF-8 it is.
  std::u16string pattern;
  pattern.reserve(icu->size());
  for (char32_t code_point : to_code_points(*icu)) {
    if (code_point < 0x10000) {
      pattern.push_back(static_cast<char16_t>(code_point));
    } else {
      pattern.push_back(static_cast<char16_t>(0xD7C0 + (code_point >> 10)));
      pattern.push_back(static_cast<char16_t>(0xDC00 | (code_point & 0x3FF)));
    }
  }
  std::uint32_t flags = UREGEX_ERROR_ON_UNKNOWN_ESCAPES;
  if (ignore_case) flags |= UREGEX_CASE_INSENSITIVE;
  UParseError parse_error{};
  UErrorCode status = U_ZERO_ERROR;
  RegexPtr regex(uregex_open(pattern.data(), static_cast<std::int32_t>(pattern.size()), flags,
                             &parse_error, &status));
  if (U_FAILURE(status) || regex == nullptr) {
    return std::unexpected(PatternError{errors::kInvalidRegularExpression});
  }
  auto shared = std::make_unique<Shared>();
  shared->prototype = std::move(regex);
  return IcuRegexp(std::move(shared));
}

std::expected<std::optional<Captures>, MatchError> IcuRegexp::exec(std::string_view input,
                                                                   std::size_t group_count) const {
  if (shared_ == nullptr) return std::unexpected(MatchError{errors::kRegexFailure});
  RegexPtr regex = shared_->acquire();
  if (regex == nullptr) return std::unexpected(MatchError{errors::kRegexFailure});
  Utf8Text text(input);
  if (text.get() == nullptr) {
    shared_->release(std::move(regex));
    return std::unexpected(MatchError{errors::kRegexFailure});
  }
  UErrorCode status = U_ZERO_ERROR;
  uregex_setUText(regex.get(), text.get(), &status);
  const bool matched = U_SUCCESS(status) && uregex_matches64(regex.get(), -1, &status) != 0;
  std::optional<Captures> result;
  if (U_SUCCESS(status) && matched) {
    Captures captures;
    captures.reserve(group_count);
    for (std::size_t group = 1; group <= group_count && U_SUCCESS(status); ++group) {
      const auto number = static_cast<std::int32_t>(group);
      const std::int64_t start = uregex_start64(regex.get(), number, &status);
      const std::int64_t end = uregex_end64(regex.get(), number, &status);
      if (U_FAILURE(status) || start < 0) {
        captures.emplace_back(std::nullopt);
      } else {
        captures.emplace_back(
            input.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
      }
    }
    result = std::move(captures);
  }
  // Detach the text before it goes out of scope, then hand the matcher back.
  UErrorCode detach_status = U_ZERO_ERROR;
  static constexpr UChar kEmpty[] = {0};
  uregex_setText(regex.get(), kEmpty, 0, &detach_status);
  shared_->release(std::move(regex));
  if (status == U_REGEX_TIME_OUT || status == U_REGEX_STACK_OVERFLOW) {
    return std::unexpected(MatchError{errors::kRegexLimit});
  }
  if (U_FAILURE(status)) return std::unexpected(MatchError{errors::kRegexFailure});
  return result;
}

}  // namespace url::pattern

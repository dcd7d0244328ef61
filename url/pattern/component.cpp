/*
 * Compiles one component's pattern string into a Component and matches input against it.
 * Compilation parses the string into parts, generates and compiles a regular expression from them,
 * and picks a fast path when the part list is simple enough for plain string comparison. At match
 * time exec and test switch on that stored choice and run the expression only for FastPath::None.
 * Their cases mirror each other, so a change to a shortcut in one belongs in the other too.
 */
#include "url/pattern/component.hpp"

#include <array>
#include <cstdint>
#include <cstring>

#include "url/pattern/pattern_errors.hpp"
#include "url/pattern/regexp_generation.hpp"

namespace url::pattern {

namespace {

// https://url.spec.whatwg.org/#special-scheme
constexpr std::array<std::string_view, 6> kSpecialSchemes = {"ftp",   "file", "http",
                                                             "https", "ws",   "wss"};

// The code points ECMAScript's "." does not match: LF, CR, U+2028 and U+2029.
// Whether any byte of `word` is `byte`: the classic zero-byte test on word ^ byte repeated.
constexpr bool word_has_byte(std::uint64_t word, unsigned char byte) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  const std::uint64_t x = word ^ (kOnes * byte);
  // A matching byte is zero in x; subtracting one borrows and sets its high bit, while ~x discards
  // bytes whose high bit was already set. A borrow can also mark a byte above a real zero, which
  // does not change the yes or no answer.
  return ((x - kOnes) & ~x & kHighs) != 0;
}

bool has_line_terminator_from(std::string_view text, std::size_t i) {
  const std::size_t size = text.size();
  for (; i < size; ++i) {
    const char c = text[i];
    if (c == '\n' || c == '\r') return true;
    // U+2028 and U+2029 are E2 80 A8 and E2 80 A9 in UTF-8.
    if (c == '\xE2' && i + 2 < size && text[i + 1] == '\x80' &&
        (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
      return true;
    }
  }
  return false;
}

// This runs on every wildcard component of every match, so it skips eight bytes at a time
// until one of them could start a line terminator.
bool has_line_terminator(std::string_view text) {
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    // memcpy permits an unaligned read. Byte order is irrelevant, as only the presence of a byte
    // is asked.
    std::memcpy(&word, text.data() + i, sizeof word);
    if (word_has_byte(word, '\n') || word_has_byte(word, '\r') || word_has_byte(word, 0xE2)) {
      // A hit on 0xE2 may be another character, such as U+2019 (E2 80 99), so the bytewise scan
      // decides. It runs to the end of the text, which also covers a sequence that crosses into
      // the next word.
      return has_line_terminator_from(text, i);
    }
  }
  return has_line_terminator_from(text, i);
}

bool is_plain_full_wildcard(const Part& part) {
  return part.type == PartType::FullWildcard && part.modifier == Modifier::None &&
         part.prefix.empty() && part.suffix.empty();
}

bool is_plain_fixed_text(const Part& part) {
  return part.type == PartType::FixedText && part.modifier == Modifier::None;
}

// Case-insensitive fixed text follows Unicode case folding, so it stays with the expression.
FastPath choose_fast_path(const PartList& part_list, const Options& options) {
  if (part_list.empty()) return FastPath::Empty;
  // Tested before ignore_case because a bare wildcard has no letters to fold.
  if (part_list.size() == 1 && is_plain_full_wildcard(part_list[0])) return FastPath::FullWildcard;
  if (options.ignore_case) return FastPath::None;
  if (part_list.size() == 1 && is_plain_fixed_text(part_list[0])) return FastPath::FixedText;
  if (part_list.size() == 2 && is_plain_full_wildcard(part_list[0]) &&
      is_plain_fixed_text(part_list[1])) {
    return FastPath::FullWildcardThenFixed;
  }
  return FastPath::None;
}

}  // namespace

std::expected<std::optional<Captures>, MatchError> Component::exec(std::string_view input) const {
  switch (fast_path) {
    case FastPath::Empty:
      // The inner nullopt means no match, whereas an empty Captures is a match without groups.
      if (!input.empty()) return std::nullopt;
      return Captures{};
    case FastPath::FixedText:
      if (input != fixed_text) return std::nullopt;
      return Captures{};
    case FastPath::FullWildcard:
      if (has_line_terminator(input)) return std::nullopt;
      return Captures{input};
    case FastPath::FullWildcardThenFixed: {
      // The greedy wildcard leaves exactly the fixed text at the end.
      if (!input.ends_with(fixed_text)) return std::nullopt;
      // With fixed text ".png", the input "a.png.png" leaves "a.png" as the capture. Only this
      // rest is checked for line terminators, since the fixed part has already compared equal.
      const std::string_view rest = input.substr(0, input.size() - fixed_text.size());
      if (has_line_terminator(rest)) return std::nullopt;
      return Captures{rest};
    }
    case FastPath::None:
      break;
  }
  return exec_regular_expression(input);
}

std::expected<bool, MatchError> Component::test(std::string_view input) const {
  switch (fast_path) {
    case FastPath::Empty:
      return input.empty();
    case FastPath::FixedText:
      return input == fixed_text;
    case FastPath::FullWildcard:
      return !has_line_terminator(input);
    case FastPath::FullWildcardThenFixed:
      return input.ends_with(fixed_text) &&
             !has_line_terminator(input.substr(0, input.size() - fixed_text.size()));
    case FastPath::None:
      break;
  }
  // Zero groups are requested because only the outcome matters here.
  auto result = regular_expression.exec(input, 0);
  if (!result) return std::unexpected(result.error());
  // This asks the optional inside the expected, so false means the expression ran and did not
  // match.
  return result->has_value();
}

std::expected<std::optional<Captures>, MatchError> Component::exec_regular_expression(
    std::string_view input) const {
  auto result = regular_expression.exec(input, group_name_list.size());
  if (result && *result) {
    Captures& captures = **result;
    for (std::size_t index = 0; index < captures.size(); ++index) {
      // In ECMAScript an optional group that consumes nothing stays undefined, so its empty
      // capture becomes nullopt. The index is shared with empty_is_undefined, which needs an entry
      // for every capture.
      if (empty_is_undefined[index] && captures[index] && captures[index]->empty()) {
        captures[index] = std::nullopt;
      }
    }
  }
  return result;
}

std::expected<Component, PatternError> compile_a_component(std::string_view input,
                                                           EncodingCallback encoding_callback,
                                                           const Options& options) {
  // 1.
  auto part_list = parse_a_pattern_string(input, options, encoding_callback);
  if (!part_list) return std::unexpected(part_list.error());
  // 2.
  auto [regular_expression_string, name_list] =
      generate_a_regular_expression_and_name_list(*part_list, options);
  // 3-6. Flags "v", or "vi" when ignoring case; an expression that does not compile is an
  // error now, not at match time.
  auto regular_expression = IcuRegexp::compile(regular_expression_string, options.ignore_case);
  if (!regular_expression) return std::unexpected(regular_expression.error());
  // 7.
  std::string pattern_string = generate_a_pattern_string(*part_list, options);
  // 8-9.
  bool has_regexp_groups = false;
  // One entry per part that is not fixed text, in part order, to line up with the captures. Fixed
  // text, a plain wildcard and an optional group without prefix or suffix give {false, true}.
  std::vector<bool> empty_is_undefined;
  for (const Part& part : *part_list) {
    if (part.type == PartType::Regexp) has_regexp_groups = true;
    if (part.type != PartType::FixedText) {
      empty_is_undefined.push_back(part.modifier == Modifier::Optional && part.prefix.empty() &&
                                   part.suffix.empty());
    }
  }
  // 10.
  const FastPath fast_path = choose_fast_path(*part_list, options);
  std::string fixed_text;
  // The index follows the shape choose_fast_path accepted: the text is the sole part here, and the
  // second part after a wildcard.
  if (fast_path == FastPath::FixedText) fixed_text = (*part_list)[0].value;
  if (fast_path == FastPath::FullWildcardThenFixed) fixed_text = (*part_list)[1].value;
  return Component{std::move(pattern_string), std::move(regular_expression_string),
                   std::move(name_list),      std::move(empty_is_undefined),
                   has_regexp_groups,         fast_path,
                   std::move(fixed_text),     std::move(*regular_expression)};
}

// Stops at the first scheme that matches: a protocol of "http" fails on "ftp" and "file", then
// succeeds. A match error ends the search and is reported as a PatternError, not as a mismatch.
std::expected<bool, PatternError> protocol_component_matches_a_special_scheme(
    const Component& protocol_component) {
  // 1-2. Try each special scheme.
  for (std::string_view scheme : kSpecialSchemes) {
    auto test_result = protocol_component.exec(scheme);
    if (!test_result) return std::unexpected(PatternError{errors::kRegexLimit});
    if (*test_result) return true;
  }
  // 3.
  return false;
}

}  // namespace url::pattern

// Pattern strings: parsing into part lists and writing part lists back as pattern strings.
// https://urlpattern.spec.whatwg.org/#pattern-strings
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "url/pattern/url_pattern.hpp"

namespace url::pattern {

// https://urlpattern.spec.whatwg.org/#part-type
enum class PartType { FixedText, Regexp, SegmentWildcard, FullWildcard };

// https://urlpattern.spec.whatwg.org/#part-modifier
enum class Modifier { None, Optional, ZeroOrMore, OneOrMore };

// https://urlpattern.spec.whatwg.org/#part
struct Part {
  // Decides how value is read, and whether the part is a group at all: FixedText parts have no
  // name, prefix or suffix.
  PartType type = PartType::FixedText;
  // Encoded text for FixedText and the expression source for Regexp. The parser leaves it empty
  // for both wildcards.
  std::string value;
  Modifier modifier = Modifier::None;
  // Given name or decimal number as text, unique among the groups of a parsed list; empty for
  // FixedText.
  std::string name;
  // Encoded text that belongs to the group, so a modifier covers it: in "/:id?" the slash is
  // optional together with the id.
  std::string prefix;
  std::string suffix;
  // Compares all six fields, so parts that differ just in an automatic name are unequal.
  friend bool operator==(const Part&, const Part&) = default;
};

using PartList = std::vector<Part>;

// https://urlpattern.spec.whatwg.org/#options
struct Options {
  // A view that does not own its text, so the characters must outlive the options; the presets
  // below use string literals. A segment wildcard stops at this code point.
  std::string_view delimiter_code_point;  // one ASCII code point or empty
  // When empty, no character outside braces becomes a group's prefix; it stays in the fixed text.
  std::string_view prefix_code_point;     // one ASCII code point or empty
  bool ignore_case = false;
};

// https://urlpattern.spec.whatwg.org/#default-options
inline constexpr Options kDefaultOptions{"", "", false};
// https://urlpattern.spec.whatwg.org/#hostname-options
inline constexpr Options kHostnameOptions{".", "", false};
// https://urlpattern.spec.whatwg.org/#pathname-options
inline constexpr Options kPathnameOptions{"/", "/", false};

// https://urlpattern.spec.whatwg.org/#encoding-callback
using EncodingCallback = std::expected<std::string, PatternError> (*)(std::string_view input);

// https://urlpattern.spec.whatwg.org/#full-wildcard-regexp-value
inline constexpr std::string_view kFullWildcardRegexpValue = ".*";

// https://urlpattern.spec.whatwg.org/#parse-a-pattern-string
std::expected<PartList, PatternError> parse_a_pattern_string(std::string_view input,
                                                             const Options& options,
                                                             EncodingCallback encoding_callback);

// https://urlpattern.spec.whatwg.org/#generate-a-segment-wildcard-regexp
std::string generate_a_segment_wildcard_regexp(const Options& options);

// https://urlpattern.spec.whatwg.org/#generate-a-pattern-string
std::string generate_a_pattern_string(const PartList& part_list, const Options& options);

// https://urlpattern.spec.whatwg.org/#escape-a-pattern-string
std::string escape_a_pattern_string(std::string_view input);

// https://urlpattern.spec.whatwg.org/#escape-a-regexp-string
std::string escape_a_regexp_string(std::string_view input);

// https://urlpattern.spec.whatwg.org/#convert-a-modifier-to-a-string
std::string_view convert_a_modifier_to_a_string(Modifier modifier);

}  // namespace url::pattern

// Wildcard patterns for window and web-view labels.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::manifest {

enum class LabelPatternError {
  kUnclosedSet,  // a "[" without its "]"
  kBadRange,     // a range such as "z-a" whose ends are out of order
};
std::string_view describe(LabelPatternError error);

// A compiled pattern: the whole label must match the whole pattern, case-sensitively. "*" matches
// any run of characters (also none), "?" one character, "[...]" one character of the set and
// "[!...]" one character outside it; every other character matches itself. As in shell globs, a
// "]" right after "[" or "[!" is a member, and "a-z" inside a set is a range. Characters are
// Unicode scalar values, so "?" never splits a multi-byte letter.
class LabelPattern {
 public:
  struct Range {
    char32_t first;
    char32_t last;
  };
  struct Token {
    enum class Kind { kLiteral, kAnyOne, kAnyRun, kSet };
    Kind kind = Kind::kLiteral;
    char32_t literal = 0;
    bool negated = false;
    std::vector<Range> set;
  };

  LabelPattern(std::string source, std::vector<Token> tokens);

  const std::string& source() const { return source_; }
  bool matches(std::string_view label) const;

 private:
  // Admission tests every grant's patterns on every call, and the patterns this program writes
  // are ASCII literals with at most a final "*". Those compare bytes: an ASCII byte of a label
  // reads as itself, and no byte of a multi-byte or ill-formed sequence is ASCII, so the answer
  // is the one the character-wise match would give.
  enum class Shape { kExact, kPrefix, kGeneral };

  std::string source_;
  std::vector<Token> tokens_;
  Shape shape_ = Shape::kGeneral;
  std::string literal_;  // the literal bytes of kExact and kPrefix
};

std::expected<LabelPattern, LabelPatternError> compile_label_pattern(std::string_view text);

}  // namespace quillet::manifest

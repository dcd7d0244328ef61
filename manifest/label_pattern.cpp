#include "manifest/label_pattern.hpp"

#include <algorithm>

#include "platform/os/utf8.hpp"

namespace quillet::manifest {
namespace {

using Decoded = os::Utf8Sequence;

// One UTF-8 sequence at the start of `text` (not empty). An ill-formed byte reads as U+FFFD on
// its own, so every label and pattern has a well-defined reading.
Decoded decode_one(std::string_view text) {
  return os::decode_first_utf8(text).value_or(Decoded{U'\uFFFD', 1});
}

bool token_matches(const LabelPattern::Token& token, char32_t c) {
  using Kind = LabelPattern::Token::Kind;
  switch (token.kind) {
    case Kind::kLiteral:
      return token.literal == c;
    case Kind::kAnyOne:
      return true;
    case Kind::kSet: {
      const bool member = std::ranges::any_of(
          token.set, [c](const LabelPattern::Range& r) { return r.first <= c && c <= r.last; });
      return member != token.negated;
    }
    case Kind::kAnyRun:
      return false;
  }
  return false;
}

LabelPattern::Token make_token(LabelPattern::Token::Kind kind, char32_t literal = 0) {
  LabelPattern::Token token;
  token.kind = kind;
  token.literal = literal;
  return token;
}

}  // namespace

std::string_view describe(LabelPatternError error) {
  switch (error) {
    case LabelPatternError::kUnclosedSet:
      return "a character set is not closed by \"]\"";
    case LabelPatternError::kBadRange:
      return "a character range ends before it starts";
  }
  return "invalid label pattern";
}

std::expected<LabelPattern, LabelPatternError> compile_label_pattern(std::string_view text) {
  using Kind = LabelPattern::Token::Kind;
  std::vector<LabelPattern::Token> tokens;
  std::size_t i = 0;
  const auto next = [&] {
    const Decoded d = decode_one(text.substr(i));
    i += d.length;
    return d.code_point;
  };
  while (i < text.size()) {
    const char32_t c = next();
    if (c == U'*') {
      tokens.push_back(make_token(Kind::kAnyRun));
    } else if (c == U'?') {
      tokens.push_back(make_token(Kind::kAnyOne));
    } else if (c == U'[') {
      LabelPattern::Token set = make_token(Kind::kSet);
      if (i < text.size() && text[i] == '!') {
        set.negated = true;
        ++i;
      }
      std::vector<char32_t> members;
      bool closed = false;
      while (i < text.size()) {
        const char32_t m = next();
        if (m == U']' && !members.empty()) {
          closed = true;
          break;
        }
        members.push_back(m);
      }
      if (!closed) return std::unexpected(LabelPatternError::kUnclosedSet);
      // A "-" between two members makes a range; at either end it is itself.
      for (std::size_t k = 0; k < members.size(); ++k) {
        if (k + 2 < members.size() && members[k + 1] == U'-') {
          if (members[k] > members[k + 2]) return std::unexpected(LabelPatternError::kBadRange);
          set.set.push_back({members[k], members[k + 2]});
          k += 2;
        } else {
          set.set.push_back({members[k], members[k]});
        }
      }
      tokens.push_back(std::move(set));
    } else {
      tokens.push_back(make_token(Kind::kLiteral, c));
    }
  }
  return LabelPattern(std::string(text), std::move(tokens));
}

LabelPattern::LabelPattern(std::string source, std::vector<Token> tokens)
    : source_(std::move(source)), tokens_(std::move(tokens)) {
  std::size_t literals = 0;
  while (literals < tokens_.size() && tokens_[literals].kind == Token::Kind::kLiteral &&
         tokens_[literals].literal < 0x80) {
    literal_.push_back(static_cast<char>(tokens_[literals].literal));
    ++literals;
  }
  if (literals == tokens_.size()) {
    shape_ = Shape::kExact;
  } else if (literals + 1 == tokens_.size() && tokens_.back().kind == Token::Kind::kAnyRun) {
    shape_ = Shape::kPrefix;
  } else {
    literal_.clear();
  }
}

// Iterative wildcard matching: on a mismatch, the latest "*" takes one more character and the
// rest is tried again. Linear in the label for each "*", and never recursive.
bool LabelPattern::matches(std::string_view label) const {
  if (shape_ == Shape::kExact) return label == literal_;
  if (shape_ == Shape::kPrefix) return label.starts_with(literal_);

  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t t = 0;
  std::size_t l = 0;
  std::size_t star_token = kNone;
  std::size_t star_label = 0;
  while (l < label.size()) {
    if (t < tokens_.size() && tokens_[t].kind == Token::Kind::kAnyRun) {
      star_token = t++;
      star_label = l;
      continue;
    }
    const Decoded d = decode_one(label.substr(l));
    if (t < tokens_.size() && token_matches(tokens_[t], d.code_point)) {
      ++t;
      l += d.length;
      continue;
    }
    if (star_token == kNone) return false;
    t = star_token + 1;
    star_label += decode_one(label.substr(star_label)).length;
    l = star_label;
  }
  while (t < tokens_.size() && tokens_[t].kind == Token::Kind::kAnyRun) ++t;
  return t == tokens_.size();
}

}  // namespace quillet::manifest

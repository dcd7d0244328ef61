/*
 * Turns pattern strings into part lists and writes part lists back as pattern strings. Parsing
 * tokenizes the input strictly, then PatternParser walks the tokens once, gathering plain text in
 * a pending buffer and flushing it as a FixedText part before a group is added. Text goes through
 * the caller's encoding callback on its way into a part. The generator reverses this, adding
 * braces and escapes where plain concatenation would parse back differently. Both directions build
 * the segment wildcard from the same options, so a list should be written with the options it was
 * parsed with.
 */
#include "url/pattern/pattern_parser.hpp"

#include <cstddef>
#include <optional>

#include "url/pattern/code_points.hpp"
#include "url/pattern/pattern_errors.hpp"
#include "url/pattern/tokenizer.hpp"

namespace url::pattern {

namespace {

// Tells numbered groups from named ones: automatic names are decimal numbers, and a valid name
// cannot start with a digit.
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// https://urlpattern.spec.whatwg.org/#pattern-parser
class PatternParser {
 public:
  // The segment wildcard is computed once by the caller, since it is compared against the
  // expression of each group.
  PatternParser(std::vector<Token> token_list, EncodingCallback encoding_callback,
                std::string segment_wildcard_regexp)
      : token_list_(std::move(token_list)),
        encoding_callback_(encoding_callback),
        segment_wildcard_regexp_(std::move(segment_wildcard_regexp)) {}

  // The loop of https://urlpattern.spec.whatwg.org/#parse-a-pattern-string, steps 3 and 4.
  std::expected<PartList, PatternError> run(const Options& options) {
    // 3. While the index is inside the token list:
    while (index_ < token_list_.size()) {
      // 3.1-3.3. Look for <prefix char><name><regexp><modifier>.
      const Token* char_token = try_to_consume_a_token(TokenType::Char);
      // The character before a group may be its prefix, so it is taken first and the name or
      // regexp is tried after it.
      const Token* name_token = try_to_consume_a_token(TokenType::Name);
      const Token* regexp_or_wildcard_token = try_to_consume_a_regexp_or_wildcard_token(name_token);
      // 3.4. A matching group is added at once.
      if (name_token != nullptr || regexp_or_wildcard_token != nullptr) {
        // With pathname options, "/:id" keeps "/" as the prefix of the group. In "a:id" the "a" is
        // not the prefix code point, so it joins the pending text and the prefix ends up empty.
        std::string prefix;
        if (char_token != nullptr) prefix = char_token->value;
        if (!prefix.empty() && prefix != options.prefix_code_point) {
          pending_fixed_value_ += prefix;
          prefix.clear();
        }
        // Must come before the group is added, or the text in front of it would land after it in
        // the list.
        if (auto added = maybe_add_a_part_from_the_pending_fixed_value(); !added) {
          return std::unexpected(added.error());
        }
        const Token* modifier_token = try_to_consume_a_modifier_token();
        if (auto added =
                add_a_part(prefix, name_token, regexp_or_wildcard_token, "", modifier_token);
            !added) {
          return std::unexpected(added.error());
        }
        continue;
      }
      // 3.5-3.7. Otherwise buffer fixed text.
      const Token* fixed_token = char_token;
      // Escaped characters are tried after the group check, so "\/:id" leaves "/" in the fixed
      // text and never makes it a prefix.
      if (fixed_token == nullptr) fixed_token = try_to_consume_a_token(TokenType::EscapedChar);
      if (fixed_token != nullptr) {
        pending_fixed_value_ += fixed_token->value;
        continue;
      }
      // 3.8-3.9. Look for <open><char prefix><name><regexp><char suffix><close><modifier>.
      const Token* open_token = try_to_consume_a_token(TokenType::Open);
      if (open_token != nullptr) {
        // Inside braces the whole text run is the prefix, whatever the prefix code point:
        // "{-:id.}?" gives prefix "-", name "id", suffix "." and Optional.
        std::string prefix = consume_text();
        name_token = try_to_consume_a_token(TokenType::Name);
        regexp_or_wildcard_token = try_to_consume_a_regexp_or_wildcard_token(name_token);
        // For a group of plain text such as "{foo}" the first consume_text has taken everything,
        // so this suffix is empty.
        std::string suffix = consume_text();
        if (try_to_consume_a_token(TokenType::Close) == nullptr) {
          return std::unexpected(PatternError{errors::kInvalidPatternSyntax});
        }
        const Token* modifier_token = try_to_consume_a_modifier_token();
        if (auto added =
                add_a_part(prefix, name_token, regexp_or_wildcard_token, suffix, modifier_token);
            !added) {
          return std::unexpected(added.error());
        }
        continue;
      }
      // 3.10.
      if (auto added = maybe_add_a_part_from_the_pending_fixed_value(); !added) {
        return std::unexpected(added.error());
      }
      // 3.11. Whatever is left must be the end.
      if (try_to_consume_a_token(TokenType::End) == nullptr) {
        // Reached, for example, by a modifier with nothing before it, as in "+a".
        return std::unexpected(PatternError{errors::kInvalidPatternSyntax});
      }
    }
    // 4.
    return std::move(part_list_);
  }

 private:
  // https://urlpattern.spec.whatwg.org/#try-to-consume-a-token
  const Token* try_to_consume_a_token(TokenType type) {
    // Reads without a bounds check: the token list has to finish with an End token, and index_
    // passes that token only when End itself is asked for.
    const Token& next_token = token_list_[index_];
    if (next_token.type != type) return nullptr;
    ++index_;
    return &next_token;
  }

  // https://urlpattern.spec.whatwg.org/#try-to-consume-a-modifier-token
  const Token* try_to_consume_a_modifier_token() {
    // "*" has its own token type because it can also be a wildcard, so it is tried separately from
    // "?" and "+".
    if (const Token* token = try_to_consume_a_token(TokenType::OtherModifier)) return token;
    return try_to_consume_a_token(TokenType::Asterisk);
  }

  // https://urlpattern.spec.whatwg.org/#try-to-consume-a-regexp-or-wildcard-token
  const Token* try_to_consume_a_regexp_or_wildcard_token(const Token* name_token) {
    const Token* token = try_to_consume_a_token(TokenType::Regexp);
    // After a name or regexp the asterisk is left for the modifier step: ":a*" is a repeated name,
    // while in "**" the first is the wildcard and the second its modifier.
    if (name_token == nullptr && token == nullptr) {
      token = try_to_consume_a_token(TokenType::Asterisk);
    }
    return token;
  }

  // https://urlpattern.spec.whatwg.org/#consume-text
  std::string consume_text() {
    std::string result;
    while (true) {
      const Token* token = try_to_consume_a_token(TokenType::Char);
      if (token == nullptr) token = try_to_consume_a_token(TokenType::EscapedChar);
      if (token == nullptr) break;
      result += token->value;
    }
    return result;
  }

  // https://urlpattern.spec.whatwg.org/#maybe-add-a-part-from-the-pending-fixed-value
  std::expected<void, PatternError> maybe_add_a_part_from_the_pending_fixed_value() {
    // 1.
    if (pending_fixed_value_.empty()) return {};
    // 2.
    auto encoded_value = encoding_callback_(pending_fixed_value_);
    // The pending text is still in place here, as it is cleared only after encoding succeeds.
    if (!encoded_value) return std::unexpected(encoded_value.error());
    // 3.
    pending_fixed_value_.clear();
    // 4-5.
    part_list_.push_back(
        Part{PartType::FixedText, std::move(*encoded_value), Modifier::None, "", "", ""});
    return {};
  }

  // https://urlpattern.spec.whatwg.org/#add-a-part
  std::expected<void, PatternError> add_a_part(const std::string& prefix, const Token* name_token,
                                               const Token* regexp_or_wildcard_token,
                                               const std::string& suffix,
                                               const Token* modifier_token) {
    // 1-2. The modifier.
    Modifier modifier = Modifier::None;
    if (modifier_token != nullptr) {
      if (modifier_token->value == "?") {
        modifier = Modifier::Optional;
      } else if (modifier_token->value == "*") {
        modifier = Modifier::ZeroOrMore;
      } else if (modifier_token->value == "+") {
        modifier = Modifier::OneOrMore;
      }
    }
    // 3. A "{foo}" grouping joins the neighbouring fixed text.
    if (name_token == nullptr && regexp_or_wildcard_token == nullptr &&
        modifier == Modifier::None) {
      // The text is not encoded yet, so "a{b}c" collects "abc" and reaches the callback as one
      // piece.
      pending_fixed_value_ += prefix;
      return {};
    }
    // 4.
    if (auto added = maybe_add_a_part_from_the_pending_fixed_value(); !added) return added;
    // 5. A "{foo}?" grouping is fixed text with a modifier.
    if (name_token == nullptr && regexp_or_wildcard_token == nullptr) {
      // An empty group with a modifier, "{}?", matches nothing of its own and adds no part.
      if (prefix.empty()) return {};
      auto encoded_value = encoding_callback_(prefix);
      if (!encoded_value) return std::unexpected(encoded_value.error());
      part_list_.push_back(
          Part{PartType::FixedText, std::move(*encoded_value), modifier, "", "", ""});
      return {};
    }
    // 6-9. The regular expression of the group.
    std::string regexp_value;
    if (regexp_or_wildcard_token == nullptr) {
      // A bare name such as ":id" matches one segment, up to the next delimiter.
      regexp_value = segment_wildcard_regexp_;
    } else if (regexp_or_wildcard_token->type == TokenType::Asterisk) {
      regexp_value = kFullWildcardRegexpValue;
    } else {
      regexp_value = regexp_or_wildcard_token->value;
    }
    // 10-12. The part type, so that an equivalent regexp reads as the wildcard it spells.
    PartType type = PartType::Regexp;
    // With pathname options "([^\/]+?)" becomes a SegmentWildcard, and "(.*)" a FullWildcard. The
    // value is cleared because the type alone now says what to match.
    if (regexp_value == segment_wildcard_regexp_) {
      type = PartType::SegmentWildcard;
      regexp_value.clear();
    } else if (regexp_value == kFullWildcardRegexpValue) {
      type = PartType::FullWildcard;
      regexp_value.clear();
    }
    // 13-15. The name, given or numbered.
    std::string name;
    if (name_token != nullptr) {
      name = name_token->value;
    } else if (regexp_or_wildcard_token != nullptr) {
      name = std::to_string(next_numeric_name_);
      ++next_numeric_name_;
    }
    // 16.
    if (is_a_duplicate_name(name)) {
      // The name is never empty here, so the empty names of FixedText parts cannot clash with it.
      return std::unexpected(PatternError{errors::kDuplicateGroupName});
    }
    // 17-18.
    auto encoded_prefix = encoding_callback_(prefix);
    // Prefix and suffix are encoded apart from each other and from the surrounding text, so the
    // callback sees short fragments, often empty ones.
    if (!encoded_prefix) return std::unexpected(encoded_prefix.error());
    auto encoded_suffix = encoding_callback_(suffix);
    if (!encoded_suffix) return std::unexpected(encoded_suffix.error());
    // 19-20.
    part_list_.push_back(Part{type, std::move(regexp_value), modifier, std::move(name),
                              std::move(*encoded_prefix), std::move(*encoded_suffix)});
    return {};
  }

  // https://urlpattern.spec.whatwg.org/#is-a-duplicate-name
  bool is_a_duplicate_name(const std::string& name) const {
    for (const Part& part : part_list_) {
      if (part.name == name) return true;
    }
    return false;
  }

  // Token pointers handed out during run point into this vector, so it must not change while
  // parsing.
  std::vector<Token> token_list_;
  EncodingCallback encoding_callback_;
  std::string segment_wildcard_regexp_;
  PartList part_list_;
  // Raw text seen since the last part was added, before encoding.
  std::string pending_fixed_value_;
  std::size_t index_ = 0;
  // Next automatic name for a group without one, counted from 0.
  std::size_t next_numeric_name_ = 0;
};

}  // namespace

std::expected<PartList, PatternError> parse_a_pattern_string(std::string_view input,
                                                             const Options& options,
                                                             EncodingCallback encoding_callback) {
  // 2. Strict tokens: a pattern string with a stray code point is an error.
  auto token_list = tokenize(to_code_points(input), TokenizePolicy::Strict);
  // A tokenizer error is passed on unchanged, before a parser exists.
  if (!token_list) return std::unexpected(token_list.error());
  // 1. The parser, with the segment wildcard of these options.
  PatternParser parser(std::move(*token_list), encoding_callback,
                       generate_a_segment_wildcard_regexp(options));
  // 3-4.
  return parser.run(options);
}

std::string generate_a_segment_wildcard_regexp(const Options& options) {
  // 1-4. "[^" + the escaped delimiter + "]+?"
  std::string result = "[^";
  // For the delimiter "/" the result is "[^\/]+?". The escape matters for delimiters that mean
  // something inside a character class.
  result += escape_a_regexp_string(options.delimiter_code_point);
  result += "]+?";
  return result;
}

// Works byte by byte, which suits UTF-8: the escaped characters are all ASCII and cannot occur
// inside a multi-byte sequence.
std::string escape_a_regexp_string(std::string_view input) {
  std::string result;
  result.reserve(input.size());
  for (char c : input) {
    switch (c) {
      case '.':
      case '+':
      case '*':
      case '?':
      case '^':
      case '$':
      case '{':
      case '}':
      case '(':
      case ')':
      case '[':
      case ']':
      case '|':
      case '/':
      case '\\':
        result.push_back('\\');
        break;
      default:
        break;
    }
    result.push_back(c);
  }
  return result;
}

// Escapes pattern syntax, a different set from the regexp one: "." and "/" stay as they are, while
// ":" is escaped because it starts a name. "a:b" becomes "a\:b".
std::string escape_a_pattern_string(std::string_view input) {
  std::string result;
  result.reserve(input.size());
  for (char c : input) {
    switch (c) {
      case '+':
      case '*':
      case '?':
      case ':':
      case '{':
      case '}':
      case '(':
      case ')':
      case '\\':
        result.push_back('\\');
        break;
      default:
        break;
    }
    result.push_back(c);
  }
  return result;
}

std::string_view convert_a_modifier_to_a_string(Modifier modifier) {
  switch (modifier) {
    case Modifier::ZeroOrMore:
      return "*";
    case Modifier::Optional:
      return "?";
    case Modifier::OneOrMore:
      return "+";
    case Modifier::None:
      break;
  }
  // None maps to an empty string, so callers can append the result without a check.
  return "";
}

std::string generate_a_pattern_string(const PartList& part_list, const Options& options) {
  // 1.
  std::string result;
  // 2-3. Each part with its neighbours.
  for (std::size_t index = 0; index < part_list.size(); ++index) {
    const Part& part = part_list[index];
    const Part* previous_part = index > 0 ? &part_list[index - 1] : nullptr;
    const Part* next_part = index + 1 < part_list.size() ? &part_list[index + 1] : nullptr;
    // 3.4. Fixed text.
    if (part.type == PartType::FixedText) {
      if (part.modifier == Modifier::None) {
        result += escape_a_pattern_string(part.value);
        continue;
      }
      // The braces make the modifier cover the whole text: "{foo}?" and not "foo?".
      result += "{";
      result += escape_a_pattern_string(part.value);
      result += "}";
      result += convert_a_modifier_to_a_string(part.modifier);
      continue;
    }
    // 3.5.
    const bool custom_name = !is_ascii_digit(part.name[0]);
    // 3.6.
    bool needs_grouping =
        !part.suffix.empty() || (!part.prefix.empty() && part.prefix != options.prefix_code_point);
    // 3.7. A name followed by text that could continue the name needs braces.
    if (!needs_grouping && custom_name && part.type == PartType::SegmentWildcard &&
        part.modifier == Modifier::None && next_part != nullptr && next_part->prefix.empty() &&
        next_part->suffix.empty()) {
      if (next_part->type == PartType::FixedText) {
        // ":id" followed by the text "foo" would read back as the name "idfoo", so it is written
        // "{:id}foo".
        needs_grouping = is_a_valid_name_code_point(first_code_point(next_part->value), false);
      } else {
        // An unnamed group right after a name would be taken as that name's expression: ":id(x)"
        // is one group, "{:id}(x)" is two.
        needs_grouping = is_ascii_digit(next_part->name[0]);
      }
    }
    // 3.8. So does a group right after text that ends in the prefix code point.
    if (!needs_grouping && part.prefix.empty() && previous_part != nullptr &&
        previous_part->type == PartType::FixedText && !options.prefix_code_point.empty() &&
        previous_part->value.ends_with(options.prefix_code_point)) {
      // In "/a/:id" the last slash would parse as the group's prefix. If the slash belongs to the
      // fixed text, "/a/{:id}" keeps it there.
      needs_grouping = true;
    }
    // 3.10-3.11.
    if (needs_grouping) result += "{";
    result += escape_a_pattern_string(part.prefix);
    // 3.12.
    if (custom_name) {
      result += ":";
      result += part.name;
    }
    // 3.13-3.15.
    if (part.type == PartType::Regexp) {
      result += "(";
      result += part.value;
      result += ")";
    } else if (part.type == PartType::SegmentWildcard && !custom_name) {
      // Without a name there is no short form, so the expression is spelled out; parsing turns it
      // back into a SegmentWildcard.
      result += "(";
      result += generate_a_segment_wildcard_regexp(options);
      result += ")";
    } else if (part.type == PartType::FullWildcard) {
      if (!custom_name &&
          (previous_part == nullptr || previous_part->type == PartType::FixedText ||
           previous_part->modifier != Modifier::None || needs_grouping || !part.prefix.empty())) {
        // The short form is used where "*" cannot be mistaken for a modifier of the part before
        // it.
        result += "*";
      } else {
        // Straight after an unmodified group a bare "*" would read as its modifier, hence "(.*)".
        result += "(";
        result += kFullWildcardRegexpValue;
        result += ")";
      }
    }
    // 3.16. A suffix that could continue the name is escaped.
    if (part.type == PartType::SegmentWildcard && custom_name && !part.suffix.empty() &&
        is_a_valid_name_code_point(first_code_point(part.suffix), false)) {
      // For the name "id" and suffix "bar" this gives "{:id\bar}"; without the backslash the name
      // would become "idbar". The general escaping below leaves letters alone.
      result += "\\";
    }
    // 3.17-3.19.
    result += escape_a_pattern_string(part.suffix);
    if (needs_grouping) result += "}";
    // Comes after the closing brace, so the modifier applies to prefix and suffix as well as the
    // group.
    result += convert_a_modifier_to_a_string(part.modifier);
  }
  // 4.
  return result;
}

}  // namespace url::pattern

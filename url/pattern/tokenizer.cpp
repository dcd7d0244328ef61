/*
 * Splits a pattern, given as UTF-32, into tokens in one pass from left to right. tokenize drives a
 * Tokenizer whose index marks where the next token starts, while next_index is a read cursor that
 * may run ahead of it. Each turn of the loop seeks back to index, picks a case by the code point
 * there, and then either appends a token, which moves index forward, or returns the error.
 * Malformed input fails under the strict policy; under the lenient one it becomes an InvalidChar
 * token and scanning goes on.
 */
#include "url/pattern/tokenizer.hpp"

#include <unicode/uchar.h>

#include "url/pattern/code_points.hpp"
#include "url/pattern/pattern_errors.hpp"

namespace url::pattern {

namespace {

bool is_ascii_code_point(char32_t c) { return c <= 0x7F; }

// https://urlpattern.spec.whatwg.org/#tokenizer
struct Tokenizer {
  // A view, so the caller's buffer must outlive the tokenizer. The tokens hold their own UTF-8
  // copies and don't depend on it.
  std::u32string_view input;
  TokenizePolicy policy = TokenizePolicy::Strict;
  std::vector<Token> token_list;
  // Only add_a_token moves index; lookahead changes next_index and code_point alone.
  std::size_t index = 0;
  std::size_t next_index = 0;
  char32_t code_point = 0;

  // https://urlpattern.spec.whatwg.org/#get-the-next-code-point
  void get_the_next_code_point() {
    // No bounds check here: callers make sure that next_index is below input.size() first.
    code_point = input[next_index];
    ++next_index;
  }

  // https://urlpattern.spec.whatwg.org/#seek-and-get-the-next-code-point
  void seek_and_get_the_next_code_point(std::size_t at) {
    next_index = at;
    get_the_next_code_point();
  }

  // https://urlpattern.spec.whatwg.org/#add-a-token
  void add_a_token(TokenType type, std::size_t next_position, std::size_t value_position,
                   std::size_t value_length) {
    // The token must be pushed before index moves, because it records the old index as its start.
    // The value can be narrower than the span consumed: ":id" at 0 gives index 0 and value "id",
    // and scanning resumes at 3.
    token_list.push_back(Token{type, index, to_utf8(input.substr(value_position, value_length))});
    index = next_position;
  }

  // https://urlpattern.spec.whatwg.org/#add-a-token-with-default-length
  void add_a_token_with_default_length(TokenType type, std::size_t next_position,
                                       std::size_t value_position) {
    add_a_token(type, next_position, value_position, next_position - value_position);
  }

  // https://urlpattern.spec.whatwg.org/#add-a-token-with-default-position-and-length
  void add_a_token_with_default_position_and_length(TokenType type) {
    // Covers everything from index up to the read cursor, which is one code point when nothing was
    // read ahead.
    add_a_token_with_default_length(type, next_index, index);
  }

  // https://urlpattern.spec.whatwg.org/#process-a-tokenizing-error
  // Returns false where the standard throws.
  bool process_a_tokenizing_error(std::size_t next_position, std::size_t value_position) {
    // 1. A strict tokenizer fails.
    if (policy == TokenizePolicy::Strict) return false;
    // 3. A lenient one keeps the code point as an invalid-char token.
    add_a_token_with_default_length(TokenType::InvalidChar, next_position, value_position);
    // True means that index has moved to next_position, so the caller can continue its loop. That
    // position must lie beyond the old index, or the loop would never end.
    return true;
  }
};

}  // namespace

bool is_a_valid_name_code_point(char32_t code_point, bool first) {
  // ICU takes a signed UChar32. A digit may continue a name but not start one, so "a1" is a name
  // and "1a" is not.
  const auto c = static_cast<UChar32>(code_point);
  // ECMAScript's IdentifierStart is ID_Start, "$" and "_"; IdentifierPart is ID_Continue, "$",
  // ZWNJ and ZWJ (ID_Continue already holds "_").
  if (first) return c == U'$' || c == U'_' || u_hasBinaryProperty(c, UCHAR_ID_START);
  return c == U'$' || c == 0x200C || c == 0x200D || u_hasBinaryProperty(c, UCHAR_ID_CONTINUE);
}

std::expected<std::vector<Token>, PatternError> tokenize(std::u32string_view input,
                                                         TokenizePolicy policy) {
  const auto error = std::unexpected(PatternError{errors::kInvalidPatternSyntax});
  // 1-3. A new tokenizer over the input with the policy.
  Tokenizer tokenizer;
  tokenizer.input = input;
  tokenizer.policy = policy;
  const std::size_t length = input.size();
  // 4. Walk the code points.
  while (tokenizer.index < length) {
    // 4.1.
    tokenizer.seek_and_get_the_next_code_point(tokenizer.index);
    // The seek above discards any lookahead the previous turn left in next_index.
    const char32_t c = tokenizer.code_point;
    // 4.2. "*"
    if (c == U'*') {
      tokenizer.add_a_token_with_default_position_and_length(TokenType::Asterisk);
      continue;
    }
    // 4.3. "+" or "?"
    if (c == U'+' || c == U'?') {
      tokenizer.add_a_token_with_default_position_and_length(TokenType::OtherModifier);
      continue;
    }
    // 4.4. "\"
    if (c == U'\\') {
      // A final backslash has nothing to escape, and reading on would pass the end of the input.
      // The subtraction can't wrap, since the loop runs only when length is at least 1.
      if (tokenizer.index == length - 1) {
        if (!tokenizer.process_a_tokenizing_error(tokenizer.next_index, tokenizer.index))
          return error;
        continue;
      }
      // For "\*" at 0, the value starts at 1 and ends at 2, so it is "*" while the token's index
      // stays 0.
      const std::size_t escaped_index = tokenizer.next_index;
      tokenizer.get_the_next_code_point();
      tokenizer.add_a_token_with_default_length(TokenType::EscapedChar, tokenizer.next_index,
                                                escaped_index);
      continue;
    }
    // 4.5. "{"
    if (c == U'{') {
      tokenizer.add_a_token_with_default_position_and_length(TokenType::Open);
      continue;
    }
    // 4.6. "}"
    if (c == U'}') {
      tokenizer.add_a_token_with_default_position_and_length(TokenType::Close);
      continue;
    }
    // 4.7. ":" starts a name.
    if (c == U':') {
      // Moves only past accepted code points. In ":id/" the loop stops on "/" with name_position 3
      // but next_index 4, so the token must end at name_position or the "/" would be lost.
      std::size_t name_position = tokenizer.next_index;
      const std::size_t name_start = name_position;
      while (name_position < length) {
        tokenizer.seek_and_get_the_next_code_point(name_position);
        const bool first_code_point = name_position == name_start;
        if (!is_a_valid_name_code_point(tokenizer.code_point, first_code_point)) break;
        name_position = tokenizer.next_index;
      }
      // No name followed, as in ":1". The lenient policy keeps ":" as invalid and resumes right
      // after it, so "1" becomes a Char.
      if (name_position <= name_start) {
        if (!tokenizer.process_a_tokenizing_error(name_start, tokenizer.index)) return error;
        continue;
      }
      tokenizer.add_a_token_with_default_length(TokenType::Name, name_position, name_start);
      continue;
    }
    // 4.8. "(" starts a regular expression.
    if (c == U'(') {
      // Counts open parentheses, this one included; the expression ends where the count returns to
      // 0.
      std::size_t depth = 1;
      std::size_t regexp_position = tokenizer.next_index;
      const std::size_t regexp_start = regexp_position;
      bool failed = false;
      while (regexp_position < length) {
        tokenizer.seek_and_get_the_next_code_point(regexp_position);
        if (!is_ascii_code_point(tokenizer.code_point)) {
          failed = true;
          break;
        }
        // Refused only directly after the opening parenthesis; a nested group must have this "?"
        // instead.
        if (regexp_position == regexp_start && tokenizer.code_point == U'?') {
          failed = true;
          break;
        }
        if (tokenizer.code_point == U'\\') {
          if (regexp_position == length - 1) {
            failed = true;
            break;
          }
          // Consumes the escaped code point together with its backslash, so an escaped parenthesis
          // never changes depth: "(\))" yields the expression "\)".
          tokenizer.get_the_next_code_point();
          if (!is_ascii_code_point(tokenizer.code_point)) {
            failed = true;
            break;
          }
          regexp_position = tokenizer.next_index;
          continue;
        }
        if (tokenizer.code_point == U')') {
          --depth;
          if (depth == 0) {
            regexp_position = tokenizer.next_index;
            break;
          }
        } else if (tokenizer.code_point == U'(') {
          ++depth;
          // A "(" at the very end leaves no code point to peek at below.
          if (regexp_position == length - 1) {
            failed = true;
            break;
          }
          const std::size_t temporary_position = tokenizer.next_index;
          tokenizer.get_the_next_code_point();
          // Only non-capturing forms "(?" may nest, so group numbering stays the pattern's.
          if (tokenizer.code_point != U'?') {
            failed = true;
            break;
          }
          // Undoes the peek, so that the "?" is read again as ordinary expression text.
          tokenizer.next_index = temporary_position;
        }
        regexp_position = tokenizer.next_index;
      }
      // Each failure above is "process a tokenizing error" with the regexp start.
      if (failed) {
        if (!tokenizer.process_a_tokenizing_error(regexp_start, tokenizer.index)) return error;
        continue;
      }
      // The input ended before the group closed, as in "(ab".
      if (depth != 0) {
        if (!tokenizer.process_a_tokenizing_error(regexp_start, tokenizer.index)) return error;
        continue;
      }
      // regexp_position is one past the closing parenthesis, hence the extra 1. For "(a(?:b)c)" it
      // is 9 - 1 - 1 = 7, the length of "a(?:b)c".
      const std::size_t regexp_length = regexp_position - regexp_start - 1;
      if (regexp_length == 0) {
        if (!tokenizer.process_a_tokenizing_error(regexp_start, tokenizer.index)) return error;
        continue;
      }
      // The length is passed explicitly because the default one would take in the closing
      // parenthesis.
      tokenizer.add_a_token(TokenType::Regexp, regexp_position, regexp_start, regexp_length);
      continue;
    }
    // 4.9. Anything else is a plain character.
    tokenizer.add_a_token_with_default_position_and_length(TokenType::Char);
  }
  // 5. The end token.
  tokenizer.add_a_token_with_default_length(TokenType::End, tokenizer.index, tokenizer.index);
  // 6.
  return std::move(tokenizer.token_list);
}

}  // namespace url::pattern

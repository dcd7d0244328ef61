// The URL Pattern tokenizer: a pattern string as a list of lexical tokens.
// https://urlpattern.spec.whatwg.org/#tokenizing
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "url/pattern/url_pattern.hpp"

namespace url::pattern {

// https://urlpattern.spec.whatwg.org/#token-type
enum class TokenType {
  Open,
  Close,
  Regexp,
  Name,
  Char,
  EscapedChar,
  OtherModifier,
  Asterisk,
  End,
  InvalidChar,
};

// https://urlpattern.spec.whatwg.org/#token
struct Token {
  TokenType type = TokenType::InvalidChar;
  std::size_t index = 0;  // in code points from the start of the input
  std::string value;      // UTF-8
};

// https://urlpattern.spec.whatwg.org/#tokenize-policy
enum class TokenizePolicy { Strict, Lenient };

// https://urlpattern.spec.whatwg.org/#tokenize
std::expected<std::vector<Token>, PatternError> tokenize(std::u32string_view input,
                                                         TokenizePolicy policy);

// https://urlpattern.spec.whatwg.org/#is-a-valid-name-code-point
bool is_a_valid_name_code_point(char32_t code_point, bool first);

}  // namespace url::pattern

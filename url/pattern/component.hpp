// A URL pattern's component: its pattern string, its compiled expression and group names.
// https://urlpattern.spec.whatwg.org/#component
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "url/pattern/icu_regexp.hpp"
#include "url/pattern/pattern_parser.hpp"
#include "url/pattern/url_pattern.hpp"

namespace url::pattern {

// Shapes of part list that are matched by plain text comparison; each gives exactly the
// result the component's regular expression would.
enum class FastPath {
  None,                   // run the regular expression
  Empty,                  // "": only the empty text
  FixedText,              // one fixed text
  FullWildcard,           // "*"
  FullWildcardThenFixed,  // "*" then fixed text, as a hostname "*.example.com"
};

struct Component {
  std::string pattern_string;
  std::string regular_expression_string;  // in ECMAScript syntax, as the standard writes it
  std::vector<std::string> group_name_list;
  // Per group: whether the group is the whole of an optional part ("(...)?"). ECMAScript
  // rejects an iteration of a quantifier that matches nothing, so such a group that captured
  // the empty text did not take part; ICU keeps the empty capture.
  // https://tc39.es/ecma262/#sec-runtime-semantics-repeatmatcher-abstract-operation
  std::vector<bool> empty_is_undefined;
  bool has_regexp_groups = false;
  FastPath fast_path = FastPath::None;
  std::string fixed_text;
  IcuRegexp regular_expression;

  // RegExpBuiltinExec of the component's expression on `input`: the captures in group name
  // order, nullopt for no match, or the limit error.
  std::expected<std::optional<Captures>, MatchError> exec(std::string_view input) const;
  // Whether `input` matches, without captures: the same answer as exec.
  std::expected<bool, MatchError> test(std::string_view input) const;
  // The same as exec, always through the regular expression.
  std::expected<std::optional<Captures>, MatchError> exec_regular_expression(
      std::string_view input) const;
};

// https://urlpattern.spec.whatwg.org/#compile-a-component
std::expected<Component, PatternError> compile_a_component(std::string_view input,
                                                           EncodingCallback encoding_callback,
                                                           const Options& options);

// https://urlpattern.spec.whatwg.org/#protocol-component-matches-a-special-scheme
std::expected<bool, PatternError> protocol_component_matches_a_special_scheme(
    const Component& protocol_component);

}  // namespace url::pattern

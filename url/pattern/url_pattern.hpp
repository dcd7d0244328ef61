// WHATWG URL Pattern: patterns over the components of a URL, compiled once and matched many times.
// https://urlpattern.spec.whatwg.org/
#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "url/url.hpp"

namespace url {

// Why a pattern could not be built: the standard throws a TypeError in each of these places.
struct PatternError {
  std::string_view message;  // a short constant text naming what failed
};

// Matching stopped because a regular expression reached its time or backtracking limit. The
// answer is unknown, so callers must treat it as "no access", never as a match.
struct MatchError {
  std::string_view message;
};

// https://urlpattern.spec.whatwg.org/#dictdef-urlpatterninit
// An absent member is std::nullopt; an empty text is present. Designated initializers may
// name only the members they set.
struct UrlPatternInit {
  std::optional<std::string> protocol = std::nullopt;
  std::optional<std::string> username = std::nullopt;
  std::optional<std::string> password = std::nullopt;
  std::optional<std::string> hostname = std::nullopt;
  std::optional<std::string> port = std::nullopt;
  std::optional<std::string> pathname = std::nullopt;
  std::optional<std::string> search = std::nullopt;
  std::optional<std::string> hash = std::nullopt;
  std::optional<std::string> base_url = std::nullopt;
  friend bool operator==(const UrlPatternInit&, const UrlPatternInit&) = default;
};

// https://urlpattern.spec.whatwg.org/#dictdef-urlpatternoptions
struct UrlPatternOptions {
  bool ignore_case = false;
};

// https://urlpattern.spec.whatwg.org/#dictdef-urlpatterncomponentresult
// Groups keep the order of the pattern's group names; a group that took no part in the match
// has no value (undefined in the standard).
struct UrlPatternComponentResult {
  std::string input;
  std::vector<std::pair<std::string, std::optional<std::string>>> groups;
  friend bool operator==(const UrlPatternComponentResult&,
                         const UrlPatternComponentResult&) = default;
};

// https://urlpattern.spec.whatwg.org/#dictdef-urlpatternresult
struct UrlPatternResult {
  std::vector<std::variant<std::string, UrlPatternInit>> inputs;
  UrlPatternComponentResult protocol;
  UrlPatternComponentResult username;
  UrlPatternComponentResult password;
  UrlPatternComponentResult hostname;
  UrlPatternComponentResult port;
  UrlPatternComponentResult pathname;
  UrlPatternComponentResult search;
  UrlPatternComponentResult hash;
};

// https://urlpattern.spec.whatwg.org/#parse-a-constructor-string
std::expected<UrlPatternInit, PatternError> parse_a_constructor_string(std::string_view input);

namespace pattern {
struct CompiledPattern;
}

// https://urlpattern.spec.whatwg.org/#url-pattern
// Immutable once created; copies share the compiled form, and every member may be called from
// several threads at once.
class UrlPattern {
 public:
  // https://urlpattern.spec.whatwg.org/#url-pattern-create with a constructor string.
  static std::expected<UrlPattern, PatternError> create(
      std::string_view input, std::optional<std::string_view> base_url = std::nullopt,
      UrlPatternOptions options = {});
  // https://urlpattern.spec.whatwg.org/#url-pattern-create with a URLPatternInit.
  static std::expected<UrlPattern, PatternError> create(const UrlPatternInit& init,
                                                        UrlPatternOptions options = {});

  // The normalized pattern string of each component.
  const std::string& protocol() const;
  const std::string& username() const;
  const std::string& password() const;
  const std::string& hostname() const;
  const std::string& port() const;
  const std::string& pathname() const;
  const std::string& search() const;
  const std::string& hash() const;
  // https://urlpattern.spec.whatwg.org/#url-pattern-has-regexp-groups
  bool has_regexp_groups() const;

  // https://urlpattern.spec.whatwg.org/#url-pattern-match, given a URL string and an optional
  // base URL string. An input that does not parse is no match.
  std::expected<std::optional<UrlPatternResult>, MatchError> exec(
      std::string_view input, std::optional<std::string_view> base_url = std::nullopt) const;
  // The same, given a URLPatternInit.
  std::expected<std::optional<UrlPatternResult>, MatchError> exec(
      const UrlPatternInit& input) const;
  // The same, given an already parsed URL.
  std::expected<std::optional<UrlPatternResult>, MatchError> exec(const Url& input) const;

  std::expected<bool, MatchError> test(
      std::string_view input, std::optional<std::string_view> base_url = std::nullopt) const;
  std::expected<bool, MatchError> test(const UrlPatternInit& input) const;
  // The shell's hot path: no result is built, and fixed or wildcard components skip the
  // regular expression.
  std::expected<bool, MatchError> test(const Url& input) const;

 private:
  explicit UrlPattern(std::shared_ptr<const pattern::CompiledPattern> compiled);
  std::shared_ptr<const pattern::CompiledPattern> compiled_;
};

}  // namespace url

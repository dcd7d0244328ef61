// URL patterns for the remote pages that may call commands.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "url/pattern/url_pattern.hpp"
#include "url/url.hpp"

namespace quillet::manifest {

struct OriginPatternError {
  std::string message;
};

// The regular expression of a component ran out of its step or memory budget; the caller must
// treat the address as unmatched.
struct MatchLimitReached {};

// A compiled origin pattern with its source text. Immutable, so grants share one by reference.
class RemoteOriginPattern {
 public:
  RemoteOriginPattern(std::string source, url::UrlPattern pattern)
      : source_(std::move(source)), pattern_(std::move(pattern)) {}
  RemoteOriginPattern(const RemoteOriginPattern&) = delete;
  RemoteOriginPattern& operator=(const RemoteOriginPattern&) = delete;

  const std::string& source() const { return source_; }
  std::expected<bool, MatchLimitReached> matches(const url::Url& address) const;

 private:
  std::string source_;
  url::UrlPattern pattern_;
};

// Parses `text` as a URL Pattern constructor string with no base address, then fixes what an
// origin leaves open: a host without a port admits only the scheme's default port; an absent or
// empty path (or "/"), query and fragment admit anything.
std::expected<std::shared_ptr<const RemoteOriginPattern>, OriginPatternError>
compile_origin_pattern(std::string_view text);

}  // namespace quillet::manifest

#include "manifest/origin_pattern.hpp"

namespace quillet::manifest {
namespace {

bool absent_or_empty(const std::optional<std::string>& component) {
  return !component || component->empty();
}

}  // namespace

std::expected<bool, MatchLimitReached> RemoteOriginPattern::matches(const url::Url& address) const {
  const auto matched = pattern_.test(address);
  if (!matched) return std::unexpected(MatchLimitReached{});
  return *matched;
}

std::expected<std::shared_ptr<const RemoteOriginPattern>, OriginPatternError>
compile_origin_pattern(std::string_view text) {
  // https://urlpattern.spec.whatwg.org/#parse-a-constructor-string, with no base URL.
  auto init = url::parse_a_constructor_string(text);
  if (!init) return std::unexpected(OriginPatternError{std::string(init.error().message)});
  // https://urlpattern.spec.whatwg.org/#url-pattern-create: a constructor string without a base
  // URL must name its scheme; otherwise every component would default to "*" and match anything.
  if (!init->protocol) return std::unexpected(OriginPatternError{"the pattern names no scheme"});

  // An origin names scheme, host and port only. A host without a port means the scheme's default
  // port, which the URL parser leaves out of an address: the empty port pattern.
  if (init->hostname && !init->port) init->port = "";
  if (absent_or_empty(init->search)) init->search = "*";
  if (absent_or_empty(init->hash)) init->hash = "*";
  if (absent_or_empty(init->pathname) || *init->pathname == "/") init->pathname = "*";
  init->base_url.reset();
  if (!init->username) init->username = "*";
  if (!init->password) init->password = "*";

  auto pattern = url::UrlPattern::create(*init);
  if (!pattern) return std::unexpected(OriginPatternError{std::string(pattern.error().message)});
  return std::make_shared<const RemoteOriginPattern>(std::string(text), std::move(*pattern));
}

}  // namespace quillet::manifest

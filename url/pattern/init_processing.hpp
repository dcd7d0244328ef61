// URLPatternInit processing: filling a URLPatternInit from its base URL and canonicalizing it.
// https://urlpattern.spec.whatwg.org/#canon-processing-for-init
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "url/pattern/url_pattern.hpp"

namespace url::pattern {

// Whether the init holds pattern text or the text of a URL to match.
enum class InitType { Pattern, Url };

// The components the caller supplies before the init's own; nullopt leaves one absent.
struct InitDefaults {
  std::optional<std::string> protocol;
  std::optional<std::string> username;
  std::optional<std::string> password;
  std::optional<std::string> hostname;
  std::optional<std::string> port;
  std::optional<std::string> pathname;
  std::optional<std::string> search;
  std::optional<std::string> hash;
};

// https://urlpattern.spec.whatwg.org/#process-a-urlpatterninit
std::expected<UrlPatternInit, PatternError> process_a_URLPatternInit(const UrlPatternInit& init,
                                                                     InitType type,
                                                                     InitDefaults defaults);

}  // namespace url::pattern

/*
 * Builds a complete set of URL pattern components from a partly filled init, in three layers where
 * a later one overwrites an earlier one: the caller's defaults, then parts of the base URL, then
 * the init's own components. Values from the init pass through a process_*_for_init helper, which
 * canonicalizes them in Url mode and keeps them as pattern text in Pattern mode. The protocol has
 * to be settled before the port and pathname, because both are processed against it. The first
 * failure ends the work and is returned in place of a result.
 */
#include "url/pattern/init_processing.hpp"

#include <string_view>

#include "url/pattern/canonicalization.hpp"
#include "url/pattern/code_points.hpp"
#include "url/pattern/pattern_errors.hpp"
#include "url/pattern/pattern_parser.hpp"

namespace url::pattern {

namespace {

using Text = std::expected<std::string, PatternError>;

// https://urlpattern.spec.whatwg.org/#process-a-base-url-string
std::string process_a_base_url_string(std::string_view input, InitType type) {
  // Base URL text is literal, so in Pattern mode characters such as "?" or "(" must be escaped or
  // they would later parse as pattern syntax.
  if (type != InitType::Pattern) return std::string(input);
  return escape_a_pattern_string(input);
}

// https://urlpattern.spec.whatwg.org/#is-an-absolute-pathname
bool is_an_absolute_pathname(std::string_view input, InitType type) {
  if (input.empty()) return false;
  if (input[0] == '/') return true;
  if (type == InitType::Url) return false;
  // A lone "\" or "{" falls out here, which keeps the input[1] reads below in range.
  if (input.size() < 2) return false;
  // In pattern text an escaped slash or a group that opens with a slash is absolute too: "\/a" and
  // "{/a}?" both count.
  if (input[0] == '\\' && input[1] == '/') return true;
  if (input[0] == '{' && input[1] == '/') return true;
  return false;
}

// https://urlpattern.spec.whatwg.org/#process-protocol-for-init
Text process_protocol_for_init(std::string_view value, InitType type) {
  std::string_view stripped_value = value;
  // One colon at most is dropped, so "https:" and "https" give the same protocol.
  if (stripped_value.ends_with(':')) stripped_value.remove_suffix(1);
  if (type == InitType::Pattern) return std::string(stripped_value);
  return canonicalize_a_protocol(stripped_value);
}

// https://urlpattern.spec.whatwg.org/#process-username-for-init
Text process_username_for_init(std::string_view value, InitType type) {
  if (type == InitType::Pattern) return std::string(value);
  return canonicalize_a_username(value);
}

// https://urlpattern.spec.whatwg.org/#process-password-for-init
Text process_password_for_init(std::string_view value, InitType type) {
  if (type == InitType::Pattern) return std::string(value);
  return canonicalize_a_password(value);
}

// https://urlpattern.spec.whatwg.org/#process-hostname-for-init
Text process_hostname_for_init(std::string_view value, InitType type) {
  if (type == InitType::Pattern) return std::string(value);
  return canonicalize_a_hostname(value);
}

// https://urlpattern.spec.whatwg.org/#process-port-for-init
Text process_port_for_init(std::string_view port_value, std::string_view protocol_value,
                           InitType type) {
  if (type == InitType::Pattern) return std::string(port_value);
  return canonicalize_a_port(port_value, protocol_value);
}

// https://urlpattern.spec.whatwg.org/#process-pathname-for-init
Text process_pathname_for_init(std::string_view pathname_value, std::string_view protocol_value,
                               InitType type) {
  // 1.
  if (type == InitType::Pattern) return std::string(pathname_value);
  // 2. No protocol reads as a special one: the common pathname canonicalization.
  if (protocol_value.empty() || is_special_scheme(protocol_value)) {
    // An empty protocol lands here as well, so "a/b" with no known protocol is treated as an
    // ordinary path, not an opaque one.
    return canonicalize_a_pathname(pathname_value);
  }
  // 3.
  return canonicalize_an_opaque_pathname(pathname_value);
}

// https://urlpattern.spec.whatwg.org/#process-search-for-init
Text process_search_for_init(std::string_view value, InitType type) {
  std::string_view stripped_value = value;
  if (stripped_value.starts_with('?')) stripped_value.remove_prefix(1);
  if (type == InitType::Pattern) return std::string(stripped_value);
  return canonicalize_a_search(stripped_value);
}

// https://urlpattern.spec.whatwg.org/#process-hash-for-init
Text process_hash_for_init(std::string_view value, InitType type) {
  std::string_view stripped_value = value;
  if (stripped_value.starts_with('#')) stripped_value.remove_prefix(1);
  if (type == InitType::Pattern) return std::string(stripped_value);
  return canonicalize_a_hash(stripped_value);
}

// Stores a processed component, or passes its failure on.
bool assign(std::optional<std::string>& target, Text value, PatternError& error) {
  if (!value) {
    // The target keeps its earlier default or base URL value on this path; the caller is expected
    // to return the error.
    error = value.error();
    return false;
  }
  target = std::move(*value);
  return true;
}

}  // namespace

// The init is read and never changed, and the result's own base_url is not filled in, since its
// components have been merged by then.
std::expected<UrlPatternInit, PatternError> process_a_URLPatternInit(const UrlPatternInit& init,
                                                                     InitType type,
                                                                     InitDefaults defaults) {
  // 1-9. The result starts from the given components.
  UrlPatternInit result;
  // Defaults are moved out of the by-value parameter. An absent default stays nullopt unless the
  // base URL or the init supplies the component.
  result.protocol = std::move(defaults.protocol);
  result.username = std::move(defaults.username);
  result.password = std::move(defaults.password);
  result.hostname = std::move(defaults.hostname);
  result.port = std::move(defaults.port);
  result.pathname = std::move(defaults.pathname);
  result.search = std::move(defaults.search);
  result.hash = std::move(defaults.hash);
  // 10.
  std::optional<Url> base_url;
  // 11. Components of the base URL fill in those less specific than any the init gives.
  if (init.base_url) {
    // 11.1-11.2.
    auto parsed = parse(*init.base_url);
    // A base URL that does not parse fails the whole call, even if the init gives all the
    // components itself.
    if (!parsed) return std::unexpected(PatternError{errors::kInvalidBaseUrl});
    // Kept outside this block because the pathname step needs the base path again.
    base_url = std::move(*parsed);
    // 11.3.
    if (!init.protocol) result.protocol = process_a_base_url_string(base_url->scheme, type);
    // 11.4.
    if (type != InitType::Pattern && !init.protocol && !init.hostname && !init.port &&
        !init.username) {
      // Credentials are inherited in Url mode only; a pattern leaves them to the defaults or the
      // init.
      result.username = process_a_base_url_string(base_url->username, type);
    }
    // 11.5.
    if (type != InitType::Pattern && !init.protocol && !init.hostname && !init.port &&
        !init.username && !init.password) {
      result.password = process_a_base_url_string(base_url->password, type);
    }
    // 11.6.
    if (!init.protocol && !init.hostname) {
      // A base URL without a host yields an empty string, not an absent hostname, so it still
      // replaces a default.
      const std::string base_host = base_url->host ? serialize_host(*base_url->host) : "";
      result.hostname = process_a_base_url_string(base_host, type);
    }
    // 11.7.
    if (!init.protocol && !init.hostname && !init.port) {
      // Decimal digits hold no pattern syntax, so the port skips the escaping step. A missing port
      // becomes an empty string.
      result.port = base_url->port ? std::to_string(*base_url->port) : std::string();
    }
    // 11.8.
    if (!init.protocol && !init.hostname && !init.port && !init.pathname) {
      result.pathname = process_a_base_url_string(base_url->path_text(), type);
    }
    // 11.9.
    if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search) {
      result.search = process_a_base_url_string(base_url->query.value_or(""), type);
    }
    // 11.10.
    if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search &&
        !init.hash) {
      result.hash = process_a_base_url_string(base_url->fragment.value_or(""), type);
    }
  }
  PatternError error{};
  // 12-15.
  if (init.protocol &&
      !assign(result.protocol, process_protocol_for_init(*init.protocol, type), error)) {
    // From here on each given component replaces whatever the defaults or base URL put in the
    // result.
    return std::unexpected(error);
  }
  if (init.username &&
      !assign(result.username, process_username_for_init(*init.username, type), error)) {
    return std::unexpected(error);
  }
  if (init.password &&
      !assign(result.password, process_password_for_init(*init.password, type), error)) {
    return std::unexpected(error);
  }
  if (init.hostname &&
      !assign(result.hostname, process_hostname_for_init(*init.hostname, type), error)) {
    return std::unexpected(error);
  }
  // 16.
  const std::string result_protocol_string = result.protocol.value_or("");
  // 17.
  if (init.port &&
      !assign(result.port, process_port_for_init(*init.port, result_protocol_string, type),
              error)) {
    // The protocol passed along is the processed one, with its colon gone, and may have come from
    // the init, the base URL or the defaults.
    return std::unexpected(error);
  }
  // 18. A relative pathname resolves against the base URL's directory.
  if (init.pathname) {
    std::string pathname = *init.pathname;
    // An opaque base path has no directory to resolve against, so the pathname is then used as
    // given.
    if (base_url && !base_url->has_opaque_path() && !is_an_absolute_pathname(pathname, type)) {
      // The base path is escaped before joining, so in Pattern mode the joined string is pattern
      // text throughout.
      const std::string base_url_path = process_a_base_url_string(base_url->path_text(), type);
      // The path is ASCII after serialization and escaping, so a byte search finds the code
      // point.
      const std::size_t slash_index = base_url_path.rfind('/');
      if (slash_index != std::string::npos) {
        // The slash itself is kept: for base path "/a/b" and pathname "c", slash_index is 2, the
        // prefix is "/a/" and the result "/a/c".
        std::string new_pathname = base_url_path.substr(0, slash_index + 1);
        new_pathname += pathname;
        pathname = std::move(new_pathname);
      }
    }
    // Canonicalization runs after the join, so in Url mode it sees the full path and not the
    // relative piece.
    if (!assign(result.pathname, process_pathname_for_init(pathname, result_protocol_string, type),
                error)) {
      return std::unexpected(error);
    }
  }
  // 19.
  if (init.search && !assign(result.search, process_search_for_init(*init.search, type), error)) {
    return std::unexpected(error);
  }
  // 20.
  if (init.hash && !assign(result.hash, process_hash_for_init(*init.hash, type), error)) {
    return std::unexpected(error);
  }
  // 21.
  return result;
}

}  // namespace url::pattern

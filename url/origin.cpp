// https://url.spec.whatwg.org/#origin
#include <charconv>

#include "url/host_serializer.hpp"

namespace url {

// https://url.spec.whatwg.org/#concept-url-origin
Origin origin_of(const Url& url) {
  if (url.scheme == "blob") {
    // This library keeps no blob URL store, so a blob URL's origin comes from its path.
    // 2-3. Parse the serialized path; failure is an opaque origin.
    const auto path_url = parse(url.path_text());
    if (!path_url) return OpaqueOrigin{};
    // 4. An "http", "https" or "file" URL inside gives its origin.
    if (path_url->scheme == "http" || path_url->scheme == "https" || path_url->scheme == "file") {
      return origin_of(*path_url);
    }
    // 5. Return a new opaque origin.
    return OpaqueOrigin{};
  }
  if (url.scheme == "ftp" || url.scheme == "http" || url.scheme == "https" || url.scheme == "ws" ||
      url.scheme == "wss") {
    // The tuple (scheme, host, port); a special URL always has a host.
    if (!url.host) return OpaqueOrigin{};
    return TupleOrigin{url.scheme, *url.host, url.port};
  }
  // "file" is left to the implementer: when in doubt, an opaque origin. So is every other
  // scheme.
  return OpaqueOrigin{};
}

// https://html.spec.whatwg.org/multipage/browsers.html#ascii-serialisation-of-an-origin
std::string serialize_origin(const Origin& origin) {
  // 1. An opaque origin serializes as "null".
  const auto* tuple = std::get_if<TupleOrigin>(&origin);
  if (tuple == nullptr) return "null";
  // 2-4. The scheme, "://" and the serialized host.
  std::string result;
  result.reserve(tuple->scheme.size() + 3 + 64);
  result.append(tuple->scheme);
  result.append("://");
  detail::append_serialized_host(result, tuple->host);
  // 5. The port after a ":", if non-null.
  if (tuple->port) {
    char text[5];
    const auto end = std::to_chars(text, text + sizeof text, *tuple->port).ptr;
    result.push_back(':');
    result.append(text, end);
  }
  // 6. Return result.
  return result;
}

}  // namespace url

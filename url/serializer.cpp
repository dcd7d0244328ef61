// URL serializing. https://url.spec.whatwg.org/#url-serializing
#include <charconv>

#include "url/host_serializer.hpp"

namespace url {
namespace {

// https://url.spec.whatwg.org/#url-path-serializer
void append_serialized_path(std::string& output, const Url& url) {
  // 1. An opaque path is its own serialization.
  if (const auto* opaque = std::get_if<std::string>(&url.path)) {
    output.append(*opaque);
    return;
  }
  // 2-3. Each segment after a "/".
  for (const auto& segment : *std::get_if<std::vector<std::string>>(&url.path)) {
    output.push_back('/');
    output.append(segment);
  }
}

void append_port(std::string& output, std::uint16_t port) {
  char text[5];
  const auto end = std::to_chars(text, text + sizeof text, port).ptr;
  output.push_back(':');
  output.append(text, end);
}

std::size_t estimated_size(const Url& url) {
  std::size_t size = url.scheme.size() + url.username.size() + url.password.size() + 16;
  if (url.host) {
    if (const auto* domain = std::get_if<Domain>(&*url.host))
      size += domain->text.size();
    else if (const auto* opaque = std::get_if<OpaqueHost>(&*url.host))
      size += opaque->text.size();
    else
      size += 41;
  }
  if (const auto* opaque = std::get_if<std::string>(&url.path)) {
    size += opaque->size();
  } else {
    for (const auto& segment : *std::get_if<std::vector<std::string>>(&url.path)) {
      size += segment.size() + 1;
    }
  }
  if (url.query) size += url.query->size() + 1;
  if (url.fragment) size += url.fragment->size() + 1;
  return size;
}

}  // namespace

// https://url.spec.whatwg.org/#concept-url-serializer
std::string serialize(const Url& url, bool exclude_fragment) {
  // 1. Let output be url's scheme and ":" concatenated.
  std::string output;
  output.reserve(estimated_size(url));
  output.append(url.scheme);
  output.push_back(':');
  if (url.host) {
    // 2.1. Append "//".
    output.append("//");
    // 2.2. Credentials, the password after a ":", then "@".
    if (url.includes_credentials()) {
      output.append(url.username);
      if (!url.password.empty()) {
        output.push_back(':');
        output.append(url.password);
      }
      output.push_back('@');
    }
    // 2.3. The host, serialized.
    detail::append_serialized_host(output, *url.host);
    // 2.4. The port after a ":".
    if (url.port) append_port(output, *url.port);
  }
  // 3. Without a host, "/." keeps a path that starts with an empty segment from reading as a
  // host.
  if (const auto* segments = std::get_if<std::vector<std::string>>(&url.path);
      !url.host && segments != nullptr && segments->size() > 1 && (*segments)[0].empty()) {
    output.append("/.");
  }
  // 4. Append the serialized path.
  append_serialized_path(output, url);
  // 5. The query after a "?".
  if (url.query) {
    output.push_back('?');
    output.append(*url.query);
  }
  // 6. The fragment after a "#", unless excluded.
  if (!exclude_fragment && url.fragment) {
    output.push_back('#');
    output.append(*url.fragment);
  }
  // 7. Return output.
  return output;
}

std::string Url::host_text() const { return host ? serialize_host(*host) : std::string{}; }

std::string Url::path_text() const {
  std::string output;
  append_serialized_path(output, *this);
  return output;
}

}  // namespace url

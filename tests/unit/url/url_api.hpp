// The URL API's getters over a URL record, as the web-platform conformance data states its
// expectations, and the loading of that data.
#pragma once

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "url/url.hpp"

namespace url::testing {

inline std::string protocol(const Url& url) { return url.scheme + ":"; }

inline std::string host(const Url& url) {
  if (!url.host) return "";
  if (!url.port) return url.host_text();
  return url.host_text() + ":" + std::to_string(*url.port);
}

inline std::string port(const Url& url) { return url.port ? std::to_string(*url.port) : ""; }

inline std::string search(const Url& url) {
  return url.query && !url.query->empty() ? "?" + *url.query : "";
}

inline std::string hash(const Url& url) {
  return url.fragment && !url.fragment->empty() ? "#" + *url.fragment : "";
}

inline std::string origin(const Url& url) { return serialize_origin(origin_of(url)); }

// The data holds lone surrogates as \u escapes, which a page's strings carry but UTF-8 cannot;
// the URL API turns them into U+FFFD before parsing, and so does this.
inline std::string replace_lone_surrogate_escapes(const std::string& text) {
  // Whether text[i..] is "\\uDxxx" with its second hex digit in [low, high].
  const auto surrogate_at = [&](std::size_t i, char low, char high) {
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return false;
    const char second = static_cast<char>(text[i + 3] | 0x20);
    return (text[i + 2] | 0x20) == 'd' && second >= low && second <= high;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] != 'u') {
      out.append(text, i, 2);  // any other escape, including an escaped backslash
      ++i;
    } else if (surrogate_at(i, '8', 'b') && surrogate_at(i + 6, 'c', 'f')) {
      out.append(text, i, 12);  // a proper pair
      i += 11;
    } else if (surrogate_at(i, '8', 'f')) {
      out.append("\\uFFFD");
      i += 5;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Reads one of the conformance files; an unreadable or malformed file is an empty array, which
// the tests then reject.
inline nlohmann::json load_wpt(const std::string& name) {
  std::ifstream file(std::string(QUILLET_WPT_DIR) + "/" + name);
  std::stringstream text;
  text << file.rdbuf();
  auto data = nlohmann::json::parse(replace_lone_surrogate_escapes(text.str()), nullptr,
                                    /*allow_exceptions=*/false);
  return data.is_array() ? data : nlohmann::json::array();
}

}  // namespace url::testing

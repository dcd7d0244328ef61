#include "shared-signin/handoff_url.hpp"

#include <algorithm>

#include "quillet/build_settings.hpp"
#include "shared-signin/unicode_text.hpp"

namespace quillet::signin {
namespace {

bool is_unreserved(unsigned char ch) {
  return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
         ch == '-' || ch == '.' || ch == '_' || ch == '~';
}

bool is_slash(char ch) { return ch == '/' || ch == '\\'; }

}  // namespace

std::string session_handoff_url(std::string_view ticket, std::string_view next) {
  std::string url(settings::kSigninOrigin);
  url += "/api/sso/session?ticket=";
  url += percent_encode_component(ticket);
  url += "&next=";
  url += percent_encode_component(next);
  return url;
}

std::string percent_encode_component(std::string_view text) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  for (unsigned char ch : text) {
    if (is_unreserved(ch)) {
      encoded += static_cast<char>(ch);
    } else {
      encoded += '%';
      encoded += kHex[ch >> 4];
      encoded += kHex[ch & 0x0F];
    }
  }
  return encoded;
}

std::string normalize_next_path(std::string_view address) {
  std::string text(trim_unicode_whitespace(address));
  // Browsers drop these inside an address (https://url.spec.whatwg.org/#concept-basic-url-parser,
  // "remove all ASCII tab or newline"), so "/\t/evil.example" would reach another host.
  std::erase_if(text, [](char ch) { return ch == '\t' || ch == '\n' || ch == '\r'; });
  if (const auto scheme_end = text.find("://"); scheme_end != std::string::npos) {
    text.erase(0, scheme_end + 3);
  }
  const auto path_start = text.find_first_of("/?#");
  if (path_start == std::string::npos) return "/";
  text.erase(0, path_start);
  // Browsers read "\" as "/" in http(s) addresses, so "/\evil.example" is a host too: keep one
  // leading slash and nothing that a browser could join to it.
  const auto rest = std::find_if_not(text.begin(), text.end(), is_slash);
  return "/" + std::string(rest, text.end());
}

}  // namespace quillet::signin

// https://url.spec.whatwg.org/#special-scheme
#include <array>

#include "url/url.hpp"

namespace url {
namespace {

// Answers whether a scheme is special and what its default port is from one constant table, which
// the free functions and Url::is_special all reach through the same linear search.
struct SpecialScheme {
  std::string_view scheme;
  std::optional<std::uint16_t> default_port;
};

constexpr std::array<SpecialScheme, 6> kSpecialSchemes{{
    {"ftp", 21},
    {"file", std::nullopt},
    {"http", 80},
    {"https", 443},
    {"ws", 80},
    {"wss", 443},
}};

// The match is exact and case-sensitive, so "HTTP" or "http:" finds no row.
const SpecialScheme* find_special_scheme(std::string_view scheme) {
  for (const auto& row : kSpecialSchemes) {
    if (row.scheme == scheme) return &row;
  }
  return nullptr;
}

}  // namespace

bool is_special_scheme(std::string_view scheme) { return find_special_scheme(scheme) != nullptr; }

// https://url.spec.whatwg.org/#default-port
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  const auto* row = find_special_scheme(scheme);
  // An empty result has two meanings: "file" is special but has no port, while "foo" has no row at
  // all.
  return row ? row->default_port : std::nullopt;
}

bool Url::is_special() const { return is_special_scheme(scheme); }

}  // namespace url

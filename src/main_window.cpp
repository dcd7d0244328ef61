/*
 * Chooses the embedded index page or the serialized form of a parsed address; an empty text gives
 * the embedded page.
 */
#include "src/main_window.hpp"

namespace quillet {

std::expected<std::string, url::ParseError> main_window_address(std::string_view main_window_url) {
  if (!starts_with_http(main_window_url)) return std::string(kEmbeddedIndexAddress);
  const auto parsed = url::parse(main_window_url);
  if (!parsed) return std::unexpected(parsed.error());
  return url::serialize(*parsed);
}

}  // namespace quillet

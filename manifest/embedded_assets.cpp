#include "manifest/embedded_assets.hpp"

#include <array>
#include <string>

#include "manifest/brotli_decoder.hpp"
#include "manifest/placeholder_page.hpp"

namespace quillet::manifest {

std::optional<Bytes> EmbeddedAssets::get(std::string_view key) const {
  for (const EmbeddedAsset& entry : entries_) {
    if (entry.key == key) return brotli_decompress(entry.brotli);
  }
  return std::nullopt;
}

std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> EmbeddedAssets::list()
    const {
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> pairs;
  pairs.reserve(entries_.size());
  for (const EmbeddedAsset& entry : entries_) pairs.emplace_back(entry.key, entry.brotli);
  return pairs;
}

// No content-security policy is set, so no page has hashes.
std::vector<std::string_view> EmbeddedAssets::csp_hashes(std::string_view) const { return {}; }

EmbeddedAssets embedded_assets() {
  static const std::array<EmbeddedAsset, 1> kEntries = {
      EmbeddedAsset{"/index.html", kPlaceholderPageBrotli},
  };
  return EmbeddedAssets(kEntries);
}

std::optional<Bytes> find_local_asset(
    std::string_view path, const std::function<std::optional<Bytes>(std::string_view)>& get) {
  const std::string candidates[] = {
      std::string(path),
      std::string(path) + ".html",
      std::string(path) + "/index.html",
      "/index.html",
  };
  for (const std::string& key : candidates) {
    if (auto bytes = get(key)) return bytes;
  }
  return std::nullopt;
}

}  // namespace quillet::manifest

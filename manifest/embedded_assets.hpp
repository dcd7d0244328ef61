// The pages the program serves from its own data, Brotli-compressed at build time.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillet::manifest {

using Bytes = std::vector<std::uint8_t>;

// What the web-view shell asks of a store of pages.
class AssetProvider {
 public:
  virtual ~AssetProvider() = default;
  virtual void setup() const {}
  // The page stored under exactly `key` (a path from the root, "/index.html"), decompressed.
  virtual std::optional<Bytes> get(std::string_view key) const = 0;
  // Every key with its bytes as stored.
  virtual std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> list() const = 0;
  // The content-security hashes that apply to a page: the global ones, then the page's own.
  virtual std::vector<std::string_view> csp_hashes(std::string_view key) const = 0;
};

struct EmbeddedAsset {
  std::string_view key;
  std::span<const std::uint8_t> brotli;  // constant data of the program
};

// A read-only map from page path to compressed page. Each get() decompresses into a new buffer.
class EmbeddedAssets final : public AssetProvider {
 public:
  explicit EmbeddedAssets(std::span<const EmbeddedAsset> entries) : entries_(entries) {}

  std::optional<Bytes> get(std::string_view key) const override;
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> list() const override;
  std::vector<std::string_view> csp_hashes(std::string_view key) const override;

 private:
  std::span<const EmbeddedAsset> entries_;
};

// The program's store: the placeholder page under "/index.html".
EmbeddedAssets embedded_assets();

// For a local address the shell tries, in turn, the requested path, the path + ".html", the path
// + "/index.html", and "/index.html", so every local address shows a page. `get` is the store's
// lookup; the first key it answers wins.
std::optional<Bytes> find_local_asset(
    std::string_view path, const std::function<std::optional<Bytes>(std::string_view)>& get);

}  // namespace quillet::manifest

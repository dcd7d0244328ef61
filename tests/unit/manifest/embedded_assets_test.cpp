#include "manifest/embedded_assets.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "manifest/brotli_decoder.hpp"
#include "quillet/build_settings.hpp"

namespace quillet::manifest {
namespace {

Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(EmbeddedAssets, ServesThePlaceholderPageUnderItsExactKeyOnly) {
  const EmbeddedAssets assets = embedded_assets();
  const Bytes source =
      read_file(std::filesystem::path(settings::kSourceDir) / "dist-stub" / "index.html");
  ASSERT_EQ(source.size(), 472u);
  EXPECT_EQ(source.back(), '\n');

  const auto page = assets.get("/index.html");
  ASSERT_TRUE(page);
  EXPECT_EQ(*page, source);
  // Decompressed anew for each request: the second answer is a separate, equal buffer.
  const auto again = assets.get("/index.html");
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, source);
  EXPECT_NE(again->data(), page->data());

  for (std::string_view key :
       {"index.html", "/index.htm", "/INDEX.HTML", "/", "", "/index.html/"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(assets.get(key));
  }
}

TEST(EmbeddedAssets, ListsOneCompressedPairAndNoHashes) {
  const EmbeddedAssets assets = embedded_assets();
  const auto pairs = assets.list();
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].first, "/index.html");
  const auto decompressed = brotli_decompress(pairs[0].second);
  ASSERT_TRUE(decompressed);
  EXPECT_EQ(decompressed->size(), 472u);
  EXPECT_LT(pairs[0].second.size(), 472u);
  EXPECT_TRUE(assets.csp_hashes("/index.html").empty());
  EXPECT_TRUE(assets.csp_hashes("/other").empty());
}

TEST(BrotliDecoder, RefusesDamagedStreams) {
  const auto stored = embedded_assets().list()[0].second;
  EXPECT_FALSE(brotli_decompress(stored.first(stored.size() - 1)));  // cut short
  Bytes trailing(stored.begin(), stored.end());
  trailing.push_back(0);
  EXPECT_FALSE(brotli_decompress(trailing));  // bytes after the end
  EXPECT_FALSE(brotli_decompress(Bytes{}));
  const Bytes garbage(64, 0xff);
  EXPECT_FALSE(brotli_decompress(garbage));
}

TEST(LocalAssetLookup, TriesPathThenHtmlThenIndexThenTheRootPage) {
  const EmbeddedAssets assets = embedded_assets();
  std::vector<std::string> asked;
  const auto recording_get = [&](std::string_view key) {
    asked.emplace_back(key);
    return assets.get(key);
  };

  EXPECT_TRUE(find_local_asset("/deep/page", recording_get));
  EXPECT_EQ(asked, (std::vector<std::string>{"/deep/page", "/deep/page.html",
                                             "/deep/page/index.html", "/index.html"}));

  asked.clear();
  const auto page = find_local_asset("/index.html", recording_get);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->size(), 472u);
  EXPECT_EQ(asked, std::vector<std::string>{"/index.html"});

  // "/index" finds the page through the ".html" candidate.
  asked.clear();
  EXPECT_TRUE(find_local_asset("/index", recording_get));
  EXPECT_EQ(asked.back(), "/index.html");
  EXPECT_EQ(asked.size(), 2u);

  EXPECT_FALSE(find_local_asset("/x", [](std::string_view) { return std::optional<Bytes>{}; }));
}

}  // namespace
}  // namespace quillet::manifest

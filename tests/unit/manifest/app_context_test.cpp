#include "manifest/app_context.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "quillet/build_settings.hpp"
#include "scripts/scripts.hpp"

namespace quillet::manifest {
namespace {

TEST(AppContext, CarriesTheProgramsIdentity) {
  const AppContext context = build_app_context(embedded_assets());
  EXPECT_EQ(context.configuration.product_name, "Kelbo-quillet");
  EXPECT_EQ(context.configuration.version, "1.0.0");
  EXPECT_EQ(context.configuration.identifier, settings::kAppIdentifier);
  EXPECT_TRUE(context.configuration.with_global_api);

  const PackageIdentity& identity = context.package_identity;
  EXPECT_EQ(identity.name, "Kelbo-quillet");
  EXPECT_EQ(identity.version, (SemanticVersion{1, 0, 0, {}, {}}));
  EXPECT_EQ(identity.authors, "Kelbo");
  EXPECT_EQ(identity.description, "Kelbo desktop standalone \xe2\x80\x94 quillet");
  EXPECT_EQ(identity.package_name, "kelbo_quillet");

  EXPECT_FALSE(context.app_icon);
  // The shell's own page scripts come before the page API.
  ASSERT_EQ(context.global_scripts.size(), 2u);
  EXPECT_EQ(context.global_scripts[0].data(), scripts::kDragRegionScript.data());
  EXPECT_EQ(context.global_scripts[1].data(), scripts::kGlobalApiScript.data());

  // The own manifest, then the ten standard ones, in byte order of the key.
  std::vector<std::string> keys;
  for (const auto& [key, manifest] : context.permissions.manifests) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"__app-acl__", "core", "core:app", "core:event",
                                            "core:image", "core:menu", "core:path",
                                            "core:resources", "core:tray", "core:webview",
                                            "core:window"}));

  ASSERT_NE(context.assets, nullptr);
  const auto page = context.assets->get("/index.html");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->size(), 472u);
}

TEST(AppContext, NamesTheBundleIconsByAbsolutePathInPackagingOrder) {
  const AppContext context = build_app_context(embedded_assets());
  const std::vector<std::string> names = {"32x32.png", "128x128.png", "128x128@2x.png", "icon.png",
                                          "icon.ico"};
  const auto& icons = context.configuration.bundle_icons;
  ASSERT_EQ(icons.size(), names.size());
  for (std::size_t i = 0; i < icons.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_TRUE(icons[i].is_absolute());
    EXPECT_EQ(icons[i].filename(), names[i]);
    EXPECT_EQ(icons[i].parent_path().filename(), "desktop-icons");
    EXPECT_TRUE(std::filesystem::is_regular_file(icons[i]));
  }
  EXPECT_TRUE(std::filesystem::is_regular_file(context.configuration.frontend_dist / "index.html"));
}

std::vector<unsigned char> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t big_endian_32(const std::vector<unsigned char>& bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
         std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

TEST(BundleIcons, ArePngImagesOfTheirNamedSizes) {
  const std::filesystem::path dir = std::filesystem::path(settings::kSourceDir) / "desktop-icons";
  const std::pair<const char*, std::uint32_t> pngs[] = {
      {"32x32.png", 32}, {"128x128.png", 128}, {"128x128@2x.png", 256}, {"icon.png", 512}};
  for (const auto& [name, size] : pngs) {
    SCOPED_TRACE(name);
    const auto bytes = read_file(dir / name);
    ASSERT_GT(bytes.size(), 24u);
    EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "IHDR");
    EXPECT_EQ(big_endian_32(bytes, 16), size);
    EXPECT_EQ(big_endian_32(bytes, 20), size);
    EXPECT_EQ(bytes[25], 6);  // RGBA
  }
}

std::uint32_t little_endian(const std::vector<unsigned char>& bytes, std::size_t at,
                            std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = width; i-- > 0;) value = value << 8 | bytes[at + i];
  return value;
}

TEST(BundleIcons, TheIcoHoldsSevenSizesAndItsFirstImageIsTheWindowIcon) {
  const auto ico =
      read_file(std::filesystem::path(settings::kSourceDir) / "desktop-icons" / "icon.ico");
  const std::uint32_t sizes[] = {16, 24, 32, 48, 64, 128, 256};
  ASSERT_GE(ico.size(), 6 + 16 * std::size(sizes));
  EXPECT_EQ(little_endian(ico, 2, 2), 1u);  // an icon, not a cursor
  ASSERT_EQ(little_endian(ico, 4, 2), std::size(sizes));

  for (std::size_t i = 0; i < std::size(sizes); ++i) {
    const std::uint32_t size = sizes[i];
    SCOPED_TRACE(size);
    const std::size_t entry = 6 + 16 * i;
    EXPECT_EQ(ico[entry], size % 256);  // 0 stands for 256
    EXPECT_EQ(ico[entry + 1], size % 256);
    EXPECT_EQ(little_endian(ico, entry + 4, 2), 1u);   // planes
    EXPECT_EQ(little_endian(ico, entry + 6, 2), 32u);  // bits per pixel
    const std::uint32_t length = little_endian(ico, entry + 8, 4);
    const std::uint32_t offset = little_endian(ico, entry + 12, 4);
    ASSERT_LE(std::size_t{offset} + length, ico.size());
    if (size == 256) {
      ASSERT_GE(length, 24u);
      EXPECT_EQ(std::string(ico.begin() + offset + 1, ico.begin() + offset + 4), "PNG");
      EXPECT_EQ(big_endian_32(ico, offset + 16), size);
    } else {
      // A bitmap info header; the height counts the colour rows and the mask rows.
      EXPECT_EQ(little_endian(ico, offset, 4), 40u);
      EXPECT_EQ(little_endian(ico, offset + 4, 4), size);
      EXPECT_EQ(little_endian(ico, offset + 8, 4), 2 * size);
      EXPECT_EQ(little_endian(ico, offset + 14, 2), 32u);
      const std::uint32_t mask_row = (size + 31) / 32 * 4;
      EXPECT_EQ(length, 40 + size * size * 4 + size * mask_row);
    }
  }

  // The first image's colour rows, bottom to top in blue, green, red, alpha, are the picture
  // that every window shows.
  const std::size_t pixels = little_endian(ico, 6 + 12, 4) + 40;
  std::vector<std::uint8_t> rgba;
  for (std::size_t y = 0; y < 16; ++y) {
    for (std::size_t x = 0; x < 16; ++x) {
      const std::size_t at = pixels + ((15 - y) * 16 + x) * 4;
      rgba.insert(rgba.end(), {ico[at + 2], ico[at + 1], ico[at], ico[at + 3]});
    }
  }
  const WindowIcon icon = default_window_icon();
  EXPECT_TRUE(std::ranges::equal(rgba, icon.rgba));
}

TEST(DefaultWindowIcon, IsA16PixelSquareWithTransparentCorners) {
  const WindowIcon icon = default_window_icon();
  ASSERT_EQ(icon.width, 16u);
  ASSERT_EQ(icon.height, 16u);
  ASSERT_EQ(icon.rgba.size(), 1024u);
  const auto alpha = [&](int x, int y) { return icon.rgba[(y * 16 + x) * 4 + 3]; };
  for (auto [x, y] : {std::pair{0, 0}, {15, 0}, {0, 15}, {15, 15}}) EXPECT_EQ(alpha(x, y), 0);
  EXPECT_EQ(alpha(8, 1), 255);  // the lavender square
  const auto pixel = [&](int x, int y) { return &icon.rgba[(y * 16 + x) * 4]; };
  // Light lavender at the top edge, dark blue in the emblem.
  EXPECT_GT(pixel(8, 1)[0] + pixel(8, 1)[1] + pixel(8, 1)[2], 600);
  EXPECT_LT(pixel(7, 8)[0] + pixel(7, 8)[1] + pixel(7, 8)[2], 250);
}

}  // namespace
}  // namespace quillet::manifest

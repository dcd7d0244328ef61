// An image that a page made from raw pixels; menus show it as an item's icon.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/bridge/resource_table.hpp"

namespace quillet {

// Rows top to bottom, 8-bit red, green, blue and alpha a pixel: rgba.size() is exactly
// width * height * 4.
struct ImageResource final : Resource {
  ImageResource(std::vector<std::uint8_t> pixels, std::uint32_t w, std::uint32_t h)
      : rgba(std::move(pixels)), width(w), height(h) {}
  const std::vector<std::uint8_t> rgba;
  const std::uint32_t width;
  const std::uint32_t height;
};

}  // namespace quillet

// dist-stub/index.html, Brotli-compressed when the program is built (quality 11, 22-bit window).
#pragma once

#include <cstdint>
#include <span>

namespace quillet::manifest {

extern const std::span<const std::uint8_t> kPlaceholderPageBrotli;

}  // namespace quillet::manifest

// Decompression of Brotli streams (RFC 7932).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quillet::manifest {

// The whole decompressed stream, or nothing when the bytes are not one complete Brotli stream.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> input);

}  // namespace quillet::manifest

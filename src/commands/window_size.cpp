#include "src/commands/window_size.hpp"

#include <cmath>

namespace quillet {

int clamp_dimension(std::optional<double> value, int fallback, int least, int most) {
  if (!value || std::isnan(*value)) return fallback;
  // Clamped as a double first: converting 1e308 or -inf to int would be undefined.
  const double rounded = std::round(*value);
  if (rounded <= least) return least;
  if (rounded >= most) return most;
  return static_cast<int>(rounded);
}

WindowSize clamp_size(std::optional<double> width, std::optional<double> height,
                      const SizeLimits& limits) {
  return {clamp_dimension(width, limits.fallback.width, limits.least.width, limits.most.width),
          clamp_dimension(height, limits.fallback.height, limits.least.height,
                          limits.most.height)};
}

}  // namespace quillet

// The size limits of the window commands, and how a page's number becomes a size.
#pragma once

#include <optional>

#include "platform/bridge/window_control.hpp"

namespace quillet {

struct SizeLimits {
  WindowSize fallback;  // for an absent value
  WindowSize least;
  WindowSize most;
};

// A window that exists may be made smaller than a new one starts.
inline constexpr SizeLimits kResizeLimits{{1280, 800}, {320, 240}, {7680, 4320}};
inline constexpr SizeLimits kNewWindowLimits{{1280, 800}, {480, 360}, {7680, 4320}};

// Rounds to the nearest integer, then clamps: any double the page can send (1e308, -5, 0.5,
// NaN) lands inside the limits; NaN counts as absent.
int clamp_dimension(std::optional<double> value, int fallback, int least, int most);

WindowSize clamp_size(std::optional<double> width, std::optional<double> height,
                      const SizeLimits& limits);

}  // namespace quillet

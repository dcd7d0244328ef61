// The program's identity as the page's application queries answer it.
#pragma once

#include <string_view>

namespace quillet::manifest {

inline constexpr std::string_view kProductName = "Kelbo-quillet";
inline constexpr std::string_view kVersion = "1.0.0";

}  // namespace quillet::manifest

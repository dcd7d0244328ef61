// The path of the running program.
#pragma once

#include <expected>
#include <filesystem>
#include <system_error>

namespace quillet::os {

// Where /proc/self/exe points.
std::expected<std::filesystem::path, std::error_code> exe_path();

}  // namespace quillet::os

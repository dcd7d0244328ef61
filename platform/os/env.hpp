// The process environment and the system's temporary folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillet::os {

// The variable's value as the OS holds it (any bytes), or nothing when it is unset.
std::optional<std::string> read_env_var(std::string_view name);

// The variable's value when it is set and is well-formed UTF-8; nothing otherwise, so a value
// that is not Unicode text reads like an unset one.
std::optional<std::string> read_env_text(std::string_view name);

// The system's temporary folder as POSIX programs find it: TMPDIR when set and not empty, else
// /tmp. Other programs compute paths under it too, so nothing else (TMP, TEMP) is consulted.
std::filesystem::path temp_dir();

}  // namespace quillet::os

// The program's own reading of its command line; none of it is handed to GTK or GLib.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

// Each argument as text, the program path first. An argument that is not well-formed UTF-8
// keeps its place but holds nothing, so it can match no switch and never become an address.
using CommandLine = std::vector<std::optional<std::string>>;

CommandLine read_command_line(int argc, char** argv);

// True when some argument equals `name` byte for byte.
bool has_switch(std::span<const std::optional<std::string>> args, std::string_view name);

}  // namespace quillet

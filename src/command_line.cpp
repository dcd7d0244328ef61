#include "src/command_line.hpp"

#include <algorithm>

#include "platform/os/utf8.hpp"

namespace quillet {

CommandLine read_command_line(int argc, char** argv) {
  CommandLine args;
  args.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (os::is_well_formed_utf8(arg)) {
      args.emplace_back(std::string(arg));
    } else {
      args.emplace_back(std::nullopt);
    }
  }
  return args;
}

bool has_switch(std::span<const std::optional<std::string>> args, std::string_view name) {
  return std::ranges::any_of(args, [name](const auto& arg) { return arg && *arg == name; });
}

}  // namespace quillet

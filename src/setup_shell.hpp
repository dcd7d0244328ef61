// The setup hook: runs once on the event loop before any window exists.
#pragma once

#include <expected>
#include <string>

#include "manifest/app_context.hpp"
#include "platform/shell/shell.hpp"
#include "src/shell_app.hpp"

namespace quillet {

struct SetupArgs {
  std::string title;
  std::string start_address;
};

// Registers the update slot, reads the boot language and opens the main window `main` with its
// initialization script. The error is the shell's window error.
std::expected<void, std::string> setup_shell(shell::Shell& shell, const manifest::AppContext& app,
                                             ShellApp& state, SetupArgs args);

}  // namespace quillet

// The setup hook: runs once on the event loop before any window exists.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "manifest/app_context.hpp"
#include "platform/shell/shell.hpp"
#include "src/shell_app.hpp"

namespace quillet {

struct SetupArgs {
  std::string title;
  std::string start_address;
};

// Creates the main window `main`: inner size 1280 x 800 (480 x 360 at least), maximized, visible,
// with `init_script` as its one initialization script. The error is the shell's window error.
std::expected<std::shared_ptr<shell::Window>, std::string> build_main_window(
    shell::Shell& shell, std::string address, std::string title, std::string init_script);

// Registers the update slot, reads the boot language and opens the main window `main` with its
// initialization script. The error is the shell's window error.
std::expected<void, std::string> setup_shell(shell::Shell& shell, const manifest::AppContext& app,
                                             ShellApp& state, SetupArgs args);

}  // namespace quillet

#include "src/setup_shell.hpp"

#include "platform/shell/fatal_stop.hpp"
#include "src/boot_language.hpp"
#include "src/init_script.hpp"
#include "src/main_window.hpp"
#include "src/offline_fallback.hpp"
#include "src/window_title.hpp"
#include "src/signin/signout_watch.hpp"
#include "src/signin/startup_signin.hpp"

namespace quillet {
namespace {

constexpr int kMainInnerWidth = 1280;
constexpr int kMainInnerHeight = 800;
constexpr int kMainMinInnerWidth = 480;
constexpr int kMainMinInnerHeight = 360;

}  // namespace

std::expected<std::shared_ptr<shell::Window>, std::string> build_main_window(
    shell::Shell& shell, std::string address, std::string title, std::string init_script) {
  return shell.create_window({
      .label = std::string(kMainWindowLabel),
      .address = std::move(address),
      .title = std::move(title),
      .inner_width = kMainInnerWidth,
      .inner_height = kMainInnerHeight,
      .min_inner_size = std::pair{kMainMinInnerWidth, kMainMinInnerHeight},
      .maximized = true,
      .visible = true,
      .init_scripts = {std::move(init_script)},
  });
}

std::expected<void, std::string> setup_shell(shell::Shell& shell, const manifest::AppContext& app,
                                             ShellApp& state, SetupArgs args) {
  state.attach_shell(shell);
  state.register_update_slot();

  // Start-up sign-in: with a shared session to resume, the window opens the hand-off address.
  const std::string main_window_url = signin::start_shared_session(args.start_address);
  auto address = main_window_address(main_window_url);
  if (!address) shell::fatal_stop("invalid start address", address.error().message);

  const std::string boot_language = read_boot_language({
      .publisher = std::nullopt,
      .identifier = app.configuration.identifier,
      .product = app.configuration.product_name,
  });

  // The script always carries the start address, whatever address the window opens.
  auto window =
      build_main_window(shell, std::move(*address), args.title,
                        compose_init_script(init_script_prelude(args.start_address, boot_language),
                                            desktop_bridge_script()));
  if (!window) return std::unexpected(window.error());

  // Offline fallback: only for a start address on http(s); the title is chosen afresh.
  if (starts_with_http(args.start_address)) {
    install_offline_fallback(**window, {window_title_for_ui_language(), args.start_address});
  }
  // Sign-out watch, the last step: it returns the window to the start address, never to the
  // hand-off address.
  state.signout_watch = signin::start_signout_watch(state.signin_shell(), args.start_address);
  return {};
}

}  // namespace quillet

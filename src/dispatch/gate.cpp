/*
 * Answers the page's gate and readiness calls; each resolves the calling window first and tests
 * for the own page second, so a lookup error takes precedence over a refusal.
 */
#include "src/dispatch/gate.hpp"

#include "src/dispatch/arguments.hpp"
#include "src/dispatch/own_page.hpp"

namespace quillet {

Reply gate_open_or_show(CommandCall& call) {
  auto window = calling_window(call);
  if (!window) return std::unexpected(std::move(window.error()));
  if (!is_own_page(call)) return std::unexpected("gate: not the application's own page");
  // Must stay after both checks, so that a refused call shows nothing.
  if (auto shown = (*window)->show_window(); !shown) return std::unexpected(shown.error());
  return nullptr;
}

Reply app_ready(CommandCall& call) {
  auto window = calling_window(call);
  if (!window) return std::unexpected(std::move(window.error()));
  if (!is_own_page(call)) return std::unexpected("ready: not the application's own page");
  return nullptr;
}

}  // namespace quillet
